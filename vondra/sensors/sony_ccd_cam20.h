// Families 20 and 21: interline CCD cameras whose FPGA generates the timing (53.846 clocks
// a microsecond). One design with two sets of constants: family 20 has three readouts
// (full frame and two binned), family 21 two, and family 21's exposure clock follows its
// FPGA version. Nothing is written to the CCD itself.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "sensors/fpga_ccd.h"

namespace vondra {

namespace ccd2x {

using HwPair = std::pair<std::uint16_t, std::uint32_t>;

// The six basic timing registers of one readout.
struct BasicTiming {
  std::uint32_t hStart, hTotal, vStart, frameLines, width, height;
};

// Extra line clocks of a speed level: USB 3 record, USB 2 record at 8 bits, USB 2 record at
// high bit depth.
struct SpeedExtra {
  std::uint32_t usb3, usb2, usb2HighBit;
};

struct Family {
  int number;
  std::uint16_t chipRegister;
  std::uint32_t chipKey;
  std::uint32_t chipId;
  std::uint32_t reg138;
  std::uint16_t hStartBase;
  std::uint16_t hTotalBase;
  std::span<const std::span<const HwPair>> tables;  // by resolution index
  std::span<const BasicTiming> timing;              // by resolution index
  std::span<const SpeedExtra> extras;               // by speed level; the last for every level above
  std::uint32_t edgeA, edgeB, edgeC;                // constants of the shifted edge registers
  bool edgeC2;                                      // also writes 0x0532 and 0x055A
  std::uint32_t maxSpeedTimingIndex;                // the four speed rows stop above this index
};

const Family& Family20();
const Family& Family21();
inline constexpr double kClocksPerMicrosecond = 53.846;
inline constexpr std::uint32_t kFastFpgaVersion = 0x500;  // family 21: exposure at 50 clocks
inline constexpr double kGainStep = 0.028;

}  // namespace ccd2x

class CCcdTimingCam : public CFpgaCcd {
 public:
  CCcdTimingCam(const ccd2x::Family& family, UsbHost& usb, const CameraModel* model, Implcfg* store,
                const char16_t* path);

  // Chip check (3 s), the readout's timing, speed, a 10 ms exposure, frames released.
  HRESULT ModelStart(const ModelStartRequest& start);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;

  // Writes the readout's timing-generator table and basic timing (other indexes: nothing).
  void ApplyResolution(std::uint8_t index);

  std::uint16_t HStartBase = 0;
  std::uint16_t HTotalBase = 0;
  std::uint32_t VStart = 0;
  std::uint32_t FrameLines = 0;
  std::uint32_t FpgaVersion = 0;  // read at each sensor start (family 21)

 private:
  std::uint8_t Resolution() const { return Owner ? *Owner : 0; }
  const ccd2x::Family& family_;
};

class CSonyCcdCam20 : public CCcdTimingCam {
 public:
  CSonyCcdCam20(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CCcdTimingCam(ccd2x::Family20(), usb, model, store, path) {}
};

class CSonyCcdCam21 : public CCcdTimingCam {
 public:
  CSonyCcdCam21(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : CCcdTimingCam(ccd2x::Family21(), usb, model, store, path) {}
};

}  // namespace vondra
