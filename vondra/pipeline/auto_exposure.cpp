#include "pipeline/auto_exposure.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "pipeline/corrections.h"
#include "pipeline/library_services.h"

namespace vondra {
namespace {

// The search range's time bounds: a maximum cut to the device maximum counts only when
// it is then at least the device minimum, a minimum raised to the device minimum only
// when it is then at most the device maximum.
template <class T>
void TakeMaxTime(Pipeline<T>& p, std::uint32_t time) {
  if (time == 0) return;
  time = std::min(time, p.expoTimeMax);
  if (time >= p.expoTimeMin) p.aeTimeMax = time;
}
template <class T>
void TakeMinTime(Pipeline<T>& p, std::uint32_t time) {
  if (time == 0) return;
  time = std::max(time, p.expoTimeMin);
  if (time <= p.expoTimeMax) p.aeTimeMin = time;
}
template <class T>
void TakeMaxGain(Pipeline<T>& p, std::uint16_t gain) {
  if (gain == 0 || !p.model.HasGainRange()) return;
  gain = std::min(gain, p.model.gainMax);
  if (gain >= p.model.gainMin) p.aeGainMax = gain;
}
template <class T>
void TakeMinGain(Pipeline<T>& p, std::uint16_t gain) {
  if (gain == 0 || !p.model.HasGainRange()) return;
  gain = std::max(gain, p.model.gainMin);
  if (gain <= p.model.gainMax) p.aeGainMin = gain;
}

template <class T, class V>
HRESULT SetSetting(Pipeline<T>& p, V PipelineSettings::*field, V value) {
  LockedSettings locked(p);
  if ((*locked).*field == value) return S_FALSE;
  (*locked).*field = value;
  return S_OK;
}

}  // namespace

namespace {

// The brightness of a raw frame inside `r` on a 0..255 scale, or -1 when the rectangle
// leaves nothing to measure. Rows are stored bottom-up.
template <class T>
std::int32_t MeanBrightness(const Pipeline<T>& p, const T* samples, const Rect32& r, std::int32_t width,
                            std::int32_t height) {
  const std::int32_t x0 = std::max(r.left, 0), x1 = std::min(r.right, width);
  const std::int32_t y0 = std::max(r.top, 0), y1 = std::min(r.bottom, height);
  if (x0 >= x1 || y0 >= y1) {
    if (p.services->Wants(kTraceDebugClass)) {
      p.services->Printf("%s: bad, w = %d, h = %d, rc = [%d, %d, %d, %d]", "AvgIntensity", width, height, r.left,
                         r.top, r.right, r.bottom);
    }
    return -1;
  }
  std::uint64_t sum = 0;
  for (std::int32_t y = y0; y < y1; ++y) {
    const T* row = samples + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width);
    for (std::int32_t x = x0; x < x1; ++x) sum += row[x];
  }
  std::uint64_t mean = sum / (static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0));
  if (sizeof(T) == 2 && p.bitDepth > 8) mean >>= (p.bitDepth - 8);
  return static_cast<std::int32_t>(std::min<std::uint64_t>(mean, 255));
}

// One evaluation with the settings lock held (`s` is the record it guards): 1 stable, 0 stepped, -1 a once-mode search
// that cannot move further, -2 a frame taken with other settings.
//
// The step is proportional: the exposure product moves by target / brightness (limited
// to 0.1 .. 10), taken from the exposure time or the gain by the policy and kept inside
// the search range; exposure times stay on whole flicker periods.
template <class T>
std::int32_t AutoExposureStep(Pipeline<T>& p, PipelineSettings& s, std::int32_t nBri, const PipelineFrameInfo* info) {
  if (info != nullptr && (info->expoTime != s.expoTime || info->expoGain != s.expoGain)) {
    const std::uint32_t interval = p.model.aeInterval;
    if (interval == 0) return -2;
    ++p.aeFrameCount;
    if (p.aeFrameCount % interval != 0) return -2;
  }
  const std::int32_t b = std::max(nBri, 1);
  const std::int32_t target = s.aeTarget;
  if (std::abs(b - target) < static_cast<std::int32_t>(p.aeCurThreshold)) {
    p.aeStatus = 0;
    if (p.services->Wants(kTraceDebugClass)) {
      p.services->Printf("%s: stable now, nBri = %d, threshold = %d", "AutoExposure", b,
                         static_cast<int>(p.aeCurThreshold));
    }
    return 1;
  }
  const std::uint32_t minT = std::min(AntiFlickerExpoTime(p, s.lightFrequency, p.hooks, p.aeTimeMin), p.aeTimeMax);
  const std::uint32_t maxT = std::max(AntiFlickerExpoTime(p, s.lightFrequency, p.hooks, p.aeTimeMax), minT);
  const std::uint16_t gMin = p.aeGainMin;
  const std::uint16_t gMax = std::max(p.aeGainMax, gMin);
  const std::uint32_t t0 = s.expoTime;
  const std::uint16_t g0 = s.expoGain;
  const double k = std::clamp(static_cast<double>(target) / b, 0.1, 10.0);
  auto clampTime = [&](double t) {
    const double limited = std::clamp(t, 1.0, 4.0e9);
    const std::uint32_t rounded = AntiFlickerExpoTime(p, s.lightFrequency, p.hooks, static_cast<std::uint32_t>(limited));
    return std::clamp(rounded, minT, maxT);
  };
  auto clampGain = [&](double g) {
    return static_cast<std::uint16_t>(std::clamp(g, static_cast<double>(gMin), static_cast<double>(gMax)));
  };
  std::uint32_t t = t0;
  std::uint16_t g = g0;
  const double product = static_cast<double>(t0) * std::max<std::uint16_t>(g0, 1) * k;
  switch (s.aePolicy) {
    case 0:
      t = clampTime(t0 * k);
      break;
    case 2:
      g = clampGain(g0 * k);
      break;
    case 3:
      g = clampGain(product / std::max<std::uint32_t>(minT, 1));
      t = clampTime(product / std::max<std::uint16_t>(g, 1));
      break;
    default:  // 1: time first, gain once the time is at its maximum
      t = clampTime(product / std::max<std::uint16_t>(gMin, 1));
      g = clampGain(product / std::max<std::uint32_t>(t, 1));
      break;
  }
  if (s.aeEnable == 2 && t == t0 && g == g0) {
    p.aeStatus = 0;
    return -1;
  }
  s.expoTime = t;
  s.expoGain = g;
  p.aeStatus = 1;
  return 0;
}

}  // namespace

template <class T>
void PL_AutoExposure(Pipeline<T>& p, const T* samples, const Rect32* roi, const PipelineFrameInfo* info) {
  if (PL_CalibrationRunning(p)) return;
  Rect32 rect;
  std::uint8_t percent = 0;
  {
    LockedSettings locked(p);
    if (locked->aeEnable == 0) return;
    rect = p.aeRect;
    percent = locked->aePercent;
  }
  std::int32_t nBri = -1;
  if (p.useDeviceBrightness && info != nullptr) {
    nBri = (percent >= 1 && percent <= 99) ? info->brightnessPeak : info->brightnessAvg;
  } else if (samples != nullptr) {
    std::int32_t w = p.width, h = p.height;
    if (roi != nullptr) {
      if (rect.left < roi->left || rect.top < roi->top || rect.right > roi->right || rect.bottom > roi->bottom) {
        if (p.services->Wants(kTraceDebugClass)) {
          p.services->Printf("%s: bad roi, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", "AutoExposure", rect.left,
                             rect.top, rect.right, rect.bottom, roi->left, roi->top, roi->right, roi->bottom);
        }
        return;
      }
      rect = Rect32{rect.left - roi->left, rect.top - roi->top, rect.right - roi->left, rect.bottom - roi->top};
      w = roi->right - roi->left;
      h = roi->bottom - roi->top;
    }
    nBri = MeanBrightness(p, samples, rect, w, h);
  }
  if (nBri < 0) return;

  std::uint32_t code = 0;
  std::uint32_t time;
  std::uint16_t gain;
  std::uint32_t oldTime;
  std::uint16_t oldGain;
  bool changed;
  {
    LockedSettings locked(p);
    PipelineSettings& s = *locked;
    const std::uint32_t statusBefore = p.aeStatus;
    const std::int32_t rc = AutoExposureStep(p, s, nBri, info);
    if (rc == 1) {
      p.aeStable = 1;
    } else if (rc == 0 || rc == -1) {
      p.aeStable = 0;
    }
    if (s.aeEnable == 2 && (rc == 1 || rc == -1)) {
      s.aeEnable = 0;
      code = rc == 1 ? 13 : 14;
    } else if (s.aeEnable == 1 && rc == 1) {
      code = 13;
    }
    time = s.expoTime;
    gain = s.expoGain;
    oldTime = p.reportedTime;
    oldGain = p.reportedGain;
    changed = time != oldTime || gain != oldGain;
    if (changed) {
      p.reportedTime = time;
      p.reportedGain = gain;
      p.aeFrameCount = 0;
    } else if (p.aeStatus == 0 && statusBefore != 0) {
      p.aeFrameCount = p.model.aeInterval - 1;
    }
  }
  // The hooks run without the lock: the control layer reads the pipeline's exposure.
  if (!changed) {
    if (p.services->Wants(kTraceDebugClass)) {
      p.services->Printf("%s: idle, %u, %hu", "PL_AutoExposure", time, gain);
    }
  } else {
    if (p.services->Wants(kTraceDebugClass)) {
      p.services->Printf("%s: call, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", time, gain, oldTime, oldGain);
    }
    p.hooks.applyExposure(gain);
  }
  if (code != 0) p.hooks.onEvent(code);
}

template <class T>
void PL_SetAutoExpoRange(Pipeline<T>& p, std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain,
                         std::uint16_t minGain) {
  {
    LockedSettings locked(p);
    TakeMaxTime(p, maxTime);
    TakeMinTime(p, minTime);
    TakeMaxGain(p, maxGain);
    TakeMinGain(p, minGain);
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %u, %u, %hu, %hu", "PL_SetAutoExpoRange", p.aeTimeMin, p.aeTimeMax, p.aeGainMin,
                       p.aeGainMax);
  }
}

template <class T>
HRESULT PL_SetExpoTime(Pipeline<T>& p, std::uint32_t time) {
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s: %u", "PL_SetExpoTime", time);
  time = std::clamp(time, p.expoTimeMin, std::max(p.expoTimeMin, p.expoTimeMax));
  LockedSettings locked(p);
  locked->expoTime = time;
  p.reportedTime = time;
  p.aeFrameCount = 0;
  p.aeStatus = 0;
  return S_OK;
}

template <class T>
std::uint32_t AntiFlickerExpoTime(const Pipeline<T>& p, std::uint8_t lightFrequency, const PipelineHooks& hooks,
                                  std::uint32_t time) {
  std::uint64_t rounded;
  switch (lightFrequency) {
    case 1: {  // 50 Hz mains: periods of 10,000 us
      std::uint64_t n = time / 10000u + (time % 10000u >= 5000u ? 1 : 0);
      if (n == 0) {
        n = 1;
      } else if (n * 10000u > p.expoTimeMax) {
        --n;
      }
      rounded = n * 10000u;
      break;
    }
    case 0: {  // 60 Hz mains: periods of 25000/3 us, counted in thirds so they add up without drift
      const std::uint64_t thirds = std::uint64_t{3} * time;
      std::uint64_t n = thirds / 25000u + (thirds % 25000u >= 12500u ? 1 : 0);
      if (n == 0) {
        n = 1;
      } else if (n * 25000u / 3u > p.expoTimeMax) {
        --n;
      }
      rounded = n * 25000u / 3u;
      break;
    }
    default:
      return hooks.realExpoTime(time);
  }
  const auto result = static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, 0xFFFFFFFFu));
  // Time 1 asks for one flicker period as it is.
  if (time == 1) return result;
  return hooks.realExpoTime(result);
}

template <class T>
HRESULT PL_SetAutoExpoEnable(Pipeline<T>& p, std::uint32_t mode) {
  LockedSettings locked(p);
  if (mode != 0) {
    p.aeStatus = 0;
    p.aeFrameCount = p.model.aeInterval - 1;
  }
  locked->aeEnable = mode;
  return S_OK;
}

template <class T>
HRESULT PL_SetAutoExpoTarget(Pipeline<T>& p, std::uint8_t target) {
  LockedSettings locked(p);
  if (locked->aeTarget == target) return S_FALSE;
  p.aeStatus = 0;
  locked->aeTarget = target;
  p.aeFrameCount = p.model.aeInterval - 1;
  return S_OK;
}

template <class T>
HRESULT PL_SetExpoGain(Pipeline<T>& p, std::uint16_t gain) {
  if (p.model.HasGainRange()) gain = std::clamp(gain, p.model.gainMin, p.model.gainMax);
  LockedSettings locked(p);
  locked->expoGain = gain;
  p.reportedGain = gain;
  p.aeStatus = 0;
  p.aeFrameCount = 0;
  return S_OK;
}

template <class T>
HRESULT PL_SetAePolicy(Pipeline<T>& p, std::uint8_t policy) {
  return SetSetting(p, &PipelineSettings::aePolicy, policy);
}

template <class T>
HRESULT PL_SetOverPolicy(Pipeline<T>& p, std::uint32_t policy) {
  LockedSettings locked(p);
  if (p.aeOverPolicy == policy) return S_FALSE;
  p.aeOverPolicy = policy;
  return S_OK;
}

template <class T>
HRESULT PL_SetAeThreshold(Pipeline<T>& p, std::uint32_t threshold) {
  LockedSettings locked(p);
  if (locked->aeThreshold == threshold && locked->aeThldTrigger == threshold) return S_FALSE;
  locked->aeThreshold = threshold;
  locked->aeThldTrigger = threshold;
  p.aeCurThreshold = threshold;
  return S_OK;
}

template <class T>
HRESULT PL_SetAeThldTrigger(Pipeline<T>& p, std::uint32_t threshold) {
  return SetSetting(p, &PipelineSettings::aeThldTrigger, threshold);
}

template <class T>
HRESULT PL_SetExpoTimeDamp(Pipeline<T>& p, std::uint16_t damp) {
  return SetSetting(p, &PipelineSettings::expoTimeDamp, damp);
}

template <class T>
HRESULT PL_SetExpoGainDamp(Pipeline<T>& p, std::uint16_t damp) {
  return SetSetting(p, &PipelineSettings::expoGainDamp, damp);
}

template <class T>
HRESULT PL_SetLightFrquency(Pipeline<T>& p, std::uint8_t frequency) {
  return SetSetting(p, &PipelineSettings::lightFrequency, frequency);
}

template <class T>
HRESULT PL_SetMaxAutoExpoTimeGain(Pipeline<T>& p, std::uint32_t time, std::uint16_t gain) {
  {
    LockedSettings locked(p);
    TakeMaxTime(p, time);
    TakeMaxGain(p, gain);
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %u, %hu", "PL_SetMaxAutoExpoTimeGain", p.aeTimeMax, p.aeGainMax);
  }
  return S_OK;
}

template <class T>
HRESULT PL_SetMinAutoExpoTimeGain(Pipeline<T>& p, std::uint32_t time, std::uint16_t gain) {
  {
    LockedSettings locked(p);
    TakeMinTime(p, time);
    TakeMinGain(p, gain);
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %u, %hu", "PL_SetMinAutoExpoTimeGain", p.aeTimeMin, p.aeGainMin);
  }
  return S_OK;
}

#define VONDRA_AE_INSTANTIATE(T)                                                                              \
  template void PL_AutoExposure<T>(Pipeline<T>&, const T*, const Rect32*, const PipelineFrameInfo*);          \
  template void PL_SetAutoExpoRange<T>(Pipeline<T>&, std::uint32_t, std::uint32_t, std::uint16_t,             \
                                       std::uint16_t);                                                        \
  template HRESULT PL_SetExpoTime<T>(Pipeline<T>&, std::uint32_t);                                            \
  template std::uint32_t AntiFlickerExpoTime<T>(const Pipeline<T>&, std::uint8_t, const PipelineHooks&,      \
                                                 std::uint32_t);                                            \
  template HRESULT PL_SetAutoExpoEnable<T>(Pipeline<T>&, std::uint32_t);                                      \
  template HRESULT PL_SetAutoExpoTarget<T>(Pipeline<T>&, std::uint8_t);                                       \
  template HRESULT PL_SetExpoGain<T>(Pipeline<T>&, std::uint16_t);                                            \
  template HRESULT PL_SetAePolicy<T>(Pipeline<T>&, std::uint8_t);                                             \
  template HRESULT PL_SetOverPolicy<T>(Pipeline<T>&, std::uint32_t);                                          \
  template HRESULT PL_SetAeThreshold<T>(Pipeline<T>&, std::uint32_t);                                         \
  template HRESULT PL_SetAeThldTrigger<T>(Pipeline<T>&, std::uint32_t);                                       \
  template HRESULT PL_SetExpoTimeDamp<T>(Pipeline<T>&, std::uint16_t);                                        \
  template HRESULT PL_SetExpoGainDamp<T>(Pipeline<T>&, std::uint16_t);                                        \
  template HRESULT PL_SetLightFrquency<T>(Pipeline<T>&, std::uint8_t);                                        \
  template HRESULT PL_SetMaxAutoExpoTimeGain<T>(Pipeline<T>&, std::uint32_t, std::uint16_t);                  \
  template HRESULT PL_SetMinAutoExpoTimeGain<T>(Pipeline<T>&, std::uint32_t, std::uint16_t);

VONDRA_AE_INSTANTIATE(std::uint8_t)
VONDRA_AE_INSTANTIATE(std::uint16_t)
#undef VONDRA_AE_INSTANTIATE

}  // namespace vondra
