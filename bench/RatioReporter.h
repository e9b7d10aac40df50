#pragma once

// The console report, keeping each benchmark's real time per iteration (the
// median with --benchmark_repetitions), so that a program can print how one
// benchmark stands to another measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestro_bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const std::string base = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[base] = run.GetAdjustedRealTime();
        medians_.insert(base);
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(base)) {
        times_[base] = run.GetAdjustedRealTime();
      }
    }
  }
  // "<label>: <ratio>" of the two benchmarks' times (their full names, with
  // arguments and options as the report shows them).
  void PrintRatio(const char *label, const std::string &measured, const std::string &floor) const {
    auto m = times_.find(measured);
    auto f = times_.find(floor);
    if (m == times_.end() || f == times_.end() || f->second <= 0) {
      std::printf("%s: run %s and %s together\n", label, measured.c_str(), floor.c_str());
      return;
    }
    std::printf("%s: %.2f\n", label, m->second / f->second);
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace kestro_bench
