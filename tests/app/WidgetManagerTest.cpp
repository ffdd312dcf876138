/*
 * Checks the widget manager with no application behind it: first how window points become game
 * points, then key, button, capture and modal layer state, with small recording widgets to show
 * what reaches them.
 */
#include <gtest/gtest.h>

#include "widgets/WidgetManager.h"

namespace {

TEST(WidgetManager, MapsWindowPointsIntoTheGameArea) {
  Lumo::WidgetManager wm(nullptr);
  // Second row: 301 * 800 / 1600 is 150.5, cut to 150, and 3 * 600 / 1200 is 1.5, cut to 1. Third
  // row: the 80 pixel bar is taken off first, then 1079 * 600 / 1080 gives 599.
  struct Case {
    Lumo::Rect window, screen;
    int x, y, mx, my;
  } cases[] = {
      {{0, 0, 800, 600}, {0, 0, 800, 600}, 123, 456, 123, 456},
      {{0, 0, 1600, 1200}, {0, 0, 800, 600}, 301, 3, 150, 1},   // scaled: fractions cut
      {{80, 0, 1440, 1080}, {0, 0, 800, 600}, 80, 1079, 0, 599}, // letterboxed
      {{0, 0, 800, 600}, {16, 12, 768, 576}, 400, 300, 400, 300},
  };
  for (const Case& c : cases) {
    wm.Resize(c.window, c.screen);
    EXPECT_EQ(wm.mWidth, c.screen.mWidth + 2 * c.screen.mX);
    int x = c.x, y = c.y;
    wm.MapMousePoint(x, y);
    EXPECT_EQ(x, c.mx);
    EXPECT_EQ(y, c.my);
  }
}

TEST(WidgetManager, KeyTableButtonMaskAndCapture) {
  struct Recorder : Lumo::Widget {
    std::vector<int> ups;
    void MouseUp(int, int, int c) override { ups.push_back(c); }
  };
  Lumo::WidgetManager wm(nullptr);
  Recorder w;
  w.Resize(0, 0, 100, 100);
  wm.AddWidget(&w);
  wm.KeyDown(17);
  wm.KeyDown(255);
  wm.KeyDown(-1);
  EXPECT_TRUE(wm.mKeyDown[17]);
  wm.MouseDown(5, 5, 1);
  wm.MouseDown(5, 5, -1);
  // The presses with 1 and -1 set separate bits, which together make 3.
  EXPECT_EQ(wm.mDownButtons, 3);
  EXPECT_EQ(wm.mCapturedButtons, 3);
  wm.ReleaseMouseCapture();
  EXPECT_EQ(wm.mCapturedButtons, 0);
  // Giving up the capture sends the widget a release for both held buttons.
  EXPECT_EQ(w.ups, (std::vector<int>{1, -1}));
  wm.AppLostFocus();
  EXPECT_FALSE(wm.mKeyDown[17]) << "held keys are released with the focus";
  // a modal layer that is not on top is not removed
  Recorder a, b;
  wm.AddModalLayer(&a);
  wm.AddModalLayer(&b);
  wm.RemoveModalLayer(&a);
  EXPECT_EQ(wm.mModalLayers.size(), 2u);
  wm.RemoveModalLayer(&b);
  EXPECT_EQ(wm.mModalLayers.size(), 1u);
  wm.RemoveWidget(&w);
  EXPECT_EQ(wm.mCapturedWidget, nullptr);
}

} // namespace
