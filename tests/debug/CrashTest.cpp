/*
 * Tests crash reporting from the recorded dump to the posted form. The first tests build a
 * CrashDump by hand and check the text, symbol and form builders. Next come the windows, driven
 * through a replaced box function or through a fake host with queued events, with loopback servers
 * taking the upload. The last ones fork children that really crash, the report process being this
 * same program run again with one test selected, and check how dump files are read.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "LoopbackServer.h"
#include "support/TestSupport.h"
#include "core/debug/CrashCatcher.h"
#include "core/debug/CrashReport.h"
#include "core/debug/DebugBox.h"
#include "core/debug/HTTPTransfer.h"
#include "platform/crash/CrashSignals.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinUser.h"

using namespace Lumo;

namespace {
// The first mapping of the program is section 1 and the second section 2, so 0x555555556120 is
// shown as 0002:00000120. The C library mapping starts at file offset 0x28000, so 0x7ffff7a00040
// is file offset 0x28040, or 0x40 past the made-up start of abort.
const char kMaps[] =
    "555555554000-555555556000 r--p 00000000 08:01 100 /opt/game/PellamOrinth\n"
    "555555556000-55555555a000 r-xp 00002000 08:01 100 /opt/game/PellamOrinth\n"
    "7ffff7a00000-7ffff7c00000 r-xp 00028000 08:01 200 /usr/lib/libc.so.6\n"
    "7ffffffde000-7ffffffff000 rw-p 00000000 00:00 0 [stack]\n";

// The static is cleared on each call, so nothing set by an earlier test carries over, and the
// caller gets a copy that it may change.
CrashDump MakeDump() {
  static CrashDump d;
  d = CrashDump{};
  d.code = 0xC0000005;
  d.threadId = 0x1A2B;
  d.address = 0x555555556120; // section 2 of the program, offset 0x120
  d.rax = 1;
  d.rip = d.address;
  d.rsp = 0x7fffffffe000;
  d.rbp = 0x7fffffffe010;
  d.cs = 0x33;
  d.eflags = 0x10246;
  d.walk = CrashDump::WalkUnwind;
  d.frameCount = 3;
  d.frames[0] = {0x555555556120, 0};
  d.frames[1] = {0x7ffff7a00040, 0};
  d.frames[2] = {0x123, 0}; // in no module
  d.hasApp = 1;
  d.snapshotNs = 1000000000;
  d.crashNs = 66000000000; // 65 s after the snapshot
  std::strcpy(d.appInfo, "Product: Pellam Orinth\r\nTime Loaded: 00:00:10\r\nFullscreen: No\r\n");
  return d;
}

// The input holds a pointer to the dump, so the dump must outlive it. The symbol callback knows
// one library and returns false for other paths, which leaves those frames with their logical
// address.
CrashReportInput MakeInput(const CrashDump& d) {
  CrashReportInput in;
  in.dump = &d;
  in.maps = kMaps;
  in.systemLine = "Linux Ver: Linux 6.1 Build #1";
  in.symbols = [](const std::string& path, uint64_t off, std::string& name, uint64_t& disp) {
    if (path != "/usr/lib/libc.so.6")
      return false;
    name = "abort";
    disp = off - 0x28000;
    return true;
  };
  return in;
}

// Splits at CR LF and drops the separators. A last line without CR LF is not returned; it fails
// the check at the end instead.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0, e;
  while ((e = text.find("\r\n", pos)) != std::string::npos) {
    out.push_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  EXPECT_EQ(pos, text.size()) << "every line ends with CR LF";
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
} // namespace

TEST(CrashReportTest, ReportTextLayout) {
  CrashDump d = MakeDump();
  std::vector<std::string> l = Lines(BuildCrashReportText(MakeInput(d)));
  ASSERT_EQ(l.size(), 22u);
  EXPECT_EQ(l[0], "Exception: Access Violation (code 0xc0000005) at address 0000555555556120 in thread 1A2B");
  EXPECT_EQ(l[1], "Module: PellamOrinth");
  EXPECT_EQ(l[2], "Logical Address: 0002:00000120");
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l[4], "0000000000000000 0000555555556120 0002:00000120 PellamOrinth");
  EXPECT_EQ(l[6], "0000000000000000 00007FFFF7A00040 abort+40");
  EXPECT_EQ(l[8], "0000000000000000 0000000000000123 0000:00000000 ");
  EXPECT_EQ(l[10], "");
  EXPECT_EQ(l[11].substr(0, 42), "RAX:0000000000000001 RBX:0000000000000000 ");
  EXPECT_EQ(l[13], "RIP:0000555555556120 RSP:00007FFFFFFFE000  RBP:00007FFFFFFFE010");
  EXPECT_EQ(l[14], "CS:0033 SS:0000 FS:0000 GS:0000");
  EXPECT_EQ(l[15], "Flags:00010246");
  EXPECT_EQ(l[17], "Linux Ver: Linux 6.1 Build #1");
  EXPECT_EQ(l[18], "");
  EXPECT_EQ(l[19], "Product: Pellam Orinth");
  EXPECT_EQ(l[20], "Time Loaded: 00:01:15"); // the snapshot's time moved on to the fault
  EXPECT_EQ(l[21], "Fullscreen: No");
  EXPECT_EQ(BuildCrashErrorTitle(MakeInput(d)), "Exception at 0002:00000120");
}

TEST(CrashReportTest, FirstLineAndFramePointerWalk) {
  CrashDump d = MakeDump();
  d.code = kCodeCppException;
  d.hasApp = 0;
  d.walk = CrashDump::WalkFramePointer;
  d.frameCount = 1;
  d.frames[0] = {0x555555556120, 0x7fffffffe010};
  std::vector<std::string> l = Lines(BuildCrashReportText(MakeInput(d)));
  EXPECT_EQ(l[0], "Unknown exception: (code 0xe06d7363) at address 0000555555556120 in thread 1A2B");
  // The frame-pointer walk puts the address first and the frame second, with two spaces between,
  // unlike the unwind layout above.
  EXPECT_EQ(l[4], "0000555555556120  00007FFFFFFFE010  0002:00000120 PellamOrinth");
  EXPECT_EQ(l.back(), "Linux Ver: Linux 6.1 Build #1"); // no application lines
  EXPECT_STREQ(GetExceptionName(0xC00000FD), "Stack Overflow");
  EXPECT_EQ(GetExceptionName(0x40000015), nullptr);
}

TEST(CrashReportTest, SignalsMapToExceptionCodes) {
  // addr is the faulting address and sp the stack pointer; the two SIGSEGV rows differ in addr
  // alone. A fault at 0x7ffefff8, 8 bytes below the stack pointer 0x7fff0000, counts as a stack
  // overflow, while 0x10 is far from it and stays an access violation.
  struct Case {
    int sig, code;
    uint64_t addr, sp;
    uint32_t want;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0x10, 0x7fff0000, 0xC0000005},
      {SIGSEGV, SEGV_MAPERR, 0x7ffefff8, 0x7fff0000, 0xC00000FD},
      {SIGBUS, BUS_ADRALN, 0, 0, 0x80000002},
      {SIGBUS, BUS_ADRERR, 0, 0, 0xC0000006},
      {SIGFPE, FPE_INTDIV, 0, 0, 0xC0000094},
      {SIGFPE, FPE_FLTINV, 0, 0, 0xC0000090},
      {SIGILL, ILL_ILLOPC, 0, 0, 0xC000001D},
      {SIGILL, ILL_PRVOPC, 0, 0, 0xC0000096},
      {SIGTRAP, 0, 0, 0, 0x80000003},
      {SIGABRT, 0, 0, 0, 0x40000015},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExceptionCodeForSignal(c.sig, c.code, c.addr, c.sp), c.want) << c.sig << " " << c.code;
}

TEST(CrashReportTest, MapFileSymbolsReplaceLogicalAddresses) {
  MapFileSymbols m;
  const char* lines[] = {
      " Address         Publics by Value              Rva+Base       Lib:Object",
      " 0001:00000100       ?Bar@Foo@@QAEXXZ            00401100 f   foo.obj",
      " 0001:00000200       _main                      00401200 f   main.obj",
      " 0002:00000000       _gData                     00402000     data.obj",
      "Line numbers for .\\Release\\foo.obj(c:\\src\\foo.cpp) segment .text",
      "    10 0001:00000100    11 0001:00000110    12 0001:00000118    13 0001:00000130",
  };
  // The order of the lines matters: the rows of number and address pairs do not name their source
  // file, so they belong to the header line before them.
  for (const char* l : lines)
    m.ParseLine(l);
  std::string text = "Logical Address: 0001:00000120\r\nat 0001:00000200 and 0003:00000010 and 0001:000000FF\r\n";
  EXPECT_EQ(m.Apply(text),
            "Logical Address: ?Bar@Foo@@QAEXXZ+0x20\r\n    c:\\src\\foo.cpp line 12 +0x8\r\n"
            "at _main\r\n    c:\\src\\foo.cpp line 13 +0xD0 and 0003:00000010 and 0001:000000FF\r\n");
}

TEST(CrashReportTest, FormPostHasTheFieldsInOrder) {
  CrashReportForm f;
  f.extraFields = {{"zeta", "z"}, {"alpha", "a"}};
  f.product = "Pellam Orinth";
  f.version = "v1.1";
  f.userText = "it broke";
  f.errorTitle = "Exception at 0001:00000010";
  f.errorText = "report";
  f.attach = true;
  // The length is given because the data holds a zero byte, at which a plain C string would end.
  f.attachment = std::string("DM\0O", 4);
  std::string req = BuildCrashReportRequest(f, "http://reports.example:8080/x");
  std::string b = std::string("--") + kCrashBoundary + "\r\nContent-Disposition: form-data; name=";
  // The extra fields come first, alpha before zeta although zeta was added first, and the
  // attachment comes last. The exact bytes count, because the expected Content-Length is taken
  // from this body.
  std::string body = b + "\"alpha\"\r\n\r\na\r\n" + b + "\"zeta\"\r\n\r\nz\r\n" + b +
                     "\"prod\"\r\n\r\nPellam Orinth\r\n" + b + "\"version\"\r\n\r\nv1.1\r\n" + b +
                     "\"usertext\"\r\n\r\nit broke\r\n" + b + "\"errortitle\"\r\n\r\nException at 0001:00000010\r\n" +
                     b + "\"errortext\"\r\n\r\nreport\r\n" + b +
                     "\"demofile\"; filename=\"mebrik.dmo\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                     std::string("DM\0O", 4) + "\r\n--" + kCrashBoundary + "--\r\n";
  std::string head = std::string("POST /dovane_error.php HTTP/1.1\r\n") +
                     "Content-Type: multipart/form-data; boundary=" + kCrashBoundary + "\r\n" +
                     "User-Agent: Mozilla/4.0 (compatible; mebrik)\r\n" + "Host: reports.example:8080\r\n" +
                     "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Connection: close\r\n\r\n";
  EXPECT_TRUE(req == head + body);

  // A text holding the boundary gets a longer one, which it does not hold.
  f.userText = std::string("--") + kCrashBoundary + "--";
  std::string boundary;
  BuildCrashReportBody(f, boundary);
  EXPECT_NE(boundary, kCrashBoundary);
  EXPECT_EQ(f.userText.find(boundary), std::string::npos);
}

namespace {
// Answers the debug boxes from a list and records captions and flags. The installed function
// captures this, so the object must stay where it is; the destructor takes the function out again,
// so two of them must not overlap. When the answers run out it returns IDCANCEL, so a retry loop
// ends.
struct ScriptedBoxes {
  std::vector<std::string> captions;
  std::vector<unsigned> flags;
  std::vector<int> answers;
  ScriptedBoxes(std::vector<int> a) : answers(std::move(a)) {
    SetDebugBoxFunction([this](const std::string&, const std::string& caption, unsigned f) {
      captions.push_back(caption);
      flags.push_back(f);
      if (answers.empty())
        return IDCANCEL;
      int r = answers.front();
      answers.erase(answers.begin());
      return r;
    });
  }
  ~ScriptedBoxes() { SetDebugBoxFunction(nullptr); }
};

CrashCatcher::ReportState MakeState(const std::string& server) {
  CrashCatcher::ReportState st;
  st.report = "Exception: Access Violation\r\n";
  st.errorTitle = "Exception at 0001:00000010";
  st.server = server;
  st.hasApp = true;
  st.product = "Pellam Orinth";
  st.version = "v1.1";
  return st;
}
} // namespace

TEST(CrashWindowsTest, WithoutServerOnlyTheReportIsShown) {
  ScriptedBoxes boxes({IDOK});
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(MakeState(""), t);
  ASSERT_EQ(boxes.captions.size(), 1u);
  EXPECT_EQ(boxes.captions[0], "Fatal Error!");
  EXPECT_EQ(boxes.flags[0] & 0xF, MB_OK);
  EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_NOT_STARTED);
}

TEST(CrashWindowsTest, SendingPostsTheReportAndRetriesAFailure) {
  LumoTest::TempDir dir;
  std::string demo = dir.Write("run.dmo", "DEMO").string();
  {
    // A refused connection first: the retry box, answered Cancel.
    ScriptedBoxes boxes({IDYES, IDOK, IDCANCEL});
    HTTPTransfer t;
    CrashCatcher::ShowReportWindows(MakeState("127.0.0.1:" + std::to_string(LumoTest::ClosedLoopbackPort())), t);
    ASSERT_EQ(boxes.captions.size(), 3u);
    EXPECT_EQ(boxes.captions[2], "Connection Failed");
  }
  {
    // A server that closes without a status has not taken it either.
    LumoTest::LoopbackServer silent("");
    ScriptedBoxes boxes({IDYES, IDOK, IDCANCEL});
    HTTPTransfer t;
    CrashCatcher::ShowReportWindows(MakeState(silent.Address()), t);
    EXPECT_EQ(boxes.captions.size(), 3u);
  }
  LumoTest::LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  ScriptedBoxes boxes({IDYES, IDOK});
  HTTPTransfer t;
  CrashCatcher::ReportState st = MakeState(server.Address());
  st.attach = true;
  st.attachmentPath = demo;
  CrashCatcher::ShowReportWindows(st, t);
  EXPECT_EQ(boxes.captions, (std::vector<std::string>{"Fatal Error!", "Error Details"}));
  std::string req = server.Request();
  EXPECT_EQ(req.rfind("POST /dovane_error.php HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(req.find("Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
  for (const char* part : {"name=\"prod\"\r\n\r\nPellam Orinth\r\n", "name=\"version\"\r\n\r\nv1.1\r\n",
                           "name=\"errortext\"\r\n\r\nException: Access Violation\r\n\r\n",
                           "filename=\"mebrik.dmo\"\r\nContent-Type: application/octet-stream\r\n\r\nDEMO\r\n"})
    EXPECT_NE(req.find(part), std::string::npos) << part;
}

// The windows on screen, driven through the fake host: the events are queued ahead
// and each window takes them until one ends it.
class CrashWindowsOnScreen : public ::testing::Test {
protected:
  // SetHost hands back the previous host, which is kept for TearDown. Ownership of the fake moves
  // into SetHost, so the raw pointer taken before the move is how the tests reach it.
  void SetUp() override {
    auto h = std::make_unique<FakeHost>();
    host = h.get();
    host->boxAnswerDefault = 0;
    previous = SetHost(std::move(h));
  }
  void TearDown() override { SetHost(std::move(previous)); }
  void Click(int x, int y) {
    HostEvent e;
    e.type = HostEvent::MouseMove;
    e.x = x;
    e.y = y;
    host->Push(e);
    e.type = HostEvent::MouseDown;
    e.button = 1;
    e.clicks = 1;
    host->Push(e);
    e.type = HostEvent::MouseUp;
    host->Push(e);
  }
  void Type(const std::u16string& text) {
    HostEvent e;
    e.type = HostEvent::Text;
    e.text = text;
    host->Push(e);
  }
  void Key(uint8_t vk) {
    HostEvent e;
    e.type = HostEvent::KeyDown;
    e.vk = vk;
    host->Push(e);
    e.type = HostEvent::KeyUp;
    host->Push(e);
  }
  // Closed windows stay in the host's map with alive false, so this lists the windows shown so
  // far, not those still open.
  std::vector<std::u16string> Titles() {
    std::vector<std::u16string> out;
    for (const auto& [id, w] : host->windows)
      out.push_back(w.desc.title);
    return out;
  }
  FakeHost* host = nullptr;
  std::unique_ptr<Host> previous;
};

TEST_F(CrashWindowsOnScreen, WithoutServerTheReportWindowHasOnlyCloseNow) {
  Click(300, 280); // "Close Now" spans the window
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(MakeState(""), t);
  ASSERT_EQ(Titles(), std::vector<std::u16string>{u"Fatal Error!"});
  const FakeHost::Window& w = host->windows.begin()->second;
  EXPECT_EQ(w.desc.width, 400);
  EXPECT_EQ(w.desc.height, 300);
  EXPECT_FALSE(w.alive) << "closed";
  EXPECT_GT(host->presents, 0) << "drawn";
  EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_NOT_STARTED);
}

TEST_F(CrashWindowsOnScreen, TheDescriptionTypedInTheDetailsReachesThePostedForm) {
  LumoTest::LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  Click(100, 280); // "Send Report"
  // Return adds a line break, posted as CR LF, and backspace removes the extra e of twicee. The
  // letter U+00C4 goes out as the single byte C4.
  Type(u"It broke when I");
  Key(VK_RETURN);
  Type(u"pressed \u00C4 twicee");
  Key(VK_BACK);
  Click(100, 280); // "Continue"
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(MakeState(server.Address()), t);
  EXPECT_EQ(Titles(), (std::vector<std::u16string>{u"Fatal Error!", u"Error Details", u"Submitting Report"}));
  std::string req = server.Request();
  EXPECT_NE(req.find("name=\"usertext\"\r\n\r\nIt broke when I\r\npressed \xC4 twice\r\n"), std::string::npos)
      << req.substr(0, 2000);
  EXPECT_NE(req.find("name=\"errortitle\"\r\n\r\nException at 0001:00000010\r\n"), std::string::npos);
  for (const auto& [id, w] : host->windows)
    EXPECT_FALSE(w.alive);
}

TEST_F(CrashWindowsOnScreen, AbortInTheDetailsSendsNothing) {
  LumoTest::LoopbackServer server("HTTP/1.1 200 OK\r\n\r\n");
  Click(100, 280);
  Type(u"never sent");
  Click(300, 280); // "Abort"
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(MakeState(server.Address()), t);
  EXPECT_EQ(Titles(), (std::vector<std::u16string>{u"Fatal Error!", u"Error Details"}));
  EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_NOT_STARTED);
}

TEST_F(CrashWindowsOnScreen, TheProgressWindowsAbortEndsAStalledUpload) {
  LumoTest::LoopbackServer stalled("", true);
  // The same spot is clicked twice: Send Report in the first window, then Continue in the second.
  // The third click waits in the queue for the progress window, where it ends an upload that the
  // server does not answer.
  Click(100, 280);
  Click(100, 280);
  Click(120, 47); // "Abort" of the progress window
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(MakeState(stalled.Address()), t);
  EXPECT_EQ(Titles().size(), 3u);
  EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_ABORTED);
}

TEST_F(CrashWindowsOnScreen, AFailedUploadOffersARetry) {
  ScriptedBoxes boxes({IDOK, IDCANCEL}); // retry once, then give up
  Click(100, 280);
  Click(100, 280);
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(MakeState("127.0.0.1:" + std::to_string(LumoTest::ClosedLoopbackPort())), t);
  EXPECT_EQ(boxes.captions, (std::vector<std::string>{"Connection Failed", "Connection Failed"}));
}

TEST_F(CrashWindowsOnScreen, WithoutTheApplicationSendIsDisabled) {
  // A server is set, so the missing application is what disables sending. The click on the
  // right-hand button is then the one that closes the window.
  CrashCatcher::ReportState st = MakeState("127.0.0.1:1");
  st.hasApp = false;
  Click(100, 280); // on the disabled "Send Report": nothing
  Click(300, 280);
  HTTPTransfer t;
  CrashCatcher::ShowReportWindows(st, t);
  EXPECT_EQ(Titles(), std::vector<std::u16string>{u"Fatal Error!"});
}

namespace LumoTest {
void RemoveTestRoot();
}

// The report process of the crashes below: the catcher re-runs this program with
// this test selected and the dump named in the environment. It never returns, so it
// removes its own temporary folders first (the report needs none of them).
TEST(CrashReportChild, Report) {
  if (!std::getenv("LUMO_CRASH_DUMP"))
    GTEST_SKIP() << "runs only as a crash report process";
  LumoTest::RemoveTestRoot();
  CrashCatcher::RunReportMode();
}

namespace {
// Volatile, so the compiler has to load the address at run time and cannot reason about the bad
// write. Address 16 lies in the first page, which Linux normally leaves unmapped.
volatile uintptr_t gBadAddress = 16;
[[gnu::noinline]] void WriteThroughBadPointer() { *reinterpret_cast<volatile int*>(gBadAddress) = 1; }
// Run on a thread of its own, the exception leaves the thread function, std::terminate is called
// and the process ends with SIGABRT.
[[gnu::noinline]] void ThrowNowhere() { throw std::runtime_error("caught nowhere"); }
} // namespace

TEST(CrashCatcherTest, RealFaultsEndInCrashTxt) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::vector<std::string> report = {self, "--gtest_filter=CrashReportChild.Report"};
  // reportArgs is the command the catcher starts after the fault and signal is what the child must
  // still die of. formatted is false where that command cannot be started and the short text
  // written by the fault itself is the outcome.
  struct Case {
    const char* name;
    void (*fault)();
    std::vector<std::string> reportArgs;
    int signal;
    const char* firstLine;
    bool formatted; // by the report process
  } cases[] = {
      {"bad write", [] { WriteThroughBadPointer(); }, report, SIGSEGV,
       "Exception: Access Violation (code 0xc0000005) at address ", true},
      {"-crash", [] { CrashCatcher::SimulateCrash(); }, report, SIGSEGV,
       "Exception: Access Violation (code 0xc0000005) at address ", true},
      {"uncaught exception", [] { std::thread(&ThrowNowhere).join(); }, report, SIGABRT,
       "Unknown exception: (code 0xe06d7363) at address ", true},
      // No report program: the first line is written by the fault itself.
      {"no report program", [] { WriteThroughBadPointer(); }, {"/nonexistent/program"}, SIGSEGV,
       "Exception: (code 0xC0000005) at address ", false},
  };
  for (const Case& c : cases) {
    LumoTest::TempDir dir;
    // The fault kills its process, so each case runs in a child. The folder is made before the
    // fork, so both sides know its path, and the child changes into it because crash.txt is
    // expected there.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // _exit leaves the child without running cleanup that belongs to the parent. Codes 90 and 91
      // tell a failed chdir from a fault that did not kill the child.
      if (chdir(dir.Path().c_str()) != 0)
        _exit(90);
      setenv("LUMO_HEADLESS_MESSAGEBOX", "ok", 1);
      CrashCatcher::Install(c.reportArgs);
      c.fault();
      _exit(91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Reporting must not swallow the crash: the parent still sees the original signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << " status " << status;
    std::string text = ReadFile((dir.Path() / "crash.txt").string());
    EXPECT_EQ(text.rfind(c.firstLine, 0), 0u) << c.name << ": " << text.substr(0, 200);
    if (c.formatted) {
      EXPECT_NE(text.find("\r\nModule: test_debug\r\n"), std::string::npos) << c.name;
      // The code and stack selectors of a 64-bit Linux process, whichever way the
      // crash was caught; the flags' always-set bit, and no bits the processor
      // leaves clear in user code (above the identification flag, or the
      // reserved ones).
      const size_t cs = text.find("\r\nCS:");
      ASSERT_NE(cs, std::string::npos) << c.name;
      EXPECT_EQ(text.substr(cs + 2, 8), "CS:0033 ") << c.name;
      if (std::string(c.name) == "-crash") {
        EXPECT_EQ(text.substr(cs + 10, 7), "SS:002B") << c.name;
      }
      const size_t flagsAt = text.find("\r\nFlags:");
      ASSERT_NE(flagsAt, std::string::npos) << c.name;
      // The digits start 8 characters in, two for CR LF and six for the label with its colon, and
      // the value is 8 hexadecimal digits.
      const unsigned long flags = std::stoul(text.substr(flagsAt + 8, 8), nullptr, 16);
      EXPECT_EQ(flags & 0x2, 0x2u) << c.name << " " << std::hex << flags;
      EXPECT_EQ(flags & ~0x3F7FD7ul, 0u) << c.name << " " << std::hex << flags;
    }
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n") << c.name;
  }
}

TEST(CrashCatcherTest, DamagedDumpsAreRefused) {
  LumoTest::TempDir dir;
  CrashDump d = MakeDump();
  std::memcpy(d.magic, CrashDump::kMagic, 8);
  d.version = CrashDump::kVersion;
  std::string whole(reinterpret_cast<const char*>(&d), sizeof d);
  std::string badCount = whole;
  reinterpret_cast<CrashDump*>(badCount.data())->frameCount = 1000;
  // The inputs are bytes that are no dump, a dump cut in half, and a full-length one with an
  // impossible frame count; a missing file gives the same -1.
  for (const std::string& bytes : {std::string("garbage"), whole.substr(0, sizeof d / 2), badCount}) {
    std::string path = dir.Write("bad.dump", bytes).string();
    EXPECT_EQ(CrashCatcher::RunReport(path), -1);
  }
  EXPECT_EQ(CrashCatcher::RunReport((dir.Path() / "missing.dump").string()), -1);
}

TEST(CrashCatcherTest, ADumpCarriesTheRecordedDemoWholeOrNotAtAll) {
  LumoTest::TempDir dir;
  CrashDump d = MakeDump();
  std::memcpy(d.magic, CrashDump::kMagic, 8);
  d.version = CrashDump::kVersion;
  d.mapsLength = 3;
  d.demoRecording = 1;
  d.demoBits = 13;
  d.demoBytes = 2;
  std::strcpy(d.demoPath, "run.dmo");
  // A dump file is the record, then mapsLength bytes of the memory map, here the three bytes m,
  // line feed and x, then the demo.
  auto file = [&](const CrashDump& record, const std::string& demo) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record) + "m\nx" + demo;
  };
  // 13 bits fit in the 2 stored bytes, which hold 16; 17 would need a third.
  CrashDump tooManyBits = d;
  tooManyBits.demoBits = 17;
  struct Case {
    const char* what;
    std::string bytes;
    bool recording;
    std::string demo;
  } cases[] = {
      {"whole", file(d, "\x01\x02"), true, "\x01\x02"},
      {"cut short", file(d, "\x01"), false, ""},
      {"more bits than bytes", file(tooManyBits, "\x01\x02"), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.Write("demo.dump", c.bytes).string();
    static CrashDump out;
    std::string maps, demo;
    // A bad demo does not fail the read: the record and the map still arrive, and the recording
    // flag and the demo data come back empty.
    ASSERT_TRUE(ReadCrashDump(path, out, maps, demo));
    EXPECT_EQ(maps, "m\nx");
    EXPECT_EQ(out.demoRecording != 0, c.recording);
    EXPECT_EQ(demo, c.demo);
  }
}

TEST(CrashReportTest, SymbolsOfLoadedModules) {
  std::string maps = ReadFile("/proc/self/maps");
  // One byte past the start of abort, so the lookup has to find the symbol that contains the
  // address and report a distance of 1, not merely match a start.
  uint64_t address = reinterpret_cast<uint64_t>(&::abort) + 1;
  LogicalAddress la = GetLogicalAddress(ParseMemoryMap(maps), address);
  ASSERT_FALSE(la.path.empty());
  EXPECT_GT(la.section, 0);
  std::string name;
  uint64_t disp = 0;
  ASSERT_TRUE(CrashCatcher::LookupSymbol(la.path, la.fileOffset, name, disp)) << la.path;
  EXPECT_EQ(name, "abort");
  EXPECT_EQ(disp, 1u);
}
