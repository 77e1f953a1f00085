// Family 23: family 22's sensor behind a newer FPGA that adds programmable I/O lines,
// trigger bursts, frame pacing, black level and a long-exposure trigger mode for exposures
// of 5 s and more. Tables and multi-register settings go out as bulk hardware lists
// (request 0x22, entries 0x02BA, register, value); single writes are masked as in family 22.
// The camera's I/O lines are a `CIoUsb` whose burst count this class programs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "device/families/sony_cmos.h"
#include "device/io_usb.h"
#include "device/model_start.h"
#include "device/roi_rect.h"
#include "sensors/family_frame.h"
#include "sensors/sony_cmos_cam22.h"

namespace vondra {

class Implcfg;

namespace cmos23 {

using cmos22::Pair;

inline constexpr std::uint16_t kRegFpgaId = 0xFF00;
inline constexpr std::uint16_t kRegFpgaVersion = 0xFE00;
inline constexpr std::uint16_t kBulkTag = 0x02BA;  // the first word of every bulk entry
inline constexpr std::uint16_t kRegMode = 0x0400;
inline constexpr std::uint16_t kRegFrameCounter = 0x0100;
inline constexpr std::uint16_t kRegLineLength = 0x0700;
inline constexpr std::uint16_t kRegLineExtra = 0x1A00;
inline constexpr std::uint16_t kRegReadout = 0x0B00;
inline constexpr std::uint16_t kRegPacing = 0xB600;
inline constexpr std::uint16_t kRegTriggerEnable = 0xEC00;
inline constexpr std::uint16_t kRegTriggerSource = 0xEC01;
inline constexpr std::uint16_t kRegBurstLow = 0xEC03;
inline constexpr std::uint16_t kRegTriggerPulse = 0xEC0A;
inline constexpr std::uint16_t kRegBurstHigh = 0xEC0E;
inline constexpr std::uint16_t kRegTemperature = 0x4000;
inline constexpr std::uint16_t kShortFormBelow = 0x406;  // FPGA versions below: shutter pair only
inline constexpr std::uint8_t kSoftwareSource = 5;
inline constexpr std::uint32_t kShortExposureUs = 500;
inline constexpr double kExposureClock = 50.0;  // the I/O unit's clocks a microsecond

struct TransferProgram {
  std::uint32_t bytes;
  std::uint16_t frameInterval;
  std::vector<Pair> pacing;    // 0xB600-0xBE00
  std::vector<Pair> geometry;  // 0x5A00-0x5E00
};
TransferProgram Transfer(std::uint32_t width, std::uint32_t height, bool highBit, bool realtime);

// The burst count the FPGA counts: each frame of a long exposure takes two trigger edges.
std::uint32_t ProgrammedBurst(std::uint32_t count, bool longExposure);

}  // namespace cmos23

class CSonyCmosCam23 : public CSonyCmos, public FamilyControl, public IoLineOwner {
 public:
  CSonyCmosCam23(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path);

  // ---- what ImplUsb asks of a device class ----
  // The open, the FPGA id at 0xFF00 within 2 s, then the FPGA version.
  HRESULT ModelOpen();
  // Tables only: the stream is armed by PrepareStream.
  HRESULT ModelStart(const ModelStartRequest& start);
  void ModelStop();
  void ModelStill(std::uint8_t resolution, bool enter, bool raw);
  int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                     std::uint32_t timeoutMs);

  // ---- device operations ----
  std::uint32_t GetCaps() override;
  HRESULT SetExpoTime(std::uint32_t microseconds) override;
  HRESULT SetExpoGain(std::uint16_t gainPercent) override;
  HRESULT SetStreamSpeed(std::uint32_t speed) override;
  int PrepareStream() override;
  void PresetPixelFormat(std::uint8_t oldFormat) override;
  void SetTriggerMode(std::uint8_t previousMode) override;
  HRESULT SoftwareTrigger(std::uint16_t count) override;
  RoiRect AlignRoi(const RoiRect& requested) override;
  void WriteRoi(const RoiRect& rect) override;
  HRESULT SetHeat(std::uint32_t level) override;
  HRESULT SetTec(bool on) override;
  HRESULT SetTecTarget(std::int16_t target) override;
  HRESULT SetFan(std::uint32_t level) override;
  HRESULT SetConversionGain(std::uint32_t value) override;
  HRESULT SetBlackLevel(std::uint32_t value) override;
  HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius) override;
  HRESULT SetLowNoise(bool on) override;
  HRESULT Flush() override;
  HRESULT SetRealtime(std::uint32_t mode) override;
  std::uint32_t GetLineLength() override { return LineLength; }
  HRESULT GetFpgaVersion(std::uint32_t* version) override;

  // The I/O lines: a `CIoUsb` whose burst count goes through SetBurstCount.
  std::unique_ptr<CIo> MakeIo(IoRegisterPort port) override;
  // Line 0 the trigger input, 1 the strobe output, 2 and 3 general-purpose.
  unsigned IoLineCount() const override { return 4; }
  // 0 is refused and stores nothing; 2n - 1 while the long-exposure mode is set.
  HRESULT SetBurstCount(std::uint32_t count);

  std::uint32_t LineLength = cmos22::kInitialLineLength;
  std::uint32_t WindowWidth = 0;
  std::uint32_t WindowHeight = 0;
  std::uint16_t FrameInterval = 0;
  std::uint8_t LongExposure = 0;
  std::uint8_t ShortExposureSeen = 0;
  std::uint16_t FpgaVersion = 0;
  std::uint32_t BurstCount = 1;

 private:
  HRESULT WriteFpga(std::uint16_t reg, std::uint16_t value);
  HRESULT WriteBulk(const std::vector<cmos23::Pair>& pairs);
  HRESULT InitSensor();
  void ApplyMode();
  HRESULT SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);
  HRESULT SetTransferSize(std::uint32_t w, std::uint32_t h);
  HRESULT SetStreamTrigger(bool on);
  HRESULT SelectSoftwareSource();
  HRESULT LeaveLongExposure();
  HRESULT Pulse();
  HRESULT CallExpoBoth();
  std::uint32_t CurrentExposure() const;

  std::uint8_t Resolution() const { return still_ ? *still_ : Owner ? *Owner : 0; }
  bool HighBit() const;

  std::optional<std::uint8_t> still_;
  bool tecOn_ = false;
  bool realtime_ = false;
  CIoUsb* io_ = nullptr;  // owned by the camera object, made by MakeIo
};

}  // namespace vondra
