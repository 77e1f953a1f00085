// CUsb's queries and settings by name, the board thermometer and the set-up of the
// device's image signal processor.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "config/implcfg.h"
#include "device/cusb.h"
#include "device/device_caps.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

namespace {
constexpr std::uint8_t kDirIn = 1;
constexpr std::uint8_t kDirOut = 0;
constexpr std::uint16_t kNotPresent = 0x9999;  // a version or id register without a value
constexpr std::uint32_t kVersionBytes = 16;
}  // namespace

// A failed or short reply gives kNoTemperature, so callers must test for that value before using
// the result as degrees.
float CUsb::ReadTemperature() {
  std::uint8_t b[2] = {0, 0};
  std::uint32_t got = 0;
  if (FAILED(VenReq({kDirIn, 0x28, 0, 0}, b, 2, &got)) || got < 2) return kNoTemperature;
  // An 11-bit two's-complement value in eighths of a degree, left-aligned in two bytes.
  int raw = (b[0] << 3) | (b[1] >> 5);
  // Bit 10 is the sign. Bytes 0x19 0x20 give 201, which is 25.125 degrees; 0xFF 0xE0 give 2047,
  // which becomes -1 and so -0.125.
  if (raw & 0x400) raw -= 0x800;
  return static_cast<float>(raw * 0.125);
}

// Writes the enable state, gamma, Bayer pattern and demosaic method in that order. The first
// failure ends the sequence and leaves the earlier writes in place. Matrix and white balance are
// not touched here; IspEnMatrix and IspEnWB switch them on.
HRESULT CUsb::IspInit(std::uint8_t bayerPattern, std::uint8_t demosaicMethod) {
  bool on = true;
  // Mode 1 forces the processor on and -1 forces it off. With other modes it is off only when
  // rawOn is set without raw2. Without a Config it stays on.
  if (Config) on = Config->ispMode == 1 || (Config->ispMode != -1 && !(Config->rawOn && !Config->raw2));
  if (const HRESULT hr = IspEnable(on); FAILED(hr)) return hr;
  VONDRA_LOG_DEBUG("%s = %s", "IspEnGamma", "true");
  if (const HRESULT hr = WriteReg(0xFA00, 1); FAILED(hr)) return hr;
  VONDRA_LOG_DEBUG("%s = %d", "IspSetBayer", bayerPattern);
  if (const HRESULT hr = WriteReg(0xF400, bayerPattern); FAILED(hr)) return hr;
  VONDRA_LOG_DEBUG("%s = %d", "IspSetDebayer", demosaicMethod);
  return WriteReg(0xF600, demosaicMethod);
}

HRESULT CUsb::IspEnMatrix() {
  VONDRA_LOG_DEBUG("%s = %s", "IspEnMatrix", "true");
  return WriteReg(0xF800, 1);
}

HRESULT CUsb::IspEnWB() {
  VONDRA_LOG_DEBUG("%s = %s", "IspEnWB", "true");
  return WriteReg(0xFC00, 1);
}

// Answers come back in two ways: revision, bootloader and usb32 are the return value itself and
// ignore out, while the other keys fill out. No buffer size is passed, so the caller must know
// what each key needs.
HRESULT CUsb::QueryByName(const char* name, void* out) {
  if (!name) return E_POINTER;
  const std::string_view key(name);
  if (key == "revision") return static_cast<HRESULT>(Revision);
  if (key == "bootloader") return IsBootLoaderDevice() ? 1 : 0;
  if (key == "usb32") return (ModelFlags() & (model_flag::kUsb32 | model_flag::kUsb32Over30)) ? 1 : 0;
  if (key == "name") return ReadName(static_cast<char*>(out));

  if (key == "pid" || key == "vid") {
    if (!out) return E_POINTER;
    const std::uint16_t id = key == "pid" ? ProductId : VendorId;
    // Exactly two bytes are written; memcpy spares the caller any alignment rule.
    std::memcpy(out, &id, sizeof(id));
    return S_OK;
  }
  if (key == "oemid") {
    // Support is tested before the pointer, so an unsupported device answers E_NOTIMPL even for a
    // null out.
    if (!(GetCaps() & device_cap::kOemId)) return E_NOTIMPL;
    if (!out) return E_POINTER;
    std::uint16_t a = 0, b = 0;
    if (const HRESULT hr = VenReadReg(0xF700, &a); FAILED(hr)) return hr;
    if (const HRESULT hr = VenReadReg(0xF500, &b); FAILED(hr)) return hr;
    // Only both halves reading 0x9999 mean there is no id; one such half is kept as a value.
    // Halves 0x0001 and 0x0002 give 0x00010002.
    if (a == kNotPresent && b == kNotPresent) return E_NOTIMPL;
    const std::uint32_t id = (static_cast<std::uint32_t>(a) << 16) | b;
    std::memcpy(out, &id, sizeof(id));
    return S_OK;
  }
  if (key == "mcuversion") {
    if (!(ModelFlags() & (model_flag::kFan | model_flag::kTecOnOff)) || !IsNewProtocol()) return E_NOTIMPL;
    if (!out) return E_POINTER;
    if (const HRESULT hr = WriteReg(0x4F00, 1); FAILED(hr)) return hr;
    platform::SleepMs(1);
    std::uint16_t a = 0, b = 0, c = 0;
    if (const HRESULT hr = VenReadReg(0xFD00, &a); FAILED(hr)) return hr;
    if (const HRESULT hr = VenReadReg(0xFB00, &b); FAILED(hr)) return hr;
    if (const HRESULT hr = VenReadReg(0xF900, &c); FAILED(hr)) return hr;
    if (a == kNotPresent && b == kNotPresent && c == kNotPresent) return E_NOTIMPL;
    char text[32];
    // The low byte comes before the high byte: a = 0x0201 and b = 0x0803 start the text with
    // 1.2.3.2008. The longest result is 22 characters plus the terminator, so 32 bytes are enough.
    std::snprintf(text, sizeof(text), "%d.%d.%d.%04d%02d%02d", a & 0xFF, a >> 8, b & 0xFF, 2000 + (b >> 8), c & 0xFF,
                  c >> 8);
    std::memcpy(out, text, std::strlen(text) + 1);
    return S_OK;
  }
  if (key == "fwversion" || key == "hwversion") {
    if (!out) return E_POINTER;
    char text[kVersionBytes + 1] = {};
    std::uint32_t got = 0;
    const HRESULT hr = VenReq({kDirIn, static_cast<std::uint8_t>(key == "fwversion" ? 0x1E : 0x1F), 0, 0},
                              reinterpret_cast<std::uint8_t*>(text), kVersionBytes, &got);
    if (FAILED(hr)) return hr;
    if (got == 0) return E_FAIL;
    // The caller's buffer holds 16 bytes: the text always ends inside it.
    text[got < kVersionBytes ? got : kVersionBytes - 1] = 0;
    // All 16 bytes are copied however short the reply; those past its end are zero from the
    // initialiser. A full 16-byte reply loses its last character to the terminator.
    std::memcpy(out, text, kVersionBytes);
    return S_OK;
  }
  return E_NOTIMPL;
}

// The value argument is ignored. The bootloader key sends a request without payload, so its data
// may be null.
HRESULT CUsb::PutByName(const char* name, const void* data, std::uint32_t /*value*/) {
  if (!name) return E_POINTER;
  const std::string_view key(name);
  if (key == "name") return WriteName(static_cast<const char*>(data));
  if (key == "bootloader") return VenReq({kDirOut, 0x83, 0, 0}, nullptr, 0);
  return E_NOTIMPL;
}

}  // namespace vondra
