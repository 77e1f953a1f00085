// The camera object's self-trigger record and the focus adapter's operation: both are
// gated by a model flag and handed on unchanged to the control layer or the device.
#include <cstring>

#include "camera/base_impl.h"
#include "control/settings/sensor_settings.h"
#include "device/cam.h"
#include "device/iaaf.h"
#include "models/camera_model.h"

namespace vondra {

static_assert(sizeof(VondraSelfTrigger) == kSelfTriggerBytes, "the record crosses the interface as bytes");

HRESULT BaseImpl::put_SelfTrigger(const VondraSelfTrigger* record) {
  if ((model_->flags & model_flag::kSelfTrigger) == 0) return E_NOTIMPL;
  if (record == nullptr) return E_POINTER;
  if (!sensor_) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  std::uint8_t bytes[kSelfTriggerBytes];
  std::memcpy(bytes, record, sizeof bytes);
  return sensor_->SetSelfTrigger(bytes);
}

HRESULT BaseImpl::get_SelfTrigger(VondraSelfTrigger* record) {
  if ((model_->flags & model_flag::kSelfTrigger) == 0) return E_NOTIMPL;
  if (record == nullptr) return E_POINTER;
  if (!sensor_) return E_UNEXPECTED;
  std::memcpy(record, sensor_->SelfTrigger().data(), kSelfTriggerBytes);
  return S_OK;
}

HRESULT BaseImpl::AAF(int action, int value, int* result) {
  if ((model_->flags & model_flag::kFocusAdapter) == 0) return E_NOTIMPL;
  // Only the adapter's device object carries the operation.
  auto* adapter = dynamic_cast<IAaf*>(Device());
  if (adapter == nullptr) return E_NOTIMPL;
  return adapter->Run(action, value, result);
}

}  // namespace vondra
