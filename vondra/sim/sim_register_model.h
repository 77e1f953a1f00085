// The behaviour a simulated device gives its 16-bit registers beyond storing them: an
// accessory's motor that moves for a while after a write, a wheel that reports "moving",
// a position counter. The device calls it with its lock held; it must not call back
// into the device.
#pragma once

#include <cstddef>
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

// A generated frame as the sensor reads it out: rows of `width` samples of `sampleBytes`
// bytes (1, or 2 little-endian; 0 when the frame is encoded and its samples are not plain).
struct FrameSamples {
  std::uint8_t* data;
  std::size_t bytes;
  std::uint32_t width, height, sampleBytes;
};

class RegisterModel {
 public:
  virtual ~RegisterModel() = default;
  // After the register holds the written value.
  virtual void Written(RegisterContext& ctx, std::uint16_t reg, std::uint16_t value) = 0;
  // Before the register's value is answered.
  virtual void Reading(RegisterContext& ctx, std::uint16_t reg) = 0;
  // Whether each generated frame passes through FrameMade (the optics in front of the
  // sensor change what it sees), and that pass.
  virtual bool ShapesFrames() const { return false; }
  virtual void FrameMade(RegisterContext& ctx, FrameSamples& frame) { (void)ctx, (void)frame; }
};

}  // namespace vondra::sim
