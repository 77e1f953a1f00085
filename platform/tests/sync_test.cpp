#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "testsupport/wait.h"

using namespace platform;

namespace {
// Runs `fn` on a thread; the test advances virtual time until it finishes.
template <typename Fn>
void AdvanceUntilDone(VirtualClock& clock, std::atomic<bool>& done, Fn&& check) {
  for (int i = 0; i < 10000 && !done; ++i) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  check();
}
}  // namespace

TEST(VirtualClock, SleepMovesTimeInstantlyAndTickWraps) {
  VirtualClock clock(0xFFFFFFFFull - 5);
  ScopedClock use(clock);
  const std::uint32_t before = GetTickCount();
  SleepMs(2000);
  EXPECT_EQ(GetTickCount() - before, 2000u);  // unsigned difference survives the wrap
  EXPECT_LT(GetTickCount(), before);
  EXPECT_EQ(clock.SleptMs(), 2000u);
}

TEST(Event, TimedWaitEndsAtTheVirtualDeadline) {
  VirtualClock clock;
  ScopedClock use(clock);
  Event ev(Event::Kind::Manual);
  std::atomic<bool> done{false};
  std::uint32_t result = 0;
  std::uint64_t endedAt = 0;
  std::thread t([&] {
    result = ev.Wait(2000);
    endedAt = clock.TickCount64();
    done = true;
  });
  AdvanceUntilDone(clock, done, [&] {
    t.join();
    EXPECT_EQ(result, kWaitTimeout);
    EXPECT_GE(endedAt, 2000u);  // never before the deadline; how late depends on the test's stepping
  });
}

TEST(Event, ZeroTimeoutPollsAndManualStaysSet) {
  Event manual(Event::Kind::Manual);
  EXPECT_EQ(manual.Wait(0), kWaitTimeout);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), kWaitObject0);
  EXPECT_EQ(manual.Wait(0), kWaitObject0);
  manual.Reset();
  EXPECT_FALSE(manual.IsSet());
}

TEST(Event, AutoResetWakesExactlyOneWaiterPerSet) {
  Event ev(Event::Kind::Auto);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  // Each Set() waits until a waiter took the one before, as two Set()s with none waiting
  // in between rightly leave a single signal; the waiters may start waiting in any order.
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (ev.Wait(30000) == kWaitObject0) ++woken;
    });
  ev.Set();
  const bool one = testsupport::WaitUntil([&] { return woken.load() >= 1; });
  EXPECT_TRUE(one) << "no waiter woke";
  EXPECT_FALSE(ev.IsSet());  // consumed by the one it woke
  EXPECT_FALSE(testsupport::WaitUntil([&] { return woken.load() >= 2; }, std::chrono::milliseconds(100)))
      << "one Set() woke more than one waiter";
  for (int i = 2; i <= 4; ++i) {
    ev.Set();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return woken.load() >= i; })) << "Set() number " << i << " woke none";
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
}

TEST(WaitForEvents, AnyReportsTheFirstSignalledAndAllConsumesTogether) {
  Event a(Event::Kind::Auto), b(Event::Kind::Auto), m(Event::Kind::Manual);
  b.Set();
  EXPECT_EQ(WaitForEvents({&a, &b, &m}, false, 0), kWaitObject0 + 1);
  EXPECT_FALSE(b.IsSet());

  // Wait-all with one missing must not take the others.
  a.Set();
  EXPECT_EQ(WaitForEvents({&a, &b}, true, 0), kWaitTimeout);
  EXPECT_TRUE(a.IsSet());
  b.Set();
  m.Set();
  EXPECT_EQ(WaitForEvents({&a, &b, &m}, true, 0), kWaitObject0);
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
  EXPECT_TRUE(m.IsSet());
}

TEST(WaitForEvents, WaitAllWakesWhenTheLastArrivesFromAnotherThread) {
  Event a(Event::Kind::Auto), b(Event::Kind::Manual);
  a.Set();
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    b.Set();
  });
  EXPECT_EQ(WaitForEvents({&a, &b}, true, 5000), kWaitObject0);
  setter.join();
}
