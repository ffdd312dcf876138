/*
 * Drives a WidgetManager with raw mouse, key, focus and activation calls and compares what reaches
 * the widgets, line by line, with an expected log. The Spy widgets write into one log shared
 * through the fixture, so the order between different widgets is checked as well. A table of cases
 * runs on a single set of widgets, which makes the reset at the end of each round part of the
 * test. A second test follows the focus through Tab links and the removal of the focused widget.
 */
#include "WidgetTestSupport.h"

using namespace WidgetTest;
using Lumo::Widget;
using Log = std::vector<std::string>;

namespace {

// A at (0, 0) and B at (200, 0), both 100 x 100; N nested in P at (100, 300) + (10, 10);
// F wants the focus (at 400, 0). M is a modal panel over the right half.
class RoutingTest : public Fixture {
public:
  void SetUp() override {
    Fixture::SetUp();
    f.mWantsFocus = true;
    // N goes into P, not into the manager, so its place is relative to P. M is left out: it would
    // cover F, and the cases that need it add and remove it themselves.
    p.AddWidget(&n);
    for (Widget* w : {&a, &b, &p, &f})
      wm->AddWidget(w);
  }
  void TearDown() override {
    wm->RemoveAllWidgets();
    Fixture::TearDown();
  }
  Spy a{"A", &log, 0, 0, 100, 100}, b{"B", &log, 200, 0, 100, 100}, p{"P", &log, 100, 300, 50, 50},
      n{"N", &log, 10, 10, 20, 20}, f{"F", &log, 400, 0, 100, 100}, m{"M", &log, 400, 0, 400, 600};
};

TEST_F(RoutingTest, MouseKeysCaptureModalLayersAndFocus) {
  struct Case {
    const char* what;
    std::function<void(RoutingTest&)> act;
    Log expected;
  } cases[] = {
      {"press, drag off and back, release: capture holds the widget",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // At (250, 10) the pointer is over B, but B logs nothing. On the way out the drag is
         // logged before the leave, on the way back before the enter.
         w.MouseMove(10, 10), w.MouseDown(10, 10, 1), w.MouseMove(250, 10), w.MouseMove(20, 20),
             w.MouseUp(20, 20, 1);
       },
       {"A enter", "A move 10,10", "A down 10,10 1", "A drag 250,10", "A leave", "A drag 20,20", "A enter",
        "A up 20,20 1"}},
      {"release outside: the widget under the point is entered only after the up",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         w.MouseMove(10, 10), w.MouseDown(10, 10, 1), w.MouseMove(210, 10), w.MouseUp(210, 10, 1);
       },
       {"A enter", "A move 10,10", "A down 10,10 1", "A drag 210,10", "A leave", "A up 210,10 1", "B enter",
        "B move 10,10"}},
      {"a second button goes to the captured widget in its own coordinates",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         w.MouseMove(10, 10), w.MouseDown(10, 10, 1), w.MouseMove(250, 50), w.MouseDown(250, 50, -1),
             w.MouseUp(250, 50, 1), w.MouseUp(250, 50, -1);
       },
       // the press tracks the hover (B), yet goes to A, which keeps the capture to the last release
       {"A enter", "A move 10,10", "A down 10,10 1", "A drag 250,50", "A leave", "B enter", "B move 50,50",
        "A down 250,50 -1", "A up 250,50 1", "A up 250,50 -1"}},
      {"a press on nothing holds nothing; moves hover nothing until the release",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // (150, 150) lies outside every widget. The first move to (10, 10) is over A yet logs
         // nothing, because the button is still down; the same move after the release enters A.
         w.MouseMove(150, 150), w.MouseDown(150, 150, 1), w.MouseMove(10, 10), w.MouseUp(150, 150, 1),
             w.MouseMove(10, 10);
       },
       {"A enter", "A move 10,10"}},
      {"nested widgets get local points",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // N's corner lies at (100 + 10, 300 + 10) = (110, 310), so the point (120, 320) becomes
         // (10, 10).
         w.MouseMove(120, 320), w.MouseDown(120, 320, 1), w.MouseUp(120, 320, 1);
       },
       {"N enter", "N move 10,10", "N down 10,10 1", "N up 10,10 1"}},
      {"disabling the hovered widget leaves it; enabling under a still mouse enters it",
       [](RoutingTest& t) {
         // There is only one mouse move, so the second enter and move must come from the point
         // already known.
         t.wm->MouseMove(10, 10), t.a.SetDisabled(true), t.a.SetDisabled(false);
       },
       {"A enter", "A move 10,10", "A leave", "A enter", "A move 10,10"}},
      {"a press focuses a widget that wants it; keys and the wheel go to the focus",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // The last mouse move puts A under the pointer, so the wheel line shows that the focus,
         // not the hover, gets the wheel.
         w.MouseMove(410, 10), w.MouseDown(410, 10, 1), w.MouseUp(410, 10, 1), w.MouseMove(10, 10),
             w.KeyDown(65), w.KeyChar(u'a'), w.KeyUp(65), w.MouseWheel(-2);
       },
       {"F enter", "F move 10,10", "F gotfocus", "F down 10,10 1", "F up 10,10 1", "F leave", "A enter",
        "A move 10,10", "F keydown 65", "F char 97", "F keyup 65", "F wheel -2"}},
      {"Ctrl+Tab types no tab and releases none, the key-down still arrives",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         w.SetFocus(&t.f), w.KeyDown(17), w.KeyDown(9), w.KeyChar(9), w.KeyUp(9), w.KeyUp(17);
       },
       {"F gotfocus", "F keydown 17", "F keydown 9", "F keyup 17"}},
      {"deactivation releases held keys, then the focus; reactivation gives it back",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // 300 reaches F as a key-down, yet the expected releases are 16 and 70 alone.
         w.SetFocus(&t.f), w.KeyDown(16), w.KeyDown(300), w.KeyDown(70), w.AppLostFocus(), w.AppGotFocus();
       },
       {"F gotfocus", "F keydown 16", "F keydown 300", "F keydown 70", "F keyup 16", "F keyup 70",
        "F lostfocus", "F gotfocus"}},
      {"a modal layer leaves the hovered widget below and takes the focus; removing it restores",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // M begins at x = 400, so the point (11, 11) misses it, and A lies below the layer: the
         // move, press and release there log nothing.
         w.SetFocus(&t.f), w.MouseMove(10, 10), w.AddWidget(&t.m), w.AddModalLayer(&t.m),
             w.MouseMove(11, 11), w.MouseDown(11, 11, 1), w.MouseUp(11, 11, 1), w.RemoveModalLayer(&t.m),
             w.MouseMove(12, 12), w.RemoveWidget(&t.m);
       },
       {"F gotfocus", "A enter", "A move 10,10", "A leave", "F lostfocus", "F gotfocus", "A enter",
        "A move 12,12"}},
      {"the modal widget itself keeps the focus and the hover when its layer comes",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         w.AddWidget(&t.m), w.MouseMove(410, 10), w.SetFocus(&t.m), w.AddModalLayer(&t.m);
         w.RemoveModalLayer(&t.m), w.RemoveWidget(&t.m);
       },
       {"M enter", "M move 10,10", "M gotfocus", "M leave", "M lostfocus"}},
      {"removing a modal layer that is not on top changes nothing",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         // With A under B, the attempt to remove A leaves 2 layers; taking off B and then A brings
         // the count to 0.
         w.AddModalLayer(&t.a), w.AddModalLayer(&t.b), w.RemoveModalLayer(&t.a);
         t.log.push_back(std::to_string(w.mModalLayers.size()));
         w.RemoveModalLayer(&t.b), w.RemoveModalLayer(&t.a);
         t.log.push_back(std::to_string(w.mModalLayers.size()));
       },
       {"2", "0"}},
      {"a layer whose modal widget below was removed does not drop a live capture",
       [](RoutingTest& t) {
         auto& w = *t.wm;
         w.AddWidget(&t.m);
         w.AddModalLayer(&t.b), w.AddModalLayer(&t.m), w.RemoveWidget(&t.b);
         w.MouseMove(410, 10), w.MouseDown(410, 10, 1);
         w.RemoveModalLayer(&t.m); // the previous modal widget is gone: no layer is left
         t.log.push_back(std::to_string(w.mModalLayers.size()));
         w.MouseUp(410, 10, 1);
         w.RemoveWidget(&t.m);
         // B goes back because all cases share one set of widgets.
         w.AddWidget(&t.b);
       },
       {"M enter", "M move 10,10", "M down 10,10 1", "0", "M up 10,10 1", "M leave", "F enter",
        "F move 10,10"}},
      {"the mouse leaving the window leaves the hovered widget",
       [](RoutingTest& t) { t.wm->MouseMove(10, 10), t.wm->MouseExit(), t.wm->MouseMove(10, 10); },
       {"A enter", "A move 10,10", "A leave", "A enter", "A move 10,10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the reset after the previous case logged, such as the leave from MouseExit or the
    // lostfocus from SetFocus(nullptr).
    log.clear();
    c.act(*this);
    EXPECT_EQ(log, c.expected);
    // back to a neutral state for the next case
    wm->ReleaseMouseCapture();
    wm->MouseExit();
    wm->SetFocus(nullptr);
    // Emptying the vector does not touch the active modal widget, so that one is cleared by a
    // separate call.
    wm->mModalLayers.clear();
    wm->SetBaseModal(nullptr, Lumo::FlagsMod{});
    // Written straight into the fields, so that no key-up or mouse-up is sent to a widget.
    std::fill(std::begin(wm->mKeyDown), std::end(wm->mKeyDown), false);
    wm->mDownButtons = 0;
  }
}

TEST_F(RoutingTest, TabMovesTheFocusToTheNeighbours) {
  // A local of the test, gone before TearDown runs, so it has to leave the manager at the end of
  // the body.
  Spy g("G", &log, 0, 500, 10, 10);
  wm->AddWidget(&g);
  f.mTabNext = &g;
  f.mTabPrev = &a;
  wm->SetFocus(&f);
  wm->KeyDown(9);
  EXPECT_EQ(wm->mFocusWidget, &g);
  wm->SetFocus(&f);
  // 16 is held from here on, and that turns the Tab below from mTabNext to mTabPrev.
  wm->KeyDown(16);
  wm->KeyDown(9);
  EXPECT_EQ(wm->mFocusWidget, &a);
  wm->RemoveWidget(&a);
  EXPECT_EQ(wm->mFocusWidget, nullptr) << "a widget that leaves is forgotten";
  wm->RemoveWidget(&g);
}

} // namespace
