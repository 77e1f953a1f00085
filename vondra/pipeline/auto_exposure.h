// Intensity statistics and auto exposure: the per-frame search step that the control
// layer runs on raw frames, the exposure setters and the anti-flicker rounding.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// One auto-exposure step on a raw frame (or its region of interest).
template <class T>
void PL_AutoExposure(Pipeline<T>& pipeline, const T* samples, const Rect32* roi, const PipelineFrameInfo* info);

// Search range; a zero argument leaves that bound as it is. Times are cut to the
// device's exposure range, gains to the model's gain range (models with a gain range).
template <class T>
void PL_SetAutoExpoRange(Pipeline<T>& pipeline, std::uint32_t maxTime, std::uint32_t minTime,
                         std::uint16_t maxGain, std::uint16_t minGain);
// Clamps the time to the exposure range and makes it the current and the reported one;
// re-arms the search. Result 0.
template <class T>
HRESULT PL_SetExpoTime(Pipeline<T>& pipeline, std::uint32_t time);

// The exposure time the device will really use for `time`, rounded to whole flicker
// periods of `lightFrequency` (the record's code). Reads the exposure limits: call with
// the settings lock held.
template <class T>
std::uint32_t AntiFlickerExpoTime(const Pipeline<T>& pipeline, std::uint8_t lightFrequency, const PipelineHooks& hooks,
                                  std::uint32_t time);

// Setters behind the camera's auto-exposure operations and options. S_FALSE when the
// value was already in force.
template <class T>
HRESULT PL_SetAutoExpoEnable(Pipeline<T>& pipeline, std::uint32_t mode);
template <class T>
HRESULT PL_SetAutoExpoTarget(Pipeline<T>& pipeline, std::uint8_t target);
template <class T>
HRESULT PL_SetExpoGain(Pipeline<T>& pipeline, std::uint16_t gain);
template <class T>
HRESULT PL_SetAePolicy(Pipeline<T>& pipeline, std::uint8_t policy);
template <class T>
HRESULT PL_SetOverPolicy(Pipeline<T>& pipeline, std::uint32_t policy);
template <class T>
HRESULT PL_SetAeThreshold(Pipeline<T>& pipeline, std::uint32_t threshold);
template <class T>
HRESULT PL_SetAeThldTrigger(Pipeline<T>& pipeline, std::uint32_t threshold);
template <class T>
HRESULT PL_SetExpoTimeDamp(Pipeline<T>& pipeline, std::uint16_t damp);
template <class T>
HRESULT PL_SetExpoGainDamp(Pipeline<T>& pipeline, std::uint16_t damp);
template <class T>
HRESULT PL_SetLightFrquency(Pipeline<T>& pipeline, std::uint8_t frequency);
template <class T>
HRESULT PL_SetMaxAutoExpoTimeGain(Pipeline<T>& pipeline, std::uint32_t time, std::uint16_t gain);
template <class T>
HRESULT PL_SetMinAutoExpoTimeGain(Pipeline<T>& pipeline, std::uint32_t time, std::uint16_t gain);

}  // namespace vondra
