/*
 * Checks the writing and reading of demos from the single bits of a command up to whole runs.
 * Commands are compared with fixed bytes, then a scripted run is recorded and replayed under a
 * different clock, registry and loading speed, and both logs must agree. The crash tests write the
 * demo from a stream cut off by a fault, partly in forked children that die by a signal while the
 * parent looks at what they left. The last tests build files by hand, valid or damaged, for the
 * parser. Destroying a recording app writes the demo, so the order of flags and resets matters.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "DemoTestSupport.h"
#include "core/debug/CrashCatcher.h"
#include "platform/crash/CrashSignals.h"

namespace {

using Lumo::DemoRecorder;

std::string Hex(const Lumo::Buffer& b) {
  std::string s;
  char part[4];
  for (int i = 0; i < b.GetDataLen(); ++i) {
    std::snprintf(part, sizeof part, i ? " %02X" : "%02X", b.GetDataPtr()[i]);
    s += part;
  }
  return s;
}

// A file that cannot be opened gives an empty string, so the checks for non-empty text below also
// prove that it exists.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- The command stream's bit layout ---------------------------------------------------

TEST_F(DemoFixture, CommandsAreWrittenInTheirBitLayout) {
  struct Case {
    const char* name;
    std::function<void(DemoApp&)> record;
    const char* bytes;
  };
  // A command's delta since the one before has four bits and holds at most 15, so a longer gap
  // takes fillers: 40 = 15 + 15 + 10. Each case begins at update 0 with an empty stream, hence the
  // counts set by hand.
  const Case cases[] = {
      {"key down at delta 2",
       [](DemoApp& a) {
         a.mUpdateCount = 2;
         a.Demo().RecordQueuedMessage(a.mHWnd, WM_KEYDOWN, 0x41, 0, 0);
       },
       "62 04 01"},
      {"a gap of 40 updates: two fillers and a delta of 10",
       [](DemoApp& a) {
         a.mUpdateCount = 40;
         a.Demo().RecordQueuedMessage(a.mHWnd, WM_KEYUP, 0x41, 0, 0);
       },
       "EF BF AF 48 10"},
      {"small move at delta 1 is relative",
       [](DemoApp& a) {
         a.mUpdateCount = 1;
         a.Demo().RecordQueuedMessage(a.mHWnd, WM_MOUSEMOVE, 0, 3, 2);
       },
       "D1 20 00"},
      // The widgets see a move on every mouse message, so a button on the last point
      // is a move of (0, 0) and then the button (10 bits).
      {"left button down on the last point",
       [](DemoApp& a) { a.Demo().RecordQueuedMessage(a.mHWnd, WM_LBUTTONDOWN, 0, 0, 0); }, "10 00 C0 03"},
      {"display: windowed at 60 Hz", [](DemoApp& a) { a.Demo().RecordDisplay(true, 60); }, "E0 06 F0 00"},
      {"character, always wide",
       [](DemoApp& a) { a.Demo().RecordQueuedMessage(a.mHWnd, WM_CHAR, 0x263A, 0, 0); }, "A0 D4 31 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app for each case, not started: the recording flag is set directly, so that nothing
    // but the case's own commands enters the stream.
    DemoApp& a = MakeDemoApp(true, false);
    a.mRecordingDemoBuffer = true;
    a.mMouseIn = true;
    c.record(a);
    EXPECT_EQ(Hex(a.Demo().GetStream()), c.bytes);
    app.reset();
  }
}

// --- A scripted run recorded and replayed ---------------------------------------------------

TEST_F(DemoFixture, ReplayRepeatsTheRecordedRunUpdateByUpdate) {
  struct Result {
    std::vector<std::string> log;
    std::vector<int> loadedAt;
    int updates = 0;
    uint32_t seed = 0;
  };
  // Does the same work for both passes; what differs between them is what the demo has to make up
  // for: the clock, the registry value, the loading speed and the input.
  auto run = [&](bool record) {
    Result r;
    DemoApp& a = MakeDemoApp(record, !record);
    if (!record)
      a.WriteRegistryInt("DemoValue", 99); // the live value a replay must not see
    // Has to be set before the start. With two different times, equal seeds can come from the demo
    // file alone.
    host->now = record ? 5000u : 777000u; // the seed is taken from the clock
    LoggingWidgets* w = StartWithLogging(a);
    host->boxes.clear();
    r.seed = a.mRandSeed;
    w->onUpdate = [&](int c) {
      if (c == 5) {
        // Starts at -1 to show whether the read touched it. Nothing was stored when recording, so
        // the replay must report the same failure although 99 is there now.
        int v = -1;
        bool ok = a.ReadRegistryInt("DemoValue", &v);
        w->Log("registry " + std::to_string(ok) + " " + std::to_string(v));
        w->Log("written " + std::to_string(a.WriteRegistryInt("DemoOther", c)));
      }
      if (c == 7)
        w->Log("random " + std::to_string(Lumo::Rand(1000000)));
      // The capture calls change their arguments in place: recording keeps the values, playback
      // overwrites them. The replay thus turns "live text" and false into "recorded text" and
      // true.
      if (c == 40) {
        std::string text = record ? "recorded text" : "live text";
        Lumo::DemoCaptureString(text);
        bool flag = record;
        Lumo::DemoCaptureBool(flag);
        w->Log("captured " + text + " " + std::to_string(flag));
      }
    };
    if (!record) {
      // This machine finished loading long before the recorded one did.
      a.mLoadingThreadStarted = true;
      a.mLoadingThreadCompleted = true;
    }
    std::vector<bool> sent(64, false);
    // True the first time the loop asks at the given update. The loop may call several times with
    // the same count, and a second send would put extra commands into the recording.
    auto once = [&](int c, int at) {
      if (c != at || sent[at])
        return false;
      sent[at] = true;
      return true;
    };
    RunLoop([&](int c) {
      if (!record)
        return; // live input does not reach the widgets during playback
      if (once(c, 2))
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(100, 120));
      if (once(c, 3)) {
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(110, 115));
        Send(WM_LBUTTONDOWN, 1, MAKELPARAM(110, 115));
      }
      if (once(c, 4))
        Send(WM_LBUTTONUP, 0, MAKELPARAM(112, 115));
      if (once(c, 6)) {
        Send(WM_KEYDOWN, 'A');
        Send(WM_CHAR, 'a');
        Send(WM_KEYUP, 'A');
      }
      if (once(c, 8)) {
        a.mLoadingThreadStarted = true;
        a.mLoadingThreadCompleted = true;
      }
      if (once(c, 30)) {
        // The wheel distance sits in the high word, 120 to a notch, so -240 arrives as two
        // notches: "wheel -2".
        Send(WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, static_cast<WORD>(-240))));
        Send(WM_RBUTTONDOWN, 2, MAKELPARAM(3000, 10));
        Send(WM_RBUTTONUP, 0, MAKELPARAM(3000, 10));
      }
      if (once(c, 45))
        Send(WM_CLOSE);
    });
    EXPECT_TRUE(a.mShutdown);
    r.log = w->log;
    r.loadedAt = a.loadedAt;
    r.updates = a.mUpdateCount;
    EXPECT_TRUE(host->boxes.empty());
    app.reset(); // writes the demo when recording
    return r;
  };
  // The recording must come first: the replay reads the file it writes on its way out.
  Result recorded = run(true);
  ASSERT_TRUE(std::filesystem::exists(demoPath));
  Result replayed = run(false);

  EXPECT_EQ(replayed.seed, recorded.seed);
  EXPECT_EQ(replayed.updates, recorded.updates);
  EXPECT_EQ(replayed.loadedAt, recorded.loadedAt);
  // Without this check the two equal lists could both be empty.
  ASSERT_EQ(recorded.loadedAt.size(), 1u);
  EXPECT_EQ(replayed.log, recorded.log);
  // The recorded run's own view, so the comparison above is not of two empty logs.
  const std::vector<std::string> expected = {"2: move 100,120", "3: move 110,115", "3: move 110,115",
                                             "3: down 110,115 1", "4: move 112,115"};
  ASSERT_GE(recorded.log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(recorded.log.begin(), recorded.log.begin() + 5), expected);
  auto has = [&](const std::string& s) {
    return std::find(recorded.log.begin(), recorded.log.end(), s) != recorded.log.end();
  };
  EXPECT_TRUE(has("5: registry 0 -1"));
  EXPECT_TRUE(has("6: keydown 65"));
  EXPECT_TRUE(has("6: char 97"));
  EXPECT_TRUE(has("30: wheel -2"));
  EXPECT_TRUE(has("30: down 3000,10 -1"));
  EXPECT_TRUE(has("40: captured recorded text 1"));
}

TEST_F(DemoFixture, ARunWithNoInputYieldsAFileThatReplaysToItsEnd) {
  RecordIdleRun(20);
  Lumo::DemoFileContents contents;
  std::string error;
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(demoPath, "v1.1", contents, error)) << error;
  EXPECT_EQ(contents.mVersion, 2);
  EXPECT_EQ(contents.mVersionText, "v1.1");
  EXPECT_GT(contents.mStream.size(), 0u); // the display command at least
  EXPECT_GE(contents.mDemoLength, 20);

  DemoApp& a = MakeDemoApp(false, true);
  ASSERT_EQ(Start(a), -1);
  RunLoop({}, 100000);
  EXPECT_TRUE(a.mShutdown); // the recorded close
  EXPECT_EQ(a.mUpdateCount, contents.mDemoLength);
}

// A demo cut short (as the crash catcher leaves one) stops advancing at its last
// command, and the close box still ends the run.
TEST_F(DemoFixture, AnExhaustedStreamStandsStillUntilClosed) {
  {
    DemoApp& a = MakeDemoApp(true, false);
    ASSERT_EQ(Start(a), -1);
    LoggingWidgets* w = new LoggingWidgets(&a);
    delete a.mWidgetManager;
    a.mWidgetManager = w;
    RunLoop([&](int c) {
      // One move is wanted. The loop can pass update 12 more than once, so the move is held back
      // while a message still waits or once the pointer is inside.
      if (c == 12 && a.mDeferredMessages.empty() && a.mMouseIn == false)
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    }, 3000);
    ASSERT_GE(a.mUpdateCount, 30);
    // Writes the stream as it stands, with no close command at its end.
    a.Demo().WriteDemoFileAfterCrash();
    // Cleared before the reset, as an app that is still recording writes the demo when destroyed
    // and would replace the file just made.
    a.mRecordingDemoBuffer = false;
    app.reset();
  }
  DemoApp& a = MakeDemoApp(false, true);
  LoggingWidgets* w = StartWithLogging(a);
  RunLoop({}, 5000);
  EXPECT_FALSE(a.mShutdown);
  EXPECT_GE(a.mUpdateCount, 12);
  int stoppedAt = a.mUpdateCount;
  RunLoop({}, 2000);
  EXPECT_EQ(a.mUpdateCount, stoppedAt);
  EXPECT_TRUE(a.Demo().StreamEnded());
  EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "12: move 5,5"), 1); // no stray move at the end
  EXPECT_EQ(w->log.size(), 1u);
  // With the stream used up, live messages must get through again, or the window could not be
  // closed.
  Send(WM_CLOSE);
  RunLoop({}, 10);
  EXPECT_TRUE(a.mShutdown);
}

// A crash while recording: what the fault reads of the stream, written out by the
// report process, is the file the recorder itself writes after a crash.
TEST_F(DemoFixture, TheDemoOfACrashIsWrittenFromWhatTheFaultRead) {
  DemoApp& a = MakeDemoApp(true, false);
  ASSERT_EQ(Start(a), -1);
  RunLoop([&](int c) {
    if (c == 12 && a.mDeferredMessages.empty() && !a.mMouseIn)
      Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  }, 3000);
  ASSERT_GE(a.mUpdateCount, 40) << "long enough since the last command for idle fillers";
  Lumo::CrashDemoStream at;
  DemoRecorder::ReadStreamAtCrash(at);
  ASSERT_TRUE(at.recording);
  ASSERT_NE(at.data, nullptr);
  // Whole bytes that hold the bits, rounded up: 17 bits take (17 + 7) / 8 = 3 bytes. The copy
  // plays the part of what the report process reads from the crashed one.
  std::string bytes(static_cast<const char*>(at.data), static_cast<size_t>((at.bits + 7) / 8));
  std::string fromReport = (dir.Path() / "report.dmo").string();
  ASSERT_TRUE(DemoRecorder::WriteCrashDemo(fromReport, a.mRandSeed, a.mProductVersion, at.updateCount,
                                           at.pendingUpdate, bytes, at.bits));
  a.Demo().WriteDemoFileAfterCrash();
  std::string expected = FileBytes(demoPath);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(FileBytes(fromReport), expected);
  Lumo::DemoFileContents contents;
  std::string error;
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(fromReport, "v1.1", contents, error)) << error;
  EXPECT_EQ(contents.mDemoLength, a.mUpdateCount);

  a.mRecordingDemoBuffer = false;
  Lumo::CrashDemoStream none;
  DemoRecorder::ReadStreamAtCrash(none);
  EXPECT_FALSE(none.recording) << "nothing is taken when not recording";
}

// This test program's path: the report process of a crash runs it again.
std::string SelfPath() {
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the returned length. A failure
  // gives an empty path, which the callers assert against.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// A child process working in the folder, whose report boxes answer themselves.
pid_t ForkIntoFolder(const std::filesystem::path& folder) {
  // Returns twice, as fork does: 0 in the child, the child's id in the parent, which stays in its
  // own folder. If chdir fails the child leaves through _exit, which skips the exit handlers
  // copied from the test program.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0)
      _exit(90);
    setenv("LUMO_HEADLESS_MESSAGEBOX", "ok", 1);
  }
  return pid;
}

// The same through a real fault: the report process writes the demo beside the report.
TEST_F(DemoFixture, ACrashWhileRecordingLeavesTheDemoForTheReport) {
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  pid_t pid = ForkIntoFolder(dir.Path());
  ASSERT_GE(pid, 0);
  // The child has to end inside this block; otherwise it would run on into the parent's checks.
  if (pid == 0) {
    DemoApp& a = MakeDemoApp(true, false);
    a.mProgramDirectory = dir.Path().string(); // the working folder, where the report goes
    if (Start(a) != -1)
      _exit(92);
    RunLoop({}, 2000);
    Lumo::CrashCatcher::Install({self, "--gtest_filter=CrashReportChild.Report"});
    Lumo::CrashCatcher::SimulateCrash();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child that left through _exit(90) or _exit(92) was not killed by a signal, so a failed
  // set-up is not taken for the crash.
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_FALSE(FileBytes((dir.Path() / "crash.txt").string()).empty());
  Lumo::DemoFileContents contents;
  std::string error;
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(demoPath, "v1.1", contents, error)) << error;
  EXPECT_GT(contents.mDemoLength, 0);
  ASSERT_FALSE(contents.mStream.empty()) << "at least the filler at the fault's count";
}

// "-record -crash": the crash comes while the options are read, before the loop ever
// ran, and still leaves the demo; the application's crash hook runs first.
TEST_F(DemoFixture, RecordThenCrashOnTheCommandLineLeavesTheDemo) {
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  class CrashHookApp : public DemoApp {
  public:
    // The base hook runs first, then a mark is left in the working folder. The parent looks for
    // that file, since it cannot see the memory of the dead child.
    void OnCrash() override {
      DemoApp::OnCrash();
      if (FILE* f = std::fopen("on-crash.txt", "w"))
        std::fclose(f);
    }
  };
  pid_t pid = ForkIntoFolder(dir.Path());
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto a = std::make_unique<CrashHookApp>();
    a->host = host;
    a->mProductVersion = "v1.1";
    a->mDemoFileName = demoPath;
    // Installed before the options, because -crash faults while it is being applied; -record has
    // to come before it so that there is a stream to save.
    Lumo::CrashCatcher::Install({self, "--gtest_filter=CrashReportChild.Report"});
    a->ApplyCommandLineOption("-record", "");
    a->ApplyCommandLineOption("-crash", "");
    // Reached if the fault did not happen; the parent then sees a normal exit and fails.
    _exit(93);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "on-crash.txt")) << "OnCrash ran";
  Lumo::DemoFileContents contents;
  std::string error;
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(demoPath, "v1.1", contents, error)) << error;
  EXPECT_EQ(contents.mDemoLength, 0);
  EXPECT_FALSE(contents.mStream.empty()) << "the filler at the fault's count";
}

// --- Synchronous readers that find something else pending ------------------------------------

TEST_F(DemoFixture, AReaderOutOfStepStopsPlaybackAndCopiesNothing) {
  // A recorded registry read of 64 bytes, replayed into a 4-byte integer, then a key.
  {
    DemoApp& a = MakeDemoApp(true, false);
    a.mRecordingDemoBuffer = true;
    std::string big(64, 'x');
    a.mUpdateCount = 1;
    a.Demo().RecordRegistryRead(true, REG_BINARY, big.data(), 64);
    a.mUpdateCount = 2;
    a.Demo().RecordQueuedMessage(a.mHWnd, WM_KEYDOWN, 'K', 0, 0);
    a.WriteRegistryInt("unused", 0); // recorded too: command 12
    a.mUpdateCount = 3;
    app.reset();
  }
  // This app is made neither to record nor to play, so the file is read and playback switched on
  // by hand, without a start or a loop.
  DemoApp& a = MakeDemoApp(false, false);
  std::string error;
  ASSERT_TRUE(a.Demo().ReadDemoFile(error)) << error;
  a.mPlayingDemoBuffer = true;
  a.mUpdateCount = 1;
  int value = 0x11223344;
  EXPECT_FALSE(a.ReadRegistryInt("X", &value)); // 64 bytes do not fit
  EXPECT_EQ(value, 0x11223344);
  EXPECT_FALSE(a.Demo().StreamEnded()); // the stream stays in step
  a.mUpdateCount = 2;
  // The key is pending where a registry write is asked for: out of step.
  EXPECT_FALSE(a.WriteRegistryInt("Y", 1));
  // The mismatch ends the stream, and with it the updates, since anything read from here on would
  // be misplaced.
  EXPECT_TRUE(a.Demo().StreamEnded());
  EXPECT_FALSE(a.Demo().PlaybackMayUpdate());
}

TEST_F(DemoFixture, StreamCommandsRunningPastTheEndAreRefused) {
  struct Case {
    const char* name;
    std::function<void(Lumo::Buffer&)> write;
  };
  // Headers stamped 0 with payloads that claim more than the stream holds.
  const Case cases[] = {
      {"captured block of 4 GB",
       [](Lumo::Buffer& b) {
         // A header: four bits of delta, a single bit and five bits of command number. The length
         // that follows is -1, which as an unsigned value is 4294967295 bytes.
         b.WriteNumBits(0, 4);
         b.WriteNumBits(0, 1);
         b.WriteNumBits(18, 5);
         b.WriteLong(-1);
       }},
      {"registry value longer than the stream",
       [](Lumo::Buffer& b) {
         b.WriteNumBits(0, 4);
         b.WriteNumBits(0, 1);
         b.WriteNumBits(11, 5);
         b.WriteNumBits(1, 1);
         b.WriteLong(3);
         // Claims 1000 bytes, while the four written next are the end of the stream.
         b.WriteLong(1000);
         b.WriteLong(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lumo::Buffer stream;
    c.write(stream);
    Lumo::DemoStreamReader reader(stream, static_cast<int64_t>(stream.GetDataLen()) * 8);
    Lumo::DemoCommand cmd;
    // The header itself can be read, so the refusal below must come from the payload.
    ASSERT_TRUE(reader.ReadHeader(cmd));
    EXPECT_FALSE(reader.ReadPayload(cmd));
    EXPECT_TRUE(cmd.mData.empty());
  }
}

// --- Damaged and foreign files ------------------------------------------------------------------

struct FileSpec {
  // The defaults form a valid version 2 file, so a case that changes one field fails because of
  // that field.
  uint32_t signature = Lumo::kDemoSignature;
  int32_t version = 2;
  uint32_t seed = 1234;
  std::string text = "v1.1";
  bool withBlock = true;
  int32_t blockLength = -2; // -2: the block's real length
  std::string block;        // empty: a count of 0
  bool emptyBlock = false;  // a block of length 0, without even the count
  bool withLength = true;
  uint32_t length = 77;
  std::string stream = std::string("\xE0\x06\xF0\x00", 4);
  size_t cut = std::string::npos; // keep only this many bytes
};

// Lays the fields out in the order the parser reads them. Nothing is checked here, so that wrong
// values reach the file unchanged.
std::string Bytes(const FileSpec& s) {
  Lumo::Buffer b;
  b.WriteLong(static_cast<int32_t>(s.signature));
  b.WriteLong(s.version);
  b.WriteLong(static_cast<int32_t>(s.seed));
  b.WriteShort(static_cast<int16_t>(s.text.size()));
  b.WriteBytes(reinterpret_cast<const Lumo::uchar*>(s.text.data()), static_cast<int>(s.text.size()));
  if (s.withBlock) {
    std::string block = s.emptyBlock ? std::string() : s.block.empty() ? std::string(4, '\0') : s.block;
    // -2 rather than -1 asks for the real length, because -1 is itself one of the damaged values.
    b.WriteLong(s.blockLength == -2 ? static_cast<int32_t>(block.size()) : s.blockLength);
    b.WriteBytes(reinterpret_cast<const Lumo::uchar*>(block.data()), static_cast<int>(block.size()));
  }
  if (s.withLength)
    b.WriteLong(static_cast<int32_t>(s.length));
  b.WriteBytes(reinterpret_cast<const Lumo::uchar*>(s.stream.data()), static_cast<int>(s.stream.size()));
  std::string out(reinterpret_cast<const char*>(b.GetDataPtr()), static_cast<size_t>(b.GetDataLen()));
  return s.cut == std::string::npos ? out : out.substr(0, s.cut);
}

// The count is written as given and not taken from the list, so a block can claim more markers
// than it holds.
std::string Markers(int count, const std::vector<std::pair<std::string, int>>& markers) {
  Lumo::Buffer b;
  b.WriteLong(count);
  for (const auto& [name, at] : markers) {
    b.WriteString(name);
    b.WriteLong(at);
  }
  return std::string(reinterpret_cast<const char*>(b.GetDataPtr()), static_cast<size_t>(b.GetDataLen()));
}

TEST_F(DemoFixture, DamagedFilesAreRefusedWithTheirTexts) {
  const std::string invalid = "Invalid demo file.";
  struct Case {
    const char* name;
    FileSpec spec;
    std::string error;
  };
  auto with = [](auto change) {
    FileSpec s;
    change(s);
    return s;
  };
  std::string twoMarkers = Markers(2, {{"start", 5}});
  std::string cutMarker = Markers(1, {{"start", 5}});
  // Takes two of the four bytes of the marker's update count, leaving its name whole.
  cutMarker.resize(cutMarker.size() - 2);
  // A cut at 10 falls in the seed, after four bytes each of signature and version. A block length
  // of 12 covers the real block, the demo length and the stream, 4 + 4 + 4, and leaves nothing to
  // read after it. 0x80000000 is one more than a 32-bit int can hold.
  const Case cases[] = {
      {"wrong signature", with([](FileSpec& s) { s.signature = 0x42BEEF79; }), invalid},
      {"cut inside the header", with([](FileSpec& s) { s.cut = 10; }), invalid},
      {"version text one character off", with([](FileSpec& s) { s.text = "v1.2"; }),
       "This demo file appears to be for 'v1.2'"},
      {"negative marker block length", with([](FileSpec& s) { s.blockLength = -1; }), invalid},
      {"marker block as long as the rest", with([](FileSpec& s) { s.blockLength = 12; }), invalid},
      {"more markers claimed than held", with([&](FileSpec& s) { s.block = twoMarkers; }), invalid},
      {"marker cut off by the block's end", with([&](FileSpec& s) { s.block = cutMarker; }), invalid},
      {"ends right after the demo length", with([](FileSpec& s) { s.stream.clear(); }), invalid},
      {"length past the largest count", with([](FileSpec& s) { s.length = 0x80000000u; }), invalid},
      {"length of all ones", with([](FileSpec& s) { s.length = 0xFFFFFFFFu; }), invalid},
      {"no demo length", with([](FileSpec& s) {
         s.withLength = false;
         s.stream.clear();
       }), invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("bad.dmo", Bytes(c.spec)).string();
    Lumo::DemoFileContents contents;
    std::string error;
    EXPECT_FALSE(DemoRecorder::ParseDemoFile(path, "v1.1", contents, error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  Lumo::DemoFileContents contents;
  std::string missing = (dir.Path() / "none.dmo").string();
  EXPECT_FALSE(DemoRecorder::ParseDemoFile(missing, "v1.1", contents, error));
  EXPECT_EQ(error, "Demo file not found: " + missing);
}

TEST_F(DemoFixture, VersionOneFilesAndMarkersAreRead) {
  FileSpec v1;
  // Version 1 has no marker block: the demo length follows the version text directly.
  v1.version = 1;
  v1.withBlock = false;
  Lumo::DemoFileContents contents;
  std::string error;
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(dir.Write("v1.dmo", Bytes(v1)).string(), "v1.1", contents, error)) << error;
  EXPECT_EQ(contents.mDemoLength, 77);
  EXPECT_EQ(contents.mStream.size(), 4u);

  FileSpec v2;
  v2.block = Markers(2, {{"start", 5}, {"boss", 900}});
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(dir.Write("v2.dmo", Bytes(v2)).string(), "v1.1", contents, error)) << error;
  ASSERT_EQ(contents.mMarkers.size(), 2u);
  EXPECT_EQ(contents.mMarkers[1].mName, "boss");
  EXPECT_EQ(contents.mMarkers[1].mUpdateCount, 900);

  FileSpec none;
  none.emptyBlock = true;
  ASSERT_TRUE(DemoRecorder::ParseDemoFile(dir.Write("none.dmo", Bytes(none)).string(), "v1.1", contents, error))
      << error;
  // contents still held the two markers of the file before, so an empty list shows that parsing
  // replaces them.
  EXPECT_TRUE(contents.mMarkers.empty());
  EXPECT_EQ(contents.mDemoLength, 77);
  EXPECT_EQ(contents.mStream.size(), 4u);

  // Loading re-seeds the generator with the recorded seed.
  DemoApp& a = MakeDemoApp(false, false);
  a.mDemoFileName = (dir.Path() / "v2.dmo").string();
  ASSERT_TRUE(a.Demo().ReadDemoFile(error));
  // Drawn before SRand below, so it shows the state that loading left behind; 1234 is the seed
  // FileSpec writes by default.
  int first = Lumo::Rand(1000000);
  Lumo::SRand(1234);
  EXPECT_EQ(Lumo::Rand(1000000), first);
  EXPECT_EQ(a.mRandSeed, 1234u);
  EXPECT_EQ(a.Demo().GetMarkers().size(), 2u);
}

TEST_F(DemoFixture, AnUnreadableDemoIsAFatalErrorWithExitCodeZero) {
  FileSpec s;
  s.text = "v9";
  dir.Write("run.dmo", Bytes(s));
  DemoApp& a = MakeDemoApp(false, true);
  // 0 is an exit code; a start that may go on to the loop returns -1.
  EXPECT_EQ(Start(a), 0);
  EXPECT_FALSE(a.mPlayingDemoBuffer);
  ASSERT_FALSE(host->boxes.empty());
  EXPECT_EQ(host->boxes.back().text, "This demo file appears to be for 'v9'");
}

} // namespace
