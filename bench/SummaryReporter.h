#pragma once
// The console table as usual, then a summary of chosen counters per run name:
// ours against the reference on the same work, run in alternating rounds. With
// repetitions each round's value is their median (steadier than the mean on a busy
// machine), taken from the aggregates under --benchmark_report_aggregates_only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace LumoBench {

// The spread of a per-round ratio: its median, lowest and highest.
struct RoundRatio {
  double median = std::nan(""), low = std::nan(""), high = std::nan("");
  int rounds = 0;
};

class SummaryReporter : public benchmark::ConsoleReporter {
public:
  using Summary = std::function<void(const SummaryReporter&)>;
  explicit SummaryReporter(Summary summary) : mSummary(std::move(summary)) {}

  // The benchmarks run in rounds, each round all of them once in their order, so
  // that ours and its twin alternate (ours, twin, ours, twin, ...) and a slow spell
  // of the machine falls on both. Only the first round's table is printed.
  void BeginRound(int round, int rounds) {
    mRound = round;
    mRoundCount = rounds;
  }

  bool ReportContext(const Context& context) override {
    if (mRound > 0)
      return true;
    const bool ok = ConsoleReporter::ReportContext(context);
    std::printf("(the table shows round 1 of %d; the summary takes every round)\n", mRoundCount);
    return ok;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median")
          continue;
        for (const auto& [counter, value] : run.counters)
          Slot(name, counter).assign(1, value.value);
        mHasMedian[name] = true;
      } else if (!run.error_occurred && !mHasMedian[name]) {
        for (const auto& [counter, value] : run.counters)
          Slot(name, counter).push_back(value.value);
      }
    }
    if (mRound == 0)
      ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    if (mRound == 0)
      ConsoleReporter::Finalize();
    mHasMedian.clear();
  }

  void Summarise() const {
    if (mSummary)
      mSummary(*this);
    std::fflush(stdout);
  }

  // The counter of a run name: the median of its rounds' medians; NaN when that run
  // was not measured.
  double Value(const std::string& name, const std::string& counter) const {
    std::vector<double> perRound;
    for (const auto& values : Rounds(name, counter))
      if (!values.empty())
        perRound.push_back(Median(values));
    return perRound.empty() ? std::nan("") : Median(perRound);
  }

  // ours / reference (or reference / ours when lower is better) in each round that
  // measured both, and its spread over the rounds.
  RoundRatio Ratio(const std::string& ours, const std::string& reference, const std::string& counter,
                   bool lowerIsBetter = false) const {
    const auto& a = Rounds(ours, counter);
    const auto& b = Rounds(reference, counter);
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i].empty() || b[i].empty())
        continue;
      const double x = Median(a[i]), y = Median(b[i]);
      const double r = lowerIsBetter ? y / x : x / y;
      if (!std::isnan(r) && !std::isinf(r))
        ratios.push_back(r);
    }
    RoundRatio out;
    if (ratios.empty())
      return out;
    out.median = Median(ratios);
    out.low = *std::min_element(ratios.begin(), ratios.end());
    out.high = *std::max_element(ratios.begin(), ratios.end());
    out.rounds = static_cast<int>(ratios.size());
    return out;
  }

  // One summary row of a pair: both values (scaled), and the median ratio of the
  // rounds with its lowest and highest; "-" for what was not measured.
  void Row(const std::string& label, const std::string& ours, const std::string& reference,
           const std::string& counter, double scale = 1.0, bool lowerIsBetter = false) const {
    const RoundRatio r = Ratio(ours, reference, counter, lowerIsBetter);
    std::printf("%-52s %s %s %s  %s\n", label.c_str(), Cell(Value(ours, counter) * scale, "%10.1f").c_str(),
                Cell(Value(reference, counter) * scale, "%10.1f").c_str(), Cell(r.median, "%10.2f").c_str(),
                std::isnan(r.median) ? "" : Spread(r).c_str());
  }

  static void Header(const char* title, const char* ours, const char* reference) {
    std::printf("\n%-52s %10s %10s %10s  %s\n", title, ours, reference, "ratio", "rounds: lowest-highest");
  }

private:
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? std::nan("") : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  static std::string Cell(double v, const char* format) {
    char text[32];
    if (std::isnan(v) || std::isinf(v))
      std::snprintf(text, sizeof text, "%10s", "-");
    else
      std::snprintf(text, sizeof text, format, v);
    return text;
  }
  static std::string Spread(const RoundRatio& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%d: %.2f-%.2f", r.rounds, r.low, r.high);
    return text;
  }
  std::vector<double>& Slot(const std::string& name, const std::string& counter) {
    auto& rounds = mValues[name][counter];
    if (rounds.size() <= static_cast<size_t>(mRound))
      rounds.resize(static_cast<size_t>(mRound) + 1);
    return rounds[static_cast<size_t>(mRound)];
  }
  const std::vector<std::vector<double>>& Rounds(const std::string& name, const std::string& counter) const {
    static const std::vector<std::vector<double>> none;
    auto it = mValues.find(name);
    if (it == mValues.end())
      return none;
    auto c = it->second.find(counter);
    return c == it->second.end() ? none : c->second;
  }

  Summary mSummary;
  int mRound = 0, mRoundCount = 1;
  // name -> counter -> round -> the values of that round (one per repetition, or
  // the repetitions' median)
  std::map<std::string, std::map<std::string, std::vector<std::vector<double>>>> mValues;
  std::map<std::string, bool> mHasMedian;
};

// The benchmarks the command line asks for in rounds (--rounds=N, 5 by default),
// then the summary.
inline int RunWithSummary(int argc, char** argv, SummaryReporter::Summary summary) {
  int rounds = 5;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 9));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  SummaryReporter reporter(std::move(summary));
  for (int round = 0; round < rounds; ++round) {
    reporter.BeginRound(round, rounds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  reporter.Summarise();
  benchmark::Shutdown();
  return 0;
}

} // namespace LumoBench
