/*
 * Drives the app's main loop on the host's clock and checks its pacing, loading progress, deferred
 * widget deletes and recovery from a failed present. ClockApp overrides the update and draw steps
 * to note the time of each update and to shut itself down after a set number, so Run returns. The
 * timing tests set their limits first, then call RunLoaded, which waits for the loading thread
 * before entering the loop. The later tests call single steps directly instead of running the
 * loop.
 */
#include <cmath>
#include <thread>

#include "AppFixture.h"

namespace {

// Records the clock at every update and the updates between draws; stops itself.
class ClockApp : public TestApp {
public:
  void RunOneUpdate() override {
    TestApp::RunOneUpdate();
    // Stamped before the stall below is added, so the stalled update itself still carries the old
    // time.
    stamps.push_back(host->now.load());
    ++sinceDraw;
    if (stallAt == mUpdateCount)
      host->now += stallMs;
    if (mUpdateCount >= stopAt)
      BeginShutdown();
  }
  bool DrawFrame() override {
    bool drawn = TestApp::DrawFrame();
    // Draws made before the completion of loading is handled are left out of the maximum, though
    // the counter is still reset for them.
    if (mLoadingCompletionHandled)
      maxBetweenDraws = std::max(maxBetweenDraws, sinceDraw);
    sinceDraw = 0;
    return drawn;
  }
  std::vector<uint32_t> stamps;
  int sinceDraw = 0, maxBetweenDraws = 0;
  int stopAt = 1000;
  int stallAt = -1;
  uint32_t stallMs = 0;
};

// Dirty every update, so every frame presents.
class BusyWidget : public Lumo::Widget {
public:
  void Update() override {
    Widget::Update();
    Invalidate();
  }
};

class LoopTest : public AppFixture {
protected:
  // The fixture's app is replaced by hand here, so the host has to be passed on as well; windowed
  // is the default and the smooth mode tests turn it off again.
  ClockApp& MakeClock() {
    auto* c = new ClockApp();
    app.reset(c);
    c->host = host;
    c->mIsWindowed = true;
    return *c;
  }
  void RunLoaded(ClockApp& c) {
    // -1 means the start succeeded; other values are exit codes.
    ASSERT_EQ(Start(c), -1);
    // loading finishes before the loop starts, so the forced draw applies from the first update
    c.StartLoadingThread();
    while (!c.mLoadingThreadCompleted.load())
      std::this_thread::yield();
    c.Run();
  }
};

TEST_F(LoopTest, HundredUpdatesPerSecondAtSpeedOne) {
  ClockApp& c = MakeClock();
  c.stopAt = 1100;
  RunLoaded(c);
  ASSERT_EQ(c.stamps.size(), 1100u);
  // From the 100th to the 1100th update there are 1000 steps of 10 ms, hence 10000 ms; the first
  // 99 are skipped to leave the start out of the measure.
  EXPECT_NEAR(static_cast<double>(c.stamps[1099] - c.stamps[99]), 10000.0, 20.0);
  EXPECT_EQ(c.music->updates, 1100) << "the music advances once per update";
}

TEST_F(LoopTest, AStallCatchesUpAtMostTwentyUpdatesWithNineBetweenDraws) {
  ClockApp& c = MakeClock();
  c.stopAt = 300;
  c.stallAt = 150;
  c.stallMs = 5000;
  RunLoaded(c);
  // Index 149 is the 150th update, stamped before the clock jumped, so the updates that catch up
  // all carry that stamp plus 5000 ms.
  uint32_t stalled = c.stamps[149] + c.stallMs;
  int sameTime = 0;
  for (size_t i = 150; i < c.stamps.size(); ++i)
    sameTime += c.stamps[i] == stalled ? 1 : 0;
  // 200 ms of carried time at most, the stalled update's own share included
  EXPECT_GE(sameTime, 19);
  // At 10 ms an update the 5000 ms stall alone would ask for 500 updates; the cap of 200 ms leaves
  // 20.
  EXPECT_LE(sameTime, 20);
  EXPECT_EQ(c.maxBetweenDraws, 9);
}

TEST_F(LoopTest, SmoothModeStillRunsAHundredUpdatesPerSecondAtSixtyHertz) {
  ClockApp& c = MakeClock();
  c.mIsWindowed = false; // smooth mode is full screen only
  c.mSmoothMode = true;
  // Each present takes about 16.7 ms, so the loop has to run one update in some frames and two in
  // others, 1.67 on average, to reach a hundred a second.
  c.presentMs = 1000.0 / 60;
  c.stopAt = 1100;
  auto* busy = new BusyWidget();
  busy->Resize(0, 0, 10, 10);
  c.mWidgetManager->AddWidget(busy);
  RunLoaded(c);
  // The test deletes the widget itself, so it leaves the manager first; otherwise the manager
  // would be left with a dangling pointer.
  c.mWidgetManager->RemoveWidget(busy);
  delete busy;
  EXPECT_FALSE(c.mVSyncBroken);
  ASSERT_EQ(c.stamps.size(), 1100u);
  double seconds = (c.stamps[1099] - c.stamps[99]) / 1000.0;
  EXPECT_NEAR(1000.0 / seconds, 100.0, 3.0);
}

TEST_F(LoopTest, UpdatesFinishingTooFastSwitchTheSmoothModeOffForGood) {
  ClockApp& c = MakeClock();
  c.mIsWindowed = false;
  c.mSmoothMode = true;
  c.presentMs = 0; // presents that never wait for a refresh
  c.stopAt = 1500;
  auto* busy = new BusyWidget();
  busy->Resize(0, 0, 10, 10);
  c.mWidgetManager->AddWidget(busy);
  RunLoaded(c);
  c.mWidgetManager->RemoveWidget(busy);
  delete busy;
  EXPECT_TRUE(c.mVSyncBroken);
}

TEST_F(LoopTest, LoadingProgressAndCompletionOnTheMainThread) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  EXPECT_EQ(a.GetLoadingProgress(), 0.0);
  // With a total of 0 the progress must stay at 0.0 even though the thread has completed, instead
  // of dividing by zero.
  a.mNumLoadingThreadTasks = 0;
  a.StartLoadingThread();
  while (!a.mLoadingThreadCompleted.load())
    std::this_thread::yield();
  EXPECT_EQ(a.GetLoadingProgress(), 0.0) << "no steps counted";
  a.mNumLoadingThreadTasks = 4;
  a.mCompletedLoadingThreadTasks = 1;
  EXPECT_EQ(a.GetLoadingProgress(), 0.25);
  // Completion is handled here on the main thread; from then on the progress is 1.0 although the
  // counters still say 1 of 4.
  EXPECT_TRUE(a.TryUpdate());
  EXPECT_TRUE(a.mLoadingCompletionHandled);
  EXPECT_EQ(a.GetLoadingProgress(), 1.0);
}

TEST_F(LoopTest, DeferredDeletesWaitForTheirOwnLoopLevel) {
  struct Counted : Lumo::Widget {
    explicit Counted(int* n) : count(n) {}
    ~Counted() override { ++*count; }
    int* count;
  };
  TestApp& a = Make();
  int deleted = 0;
  // A deferred delete remembers the loop depth at which it was asked for, and RunDeferredDeletes
  // leaves the entries of an outer loop alone, whose code may still be using the widget.
  a.mUpdateAppDepth = 1;
  auto* outer = new Counted(&deleted);
  a.DeferWidgetDelete(outer);
  a.DeferWidgetDelete(outer); // asked twice, deleted once
  a.mUpdateAppDepth = 2; // a modal loop inside
  auto* inner = new Counted(&deleted);
  a.DeferWidgetDelete(inner);
  a.RunDeferredDeletes();
  EXPECT_EQ(deleted, 1) << "only the modal loop's own widget";
  a.mUpdateAppDepth = 1;
  a.RunDeferredDeletes();
  EXPECT_EQ(deleted, 2);
}

TEST_F(LoopTest, AFailedPresentRecoversOnlyWhenTheWindowCanShowIt) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  a.display->presentResult = false;
  a.mActive = true;
  a.mMinimized = true;
  size_t inits = a.display->inits.size();
  a.PresentScreen(nullptr);
  EXPECT_TRUE(a.mDisplayLost);
  EXPECT_EQ(a.display->inits.size(), inits) << "no recovery while minimised";
  a.mMinimized = false;
  // The present fails again, but now the window is active and not minimised, so the display is
  // initialised once more. The lost state ends with the present that succeeds below.
  a.PresentScreen(nullptr);
  EXPECT_EQ(a.display->inits.size(), inits + 1);
  a.display->presentResult = true;
  a.PresentScreen(nullptr);
  EXPECT_FALSE(a.mDisplayLost);
}

} // namespace
