#pragma once

// The console report of a benchmark program, and how one benchmark stands to
// another measured in the same run: the median real time of each over the
// repetitions, their spread (the fastest and the slowest repetition) and the
// ratio of the two medians. One run is one busy moment of a shared machine;
// the medians of many repetitions are what the ratios compare.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kestro_bench {

// Ten repetitions unless the command line asks for another number, and only
// their aggregates on the console. Pass the result's data and size - 1 to
// benchmark::Initialize.
inline std::vector<char *> WithDefaultRepetitions(int argc, char **argv) {
  static char repetitions[] = "--benchmark_repetitions=10";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  std::vector<char *> args(argv, argv + argc);
  // The program's own arguments come later, so they win.
  args.insert(args.begin() + 1, {repetitions, aggregates});
  args.push_back(nullptr);
  return args;
}

// Adds the fastest and the slowest repetition to the aggregates of b.
inline void WithSpread(benchmark::internal::Benchmark *b) {
  b->ComputeStatistics("min",
                       [](const std::vector<double> &v) {
                         return *std::min_element(v.begin(), v.end());
                       })
      ->ComputeStatistics("max", [](const std::vector<double> &v) {
        return *std::max_element(v.begin(), v.end());
      });
}

// One line of a table: an operation, its floor (full benchmark names, with
// arguments and options as the report shows them), and the ratio wanted (none
// when not above 0).
struct RatioRow {
  std::string label;
  std::string operation;
  std::string floor;
  double target;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      Times &times = times_[run.run_name.str()];
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration) {
        times.single = seconds;
      } else if (run.aggregate_name == "median") {
        times.median = seconds;
      } else if (run.aggregate_name == "min") {
        times.min = seconds;
      } else if (run.aggregate_name == "max") {
        times.max = seconds;
      }
    }
  }

  // "<label>: <ratio of the medians>" and both times.
  void PrintRatio(const char *label, const std::string &measured, const std::string &floor) const {
    const Times *m = Find(measured);
    const Times *f = Find(floor);
    if (!m || !f) {
      std::printf("%s: run %s and %s together\n", label, measured.c_str(), floor.c_str());
      return;
    }
    std::printf("%s: %.2f (%s over %s microseconds)\n", label, m->Median() / f->Median(),
                m->Text().c_str(), f->Text().c_str());
  }

  void PrintTable(const std::vector<RatioRow> &rows) const {
    std::printf("\nMedians over the repetitions, [fastest, slowest] repetition, in microseconds:\n");
    std::printf("%-42s %26s %26s %8s %8s\n", "operation", "library", "floor", "ratio", "target");
    for (const RatioRow &row : rows) {
      const Times *done = Find(row.operation);
      const Times *floor = Find(row.floor);
      if (!done || !floor) {
        std::printf("%-42s (run %s and %s together)\n", row.label.c_str(), row.operation.c_str(),
                    row.floor.c_str());
        continue;
      }
      const double ratio = done->Median() / floor->Median();
      char target[32] = "-";
      if (row.target > 0) std::snprintf(target, sizeof target, "%.2fx", row.target);
      std::printf("%-42s %26s %26s %7.2fx %8s%s\n", row.label.c_str(), done->Text().c_str(),
                  floor->Text().c_str(), ratio, target,
                  row.target > 0 && ratio > row.target ? "  missed" : "");
    }
  }

 private:
  struct Times {
    double single = 0;  // the last repetition, when there are no aggregates
    double median = -1;
    double min = -1;
    double max = -1;

    bool HasMedian() const { return median >= 0; }
    double Median() const { return HasMedian() ? median : single; }
    std::string Text() const {
      char text[64];
      if (HasMedian() && min >= 0 && max >= 0) {
        std::snprintf(text, sizeof text, "%.2f [%.2f, %.2f]", median * 1e6, min * 1e6, max * 1e6);
      } else {
        std::snprintf(text, sizeof text, "%.2f (%s)", Median() * 1e6,
                      HasMedian() ? "median" : "one run");
      }
      return text;
    }
  };

  const Times *Find(const std::string &name) const {
    const auto found = times_.find(name);
    if (found == times_.end() || found->second.Median() <= 0) return nullptr;
    return &found->second;
  }

  std::map<std::string, Times> times_;
};

}  // namespace kestro_bench
