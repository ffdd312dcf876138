/*
 * Supplies the replaceable clocks that the stopwatch and the profiler read, and turns counter
 * differences into milliseconds, so 2500000 ticks at 1000000000 per second give 2.5.
 */
#include "core/debug/PerfTimer.h"

#include <ctime>

#include "core/debug/PerfProfiler.h"

namespace Lumo {

namespace {
int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
int64_t MonotonicFrequency() { return 1000000000; }
uint64_t MonotonicCycles() { return static_cast<uint64_t>(MonotonicNs()); }

// Fills in missing clocks, so callers need no null test; a counter replaced alone is still taken
// as nanoseconds.
PerfClocks Complete(const PerfClocks& c) {
  PerfClocks out = c;
  if (!out.counter)
    out.counter = &MonotonicNs;
  if (!out.frequency)
    out.frequency = &MonotonicFrequency;
  if (!out.cycles)
    out.cycles = &MonotonicCycles;
  return out;
}

PerfClocks gClocks = Complete(PerfClocks{});
} // namespace

PerfTimer gPerfTimer;

void SetPerfClocks(const PerfClocks& clocks) {
  gClocks = Complete(clocks);
  // The stored speed was measured with the old clocks.
  PerfProfiler::ForgetCpuSpeed();
}

const PerfClocks& GetPerfClocks() { return gClocks; }

void PerfTimer::Start() {
  mRunning = true;
  mStart = gClocks.counter();
}

void PerfTimer::Stop() {
  // A second Stop keeps the duration of the first.
  if (!mRunning)
    return;
  int64_t f = gClocks.frequency();
  mDuration = f > 0 ? static_cast<double>(gClocks.counter() - mStart) * 1000.0 / f : 0.0;
  mRunning = false;
}

double PerfTimer::GetDuration() {
  if (mRunning) {
    int64_t f = gClocks.frequency();
    mDuration = f > 0 ? static_cast<double>(gClocks.counter() - mStart) * 1000.0 / f : 0.0;
  }
  return mDuration;
}

} // namespace Lumo
