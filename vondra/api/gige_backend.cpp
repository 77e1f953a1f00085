/*
 * Runs the GigE back end of the process: a manager for real and simulated cameras, held in one
 * shared Backend. The first gige_init builds it completely and only then publishes it in the
 * holder. The other functions take a shared pointer from Running(), which keeps the Backend object
 * in memory for the length of their call, and answer with an error, null or nothing when there is
 * none. gige_fini takes the pointer out of the holder and ends the manager before the simulated
 * cameras.
 */
#include "api/gige_backend.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "api/library.h"
#include "base/log.h"
#include "config/simulate_setting.h"
#include "gige/gige_adapters.h"
#include "gige/gige_device.h"
#include "gige/gige_manager.h"
#include "platform/utf16.h"
#include "sim/sim_gige_camera.h"
#include "vondra/vondra.h"

namespace vondra {

namespace {

// The running back end: its simulated cameras (from VONDRA_SIMULATE "gige" entries) and
// its manager. Made by the first gige_init, ended by gige_fini.
struct Backend {
  // Declared before the manager, so that plain destruction, which runs in reverse order, also ends
  // the manager first.
  std::vector<std::unique_ptr<sim::SimGigeCamera>> simulated;
  std::unique_ptr<gige::GMngr> manager;
};

// Counts calls and is never set back, so a gige_init after gige_fini does not start the back end
// again.
std::atomic<int> g_initCalls{0};

// The library end (gige_fini) runs from an exit handler, after ordinary statics may have
// been destroyed: the holder is made once and never destroyed.
struct Holder {
  std::mutex lock;  // guards the pointer (not the manager's own state)
  std::shared_ptr<Backend> backend;
};
Holder& Hold() {
  static Holder* holder = new Holder;
  return *holder;
}

// Copies the pointer under the lock and releases the lock before the caller uses it, so a long
// manager call does not block the holder.
std::shared_ptr<Backend> Running() {
  std::lock_guard<std::mutex> lock(Hold().lock);
  return Hold().backend;
}

// A null id becomes an empty text, so the lookups need no null test.
std::string Narrow(const char16_t* id) { return id ? platform::Utf16ToUtf8(id) : std::string(); }

std::vector<std::unique_ptr<sim::SimGigeCamera>> MakeSimulated() {
  std::vector<std::unique_ptr<sim::SimGigeCamera>> out;
  const char* env = std::getenv("VONDRA_SIMULATE");
  if (!env) return out;
  const sim::SimulateSpec spec = sim::ParseSimulateSpec(env);
  for (const sim::SimulateEntry& e : spec.entries) {
    // Entries of other kinds share the same setting text and are passed over.
    if (e.kind != "gige") continue;
    std::vector<std::string> errors;
    sim::SimGigeOptions o = sim::ParseSimGigeOptions(e.options, &errors);
    for (const std::string& err : errors) VONDRA_LOG_ERROR("%s: %s", "gige_init", err.c_str());
    for (unsigned i = 0; i < e.count; ++i) {
      char serial[16];
      // Numbers run on across entries: counts 2 and 1 give GS0001, GS0002 and GS0003. A camera
      // that is not running is not kept, and the next one takes its number.
      std::snprintf(serial, sizeof serial, "GS%04u", static_cast<unsigned>(out.size() + 1));
      o.serial = serial;
      auto cam = std::make_unique<sim::SimGigeCamera>(o);
      if (cam->Running()) out.push_back(std::move(cam));
    }
  }
  return out;
}

}  // namespace

int gige_init(HotPlugCallable onHotPlug) {
  // The atomic count lets exactly one caller build, even when several threads arrive together. A
  // second caller that comes before the back end is published finds none and gets 1.
  if (g_initCalls.fetch_add(1) == 0) {
    VONDRA_LOG_DEBUG("%s", "gige_init");
    Library& library = ProcessLibrary();
    const DllCfg& config = library.Config();
    auto backend = std::make_shared<Backend>();
    backend->simulated = MakeSimulated();
    std::vector<gige::GigeAdapter> pseudo;
    for (std::size_t i = 0; i < backend->simulated.size(); ++i) {
      const sim::SimGigeCamera& cam = *backend->simulated[i];
      gige::GigeAdapter a;
      a.local = cam.AdapterAddress();
      // The fifth byte is taken from bits 8 to 15 of the camera's address: 0x7F000501 gives 0x05.
      a.mac = {0x02, 0x00, 0x5e, 0x20, static_cast<std::uint8_t>(cam.Address() >> 8), 2};
      a.ifindex = static_cast<std::uint32_t>(1000 + i);
      a.mtu = cam.AdapterMtu();
      a.speed = 10000;
      a.name = a.description = "simulated loopback adapter";
      a.broadcast = cam.Address();
      pseudo.push_back(a);
    }
    const bool wifi = config.supportWifi;
    // Captures copies, since the manager keeps using this source after gige_init has returned.
    // Real adapters are scanned anew on each call; the simulated ones are fixed and follow them.
    auto source = [pseudo, wifi] {
      std::vector<gige::GigeAdapter> all = gige::ScanAdapters(wifi);
      all.insert(all.end(), pseudo.begin(), pseudo.end());
      return all;
    };
    const gige::ChannelSettings settings = gige::ChannelSettings::FromConfig(config, library.TraceWord());
    VONDRA_LOG_DEBUG("%s: resendTrigger = %hu, timeout = %hu, retry = %hu", "ginit", settings.resendTrigger,
                     settings.timeoutMs, settings.retry);
    backend->manager = std::make_unique<gige::GMngr>(source, settings, std::move(onHotPlug));
    // Taken only to publish: building the cameras and the manager happens without the lock, so
    // Running() is not held up and never sees a half-built back end.
    std::lock_guard<std::mutex> lock(Hold().lock);
    Hold().backend = std::move(backend);
    return 0;
  }
  auto backend = Running();
  // A later call can only add a callback, so without a back end or with an empty callable there is
  // nothing to do.
  if (!backend || !onHotPlug) return 1;
  return backend->manager->InstallCallback(std::move(onHotPlug)) ? 0 : 1;
}

bool GigeStarted() { return Running() != nullptr; }

void GigeEnumCameras(std::vector<DeviceEntry>& list) {
  if (auto backend = Running()) backend->manager->EnumCameras(list);
}

HRESULT GigeGetAddress(const char16_t* id, char address[64]) {
  auto backend = Running();
  if (!backend) return E_UNEXPECTED;
  auto cam = backend->manager->Find(Narrow(id));
  if (!cam) return E_INVALIDARG;
  // An array parameter is really a pointer, so the size 64 has to be stated for the span.
  platform::CopyToField(std::span<char>(address, 64), cam->Record().ip);
  return 0;
}

BaseImpl* new_gcam(const char16_t* id, const char16_t* params) {
  auto backend = Running();
  if (!backend) return nullptr;
  Library& library = ProcessLibrary();
  try {
    return gige::NewGigeCamera(*backend->manager, Narrow(id), params, library.Config(), library.TraceWord(),
                               library.ApplicationName());
  } catch (const std::bad_alloc&) {
    VONDRA_LOG_ERROR("%s: out of memory", "new_gcam");
    return nullptr;
  }
}

// Answers the byte count on success, which is positive and so passes a FAILED test. For "mac" and
// length 8, reading gives 6 and writing gives E_INVALIDARG. The length is judged before the
// pointer, so E_POINTER means that key and length were right.
HRESULT CheckGigeIdRequest(const char* key, int length, const void* data, bool writing) {
  int need = 0;
  if (key && std::strcmp(key, "mac") == 0) {
    need = kGigeMacBytes;
  } else if (key && std::strcmp(key, "ip") == 0) {
    need = kGigeIpBytes;
  } else {
    return E_INVALIDARG;
  }
  if (writing ? length != need : length < need) return E_INVALIDARG;
  if (!data) return E_POINTER;
  return need;
}

HRESULT GigeWriteId(const char* id, const char* key, int length, const void* data) {
  const HRESULT hr = CheckGigeIdRequest(key, length, data, true);
  if (FAILED(hr)) return hr;
  auto backend = Running();
  if (!backend) return E_INVALIDARG;
  auto cam = backend->manager->Find(id ? id : "");
  if (!cam) return E_INVALIDARG;
  // The check above has admitted only "mac" and "ip", and no null key, so one comparison settles
  // which it is.
  const bool mac = std::strcmp(key, "mac") == 0;
  return cam->putBlock(mac ? gige::code::kSetMac : gige::code::kSetIpConfig, static_cast<const std::uint8_t*>(data),
                       static_cast<std::size_t>(length), 40);
}

HRESULT GigeReadId(const char* id, const char* key, int length, void* data) {
  const HRESULT hr = CheckGigeIdRequest(key, length, data, false);
  if (FAILED(hr)) return hr;
  auto backend = Running();
  if (!backend) return E_INVALIDARG;
  auto cam = backend->manager->Find(id ? id : "");
  if (!cam) return E_INVALIDARG;
  auto* out = static_cast<std::uint8_t*>(data);
  const gige::CameraRecord& r = cam->Record();
  if (std::strcmp(key, "mac") == 0) {
    // A longer buffer is allowed, but only its first 6 bytes are written.
    std::memcpy(out, r.mac.data(), 6);
    return 6;
  }
  // Clears the whole block first, because a text that is empty or not an IPv4 address is skipped
  // below and its field must read as zeros.
  std::memset(out, 0, kGigeIpBytes);
  out[0] = r.addressMode;
  const std::pair<const std::string*, std::size_t> fields[] = {{&r.ip, 1}, {&r.firstAddress, 17}, {&r.secondAddress, 33}};
  for (auto [text, at] : fields) {
    in_addr a{};
    if (text->empty() || ::inet_pton(AF_INET, text->c_str(), &a) != 1) continue;
    gige::Put32(out + at, ntohl(a.s_addr));
  }
  return kGigeIpBytes;
}

// The pointer is borrowed from the back end and must not be used after gige_fini, which destroys
// the cameras.
sim::SimGigeCamera* GigeSimulatedCamera(std::size_t index) {
  auto backend = Running();
  if (!backend || index >= backend->simulated.size()) return nullptr;
  return backend->simulated[index].get();
}

void gige_fini() {
  std::shared_ptr<Backend> backend;
  {
    std::lock_guard<std::mutex> lock(Hold().lock);
    // Moving leaves the holder empty, so new callers find no back end and a second gige_fini
    // returns early. The teardown below runs without the lock.
    backend = std::move(Hold().backend);
  }
  if (!backend) return;
  VONDRA_LOG_DEBUG("%s", "gige_fini");
  // The manager goes first, while the simulated cameras it may be working with still exist.
  backend->manager.reset();
  backend->simulated.clear();
}

}  // namespace vondra
