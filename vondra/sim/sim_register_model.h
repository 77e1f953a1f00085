// The behaviour a simulated device gives its 16-bit registers beyond storing them: an
// accessory's motor that moves for a while after a write, a wheel that reports "moving",
// a position counter. The device calls it with its lock held; it must not call back
// into the device.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace vondra::sim {

struct RegisterContext {
  std::map<std::uint16_t, std::uint16_t>& regs;
  std::uint64_t nowMs;
  // Messages to send on the event pipe.
  std::vector<std::vector<std::uint8_t>>& events;
};

class RegisterModel {
 public:
  virtual ~RegisterModel() = default;
  // After the register holds the written value.
  virtual void Written(RegisterContext& ctx, std::uint16_t reg, std::uint16_t value) = 0;
  // Before the register's value is answered.
  virtual void Reading(RegisterContext& ctx, std::uint16_t reg) = 0;
};

}  // namespace vondra::sim
