// Families 24 and 25: two colour CMOS cameras of one FPGA generation with a 4K-class
// sensor each (24: 3840 x 2160 and 1920 x 1080 binned; 25: 4096 x 2160 and 2048 x 1080).
// Both keep the FPGA version and the capability byte read at open: the version picks
// family 24's clock and speed table and family 25's trailer and window divisors. At full
// resolution the window is cut in the sensor, mirrored (24 horizontally, 25 vertically);
// binned, the FPGA crops. Family 24 writes its sensor's 16-bit registers directly
// (request 0x26); family 25 through the FPGA's sensor ports 0x1002-0x1012. Frames end in a
// trailer with sequence number and time stamp.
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

namespace cmos24 {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

inline constexpr std::uint16_t kChipId24 = 0x334B;
inline constexpr std::uint16_t kChipId24Variant = 0x334C;
inline constexpr std::uint16_t kChipId25 = 0x250A;
inline constexpr std::uint16_t kRegChipId = 0xFFFF;
inline constexpr std::uint16_t kRegFpgaVersion = 0xFEFF;
inline constexpr std::uint16_t kRegHighBit = 0x0200;
inline constexpr std::uint16_t kRegFrameCounter = 0x0A00;
inline constexpr std::uint16_t kRegMode = 0x2000;
inline constexpr std::uint16_t kRegFrameHigh = 0x4000;
inline constexpr std::uint16_t kRegFrameLow = 0x5000;
inline constexpr std::uint16_t kRegLineLength = 0x8000;
inline constexpr std::uint16_t kRegWidth = 0xA200;
inline constexpr std::uint16_t kRegHeight = 0xA400;
inline constexpr std::uint16_t kRegColumn = 0xA600;
inline constexpr std::uint16_t kRegRow = 0xA800;
inline constexpr std::uint16_t kRegStart = 0xEE00;
inline constexpr std::uint16_t kSleep = 0xFFFF;
inline constexpr std::uint16_t kFrameCounterFree = 0xFFFF;

inline constexpr std::uint32_t kInitialLineLength24 = 1000;
inline constexpr std::uint32_t kInitialLineLength25 = 736;
inline constexpr std::uint32_t kMaxLines24 = 0xFFFF8;  // the shutter register's 20 bits, less a margin
inline constexpr std::uint16_t kNewFpga24 = 0x500;     // the newer FPGA: 60 clocks a microsecond, its own speeds
inline constexpr FrameTrailer kTrailer24{60, 4, 12, 100.802};
inline constexpr FrameTrailer kTrailer25{60, 4, 12, 86.401};
inline constexpr std::uint32_t kShortTrailer25 = 52;  // FPGA versions without the time stamp

struct Size {
  std::uint32_t width, height;
};
Size ResolutionSize(int family, std::uint8_t index);

// Family 25's FPGA versions: the trailer with a time stamp (and the start register), and
// the newer FPGA (mode register, finer window divisor).
bool TimestampFpga25(std::uint32_t version);
bool NewFpga25(std::uint32_t version);

// A sensor-port write of family 25: the port register, address x 256 + data.
constexpr Pair Port(std::uint16_t port, std::uint8_t address, std::uint8_t data) {
  return {port, static_cast<std::uint16_t>(address << 8 | data)};
}

struct ExposureProgram {
  std::uint32_t lines = 0;
  std::uint32_t frame = 0;
  std::uint32_t shutter = 0;
  std::uint16_t lineLength = 0;  // family 24: the line length written with the exposure
};
// Family 24: lines at `clocksPerUs`; past 20 bits of lines the line doubles instead.
ExposureProgram Exposure24(std::uint32_t microseconds, double clocksPerUs, std::uint32_t lineLength,
                           std::uint8_t index, std::uint32_t windowHeight);
std::vector<Pair> ExposureRows24(const ExposureProgram& p);
ExposureProgram Exposure25(std::uint32_t microseconds, std::uint32_t lineLength, std::uint8_t index,
                           std::uint32_t windowHeight);
std::vector<Pair> ExposureRows25(const ExposureProgram& p);

// 0.3 dB (family 24) or 0.1 dB (family 25) a step from 1x; below 1x is 1x.
std::uint16_t GainCode24(std::uint16_t percent);
std::uint16_t GainCode25(std::uint16_t percent);
std::vector<Pair> GainRows24(std::uint16_t code);
std::vector<Pair> GainRows25(std::uint16_t code);

// Line length of a speed level, doubled on a USB 2 record at more than 8 bits.
std::uint32_t LineLength24(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit, bool newFpga);
std::uint32_t LineLength25(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit);

// Family 24's sensor tables: the base rows of the start, the analogue rows, and the mode
// tables of the full (37 rows) and binned (40 rows) readouts.
std::vector<Pair> BaseTable24(std::uint8_t index);
std::vector<Pair> AnalogueTable24();
std::vector<Pair> ModeTable24(std::uint8_t index);
// Family 25's three start tables of port writes.
std::vector<Pair> PortTable25(int which);

// Top and bottom to multiples of 4, left and right to multiples of 24 (family 24) or 8
// (family 25); at full resolution an empty rectangle is the frame and a small one grows to
// 312 x 372 (24) or 320 x 16 (25) toward the larger margin.
RoiRect AlignWindow(int family, const RoiRect& in, std::uint8_t index);

}  // namespace cmos24

// What families 24 and 25 share: the open with its FPGA version and capability byte, the
// readout in force, the trailer read, the region of interest.
class CSonyCmos4k : public CSonyCmos, public FamilyControl {
 public:
  CSonyCmos4k(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path, int family,
              std::uint32_t lineLength, std::uint32_t windowHeight);

  // ---- what ImplUsb asks of a device class ----
  // The open, the chip id within 2 s (100 ms before each read), the capability byte
  // (request 0x10) and the FPGA version.
  HRESULT ModelOpen();
  HRESULT ModelStart(const ModelStartRequest& start);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  std::uint32_t GetLineLength() override { return LineLength; }
  HRESULT GetFpgaVersion(std::uint32_t* version) override;
  void PresetPixelFormat(std::uint8_t high) override;
  RoiRect AlignRoi(const RoiRect& requested) override;

  std::uint32_t LineLength;
  std::uint32_t WindowHeight;
  std::uint16_t FpgaVersion = 0;

 protected:
  HRESULT WriteFpga(std::uint16_t reg, std::uint16_t value);
  HRESULT WriteFpgaTable(const std::vector<cmos24::Pair>& pairs);
  bool HighBit() const;
  std::uint8_t Resolution() const { return still_ ? *still_ : Owner ? *Owner : 0; }
  void SetStill(std::uint8_t resolution, bool enter);
  virtual HRESULT InitSensor() = 0;

  int family_;
  std::optional<std::uint8_t> still_;
};

class CSonyCmosCam24 : public CSonyCmos4k {
 public:
  CSonyCmosCam24(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // Standby and master stop.
  void ModelStop();
  // Standby, the new readout's tables and window, then running again.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  HRESULT SetConversionGain(std::uint32_t value) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  // The hardware window: an empty rectangle is the whole readout; at full resolution the
  // sensor's columns run right to left.
  void WriteRoi(const RoiRect& rect) override;

 protected:
  HRESULT InitSensor() override;

 private:
  HRESULT WriteSensor(std::uint16_t address, std::uint16_t value);
  // Pair by pair, 0xFFFF sleeps; the first failure ends the table and is returned.
  HRESULT WriteSensorTable(const std::vector<cmos24::Pair>& table);
  bool NewFpga() const { return FpgaVersion >= cmos24::kNewFpga24; }
  void ApplyMode();
  HRESULT SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
};

class CSonyCmosCam25 : public CSonyCmos4k {
 public:
  CSonyCmosCam25(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // Frame counter stopped, sensor in standby.
  void ModelStop();
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);

  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  HRESULT SetBlackLevel(std::uint32_t value) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  // The hardware window: an empty rectangle is the whole readout; at full resolution the
  // sensor's rows run bottom to top.
  void WriteRoi(const RoiRect& rect) override;

 protected:
  HRESULT InitSensor() override;

 private:
  bool NewFpga() const { return cmos24::NewFpga25(FpgaVersion); }
  HRESULT RestartFrameCounter(std::uint16_t count);
  void ApplyMode();
  HRESULT SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
};

}  // namespace vondra
