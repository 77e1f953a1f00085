/*
 * Starts, serves and ends the one GenTL manager of the process. cticam_init gathers producer paths
 * from its argument or from a search, adds the simulated producer if asked for, and builds the
 * manager when at least one path results. Enumeration and opening reach it through an atomic
 * pointer and find nothing while that is null. cticam_fini clears the pointer before it destroys
 * the manager.
 */
#include "api/gentl_backend.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "api/library.h"
#include "base/log.h"
#include "gentl/cti_impl.h"
#include "gentl/cti_manager.h"
#include "gentl/sim_producer/sim_gentl_setting.h"
#include "platform/dynlib.h"
#include "platform/utf16.h"

namespace vondra {

namespace {
// Never set back, not even by cticam_fini: a start after the shutdown answers 1 and builds
// nothing.
std::atomic<int> g_initCalls{0};
// Mirrors Hold().manager so that readers need no lock; the holder owns the object.
std::atomic<CtiManager*> g_managerPtr{nullptr};

// The library end (cticam_fini) runs from an exit handler, after ordinary statics may have
// been destroyed: the holder is made once and never destroyed.
struct Holder {
  std::mutex lock;
  std::unique_ptr<CtiManager> manager;
};
Holder& Hold() {
  static Holder* holder = new Holder;
  return *holder;
}
}  // namespace

CtiManager* CtiManagerInstance() { return g_managerPtr.load(); }

std::vector<std::string> CtiAddSimulatedProducer(std::string_view simulate, const std::filesystem::path& libraryFolder,
                                                 std::vector<std::filesystem::path>& paths) {
  sim::SimGentlSetting setting = sim::ReadSimGentlSetting(simulate);
  std::vector<std::string> problems = std::move(setting.errors);
  // Without simulated cameras no path is added, but option errors found while reading still go
  // back to the caller.
  if (setting.cameras == 0) return problems;
  const std::filesystem::path producer = libraryFolder / sim::kSimGentlFolder / sim::kSimGentlFile;
  std::error_code ec;
  // With the error code overload a path that cannot be examined counts as missing instead of
  // throwing.
  if (!std::filesystem::is_regular_file(producer, ec)) {
    std::string message = "the simulated GenTL producer ";
    message.append(producer.string()).append(" is missing: build the target vondra_sim_gentl");
    problems.push_back(std::move(message));
    return problems;
  }
  if (std::find(paths.begin(), paths.end(), producer) == paths.end()) paths.push_back(producer);
  return problems;
}

int cticam_init(const char16_t* const* producers, HotPlugCallable onHotPlug) {
  if (g_initCalls.fetch_add(1) != 0) return 1;
  VONDRA_LOG_DEBUG("%s", "cticam_init");
  std::vector<std::filesystem::path> paths;
  if (!producers) {
    CtiFindProducers(paths);
  } else {
    // A null or an empty text ends the list: {"a", "", "b"} yields only "a".
    for (const char16_t* const* p = producers; *p && **p; ++p) {
      const std::string narrow = platform::Utf16ToUtf8(*p);
      if (!narrow.empty()) paths.emplace_back(narrow);
    }
  }
  if (const char* simulate = std::getenv("VONDRA_SIMULATE")) {
    const std::filesystem::path library = platform::ModulePathOf(reinterpret_cast<const void*>(&cticam_init));
    for (const std::string& problem : CtiAddSimulatedProducer(simulate, library.parent_path(), paths))
      VONDRA_LOG_ERROR("%s: VONDRA_SIMULATE: %s", "cticam_init", problem.c_str());
  }
  // No manager is made, and as the call has been counted, no later call will make one.
  if (paths.empty()) return 0;
  std::lock_guard<std::mutex> g(Hold().lock);
  Hold().manager = std::make_unique<CtiManager>(std::move(paths), std::move(onHotPlug));
  g_managerPtr = Hold().manager.get();
  return 0;
}

bool CtiStarted() { return g_managerPtr.load() != nullptr; }

void CtiEnumCameras(std::vector<DeviceEntry>& list) {
  if (CtiManager* m = g_managerPtr.load()) m->enumerate(list);
}

BaseImpl* new_cticam(const char16_t* id, const char16_t* params) {
  CtiManager* manager = CtiManagerInstance();
  return manager ? OpenCtiCamera(*manager, id, params, ProcessLibrary()) : nullptr;
}

void cticam_fini() {
  std::unique_ptr<CtiManager> manager;
  {
    std::lock_guard<std::mutex> g(Hold().lock);
    if (!Hold().manager) return;
    VONDRA_LOG_DEBUG("%s", "cticam_fini");
    g_managerPtr = nullptr;
    // Only the ownership moves under the lock. The manager is destroyed after the lock is
    // released, so its teardown does not hold up others who need the holder.
    manager = std::move(Hold().manager);
  }
  manager.reset();
}

}  // namespace vondra

