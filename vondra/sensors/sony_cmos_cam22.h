// Family 22: a cooled large-format CMOS camera with an FPGA between USB and the sensor.
// Everything goes through the FPGA's 16-bit register file (masked request 0x0B); single
// sensor registers are written through its port registers 0x1000-0x100A, each value the
// sensor address in the high byte and the data in the low byte. Exposure and gain go out
// as one unmasked bulk list each. Frames end in a 68-byte trailer with sequence number and
// a time stamp counted at 180 clocks a microsecond.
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

namespace cmos22 {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

inline constexpr std::uint16_t kRegFpgaId = 0xFFFF;
inline constexpr std::uint16_t kFpgaId = 0x1291;
inline constexpr std::uint16_t kPortSensor = 0x1000;
inline constexpr std::uint16_t kPortAux = 0x1001;
inline constexpr std::uint16_t kRegEnable = 0x0400;
inline constexpr std::uint16_t kRegHighBit = 0x0200;
inline constexpr std::uint16_t kRegHighBitMode = 0x0300;
inline constexpr std::uint16_t kRegMode = 0x2000;
inline constexpr std::uint16_t kRegFrameCounter = 0x0A00;
inline constexpr std::uint16_t kRegStart = 0xEE00;
inline constexpr std::uint16_t kRegLineLength = 0x8000;
inline constexpr std::uint16_t kRegLineExtra = 0x1D00;
inline constexpr std::uint16_t kRegWidth = 0xA200;
inline constexpr std::uint16_t kRegHeight = 0xA400;
inline constexpr std::uint16_t kRegColumn = 0xA600;
inline constexpr std::uint16_t kRegReadout = 0xA800;
inline constexpr std::uint16_t kRegFlush = 0xB200;
inline constexpr std::uint16_t kRegLongArm = 0xB600;
inline constexpr std::uint16_t kRegTemperature = 0x8800;
inline constexpr std::uint16_t kRegTecVoltage = 0x8300;
inline constexpr std::uint16_t kRegTecTarget = 0x4800;
inline constexpr std::uint16_t kRegTecState = 0x4700;
inline constexpr std::uint16_t kRegHeatEnable = 0x2500;
inline constexpr std::uint16_t kRegHeatPeriod = 0x2700;
inline constexpr std::uint16_t kRegFan = 0xB100;
inline constexpr std::uint16_t kRegFrameHigh = 0x4000;
inline constexpr std::uint16_t kRegFrameLow = 0x5000;
inline constexpr std::uint16_t kRegPeriod47 = 0x4400;
inline constexpr std::uint16_t kRegPeriod31 = 0x4500;
inline constexpr std::uint16_t kRegPeriod15 = 0x4600;
inline constexpr std::uint16_t kRegTransferShape = 0x5A00;
inline constexpr std::uint16_t kRegTransferBlocksLow = 0x5C00;
inline constexpr std::uint16_t kRegTransferBlocksHigh = 0x5E00;
inline constexpr std::uint16_t kSleep = 0xFFFF;

inline constexpr std::uint32_t kClocksPerMicrosecond = 72;
inline constexpr std::uint32_t kInitialLineLength = 1200;
inline constexpr std::uint32_t kLongExposureUs = 5'000'000;
inline constexpr std::int64_t kPeriodOffset = 21'600'000;  // 300 ms of 72 MHz clocks
inline constexpr std::uint16_t kGainRangeHigh = 3580;
inline constexpr std::uint16_t kGainRangeMid = 2043;
inline constexpr FrameTrailer kTrailer{68, 20, 12, 180.0};

// A sensor-register write through the sensor port.
constexpr Pair Sensor(std::uint8_t address, std::uint8_t data) {
  return {kPortSensor, static_cast<std::uint16_t>(address << 8 | data)};
}

struct Size {
  std::uint32_t width, height;
};
// The three readouts: full frame, 2x2 and 3x3 binned.
Size ResolutionSize(std::uint8_t index);

// The mode table of a readout: index 1 and 2 their own, index 0 (and any other) one of four
// by bit depth and low noise.
std::vector<Pair> ModeTable(std::uint8_t index, bool highBit, bool lowNoise);

// Line length in 72 MHz clocks of a speed level.
std::uint32_t LineLength(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit, bool lowNoise);

// Fine mode (single-line shutter): index 1, or index 0 with low noise.
bool FineShutter(std::uint8_t index, bool lowNoise);

struct ExposureProgram {
  std::uint32_t lines = 0;
  std::uint32_t frame = 0;
  std::uint32_t shutter = 0;
  std::int64_t period = 0;  // frame time less 300 ms, in clocks
  bool stretched = false;   // the exposure is longer than the window's frame
};
ExposureProgram Exposure(std::uint32_t microseconds, std::uint32_t lineLength, std::uint32_t windowHeight, bool fine);
// The seven bulk pairs of an exposure.
std::vector<Pair> ExposurePairs(const ExposureProgram& p);

// 4095 - 409500 / g: 0 at 1x, 4095 toward infinity.
std::uint16_t GainCode(std::uint16_t percent);
std::uint8_t GainRange(std::uint16_t code);
// Sensor register 0x2F: conversion gain in bit 0, the high range in bit 4.
std::uint8_t GainMode(std::uint16_t code, bool conversionGain);
std::vector<Pair> GainPairs(std::uint16_t code, bool conversionGain);

// The transfer geometry of a w x h window: 1024-byte blocks per frame.
std::vector<Pair> TransferPairs(std::uint32_t width, std::uint32_t height, bool highBit);

// Widens the window to what the sensor reads: top and bottom to multiples of 4, left and
// right to multiples of 16, at least 96 x 32 grown toward the larger margin; an empty
// rectangle is the whole readout.
RoiRect AlignWindow(const RoiRect& in, Size full);

}  // namespace cmos22

class CSonyCmosCam22 : public CSonyCmos, public FamilyControl {
 public:
  CSonyCmosCam22(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open, then the FPGA id within 2 s, then the FPGA enabled.
  HRESULT ModelOpen();
  HRESULT ModelStart(const ModelStartRequest& start);
  // Frame counter 0, sensor standby, cooler and its outputs off.
  void ModelStop();
  // The mode table and window of the new readout, then continuous readout again.
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  std::uint32_t GetCaps() override;
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  void PresetPixelFormat(std::uint8_t oldFormat) override;
  void SetTriggerMode(std::uint8_t previousMode) override;
  // 1 with an exposure above 5 s: the long-exposure sequence; else the counter re-armed
  // with `count` frames (0xFFFF without end, 0 stops).
  HRESULT SoftwareTrigger(std::uint16_t count) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  // The hardware window: an empty rectangle is the whole readout.
  void WriteRoi(const RoiRect& rect) override;
  HRESULT SetHeat(std::uint32_t level) override;
  HRESULT SetTec(bool on) override;
  HRESULT SetTecTarget(std::int16_t target) override;
  HRESULT SetFan(std::uint32_t level) override;
  HRESULT SetConversionGain(std::uint32_t value) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  HRESULT SetLowNoise(bool on) override;
  HRESULT Flush() override;
  HRESULT GetTecVoltage(std::uint32_t* voltage) override;
  std::uint32_t GetLineLength() override { return LineLength; }
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

  std::uint32_t LineLength = cmos22::kInitialLineLength;
  std::uint32_t WindowWidth = 0;
  std::uint32_t WindowHeight = 0;

 private:
  HRESULT WriteFpga(std::uint16_t reg, std::uint16_t value);
  HRESULT WriteTable(const std::vector<cmos22::Pair>& pairs);
  HRESULT WriteBulk(const std::vector<cmos22::Pair>& pairs);
  HRESULT InitSensor();
  void ApplyMode();
  HRESULT SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
  HRESULT SetTransferSize(std::uint32_t w, std::uint32_t h);
  void CoolingOff();

  // The readout in force: a still's while one is taken, else the stream's.
  std::uint8_t Resolution() const { return still_ ? *still_ : Owner ? *Owner : 0; }
  bool HighBit() const;
  std::optional<std::uint8_t> still_;
};

}  // namespace vondra
