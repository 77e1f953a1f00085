// Families 09 and 10: one large colour CMOS sensor behind the Sony bridge. Bridge registers
// are masked request-0x0B writes; sensor registers go through the bridge's two-step sensor
// write (CSonyCmos::WriteSonyReg). Family 09 knows three readout modes; family 10 adds five
// resolutions with a sensor window programmed in hardware, a stream restart and a hardware
// reset when a still is taken. Frames end in four trailer bytes that carry nothing we read.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "device/families/sony_cmos.h"
#include "device/model_start.h"
#include "device/roi_rect.h"
#include "sensors/family_frame.h"

namespace vondra {

class Implcfg;

namespace cmos09 {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

inline constexpr std::uint16_t kChipId = 0x1200;
inline constexpr std::uint16_t kRegChipId = 0xFFFF;
inline constexpr std::uint16_t kRegHighBit = 0x0200;
inline constexpr std::uint16_t kRegGate = 0x0A00;
inline constexpr std::uint16_t kRegReadout = 0x1200;
inline constexpr std::uint16_t kRegMode = 0x2000;
inline constexpr std::uint16_t kRegFrameHigh = 0x4000;
inline constexpr std::uint16_t kRegFrameLow = 0x5000;
inline constexpr std::uint16_t kRegLineLength = 0x8000;
inline constexpr std::uint16_t kRegWidth = 0xA200;
inline constexpr std::uint16_t kRegHeight = 0xA400;
inline constexpr std::uint16_t kRegColumn = 0xA600;
inline constexpr std::uint16_t kRegRow = 0xA800;
inline constexpr std::uint16_t kGateOpen = 0xFFFF;
inline constexpr std::uint16_t kSensorShutterMode = 0x56;
inline constexpr std::uint16_t kSensorShutter = 0x57;
inline constexpr std::uint16_t kSensorGain = 0x52;
inline constexpr std::uint16_t kSleep = 0xFFFF;
inline constexpr std::uint32_t kTrailerBytes = 4;
inline constexpr std::uint32_t kMinShutter = 10;  // the sensor's shutter value keeps 10 lines
inline constexpr std::uint16_t kMinGainCode = 160;
inline constexpr std::uint16_t kMaxGainCode = 576;
inline constexpr double kGainStepDb = 0.09375;
// Sensor clocks a microsecond.
inline constexpr double kClocks09 = 596.585077 / 10;
inline constexpr double kClocks10 = 53.539;
inline constexpr std::uint32_t kInitialLineLength09 = 2600;
inline constexpr std::uint32_t kInitialLineLength10 = 6440;
inline constexpr std::uint32_t kMinRoi10 = 240;  // family 10's smallest window at full resolution

struct Size {
  std::uint32_t width, height;
};
// Family 10's readouts: 0 full, 1 the 4K crop, 2 and 3 binned 2x2 (full and crop), 4 3x3.
inline constexpr std::uint8_t kResolutions10 = 5;
Size ResolutionSize10(std::uint8_t index);

// The bridge's readout mode (0x2000, 0x1200) of a resolution; nothing for one it lacks.
std::optional<Pair> ModeRegisters09(std::uint8_t index);
std::optional<Pair> ModeRegisters10(std::uint8_t index, bool highBit);

// The frame length in lines of a resolution. `windowHeight` counts for family 10's
// full-size modes at 8 bits.
std::uint32_t FrameLength09(std::uint8_t index);
std::uint32_t FrameLength10(std::uint8_t index, bool highBit, std::uint32_t windowHeight);

struct ExposureProgram {
  std::uint32_t lines = 0;
  std::uint32_t frame = 0;
  std::uint32_t shutter = 0;
};
// Lines = t x clocks / line length, at least 1; a frame shorter than lines + 10 stretches.
ExposureProgram Exposure(std::uint32_t microseconds, double clocksPerUs, std::uint32_t lineLength,
                         std::uint32_t frameLength);

// 0.09375 dB a step from code 256 at 1x, `offsetDb` added; always within 160..576.
std::uint16_t GainCode(std::uint16_t percent, double offsetDb);
// Family 10's offset: +3 dB at the full-size modes with more than 8 bits, -9 dB else.
double GainOffset10(std::uint8_t index, bool highBit);

// Line length in sensor clocks of a speed level (before the USB 2 doubling).
std::uint32_t LineLength09(std::uint32_t level, bool usb3, std::uint8_t index);
std::uint32_t LineLength10(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit);

// Family 10's window registers of a readout (w x h at column x, row y): the sensor rows
// (resolutions 0 and 1 at 8 bits only), then the bridge's four window registers.
std::vector<Pair> WindowSensorRows10(std::uint8_t index, bool highBit, std::uint32_t h, std::uint32_t y);
std::vector<Pair> WindowBridgeRows10(std::uint8_t index, bool highBit, std::uint32_t w, std::uint32_t h,
                                     std::uint32_t x, std::uint32_t y);

// The window family 10 reads: rows to even, columns to multiples of 24 (not past the
// sensor's edge); at full resolution an empty rectangle is the whole sensor and a
// rectangle narrower or lower than 240 grows toward the side with more room.
RoiRect AlignWindow10(const RoiRect& in, std::uint8_t index);

}  // namespace cmos09

// What families 09 and 10 share: the bridge and sensor writes, the chip-id check, the
// exposure, gain and speed conversions with the family's own tables.
class CSonyCmosBridge0910 : public CSonyCmos, public FamilyControl {
 public:
  CSonyCmosBridge0910(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path,
                      std::uint32_t lineLength);

  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);
  // Gate closed, sensor in standby.
  void ModelStop();

  std::uint32_t GetLineLength() override { return LineLength; }
  HRESULT GetFpgaVersion(std::uint32_t* version) override;
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;

  std::uint32_t LineLength;

 protected:
  HRESULT WriteBridge(std::uint16_t reg, std::uint16_t value);
  // Pair by pair, 0xFFFF sleeps; the first failure ends the table and is returned.
  HRESULT WriteSensorTable(const std::vector<cmos09::Pair>& table);
  HRESULT OpenAndCheckChip(bool sleepBefore, std::uint32_t intervalMs);
  bool HighBit() const;
  // The readout in force: a still's while one is taken, else the stream's.
  std::uint8_t Resolution() const { return still_ ? *still_ : Owner ? *Owner : 0; }

  virtual double ClocksPerUs() const = 0;
  virtual std::uint32_t FrameLength() const = 0;
  virtual std::uint32_t SpeedLineLength(std::uint32_t level, bool usb3) const = 0;

  std::optional<std::uint8_t> still_;
};

class CSonyCmosCam09 : public CSonyCmosBridge0910 {
 public:
  CSonyCmosCam09(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open, then chip id 0x1200 within 2 s (read first, 30 ms after each mismatch).
  HRESULT ModelOpen() { return OpenAndCheckChip(false, 30); }
  HRESULT ModelStart(const ModelStartRequest& start);
  // Gate closed, the new readout mode and its speed, gate open again.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  void PresetPixelFormat(std::uint8_t high) override;

 protected:
  double ClocksPerUs() const override { return cmos09::kClocks09; }
  std::uint32_t FrameLength() const override { return cmos09::FrameLength09(Resolution()); }
  std::uint32_t SpeedLineLength(std::uint32_t level, bool usb3) const override {
    return cmos09::LineLength09(level, usb3, Resolution());
  }

 private:
  void ModeStep();
};

class CSonyCmosCam10 : public CSonyCmosBridge0910 {
 public:
  CSonyCmosCam10(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open, then chip id 0x1200 within 2 s (100 ms before each read).
  HRESULT ModelOpen() { return OpenAndCheckChip(true, 100); }
  HRESULT ModelStart(const ModelStartRequest& start);
  // A hardware reset into the new readout: request 0x25, the sensor start, exposure and gain.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  void PresetPixelFormat(std::uint8_t high) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  // The hardware window: an empty rectangle is the whole readout.
  void WriteRoi(const RoiRect& rect) override;

  // The last window written, re-issued when the pixel format switches.
  std::uint32_t WindowWidth = 0;
  std::uint32_t WindowHeight = 3506;
  std::uint32_t WindowX = 0;
  std::uint32_t WindowY = 0;

 protected:
  double ClocksPerUs() const override { return cmos09::kClocks10; }
  std::uint32_t FrameLength() const override {
    return cmos09::FrameLength10(Resolution(), HighBit(), WindowHeight);
  }
  std::uint32_t SpeedLineLength(std::uint32_t level, bool usb3) const override {
    return cmos09::LineLength10(level, usb3, Resolution(), HighBit());
  }

 private:
  HRESULT SensorStart();
  void ModeStep();
  HRESULT SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
  HRESULT StreamRestart();
};

}  // namespace vondra
