/*
 * Drives buttons, hyperlinks and checkboxes with mouse events sent through the widget manager and
 * checks what their listener hears and what they draw. Events and frame updates go in through wm;
 * results come back in the listener's log, in the widgets' public state and in the operations a
 * RecordingImage notes down. Drawing tests that need no input call Draw directly on a local image.
 * Expected text positions rest on the fixed font, whose characters are 7 pixels wide.
 */
#include "WidgetTestSupport.h"

#include "widgets/ButtonWidget.h"
#include "widgets/Checkbox.h"
#include "widgets/HyperlinkWidget.h"

using namespace WidgetTest;

namespace {

// Writes the events as text in the order they arrive, so one comparison checks both their kind and
// their sequence. Held events are only counted, because they come once per update and would swamp
// the log.
struct Listener : Lumo::ButtonListener, Lumo::CheckboxListener {
  void ButtonPressed(int id) override { log.push_back("pressed " + std::to_string(id)); }
  void ButtonClicked(int id) override { log.push_back("clicked " + std::to_string(id)); }
  void ButtonHeld(int) override { ++held; }
  void ButtonMouseEnter(int id) override { log.push_back("enter " + std::to_string(id)); }
  void ButtonMouseLeave(int id) override { log.push_back("leave " + std::to_string(id)); }
  void CheckboxChecked(int id, bool on) override {
    log.push_back("checked " + std::to_string(id) + (on ? " on" : " off"));
  }
  std::vector<std::string> log;
  int held = 0;
};

class ButtonTest : public Fixture {
public:
  Listener listener;
  FixedFont font;
};

TEST_F(ButtonTest, ClicksOnlyWhenReleasedOverItWhileTheAppIsActive) {
  Lumo::ButtonWidget button(7, &listener);
  button.Resize(0, 0, 100, 40);
  wm->AddWidget(&button);
  // Each case enters the button, presses at (10, 10), follows the path and releases at its last
  // point, or at the press point when the path is empty.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> path; // moves between the press at (10, 10) and the release
    int releaseCount;
    bool active;
    std::vector<std::string> expected;
  } cases[] = {
      {"off and back", {{300, 300}, {20, 20}}, 1, true,
       {"enter 7", "pressed 7", "leave 7", "enter 7", "clicked 7"}},
      {"released outside", {{300, 300}}, 1, true, {"enter 7", "pressed 7", "leave 7"}},
      {"right button", {}, -1, true, {"enter 7", "pressed 7", "clicked 7"}},
      {"application inactive", {}, 1, false, {"enter 7", "pressed 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    listener.log.clear();
    // Set before the press: an inactive application still gets the enter and the press, but no
    // click on release.
    wm->mAppHasFocus = c.active;
    wm->MouseMove(10, 10);
    wm->MouseDown(10, 10, c.releaseCount);
    int x = 10, y = 10;
    for (auto [px, py] : c.path) {
      wm->MouseMove(px, py);
      x = px;
      y = py;
    }
    wm->MouseUp(x, y, c.releaseCount);
    // The button has to come up wherever the release happened, even at (300, 300), outside its 100
    // by 40 area.
    EXPECT_FALSE(button.mIsDown);
    wm->MouseExit();
    // Only surplus entries are cut. "off and back" ends with a sixth entry, the leave, and is cut
    // to five; a log that is too short stays short and fails the comparison.
    if (!c.expected.empty() && listener.log.size() > c.expected.size())
      listener.log.resize(c.expected.size()); // the leave of MouseExit
    EXPECT_EQ(listener.log, c.expected);
  }
  wm->mAppHasFocus = true;
  // The manager was given a pointer to a local, so the button has to be taken out before it goes
  // out of scope.
  wm->RemoveWidget(&button);
}

TEST_F(ButtonTest, HeldUpdatesAndOverLookFades) {
  RecordingImage normal(100, 40), over(100, 40);
  Lumo::ButtonWidget button(1, &listener);
  button.mButtonImage = &normal;
  button.mOverImage = &over;
  // Quarters and halves are exact in binary, so the alpha values can be compared with EXPECT_EQ.
  button.mFadeInStep = 0.25;
  button.Resize(0, 0, 100, 40);
  wm->AddWidget(&button);
  wm->MouseMove(5, 5);
  std::vector<double> alphas;
  for (int i = 0; i < 4; ++i) {
    wm->UpdateFrame();
    alphas.push_back(button.mOverAlpha);
  }
  EXPECT_EQ(alphas, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  wm->MouseDown(5, 5, 1);
  for (int i = 0; i < 50; ++i)
    wm->UpdateFrame();
  // One held event for each of the 50 updates between press and release.
  EXPECT_EQ(listener.held, 50);
  wm->MouseUp(5, 5, 1);
  // Leaving starts the fade and the updates carry it out: 1.0 goes to 0.5 and then to 0.0.
  button.mFadeOutStep = 0.5;
  wm->MouseMove(500, 500);
  wm->UpdateFrame();
  EXPECT_EQ(button.mOverAlpha, 0.5);
  wm->UpdateFrame();
  EXPECT_EQ(button.mOverAlpha, 0.0);
  // half-way into a fade-in, leaving fades out from there
  wm->MouseMove(5, 5);
  wm->UpdateFrame();
  wm->UpdateFrame();
  wm->MouseMove(500, 500);
  // Two updates of 0.25 reached 0.5. The leave itself changes nothing while a fade-out step is
  // set; the next update takes off 0.5.
  EXPECT_EQ(button.mOverAlpha, 0.5);
  wm->UpdateFrame();
  EXPECT_EQ(button.mOverAlpha, 0.0);
  // the cross-fade draws the normal look, then the over look tinted by its alpha
  button.mOverAlpha = 0.5;
  // Drops what was recorded earlier, so the two blits counted below belong to this one drawing.
  screen.ops.clear();
  button.Invalidate();
  wm->DrawScreen();
  auto blits = screen.Of("blit");
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].source, &normal);
  EXPECT_EQ(blits[1].source, &over);
  // Half of 255 is 127.5, which is cut to 127.
  EXPECT_EQ(blits[1].color.mAlpha, 127);
  // with no fade-out step, leaving drops the over look at once
  button.mFadeOutStep = 0;
  wm->MouseMove(5, 5);
  wm->MouseMove(500, 500);
  // No update ran between the two moves, so the leave itself must have cleared the alpha.
  EXPECT_EQ(button.mOverAlpha, 0.0);
  wm->RemoveWidget(&button);
}

TEST_F(ButtonTest, BevelledFaceAndLabelPlacement) {
  Lumo::ButtonWidget button(1, &listener);
  button.SetFont(&font);
  button.mLabel = u"ABCDEFG"; // 49 wide
  button.Resize(0, 0, 100, 30);
  // The free width is 100 - 49 = 51. Justification 1 puts all of it left of the label, -1 none,
  // and 0 half, which is 25 after integer division. A pressed look moves the label by 1 to 26 and
  // turns the top row from white to black. Down and inverted cancel out, so the last row looks
  // raised again.
  struct Case {
    int justification;
    bool down, inverted;
    int labelX;
    Lumo::Color topRow;
  } cases[] = {
      {1, false, false, 51, Lumo::Color(255, 255, 255)},
      {-1, false, false, 0, Lumo::Color(255, 255, 255)},
      {0, false, false, 25, Lumo::Color(255, 255, 255)},
      {0, true, false, 26, Lumo::Color(0, 0, 0)},
      {0, false, true, 26, Lumo::Color(0, 0, 0)},
      {0, true, true, 25, Lumo::Color(255, 255, 255)},
  };
  for (const Case& c : cases) {
    RecordingImage img(200, 100);
    Lumo::Graphics g(&img);
    button.mLabelJustification = c.justification;
    // Both flags are set together, so the pressed look is drawn as if the mouse were held over the
    // button.
    button.mIsDown = button.mIsOver = c.down;
    button.mInverted = c.inverted;
    button.Draw(&g);
    auto fills = img.Of("fill");
    ASSERT_EQ(fills.size(), 7u);
    EXPECT_EQ(fills[0].rect, Lumo::Rect(0, 0, 100, 30)) << "face";
    EXPECT_EQ(fills[1].rect, Lumo::Rect(0, 0, 99, 1));
    EXPECT_EQ(fills[1].color, c.topRow);
    auto text = img.Of("text");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].rect.mX, c.labelX) << c.justification << c.down << c.inverted;
  }
}

TEST_F(ButtonTest, HyperlinkUnderlinesItsText) {
  Lumo::HyperlinkWidget link(3, &listener);
  link.SetFont(&font);
  link.mLabel = u"abc";
  // A size of 2 is drawn as two rows one pixel high, 3 and 4 pixels below the baseline.
  link.mUnderlineSize = 2;
  link.Resize(0, 0, 41, 20);
  RecordingImage img(100, 100);
  Lumo::Graphics g(&img);
  link.Draw(&g);
  auto fills = img.Of("fill");
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, Lumo::Rect(10, 14 + 3, 21, 1)); // x (41 - 21) / 2, baseline (10 + 20) / 2 - 1
  EXPECT_EQ(fills[1].rect, Lumo::Rect(10, 14 + 4, 21, 1));
  EXPECT_TRUE(link.mHandCursor);
}

TEST_F(ButtonTest, CheckboxTogglesOnEveryPressAndDrawsTheMatchingLook) {
  RecordingImage strip(40, 20), on(20, 20), off(20, 20);
  Lumo::Checkbox box(&off, &on, 4, &listener);
  box.Resize(0, 0, 20, 20);
  wm->AddWidget(&box);
  wm->MouseMove(5, 5);
  wm->MouseDown(5, 5, 1);
  wm->MouseUp(5, 5, 1);
  // The second press of a double click toggles as well, which gives the "off" entry.
  wm->MouseDown(5, 5, 2);
  wm->MouseUp(5, 5, 1);
  // The presses left the box off. These two calls together add one entry to the log, the third.
  box.SetChecked(true, false);
  box.SetChecked(true, true);
  EXPECT_EQ(listener.log, (std::vector<std::string>{"checked 4 on", "checked 4 off", "checked 4 on"}));
  // The looks come either from two separate images or from one strip holding both side by side,
  // where the checked half starts at x 20 and the rectangles choose the part.
  struct Case {
    Lumo::Image *unchecked, *checked;
    bool useRects, isChecked;
    const Lumo::Image* source;
    int sourceX;
  } cases[] = {
      {&off, &on, false, true, &on, 0},
      {&off, &on, false, false, &off, 0},
      {&strip, nullptr, true, true, &strip, 20},
      {&strip, nullptr, true, false, &strip, 0},
  };
  for (const Case& c : cases) {
    Lumo::Checkbox b(c.unchecked, c.checked, 1, nullptr);
    b.Resize(0, 0, 20, 20);
    if (c.useRects) {
      b.mCheckedRect = Lumo::Rect(20, 0, 20, 20);
      b.mUncheckedRect = Lumo::Rect(0, 0, 20, 20);
    }
    b.SetChecked(c.isChecked);
    RecordingImage img(50, 50);
    Lumo::Graphics g(&img);
    b.Draw(&g);
    auto blits = img.Of("blit");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].source, c.source);
    EXPECT_EQ(blits[0].sourceRect.mX, c.sourceX);
  }
  wm->RemoveWidget(&box);
}

} // namespace
