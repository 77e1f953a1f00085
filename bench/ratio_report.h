// A console reporter that ends with a table of our time against the peer library's for
// the same work, and against a memcpy of the same output bytes. Benchmarks name their
// rows as {ours, peer, floor} benchmark names (function/args, no "real_time" suffix);
// with repetitions the median is taken, else the single run. The cpu column counts the
// calling thread only: for threaded runs the real-time ratio is the one to read.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioRow {
  std::string ours;
  std::string peer;
  std::string floor;  // may be empty
};

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<RatioRow> rows) : rows_(std::move(rows)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
      Time& t = times_[key];
      if (median || !t.median) t = Time{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), median};
    }
  }

  void Finalize() override {
    benchmark::ConsoleReporter::Finalize();
    std::printf("\n%-28s %10s %10s %8s %8s %10s %8s\n", "ours vs peer (ms, median)", "ours", "peer", "real", "cpu",
                "memcpy", "/memcpy");
    for (const RatioRow& row : rows_) {
      const auto ours = times_.find(row.ours), peer = times_.find(row.peer);
      if (ours == times_.end() || peer == times_.end()) continue;
      const auto floor = row.floor.empty() ? times_.end() : times_.find(row.floor);
      const double floorMs = floor != times_.end() ? floor->second.real : 0.0;
      std::printf("%-28s %10.2f %10.2f %8.2f %8.2f", row.ours.c_str(), ours->second.real, peer->second.real,
                  ours->second.real / peer->second.real, ours->second.cpu / peer->second.cpu);
      if (floorMs > 0) {
        std::printf(" %10.2f %8.2f\n", floorMs, ours->second.real / floorMs);
      } else {
        std::printf(" %10s %8s\n", "-", "-");
      }
    }
  }

 private:
  struct Time {
    double real = 0, cpu = 0;
    bool median = false;
  };
  std::vector<RatioRow> rows_;
  std::map<std::string, Time> times_;
};

inline double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The counters RunInterleaved sets for the two sides' median times.
struct InterleavedNames {
  const char* ours = "ours_ms";
  const char* peer = "peer_ms";
};

// Runs `ours` and then `peer` in every iteration (A B A B), so a change of load on the
// machine moves both sides of a pair, and sets the counters named by `names` and "ratio"
// to the medians of their times and of the pairs' own ratios. `ready`, called before each
// of them outside the timing, restores what a run changed.
template <class Ours, class Peer, class Ready = void (*)()>
void RunInterleaved(benchmark::State& state, Ours ours, Peer peer, Ready ready = [] {}, InterleavedNames names = {}) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  auto timed = [&](auto& run) {
    state.PauseTiming();
    ready();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    run();
    return ms(Clock::now() - t0);
  };
  std::vector<double> oursMs, peerMs, ratios;
  for (auto _ : state) {
    oursMs.push_back(timed(ours));
    peerMs.push_back(timed(peer));
    ratios.push_back(oursMs.back() / peerMs.back());
  }
  state.counters[names.ours] = MedianOf(oursMs);
  state.counters[names.peer] = MedianOf(peerMs);
  state.counters["ratio"] = MedianOf(ratios);
}

// Runs the registered benchmarks with the ratio table at the end.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioRow> rows) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(rows));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
