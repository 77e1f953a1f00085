// The options that reach the camera hardware: cooling, lights, sensor modes, frame-rate
// control, the exposure sequencer, timed triggers, hardware events, motors, focus, delays,
// HDR settings and the device's read-only values. Most codes are a gate (a model flag or
// a device capability bit), a range check and one call into the control layer or the
// device; get answers E_NOTIMPL for a missing feature before it looks at the pointer.
#include <algorithm>

#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/gps_record.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/cam.h"
#include "device/cusb.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// Families of the indexed codes (top byte); the low 24 bits are the index.
constexpr std::uint32_t kFamilyMask = 0xFF000000u;
constexpr std::uint32_t kIndexMask = 0x00FFFFFFu;
constexpr std::uint32_t kSequencerTime = 0x01000000u;
constexpr std::uint32_t kSequencerGain = 0x02000000u;
constexpr std::uint32_t kHwEvent = 0x04000000u;
constexpr std::uint32_t kMotorPosition = 0x10000000u;
constexpr std::uint32_t kTimedTriggerLow = 0x20000000u;
constexpr std::uint32_t kTimedTriggerHigh = 0x40000000u;

// Device capability bits.
constexpr std::uint32_t kCapTailLight = 1u << 4;
constexpr std::uint32_t kCapDenoise = 1u << 5;
constexpr std::uint32_t kCapDelay = 1u << 9;
constexpr std::uint32_t kCapGlobalReset = 1u << 10;
constexpr std::uint32_t kCapSequencerPrecise = 1u << 11;
constexpr std::uint32_t kCapLowPower = 1u << 12;
constexpr std::uint32_t kCapReadout = 1u << 13;
constexpr std::uint32_t kCapHdrKb = 1u << 14;
constexpr std::uint32_t kCapHwFpnc = 1u << 15;
constexpr std::uint32_t kCapCds = 1u << 20;
constexpr std::uint32_t kCapZeroOffset = 1u << 22;
constexpr std::uint32_t kCapResetSeqTimestamp = 1u << 23;
constexpr std::uint32_t kCapTriggerCancel = 1u << 24;
constexpr std::uint32_t kCapMechanicalShutter = 1u << 25;
constexpr std::uint32_t kCapBitRange = 1u << 27;
constexpr std::uint32_t kCapSequencer = 1u << 28;
constexpr std::uint32_t kCapSeqTimestampMode = 1u << 30;
constexpr std::uint32_t kCapTimedTrigger = 1u << 31;
constexpr std::uint32_t kCapSeqTimestamp = kCapResetSeqTimestamp | kCapSeqTimestampMode;

// Model flags the gates test beyond the named ones.
constexpr std::uint64_t kDdrDepthModels = 0x1C;
constexpr std::uint64_t kConversionGainTwo = mf::kConversionGainHdr | mf::kConversionGain3;

constexpr std::uint32_t kSequencerMaxIndex = 255;
constexpr std::uint32_t kMaxMotors = 20;
constexpr std::int32_t kMotorPositionMin = 1;
constexpr std::int32_t kMotorPositionMax = 702;
// Year 2000 is the record's zero.
constexpr std::uint16_t kTimedTriggerEpochYear = 2000;

constexpr std::uint16_t kHwEventTypes[] = {0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0xF001};

// The plain codes of this table, with the words of their trace line (null: no line, or
// a line of the code's own).
struct DeviceCode {
  std::uint32_t code;
  const char* words;
};
constexpr DeviceCode kCodes[] = {
    {7, "fan"},
    {8, "tec"},
    {15, "tectarget"},
    {25, "cg"},
    {28, "ddr depth"},
    {32, nullptr},
    {33, "tec voltage max"},
    {36, "focuspos"},
    {37, "afmode"},
    {39, nullptr},
    {40, "testpattern"},
    {44, nullptr},
    {45, "precise framerate"},
    {46, "bandwidth"},
    {50, nullptr},
    {51, "sequencer onoff"},
    {52, "sequencer number"},
    {53, "denoise"},
    {54, nullptr},
    {55, "heat"},
    {56, "low noise"},
    {57, nullptr},
    {58, "global reset"},
    {66, nullptr},
    {67, "lightsource"},
    {68, "heartbeat"},
    {76, nullptr},
    {77, nullptr},
    {78, "exposure pre delay"},
    {79, "exposure post delay"},
    {82, "line pre delay"},
    {83, "line post delay"},
    {84, nullptr},
    {85, "high fullwell"},
    {87, "hdr kb"},
    {88, "hdr threshold"},
    {92, nullptr},
    {93, "overclock"},
    {94, "reset sensor"},
    {95, "isp"},
    {98, "motor number"},
    {102, "low powerconsumption"},
    {105, "readout"},
    {106, "taillight"},
    {107, "lensstate"},
    {109, nullptr},
    {110, "cds"},
    {111, "low power expotime"},
    {112, "zero offset"},
    {116, "reset seq timestamp"},
    {117, "trigger cancel mode"},
    {118, "mechanical shutter"},
    {119, nullptr},
    {122, "bitrange"},
    {123, "mode seq timestamp"},
    {124, "timed trigger num"},
    {126, "lane"},
    {127, nullptr},
    {128, nullptr},
    {129, nullptr},
    {130, nullptr},
    {131, nullptr},
    {134, nullptr},
    {135, "line length"},
    {136, "scan direction"},
    {0x1001, "digital gain"},
    {0x1003, "fpnc hw"},
    {0x1004, nullptr},
};

const DeviceCode* FindCode(std::uint32_t code) {
  for (const DeviceCode& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

bool IsHwEventType(std::uint32_t type) {
  return std::find(std::begin(kHwEventTypes), std::end(kHwEventTypes), type) != std::end(kHwEventTypes);
}

bool InRange(int value, std::int64_t lo, std::int64_t hi) { return value >= lo && value <= hi; }

// The index of a delay code in the kept delays.
int DelaySlot(std::uint32_t code) {
  switch (code) {
    case 78:
      return 0;
    case 79:
      return 1;
    case 82:
      return 2;
    case 83:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

std::uint32_t BaseImpl::DeviceCaps() const { return device_ ? device_->GetCaps() : 0; }

std::uint64_t BaseImpl::TimedTriggerEntryAt(std::uint32_t index) const {
  for (const TimedTriggerEntry& e : timedTriggers_)
    if (e.index == index) return e.ns;
  return 0;
}

void BaseImpl::SetTimedTriggerEntry(std::uint32_t index, std::uint64_t ns) {
  for (TimedTriggerEntry& e : timedTriggers_) {
    if (e.index == index) {
      e.ns = ns;
      return;
    }
  }
  if (ns != 0) timedTriggers_.push_back({index, ns});
}

// ---- algorithms of single codes -------------------------------------------------------------------

HRESULT BaseImpl::PutPreciseFrameRate(int value) {
  if (!(model_->flags & mf::kPreciseFrameRate)) return E_NOTIMPL;
  const std::uint32_t minimum = control_->GetPreciseMin();
  const std::uint32_t maximum = control_->GetPreciseMax();
  if (value < 0 || static_cast<std::uint32_t>(value) < minimum || static_cast<std::uint32_t>(value) > maximum) {
    VONDRA_LOG_ERROR("%s: %d, out of range [%d, %d]", "putOption", value, static_cast<int>(minimum),
                     static_cast<int>(maximum));
    return E_INVALIDARG;
  }
  const auto rate = static_cast<std::uint32_t>(value);
  if (rate == control_->preciseFrameRate) return S_FALSE;
  // The frame rate now follows the bandwidth and this rate, not the speed.
  control_->preciseMode = true;
  const HRESULT hr = control_->SetPrecise(rate);
  if (store_) store_->PutPrecise(static_cast<std::int32_t>(control_->preciseFrameRate), control_->resolution,
                                 control_->pixelFormat);
  // The rate is in force either way; a device that refused it is reported.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT BaseImpl::PutSequencerEntry(bool gain, std::uint32_t index, int value) {
  if (gain && model_->gainMin >= model_->gainMax) return E_NOTIMPL;
  const std::uint32_t caps = DeviceCaps();
  if (!(caps & kCapSequencer)) return E_NOTIMPL;
  if (index > kSequencerMaxIndex) return E_INVALIDARG;
  const bool inRange = gain ? InRange(value, model_->gainMin, model_->gainMax)
                            : InRange(value, control_->expoMin, control_->expoMax);
  if (!inRange) return E_INVALIDARG;
  if (index == 0) {
    return gain ? control_->SetExpoGain(static_cast<std::uint16_t>(value))
                : control_->SetExpoTime(static_cast<std::uint32_t>(value));
  }
  const std::size_t count = gain ? control_->seqGains.size() : control_->seqExpoTimes.size();
  if (index > count) return E_INVALIDARG;
  if (control_->started) {
    // A precise-rate model without a rate yet sends exposure entries once it gets one.
    const bool deferred = !gain && (model_->flags & mf::kPreciseFrameRate) && control_->preciseFrameRate == 0 &&
                          (caps & kCapSequencerPrecise);
    if (!deferred) {
      const HRESULT hr = gain ? device_->SetSequencerExpoGain(index, static_cast<std::uint16_t>(value))
                              : device_->SetSequencerExpoTime(index, static_cast<std::uint32_t>(value));
      if (FAILED(hr)) return hr;
    }
  }
  if (gain) {
    control_->seqGains[index - 1] = static_cast<std::uint16_t>(value);
  } else {
    control_->seqExpoTimes[index - 1] = static_cast<std::uint32_t>(value);
  }
  return S_OK;
}

HRESULT BaseImpl::GetSequencerEntry(bool gain, std::uint32_t index, int* value) {
  if (gain && model_->gainMin >= model_->gainMax) return E_NOTIMPL;
  if (!(DeviceCaps() & kCapSequencer)) return E_NOTIMPL;
  if (!value) return E_POINTER;
  if (index > kSequencerMaxIndex) return E_INVALIDARG;
  if (index == 0) {
    *value = gain ? static_cast<int>(control_->gain.load()) : static_cast<int>(control_->GetExpoTime());
    return S_OK;
  }
  if (gain) {
    if (index > control_->seqGains.size()) return E_INVALIDARG;
    *value = control_->seqGains[index - 1];
  } else {
    if (index > control_->seqExpoTimes.size()) return E_INVALIDARG;
    *value = static_cast<int>(control_->seqExpoTimes[index - 1]);
  }
  return S_OK;
}

HRESULT BaseImpl::PutTimedTrigger(bool high, std::uint32_t index, int value) {
  if (!(DeviceCaps() & kCapTimedTrigger)) return E_NOTIMPL;
  if (index >= timedTriggerCount_) return E_INVALIDARG;
  const auto half = static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
  if (!high) {
    SetTimedTriggerEntry(index, half);
    return S_OK;
  }
  const std::uint64_t ns = (TimedTriggerEntryAt(index) & 0xFFFFFFFFu) | (half << 32);
  TimedTriggerTime time;
  if (ns == 0) {
    VONDRA_LOG_DEBUG("%s: [%u] = 0", "putOption", index);
  } else {
    UtcTime t;
    // The record counts years from 2000: an earlier time has no form in it.
    if (!NsToUtcTime(ns, t) || t.year < kTimedTriggerEpochYear) {
      VONDRA_LOG_DEBUG("%s: invalidarg, %llu", "putOption", static_cast<unsigned long long>(ns));
      return E_INVALIDARG;
    }
    VONDRA_LOG_DEBUG("%s: [%u] = %04hu%02hu%02huT%02hu:%02hu:%02hu.%03hu.%03hu.%03hu", "putOption", index, t.year,
                     t.month, t.day, t.hour, t.minute, t.second, t.milliseconds, t.microseconds, t.nanoseconds);
    time = TimedTriggerTime{{static_cast<std::uint16_t>(t.year - kTimedTriggerEpochYear), t.month, t.day, t.hour,
                             t.minute, t.second, t.milliseconds, t.microseconds, t.nanoseconds}};
  }
  SetTimedTriggerEntry(index, ns);
  return device_->SetTimedTrigger(index, time);
}

HRESULT BaseImpl::PutHwEventOption(std::uint32_t type, int value) {
  if (!(model_->flags & mf::kEvents)) return E_NOTIMPL;
  if (type == 0) {
    // The event thread is made at start: the switch cannot change under a running stream.
    if (started_) return E_UNEXPECTED;
    engine_.eventThreadWanted = value != 0;
    return S_OK;
  }
  if (!IsHwEventType(type)) return E_INVALIDARG;
  VONDRA_LOG_DEBUG("%s: event hardware, type = 0x%x, value = %d", "putOption", type, value);
  return device_->SetHwEvent(static_cast<std::uint16_t>(type), value != 0 ? 1 : 0);
}

HRESULT BaseImpl::GetHwEventOption(std::uint32_t type, int* value) {
  if (!(model_->flags & mf::kEvents)) return E_NOTIMPL;
  // Only the types the device knows: any other index would be cut to 16 bits.
  if (type != 0 && !IsHwEventType(type)) return E_INVALIDARG;
  if (!value) return E_POINTER;
  if (type == 0) {
    *value = engine_.eventThreadWanted ? 1 : 0;
    return S_OK;
  }
  const HRESULT hr = device_->GetHwEvent(static_cast<std::uint16_t>(type));
  if (FAILED(hr)) return hr;
  *value = hr != 0 ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::PutMotorPosition(std::uint32_t index, int value) {
  if (index > kMaxMotors || index >= motorPositions_.size() || !InRange(value, kMotorPositionMin, kMotorPositionMax))
    return E_INVALIDARG;
  VONDRA_LOG_DEBUG("%s: motor pos = %u, %u", "putOption", index, static_cast<unsigned>(value));
  const HRESULT hr = device_->SetMotorPos(index, value);
  if (SUCCEEDED(hr)) motorPositions_[index] = value;
  return hr;
}

HRESULT BaseImpl::PutDdrDepth(int value) {
  if (!(model_->flags & kDdrDepthModels)) return E_NOTIMPL;
  if (!InRange(value, -1, 1)) return E_INVALIDARG;
  if (value == ddrDepth_) return S_FALSE;
  ddrDepth_ = value;
  if (!started_) return S_FALSE;
  // Depth 1 keeps the real-time mode on whatever else the mode would follow.
  if (ddrDepth_ == 1 && (model_->flags & mf::kDdr)) return device_->SetRealtime(1);
  return SetDdrRealtime();
}

HRESULT BaseImpl::GetTecVoltageOption(int* value) {
  if (!(model_->flags & mf::kTecOnOff)) return E_NOTIMPL;
  if (!value) return E_POINTER;
  if (deviceLost_) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  std::uint32_t voltage = 0xFFFFFFFFu;
  const HRESULT hr = device_->GetTecVoltage(&voltage);
  if (hr == E_NOTIMPL) return hr;
  if (voltage == 0xFFFFFFFFu) return E_FAIL;
  if (FAILED(hr)) return hr;
  *value = static_cast<int>(voltage);
  return S_OK;
}

// ---- put -----------------------------------------------------------------------------------------

std::optional<HRESULT> BaseImpl::PutDeviceOption(std::uint32_t code, int value) {
  const std::uint32_t family = code & kFamilyMask;
  const std::uint32_t index = code & kIndexMask;
  const DeviceCode* entry = nullptr;
  if (family != 0) {
    if (family != kSequencerTime && family != kSequencerGain && family != kHwEvent && family != kMotorPosition &&
        family != kTimedTriggerLow && family != kTimedTriggerHigh)
      return std::nullopt;
  } else {
    entry = FindCode(code);
    if (!entry) return std::nullopt;
    if (entry->words) VONDRA_LOG_DEBUG("%s: %s = %d", "putOption", entry->words, value);
  }
  if (!device_ || !control_ || !sensor_) return E_UNEXPECTED;

  const std::uint64_t flags = model_->flags;
  const std::uint32_t caps = DeviceCaps();
  auto hasFlag = [&](std::uint64_t bits) { return (flags & bits) != 0; };
  auto hasCap = [&](std::uint32_t bits) { return (caps & bits) != 0; };
  // Sent to the device only while the stream is set up; the stored value goes out at start.
  auto storedUntilStart = [&](auto send) -> HRESULT { return control_->started ? send() : S_FALSE; };

  switch (family) {
    case kSequencerTime:
      VONDRA_LOG_DEBUG("%s: sequencer expotime = %u, %u", "putOption", index, static_cast<unsigned>(value));
      return PutSequencerEntry(false, index, value);
    case kSequencerGain:
      VONDRA_LOG_DEBUG("%s: sequencer expogain = %u, %u", "putOption", index, static_cast<unsigned>(value));
      return PutSequencerEntry(true, index, value);
    case kHwEvent:
      return PutHwEventOption(index, value);
    case kMotorPosition:
      return PutMotorPosition(index, value);
    case kTimedTriggerLow:
      return PutTimedTrigger(false, index, value);
    case kTimedTriggerHigh:
      return PutTimedTrigger(true, index, value);
    default:
      break;
  }

  switch (code) {
    // ---- cooling ----
    case 7:
      return put_Fan(value);
    case 8:
      return put_Tec(value);
    case 15:
      return put_TECTarget(value);
    case 33: {
      if (!hasFlag(mf::kTecOnOff)) return E_NOTIMPL;
      const std::uint32_t inForce = tecVoltageMax_.value_or(model_->tecVoltageDefault);
      if (value >= 0 && static_cast<std::uint32_t>(value) == inForce) return S_FALSE;
      if (!InRange(value, model_->tecVoltageRange & 0xFFFF, model_->tecVoltageRange >> 16)) return E_INVALIDARG;
      VONDRA_LOG_DEBUG("%s: %d", "bSetTecVoltageMax", value);
      const HRESULT hr = device_->SetTecVoltageMax(static_cast<std::uint32_t>(value));
      if (SUCCEEDED(hr)) tecVoltageMax_ = static_cast<std::uint32_t>(value);
      return hr;
    }
    case 55: {
      if (!hasFlag(mf::kHeater)) return E_NOTIMPL;
      if (!InRange(value, 0, model_->heaterMax)) return E_INVALIDARG;
      if (started_ && value == control_->heaterLevel) return S_FALSE;
      if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
      return sensor_->SetHeat(static_cast<std::uint16_t>(value));
    }
    case 67: {
      if (!hasFlag(mf::kLightSource)) return E_NOTIMPL;
      if (!InRange(value, 0, model_->lightSourceMax)) return E_INVALIDARG;
      if (started_ && value == control_->lightSourceLevel) return S_FALSE;
      if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
      return sensor_->SetLightSource(static_cast<std::uint16_t>(value));
    }
    case 32:
    case 44:
    case 50:
    case 39:
    case 57:
    case 66:
    case 76:
    case 77:
    case 92:
    case 119:
    case 128:
    case 129:
    case 130:
    case 131:
      return E_NOTIMPL;  // read-only values
    case 54:
    case 84:
    case 109:
    case 134:
      return E_INVALIDARG;

    // ---- sensor modes ----
    case 25: {
      if (!hasFlag(mf::kConversionGain)) return E_NOTIMPL;
      const int maximum = hasFlag(kConversionGainTwo) ? 2 : 1;
      if (!InRange(value, 0, maximum)) return E_INVALIDARG;
      if (static_cast<std::uint32_t>(value) == sensor_->GetCG()) return S_FALSE;
      return sensor_->PL_SetCG(static_cast<std::uint8_t>(value));
    }
    case 28:
      return PutDdrDepth(value);
    case 40: {
      if (!InRange(value, 0, 0xFFFF)) return E_INVALIDARG;
      if (static_cast<std::uint32_t>(value) == control_->testPattern) return S_FALSE;
      control_->testPattern = static_cast<std::uint32_t>(value);
      return storedUntilStart([&] { return device_->SetTestPattern(static_cast<std::uint16_t>(value)); });
    }
    case 53: {
      if (!hasCap(kCapDenoise)) return E_NOTIMPL;
      if (!InRange(value, 0, 100)) return E_INVALIDARG;
      if (value == control_->denoise) return S_FALSE;
      return sensor_->SetDenoise(static_cast<std::uint8_t>(value));
    }
    case 56: {
      if (!hasFlag(mf::kLowNoise)) return E_NOTIMPL;
      if ((value != 0) == sensor_->GetLowNoise()) return S_FALSE;
      return sensor_->PL_SetLowNoise(value != 0);
    }
    case 58:
      return sensor_->SetGlobalReset(value != 0);
    case 85: {
      if (!hasFlag(mf::kHighFullWell)) return E_NOTIMPL;
      const std::uint8_t on = value != 0 ? 1 : 0;
      if (on == control_->highFullwell) return S_FALSE;
      if (!hasFlag(mf::kLowNoise)) return E_NOTIMPL;
      VONDRA_LOG_DEBUG("%s: %hhu", "SetHighFullwell", on);
      control_->highFullwell = on;
      return storedUntilStart([&] { return device_->SetHighFullwell(on != 0); });
    }
    case 87:
    case 88: {
      if (!((hasFlag(mf::kConversionGainHdr) || sensor_->HasHdrFormat()) && hasCap(kCapHdrKb))) return E_NOTIMPL;
      if (code == 87) {
        if (value == -1) return sensor_->PlbSetHdrKb(control_->hdrK, control_->hdrB);
        const auto k = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) >> 16);
        const auto b = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
        if (k < 1 || k > 25500) return E_INVALIDARG;
        return sensor_->PlbSetHdrKb(k, b);
      }
      if (value == -1) return sensor_->PlbSetHdrThreshold(control_->hdrThreshold);
      if (!InRange(value, 0, 4094)) return E_INVALIDARG;
      return sensor_->PlbSetHdrThreshold(static_cast<std::uint16_t>(value));
    }
    case 0x1004: {
      const auto high = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) >> 16);
      const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
      VONDRA_LOG_DEBUG("%s: hdr gain = %hu, %hu", "putOption", high, low);
      return device_->SetHdrGain(high, low);
    }
    case 93: {
      const std::uint32_t maximum = device_->GetOverclockMax();
      if (maximum == 0) return E_NOTIMPL;
      // The control layer keeps a byte.
      if (!InRange(value, 0, std::min<std::uint32_t>(maximum, 0xFF))) return E_INVALIDARG;
      if (value == control_->overclock) {
        VONDRA_LOG_DEBUG("%s: overclock, sfalse, %d", "putOption", value);
        return S_FALSE;
      }
      return sensor_->SetOverclock(static_cast<std::uint8_t>(value));
    }
    case 94:
      return device_->ResetSensor();
    case 95: {
      if (!hasFlag(mf::kIsp)) return E_NOTIMPL;
      if (started_) return E_UNEXPECTED;
      if (!store_) return E_UNEXPECTED;
      const int mode = std::clamp(value, -1, 1);
      if (mode == store_->ispMode) return S_FALSE;
      store_->ispMode = mode;
      return S_OK;
    }
    case 102: {
      if (!hasCap(kCapLowPower)) return E_NOTIMPL;
      if ((value != 0 ? 1 : 0) == control_->lowPower) return S_FALSE;
      return sensor_->SetLowPower(value != 0);
    }
    case 111: {
      if (model_->lowPowerExposure == 0) return E_NOTIMPL;
      if (static_cast<std::uint32_t>(value) == control_->lowPowerTime) return S_FALSE;
      control_->lowPowerTime = static_cast<std::uint32_t>(value);
      return S_OK;
    }
    case 105: {
      if (!hasCap(kCapReadout)) return E_NOTIMPL;
      const auto mode = static_cast<std::uint8_t>(value & 0xFF);
      if (mode == control_->readoutMode) return S_FALSE;
      return sensor_->SetReadoutMode(mode);
    }
    case 106: {
      if (!hasCap(kCapTailLight)) return E_NOTIMPL;
      const std::uint8_t on = value != 0 ? 1 : 0;
      if (on == control_->tailLight) return S_FALSE;
      VONDRA_LOG_DEBUG("%s: %hhu", "SetTaillight", on);
      control_->tailLight = on;
      if (store_) store_->PutUChar("Taillight", on);
      return storedUntilStart([&] { return device_->SetTailLight(on != 0); });
    }
    case 110: {
      if (!hasCap(kCapCds)) return E_NOTIMPL;
      const int level = value == -1 ? model_->cdsDefault : value;
      if (!InRange(level, 0, 100)) return E_INVALIDARG;
      if (level == control_->cds) {
        VONDRA_LOG_DEBUG("%s: cds, sfalse, %d", "putOption", level);
        return S_FALSE;
      }
      return sensor_->SetCDS(static_cast<std::uint8_t>(level));
    }
    case 112: {
      const bool inDevice = hasCap(kCapZeroOffset);
      if (model_->softwareZeroOffset == 0 && !inDevice) return E_NOTIMPL;
      const std::uint8_t on = value != 0 ? 1 : 0;
      VONDRA_LOG_DEBUG("%s: %hhu", "SetZeroOffset", on);
      if (!inDevice) {
        control_->zeroOffset = on;
        return S_OK;
      }
      const HRESULT hr = device_->SetZeroOffset(on);
      if (SUCCEEDED(hr)) deviceZeroOffset_ = on;
      return hr;
    }
    case 116:
      if (!hasCap(kCapResetSeqTimestamp)) return E_NOTIMPL;
      return device_->ResetSeqTimestamp(static_cast<std::uint32_t>(value));
    case 117: {
      if (!hasCap(kCapTriggerCancel)) return E_NOTIMPL;
      if (!InRange(value, 0, 0xFF)) return E_INVALIDARG;
      if (value == control_->triggerCancelMode) return S_FALSE;
      return sensor_->SetTriggerCancelMode(static_cast<std::uint8_t>(value));
    }
    case 118: {
      if (!hasCap(kCapMechanicalShutter)) return E_NOTIMPL;
      if (!InRange(value, 0, 0xFF)) return E_INVALIDARG;
      if (value == mechanicalShutter_) return S_FALSE;
      VONDRA_LOG_DEBUG("%s: %d", "SetMechanicalShutter", value);
      mechanicalShutter_ = static_cast<std::uint8_t>(value);
      return storedUntilStart([&] { return device_->SetMechanicalShutter(mechanicalShutter_); });
    }
    case 122: {
      if (!hasCap(kCapBitRange)) return E_NOTIMPL;
      if (!InRange(value, 0, 8)) return E_INVALIDARG;
      if (value == control_->bitRange) {
        VONDRA_LOG_DEBUG("%s: bitrange, sfalse, %d", "putOption", value);
        return S_FALSE;
      }
      return sensor_->SetBitRange(static_cast<std::uint8_t>(value));
    }
    case 123: {
      if (!hasCap(kCapSeqTimestamp)) return E_NOTIMPL;
      if (!InRange(value, 0, 0xFF)) return E_INVALIDARG;
      if (value == control_->seqTimestampMode) {
        VONDRA_LOG_DEBUG("%s: mode seq timestamp, sfalse, %d", "putOption", value);
        return S_FALSE;
      }
      control_->seqTimestampMode = static_cast<std::uint8_t>(value);
      return storedUntilStart([&] { return device_->SetModeSeqTimestamp(control_->seqTimestampMode); });
    }
    case 126: {
      if (device_->GetLaneList().empty()) return E_NOTIMPL;
      if (value == control_->lane) return S_FALSE;
      return sensor_->SetLane(value);
    }
    case 127: {
      if (model_->biasMax == 0) return E_NOTIMPL;
      if (!InRange(value, model_->biasMin, model_->biasMax)) return E_INVALIDARG;
      if (value == control_->voltageBias) return S_FALSE;
      return sensor_->SetVoltageBias(static_cast<std::uint16_t>(value));
    }
    case 135: {
      if (static_cast<std::uint32_t>(value) == device_->GetLineLength()) return S_FALSE;
      if (!started_) return E_UNEXPECTED;
      return device_->SetLineLength(static_cast<std::uint32_t>(value));
    }
    case 136:
      return device_->SetScanDirection(static_cast<std::uint32_t>(value));
    case 0x1001:
      return device_->SetDigitalGain(static_cast<std::uint32_t>(value));
    case 0x1003:
      if (!hasCap(kCapHwFpnc)) return E_NOTIMPL;
      return device_->SetFpncHw(static_cast<std::uint32_t>(value));

    // ---- frame rate ----
    case 45:
      return PutPreciseFrameRate(value);
    case 46: {
      if (!hasFlag(mf::kPreciseFrameRate) || hasFlag(mf::kGentlPcie)) return E_NOTIMPL;
      if (!InRange(value, 1, 100)) return E_INVALIDARG;
      if (value == control_->bandwidth) return S_FALSE;
      control_->preciseMode = true;
      return sensor_->SetBandwidthLoose(static_cast<std::uint32_t>(value));
    }

    // ---- sequencer, timed triggers, motors ----
    case 51:
      if (!hasCap(kCapSequencer)) return E_NOTIMPL;
      return device_->SetSequencerMode(value != 0 ? 1 : 0);
    case 52: {
      if (!hasCap(kCapSequencer)) return E_NOTIMPL;
      if (!InRange(value, 1, 255)) return E_INVALIDARG;
      const auto entries = static_cast<std::size_t>(value - 1);
      VONDRA_LOG_DEBUG("%s: %d", "bSetSequencerNumber", value);
      control_->seqExpoTimes.resize(entries, 0);
      control_->seqGains.resize(entries, 0);
      return device_->SetSequencerNumber(static_cast<std::uint32_t>(value));
    }
    case 124: {
      if (!hasCap(kCapTimedTrigger)) return E_NOTIMPL;
      if (value < 0) return E_INVALIDARG;
      timedTriggerCount_ = static_cast<std::uint32_t>(value);
      std::erase_if(timedTriggers_, [&](const TimedTriggerEntry& e) { return e.index >= timedTriggerCount_; });
      return device_->SetTimedTriggerNum(timedTriggerCount_);
    }
    case 98: {
      if (!InRange(value, 1, kMaxMotors)) return E_INVALIDARG;
      const HRESULT hr = device_->SetMotorNumber(static_cast<std::uint32_t>(value));
      if (SUCCEEDED(hr)) motorPositions_.resize(static_cast<std::size_t>(value), 0);
      return hr;
    }

    // ---- heartbeat, delays ----
    case 68: {
      if (!hasFlag(mf::kEvents)) return E_NOTIMPL;
      if (value != 0 && !InRange(value, 100, 10000)) return E_INVALIDARG;
      return device_->SetHeartbeat(static_cast<std::uint16_t>(value));
    }
    case 78:
    case 79:
    case 82:
    case 83: {
      if (!hasCap(kCapDelay)) return E_NOTIMPL;
      const auto delay = static_cast<std::uint32_t>(value);
      HRESULT hr = E_NOTIMPL;
      switch (code) {
        case 78:
          hr = device_->SetExposurePreDelay(delay);
          break;
        case 79:
          hr = device_->SetExposurePostDelay(delay);
          break;
        case 82:
          hr = device_->SetLinePreDelay(delay);
          break;
        default:
          hr = device_->SetLinePostDelay(delay);
          break;
      }
      if (FAILED(hr)) return hr;
      delays_[DelaySlot(code)] = delay;
      return S_OK;
    }

    // ---- focus and lens ----
    case 36:
      if (!hasFlag(mf::kFocusMotor)) return E_NOTIMPL;
      return device_->SetFocusPos(value);
    case 37:
      // The lens auto-focus controller of lens-port models does not exist on this system.
      return E_NOTIMPL;
    case 107:
      return hasFlag(mf::kAutoFocus) ? E_UNEXPECTED : E_NOTIMPL;  // no lens controller
    default:
      break;
  }
  return std::nullopt;
}

// ---- get -----------------------------------------------------------------------------------------

std::optional<HRESULT> BaseImpl::GetDeviceOption(std::uint32_t code, int* value) {
  const std::uint32_t family = code & kFamilyMask;
  const std::uint32_t index = code & kIndexMask;
  if (family != 0) {
    if (family != kSequencerTime && family != kSequencerGain && family != kHwEvent && family != kMotorPosition &&
        family != kTimedTriggerLow && family != kTimedTriggerHigh)
      return std::nullopt;
  } else if (!FindCode(code)) {
    return std::nullopt;
  }
  if (!device_ || !control_ || !sensor_) return E_UNEXPECTED;

  const std::uint64_t flags = model_->flags;
  const std::uint32_t caps = DeviceCaps();
  auto hasFlag = [&](std::uint64_t bits) { return (flags & bits) != 0; };
  auto hasCap = [&](std::uint32_t bits) { return (caps & bits) != 0; };
  // The value once the gate has passed: E_POINTER for a null pointer.
  auto answer = [&](std::int64_t v) -> HRESULT {
    if (!value) return E_POINTER;
    *value = static_cast<int>(v);
    return S_OK;
  };
  auto gated = [&](bool gate, std::int64_t v) -> HRESULT { return gate ? answer(v) : E_NOTIMPL; };
  // Timed-trigger tables are readable on devices with either time-stamp capability, and
  // on those that take timed triggers at all.
  const bool timedTriggerGate = hasCap(kCapSeqTimestamp | kCapTimedTrigger);

  switch (family) {
    case kSequencerTime:
      return GetSequencerEntry(false, index, value);
    case kSequencerGain:
      return GetSequencerEntry(true, index, value);
    case kHwEvent:
      return GetHwEventOption(index, value);
    case kMotorPosition:
      if (index >= motorPositions_.size()) return E_INVALIDARG;
      return answer(motorPositions_[index]);
    case kTimedTriggerLow:
    case kTimedTriggerHigh: {
      if (!timedTriggerGate) return E_NOTIMPL;
      if (!value) return E_POINTER;
      if (index >= timedTriggerCount_) return E_INVALIDARG;
      const std::uint64_t ns = TimedTriggerEntryAt(index);
      *value = static_cast<int>(static_cast<std::uint32_t>(family == kTimedTriggerLow ? ns : ns >> 32));
      return S_OK;
    }
    default:
      break;
  }

  switch (code) {
    // ---- cooling ----
    case 7:
      return get_Fan(value);
    case 8:
      return gated(hasFlag(mf::kTecOnOff), hasFlag(mf::kTecTarget) ? control_->tecOn : 0);
    case 15: {
      if (!hasFlag(mf::kTecOnOff)) return E_NOTIMPL;
      if (!value) return E_POINTER;
      std::int16_t reading = 0;
      if (usb_ && SUCCEEDED(usb_->GetTecTarget(&reading))) {
        *value = reading;
      } else {
        *value = control_->tecTarget;
      }
      return S_OK;
    }
    case 32:
      return GetTecVoltageOption(value);
    case 33:
      return gated(hasFlag(mf::kTecOnOff), tecVoltageMax_.value_or(model_->tecVoltageDefault));
    case 84:
      return gated(hasFlag(mf::kTecOnOff), static_cast<std::int32_t>(model_->tecVoltageRange));
    case 109: {
      const std::uint32_t range = (static_cast<std::uint32_t>(model_->tecTargetMax) << 16) |
                                  (static_cast<std::uint32_t>(model_->tecTargetMin) & 0xFFFF);
      return gated(hasFlag(mf::kTecOnOff), static_cast<std::int32_t>(range));
    }
    case 54:
      return gated(hasFlag(mf::kHeater), model_->heaterMax);
    case 55:
      return gated(hasFlag(mf::kHeater), control_->heaterLevel);
    case 66:
      return gated(hasFlag(mf::kLightSource), model_->lightSourceMax);
    case 67:
      return gated(hasFlag(mf::kLightSource), control_->lightSourceLevel);

    // ---- sensor modes ----
    case 25:
      return gated(hasFlag(mf::kConversionGain), sensor_->GetCG());
    case 28:
      return gated(hasFlag(kDdrDepthModels), ddrDepth_);
    case 40:
      return answer(control_->testPattern);
    case 53:
      return gated(hasCap(kCapDenoise), control_->denoise);
    case 56:
      return gated(hasFlag(mf::kLowNoise), sensor_->GetLowNoise() ? 1 : 0);
    case 58:
      return gated(hasCap(kCapGlobalReset), control_->globalReset);
    case 85:
      return gated(hasFlag(mf::kHighFullWell), control_->highFullwell);
    case 87:
    case 88: {
      const bool gate = (hasFlag(mf::kConversionGainHdr) || sensor_->HasHdrFormat()) && hasCap(kCapHdrKb);
      const std::uint32_t kb = (std::uint32_t{control_->hdrK} << 16) | control_->hdrB;
      return gated(gate, code == 87 ? static_cast<std::int32_t>(kb) : control_->hdrThreshold);
    }
    case 92:
    case 93: {
      const std::uint32_t maximum = device_->GetOverclockMax();
      if (maximum == 0) return E_NOTIMPL;
      return answer(code == 92 ? static_cast<std::int32_t>(maximum) : control_->overclock);
    }
    case 95:
      return gated(hasFlag(mf::kIsp), store_ ? store_->ispMode : 0);
    case 102:
      return gated(hasCap(kCapLowPower), control_->lowPower);
    case 111:
      return gated(model_->lowPowerExposure != 0, static_cast<std::int32_t>(control_->lowPowerTime));
    case 105:
      return gated(hasCap(kCapReadout), control_->readoutMode);
    case 106:
      return gated(hasCap(kCapTailLight), control_->tailLight);
    case 110:
      return gated(hasCap(kCapCds), control_->cds);
    case 112: {
      const bool inDevice = hasCap(kCapZeroOffset);
      return gated(model_->softwareZeroOffset != 0 || inDevice, inDevice ? deviceZeroOffset_ : control_->zeroOffset);
    }
    case 116:
      // Write-only: a device that has it says the argument is wrong, one without says so.
      return hasCap(kCapResetSeqTimestamp) ? E_INVALIDARG : E_NOTIMPL;
    case 117:
      return gated(hasCap(kCapTriggerCancel), control_->triggerCancelMode);
    case 118:
      return gated(hasCap(kCapMechanicalShutter), mechanicalShutter_);
    case 122:
      return gated(hasCap(kCapBitRange), control_->bitRange);
    case 123:
      return gated(hasCap(kCapSeqTimestamp), control_->seqTimestampMode);
    case 126:
      // The caller's value selects the query (lane count, current lane, a lane's value).
      return sensor_->GetLane(reinterpret_cast<std::uint32_t*>(value));
    case 127:
      return gated(model_->biasMax != 0, control_->voltageBias);
    case 128:
      return gated(model_->biasMax != 0, (std::int32_t{model_->biasMax} << 16) | model_->biasMin);
    case 0x1003:
      return hasCap(kCapHwFpnc) ? E_INVALIDARG : E_NOTIMPL;

    // ---- device values ----
    case 57:
      if (!value) return E_POINTER;
      return device_->GetPower(reinterpret_cast<std::uint32_t*>(value));
    case 76:
      if (!value) return E_POINTER;
      return device_->GetChamberHT(value);
    case 77:
      if (!value) return E_POINTER;
      return device_->GetEnvHT(value);
    case 119:
    case 134: {
      const std::uint32_t v = code == 119 ? device_->GetOption119() : device_->GetOption134();
      return v != 0 ? answer(static_cast<std::int32_t>(v)) : E_NOTIMPL;
    }
    case 129:
    case 130:
    case 131: {
      const std::uint32_t v = code == 129   ? device_->GetOption129()
                              : code == 130 ? device_->GetOption130()
                                            : device_->GetOption131();
      return v != 0xFFFFFFFFu ? answer(static_cast<std::int32_t>(v)) : E_NOTIMPL;
    }
    case 135: {
      const std::uint32_t v = device_->GetLineLength();
      return v != 0 ? answer(static_cast<std::int32_t>(v)) : E_NOTIMPL;
    }
    case 136:
      if (!value) return E_POINTER;
      return device_->GetScanDirection(reinterpret_cast<std::uint32_t*>(value));
    case 0x1001:
      if (!value) return E_POINTER;
      return device_->GetDigitalGain(reinterpret_cast<std::uint32_t*>(value));
    case 0x1004:
    case 94:
    case 107:
      return E_INVALIDARG;

    // ---- frame rate ----
    case 44:
    case 50: {
      if (!hasFlag(mf::kPreciseFrameRate)) return E_NOTIMPL;
      if (!started_) return E_UNEXPECTED;
      return answer(code == 44 ? control_->GetPreciseMax() : control_->GetPreciseMin());
    }
    case 45:
      return gated(hasFlag(mf::kPreciseFrameRate), control_->preciseFrameRate);
    case 46:
      return gated(hasFlag(mf::kPreciseFrameRate) && !hasFlag(mf::kGentlPcie), control_->bandwidth);

    // ---- sequencer, timed triggers, motors ----
    case 51: {
      if (!hasCap(kCapSequencer)) return E_NOTIMPL;
      if (!value) return E_POINTER;
      std::uint32_t mode = 0;
      const HRESULT hr = device_->GetSequencerMode(&mode);
      if (FAILED(hr)) return hr;
      *value = mode != 0 ? 1 : 0;
      return S_OK;
    }
    case 52:
      return gated(hasCap(kCapSequencer), static_cast<std::int64_t>(control_->seqExpoTimes.size()) + 1);
    case 124:
      return gated(timedTriggerGate, timedTriggerCount_);
    case 98:
      return answer(static_cast<std::int64_t>(motorPositions_.size()));

    // ---- heartbeat, events, delays ----
    case 68: {
      if (!hasFlag(mf::kEvents)) return E_NOTIMPL;
      if (!value) return E_POINTER;
      std::uint16_t beat = 0;
      const HRESULT hr = device_->GetHeartbeat(&beat);
      if (FAILED(hr)) return hr;
      *value = beat;
      return S_OK;
    }
    case 78:
    case 79:
    case 82:
    case 83:
      return gated(hasCap(kCapDelay), delays_[DelaySlot(code)]);

    // ---- focus and lens ----
    case 36: {
      if (!hasFlag(mf::kFocusMotor)) return E_NOTIMPL;
      if (!value) return E_POINTER;
      return device_->GetFocusPos(value);
    }
    case 37:
    case 39:
      // Lens-port models need the lens auto-focus controller, which this system does not
      // have: E_NOTIMPL with or without the lens-port flag.
      return E_NOTIMPL;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace vondra
