/*
 * Turns a camera id into an open camera and closes it again. OpenCamera and OpenCameraByIndex lead
 * to OpenInternal, which splits the id from its parameters, tries OpenDispatch for the prefixed
 * forms and falls back to OpenUsb. A camera that opens is entered in the process library's table,
 * the same table that the export guards and CloseCamera consult. Failure to open is a null pointer
 * all the way up.
 */
#include "api/camera_open.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "api/enumeration.h"
#include "api/gentl_backend.h"
#include "api/gige_backend.h"
#include "api/library.h"
#include "api/pcie_backend.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/model_factories.h"
#include "camera/usb_identity.h"
#include "config/implcfg.h"
#include "device/usb_path.h"
#include "models/model_table.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

constexpr std::u16string_view kSerialPrefix = u"sn:";
constexpr std::u16string_view kNamePrefix = u"name:";
// A serial number or name is compared on at most this many wide characters.
constexpr std::size_t kIdentityUnits = 64;

// substr stops at the end of the text, so a text shorter than `head` compares unequal and does not
// throw.
bool StartsWith(std::u16string_view text, std::u16string_view head) { return text.substr(0, head.size()) == head; }

// The USB search of "sn:" and "name:": the first candidate whose text equals `wanted`.
BaseImpl* SearchUsb(std::u16string_view wanted, bool bySerial, const std::u16string& params,
                    const UsbIdentityReaders& readers, const OpenPath& usbOpen, bool& matched) {
  const auto& read = bySerial ? readers.serialNumber : readers.userName;
  matched = false;
  // An empty reader means that this kind of search is not offered; `matched` stays false.
  if (!read) return nullptr;
  for (const DeviceEntry& candidate : EnumUsbDevices()) {
    const std::u16string id(EntryId(candidate));
    std::string text;
    // A device that cannot be read is passed over, so it does not hide a match further down the
    // list.
    if (FAILED(read(id, text))) continue;
    if (text.size() > 64) text.resize(64);
    // Cuts the text at its first zero byte; a fixed-size field may carry padding after it.
    text.resize(strnlen(text.data(), text.size()));
    std::u16string wide = platform::Utf8ToUtf16(text);
    if (wide.size() > kIdentityUnits) wide.resize(kIdentityUnits);
    if (wide != wanted) continue;
    // Set before the open, so the caller can tell a matching camera that failed to open from no
    // match at all.
    matched = true;
    return usbOpen ? usbOpen(id, params) : nullptr;
  }
  return nullptr;
}

}  // namespace

// Splits an id into the bare camera id and its parameters. "$abc;x=1" gives "abc" and
// kParamsDollar followed by ";x=1"; "abc;x=1" gives "abc" and just ";x=1"; "abc" alone gets
// kParamsPlain. One leading mark is removed at most.
CameraIdParts ParseCameraId(std::u16string_view id) {
  CameraIdParts parts;
  parts.cameraId = std::u16string(id);
  if (!id.empty() && id[0] == u'$') {
    parts.params = kParamsDollar;
    parts.cameraId.erase(0, 1);
  } else if (!id.empty() && id[0] == u'@') {
    parts.params = kParamsAt;
    parts.cameraId.erase(0, 1);
  } else if (id.find(u';') == std::u16string_view::npos) {
    parts.params = kParamsPlain;
  }
  if (const std::size_t semi = parts.cameraId.find(u';'); semi != std::u16string::npos) {
    // The semicolon goes along with the parameters, and the caller's own settings come after the
    // preset ones.
    parts.params += parts.cameraId.substr(semi);
    parts.cameraId.erase(semi);
  }
  return parts;
}

// Drops one leading mark and everything from the first semicolon: "$sn:12;x=1" becomes "sn:12". It
// knows two marks, ! and %, that ParseCameraId leaves in place. Null gives an empty string.
std::u16string StripCameraId(const char16_t* id) {
  if (!id) return {};
  std::u16string_view text(id);
  if (!text.empty() && (text[0] == u'!' || text[0] == u'@' || text[0] == u'$' || text[0] == u'%'))
    text.remove_prefix(1);
  return std::u16string(text.substr(0, text.find(u';')));
}

bool IsGigeId(std::u16string_view cameraId) {
  return StartsWith(cameraId, u"~") || StartsWith(cameraId, u"ip:") || StartsWith(cameraId, u"mac:");
}

UsbIdentityReaders DeviceIdentityReaders() {
  UsbIdentityReaders readers;
  // The library is looked up when the reader is called, so building the readers touches no device.
  readers.serialNumber = [](const std::u16string& id, std::string& text) {
    return ReadUsbSerialNumber(ProcessLibrary().Host(), id, text);
  };
  readers.userName = [](const std::u16string& id, std::string& text) {
    return ReadUsbUserName(ProcessLibrary().Host(), id, text);
  };
  return readers;
}

// Takes two forms of id: a device path, known by its leading backslash, and a kernel driver id.
// Both are reduced to a product id, which selects the model and through it the factory. An id that
// parses as neither gives null.
BaseImpl* OpenUsb(const std::u16string& cameraId, const std::u16string& params) {
  std::uint16_t productId = 0;
  if (!cameraId.empty() && cameraId[0] == u'\\') {
    const auto ids = ParseUsbDevicePath(cameraId);
    if (!ids || !IsCameraVendor(ids->vendorId, ids->productId)) return nullptr;
    productId = ids->productId;
  } else {
    const auto kernelId = ParseKernelDriverId(cameraId);
    if (!kernelId || kernelId->productId == 0) return nullptr;
    productId = kernelId->productId;
  }
  const CameraModel* model = ModelTable().FindByProductId(productId);
  if (!model) return nullptr;
  VONDRA_LOG_DEBUG("%s: %ls, %s", "OpenUsb", model->name, model->classCode ? model->classCode : "");

  // Must come before FactoryOf, which looks up what has been registered.
  EnsureModelFactories();
  const ModelFactory factory = ModelTable().FactoryOf(model);
  if (!factory) {
    VONDRA_LOG_ERROR("%s: no device class for %ls", "OpenUsb", model->name);
    return nullptr;
  }
  BaseImpl* camera = nullptr;
  try {
    Library& library = ProcessLibrary();
    // The settings store is moved into the factory call, so this function no longer owns it
    // afterwards. Only running out of memory is caught; other exceptions go on to the caller.
    auto store = std::make_unique<Implcfg>(model->name, params.c_str(), ImplcfgDefaults::FromLibrary(library.Config(), library.TraceWord(), library.ApplicationName()));
    camera = factory(library.Host(), cameraId.c_str(), std::move(store), model);
  } catch (const std::bad_alloc&) {
    VONDRA_LOG_ERROR("%s: out of memory", "OpenUsb");
    camera = nullptr;
  }
  VONDRA_LOG_DEBUG("%s: h = %p", "OpenUsb", static_cast<void*>(camera));
  return camera;
}

// Chooses the backend by the id's prefix. "sn:" and "name:" do not say how the camera is attached,
// so each backend is asked in turn, USB last.
BaseImpl* OpenDispatch(const std::u16string& cameraId, const std::u16string& params,
                       const UsbIdentityReaders& readers, const OpenPath& usbOpen) {
  if (cameraId.empty()) return nullptr;
  const bool bySerial = StartsWith(cameraId, kSerialPrefix);
  if (bySerial || StartsWith(cameraId, kNamePrefix)) {
    if (BaseImpl* camera = new_gcam(cameraId.c_str(), params.c_str())) return camera;
    if (BaseImpl* camera = new_pcicam(cameraId.c_str(), params.c_str())) return camera;
    const std::u16string_view wanted =
        std::u16string_view(cameraId).substr(bySerial ? kSerialPrefix.size() : kNamePrefix.size());
    bool matched = false;
    BaseImpl* camera = SearchUsb(wanted, bySerial, params, readers, usbOpen, matched);
    // A match ends the search even when `camera` is null.
    if (matched) return camera;
  }
  if (IsGigeId(cameraId)) return new_gcam(cameraId.c_str(), params.c_str());
  if (cameraId[0] == u'|') return new_pcicam(cameraId.c_str(), params.c_str());
  if (cameraId[0] == u'^') return new_cticam(cameraId.c_str(), params.c_str());
  // Null is also the answer for an ordinary USB id; OpenInternal then tries its USB path.
  return nullptr;
}

// The two paths are parameters, so the order of attempts can be run without devices; an empty one
// is skipped. An id with nothing left before its semicolon, such as "$;x=1", reaches neither.
BaseImpl* OpenInternal(const char16_t* id, const OpenPath& dispatch, const OpenPath& usbOpen) {
  const std::u16string_view text = id ? std::u16string_view(id) : std::u16string_view();
  VONDRA_LOG_DEBUG("%s: %ls", "OpenInternal", std::u16string(text).c_str());
  BaseImpl* camera = nullptr;
  if (!text.empty()) {
    const CameraIdParts parts = ParseCameraId(text);
    VONDRA_LOG_DEBUG("%s: camId = %ls, param = %ls", "OpenInternal", parts.cameraId.c_str(), parts.params.c_str());
    if (!parts.cameraId.empty()) {
      if (dispatch) camera = dispatch(parts.cameraId, parts.params);
      if (!camera && usbOpen) camera = usbOpen(parts.cameraId, parts.params);
    }
  }
  if (!camera) VONDRA_LOG_ERROR("%s: h = nullptr", "OpenInternal");
  return camera;
}

BaseImpl* OpenInternal(const char16_t* id) {
  const UsbIdentityReaders readers = DeviceIdentityReaders();
  const OpenPath usb = [](const std::u16string& cameraId, const std::u16string& params) {
    return OpenUsb(cameraId, params);
  };
  // Capturing `readers` and `usb` by reference is sound because `dispatch` is used only until this
  // function returns.
  const OpenPath dispatch = [&](const std::u16string& cameraId, const std::u16string& params) {
    return OpenDispatch(cameraId, params, readers, usb);
  };
  return OpenInternal(id, dispatch, usb);
}

// Opens the first device listed. The prefix is put back in front of its id so that ParseCameraId
// picks the matching preset parameters.
BaseImpl* OpenHelper(char16_t prefix) {
  const std::vector<DeviceEntry> list = EnumAll();
  if (list.empty()) {
    VONDRA_LOG_ERROR("%s: no device found", "OpenHelper");
    return nullptr;
  }
  std::u16string id;
  if (prefix != 0) id.push_back(prefix);
  id += EntryId(list.front());
  return OpenInternal(id.c_str());
}

// Counts in a list made anew at this call, so an index taken from an earlier enumeration may name
// another device once cameras have come or gone.
BaseImpl* OpenByIndex(std::uint32_t index) {
  const std::vector<DeviceEntry> list = EnumAll();
  if (index >= list.size()) return nullptr;
  const std::u16string id(EntryId(list[index]));
  return OpenInternal(id.c_str());
}

namespace {

// A camera must be in the table before its handle is given out; the export guards refuse handles
// that are not there.
ICam* Opened(BaseImpl* camera) {
  if (camera) ProcessLibrary().Cameras().Add(camera);
  return camera;
}

}  // namespace

// Null or empty text means the first camera; a lone "$" or "@" means the first camera with that
// mark's parameters. Anything else is taken as an id.
ICam* OpenCamera(const char16_t* id) {
  if (!id || id[0] == 0) return Opened(OpenHelper(0));
  if ((id[0] == u'$' || id[0] == u'@') && id[1] == 0) return Opened(OpenHelper(id[0]));
  return Opened(OpenInternal(id));
}

ICam* OpenCameraByIndex(std::uint32_t index) { return Opened(OpenByIndex(index)); }

// Null is ignored. The result is not returned, so a refused close shows only in the log. The three
// callbacks supply the camera's side of closing, while the table decides whether the handle is
// open.
void CloseCamera(ICam* camera) {
  if (!camera) return;
  OpenCameras::Closer closer;
  // Closing joins the camera's threads and frees it: never from one of them.
  closer.allowed = [](ICam& c) {
    auto* impl = dynamic_cast<BaseImpl*>(&c);
    // A camera that is not a BaseImpl has no thread check to ask, so it is allowed.
    return !impl || SUCCEEDED(impl->CheckWrongThread());
  };
  closer.begin = [](ICam& c) {
    if (auto* impl = dynamic_cast<BaseImpl*>(&c)) impl->BeginClose();
  };
  closer.finish = [](ICam& c) { c.close(); };
  switch (ProcessLibrary().Cameras().Close(camera, closer)) {
    case OpenCameras::Closing::kClosed: break;
    case OpenCameras::Closing::kNotOpen: VONDRA_LOG_ERROR("%s: not an open camera, %p", "close", static_cast<void*>(camera)); break;
    case OpenCameras::Closing::kFromInside:
      VONDRA_LOG_ERROR("%s: called inside a call on the same camera, ignored", "close");
      break;
    case OpenCameras::Closing::kRefused: VONDRA_LOG_ERROR("%s: called on the camera's own thread, ignored", "close"); break;
  }
}

}  // namespace vondra
