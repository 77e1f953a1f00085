// Pairs of runs of two jobs doing the same work (ours and a peer library's), for telling
// two sides apart on a machine shared with other work. Within a pair the order alternates
// (ours first, then the peer first), so what one side leaves behind (pool threads still
// spinning, dirty cache lines) lands on both. Every run records its wall time, the
// process's processor time over all its threads (both sides' pool workers included) and
// its minor page faults (fresh memory touched). The summary holds the quartiles of each,
// of the pairs' ratios, a bootstrap interval of the median ratio and the verdict: told
// apart only when that interval leaves 1.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct RunCost {
  double wallMs = 0;
  double cpuMs = 0;  // user + system time of every thread of the process
  double faults = 0;  // minor page faults
};

inline double CpuMs(const rusage& u) {
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

template <class Job>
RunCost MeasureRun(Job& job) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = std::chrono::steady_clock::now();
  job();
  const auto t1 = std::chrono::steady_clock::now();
  getrusage(RUSAGE_SELF, &after);
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), CpuMs(after) - CpuMs(before),
          static_cast<double>(after.ru_minflt - before.ru_minflt)};
}

struct Quartiles {
  double q1 = 0, median = 0, q3 = 0;
};

// Quartiles by linear interpolation between order statistics.
inline Quartiles QuartilesOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const auto at = [&v](double q) {
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
  };
  return {at(0.25), at(0.5), at(0.75)};
}

// 95% percentile bootstrap interval of the median of `v` (fixed seed: reruns of the same
// numbers give the same interval).
inline std::pair<double, double> MedianInterval(const std::vector<double>& v, int resamples = 2000) {
  if (v.empty()) return {0, 0};
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
  std::vector<double> medians, sample(v.size());
  medians.reserve(static_cast<std::size_t>(resamples));
  for (int r = 0; r < resamples; ++r) {
    for (double& s : sample) s = v[pick(rng)];
    medians.push_back(QuartilesOf(sample).median);
  }
  std::sort(medians.begin(), medians.end());
  const auto index = [&](double q) { return medians[static_cast<std::size_t>(q * (medians.size() - 1))]; };
  return {index(0.025), index(0.975)};
}

inline double LoadAverage1() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct PairSummary {
  int pairs = 0;
  Quartiles oursMs, peerMs;        // wall time per run
  Quartiles oursCpuMs, peerCpuMs;  // processor time per run, all threads
  Quartiles ratio;                 // ours / peer wall time, pair by pair
  Quartiles cpuRatio;              // the same for processor time
  std::pair<double, double> ratioInterval;  // bootstrap 95% of the median ratio
  int oursFaster = 0;                       // pairs where ours took less wall time
  double oursFaults = 0, peerFaults = 0;    // median minor faults per run
  double loadBefore = 0, loadAfter = 0;     // one-minute load average

  const char* Verdict() const {
    if (ratioInterval.second < 1.0) return "ours faster";
    if (ratioInterval.first > 1.0) return "ours slower";
    return "within noise";
  }
};

// `pairs` pairs of runs of `ours` and `peer` in alternating order, `ready` called before
// every run outside the timing, and `gap` of sleep before every run (0: back to back,
// so the machine's threads of one side may still be awake for the other).
template <class Ours, class Peer, class Ready>
PairSummary RunPairs(int pairs, Ours ours, Peer peer, Ready ready, std::chrono::microseconds gap) {
  PairSummary s;
  s.pairs = pairs;
  s.loadBefore = LoadAverage1();
  std::vector<double> oursMs, peerMs, oursCpu, peerCpu, ratios, cpuRatios, oursFaults, peerFaults;
  auto run = [&](auto& job) {
    ready();
    if (gap.count() > 0) std::this_thread::sleep_for(gap);
    return MeasureRun(job);
  };
  for (int i = 0; i < pairs; ++i) {
    RunCost a, b;
    if (i % 2 == 0) {
      a = run(ours);
      b = run(peer);
    } else {
      b = run(peer);
      a = run(ours);
    }
    oursMs.push_back(a.wallMs), peerMs.push_back(b.wallMs);
    oursCpu.push_back(a.cpuMs), peerCpu.push_back(b.cpuMs);
    oursFaults.push_back(a.faults), peerFaults.push_back(b.faults);
    ratios.push_back(a.wallMs / b.wallMs);
    cpuRatios.push_back(b.cpuMs > 0 ? a.cpuMs / b.cpuMs : 0);
    if (a.wallMs < b.wallMs) ++s.oursFaster;
  }
  s.oursMs = QuartilesOf(oursMs), s.peerMs = QuartilesOf(peerMs);
  s.oursCpuMs = QuartilesOf(oursCpu), s.peerCpuMs = QuartilesOf(peerCpu);
  s.ratio = QuartilesOf(ratios), s.cpuRatio = QuartilesOf(cpuRatios);
  s.ratioInterval = MedianInterval(ratios);
  s.oursFaults = QuartilesOf(oursFaults).median, s.peerFaults = QuartilesOf(peerFaults).median;
  s.loadAfter = LoadAverage1();
  return s;
}

inline void PrintPairHeader() {
  std::printf("\n%-22s %5s %-19s %-19s %-18s %-13s %-15s %-15s %7s %7s %-11s %s\n", "row", "pairs",
              "ours ms q1/med/q3", "peer ms q1/med/q3", "ratio q1/med/q3", "ratio 95%", "ours cpu ms",
              "peer cpu ms", "faults", "faster", "load", "verdict");
}

// One line: wall quartiles, ratio quartiles and interval, median processor time per run
// of each side (with its ratio to the side's wall time: the threads busy on average),
// median faults per run (ours/peer), pairs ours won, load before and after.
inline void PrintPairLine(const std::string& row, const PairSummary& s) {
  char ours[32], peer[32], ratio[32], interval[32], oursCpu[32], peerCpu[32], faults[24], faster[16], load[24];
  std::snprintf(ours, sizeof ours, "%.2f/%.2f/%.2f", s.oursMs.q1, s.oursMs.median, s.oursMs.q3);
  std::snprintf(peer, sizeof peer, "%.2f/%.2f/%.2f", s.peerMs.q1, s.peerMs.median, s.peerMs.q3);
  std::snprintf(ratio, sizeof ratio, "%.2f/%.2f/%.2f", s.ratio.q1, s.ratio.median, s.ratio.q3);
  std::snprintf(interval, sizeof interval, "%.2f-%.2f", s.ratioInterval.first, s.ratioInterval.second);
  std::snprintf(oursCpu, sizeof oursCpu, "%.1f (x%.1f)", s.oursCpuMs.median,
                s.oursMs.median > 0 ? s.oursCpuMs.median / s.oursMs.median : 0);
  std::snprintf(peerCpu, sizeof peerCpu, "%.1f (x%.1f)", s.peerCpuMs.median,
                s.peerMs.median > 0 ? s.peerCpuMs.median / s.peerMs.median : 0);
  std::snprintf(faults, sizeof faults, "%.0f/%.0f", s.oursFaults, s.peerFaults);
  std::snprintf(faster, sizeof faster, "%d/%d", s.oursFaster, s.pairs);
  std::snprintf(load, sizeof load, "%.1f-%.1f", s.loadBefore, s.loadAfter);
  std::printf("%-22s %5d %-19s %-19s %-18s %-13s %-15s %-15s %7s %7s %-11s %s\n", row.c_str(), s.pairs, ours, peer,
              ratio, interval, oursCpu, peerCpu, faults, faster, load, s.Verdict());
  std::fflush(stdout);
}

}  // namespace bench
