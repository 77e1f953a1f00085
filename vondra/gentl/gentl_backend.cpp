#include "gentl/gentl_backend.h"

#include <atomic>

#include "base/log.h"

namespace vondra {

namespace {
std::atomic<int> g_initCalls{0};
}  // namespace

int cticam_init(const char16_t* const* producers, HotPlugCallable onHotPlug) {
  if (g_initCalls.fetch_add(1) != 0) return 1;
  // The back end is not part of this build: no producer can be loaded, so none counts
  // as found and the back end stays stopped.
  (void)producers;
  (void)onHotPlug;
  return 0;
}

bool CtiStarted() { return false; }

void CtiEnumCameras(std::vector<DeviceEntry>& list) { (void)list; }

BaseImpl* new_cticam(const char16_t* id, const char16_t* params) {
  (void)id;
  (void)params;
  return nullptr;
}

void cticam_fini() {
  if (!CtiStarted()) return;
  VONDRA_LOG_DEBUG("%s", "cticam_fini");
}

}  // namespace vondra
