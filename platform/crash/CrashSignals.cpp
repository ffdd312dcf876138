/*
 * Turns a fatal signal, an uncaught exception or a direct call into a dump file, then replaces the
 * process with the report command. Installation and the setters do beforehand the work that needs
 * locks or allocation. Handler and EnterCrashCatcher each put registers and a code into gDump and
 * end in Report, which adds the stack walk, the application's snapshot, the memory map and the
 * demo stream. Application data crosses over in two slots: normal code fills the idle one and then
 * switches an atomic index, so the crash path takes no lock. ReadCrashDump reads the result back
 * and depends on the same file order: record, map text, demo bytes.
 */
#include "platform/crash/CrashSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace Lumo {

namespace {

// Installing, uninstalling and the reset before execve all walk this list, and gOld is indexed in
// its order.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;
// Report cuts a longer map at this size, and ReadCrashDump rejects a record that claims more.
constexpr size_t kMapsCapacity = 1024 * 1024;
// gEnv has two slots beyond this, for the dump path variable and the closing null.
constexpr int kMaxEnv = 1024;

// Everything the handler touches lives in static storage, made before any fault.
struct Snapshot {
  uint32_t hasApp = 0, attach = 0;
  int64_t snapshotNs = 0;
  // The arrays take their sizes from the CrashDump fields they end in, so a text cut to fit here
  // is not cut again in Report.
  char appInfo[sizeof(CrashDump::appInfo)] = {};
  char product[sizeof(CrashDump::product)] = {};
  char version[sizeof(CrashDump::version_)] = {};
  char server[sizeof(CrashDump::server)] = {};
  char attachment[sizeof(CrashDump::attachment)] = {};
  char fields[sizeof(CrashDump::fields)] = {};
  char demoPath[sizeof(CrashDump::demoPath)] = {};
  uint32_t demoSeed = 0;
};
Snapshot gSnapshots[2];
// The slot Report reads. It is stored only after that slot has been filled completely.
std::atomic<int> gActiveSnapshot{0};
// Orders the writers among themselves. Report must not take it, because the faulting thread may
// already hold it.
std::mutex gSnapshotMutex;
// Kept so that a new server address alone can rebuild a full snapshot. The address is held apart
// because SetCrashSnapshot replaces this whole object.
CrashSnapshot gSnapshotSource;
std::string gServerSource;

CrashDump gDump;
char gMaps[kMapsCapacity];
char gDumpFolder[1024];
char gDumpPath[1200];
char gDumpEnv[1300];
std::vector<std::string> gReportArgs;
// Points into the strings of gReportArgs, so it has to be rebuilt whenever those change.
std::vector<char*> gReportArgv;
char* gEnv[kMaxEnv + 2];
std::atomic<CrashDemoSource> gDemoSource{nullptr};
std::atomic<void (*)()> gAppAtSignal{nullptr}, gAppAtEntry{nullptr};
constexpr uint64_t kMaxDemoBytes = 0x7FFFFFFF;
// Set by the first entry into the crash path and never cleared, so a second entry ends the process
// instead of overwriting gDump.
std::atomic<int> gInCrash{0};
bool gInstalled = false;
struct sigaction gOld[sizeof kSignals / sizeof kSignals[0]];
std::terminate_handler gOldTerminate = nullptr;
int gProbe[2] = {-1, -1}; // a pipe: writing from an address tells whether it is readable

// --- Async-signal-safe helpers -------------------------------------------------------

void CopyText(char* dst, size_t cap, const char* src) {
  size_t i = 0;
  // Stops one short of cap to leave room for the terminator: with cap 4, "abcdef" becomes "abc". A
  // null src gives an empty text. cap must be at least 1, since the terminator is written in every
  // case.
  for (; src && src[i] && i + 1 < cap; ++i)
    dst[i] = src[i];
  dst[i] = 0;
}

size_t TextLength(const char* s) {
  size_t n = 0;
  while (s[n])
    ++n;
  return n;
}

// dst must already hold a terminated text within cap. At least one byte then remains for CopyText,
// and appending to a full buffer changes nothing.
void AppendText(char* dst, size_t cap, const char* src) {
  size_t n = TextLength(dst);
  CopyText(dst + n, cap - n, src);
}

// Collects digits from the lowest up and then reverses them: 0x2F in base 16 with minDigits 4
// gathers F, 2, 0, 0 and appends "002F". Zero still yields one digit, because the loop body runs
// before its test.
void AppendNumber(char* dst, size_t cap, uint64_t v, int base, int minDigits) {
  char tmp[32];
  int n = 0;
  do {
    tmp[n++] = "0123456789ABCDEF"[v % base];
    v /= base;
  } while (v && n < 30);
  while (n < minDigits && n < 30)
    tmp[n++] = '0';
  char out[32];
  for (int i = 0; i < n; ++i)
    out[i] = tmp[n - 1 - i];
  out[n] = 0;
  AppendText(dst, cap, out);
}

// write may accept only part of the data, so the rest is offered again, and an interrupted call is
// repeated. A result of zero counts as failure, which keeps the loop from spinning. After false,
// part of the data may already be in the file.
bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Lets the kernel touch the address: write fails on unreadable memory where a direct load would
// raise another signal. A partial write counts as unreadable, and so does every address when the
// pipe could not be made.
bool Readable(uint64_t address, size_t n) {
  if (gProbe[1] < 0)
    return false;
  ssize_t w = write(gProbe[1], reinterpret_cast<const void*>(address), n);
  if (w <= 0)
    return false;
  char sink[64];
  // Empties the pipe so that later probes find room. The pipe is non-blocking, so read returns an
  // error once it is empty instead of waiting.
  while (read(gProbe[0], sink, sizeof sink) > 0) {
  }
  return static_cast<size_t>(w) == n;
}

// Follows the chain of saved rbp values: the word at fp is the caller's rbp and the word at fp + 8
// the return address. It needs code that keeps frame pointers, so Walk uses it only when the
// unwinder's list is no help.
void FramePointerWalk() {
  gDump.walk = CrashDump::WalkFramePointer;
  uint64_t pc = gDump.rip, fp = gDump.rbp;
  uint32_t n = 0;
  while (n < CrashDump::kMaxFrames) {
    // Stored before fp is checked, so the faulting address is recorded even when rbp holds
    // something else.
    gDump.frames[n++] = CrashDump::Frame{pc, fp};
    if (fp % 8 != 0 || !Readable(fp, 16))
      break;
    uint64_t next = 0;
    std::memcpy(&next, reinterpret_cast<const void*>(fp), 8);
    std::memcpy(&pc, reinterpret_cast<const void*>(fp + 8), 8);
    // The stack grows downwards, so a caller's frame must lie higher. Requiring that also rules
    // out loops: from 0x7000 a link to 0x7040 is followed, one back to 0x7000 ends the walk.
    if (next % 8 != 0 || next <= fp)
      break;
    fp = next;
  }
  gDump.frameCount = n;
}

// backtrace lists the catcher's own frames first, so the list is cut at the entry equal to the
// saved rip. With exactPc set, a missing rip means the unwinder did not get through to the
// faulting code, and the frame pointers are tried instead.
void Walk(bool exactPc) {
  // The eight extra entries make room for the catcher's frames that are dropped from the front.
  void* raw[CrashDump::kMaxFrames + 8];
  int n = backtrace(raw, CrashDump::kMaxFrames + 8);
  int first = -1;
  for (int i = 0; i < n; ++i)
    if (reinterpret_cast<uint64_t>(raw[i]) == gDump.rip) {
      first = i;
      break;
    }
  if (first < 0 && !exactPc && n > 1)
    first = 1; // entered by hand: everything below the catcher
  if (first < 0) {
    FramePointerWalk();
    return;
  }
  gDump.walk = CrashDump::WalkUnwind;
  uint32_t count = 0;
  for (int i = first; i < n && count < CrashDump::kMaxFrames; ++i)
    gDump.frames[count++] = CrashDump::Frame{reinterpret_cast<uint64_t>(raw[i]), 0};
  gDump.frameCount = count;
}

void FillRegisters(const ucontext_t* uc) {
  const greg_t* g = uc->uc_mcontext.gregs;
  gDump.rax = g[REG_RAX];
  gDump.rbx = g[REG_RBX];
  gDump.rcx = g[REG_RCX];
  gDump.rdx = g[REG_RDX];
  gDump.rsi = g[REG_RSI];
  gDump.rdi = g[REG_RDI];
  gDump.rbp = g[REG_RBP];
  gDump.rsp = g[REG_RSP];
  gDump.r8 = g[REG_R8];
  gDump.r9 = g[REG_R9];
  gDump.r10 = g[REG_R10];
  gDump.r11 = g[REG_R11];
  gDump.r12 = g[REG_R12];
  gDump.r13 = g[REG_R13];
  gDump.r14 = g[REG_R14];
  gDump.r15 = g[REG_R15];
  gDump.rip = g[REG_RIP];
  gDump.eflags = g[REG_EFL];
  // One 64-bit slot packs four selectors, in the order cs, gs, fs, ss from the low end:
  // 0x002B000000000033 gives cs 0x33 and ss 0x2B.
  uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
  gDump.cs = static_cast<uint16_t>(segs);
  gDump.gs = static_cast<uint16_t>(segs >> 16);
  gDump.fs = static_cast<uint16_t>(segs >> 32);
  gDump.ss = static_cast<uint16_t>(segs >> 48);
}

// getcontext saves neither the flags nor the segment registers: read here, where
// the crash is caught.
void ReadFlagsAndSegments() {
  uint64_t flags = 0;
  uint16_t cs = 0, ss = 0, fs = 0, gs = 0;
  asm volatile("pushfq\n\tpopq %0" : "=r"(flags));
  asm volatile("movw %%cs, %0" : "=r"(cs));
  asm volatile("movw %%ss, %0" : "=r"(ss));
  asm volatile("movw %%fs, %0" : "=r"(fs));
  asm volatile("movw %%gs, %0" : "=r"(gs));
  gDump.eflags = flags;
  gDump.cs = cs;
  gDump.ss = ss;
  gDump.fs = fs;
  gDump.gs = gs;
}

// Raising the signal with its default action lets the parent see the real cause of death. If the
// signal is still blocked, as inside its own handler, raise returns and the exit status carries
// the number: 11 gives 139. _exit skips destructors and exit handlers, which could touch broken
// state.
[[noreturn]] void EndProcess(int sig) {
  if (sig > 0) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
  _exit(sig > 0 ? 128 + sig : 1);
}

// When the report program cannot run: the first line of the report, straight to
// crash.txt in the working directory.
void WriteFallbackReport() {
  static char line[256];
  // Built with the helpers above because the printf family is not async-signal-safe. The address
  // is padded to 16 digits, the code and thread number are not.
  line[0] = 0;
  AppendText(line, sizeof line, "Exception: (code 0x");
  AppendNumber(line, sizeof line, gDump.code, 16, 1);
  AppendText(line, sizeof line, ") at address ");
  AppendNumber(line, sizeof line, gDump.address, 16, 16);
  AppendText(line, sizeof line, " in thread ");
  AppendNumber(line, sizeof line, gDump.threadId, 16, 1);
  AppendText(line, sizeof line, "\r\n\r\n");
  int fd = open("crash.txt", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    WriteAll(fd, line, TextLength(line));
    close(fd);
  }
}

[[noreturn]] void Report(int endSignal, bool exactPc) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The same clock as in FillSnapshot, so the difference between the two times is the age of the
  // snapshot.
  gDump.crashNs = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  std::memcpy(gDump.magic, CrashDump::kMagic, sizeof gDump.magic);
  gDump.version = CrashDump::kVersion;
  gDump.signal = endSignal;
  gDump.threadId = static_cast<uint32_t>(syscall(SYS_gettid));
  // Starts from gDump.rip and gDump.rbp, so both entry points fill the registers before they come
  // here.
  Walk(exactPc);

  const Snapshot& s = gSnapshots[gActiveSnapshot.load()];
  gDump.hasApp = s.hasApp;
  gDump.attach = s.attach;
  gDump.snapshotNs = s.snapshotNs;
  CopyText(gDump.appInfo, sizeof gDump.appInfo, s.appInfo);
  CopyText(gDump.product, sizeof gDump.product, s.product);
  CopyText(gDump.version_, sizeof gDump.version_, s.version);
  CopyText(gDump.server, sizeof gDump.server, s.server);
  CopyText(gDump.attachment, sizeof gDump.attachment, s.attachment);
  // Copied whole because NULs separate the names and values; CopyText would stop after the first
  // name.
  std::memcpy(gDump.fields, s.fields, sizeof gDump.fields);
  // The recorded demo: only its bytes are taken here; the report process writes
  // the file.
  gDump.demoRecording = 0;
  gDump.demoBits = 0;
  gDump.demoBytes = 0;
  const void* demoData = nullptr;
  CrashDemoSource source = gDemoSource.load();
  if (s.hasApp && source && s.demoPath[0]) {
    static CrashDemoStream demo;
    demo = CrashDemoStream{};
    source(demo);
    // Rounds up to whole bytes: 17 bits take 3 bytes.
    uint64_t bytes = (demo.bits + 7) / 8;
    // A null data pointer is accepted only for an empty stream, which still counts as a recording.
    if (demo.recording && bytes <= kMaxDemoBytes && (bytes == 0 || demo.data)) {
      gDump.demoRecording = 1;
      gDump.demoBits = demo.bits;
      gDump.demoBytes = static_cast<uint32_t>(bytes);
      gDump.demoUpdateCount = demo.updateCount;
      gDump.demoPendingUpdate = demo.pendingUpdate;
      gDump.demoSeed = s.demoSeed;
      CopyText(gDump.demoPath, sizeof gDump.demoPath, s.demoPath);
      CopyText(gDump.demoVersion, sizeof gDump.demoVersion, s.version);
      demoData = demo.data;
    }
  }

  size_t mapsLength = 0;
  int mf = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (mf >= 0) {
    ssize_t r;
    // The kernel hands this file out in pieces, so it is read until the end or until the buffer is
    // full. If it cannot be opened the length stays 0 and the dump is written without a map.
    while (mapsLength < kMapsCapacity &&
           (r = read(mf, gMaps + mapsLength, kMapsCapacity - mapsLength)) > 0)
      mapsLength += static_cast<size_t>(r);
    close(mf);
  }
  gDump.mapsLength = static_cast<uint32_t>(mapsLength);

  gDumpPath[0] = 0;
  AppendText(gDumpPath, sizeof gDumpPath, gDumpFolder);
  AppendText(gDumpPath, sizeof gDumpPath, "/crash-");
  AppendNumber(gDumpPath, sizeof gDumpPath, static_cast<uint64_t>(getpid()), 10, 1);
  AppendText(gDumpPath, sizeof gDumpPath, ".dump");
  int fd = open(gDumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 && WriteAll(fd, &gDump, sizeof gDump) && WriteAll(fd, gMaps, mapsLength);
  // A stream that cannot be read whole leaves the dump without it.
  if (written && gDump.demoBytes > 0 && !WriteAll(fd, demoData, gDump.demoBytes)) {
    // The record already on disk announces the demo, so it is written again from offset 0 with the
    // demo counts cleared. Its size is fixed, so the map text behind it stays in place, and
    // ftruncate drops the partial stream.
    gDump.demoRecording = 0;
    gDump.demoBits = 0;
    gDump.demoBytes = 0;
    written = lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, &gDump, sizeof gDump) &&
              ftruncate(fd, static_cast<off_t>(sizeof gDump + mapsLength)) == 0;
  }
  if (fd >= 0)
    close(fd);

  if (written && !gReportArgv.empty() && gReportArgv[0]) {
    gDumpEnv[0] = 0;
    AppendText(gDumpEnv, sizeof gDumpEnv, "LUMO_CRASH_DUMP=");
    AppendText(gDumpEnv, sizeof gDumpEnv, gDumpPath);
    int n = 0;
    // An inherited LUMO_CRASH_DUMP is left out, since a lookup in the new process could find it
    // before the one added below.
    for (char** e = environ; e && *e && n < kMaxEnv; ++e)
      if (std::strncmp(*e, "LUMO_CRASH_DUMP=", 16) != 0)
        gEnv[n++] = *e;
    gEnv[n++] = gDumpEnv;
    gEnv[n] = nullptr;
    // Signals stay blocked across execve; the report process must get its own.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    for (int sig : kSignals)
      signal(sig, SIG_DFL);
    // On success this does not return, and the report process keeps the process id. The fallback
    // below therefore runs only when the dump was not written, no command is set or execve failed.
    execve(gReportArgv[0], gReportArgv.data(), gEnv);
  }
  WriteFallbackReport();
  EndProcess(endSignal);
}

void Handler(int sig, siginfo_t* info, void* context) {
  if (gInCrash.exchange(1) != 0)
    EndProcess(sig); // a fault while reporting one
  // Has to come first: the code below is derived with gDump.rsp, and Report walks from the
  // registers stored here.
  FillRegisters(static_cast<const ucontext_t*>(context));
  gDump.address = gDump.rip;
  gDump.dataAddress = reinterpret_cast<uint64_t>(info ? info->si_addr : nullptr);
  gDump.code = ExceptionCodeForSignal(sig, info ? info->si_code : 0, gDump.dataAddress, gDump.rsp);
  if (void (*hook)() = gAppAtSignal.load())
    hook();
  Report(sig, true);
}

// Going straight to the catcher, rather than letting abort raise SIGABRT, gives the report the C++
// exception code.
void OnTerminate() { EnterCrashCatcher(kCodeCppException); }

void AltStackForThisThread() {
  // Mapped, not allocated: whoever tidies the thread's alternate stack when it ends
  // (the sanitizers' runtime does) unmaps what it finds there.
  void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  // Without the mapping the thread simply has no alternate stack. Its handlers then run on the
  // normal stack, which cannot work once that stack is exhausted.
  if (stack == MAP_FAILED)
    return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = kAltStackSize;
  ss.ss_flags = 0;
  if (sigaltstack(&ss, nullptr) != 0)
    munmap(stack, kAltStackSize);
}

// The caller must hold gSnapshotMutex, and s must be the slot that is not active.
void FillSnapshot(Snapshot& s) {
  s = Snapshot{};
  const CrashSnapshot& src = gSnapshotSource;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  s.snapshotNs = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  s.hasApp = src.hasApp ? 1 : 0;
  s.attach = src.attachment.empty() ? 0 : 1;
  CopyText(s.appInfo, sizeof s.appInfo, src.appInfo.c_str());
  CopyText(s.product, sizeof s.product, src.product.c_str());
  CopyText(s.version, sizeof s.version, src.version.c_str());
  CopyText(s.server, sizeof s.server, gServerSource.c_str());
  CopyText(s.attachment, sizeof s.attachment, src.attachment.c_str());
  CopyText(s.demoPath, sizeof s.demoPath, src.demoPath.c_str());
  s.demoSeed = src.demoSeed;
  size_t at = 0;
  for (const auto& [name, value] : src.fields) {
    // The 3 covers two terminators and the empty name that closes the list: "Map" with "dm1" takes
    // 8 bytes and needs 9 free. An empty name would read as the end of the list, so packing stops
    // there, as it does at the first pair that does not fit.
    if (name.empty() || at + name.size() + value.size() + 3 > sizeof s.fields)
      break;
    std::memcpy(s.fields + at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
    std::memcpy(s.fields + at, value.c_str(), value.size() + 1);
    at += value.size() + 1;
  }
}

// A fault while the idle slot is being filled still finds the previous snapshot complete, because
// the index changes last. The caller must hold gSnapshotMutex.
void PublishSnapshot() {
  int next = 1 - gActiveSnapshot.load();
  FillSnapshot(gSnapshots[next]);
  gActiveSnapshot.store(next);
}

} // namespace

uint32_t ExceptionCodeForSignal(int sig, int siCode, uint64_t dataAddress, uint64_t sp) {
  switch (sig) {
  // The window reaches from 64 KiB below the stack pointer to 4 KiB above it: with sp 0x20000,
  // addresses 0x10000 to 0x21000 count. A null address is never taken for an overflow.
  case SIGSEGV:
    // A fault just below the stack pointer is the stack running out.
    if (dataAddress != 0 && dataAddress <= sp + 4096 && dataAddress + 65536 >= sp)
      return 0xC00000FD;
    return kCodeAccessViolation;
  case SIGBUS: return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
  case SIGFPE:
    switch (siCode) {
    case FPE_INTDIV: return 0xC0000094;
    case FPE_INTOVF: return 0xC0000095;
    case FPE_FLTDIV: return 0xC000008E;
    case FPE_FLTOVF: return 0xC0000091;
    case FPE_FLTUND: return 0xC0000093;
    case FPE_FLTRES: return 0xC000008F;
    case FPE_FLTSUB: return 0xC000008C;
    // Also reached by a SIGFPE sent with raise or kill, whose si_code is none of those above.
    default: return 0xC0000090;
    }
  case SIGILL: return (siCode == ILL_PRVOPC || siCode == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
  case SIGTRAP: return 0x80000003;
  default: return 0x40000015; // abort: a code the name table does not know
  }
}

void InstallCrashSignals(const std::vector<std::string>& reportArgs, const std::string& dumpFolder) {
  // Otherwise gOld would save this file's own Handler, and uninstalling would put it back instead
  // of the earlier actions.
  if (gInstalled)
    UninstallCrashSignals();
  gReportArgs = reportArgs;
  gReportArgv.clear();
  for (std::string& a : gReportArgs)
    gReportArgv.push_back(a.data());
  gReportArgv.push_back(nullptr);
  CopyText(gDumpFolder, sizeof gDumpFolder, dumpFolder.c_str());
  // Made once and kept across reinstalls. Non-blocking keeps Readable from hanging, and
  // close-on-exec keeps the pipe out of the report process.
  if (gProbe[0] < 0 && pipe2(gProbe, O_NONBLOCK | O_CLOEXEC) != 0)
    gProbe[0] = gProbe[1] = -1;
  {
    // The unwinder loads what it needs on first use; do that now, not in a handler.
    void* warm[4];
    backtrace(warm, 4);
  }
  {
    std::lock_guard<std::mutex> lock(gSnapshotMutex);
    PublishSnapshot();
  }
  AltStackForThisThread();
  struct sigaction sa{};
  sa.sa_sigaction = &Handler;
  // SA_ONSTACK lets Handler run after a stack overflow, and SA_SIGINFO supplies the fault address
  // and the registers.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // With an empty mask a different fatal signal can still reach Handler during a report, where
  // gInCrash ends the process.
  sigemptyset(&sa.sa_mask);
  // Done after the paths, arguments, pipe, snapshot and alternate stack are ready, since a signal
  // may arrive at once.
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &sa, &gOld[i]);
  gOldTerminate = std::set_terminate(&OnTerminate);
  gInstalled = true;
}

// Restores the saved actions only. The pipe, alternate stack, arguments and snapshot stay, ready
// for another install.
void UninstallCrashSignals() {
  if (!gInstalled)
    return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &gOld[i], nullptr);
  std::set_terminate(gOldTerminate);
  gInstalled = false;
}

bool CrashSignalsInstalled() { return gInstalled; }

// An alternate stack belongs to one thread, so the one made during installation covers only the
// thread that installed.
void PrepareThreadForCrashes() { AltStackForThisThread(); }

void SetCrashSnapshot(const CrashSnapshot& snapshot) {
  std::lock_guard<std::mutex> lock(gSnapshotMutex);
  gSnapshotSource = snapshot;
  PublishSnapshot();
}

void SetCrashServerAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(gSnapshotMutex);
  gServerSource = address;
  PublishSnapshot();
}

void SetCrashDemoSource(CrashDemoSource source) { gDemoSource = source; }

void SetCrashApplicationHooks(void (*atSignal)(), void (*atEntry)()) {
  gAppAtSignal = atSignal;
  gAppAtEntry = atEntry;
}

void EnterCrashCatcher(uint32_t code) {
  if (gInCrash.exchange(1) != 0)
    EndProcess(SIGABRT);
  ucontext_t uc{};
  getcontext(&uc);
  FillRegisters(&uc);
  // Must follow FillRegisters, which writes these same fields from a context that does not hold
  // them.
  ReadFlagsAndSegments();
  gDump.code = code;
  gDump.address = gDump.rip;
  gDump.dataAddress = 0;
  if (void (*hook)() = gAppAtEntry.load())
    hook();
  // rip was taken inside this function and need not appear in backtrace's list, so exactPc is
  // false and Walk may start at its second entry.
  Report(code == kCodeAccessViolation ? SIGSEGV : SIGABRT, false);
}

bool ReadCrashDump(const std::string& path, CrashDump& dump, std::string& maps) {
  std::string demo;
  return ReadCrashDump(path, dump, maps, demo);
}

bool ReadCrashDump(const std::string& path, CrashDump& dump, std::string& maps, std::string& demo) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  size_t got = 0;
  char* p = reinterpret_cast<char*>(&dump);
  ssize_t r;
  while (got < sizeof dump && (r = read(fd, p + got, sizeof dump - got)) > 0)
    got += static_cast<size_t>(r);
  // The version check guards the raw struct layout. The bounds on frameCount and mapsLength
  // protect readers of the frames array and the resize below.
  bool ok = got == sizeof dump && std::memcmp(dump.magic, CrashDump::kMagic, 8) == 0 &&
            dump.version == CrashDump::kVersion && dump.frameCount <= CrashDump::kMaxFrames &&
            dump.mapsLength <= kMapsCapacity;
  maps.clear();
  if (ok) {
    maps.resize(dump.mapsLength);
    size_t m = 0;
    while (m < maps.size() && (r = read(fd, maps.data() + m, maps.size() - m)) > 0)
      m += static_cast<size_t>(r);
    maps.resize(m);
    // The demo stream after it, as long as the record says and the file holds.
    demo.clear();
    // The file offset stands at the demo only after the whole map was read, so a short map rules
    // the demo out.
    if (m == dump.mapsLength && dump.demoRecording && dump.demoBytes > 0 &&
        dump.demoBytes <= kMaxDemoBytes && dump.demoBits <= uint64_t{dump.demoBytes} * 8) {
      demo.resize(dump.demoBytes);
      size_t got2 = 0;
      while (got2 < demo.size() && (r = read(fd, demo.data() + got2, demo.size() - got2)) > 0)
        got2 += static_cast<size_t>(r);
      demo.resize(got2);
    }
    // The bit count must end inside the last byte: 3 bytes go with 17 to 24 bits. An empty
    // recording, with 0 bytes and 0 bits, passes and keeps its flag.
    if (demo.size() != dump.demoBytes || dump.demoBits > uint64_t{dump.demoBytes} * 8 ||
        dump.demoBits + 8 <= uint64_t{dump.demoBytes} * 8) {
      dump.demoRecording = 0; // a stream cut short is not written as a demo
      demo.clear();
    }
    // Texts from the file end inside their fields, whatever the file holds.
    dump.appInfo[sizeof dump.appInfo - 1] = 0;
    dump.product[sizeof dump.product - 1] = 0;
    dump.version_[sizeof dump.version_ - 1] = 0;
    dump.server[sizeof dump.server - 1] = 0;
    dump.attachment[sizeof dump.attachment - 1] = 0;
    dump.fields[sizeof dump.fields - 1] = 0;
    // Two zeros are needed: one ends a value that fills the field, the other is the empty name
    // that ends the list.
    dump.fields[sizeof dump.fields - 2] = 0;
    dump.demoPath[sizeof dump.demoPath - 1] = 0;
    dump.demoVersion[sizeof dump.demoVersion - 1] = 0;
  }
  close(fd);
  // True means that the record itself is whole; a short map or a dropped demo does not make it
  // false.
  return ok;
}

} // namespace Lumo
