// A simulated camera's sensor behind its FPGA: a register-level persona. The device keeps
// the 32-bit hardware register file; the sensor model answers the reads that are more than
// stored values (chip and FPGA ids), follows the writes that matter (frame release), and
// derives from the registers what the frames look like: their size, their sample width and
// how much light they collected. The device calls it with its lock held; it must not call
// back into the device.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "sim/sensor_exposure.h"

namespace vondra::sim {

using HwRegisters = std::map<std::uint16_t, std::uint32_t>;
using Registers16 = std::map<std::uint16_t, std::uint16_t>;

// What the registers make of the next frame.
struct SensorFrameShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t sampleBytes = 1;
  std::uint32_t depth = 8;  // bits of a sample
  std::uint32_t trailerBytes = 0;
};

class SensorModel {
 public:
  virtual ~SensorModel() = default;
  // A fresh sensor in the same state, for each device made from one persona.
  virtual std::shared_ptr<SensorModel> Clone() const = 0;
  // The answer to a hardware register read, or nothing for the stored value.
  virtual std::optional<std::uint32_t> HwReading(const HwRegisters& regs, std::uint16_t reg) = 0;
  // After a hardware register holds the written value. True when the frames change shape
  // (the device then drops frames made but not yet read).
  virtual bool HwWritten(HwRegisters& regs, std::uint16_t reg, std::uint32_t value) = 0;
  // The same for the 16-bit register file (masked requests 0x0A and 0x0B, bulk lists
  // 0xDA): the registers of an FPGA that keeps them there, or of a sensor behind a bridge.
  virtual std::optional<std::uint16_t> RegReading(const Registers16& /*regs*/, std::uint16_t /*reg*/) {
    return std::nullopt;
  }
  virtual void RegWritten(Registers16& /*regs*/, std::uint16_t /*reg*/, std::uint16_t /*value*/) {}
  // A vendor command the sensor's firmware takes (request, value, index as sent); false:
  // not one of its commands (the request stalls).
  virtual bool Command(std::uint8_t /*request*/, std::uint16_t /*value*/, std::uint16_t /*index*/) { return false; }
  // A rising edge on an input line of the camera's I/O connector.
  virtual void InputEdge(unsigned /*line*/) {}
  virtual SensorFrameShape Shape(const HwRegisters& regs) const = 0;
  // Exposure time and gain the registers program (0: not programmed yet).
  virtual SensorExposure Exposure(const HwRegisters& regs) const = 0;
  // Whether the sensor releases a frame now; takes one release when it does.
  virtual bool TakeFrame(const HwRegisters& regs) = 0;

  // A bridge register write (request 0x51); false: the device has no such bridge (stall).
  virtual bool BridgeWritten(std::uint16_t /*reg*/, std::uint16_t /*value*/) { return false; }
  // A write to a sensor register with a 16-bit address behind the bridge: masked request 0x26
  // (unmasked here), or an entry of a 0xDB bulk list, in order. False: the sensor is not reached
  // that way (a 0x26 request stalls).
  virtual bool SensorWritten(std::uint16_t /*address*/, std::uint16_t /*value*/) { return false; }
  // The sensor's hardware reset (request 0x25, no data); false: there is none (stall).
  virtual bool ResetRequested() { return false; }
  // Whether the sensor writes its own fields into each frame's trailer, and writing them
  // into the `bytes` trailer bytes before `end` of a frame made at `microseconds`.
  virtual bool StampsTrailer() const { return false; }
  virtual void StampTrailer(std::uint8_t* /*end*/, std::uint32_t /*bytes*/, std::uint64_t /*microseconds*/) {}
};

}  // namespace vondra::sim
