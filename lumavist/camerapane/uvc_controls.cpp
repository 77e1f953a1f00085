/*
 * Reads and writes single camera properties through interfaces requested from the capture engine.
 * GetRange, Get and Put follow the same path: they ask for the interface with a named method per
 * property, and only if the engine has none do they use the general interface that takes a
 * property number. Nothing is cached; each call requests its interface again and releases it on
 * return. Reads report failure as an empty optional, while Put returns the HRESULT. ReadPowerLine
 * and WritePowerLine build on these and add the handling of the automatic flag.
 */
#include "camerapane/uvc_controls.h"

#include <memory>

#include "camerapane/camera_access.h"
#include "ravek/device_controls.h"
#include "ravek/ravek.h"

namespace lumavist::camerapane::uvc {

namespace {

// Lets unique_ptr give back an engine interface: its reference is dropped with Release, since
// these reference-counted objects must not be deleted.
struct Releaser {
  void operator()(ravek::IRavekUnknown* p) const {
    if (p) p->Release();
  }
};
// Owns one reference to an interface and drops it at the end of the scope, on early returns as
// well.
template <typename T>
using Held = std::unique_ptr<T, Releaser>;

// Requests an interface and takes over its reference; the result is empty without a capture or
// when the engine returns null. The cast is unchecked, so iid must be the identifier of T.
template <typename T>
Held<T> Ask(RavekCapture* capture, const RavekGuid& iid) {
  if (!capture) return Held<T>();
  return Held<T>(static_cast<T*>(ravek_get_interface(capture, &iid)));
}

// The property number of the fallback interfaces.
std::int32_t Number(Property p) {
  // The numbers belong to two separate sets, camera control and video processing, so one makes
  // sense only on the interface that Fallback picks for the same property. The 0 after the switch
  // is reached only by a value outside the enumeration.
  switch (p) {
    case Property::Exposure: return access::kCameraControlExposure;
    case Property::Gain: return access::kProcAmpGain;
    case Property::PowerLine: return access::kProcAmpPowerLine;
    case Property::LowLight: return access::kCameraControlLowLight;
    case Property::WhiteBalance: return access::kProcAmpWhiteBalance;
    case Property::Brightness: return access::kProcAmpBrightness;
    case Property::Contrast: return access::kProcAmpContrast;
    case Property::Hue: return access::kProcAmpHue;
    case Property::Saturation: return access::kProcAmpSaturation;
    case Property::Gamma: return access::kProcAmpGamma;
  }
  return 0;
}

// The video-processing properties the first interface names one by one.
bool ProcAmpProperty(Property p) { return p != Property::Exposure && p != Property::LowLight; }

// The out array fixes the order minimum, maximum, step, default, caps for the calls below.
// Exposure and LowLight have no method here and end in E_NOTIMPL; GetRange keeps them away by
// testing ProcAmpProperty first.
HRESULT RangeOf(ravek::IVideoProcAmp& v, Property p, Range& r) {
  std::int32_t* const out[5] = {&r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps};
  switch (p) {
    case Property::Gain: return v.getRange_Gain(out[0], out[1], out[2], out[3], out[4]);
    case Property::WhiteBalance: return v.getRange_WhiteBalance(out[0], out[1], out[2], out[3], out[4]);
    case Property::PowerLine: return v.getRange_PowerlineFrequency(out[0], out[1], out[2], out[3], out[4]);
    case Property::Brightness: return v.getRange_Brightness(out[0], out[1], out[2], out[3], out[4]);
    case Property::Contrast: return v.getRange_Contrast(out[0], out[1], out[2], out[3], out[4]);
    case Property::Hue: return v.getRange_Hue(out[0], out[1], out[2], out[3], out[4]);
    case Property::Saturation: return v.getRange_Saturation(out[0], out[1], out[2], out[3], out[4]);
    case Property::Gamma: return v.getRange_Gamma(out[0], out[1], out[2], out[3], out[4]);
    default: return E_NOTIMPL;
  }
}
// Reads value and flags together. It covers the same eight properties as RangeOf and Write, so a
// new video-processing property needs a case in all three as well as in Number.
HRESULT ValueOf(ravek::IVideoProcAmp& v, Property p, Value& out) {
  switch (p) {
    case Property::Gain: return v.get_Gain(&out.value, &out.flags);
    case Property::WhiteBalance: return v.get_WhiteBalance(&out.value, &out.flags);
    case Property::PowerLine: return v.get_PowerlineFrequency(&out.value, &out.flags);
    case Property::Brightness: return v.get_Brightness(&out.value, &out.flags);
    case Property::Contrast: return v.get_Contrast(&out.value, &out.flags);
    case Property::Hue: return v.get_Hue(&out.value, &out.flags);
    case Property::Saturation: return v.get_Saturation(&out.value, &out.flags);
    case Property::Gamma: return v.get_Gamma(&out.value, &out.flags);
    default: return E_NOTIMPL;
  }
}
// The flags go along with the value and tell the camera whether the setting is manual or
// automatic.
HRESULT Write(ravek::IVideoProcAmp& v, Property p, std::int32_t value, std::int32_t flags) {
  switch (p) {
    case Property::Gain: return v.put_Gain(value, flags);
    case Property::WhiteBalance: return v.put_WhiteBalance(value, flags);
    case Property::PowerLine: return v.put_PowerlineFrequency(value, flags);
    case Property::Brightness: return v.put_Brightness(value, flags);
    case Property::Contrast: return v.put_Contrast(value, flags);
    case Property::Hue: return v.put_Hue(value, flags);
    case Property::Saturation: return v.put_Saturation(value, flags);
    case Property::Gamma: return v.put_Gamma(value, flags);
    default: return E_NOTIMPL;
  }
}

// The fallback interface of a property: camera control for exposure and low light.
Held<ravek::IAMVideoProcAmp> Fallback(RavekCapture* capture, Property p) {
  if (p == Property::Exposure || p == Property::LowLight) {
    // The camera-control pointer is handed on under the video-processing type, so callers use one
    // set of GetRange, Get and Set calls for both. release() passes the reference to the new
    // holder; without it the interface would be released twice.
    auto c = Ask<ravek::IAMCameraControl>(capture, RAVEK_IID_IAMCameraControl);
    return Held<ravek::IAMVideoProcAmp>(c.release());
  }
  return Ask<ravek::IAMVideoProcAmp>(capture, RAVEK_IID_IAMVideoProcAmp);
}

}  // namespace

std::optional<Range> GetRange(RavekCapture* capture, Property p) {
  Range r;
  // This start value stands when neither interface exists, and turns into an empty result below.
  HRESULT hr = E_NOINTERFACE;
  if (p == Property::Exposure) {
    // The fallback replaces a missing interface, not a failed call: if the first interface exists
    // and its call fails, that failure is the result. LowLight matches neither of the first two
    // branches and goes straight to the fallback.
    if (auto c = Ask<ravek::ICameraControl>(capture, RAVEK_IID_ICameraControl))
      hr = c->getRange_Exposure(&r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
    else if (auto f = Fallback(capture, p))
      hr = f->GetRange(Number(p), &r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
  } else if (ProcAmpProperty(p)) {
    if (auto v = Ask<ravek::IVideoProcAmp>(capture, RAVEK_IID_IVideoProcAmp))
      hr = RangeOf(*v, p, r);
    else if (auto f = Fallback(capture, p))
      hr = f->GetRange(Number(p), &r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
  } else if (auto f = Fallback(capture, p)) {
    hr = f->GetRange(Number(p), &r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
  }
  if (FAILED(hr)) return std::nullopt;
  return r;
}

// Takes the same route as GetRange, with the same rule for a first interface that exists but
// fails. Value and flags are returned together because the value alone doesn't tell whether the
// camera is on automatic.
std::optional<Value> Get(RavekCapture* capture, Property p) {
  Value v;
  HRESULT hr = E_NOINTERFACE;
  if (p == Property::Exposure) {
    if (auto c = Ask<ravek::ICameraControl>(capture, RAVEK_IID_ICameraControl))
      hr = c->get_Exposure(&v.value, &v.flags);
    else if (auto f = Fallback(capture, p))
      hr = f->Get(Number(p), &v.value, &v.flags);
  } else if (ProcAmpProperty(p)) {
    if (auto a = Ask<ravek::IVideoProcAmp>(capture, RAVEK_IID_IVideoProcAmp))
      hr = ValueOf(*a, p, v);
    else if (auto f = Fallback(capture, p))
      hr = f->Get(Number(p), &v.value, &v.flags);
  } else if (auto f = Fallback(capture, p)) {
    hr = f->Get(Number(p), &v.value, &v.flags);
  }
  if (FAILED(hr)) return std::nullopt;
  return v;
}

HRESULT Put(RavekCapture* capture, Property p, std::int32_t value, std::int32_t flags) {
  if (p == Property::Exposure) {
    // Returns even if the write fails, so a value refused by the first interface isn't sent a
    // second time through the fallback. LowLight skips both tests and reaches the fallback
    // directly.
    if (auto c = Ask<ravek::ICameraControl>(capture, RAVEK_IID_ICameraControl)) return c->put_Exposure(value, flags);
  } else if (ProcAmpProperty(p)) {
    if (auto a = Ask<ravek::IVideoProcAmp>(capture, RAVEK_IID_IVideoProcAmp)) return Write(*a, p, value, flags);
  }
  if (auto f = Fallback(capture, p)) return f->Set(Number(p), value, flags);
  return E_NOINTERFACE;
}

std::optional<std::int32_t> ReadPowerLine(RavekCapture* capture, bool withRange) {
  // With withRange set, a camera that gives no power-line range counts as not having the property,
  // even if a value could be read.
  if (withRange && !GetRange(capture, Property::PowerLine)) return std::nullopt;
  // A reading of 2 with the automatic flag becomes 3, while 2 with another flag stays 2.
  const std::optional<Value> v = Get(capture, Property::PowerLine);
  if (!v) return std::nullopt;
  // The engine reports a camera on its automatic setting by the automatic flag: that is
  // the interface's automatic value, which no radio stands for.
  if (v->flags == access::kRangeAuto) return kPowerLineAutomatic;
  return v->value;
}

void WritePowerLine(RavekCapture* capture, std::int32_t value) {
  // The result of Put is dropped, so a caller that must know whether the write took effect has to
  // read the value back.
  Put(capture, Property::PowerLine, value, access::kRangeManual);
}

}  // namespace lumavist::camerapane::uvc
