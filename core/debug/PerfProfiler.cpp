/*
 * Collects timestamped start and end events between Begin and End, then folds them into per-name
 * totals that GetResults prints. Marking a section only appends to a list, so the map lookups wait
 * until End and do not weigh on the measured code. The millisecond figures are set by End, so
 * results are read after it; the next Begin clears the sections. Everything lives in one shared
 * state without locks.
 */
#include "core/debug/PerfProfiler.h"

#include "core/Common.h"
#include "core/debug/PerfTimer.h"

namespace Lumo {

namespace {
struct Event {
  const char* name;
  uint64_t cycles;
  bool start;
};

struct ProfilerState {
  std::vector<Event> events;
  std::map<std::string, PerfProfiler::Section> sections;
  bool profiling = false;
  uint64_t startCycles = 0;
  uint64_t bookkeeping = 0;
  double totalMs = 0;
  uint64_t cpuSpeed = 0; // 0: not measured yet
};

ProfilerState& State() {
  static ProfilerState s;
  return s;
}
} // namespace

// Spins for a hundredth of a second and multiplies by 100: 10000000 cycles in that time give
// 1000000000 per second. A counter put in by SetPerfClocks must advance between reads, or the loop
// does not end.
uint64_t PerfProfiler::GetCpuSpeed() {
  ProfilerState& s = State();
  if (s.cpuSpeed != 0)
    return s.cpuSpeed;
  // Raising the thread's priority needs privileges here, so the 10 ms are measured
  // at the priority the thread has.
  const PerfClocks& c = GetPerfClocks();
  int64_t f = c.frequency();
  int64_t speed = 0;
  if (f > 0) {
    int64_t target = c.counter() + f / 100;
    uint64_t before = c.cycles();
    while (c.counter() < target) {
    }
    uint64_t after = c.cycles();
    speed = static_cast<int64_t>((after - before) * 100);
  }
  // Never 0, because End divides by it and 0 stands for not measured.
  s.cpuSpeed = speed > 0 ? static_cast<uint64_t>(speed) : 1;
  return s.cpuSpeed;
}

void PerfProfiler::ForgetCpuSpeed() { State().cpuSpeed = 0; }

void PerfProfiler::Begin() {
  ProfilerState& s = State();
  s.sections.clear();
  s.events.clear();
  s.bookkeeping = 0;
  s.profiling = true;
  // Read last, so that clearing the old data is not timed.
  s.startCycles = GetPerfClocks().cycles();
}

void PerfProfiler::End() {
  ProfilerState& s = State();
  uint64_t end = GetPerfClocks().cycles();
  ProcessEvents();
  s.profiling = false;
  // The first call may spin for 10 ms, which falls after the end time was taken.
  double speed = static_cast<double>(GetCpuSpeed());
  s.totalMs = static_cast<double>(static_cast<int64_t>(end - s.bookkeeping - s.startCycles)) * 1000.0 / speed;
  for (auto& [name, sec] : s.sections) {
    sec.mTotalMs = static_cast<double>(sec.mTotalCycles) * 1000.0 / speed;
    sec.mLongestMs = static_cast<double>(sec.mLongestCycles) * 1000.0 / speed;
  }
}

bool PerfProfiler::IsRunning() { return State().profiling; }

void PerfProfiler::StartSection(const char* name) {
  ProfilerState& s = State();
  if (s.profiling && name)
    s.events.push_back(Event{name, GetPerfClocks().cycles(), true});
}

void PerfProfiler::EndSection(const char* name) {
  ProfilerState& s = State();
  if (s.profiling && name)
    s.events.push_back(Event{name, GetPerfClocks().cycles(), false});
}

// Only the outermost call of a name is timed, so recursion is not counted twice: starts at 100 and
// 150 with ends at 180 and 300 give 2 calls and 200 cycles.
void PerfProfiler::ProcessEvents() {
  ProfilerState& s = State();
  uint64_t began = GetPerfClocks().cycles();
  for (const Event& e : s.events) {
    if (e.start) {
      Section& sec = s.sections[e.name];
      ++sec.mCalls;
      if (sec.mDepth == 0)
        sec.mStartCycles = e.cycles;
      ++sec.mDepth;
    } else {
      auto it = s.sections.find(e.name);
      // An end without a start, as from a scope entered before Begin, is dropped to keep the depth
      // from going negative.
      if (it == s.sections.end() || it->second.mDepth == 0)
        continue;
      Section& sec = it->second;
      if (--sec.mDepth == 0) {
        uint64_t d = e.cycles - sec.mStartCycles;
        sec.mTotalCycles += d;
        if (d > sec.mLongestCycles)
          sec.mLongestCycles = d;
      }
    }
  }
  s.events.clear();
  s.bookkeeping += GetPerfClocks().cycles() - began;
}

std::string PerfProfiler::GetResults() {
  ProfilerState& s = State();
  std::string out = StrFormat("Total Time: %.2f\n", s.totalMs);
  for (const auto& [name, sec] : s.sections) {
    // Sections nested in one another each count the shared time, so the shares can add up to more
    // than 100.
    double share = s.totalMs > 0 ? sec.mTotalMs * 100.0 / s.totalMs : 0.0;
    double avg = sec.mCalls > 0 ? sec.mTotalMs / sec.mCalls : 0.0;
    out += StrFormat("%s (%d calls, %%%.2f time): %.2f (%.2f avg, %.2f longest)\n", name.c_str(),
                     sec.mCalls, share, sec.mTotalMs, avg, sec.mLongestMs);
  }
  return out;
}

double PerfProfiler::GetTotalMs() { return State().totalMs; }

const std::map<std::string, PerfProfiler::Section>& PerfProfiler::GetSections() {
  return State().sections;
}

} // namespace Lumo
