// The flash operations of the camera object. A USB camera reaches its flash chips, its
// firmware store and its FPGA programming port through vendor requests; every other
// camera through the device's flash command, whose high byte names the area.
#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "camera/base_impl.h"
#include "device/cam.h"
#include "device/cusb.h"
#include "device/usb_path.h"
#include "firmware/fpga_image.h"
#include "platform/clock.h"

namespace vondra {

namespace {

// First field of each vendor request: 1 when the bytes come from the camera, 0 when they go to it
// or when there are none.
constexpr std::uint8_t kIn = 1;
constexpr std::uint8_t kOut = 0;
// The area a USB camera's flash requests reach: the chip chosen by the select request.
// The requests carry no area, so any other area is refused rather than written into
// whichever chip happens to be selected.
constexpr std::uint8_t kSelectedChip = 255;
// bFWWrite and bFWRead split their transfers into pieces of this size; the last one may be
// shorter.
constexpr std::uint32_t kFirmwareChunk = 64;
// Sent to RwcFlash as it stands, without FlashCode, so no area is put in the high byte. A
// successful answer is used as a number of milliseconds.
constexpr std::uint32_t kEraseTimeLimitCode = 0x54;
constexpr std::uint32_t kErasePollMs = 100;
// A flash that keeps answering busy (not a time-out) this long has stopped working.
constexpr std::uint32_t kEraseBusyLimitMs = 120000;

// Area 3 with operation 6 gives 0x03000006. The operations used below are 1 for the sector size, 3
// for busy, 4 for read, 5 for write and 6 for erase.
std::uint32_t FlashCode(std::uint8_t area, std::uint32_t operation) {
  return (static_cast<std::uint32_t>(area) << 24) | operation;
}

// The programming port over the bridge's vendor requests.
class UsbFpgaPort final : public FpgaPort {
 public:
  explicit UsbFpgaPort(CUsb& usb) : usb_(usb) {}
  // FlashSelect sends this same request with the chip number as the last field, so Enter(true)
  // puts the same bytes on the bus as FlashSelect(1), and Enter(false) the same as FlashSelect(0).
  HRESULT Enter(bool enter) override { return usb_.VenReq({kOut, 0x35, 0, enter ? std::uint16_t{1} : std::uint16_t{0}}, nullptr, 0); }
  HRESULT Status(std::uint16_t index, std::uint8_t& status) override {
    std::uint32_t got = 0;
    const HRESULT hr = usb_.VenReq({kIn, 0x34, 0, index}, &status, 1, &got);
    // A request that succeeds without delivering the byte counts as a failure, so the caller does
    // not act on a status that was never filled in.
    return FAILED(hr) ? hr : got == 1 ? S_OK : E_FAIL;
  }
  HRESULT ShiftOut(std::span<const std::uint8_t> bytes) override {
    // The request depends on the ids the device has at this moment: a bridge still in its boot
    // loader takes the bytes through another request and address than one running its normal
    // firmware.
    const VendorSetup setup = IsBootLoader(usb_.VendorId, usb_.ProductId) ? VendorSetup{kOut, 0xA0, 0x8000, 0x1000}
                                                                          : VendorSetup{kOut, 0x31, 0, 0};
    return usb_.VenReq(setup, const_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  }
  HRESULT ReadBack(std::span<std::uint8_t> bytes) override {
    std::uint32_t got = 0;
    const HRESULT hr = usb_.VenReq({kIn, 0x32, 0, 1}, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &got);
    // Only a complete read succeeds; a short one would leave the end of the buffer stale.
    return FAILED(hr) ? hr : got == bytes.size() ? S_OK : E_FAIL;
  }

 private:
  CUsb& usb_;
};

}  // namespace

// A null pointer is accepted only with length 0. Argument errors are reported before the open
// check, so a bad area gives E_INVALIDARG even on a closed USB camera.
HRESULT BaseImpl::FlashWrite(std::uint8_t area, const void* data, std::uint32_t length, std::uint32_t offset) {
  if (!data && length) return E_POINTER;
  if (CUsb* usb = UsbDevice()) {
    if (area != kSelectedChip) return E_INVALIDARG;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    // The bridge's memory write: the boot loader's address form or the chip offset.
    return usb->WriteMem(static_cast<const std::uint8_t*>(data), length, offset);
  }
  Cam* cam = Device();
  if (!cam) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->RwcFlash(FlashCode(area, 5), offset, length, static_cast<std::uint8_t*>(const_cast<void*>(data)));
}

// A USB camera answers S_OK when idle and E_PENDING while working; for other cameras the device's
// own answer is returned unchanged.
HRESULT BaseImpl::FlashBusy(std::uint8_t area) {
  if (CUsb* usb = UsbDevice()) {
    if (area != kSelectedChip) return E_INVALIDARG;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    // Starting from a non-zero value means that a request which succeeds without storing a byte
    // reads as busy, not as finished.
    std::uint8_t busy = 0xFF;
    const HRESULT hr = usb->VenReq({kIn, 0x34, 0, 0}, &busy, 1);
    if (FAILED(hr)) return hr;
    return busy ? E_PENDING : S_OK;
  }
  Cam* cam = Device();
  if (!cam) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->RwcFlash(FlashCode(area, 3), 0, 0, nullptr);
}

HRESULT BaseImpl::FlashSelect(std::uint8_t chip) {
  CUsb* usb = UsbDevice();
  if (!usb) return E_NOTIMPL;
  // Only chips 0 and 1 can be selected. The choice decides what later USB reads, writes and erases
  // reach, so it has to come before them.
  if (chip > 1) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return usb->VenReq({kOut, 0x35, 0, chip}, nullptr, 0);
}

HRESULT BaseImpl::FlashResetDevice() {
  Cam* cam = Device();
  if (!cam) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->DeviceReset();
}

HRESULT BaseImpl::FlashReloadFpga() {
  CUsb* usb = UsbDevice();
  if (!usb) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  // The calling thread is held for 30 ms before the request goes out.
  platform::CurrentClock().Sleep(30);
  return usb->VenReq({kOut, 0xFE, 0, 0}, nullptr, 0);
}

HRESULT BaseImpl::FlashRead(std::uint8_t area, void* buffer, std::uint32_t length, std::uint32_t offset) {
  if (!buffer && length) return E_POINTER;
  if (CUsb* usb = UsbDevice()) {
    // The offset travels in a 16-bit request field; a larger one would be cut off and read the
    // wrong place.
    if (area != kSelectedChip || offset > 0xFFFF) return E_INVALIDARG;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    std::uint32_t got = 0;
    const HRESULT hr = usb->VenReq({kIn, 0x32, 0, static_cast<std::uint16_t>(offset)}, static_cast<std::uint8_t*>(buffer),
                                   length, &got);
    // A failed read is reported as such, never as an empty success the caller would compare.
    if (FAILED(hr)) return hr;
    // Success is the number of bytes read, so a caller must test for failure and then compare the
    // count, not test for S_OK. A short read is still a success with a smaller count.
    return got <= length ? static_cast<HRESULT>(got) : E_FAIL;
  }
  Cam* cam = Device();
  if (!cam) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->RwcFlash(FlashCode(area, 4), offset, length, static_cast<std::uint8_t*>(buffer));
}

// The two paths end differently. On a USB camera the call returns once the request is answered,
// and FlashBusy tells when the chip is idle; on other cameras it polls here until the erase is
// over or a limit passes.
HRESULT BaseImpl::FlashErase(std::uint8_t area, std::uint32_t block) {
  if (CUsb* usb = UsbDevice()) {
    if (area != kSelectedChip || block > 0xFF) return E_INVALIDARG;
    if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
    std::uint8_t answer = 0;
    return usb->VenReq({kIn, 0x33, 0, static_cast<std::uint16_t>(block)}, &answer, 1);
  }
  Cam* cam = Device();
  if (!cam) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  HRESULT hr;
  // These two areas are erased with offset and length 0, and the block number is ignored.
  if (area == 255 || area == 3) {
    hr = cam->RwcFlash(FlashCode(area, 6), 0, 0, nullptr);
  } else {
    // The positive answer is the sector size, which turns the block number into an offset: block 3
    // with 4096-byte sectors erases 4096 bytes from offset 12288.
    const HRESULT sector = cam->RwcFlash(FlashCode(area, 1), 0, 0, nullptr);
    if (FAILED(sector)) return sector;
    hr = cam->RwcFlash(FlashCode(area, 6), block * static_cast<std::uint32_t>(sector), static_cast<std::uint32_t>(sector),
                       nullptr);
  }
  if (FAILED(hr)) return hr;
  platform::Clock& clock = platform::CurrentClock();
  const std::uint64_t start = clock.TickCount64();
  std::uint64_t timeoutSince = 0;
  bool inTimeout = false;
  for (;;) {
    const HRESULT limit = cam->RwcFlash(kEraseTimeLimitCode, 0, 0, nullptr);
    const HRESULT busy = cam->RwcFlash(FlashCode(area, 3), 0, 0, nullptr);
    // Only an answer of exactly 0 ends the wait successfully.
    if (busy == 0) return S_OK;
    const std::uint64_t now = clock.TickCount64();
    // Time-outs are measured from the first one seen, against the limit the device reports. Other
    // non-zero answers are measured from the start of the wait, against kEraseBusyLimitMs.
    if (busy == RPC_E_TIMEOUT) {
      if (!inTimeout) {
        inTimeout = true;
        timeoutSince = now;
      } else if (SUCCEEDED(limit) && now - timeoutSince > static_cast<std::uint64_t>(limit)) {
        return RPC_E_TIMEOUT;
      }
    } else if (now - start > kEraseBusyLimitMs) {
      return RPC_E_TIMEOUT;
    }
    clock.Sleep(kErasePollMs);
  }
}

// Returns the length on success. If a chunk fails, the error is returned at once and the chunks
// before it stay written. 100 bytes go out as 64 and then 36.
HRESULT BaseImpl::bFWWrite(std::uint32_t length, const void* data) {
  CUsb* usb = UsbDevice();
  if (!usb) return E_NOTIMPL;
  if (!data && length) return E_POINTER;
  // At the largest length the last chunk starts at 0xFFC0, which still fits.
  if (length > 0x10000) return E_INVALIDARG;  // the chunk offset travels in 16 bits
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  VONDRA_LOG_DEBUG("%s: %u", "bFWWrite", length);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t at = 0; at < length; at += kFirmwareChunk) {
    const std::uint32_t n = std::min(kFirmwareChunk, length - at);
    const HRESULT hr = usb->VenReq({kOut, 0x29, static_cast<std::uint16_t>(at), 0}, const_cast<std::uint8_t*>(bytes + at), n);
    if (FAILED(hr)) return hr;
  }
  return static_cast<HRESULT>(length);
}

HRESULT BaseImpl::bFWRead(std::uint32_t length, void* buffer) {
  CUsb* usb = UsbDevice();
  if (!usb) return E_NOTIMPL;
  if (!buffer && length) return E_POINTER;
  // The length is also the return value; anything larger would turn negative and look like a
  // failure.
  if (length > 0x7FFFFFFF) return E_INVALIDARG;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  VONDRA_LOG_DEBUG("%s: %u", "bFWRead", length);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::uint32_t at = 0; at < length; at += kFirmwareChunk) {
    const std::uint32_t n = std::min(kFirmwareChunk, length - at);
    // The offset is split over two 16-bit fields: 0x12340 travels as 0x2340 and 1.
    const HRESULT hr = usb->VenReq({kIn, 0x28, static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(at >> 16)},
                                   bytes + at, n);
    if (FAILED(hr)) return hr;
  }
  return static_cast<HRESULT>(length);
}

HRESULT BaseImpl::FlashProgramSpi(std::uint32_t action, const void* image, VondraProgressCallback progress, void* ctx) {
  if (!image) return E_POINTER;
  // The caller vouches for the image's own length field; the header is read first.
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  std::uint32_t n = 0;
  // Copying the field avoids an unaligned read, as the image may start at any address. The buffer
  // must hold at least kFpgaHeaderBytes, because the span never gets shorter than that, however
  // small the field is.
  std::memcpy(&n, bytes + kFpgaLengthAt, sizeof n);
  return ProgramFpga(action, std::span<const std::uint8_t>(bytes, std::max<std::size_t>(n, kFpgaHeaderBytes)), progress,
                     ctx);
}

HRESULT BaseImpl::ProgramFpga(std::uint32_t action, std::span<const std::uint8_t> image, VondraProgressCallback progress,
                              void* ctx) {
  CUsb* usb = UsbDevice();
  if (!usb) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  // The port only borrows the USB device and lives for this one run. The run's detailed error code
  // goes to the log; the caller sees just the HRESULT.
  UsbFpgaPort port(*usb);
  const FpgaRunResult run = ProgramFpgaImage(port, action, image, progress, ctx);
  VONDRA_LOG_DEBUG("%s: error = %d", "ProgramFpgaImage", run.error);
  return run.hr;
}

}  // namespace vondra
