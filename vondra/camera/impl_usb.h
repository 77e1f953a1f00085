// `ImplUsb<C>`: the camera object of a USB camera. One object holds all three parts of
// an open camera: the camera object (`BaseImpl`), the device class `C` (a `CUsb`) and
// its control layer `PlUsb<C>` (a `PlBase`). The constructor runs the first open.
//
// What `ImplUsb` asks of a device class C:
//   C(UsbHost&, const CameraModel*, Implcfg*, const char16_t* path)
//   HRESULT ModelOpen()                         open, identify and initialise the sensor
//   HRESULT ModelStart(const ModelStartRequest& start)
//   void ModelStop()
//   void ModelStill(std::uint8_t resolution, bool enter, bool raw)
//   int ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
//                      platform::Event* stop, std::uint32_t timeoutMs)
// and optionally
//   HRESULT ModelSetSpeed(PlBase& control, std::uint16_t speed, bool force)
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/still_snap.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/model_start.h"
#include "device/usb_handle_table.h"
#include "sensors/family_frame.h"

namespace vondra {

// The control layer of the device class C: the model's own open and frame hooks.
template <class C>
class PlUsb : public PlBase {
 public:
  PlUsb(const CameraModel* model, Implcfg* store, C* device, const DllCfg& config)
      : PlBase(model, store, device, config), device_(device) {}

  HRESULT OpenUSB() override {
    VONDRA_LOG_DEBUG("%s", "OpenUSB");
    return device_->ModelOpen();
  }

  // A family whose timing goes with its window takes a speed change itself (it rewrites
  // the window later); the others through the layer's own.
  HRESULT SetSpeed(std::uint16_t speed, bool force) override {
    if constexpr (requires { device_->ModelSetSpeed(static_cast<PlBase&>(*this), speed, force); })
      return device_->ModelSetSpeed(static_cast<PlBase&>(*this), speed, force);
    else
      return PlBase::SetSpeed(speed, force);
  }

  // One frame: no time-out in trigger mode (the frame comes when the trigger does),
  // else the exposure time and three seconds.
  int GrabFrameHook(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop) override {
    std::uint32_t timeout = platform::kInfinite;
    if (!this->InTriggerMode()) {
      const std::uint32_t expo = this->lastExpoTime.load() ? this->lastExpoTime.load() : this->expoDefault;
      timeout = expo / 1000 + 3000;
    }
    return device_->ModelGrabFrame(frame, width, height, stop, timeout);
  }

  // The camera's own processor does white balance and the colour matrix.
  void EnableIspStages() override {
    device_->IspEnWB();
    device_->IspEnMatrix();
  }
  // Bridge-mode devices read their defect tables when the stream starts.
  bool LoadDefectsAtStart() override { return device_->C2630Mode != 0; }
  void SetLightFrequency(std::uint8_t mode) override { this->PL_SetLightFrquency(mode); }

 private:
  C* device_;
};

template <class C>
class ImplUsb : public BaseImpl, public C, public PlUsb<C> {
 public:
  ImplUsb(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store, const CameraModel* model)
      : BaseImpl(model, std::move(store), usb.config),
        C(usb, model, BaseImpl::Store(), cameraId),
        PlUsb<C>(model, BaseImpl::Store(), static_cast<C*>(this), usb.config) {
    // The device reads the current resolution and pixel format from the control layer.
    C::Owner = &this->PlBase::resolution;
    C::OwnerFormat = &this->PlBase::pixelFormat;
    // A sensor family's device class reaches its control layer (speed, pixel format).
    if constexpr (std::is_base_of_v<FamilyControl, C>) C::BindControl(static_cast<PlBase*>(this));
    BindParts(static_cast<C*>(this), static_cast<PlBase*>(this), true);
    FirstOpen();
  }

  HRESULT StartCamera(std::uint8_t resolution, HRESULT openResult) override {
    if (FAILED(openResult)) return openResult;
    PlBase& control = *this;
    control.InitPipeLineStep1(resolution);
    const auto [width, height] = control.FrameSize();
    return C::ModelStart(
        ModelStartRequest{control.resolution, width, height, control.EffectiveExpoTime(), control.gain.load()});
  }
  void StopCamera() override { C::ModelStop(); }
  void StillCapture(std::uint8_t resolution, int enter, int raw) override {
    C::ModelStill(resolution, enter != 0, raw != 0);
  }
  VondraStillResult* GrabStill(VondraStillResult* result, void* image, void* raw, int isp, int bits,
                               platform::Event* stop, std::uint8_t resolution) override {
    return still_.Snap(*static_cast<PlBase*>(this), result, image, raw, isp, bits, stop, resolution);
  }

 private:
  StillSnap still_;
};

// The factory of a device class: never null; running out of memory propagates.
template <class C>
BaseImpl* MakeUsbCamera(UsbHost& usb, const char16_t* cameraId, std::unique_ptr<Implcfg> store,
                        const CameraModel* model) {
  return new ImplUsb<C>(usb, cameraId, std::move(store), model);
}

}  // namespace vondra
