/*
 * Wraps a device's controls in a reference-counted interface object picked by a 16-byte id.
 * MakeDeviceInterface matches the id and builds one of four objects, each with its own
 * UvcProperties for either the picture or the camera set. Two of the interfaces take the property
 * as a number, the other two have get, put and range methods per property. Both kinds end in the
 * same UvcProperties calls, so they differ only in how a property is named.
 */
#include "controls/interfaces.h"

#include <atomic>
#include <cstring>

#include "controls/uvc_properties.h"
#include "ravek/device_controls.h"

namespace ravek {
namespace {

HRESULT RangeOut(const UvcProperties& p, std::int32_t property, std::int32_t* min, std::int32_t* max,
                 std::int32_t* step, std::int32_t* def, std::int32_t* caps) {
  // All five outputs are required, and they are written only after the lookup succeeds, so a
  // failure leaves the caller's variables as they were.
  if (!min || !max || !step || !def || !caps) return E_POINTER;
  PropertyRange r;
  const HRESULT hr = p.GetRange(property, &r);
  if (FAILED(hr)) return hr;
  *min = r.minimum;
  *max = r.maximum;
  *step = r.step;
  *def = r.defaultValue;
  *caps = r.caps;
  return S_OK;
}

// Shared base of the four objects: it implements the counting part of Interface and holds the
// properties that the derived classes forward to.
template <class Interface>
class Counted : public Interface {
 public:
  Counted(std::shared_ptr<ControlDevice> device, UvcProperties::Set set) : props_(std::move(device), set) {}
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    // The result is kept in a local because refs_ no longer exists after the delete. The decrement
    // is atomic, so just one caller sees zero.
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  UvcProperties props_;
  // Starts at one, the reference that the creator receives; it must be given back with Release.
  std::atomic<std::uint32_t> refs_{1};
};

// Serves the interfaces whose methods take the property number. The base depends on the template
// parameter, so its members need the this-> prefix to be found.
template <class Interface>
class ByNumber final : public Counted<Interface> {
 public:
  using Counted<Interface>::Counted;
  HRESULT GetRange(std::int32_t property, std::int32_t* min, std::int32_t* max, std::int32_t* step,
                   std::int32_t* def, std::int32_t* caps) override {
    return RangeOut(this->props_, property, min, max, step, def, caps);
  }
  HRESULT Set(std::int32_t property, std::int32_t value, std::int32_t flags) override {
    return this->props_.Put(property, value, flags);
  }
  HRESULT Get(std::int32_t property, std::int32_t* value, std::int32_t* flags) override {
    return this->props_.Get(property, value, flags);
  }
};

// Writes the three overrides for one property. Name must match the interface's method names, while
// Number is the enumerator passed on, and the two may be spelled differently, as with
// AutoExposurePriority and ExposurePriority.
#define RAVEK_NAMED(Name, Number)                                                                            \
  HRESULT get_##Name(std::int32_t* value, std::int32_t* flags) override {                                    \
    return props_.Get(static_cast<std::int32_t>(Number), value, flags);                                      \
  }                                                                                                          \
  HRESULT put_##Name(std::int32_t value, std::int32_t flags) override {                                      \
    return props_.Put(static_cast<std::int32_t>(Number), value, flags);                                      \
  }                                                                                                          \
  HRESULT getRange_##Name(std::int32_t* min, std::int32_t* max, std::int32_t* step, std::int32_t* def,       \
                          std::int32_t* caps) override {                                                     \
    return RangeOut(props_, static_cast<std::int32_t>(Number), min, max, step, def, caps);                   \
  }

class NamedProcAmp final : public Counted<IVideoProcAmp> {
 public:
  using Counted::Counted;
  RAVEK_NAMED(BacklightCompensation, ProcAmp::BacklightCompensation)
  RAVEK_NAMED(Brightness, ProcAmp::Brightness)
  RAVEK_NAMED(Contrast, ProcAmp::Contrast)
  RAVEK_NAMED(Gain, ProcAmp::Gain)
  RAVEK_NAMED(Gamma, ProcAmp::Gamma)
  RAVEK_NAMED(Hue, ProcAmp::Hue)
  RAVEK_NAMED(PowerlineFrequency, ProcAmp::PowerLineFrequency)
  RAVEK_NAMED(Saturation, ProcAmp::Saturation)
  RAVEK_NAMED(Sharpness, ProcAmp::Sharpness)
  RAVEK_NAMED(WhiteBalance, ProcAmp::WhiteBalance)
};

class NamedCameraControl final : public Counted<ICameraControl> {
 public:
  using Counted::Counted;
  RAVEK_NAMED(Exposure, CamControl::Exposure)
  RAVEK_NAMED(Focus, CamControl::Focus)
  RAVEK_NAMED(Zoom, CamControl::Zoom)
  RAVEK_NAMED(AutoExposurePriority, CamControl::ExposurePriority)
};
#undef RAVEK_NAMED

// Compares bytes, so iid needs no particular alignment, but 16 bytes must be readable there.
bool Is(const void* iid, const RavekGuid& guid) { return std::memcmp(iid, &guid, sizeof guid) == 0; }

}  // namespace

void* MakeDeviceInterface(std::shared_ptr<ControlDevice> device, const void* iid) {
  static_assert(sizeof(RavekGuid) == 16);
  if (!device || !iid) return nullptr;
  using S = UvcProperties::Set;
  // Each branch converts to the interface type before the pointer becomes void*, since the caller
  // casts it back to exactly that type. At most one branch runs, so the device is moved from only
  // once.
  if (Is(iid, RAVEK_IID_IVideoProcAmp))
    return static_cast<IVideoProcAmp*>(new NamedProcAmp(std::move(device), S::ProcAmp));
  if (Is(iid, RAVEK_IID_IAMVideoProcAmp))
    return static_cast<IAMVideoProcAmp*>(new ByNumber<IAMVideoProcAmp>(std::move(device), S::ProcAmp));
  if (Is(iid, RAVEK_IID_ICameraControl))
    return static_cast<ICameraControl*>(new NamedCameraControl(std::move(device), S::CameraControl));
  if (Is(iid, RAVEK_IID_IAMCameraControl))
    return static_cast<IAMCameraControl*>(new ByNumber<IAMCameraControl>(std::move(device), S::CameraControl));
  return nullptr;
}

}  // namespace ravek
