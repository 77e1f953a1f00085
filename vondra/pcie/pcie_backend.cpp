#include "pcie/pcie_backend.h"

#include <atomic>

#include "base/log.h"

namespace vondra {

namespace {
std::atomic<int> g_enableCalls{0};
}  // namespace

int PciEnable(HotPlugCallable onHotPlug) {
  if (g_enableCalls.fetch_add(1) != 0) return 1;
  VONDRA_LOG_DEBUG("%s", "pcicam_init");
  // The back end is not part of this build: no manager is created, so nothing is
  // discovered and nothing needs stopping.
  (void)onHotPlug;
  return 0;
}

bool PciStarted() { return false; }

void PciEnumCameras(std::vector<DeviceEntry>& list) { (void)list; }

BaseImpl* new_pcicam(const char16_t* id, const char16_t* params) {
  (void)id;
  (void)params;
  return nullptr;
}

void pcicam_fini() {
  if (!PciStarted()) return;
  VONDRA_LOG_DEBUG("%s", "pcicam_fini");
}

}  // namespace vondra
