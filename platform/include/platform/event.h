// Manual- and auto-reset events with timed waits on the clock seam, and waits on
// several events at once (any or all), as the camera threads need them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace platform {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitTimeout = 258;  // WAIT_TIMEOUT

class Event {
 public:
  enum class Kind { Manual, Auto };
  explicit Event(Kind kind = Kind::Auto, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Manual: wakes every waiter and stays set. Auto: wakes one waiter and clears.
  void Set();
  void Reset();
  bool IsSet() const;
  // kWaitObject0 when signalled (an auto-reset event is consumed), kWaitTimeout otherwise.
  std::uint32_t Wait(std::uint32_t timeoutMs = kInfinite);

 private:
  friend std::uint32_t WaitForEvents(std::span<Event* const>, bool, std::uint32_t);
  struct State;
  std::unique_ptr<State> state_;
};

// waitAll false: returns kWaitObject0 + index of the first signalled event (consumed if auto).
// waitAll true: returns kWaitObject0 once all are signalled together; auto-reset ones are
// consumed at once, never one by one. kWaitTimeout when the time runs out.
std::uint32_t WaitForEvents(std::span<Event* const> events, bool waitAll, std::uint32_t timeoutMs);
inline std::uint32_t WaitForEvents(std::initializer_list<Event*> events, bool waitAll, std::uint32_t timeoutMs) {
  return WaitForEvents(std::span<Event* const>(events.begin(), events.size()), waitAll, timeoutMs);
}

}  // namespace platform
