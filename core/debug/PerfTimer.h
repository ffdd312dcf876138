#pragma once
// A high-resolution stopwatch, and the clocks behind it and behind the profiler.
// The performance counter is the monotonic clock in nanoseconds; the "cycle counter"
// of the profiler is the same clock unless a test puts other clocks in.

#include <cstdint>

namespace Lumo {

struct PerfClocks {
  int64_t (*counter)() = nullptr;   // performance counter
  int64_t (*frequency)() = nullptr; // its ticks per second; 0 when there is none
  uint64_t (*cycles)() = nullptr;   // cycle counter of the profiler
};
// The clocks in use; SetPerfClocks(PerfClocks{}) puts the monotonic clock back. A
// change also forgets the measured CPU speed.
void SetPerfClocks(const PerfClocks& clocks);
const PerfClocks& GetPerfClocks();

class PerfTimer {
public:
  void Start();
  void Stop();
  // While running, the time up to now (the timer goes on); else the stored duration.
  double GetDuration();
  bool IsRunning() const { return mRunning; }

private:
  int64_t mStart = 0;
  double mDuration = 0;
  bool mRunning = false;
};

// The process-wide stopwatch of the frame-rate overlay.
extern PerfTimer gPerfTimer;

} // namespace Lumo
