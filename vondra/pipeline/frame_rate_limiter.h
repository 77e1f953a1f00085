// Lets an event that recurs with every frame happen at most `rate` times per second,
// judged over the last second of history. The pipeline throttles its output-histogram
// callback with one; the camera object implements its frame-rate limit with another
// and reads its frame-rate statistics from the same history.
//
// Times are 32-bit milliseconds of the clock seam; every difference of times and of
// counters is taken modulo 2^32, so the history stays valid across the wrap of the
// millisecond counter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {
class Clock;
}

namespace vondra {

class FrameRateLimiter {
 public:
  struct Sample {
    std::uint32_t time = 0;     // milliseconds
    std::uint32_t offered = 0;  // `offered` when the sample was taken
    std::uint32_t passed = 0;   // `passed` when the sample was taken
    friend bool operator==(const Sample&, const Sample&) = default;
  };
  static constexpr std::size_t kCapacity = 11;
  // Offers closer than this to the newest sample only raise the counters.
  static constexpr std::uint32_t kMergeMs = 100;
  static constexpr std::uint32_t kWindowMs = 1000;

  // `clock` null: the process clock (platform::CurrentClock()) at each call.
  explicit FrameRateLimiter(platform::Clock* clock = nullptr) : clock_(clock) {}
  FrameRateLimiter(const FrameRateLimiter&) = delete;
  FrameRateLimiter& operator=(const FrameRateLimiter&) = delete;

  // Locked operations.
  void SetRate(std::uint32_t rate);
  std::uint32_t Rate() const;
  void SetBypass(bool bypass);
  // Back to zero counters and an empty ring; rate and bypass stay.
  void Reset();
  // Records one offered frame and tells whether it passes (then records it as passed).
  bool Accept();

  // Unlocked operations: a caller that shares the limiter between threads holds Lock()
  // around them.
  std::mutex& Lock() { return lock_; }
  bool Check(bool exempt, std::uint32_t nowMs) const;
  void RecordOffered(std::uint32_t nowMs);
  void Record(std::uint32_t nowMs);
  // The sample that begins the one-second window ending at `nowMs`: the newest sample
  // at least a second old, else the oldest. The ring must not be empty.
  Sample FindWindowStart(std::uint32_t nowMs) const;

  // Counters and history, unlocked like the operations above.
  std::uint32_t StartMs() const { return startMs_; }
  std::uint32_t Offered() const { return offered_; }
  std::uint32_t Passed() const { return passed_; }
  bool Bypass() const { return bypass_ != 0; }
  std::size_t SampleCount() const { return count_; }
  // Sample i of the ring, 0 the oldest.
  Sample SampleAt(std::size_t i) const { return ring_[(head_ + i) % kCapacity]; }

  std::uint32_t NowMs() const;

 private:
  bool WithinRate(std::uint32_t nowMs) const;
  void Append(std::uint32_t nowMs);
  const Sample& Newest() const { return ring_[(head_ + count_ - 1) % kCapacity]; }

  platform::Clock* clock_;
  mutable std::mutex lock_;
  std::uint32_t startMs_ = 0;
  std::uint32_t offered_ = 0;
  std::uint32_t passed_ = 0;
  std::array<Sample, kCapacity> ring_{};
  std::size_t head_ = 0;   // index of the oldest sample
  std::size_t count_ = 0;  // samples in the ring
  std::uint8_t bypass_ = 0;
  std::uint32_t rate_ = 0;
};

}  // namespace vondra
