/*
 * Turns wheel positions into register writes and remembers the last slot commanded. Opening
 * applies a stored slot count if there is a believable one, writes the set-up word and resets the
 * wheel, which also returns the remembered slot to 0. SetPosition and GetPosition both compare
 * against that remembered slot, so it must change together with the hardware.
 */
#include "device/accessories/filter_wheel.h"

#include <cstring>

#include "base/log.h"
#include "device/eeprom_cfg.h"

namespace vondra {

CFilterWheel::CFilterWheel(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : AccessoryDevice(usb, model, store, path, kFilterWheelEndpoint) {
  LegacyClose = 0;
}

HRESULT CFilterWheel::ModelOpen() {
  HRESULT hr = bOpenUSB(true, false);
  if (FAILED(hr)) return OpenState = hr;
  const EepromCfg cfg = LoadEEPROMCfg(*this);
  if (cfg.bytes.size() >= 4 && cfg.version >= 1) {
    std::uint32_t stored = 0;
    // Passing false to SetSlot keeps the count just loaded from being written back to the EEPROM
    // it came from.
    std::memcpy(&stored, cfg.bytes.data(), sizeof stored);
    // Only the wheels that exist are believed.
    if (stored == 5 || stored == 7 || stored == 8) (void)SetSlot(static_cast<std::int32_t>(stored), false);
  }
  if (FAILED(hr = WriteAccessoryReg(wheel_reg::kSetup, kFilterWheelSetup))) return OpenState = hr;
  return OpenState = ResetFilter();
}

HRESULT CFilterWheel::ResetFilter() {
  VONDRA_LOG_DEBUG("%s", "ResetFilter");
  // Slot 0 counts as commanded after a reset, so a SetPosition(0) that follows answers S_FALSE
  // without a move.
  commanded_ = 0;
  (void)WriteAccessoryReg(wheel_reg::kResetPosition, 1);
  return WriteAccessoryReg(wheel_reg::kResetPosition, 1);
}

HRESULT CFilterWheel::SetSlot(std::int32_t count, bool store) {
  VONDRA_LOG_DEBUG("%s: %d", "SetSlot", count);
  slots_ = count;
  commanded_ = 0;
  if (store) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(count);
    const HRESULT hr = SaveEEPROMCfg(*this, kFilterWheelBlockVersion, reinterpret_cast<const std::uint8_t*>(&bytes),
                                     sizeof bytes, kFilterWheelBlockMax);
    // A failed store is only logged; the caller gets the result of the register write.
    if (FAILED(hr)) VONDRA_LOG_ERROR("%s: store, hr = 0x%08x", "SetSlot", static_cast<unsigned>(hr));
  }
  return WriteAccessoryReg(wheel_reg::kSlotCount, static_cast<std::uint16_t>(count));
}

HRESULT CFilterWheel::SetPosition(std::int32_t position) {
  if (position == -1) return ResetFilter();
  // The low byte is the slot and bit 8 the direction: 0x103 means slot 3, direction 1.
  const auto slot = static_cast<std::uint8_t>(position & 0xFF);
  const auto direction = static_cast<std::uint8_t>((position >> 8) & 1);
  VONDRA_LOG_DEBUG("%s: slot = %hhu, dir = %hhu", "SetPosition", slot, direction);
  if (slot >= slots_) return E_INVALIDARG;
  if (slot == commanded_) return S_FALSE;
  HRESULT hr = WriteAccessoryReg(wheel_reg::kDirection, direction);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = WriteAccessoryReg(wheel_reg::kTarget, slot))) return hr;
  // Recorded only after both writes succeed, so a failed command can be repeated instead of being
  // answered with S_FALSE.
  commanded_ = slot;
  return S_OK;
}

HRESULT CFilterWheel::GetPosition() {
  std::uint8_t answer[4] = {0, 0, 0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({1, 0x0C, 0, wheel_reg::kResetPosition}, answer, 4, &got);
  if (FAILED(hr)) return hr;
  if (got < 3 || answer[2] != 8) {
    VONDRA_LOG_ERROR("%s: err, 0x%02hhx", "bReadFPGA", answer[0]);
    return E_FAIL;
  }
  // The high byte arrives first. A value of 0x0300 is slot 3, reported only if slot 3 was the one
  // commanded; otherwise the answer is -1, as while moving.
  const auto value = static_cast<std::uint16_t>((answer[0] << 8) | answer[1]);
  if (value == kFilterWheelMoving) return -1;
  const int slot = value >> 8;
  return slot == commanded_ ? slot : -1;
}

}  // namespace vondra
