// The generic option operations: the codes answered before the switch, the accessory
// codes, and the camera-model switch that hands each code to the table that lists it.
//
// Each table writes the trace line of the codes it answers ("putOption: <words> = <value>",
// debug class), since only the table knows a code's words and the form of its value.
#include <cstdint>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/option_table.h"
#include "config/implcfg.h"
#include "device/device_ops.h"
#include "device/device_caps.h"
#include "device/cam.h"
#include "device/ifilterwheel.h"
#include "models/camera_model.h"
#include "vondra/options.h"

namespace vondra {

namespace {

// Codes without any meaning: refused by both operations before the tables see them.
bool Meaningless(std::uint32_t code) { return code == 3 || code == 38 || code == 60 || code == 89; }

}  // namespace

int BaseImpl::RawMode() const {
  if (!store_ || !store_->rawOn) return 0;
  return store_->raw2 ? -1 : 1;
}

HRESULT BaseImpl::putAccessoryOption(std::uint32_t code, int value) {
  if (IsAccessory()) {
    if ((model_->flags & model_flag::kFilterWheel) == 0) return E_NOTIMPL;
    if (code == VONDRA_OPTION_FILTERWHEEL_SLOT) {
      VONDRA_LOG_DEBUG("%s: slot = %d", "putAccessoryOption", value);
    } else if (code == VONDRA_OPTION_FILTERWHEEL_POSITION) {
      VONDRA_LOG_DEBUG("%s: position = %d", "putAccessoryOption", value);
    } else {
      return E_NOTIMPL;
    }
    // The wheel's operations live on its device object; an object without one has none.
    auto* wheel = dynamic_cast<IFilterWheel*>(Device());
    if (wheel == nullptr) return E_NOTIMPL;
    return code == VONDRA_OPTION_FILTERWHEEL_SLOT ? wheel->SetSlot(value) : wheel->SetPosition(value);
  }
  return putOption(code, value);
}

HRESULT BaseImpl::get_Option(std::uint32_t code, int* value) {
  switch (code) {
    case VONDRA_OPTION_OPEN_RESULT:
      if (!value) return E_POINTER;
      *value = OpenResult();
      return S_OK;
    case VONDRA_OPTION_EEPROM_SIZE:
      return device_ ? device_->GetEEPROMSize() : E_UNEXPECTED;
    case VONDRA_OPTION_UPTIME:
      if (!device_ || (DeviceCaps() & device_cap::kUptime) == 0) return E_NOTIMPL;
      if (!value) return E_POINTER;
      return device_->Get(DeviceSetting::kUptime, reinterpret_cast<std::int32_t*>(value));
    case VONDRA_OPTION_RESERVED_QUERY:
      return E_NOTIMPL;
    default:
      break;
  }
  if (IsAccessory()) {
    if ((model_->flags & model_flag::kFilterWheel) && (code == VONDRA_OPTION_FILTERWHEEL_SLOT || code == VONDRA_OPTION_FILTERWHEEL_POSITION)) {
      if (!value) return E_POINTER;
      auto* wheel = dynamic_cast<IFilterWheel*>(Device());
      if (wheel == nullptr) return E_NOTIMPL;
      if (code == VONDRA_OPTION_FILTERWHEEL_SLOT) {
        *value = wheel->GetSlotCount();
        return S_OK;
      }
      // -1 (moving, or not where it was sent) is a value; anything lower is a failure.
      const HRESULT position = wheel->GetPosition();
      if (position < -1) return position;
      *value = position;
      return S_OK;
    }
    return E_NOTIMPL;
  }
  return getOption(code, value);
}

bool BaseImpl::GatePasses(const OptionGate& gate) const {
  // The device is asked for its capability word only by the gates that test it.
  return gate.Passes(model_->flags, gate.kind == OptionGate::kCapability ? DeviceCaps() : 0);
}

HRESULT BaseImpl::RunPut(const OptionRow& row, std::uint32_t code, int value) {
  if (row.gate.For(true) && !GatePasses(row.gate)) return E_NOTIMPL;
  if (!row.range.Holds(value)) return E_INVALIDARG;
  return row.put(*this, code, value);
}

HRESULT BaseImpl::RunGet(const OptionRow& row, std::uint32_t code, int* value) {
  if (row.gate.For(false) && !GatePasses(row.gate)) return E_NOTIMPL;
  return row.get(*this, code, value);
}

HRESULT BaseImpl::putOption(std::uint32_t code, int value) {
  if (Meaningless(code)) {
    VONDRA_LOG_DEBUG("%s: invalidarg, 0x%08x", "putOption", code);
    return E_INVALIDARG;
  }
  if (code != VONDRA_OPTION_RAW_BLACKLEVEL) {
    if (auto hr = PutStreamOption(code, value)) return *hr;
    if (auto hr = PutDeviceOption(code, value)) return *hr;
  }
  if (auto hr = PutImageOption(code, value)) return *hr;
  VONDRA_LOG_DEBUG("%s: invalidarg, 0x%08x", "putOption", code);
  return E_INVALIDARG;
}

HRESULT BaseImpl::getOption(std::uint32_t code, int* value) {
  if (Meaningless(code)) return E_INVALIDARG;
  if (code != VONDRA_OPTION_RAW_BLACKLEVEL) {
    if (auto hr = GetStreamOption(code, value)) return *hr;
    if (auto hr = GetDeviceOption(code, value)) return *hr;
  }
  if (auto hr = GetImageOption(code, value)) return *hr;
  return E_INVALIDARG;
}

}  // namespace vondra
