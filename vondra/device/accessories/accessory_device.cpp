/*
 * Gives the accessories a masked register write and a time-limited poll for a chip id, which an
 * open step runs once the USB side is up.
 */
#include "device/accessories/accessory_device.h"

#include "base/log.h"
#include "base/trace.h"
#include "platform/clock.h"

namespace vondra {

AccessoryDevice::AccessoryDevice(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path,
                                 std::uint8_t bulkEndpoint)
    : CUsb(usb, nullptr, bulkEndpoint, model, store, path, kSlotCount, 0) {}

HRESULT AccessoryDevice::WriteAccessoryReg(std::uint16_t reg, std::uint16_t value) {
  // One scrambler word masks both halves of the request. With a word of 0x00FF, register 4 and
  // value 7 go out as 0x00FB and 0x00F8.
  const std::uint16_t w = ScramblerWord();
  return VenCmd(0x0D, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT AccessoryDevice::AwaitChipId(std::uint16_t expected, const std::function<std::uint16_t()>& read) {
  const std::uint32_t start = platform::GetTickCount();
  for (;;) {
    platform::SleepMs(kIdentityPollMs);
    const std::uint16_t chip = read();
    if (chip == expected || (TraceWord() & kTraceSkipChecks) != 0) return S_OK;
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    if (platform::GetTickCount() - start >= kIdentityLimitMs) {
      VONDRA_LOG_ERROR("%s: chipid timeout, chipid = 0x%04hx, id = 0x%04hx", "OpenUSB", chip, expected);
      return kAccessoryIdTimeout;
    }
    VONDRA_LOG_DEBUG("%s: chipid mismatch, chipid = 0x%04hx, id = 0x%04hx", "OpenUSB", chip, expected);
  }
}

}  // namespace vondra
