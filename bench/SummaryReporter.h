#pragma once
// The console table as usual, then a summary of chosen counters per run name:
// ours against the reference on the same work. With repetitions each value is
// their median (steadier than the mean on a busy machine), taken from the
// aggregates under --benchmark_report_aggregates_only.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace LumoBench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
  using Summary = std::function<void(const SummaryReporter&)>;
  explicit SummaryReporter(Summary summary) : mSummary(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median")
          continue;
        for (const auto& [counter, value] : run.counters)
          mMedians[name][counter] = value.value;
      } else if (!run.error_occurred) {
        for (const auto& [counter, value] : run.counters)
          mValues[name][counter].push_back(value.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (mSummary)
      mSummary(*this);
    std::fflush(stdout);
  }

  // The counter of a run name, NaN when that run was not measured.
  double Value(const std::string& name, const std::string& counter) const {
    if (auto it = mMedians.find(name); it != mMedians.end())
      if (auto c = it->second.find(counter); c != it->second.end())
        return c->second;
    if (auto it = mValues.find(name); it != mValues.end())
      if (auto c = it->second.find(counter); c != it->second.end() && !c->second.empty()) {
        std::vector<double> v = c->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
      }
    return std::nan("");
  }

  // One summary row: the two values and ours / reference (or reference / ours
  // when lower is better); "-" for what was not measured.
  static void Row(const std::string& label, double ours, double reference,
                  bool lowerIsBetter = false) {
    auto cell = [](double v, const char* format) {
      char text[32];
      if (std::isnan(v) || std::isinf(v))
        std::snprintf(text, sizeof text, "%10s", "-");
      else
        std::snprintf(text, sizeof text, format, v);
      return std::string(text);
    };
    const double ratio = lowerIsBetter ? reference / ours : ours / reference;
    std::printf("%-52s %s %s %s\n", label.c_str(), cell(ours, "%10.1f").c_str(),
                cell(reference, "%10.1f").c_str(), cell(ratio, "%10.2f").c_str());
  }

  static void Header(const char* title, const char* ours, const char* reference) {
    std::printf("\n%-52s %10s %10s %10s\n", title, ours, reference, "ratio");
  }

private:
  Summary mSummary;
  std::map<std::string, std::map<std::string, double>> mMedians;
  std::map<std::string, std::map<std::string, std::vector<double>>> mValues;
};

// The benchmarks the command line asks for, then the summary.
inline int RunWithSummary(int argc, char** argv, SummaryReporter::Summary summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  SummaryReporter reporter(std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

} // namespace LumoBench
