/*
 * Records runs of the demo application and plays them back, checking what a viewer can do
 * meanwhile: change the speed, pause and step, jump by key or dialog, mute the sound. The demo
 * file links the two halves, so a recording has to be finished before the app that plays it is
 * made. Single keys go straight to the window, while keys for a dialog are queued in the host
 * first, because the key that opens a dialog gives control back once the dialog has closed. The
 * later tests follow the profile file, which a playback must save in a folder of its own.
 */
#include <climits>
#include <fstream>
#include <iterator>

#include "DemoTestSupport.h"
#include "core/Common.h"
#include "game/content/ProfileManager.h"

namespace {

// A recorded run with no input, closed at update 1200, played back.
class DemoPlaybackTest : public DemoFixture {
protected:
  // Counted in updates; at the 10 ms per update used below this is 12 s of play.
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
  // The cases run in order on one app, so the speed carries over: two presses of + give 1 * 1.5 *
  // 1.5 = 2.25, and = brings it back to 1. A jump target counts from the end and is not held at
  // zero: key 4 gives 1200 - 12000 = -10800.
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
    // Zero marks a case that claims nothing about the target; the jump keys must still leave the
    // speed at 1.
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
  // Updates 102 to 1199 must be muted; update 101 and the last one are left open.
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
  // The target is 1200 - 500 = 700. The pause does not hold the jump back, but the app comes to
  // rest there, short of the recorded close at 1200.
  RunLoop({}, 100000);
  EXPECT_EQ(a.mUpdateCount, kLength - 500);
  EXPECT_FALSE(a.IsMuted());
  EXPECT_FALSE(a.mShutdown);
}

TEST_F(DemoPlaybackTest, AShortSystemIdleTimeoutDoesNotStopAWindowedPlayback) {
  DemoApp& a = *demoApp;
  // Idle after 3 s (300 updates) without input: nobody types during a playback.
  host->screenSaverActive = true;
  host->screenSaverTimeout = 5;
  ASSERT_TRUE(a.mIsPhysWindowed);
  RunLoop({}, 200000);
  EXPECT_FALSE(a.mIdle);
  EXPECT_TRUE(a.mShutdown) << "stopped at update " << a.mUpdateCount;
  EXPECT_EQ(a.mUpdateCount, kLength);
}

// The playback dialogs, driven by the host's input while they are open.
class PlaybackDialogTest : public DemoPlaybackTest {
protected:
  void SetUp() override {
    DemoPlaybackTest::SetUp();
    SetFocus(demoApp->mHWnd); // where the host's keys go
  }
  void HostKey(uint8_t vk) {
    Lumo::HostEvent e;
    e.type = Lumo::HostEvent::KeyDown;
    e.vk = vk;
    host->Push(e);
    e.type = Lumo::HostEvent::KeyUp;
    host->Push(e);
  }
  void HostText(const std::u16string& text) {
    Lumo::HostEvent e;
    e.type = Lumo::HostEvent::Text;
    e.text = text;
    host->Push(e);
  }
  // The stored jump time, or "none" when the key cannot be opened, the value is missing or it is
  // not a string.
  std::string RegistryJumpTime() {
    HKEY key = nullptr;
    char text[64] = {};
    // One byte less than the buffer: the last zero stays, so the text ends even if the stored
    // value lacks a terminator.
    DWORD type = 0, size = sizeof text - 1;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + demoApp->mRegKey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return "none";
    LSTATUS r = RegQueryValueExA(key, "DemoJumpTime", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "none";
  }
};

TEST_F(PlaybackDialogTest, TheMarkerListJumpsToAChosenMarkerAhead) {
  DemoApp& a = *demoApp;
  // Put in by hand rather than recorded. "early" lies behind update 100, so the first Down lands
  // on "boss".
  a.Demo().Markers() = {{"early", 50}, {"boss", 600}, {"end", 1100}};
  RunUntilUpdate(100);
  const int at = a.mUpdateCount;
  HostKey(VK_DOWN);   // the first entry ahead: "boss"
  HostKey(VK_DOWN);   // "end"
  HostKey(VK_UP);     // back to "boss"
  HostKey(VK_RETURN); // chosen
  Key(u'l');
  EXPECT_EQ(a.Demo().GetJumpTarget(), 600);
  EXPECT_EQ(a.mUpdateCount, at) << "the game stood still while it was open";
  EXPECT_EQ(a.mPlaybackDialog, nullptr);
  RunLoop({}, 100000);
  EXPECT_EQ(a.mUpdateCount, kLength);

  // The time shown is what remains from the marker to the end: (1200 - 600) * 10 ms = 6 s, and
  // 366100 * 10 ms = 3661 s = 1 h 1 min 1 s.
  EXPECT_EQ(Lumo::LumoAppBase::MarkerListEntry("boss", 600, 1200, 10), "boss (00:00:06)");
  EXPECT_EQ(Lumo::LumoAppBase::MarkerListEntry("start", 0, 366100, 10), "start (01:01:01)");
  // A marker count from a damaged file: the time saturates rather than wrapping.
  EXPECT_EQ(Lumo::LumoAppBase::MarkerListEntry("odd", INT_MIN, INT_MAX, 10), "odd (596:31:23)");
  EXPECT_EQ(Lumo::LumoAppBase::MarkerListEntry("late", INT_MAX, 0, 10), "late (00:00:00)");
}

TEST_F(PlaybackDialogTest, ClosingTheMarkerListLeavesTheTarget) {
  DemoApp& a = *demoApp;
  a.Demo().Markers() = {{"boss", 600}};
  RunUntilUpdate(100);
  HostKey(VK_ESCAPE);
  Key(u'L');
  EXPECT_EQ(a.Demo().GetJumpTarget(), 0);
}

TEST_F(PlaybackDialogTest, JumpToTimeStartsFromTheLastTimeAndStoresTheNewOne) {
  DemoApp& a = *demoApp;
  RunUntilUpdate(100);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + a.mRegKey).c_str(), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "DemoJumpTime", 0, REG_SZ, reinterpret_cast<const BYTE*>("0:07"), 5);
  RegCloseKey(key);

  HostKey(VK_ESCAPE); // Cancel: nothing changes
  Key(u'j');
  EXPECT_EQ(a.Demo().GetJumpTarget(), 0);
  EXPECT_EQ(RegistryJumpTime(), "0:07");

  HostText(u"0:05"); // replaces the selected last time
  HostKey(VK_RETURN);
  Key(u'J');
  // 5 s are 500 updates, and a further 100 are taken off: 1200 - 600 = 600.
  EXPECT_EQ(a.Demo().GetJumpTarget(), kLength - 600) << "6 s before the end";
  EXPECT_EQ(RegistryJumpTime(), "0:05");

  // The dialog now offers "0:05". End drops the selection, so Backspace takes just the 5 and
  // typing 3 makes "0:03": 300 + 100 updates before the end.
  HostKey(VK_END);
  HostKey(VK_BACK);
  HostText(u"3");
  HostKey(VK_RETURN);
  Key(u'j');
  EXPECT_EQ(RegistryJumpTime(), "0:03");
  EXPECT_EQ(a.Demo().GetJumpTarget(), kLength - 400);
}

TEST(JumpToTimeText, FieldsFromTheLeftAsHoursMinutesSeconds) {
  // A second is 100 updates here, and one extra second is added to the time: "1:30" is 90 * 100 +
  // 100 = 9100. An empty or unreadable text counts as 0 s and leaves the extra 100. An hour gives
  // a target below zero, which is not clamped.
  struct Case {
    const char* text;
    int before; // updates before the end of a demo of 100000 updates of 10 ms
  } cases[] = {{"1:30", 9100}, {"", 100}, {"90", 9100}, {"1:00:00", 360100}, {"0:5", 600}, {"x", 100}};
  for (const Case& c : cases)
    EXPECT_EQ(Lumo::LumoAppBase::JumpTargetForTime(c.text, 100000, 10), 100000 - c.before) << c.text;
  // Far-off times stay within the range of a count, on either side.
  EXPECT_EQ(Lumo::LumoAppBase::JumpTargetForTime("-2000000000", INT_MAX, 1), INT_MAX);
  EXPECT_EQ(Lumo::LumoAppBase::JumpTargetForTime("2000000000", 0, 1), INT_MIN);
}

TEST_F(DemoPlaybackTest, TheSoundToggleRestoresBothVolumesExactly) {
  DemoApp& a = *demoApp;
  a.SetMusicVolume(0.7);
  a.SetSfxVolume(0.3);
  Key(u's');
  EXPECT_EQ(a.GetMusicVolume(), 0.0);
  EXPECT_EQ(a.GetSfxVolume(), 0.0);
  Key(u'S');
  // The comparison is exact: the old volumes have to be kept and put back, since one worked out
  // again could differ in its last bits.
  EXPECT_EQ(a.GetMusicVolume(), 0.7);
  EXPECT_EQ(a.GetSfxVolume(), 0.3);
}

} // namespace

namespace {

// A playback saves the profiles as the game does; the player's own file stays as it is.
class PlaybackDataTest : public DemoFixture {
protected:
  void TearDown() override {
    Lumo::ProfileManager::SetProfileFolder("");
    DemoFixture::TearDown();
  }
  // The application-data folder the apps of this test get.
  std::string LiveFolder() {
    DemoApp& probe = MakeDemoApp(false, false);
    EXPECT_EQ(Start(probe), -1);
    std::string folder = Lumo::GetAppDataFolder();
    app.reset();
    return folder;
  }
  // Plays the demo back, saving the profiles at update 50; the bytes the playback
  // started from.
  std::string PlayBackAndSave() {
    DemoApp& a = MakeDemoApp(false, true);
    LoggingWidgets* w = StartWithLogging(a);
    EXPECT_EQ(Lumo::GetAppDataFolder(), live + "playback/");
    // Read after the start and before the loop runs, so these are the bytes the playback was
    // given, not those it saved.
    std::string startedFrom = FileBytes(Lumo::GetAppDataFolder() + "profiles.xml");
    w->onUpdate = [&](int c) {
      if (c == 50) {
        Lumo::ProfileManager::SetProfileFolder("");
        Lumo::ProfileManager profiles;
        Lumo::ProfileManager::CreateProfile(u"Watcher");
        EXPECT_TRUE(Lumo::ProfileManager::SaveProfiles());
      }
    };
    RunLoop({}, 200000);
    EXPECT_TRUE(a.mShutdown);
    // Without this the callers' check that the player's file is unchanged would also pass if
    // nothing had been saved.
    EXPECT_NE(FileBytes(Lumo::GetAppDataFolder() + "profiles.xml"), startedFrom) << "the playback saved";
    app.reset();
    return startedFrom;
  }
  static std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string live;
};

TEST_F(PlaybackDataTest, APlaybackStartsFromTheRecordedProfilesAndNeverWritesThePlayers) {
  live = LiveFolder();
  ASSERT_FALSE(live.empty());
  // Set before the recording, so that the demo carries the file.
  dataFiles = {"profiles.xml"};
  // The length is given because the text holds zero bytes; without it the string would end at the
  // first one.
  const std::string recorded = std::string("\xFF\xFE<\0p\0/\0>\0", 10);
  Write(live + "profiles.xml", recorded);
  RecordIdleRun(200);
  const std::string later = std::string("\xFF\xFE<\0q\0/\0>\0", 10); // played on since
  Write(live + "profiles.xml", later);

  EXPECT_EQ(PlayBackAndSave(), recorded);
  EXPECT_EQ(FileBytes(live + "profiles.xml"), later) << "byte for byte as the player left it";
}

TEST_F(PlaybackDataTest, ADemoHoldingNoProfilesPlaysFromACopyOfThePlayers) {
  live = LiveFolder();
  RecordIdleRun(200); // records no data files
  dataFiles = {"profiles.xml"};
  const std::string players = std::string("\xFF\xFE<\0r\0/\0>\0", 10);
  Write(live + "profiles.xml", players);
  EXPECT_EQ(PlayBackAndSave(), players);
  EXPECT_EQ(FileBytes(live + "profiles.xml"), players);
}

} // namespace
