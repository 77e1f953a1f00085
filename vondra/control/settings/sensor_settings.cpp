/*
 * Setters and getters for the sensor, cooling and light settings, which keep their state in the
 * PlBase layer rather than here; the self-trigger record is the exception. A typical setter checks
 * that the model or device supports the setting, checks the range, updates the layer's member,
 * saves it if there is a store, and then tells the device. S_FALSE is not an error: it means that
 * nothing changed, or that the value was kept but the device is not started or not open. The
 * pipeline switches live as bits in the pipeline's settings and are reached through the layer's
 * WithPipeline. A device must be attached before a method that talks to it is called.
 */
#include "control/settings/sensor_settings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_caps.h"
#include "pipeline/corrections.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tone.h"

namespace vondra {

namespace {

namespace mf = model_flag;
namespace sf = settings_flags;


// Values of GetLane's argument that ask a question instead of naming a lane. The count query is
// the larger one and must be tested first, because both tests are "at least".
constexpr std::uint32_t kLaneCountQuery = 0xFF000000u;
constexpr std::uint32_t kLaneIndexQuery = 0xFE000000u;

// Reads byte by byte, so the buffer needs no alignment and the host's byte order does not matter.
// The top byte is widened to unsigned before the shift, because a byte of 128 or more would
// otherwise reach the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool Bit(std::uint64_t flags, unsigned bit) { return (flags >> bit) & 1u; }

}  // namespace

// Keeps a reference, so the layer must outlive this object.
SensorSettings::SensorSettings(PlBase& layer) : pl_(layer) {}

// Sensor settings ask Started before they call the device, while cooling and lights ask only Open,
// so they also work with no stream running.
bool SensorSettings::Started() const { return pl_.started; }
bool SensorSettings::Open() const { return pl_.device->IsOpen(); }
bool SensorSettings::Flag(std::uint64_t bit) const { return (pl_.model->flags & bit) != 0; }
std::uint32_t SensorSettings::Caps() const { return pl_.device->GetCaps(); }

// ---------------------------------------------------------------- simple settings

HRESULT SensorSettings::SetDenoise(std::uint8_t level) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetDenoise", level);
  // Comes before the store and the device, so a repeated value costs neither a write nor a
  // transfer.
  if (level == pl_.denoise) return S_FALSE;
  pl_.denoise = level;
  if (pl_.store) pl_.store->PutUChar("Denoise", level);
  return pl_.PlbSetDenoise(level);
}

HRESULT SensorSettings::SetGlobalReset(bool on) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetGlobalReset", static_cast<std::uint8_t>(on));
  // The member is a byte of 0 or 1, so the switch is converted before the comparison.
  if (static_cast<std::uint8_t>(on) == pl_.globalReset) {
    VONDRA_LOG_DEBUG("%s: sfalse, %u", "SetGlobalReset", static_cast<unsigned>(on));
    return S_FALSE;
  }
  pl_.globalReset = on ? 1 : 0;
  if (pl_.store) pl_.store->PutUChar("GlobalResetMode", pl_.globalReset);
  // S_FALSE here means that the value was kept but not sent, unlike the S_FALSE above, which means
  // that nothing changed.
  return Started() ? pl_.device->SetGlobalReset(on) : S_FALSE;
}

// There is no shortcut for an unchanged value: a repeated call is stored and sent again.
// SetBitRange and SetCDS work the same way.
HRESULT SensorSettings::SetOverclock(std::uint8_t value) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetOverclock", value);
  pl_.overclock = value;
  if (pl_.store) pl_.store->PutUChar("Overclock", value);
  return Started() ? pl_.device->SetOverclock(value) : S_FALSE;
}

HRESULT SensorSettings::SetBitRange(std::uint8_t value) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetBitRange", value);
  pl_.bitRange = value;
  if (pl_.store) pl_.store->PutUChar("BitRange", value);
  return Started() ? pl_.device->SetBitRange(value) : S_FALSE;
}

HRESULT SensorSettings::SetCDS(std::uint8_t value) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetCDS", value);
  pl_.cds = value;
  if (pl_.store) pl_.store->PutUChar("CDS", value);
  return Started() ? pl_.device->SetCDS(value) : S_FALSE;
}

HRESULT SensorSettings::SetVoltageBias(std::uint16_t value) {
  VONDRA_LOG_DEBUG("%s: %d", "SetVoltageBias", static_cast<int>(value));
  pl_.voltageBias = value;
  if (pl_.store) pl_.store->PutUShort("VoltageBias", value);
  // Sent even when the device is not started, unlike the settings above, so the result is the
  // device's own.
  return pl_.device->SetVoltageBias(value);
}

HRESULT SensorSettings::SetLowPower(bool on) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetLowPower", static_cast<std::uint8_t>(on));
  // Tested before the member is touched, so an unsupported call leaves no trace in a preset made
  // later from the layer's state.
  if (!(Caps() & device_cap::kLowPower)) return E_NOTIMPL;
  // Kept in the layer only; this setter writes nothing to the store.
  pl_.lowPower = on ? 1 : 0;
  // Models with a low-power exposure time switch by exposure, not by this call.
  if (!Started() || pl_.model->lowPowerExposure != 0) return S_FALSE;
  return pl_.device->SetLowPower(on);
}

HRESULT SensorSettings::SetReadoutMode(std::uint8_t mode) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetReadoutMode", mode);
  if (!(Caps() & device_cap::kReadout)) return E_NOTIMPL;
  // Like the low-power switch, the mode is held in the layer without being written to the store.
  pl_.readoutMode = mode;
  return Started() ? pl_.device->SetReadoutMode(mode) : S_FALSE;
}

HRESULT SensorSettings::SetTriggerCancelMode(std::uint8_t mode) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetTriggerCancelMode", mode);
  if (!(Caps() & device_cap::kTriggerCancel)) return E_NOTIMPL;
  pl_.triggerCancelMode = mode;
  return Started() ? pl_.device->SetTriggerCancelMode(mode) : S_FALSE;
}

HRESULT SensorSettings::PlbSetHdrKb(std::uint16_t k, std::uint16_t b) {
  VONDRA_LOG_DEBUG("%s: %hu, %hu", "PlbSetHdrKb", k, b);
  // Both values belong to one curve: they are kept, stored and sent together, so the device does
  // not run with a new k and an old b.
  pl_.hdrK = k;
  pl_.hdrB = b;
  if (pl_.store) {
    pl_.store->PutUShort("HdrK", k);
    pl_.store->PutUShort("HdrB", b);
  }
  return pl_.device->SetHdrKb(k, b);
}

HRESULT SensorSettings::PlbSetHdrThreshold(std::uint16_t value) {
  VONDRA_LOG_DEBUG("%s: %hu", "PlbSetHdrThreshold", value);
  pl_.hdrThreshold = value;
  if (pl_.store) pl_.store->PutUShort("HdrThreshold", value);
  return pl_.device->SetHdrThreshold(value);
}

HRESULT SensorSettings::SetBandwidthLoose(std::uint32_t value) {
  VONDRA_LOG_DEBUG("%s: %u", "SetBandwidthLoose", value);
  // Compared at full width, so 356 is not mistaken for a current value of 100, which is what its
  // low byte would be.
  if (value == pl_.bandwidth) {
    VONDRA_LOG_DEBUG("%s: sfalse, %u", "SetBandwidthLoose", value);
    return S_FALSE;
  }
  // The layer may settle on another value than the one asked for, so the store gets pl_.bandwidth,
  // and only after success.
  const HRESULT hr = pl_.PlbSetBandwidth(value, true);
  if (SUCCEEDED(hr) && pl_.store) pl_.store->PutUChar("Bandwidth", pl_.bandwidth);
  return hr;
}

// ---------------------------------------------------------------- cooling and lights

HRESULT SensorSettings::SetFan(std::uint16_t speed) {
  VONDRA_LOG_DEBUG("%s: %hu", "SetFan", speed);
  if (!Flag(mf::kFan)) return E_NOTIMPL;
  // An excessive speed is refused, not lowered, and the current speed stays. A preset with the
  // same value would be brought down to the maximum.
  if (speed > pl_.model->maxFanSpeed) return E_INVALIDARG;
  pl_.fanSpeed = speed;
  if (pl_.store) pl_.store->PutUShort("Fan", speed);
  // A cooler without its fan would overheat.
  if (speed == 0) SetTec(false);
  // By now the cooler has been switched off if the speed is 0, so the fan stops after it and not
  // before.
  return Open() ? pl_.device->SetFan(speed) : S_FALSE;
}

// SetTec and SetFan call each other, but never in a circle. Switching on may start the fan, always
// with a speed above 0, and SetFan comes back here only for speed 0. Switching off does not touch
// the fan. A circle would take tecLock_ a second time on the same thread.
HRESULT SensorSettings::SetTec(bool on) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetTec", static_cast<std::uint8_t>(on));
  if (!Flag(mf::kTecTarget) || !Flag(mf::kTecOnOff)) return E_NOTIMPL;
  // One switch at a time: the device takes a while to switch the cooler.
  std::lock_guard lock(tecLock_);
  pl_.tecOn = on ? 1 : 0;
  if (pl_.store) pl_.store->PutUInt("TEC", pl_.tecOn);
  // The fan is started before the cooler. A speed already chosen is kept; only a stopped fan is
  // raised, and only on a model that has one.
  if (on && pl_.fanSpeed == 0 && Flag(mf::kFan) && pl_.model->maxFanSpeed > 0)
    SetFan(static_cast<std::uint16_t>(pl_.model->maxFanSpeed));
  return Open() ? pl_.device->SetTec(on) : S_FALSE;
}

HRESULT SensorSettings::SetTECTarget(std::int32_t target) {
  VONDRA_LOG_DEBUG("%s: %d", "SetTECTarget", target);
  if (!Flag(mf::kTecTarget) || !Flag(mf::kTecOnOff)) return E_NOTIMPL;
  const std::int32_t lo = pl_.model->tecTargetMin, hi = pl_.model->tecTargetMax;
  // Both limits are allowed values. A refused target leaves the member, the store and the device
  // as they were.
  if (target < lo || target > hi) {
    VONDRA_LOG_DEBUG("%s: target = %d, out of range [%hd, %hd]", "SetTECTarget", target, static_cast<short>(lo),
                     static_cast<short>(hi));
    return E_INVALIDARG;
  }
  pl_.tecTarget = target;
  if (pl_.store) pl_.store->PutInt("TECTarget", target);
  // The device takes 16 bits, so a model range wider than that is cut at its ends: 40000 would be
  // sent as 32767, while the layer and the store keep 40000.
  const auto deviceTarget = static_cast<std::int16_t>(std::clamp<std::int32_t>(target, -32768, 32767));
  return Open() ? pl_.device->SetTecTarget(deviceTarget) : S_FALSE;
}

HRESULT SensorSettings::SetHeat(std::uint16_t level) {
  VONDRA_LOG_DEBUG("%s: %hu", "SetHeat", level);
  if (!Flag(mf::kHeater)) return E_NOTIMPL;
  // The range is tested before anything is stored, so a refused level changes nothing.
  if (level > pl_.model->heaterMax) {
    VONDRA_LOG_DEBUG("%s: val = %hd, max = %hu", "SetHeat", static_cast<short>(level), pl_.model->heaterMax);
    return E_INVALIDARG;
  }
  pl_.heaterLevel = level;
  if (pl_.store) pl_.store->PutUShort("Heat", level);
  return Open() ? pl_.device->SetHeat(level) : S_FALSE;
}

HRESULT SensorSettings::SetLightSource(std::uint16_t level) {
  VONDRA_LOG_DEBUG("%s: %hu", "SetLightSource", level);
  if (!Flag(mf::kLightSource)) return E_NOTIMPL;
  if (level > pl_.model->lightSourceMax) {
    VONDRA_LOG_DEBUG("%s: val = %hu, max = %hu", "SetLightSource", level, pl_.model->lightSourceMax);
    return E_INVALIDARG;
  }
  // The level is kept and saved even with the device closed; the call then returns S_FALSE.
  pl_.lightSourceLevel = level;
  if (pl_.store) pl_.store->PutUShort("LightSource", level);
  return Open() ? pl_.device->SetLightSource(level) : S_FALSE;
}

HRESULT SensorSettings::GetTemperature(std::int16_t* tenths) {
  if (!tenths) return E_POINTER;
  // With the device closed, *tenths is not written, so the caller must test for S_OK before using
  // it.
  return Open() ? pl_.device->GetSensorTemperature(tenths) : S_FALSE;
}

// ---------------------------------------------------------------- black level

std::uint16_t SensorSettings::BlackLevelLimit(std::uint64_t flags) {
  // By the deepest raw format the model has.
  if (Bit(flags, 15)) return 7936;
  // The tests go from the deepest format down and the first match wins, so a model with bits 14
  // and 12 gets 1984. Each limit is 31 times the scale of its depth: 31 * 64 = 1984, 31 * 16 =
  // 496, 31 * 4 = 124. Changing the order would change the limit of models with several formats.
  if (Bit(flags, 14)) return 1984;
  if (Bit(flags, 13) || Bit(flags, 33) || Bit(flags, 53)) return 496;
  if (Bit(flags, 55)) return 248;
  if (Bit(flags, 12) || Bit(flags, 57)) return 124;
  return 31;
}

HRESULT SensorSettings::SetBlackLevel(std::uint16_t value) {
  VONDRA_LOG_DEBUG("%s: %hu", "SetBlackLevel", value);
  if (!Flag(mf::kBlackLevel)) return E_NOTIMPL;
  // The limit depends on the model alone, not on the pixel format in use.
  if (value > BlackLevelLimit(pl_.model->flags)) return E_INVALIDARG;
  pl_.blackLevel = value;
  if (pl_.store) pl_.store->PutUShort("BlackLevel", value);
  return pl_.SendBlackLevel();
}

HRESULT SensorSettings::GetBlackLevel(std::uint16_t* value) {
  // Support is tested before the pointer, so on a model without black level even a null pointer
  // gets E_NOTIMPL. The value returned is the one for the current pixel format, which may differ
  // from the stored level.
  if (!Flag(mf::kBlackLevel)) return E_NOTIMPL;
  if (!value) return E_POINTER;
  *value = static_cast<std::uint16_t>(pl_.BlackLevelForFormat());
  return S_OK;
}

// ---------------------------------------------------------------- bin/skip, self trigger, lanes

HRESULT SensorSettings::SetBinSkipMode(std::int32_t mode) {
  VONDRA_LOG_DEBUG("%s: %d", "SetBinSkipMode", mode);
  if (!Flag(mf::kBinSkip)) return E_NOTIMPL;
  // Any nonzero mode counts as 1, and the stored mode is compared in the same form, so going from
  // 1 to 2 is no change.
  const std::uint32_t skip = mode != 0 ? 1 : 0;
  if (skip == (pl_.binSkipMode != 0 ? 1u : 0u)) return S_FALSE;
  // Kept and saved even when the device is not told, which is the case for the first resolution or
  // before the start.
  pl_.binSkipMode = skip;
  if (pl_.store) pl_.store->PutUInt("Skip", skip);
  // The first resolution has no bin/skip variant.
  if (pl_.resolution != 0 && Started()) {
    const HRESULT hr = pl_.device->SetBinSkipMode(mode);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The record is packed and little-endian: x, y, width and height, two thresholds and the exposure
// time as 32-bit values from offset 0, then gain and two counts as 16-bit values from offset 28.
// The caller must supply kSelfTriggerBytes readable bytes, because that many are compared and
// copied.
HRESULT SensorSettings::SetSelfTrigger(const std::uint8_t* record) {
  if (!record) return E_POINTER;
  const std::uint32_t x = Le32(record), y = Le32(record + 4), w = Le32(record + 8), h = Le32(record + 12);
  const std::uint32_t threshold0 = Le32(record + 16), threshold1 = Le32(record + 20);
  const std::uint32_t expoTime = Le32(record + 24);
  const std::uint16_t expoGain = Le16(record + 28);
  const std::uint16_t count0 = Le16(record + 30), count1 = Le16(record + 32);
  VONDRA_LOG_DEBUG("%s: sensing = [%u, %u, %u, %u]", "SetSelfTrigger", x, y, w, h);
  VONDRA_LOG_DEBUG("%s: threshold = [%u, %u], count = [%u, %u]", "SetSelfTrigger", threshold0, threshold1,
                   static_cast<unsigned>(count0), static_cast<unsigned>(count1));
  VONDRA_LOG_DEBUG("%s: expoTime = %u, expoGain = %hu", "SetSelfTrigger", expoTime, expoGain);
  // A negative frame size counts as 0 below, because its conversion to unsigned would give a huge
  // limit. As an example of the wide sums, x = 4294967290 with w = 10 would come to 4 in 32 bits
  // and seem to lie inside.
  const auto [frameWidth, frameHeight] = pl_.FrameSize();
  // Sums in 64 bits: a huge offset must not wrap round into the frame.
  const bool inside = std::uint64_t{x} + w <= static_cast<std::uint64_t>(std::max(frameWidth, 0)) &&
                      std::uint64_t{y} + h <= static_cast<std::uint64_t>(std::max(frameHeight, 0));
  // Both counts must be 1 to 1000, and the exposure must fit the ranges of the sensor. One bad
  // field rejects the whole record, and the previous one stays in force.
  const bool valid = inside && expoTime >= pl_.expoMin && expoTime <= pl_.expoMax &&
                     expoGain >= pl_.model->gainMin && expoGain <= pl_.model->gainMax && count0 >= 1 &&
                     count0 <= 1000 && count1 >= 1 && count1 <= 1000;
  if (!valid) {
    VONDRA_LOG_ERROR("%s: invalidarg", "SetSelfTrigger");
    return E_INVALIDARG;
  }
  // Without selfTriggerSet_ the first record could match the array's initial content and would
  // then not be sent.
  if (selfTriggerSet_ && std::memcmp(selfTrigger_.data(), record, kSelfTriggerBytes) == 0) {
    VONDRA_LOG_DEBUG("%s: sfalse", "SetSelfTrigger");
    return S_FALSE;
  }
  std::memcpy(selfTrigger_.data(), record, kSelfTriggerBytes);
  selfTriggerSet_ = true;
  // The device is given the object's own copy, so the caller's buffer is not needed after the
  // call.
  return pl_.device->SetSelfTrigger(selfTrigger_.data());
}

HRESULT SensorSettings::SetLane(std::int32_t index) {
  VONDRA_LOG_DEBUG("%s: %d", "SetLane", index);
  std::vector<std::uint32_t> lanes = pl_.device->GetLaneList();
  // GetLane shortens the list in the same way, so an index accepted here can also be read back
  // there.
  if (lanes.size() > kMaxLanes) lanes.resize(kMaxLanes);
  if (lanes.empty()) return E_NOTIMPL;
  if (index < 0 || static_cast<std::size_t>(index) >= lanes.size()) return E_INVALIDARG;
  // The layer and the store keep the index, while the device gets the lane value behind it. With
  // the list {4, 8}, index 1 is stored as 1 and sent as 8.
  pl_.lane = static_cast<std::uint8_t>(index);
  if (pl_.store) pl_.store->PutUChar("Lane", pl_.lane);
  return pl_.device->SetLane(lanes[static_cast<std::size_t>(index)]);
}

// The argument carries the question in and the answer out. From 0xFF000000 up it asks for the
// number of lanes, from 0xFE000000 up to there for the current index, and below that for the lane
// value at the index in its low byte.
HRESULT SensorSettings::GetLane(std::uint32_t* inout) {
  std::vector<std::uint32_t> lanes = pl_.device->GetLaneList();
  if (lanes.size() > kMaxLanes) lanes.resize(kMaxLanes);
  if (lanes.empty()) return E_NOTIMPL;
  if (!inout) return E_POINTER;
  if (*inout >= kLaneCountQuery) {
    *inout = static_cast<std::uint32_t>(lanes.size());
  } else if (*inout >= kLaneIndexQuery) {
    *inout = pl_.lane;
  } else {
    // Only the low byte counts: 0x102 asks for index 2. An index past the end gives E_NOTIMPL and
    // leaves the argument unchanged.
    const std::uint32_t index = *inout & 0xFF;
    if (index >= lanes.size()) return E_NOTIMPL;
    *inout = lanes[index];
  }
  return S_OK;
}

// ---------------------------------------------------------------- pipeline switches

std::uint32_t SensorSettings::PipelineFlags() {
  // Stays 0 if no settings are read, so the switches then count as off.
  std::uint32_t flags = 0;
  pl_.ReadSettings([&](const PipelineSettings& s) { flags = s.flags; });
  return flags;
}

// mask names the bits to replace and bits their new values. A caller with several exclusive bits
// passes them all in the mask, so the old choice is cleared in the same step.
HRESULT SensorSettings::SetPipelineBits(std::uint32_t mask, std::uint32_t bits) {
  return pl_.WithPipeline([&](auto& p) { return PL_SetFlagBits(p, mask, bits); });
}

HRESULT SensorSettings::PL_SetRotate(std::int32_t degrees) {
  VONDRA_LOG_DEBUG("%s: %d", "PL_SetRotate", degrees);
  // Only 90, 180 and 270 select a rotation. Other values, including 360 and -90, clear the mask
  // and leave the picture unrotated.
  const std::uint32_t bits = degrees == 90    ? sf::kRotate90
                             : degrees == 180 ? sf::kRotate180
                             : degrees == 270 ? sf::kRotate270
                                              : 0u;
  return SetPipelineBits(sf::kRotateMask, bits);
}

bool SensorSettings::GetRotation() {
  if (!pl_.HasPipeline()) return false;
  // True only for a quarter turn, which swaps width and height; 180 degrees gives false because
  // the frame keeps its shape.
  return (PipelineFlags() & (sf::kRotate90 | sf::kRotate270)) != 0;
}

HRESULT SensorSettings::PL_SetCurve(std::int32_t mode) {
  VONDRA_LOG_DEBUG("%s: %d", "PL_SetCurve", mode);
  // The pipeline switches its curve bits and rebuilds its tables itself.
  return pl_.WithPipeline([&](auto& p) {
    // 1 and 2 select a curve, and anything else turns it off.
    const std::uint32_t m = mode == 1 || mode == 2 ? static_cast<std::uint32_t>(mode) : 0u;
    // The namespace is spelled out because the method of the same name hides the free function
    // inside this class.
    return vondra::PL_SetCurve(p, m) == 0 ? S_OK : S_FALSE;
  });
}

std::uint32_t SensorSettings::GetCurve() {
  std::uint32_t mode = 0;
  pl_.WithPipeline([&](auto& p) {
    // A model without a tone curve reports 0 whatever its flags say. If both curve bits were set,
    // the built-in curve would win.
    if (p.model.toneCurve == 0) return S_OK;
    const std::uint32_t flags = PL_Settings(p).flags;
    if (flags & sf::kToneBuiltinCurve) mode = 1;
    else if (flags & sf::kToneComputedCurve) mode = 2;
    return S_OK;
  });
  return mode;
}

// Bit 0 of the value stands for low gain and bit 1 for high gain, so 3 sets both. With a pipeline,
// the flags are updated first so that GetCG reports the new state; without one, only the layer is
// told. The result is that of PlbCG in both cases.
HRESULT SensorSettings::PL_SetCG(std::uint8_t value) {
  if (!Flag(mf::kConversionGain)) return E_NOTIMPL;
  if (!pl_.HasPipeline()) return pl_.PlbCG(value);
  VONDRA_LOG_DEBUG("%s: %hhu", "PL_SetCG", value);
  const std::uint32_t bits = ((value & 1) ? sf::kConversionGainLow : 0u) | ((value & 2) ? sf::kConversionGainHigh : 0u);
  SetPipelineBits(sf::kConversionGainLow | sf::kConversionGainHigh, bits);
  return pl_.PlbCG(value);
}

std::uint32_t SensorSettings::GetCG() {
  if (!Flag(mf::kConversionGain)) return 0;
  // Without a pipeline there are no flags to read, so the model's default is reported, not a value
  // set earlier.
  if (!pl_.HasPipeline()) return pl_.model->conversionGainDefault;
  const std::uint32_t flags = PipelineFlags();
  return ((flags & sf::kConversionGainLow) ? 1u : 0u) | ((flags & sf::kConversionGainHigh) ? 2u : 0u);
}

HRESULT SensorSettings::PL_SetLowNoise(bool on) {
  if (!Flag(mf::kLowNoise)) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %d", "PL_SetLowNoise", on ? 1 : 0);
  const HRESULT hr = SetPipelineBits(sf::kLowNoise, on ? sf::kLowNoise : 0u);
  // Only this error ends the call. After other results the device is still told, with the state
  // read back from the flags rather than the argument.
  if (hr == E_UNEXPECTED) return hr;
  return Started() ? pl_.device->SetLowNoise(GetLowNoise()) : S_FALSE;
}

bool SensorSettings::GetLowNoise() {
  // The model record keeps no low-noise default yet: off without a pipeline.
  if (!pl_.HasPipeline()) return false;
  return (PipelineFlags() & sf::kLowNoise) != 0;
}

HRESULT SensorSettings::SetVignetEnable(bool on) {
  VONDRA_LOG_DEBUG("%s: %d", "SetVignetEnable", on ? 1 : 0);
  return pl_.WithPipeline([&](auto& p) {
    // Multiplied as size_t, since width times height could overflow an int. Negative sizes count
    // as 0.
    const std::size_t pixels = static_cast<std::size_t>(std::max(p.width, 0)) * std::max(p.height, 0);
    const auto radii = static_cast<std::size_t>(std::max(VignetRadiusCount(p.width, p.height), 0));
    // Tables are built only when switching on, and only if none of the right size exist, so
    // switching off and on again at the same frame size reuses them.
    if (on && !PL_HasVignetTables(p, pixels, radii)) {
      // Built aside and put in place under the lock; the stage reads them only while
      // the switch is on, which it is not yet.
      std::vector<std::int32_t> radius;
      std::vector<double> gain;
      // Running out of memory becomes a return code here. Nothing has been installed or switched
      // by then, so the previous state stays.
      try {
        radius.assign(pixels, 0);
        gain.assign(radii, 1.0);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      BuildVignetTables(p, p.width, p.height, radius.data(), gain.data());
      // The vectors are moved, so the large tables are not copied while the pipeline is held.
      PL_InstallVignetTables(p, std::move(radius), std::move(gain));
    }
    // Comes last, because from here on the stage may read the tables.
    PL_SetVignetEnable(p, on);
    return S_OK;
  });
}

bool SensorSettings::HasHdrFormat() const {
  // Formats 14 to 18, both ends included. One supported format is enough.
  for (std::uint8_t f = 14; f <= 18; ++f)
    if (pl_.formatSupported[f]) return true;
  return false;
}

// ---------------------------------------------------------------- calibrations

HRESULT SensorSettings::OnceFfc() {
  VONDRA_LOG_DEBUG("OnceFfc");
  // The result of the pipeline's own call is handed back unchanged, here and in the two methods
  // below.
  return pl_.WithPipeline([](auto& p) { return PL_FfcOnce(p); });
}

HRESULT SensorSettings::OnceDfc() {
  VONDRA_LOG_DEBUG("OnceDfc");
  return pl_.WithPipeline([](auto& p) { return PL_DfcOnce(p); });
}

HRESULT SensorSettings::OnceFpnc() {
  VONDRA_LOG_DEBUG("OnceFpnc");
  return pl_.WithPipeline([](auto& p) { return PL_FpncOnce(p); });
}

HRESULT SensorSettings::SetFfcStatus(std::uint32_t value) {
  VONDRA_LOG_DEBUG("%s: %d", "SetFfcStatus", static_cast<int>(value));
  // The status word is passed on as it is. The cast to int in the log affects only how it is
  // printed, so large values show as negative there.
  return pl_.WithPipeline([&](auto& p) { return PL_SetFfcStatus(p, value); });
}

HRESULT SensorSettings::SetDfcStatus(std::uint32_t value) {
  VONDRA_LOG_DEBUG("%s: %d", "SetDfcStatus", static_cast<int>(value));
  return pl_.WithPipeline([&](auto& p) { return PL_SetDfcStatus(p, value); });
}

HRESULT SensorSettings::SetFpncStatus(std::uint32_t value) {
  VONDRA_LOG_DEBUG("%s: %d", "SetFpncStatus", static_cast<int>(value));
  return pl_.WithPipeline([&](auto& p) { return PL_SetFpncStatus(p, value); });
}

}  // namespace vondra
