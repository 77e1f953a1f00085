// Exports that act on a camera named by its id instead of an open handle: device-node
// maintenance, the user-given name stored in the camera, GigE identity data and the
// firmware update.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "api/library.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "device/cusb.h"
#include "gige/gige_backend.h"
#include "platform/utf16.h"
#include "platform/wintypes.h"

namespace vondra {
namespace {

constexpr std::uint32_t kOptionOpenResult = 59;

// The device nodes of a camera id. This build has no device-node manager (the
// disable, enable and parent walk of the system's device tree), which the exports
// report as the missing manager.
HRESULT GetDevInst(const std::u16string& /*cameraId*/, std::vector<std::uint32_t>& /*nodes*/) {
  VONDRA_LOG_ERROR("%s: InitCfgmgr32 failed", "GetDevInst");
  return E_NOTIMPL;
}

// The camera an id names through a search or another back end (serial number, user
// name, GigE, PCIe, GenTL); null for a plain USB id.
BaseImpl* OpenById(const std::u16string& cameraId) {
  const OpenPath usb = [](const std::u16string& id, const std::u16string& params) { return OpenUsb(id, params); };
  return OpenDispatch(cameraId, u"", DeviceIdentityReaders(), usb);
}

// Runs `op` on a camera that opened, closes it and answers op's result; a camera whose
// device did not open answers its open result.
template <class Op>
HRESULT WithOpenedCamera(ICam& camera, Op op) {
  int openResult = 0;
  HRESULT hr = camera.get_Option(kOptionOpenResult, &openResult);
  if (SUCCEEDED(hr)) hr = openResult < 0 ? static_cast<HRESULT>(openResult) : op(camera);
  camera.close();
  return hr;
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

int Vondra_Replug(const vondra_char16* cameraId) {
  VONDRA_API_TRACE("Vondra_Replug", "%ls", cameraId);
  return Guarded(__func__, [&]() -> int {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::u16string id = StripCameraId(cameraId);
    if (id.empty() || IsGigeId(id)) return E_NOTIMPL;
    std::vector<std::uint32_t> nodes;
    return GetDevInst(id, nodes);
  });
}

int DllReplug(const vondra_char16* cameraId) {
  return Guarded(__func__, [&]() -> int { return Vondra_Replug(cameraId); });
}

int Vondra_Enable(const vondra_char16* cameraId, int enable) {
  VONDRA_API_TRACE(__func__, "%ls, %d", cameraId, enable);
  return Guarded(__func__, [&]() -> int {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::u16string id = StripCameraId(cameraId);
    if (id.empty() || IsGigeId(id)) return E_NOTIMPL;
    std::vector<std::uint32_t> nodes;
    return GetDevInst(id, nodes);
  });
}

void DllDumpStack(const vondra_char16* cameraId, vondra_char16** lines) {
  Guarded(__func__, [&] {
    if (!cameraId || !*cameraId || !lines) return;
    std::vector<std::uint32_t> nodes;
    // Without a node nothing is written.
    (void)GetDevInst(StripCameraId(cameraId), nodes);
  });
}

HRESULT Vondra_put_Name(const vondra_char16* cameraId, const char* name) {
  VONDRA_API_TRACE("Vondra_put_Name", "%ls, %s", cameraId, name);
  return Guarded(__func__, [&]() -> HRESULT {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::u16string id = StripCameraId(cameraId);
    if (id.empty()) return E_INVALIDARG;
    if (BaseImpl* camera = OpenById(id)) {
      return WithOpenedCamera(*camera, [name](ICam& c) { return c.set_Name("name", name, 0); });
    }
    if (!name) return E_POINTER;
    if (strnlen(name, kNameBytes) >= kNameBytes) return E_INVALIDARG;
    CUsb device(ProcessLibrary().Host(), nullptr, id.c_str());
    if (const HRESULT hr = device.NewHandle(); FAILED(hr)) return hr;
    return device.WriteName(name);
  });
}

HRESULT DllputName(const vondra_char16* cameraId, const char* name) {
  return Guarded(__func__, [&]() -> HRESULT { return Vondra_put_Name(cameraId, name); });
}

HRESULT Vondra_get_Name(const vondra_char16* cameraId, char* name) {
  return Guarded(__func__, [&]() -> HRESULT {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::u16string id = StripCameraId(cameraId);
    if (id.empty()) return E_INVALIDARG;
    if (!name) return E_POINTER;
    if (BaseImpl* camera = OpenById(id)) {
      return WithOpenedCamera(*camera, [name](ICam& c) { return c.query_Name("name", name, 0); });
    }
    return CUsb::QueryName(ProcessLibrary().Host(), id.c_str(), name);
  });
}

HRESULT DllgetName(const vondra_char16* cameraId, char* name) {
  return Guarded(__func__, [&]() -> HRESULT { return Vondra_get_Name(cameraId, name); });
}

HRESULT DllGigeWriteId(const vondra_char16* cameraId, const char* key, int length, const void* data) {
  VONDRA_API_TRACE(__func__, "%ls, %s, %u, %p", cameraId, key, length, data);
  return Guarded(__func__, [&]() -> HRESULT {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::string id = platform::Utf16ToUtf8(StripCameraId(cameraId));
    return GigeWriteId(id.c_str(), key, length, data);
  });
}

HRESULT DllGigeReadId(const vondra_char16* cameraId, const char* key, int length, void* data) {
  return Guarded(__func__, [&]() -> HRESULT {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::string id = platform::Utf16ToUtf8(StripCameraId(cameraId));
    return GigeReadId(id.c_str(), key, length, data);
  });
}

HRESULT Vondra_Update(const vondra_char16* cameraId, const vondra_char16* packageFile,
                      VondraProgressCallback progress, void* ctx) {
  VONDRA_API_TRACE(__func__, "%ls, %ls, %p, %p", cameraId, packageFile, reinterpret_cast<const void*>(progress), ctx);
  return Guarded(__func__, [&]() -> HRESULT {
    if (!cameraId || !packageFile) return E_POINTER;
    if (!*cameraId || !*packageFile) return E_INVALIDARG;
    if (StripCameraId(cameraId).empty()) return E_INVALIDARG;
    // Firmware packages are not part of this build yet.
    return E_NOTIMPL;
  });
}

}  // extern "C"
