// The camera object's I/O-line requests: checked against the model, the device's
// capabilities and the value table, forwarded to the camera's I/O-line object, and the
// settings that persist kept in the per-camera store under "Io<line>x<type>".
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdio>

#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cusb.h"
#include "device/device_caps.h"
#include "device/io_usb.h"

namespace vondra {

namespace {

struct IoRange {
  bool persist;
  unsigned type;
  std::uint32_t minimum;
  std::uint32_t maximum;
};

constexpr std::array<IoRange, 24> kIoRanges{{
    {true, 4, 0, 1},        {true, 6, 0, 5},        {true, 8, 0, 1},      {true, 10, 0, 3},
    {true, 12, 0, 20000},   {true, 16, 0, 5000000}, {true, 18, 1, 65535}, {true, 20, 0, 2},
    {true, 22, 1, 65535},   {true, 56, 0, 65535},   {false, 58, 0, 1},    {true, 30, 0, 2},
    {true, 32, 0, 5},       {true, 34, 0, 1},       {true, 36, 0, 5000000}, {true, 38, 0, 5000000},
    {true, 40, 0, 7},       {true, 48, 0, 1},       {true, 54, 0, 1},     {true, 50, 0, 16384},
    {true, 52, 0, 16384},   {false, 42, 0, 1},      {false, 46, 0, 1},    {false, 44, 0, 4},
}};

constexpr unsigned kLineIndependent[] = {9, 10, 17, 18, 19, 20, 21, 22, 55, 56, 29, 30, 47, 48, 53, 54, 51, 52};

const IoRange* RangeOf(unsigned type) {
  for (const IoRange& r : kIoRanges)
    if (r.type == type) return &r;
  return nullptr;
}

}  // namespace

CIo* BaseImpl::Io() {
  if (io_) return io_.get();
  // A device class that is its own I/O-line object (GenTL).
  if (auto* own = dynamic_cast<CIo*>(device_)) return own;
  CUsb* usb = UsbDevice();
  // A network device owns its lines too (its I/O settings are camera commands).
  auto* owner = dynamic_cast<IoLineOwner*>(device_);
  if (model_->ioLineCount == 0 && owner == nullptr) return nullptr;
  if (usb == nullptr && owner == nullptr) return nullptr;
  IoRegisterPort port;
  if (usb) {
    port.write = [usb](std::uint16_t reg, std::uint16_t value) { return usb->WriteReg(reg, value); };
    port.read = [usb](std::uint16_t reg, std::uint16_t* value) { return usb->ReadReg(reg, value); };
  }
  // A device class with I/O lines of its own makes the object (the record may count none).
  io_ = owner ? owner->MakeIo(std::move(port)) : std::make_unique<CIoUsb>(std::move(port));
  return io_.get();
}

void BaseImpl::RestoreIoLines() {
  if (!store_ || !store_->hasTree() || model_->ioLineCount == 0) return;
  CIo* io = Io();
  if (io == nullptr) return;
  char key[32];
  std::snprintf(key, sizeof key, "Io%ux%u", 0u, 14u);
  io->SetLineType(static_cast<int>(store_->GetUInt(key, 5, 0, 5)));
  for (unsigned line = 0; line < model_->ioLineCount; ++line) {
    for (const IoRange& r : kIoRanges) {
      if (!r.persist) continue;
      const bool independent =
          std::find(std::begin(kLineIndependent), std::end(kLineIndependent), r.type) != std::end(kLineIndependent);
      if (independent && line != 0) continue;
      std::snprintf(key, sizeof key, "Io%ux%u", line, r.type);
      const std::uint32_t value = store_->GetUInt(key, r.minimum, r.minimum, r.maximum);
      // A kind of setting this device lacks is passed over; the first setting the line
      // refuses ends that line's restoring.
      const HRESULT hr = IoControl(line, r.type, static_cast<int>(value), nullptr);
      if (hr == E_NOTIMPL) continue;
      if (FAILED(hr)) break;
    }
  }
}

HRESULT BaseImpl::IoControl(unsigned line, unsigned type, int input, int* out) {
  static constexpr const char* kTag = "IoControl";
  CIo* io = Io();
  if (io == nullptr) return E_NOTIMPL;
  const std::uint32_t caps = DeviceCaps();
  if (type >= 41 && type <= 46 && !(caps & device_cap::kUart)) return E_NOTIMPL;
  if (type >= 47 && type <= 54 && !(caps & device_cap::kExpoActiveMode)) return E_NOTIMPL;
  const auto* owner = dynamic_cast<const IoLineOwner*>(device_);
  const unsigned lineCount = std::max<unsigned>(model_->ioLineCount, owner ? owner->IoLineCount() : 0u);
  if (line >= lineCount && !(line == 4 && (type == 15 || type == 16))) {
    VONDRA_LOG_ERROR("%s: bad, ioLine = %u", kTag, line);
    return E_INVALIDARG;
  }
  for (unsigned t : kLineIndependent)
    if (t == type) line = 0;
  const IoRange* range = RangeOf(type);
  if (type % 2 == 0) {
    const auto value = static_cast<std::uint32_t>(input);
    if (range && (value < range->minimum || value > range->maximum)) {
      VONDRA_LOG_ERROR("%s: out of range, ioLine = %u, nType = %u, outVal = %d, range = [%d, %d]", kTag, line, type,
                       input, static_cast<int>(range->minimum), static_cast<int>(range->maximum));
      return E_INVALIDARG;
    }
    if (type == 14 && value > 5) {
      VONDRA_LOG_ERROR("%s: bad trigger source, ioLine = %u, nType = %u, outVal = %d", kTag, line, type, input);
      return E_INVALIDARG;
    }
    const std::uint32_t maxTime = control_ ? control_->expoMax : 0;
    if ((type == 16 || type == 36 || type == 38) && value > maxTime) {
      VONDRA_LOG_ERROR("%s: max exposure time, ioLine = %u, nType = %u, outVal = %d > %d", kTag, line, type, input,
                       static_cast<int>(maxTime));
      return E_INVALIDARG;
    }
    VONDRA_LOG_DEBUG("%s: ioLine = %u, nType = %u, outVal = %d", kTag, line, type, input);
  } else if (out == nullptr) {
    return E_POINTER;
  }
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  const HRESULT hr = io->IoControl(line, type, input, out);
  if (SUCCEEDED(hr) && type % 2 == 0 && range && range->persist && store_ && store_->hasTree()) {
    char key[32];
    std::snprintf(key, sizeof key, "Io%ux%u", line, type);
    store_->PutUInt(key, static_cast<std::uint32_t>(input));
  }
  if (type == 67 || type == 69 || type == 71) {
    const char* what = type == 67 ? "external trigger" : type == 69 ? "number after debounce" : "effective number";
    if (SUCCEEDED(hr)) VONDRA_LOG_DEBUG("%s: %s, ioLine = %u, val = %d", kTag, what, line, *out);
    else VONDRA_LOG_DEBUG("%s: %s, ioLine = %u, hr = 0x%08x", kTag, what, line, static_cast<unsigned>(hr));
  }
  return hr;
}

HRESULT BaseImpl::DeviceUart(std::uint8_t* buffer, std::uint32_t length, bool write) {
  // A longer transfer would be cut to its low 16 bits: refused rather than sent short.
  if (length > 0xFFFF) return E_INVALIDARG;
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return write ? cam->WriteUART(buffer, length) : cam->ReadUART(buffer, length);
}

// A camera without I/O lines has its serial port in the device itself (one vendor request
// a transfer, whose length field holds 16 bits); one with I/O lines drives it through a line.
HRESULT BaseImpl::read_UART(std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (model_->ioLineCount == 0) return DeviceUart(buffer, length, false);
  if (!(DeviceCaps() & device_cap::kUart)) return E_NOTIMPL;
  CIo* io = Io();
  if (io == nullptr) return E_NOTIMPL;
  if (length < 2) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  std::uint16_t word = 0;
  const HRESULT hr = io->ReadUART(&word);
  if (SUCCEEDED(hr)) {
    buffer[0] = static_cast<std::uint8_t>(word & 0xFF);
    buffer[1] = static_cast<std::uint8_t>(word >> 8);
  }
  return hr;
}

HRESULT BaseImpl::write_UART(const std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (model_->ioLineCount == 0) return DeviceUart(const_cast<std::uint8_t*>(buffer), length, true);
  if (!(DeviceCaps() & device_cap::kUart)) return E_NOTIMPL;
  CIo* io = Io();
  if (io == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return io->WriteUART(buffer, length);
}

}  // namespace vondra
