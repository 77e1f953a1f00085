// What the FPGA-timed CCD families (01, 20, 21) share on top of `CSonyCcd`: the FPGA id
// check at open, the frame counter that releases frames, trigger selection, the shutter
// and frame-length pair an exposure programs, high-bit output, the board thermometer in
// tenths of a degree, and frames that end in a 4-byte trailer. Each family adds its chip
// check, its register tables and its clock.
#pragma once

#include <cstdint>

#include "device/families/sony_ccd.h"
#include "device/model_start.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace fpga_ccd {
inline constexpr std::uint16_t kRegShutter = 0x0075;
inline constexpr std::uint16_t kRegGain = 0x0105;
inline constexpr std::uint16_t kRegFrameRelease = 0x1500;
inline constexpr std::uint16_t kRegTriggerSelect = 0x2500;
inline constexpr std::uint16_t kRegFrameLength = 0x4000;
inline constexpr std::uint16_t kRegHighBit = 0x5000;
inline constexpr std::uint16_t kRegFpgaId = 0xFFFF;
inline constexpr std::uint16_t kRegFpgaVersion = 0xFFF0;
inline constexpr std::uint32_t kFpgaId = 0x9928;
inline constexpr std::uint16_t kReleaseWithoutEnd = 0xFFFF;
inline constexpr std::uint32_t kTrailerBytes = 4;
inline constexpr std::uint32_t kInitialExposureUs = 10000;
}  // namespace fpga_ccd

class CFpgaCcd : public CSonyCcd, public FamilyControl {
 public:
  CFpgaCcd(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open with the legacy initialisation, then the FPGA id (0x9928) within 2 s.
  HRESULT ModelOpen();
  // 10 ms, then the frame counter to 0.
  void ModelStop();
  void ModelStill(std::uint8_t, bool, bool) {}
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  // The frame counter: 0, then `count` (0xFFFF without end, 0 none, n frames).
  HRESULT SoftwareTrigger(std::uint16_t count) override;
  // Mode 0 video, 1 software trigger (0x2500 = 1), 2 external (0x2500 = 0, one release);
  // each followed by a transfer reset and 30 ms.
  void SetTriggerMode(std::uint8_t previousMode) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  std::uint32_t GetLineLength() override { return LineLength; }
  // High-bit output on or off, then the speed again (its line timing depends on it).
  void PresetPixelFormat(std::uint8_t highBit) override;
  // The low 16 bits of 0xFFF0, major in the high byte; unlike the family base, an all-0x99
  // answer is a version too.
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

  // Current line length in pixel clocks: the divisor of the exposure conversion.
  std::uint32_t LineLength = 0;

 protected:
  // The shutter for `lines` against the frame length: 0x0075 = (frame - lines) << 14 and
  // 0x4000 = frame, or for an exposure past the frame 1 << 14 and lines + 1. The result of
  // the second write.
  HRESULT WriteShutter(std::uint32_t lines, std::uint32_t frameLines);
  // The decibel gain code of these FPGAs' front end for `percent` (100 = 1x).
  static std::uint16_t GainCode(std::uint16_t percent, double step);
  bool HighBit() const;
  // Frames released, 800 ms, stopped; in video mode released again.
  HRESULT ReleaseFrames();
};

}  // namespace vondra
