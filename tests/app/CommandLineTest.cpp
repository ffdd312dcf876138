/*
 * Checks the path from the process command line to its effects: splitting text into name and value
 * pairs, applying each option, choosing numbered demo files, and letting one copy run at a time.
 * The parsing tests use OptionRecorder, which stops at the pairs, while the others apply options
 * to a TestApp and look at its fields, message boxes and files. Options that end the process come
 * back as exit codes through the fixture's exception, except in the second copy test, which needs
 * a real child process.
 */
#include <filesystem>
#include <unistd.h>

#include "AppFixture.h"
#include "support/TestSupport.h"
#include "core/Common.h"

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Records the options instead of applying them.
class OptionRecorder : public TestApp {
public:
  // Overrides the step that acts on an option, so parsing can be checked without changing the
  // application or ending it on unknown names.
  void ApplyCommandLineOption(const std::string& name, const std::string& value) override {
    got.emplace_back(name, value);
  }
  Options got;
};

class CommandLineTest : public AppFixture {
protected:
  void TearDown() override {
    // The data folder and the crash hook are global and AppFixture does not reset them, so they
    // are cleared here to keep them from the next test.
    Lumo::SetAppDataFolder("");
    Lumo::LumoAppBase::SetCrashNowHook(nullptr);
    AppFixture::TearDown();
  }
  // The exit code of an option, -1 when it did not end the process.
  int Apply(TestApp& a, const std::string& name, const std::string& value = "") {
    // Calls the option directly, with no parsing, so name and value are exactly what the test
    // passes.
    try {
      a.ApplyCommandLineOption(name, value);
    } catch (const ExitCalled& e) {
      return e.code;
    }
    return -1;
  }
};

TEST_F(CommandLineTest, TokensSplitAtBlanksWithQuotesAndTheFirstEquals) {
  // Quotes keep blanks inside a token and are dropped from the result. Only the first equals sign
  // separates; a later one disappears, so -x=a=b gives the name -x and the value ab.
  struct Case {
    const char* text;
    Options want;
  } cases[] = {
      {"-a -b=c", {{"-a", ""}, {"-b", "c"}}},
      {"  -a   -b  ", {{"-a", ""}, {"-b", ""}}},
      {"-demofile=\"C:\\My Demos\\x.dmo\"", {{"-demofile", "C:\\My Demos\\x.dmo"}}},
      {"\"-x=a=b\"", {{"-x", "ab"}}},
      {"\"-q r\" -s", {{"-q r", ""}, {"-s", ""}}},
      {"=v", {}}, // no name, nothing applied
      {"", {}},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so pairs from the case before cannot add to the result.
    OptionRecorder r;
    r.SplitCommandLine(c.text);
    EXPECT_EQ(r.got, c.want) << c.text;
  }
}

TEST_F(CommandLineTest, TheProgramNameIsSkippedQuotedOrNot) {
  // A quoted program name ends at its closing quote, an unquoted one at the first blank. Without a
  // closing quote the whole line counts as the name, so the -play in the last case is not seen.
  struct Case {
    const char* line;
    Options want;
  } cases[] = {
      {"\"/opt/Pellam Orinth/PellamOrinth\" -record -recnum=3", {{"-record", ""}, {"-recnum", "3"}}},
      {"PellamOrinth -play", {{"-play", ""}}},
      {"PellamOrinth", {}},
      {"\"/opt/unterminated -play", {}},
  };
  for (const Case& c : cases) {
    Lumo::SetCommandLineForTest(c.line);
    OptionRecorder r;
    r.ReadProcessCommandLine();
    // The line counts as parsed even when it held no options.
    EXPECT_TRUE(r.mCmdLineParsed);
    EXPECT_EQ(r.got, c.want) << c.line;
  }
}

TEST_F(CommandLineTest, EachOptionsEffect) {
  LumoTest::TempDir data;
  std::string appData = data.Path().string() + "/";
  Lumo::SetAppDataFolder(appData);
  bool crashed = false;
  // Takes the place of the real crash, which would bring down the test program.
  Lumo::LumoAppBase::SetCrashNowHook([&] { crashed = true; });

  TestApp& a = Make();
  EXPECT_EQ(Apply(a, "-record"), -1);
  EXPECT_TRUE(a.mRecordingDemoBuffer);
  EXPECT_FALSE(a.mPlayingDemoBuffer);
  EXPECT_EQ(Apply(a, "-play", "ignored"), -1);
  EXPECT_TRUE(a.mPlayingDemoBuffer) << "the last of the demo options wins";
  EXPECT_FALSE(a.mRecordingDemoBuffer);

  Apply(a, "-demofile", "runs\\x.dmo");
  // A relative name is appended to the data folder as it stands, which is why appData ends with a
  // slash. The backslash inside the name is kept.
  EXPECT_EQ(a.mDemoFileName, appData + "runs\\x.dmo");
  // A leading slash or a drive letter makes a name absolute, even C:x.dmo with no separator after
  // the colon; such names are stored unchanged.
  for (const char* absolute : {"/tmp/x.dmo", "C:\\x.dmo", "C:x.dmo"}) {
    Apply(a, "-demofile", absolute);
    EXPECT_EQ(a.mDemoFileName, absolute);
  }

  EXPECT_FALSE(a.mIsScreenSaver);
  Apply(a, "-screensaver");
  EXPECT_TRUE(a.mIsScreenSaver);
  Apply(a, "-changedir", "/srv/games/po");
  EXPECT_EQ(a.mProgramDirectory, "/srv/games/po");
  Apply(a, "-crash");
  EXPECT_TRUE(crashed);
  // None of the options above was taken for an unknown one, which would have shown a box.
  EXPECT_TRUE(host->boxes.empty());
}

TEST_F(CommandLineTest, AnUnknownOrMiscasedOptionIsFatalWithExitCodeZero) {
  TestApp& a = Make();
  // Names are matched exactly, with their case and the leading dash, so each of these misses
  // -play.
  for (const char* name : {"-Play", "-bogus", "play"}) {
    // Emptied for each name, so that the count of one below belongs to this name alone.
    host->boxes.clear();
    EXPECT_EQ(Apply(a, name), 0) << name;
    ASSERT_EQ(host->boxes.size(), 1u) << name;
    EXPECT_EQ(host->boxes[0].text, std::string("Invalid command line parameter: ") + name);
    EXPECT_EQ(host->boxes[0].caption, "FATAL ERROR");
  }
  // the text is the string table's when it has one
  a.StoreString("INVALID_COMMANDLINE_PARAM", u"Unbekannte Option: ");
  host->boxes.clear();
  EXPECT_EQ(Apply(a, "-x"), 0);
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_EQ(host->boxes[0].text, "Unbekannte Option: -x");
}

TEST_F(CommandLineTest, NumberedDemosPlayBackwardsAndRecordingKeepsTheNewest) {
  LumoTest::TempDir data;
  std::string appData = data.Path().string() + "/";
  Lumo::SetAppDataFolder(appData);
  // Only names made of lumoapp, a number and .dmo count, so the largest number is 7; the x, the
  // .png and other1.dmo are passed over.
  for (const char* f : {"lumoapp3.dmo", "lumoapp4.dmo", "lumoapp7.dmo", "lumoappx.dmo", "lumoapp9.png", "other1.dmo"})
    data.Write(f, "x");

  TestApp& a = Make();
  struct Case {
    const char* value;
    // The value counts back from the newest, with 1 as the newest itself: 2 gives 7 - 1 = 6,
    // although no such file exists. An empty value and 0 act like 1.
    const char* file;
  } plays[] = {{"", "lumoapp7.dmo"}, {"1", "lumoapp7.dmo"}, {"2", "lumoapp6.dmo"}, {"0", "lumoapp7.dmo"}};
  for (const Case& c : plays) {
    Apply(a, "-playnum", c.value);
    EXPECT_EQ(a.mDemoFileName, appData + c.file) << "-playnum=" << c.value;
    EXPECT_TRUE(a.mPlayingDemoBuffer);
  }

  // keep 3 with 3 present: number 8 is recorded and number 3 goes, but only once
  // this copy is known to be the only one
  Apply(a, "-recnum", "3");
  EXPECT_EQ(a.mDemoFileName, appData + "lumoapp8.dmo");
  EXPECT_TRUE(a.mRecordingDemoBuffer);
  // The option only notes the deletion; the file has to survive until the instance check has
  // passed.
  EXPECT_TRUE(std::filesystem::exists(data.Path() / "lumoapp3.dmo"));
  // Start has not run in this test, so the message is registered by hand before the check.
  a.mNotifyGameMessage = RegisterWindowMessageW(u"NotifyPellam Orinth");
  a.CheckSingleInstance();
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "lumoapp3.dmo"));
  // Keeping 3 includes the recording about to be made: 4, 7 and 8 stay.
  EXPECT_TRUE(std::filesystem::exists(data.Path() / "lumoapp4.dmo"));

  // no number or not a positive one keeps 5: with two left nothing is deleted
  for (const char* value : {"", "0", "-2", "x"}) {
    Apply(a, "-recnum", value);
    // Still number 8, because the option only chooses a name and no recording was written.
    EXPECT_EQ(a.mDemoFileName, appData + "lumoapp8.dmo") << value;
    EXPECT_EQ(a.mPendingRecNumKeep, 5) << value;
  }
  // a later demo option cancels the deletion
  Apply(a, "-recnum", "1");
  Apply(a, "-play");
  // Zero means that no deletion is waiting.
  EXPECT_EQ(a.mPendingRecNumKeep, 0);
}

TEST_F(CommandLineTest, InitializeReadsTheProcessCommandLine) {
  // Replaces the line from SetUp and has to come before Start, since Initialize reads it.
  Lumo::SetCommandLineForTest("PellamOrinth -screensaver -record");
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  EXPECT_TRUE(a.mCmdLineParsed);
  EXPECT_TRUE(a.mIsScreenSaver);
  EXPECT_TRUE(a.mRecordingDemoBuffer);
  EXPECT_FALSE(a.mOnlyAllowOneCopyToRun) << "screensaver mode runs beside another copy";
}

class SingleInstanceTest : public AppFixture {};

TEST_F(SingleInstanceTest, ASecondCopyWakesTheFirstAndEndsWithCodeZero) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  ASSERT_NE(a.mMutex, nullptr);
  uint32_t main = Lumo::HostWindowOf(a.mHWnd);
  // Minimized and without focus, so that both effects of the wake-up can be seen afterwards.
  ShowWindow(a.mHWnd, SW_MINIMIZE);
  host->focusWindow = 0;
  ASSERT_TRUE(host->windows.at(main).minimized);

  // The second copy is another process: it finds the mutex held, tells the first and ends.
  EXPECT_EXIT(
      {
        Lumo::LumoAppBase::SetExitHook([](int code) { _exit(code); });
        auto* second = new TestApp();
        second->mIsWindowed = true;
        second->Initialize();
        _exit(3); // not reached
      },
      ::testing::ExitedWithCode(0), "");

  // No message loop runs here, so the message from the second copy takes effect only once it is
  // fetched and dispatched by hand.
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&m);
  EXPECT_FALSE(host->windows.at(main).minimized) << "restored";
  EXPECT_EQ(host->focusWindow, main) << "brought to the front";
}

TEST_F(SingleInstanceTest, OnlyTheMainWindowAndAZeroParameterBringItForward) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  uint32_t main = Lumo::HostWindowOf(a.mHWnd);
  ShowWindow(a.mHWnd, SW_MINIMIZE);
  // The two calls that must do nothing come first, one with a nonzero parameter and one to the
  // other window; after a restore they would prove nothing.
  a.WindowProc(a.mHWnd, a.mNotifyGameMessage, 1, 0);
  a.WindowProc(a.mInvisHWnd, a.mNotifyGameMessage, 0, 0);
  EXPECT_TRUE(host->windows.at(main).minimized);
  a.WindowProc(a.mHWnd, a.mNotifyGameMessage, 0, 0);
  EXPECT_FALSE(host->windows.at(main).minimized);
}

TEST_F(SingleInstanceTest, WithTheCheckOffASecondCopyRuns) {
  TestApp& a = Make();
  a.mOnlyAllowOneCopyToRun = false;
  // Called directly, without a real second copy, so the flag alone decides whether the process
  // ends.
  EXPECT_NO_THROW(a.OnAlreadyRunning());
  a.mOnlyAllowOneCopyToRun = true;
  try {
    a.OnAlreadyRunning();
    // Reached only if the call returns, which it must not do while the check is on.
    ADD_FAILURE() << "a second copy must end";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
}

} // namespace
