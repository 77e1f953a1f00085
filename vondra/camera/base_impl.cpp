// Construction, destruction, interface queries, close and the event path of the
// camera object. The small operations are in small_ops.cpp, the shared services in
// camera_services.cpp.
#include "camera/base_impl.h"

#include <algorithm>

#include "base/dll_config.h"
#include "base/log.h"
#include "camera/gmcy_convert.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/cam.h"
#include "device/cusb.h"
#include "device/io_usb.h"
#include "models/camera_model.h"

namespace vondra {

namespace {
// A null model counts as having no flags, which makes IsAccessory false but IsUsbModel true.
bool HasAny(const CameraModel* model, std::uint64_t bits) { return model && (model->flags & bits) != 0; }
}  // namespace

// engine_ is given a reference to the object callbacks_ owns, so callbacks_ must stay declared
// before it: members are built in declaration order, whatever the order written here.
BaseImpl::BaseImpl(const CameraModel* model, std::unique_ptr<Implcfg> store, const DllCfg& config)
    : model_(model),
      config_(config),
      store_(std::move(store)),
      callbacks_(std::make_unique<CameraCallbacks>()),
      engine_(*this, *callbacks_) {
  VONDRA_LOG_ERROR("%s", "BaseImpl");
  // The engine gets the model and store now; device and control stay null until the concrete class
  // calls BindParts.
  engine_.Bind(model_, store_.get(), nullptr, nullptr, false);
}

BaseImpl::~BaseImpl() {
  VONDRA_LOG_ERROR("%s", "~BaseImpl");
  store_.reset();
}

void BaseImpl::BindParts(DeviceOps* device, PlBase* control, bool usbTransport) {
  device_ = device;
  usbTransport_ = usbTransport;
  control_ = control;
  // Without a control layer sensor_ stays null, which the self-trigger calls answer with
  // E_UNEXPECTED.
  sensor_ = control != nullptr ? std::make_unique<SensorSettings>(*control) : nullptr;
  eeprom_.Bind(device, usbTransport);
  engine_.Bind(model_, store_.get(), device, control, usbTransport);
}

// The cast also yields null while device_ is null, so callers must test the result.
Cam* BaseImpl::Device() const { return dynamic_cast<Cam*>(device_); }
CUsb* BaseImpl::UsbDevice() const { return dynamic_cast<CUsb*>(device_); }

bool BaseImpl::IsAccessory() const { return HasAny(model_, model_flag::kAccessory); }
bool BaseImpl::IsUsbModel() const { return !HasAny(model_, model_flag::kTransport); }
HRESULT BaseImpl::OpenResult() const { return device_ ? device_->OpenResult() : E_UNEXPECTED; }

// ---- IUnknown ---------------------------------------------------------------------------------

HRESULT BaseImpl::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  // Each interface is a separate base with its own address inside the object, so the pointer must
  // be cast to the very type asked for before it becomes a void pointer. IUnknown is answered with
  // the ICam pointer, so each query for it gives the same address.
  if (iid == IID_IUnknown || iid == IID_ICam) {
    *object = static_cast<ICam*>(this);
  } else if (iid == IID_IStillImage) {
    *object = static_cast<IStillImage*>(this);
  } else if (iid == IID_ISerialNumber) {
    *object = static_cast<ISerialNumber*>(this);
  } else if (iid == IID_IInternal) {
    *object = static_cast<IInternal*>(this);
  } else if (iid == IID_IPreset) {
    *object = static_cast<IPreset*>(this);
  } else if (iid == IID_IVersion) {
    *object = static_cast<IVersion*>(this);
  } else if (iid == IID_IST4) {
    *object = static_cast<IST4*>(this);
  } else if (iid == IID_IUpdate) {
    *object = static_cast<IUpdate*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// The object is not reference counted: it ends only through close.
std::uint32_t BaseImpl::AddRef() { return 2; }
// The constant count never reaches 0, so a caller's Release cannot end the object, and
// QueryInterface has no reference to add.
std::uint32_t BaseImpl::Release() { return 2; }

// Bit 0 of flags selects destruction plus freeing of the memory; without it only the destructor
// runs and the storage remains the caller's to free. Either way the returned address no longer
// names a live object.
void* BaseImpl::Destroy(std::uint32_t flags) {
  if (flags & 1) {
    delete this;
  } else {
    this->~BaseImpl();
  }
  return this;
}

// ---- events -------------------------------------------------------------------------------------

void BaseImpl::EvtCallback(std::uint32_t code, std::uint32_t length, const void* data) {
  // A code with a nonzero top byte is private. It is logged and still passed on to the engine like
  // any other. Failure HRESULTs have bit 31 set, so the lost-device code always enters this
  // branch, and deviceLost_ is set before a handler can see the event.
  if (code & 0xFF000000u) {
    VONDRA_LOG_DEBUG("%s: 0x%x", "PrivateEvent", code);
    // The private code of a device that stopped answering marks the camera lost.
    if (static_cast<HRESULT>(code) == E_DEVICENOTANSWERING) deviceLost_ = true;
  }
  engine_.RaiseEvent(code, length, data);
}

void BaseImpl::OnExposure() {
  EvtCallback(VONDRA_EVENT_EXPOSURE);
  // Function and context are fetched as a pair before the call; a null function means that no
  // callback is stored.
  if (const auto [fn, ctx] = callbacks_->Get(callbacks_->exposure, callbacks_->exposureCtx); fn) fn(ctx);
}

// Raises no camera event, unlike OnWhiteBalance: the values reach only the stored callback.
void BaseImpl::OnStartCallback(int temp, int tint) {
  if (const auto [fn, ctx] = callbacks_->Get(callbacks_->tempTint, callbacks_->tempTintCtx); fn) fn(temp, tint, ctx);
}

void BaseImpl::OnWhiteBalance(const int gains[3]) {
  // The event carries no data; the gains themselves go only to the callback, which gets the
  // caller's own array.
  EvtCallback(VONDRA_EVENT_WBGAIN);
  if (const auto [fn, ctx] = callbacks_->Get(callbacks_->whiteBalance, callbacks_->whiteBalanceCtx); fn) fn(gains, ctx);
}

void BaseImpl::OnChrome() {
  EvtCallback(VONDRA_EVENT_CHROME);
  if (const auto [fn, ctx] = callbacks_->Get(callbacks_->chrome, callbacks_->chromeCtx); fn) fn(ctx);
}

void BaseImpl::OnBlackBalance(const std::uint16_t levels[3]) {
  EvtCallback(VONDRA_EVENT_BLACK);
  if (const auto [fn, ctx] = callbacks_->Get(callbacks_->blackBalance, callbacks_->blackBalanceCtx); fn) {
    // The callback sees a local array that is gone once it returns, so it must copy any levels it
    // wants to keep.
    const unsigned short copy[3] = {levels[0], levels[1], levels[2]};
    fn(copy, ctx);
  }
}

// These three notifications have no callback of their own and exist only as events.
void BaseImpl::OnFfc() { EvtCallback(VONDRA_EVENT_FFC); }
void BaseImpl::OnDfc() { EvtCallback(VONDRA_EVENT_DFC); }
void BaseImpl::OnFpnc() { EvtCallback(VONDRA_EVENT_FPNC); }

// ---- frame conversion ---------------------------------------------------------------------------

bool BaseImpl::ConvertGmcyFrame(std::uint8_t* data, std::size_t bytes, std::uint32_t width, std::uint32_t height,
                                std::uint8_t pixelFormat) {
  if (!HasAny(model_, model_flag::kGmcy8 | model_flag::kGmcy12) || !data) return false;
  // conversionBuffer_ belongs to the camera object, so conversions for one camera share it and
  // must not overlap.
  return ConvertGmcy(std::span<std::uint8_t>(data, bytes), width, height, pixelFormat, conversionBuffer_);
}

// ---- callbacks stored by the small operations -------------------------------------------------

HRESULT BaseImpl::put_ExpoCallback(VondraExposureCallback callback, void* ctx) {
  // Function and context go in together, as OnExposure fetches them together. Storing a null
  // function ends the callback calls.
  callbacks_->Set(callbacks_->exposure, callbacks_->exposureCtx, callback, ctx);
  return S_OK;
}

HRESULT BaseImpl::put_ChromeCallback(VondraChromeCallback callback, void* ctx) {
  callbacks_->Set(callbacks_->chrome, callbacks_->chromeCtx, callback, ctx);
  return S_OK;
}

HRESULT BaseImpl::put_PrivateCallback(VondraRawFrameHook hook, void* ctx) {
  callbacks_->Set(callbacks_->rawHook, callbacks_->rawHookCtx, hook, ctx);
  return S_OK;
}

HRESULT BaseImpl::GetHistogramV2(VondraHistogramCallbackV2 callback, void* ctx) {
  callbacks_->histogramV2 = callback;
  callbacks_->histogramV2Ctx = ctx;
  // The callback is already stored at this point, so it is kept even when there is no control
  // layer to pass it to.
  if (!control_) return S_OK;
  // The lambda takes its pipeline as auto&, so it can be used with more than one pipeline type.
  // Its S_OK is not looked at; the method answers S_OK itself.
  control_->WithPipeline([&](auto& p) {
    PL_SetOutputHistogramCallback(p, callback, ctx);
    return S_OK;
  });
  return S_OK;
}

HRESULT BaseImpl::put_Demosaic(VondraDemosaicCallback callback, void* ctx) {
  // Unlike the histogram callback, the hook is not stored in this object: without a control layer
  // it is dropped, and the answer is still S_OK.
  if (!control_) return S_OK;
  control_->SetDemosaicHook(callback, ctx);
  return S_OK;
}

HRESULT BaseImpl::put_Process(VondraProcessCallback callback, void* ctx) {
  // As in put_Demosaic, the hook lives only in the control layer, so S_OK does not prove that it
  // was installed.
  if (!control_) return S_OK;
  control_->SetFrameHook(callback, ctx);
  return S_OK;
}

}  // namespace vondra
