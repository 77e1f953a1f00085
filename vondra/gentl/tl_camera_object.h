// The camera object of a camera answered through its GenICam description (a GenTL camera,
// a camera behind a PCIe frame grabber): the library's camera object joined with the
// transport's device class, which fills the object's front buffers and raises its events.
#pragma once

#include <memory>
#include <utility>

#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "config/library_settings.h"

namespace vondra {

// `DeviceClass` derives from TLDevice and has SetFrameHooks (take, release) and StopCamera.
template <class DeviceClass>
class TLCameraObject final : public BaseImpl, public DeviceClass {
 public:
  template <class Camera>
  TLCameraObject(Camera camera, const CameraModel* model, std::unique_ptr<Implcfg> store, const DllCfg& config)
      : BaseImpl(model, std::move(store), config), DeviceClass(std::move(camera), model, BaseImpl::Store(), config) {
    Cam::Owner = &this->PlBase::resolution;
    Cam::OwnerFormat = &this->PlBase::pixelFormat;
    DeviceClass::SetFrameHooks([this](FrontBuffer* f) { return BaseImpl::Stream().get_front(f); },
                          [this](FrontBuffer* f, bool ok) { BaseImpl::Stream().FrontBufferRelease(f, ok); });
    DeviceClass::SetEventHook(
        [this](std::uint32_t c, std::uint32_t n, const void* d) { BaseImpl::EvtCallback(c, n, d); });
    BindParts(static_cast<DeviceClass*>(this), static_cast<PlBase*>(this), false);
  }
  ~TLCameraObject() override { DeviceClass::StopCamera(); }

  HRESULT StartCamera(std::uint8_t resolution, HRESULT openResult) override {
    if (FAILED(openResult)) return openResult;
    PlBase::InitPipeLineStep1(resolution);
    DeviceClass::SetTriggerMode(0);
    return S_OK;
  }
  void StopCamera() override { DeviceClass::StopCamera(); }
};

// A new camera object of `model` over `camera`, opened at once (a failed open stays recorded
// and fails every start); null when memory runs out. `tag` names the caller in the log;
// `library` gives the configuration and the settings store's defaults.
template <class DeviceClass, class Camera>
BaseImpl* NewTLCameraObject(Camera camera, const CameraModel* model, const char16_t* params, const char* tag,
                            const LibrarySettings& library) {
  BaseImpl* object = nullptr;
  try {
    auto store = std::make_unique<Implcfg>(
        model->name, params ? params : u"",
        ImplcfgDefaults::FromLibrary(library.Config(), library.TraceWord(), library.ApplicationName()));
    auto* impl = new TLCameraObject<DeviceClass>(std::move(camera), model, std::move(store), library.Config());
    impl->FirstOpen();
    object = impl;
  } catch (const std::bad_alloc&) {
    VONDRA_LOG_ERROR("%s: out of memory", tag);
  }
  VONDRA_LOG_DEBUG("%s: h = %p", tag, static_cast<void*>(object));
  return object;
}

}  // namespace vondra
