#include "pipeline/auto_exposure.h"

#include <algorithm>
#include <mutex>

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
HRESULT SetLocked(Pipeline<T>& p, V& field, V value) {
  std::lock_guard<std::mutex> lock(p.settingsLock);
  if (field == value) return S_FALSE;
  field = value;
  return S_OK;
}

}  // namespace

template <class T>
void PL_AutoExposure(Pipeline<T>&, const T*, const Rect32*, const PipelineFrameInfo*) {
  // The search step is not in place yet: exposure and gain stay as they are.
}

template <class T>
void PL_SetAutoExpoRange(Pipeline<T>& p, std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain,
                         std::uint16_t minGain) {
  {
    std::lock_guard<std::mutex> lock(p.settingsLock);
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
  std::lock_guard<std::mutex> lock(p.settingsLock);
  p.settings.expoTime = time;
  p.reportedTime = time;
  p.aeFrameCount = 0;
  p.aeStatus = 0;
  return S_OK;
}

template <class T>
std::uint32_t AntiFlickerExpoTime(Pipeline<T>&, const PipelineHooks& hooks, std::uint32_t time) {
  // Flicker rounding is not in place yet: the time goes to the device as it is.
  return hooks.realExpoTime(time);
}

template <class T>
HRESULT PL_SetAutoExpoEnable(Pipeline<T>& p, std::uint32_t mode) {
  std::lock_guard<std::mutex> lock(p.settingsLock);
  if (mode != 0) {
    p.aeStatus = 0;
    p.aeFrameCount = p.model.aeInterval - 1;
  }
  p.settings.aeEnable = mode;
  return S_OK;
}

template <class T>
HRESULT PL_SetAutoExpoTarget(Pipeline<T>& p, std::uint8_t target) {
  std::lock_guard<std::mutex> lock(p.settingsLock);
  if (p.settings.aeTarget == target) return S_FALSE;
  p.aeStatus = 0;
  p.settings.aeTarget = target;
  p.aeFrameCount = p.model.aeInterval - 1;
  return S_OK;
}

template <class T>
HRESULT PL_SetExpoGain(Pipeline<T>& p, std::uint16_t gain) {
  if (p.model.HasGainRange()) gain = std::clamp(gain, p.model.gainMin, p.model.gainMax);
  std::lock_guard<std::mutex> lock(p.settingsLock);
  p.settings.expoGain = gain;
  p.reportedGain = gain;
  p.aeStatus = 0;
  p.aeFrameCount = 0;
  return S_OK;
}

template <class T>
HRESULT PL_SetAePolicy(Pipeline<T>& p, std::uint8_t policy) {
  return SetLocked(p, p.settings.aePolicy, policy);
}

template <class T>
HRESULT PL_SetOverPolicy(Pipeline<T>& p, std::uint32_t policy) {
  return SetLocked(p, p.aeOverPolicy, policy);
}

template <class T>
HRESULT PL_SetAeThreshold(Pipeline<T>& p, std::uint32_t threshold) {
  std::lock_guard<std::mutex> lock(p.settingsLock);
  if (p.settings.aeThreshold == threshold && p.settings.aeThldTrigger == threshold) return S_FALSE;
  p.settings.aeThreshold = threshold;
  p.settings.aeThldTrigger = threshold;
  p.aeCurThreshold = threshold;
  return S_OK;
}

template <class T>
HRESULT PL_SetAeThldTrigger(Pipeline<T>& p, std::uint32_t threshold) {
  return SetLocked(p, p.settings.aeThldTrigger, threshold);
}

template <class T>
HRESULT PL_SetExpoTimeDamp(Pipeline<T>& p, std::uint16_t damp) {
  return SetLocked(p, p.settings.expoTimeDamp, damp);
}

template <class T>
HRESULT PL_SetExpoGainDamp(Pipeline<T>& p, std::uint16_t damp) {
  return SetLocked(p, p.settings.expoGainDamp, damp);
}

template <class T>
HRESULT PL_SetLightFrquency(Pipeline<T>& p, std::uint8_t frequency) {
  return SetLocked(p, p.settings.lightFrequency, frequency);
}

template <class T>
HRESULT PL_SetMaxAutoExpoTimeGain(Pipeline<T>& p, std::uint32_t time, std::uint16_t gain) {
  {
    std::lock_guard<std::mutex> lock(p.settingsLock);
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
    std::lock_guard<std::mutex> lock(p.settingsLock);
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
  template std::uint32_t AntiFlickerExpoTime<T>(Pipeline<T>&, const PipelineHooks&, std::uint32_t);           \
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
