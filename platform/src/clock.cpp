#include "platform/clock.h"

#include <new>
#include <thread>

namespace platform {

namespace {
using SteadyMs = std::chrono::milliseconds;

std::atomic<Clock*>& Installed() {
  static std::atomic<Clock*> clock{nullptr};
  return clock;
}

// Never destroyed: library exit paths may still log with time stamps after statics go.
// Built in static storage, not on the heap: the first wait of a band thread may come
// long after start-up, and a frame must not allocate.
RealClock& TheRealClock() {
  alignas(RealClock) static unsigned char storage[sizeof(RealClock)];
  static RealClock* real = new (storage) RealClock;
  return *real;
}
}  // namespace

std::uint32_t RealClock::TickCount() { return static_cast<std::uint32_t>(TickCount64()); }

std::uint64_t RealClock::TickCount64() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<SteadyMs>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::chrono::system_clock::time_point RealClock::Now() { return std::chrono::system_clock::now(); }

void RealClock::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(SteadyMs(ms)); }

bool RealClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint32_t ms,
                        const std::function<bool()>& ready) {
  if (ms == 0xFFFFFFFFu) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, SteadyMs(ms), ready);
}

VirtualClock::VirtualClock(std::uint64_t startMs, std::chrono::system_clock::time_point wallStart)
    : now_(startMs), wallStart_(wallStart) {}

std::uint32_t VirtualClock::TickCount() { return static_cast<std::uint32_t>(now_.load()); }
std::uint64_t VirtualClock::TickCount64() { return now_.load(); }

std::chrono::system_clock::time_point VirtualClock::Now() {
  return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(SteadyMs(now_.load()));
}

void VirtualClock::Sleep(std::uint32_t ms) {
  slept_ += ms;
  now_ += ms;
}

void VirtualClock::Advance(std::uint64_t ms) { now_ += ms; }

std::uint64_t VirtualClock::SleptMs() const { return slept_.load(); }

bool VirtualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint32_t ms,
                           const std::function<bool()>& ready) {
  const bool infinite = ms == 0xFFFFFFFFu;
  const std::uint64_t deadline = now_.load() + ms;
  // Virtual time moves on other threads without touching `cv`, so the wait re-checks
  // it in short real-time slices. The outcome depends only on virtual time.
  while (!ready()) {
    if (!infinite && now_.load() >= deadline) return false;
    cv.wait_for(lock, SteadyMs(1));
  }
  return true;
}

Clock& CurrentClock() {
  Clock* c = Installed().load(std::memory_order_acquire);
  return c ? *c : TheRealClock();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(Installed().exchange(&clock)) {}
ScopedClock::~ScopedClock() { Installed().store(previous_); }

}  // namespace platform
