// `DeviceOps`: what a camera object asks of its device, in three groups: transport steps
// (open, stream, pipes, counters), region steps (the region, region lists and grids,
// binning) and control steps (named settings and readings, triggers, the EEPROM). Every
// device class implements it through `Cam`; the camera object sees nothing else of the
// device, so a new transport only has to answer these.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "device/roi_rect.h"
#include "platform/event.h"
#include "platform/wintypes.h"

namespace vondra {

struct CameraModel;
struct FrontBuffer;

// One time of the timed trigger as the device takes it, UTC: year minus 2000, month,
// day, hour, minute, second, millisecond, microsecond, nanosecond.
struct TimedTriggerTime {
  std::uint16_t fields[9] = {};
};

// The settings and readings a control step names. A setting takes one 32-bit value (two
// 16-bit halves for kHdrGain: high << 16 | low); the indexed ones also take a sequencer
// slot, a motor or a hardware-event type.
enum class DeviceSetting : std::uint8_t {
  // sensor modes
  kTestPattern,
  kHighFullwell,
  kTailLight,
  kZeroOffset,
  kMechanicalShutter,
  kResetSensor,
  kHdrGain,
  kHwDefect,
  kFpncHw,
  kRealtime,
  kBinningParam,
  // time stamps, sequencer, timed triggers, motors, events
  kSeqTimestampMode,
  kResetSeqTimestamp,
  kSequencerMode,
  kSequencerNumber,
  kSequencerExpoTime,  // indexed by slot
  kSequencerExpoGain,  // indexed by slot
  kTimedTriggerNumber,
  kMotorNumber,
  kMotorPosition,  // indexed by motor
  kHwEvent,        // indexed by event type
  kHeartbeat,
  // line and delays
  kLineLength,
  kScanDirection,
  kExposurePreDelay,
  kExposurePostDelay,
  kLinePreDelay,
  kLinePostDelay,
  // gains, cooling, focus
  kDigitalGain,
  kTecVoltageMax,
  kFocusPosition,
  // link
  kNoPacketTimeout,  // ms, 0 = off
  // readings only
  kTecVoltage,
  kTecTarget,
  kSensorTemperature,  // tenths of a degree
  kPower,
  kChamberHT,
  kEnvHT,
  kUptime,
  kOverclockMax,
  kLevelRangeAlign,
  kStreamHint,
  kLaneCount,
  kVoltageBiasCount,
  kDeviceValue119,
  kDeviceValue129,
  kDeviceValue130,
  kDeviceValue131,
  kDeviceValue134,
};

class DeviceOps {
 public:
  virtual ~DeviceOps() = default;

  // ---- transport steps ----
  // The open result kept from the first open: E_UNEXPECTED until the device was opened.
  virtual HRESULT OpenResult() const = 0;
  // Runs `open` only while there is no open result yet, and keeps its answer.
  virtual HRESULT OpenOnce(const std::function<HRESULT()>& open) = 0;
  virtual HRESULT Open(const char16_t* path) = 0;
  virtual bool IsOpen() = 0;
  virtual HRESULT ConfigureLink() = 0;
  // Hands the buffers to the device; 1 when it cycles them itself.
  virtual int Stream(FrontBuffer* buffers, std::uint32_t count) = 0;
  virtual HRESULT Cycle(FrontBuffer* buffers, std::uint32_t count) = 0;
  virtual HRESULT InterruptGrab(bool enter) = 0;
  virtual int PrepareStream() = 0;
  // The device's start request once the sensor runs and the stream is prepared, and its
  // stop request once the sensor stopped.
  virtual HRESULT BeginStreaming() = 0;
  virtual void EndStreaming() = 0;
  // Lets go of the device when its camera closes; CloseLink closes an accessory's link.
  virtual void Release() = 0;
  virtual void CloseLink() = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT Pause(bool on) = 0;
  virtual HRESULT DeviceReset() = 0;
  virtual HRESULT Reload() = 0;
  // Bytes read, or a failure HRESULT (negative).
  virtual HRESULT ReadPipe(std::uint8_t pipe, std::uint8_t* buffer, std::uint32_t size, platform::Event* abortEvent) = 0;
  // Where the device's events go.
  virtual void SetEventSink(std::function<void(std::uint32_t)> sink) = 0;
  // The link's hardware revision; -1 when the transport has none.
  virtual int LinkRevision() = 0;
  // Transport counters: packets read, reads retried, packets found bad; -1 when the
  // transport counts none.
  struct LinkCounters {
    std::int64_t packets = -1;
    std::int64_t retries = -1;
    std::int64_t badPackets = -1;
  };
  virtual LinkCounters Counters() = 0;

  // ---- region steps ----
  // The region fields as one consistent copy.
  struct RegionState {
    RoiRect requested;
    RoiRect current;
    bool pending = false;
  };
  virtual RegionState Region() const = 0;
  // Stores the host's region and the device's alignment of it, pending for the device;
  // false when that region is already the one requested.
  virtual bool RequestRegion(const RoiRect& requested) = 0;
  // Sends the region (or the region list) to the device and clears the pending flag.
  virtual void WriteRegion() = 0;
  virtual HRESULT CombineRoiN(const RoiRect* list, std::uint32_t count, RoiRect& combined) = 0;
  // Forgets every region, list and grid.
  virtual void ClearRegions() = 0;
  // Stores a region list in force as `rect`; false when that list is the one in force.
  virtual bool SetRegionList(const RoiRect& rect, const RoiRect* entries, std::uint32_t count) = 0;
  virtual bool HasRegionList() const = 0;
  virtual bool HasRegionGrid() const = 0;
  // Stores a grid (its columns and rows, the regions themselves and their bounding
  // region) pending for the device; false when that grid is the one in force.
  virtual bool SetRegionGrid(const RoiRect& combined, std::vector<RoiRect> columns, std::vector<RoiRect> rows,
                             const std::vector<RoiRect>& list) = 0;
  virtual std::vector<std::uint32_t> GetBinValues() = 0;
  virtual std::vector<std::uint32_t> GetBinMethods() = 0;
  virtual HRESULT SetBinning(std::uint32_t value, std::uint32_t method) = 0;
  // The pixel formats the device cannot give at `resolution`.
  virtual std::vector<std::uint32_t> ExcludedPixelFormatsAt(std::uint32_t resolution) = 0;

  // ---- control steps ----
  virtual std::uint32_t GetCaps() = 0;
  // One named setting, or one with an index.
  virtual HRESULT Put(DeviceSetting setting, std::uint32_t value) = 0;
  virtual HRESULT PutAt(DeviceSetting setting, std::uint32_t index, std::uint32_t value) = 0;
  // One named reading; `*value` is written as the device reads it.
  virtual HRESULT Get(DeviceSetting setting, std::int32_t* value) = 0;
  virtual HRESULT GetAt(DeviceSetting setting, std::uint32_t index, std::int32_t* value) = 0;
  // A reading whose failure reads as 0.
  std::uint32_t Read(DeviceSetting setting) {
    std::int32_t value = 0;
    Get(setting, &value);
    return static_cast<std::uint32_t>(value);
  }
  virtual HRESULT SetTimedTrigger(std::uint32_t index, const TimedTriggerTime& time) = 0;
  // The trigger mode the device works in (0: video), kept by the camera; SetTriggerMode
  // tells the device, coming from `previousMode`.
  virtual std::uint8_t TriggerMode() const = 0;
  virtual void KeepTriggerMode(std::uint8_t mode) = 0;
  // Whether the software trigger stays enabled in external-trigger mode, kept likewise.
  virtual void KeepSoftwareTriggerAlways(bool) {}
  virtual void SetTriggerMode(std::uint8_t previousMode) = 0;
  virtual HRESULT SoftwareTrigger(std::uint16_t count) = 0;
  virtual HRESULT ResetDefect() = 0;
  virtual HRESULT ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) = 0;
  virtual HRESULT GetEEPROMSize() = 0;
  virtual HRESULT QueryByName(const char* name, void* out) = 0;
  virtual HRESULT PutByName(const char* name, const void* data, std::uint32_t value) = 0;
};

// True when some preview resolution of the model excludes some pixel format: the device
// then keeps a pixel format per resolution.
bool AnyResolutionFlag(DeviceOps& device, const CameraModel& model);

}  // namespace vondra
