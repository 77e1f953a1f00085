// `Cam`: the device side of an open camera. One operation for everything the control
// layer may ask of the hardware, each with a default, so that a device class overrides
// only what its hardware has; it answers the camera object's `DeviceOps` from them. USB
// cameras use `CUsb`; the GigE, GenTL and PCIe back ends implement the same operations
// over their own protocols. The order of the operations is the interface's; keep it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "device/device_caps.h"
#include "device/device_ops.h"
#include "device/roi_rect.h"
#include "platform/event.h"
#include "platform/wintypes.h"

namespace vondra {

struct CameraModel;
struct FrontBuffer;

class Cam : public DeviceOps {
 public:
  Cam();
  ~Cam() override;
  Cam(const Cam&) = delete;
  Cam& operator=(const Cam&) = delete;

  virtual HRESULT PutRoiN(const RoiRect* list, std::uint32_t count, const RoiRect& combined);
  virtual HRESULT PutRoi(const RoiRect& rect);
  std::uint32_t GetCaps() override;
  bool IsOpen() override = 0;
  HRESULT Open(const char16_t* path) override;
  HRESULT ConfigureLink() override;
  virtual void Close();
  int Stream(FrontBuffer* buffers, std::uint32_t count) override;
  HRESULT Cycle(FrontBuffer* buffers, std::uint32_t count) override;
  HRESULT InterruptGrab(bool enter) override;
  HRESULT DeviceReset() override = 0;
  virtual HRESULT IspEnable(bool on) = 0;
  virtual HRESULT SetExpoTime(std::uint32_t microseconds);
  virtual HRESULT SetExpoGain(std::uint16_t gainPercent);
  virtual HRESULT SetExpoBoth(std::uint32_t microseconds, std::uint16_t gainPercent);
  virtual HRESULT SetStreamSpeed(std::uint32_t speed);
  virtual HRESULT ReadDefect(std::uint32_t length, std::uint8_t* buffer);
  virtual std::uint32_t ReadDefectTable(std::vector<std::uint8_t>& table) = 0;
  int PrepareStream() override;
  // Transport steps around streaming: the device's start request once the sensor runs and
  // the stream is prepared, and its stop request once the sensor stopped (where a device
  // also powers down what streaming needed). Defaults: nothing to send.
  HRESULT BeginStreaming() override;
  void EndStreaming() override;
  // Lets go of the device when its camera closes.
  void Release() override;
  virtual void PresetPixelFormat(std::uint8_t oldFormat);
  virtual void PutPixelFormat(std::uint8_t newFormat, bool started);
  void SetTriggerMode(std::uint8_t previousMode) override;
  HRESULT SoftwareTrigger(std::uint16_t count) override;
  HRESULT CombineRoiN(const RoiRect* list, std::uint32_t count, RoiRect& combined) override;
  virtual RoiRect AlignRoi(const RoiRect& requested) = 0;
  virtual HRESULT SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) = 0;
  HRESULT ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override = 0;
  HRESULT WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) override = 0;
  HRESULT GetEEPROMSize() override = 0;
  virtual HRESULT RwcFlash(std::uint32_t code, std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer);
  virtual HRESULT SetBinSkipMode(std::int32_t mode);
  virtual HRESULT SetHeat(std::uint32_t level);
  virtual HRESULT SetTec(bool on);
  virtual HRESULT SetTecTarget(std::int16_t target);
  virtual HRESULT SetFan(std::uint32_t level);
  virtual HRESULT SetConversionGain(std::uint32_t value);
  virtual HRESULT SetBlackLevel(std::uint32_t value);
  virtual HRESULT GetSensorTemperature(std::int16_t* tenthsCelsius);
  virtual HRESULT SetLowNoise(bool on);
  virtual HRESULT SetHighFullwell(bool on);
  virtual HRESULT IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) = 0;
  virtual HRESULT IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) = 0;
  virtual HRESULT IspSetMatrix(const double matrix[9]) = 0;
  virtual HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) = 0;
  virtual HRESULT IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) = 0;
  virtual HRESULT IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height) = 0;
  virtual HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) = 0;
  HRESULT Pause(bool on) override = 0;
  HRESULT Flush() override = 0;
  virtual HRESULT SetRealtime(std::uint32_t mode) = 0;
  virtual std::uint32_t GetPreciseMax();
  virtual std::uint32_t GetPreciseMin();
  virtual HRESULT SetPrecise(std::uint32_t value);
  virtual HRESULT SetBandwidth(std::uint32_t value, bool precise);
  virtual HRESULT SetSharpen(std::uint32_t strength, std::uint32_t radius, std::uint32_t threshold);
  virtual HRESULT SetDenoise(std::uint32_t level);
  HRESULT Reload() override;
  virtual HRESULT SetHwPercent(std::uint32_t percent);
  virtual HRESULT SetAntiShutter(std::uint8_t mode);
  virtual HRESULT SetExposurePostDelay(std::uint32_t microseconds);
  virtual HRESULT SetExposurePreDelay(std::uint32_t microseconds);
  virtual HRESULT SetLinePostDelay(std::uint32_t microseconds);
  virtual HRESULT SetLinePreDelay(std::uint32_t microseconds);
  virtual std::vector<std::uint16_t> GetVoltageBiasList();  // (dx, dy) pairs
  virtual HRESULT GetPower(std::uint32_t* milliwatts);
  virtual HRESULT SetGlobalReset(bool on);
  virtual HRESULT GetSequencerMode(std::uint32_t* mode);
  virtual HRESULT SetSequencerMode(std::uint32_t mode);
  virtual HRESULT SetSequencerNumber(std::uint32_t count) = 0;
  virtual HRESULT SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds);
  virtual HRESULT SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent);
  virtual HRESULT GetHeartbeat(std::uint16_t* value);
  virtual HRESULT SetHeartbeat(std::uint16_t value);
  virtual HRESULT GetHwEvent(std::uint16_t event) = 0;
  virtual HRESULT SetHwEvent(std::uint16_t event, std::uint32_t on) = 0;
  virtual HRESULT SetTestPattern(std::uint16_t pattern) = 0;
  virtual HRESULT EnableLevelRange(bool on);
  virtual void MapLevelRangeRect(const RoiRect& window, std::uint16_t values[4]);
  virtual std::uint32_t GetLevelRangeAlign();
  virtual HRESULT WriteLevelRange(std::int32_t mode, const RoiRect* window, const std::uint16_t* low,
                                  const std::uint16_t* high);
  virtual HRESULT GetChamberHT(std::int32_t* humidityTemperature);
  virtual HRESULT GetEnvHT(std::int32_t* humidityTemperature);
  virtual HRESULT GetTecVoltage(std::uint32_t* voltage);
  virtual HRESULT SetTecVoltageMax(std::uint32_t voltage);
  virtual HRESULT SetLightSource(std::uint32_t level);
  virtual HRESULT FeedPipe(std::uint32_t value);
  // Bytes read, or a failure HRESULT (negative).
  HRESULT ReadPipe(std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t size, platform::Event* abortEvent) override;
  virtual HRESULT WritePipe(std::uint8_t pipe, const std::uint8_t* buffer, std::uint32_t size);
  virtual HRESULT WriteUART(const std::uint8_t* data, std::uint32_t length);
  virtual HRESULT ReadUART(std::uint8_t* buffer, std::uint32_t length);
  virtual HRESULT ST4PlusGuide(std::uint32_t direction, std::uint32_t durationMs);
  virtual HRESULT ST4PlusGuideState();
  virtual HRESULT SetFocusPos(std::int32_t position);
  virtual HRESULT GetFocusPos(std::int32_t* position);
  virtual HRESULT CheckFocusPos();
  // The lowest and highest positions of the focus motor (E_NOTIMPL when the device has none).
  virtual HRESULT GetFocusRange(std::int32_t* lowest, std::int32_t* highest);
  virtual HRESULT GetDigitalGain(std::uint32_t* gain);
  virtual HRESULT SetDigitalGain(std::uint32_t gain);
  virtual HRESULT SetHdrKb(double k, std::uint16_t b);
  virtual HRESULT SetHdrThreshold(std::uint16_t threshold);
  virtual HRESULT SetHdrGain(std::uint16_t high, std::uint16_t low);
  virtual HRESULT WriteNamedValue(const char* name, std::uint32_t value);
  virtual HRESULT WriteDefect(std::uint32_t length, const std::uint8_t* buffer);
  virtual HRESULT SetOverclock(std::uint32_t value);
  virtual HRESULT SetBitRange(std::uint32_t value);
  virtual HRESULT SetModeSeqTimestamp(std::uint32_t mode);
  virtual std::uint32_t GetOverclockMax();
  virtual HRESULT ResetSensor();
  virtual HRESULT ResetSeqTimestamp(std::uint32_t value);
  virtual std::vector<std::uint32_t> GetExcludedPixelFormats();
  virtual std::vector<std::uint32_t> GetPixelFormats();
  virtual HRESULT SetMotorNumber(std::uint32_t motor);
  virtual HRESULT SetMotorPos(std::uint32_t motor, std::int32_t position);
  virtual HRESULT SetSelfTrigger(const std::uint8_t* record);  // 36 bytes
  virtual HRESULT SetParam65(std::uint32_t value);
  HRESULT ResetDefect() override;
  virtual HRESULT SetLowPower(bool on);
  virtual HRESULT WriteReg(std::uint16_t reg, std::uint16_t value);
  virtual HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value);
  virtual HRESULT SetHwDefect(std::uint32_t enableAndLevel);
  virtual HRESULT SetReadoutMode(std::uint32_t mode);
  virtual HRESULT SetTailLight(bool on);
  virtual HRESULT ReservedA();
  virtual HRESULT ReservedB();
  virtual HRESULT SetFpncHw(std::uint32_t value);
  HRESULT QueryByName(const char* name, void* out) override;
  HRESULT PutByName(const char* name, const void* data, std::uint32_t value) override;
  virtual HRESULT SetCDS(std::uint32_t value);
  virtual HRESULT SetZeroOffset(std::uint32_t value);
  virtual HRESULT SetTriggerCancelMode(std::uint32_t mode);
  virtual HRESULT SetMechanicalShutter(std::uint32_t mode);
  virtual std::uint32_t GetOption119();
  virtual std::uint32_t GetLineLength();
  virtual HRESULT SetLineLength(std::uint32_t length);
  virtual HRESULT GetUptime(std::uint32_t* seconds);
  virtual std::uint32_t RealExpoTime(std::uint32_t microseconds);
  std::vector<std::uint32_t> GetBinValues() override;
  std::vector<std::uint32_t> GetBinMethods() override;
  HRESULT SetBinning(std::uint32_t value, std::uint32_t method) override;
  virtual HRESULT SetTimedTriggerNum(std::uint32_t count);
  HRESULT SetTimedTrigger(std::uint32_t index, const TimedTriggerTime& time) override;
  virtual std::vector<std::uint32_t> GetLaneList();
  virtual HRESULT SetLane(std::uint32_t index);
  virtual HRESULT SetVoltageBias(std::uint32_t value);
  virtual std::uint32_t GetOption129();
  virtual std::uint32_t GetOption130();
  virtual std::uint32_t GetOption131();
  virtual std::uint32_t GetOption134();
  virtual std::uint32_t GetStreamHint();
  virtual HRESULT SetScanDirection(std::uint32_t direction);
  virtual HRESULT GetScanDirection(std::uint32_t* direction);

  // Hands `code` to the installed event callback on the calling thread.
  void EvtCallback(std::uint32_t code);

  // ---- the camera object's operations (DeviceOps) beyond those above ----
  HRESULT OpenResult() const override { return OpenState; }
  HRESULT OpenOnce(const std::function<HRESULT()>& open) override {
    if (OpenState == E_UNEXPECTED) OpenState = open();
    return OpenState;
  }
  void CloseLink() override {}
  void SetEventSink(std::function<void(std::uint32_t)> sink) override { EventCallback = std::move(sink); }
  int LinkRevision() override { return -1; }
  LinkCounters Counters() override { return {}; }
  void ClearRegions() override;
  bool SetRegionList(const RoiRect& rect, const RoiRect* entries, std::uint32_t count) override;
  std::vector<std::uint32_t> ExcludedPixelFormatsAt(std::uint32_t resolution) override;
  HRESULT Put(DeviceSetting setting, std::uint32_t value) override;
  HRESULT PutAt(DeviceSetting setting, std::uint32_t index, std::uint32_t value) override;
  HRESULT Get(DeviceSetting setting, std::int32_t* value) override;
  HRESULT GetAt(DeviceSetting setting, std::uint32_t index, std::int32_t* value) override;
  std::uint8_t TriggerMode() const override { return DeviceState[5]; }
  void KeepTriggerMode(std::uint8_t mode) override { DeviceState[5] = mode; }
  void KeepSoftwareTriggerAlways(bool on) override { SoftwareTriggerAlwaysFlag = on; }
  bool SoftwareTriggerAlways() const { return SoftwareTriggerAlwaysFlag; }

  RegionState Region() const override {
    std::lock_guard<std::mutex> lock(RegionLock);
    return {RequestedRoi, CurrentRoi, RoiPending != 0};
  }
  // The same copy, clearing the pending flag: the caller sends `current` to the device.
  RegionState TakePendingRegion() {
    std::lock_guard<std::mutex> lock(RegionLock);
    const RegionState state{RequestedRoi, CurrentRoi, RoiPending != 0};
    RoiPending = 0;
    return state;
  }

  // The region held now goes to the device at the next start step (after a reset cleared it).
  void MarkRegionPending() {
    std::lock_guard<std::mutex> lock(RegionLock);
    RoiPending = 1;
  }
  // Stores the host's region and the device's alignment of it, pending for the device;
  // false when that region is already the one requested.
  bool RequestRegion(const RoiRect& requested) override;
  // Sends the region (or the region list) to the device and clears the pending flag:
  // copied under the lock, sent without it, so the device hears one whole region.
  void WriteRegion() override;
  // Whether a list of regions, or a grid of them, is in force.
  bool HasRegionList() const override;
  bool HasRegionGrid() const override;
  // Stores a grid (its columns and rows, the regions themselves and their bounding
  // region) pending for the device; false when that grid is the one in force.
  bool SetRegionGrid(const RoiRect& combined, std::vector<RoiRect> columns, std::vector<RoiRect> rows,
                     const std::vector<RoiRect>& list) override;

  // ---- members, in declaration order ----
  // Device state set by the control layer; the sixth byte is the trigger-mode flag.
  std::uint8_t DeviceState[8] = {1, 0, 0, 1, 1, 0, 0, 0};
  std::uint8_t& TriggerModeFlag() { return DeviceState[5]; }
  bool SoftwareTriggerAlwaysFlag = false;
  std::atomic<std::uint32_t> NoPacketTimeout{0};  // ms, 0 = off; set by the host, read by the grab
  HRESULT OpenState = E_UNEXPECTED;
  // The region as the host asked for it and as the device takes it, and whether the device
  // still has to be told: written on the host's thread, read on the grab thread, which sends
  // it to the device. Both hold RegionLock for these three (and the region lists), so no torn
  // rectangle reaches the device.
  mutable std::mutex RegionLock;
  std::uint8_t RoiPending = 0;
  RoiRect RequestedRoi;  // all zero = none
  RoiRect CurrentRoi;
  std::vector<RoiRect> RoiList;
  std::vector<RoiRect> RoiColumns;
  std::vector<RoiRect> RoiRows;
  std::function<void(std::uint32_t)> EventCallback;
  std::uint8_t* Owner = nullptr;  // the owner's current resolution index
  // The owner's current pixel format, which the format operations above leave the device
  // to read (they pass the old format or only its depth).
  const std::uint8_t* OwnerFormat = nullptr;
  const CameraModel* Model = nullptr;
};

}  // namespace vondra
