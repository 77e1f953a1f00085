/*
 * Translates numbered camera properties into V4L2 controls and their values, and back. GetRange,
 * Get and Put each look the property up with Map first, and the Mapping it fills steers the rest:
 * which control holds the value, which one holds the automatic mode, and whether exposure or
 * power-line conversion applies. No control value is cached here; each call asks the shared
 * ControlDevice afresh.
 */
#include "controls/uvc_properties.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

namespace ravek {

// Anything below one unit counts as one, since zero has no finite logarithm. One unit gives
// log2(0.0001) = -13.29, so -13 is the lowest result; 156 units give -6.
std::int32_t ExposureLog2FromUnits(std::int32_t units100us) {
  if (units100us < 1) units100us = 1;
  return static_cast<std::int32_t>(std::lround(std::log2(units100us / 10000.0)));
}

std::int32_t ExposureUnitsFromLog2(std::int32_t log2Seconds) {
  // At 17 the result is 1,310,720,000 units; 18 would pass the 32-bit limit. At the other end -14
  // gives 0.61, rounded to 1, and -15 gives 0.
  if (log2Seconds > 17) log2Seconds = 17;  // beyond 36 hours; keeps the units in 32 bits
  return static_cast<std::int32_t>(std::lround(std::ldexp(10000.0, log2Seconds)));
}

bool UvcProperties::Map(std::int32_t property, Mapping* m) const {
  // The set must be tested first because the two families reuse numbers: 3 is Saturation in one
  // and Zoom in the other. A number in neither switch returns false, which the callers turn into
  // E_NOTIMPL.
  if (set_ == Set::ProcAmp) {
    switch (static_cast<ProcAmp>(property)) {
      case ProcAmp::Brightness: *m = {V4L2_CID_BRIGHTNESS}; return true;
      case ProcAmp::Contrast: *m = {V4L2_CID_CONTRAST}; return true;
      case ProcAmp::Hue: *m = {V4L2_CID_HUE, V4L2_CID_HUE_AUTO}; return true;
      case ProcAmp::Saturation: *m = {V4L2_CID_SATURATION}; return true;
      case ProcAmp::Sharpness: *m = {V4L2_CID_SHARPNESS}; return true;
      case ProcAmp::Gamma: *m = {V4L2_CID_GAMMA}; return true;
      case ProcAmp::WhiteBalance: *m = {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE}; return true;
      case ProcAmp::BacklightCompensation: *m = {V4L2_CID_BACKLIGHT_COMPENSATION}; return true;
      case ProcAmp::Gain: *m = {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN}; return true;
      case ProcAmp::PowerLineFrequency: *m = {V4L2_CID_POWER_LINE_FREQUENCY, 0, false, true}; return true;
    }
    return false;
  }
  switch (static_cast<CamControl>(property)) {
    case CamControl::Zoom: *m = {V4L2_CID_ZOOM_ABSOLUTE}; return true;
    case CamControl::Exposure: *m = {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, true}; return true;
    case CamControl::Focus: *m = {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO}; return true;
    case CamControl::ExposurePriority: *m = {V4L2_CID_EXPOSURE_AUTO_PRIORITY}; return true;
  }
  return false;
}

// Without the split, manual exposure (1) would read as automatic and V4L2_EXPOSURE_AUTO, which is
// 0, as manual.
bool UvcProperties::AutoOn(const Mapping& m, std::int32_t v) const {
  // V4L2's exposure mode is a menu whose manual entry is 1; the others are automatic.
  return m.autoId == V4L2_CID_EXPOSURE_AUTO ? v != V4L2_EXPOSURE_MANUAL : v != 0;
}

HRESULT UvcProperties::GetRange(std::int32_t property, PropertyRange* range) const {
  if (!range) return E_POINTER;
  Mapping m;
  if (!device_ || !Map(property, &m)) return E_NOTIMPL;
  ControlInfo info;
  if (const HRESULT hr = device_->Query(m.valueId, &info); FAILED(hr)) return hr;
  PropertyRange r{info.minimum, info.maximum, info.step, info.defaultValue, kPropManual};
  // The minimum rounds up and the maximum down, with 1e-9 absorbing error in the logarithm so that
  // an exact power stays in. A device range of 3 to 2047 units gives -11.70 and -2.29, hence -11
  // to -3.
  if (m.exposure) {
    // Only the powers of two inside the device's range can be set.
    r.minimum = static_cast<std::int32_t>(std::ceil(std::log2(std::max(info.minimum, 1) / 10000.0) - 1e-9));
    r.maximum = static_cast<std::int32_t>(std::floor(std::log2(std::max(info.maximum, 1) / 10000.0) + 1e-9));
    r.step = 1;
    r.defaultValue = ExposureLog2FromUnits(info.defaultValue);
    // A narrow range may hold no whole power: 100 to 110 units give -6 and -7, so both ends become
    // -6.
    if (r.maximum < r.minimum) r.maximum = r.minimum;
  }
  if (m.powerLine) {
    // Entry 3 is reported as a capability and not as a value, so a control that reaches 3 shows 0
    // to 2 plus kPropAuto.
    if (r.maximum > 2) {
      r.maximum = 2;
      r.caps |= kPropAuto;
    }
    if (r.defaultValue > 2) r.defaultValue = 1;
  }
  // Map names the automatic control a property may have; the query with a null info only asks
  // whether this device has it.
  if (m.autoId && SUCCEEDED(device_->Query(m.autoId, nullptr))) r.caps |= kPropAuto;
  *range = r;
  return S_OK;
}

HRESULT UvcProperties::Get(std::int32_t property, std::int32_t* value, std::int32_t* flags) const {
  if (!value || !flags) return E_POINTER;
  Mapping m;
  if (!device_ || !Map(property, &m)) return E_NOTIMPL;
  std::int32_t v;
  if (const HRESULT hr = device_->Get(m.valueId, &v); FAILED(hr)) return hr;
  std::int32_t f = kPropManual;
  if (m.autoId) {
    std::int32_t a;
    // If the automatic control cannot be read, the property counts as manual and the call still
    // succeeds.
    if (SUCCEEDED(device_->Get(m.autoId, &a)) && AutoOn(m, a)) f = kPropAuto;
  }
  // The caller gets the automatic flag with a value inside the 0 to 2 that GetRange reports,
  // chosen by the same fallback as its default.
  if (m.powerLine && v > 2) {
    ControlInfo info;
    device_->Query(m.valueId, &info);
    v = info.defaultValue <= 2 ? info.defaultValue : 1;
    f = kPropAuto;
  }
  *value = m.exposure ? ExposureLog2FromUnits(v) : v;
  *flags = f;
  return S_OK;
}

HRESULT UvcProperties::Put(std::int32_t property, std::int32_t value, std::int32_t flags) {
  Mapping m;
  if (!device_ || !Map(property, &m)) return E_NOTIMPL;
  // Exactly one flag is accepted; both together (3) are refused.
  if (flags != kPropAuto && flags != kPropManual) return E_INVALIDARG;
  ControlInfo info;
  if (const HRESULT hr = device_->Query(m.valueId, &info); FAILED(hr)) return hr;
  // In automatic mode `value` is ignored.
  if (flags == kPropAuto) {
    if (m.powerLine) return info.maximum >= 3 ? device_->Set(m.valueId, 3) : E_NOTIMPL;
    if (!m.autoId) return E_NOTIMPL;
    ControlInfo autoInfo;
    if (const HRESULT hr = device_->Query(m.autoId, &autoInfo); FAILED(hr)) return hr;
    if (m.autoId != V4L2_CID_EXPOSURE_AUTO) return device_->Set(m.autoId, 1);
    // UVC cameras offer aperture priority as their automatic exposure; some offer full auto.
    if (SUCCEEDED(device_->Set(m.autoId, V4L2_EXPOSURE_APERTURE_PRIORITY))) return S_OK;
    return device_->Set(m.autoId, V4L2_EXPOSURE_AUTO);
  }
  std::int32_t v = value;
  // Exposure arrives as a logarithm, so it is checked against GetRange's converted limits and not
  // against info, which is in device units.
  if (m.exposure) {
    PropertyRange r;
    if (const HRESULT hr = GetRange(property, &r); FAILED(hr)) return hr;
    if (value < r.minimum || value > r.maximum) return E_INVALIDARG;
    v = ExposureUnitsFromLog2(value);
    // The converted power can still miss the device's range: with 100 to 110 units, -6 converts to
    // 156 and is lowered to 110.
    if (v < info.minimum) v = info.minimum;
    if (v > info.maximum) v = info.maximum;
  } else if (value < info.minimum || value > (m.powerLine ? std::min(info.maximum, 2) : info.maximum)) {
    return E_INVALIDARG;
  }
  // Manual mode is set before the value, because cameras commonly refuse or override a manual
  // value while the automatic mode runs. A device without the automatic control skips this step,
  // and a failed switch leaves the value unwritten.
  if (m.autoId && SUCCEEDED(device_->Query(m.autoId, nullptr))) {
    const std::int32_t manual = m.autoId == V4L2_CID_EXPOSURE_AUTO ? V4L2_EXPOSURE_MANUAL : 0;
    if (const HRESULT hr = device_->Set(m.autoId, manual); FAILED(hr)) return hr;
  }
  return device_->Set(m.valueId, v);
}

}  // namespace ravek
