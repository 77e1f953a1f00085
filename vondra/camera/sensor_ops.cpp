// The camera object's operations that the sensor settings carry out: fan and cooler,
// the one-shot calibrations and their status switches, and the serial number. Each
// checks what the camera object owns (model flags, started state, the device being
// open) and leaves the rest to the control layer.
#include "base/log.h"
#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "device/device_ops.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

namespace mf = model_flag;

bool HasAny(const CameraModel& m, std::uint64_t bits) { return (m.flags & bits) != 0; }

// Tenths of a degree Celsius at or below absolute zero ask for the model's default.
constexpr double kDefaultTecTarget = -2730.0;

}  // namespace

HRESULT BaseImpl::put_Fan(int speed) {
  if (!HasAny(*model_, mf::kFan)) return E_NOTIMPL;
  if (!sensor_ || !control_) return E_UNEXPECTED;
  std::uint16_t value;
  if (speed & 0x8000) {
    value = model_->fanSpeedDefault;
    VONDRA_LOG_DEBUG("%s: default, %hu", "put_Fan", value);
  } else if (speed < 0 || speed > 0xFFFF) {
    return E_INVALIDARG;  // never truncated into some other speed
  } else {
    value = static_cast<std::uint16_t>(speed);
  }
  if (started_ && value == control_->fanSpeed) return S_FALSE;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return sensor_->SetFan(value);
}

HRESULT BaseImpl::put_Tec(int on) {
  if (!HasAny(*model_, mf::kTecOnOff)) return E_NOTIMPL;
  if (!sensor_ || !control_) return E_UNEXPECTED;
  const bool value = on != 0;
  if (started_ && value == (control_->tecOn != 0)) return S_FALSE;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return sensor_->SetTec(value);
}

HRESULT BaseImpl::put_TECTarget(int target) {
  if (!HasAny(*model_, mf::kTecOnOff)) return E_NOTIMPL;
  if (!sensor_ || !control_) return E_UNEXPECTED;
  if (static_cast<double>(target) <= kDefaultTecTarget) {
    target = model_->tecTargetDefault;
    VONDRA_LOG_DEBUG("%s: default, %d", "put_TECTarget", target);
  }
  if (started_ && target == control_->tecTarget) return S_FALSE;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return sensor_->SetTECTarget(target);
}

HRESULT BaseImpl::FfcOnce() {
  if (!started_ || !sensor_) return E_UNEXPECTED;
  return sensor_->OnceFfc();
}

HRESULT BaseImpl::DfcOnce() {
  if (!started_ || !sensor_) return E_UNEXPECTED;
  return sensor_->OnceDfc();
}

HRESULT BaseImpl::FpncOnce() {
  if (!started_ || !sensor_) return E_UNEXPECTED;
  return sensor_->OnceFpnc();
}

HRESULT BaseImpl::put_FfcStatus(int status) {
  if (IsAccessory()) return E_NOTIMPL;
  if (!sensor_) return E_UNEXPECTED;
  return sensor_->SetFfcStatus(static_cast<std::uint32_t>(status));
}

HRESULT BaseImpl::put_DfcStatus(int status) {
  if (IsAccessory()) return E_NOTIMPL;
  if (!sensor_) return E_UNEXPECTED;
  return sensor_->SetDfcStatus(static_cast<std::uint32_t>(status));
}

HRESULT BaseImpl::put_FpncStatus(int status) {
  if (IsAccessory()) return E_NOTIMPL;
  if (!sensor_) return E_UNEXPECTED;
  return sensor_->SetFpncStatus(static_cast<std::uint32_t>(status));
}

HRESULT BaseImpl::get_SerialNumber(char* buffer) {
  if (buffer == nullptr) return E_POINTER;
  if (!control_) return E_UNEXPECTED;
  return control_->CopySerial(buffer);
}

}  // namespace vondra
