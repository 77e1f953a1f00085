// Family 02: a colour CMOS camera with an on-camera ISP behind a bridge. The sensor is
// programmed through the bridge's sensor-port words: a word 0x1000 + p addresses page p,
// its value the sensor address in the high byte and the data in the low byte. Most of the
// set-up goes out as unmasked bulk lists (request 0xDA). Frames end in a 68-byte trailer
// with a sequence number and a time stamp counted at 115.2 clocks a microsecond.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "device/families/sony_cmos.h"
#include "device/model_start.h"
#include "device/roi_rect.h"
#include "sensors/family_frame.h"
#include "sensors/frame_trailer.h"

namespace vondra {

class Implcfg;

namespace cmos02 {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

inline constexpr std::uint16_t kRegChipId = 0xFFFF;
inline constexpr std::uint16_t kChipId = 0x511A;
inline constexpr std::uint16_t kRegFpgaVersion = 0xFEFF;
inline constexpr std::uint16_t kPortSensor = 0x1000;  // page 0; page p at 0x1000 + p
inline constexpr std::uint16_t kPortGain = 0x1006;
inline constexpr std::uint16_t kPortLine = 0x101C;
inline constexpr std::uint16_t kPortReset = 0x101F;
inline constexpr std::uint16_t kRegHighBit = 0x0200;
inline constexpr std::uint16_t kRegGate = 0x0A00;
inline constexpr std::uint16_t kRegMode = 0x2000;
inline constexpr std::uint16_t kRegTotalHigh = 0x4000;
inline constexpr std::uint16_t kRegTotalLow = 0x5000;
inline constexpr std::uint16_t kRegPacketShape = 0x5A00;
inline constexpr std::uint16_t kRegPacketRowsLow = 0x5C00;
inline constexpr std::uint16_t kRegPacketRowsHigh = 0x5E00;
inline constexpr std::uint16_t kRegLineLength = 0x8000;
inline constexpr std::uint16_t kRegLineClock = 0x1E00;
inline constexpr std::uint16_t kRegWidth = 0xA200;
inline constexpr std::uint16_t kRegHeight = 0xA400;
inline constexpr std::uint16_t kRegStart = 0xEE00;

inline constexpr std::uint32_t kClocksPerMicrosecond = 72;
inline constexpr std::uint32_t kInitialLineLength = 1000;
inline constexpr std::uint32_t kTotalLimit = 0xFFFFFFF3u;
inline constexpr FrameTrailer kTrailer{68, 20, 12, 115.2};

// A sensor write through page `page` of the sensor port.
constexpr Pair Sensor(std::uint8_t page, std::uint8_t address, std::uint8_t data) {
  return {static_cast<std::uint16_t>(kPortSensor + page), static_cast<std::uint16_t>(address << 8 | data)};
}

struct Size {
  std::uint32_t width, height;
};
// Full frame, 2x2 and 3x3 binned; any other index is the full frame.
Size ResolutionSize(std::uint8_t index);

std::vector<Pair> StartTable();      // 38 pairs: clocks and analogue set-up
std::vector<Pair> StartTableTail();  // 10 pairs, after the sensor reset
// The 53-pair mode table of a readout (index 0's for any index but 1 and 2).
std::vector<Pair> ModeTable(std::uint8_t index);
// The sensor window and the bridge's output window: `margin` columns right of the window,
// `top` rows above it.
std::vector<Pair> WindowPairs(std::uint8_t index, std::uint16_t width, std::uint16_t height, std::uint16_t margin,
                              std::uint16_t top);

// How a row of `width` samples is packed into 512-byte packets.
std::vector<Pair> PacketPairs(std::uint32_t width, std::uint32_t height, bool highBit);

struct ExposureProgram {
  std::uint32_t lines = 0;
  std::uint32_t total = 0;    // frame length in lines
  std::uint32_t shutter = 0;  // lines from the frame start to the exposure start
};
ExposureProgram Exposure(std::uint32_t microseconds, std::uint32_t lineLength, std::uint8_t index,
                         std::uint32_t windowHeight);
std::vector<Pair> ExposurePairs(const ExposureProgram& p);

// 1024 - 102400 / g: 0 at 1x, 512 at 2x.
std::uint16_t GainCode(std::uint16_t percent);
std::vector<Pair> GainPairs(std::uint16_t code);

// Line length in 72 MHz clocks of a speed level, and the sensor's own line value with it.
std::uint32_t LineLength(std::uint32_t level, std::uint8_t index, bool usb3, bool highBit);
std::uint16_t SensorLine(std::uint8_t index, bool highBit, std::uint32_t lineLength);
std::vector<Pair> SpeedPairs(std::uint8_t index, bool highBit, std::uint32_t lineLength);

std::vector<Pair> BlackLevelPairs(std::uint32_t level, bool highBit);

// Top and bottom to multiples of 8, left and right to multiples of 16, at least 32 x 32
// grown toward the larger margin; an empty rectangle is the whole readout.
RoiRect AlignWindow(const RoiRect& in, Size full);

// The exposure a still keeps when it switches readout: the binned readout (index 1) takes
// half the time for the same picture.
std::uint32_t StillExposure(std::uint32_t microseconds, std::uint8_t from, std::uint8_t to);

}  // namespace cmos02

class CSonyCmosCam02 : public CSonyCmos, public FamilyControl {
 public:
  CSonyCmosCam02(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open, the chip id within 2 s, then the firmware's capability byte.
  HRESULT ModelOpen();
  HRESULT ModelStart(const ModelStartRequest& start);
  // Stream gate shut, sensor in standby.
  void ModelStop();
  // The new readout's mode and window with the exposure carried over, then the stream again.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  void PresetPixelFormat(std::uint8_t oldFormat) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  // The hardware window: an empty rectangle is the whole readout.
  void WriteRoi(const RoiRect& rect) override;
  HRESULT SetBlackLevel(std::uint32_t value) override;
  std::uint32_t GetLineLength() override { return LineLength; }
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

  std::uint32_t LineLength = cmos02::kInitialLineLength;
  std::uint16_t WindowWidth = 4928;
  std::uint16_t WindowHeight = 4928;

 private:
  HRESULT WriteBridge(std::uint16_t reg, std::uint16_t value);
  HRESULT WriteBulk(const std::vector<cmos02::Pair>& pairs);
  HRESULT SetGate(std::uint16_t value);
  HRESULT ApplyMode();
  HRESULT SetWindow(std::uint16_t w, std::uint16_t h, std::uint16_t margin, std::uint16_t top);

  std::uint8_t Resolution() const { return still_ ? *still_ : Owner ? *Owner : 0; }
  bool HighBit() const;
  std::optional<std::uint8_t> still_;
};

}  // namespace vondra
