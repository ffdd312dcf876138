/*
 * Checks both sides of screensaver behaviour: the app running as a screensaver, and the game going
 * idle before the system's saver starts. In the first, a message filter swallows a message or lets
 * it through and may post a close. In the second, the time since the last input is compared with
 * the saver's timeout, and while idle the loop sleeps instead of updating. The last test checks
 * when the game lets the desktop's saver run. Time comes from the host's clock, which the tests
 * move by hand.
 */
#include "AppFixture.h"

namespace {

class ScreensaverTest : public AppFixture {
protected:
  // The command line is marked as parsed so that the start keeps the screensaver flag set by hand.
  TestApp& StartedSaver() {
    TestApp& a = Make();
    a.mIsWindowed = false;
    a.mIsScreenSaver = true;
    a.mCmdLineParsed = true;
    EXPECT_EQ(Start(a), -1);
    return a;
  }
  // What reached the window procedure's filter: handled or not, and whether it
  // posted the close.
  bool Filter(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    // A value the filter would not give by chance, so the check for 0 proves that a handled
    // message had its result set.
    LRESULT r = 7;
    bool handled = app->ScreensaverMessageFilter(app->mHWnd, msg, wp, lp, r);
    if (handled) {
      EXPECT_EQ(r, 0);
    }
    return handled;
  }
  // Empties the thread's message queue while looking, so each call reports only closes posted
  // since the one before.
  bool ClosePosted() {
    MSG m;
    bool found = false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      found = found || (m.message == WM_CLOSE && m.hwnd == app->mHWnd);
      // A paint message stays pending until the window is painted, even when peeked with removal,
      // so without dispatching it this loop would not end.
      if (m.message == WM_PAINT)
        DispatchMessageW(&m);
    }
    return found;
  }
};

TEST_F(ScreensaverTest, ThreeMovesAreIgnoredAndTheFourthEndsIt) {
  TestApp& a = StartedSaver();
  EXPECT_TRUE(a.mSaverCreateSeen) << "the filter saw the main window's creation";
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(Filter(WM_MOUSEMOVE, 0, MAKELPARAM(10 * i, 5))) << i;
  EXPECT_TRUE(Filter(WM_MOUSEMOVE, 0, MAKELPARAM(30, 5))) << "the same place again does not count";
  EXPECT_FALSE(ClosePosted());
  // The fourth distinct position posts the close and is itself let through, unlike the three
  // before it.
  EXPECT_FALSE(Filter(WM_MOUSEMOVE, 0, MAKELPARAM(40, 5)));
  EXPECT_TRUE(ClosePosted());
  EXPECT_FALSE(Filter(WM_KEYDOWN, 'A')) << "once closing, nothing more is filtered";
  EXPECT_FALSE(ClosePosted());
}

TEST_F(ScreensaverTest, KeysClicksDeactivationAndCloseEndItAtOnce) {
  struct Case {
    UINT msg;
    WPARAM wp;
    bool ends;
  } cases[] = {
      {WM_KEYDOWN, 'A', true},        {WM_SYSKEYDOWN, VK_MENU, true}, {WM_LBUTTONDOWN, 0, true},
      {WM_RBUTTONDOWN, 0, true},      {WM_MBUTTONDOWN, 0, true},      {WM_CLOSE, 0, true},
      {WM_ACTIVATEAPP, 0, true},      {WM_ACTIVATE, 0, true},         {WM_NCACTIVATE, 0, true},
      {WM_ACTIVATEAPP, 1, false},     {WM_KEYUP, 'A', false},         {WM_CHAR, 'a', false},
  };
  for (const Case& c : cases) {
    // A fresh app for each case, since one that is closing filters nothing more. The fixture's own
    // SetUp and TearDown pair up with the first and last calls here.
    TearDown();
    SetUp();
    StartedSaver();
    // The messages that end the saver are not swallowed either; only the posted close tells the
    // two groups apart.
    EXPECT_FALSE(Filter(c.msg, c.wp)) << std::hex << c.msg;
    EXPECT_EQ(ClosePosted(), c.ends) << std::hex << c.msg << " " << c.wp;
  }
}

TEST_F(ScreensaverTest, SystemCommandsAreSwallowedAndAMonitorWakingGetsASecond) {
  TestApp& a = StartedSaver();
  for (WPARAM cmd : {SC_NEXTWINDOW, SC_PREVWINDOW, SC_CLOSE, SC_SCREENSAVE})
    EXPECT_TRUE(Filter(WM_SYSCOMMAND, cmd)) << std::hex << cmd;
  EXPECT_FALSE(Filter(WM_SYSCOMMAND, SC_MINIMIZE));

  // Sent through the whole window procedure, which notes the time; for the next 1000 ms closes,
  // deactivation and mouse moves are ignored. The clock stands at 500 ms for the checks below.
  a.WindowProc(a.mHWnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
  host->now += 500;
  EXPECT_TRUE(Filter(WM_CLOSE));
  EXPECT_TRUE(Filter(WM_ACTIVATEAPP, 0));
  // Five different positions, more than the three allowed, so only the grace period can hold the
  // close back.
  for (int i = 1; i <= 5; ++i)
    Filter(WM_MOUSEMOVE, 0, MAKELPARAM(7 * i, 9));
  EXPECT_FALSE(ClosePosted()) << "within a second of the monitor waking nothing closes it";
  EXPECT_FALSE(Filter(WM_KEYDOWN, 'A')) << "a key still does";
  EXPECT_TRUE(ClosePosted());
}

class IdleTest : public AppFixture {
protected:
  // Without the system's last-input time the game keeps its own from queued input.
  TestApp& Started(bool systemInputTime = false) {
    if (!systemInputTime)
      Lumo::SetLibraryFunctionMissing("user32.dll", "GetLastInputInfo");
    TestApp& a = Make();
    a.mIsWindowed = true;
    EXPECT_EQ(Start(a), -1);
    // Input time starts at the present clock, so the offsets in the tests count from here.
    a.mLastInputTime = host->now;
    return a;
  }
};

TEST_F(IdleTest, AWindowedGameGoesIdleTwoSecondsBeforeTheSaverAndWakesOnInput) {
  host->screenSaverActive = true;
  host->screenSaverTimeout = 60;
  TestApp& a = Started();
  uint32_t t0 = a.mLastInputTime;
  // The limit is 60 s less 2 s, or 58000 ms: 57000 is still awake and 58001 is idle.
  a.CheckScreensaverIdle(t0 + 57000);
  EXPECT_FALSE(a.mIdle);
  a.CheckScreensaverIdle(t0 + 58001);
  EXPECT_TRUE(a.mIdle);
  EXPECT_FALSE(a.TryUpdate()) << "no updates while idle";

  host->screenSaverRunning = true;
  // While the system's saver is running, newer input does not wake the game. Once it stops, the
  // last input is 1000 ms old at the next check and the game wakes.
  a.mLastInputTime = t0 + 59000; // input, but the system's saver runs
  a.CheckScreensaverIdle(t0 + 59500);
  EXPECT_TRUE(a.mIdle);
  host->screenSaverRunning = false;
  a.CheckScreensaverIdle(t0 + 60000);
  EXPECT_FALSE(a.mIdle);
}

TEST_F(IdleTest, TheSystemsLastInputTimeComesFromTheHostsInput) {
  host->screenSaverActive = true;
  host->screenSaverTimeout = 5;
  TestApp& a = Started(true);
  const uint32_t t0 = host->now;
  // A timeout of 5 s gives a limit of 3000 ms, so 3001 ms without input is just past it.
  host->now = t0 + 3001;
  a.CheckScreensaverIdle(host->now);
  EXPECT_TRUE(a.mIdle) << "no input for longer than the timeout less 2 s";
  Lumo::HostEvent key;
  key.type = Lumo::HostEvent::KeyDown;
  key.vk = 'A';
  host->Push(key);
  MSG m;
  // Peeking without removal makes the host's events arrive, which is enough to renew the last
  // input time. That time is when the key came in, not the check 10 ms later.
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  host->now += 10;
  a.CheckScreensaverIdle(host->now);
  EXPECT_FALSE(a.mIdle) << "a key the host reported wakes the game";
  EXPECT_EQ(a.mLastInputTime, t0 + 3001);
}

TEST_F(IdleTest, NeverIdleWithTheSaverOffInFullScreenOrInScreensaverMode) {
  TestApp& a = Started();
  a.CheckScreensaverIdle(a.mLastInputTime + 3600000);
  EXPECT_FALSE(a.mIdle) << "the system's saver is off";
  host->screenSaverActive = true;
  host->screenSaverTimeout = 60;
  // The saver's settings are read once and kept, so the change made above counts only after this
  // flag is cleared.
  a.mIdleSettingsRead = false;
  a.mIsPhysWindowed = false;
  a.CheckScreensaverIdle(a.mLastInputTime + 3600000);
  EXPECT_FALSE(a.mIdle) << "full screen";
}

TEST_F(IdleTest, TheIdleLoopSleepsAndStillPumpsInsteadOfSpinning) {
  host->screenSaverActive = true;
  host->screenSaverTimeout = 10;
  TestApp& a = Started();
  a.mIdle = true;
  // The idle check runs once a second; setting its last run to now keeps it out of the first step,
  // which then only sleeps.
  a.mLastIdleCheck = host->now;
  a.mUpdateAppState = 1;
  uint32_t t0 = host->now;
  int updates = a.mUpdateCount;
  a.AdvanceTiming(true);
  // An idle step lets 100 ms pass on the host's clock and runs no update.
  EXPECT_EQ(host->now - t0, 100u);
  EXPECT_EQ(a.mUpdateAppState, 3) << "the next step pumps messages";
  EXPECT_EQ(a.mUpdateCount, updates);
  // input arrived meanwhile: the next check, a second on, wakes it
  a.mLastInputTime = host->now;
  host->now += 1001;
  a.AdvanceTiming(true);
  EXPECT_FALSE(a.mIdle);
}

} // namespace

namespace {

class SaverInhibitTest : public AppFixture {};

TEST_F(SaverInhibitTest, TheDesktopSaverIsKeptOffUntilTheGameAllowsIt) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  ShowWindow(a.mHWnd, SW_SHOWNORMAL);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&m);
  EXPECT_EQ(host->screenSaverAllowed, std::vector<bool>{false}) << "still loading: kept off";
  a.mLoadingCompletionHandled = true;
  // The question is put while looking for messages, at most once every 1000 ms, so finished
  // loading shows only after the clock moves on.
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(host->screenSaverAllowed.size(), 1u) << "asked once a second, not every time";
  host->now += 1000;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(host->screenSaverAllowed, (std::vector<bool>{false, true})) << "loaded and windowed: allowed";
}

} // namespace
