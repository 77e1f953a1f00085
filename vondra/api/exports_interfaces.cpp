// Exports that reach a companion interface of the camera object (still resolutions,
// identity, versions, the ST4 guide port, flashing): a camera without the interface
// answers E_NOTIMPL.
#include <cstdint>

#include "api/camera_export.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "firmware/flash_update.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace vondra {
namespace {

// Fetches a secondary interface from the camera object by its IID and runs one call on it. Each
// export wraps its work in GuardedCamera and, directly or through another export, reaches
// WithCompanion, which turns a failed query into an error code or returns the result of the lambda
// unchanged. The interface type and the IID must be changed together: the query yields an untyped
// pointer that is cast straight to the type, so a mismatched pair would still compile and then
// call through the wrong interface.
template <class I>
I* Companion(ICam& cam, const GUID& iid) {
  void* p = nullptr;
  if (FAILED(cam.QueryInterface(iid, &p))) return nullptr;
  return static_cast<I*>(p);
}

// Calls `op` on the interface, or answers for a null handle or a missing interface.
template <class I, class Op>
HRESULT WithCompanion(HVondra h, const GUID& iid, Op op) {
  // Must come before the query, which dereferences h; the exports below pass the handle on without
  // testing it themselves.
  if (!h) return E_INVALIDARG;
  I* i = Companion<I>(*h, iid);
  // The operation's own HRESULT is returned untouched, so a camera that has the interface can
  // still report its own errors.
  return i ? op(*i) : E_NOTIMPL;
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

HRESULT Vondra_get_StillResolutionNumber(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IStillImage>(h, IID_IStillImage, [](IStillImage& i) { return i.get_StillResolutionNumber(); });
  });
}

HRESULT Vondra_get_StillResolution(HVondra h, unsigned index, int* width, int* height) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IStillImage>(h, IID_IStillImage,
                                      [&](IStillImage& i) { return i.get_StillResolution(index, width, height); });
  });
}

// No length is passed along, so the caller must supply a buffer large enough for whatever the
// camera object writes.
HRESULT Vondra_get_SerialNumber(HVondra h, char* buffer) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<ISerialNumber>(h, IID_ISerialNumber,
                                        [&](ISerialNumber& i) { return i.get_SerialNumber(buffer); });
  });
}

// This and the four exports after it share IVersion, so a camera lacking that one interface
// answers E_NOTIMPL to all five.
HRESULT Vondra_get_FwVersion(HVondra h, char* buffer) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_FwVersion(buffer); });
  });
}

HRESULT Vondra_get_HwVersion(HVondra h, char* buffer) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_HwVersion(buffer); });
  });
}

HRESULT Vondra_get_ProductionDate(HVondra h, char* buffer) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_ProductionDate(buffer); });
  });
}

HRESULT Vondra_get_FpgaVersion(HVondra h, char* buffer) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_FpgaVersion(buffer); });
  });
}

HRESULT Vondra_get_Revision(HVondra h, uint16_t* revision) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IVersion>(h, IID_IVersion, [&](IVersion& i) { return i.get_Revision(revision); });
  });
}

HRESULT Vondra_ST4PlusGuide(HVondra h, unsigned direction, unsigned duration) {
  VONDRA_API_TRACE("Vondra_ST4PlusGuide", "%p, %u, %u", static_cast<void*>(h), direction, duration);
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IST4>(h, IID_IST4, [&](IST4& i) { return i.ST4PlusGuide(direction, duration); });
  });
}

HRESULT HandleST4PlusGuide(HVondra h, unsigned direction, unsigned duration) {
  // Goes through the public export instead of the interface, so these calls also appear in the API
  // trace under that export's name.
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_ST4PlusGuide(h, direction, duration); });
}

HRESULT Vondra_ST4PlusGuideState(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IST4>(h, IID_IST4, [](IST4& i) { return i.ST4PlusGuideState(); });
  });
}

HRESULT HandleST4PlusGuideState(HVondra h) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT { return Vondra_ST4PlusGuideState(h); });
}

HRESULT DllWriteFlashBlock(HVondra h, int noVerify, uint8_t area, const void* data, uint32_t length,
                           uint32_t offset, uint32_t blockSize) {
  return GuardedCamera(__func__, h, [&]() -> HRESULT {
    return WithCompanion<IUpdate>(h, IID_IUpdate, [&](IUpdate& i) {
      // Any nonzero noVerify, including a negative one, becomes true. The block writer receives
      // the interface itself and so issues its own calls on the camera.
      return WriteFlashBlock(i, noVerify != 0, area, data, length, offset, blockSize);
    });
  });
}

}  // extern "C"
