// Family 14: a full-HD colour camera behind the 2630 bridge whose sensor has 16-bit
// register addresses and 8-bit values, a 37.125 MHz pixel clock and its chip id in 0x3107
// (high) and 0x3108 (low). The sensor always reads out 1,920 x 1,080; the smaller
// resolutions are centred crops the bridge makes. Its line length is not written to the
// sensor at a speed change: the exposure stretches it as long exposures need.
#pragma once

#include <cstdint>
#include <span>

#include "sensors/c2630_cam04.h"

namespace vondra {

namespace cam14 {
inline constexpr std::uint16_t kRegChipHigh = 0x3107;
inline constexpr std::uint16_t kRegChipLow = 0x3108;
inline constexpr std::uint16_t kChipId = 0xCB17;
inline constexpr std::uint16_t kStartLineLength = 2000;
inline constexpr std::uint32_t kPixelClockHz = 37'125'000;
// The frame lengths the sensor takes and the lines a line-length step buys.
inline constexpr std::uint32_t kMinFrameLines = 1125;
inline constexpr std::uint32_t kMaxFrameLines = 0xFFFB;
inline constexpr std::uint32_t kLinesAtLongest = 64'406;
inline constexpr std::uint32_t kLineLengthStep = 1734;
// The line-length register pair holds 16 bits: a stretched line stops at its largest even value.
inline constexpr std::uint32_t kMaxLineLength = 0xFFFE;
// The exposure field holds twice the line count in 16 bits.
inline constexpr std::uint32_t kMaxExposureLines = 0x7FFF;

std::span<const smia2630::Pair> SensorTable();

// What an exposure of `microseconds` programs at line length `lineLength`.
struct Exposure {
  std::uint64_t longest = 0;    // the longest exposure the line length gives without stretching, us
  std::int64_t step = 0;        // line-length steps: positive when the line is stretched
  std::uint32_t lineLength = 0; // even, at least `lineLength`, at most 0xFFFE
  std::uint32_t lines = 0;      // the line count
  std::uint16_t frame = 0;      // the frame length, 1,125 to 0xFFFB
};
Exposure ExposureFor(std::uint32_t microseconds, std::uint16_t lineLength);
// Coarse (0x3E08) and fine (0x3E09) gain codes of `gainPercent`.
std::pair<std::uint8_t, std::uint8_t> GainFor(std::uint16_t gainPercent);
// The line length of speed level `level`.
std::uint16_t LineLengthOf(std::uint32_t level);
}  // namespace cam14

class C2630Cam14 : public C2630BridgeCam {
 public:
  C2630Cam14(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  HRESULT ModelStart(const ModelStartRequest& start);
  // Halt, the whole sensor start at the still's resolution (or the preview's on leaving),
  // the gain again, restart.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  // Sets the line length the exposure works from; nothing goes to the sensor.
  HRESULT SetStreamSpeed(std::uint32_t speed) override;

  // Format, bridge table, chip id, reset, sensor table, window, streaming on.
  HRESULT SensorStart(std::uint8_t resolution);

 private:
  HRESULT CheckChip();
  void WindowStep(std::uint16_t w, std::uint16_t h);
};

}  // namespace vondra
