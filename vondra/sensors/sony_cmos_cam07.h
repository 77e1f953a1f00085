// Family 07: a colour CMOS camera with an on-camera ISP whose sensor has 16-bit register
// addresses. The bridge's own registers take masked single writes (request 0x0B) and bulk
// lists (0xDA); the sensor takes (register, data) bulk lists (request 0xDB) and single
// writes (request 0x26). Frames end in a 60-byte trailer: the sequence number in its last
// four bytes, a time stamp at 100 clocks a microsecond before it.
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

namespace cmos07 {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

inline constexpr std::uint16_t kRegChipId = 0xFFFF;
inline constexpr std::uint16_t kChipId = 0x577B;
inline constexpr std::uint16_t kRegFpgaVersion = 0xFEFF;
inline constexpr std::uint16_t kRegHighBit = 0x0200;
inline constexpr std::uint16_t kRegGate = 0x0A00;
inline constexpr std::uint16_t kRegSensorState = 0x1000;
inline constexpr std::uint16_t kRegMode = 0x2000;
inline constexpr std::uint16_t kRegWidth = 0xA200;
inline constexpr std::uint16_t kRegHeight = 0xA400;
inline constexpr std::uint16_t kRegStart = 0xEE00;
// Sensor registers.
inline constexpr std::uint16_t kSensorReset = 0x0103;
inline constexpr std::uint16_t kSensorStreaming = 0x0100;
inline constexpr std::uint16_t kSensorHold = 0x0104;
inline constexpr std::uint16_t kSensorLines = 0x0202;       // and 0x0203
inline constexpr std::uint16_t kSensorGain = 0x0204;        // and 0x0205
inline constexpr std::uint16_t kSensorFrame = 0x0340;       // and 0x0341
inline constexpr std::uint16_t kSensorLineLength = 0x0342;  // and 0x0343
inline constexpr std::uint16_t kSensorLongShift = 0x3100;
inline constexpr std::uint16_t kSensorLongShift2 = 0x3210;

inline constexpr std::uint32_t kInitialLineLength = 530;
inline constexpr std::uint32_t kMaxFrameLines = 65000;
inline constexpr FrameTrailer kTrailer{60, 4, 12, 100.0};

struct Size {
  std::uint32_t width, height;
};
// Full frame, 2x2 and 4x4 binned; any other index is the 4x4 readout.
Size ResolutionSize(std::uint8_t index);

std::vector<Pair> ClockTable();         // 17 pairs
std::vector<Pair> SensorTable();        // 164 pairs
std::vector<Pair> ImageQualityTable();  // 64 pairs
std::vector<Pair> ModeTable(std::uint8_t index);

struct Window {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the sensor's crop, inclusive
};
Window SensorWindow(std::uint8_t index, std::uint32_t width, std::uint32_t height, std::uint32_t left,
                    std::uint32_t top);
// The sensor's crop and output size (23 pairs, request 0xDB).
std::vector<Pair> WindowPairs(const Window& window, std::uint32_t width, std::uint32_t height);
// The bridge's output window (request 0xDA).
std::vector<Pair> OutputPairs(std::uint32_t width, std::uint32_t height);

struct ExposureProgram {
  std::uint32_t lines = 0;
  std::uint32_t frame = 0;
  std::uint32_t halvings = 0;  // the sensor's long-exposure shift
};
ExposureProgram Exposure(std::uint32_t microseconds, std::uint32_t lineLength, std::uint32_t windowHeight);
std::vector<Pair> ExposurePairs(const ExposureProgram& p);

// (1 - 100 / g) x 1024: 0 at 1x, 512 at 2x.
std::uint16_t GainCode(std::uint16_t percent);
std::vector<Pair> GainPairs(std::uint16_t code);

// Line length of a speed level, at least the readout's floor; a USB 2 line length in high
// bit depth that would not fit 16 bits is the largest that does.
std::uint32_t LineLength(std::uint32_t level, std::uint8_t index, bool usb3, bool highBit, std::uint16_t width);
std::vector<Pair> SpeedPairs(std::uint32_t lineLength);

// Edges to multiples of 4, at least 256 columns and 1,840 rows at full size (376 binned),
// grown toward the larger margin; an empty rectangle is the whole readout.
RoiRect AlignWindow(const RoiRect& in, Size full, std::uint8_t index);

}  // namespace cmos07

class CSonyCmosCam07 : public CSonyCmos, public FamilyControl {
 public:
  CSonyCmosCam07(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open, the chip id within 2 s, the firmware's capability byte, then the FPGA version.
  HRESULT ModelOpen();
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  // The new readout's mode and window while the sensor stands by.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  void PresetPixelFormat(std::uint8_t oldFormat) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  void WriteRoi(const RoiRect& rect) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  std::uint32_t GetLineLength() override { return LineLength; }
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

  // A single sensor register write (request 0x26).
  HRESULT WriteSensor(std::uint16_t reg, std::uint8_t value);

  std::uint32_t LineLength = cmos07::kInitialLineLength;
  std::uint16_t WindowWidth = 4048;
  std::uint16_t WindowHeight = 3040;

 private:
  HRESULT WriteBridge(std::uint16_t reg, std::uint16_t value);
  HRESULT WriteBulk(const std::vector<cmos07::Pair>& pairs);
  HRESULT WriteSensorBulk(const std::vector<cmos07::Pair>& pairs);
  void ApplyMode();
  HRESULT SetWindow(std::uint16_t w, std::uint16_t h, std::uint16_t x, std::uint16_t y);

  std::uint8_t Resolution() const { return still_ ? *still_ : Owner ? *Owner : 0; }
  bool HighBit() const;
  std::optional<std::uint8_t> still_;
  std::uint16_t fpgaVersion_ = 0;
};

}  // namespace vondra
