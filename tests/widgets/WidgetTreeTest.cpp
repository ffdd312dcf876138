/*
 * Checks the widget tree itself: stacking order, removal and deletion while widgets are in use,
 * the spread of dirty marks, hit testing, flag inheritance and small drawing helpers. mWidgets
 * runs from the bottom widget to the top one, so updates go forward through it, while hit tests
 * prefer its end. The deletion tests read the manager's pointers directly, because one left behind
 * would show only later, as a use of freed memory.
 */
#include "WidgetTestSupport.h"

using namespace WidgetTest;
using Lumo::Widget;

namespace {

std::vector<Widget*> Order(Lumo::WidgetContainer& c) { return {c.mWidgets.begin(), c.mWidgets.end()}; }

class TreeTest : public Fixture {};

TEST_F(TreeTest, ZOrderInsertionAndReordering) {
  Widget a, b, c, high;
  // Set before the add, which picks the place by this key: a and b come later and still go below
  // high.
  high.mZOrder = 5;
  Lumo::WidgetContainer box;
  box.AddWidget(&high);
  box.AddWidget(&a);
  box.AddWidget(&b);
  EXPECT_EQ(Order(box), (std::vector<Widget*>{&a, &b, &high})) << "equals stack, higher keys stay on top";
  box.BringToBack(&b);
  EXPECT_EQ(Order(box), (std::vector<Widget*>{&b, &a, &high}));
  box.BringToFront(&b);
  EXPECT_EQ(Order(box), (std::vector<Widget*>{&a, &b, &high})) << "front of its band only";
  box.PutBehind(&b, &a);
  EXPECT_EQ(Order(box), (std::vector<Widget*>{&b, &a, &high}));
  box.PutInFront(&b, &a);
  EXPECT_EQ(Order(box), (std::vector<Widget*>{&a, &b, &high}));
  box.PutBehind(&high, &a);
  EXPECT_EQ(Order(box), (std::vector<Widget*>{&a, &b, &high})) << "a greater key goes to the bottom of its own band";
  box.AddWidget(&a);
  EXPECT_EQ(box.mWidgets.size(), 3u) << "adding a child twice does nothing";
  box.RemoveWidget(&c);
  EXPECT_EQ(box.mWidgets.size(), 3u);
  box.RemoveAllWidgets(false, false);
  EXPECT_TRUE(box.mWidgets.empty());
  EXPECT_EQ(a.mParent, nullptr);
}

TEST_F(TreeTest, RemovalDuringTheUpdateWalkContinuesWithTheSuccessor) {
  Spy a("a", &log, 0, 0, 10, 10), b("b", &log, 0, 0, 10, 10), c("c", &log, 0, 0, 10, 10),
      d("d", &log, 0, 0, 10, 10);
  wm->AddWidget(&a);
  wm->AddWidget(&b);
  wm->AddWidget(&c);
  wm->AddWidget(&d);
  a.onUpdate = [&] { wm->RemoveWidget(&a); };   // itself
  b.onUpdate = [&] { wm->RemoveWidget(&d); };   // a later sibling: not visited
  c.onUpdate = [&] { wm->BringToFront(&c); };   // moved: met again, updated once
  wm->UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "c update"}));
  log.clear();
  wm->UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"b update", "c update"}));
}

TEST_F(TreeTest, DeferredDeletionAfterTheUpdateLeavesNoDanglingReferences) {
  struct Counted : Spy {
    using Spy::Spy;
    ~Counted() override { ++*deleted; }
    int* deleted = nullptr;
  };
  int deleted = 0;
  auto* menu = new Counted("menu", &log, 0, 0, 100, 100);
  auto* child = new Spy("child", &log, 10, 10, 20, 20);
  menu->deleted = &deleted;
  menu->AddWidget(child);
  wm->AddWidget(menu);
  // (15, 15) lies in child, which spans 10 to 29, so the hover and the capture point at it. The
  // focus is set to it as well, and the modal layer to its parent.
  wm->MouseMove(15, 15);
  wm->MouseDown(15, 15, 1);
  wm->SetFocus(child);
  wm->AddModalLayer(menu);
  // Removing menu detaches its child as well. Both are handed over for deletion while menu's
  // Update is still on the stack, so menu may not be freed yet.
  menu->onUpdate = [&] {
    wm->RemoveWidget(menu);
    app->DeferWidgetDelete(menu);
    app->DeferWidgetDelete(child);
  };
  wm->UpdateFrame();
  EXPECT_EQ(deleted, 0) << "still alive while the walk runs";
  EXPECT_EQ(wm->mOverWidget, nullptr);
  EXPECT_EQ(wm->mCapturedWidget, nullptr);
  EXPECT_EQ(wm->mFocusWidget, nullptr);
  EXPECT_EQ(wm->mBaseModalWidget, nullptr);
  EXPECT_EQ(child->mWidgetManager, nullptr);
  // Called by hand, as no application loop runs in this test. Only menu is a Counted, hence 1
  // although child was queued too.
  app->RunDeferredDeletes();
  EXPECT_EQ(deleted, 1);
  // Would reach a freed widget if the manager still pointed at one.
  wm->MouseMove(16, 16);
  wm->UpdateFrame();
  EXPECT_TRUE(wm->mWidgets.empty());
}

TEST_F(TreeTest, DeletingAWidgetStillInTheTreeTakesItOut) {
  // An owner whose removal hands children to deferred deletion, as the game's do.
  struct Owner : Widget {
    void RemoveWidget(Widget* w) override {
      Widget::RemoveWidget(w);
      queued.push_back(w);
    }
    std::vector<Widget*> queued;
  } owner;
  owner.Resize(0, 0, 100, 100);
  auto* w = new Widget();
  w->Resize(0, 0, 50, 50);
  owner.AddWidget(w);
  wm->AddWidget(&owner);
  wm->MouseMove(5, 5);
  ASSERT_EQ(wm->mOverWidget, w);
  // The destructor has to take w out of owner and the manager without going through the overridden
  // RemoveWidget, or queued would hold a freed pointer.
  delete w;
  EXPECT_TRUE(owner.mWidgets.empty());
  EXPECT_EQ(wm->mOverWidget, nullptr);
  EXPECT_TRUE(owner.queued.empty()) << "a dying widget is never queued for deletion";
  wm->RemoveWidget(&owner);
}

TEST_F(TreeTest, InvalidationSpreadsToOverlappingTopLevelWidgets) {
  struct Case {
    const char* what;
    bool alphaMiddle;
    bool hideMiddle;
    bool coverBelow; // the bottom widget covers the middle one completely
    bool bottom, middle, top, apart;
  } cases[] = {
      {"opaque: itself and those above", false, false, true, false, true, true, false},
      {"alpha: those below too", true, false, true, true, true, true, false},
      {"hidden: what lies below", false, true, true, true, false, true, false},
      {"alpha over a partial cover: below still", true, false, false, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Widget bottom, middle, top, apart;
    // With a width of 60, bottom reaches only to x = 59 of middle, which spans 50 to 149; with 400
    // it holds all of middle. top overlaps middle from 100 on, and apart touches nothing.
    bottom.Resize(0, 0, c.coverBelow ? 400 : 60, 400);
    middle.Resize(50, 50, 100, 100);
    top.Resize(100, 100, 100, 100);
    apart.Resize(600, 500, 50, 50);
    middle.mHasAlpha = c.alphaMiddle;
    for (Widget* w : {&bottom, &middle, &top, &apart})
      wm->AddWidget(w);
    // Clears the marks left by adding, so what is dirty below comes from the one change.
    wm->DrawScreen();
    if (c.hideMiddle)
      middle.SetVisible(false);
    else
      middle.Invalidate();
    EXPECT_EQ(bottom.mDirty, c.bottom);
    // A hidden widget is marked itself, though its row says false for middle.
    EXPECT_EQ(middle.mDirty, c.middle || c.hideMiddle);
    EXPECT_EQ(top.mDirty, c.top);
    EXPECT_EQ(apart.mDirty, c.apart);
    EXPECT_TRUE(wm->mDirty);
    wm->RemoveAllWidgets();
  }
}

TEST_F(TreeTest, HitTestPrefersChildrenAndHigherSiblingsAndHonoursFlags) {
  // Lies on top over the whole screen, so the hits below also show that its refusal passes the
  // point on.
  struct Refuser : Widget {
    bool AcceptsPoint(int, int) override { return false; }
  };
  Widget panel, inner, ghost, low;
  Refuser refuser;
  panel.Resize(100, 50, 200, 200);
  inner.Resize(10, 10, 30, 30);
  ghost.Resize(0, 0, 800, 600);
  low.Resize(0, 0, 800, 600);
  refuser.Resize(0, 0, 800, 600);
  panel.AddWidget(&inner);
  wm->AddWidget(&low);
  wm->AddWidget(&panel);
  wm->AddWidget(&refuser);
  int lx = -1, ly = -1;
  // 120 - 100 - 10 = 10 and 70 - 50 - 10 = 10, local to inner. At (105, 55) the point is (5, 5)
  // inside panel, which misses inner, so panel itself is hit.
  EXPECT_EQ(wm->GetWidgetAt(120, 70, &lx, &ly), &inner);
  EXPECT_EQ(lx, 10);
  EXPECT_EQ(ly, 10);
  EXPECT_EQ(wm->GetWidgetAt(105, 55, &lx, &ly), &panel);
  EXPECT_EQ(wm->GetWidgetAt(5, 5, nullptr, nullptr), &low) << "a refused point falls through";
  panel.mMouseVisible = false;
  EXPECT_EQ(wm->GetWidgetAt(105, 55, nullptr, nullptr), &low);
  EXPECT_EQ(wm->GetWidgetAt(120, 70, nullptr, nullptr), &inner) << "children of an unhittable widget";
  // Unlike mMouseVisible, which affects panel alone, a removed flag shuts out the children too.
  panel.mFlagsRemove = Lumo::WIDGETFLAGS_ALLOW_MOUSE;
  EXPECT_EQ(wm->GetWidgetAt(120, 70, nullptr, nullptr), &low);
  inner.mFlagsAdd = Lumo::WIDGETFLAGS_ALLOW_MOUSE;
  EXPECT_EQ(wm->GetWidgetAt(120, 70, nullptr, nullptr), &low) << "the parent is never searched";
  panel.mFlagsRemove = 0;
  // panel still has mMouseVisible false, so with inner hidden the point falls to low.
  inner.SetVisible(false);
  EXPECT_EQ(wm->GetWidgetAt(120, 70, nullptr, nullptr), &low);
  inner.SetVisible(true);
  inner.SetDisabled(true);
  EXPECT_EQ(wm->GetEnabledWidgetAt(120, 70, nullptr, nullptr), nullptr) << "a disabled widget blocks";
  wm->RemoveAllWidgets();
}

TEST_F(TreeTest, FlagsRemoveUpdateStopsTheSubtree) {
  Spy parent("p", &log, 0, 0, 10, 10), child("c", &log, 0, 0, 5, 5), back("b", &log, 0, 0, 5, 5);
  parent.AddWidget(&child);
  parent.AddWidget(&back);
  wm->AddWidget(&parent);
  // child inherits the loss from its parent; back adds the flag for itself and is updated. The
  // update walk thus goes into a parent that is not updated, unlike the hit test above.
  parent.mFlagsRemove = Lumo::WIDGETFLAGS_UPDATE;
  back.mFlagsAdd = Lumo::WIDGETFLAGS_UPDATE;
  wm->UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"b update"}));
  wm->RemoveAllWidgets();
}

TEST_F(TreeTest, DigitsAndDigitStrip) {
  Widget w;
  // Zero and negative numbers count as one digit; the last two rows are the ten-digit edge and the
  // greatest 32-bit int.
  struct {
    int n, digits;
  } cases[] = {{0, 1}, {9, 1}, {10, 2}, {-5, 1}, {999999999, 9}, {1000000000, 10}, {2147483647, 10}};
  for (auto c : cases)
    EXPECT_EQ(w.CountDigits(c.n), c.digits) << c.n;
  RecordingImage digits(100, 12), dest(200, 50);
  Lumo::Graphics g(&dest);
  // The strip is 100 wide, ten cells of 10. Each step is the cell plus the gap of 2: 20, 32, 44.
  w.DrawNumber(&g, 405, 20, 5, &digits, 2);
  auto blits = dest.Of("blit");
  ASSERT_EQ(blits.size(), 3u);
  // each digit shows through a clip one cell wide: source x = digit x 10
  EXPECT_EQ(blits[0].sourceRect.mX, 40);
  EXPECT_EQ(blits[0].rect.mX, 20);
  EXPECT_EQ(blits[1].sourceRect.mX, 0);
  EXPECT_EQ(blits[1].rect.mX, 32);
  EXPECT_EQ(blits[2].sourceRect.mX, 50);
  EXPECT_EQ(blits[2].rect.mX, 44);
  for (const Op& b : blits)
    EXPECT_EQ(b.rect.mWidth, 10);
  dest.ops.clear();
  w.DrawNumber(&g, 0, 0, 0, &digits, 0);
  EXPECT_EQ(dest.Of("blit").size(), 1u);
  dest.ops.clear();
  w.DrawNumber(&g, -3, 0, 0, &digits, 0);
  EXPECT_TRUE(dest.ops.empty()) << "a negative number draws nothing";
}

TEST_F(TreeTest, UnchangedStateInvalidatesNothing) {
  Widget w;
  w.Resize(0, 0, 10, 10);
  wm->AddWidget(&w);
  wm->DrawScreen();
  // These three calls repeat the state w already has; a mark here would cost a redraw for nothing.
  w.SetVisible(true);
  w.SetDisabled(false);
  w.Resize(0, 0, 10, 10);
  EXPECT_FALSE(w.mDirty);
  EXPECT_FALSE(wm->UpdateFrame());
  // Setting index 3 grows the colours to 4. The gap at 1 reads black, and so does an index past
  // the end unless the caller gives a fallback.
  w.SetColor(3, Lumo::Color(1, 2, 3));
  EXPECT_TRUE(w.mDirty);
  EXPECT_EQ(w.mColors.size(), 4u);
  EXPECT_EQ(w.GetColor(1), Lumo::Color::Black);
  EXPECT_EQ(w.GetColor(99), Lumo::Color::Black);
  EXPECT_EQ(w.GetColorOr(99, Lumo::Color::White), Lumo::Color::White);
  wm->RemoveWidget(&w);
}

} // namespace
