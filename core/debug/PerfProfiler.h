#pragma once
// The section profiler: events are kept as they happen and folded into sections
// when profiling ends, in cycles, converted to milliseconds with the measured CPU
// speed; the time spent folding is left out of the total. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Lumo {

class PerfProfiler {
public:
  struct Section {
    int mCalls = 0;
    uint64_t mStartCycles = 0; // of the outermost open call
    uint64_t mTotalCycles = 0;
    double mTotalMs = 0;
    uint64_t mLongestCycles = 0;
    double mLongestMs = 0;
    int mDepth = 0;
  };

  // Cycles per second, measured once over 10 ms of the performance counter; a
  // measurement of 0 or less gives 1.
  static uint64_t GetCpuSpeed();
  static void ForgetCpuSpeed();

  static void Begin();
  static void End();
  static bool IsRunning();
  static std::string GetResults();

  // Marks of a section; kept only while profiling. The name must outlive End.
  static void StartSection(const char* name);
  static void EndSection(const char* name);

  static double GetTotalMs();
  static const std::map<std::string, Section>& GetSections();

private:
  static void ProcessEvents();
};

// Marks the enclosing scope as a section.
class PerfSection {
public:
  explicit PerfSection(const char* name) : mName(name) { PerfProfiler::StartSection(name); }
  ~PerfSection() { PerfProfiler::EndSection(mName); }
  PerfSection(const PerfSection&) = delete;
  PerfSection& operator=(const PerfSection&) = delete;

private:
  const char* mName;
};

} // namespace Lumo
