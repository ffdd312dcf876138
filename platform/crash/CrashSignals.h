#pragma once
// The fault catcher's machine side: handlers for the fatal signals on an alternate
// stack, which only collect the fault into a fixed record with async-signal-safe
// calls, write it to a dump file and re-run the program in report mode (execve with
// an argument vector, no shell). The report process formats and shows the report.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Lumo {

// Exception codes in the numbering the report uses.
constexpr uint32_t kCodeAccessViolation = 0xC0000005;
constexpr uint32_t kCodeCppException = 0xE06D7363;

struct CrashDump {
  static constexpr char kMagic[8] = {'L', 'U', 'M', 'O', 'C', 'R', 'S', 'H'};
  static constexpr uint32_t kVersion = 2;
  static constexpr int kMaxFrames = 64;
  enum Walk : uint32_t { WalkNone = 0, WalkUnwind = 1, WalkFramePointer = 2 };

  char magic[8];
  uint32_t version;
  uint32_t code;      // exception code
  int32_t signal;     // 0 for a fault entered by hand ("-crash")
  uint32_t threadId;
  uint64_t address;   // of the faulting instruction
  uint64_t dataAddress;
  // rax rbx rcx rdx rsi rdi rbp rsp r8..r15 rip eflags; cs fs gs ss.
  uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t rip, eflags;
  uint16_t cs, fs, gs, ss;
  uint32_t walk;
  uint32_t frameCount;
  struct Frame {
    uint64_t pc, fp;
  } frames[kMaxFrames];
  int64_t crashNs; // CLOCK_MONOTONIC at the fault
  // What the application left for the report (see CrashCatcher).
  uint32_t hasApp;
  uint32_t attach;
  int64_t snapshotNs;
  char appInfo[2048];
  char product[256];
  char version_[128];
  char server[512];
  char attachment[1024];
  char fields[4096]; // name NUL value NUL ..., ended by an empty name
  uint32_t mapsLength; // bytes of /proc/self/maps that follow the record
  // A demo being recorded at the fault: its stream follows the memory map text
  // (demoBytes bytes, demoBits of them in use); the report process writes the file.
  uint32_t demoRecording;
  uint32_t demoSeed;
  int32_t demoUpdateCount;   // the update count at the fault
  int32_t demoPendingUpdate; // the count the stream's last command was stamped with
  uint64_t demoBits;
  uint32_t demoBytes;
  char demoPath[1024];
  char demoVersion[128]; // the product version the file records
};

// What the handler copies from the application's side; filled outside the handler.
struct CrashSnapshot {
  bool hasApp = false;
  std::string appInfo, product, version, attachment;
  std::vector<std::pair<std::string, std::string>> fields;
  // Where a demo being recorded goes, with what its file header records.
  std::string demoPath;
  uint32_t demoSeed = 0;
};

// The recorded demo's stream as the fault finds it. The source only reads plain
// fields: no locks, no allocation.
struct CrashDemoStream {
  bool recording = false;
  const void* data = nullptr;
  uint64_t bits = 0;
  int32_t updateCount = 0;
  int32_t pendingUpdate = 0;
};
using CrashDemoSource = void (*)(CrashDemoStream& out);

// Installs the handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT) and the
// terminate handler for exceptions caught nowhere; the calling thread gets an
// alternate stack. reportArgs is the command that re-runs the program in report
// mode (first item the program's path); the dump's path reaches it in the
// environment as LUMO_CRASH_DUMP. dumpFolder is where the dump file goes.
void InstallCrashSignals(const std::vector<std::string>& reportArgs, const std::string& dumpFolder);
void UninstallCrashSignals();
bool CrashSignalsInstalled();
// An alternate stack for the calling thread, so a stack overflow there is caught.
void PrepareThreadForCrashes();

// Copies the snapshot into the handler's record (not async-signal-safe; call it
// from normal code whenever the application's side changes).
void SetCrashSnapshot(const CrashSnapshot& snapshot);
void SetCrashServerAddress(const std::string& address);
// Called at the fault: the recorded demo's stream, copied into the dump with write()
// alone (an address that went bad fails the write instead of faulting again).
void SetCrashDemoSource(CrashDemoSource source);

// The application's part of a fault, run first: at a signal only the async-signal-safe
// one (plain flags), from ordinary code (EnterCrashCatcher) the whole one.
void SetCrashApplicationHooks(void (*atSignal)(), void (*atEntry)());

// Enters the catcher at once with a synthetic fault of the code (the "-crash" option,
// and exceptions caught nowhere). Does not return.
[[noreturn]] void EnterCrashCatcher(uint32_t code);

// The exception code of a signal.
uint32_t ExceptionCodeForSignal(int signal, int siCode, uint64_t dataAddress, uint64_t stackPointer);

// Reads a dump file: the record, the memory map text and the demo stream after it.
bool ReadCrashDump(const std::string& path, CrashDump& dump, std::string& maps);
bool ReadCrashDump(const std::string& path, CrashDump& dump, std::string& maps, std::string& demo);

} // namespace Lumo
