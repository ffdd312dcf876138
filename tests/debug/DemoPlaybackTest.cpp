#include "DemoTestSupport.h"

namespace {

// A recorded run with no input, closed at update 1200, played back.
class DemoPlaybackTest : public DemoFixture {
protected:
  static constexpr int kLength = 1200;
  void SetUp() override {
    DemoFixture::SetUp();
    RecordIdleRun(kLength);
    DemoApp& a = MakeDemoApp(false, true);
    widgets = StartWithLogging(a);
    ASSERT_EQ(a.Demo().GetDemoLength(), kLength);
  }
  void Key(char16_t c) { Send(WM_CHAR, c); }
  LoggingWidgets* widgets = nullptr;
};

TEST_F(DemoPlaybackTest, KeysSetTheSpeedAndTheJumpTarget) {
  DemoApp& a = *demoApp;
  RunUntilUpdate(100);
  struct Case {
    char16_t key;
    double speed;
    int target;
  };
  const int now = a.mUpdateCount;
  const Case cases[] = {
      {u'+', 1.5, 0},          {u'+', 2.25, 0},         {u'=', 1.0, 0},          {u'-', 1.0 / 1.5, 0},
      {u'=', 1.0, 0},          {u'0', 1.0, kLength},    {u'4', 1.0, kLength - 12000},
      {u'5', 1.0, kLength - 9000}, {u'6', 1.0, kLength - 6000}, {u'7', 1.0, kLength - 3000},
      {u'8', 1.0, kLength - 1000}, {u'9', 1.0, kLength - 500},  {u'N', 1.0, now + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.key));
    Key(c.key);
    EXPECT_DOUBLE_EQ(a.mUpdateMultiplier, c.speed);
    if (c.target) {
      EXPECT_EQ(a.Demo().GetJumpTarget(), c.target);
    }
  }
  EXPECT_FALSE(a.Demo().IsRunToEnd());
  Key(u'M');
  EXPECT_TRUE(a.Demo().IsRunToEnd());
}

TEST_F(DemoPlaybackTest, SingleStepsWhilePausedAdvanceOneUpdateEachAndDrawUnmuted) {
  DemoApp& a = *demoApp;
  RunUntilUpdate(100);
  Key(u'p');
  ASSERT_TRUE(a.Demo().IsPaused());
  const int paused = a.mUpdateCount;
  RunLoop({}, 500);
  EXPECT_EQ(a.mUpdateCount, paused);
  bool mutedDuringStep = false;
  widgets->onUpdate = [&](int) { mutedDuringStep = mutedDuringStep || a.IsMuted(); };
  for (int i = 1; i <= 3; ++i) {
    int frames = a.frames;
    Key(u'n');
    RunLoop({}, 500);
    EXPECT_EQ(a.mUpdateCount, paused + i);
    EXPECT_GT(a.frames, frames);
  }
  EXPECT_FALSE(mutedDuringStep);
  Key(u'P');
  RunUntilUpdate(paused + 50);
  EXPECT_EQ(a.mUpdateCount, paused + 50);
}

TEST_F(DemoPlaybackTest, JumpingToTheEndRunsMutedAndStopsTheSoundsWhenThere) {
  DemoApp& a = *demoApp;
  RunUntilUpdate(100);
  bool unmutedUpdate = false;
  widgets->onUpdate = [&](int c) { unmutedUpdate = unmutedUpdate || (c > 101 && c < kLength && !a.IsMuted()); };
  Key(u'0');
  RunLoop({}, 100000);
  EXPECT_TRUE(a.mShutdown); // the recorded close at the end
  EXPECT_EQ(a.mUpdateCount, kLength);
  EXPECT_FALSE(unmutedUpdate);
  EXPECT_FALSE(a.IsMuted());
  EXPECT_EQ(a.demoSound->stops, 1);
}

TEST_F(DemoPlaybackTest, FastForwardRunsWhilePaused) {
  DemoApp& a = *demoApp;
  RunUntilUpdate(100);
  Key(u'p');
  Key(u'9');
  RunLoop({}, 100000);
  EXPECT_EQ(a.mUpdateCount, kLength - 500);
  EXPECT_FALSE(a.IsMuted());
  EXPECT_FALSE(a.mShutdown);
}

TEST_F(DemoPlaybackTest, TheSoundToggleRestoresBothVolumesExactly) {
  DemoApp& a = *demoApp;
  a.SetMusicVolume(0.7);
  a.SetSfxVolume(0.3);
  Key(u's');
  EXPECT_EQ(a.GetMusicVolume(), 0.0);
  EXPECT_EQ(a.GetSfxVolume(), 0.0);
  Key(u'S');
  EXPECT_EQ(a.GetMusicVolume(), 0.7);
  EXPECT_EQ(a.GetSfxVolume(), 0.3);
}

} // namespace
