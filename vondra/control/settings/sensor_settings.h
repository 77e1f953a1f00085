// The sensor and device settings of the control layer that the stream preparation does
// not own: cooling and lights, black level, the small device switches, HDR parameters,
// bin/skip, self trigger, link lanes, the pipeline switches (rotation, tone curve,
// conversion gain, low noise, vignetting) and the one-shot calibrations.
//
// One object per camera, beside its `PlBase`, whose members it reads and updates (the
// layer's state stays in one place). The camera object's options and properties call
// it on the caller's thread. Conventions: a device call "when started" is sent only
// while the layer is started, one "when open" only while the device is open; otherwise
// the setter answers S_FALSE after storing. Members and stored keys take the new value
// before the device call, so a device failure leaves them changed.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/wintypes.h"

namespace vondra {

class PlBase;

// The self-trigger record as the caller hands it over (little-endian):
//   0 sensing x, 4 y, 8 width, 12 height (uint32 each), 16 thresholds[2] (uint32),
//   24 exposure time (uint32), 28 exposure gain (uint16), 30 counts[2] (uint16), 34 reserved
inline constexpr std::size_t kSelfTriggerBytes = 36;
inline constexpr std::size_t kMaxLanes = 8;

class SensorSettings {
 public:
  explicit SensorSettings(PlBase& layer);

  // ---- simple settings ----
  HRESULT SetDenoise(std::uint8_t level);
  HRESULT SetGlobalReset(bool on);
  HRESULT SetOverclock(std::uint8_t value);
  HRESULT SetBitRange(std::uint8_t value);
  HRESULT SetCDS(std::uint8_t value);
  HRESULT SetVoltageBias(std::uint16_t value);
  HRESULT SetLowPower(bool on);
  HRESULT SetReadoutMode(std::uint8_t mode);
  HRESULT SetTriggerCancelMode(std::uint8_t mode);
  HRESULT PlbSetHdrKb(std::uint16_t k, std::uint16_t b);
  HRESULT PlbSetHdrThreshold(std::uint16_t value);
  // The bandwidth in percent (1-100) with the precise flag set; "Bandwidth" is stored
  // when the device took it.
  HRESULT SetBandwidthLoose(std::uint32_t value);

  // ---- cooling and lights ----
  // Speed 0 also switches the cooler off.
  HRESULT SetFan(std::uint16_t speed);
  // Switching on with the fan stopped starts the fan at its maximum first. Calls are
  // serialised (a lock, where a busy flag was polled): the device may take long to
  // switch the cooler.
  HRESULT SetTec(bool on);
  // Tenths of a degree Celsius, inside the model's range.
  HRESULT SetTECTarget(std::int32_t target);
  HRESULT SetHeat(std::uint16_t level);
  HRESULT SetLightSource(std::uint16_t level);
  // Tenths of a degree Celsius; S_FALSE while the device is closed.
  HRESULT GetTemperature(std::int16_t* tenths);

  // ---- black level (in units of the model's full bit depth) ----
  HRESULT SetBlackLevel(std::uint16_t value);
  // The stored value scaled to the current pixel format's depth.
  HRESULT GetBlackLevel(std::uint16_t* value);
  // The largest black level a model takes.
  static std::uint16_t BlackLevelLimit(std::uint64_t modelFlags);

  // ---- bin/skip, self trigger, lanes ----
  HRESULT SetBinSkipMode(std::int32_t mode);
  HRESULT SetSelfTrigger(const std::uint8_t* record);
  // The stored record (all zero until one was accepted).
  const std::array<std::uint8_t, kSelfTriggerBytes>& SelfTrigger() const { return selfTrigger_; }
  // The index of one of the device's lanes.
  HRESULT SetLane(std::int32_t index);
  // In: 0xFF000000 and above asks for the lane count, 0xFE000000-0xFEFFFFFF for the
  // current index, anything else names an index in its low byte. Out: the answer.
  HRESULT GetLane(std::uint32_t* inout);

  // ---- pipeline switches (E_UNEXPECTED without a pipeline unless noted) ----
  HRESULT PL_SetRotate(std::int32_t degrees);
  // True while frames come out rotated by 90 or 270 degrees (width and height swap).
  bool GetRotation();
  HRESULT PL_SetCurve(std::int32_t mode);
  std::uint32_t GetCurve();
  // Conversion gain: bit 0 and bit 1 of the value. Without a pipeline only the device
  // hears of it.
  HRESULT PL_SetCG(std::uint8_t value);
  std::uint32_t GetCG();
  HRESULT PL_SetLowNoise(bool on);
  bool GetLowNoise();
  HRESULT SetVignetEnable(bool on);
  bool HasHdrFormat() const;

  // ---- calibrations ----
  HRESULT OnceFfc();
  HRESULT OnceDfc();
  HRESULT OnceFpnc();
  HRESULT SetFfcStatus(std::uint32_t value);
  HRESULT SetDfcStatus(std::uint32_t value);
  HRESULT SetFpncStatus(std::uint32_t value);

 private:
  bool Started() const;
  bool Open() const;
  bool Flag(std::uint64_t bit) const;
  std::uint32_t Caps() const;
  // Replaces `mask` of the pipeline's flag word by `bits`; S_FALSE when unchanged.
  HRESULT SetPipelineBits(std::uint32_t mask, std::uint32_t bits);
  std::uint32_t PipelineFlags();

  PlBase& pl_;
  std::mutex tecLock_;
  std::array<std::uint8_t, kSelfTriggerBytes> selfTrigger_{};
  bool selfTriggerSet_ = false;
};

}  // namespace vondra
