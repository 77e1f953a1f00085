// Exports that act on a camera named by its id instead of an open handle: device-node
// maintenance, the user-given name stored in the camera, GigE identity data and the
// firmware update.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "api/export_guard.h"
#include "api/exports_support.h"
#include "api/gige_backend.h"
#include "api/library.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "device/cusb.h"
#include "devnode/device_manager.h"
#include "firmware/flash_update.h"
#include "platform/utf16.h"
#include "platform/wintypes.h"
#include "vondra/options.h"

namespace vondra {
namespace {

// Option that reports how the device open went; a negative value is the failing HRESULT.
constexpr std::uint32_t kOptionOpenResult = 59;

// The camera an id names through a search or another back end (serial number, user
// name, GigE, PCIe, GenTL); null for a plain USB id.
BaseImpl* OpenById(const std::u16string& cameraId) {
  const OpenPath usb = [](const std::u16string& id, const std::u16string& params) { return OpenUsb(id, params); };
  // The parameter list is empty, so no white balance or exposure defaults go along. A null result
  // sends the name exports on to their direct USB path.
  return OpenDispatch(cameraId, u"", DeviceIdentityReaders(), usb);
}

// Runs `op` on a camera that opened, closes it and answers op's result; a camera whose
// device did not open answers its open result.
template <class Op>
HRESULT WithOpenedCamera(ICam& camera, Op op) {
  int openResult = 0;
  HRESULT hr = camera.get_Option(kOptionOpenResult, &openResult);
  // Three outcomes share one result: the option could not be read, the device did not open, or op
  // ran. With an open result of -5, op is skipped and -5 is answered.
  if (SUCCEEDED(hr)) hr = openResult < 0 ? static_cast<HRESULT>(openResult) : op(camera);
  camera.close();
  return hr;
}

// Re-plug's last step: the camera opened for the update and reset.
HRESULT ResetForUpdate(const std::u16string& cameraId) {
  // The id arrives without a parameter list, so this ";" is the first one and starts the list when
  // OpenInternal parses it.
  const std::u16string id = cameraId + u";updatefw";
  BaseImpl* camera = OpenInternal(id.c_str());
  if (!camera) return E_POINTER;
  VONDRA_LOG_DEBUG("%s: device reset", "UsbReplug");
  const HRESULT hr = camera->putAccessoryOption(VONDRA_OPTION_DEVICE_RESET, 1);
  VONDRA_LOG_DEBUG("%s: device reset, hr = 0x%08x", "UsbReplug", static_cast<unsigned>(hr));
  camera->close();
  return hr;
}

// The camera object as the package writer sees it.
class CameraFlashTarget final : public FlashTarget {
 public:
  // Holds a reference only: the camera must stay open for as long as the target is used, and
  // closing it remains the caller's task.
  explicit CameraFlashTarget(BaseImpl& camera) : camera_(camera) {}
  ICam& Camera() override { return camera_; }
  IUpdate& Update() override { return camera_; }
  // A camera without a USB device object runs on another transport.
  bool OnUsb() const override { return camera_.UsbDevice() != nullptr; }
  HRESULT ProgramFpga(std::uint32_t action, std::span<const std::uint8_t> image, VondraProgressCallback progress,
                      void* ctx) override {
    return camera_.ProgramFpga(action, image, progress, ctx);
  }

 private:
  BaseImpl& camera_;
};

// Loads the package, opens the camera for the update, checks its model and hardware
// version and flashes the package. `cameraId` is already stripped of its prefix and list.
HRESULT UpdateFirmware(const std::u16string& cameraId, const std::filesystem::path& packageFile,
                       VondraProgressCallback callback, void* ctx) {
  FirmwarePackage package;
  int readError = 0;
  // The package is read before the camera is opened, so an unusable file leaves the device
  // untouched. A readError of 0 means the failure was not a read error; it gets the same answer
  // without a log line here.
  if (!package.Load(packageFile, &readError)) {
    // A FIFO or device would block, a huge file would cost its size in memory: neither is read.
    if (readError == EFBIG)
      VONDRA_LOG_ERROR("%s: package larger than %zu bytes", "update", kPackageMaximumBytes);
    else if (readError != 0)
      VONDRA_LOG_ERROR("%s: package not read, errno = %d", "update", readError);
    return E_INVALIDARG;
  }
  const std::u16string openId = cameraId + u";updatefw=";
  VONDRA_LOG_DEBUG("%s: %s", "update", platform::Utf16ToUtf8(cameraId).c_str());
  BaseImpl* camera = OpenInternal(openId.c_str());
  if (!camera) return E_INVALIDARG;
  // Closes the camera on every way out below, including an exception. It is declared before the
  // flash target, so the target is gone by the time the camera closes.
  struct Closer {
    BaseImpl* camera;
    ~Closer() { camera->close(); }  // never handed out: no call can be inside
  } closer{camera};

  int openResult = 0;
  // A non-null camera does not prove an open device: a busy one still gives an object and reports
  // its failure only here.
  if (SUCCEEDED(camera->get_Option(kOptionOpenResult, &openResult)) && openResult < 0) {
    VONDRA_LOG_ERROR("%s: hr = 0x%08x", "update", static_cast<unsigned>(openResult));
    return static_cast<HRESULT>(openResult);
  }
  char model[256] = {};
  if (FAILED(camera->get_ModelName(model)) || !MatchPackageModel(model, package)) return E_INVALIDARG;
  // Four zeros mean the package sets no hardware limits, and the version is then not read at all.
  const bool ranged = package.hardwareMin[0] || package.hardwareMin[1] || package.hardwareMax[0] || package.hardwareMax[1];
  if (ranged) {
    char text[64] = {};
    if (FAILED(camera->get_HwVersion(text))) return E_INVALIDARG;
    // Guarantees a terminated text for sscanf, whatever the camera wrote.
    text[sizeof text - 1] = 0;
    unsigned major = 0, minor = 0;
    // Both numbers are required, but text after them is ignored: "1.2.3" reads as 1 and 2.
    if (std::sscanf(text, "%u.%u", &major, &minor) != 2) return E_INVALIDARG;
    const std::array<std::uint32_t, 2> hw{major, minor};
    // Arrays compare major first, then minor, and both limits are included. For a range of 1.5 to
    // 2.0, version 1.10 passes because 10 is above 5 as a number, while 2.1 is refused.
    if (hw < package.hardwareMin || package.hardwareMax < hw) return E_INVALIDARG;
  }
  CameraFlashTarget target(*camera);
  return FlashPackage(target, package, callback, ctx);
}

}  // namespace
}  // namespace vondra

using namespace vondra;

extern "C" {

// Answers the number of device nodes re-plugged, or a negative HRESULT when the work could not
// start.
int Vondra_Replug(const vondra_char16* cameraId) {
  VONDRA_API_TRACE("Vondra_Replug", "%ls", cameraId);
  return Guarded(__func__, [&]() -> int {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::u16string id = StripCameraId(cameraId);
    // The id is empty here when the caller passed only a prefix or only a parameter list. A GigE
    // camera has no USB device node to act on.
    if (id.empty() || IsGigeId(id)) return E_NOTIMPL;
    DeviceManager& devices = ProcessLibrary().Devices();
    std::vector<DevNode> nodes;
    if (const HRESULT hr = GetDevInst(devices, id, nodes); FAILED(hr)) return hr;
    int count = 0;
    for (DevNode node : nodes) {
      const HRESULT hr = UsbReplug(devices, node, id, ResetForUpdate);
      VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "UsbReplug", static_cast<unsigned>(hr));
      // A node that fails is logged and passed over, so 0 means that nodes were found but none
      // could be re-plugged.
      if (SUCCEEDED(hr)) ++count;
    }
    return count;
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
    // Any nonzero value enables, not just 1.
    return UsbEnable(ProcessLibrary().Devices(), id, enable != 0);
  });
}

void DllDumpStack(const vondra_char16* cameraId, vondra_char16** lines) {
  Guarded(__func__, [&] {
    if (!cameraId || !*cameraId || !lines) return;
    DeviceManager& devices = ProcessLibrary().Devices();
    std::vector<DevNode> nodes;
    // Without a node nothing is written.
    if (FAILED(GetDevInst(devices, StripCameraId(cameraId), nodes))) return;
    std::vector<std::u16string> chain;
    DumpDevNode(devices, nodes.front(), chain);
    // Stops at the end of the chain, at the fixed line count or at the first null line pointer, so
    // a caller may pass fewer buffers by ending the array with null. Lines beyond the chain are
    // not cleared.
    for (std::size_t i = 0; i < chain.size() && i < VONDRA_DUMP_STACK_LINES && lines[i]; ++i) {
      // Leaves one unit for the zero; longer text is cut.
      const std::size_t n = std::min<std::size_t>(chain[i].size(), VONDRA_DUMP_STACK_CHARS - 1);
      std::copy_n(chain[i].data(), n, lines[i]);
      lines[i][n] = 0;
    }
  });
}

HRESULT Vondra_put_Name(const vondra_char16* cameraId, const char* name) {
  VONDRA_API_TRACE("Vondra_put_Name", "%ls, %s", cameraId, name);
  return Guarded(__func__, [&]() -> HRESULT {
    if (!cameraId || !*cameraId) return E_INVALIDARG;
    const std::u16string id = StripCameraId(cameraId);
    if (id.empty()) return E_INVALIDARG;
    // Ids that name a camera by search or through another back end are handled here, and the
    // camera object judges the name itself. The null and length checks below apply to plain USB
    // ids only.
    if (BaseImpl* camera = OpenById(id)) {
      return WithOpenedCamera(*camera, [name](ICam& c) { return c.set_Name("name", name, 0); });
    }
    if (!name) return E_POINTER;
    // The scan stops at kNameBytes, so an unterminated text is not read beyond that. The longest
    // accepted name is kNameBytes - 1 bytes, which leaves room for the zero.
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
    // Checked before any open, because both ways below write to this buffer.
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
    // The GigE functions take narrow text, so the id is converted once its prefix and parameters
    // are gone.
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
    // Any parameters the caller gave are dropped here, so the update list added in UpdateFirmware
    // is the only one.
    const std::u16string id = StripCameraId(cameraId);
    if (id.empty()) return E_INVALIDARG;
    return UpdateFirmware(id, std::filesystem::path(platform::Utf16ToUtf8(packageFile)), progress, ctx);
  });
}

}  // extern "C"
