// Device-change re-enumeration: one device notification yields an enumeration after the
// base period and further ones after twice and four times it, and a notification that
// arrives while a timer runs extends that timer by a tick, so bursts are not lost and a
// device that needs time to settle is found by a later pass. Arrivals also run their own
// timer, after which the motorised nosepiece is reconnected.
#pragma once

#include <array>
#include <cstdint>

namespace lumavist::mainframe {

// Device-change event codes, as the notifications deliver them.
inline constexpr std::uint32_t kDeviceNodesChanged = 0x0007;
inline constexpr std::uint32_t kDeviceArrival = 0x8000;
inline constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;

// The timers, the private message they post and their periods.
inline constexpr std::uint32_t kFirstReenumerationTimer = 1164;
inline constexpr std::uint32_t kArrivalTimer = 1168;
inline constexpr std::uint32_t kBasePeriodMs = 300;
inline constexpr std::uint32_t kArrivalPeriodMs = 500;

// Starting and stopping the frame's timers; the real one uses window timers, tests count.
class TimerService {
 public:
  virtual ~TimerService() = default;
  virtual void Start(std::uint32_t id, std::uint32_t periodMs) = 0;
  virtual void Stop(std::uint32_t id) = 0;
};

class ReenumerationTimers {
 public:
  explicit ReenumerationTimers(TimerService& timers) : timers_(timers) {}

  // A device-change notification.
  void OnDeviceChange(std::uint32_t event);
  // A tick of any timer: true when it was one of these (the frame then posts message 1164
  // with the timer id); the timer stops when its counter has run out.
  bool OnTick(std::uint32_t id);
  // Ticks a timer still owes (0 when it does not run).
  std::int32_t Pending(std::uint32_t id) const;

 private:
  void Add(std::uint32_t id, std::uint32_t periodMs);
  TimerService& timers_;
  std::array<std::int32_t, 5> counters_{};  // timers 1164..1168
};

}  // namespace lumavist::mainframe
