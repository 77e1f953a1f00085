/*
 * Loads GenTL producer libraries, watches their interfaces for cameras and keeps a map of those
 * found, each with its parsed description and model. The manager's thread loads each path into a
 * CtiModule and then scans at intervals; loopiface lists devices, newcam reads a new one's XML
 * through getxml, and a change calls the hot-plug function. A scan number stamped on each camera
 * tells which are still present. Each interface has a semaphore shared by the scan and an open
 * camera, so the device list isn't updated under an open device. mapLock_ guards a producer's
 * cameras, lock_ the manager's producer list.
 */
#include "gentl/cti_manager.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/log.h"
#include "base/worker_guard.h"
#include "models/model_table.h"
#include "platform/clock.h"
#include "platform/regular_file.h"

namespace vondra {

using namespace gentl;

namespace {

constexpr std::uint32_t kScanPeriodMs = 3000;
constexpr std::size_t kIdBufferSize = 1024;
constexpr std::size_t kDeviceIdSize = 256;
constexpr std::size_t kUrlBufferSize = 512;

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
std::string FileNameLower(const std::filesystem::path& p) { return Lower(p.filename().string()); }

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return s.size() >= n && Lower(s.substr(0, n)) == Lower(prefix);
}

// A text as the 64-unit wide field of an enumeration record (63 units and a zero).
void Widen(const std::string& text, char16_t (&out)[64]) {
  std::fill(std::begin(out), std::end(out), u'\0');
  // Bytes are widened one by one with no UTF-8 decoding, and the cast keeps bytes from 0x80 up
  // from being sign-extended. The fill above provides the closing zero.
  for (std::size_t i = 0; i < text.size() && i < 63; ++i) out[i] = static_cast<unsigned char>(text[i]);
}

}  // namespace

// Stops at the first symbol that isn't found and names it in missing. The table is then only
// partly filled, so it may be used as a whole only after a true result.
bool CtiLoadSymbols(CtiEntryPoints& t, const platform::DynamicLibrary& m, std::string* missing) {
// The one name serves as the member, the function type and the exported symbol, so the three can't
// drift apart.
#define VONDRA_CTI_SYMBOL(name)                                   \
  t.name = m.Function<decltype(t.name)>(#name);                   \
  if (!t.name) {                                                  \
    if (missing) *missing = #name;                                \
    return false;                                                 \
  }
  VONDRA_CTI_SYMBOL(GCInitLib)
  VONDRA_CTI_SYMBOL(GCCloseLib)
  VONDRA_CTI_SYMBOL(GCReadPort)
  VONDRA_CTI_SYMBOL(GCWritePort)
  VONDRA_CTI_SYMBOL(GCRegisterEvent)
  VONDRA_CTI_SYMBOL(GCUnregisterEvent)
  VONDRA_CTI_SYMBOL(EventGetData)
  VONDRA_CTI_SYMBOL(TLOpen)
  VONDRA_CTI_SYMBOL(TLClose)
  VONDRA_CTI_SYMBOL(TLGetNumInterfaces)
  VONDRA_CTI_SYMBOL(TLGetInterfaceID)
  VONDRA_CTI_SYMBOL(TLGetInterfaceInfo)
  VONDRA_CTI_SYMBOL(TLOpenInterface)
  VONDRA_CTI_SYMBOL(TLUpdateInterfaceList)
  VONDRA_CTI_SYMBOL(IFClose)
  VONDRA_CTI_SYMBOL(IFGetNumDevices)
  VONDRA_CTI_SYMBOL(IFGetDeviceID)
  VONDRA_CTI_SYMBOL(IFUpdateDeviceList)
  VONDRA_CTI_SYMBOL(IFOpenDevice)
  VONDRA_CTI_SYMBOL(DevGetPort)
  VONDRA_CTI_SYMBOL(DevGetDataStreamID)
  VONDRA_CTI_SYMBOL(DevOpenDataStream)
  VONDRA_CTI_SYMBOL(DevClose)
  VONDRA_CTI_SYMBOL(DSAnnounceBuffer)
  VONDRA_CTI_SYMBOL(DSStartAcquisition)
  VONDRA_CTI_SYMBOL(DSStopAcquisition)
  VONDRA_CTI_SYMBOL(DSClose)
  VONDRA_CTI_SYMBOL(DSQueueBuffer)
  VONDRA_CTI_SYMBOL(GCGetPortURLInfo)
#undef VONDRA_CTI_SYMBOL
  return true;
}

// Codes that aren't negative pass through unchanged, so callers should test the sign and not
// compare with S_OK. Several GenTL errors share one HRESULT, and an unlisted one becomes E_FAIL;
// the original code survives only in the log.
HRESULT GenTLToHResult(GC_ERROR code) {
  if (code >= 0) return code;
  switch (code) {
    case GC_ERR_NOT_INITIALIZED: return E_UNEXPECTED;
    case GC_ERR_NOT_IMPLEMENTED: return E_NOTIMPL;
    case GC_ERR_RESOURCE_IN_USE:
    case GC_ERR_BUSY: return E_DEVICEBUSY;
    case GC_ERR_ACCESS_DENIED: return E_ACCESSDENIED;
    case GC_ERR_INVALID_HANDLE:
    case GC_ERR_INVALID_ID:
    case GC_ERR_INVALID_PARAMETER:
    case GC_ERR_INVALID_BUFFER:
    case GC_ERR_INVALID_ADDRESS:
    case GC_ERR_BUFFER_TOO_SMALL:
    case GC_ERR_INVALID_INDEX:
    case GC_ERR_INVALID_VALUE: return E_INVALIDARG;
    case GC_ERR_NO_DATA:
    case GC_ERR_NOT_AVAILABLE: return E_PENDING;
    case GC_ERR_IO: return E_DEVICENOTANSWERING;
    case GC_ERR_TIMEOUT: return RPC_E_TIMEOUT;
    case GC_ERR_RESOURCE_EXHAUSTED:
    case GC_ERR_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

// Producer 2 and device "cam0" give "^2^cam0". CtiManager::find and CtiCam::DeviceId take this
// form apart again, so all three have to change together.
std::string CtiMakeCameraId(unsigned producerIndex, const std::string& deviceId) {
  return "^" + std::to_string(producerIndex % 256u) + "^" + deviceId;
}

// Appends what it finds in the order of the names, not of the directory. The calls take an error
// code, so a missing or unreadable directory adds nothing instead of throwing.
void CtiProbeDirectory(const std::filesystem::path& directory, std::vector<std::filesystem::path>& list) {
  static const char* const kNames[] = {"MvFGProducerCML.cti", "MvFGProducerCXP.cti", "TLActiveSilicon_FBD02.cti",
                                       "coaxlink.cti",        "cxplink_gentl.cti",   "cameralink_gentl.cti",
                                       "ItkCXPBoardTL.cti"};
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) return;
  for (const char* name : kNames) {
    const std::filesystem::path p = directory / name;
    const bool exists = std::filesystem::exists(p, ec);
    if (ec) return;
    if (exists) list.push_back(p);
  }
}

// The variable "/a:/b;;/c" probes /a, /b and /c in that order; the empty part is skipped.
// Duplicates aren't removed, so a directory listed twice adds its producers twice.
void CtiFindProducers(std::vector<std::filesystem::path>& list) {
  const char* value = std::getenv("GENICAM_GENTL64_PATH");
  if (!value) return;
  // ';' as on Windows, ':' as GenTL uses on Linux.
  std::string part;
  for (const char* p = value;; ++p) {
    // The closing zero counts as a separator, so the last part is probed before the loop ends.
    if (*p == ';' || *p == ':' || *p == '\0') {
      if (!part.empty()) CtiProbeDirectory(part, list);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
}

void CtiWriteClProtocolMap() {
  const char* dir = std::getenv("GENICAM_CLPROTOCOL");
  std::error_code ec;
  if (!dir || !*dir || !std::filesystem::is_directory(dir, ec)) return;
  const std::filesystem::path file = std::filesystem::path(dir) / "CLProtocolMap.txt";
  const bool exists = std::filesystem::exists(file, ec);
  // Only a missing or empty file is written. One that already has content is kept, because the
  // stream below would truncate it.
  if (exists) {
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size != 0) return;  // a size that cannot be read: leave the file alone
  }
  std::ofstream out(file, std::ios::trunc);
  if (out) out << "Active Silicon#PHX001.1.1:GenICam#GenCP_01_00";
}

// ---- the open semaphore ------------------------------------------------------------------------

bool OpenSemaphore::TryTake() {
  // Doesn't wait: a scan passes over an interface in use instead of holding up the others.
  std::lock_guard<std::mutex> g(lock_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

// On true the caller owns one count and must return it with Give. The test and the decrement
// happen under the same lock, so two waiters can't take the same count.
bool OpenSemaphore::TakeFor(std::uint32_t ms) {
  std::unique_lock<std::mutex> g(lock_);
  if (!platform::CurrentClock().WaitFor(g, cv_, ms, [&] { return count_ > 0; })) return false;
  --count_;
  return true;
}

void OpenSemaphore::Give() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ++count_;
  }
  // Called after the lock is released, so the woken thread doesn't run straight into it. One count
  // can satisfy one waiter, hence notify_one.
  cv_.notify_one();
}

int OpenSemaphore::Count() const {
  std::lock_guard<std::mutex> g(lock_);
  return count_;
}

// ---- cameras -----------------------------------------------------------------------------------

CtiCam::CtiCam(CtiModule& producer, CtiInterface* iface, std::string id, std::shared_ptr<TLCamXml> camera,
               std::shared_ptr<TLXml> grabber, const CameraModel* model)
    : CtiCamBase(std::move(id), iface),
      producer(producer),
      model(model),
      cameraXml(std::move(camera)),
      grabberXml(std::move(grabber)) {
  VONDRA_LOG_DEBUG("%s: id = %s", "CtiCam", this->id.c_str());
  // The record is built once here and enumerate copies it from then on, so a later change to the
  // camera doesn't reach the list.
  Widen(this->id, entry.id);
  std::fill(std::begin(entry.displayname), std::end(entry.displayname), u'\0');
  if (model && model->name) {
    // At most 63 units are copied into the zeroed field, which leaves the terminator in place for
    // a longer name.
    for (std::size_t i = 0; i < 63 && model->name[i]; ++i) entry.displayname[i] = model->name[i];
  }
  // Copies of the record carry this pointer, so the model has to outlive the lists handed to
  // callers.
  entry.model = reinterpret_cast<const VondraModel*>(model ? &model->v1 : nullptr);
}

CtiCam::~CtiCam() { VONDRA_LOG_DEBUG("%s: id = %s", "~CtiCam", id.c_str()); }

// Skips the leading '^' and cuts after the next one: "^2^cam0" gives "cam0". A '^' inside the
// device id survives, as only the first separator after the start counts. An id without one is
// returned whole.
std::string CtiCam::DeviceId() const {
  const std::size_t second = id.size() > 1 ? id.find('^', 1) : std::string::npos;
  return second == std::string::npos ? id : id.substr(second + 1);
}

// Puts the camera back to its default link setup, but only if there is a choice of at least two
// entries and both values can be read. An unchanged value isn't written. Failure is logged at
// most, and the caller carries on.
void CtiCam::SetConnectionConfig(PORT_HANDLE port) {
  const TLNode* node = cameraXml->node("ConnectionConfig");
  if (!node || node->enumeration.count() < 2) return;
  const PortReadFn read = producer.ReadPort(port);
  std::uint32_t value = 0, def = 0;
  if (FAILED(TLReadIntegral(read, cameraXml.get(), "ConnectionConfig", &value))) return;
  if (FAILED(TLReadIntegral(read, cameraXml.get(), "ConnectionConfigDefault", &def))) return;
  VONDRA_LOG_DEBUG("%s: val = 0x%08x, default = 0x%08x", "ConnectionConfig", value, def);
  if (value == def) return;
  const HRESULT hr = WriteIntegral(producer.WritePort(port), node, def, 0);
  VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "ConnectionConfig", static_cast<unsigned>(hr));
}

// ---- producers ---------------------------------------------------------------------------------

bool CtiModule::IsActiveSilicon(const std::filesystem::path& p) { return StartsWithNoCase(p.filename().string(), "TLActiveSilicon"); }
bool CtiModule::IsItk(const std::filesystem::path& p) { return StartsWithNoCase(p.filename().string(), "Itk"); }
// The kind of producer is told by file name alone, here by the full name and for IsActiveSilicon
// and IsItk by a prefix, with case ignored. A renamed library therefore loses its special
// handling.
bool CtiModule::IsLinkConfig(const std::filesystem::path& p) {
  const std::string n = FileNameLower(p);
  return n == "cxplink_gentl.cti" || n == "cameralink_gentl.cti";
}
bool CtiModule::IsCoaxlink(const std::filesystem::path& p) { return FileNameLower(p) == "coaxlink.cti"; }

// The flags use this->path because the parameter of the same name has already been moved from.
// They need the path member to be initialised first, so the order of declaration in the class
// matters.
CtiModule::CtiModule(int index, std::filesystem::path path, platform::DynamicLibrary library,
                     const CtiEntryPoints& entry, TL_HANDLE system, std::vector<std::shared_ptr<CtiInterface>> interfaces)
    : index(index),
      path(std::move(path)),
      activeSilicon(IsActiveSilicon(this->path)),
      itk(IsItk(this->path)),
      linkConfig(IsLinkConfig(this->path)),
      coaxlink(IsCoaxlink(this->path)),
      ep(entry),
      system(system),
      interfaces(std::move(interfaces)),
      library_(std::move(library)) {
  VONDRA_LOG_DEBUG("%s", "CtiModule");
  if (activeSilicon) {
    CtiWriteClProtocolMap();
  } else if (linkConfig) {
    // Needs the entry points and open interfaces, both in place by now. this-> is required here
    // too, since the parameter was moved from.
    for (const auto& i : this->interfaces) SetLinkConfig(*i);
  }
}

CtiModule::~CtiModule() {
  VONDRA_LOG_DEBUG("%s", "~CtiModule");
  {
    std::map<std::string, std::shared_ptr<CtiCamBase>> drop;
    {
      std::lock_guard<std::mutex> g(mapLock_);
      // The map is emptied under the lock, but the cameras are destroyed outside it and before
      // their interfaces are closed.
      drop.swap(cameras_);
    }
  }
  // Interfaces, system and library are closed in the reverse order of load. The kinds that
  // IsKeptKind names are left open instead.
  if (!IsKeptKind(path)) {
    for (const auto& i : interfaces) ep.IFClose(i->handle);
    ep.TLClose(system);
    ep.GCCloseLib();
  }
  // The file stays mapped until the process ends: a camera object still open may call into it.
  library_.Leak();
}

PortReadFn CtiModule::ReadPort(PORT_HANDLE port) const {
  // Only the function pointer and the handle are captured, not the module. The result works as
  // long as the port is open and the library is mapped.
  const PGCReadPort fn = ep.GCReadPort;
  return [fn, port](std::uint64_t address, void* buffer, std::uint64_t* length) -> HRESULT {
    // GenTL counts in size_t and the caller in uint64_t, so the length goes through a local
    // variable and comes back as the number of bytes the producer reports.
    std::size_t n = static_cast<std::size_t>(*length);
    const GC_ERROR e = fn(port, address, buffer, &n);
    *length = n;
    if (e < 0) VONDRA_LOG_DEBUG("%s: err = %d", "CtiReadPort", e);
    return GenTLToHResult(e);
  };
}

PortWriteFn CtiModule::WritePort(PORT_HANDLE port) const {
  const PGCWritePort fn = ep.GCWritePort;
  return [fn, port](std::uint64_t address, const void* buffer, std::uint64_t* length) -> HRESULT {
    std::size_t n = static_cast<std::size_t>(*length);
    const GC_ERROR e = fn(port, address, buffer, &n);
    *length = n;
    if (e < 0) VONDRA_LOG_DEBUG("%s: err = %d", "CtiWritePort", e);
    return GenTLToHResult(e);
  };
}

// One pass of mark and sweep. If generation is 4, this pass is 5: cameras found again or on a
// frozen interface are stamped 5, and those still below 5 at the end are erased. Returns true if a
// camera was added or an entry erased.
bool CtiModule::loopiface() {
  const std::uint32_t n = generation.load() + 1;
  bool changed = false;
  bool firstScan = n == 1;
  for (const auto& iface : interfaces) {
    // A Camera Link interface is scanned once; the device list of an interface with an
    // open camera is frozen.
    if (iface->tlType == "CL" && !firstScan) {
      // Stamped without a look at the hardware, so that the sweep below keeps these cameras.
      std::lock_guard<std::mutex> g(mapLock_);
      for (auto& [id, cam] : cameras_)
        if (cam->iface == iface.get()) cam->generation = n;
      continue;
    }
    // Taken for the whole device listing, newcam included, so CtiImpl::Open can't open a device
    // while the list is being updated. Each path from here has to give it back.
    if (!iface->open.TryTake()) {
      std::lock_guard<std::mutex> g(mapLock_);
      for (auto& [id, cam] : cameras_)
        if (cam->iface == iface.get()) cam->generation = n;
      continue;
    }
    GC_ERROR e = ep.IFUpdateDeviceList(iface->handle, nullptr, GENTL_INFINITE);
    std::uint32_t count = 0;
    if (e >= 0) e = ep.IFGetNumDevices(iface->handle, &count);
    if (e < 0) {
      VONDRA_LOG_DEBUG("%s: IFUpdateDeviceList/IFGetNumDevices, err = %d", "loopiface", e);
      iface->open.Give();
      continue;  // this interface's cameras are swept below
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      char id[kDeviceIdSize] = {};
      std::size_t size = sizeof id;
      // A device whose id can't be read isn't stamped, so if it was known before, the sweep
      // removes it.
      if (ep.IFGetDeviceID(iface->handle, i, id, &size) < 0) continue;
      id[sizeof id - 1] = '\0';
      if (newcam(*iface, id, n)) changed = true;
    }
    iface->open.Give();
  }
  // Published only after the cameras are stamped. enumerate compares against it, so raising it at
  // the start would make cameras vanish from the list until the scan reached them.
  generation.exchange(n);
  {
    std::lock_guard<std::mutex> g(mapLock_);
    for (auto it = cameras_.begin(); it != cameras_.end();) {
      if (it->second->generation < n) {
        it = cameras_.erase(it);
        changed = true;
      } else {
        ++it;
      }
    }
  }
  return changed;
}

// Returns true only if a usable camera was added. A known id is just stamped, without opening the
// device, so the costly reading of the description happens once per appearance.
bool CtiModule::newcam(CtiInterface& iface, const std::string& deviceId, std::uint32_t gen) {
  const std::string id = CtiMakeCameraId(static_cast<unsigned>(index), deviceId);
  {
    std::lock_guard<std::mutex> g(mapLock_);
    const auto it = cameras_.find(id);
    if (it != cameras_.end()) {
      it->second->generation = gen;
      return false;
    }
  }
  std::shared_ptr<CtiCam> cam;
  DEV_HANDLE device = nullptr;
  // Read-only access is enough to fetch the description; the exclusive open is left to
  // CtiImpl::Open.
  GC_ERROR e = ep.IFOpenDevice(iface.handle, deviceId.c_str(), DEVICE_ACCESS_READONLY, &device);
  if (e < 0 || !device) {
    VONDRA_LOG_DEBUG("%s: IFOpenDevice, err = %d", "newcam", e);
  } else {
    PORT_HANDLE port = nullptr;
    e = ep.DevGetPort(device, &port);
    if (e < 0 || !port) {
      VONDRA_LOG_DEBUG("%s: DevGetPort, err = %d", "newcam", e);
    } else if (const std::string text = getxml(port); !text.empty()) {
      // The description reads its registers during construction only, so the port may close at the
      // end of this method.
      auto camera = std::make_shared<TLCamXml>(text, ReadPort(port));
      std::shared_ptr<TLXml> grabber;
      if (activeSilicon || itk || linkConfig) {
        // The same call on the device handle instead of the remote port yields the grabber's own
        // description. It is optional here; without it the camera is still listed.
        const std::string local = getxml(device);
        if (!local.empty())
          grabber = std::make_shared<TLXml>(local, linkConfig ? ClGrabberFeatureKinds() : GrabberFeatureKinds());
      }
      if (camera->status >= 0) {
        const bool hdr = std::any_of(camera->rawFormats.begin(), camera->rawFormats.end(),
                                     [](std::uint8_t c) { return c >= 14 && c <= 18; });
        // A null model means that the camera can't be offered, so cam stays empty and the id gets
        // only a placeholder.
        const CameraModel* model = ModelTable().AddRuntimeModel(camera->camModel, hdr);
        if (!model) {
          VONDRA_LOG_ERROR("%s: model table full or model unusable, id = %s", "newcam", id.c_str());
        } else {
          cam = std::make_shared<CtiCam>(*this, &iface, id, camera, grabber, model);
          cam->generation = gen;
          if (!linkConfig) cam->SetConnectionConfig(device);
        }
      } else {
        VONDRA_LOG_ERROR("%s: description refused, hr = 0x%08x, id = %s", "newcam",
                         static_cast<unsigned>(camera->status), id.c_str());
      }
    }
    ep.DevClose(device);
  }
  // The lock is taken again only now, so that enumerate and find don't have to wait for the device
  // reads above.
  std::lock_guard<std::mutex> g(mapLock_);
  if (cam) {
    cameras_[id] = cam;
    return true;
  }
  cameras_[id] = std::make_shared<CtiCamBase>(id, &iface);  // generation 0: swept by this scan
  return false;
}

namespace {
// Tokens of a "local:" URL, split at ':', ';', '?' and '=' (empty tokens kept).
std::vector<std::string> SplitLocal(const std::string& url) {
  // Starts with one empty token, so back() is valid from the first character on, and an empty URL
  // gives one empty token.
  std::vector<std::string> out(1);
  for (char c : url) {
    if (c == ':' || c == ';' || c == '?' || c == '=') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool ParseHex(const std::string& text, std::uint64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but doesn't clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  out = std::strtoull(text.c_str(), &end, 16);
  return errno == 0 && end && *end == '\0';
}

// A "file:" URL as a local path: scheme and query removed, percent escapes decoded.
std::string FilePathOf(std::string url) {
  if (url.rfind("file:///", 0) == 0) url.erase(0, 7);  // keeps the leading '/'
  else url.erase(0, 5);
  // Cut before decoding, so an escaped question mark (%3F) remains part of the file name.
  if (const std::size_t q = url.find('?'); q != std::string::npos) url.resize(q);
  // Repeated while a '%' is left: the first '%' and up to two hexadecimal characters after
  // it become one byte; a value of 0 (or no hexadecimal digit) ends the decoding.
  std::string out;
  std::size_t i = 0;
  while (i < url.size()) {
    if (url[i] != '%') {
      out += url[i++];
      continue;
    }
    // For a '%' at the very end this is an empty string, not an error, because substr accepts a
    // start equal to the size.
    const std::string hex = url.substr(i + 1, 2);
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    if (v == 0) {
      out += url.substr(i);
      break;
    }
    out += static_cast<char>(v);
    // Uses the real length, because fewer than two characters may be left at the end of the URL.
    i += 1 + hex.size();
  }
  return out;
}
}  // namespace

// Fetches a port's description text, from the device's own memory or from a file, unpacking it
// where the name ends in ".zip". An empty result stands for failure, whatever the reason; the
// details are in the debug log only.
std::string CtiModule::getxml(PORT_HANDLE port) {
  std::vector<char> buffer(kUrlBufferSize, '\0');
  std::size_t size = buffer.size();
  INFO_DATATYPE type = INFO_DATATYPE_STRING;
  const GC_ERROR e = ep.GCGetPortURLInfo(port, 0, URL_INFO_URL, &type, buffer.data(), &size);
  if (e < 0) {
    VONDRA_LOG_DEBUG("%s: GCGetPortURLInfo, err = %d", "getxml", e);
    return {};
  }
  // The producer may report more bytes than the buffer holds or leave out the zero, so the length
  // is bounded by both and by the first zero.
  std::string url(buffer.data(), strnlen(buffer.data(), std::min(size, buffer.size())));
  VONDRA_LOG_DEBUG("%s: %s", "getxml", url.c_str());
  std::string text;
  if (StartsWithNoCase(url, "local:")) {
    // "local:cam.zip;F000;3A0" splits into "local", "cam.zip", "F000" and "3A0": name, address and
    // length. Both numbers are hexadecimal, so this reads 928 bytes at 61440. Anything after the
    // fourth token is ignored.
    const std::vector<std::string> tokens = SplitLocal(url);
    if (tokens.size() < 4) return {};
    const std::string& name = tokens[1];
    const bool zip = name.size() >= 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
    std::uint64_t address = 0, length = 0;
    if (!ParseHex(tokens[2], address) || !ParseHex(tokens[3], length)) return {};
    VONDRA_LOG_DEBUG("%s: address = 0x%llx, length = %llu", "getxml", static_cast<unsigned long long>(address),
                     static_cast<unsigned long long>(length));
    // Checked before the allocation, since the length comes from the device.
    if (length == 0 || length > kMaxDescriptionBytes) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    std::size_t got = bytes.size();
    const GC_ERROR r = ep.GCReadPort(port, address, bytes.data(), &got);
    // A short read counts as failure too; a description cut off in the middle isn't passed on.
    if (r < 0 || got != length) {
      VONDRA_LOG_DEBUG("%s: GCReadPort, err = %d, size = %llu", "getxml", r, static_cast<unsigned long long>(got));
      return {};
    }
    if (!zip) text = std::move(bytes);
    else if (!unzip(bytes, text)) return {};
  } else if (url.rfind("file:", 0) == 0) {
    const std::string file = FilePathOf(url);
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".zip") == 0) unzipfile(file, text);
    else readfile(file, text);
  }
  VONDRA_LOG_DEBUG("%s: %u", "getxml", static_cast<unsigned>(text.size()));
  return text;
}

// Selects the "GenCP" entry of the interface's link setting, for "CL" interfaces only. A missing
// feature, one of another kind or a missing entry is logged and leaves the interface as it was;
// the producer stays in use.
void CtiModule::SetLinkConfig(CtiInterface& iface) {
  const std::string text = getxml(iface.handle);
  if (text.empty()) return;
  const TLXml link(text, LinkFeatureKinds());
  if (iface.tlType != "CL") return;
  const TLNode* node = link.node("CLLinkConfiguration");
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteEnum", "CLLinkConfiguration");
    return;
  }
  if (node->kind != TLNodeKind::kEnumeration) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteEnum", "CLLinkConfiguration");
    return;
  }
  const auto& names = node->enumeration.names;
  // names and values are parallel, so the index found here also picks the value.
  const auto it = std::find(names.begin(), names.end(), "GenCP");
  if (it == names.end()) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s, %s", "TLWriteEnum", "CLLinkConfiguration", "GenCP");
    return;
  }
  WriteIntegral(WritePort(iface.handle), node, node->enumeration.values[static_cast<std::size_t>(it - names.begin())], 0);
}

std::shared_ptr<CtiCam> CtiModule::find(const std::string& id) {
  std::lock_guard<std::mutex> g(mapLock_);
  const auto it = cameras_.find(id);
  if (it == cameras_.end()) return nullptr;
  // Null for a placeholder entry, which is a plain CtiCamBase. The shared pointer keeps the camera
  // alive even if a scan erases it from the map afterwards.
  return std::dynamic_pointer_cast<CtiCam>(it->second);
}

// Gives back the interface that CtiImpl::Open took. The semaphore is reached through the map
// entry, which is why loopiface keeps stamping the cameras of a held interface. A camera that fell
// behind the current scan number is dropped here.
void CtiModule::release(const std::string& id) {
  VONDRA_LOG_DEBUG("%s: id = %s", "release", id.c_str());
  std::lock_guard<std::mutex> g(mapLock_);
  const auto it = cameras_.find(id);
  if (it == cameras_.end()) return;
  it->second->iface->open.Give();
  if (it->second->generation < generation.load()) {
    VONDRA_LOG_DEBUG("%s: erase, id = %s", "release", id.c_str());
    cameras_.erase(it);
  }
}

void CtiModule::enumerate(std::vector<DeviceEntry>& list) {
  std::lock_guard<std::mutex> g(mapLock_);
  const std::uint32_t gen = generation.load();
  for (const auto& [id, base] : cameras_) {
    const auto* cam = dynamic_cast<const CtiCam*>(base.get());
    // ">=" and not "==": during a scan some cameras already carry the next number while generation
    // still holds the old one. Placeholders fail the cast and aren't listed.
    if (cam && cam->generation >= gen) list.push_back(cam->entry);
  }
}

std::size_t CtiModule::MapSize() {
  std::lock_guard<std::mutex> g(mapLock_);
  return cameras_.size();
}

// ---- the manager -------------------------------------------------------------------------------

CtiManager::CtiManager(std::vector<std::filesystem::path> paths, HotPlugCallable onHotPlug, bool startThread)
    : onHotPlug_(std::move(onHotPlug)), paths_(std::move(paths)) {
  // Without the thread, the caller has to run init and then scan itself.
  if (startThread) thread_ = std::thread([this] { (void)RunWorker("thread", [this] { thread(); }); });
}

CtiManager::~CtiManager() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> g(lock_);
      // Changed under the lock, so the thread can't miss the notification between testing running_
      // and going to sleep.
      running_ = false;
    }
    cv_.notify_all();
    // The scan has to be over before the producers are taken away, since it works on plain
    // pointers to them.
    thread_.join();
  }
  std::vector<std::unique_ptr<CtiModule>> producers;
  {
    std::lock_guard<std::mutex> g(lock_);
    producers.swap(producers_);
  }
  for (auto& p : producers) {
    // A camera object still open on this producer calls into it until it closes: the
    // producer then stays as it is for the rest of the process.
    if (p->users.load() > 0) {
      VONDRA_LOG_ERROR("%s: %s still has an open camera; it stays loaded", "~CtiManager", p->path.c_str());
      static std::mutex retiredLock;
      // Allocated and not deleted on purpose: a plain static vector would destroy these producers
      // at process exit.
      static auto* retired = new std::vector<std::unique_ptr<CtiModule>>;
      std::lock_guard<std::mutex> g(retiredLock);
      retired->push_back(std::move(p));
    }
  }
  producers.clear();
}

void CtiManager::thread() {
  // Loading happens on this thread, so building the manager doesn't wait for the producers. If
  // none loads, the thread ends and there are no scans.
  init();
  if (producers().empty()) return;
  while (running_) {
    {
      std::unique_lock<std::mutex> g(lock_);
      // The wait comes before the scan, so the first cameras appear about three seconds after
      // loading. A stop wakes it early.
      platform::CurrentClock().WaitFor(g, cv_, kScanPeriodMs, [&] { return !running_.load(); });
    }
    if (!running_) break;
    (void)RunWorker("scan", [this] { scan(); });  // dropped; the next scan looks again
  }
}

void CtiManager::init() {
  // A producer whose load throws is left out as one that fails to load is.
  for (const auto& path : paths_) (void)RunWorker("init", [&] { load(path); });
  // Says that the attempts are over, not that a producer was loaded.
  loaded_ = true;
}

// Brings one producer from file to open interfaces. A failure at one of the steps drops the whole
// producer, and only a complete one with at least one interface enters the list.
void CtiManager::load(const std::filesystem::path& path) {
  // The loader would wait in open() on a pipe named like a producer, and this library's
  // unload with it: only a regular file is loaded.
  {
    int error = 0;
    const int fd = platform::OpenRegularFile(path, error);
    if (fd < 0) {
      VONDRA_LOG_ERROR("GenTL producer %s could not be loaded (%s)", path.c_str(),
                       platform::RegularFileErrorText(error).c_str());
      return;
    }
    ::close(fd);
  }
  platform::DynamicLibrary library(path.string());
  if (!library.IsLoaded()) {
    VONDRA_LOG_DEBUG("%s: load failed, %s, err = %s", "init", path.c_str(), library.Error().c_str());
    VONDRA_LOG_ERROR("GenTL producer %s could not be loaded (%s); check GENICAM_GENTL64_PATH", path.c_str(),
                     library.Error().c_str());
    return;
  }
  VONDRA_LOG_DEBUG("%s: load ok, %s", "init", path.c_str());
  const bool kept = CtiModule::IsKeptKind(path);
  CtiEntryPoints ep;
  std::string missing;
  TL_HANDLE system = nullptr;
  std::vector<std::shared_ptr<CtiInterface>> interfaces;
  bool libInit = false;
  // Undoes just what has been done so far, in reverse order; it captures by reference and so sees
  // the state at the time of the call. Kept kinds aren't closed but stay mapped.
  const auto drop = [&] {
    if (kept) {
      library.Leak();
      return;
    }
    for (const auto& i : interfaces) ep.IFClose(i->handle);
    if (system) ep.TLClose(system);
    if (libInit && ep.GCCloseLib) ep.GCCloseLib();
  };
  if (!CtiLoadSymbols(ep, library, &missing)) {
    VONDRA_LOG_DEBUG("%s: load fun failed", "init");
    VONDRA_LOG_ERROR("GenTL producer %s lacks the entry point %s and is not used", path.c_str(), missing.c_str());
    drop();
    return;
  }
  GC_ERROR e = ep.GCInitLib();
  if (e < 0) {
    VONDRA_LOG_ERROR("%s: GCInitLib, err = %d", "init", e);
    drop();
    return;
  }
  // Set only after success, so drop doesn't close a library that was never initialised.
  libInit = true;
  if ((e = ep.TLOpen(&system)) < 0) {
    // drop tests this handle, so whatever a failed TLOpen left in it must not remain.
    system = nullptr;
    VONDRA_LOG_ERROR("%s: TLOpen, err = %d", "init", e);
    drop();
    return;
  }
  if ((e = ep.TLUpdateInterfaceList(system, nullptr, GENTL_INFINITE)) < 0) {
    VONDRA_LOG_ERROR("%s: TLUpdateInterfaceList, err = %d", "init", e);
    drop();
    return;
  }
  std::uint32_t count = 0;
  if ((e = ep.TLGetNumInterfaces(system, &count)) < 0) {
    VONDRA_LOG_ERROR("%s: TLGetNumInterfaces, err = %d", "init", e);
    drop();
    return;
  }
  // The interface list is read only here; the scans look for new devices but not for new
  // interfaces.
  for (std::uint32_t i = 0; i < count; ++i) {
    char id[kIdBufferSize] = {};
    char type[kIdBufferSize] = {};
    std::size_t size = sizeof id;
    if ((e = ep.TLGetInterfaceID(system, i, id, &size)) < 0) {
      VONDRA_LOG_ERROR("%s: TLGetInterfaceID, err = %d", "init", e);
      drop();
      return;
    }
    id[sizeof id - 1] = '\0';
    INFO_DATATYPE dt = INFO_DATATYPE_STRING;
    // size is both input and output, so it has to be reset before it is used for the second
    // buffer.
    size = sizeof type;
    if ((e = ep.TLGetInterfaceInfo(system, id, INTERFACE_INFO_TLTYPE, &dt, type, &size)) < 0) {
      VONDRA_LOG_ERROR("%s: TLGetInterfaceInfo, err = %d", "init", e);
      drop();
      return;
    }
    type[sizeof type - 1] = '\0';
    IF_HANDLE h = nullptr;
    if ((e = ep.TLOpenInterface(system, id, &h)) < 0) {
      VONDRA_LOG_ERROR("%s: TLOpenInterface, err = %d", "init", e);
      drop();
      return;
    }
    auto iface = std::make_shared<CtiInterface>();
    iface->handle = h;
    iface->id = id;
    iface->tlType = type;
    // Stored as soon as it is open, so that drop closes it if a later interface fails.
    interfaces.push_back(std::move(iface));
  }
  if (interfaces.empty()) {
    drop();
    return;
  }
  VONDRA_LOG_DEBUG("%s: %s, interfaces = %u", "init", path.c_str(), static_cast<unsigned>(interfaces.size()));
  std::lock_guard<std::mutex> g(lock_);
  // The index equals the position in the list, which find relies on. A producer that failed to
  // load uses up no number.
  producers_.push_back(std::make_unique<CtiModule>(static_cast<int>(producers_.size()), path, std::move(library), ep,
                                                   system, std::move(interfaces)));
}

// All producers are scanned even after a change was seen, and the callback runs once for the whole
// pass. No lock of the manager is held then, so the callback may call enumerate.
bool CtiManager::scan() {
  bool changed = false;
  for (CtiModule* m : producers())
    if (m->loopiface()) changed = true;
  if (changed && onHotPlug_) onHotPlug_();
  return changed;
}

// Copies the pointers so that callers can work without the lock. They stay valid until the
// destructor, as the list only grows before that.
std::vector<CtiModule*> CtiManager::producers() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<CtiModule*> out;
  for (const auto& p : producers_) out.push_back(p.get());
  return out;
}

void CtiManager::enumerate(std::vector<DeviceEntry>& list) const {
  for (CtiModule* m : producers()) m->enumerate(list);
}

// "^2^cam0" yields the number "2" and the producer at position 2, which then looks up the whole
// id. Text that isn't a number counts as 0, and that producer simply won't know the id.
std::shared_ptr<CtiCam> CtiManager::find(const std::string& id) const {
  if (id.size() < 2) return nullptr;
  const std::size_t second = id.find('^', 1);
  if (second == std::string::npos) return nullptr;
  // Seven characters at most, so the number can't overflow an int in atoi.
  const std::string number = id.substr(1, std::min<std::size_t>(second - 1, 7));
  const int index = std::atoi(number.c_str());
  const auto list = producers();
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)]->find(id);
}

}  // namespace vondra
