// The kept helpers that share a job's bands with its caller: every band runs once and has
// ended when the caller goes on, a failing band fails the job, and callers on several threads
// at once each get all of their own bands.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "saving/band_helpers.h"

namespace lumavist::saving {
namespace {

struct Runs {
  std::vector<std::atomic<int>> counts;
  std::atomic<int> ended{0};
  explicit Runs(std::size_t bands) : counts(bands) {}
};

// Bands that take a moment each, so helpers and the caller overlap and a caller that went on
// early would find bands not yet ended.
bool SlowBand(Runs& runs, std::size_t b) {
  if (b >= runs.counts.size()) return false;
  runs.counts[b].fetch_add(1);
  std::this_thread::sleep_for(std::chrono::microseconds(300));
  runs.ended.fetch_add(1);
  return true;
}

TEST(BandHelpers, EveryBandRunsOnceAndHasEndedWhenTheCallerGoesOn) {
  const struct {
    std::size_t bands;
    unsigned helpers;
  } cases[] = {{0, 3}, {1, 3}, {2, 0}, {5, 1}, {40, 3}, {40, 9}};
  for (const auto& c : cases) {
    for (int round = 0; round < 3; ++round) {
      Runs runs(c.bands);
      std::mutex threadsMutex;
      std::set<std::thread::id> threads;
      ASSERT_TRUE(RunBands(c.bands, c.helpers, [&](std::size_t b) {
        {
          std::lock_guard lock(threadsMutex);
          threads.insert(std::this_thread::get_id());
        }
        return SlowBand(runs, b);
      })) << c.bands << " bands";
      EXPECT_EQ(runs.ended.load(), static_cast<int>(c.bands)) << c.bands << " bands, round " << round;
      for (std::size_t b = 0; b < c.bands; ++b) EXPECT_EQ(runs.counts[b].load(), 1) << "band " << b << " of " << c.bands;
      EXPECT_LE(threads.size(), std::min<std::size_t>(1 + std::min(c.helpers, kMaxBandHelpers), c.bands));
    }
  }
}

// Helpers woken by a caller on a busy machine were put on the caller's processor, and the job
// went at one thread's pace: no band of a helper runs on the processor the caller is held to.
TEST(BandHelpers, HelpersKeepOffTheCallersProcessor) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "one processor: no helper is offered a job";
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &mine)) ++cpu;
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const auto caller = std::this_thread::get_id();
    for (int job = 0; job < 20; ++job) {
      Runs runs(24);
      std::atomic<int> byHelpers{0}, onCallers{0};
      bool helpersCame = true, callerWaited = false;
      ASSERT_TRUE(RunBands(24, 3, [&](std::size_t b) {
        if (std::this_thread::get_id() != caller) {
          byHelpers.fetch_add(1);
          if (sched_getcpu() == cpu) onCallers.fetch_add(1);
        } else if (job == 0 && !callerWaited) {
          callerWaited = true;
          // Helpers there are: the first job's caller holds its band until one has taken a band.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (byHelpers.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
          helpersCame = byHelpers.load() > 0;
        }
        return SlowBand(runs, b);
      }));
      EXPECT_TRUE(helpersCame) << "no helper took a band within 20 s";
      EXPECT_EQ(onCallers.load(), 0) << "job " << job << ": " << byHelpers.load() << " bands by helpers";
    }
  }).join();
}

TEST(BandHelpers, AFailingBandFailsTheJobAndLaterBandsAreSkipped) {
  constexpr std::size_t kBands = 2000;
  Runs runs(kBands);
  EXPECT_FALSE(RunBands(kBands, 3, [&](std::size_t b) { return b != 3 && SlowBand(runs, b); }));
  EXPECT_LT(runs.ended.load(), static_cast<int>(kBands) - 1);
  // The helpers serve the next job as before.
  Runs again(20);
  EXPECT_TRUE(RunBands(20, 3, [&](std::size_t b) { return SlowBand(again, b); }));
  EXPECT_EQ(again.ended.load(), 20);
}

TEST(BandHelpers, CallersOnSeveralThreadsEachGetAllTheirBands) {
  constexpr int kCallers = 4, kJobs = 15;
  constexpr std::size_t kBands = 12;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t) {
    callers.emplace_back([&] {
      for (int j = 0; j < kJobs; ++j) {
        Runs runs(kBands);
        const bool ok = RunBands(kBands, 3, [&](std::size_t b) { return SlowBand(runs, b); });
        bool once = true;
        for (auto& c : runs.counts) once = once && c.load() == 1;
        if (!ok || runs.ended.load() != static_cast<int>(kBands) || !once) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace lumavist::saving
