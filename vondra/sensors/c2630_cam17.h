// Family 17: a 5-megapixel colour camera behind the 2630 bridge whose sensor has 16-bit
// registers with 16-bit values, a grouped-parameter hold (0x0104) and its chip id in
// 0x0000. Its line length follows a base length the window sets; a long exposure doubles
// the line length until the line count fits 16 bits. Every region of interest reprograms
// the whole sensor.
#pragma once

#include <cstdint>
#include <span>

#include "sensors/c2630_cam04.h"

namespace vondra {

namespace cam17 {
inline constexpr std::uint16_t kRegChipId = 0x0000;
inline constexpr std::uint16_t kChipId = 0x0457;
inline constexpr std::uint16_t kStartLineLength = 5880;
inline constexpr double kClocksPerUs = 191.325;
inline constexpr std::uint16_t kRegReset = 0x0103;
inline constexpr std::uint16_t kRegResetControl = 0x301A;  // reset and streaming control
inline constexpr std::uint16_t kStreamOn = 0x021C;
inline constexpr std::uint16_t kRegLineLength = 0x300C;
inline constexpr std::uint16_t kRegLines = 0x3012;
inline constexpr std::uint16_t kRegGain = 0x305E;

std::span<const smia2630::Pair16> TableA();
// The sensor's settings, sequencer and analogue tuning.
std::span<const smia2630::Pair16> TableB();

// What an exposure of `microseconds` at line length `lineLength` programs.
struct Exposure {
  std::uint16_t lines = 0;
  std::uint16_t lineLength = 0;  // doubled from `lineLength` until the line count fits
};
Exposure ExposureFor(std::uint32_t microseconds, std::uint16_t lineLength);
// The code of the gain register 0x305E: coarse analogue steps below, digital gain (64 =
// 1x) from bit 7 on.
std::uint16_t GainFor(std::uint16_t gainPercent);
}  // namespace cam17

class C2630Cam17 : public C2630BridgeCam {
 public:
  C2630Cam17(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  HRESULT ModelStart(const ModelStartRequest& start);
  // Halt, the whole sensor start at the still's resolution (or the preview's on leaving),
  // the exposure and gain again, restart.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  // The window is rewritten at the next start with the binning in force.
  HRESULT SetBinSkipMode(std::int32_t mode) override;
  RoiRect AlignRoi(const RoiRect& requested) override { return AlignBridgeRoi(requested); }
  void WriteRoi(const RoiRect& rect) override { WriteWindow(rect); }
  // The base line length the window set.
  std::uint32_t GetLineLength() override { return BaseLineLength; }

  // Format, bridge table, chip id, reset, tables A and B, window, streaming on.
  HRESULT SensorStart(std::uint8_t resolution);
  // Halt, the whole sensor reprogrammed for the region (all zero: the full frame), restart.
  // A chip that stops answering leaves the stream halted: 0x8007001F.
  HRESULT WriteWindow(const RoiRect& rect);

  std::uint16_t BaseLineLength = cam17::kStartLineLength;

 private:
  HRESULT CheckChip();
  // The sensor's window of w x h at column x and row y of the current resolution.
  void WindowStep(std::uint16_t w, std::uint16_t h, std::uint32_t x, std::uint32_t y);
};

}  // namespace vondra
