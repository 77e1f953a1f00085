// The clock seam: every time-out, poll, sleep and cache age goes through it, so tests
// of waits run in virtual time.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start; wraps at 2^32 like GetTickCount.
  virtual std::uint32_t TickCount() = 0;
  // Monotonic milliseconds, 64-bit (never wraps).
  virtual std::uint64_t TickCount64() = 0;
  // Wall time.
  virtual std::chrono::system_clock::time_point Now() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;
  // Waits on `cv` until `ready()` holds or `ms` milliseconds of this clock pass.
  // `lock` is held on entry and exit. Returns ready().
  virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint32_t ms,
                       const std::function<bool()>& ready) = 0;
};

class RealClock final : public Clock {
 public:
  std::uint32_t TickCount() override;
  std::uint64_t TickCount64() override;
  std::chrono::system_clock::time_point Now() override;
  void Sleep(std::uint32_t ms) override;
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint32_t ms,
               const std::function<bool()>& ready) override;
};

// Time moves only by Advance() and by Sleep(), which returns at once after moving the
// clock. A timed wait ends when its condition holds or when virtual time reaches its
// deadline (through another thread's Advance or Sleep).
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint64_t startMs = 0,
                        std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::time_point{});
  std::uint32_t TickCount() override;
  std::uint64_t TickCount64() override;
  std::chrono::system_clock::time_point Now() override;
  void Sleep(std::uint32_t ms) override;
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::uint32_t ms,
               const std::function<bool()>& ready) override;
  void Advance(std::uint64_t ms);
  // Total of all Sleep() calls, for tests that check how long code meant to wait.
  std::uint64_t SleptMs() const;

 private:
  std::atomic<std::uint64_t> now_;
  std::atomic<std::uint64_t> slept_{0};
  std::chrono::system_clock::time_point wallStart_;
};

// The process's clock: the real one unless a test installs another.
Clock& CurrentClock();
// Installs `clock` for the lifetime of the guard (tests). Not for use while camera threads run.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Shorthands on CurrentClock().
inline std::uint32_t GetTickCount() { return CurrentClock().TickCount(); }
inline void SleepMs(std::uint32_t ms) { CurrentClock().Sleep(ms); }

}  // namespace platform
