/*
 * Keeps the single CtiManager of the process. cticam_init builds it from given or discovered
 * producer paths, enumeration asks it for cameras, and cticam_fini destroys it. Readers go through
 * an atomic pointer, while the lock guards changes of the owning one.
 */
#include "gentl/gentl_backend.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "gentl/cti_manager.h"
#include "platform/utf16.h"

namespace vondra {

namespace {
std::atomic<int> g_initCalls{0};
std::mutex g_managerLock;
std::unique_ptr<CtiManager> g_manager;
std::atomic<CtiManager*> g_managerPtr{nullptr};
}  // namespace

CtiManager* CtiManagerInstance() { return g_managerPtr.load(); }

int cticam_init(const char16_t* const* producers, HotPlugCallable onHotPlug) {
  // The count is not reset by cticam_fini, so a later start also answers 1.
  if (g_initCalls.fetch_add(1) != 0) return 1;
  VONDRA_LOG_DEBUG("%s", "cticam_init");
  std::vector<std::filesystem::path> paths;
  if (!producers) {
    CtiFindProducers(paths);
  } else {
    // An empty string ends the list just as the null pointer does.
    for (const char16_t* const* p = producers; *p && **p; ++p) {
      const std::string narrow = platform::Utf16ToUtf8(*p);
      if (!narrow.empty()) paths.emplace_back(narrow);
    }
  }
  if (paths.empty()) return 0;
  std::lock_guard<std::mutex> g(g_managerLock);
  g_manager = std::make_unique<CtiManager>(std::move(paths), std::move(onHotPlug));
  g_managerPtr = g_manager.get();
  return 0;
}

bool CtiStarted() { return g_managerPtr.load() != nullptr; }

void CtiEnumCameras(std::vector<DeviceEntry>& list) {
  if (CtiManager* m = g_managerPtr.load()) m->enumerate(list);
}

void cticam_fini() {
  std::unique_ptr<CtiManager> manager;
  {
    std::lock_guard<std::mutex> g(g_managerLock);
    if (!g_manager) return;
    VONDRA_LOG_DEBUG("%s", "cticam_fini");
    g_managerPtr = nullptr;
    manager = std::move(g_manager);
  }
  // Destroyed outside the lock, so the destructor runs without holding g_managerLock.
  manager.reset();
}

}  // namespace vondra

