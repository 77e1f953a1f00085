// Exports that reach a companion interface of the camera object (still resolutions,
// identity, versions, the ST4 guide port, flashing): a camera without the interface
// answers E_NOTIMPL.
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/export_guard.h"
#include "api/exports_support.h"
#include "platform/clock.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace vondra {
namespace {

template <class I>
I* Companion(ICam& cam, const GUID& iid) {
  void* p = nullptr;
  if (FAILED(cam.QueryInterface(iid, &p))) return nullptr;
  return static_cast<I*>(p);
}

// Calls `op` on the interface, or answers for a null handle or a missing interface.
template <class I, class Op>
HRESULT WithCompanion(HVondra h, const GUID& iid, Op op) {
  if (!h) return E_INVALIDARG;
  I* i = Companion<I>(*h, iid);
  return i ? op(*i) : E_NOTIMPL;
}

constexpr int kFlashAttempts = 5;
// The largest flash block: USB cameras write 4096 bytes at once, the other transports 1024.
constexpr std::uint32_t kMaxFlashBlockBytes = 4096;
constexpr std::uint32_t kFlashPollMs = 10;
// A flash that reports busy for this long has stopped working.
constexpr std::uint32_t kFlashBusyLimitMs = 30000;

}  // namespace

HRESULT WriteFlashBlock(IUpdate& update, bool noVerify, std::uint8_t area, const void* data, std::uint32_t length,
                        std::uint32_t offset, std::uint32_t blockSize) {
  if (!data) return E_POINTER;
  // Checked before anything is taken: a block larger than any flash writes at once would
  // only cost the host memory (two buffers of its size) and then fail at the device.
  if (blockSize == 0 || blockSize > kMaxFlashBlockBytes || length > blockSize) return E_INVALIDARG;
  // A short block is padded with the erased-flash value, so the bytes behind the data
  // stay as the erase left them.
  std::vector<std::uint8_t> block(blockSize, 0xFF);
  std::memcpy(block.data(), data, length);
  std::vector<std::uint8_t> readBack(noVerify ? 0 : blockSize);
  platform::Clock& clock = platform::CurrentClock();

  for (int attempt = 0; attempt < kFlashAttempts; ++attempt) {
    HRESULT hr = update.FlashWrite(area, block.data(), blockSize, offset);
    if (FAILED(hr)) return hr;
    clock.Sleep(kFlashPollMs);
    for (std::uint32_t waited = 0;; waited += kFlashPollMs) {
      const HRESULT busy = update.FlashBusy(area);
      if (busy == S_OK) break;
      // A failing request is not a busy flash: a device that left the bus ends the write.
      if (FAILED(busy) && busy != E_PENDING) return busy;
      if (waited >= kFlashBusyLimitMs) return RPC_E_TIMEOUT;
      clock.Sleep(kFlashPollMs);
    }
    if (noVerify) return S_OK;
    hr = update.FlashRead(area, readBack.data(), blockSize, offset);
    if (FAILED(hr)) return hr;
    if (std::memcmp(readBack.data(), data, length) == 0) return S_OK;
  }
  return E_DATAERROR;
}

}  // namespace vondra

using namespace vondra;

extern "C" {

HRESULT Vondra_get_StillResolutionNumber(HVondra h) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IStillImage>(h, IID_IStillImage, [](IStillImage& i) { return i.get_StillResolutionNumber(); });
  });
}

HRESULT Vondra_get_StillResolution(HVondra h, unsigned index, int* width, int* height) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IStillImage>(h, IID_IStillImage,
                                      [&](IStillImage& i) { return i.get_StillResolution(index, width, height); });
  });
}

HRESULT Vondra_get_SerialNumber(HVondra h, char* buffer) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<ISerialNumber>(h, IID_ISerialNumber,
                                        [&](ISerialNumber& i) { return i.get_SerialNumber(buffer); });
  });
}

HRESULT Vondra_get_FwVersion(HVondra h, char* buffer) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_FwVersion(buffer); });
  });
}

HRESULT Vondra_get_HwVersion(HVondra h, char* buffer) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_HwVersion(buffer); });
  });
}

HRESULT Vondra_get_ProductionDate(HVondra h, char* buffer) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_ProductionDate(buffer); });
  });
}

HRESULT Vondra_get_FpgaVersion(HVondra h, char* buffer) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_FpgaVersion(buffer); });
  });
}

HRESULT Vondra_get_Revision(HVondra h, uint16_t* revision) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_Revision(revision); });
  });
}

HRESULT Vondra_ST4PlusGuide(HVondra h, unsigned direction, unsigned duration) {
  VONDRA_API_TRACE("Vondra_ST4PlusGuide", "%p, %u, %u", static_cast<void*>(h), direction, duration);
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IST4>(h, IID_IST4, [&](IST4& i) { return i.ST4PlusGuide(direction, duration); });
  });
}

HRESULT HandleST4PlusGuide(HVondra h, unsigned direction, unsigned duration) {
  return Guarded(__func__, [&]() -> HRESULT { return Vondra_ST4PlusGuide(h, direction, duration); });
}

HRESULT Vondra_ST4PlusGuideState(HVondra h) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IST4>(h, IID_IST4, [](IST4& i) { return i.ST4PlusGuideState(); });
  });
}

HRESULT HandleST4PlusGuideState(HVondra h) {
  return Guarded(__func__, [&]() -> HRESULT { return Vondra_ST4PlusGuideState(h); });
}

HRESULT DllWriteFlashBlock(HVondra h, int noVerify, uint8_t area, const void* data, uint32_t length,
                           uint32_t offset, uint32_t blockSize) {
  return Guarded(__func__, [&]() -> HRESULT {
    return WithCompanion<IUpdate>(h, IID_IUpdate, [&](IUpdate& i) {
      return WriteFlashBlock(i, noVerify != 0, area, data, length, offset, blockSize);
    });
  });
}

}  // extern "C"
