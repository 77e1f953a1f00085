// The setters and readers through which code outside the pipeline reaches the state the
// caller's thread shares with the pipeline thread: the settings record, the exposure
// limits, the white-balance gains, the colour matrix, the statistics rectangles, the host
// table and the vignetting tables. Each takes the pipeline's settings lock inside (the
// histogram hand-offs its histogram lock), so no caller takes a lock by hand; none may be
// called with one held.
//
// The stages of a frame read their own copy of the record (`frame.settings`), taken once
// when the frame starts, like the table snapshot.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "pipeline/auto_exposure.h"
#include "pipeline/pipeline.h"
#include "pipeline/pipeline_config.h"
#include "platform/wintypes.h"

namespace vondra {

namespace settings_access_detail {
// Writes `value` into `field`: S_FALSE when it was already in force.
template <class Field, class Value>
HRESULT Store(Field& field, Value value) {
  if (field == static_cast<Field>(value)) return S_FALSE;
  field = static_cast<Field>(value);
  return S_OK;
}
}  // namespace settings_access_detail

// ---- reading -------------------------------------------------------------------------------

// A consistent copy of the settings record.
template <class T>
PipelineSettings PL_Settings(const Pipeline<T>& p) {
  return p.SettingsCopy();
}

// The record with the explicitly set statistics rectangles converted into it (relative
// units), as a rebuilt pipeline takes it over; the record itself is updated too.
template <class T>
PipelineSettings PL_SettingsWithSetRects(Pipeline<T>& p);

enum class AuxRect { Ae, Awb, Abb };

// A statistics rectangle in pixels of the frame.
template <class T>
Rect32 PL_AuxRect(Pipeline<T>& p, AuxRect which) {
  LockedSettings locked(p);
  return which == AuxRect::Ae ? p.aeRect : which == AuxRect::Awb ? p.awbRect : p.abbRect;
}

// Auto exposure: settled (non-zero) or still stepping.
template <class T>
std::int32_t PL_AeStable(Pipeline<T>& p) {
  LockedSettings locked(p);
  return p.aeStable;
}

template <class T>
std::uint32_t PL_OverPolicy(Pipeline<T>& p) {
  LockedSettings locked(p);
  return p.aeOverPolicy;
}

// The white-balance gains in force (1/128 units, 128 = unity).
template <class T>
void PL_WhiteBalanceGains(Pipeline<T>& p, std::int32_t gains[3]) {
  LockedSettings locked(p);
  for (int c = 0; c < 3; ++c) gains[c] = p.wbGain[c];
}

// The exposure time in force, rounded to whole flicker periods.
template <class T>
std::uint32_t PL_AntiFlickerTime(Pipeline<T>& p) {
  LockedSettings locked(p);
  return AntiFlickerExpoTime(p, locked->lightFrequency, p.hooks, locked->expoTime);
}

// Whether the vignetting tables fit a frame of `pixels` pixels and `radii` radii.
template <class T>
bool PL_HasVignetTables(Pipeline<T>& p, std::size_t pixels, std::size_t radii) {
  LockedSettings locked(p);
  return p.vignetRadius.size() == pixels && p.vignetGain.size() == radii;
}

// ---- settings record -------------------------------------------------------------------------

// The hook that replaces the built-in demosaic (null: none) and its context.
template <class T>
void PL_SetDemosaicHook(Pipeline<T>& p, DemosaicHook hook, void* context) {
  LockedSettings locked(p);
  p.demosaicHook = hook;
  p.demosaicContext = context;
}

// The hook shown the frame at its stages (null: none) and its context.
template <class T>
void PL_SetFrameHook(Pipeline<T>& p, FrameHook hook, void* context) {
  LockedSettings locked(p);
  p.frameHook = hook;
  p.frameHookContext = context;
}

// Bits of the flag word under `mask` become `bits`: S_FALSE when they already were.
template <class T>
HRESULT PL_SetFlagBits(Pipeline<T>& p, std::uint32_t mask, std::uint32_t bits) {
  LockedSettings locked(p);
  return settings_access_detail::Store(locked->flags, (locked->flags & ~mask) | (bits & mask));
}

// Mirror bit 1 (horizontal) or 2 (vertical) on or off: S_FALSE when unchanged.
template <class T>
HRESULT PL_SetMirror(Pipeline<T>& p, std::uint8_t bit, bool on) {
  LockedSettings locked(p);
  const std::uint8_t now = locked->mirrorDirection;
  return settings_access_detail::Store(locked->mirrorDirection,
                                       on ? static_cast<std::uint8_t>(now | bit) : static_cast<std::uint8_t>(now & ~bit));
}

// The demosaic method of video frames, stills or both. S_FALSE when both were asked for
// and both already use it.
template <class T>
HRESULT PL_SetDemosaic(Pipeline<T>& p, std::uint8_t method, bool video, bool still) {
  LockedSettings locked(p);
  if (video && still && locked->videoDemosaic == method && locked->stillDemosaic == method) return S_FALSE;
  if (video) locked->videoDemosaic = method;
  if (still) locked->stillDemosaic = method;
  return S_OK;
}

template <class T>
void PL_SetEnableMask(Pipeline<T>& p, std::uint8_t mask) {
  LockedSettings locked(p);
  locked->enableMask = mask;
}

// Sets or clears `bits` of the enable mask.
template <class T>
void PL_SetEnableBits(Pipeline<T>& p, std::uint8_t bits, bool on) {
  LockedSettings locked(p);
  const std::uint8_t now = locked->enableMask;
  locked->enableMask = on ? static_cast<std::uint8_t>(now | bits) : static_cast<std::uint8_t>(now & ~bits);
}

// Pseudo-colour end colour (`end`) or start colour: S_FALSE when unchanged.
template <class T>
HRESULT PL_SetPseudoColour(Pipeline<T>& p, bool end, std::uint32_t colour) {
  LockedSettings locked(p);
  return settings_access_detail::Store(end ? locked->pseudoEnd : locked->pseudoStart, colour);
}

template <class T>
HRESULT PL_SetPseudoEnable(Pipeline<T>& p, std::int8_t selector) {
  LockedSettings locked(p);
  return settings_access_detail::Store(locked->pseudoEnable, selector);
}

template <class T>
HRESULT PL_SetAwbContinuous(Pipeline<T>& p, std::int32_t value) {
  LockedSettings locked(p);
  return settings_access_detail::Store(locked->awbContinuous, value);
}

template <class T>
void PL_SetMonochrome(Pipeline<T>& p, bool grey) {
  LockedSettings locked(p);
  locked->monochrome = grey ? 1 : 0;
}

template <class T>
void PL_SetBlackLevels(Pipeline<T>& p, const std::uint16_t levels[3]) {
  LockedSettings locked(p);
  for (int c = 0; c < 3; ++c) locked->blackLevel[c] = levels[c];
}

// The level-range limits of channels 0..3 as given (the caller orders each pair).
template <class T>
void PL_SetLevelLimits(Pipeline<T>& p, const std::uint8_t low[4], const std::uint8_t high[4]) {
  LockedSettings locked(p);
  for (int c = 0; c < 4; ++c) {
    locked->levelLow[c] = low[c];
    locked->levelHigh[c] = high[c];
  }
}

// Percent above 100 is ignored.
template <class T>
void PL_SetAePercent(Pipeline<T>& p, std::uint8_t percent) {
  LockedSettings locked(p);
  if (percent <= 100) locked->aePercent = percent;
}

// Modes other than 0 and 1 are ignored.
template <class T>
void PL_SetAntiShutter(Pipeline<T>& p, std::uint8_t mode) {
  LockedSettings locked(p);
  if (mode < 2) locked->antiShutter = mode;
}

// Colour temperature and tint with the gains (1/128 units) they give: S_FALSE when the
// temperature and tint were already in force (nothing changes then).
template <class T>
HRESULT PL_SetTempTint(Pipeline<T>& p, std::int32_t temp, std::int32_t tint, const std::int32_t gains[3]) {
  LockedSettings locked(p);
  if (locked->wbTemp == temp && locked->wbTint == tint) return S_FALSE;
  locked->wbTemp = temp;
  locked->wbTint = tint;
  for (int c = 0; c < 3; ++c) p.wbGain[c] = gains[c];
  return S_OK;
}

// ---- state beside the record -------------------------------------------------------------------

// White-balance gains in 1/128 units (128 = unity).
template <class T>
void PL_SetWhiteBalanceGains(Pipeline<T>& p, const std::int32_t gains[3]) {
  LockedSettings locked(p);
  for (int c = 0; c < 3; ++c) p.wbGain[c] = gains[c];
}

// The model's own white-balance gains (1/256 units) the measured ones build on.
template <class T>
void PL_SetWhiteBalanceBase(Pipeline<T>& p, const std::int32_t gains[3]) {
  LockedSettings locked(p);
  for (int c = 0; c < 3; ++c) p.wbGainInit[c] = gains[c];
}

// The colour matrix, row by row, and whether it differs from the identity.
template <class T>
void PL_SetColorMatrixValues(Pipeline<T>& p, const double matrix[9], bool active) {
  LockedSettings locked(p);
  for (int i = 0; i < 9; ++i) p.colorMatrix[i] = matrix[i];
  p.matrixActive = active ? 1 : 0;
}

template <class T>
void PL_SetExposureLimits(Pipeline<T>& p, std::uint32_t minimum, std::uint32_t maximum, std::uint32_t fallback) {
  LockedSettings locked(p);
  p.expoTimeMin = minimum;
  p.expoTimeMax = maximum;
  p.expoTimeDefault = fallback;
}

// One statistics rectangle, marked as set explicitly: S_FALSE when it already was `rect`.
template <class T>
HRESULT PL_SetAuxRect(Pipeline<T>& p, AuxRect which, const Rect32& rect) {
  LockedSettings locked(p);
  Rect32& target = which == AuxRect::Ae ? p.aeRect : which == AuxRect::Awb ? p.awbRect : p.abbRect;
  std::uint8_t& set = which == AuxRect::Ae ? p.aeRectSet : which == AuxRect::Awb ? p.awbRectSet : p.abbRectSet;
  if (target == rect) return S_FALSE;
  target = rect;
  set = 1;
  return S_OK;
}

// All three statistics rectangles; those that change are marked as set explicitly.
template <class T>
void PL_SetAuxRectAll(Pipeline<T>& p, const Rect32& rect) {
  LockedSettings locked(p);
  for (auto [target, set] : {std::pair{&p.aeRect, &p.aeRectSet}, std::pair{&p.awbRect, &p.awbRectSet},
                             std::pair{&p.abbRect, &p.abbRectSet}}) {
    if (!(*target == rect)) {
      *target = rect;
      *set = 1;
    }
  }
}

// The host's raw table (not owned; null: none) and a new generation for it.
template <class T>
void PL_SetHostLut(Pipeline<T>& p, const T* table) {
  LockedSettings locked(p);
  p.hostLut = table;
  ++p.rawLutGeneration;
}

// Puts vignetting tables built aside in place.
template <class T>
void PL_InstallVignetTables(Pipeline<T>& p, std::vector<std::int32_t>&& radius, std::vector<double>&& gain) {
  LockedSettings locked(p);
  p.vignetRadius.swap(radius);
  p.vignetGain.swap(gain);
}

template <class T>
void PL_SetVignetEnable(Pipeline<T>& p, bool on) {
  LockedSettings locked(p);
  locked->vignetEnable = on ? 1 : 0;
}

// ---- histograms (under the histogram lock) --------------------------------------------------

// The raw-histogram callback and the request bits (bit 0 one histogram, bit 1 every frame).
template <class T>
void PL_SetHistogramRequest(Pipeline<T>& p, HistogramCallback callback, void* context, std::uint8_t request) {
  std::lock_guard<std::mutex> lock(p.histogramLock);
  p.histogramCallback = callback;
  p.histogramContext = context;
  p.histogramRequest = request;
}

// The output-histogram callback; a new context restarts the rate limiter.
template <class T>
void PL_SetOutputHistogramCallback(Pipeline<T>& p, OutputHistogramCallback callback, void* context) {
  std::lock_guard<std::mutex> lock(p.histogramLock);
  p.outputHistogramCallback = callback;
  p.outputHistogramContext = context;
  if (context && p.outputHistogramLimiter) p.outputHistogramLimiter->Reset();
}

// The published histograms: luminance, red, green, blue.
template <class T>
void PL_CopyHistograms(Pipeline<T>& p, float out[4][256]) {
  std::lock_guard<std::mutex> lock(p.histogramLock);
  std::memcpy(out, p.histograms, sizeof(p.histograms));
}

template <class T>
PipelineSettings PL_SettingsWithSetRects(Pipeline<T>& p) {
  LockedSettings locked(p);
  if (p.aeRectSet) locked->aeRectRel = PL_RectToRelative(p, p.aeRect);
  if (p.awbRectSet) locked->awbRectRel = PL_RectToRelative(p, p.awbRect);
  if (p.abbRectSet) locked->abbRectRel = PL_RectToRelative(p, p.abbRect);
  return *locked;
}

}  // namespace vondra
