// Family 01: a CCD camera whose FPGA generates the sensor timing at a 30 MHz pixel clock.
// Two chip variants, told apart at each sensor start by the id the FPGA answers after
// its key; each has its own timing table. Everything is programmed through 32-bit FPGA
// registers.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "sensors/fpga_ccd.h"

namespace vondra {

namespace ccd01 {
inline constexpr std::uint16_t kRegChipId = 0xFFFA;
inline constexpr std::uint32_t kChipKey = 0x285;
inline constexpr std::uint32_t kChipIdVariant1 = 0x99281285;
inline constexpr std::uint32_t kChipIdVariant0 = 0x99280285;
inline constexpr std::uint32_t kPixelClockMHz = 30;
inline constexpr std::uint32_t kLineLength = 1790;
inline constexpr std::uint32_t kTimingOffset = 430;
inline constexpr std::uint32_t kFrameLength = 1055;
inline constexpr std::uint32_t kSpeedSurcharge = 900;
inline constexpr double kGainStep = 0.024;

using HwPair = std::pair<std::uint16_t, std::uint32_t>;
// The chip variants' timing tables, register then value.
std::span<const HwPair> Variant1Table();
std::span<const HwPair> Variant0Table();
}  // namespace ccd01

class CSonyCcdCam01 : public CFpgaCcd {
 public:
  CSonyCcdCam01(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // Chip check (3 s, no skip), variant table, basic timing, speed, a 10 ms exposure, then
  // the frame counter released.
  HRESULT ModelStart(const ModelStartRequest& start);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  // Line timing: level 0 adds 900 clocks to every line; level 1 only on a USB 2 record
  // at high bit depth; higher levels none.
  HRESULT SetStreamSpeed(std::uint32_t speed) override;

  std::uint16_t TimingOffset = ccd01::kTimingOffset;
  std::uint16_t BaseLineLength = ccd01::kLineLength;
  std::uint32_t Fixed30 = 30;
  std::uint32_t FrameLength = ccd01::kFrameLength;
  std::uint16_t ChipVariant = 0;

 private:
  HRESULT WriteExposure(std::uint32_t microseconds);
};

}  // namespace vondra
