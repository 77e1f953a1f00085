// Family 18: an 8-megapixel colour camera on the plain CMOS base with a SMIA-style sensor
// (16-bit addresses and values). Its line length is the speed: the window write sets it
// from the speed level and the window width, so a new speed level or bin/skip mode takes
// effect at the next window rewrite. The chip id's first byte is 0x2C; frames come from
// bulk endpoint 2 with no trailer, through the tone table of families 03 and 05.
#pragma once

#include <cstdint>

#include "device/families/cmos.h"
#include "device/model_start.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos18 {
inline constexpr std::uint8_t kChipId = 0x2C;  // the first byte of register 0x0000
inline constexpr std::uint16_t kStartLineLength = 6968;
// The line length the window write programs for a window width at a speed level.
std::uint16_t LineLength(std::uint8_t resolution, std::uint16_t level, bool skipping, std::uint32_t width);
}  // namespace cmos18

class CCmosCam18 : public CCmos, public FamilyControl {
 public:
  CCmosCam18(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  HRESULT ModelOpen();
  // The sensor start (chip check, reset, clocks, streaming), then the window.
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // Entering: the resolution's default mode and the exposure again; leaving: the window comes
  // back at the next rewrite. Either way the first frames read afterwards are dropped
  // (ModeSwitchFrames).
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);
  // The level takes effect at the next window rewrite (as family 15).
  HRESULT ModelSetSpeed(PlBase& control, std::uint16_t speed, bool force);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  // A new bin/skip mode is programmed by the next window rewrite.
  HRESULT SetBinSkipMode(std::int32_t mode) override;
  std::uint32_t GetLineLength() override { return LineLength; }
  void WriteRoi(const RoiRect& rect) override;

  // Chip check, reset, clock set-up for the resolution, streaming on.
  HRESULT SensorStart(std::uint8_t resolution);
  // The full area of a resolution with its own line and frame length.
  void DefaultMode(std::uint8_t resolution);

  std::uint8_t CurrentResolution = 0;
  std::uint16_t LineLength = cmos18::kStartLineLength;

 private:
  std::uint16_t Speed() const;
  bool Skipping() const;
  // The first byte of a sensor register (a 3-byte read).
  HRESULT ReadSensorByte(std::uint16_t reg, std::uint8_t* value);
  ModeSwitchFrames switchFrames_;
};

}  // namespace vondra
