/*
 * Checks how WidgetManager updates and draws its widgets: which of them a frame visits, where
 * overlays fall in the order, what is left dirty, and how sizes and mouse points are mapped. The
 * tests call UpdateFrame and DrawScreen by hand and read the spies' shared log and the operations
 * on a recording image. The widgets belong to the test bodies, so each test takes them out of the
 * manager before it ends.
 */
#include "WidgetTestSupport.h"

#include "widgets/Dialog.h"

using namespace WidgetTest;
using Lumo::Widget;

namespace {

class ManagerTest : public Fixture {};

TEST_F(ManagerTest, DrawsOnlyDirtyVisibleTopLevelWidgets) {
  Spy a("a", &log, 0, 0, 100, 100), b("b", &log, 200, 0, 100, 100);
  Spy child("child", &log, 5, 5, 10, 10);
  b.AddWidget(&child);
  wm->AddWidget(&a);
  wm->AddWidget(&b);
  EXPECT_TRUE(wm->UpdateFrame()) << "adding invalidated";
  EXPECT_TRUE(wm->DrawScreen());
  EXPECT_EQ(log, (std::vector<std::string>{"a update", "b update", "child update", "a draw", "b draw",
                                           "child draw"}));
  log.clear();
  EXPECT_FALSE(wm->UpdateFrame()) << "nothing changed since the draw";
  EXPECT_FALSE(wm->DrawScreen());
  // UpdateFrame may log update lines here, so the check rejects only a draw as the last line.
  EXPECT_TRUE(log.empty() || log.back().find("draw") == std::string::npos);
  log.clear();
  // The child's mark reaches its top-level widget b, which is then redrawn whole, with its child,
  // while a stays as it was.
  child.Invalidate();
  b.mVisible = false; // hidden without SetVisible: stays dirty, not drawn
  EXPECT_FALSE(wm->DrawScreen());
  EXPECT_TRUE(b.mDirty);
  b.mVisible = true;
  EXPECT_TRUE(wm->DrawScreen());
  EXPECT_EQ(log, (std::vector<std::string>{"b draw", "child draw"}));
  // each top-level widget is translated to its place and clipped to itself
  screen.ops.clear();
  b.onDraw = [](Lumo::Graphics* g) { g->FillRect(-50, -50, 500, 500); };
  b.Invalidate();
  wm->DrawScreen();
  ASSERT_FALSE(screen.Of("fill").empty());
  EXPECT_EQ(screen.Of("fill")[0].rect, Lumo::Rect(200, 0, 100, 100));
  wm->RemoveAllWidgets();
}

// A screen that says it covers everything opaquely.
class OpaqueSpy : public Spy {
public:
  using Spy::Spy;
  bool CoversOpaquely() override { return opaque; }
  bool QueuesOverlay() override { return overlay; }
  // Plain fields, so a test can change the answers between two frames.
  bool opaque = true, overlay = false;
};

TEST_F(ManagerTest, WhatAnOpaqueFullScreenWidgetCoversIsNotDrawnAndStaysDirty) {
  OpaqueSpy under("under", &log, 0, 0, 800, 600), paused("paused", &log, 0, 0, 800, 600);
  OpaqueSpy cover("cover", &log, 0, 0, 800, 600);
  Spy dialog("dialog", &log, 100, 100, 200, 200);
  paused.opaque = false;
  // The overlay is queued only if paused is really drawn.
  paused.onDraw = [&](Lumo::Graphics*) { paused.QueueOverlay(3); };
  wm->AddWidget(&under);
  wm->AddWidget(&paused);
  wm->AddWidget(&cover);
  wm->AddWidget(&dialog);
  EXPECT_TRUE(wm->DrawScreen());
  EXPECT_EQ(log, (std::vector<std::string>{"cover draw", "dialog draw"}));
  EXPECT_TRUE(under.mDirty && paused.mDirty);
  // one that queues an overlay is still drawn: the overlay shows over the cover
  log.clear();
  paused.overlay = true;
  // Marks the dialog too, since it lies above; under stays hidden, and the overlay comes after the
  // dialog.
  cover.Invalidate();
  wm->DrawScreen();
  EXPECT_EQ(log, (std::vector<std::string>{"paused draw", "cover draw", "dialog draw", "paused overlay"}));
  // a cover that does not reach the screen's edge, or shows what is beneath, hides nothing
  for (int variant = 0; variant < 2; ++variant) {
    log.clear();
    // A height of 599 leaves the bottom row of the 600 open, which is enough to draw what is
    // beneath.
    if (variant == 0)
      cover.Resize(0, 0, 800, 599);
    else {
      cover.Resize(0, 0, 800, 600);
      cover.opaque = false;
    }
    wm->InvalidateAll();
    wm->DrawScreen();
    EXPECT_EQ(log.front(), "under draw") << variant;
  }
  // uncovered again, what was beneath is drawn without being marked anew
  cover.opaque = true;
  cover.Invalidate();
  under.Invalidate();
  wm->DrawScreen();
  log.clear();
  // under is still dirty but covered, and that alone draws nothing.
  wm->DrawScreen();
  EXPECT_TRUE(log.empty());
  wm->RemoveWidget(&cover);
  log.clear();
  wm->DrawScreen();
  EXPECT_EQ(log.front(), "under draw");
  wm->RemoveAllWidgets();
}

TEST_F(ManagerTest, OverlaysInPriorityOrderAndUnderLaterDialogs) {
  Spy screenWidget("screen", &log, 0, 0, 800, 600);
  Spy dialog("dialog", &log, 100, 100, 200, 200);
  // The two overlays of priority 0 come before the dialog, those of 2 and 3 after it. lo and same
  // are equal and keep the order they were queued in.
  dialog.mOverlayPriority = 1;
  Spy hi("hi", &log, 0, 0, 1, 1), lo("lo", &log, 0, 0, 1, 1), top("top", &log, 0, 0, 1, 1),
      same("same", &log, 0, 0, 1, 1);
  for (Widget* w : {&hi, &lo, &top, &same})
    screenWidget.AddWidget(w);
  screenWidget.onDraw = [&](Lumo::Graphics*) {
    hi.QueueOverlay(2);
    lo.QueueOverlay(0);
    top.QueueOverlay(3);
    same.QueueOverlay(0);
  };
  wm->AddWidget(&screenWidget);
  wm->AddWidget(&dialog);
  wm->DrawScreen();
  std::vector<std::string> order;
  for (const std::string& s : log)
    if (s.find("overlay") != std::string::npos || s == "dialog draw")
      order.push_back(s);
  EXPECT_EQ(order, (std::vector<std::string>{"lo overlay", "same overlay", "dialog draw", "hi overlay",
                                             "top overlay"}));
  EXPECT_TRUE(wm->mOverlays.empty());
  // INT_MAX goes with an empty queue, so no priority queued later can be above it.
  EXPECT_EQ(wm->mLowestOverlayPriority, INT_MAX);
  log.clear();
  EXPECT_FALSE(wm->DrawScreen());
  EXPECT_TRUE(log.empty()) << "no dirty widget, no overlay";
  wm->RemoveAllWidgets();
}

TEST_F(ManagerTest, SnapshotsKeepDirtyMarksAndLeaveNoOverlayBehind) {
  Spy a("a", &log, 0, 0, 10, 10);
  Spy* doomed = new Spy("doomed", &log, 0, 0, 1, 1);
  a.AddWidget(doomed);
  // Runs during the snapshot too, so drawing to another image fills the manager's queue, which has
  // to be emptied again.
  a.onDraw = [&](Lumo::Graphics*) {
    if (doomed)
      doomed->QueueOverlay(5);
  };
  wm->AddWidget(&a);
  RecordingImage snap(800, 600);
  Lumo::Graphics g(&snap);
  wm->DrawWidgetsTo(&g);
  EXPECT_TRUE(a.mDirty) << "snapshots do not clear dirty marks";
  EXPECT_TRUE(wm->mOverlays.empty());
  a.RemoveWidget(doomed);
  delete doomed;
  // The lambda captured the pointer by reference; null keeps it from queueing the freed widget on
  // the next draw.
  doomed = nullptr;
  EXPECT_TRUE(wm->DrawScreen()); // would draw a freed widget's overlay if one were left queued
  wm->RemoveAllWidgets();
}

TEST_F(ManagerTest, GeometryAndMousePointMapping) {
  // The screen sticks out by 112 and 84 on each side: 1024 - 2 x 112 = 800 and 768 - 2 x 84 = 600.
  // A widget at (0, 0) is then drawn at (112, 84).
  wm->Resize(Lumo::Rect(0, 0, 1024, 768), Lumo::Rect(-112, -84, 1024, 768));
  EXPECT_EQ(wm->mWidth, 800);
  EXPECT_EQ(wm->mHeight, 600);
  Spy w("w", &log, 0, 0, 10, 10);
  w.onDraw = [](Lumo::Graphics* g) { g->FillRect(0, 0, 1, 1); };
  wm->AddWidget(&w);
  RecordingImage big(1024, 768);
  wm->mImage = &big;
  wm->DrawScreen();
  ASSERT_EQ(big.Of("fill").size(), 1u);
  EXPECT_EQ(big.Of("fill")[0].rect, Lumo::Rect(112, 84, 1, 1));
  wm->RemoveWidget(&w);
  struct Case {
    Lumo::Rect window, screen;
    int x, y, mx, my;
  } cases[] = {
      {{0, 0, 800, 600}, {0, 0, 800, 600}, 123, 456, 123, 456},
      {{0, 0, 1600, 1200}, {0, 0, 800, 600}, 301, 3, 150, 1},
      {{0, 0, 0, 0}, {0, 0, 800, 600}, 17, 19, 17, 19}, // no window size yet: unchanged
  };
  // Points are scaled by screen over window and cut to whole pixels: 301 x 800 / 1600 = 150.5
  // gives 150, and 3 x 600 / 1200 = 1.5 gives 1.
  for (const Case& c : cases) {
    wm->Resize(c.window, c.screen);
    int x = c.x, y = c.y;
    wm->MapMousePoint(x, y);
    EXPECT_EQ(x, c.mx);
    EXPECT_EQ(y, c.my);
  }
}

} // namespace

namespace {

TEST_F(ManagerTest, WidgetsBelowTheModalWidgetGetTheBelowModalFlags) {
  Spy below("below", &log, 0, 0, 10, 10), modal("modal", &log, 0, 0, 10, 10),
      above("above", &log, 0, 0, 10, 10);
  for (Widget* w : {&below, &modal, &above})
    wm->AddWidget(w);
  // Nothing is added and two flags are taken away, from the widget below the modal one only; modal
  // and above keep theirs.
  wm->AddModalLayerWithFlags(&modal, Lumo::FlagsMod{0, Lumo::WIDGETFLAGS_UPDATE | Lumo::WIDGETFLAGS_DRAW});
  wm->UpdateFrame();
  wm->InvalidateAll();
  wm->DrawScreen();
  EXPECT_EQ(log, (std::vector<std::string>{"modal update", "above update", "modal draw", "above draw"}));
  log.clear();
  // The flags go with the layer, so below is updated again without any change to the widget
  // itself.
  wm->RemoveModalLayer(&modal);
  wm->UpdateFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"below update", "modal update", "above update"}));
  wm->RemoveAllWidgets();
}

} // namespace
