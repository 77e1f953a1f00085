/*
 * Turns device notifications into counted timer ticks: a notification adds an owed tick to its
 * timers, and each tick pays one off until the timer stops.
 */
#include "mainframe/reenumeration.h"

namespace lumavist::mainframe {
namespace {
bool Ours(std::uint32_t id) { return id >= kFirstReenumerationTimer && id <= kArrivalTimer; }
}  // namespace

void ReenumerationTimers::Add(std::uint32_t id, std::uint32_t periodMs) {
  // Only the step from 0 to 1 starts the timer; later notifications raise the count without
  // restarting the running period.
  if (++counters_[id - kFirstReenumerationTimer] == 1) timers_.Start(id, periodMs);
}

void ReenumerationTimers::OnDeviceChange(std::uint32_t event) {
  switch (event) {
    case kDeviceNodesChanged:
    case kDeviceRemoveComplete:
      // Timer 1167 (eight times the period) belongs to older systems only.
      Add(1164, kBasePeriodMs);
      Add(1165, 2 * kBasePeriodMs);
      Add(1166, 4 * kBasePeriodMs);
      break;
    case kDeviceArrival:
      Add(kArrivalTimer, kArrivalPeriodMs);
      break;
    default:
      break;
  }
}

bool ReenumerationTimers::OnTick(std::uint32_t id) {
  if (!Ours(id)) return false;
  std::int32_t& counter = counters_[id - kFirstReenumerationTimer];
  // A stray tick after the stop would make the count negative, so it is reset to 0.
  if (--counter <= 0) {
    counter = 0;
    timers_.Stop(id);
  }
  return true;
}

std::int32_t ReenumerationTimers::Pending(std::uint32_t id) const {
  return Ours(id) ? counters_[id - kFirstReenumerationTimer] : 0;
}

}  // namespace lumavist::mainframe
