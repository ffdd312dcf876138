#include "core/debug/CrashCatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <climits>
#include <link.h>
#include <mutex>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#include "core/Common.h"
#include "core/PakInterface.h"
#include "core/app/LumoAppBase.h"
#include "core/debug/CrashReport.h"
#include "core/debug/DebugBox.h"
#include "core/debug/DemoRecorder.h"
#include "core/debug/HTTPTransfer.h"
#include "platform/crash/CrashSignals.h"
#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"
#include "platform/win32/XdgFolders.h"

namespace Lumo {

namespace {
std::atomic<LumoAppBase*> gApp{nullptr};
std::mutex gInstallMutex;
bool gAtExitRegistered = false;

std::string ExecutablePath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return std::string();
  return std::string(path, static_cast<size_t>(n));
}

void RestoreAtExit() { UninstallCrashSignals(); }

// The application's crash hook. At a signal the process may be anywhere (inside the
// heap, the audio library or a lock), so only the crashed flag is set there; the
// rest of OnCrash (music silenced, window hidden, arrow cursor) then comes from the
// report process replacing this one: its image, its window and its sound go with it.
static_assert(std::atomic<bool>::is_always_lock_free, "the crashed flag is set inside a signal handler");
void AppCrashedAtSignal() {
  if (LumoAppBase* app = gApp.load())
    app->mCrashed.store(true);
}

// Entered from ordinary code ("-crash", an exception caught nowhere): the whole hook
// on the main thread, which owns the window and the sound; on another thread only
// the flag, as at a signal.
void AppCrashedAtEntry() {
  LumoAppBase* app = gApp.load();
  if (!app)
    return;
  if (app->mPrimaryThreadId == 0 || app->mPrimaryThreadId == GetCurrentThreadId())
    app->OnCrash();
  else
    app->mCrashed.store(true);
}

// Without a display nobody can answer a box: the boxes are then answered from the
// LUMO_HEADLESS_MESSAGEBOX setting when there is one, and nothing is retried.
bool HeadlessSession() {
  if (DebugBoxScripted())
    return false;
  const char* video = std::getenv("SDL_VIDEODRIVER");
  if (video && (std::strcmp(video, "dummy") == 0 || std::strcmp(video, "offscreen") == 0))
    return true;
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

bool HeadlessAnswersSet() {
  const char* box = std::getenv("LUMO_HEADLESS_MESSAGEBOX");
  return box && *box;
}

std::string ReadWholeFile(const std::string& path) {
  std::string out;
  PakFile* f = PakOpen(path.c_str());
  if (!f)
    return out;
  char buf[65536];
  int n;
  while ((n = PakRead(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, static_cast<size_t>(n));
  PakClose(f);
  return out;
}

// The first "*.map" file of the working directory, in name order.
std::string FindMapFile() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && StringToLower(n.substr(n.size() - 4)) == ".map")
        names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

struct SymbolQuery {
  std::string path, exe;
  uint64_t fileOffset = 0;
  uint64_t address = 0;
};

int FindLoadedAddress(dl_phdr_info* info, size_t, void* data) {
  auto* q = static_cast<SymbolQuery*>(data);
  std::string name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : q->exe;
  // The memory map names files by their real paths; the loader by the names it opened.
  if (name != q->path) {
    char real[PATH_MAX];
    if (!realpath(name.c_str(), real) || q->path != real)
      return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && q->fileOffset >= ph.p_offset && q->fileOffset < ph.p_offset + ph.p_filesz) {
      q->address = info->dlpi_addr + ph.p_vaddr + (q->fileOffset - ph.p_offset);
      return 1;
    }
  }
  return 0;
}
} // namespace

void CrashCatcher::Install() {
  std::string exe = ExecutablePath();
  Install(exe.empty() ? std::vector<std::string>() : std::vector<std::string>{exe, kReportOption});
}

void CrashCatcher::Install(const std::vector<std::string>& reportArgs) {
  std::lock_guard<std::mutex> lock(gInstallMutex);
  InstallCrashSignals(reportArgs, ProgramFolder(XdgKind::State, true));
  SetCrashDemoSource(&DemoRecorder::ReadStreamAtCrash);
  SetCrashApplicationHooks(&AppCrashedAtSignal, &AppCrashedAtEntry);
  if (!gAtExitRegistered) {
    std::atexit(&RestoreAtExit);
    gAtExitRegistered = true;
  }
  SetCrashServerAddress(GetReportServerAddress());
}

void CrashCatcher::PrepareThread() { PrepareThreadForCrashes(); }

void CrashCatcher::SetApplication(LumoAppBase* app) {
  gApp = app;
  if (!app)
    SetCrashSnapshot(CrashSnapshot{});
}

LumoAppBase* CrashCatcher::GetApplication() { return gApp.load(); }

void CrashCatcher::UpdateApplicationSnapshot() {
  LumoAppBase* app = gApp.load();
  CrashSnapshot s;
  if (app) {
    s.hasApp = true;
    s.appInfo = app->GetCrashInfoText();
    s.product = app->mProdName;
    s.version = app->mProductVersion;
    s.attachment = app->GetCrashAttachmentPath();
    if (app->mRecordingDemoBuffer) {
      s.demoPath = app->mDemoFileName;
      s.demoSeed = app->mRandSeed;
    }
    std::map<std::string, std::string> fields;
    app->FillCrashReportFields(fields);
    s.fields.assign(fields.begin(), fields.end());
  }
  SetCrashSnapshot(s);
}

void CrashCatcher::SetReportServerAddress(const std::string& address) {
  Lumo::SetReportServerAddress(address);
  SetCrashServerAddress(address);
}

void CrashCatcher::SimulateCrash() {
  if (!CrashSignalsInstalled())
    Install();
  EnterCrashCatcher(kCodeAccessViolation);
}

bool CrashCatcher::IsReportMode(int argc, char** argv) {
  return argc >= 2 && argv[1] && std::strcmp(argv[1], kReportOption) == 0;
}

void CrashCatcher::RunReportMode() {
  const char* dump = std::getenv("LUMO_CRASH_DUMP");
  int sig = dump ? RunReport(dump) : -1;
  std::fflush(nullptr);
  if (sig > 0) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  std::_Exit(sig < 0 ? 2 : 1);
}

std::string CrashCatcher::SystemLine() {
  utsname u{};
  if (uname(&u) != 0)
    return "Linux Ver: unknown";
  return StrFormat("Linux Ver: %s %s Build %s", u.sysname, u.release, u.version);
}

bool CrashCatcher::LookupSymbol(const std::string& path, uint64_t fileOffset, std::string& name, uint64_t& disp) {
  SymbolQuery q;
  q.path = path;
  q.exe = ExecutablePath();
  q.fileOffset = fileOffset;
  if (dl_iterate_phdr(&FindLoadedAddress, &q) == 0 || q.address == 0)
    return false;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(q.address), &info) == 0 || !info.dli_sname || !info.dli_saddr)
    return false;
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  name = status == 0 && demangled ? demangled : info.dli_sname;
  std::free(demangled);
  disp = q.address - reinterpret_cast<uint64_t>(info.dli_saddr);
  return true;
}

int CrashCatcher::RunReport(const std::string& dumpPath) {
  static CrashDump dump; // too large for a small stack
  std::string maps, demo;
  if (!ReadCrashDump(dumpPath, dump, maps, demo)) {
    std::fprintf(stderr, "crash report: cannot read %s\n", dumpPath.c_str());
    return -1;
  }
  CrashReportInput in;
  in.dump = &dump;
  in.maps = maps;
  in.symbols = &CrashCatcher::LookupSymbol;
  in.systemLine = SystemLine();

  ReportState st;
  st.report = BuildCrashReportText(in);
  st.errorTitle = BuildCrashErrorTitle(in);
  st.hasApp = dump.hasApp != 0;
  st.server = dump.server;
  st.product = dump.product;
  st.version = dump.version_;
  st.attach = dump.attach != 0;
  st.attachmentPath = dump.attachment;
  for (const char* p = dump.fields; *p && p < dump.fields + sizeof dump.fields;) {
    std::string name = p;
    p += name.size() + 1;
    if (p >= dump.fields + sizeof dump.fields)
      break;
    std::string value = p;
    p += value.size() + 1;
    st.fields.push_back({name, value});
  }

  if (st.hasApp)
    GetHost().SetClipboardText(Latin1ToUtf8(st.report));
  std::string mapFile = FindMapFile();
  if (!mapFile.empty()) {
    MapFileSymbols symbols;
    if (symbols.Load(mapFile))
      st.report = symbols.Apply(st.report);
  }
  WriteCrashText(GetCrashTextPath(), st.report);
  // A demo being recorded is written now, ending with a filler at the fault's count,
  // and goes with the report unless the application names an attachment of its own.
  if (st.hasApp && dump.demoRecording && dump.demoPath[0]) {
    DemoRecorder::WriteCrashDemo(dump.demoPath, dump.demoSeed, dump.demoVersion, dump.demoUpdateCount,
                                 dump.demoPendingUpdate, demo, dump.demoBits);
    if (!dump.attachment[0]) {
      st.attachmentPath = dump.demoPath;
      st.attach = true;
    }
  }
  ShowReportWindows(st, GetHTTPTransfer());
  unlink(dumpPath.c_str());
  return dump.signal;
}

std::string CrashCatcher::BuildSubmitRequest(const ReportState& st) {
  CrashReportForm form;
  for (const auto& [name, value] : st.fields)
    form.extraFields[name] = value;
  form.product = st.product;
  form.version = st.version;
  form.userText = st.userText.substr(0, 8191);
  form.errorTitle = st.errorTitle;
  form.errorText = st.report;
  form.attach = st.attach;
  if (st.attach)
    form.attachment = ReadWholeFile(st.attachmentPath);
  return BuildCrashReportRequest(form, st.server);
}

void CrashCatcher::ShowReportWindows(const ReportState& st, HTTPTransfer& transfer) {
  std::string text = std::string(kReportHeader) + "\r\n\r\n" + st.report;
  const bool headless = HeadlessSession() || HeadlessAnswersSet();
  // The windows need a display; a scripted host (tests) stands in for one. Scripted
  // boxes keep the boxes.
  bool onScreen = std::string(GetHost().Name()) == "fake" || (!headless && !DebugBoxScripted());
  if (onScreen && ShowReportWindowsOnScreen(st, transfer))
    return;
  // Nothing is sent unless somebody (or a scripted answer) says so.
  if (st.server.empty() || !st.hasApp || (HeadlessSession() && !HeadlessAnswersSet())) {
    ShowDebugBox(text, "Fatal Error!", MB_OK | MB_ICONERROR);
    return;
  }
  if (ShowDebugBox(text + "\r\nYes: Send Report    No: Close Now", "Fatal Error!",
                   MB_YESNO | MB_ICONERROR) != IDYES)
    return;
  std::string details = kDetailsHeader;
  if (st.attach)
    details += "\r\n\r\nThe recording of this run is sent with the report.";
  details += "\r\n\r\nOK: Continue    Cancel: Abort";
  if (ShowDebugBox(details, "Error Details", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
    return;
  Lumo::SetReportServerAddress(st.server); // the transfer copies it when it starts
  for (;;) {
    // The submit thread only builds the request and starts the transfer.
    std::thread submit([&] { transfer.Start(BuildSubmitRequest(st)); });
    submit.join();
    // Without a display there is no "Abort" to press: a transfer that has not
    // finished after kSubmitPatienceMs is aborted as if it had been pressed.
    int result;
    int waited = 0;
    while ((result = transfer.GetResult()) == HTTPTransfer::RESULT_NOT_STARTED ||
           result == HTTPTransfer::RESULT_NOT_COMPLETED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if ((waited += 20) == kSubmitPatienceMs)
        transfer.Abort();
    }
    // A server that closed without a "200" has not taken the report.
    if (result == HTTPTransfer::RESULT_ABORTED || (result == HTTPTransfer::RESULT_DONE && transfer.GotOkStatus()))
      return;
    transfer.Reset();
    if (headless)
      return;
    if (ShowDebugBox(std::string(kConnectFailed) + "\r\n\r\nOK: Retry    Cancel: Close",
                     "Connection Failed", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
      return;
  }
}

} // namespace Lumo
