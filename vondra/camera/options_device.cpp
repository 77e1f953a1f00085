// The options that reach the camera hardware: cooling, lights, sensor modes, frame-rate
// control, the exposure sequencer, timed triggers, hardware events, motors, focus, delays,
// HDR settings and the device's read-only values. Most codes are a gate (a model flag or
// a device capability bit), a range check and one call into the control layer or the
// device; get answers E_NOTIMPL for a missing feature before it looks at the pointer.
#include <algorithm>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/option_table.h"
#include "config/implcfg.h"
#include "control/gps_record.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/device_ops.h"
#include "device/device_caps.h"
#include "lens/lens_controller.h"
#include "models/camera_model.h"
#include "vondra/options.h"

namespace vondra {
namespace {

namespace mf = model_flag;

namespace cap = device_cap;

// Model flags the gates test beyond the named ones.
constexpr std::uint64_t kDdrDepthModels = 0x1C;
// Either flag widens the range of the cg option from 0..1 to 0..2.
constexpr std::uint64_t kConversionGainTwo = mf::kConversionGainHdr | mf::kConversionGain3;

// Index 0 stands for the live exposure time or gain; indexes from 1 address the kept sequencer
// entries, whose number the sequencer number option sets.
constexpr std::uint32_t kSequencerMaxIndex = 255;
constexpr std::uint32_t kMaxMotors = 20;
constexpr std::int32_t kMotorPositionMin = 1;
constexpr std::int32_t kMotorPositionMax = 702;
// Year 2000 is the record's zero.
constexpr std::uint16_t kTimedTriggerEpochYear = 2000;

// Timed-trigger tables are readable on devices with either time-stamp bit, and on those
// that take timed triggers at all.
constexpr std::uint32_t kTimedTriggerReadable = cap::kSeqTimestamp | cap::kTimedTrigger;

// The event types the host may switch. 0xF001 is also the motion event that StartLens enables; the
// sample event 0xF002 is not listed, so a put or get of that one answers E_INVALIDARG.
constexpr std::uint16_t kHwEventTypes[] = {0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0xF001};

bool IsHwEventType(std::uint32_t type) {
  return std::find(std::begin(kHwEventTypes), std::end(kHwEventTypes), type) != std::end(kHwEventTypes);
}

// The limits are 64 bits wide so that an unsigned 32-bit limit keeps its value and a negative
// value stays below a limit of 0 instead of wrapping to a large number.
bool InRange(int value, std::int64_t lo, std::int64_t hi) { return value >= lo && value <= hi; }

// A device value whose `none` answers E_NOTIMPL.
HRESULT DeviceValue(std::uint32_t read, std::uint32_t none, int* value) {
  // The caller names the marker because it differs between values: with none = 0 a reading of 0
  // means missing, with none = 0xFFFFFFFF a reading of 0 is passed on as a real value. The missing
  // case is decided before the pointer is looked at.
  return read != none ? WriteOption(value, static_cast<std::int32_t>(read)) : E_NOTIMPL;
}

// The index of a delay code in the kept delays.
int DelaySlot(std::uint32_t code) {
  // The result indexes delays_ directly in PutDelay and in the delay rows' get operations, so only
  // the four delay codes may reach it. A new delay code needs a case here and one in DelaySetting.
  switch (code) {
    case VONDRA_OPTION_EXPOSURE_PRE_DELAY:
      return 0;
    case VONDRA_OPTION_EXPOSURE_POST_DELAY:
      return 1;
    case VONDRA_OPTION_LINE_PRE_DELAY:
      return 2;
    case VONDRA_OPTION_LINE_POST_DELAY:
      return 3;
    default:
      return -1;
  }
}

// The device setting of a delay code.
DeviceSetting DelaySetting(std::uint32_t code) {
  // The fourth code has no case of its own: whatever is not one of the first three is taken as the
  // line post delay, so this relies on being called for delay rows.
  switch (code) {
    case VONDRA_OPTION_EXPOSURE_PRE_DELAY:
      return DeviceSetting::kExposurePreDelay;
    case VONDRA_OPTION_EXPOSURE_POST_DELAY:
      return DeviceSetting::kExposurePostDelay;
    case VONDRA_OPTION_LINE_PRE_DELAY:
      return DeviceSetting::kLinePreDelay;
    default:
      return DeviceSetting::kLinePostDelay;
  }
}

}  // namespace

// Without a device no capability bit is set, so a capability test fails before the device would be
// used.
std::uint32_t BaseImpl::DeviceCaps() const { return device_ ? device_->GetCaps() : 0; }

// The table is sparse: an index without an entry reads as 0, the same as an entry set to 0.
std::uint64_t BaseImpl::TimedTriggerEntryAt(std::uint32_t index) const {
  for (const TimedTriggerEntry& e : timedTriggers_)
    if (e.index == index) return e.ns;
  return 0;
}

// Keeps at most one entry for an index. An existing one is overwritten, even with 0; a new one is
// added only for a time other than 0, since a missing entry already reads as 0.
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
  // Both limits are asked of the control layer at each put, which is why the row has no fixed
  // range.
  const std::uint32_t minimum = control_->GetPreciseMin();
  const std::uint32_t maximum = control_->GetPreciseMax();
  // The sign is tested before the casts: -1 would otherwise be compared as 4294967295.
  if (value < 0 || static_cast<std::uint32_t>(value) < minimum || static_cast<std::uint32_t>(value) > maximum) {
    VONDRA_LOG_ERROR("%s: %d, out of range [%d, %d]", "putOption", value, static_cast<int>(minimum),
                     static_cast<int>(maximum));
    return E_INVALIDARG;
  }
  const auto rate = static_cast<std::uint32_t>(value);
  // An unchanged rate returns here, before precise mode is switched on or the store is written.
  if (rate == control_->preciseFrameRate) return S_FALSE;
  // The frame rate now follows the bandwidth and this rate, not the speed.
  control_->preciseMode = true;
  const HRESULT hr = control_->SetPrecise(rate);
  // What is stored is the rate the control layer holds after SetPrecise, not the requested value,
  // together with the resolution and pixel format in force.
  if (store_) store_->PutPrecise(static_cast<std::int32_t>(control_->preciseFrameRate), control_->resolution,
                                 control_->pixelFormat);
  // The rate is in force either way; a device that refused it is reported.
  return FAILED(hr) ? hr : S_OK;
}

// Writes one exposure time or gain of the sequencer. Index 0 goes to the live setting. A higher
// index goes to the device while the control layer is started, and then into the kept vector, so a
// refused device write leaves the kept value as it was. Before the start the value is only kept.
HRESULT BaseImpl::PutSequencerEntry(bool gain, std::uint32_t index, int value) {
  // A model whose gain range is empty has no gain to sequence.
  if (gain && model_->gainMin >= model_->gainMax) return E_NOTIMPL;
  const std::uint32_t caps = DeviceCaps();
  if (!(caps & cap::kSequencer)) return E_NOTIMPL;
  if (index > kSequencerMaxIndex) return E_INVALIDARG;
  const bool inRange = gain ? InRange(value, model_->gainMin, model_->gainMax)
                            : InRange(value, control_->expoMin, control_->expoMax);
  // An entry is held to the same limits as the live exposure time or gain, and this is settled
  // before the index decides where the value goes.
  if (!inRange) return E_INVALIDARG;
  if (index == 0) {
    return gain ? control_->SetExpoGain(static_cast<std::uint16_t>(value))
                : control_->SetExpoTime(static_cast<std::uint32_t>(value));
  }
  const std::size_t count = gain ? control_->seqGains.size() : control_->seqExpoTimes.size();
  // The vectors hold one entry less than the sequencer number, as index 0 is not in them. With a
  // number of 5 they hold 4 entries: indexes 1 to 4 are accepted and land in slots 0 to 3.
  if (index > count) return E_INVALIDARG;
  if (control_->started) {
    // A precise-rate model without a rate yet sends exposure entries once it gets one.
    const bool deferred = !gain && (model_->flags & mf::kPreciseFrameRate) && control_->preciseFrameRate == 0 &&
                          (caps & cap::kSequencerPrecise);
    if (!deferred) {
      const HRESULT hr = gain ? device_->PutAt(DeviceSetting::kSequencerExpoGain, index, static_cast<std::uint32_t>(value))
                              : device_->PutAt(DeviceSetting::kSequencerExpoTime, index, static_cast<std::uint32_t>(value));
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

// The checks run in the order feature, pointer, index. Index 0 reads the live gain or exposure
// time; the others come from the kept vectors without asking the device.
HRESULT BaseImpl::GetSequencerEntry(bool gain, std::uint32_t index, int* value) {
  if (gain && model_->gainMin >= model_->gainMax) return E_NOTIMPL;
  if (!(DeviceCaps() & cap::kSequencer)) return E_NOTIMPL;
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

// Sets one half of a 64-bit time in nanoseconds. The low half is only kept; the high half
// completes the time and sends it, so the host puts low first and high second. A later change of
// the low half reaches the device with the next put of the high half.
HRESULT BaseImpl::PutTimedTrigger(bool high, std::uint32_t index, int value) {
  if (!(DeviceCaps() & cap::kTimedTrigger)) return E_NOTIMPL;
  if (index >= timedTriggerCount_) return E_INVALIDARG;
  // The cast goes through 32 unsigned bits first so that a negative value is not sign-extended: -1
  // becomes 0x00000000FFFFFFFF and leaves the other half clear.
  const auto half = static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
  if (!high) {
    SetTimedTriggerEntry(index, half);
    return S_OK;
  }
  // The new high half replaces the old one and the kept low half stays: low 0x10 and high 0x2 give
  // 0x0000000200000010.
  const std::uint64_t ns = (TimedTriggerEntryAt(index) & 0xFFFFFFFFu) | (half << 32);
  TimedTriggerTime time;
  // A time of 0 skips the conversion and the year test, and the record is sent as constructed.
  if (ns == 0) {
    VONDRA_LOG_DEBUG("%s: [%u] = 0", "putOption", index);
  } else {
    UtcTime t;
    // The record counts years from 2000: an earlier time has no form in it.
    if (!NsToUtcTime(ns, t) || t.year < kTimedTriggerEpochYear) {
      VONDRA_LOG_DEBUG("%s: invalidarg, %llu", "putOption", static_cast<unsigned long long>(ns));
      // This return comes before the table is changed, so a refused time leaves the kept entry,
      // with its low half, as it was.
      return E_INVALIDARG;
    }
    VONDRA_LOG_DEBUG("%s: [%u] = %04hu%02hu%02huT%02hu:%02hu:%02hu.%03hu.%03hu.%03hu", "putOption", index, t.year,
                     t.month, t.day, t.hour, t.minute, t.second, t.milliseconds, t.microseconds, t.nanoseconds);
    // The year goes out as an offset, 2031 as 31; the test above keeps the subtraction from
    // falling below 0. The other fields pass unchanged.
    time = TimedTriggerTime{{static_cast<std::uint16_t>(t.year - kTimedTriggerEpochYear), t.month, t.day, t.hour,
                             t.minute, t.second, t.milliseconds, t.microseconds, t.nanoseconds}};
  }
  // The entry is kept before the device is asked, so a later read gives the requested time
  // whatever the device answered.
  SetTimedTriggerEntry(index, ns);
  return device_->SetTimedTrigger(index, time);
}

// Index 0 is not an event type but the switch of the engine's event thread; the listed types go to
// the device as 0 or 1.
HRESULT BaseImpl::PutHwEventOption(std::uint32_t type, int value) {
  if (type == 0) {
    // The event thread is made at start: the switch cannot change under a running stream.
    if (started_) return E_UNEXPECTED;
    engine_.eventThreadWanted = value != 0;
    return S_OK;
  }
  if (!IsHwEventType(type)) return E_INVALIDARG;
  VONDRA_LOG_DEBUG("%s: event hardware, type = 0x%x, value = %d", "putOption", type, value);
  return device_->PutAt(DeviceSetting::kHwEvent, type, value != 0 ? 1 : 0);
}

// The index is judged before the pointer, so an unknown type answers E_INVALIDARG even with a null
// pointer.
HRESULT BaseImpl::GetHwEventOption(std::uint32_t type, int* value) {
  // Only the types the device knows: any other index would be cut to 16 bits.
  if (type != 0 && !IsHwEventType(type)) return E_INVALIDARG;
  if (!value) return E_POINTER;
  if (type == 0) {
    *value = engine_.eventThreadWanted ? 1 : 0;
    return S_OK;
  }
  // Read into a local so that the caller's value is written only after the device has answered
  // with success.
  std::int32_t state = 0;
  const HRESULT hr = device_->GetAt(DeviceSetting::kHwEvent, type, &state);
  if (FAILED(hr)) return hr;
  *value = state != 0 ? 1 : 0;
  return S_OK;
}

// The motor number option sizes the positions vector, and indexes count from 0: after a motor
// number of 3, indexes 0 to 2 are accepted. The position itself must lie in 1 to 702.
HRESULT BaseImpl::PutMotorPosition(std::uint32_t index, int value) {
  if (index > kMaxMotors || index >= motorPositions_.size() || !InRange(value, kMotorPositionMin, kMotorPositionMax))
    return E_INVALIDARG;
  VONDRA_LOG_DEBUG("%s: motor pos = %u, %u", "putOption", index, static_cast<unsigned>(value));
  const HRESULT hr = device_->PutAt(DeviceSetting::kMotorPosition, index, static_cast<std::uint32_t>(value));
  // Kept only on success, because the get answers from this vector and not from the device.
  if (SUCCEEDED(hr)) motorPositions_[index] = value;
  return hr;
}

// S_FALSE covers two cases: the depth is unchanged, or it is only kept because the camera is not
// started. On a started camera a new depth is acted on at once.
HRESULT BaseImpl::PutDdrDepth(int value) {
  if (value == ddrDepth_) return S_FALSE;
  ddrDepth_ = value;
  if (!started_) return S_FALSE;
  // Depth 1 keeps the real-time mode on whatever else the mode would follow.
  if (ddrDepth_ == 1 && (model_->flags & mf::kDdr)) return device_->Put(DeviceSetting::kRealtime, 1);
  // Depths -1 and 0 come here, and so does depth 1 on a model without the kDdr flag.
  return SetDdrRealtime();
}

HRESULT BaseImpl::GetTecVoltageOption(int* value) {
  if (!value) return E_POINTER;
  if (deviceLost_) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  // Starts as a marker, so that a device which reports success without filling in a voltage is
  // still noticed.
  std::uint32_t voltage = 0xFFFFFFFFu;
  const HRESULT hr = device_->Get(DeviceSetting::kTecVoltage, reinterpret_cast<std::int32_t*>(&voltage));
  // The order sorts the answers. A missing feature stays E_NOTIMPL; then a voltage still at the
  // marker gives E_FAIL, even over another failure code; any other failure keeps its own code. The
  // caller's value is written after all three tests.
  if (hr == E_NOTIMPL) return hr;
  if (voltage == 0xFFFFFFFFu) return E_FAIL;
  if (FAILED(hr)) return hr;
  *value = static_cast<int>(voltage);
  return S_OK;
}

// ---- the table ---------------------------------------------------------------------------------

namespace {

// Sent to the device only while the stream is set up; the stored value goes out at start.
template <class Send>
HRESULT StoredUntilStart(const PlBase& control, Send send) {
  // S_FALSE is a success code: the value is accepted but not yet sent. Callers must store the
  // value before they call this, because `send` does not run while the control layer is stopped.
  return control.started ? send() : S_FALSE;
}

// With a one-sided gate the other operation runs ungated and has to give its own answer, as the
// fixed PutAnswer of a read-only row does.
constexpr auto kGetOnly = OptionGate::kGetOnly;
constexpr auto kPutOnly = OptionGate::kPutOnly;

}  // namespace

// Every operation runs after the dispatch found the device, the control layer and the
// sensor settings, and after the row's gate and range passed.
const OptionFamily& BaseImpl::DeviceOptions() {
  using C = BaseImpl;
  using U = std::uint32_t;
  // The lambdas capture nothing, so they convert to the plain function pointers of OptionRow, and
  // being written inside a member of BaseImpl they may use its private members. Find takes the
  // first row with a matching code, so a second row for the same code would never run.
  static constexpr OptionRow kRows[] = {
      // ---- cooling ----
      {VONDRA_OPTION_FAN, "fan", {}, {},
       [](C& c, U, int v) { return c.put_Fan(v); },
       [](C& c, U, int* v) { return c.get_Fan(v); }},
      {VONDRA_OPTION_TEC, "tec", ModelFlagGate(mf::kTecOnOff, kGetOnly), {},
       [](C& c, U, int v) { return c.put_Tec(v); },
       [](C& c, U, int* v) { return WriteOption(v, (c.model_->flags & mf::kTecTarget) ? c.control_->tecOn : 0); }},
      {VONDRA_OPTION_TECTARGET, "tectarget", ModelFlagGate(mf::kTecOnOff, kGetOnly), {},
       [](C& c, U, int v) { return c.put_TECTarget(v); },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         // On a USB camera the device is asked first. When that read fails, or on another
         // transport, the kept target is returned, so the get still succeeds.
         std::int32_t reading = 0;
         *v = c.usbTransport_ && SUCCEEDED(c.device_->Get(DeviceSetting::kTecTarget, &reading)) ? reading : c.control_->tecTarget;
         return S_OK;
       }},
      {VONDRA_OPTION_TEC_VOLTAGE, nullptr, ModelFlagGate(mf::kTecOnOff, kGetOnly), {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return c.GetTecVoltageOption(v); }},
      {VONDRA_OPTION_TEC_VOLTAGE_MAX, "tec voltage max", ModelFlagGate(mf::kTecOnOff), {},
       [](C& c, U, int v) -> HRESULT {
         // Until a put has been accepted, the model's default counts as the limit in force. An
         // equal value answers S_FALSE before the range is looked at.
         const std::uint32_t inForce = c.tecVoltageMax_.value_or(c.model_->tecVoltageDefault);
         if (v >= 0 && static_cast<std::uint32_t>(v) == inForce) return S_FALSE;
         // The model packs its range into one word, the minimum in the low 16 bits and the maximum
         // in the high 16: 0x00780014 allows 20 to 120.
         if (!InRange(v, c.model_->tecVoltageRange & 0xFFFF, c.model_->tecVoltageRange >> 16)) return E_INVALIDARG;
         VONDRA_LOG_DEBUG("%s: %d", "bSetTecVoltageMax", v);
         const HRESULT hr = c.device_->Put(DeviceSetting::kTecVoltageMax, static_cast<std::uint32_t>(v));
         // Kept only on success, so the get and the next comparison see a limit the device took.
         if (SUCCEEDED(hr)) c.tecVoltageMax_ = static_cast<std::uint32_t>(v);
         return hr;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.tecVoltageMax_.value_or(c.model_->tecVoltageDefault)); }},
      {VONDRA_OPTION_TEC_VOLTAGE_RANGE, nullptr, ModelFlagGate(mf::kTecOnOff, kGetOnly), {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) { return WriteOption(v, static_cast<std::int32_t>(c.model_->tecVoltageRange)); }},
      {VONDRA_OPTION_TECTARGET_RANGE, nullptr, ModelFlagGate(mf::kTecOnOff, kGetOnly), {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) {
         // The mask keeps the sign bits of a negative minimum out of the upper half: -300 to 300
         // packs as 0x012CFED4, whose low half reads back as -300 when taken as a signed 16-bit
         // number.
         const std::uint32_t range = (static_cast<std::uint32_t>(c.model_->tecTargetMax) << 16) |
                                     (static_cast<std::uint32_t>(c.model_->tecTargetMin) & 0xFFFF);
         return WriteOption(v, static_cast<std::int32_t>(range));
       }},
      {VONDRA_OPTION_HEATER_MAX, nullptr, ModelFlagGate(mf::kHeater, kGetOnly), {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) { return WriteOption(v, c.model_->heaterMax); }},
      {VONDRA_OPTION_HEAT, "heat", ModelFlagGate(mf::kHeater), {},
       [](C& c, U, int v) -> HRESULT {
         // The upper limit belongs to the model, so it cannot stand in the row's fixed range and
         // is checked here.
         if (!InRange(v, 0, c.model_->heaterMax)) return E_INVALIDARG;
         // An unchanged level is skipped only on a started camera; before the start it is passed
         // on even when it equals the kept level.
         if (c.started_ && v == c.control_->heaterLevel) return S_FALSE;
         if (const HRESULT open = c.CheckOpen(); FAILED(open)) return open;
         return c.sensor_->SetHeat(static_cast<std::uint16_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->heaterLevel); }},
      {VONDRA_OPTION_LIGHTSOURCE_MAX, nullptr, ModelFlagGate(mf::kLightSource), {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return WriteOption(v, c.model_->lightSourceMax); }},
      {VONDRA_OPTION_LIGHTSOURCE, "lightsource", ModelFlagGate(mf::kLightSource), {},
       [](C& c, U, int v) -> HRESULT {
         if (!InRange(v, 0, c.model_->lightSourceMax)) return E_INVALIDARG;
         // The same rule as for the heater: the shortcut for an unchanged level holds only on a
         // started camera.
         if (c.started_ && v == c.control_->lightSourceLevel) return S_FALSE;
         if (const HRESULT open = c.CheckOpen(); FAILED(open)) return open;
         return c.sensor_->SetLightSource(static_cast<std::uint16_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->lightSourceLevel); }},

      // ---- sensor modes ----
      {VONDRA_OPTION_CG, "cg", ModelFlagGate(mf::kConversionGain), {},
       [](C& c, U, int v) -> HRESULT {
         // The limit depends on the model's flags: 0 to 2 with either flag of kConversionGainTwo,
         // else 0 to 1.
         const int maximum = (c.model_->flags & kConversionGainTwo) ? 2 : 1;
         if (!InRange(v, 0, maximum)) return E_INVALIDARG;
         if (static_cast<std::uint32_t>(v) == c.sensor_->GetCG()) return S_FALSE;
         return c.sensor_->PL_SetCG(static_cast<std::uint8_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.sensor_->GetCG()); }},
      {VONDRA_OPTION_DDR_DEPTH, "ddr depth", ModelFlagGate(kDdrDepthModels), Range(-1, 1),
       [](C& c, U, int v) { return c.PutDdrDepth(v); },
       [](C& c, U, int* v) { return WriteOption(v, c.ddrDepth_); }},
      {VONDRA_OPTION_TESTPATTERN, "testpattern", {}, Range(0, 0xFFFF),
       [](C& c, U, int v) -> HRESULT {
         if (static_cast<std::uint32_t>(v) == c.control_->testPattern) return S_FALSE;
         // Kept before the send: on a stopped stream nothing goes out, and this copy is what
         // remains of the put.
         c.control_->testPattern = static_cast<std::uint32_t>(v);
         return StoredUntilStart(*c.control_, [&] { return c.device_->Put(DeviceSetting::kTestPattern, static_cast<std::uint32_t>(v)); });
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->testPattern); }},
      {VONDRA_OPTION_DENOISE, "denoise", CapabilityGate(cap::kDenoise), Range(0, 100),
       [](C& c, U, int v) -> HRESULT {
         if (v == c.control_->denoise) return S_FALSE;
         return c.sensor_->SetDenoise(static_cast<std::uint8_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->denoise); }},
      {VONDRA_OPTION_LOW_NOISE, "low noise", ModelFlagGate(mf::kLowNoise), {},
       [](C& c, U, int v) -> HRESULT {
         // Any value other than 0 means on, so both sides are compared as bool: a put of 5 while
         // low noise is on answers S_FALSE.
         if ((v != 0) == c.sensor_->GetLowNoise()) return S_FALSE;
         return c.sensor_->PL_SetLowNoise(v != 0);
       },
       [](C& c, U, int* v) { return WriteOption(v, c.sensor_->GetLowNoise() ? 1 : 0); }},
      {VONDRA_OPTION_GLOBAL_RESET, "global reset", CapabilityGate(cap::kGlobalReset, kGetOnly), {},
       [](C& c, U, int v) { return c.sensor_->SetGlobalReset(v != 0); },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->globalReset); }},
      {VONDRA_OPTION_HIGH_FULLWELL, "high fullwell", ModelFlagGate(mf::kHighFullWell), {},
       [](C& c, U, int v) -> HRESULT {
         const std::uint8_t on = v != 0 ? 1 : 0;
         if (on == c.control_->highFullwell) return S_FALSE;
         if (!(c.model_->flags & mf::kLowNoise)) return E_NOTIMPL;
         VONDRA_LOG_DEBUG("%s: %hhu", "SetHighFullwell", on);
         c.control_->highFullwell = on;
         return StoredUntilStart(*c.control_, [&] { return c.device_->Put(DeviceSetting::kHighFullwell, on != 0 ? 1 : 0); });
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->highFullwell); }},
      {VONDRA_OPTION_HDR_KB, "hdr kb", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.HdrKbGate()) return E_NOTIMPL;
         // -1 applies the kept pair again. It has to be caught before the split, which would turn
         // it into k = 65535 and have it refused.
         if (v == -1) return c.sensor_->PlbSetHdrKb(c.control_->hdrK, c.control_->hdrB);
         // The value carries k in the high 16 bits and b in the low 16: 0x00640010 gives k = 100
         // and b = 16. Only k has a range to meet; b may be any 16-bit number.
         const auto k = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16);
         const auto b = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
         if (k < 1 || k > 25500) return E_INVALIDARG;
         return c.sensor_->PlbSetHdrKb(k, b);
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!c.HdrKbGate()) return E_NOTIMPL;
         // Packs the pair the way the put splits it, so a value read here can be put back
         // unchanged.
         const std::uint32_t kb = (std::uint32_t{c.control_->hdrK} << 16) | c.control_->hdrB;
         return WriteOption(v, static_cast<std::int32_t>(kb));
       }},
      {VONDRA_OPTION_HDR_THRESHOLD, "hdr threshold", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.HdrKbGate()) return E_NOTIMPL;
         // As with the k and b pair, -1 applies the kept threshold again and must be caught before
         // the range test.
         if (v == -1) return c.sensor_->PlbSetHdrThreshold(c.control_->hdrThreshold);
         if (!InRange(v, 0, 4094)) return E_INVALIDARG;
         return c.sensor_->PlbSetHdrThreshold(static_cast<std::uint16_t>(v));
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!c.HdrKbGate()) return E_NOTIMPL;
         return WriteOption(v, c.control_->hdrThreshold);
       }},
      {VONDRA_OPTION_HDR_GAIN, nullptr, {}, {},
       [](C& c, U, int v) {
         // The halves are split for the trace line only; the device gets the whole 32-bit value.
         const auto high = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16);
         const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF);
         VONDRA_LOG_DEBUG("%s: hdr gain = %hu, %hu", "putOption", high, low);
         return c.device_->Put(DeviceSetting::kHdrGain, static_cast<std::uint32_t>(v));
       },
       GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_OVERCLOCK_MAX, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         // A maximum of 0 is how a device without overclocking shows itself, so it answers
         // E_NOTIMPL instead of a range of 0.
         const std::uint32_t maximum = c.device_->Read(DeviceSetting::kOverclockMax);
         if (maximum == 0) return E_NOTIMPL;
         return WriteOption(v, static_cast<std::int32_t>(maximum));
       }},
      {VONDRA_OPTION_OVERCLOCK, "overclock", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // The maximum is read from the device at each put, both to find out whether the feature
         // exists and to bound the value. A maximum of 300 would be cut to 255 for the range test.
         const std::uint32_t maximum = c.device_->Read(DeviceSetting::kOverclockMax);
         if (maximum == 0) return E_NOTIMPL;
         // The control layer keeps a byte.
         if (!InRange(v, 0, std::min<std::uint32_t>(maximum, 0xFF))) return E_INVALIDARG;
         if (v == c.control_->overclock) {
           VONDRA_LOG_DEBUG("%s: overclock, sfalse, %d", "putOption", v);
           return S_FALSE;
         }
         return c.sensor_->SetOverclock(static_cast<std::uint8_t>(v));
       },
       [](C& c, U, int* v) -> HRESULT {
         if (c.device_->Read(DeviceSetting::kOverclockMax) == 0) return E_NOTIMPL;
         return WriteOption(v, c.control_->overclock);
       }},
      {VONDRA_OPTION_RESET_SENSOR, "reset sensor", {}, {},
       [](C& c, U, int) { return c.device_->Put(DeviceSetting::kResetSensor, 0); },
       GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_ISP, "isp", ModelFlagGate(mf::kIsp), {},
       [](C& c, U, int v) -> HRESULT {
         // The mode can be changed only while the camera is stopped. It lives in the store alone,
         // so without a store there is nowhere to keep it.
         if (c.started_) return E_UNEXPECTED;
         if (!c.store_) return E_UNEXPECTED;
         // Values outside the range are pulled to the nearest end instead of being refused: 7
         // becomes 1 and -5 becomes -1. The comparison below uses the clamped mode.
         const int mode = std::clamp(v, -1, 1);
         if (mode == c.store_->ispMode) return S_FALSE;
         c.store_->ispMode = mode;
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.store_ ? c.store_->ispMode : 0); }},
      {VONDRA_OPTION_LOW_POWERCONSUMPTION, "low powerconsumption", CapabilityGate(cap::kLowPower), {},
       [](C& c, U, int v) -> HRESULT {
         if ((v != 0 ? 1 : 0) == c.control_->lowPower) return S_FALSE;
         return c.sensor_->SetLowPower(v != 0);
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->lowPower); }},
      {VONDRA_OPTION_LOW_POWER_EXPOTIME, "low power expotime", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (c.model_->lowPowerExposure == 0) return E_NOTIMPL;
         if (static_cast<std::uint32_t>(v) == c.control_->lowPowerTime) return S_FALSE;
         // Only the kept time changes; this put sends nothing to the device.
         c.control_->lowPowerTime = static_cast<std::uint32_t>(v);
         return S_OK;
       },
       [](C& c, U, int* v) -> HRESULT {
         if (c.model_->lowPowerExposure == 0) return E_NOTIMPL;
         return WriteOption(v, static_cast<std::int32_t>(c.control_->lowPowerTime));
       }},
      {VONDRA_OPTION_READOUT, "readout", CapabilityGate(cap::kReadout), {},
       [](C& c, U, int v) -> HRESULT {
         const auto mode = static_cast<std::uint8_t>(v & 0xFF);
         if (mode == c.control_->readoutMode) return S_FALSE;
         return c.sensor_->SetReadoutMode(mode);
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->readoutMode); }},
      {VONDRA_OPTION_TAILLIGHT, "taillight", CapabilityGate(cap::kTailLight), {},
       [](C& c, U, int v) -> HRESULT {
         const std::uint8_t on = v != 0 ? 1 : 0;
         if (on == c.control_->tailLight) return S_FALSE;
         VONDRA_LOG_DEBUG("%s: %hhu", "SetTaillight", on);
         c.control_->tailLight = on;
         // Written to the store even before the stream starts, so the persisted state does not
         // depend on the device having been reached.
         if (c.store_) c.store_->PutUChar("Taillight", on);
         return StoredUntilStart(*c.control_, [&] { return c.device_->Put(DeviceSetting::kTailLight, on != 0 ? 1 : 0); });
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->tailLight); }},
      {VONDRA_OPTION_CDS, "cds", CapabilityGate(cap::kCds), {},
       [](C& c, U, int v) -> HRESULT {
         // -1 stands for the model's default. It is resolved first, so the range test and the
         // comparison with the kept level work on the real number.
         const int level = v == -1 ? c.model_->cdsDefault : v;
         if (!InRange(level, 0, 100)) return E_INVALIDARG;
         if (level == c.control_->cds) {
           VONDRA_LOG_DEBUG("%s: cds, sfalse, %d", "putOption", level);
           return S_FALSE;
         }
         return c.sensor_->SetCDS(static_cast<std::uint8_t>(level));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->cds); }},
      {VONDRA_OPTION_ZERO_OFFSET, "zero offset", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // The offset has two homes: the device when it has the capability bit, else the control
         // layer when the model allows a software offset. When both are present the device is
         // used.
         const bool inDevice = (c.DeviceCaps() & cap::kZeroOffset) != 0;
         if (c.model_->softwareZeroOffset == 0 && !inDevice) return E_NOTIMPL;
         const std::uint8_t on = v != 0 ? 1 : 0;
         VONDRA_LOG_DEBUG("%s: %hhu", "SetZeroOffset", on);
         if (!inDevice) {
           c.control_->zeroOffset = on;
           return S_OK;
         }
         const HRESULT hr = c.device_->Put(DeviceSetting::kZeroOffset, on);
         // Kept only on success. The get returns this copy and does not ask the device.
         if (SUCCEEDED(hr)) c.deviceZeroOffset_ = on;
         return hr;
       },
       [](C& c, U, int* v) -> HRESULT {
         const bool inDevice = (c.DeviceCaps() & cap::kZeroOffset) != 0;
         if (c.model_->softwareZeroOffset == 0 && !inDevice) return E_NOTIMPL;
         // The get has to choose the same home as the put, or it would report a value the put
         // never changed.
         return WriteOption(v, inDevice ? c.deviceZeroOffset_ : c.control_->zeroOffset);
       }},
      // Write-only: a device that has it says the argument is wrong, one without says so.
      {VONDRA_OPTION_RESET_SEQ_TIMESTAMP, "reset seq timestamp", CapabilityGate(cap::kResetSeqTimestamp), {},
       [](C& c, U, int v) { return c.device_->Put(DeviceSetting::kResetSeqTimestamp, static_cast<std::uint32_t>(v)); },
       GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_TRIGGER_CANCEL_MODE, "trigger cancel mode", CapabilityGate(cap::kTriggerCancel), Range(0, 0xFF),
       [](C& c, U, int v) -> HRESULT {
         if (v == c.control_->triggerCancelMode) return S_FALSE;
         return c.sensor_->SetTriggerCancelMode(static_cast<std::uint8_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->triggerCancelMode); }},
      {VONDRA_OPTION_MECHANICAL_SHUTTER, "mechanical shutter", CapabilityGate(cap::kMechanicalShutter), Range(0, 0xFF),
       [](C& c, U, int v) -> HRESULT {
         if (v == c.mechanicalShutter_) return S_FALSE;
         VONDRA_LOG_DEBUG("%s: %d", "SetMechanicalShutter", v);
         // Kept before the send, whose lambda reads this member and not the argument.
         c.mechanicalShutter_ = static_cast<std::uint8_t>(v);
         return StoredUntilStart(*c.control_, [&] { return c.device_->Put(DeviceSetting::kMechanicalShutter, c.mechanicalShutter_); });
       },
       [](C& c, U, int* v) { return WriteOption(v, c.mechanicalShutter_); }},
      {VONDRA_OPTION_BITRANGE, "bitrange", CapabilityGate(cap::kBitRange), Range(0, 8),
       [](C& c, U, int v) -> HRESULT {
         if (v == c.control_->bitRange) {
           VONDRA_LOG_DEBUG("%s: bitrange, sfalse, %d", "putOption", v);
           return S_FALSE;
         }
         return c.sensor_->SetBitRange(static_cast<std::uint8_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->bitRange); }},
      {VONDRA_OPTION_MODE_SEQ_TIMESTAMP, "mode seq timestamp", CapabilityGate(cap::kSeqTimestamp), Range(0, 0xFF),
       [](C& c, U, int v) -> HRESULT {
         if (v == c.control_->seqTimestampMode) {
           VONDRA_LOG_DEBUG("%s: mode seq timestamp, sfalse, %d", "putOption", v);
           return S_FALSE;
         }
         // Set first because the lambda below sends the kept mode; on a stopped stream the put
         // ends with the mode kept.
         c.control_->seqTimestampMode = static_cast<std::uint8_t>(v);
         return StoredUntilStart(*c.control_,
                                 [&] { return c.device_->Put(DeviceSetting::kSeqTimestampMode, c.control_->seqTimestampMode); });
       },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->seqTimestampMode); }},
      // The caller's value selects the lane query (lane count, current lane, a lane's value).
      {VONDRA_OPTION_LANE, "lane", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // A lane count of 0 marks a device without selectable lanes. This is tested before the
         // comparison, so such a device never answers S_FALSE.
         if (c.device_->Read(DeviceSetting::kLaneCount) == 0) return E_NOTIMPL;
         if (v == c.control_->lane) return S_FALSE;
         return c.sensor_->SetLane(v);
       },
       [](C& c, U, int* v) { return c.sensor_->GetLane(reinterpret_cast<std::uint32_t*>(v)); }},
      {VONDRA_OPTION_BIAS_VOLTAGE, nullptr, {}, {},
       [](C& c, U, int v) -> HRESULT {
         // A maximum of 0 marks a model without a bias voltage; the put, the get and the range row
         // share this test.
         if (c.model_->biasMax == 0) return E_NOTIMPL;
         if (!InRange(v, c.model_->biasMin, c.model_->biasMax)) return E_INVALIDARG;
         if (v == c.control_->voltageBias) return S_FALSE;
         return c.sensor_->SetVoltageBias(static_cast<std::uint16_t>(v));
       },
       [](C& c, U, int* v) -> HRESULT {
         if (c.model_->biasMax == 0) return E_NOTIMPL;
         return WriteOption(v, c.control_->voltageBias);
       }},
      {VONDRA_OPTION_BIAS_VOLTAGE_RANGE, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (c.model_->biasMax == 0) return E_NOTIMPL;
         // The maximum goes into the high 16 bits and the minimum into the low 16: 5 to 40 reads
         // as 0x00280005.
         return WriteOption(v, (std::int32_t{c.model_->biasMax} << 16) | c.model_->biasMin);
       }},
      {VONDRA_OPTION_LINE_LENGTH, "line length", {}, {},
       [](C& c, U, int v) -> HRESULT {
         // The length is compared with the device's present one before the state is tested, so an
         // unchanged length answers S_FALSE even when the camera is stopped. A change needs a
         // started camera.
         if (static_cast<std::uint32_t>(v) == c.device_->Read(DeviceSetting::kLineLength)) return S_FALSE;
         if (!c.started_) return E_UNEXPECTED;
         return c.device_->Put(DeviceSetting::kLineLength, static_cast<std::uint32_t>(v));
       },
       [](C& c, U, int* v) -> HRESULT {
         // 0 means the device reports no line length.
         const std::uint32_t length = c.device_->Read(DeviceSetting::kLineLength);
         return length != 0 ? WriteOption(v, static_cast<std::int32_t>(length)) : E_NOTIMPL;
       }},
      {VONDRA_OPTION_SCAN_DIRECTION, "scan direction", {}, {},
       [](C& c, U, int v) { return c.device_->Put(DeviceSetting::kScanDirection, static_cast<std::uint32_t>(v)); },
       [](C& c, U, int* v) -> HRESULT {
         // The caller's pointer goes straight to the device's Get, so null is refused first.
         if (!v) return E_POINTER;
         return c.device_->Get(DeviceSetting::kScanDirection, v);
       }},
      {VONDRA_OPTION_DIGITAL_GAIN, "digital gain", {}, {},
       [](C& c, U, int v) { return c.device_->Put(DeviceSetting::kDigitalGain, static_cast<std::uint32_t>(v)); },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         return c.device_->Get(DeviceSetting::kDigitalGain, v);
       }},
      {VONDRA_OPTION_FPNC_HW, "fpnc hw", CapabilityGate(cap::kHwFpnc), {},
       [](C& c, U, int v) { return c.device_->Put(DeviceSetting::kFpncHw, static_cast<std::uint32_t>(v)); },
       GetAnswer<E_INVALIDARG>},

      // ---- device values ----
      {VONDRA_OPTION_POWER, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         // This row and the two after it have no gate: apart from the null test, the answer is
         // whatever the device's Get returns.
         if (!v) return E_POINTER;
         return c.device_->Get(DeviceSetting::kPower, v);
       }},
      {VONDRA_OPTION_CHAMBER_HT, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         return c.device_->Get(DeviceSetting::kChamberHT, v);
       }},
      {VONDRA_OPTION_ENV_HT, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         return c.device_->Get(DeviceSetting::kEnvHT, v);
       }},
      {VONDRA_OPTION_DEVICE_VALUE_119, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return DeviceValue(c.device_->Read(DeviceSetting::kDeviceValue119), 0, v); }},
      {VONDRA_OPTION_DEVICE_VALUE_129, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return DeviceValue(c.device_->Read(DeviceSetting::kDeviceValue129), 0xFFFFFFFFu, v); }},
      {VONDRA_OPTION_DEVICE_VALUE_130, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return DeviceValue(c.device_->Read(DeviceSetting::kDeviceValue130), 0xFFFFFFFFu, v); }},
      {VONDRA_OPTION_DEVICE_VALUE_131, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return DeviceValue(c.device_->Read(DeviceSetting::kDeviceValue131), 0xFFFFFFFFu, v); }},
      {VONDRA_OPTION_DEVICE_VALUE_134, nullptr, {}, {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) { return DeviceValue(c.device_->Read(DeviceSetting::kDeviceValue134), 0, v); }},

      // ---- frame rate ----
      {VONDRA_OPTION_PRECISE_FRAMERATE_MAX, nullptr, ModelFlagGate(mf::kPreciseFrameRate), {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         // The limits can be read only from a started camera; otherwise the answer is
         // E_UNEXPECTED, even for a null pointer.
         if (!c.started_) return E_UNEXPECTED;
         return WriteOption(v, c.control_->GetPreciseMax());
       }},
      {VONDRA_OPTION_PRECISE_FRAMERATE_MIN, nullptr, ModelFlagGate(mf::kPreciseFrameRate), {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (!c.started_) return E_UNEXPECTED;
         return WriteOption(v, c.control_->GetPreciseMin());
       }},
      {VONDRA_OPTION_PRECISE_FRAMERATE, "precise framerate", ModelFlagGate(mf::kPreciseFrameRate), {},
       [](C& c, U, int v) { return c.PutPreciseFrameRate(v); },
       [](C& c, U, int* v) { return WriteOption(v, c.control_->preciseFrameRate); }},
      // Not on the frame-grabber back ends, which set the rate themselves.
      {VONDRA_OPTION_BANDWIDTH, "bandwidth", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.BandwidthGate()) return E_NOTIMPL;
         if (!InRange(v, 1, 100)) return E_INVALIDARG;
         // As with the precise rate, an unchanged value returns before precise mode is switched
         // on.
         if (v == c.control_->bandwidth) return S_FALSE;
         c.control_->preciseMode = true;
         return c.sensor_->SetBandwidthLoose(static_cast<std::uint32_t>(v));
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!c.BandwidthGate()) return E_NOTIMPL;
         return WriteOption(v, c.control_->bandwidth);
       }},

      // ---- sequencer, timed triggers, motors ----
      {VONDRA_OPTION_SEQUENCER_ONOFF, "sequencer onoff", CapabilityGate(cap::kSequencer), {},
       [](C& c, U, int v) { return c.device_->Put(DeviceSetting::kSequencerMode, v != 0 ? 1 : 0); },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         // The mode is read into a local so that a failed read leaves the caller's value alone and
         // any mode other than 0 is reported as 1.
         std::int32_t mode = 0;
         const HRESULT hr = c.device_->Get(DeviceSetting::kSequencerMode, &mode);
         if (FAILED(hr)) return hr;
         *v = mode != 0 ? 1 : 0;
         return S_OK;
       }},
      {VONDRA_OPTION_SEQUENCER_NUMBER, "sequencer number", CapabilityGate(cap::kSequencer), Range(1, 255),
       [](C& c, U, int v) {
         // The number counts the live setting as entry 0, so one entry less is kept: 1 empties
         // both vectors and 5 leaves 4 entries. Growing keeps the old entries and adds zeros;
         // shrinking drops the last ones.
         const auto entries = static_cast<std::size_t>(v - 1);
         VONDRA_LOG_DEBUG("%s: %d", "bSetSequencerNumber", v);
         c.control_->seqExpoTimes.resize(entries, 0);
         c.control_->seqGains.resize(entries, 0);
         // The vectors already have their new size here, whatever the device answers, and the get
         // derives the number from that size.
         return c.device_->Put(DeviceSetting::kSequencerNumber, static_cast<std::uint32_t>(v));
       },
       [](C& c, U, int* v) { return WriteOption(v, static_cast<std::int64_t>(c.control_->seqExpoTimes.size()) + 1); }},
      // Readable on devices with either time-stamp bit too, not only on those that take timed triggers.
      {VONDRA_OPTION_TIMED_TRIGGER_NUM, "timed trigger num", CapabilityGate(cap::kTimedTrigger, kPutOnly), {},
       [](C& c, U, int v) -> HRESULT {
         if (v < 0) return E_INVALIDARG;
         c.timedTriggerCount_ = static_cast<std::uint32_t>(v);
         // Entries beyond the new count are dropped so that a later, larger count does not bring
         // old times back. Going from 4 to 2 removes indexes 2 and 3; a count of 0 empties the
         // table.
         std::erase_if(c.timedTriggers_, [&](const TimedTriggerEntry& e) { return e.index >= c.timedTriggerCount_; });
         return c.device_->Put(DeviceSetting::kTimedTriggerNumber, c.timedTriggerCount_);
       },
       [](C& c, U, int* v) -> HRESULT {
         // The row's gate covers the put only, so the get makes its own, wider test: either of the
         // two bits is enough.
         if (!(c.DeviceCaps() & kTimedTriggerReadable)) return E_NOTIMPL;
         return WriteOption(v, c.timedTriggerCount_);
       }},
      {VONDRA_OPTION_MOTOR_NUMBER, "motor number", {}, Range(1, kMaxMotors),
       [](C& c, U, int v) {
         const HRESULT hr = c.device_->Put(DeviceSetting::kMotorNumber, static_cast<std::uint32_t>(v));
         // Resized only when the device took the number. New motors start at position 0, a value
         // PutMotorPosition does not accept, so a 0 read back means that no position has been set.
         if (SUCCEEDED(hr)) c.motorPositions_.resize(static_cast<std::size_t>(v), 0);
         return hr;
       },
       [](C& c, U, int* v) { return WriteOption(v, static_cast<std::int64_t>(c.motorPositions_.size())); }},

      // ---- heartbeat, delays ----
      {VONDRA_OPTION_HEARTBEAT, "heartbeat", ModelFlagGate(mf::kEvents), {},
       [](C& c, U, int v) -> HRESULT {
         // 0 is accepted apart from the range; otherwise the value must lie in 100 to 10000, so 50
         // is refused.
         if (v != 0 && !InRange(v, 100, 10000)) return E_INVALIDARG;
         return c.device_->Put(DeviceSetting::kHeartbeat, static_cast<std::uint32_t>(v));
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         // A failed read leaves the caller's value untouched, because the device fills this local.
         std::int32_t beat = 0;
         const HRESULT hr = c.device_->Get(DeviceSetting::kHeartbeat, &beat);
         if (FAILED(hr)) return hr;
         *v = beat;
         return S_OK;
       }},
      {VONDRA_OPTION_EXPOSURE_PRE_DELAY, "exposure pre delay", CapabilityGate(cap::kDelay), {},
       [](C& c, U code, int v) { return c.PutDelay(code, v); },
       [](C& c, U code, int* v) { return WriteOption(v, c.delays_[DelaySlot(code)]); }},
      {VONDRA_OPTION_EXPOSURE_POST_DELAY, "exposure post delay", CapabilityGate(cap::kDelay), {},
       [](C& c, U code, int v) { return c.PutDelay(code, v); },
       [](C& c, U code, int* v) { return WriteOption(v, c.delays_[DelaySlot(code)]); }},
      {VONDRA_OPTION_LINE_PRE_DELAY, "line pre delay", CapabilityGate(cap::kDelay), {},
       [](C& c, U code, int v) { return c.PutDelay(code, v); },
       [](C& c, U code, int* v) { return WriteOption(v, c.delays_[DelaySlot(code)]); }},
      {VONDRA_OPTION_LINE_POST_DELAY, "line post delay", CapabilityGate(cap::kDelay), {},
       [](C& c, U code, int v) { return c.PutDelay(code, v); },
       [](C& c, U code, int* v) { return WriteOption(v, c.delays_[DelaySlot(code)]); }},

      // ---- focus and lens ----
      {VONDRA_OPTION_FOCUSPOS, "focuspos", ModelFlagGate(mf::kFocusMotor), {},
       [](C& c, U, int v) { return c.device_->Put(DeviceSetting::kFocusPosition, static_cast<std::uint32_t>(v)); },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         return c.device_->Get(DeviceSetting::kFocusPosition, v);
       }},
      {VONDRA_OPTION_AFMODE, "afmode", ModelFlagGate(mf::kAutoFocus), {},
       [](C& c, U, int v) -> HRESULT {
         // The model flag alone does not promise a controller: StartLens makes none when the store
         // disables autofocus or there is no device.
         if (!c.Lens()) return E_NOTIMPL;
         // This code carries the mode alone, so the fixed-window switch is off and both range ends
         // are 0; put_AFMode is the call that sets them.
         return c.Lens()->SetMode(static_cast<std::uint32_t>(v), false, 0, 0);
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!c.Lens()) return E_NOTIMPL;
         if (!v) return E_POINTER;
         *v = c.Lens()->State().mode;
         return S_OK;
       }},
      {VONDRA_OPTION_AFPOSITION, nullptr, ModelFlagGate(mf::kAutoFocus, kGetOnly), {}, PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         // The controller is tested before the pointer, so a camera without one answers E_NOTIMPL
         // even for null.
         if (!c.Lens()) return E_NOTIMPL;
         if (!v) return E_POINTER;
         *v = c.Lens()->Info().position;
         return S_OK;
       }},
      // Where a lens keeps the saved state record is not known for any lens here, so a
      // camera with a controller answers E_NOTIMPL rather than pretending to save it.
      {VONDRA_OPTION_LENSSTATE, "lensstate", ModelFlagGate(mf::kAutoFocus, kPutOnly), {},
       [](C& c, U, int) -> HRESULT { return c.Lens() ? E_NOTIMPL : E_UNEXPECTED; },
       GetAnswer<E_INVALIDARG>},

      // ---- indexed families: the operations take the index from the code ----
      {VONDRA_OPTION_SEQUENCER_EXPOTIME, nullptr, {}, {},
       [](C& c, U code, int v) {
         // The index travels in the low part of the code. Index 0 means the live exposure time and
         // index 3 the kept entry in slot 2; PutSequencerEntry makes the checks, as the row has
         // neither gate nor range.
         const std::uint32_t index = code & VONDRA_OPTION_INDEX_MASK;
         VONDRA_LOG_DEBUG("%s: sequencer expotime = %u, %u", "putOption", index, static_cast<unsigned>(v));
         return c.PutSequencerEntry(false, index, v);
       },
       [](C& c, U code, int* v) { return c.GetSequencerEntry(false, code & VONDRA_OPTION_INDEX_MASK, v); }},
      {VONDRA_OPTION_SEQUENCER_EXPOGAIN, nullptr, {}, {},
       [](C& c, U code, int v) {
         // The same path as the exposure entries, with true selecting the gains and their limits.
         const std::uint32_t index = code & VONDRA_OPTION_INDEX_MASK;
         VONDRA_LOG_DEBUG("%s: sequencer expogain = %u, %u", "putOption", index, static_cast<unsigned>(v));
         return c.PutSequencerEntry(true, index, v);
       },
       [](C& c, U code, int* v) { return c.GetSequencerEntry(true, code & VONDRA_OPTION_INDEX_MASK, v); }},
      {VONDRA_OPTION_EVENT_HARDWARE, nullptr, ModelFlagGate(mf::kEvents), {},
       [](C& c, U code, int v) { return c.PutHwEventOption(code & VONDRA_OPTION_INDEX_MASK, v); },
       [](C& c, U code, int* v) { return c.GetHwEventOption(code & VONDRA_OPTION_INDEX_MASK, v); }},
      {VONDRA_OPTION_MOTOR_POS, nullptr, {}, {},
       [](C& c, U code, int v) { return c.PutMotorPosition(code & VONDRA_OPTION_INDEX_MASK, v); },
       [](C& c, U code, int* v) -> HRESULT {
         const std::uint32_t index = code & VONDRA_OPTION_INDEX_MASK;
         // Indexes count from 0 and are bounded by the motor number last accepted. The index is
         // tested before the pointer, and the position comes from the kept vector.
         if (index >= c.motorPositions_.size()) return E_INVALIDARG;
         return WriteOption(v, c.motorPositions_[index]);
       }},
      {VONDRA_OPTION_TIMED_TRIGGER_LOW, nullptr, {}, {},
       [](C& c, U code, int v) { return c.PutTimedTrigger(false, code & VONDRA_OPTION_INDEX_MASK, v); },
       [](C& c, U code, int* v) { return c.GetTimedTrigger(false, code & VONDRA_OPTION_INDEX_MASK, v); }},
      {VONDRA_OPTION_TIMED_TRIGGER_HIGH, nullptr, {}, {},
       [](C& c, U code, int v) { return c.PutTimedTrigger(true, code & VONDRA_OPTION_INDEX_MASK, v); },
       [](C& c, U code, int* v) { return c.GetTimedTrigger(true, code & VONDRA_OPTION_INDEX_MASK, v); }},
  };
  // The family refers to kRows without copying it. Both are static, so the returned reference
  // stays valid for the whole run.
  static constexpr OptionFamily kFamily{"device", kRows};
  return kFamily;
}

// Two conditions must hold together: the device has the capability bit, and either the model has
// the HDR conversion gain or the sensor has an HDR format. This is more than a row's gate can
// express, so the operations call it themselves.
bool BaseImpl::HdrKbGate() const {
  return ((model_->flags & mf::kConversionGainHdr) || sensor_->HasHdrFormat()) && (DeviceCaps() & cap::kHdrKb);
}

// Needs one flag set and another clear, which a single row gate cannot test.
bool BaseImpl::BandwidthGate() const {
  return (model_->flags & mf::kPreciseFrameRate) && !(model_->flags & mf::kGentlPcie);
}

HRESULT BaseImpl::PutDelay(std::uint32_t code, int value) {
  const auto delay = static_cast<std::uint32_t>(value);
  // The device is asked first and the delay is kept only on success. The get operations read the
  // kept value, so they report the last delay the device took.
  const HRESULT hr = device_->Put(DelaySetting(code), delay);
  if (FAILED(hr)) return hr;
  delays_[DelaySlot(code)] = delay;
  return S_OK;
}

HRESULT BaseImpl::GetTimedTrigger(bool high, std::uint32_t index, int* value) {
  // Reading accepts more devices than PutTimedTrigger does, which needs the timed-trigger bit
  // itself.
  if (!(DeviceCaps() & kTimedTriggerReadable)) return E_NOTIMPL;
  if (!value) return E_POINTER;
  if (index >= timedTriggerCount_) return E_INVALIDARG;
  // An index below the count without an entry reads as 0. For a kept time of 0x0000000200000010
  // the high half returns 2 and the low half 16; a half with its top bit set comes back as a
  // negative int with the same bits.
  const std::uint64_t ns = TimedTriggerEntryAt(index);
  *value = static_cast<int>(static_cast<std::uint32_t>(high ? ns >> 32 : ns));
  return S_OK;
}

// ---- dispatch ------------------------------------------------------------------------------------

namespace {
// The row of a code: its family's for an indexed code, else its own.
const OptionRow* DeviceRow(std::uint32_t code) {
  // An indexed code is looked up by its family bits alone, since the table has one row for the
  // whole family. The operation still receives the full code and takes the index from it.
  const std::uint32_t family = code & VONDRA_OPTION_FAMILY_MASK;
  return BaseImpl::DeviceOptions().Find(family != 0 ? family : code);
}
}  // namespace

// An empty optional means that the code is not in this table, which the caller can tell apart from
// a row that answers E_NOTIMPL.
std::optional<HRESULT> BaseImpl::PutDeviceOption(std::uint32_t code, int value) {
  const OptionRow* row = DeviceRow(code);
  if (!row) return std::nullopt;
  // Traced before the checks, so a put that is refused later also leaves its line. Rows without
  // words are silent here.
  if (row->words) VONDRA_LOG_DEBUG("%s: %s = %d", "putOption", row->words, value);
  // The rows' operations use these three pointers without testing them, so this check has to come
  // before RunPut.
  if (!device_ || !control_ || !sensor_) return E_UNEXPECTED;
  return RunPut(*row, code, value);
}

// Follows the same steps as the put, but without a trace line.
std::optional<HRESULT> BaseImpl::GetDeviceOption(std::uint32_t code, int* value) {
  const OptionRow* row = DeviceRow(code);
  if (!row) return std::nullopt;
  if (!device_ || !control_ || !sensor_) return E_UNEXPECTED;
  return RunGet(*row, code, value);
}

}  // namespace vondra
