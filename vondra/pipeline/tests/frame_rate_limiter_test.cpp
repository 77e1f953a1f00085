#include "pipeline/frame_rate_limiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace vondra {
namespace {

// Offers a frame every `stepsMs` (cycled) for `count` frames; returns the decisions.
std::vector<bool> RunFrames(FrameRateLimiter& limiter, platform::VirtualClock& clock, const std::vector<std::uint32_t>& steps,
                      int count) {
  std::vector<bool> decisions;
  for (int i = 0; i < count; ++i) {
    decisions.push_back(limiter.Accept());
    clock.Advance(steps[i % steps.size()]);
  }
  return decisions;
}

int Passed(const std::vector<bool>& decisions) {
  int n = 0;
  for (bool d : decisions) n += d ? 1 : 0;
  return n;
}

TEST(FrameRateLimiter, RateZeroPassesAndRecordsEveryFrame) {
  platform::VirtualClock clock(5000);
  FrameRateLimiter limiter(&clock);
  const auto decisions = RunFrames(limiter, clock, {33}, 50);
  EXPECT_EQ(Passed(decisions), 50);
  EXPECT_EQ(limiter.Offered(), 50u);
  EXPECT_EQ(limiter.Passed(), 50u);
  EXPECT_EQ(limiter.StartMs(), 5000u);
}

TEST(FrameRateLimiter, OffersWithin100MsMergeIntoTheNewestSample) {
  FrameRateLimiter limiter;
  limiter.RecordOffered(1000);
  limiter.RecordOffered(1050);
  limiter.RecordOffered(1099);
  EXPECT_EQ(limiter.SampleCount(), 1u);
  EXPECT_EQ(limiter.Offered(), 3u);
  EXPECT_EQ(limiter.SampleAt(0), (FrameRateLimiter::Sample{1000, 1, 0}));
  limiter.RecordOffered(1100);
  ASSERT_EQ(limiter.SampleCount(), 2u);
  EXPECT_EQ(limiter.SampleAt(1), (FrameRateLimiter::Sample{1100, 4, 0}));
  // The ring keeps the 11 newest samples.
  for (std::uint32_t t = 1200; t <= 3000; t += 100) limiter.RecordOffered(t);
  EXPECT_EQ(limiter.SampleCount(), 11u);
  EXPECT_EQ(limiter.SampleAt(0).time, 2000u);
  EXPECT_EQ(limiter.SampleAt(10).time, 3000u);
}

TEST(FrameRateLimiter, WindowStartsAtNewestSampleASecondOldElseAtTheOldest) {
  FrameRateLimiter limiter;
  for (std::uint32_t t : {1000u, 1400u, 1800u, 2200u}) limiter.RecordOffered(t);
  // At 2500, 1400 is the newest sample at least a second old.
  EXPECT_EQ(limiter.FindWindowStart(2500).time, 1400u);
  // At 2300 only the oldest is a second old; it starts the window as the fallback.
  EXPECT_EQ(limiter.FindWindowStart(2300).time, 1000u);
  // At 2850, 1800 is the newest sample at least a second old.
  EXPECT_EQ(limiter.FindWindowStart(2850).time, 1800u);
}

// Ten frames per second at rate 10, worked by hand: the first offer is refused (its own
// sample is the whole window, 0 < 0 fails), the following ones pass while the window
// starts at the first sample, and at 2100 ms the window moves to the 1100 ms sample with
// ten frames passed since: 10 x 1000 equals 10 x 1000 and does not pass.
TEST(FrameRateLimiter, HandWorkedSequenceAtTheRate) {
  platform::VirtualClock clock(1000);
  FrameRateLimiter limiter(&clock);
  limiter.SetRate(10);
  const auto decisions = RunFrames(limiter, clock, {100}, 13);
  const std::vector<bool> expected{false, true, true, true, true, true, true,
                                   true,  true, true, true, false, true};
  EXPECT_EQ(decisions, expected);
}

TEST(FrameRateLimiter, ThirtyFramesPerSecondAtRateTenPassAboutOneInThree) {
  platform::VirtualClock clock(1000);
  FrameRateLimiter limiter(&clock);
  limiter.SetRate(10);
  const auto decisions = RunFrames(limiter, clock, {33, 33, 34}, 600);  // 20 s
  EXPECT_GE(Passed(decisions), 190);
  EXPECT_LE(Passed(decisions), 202);
}

// The same frame times started just before the millisecond counter wraps give the
// same decisions as started far from it.
TEST(FrameRateLimiter, DecisionsSurviveThe32BitWrap) {
  const std::vector<std::uint32_t> steps{33, 33, 34, 17, 150, 33};
  for (std::uint32_t rate : {5u, 10u, 25u}) {
    platform::VirtualClock plainClock(1000);
    FrameRateLimiter plain(&plainClock);
    plain.SetRate(rate);
    platform::VirtualClock wrapClock(0x100000000ull - 2500);
    FrameRateLimiter wrapping(&wrapClock);
    wrapping.SetRate(rate);
    const auto expected = RunFrames(plain, plainClock, steps, 400);
    const auto decisions = RunFrames(wrapping, wrapClock, steps, 400);
    EXPECT_LT(wrapClock.TickCount(), 100000u) << "the run must cross the wrap";
    EXPECT_EQ(decisions, expected) << "rate " << rate;
    EXPECT_EQ(wrapping.Passed(), plain.Passed());
  }
}

TEST(FrameRateLimiter, FirstAcceptAfterResetIsRefusedTheNextPasses) {
  platform::VirtualClock clock(7000);
  FrameRateLimiter limiter(&clock);
  limiter.SetRate(30);
  RunFrames(limiter, clock, {10}, 40);
  limiter.Reset();
  EXPECT_EQ(limiter.SampleCount(), 0u);
  EXPECT_EQ(limiter.Offered(), 0u);
  EXPECT_EQ(limiter.Rate(), 30u) << "rate survives a reset";
  EXPECT_FALSE(limiter.Accept());
  clock.Advance(1);
  EXPECT_TRUE(limiter.Accept());
  EXPECT_EQ(limiter.SampleCount(), 1u) << "merged into the first sample";
}

TEST(FrameRateLimiter, BypassAndExemptPass) {
  platform::VirtualClock clock(1000);
  FrameRateLimiter limiter(&clock);
  limiter.SetRate(1);
  limiter.SetBypass(true);
  EXPECT_EQ(Passed(RunFrames(limiter, clock, {10}, 30)), 30);
  limiter.SetBypass(false);
  limiter.RecordOffered(clock.TickCount());
  EXPECT_FALSE(limiter.Check(false, clock.TickCount()));
  EXPECT_TRUE(limiter.Check(true, clock.TickCount()));
}

// A high rate over a few milliseconds makes rate x elapsed exceed 32 bits; the decision
// must not wrap into a refusal.
TEST(FrameRateLimiter, LargeRateTimesElapsedDoesNotWrap) {
  FrameRateLimiter limiter;
  limiter.SetRate(0x80000000u);
  limiter.RecordOffered(1000);
  EXPECT_TRUE(limiter.Check(false, 1002));
}

}  // namespace
}  // namespace vondra
