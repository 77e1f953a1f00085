// The FPGA programming port of a simulated camera's bridge: it answers the FPGA's
// device id, its state bytes and the enable step, and keeps every 16-byte block shifted
// in, so a test sees exactly what a programming run sent. Used under the device's lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vondra::sim {

struct FpgaShift {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;
};

class SimFpgaPort {
 public:
  static constexpr std::uint32_t kDefaultDeviceId = 0x0F8101CF;

  void Enter(bool enter);
  bool Entered() const { return entered_; }
  std::uint8_t Status() const { return status_; }
  void ShiftOut(std::span<const std::uint8_t> bytes);
  void ReadBack(std::span<std::uint8_t> bytes);

  // ---- test side ----
  std::uint32_t deviceId = kDefaultDeviceId;
  std::array<std::uint8_t, 16> state{};   // answered to command 0xF2
  std::uint8_t enableAnswer = 0;          // first byte answered to 0x0B (bit 0: enable failed)
  std::uint8_t blockStatus = 0;           // first byte answered to 0xD8
  std::uint8_t status_ = 0;               // the status byte of request 0x34
  std::vector<FpgaShift> shifts;          // everything shifted in, in order
  std::uint32_t enters = 0, leaves = 0;
  // The programming data: the 16-byte blocks of command 0xEE, joined.
  std::vector<std::uint8_t> Programmed() const;

 private:
  bool entered_ = false;
  std::vector<std::uint8_t> answer_;  // returned data of the last command
};

}  // namespace vondra::sim
