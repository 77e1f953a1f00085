#include "camerapane/uvc_controls.h"

#include <memory>

#include "camerapane/camera_access.h"
#include "ravek/device_controls.h"
#include "ravek/ravek.h"

namespace lumavist::camerapane::uvc {

namespace {

struct Releaser {
  void operator()(ravek::IRavekUnknown* p) const {
    if (p) p->Release();
  }
};
template <typename T>
using Held = std::unique_ptr<T, Releaser>;

template <typename T>
Held<T> Ask(RavekCapture* capture, const RavekGuid& iid) {
  if (!capture) return Held<T>();
  return Held<T>(static_cast<T*>(ravek_get_interface(capture, &iid)));
}

// The property number of the fallback interfaces.
std::int32_t Number(Property p) {
  switch (p) {
    case Property::Exposure: return access::kCameraControlExposure;
    case Property::Gain: return access::kProcAmpGain;
    case Property::PowerLine: return access::kProcAmpPowerLine;
    case Property::LowLight: return access::kCameraControlLowLight;
    case Property::WhiteBalance: return access::kProcAmpWhiteBalance;
  }
  return 0;
}

// The fallback interface of a property: camera control for exposure and low light.
Held<ravek::IAMVideoProcAmp> Fallback(RavekCapture* capture, Property p) {
  if (p == Property::Exposure || p == Property::LowLight) {
    auto c = Ask<ravek::IAMCameraControl>(capture, RAVEK_IID_IAMCameraControl);
    return Held<ravek::IAMVideoProcAmp>(c.release());
  }
  return Ask<ravek::IAMVideoProcAmp>(capture, RAVEK_IID_IAMVideoProcAmp);
}

}  // namespace

std::optional<Range> GetRange(RavekCapture* capture, Property p) {
  Range r;
  HRESULT hr = E_NOINTERFACE;
  if (p == Property::Exposure) {
    if (auto c = Ask<ravek::ICameraControl>(capture, RAVEK_IID_ICameraControl))
      hr = c->getRange_Exposure(&r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
    else if (auto f = Fallback(capture, p))
      hr = f->GetRange(Number(p), &r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
  } else if (p == Property::Gain || p == Property::PowerLine || p == Property::WhiteBalance) {
    if (auto v = Ask<ravek::IVideoProcAmp>(capture, RAVEK_IID_IVideoProcAmp))
      hr = p == Property::Gain ? v->getRange_Gain(&r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps)
           : p == Property::WhiteBalance
               ? v->getRange_WhiteBalance(&r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps)
               : v->getRange_PowerlineFrequency(&r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
    else if (auto f = Fallback(capture, p))
      hr = f->GetRange(Number(p), &r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
  } else if (auto f = Fallback(capture, p)) {
    hr = f->GetRange(Number(p), &r.minimum, &r.maximum, &r.step, &r.defaultValue, &r.caps);
  }
  if (FAILED(hr)) return std::nullopt;
  return r;
}

std::optional<Value> Get(RavekCapture* capture, Property p) {
  Value v;
  HRESULT hr = E_NOINTERFACE;
  if (p == Property::Exposure) {
    if (auto c = Ask<ravek::ICameraControl>(capture, RAVEK_IID_ICameraControl))
      hr = c->get_Exposure(&v.value, &v.flags);
    else if (auto f = Fallback(capture, p))
      hr = f->Get(Number(p), &v.value, &v.flags);
  } else if (p == Property::Gain || p == Property::PowerLine || p == Property::WhiteBalance) {
    if (auto a = Ask<ravek::IVideoProcAmp>(capture, RAVEK_IID_IVideoProcAmp))
      hr = p == Property::Gain           ? a->get_Gain(&v.value, &v.flags)
           : p == Property::WhiteBalance ? a->get_WhiteBalance(&v.value, &v.flags)
                                         : a->get_PowerlineFrequency(&v.value, &v.flags);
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
    if (auto c = Ask<ravek::ICameraControl>(capture, RAVEK_IID_ICameraControl)) return c->put_Exposure(value, flags);
  } else if (p == Property::Gain || p == Property::PowerLine || p == Property::WhiteBalance) {
    if (auto a = Ask<ravek::IVideoProcAmp>(capture, RAVEK_IID_IVideoProcAmp))
      return p == Property::Gain           ? a->put_Gain(value, flags)
             : p == Property::WhiteBalance ? a->put_WhiteBalance(value, flags)
                                           : a->put_PowerlineFrequency(value, flags);
  }
  if (auto f = Fallback(capture, p)) return f->Set(Number(p), value, flags);
  return E_NOINTERFACE;
}

std::optional<std::int32_t> ReadPowerLine(RavekCapture* capture, bool withRange) {
  if (withRange && !GetRange(capture, Property::PowerLine)) return std::nullopt;
  const std::optional<Value> v = Get(capture, Property::PowerLine);
  if (!v) return std::nullopt;
  // The engine reports a camera on its automatic setting by the automatic flag: that is
  // the interface's automatic value, which no radio stands for.
  if (v->flags == access::kRangeAuto) return kPowerLineAutomatic;
  return v->value;
}

void WritePowerLine(RavekCapture* capture, std::int32_t value) {
  Put(capture, Property::PowerLine, value, access::kRangeManual);
}

}  // namespace lumavist::camerapane::uvc
