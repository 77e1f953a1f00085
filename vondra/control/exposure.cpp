// Exposure time, analog gain and auto exposure: the caller's values and the pipeline's
// auto-exposure steps are kept within the model's limits, rounded to whole mains
// periods when anti-flicker is on, sent to the device and reported to the camera object.
#include <algorithm>

#include "base/log.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_caps.h"
#include "pipeline/auto_exposure.h"
#include "pipeline/corrections.h"

namespace vondra {
namespace {

namespace mf = model_flag;

// Any one of these bits lets ExpoGain, PlbSetExpoTime and PlbSetExpoGain write to the device; with
// none set they succeed without a device call.
constexpr std::uint64_t kSensorKind = mf::kCmos | mf::kCcdProgressive | mf::kCcdInterlaced;

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

// The bad-range lines go to the error class as well as the debug class.
#define VONDRA_LOG_RANGE(...)                                        \
  do {                                                               \
    if (::vondra::TraceErrorOn()) ::vondra::LogPrintf(__VA_ARGS__); \
  } while (0)

}  // namespace

std::uint32_t PlBase::EffectiveExpoTime() {
  // Stands as the result if the lambda does not run, so callers still get a time within the
  // limits.
  std::uint32_t time = expoMin;
  WithPipeline([&](auto& p) {
    // The rounding reads the flicker mode and the exposure limits, which the caller's
    // thread changes while the pipeline thread applies auto-exposure steps.
    time = PL_AntiFlickerTime(p);
    return S_OK;
  });
  // std::clamp needs its lower bound not to exceed the upper one; the inner max guarantees that,
  // and expoMin wins if the limits are crossed.
  return std::clamp(time, expoMin, std::max(expoMin, expoMax));
}

HRESULT PlBase::GetExpoTime(std::uint32_t* out) {
  if (out == nullptr) return E_POINTER;
  if (!HasPipeline()) return E_UNEXPECTED;
  *out = EffectiveExpoTime();
  return S_OK;
}

// Unlike the overload above, this one cannot report an error, so without a pipeline it answers
// with the lower limit.
std::uint32_t PlBase::GetExpoTime() { return HasPipeline() ? EffectiveExpoTime() : expoMin; }

// The pipeline must take the time first, because ExpoTime does not receive it as an argument but
// reads it back through EffectiveExpoTime. The caller's unrounded time is remembered separately
// for trigger and video mode, and only after the pipeline accepted it.
HRESULT PlBase::SetExpoTime(std::uint32_t time) {
  VONDRA_LOG_DEBUG("%s: %u", "SetExpoTime", time);
  if (time < expoMin || time > expoMax) return E_INVALIDARG;
  const HRESULT hr = WithPipeline([&](auto& p) { return PL_SetExpoTime(p, time); });
  if (FAILED(hr)) return hr;
  if (InTriggerMode()) {
    triggerModeTime = time;
  } else {
    videoModeTime = time;
  }
  const HRESULT sent = ExpoTime(false);
  // A success code other than S_OK from the pipeline is passed on; only a failed send replaces it.
  return FAILED(sent) ? sent : hr;
}

// The gain goes into the pipeline before the device, since ExpoBoth and CallExpoGain take it from
// the pipeline's settings. In the reverse order an auto-exposure step in between could send the
// old gain over the new one.
HRESULT PlBase::SetExpoGain(std::uint16_t value) {
  VONDRA_LOG_DEBUG("%s: %hu", "SetExpoGain", value);
  if (value < model->gainMin || value > model->gainMax) return E_INVALIDARG;
  const std::uint16_t clamped = std::clamp(value, model->gainMin, std::max(model->gainMin, model->gainMax));
  const HRESULT hr = WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %hu", "PL_SetExpoGain", clamped);
    return PL_SetExpoGain(p, clamped);
  });
  if (FAILED(hr)) return hr;
  const HRESULT sent = ExpoGain(clamped, false);
  return FAILED(sent) ? sent : S_OK;
}

HRESULT PlBase::ExpoTime(bool force) {
  {
    // Held from reading the time until the device has it, so that two threads cannot record one
    // time last and send the other last. PlbSetExpoTime takes no lock and relies on this one.
    std::lock_guard<std::mutex> sending(exposureSendMutex);
    const std::uint32_t time = EffectiveExpoTime();
    VONDRA_LOG_DEBUG("%s: %u, force = %s", "ExpoTime", time, TrueFalse(force));
    const std::uint32_t previous = lastExpoTime.exchange(time);
    // Rounding can map different requests to the same time; without force such a repeat costs no
    // device write and no notification.
    if (!force && previous == time) return S_OK;
    VONDRA_LOG_DEBUG("%s: real = %u", "ExpoTime", time);
    const HRESULT hr = PlbSetExpoTime(time);
    if (FAILED(hr)) return hr;
  }
  // Called after the lock is released: the mutex is not recursive, so a callback that sets an
  // exposure value would otherwise block on its own thread.
  if (exposureChanged) exposureChanged();
  return S_OK;
}

HRESULT PlBase::ExpoGain(std::uint16_t value, bool force) {
  VONDRA_LOG_DEBUG("%s: %hu, force = %s", "ExpoGain", value, TrueFalse(force));
  value = std::clamp(value, model->gainMin, std::max(model->gainMin, model->gainMax));
  {
    std::lock_guard<std::mutex> sending(exposureSendMutex);
    // The exchange records the new gain even when the device is not started, which is why a later
    // resend of the same value has to be forced.
    const std::uint16_t previous = gain.exchange(value);
    if (!force && previous == value) return S_OK;
    VONDRA_LOG_DEBUG("%s: %hu", "ExpoGain", value);
    if (model->flags & kSensorKind) {
      VONDRA_LOG_DEBUG("%s: %hu", "PlbSetExpoGain", value);
      if (started) {
        HRESULT hr = device->SetExpoGain(value);
        if (FAILED(hr)) return hr;
        // A device with a sequencer also gets the value in entry 0, so that the entry matches the
        // live gain.
        if (device->GetCaps() & device_cap::kSequencer) {
          hr = device->SetSequencerExpoGain(0, value);
          if (FAILED(hr)) return hr;
        }
      }
    }
  }
  if (exposureChanged) exposureChanged();
  return S_OK;
}

// Sends time and gain as a pair under one lock, so no other exposure send falls between them.
// S_FALSE means that neither differed from the last recorded values; the callback is then not
// called.
HRESULT PlBase::ExpoBoth(std::uint16_t newGain) {
  VONDRA_LOG_DEBUG("%s: %hu, force = %s", "ExpoBoth", newGain, "false");
  // A unique_lock rather than a lock_guard, because it is released by hand before the callback at
  // the end.
  std::unique_lock<std::mutex> sending(exposureSendMutex);
  // The step's gain is stale when the caller set one after the step was made: the
  // pipeline's settings hold the last word.
  ReadSettings([&](const PipelineSettings& s) { newGain = s.expoGain; });
  const std::uint32_t time = EffectiveExpoTime();
  const std::uint16_t g = std::clamp(newGain, model->gainMin, std::max(model->gainMin, model->gainMax));
  // Both exchanges run before either result is tested, so both recorded values are current
  // whichever of them changed.
  const std::uint32_t previousTime = lastExpoTime.exchange(time);
  const std::uint16_t previousGain = gain.exchange(g);
  const bool timeChanged = time != previousTime;
  const bool gainChanged = g != previousGain;
  if (!timeChanged && !gainChanged) return S_FALSE;
  const std::uint32_t caps = device->GetCaps();
  HRESULT hr = S_OK;
  // Devices with this capability take both values in one call, even if only one changed. The
  // others get separate calls for what changed, time first, and the gain is skipped if the time
  // failed.
  if (caps & device_cap::kHwPercent) {
    VONDRA_LOG_DEBUG("%s: both = %u, %hu", "ExpoBoth", time, g);
    VONDRA_LOG_DEBUG("%s: %u, %hu", "PlbSetExpoBoth", time, g);
    if (started) {
      hr = device->SetExpoBoth(time, g);
      if (SUCCEEDED(hr) && (caps & device_cap::kSequencer)) {
        hr = device->SetSequencerExpoTime(0, time);
        if (SUCCEEDED(hr)) hr = device->SetSequencerExpoGain(0, g);
      }
    }
  } else {
    if (timeChanged) {
      VONDRA_LOG_DEBUG("%s: time, real = %u", "ExpoBoth", time);
      hr = PlbSetExpoTime(time);
    }
    if (SUCCEEDED(hr) && gainChanged) {
      VONDRA_LOG_DEBUG("%s: gain = %hu", "ExpoBoth", g);
      hr = PlbSetExpoGain(g);
    }
  }
  if (FAILED(hr)) return hr;
  sending.unlock();
  if (exposureChanged) exposureChanged();
  return S_OK;
}

// Forced, because the recorded time may equal the wanted one although the device has not received
// it, for example when it was set before the start.
HRESULT PlBase::CallExpoTime() {
  VONDRA_LOG_DEBUG("%s", "CallExpoTime");
  return ExpoTime(true);
}

HRESULT PlBase::CallExpoGain() {
  VONDRA_LOG_DEBUG("%s", "CallExpoGain");
  // The last recorded gain is the fallback; the pipeline's setting replaces it when ReadSettings
  // delivers one.
  std::uint16_t current = gain;
  ReadSettings([&](const PipelineSettings& s) { current = s.expoGain; });
  return ExpoGain(current, true);
}

// Each half takes the send lock for itself, so the pair is not atomic as in ExpoBoth, and the
// callback can run once for each. A failed time leaves the gain unsent.
HRESULT PlBase::CallExpoBoth() {
  VONDRA_LOG_DEBUG("%s", "CallExpoBoth");
  const HRESULT hr = CallExpoTime();
  if (FAILED(hr)) return hr;
  return CallExpoGain();
}

HRESULT PlBase::PlbSetExpoTime(std::uint32_t time) {
  if ((model->flags & kSensorKind) == 0) return S_OK;
  VONDRA_LOG_DEBUG("%s: %u", "PlbSetExpoTime", time);
  // On these models the time waits until a precise rate is known. S_FALSE is not a failure, so
  // ExpoTime carries on; SetPrecise later stores the rate and forces the time through.
  if ((model->flags & mf::kPreciseFrameRate) && preciseFrameRate == 0) {
    VONDRA_LOG_DEBUG("%s: sfalse, precise is zero", "PlbSetExpoTime");
    return S_FALSE;
  }
  if (!started) return S_OK;
  HRESULT hr = device->SetExpoTime(time);
  if (SUCCEEDED(hr) && (device->GetCaps() & device_cap::kSequencer)) hr = device->SetSequencerExpoTime(0, time);
  return hr;
}

// Takes no lock: ExpoBoth calls it while holding exposureSendMutex. A stopped device counts as
// success, since the gain has already been recorded by then.
HRESULT PlBase::PlbSetExpoGain(std::uint16_t value) {
  if ((model->flags & kSensorKind) == 0) return S_OK;
  VONDRA_LOG_DEBUG("%s: %hu", "PlbSetExpoGain", value);
  if (!started) return S_OK;
  HRESULT hr = device->SetExpoGain(value);
  if (SUCCEEDED(hr) && (device->GetCaps() & device_cap::kSequencer)) hr = device->SetSequencerExpoGain(0, value);
  return hr;
}

HRESULT PlBase::SetAutoExpoEnable(std::uint32_t on) {
  VONDRA_LOG_DEBUG("%s: %d", "SetAutoExpoEnable", static_cast<int>(on));
  const HRESULT hr = WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %d", "PL_SetAutoExpoEnable", static_cast<int>(on));
    return PL_SetAutoExpoEnable(p, on);
  });
  if (FAILED(hr)) return hr;
  // The effective time is worked out again after the switch, and the device is written only if it
  // differs from the last one recorded.
  return ExpoTime(false);
}

HRESULT PlBase::SetAutoExpoTarget(std::uint8_t target) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetAutoExpoTarget", target);
  if (target < 16 || target > 220) return E_INVALIDARG;
  return WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %hhu", "PL_SetAutoExpoTarget", target);
    return PL_SetAutoExpoTarget(p, target);
  });
}

// Zero picks a default for the maximum time and both gains, while a minimum time of zero is used
// as given: all zeros on a model with a gain range mean 0 to 350000 and gains 100 to 500. Every
// check comes before the first store, so a refused call leaves the old range in force.
HRESULT PlBase::SetAutoExpoRange(std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain,
                                 std::uint16_t minGain) {
  VONDRA_LOG_DEBUG("%s: %u, %u, %hu, %hu", "SetAutoExpoRange", maxTime, minTime, maxGain, minGain);
  if (maxTime == 0) maxTime = 350000;
  if (maxTime > 5000000) return E_INVALIDARG;
  // A model whose gain limits leave no room has its gain arguments ignored, not checked.
  const bool gainRange = model->gainMin < model->gainMax;
  if (gainRange) {
    if (maxGain == 0) {
      maxGain = 500;
    } else if (maxGain < 100 || maxGain > 5000) {
      return E_INVALIDARG;
    }
    if (minGain == 0) {
      minGain = 100;
    } else if (minGain < 100) {
      return E_INVALIDARG;
    }
    // The defaults are already in place here, so a maximum gain of 0 with a minimum of 600 is
    // refused, because 500 is below 600.
    if (maxTime < minTime || maxGain < minGain) {
      VONDRA_LOG_DEBUG("%s: bad range, %u, %u, %hu, %hu", "SetAutoExpoRange", maxTime, minTime, maxGain, minGain);
      VONDRA_LOG_RANGE("%s: bad range, %u, %u, %hu, %hu", "SetAutoExpoRange", maxTime, minTime, maxGain, minGain);
      return E_INVALIDARG;
    }
  } else if (maxTime < minTime) {
    VONDRA_LOG_DEBUG("%s: bad range, %u, %u", "SetAutoExpoRange", maxTime, minTime);
    VONDRA_LOG_RANGE("%s: bad range, %u, %u", "SetAutoExpoRange", maxTime, minTime);
    return E_INVALIDARG;
  }
  aeMaxTime = maxTime;
  aeMinTime = minTime;
  if (gainRange) {
    aeMaxGain = maxGain;
    aeMinGain = minGain;
  }
  // Passes the fields rather than the arguments, so a model without a gain range hands on its
  // existing gain limits.
  return WithPipeline([&](auto& p) {
    PL_SetAutoExpoRange(p, aeMaxTime, aeMinTime, aeMaxGain, aeMinGain);
    return S_OK;
  });
}

// Checked against the stored minimums, so the order of calls matters when the whole range moves.
// Going from 1000..350000 to 400000..500000 needs the maximum first, as SetMinAutoExpoTimeGain
// would refuse 400000 while the maximum is 350000; moving down needs the minimum first.
HRESULT PlBase::SetMaxAutoExpoTimeGain(std::uint32_t maxTime, std::uint16_t maxGain) {
  VONDRA_LOG_DEBUG("%s: %u, %hu", "SetMaxAutoExpoTimeGain", maxTime, maxGain);
  if (maxTime > 5000000) return E_INVALIDARG;
  if (maxTime == 0) maxTime = 350000;
  const bool gainRange = model->gainMin < model->gainMax;
  if (gainRange) {
    if (maxGain > 5000) return E_INVALIDARG;
    if (maxGain == 0) maxGain = 500;
    if (maxTime < aeMinTime || maxGain < aeMinGain) {
      VONDRA_LOG_DEBUG("%s: min = %u, %hu, set = %u, %hu", "SetMaxAutoExpoTimeGain", aeMinTime, aeMinGain, maxTime,
                       maxGain);
      VONDRA_LOG_RANGE("%s: min = %u, %hu, set = %u, %hu", "SetMaxAutoExpoTimeGain", aeMinTime, aeMinGain, maxTime,
                       maxGain);
      return E_INVALIDARG;
    }
  } else if (maxTime < aeMinTime) {
    VONDRA_LOG_DEBUG("%s: min = %u, set = %u", "SetMaxAutoExpoTimeGain", aeMinTime, maxTime);
    VONDRA_LOG_RANGE("%s: min = %u, set = %u", "SetMaxAutoExpoTimeGain", aeMinTime, maxTime);
    return E_INVALIDARG;
  }
  aeMaxTime = maxTime;
  if (store != nullptr) store->PutUInt("AeMaxTime", maxTime);
  if (gainRange) {
    aeMaxGain = maxGain;
    if (store != nullptr) store->PutUShort("AeMaxGain", maxGain);
  }
  return WithPipeline([&](auto& p) {
    PL_SetMaxAutoExpoTimeGain(p, maxTime, gainRange ? maxGain : std::uint16_t{0});
    return S_OK;
  });
}

HRESULT PlBase::SetMinAutoExpoTimeGain(std::uint32_t minTime, std::uint16_t minGain) {
  VONDRA_LOG_DEBUG("%s: %u, %hu", "SetMinAutoExpoTimeGain", minTime, minGain);
  const bool gainRange = model->gainMin < model->gainMax;
  // A minimum equal to the maximum is accepted and pins the value. The gain counts only on models
  // that have a gain range.
  if (minTime > aeMaxTime || (gainRange && minGain > aeMaxGain)) {
    if (gainRange) {
      VONDRA_LOG_DEBUG("%s: max = %u, %hu, set = %u, %hu", "SetMinAutoExpoTimeGain", aeMaxTime, aeMaxGain, minTime,
                       minGain);
      VONDRA_LOG_RANGE("%s: max = %u, %hu, set = %u, %hu", "SetMinAutoExpoTimeGain", aeMaxTime, aeMaxGain, minTime,
                       minGain);
    } else {
      VONDRA_LOG_DEBUG("%s: max = %u, set = %u", "SetMinAutoExpoTimeGain", aeMaxTime, minTime);
      VONDRA_LOG_RANGE("%s: max = %u, set = %u", "SetMinAutoExpoTimeGain", aeMaxTime, minTime);
    }
    return E_INVALIDARG;
  }
  aeMinTime = minTime;
  if (gainRange) aeMinGain = minGain;
  return WithPipeline([&](auto& p) {
    PL_SetMinAutoExpoTimeGain(p, minTime, gainRange ? minGain : std::uint16_t{0});
    return S_OK;
  });
}

// The pipeline gets the percentage in either case; the device gets it only if it has the
// capability. S_OK without that capability means there was nothing to send, S_FALSE that the
// device is not started.
HRESULT PlBase::SetAePercent(std::uint8_t percent) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetAePercent", percent);
  WithPipeline([&](auto& p) {
    PL_SetAePercent(p, percent);
    return S_OK;
  });
  if ((device->GetCaps() & device_cap::kHwPercent) == 0) return S_OK;
  if (!started) return S_FALSE;
  return device->SetHwPercent(percent);
}

HRESULT PlBase::SetAntiShutter(std::uint8_t mode) {
  VONDRA_LOG_DEBUG("%s: %hhu", "SetAntiShutter", mode);
  WithPipeline([&](auto& p) {
    PL_SetAntiShutter(p, mode);
    return S_OK;
  });
  return PlbSetAntiShutter(mode);
}

// Kept apart from SetAntiShutter so that the mode can be sent to the device without touching the
// pipeline's setting.
HRESULT PlBase::PlbSetAntiShutter(std::uint8_t mode) {
  VONDRA_LOG_DEBUG("%s: %hhu", "PlbSetAntiShutter", mode);
  if (!started) return S_FALSE;
  return device->SetAntiShutter(mode);
}

HRESULT PlBase::PL_SetLightFrquency(std::uint8_t mode) {
  if (mode >= 3) return E_INVALIDARG;
  const HRESULT hr = WithPipeline([&](auto& p) {
    VONDRA_LOG_DEBUG("%s: %u", "PL_SetLightFrquency", unsigned{mode});
    // The qualified name reaches the free function; inside this member the plain name would find
    // the member itself.
    return ::vondra::PL_SetLightFrquency(p, mode);
  });
  // Any code other than S_OK, S_FALSE included, ends here. After S_OK the time is evaluated again,
  // because the mode takes part in the rounding done by EffectiveExpoTime.
  if (hr != S_OK) return hr;
  ExpoTime(false);
  return S_OK;
}

// An absent or all-zero region is passed on as null. The samples carry no type, so they must match
// the pipeline in use: bytes for pipe8, 16-bit words for pipe16. If both exist, pipe8 is used.
void PlBase::RunAutoExposure(const void* samples, const RoiRect* roi, const PipelineFrameInfo* info) {
  // Auto exposure waits while a calibration collects frames.
  Rect32 rect;
  const Rect32* frameRoi = nullptr;
  if (roi != nullptr && !roi->IsZero()) {
    rect = Rect32{roi->left, roi->top, roi->right, roi->bottom};
    frameRoi = &rect;
  }
  if (pipe8) {
    if (!PL_CalibrationRunning(*pipe8)) {
      PL_AutoExposure(*pipe8, static_cast<const std::uint8_t*>(samples), frameRoi, info);
    }
  } else if (pipe16) {
    if (!PL_CalibrationRunning(*pipe16)) {
      PL_AutoExposure(*pipe16, static_cast<const std::uint16_t*>(samples), frameRoi, info);
    }
  }
}

}  // namespace vondra
