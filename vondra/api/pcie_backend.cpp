#include "api/pcie_backend.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "api/library.h"
#include "base/log.h"
#include "config/simulate_setting.h"
#include "pcie/pci_impl.h"
#include "pcie/pci_manager.h"
#include "sim/sim_pcie_board.h"

namespace vondra {

namespace {

std::atomic<int> g_enableCalls{0};

// No board driver is built for this system yet: without simulated boards the back end
// finds none. A driver for real boards implements pcie::PciDriver (pcie/pci_driver.h).
class NoBoards final : public pcie::PciDriver {
 public:
  std::vector<std::u16string> Boards() override { return {}; }
  std::unique_ptr<pcie::PciFile> Open(const std::u16string&, HRESULT* error) override {
    if (error) *error = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
};

// The boards of the VONDRA_SIMULATE "pcie" entries (one driver; the options of the first
// entry hold for all), or no boards.
std::shared_ptr<pcie::PciDriver> MakeDriver() {
  const char* env = std::getenv("VONDRA_SIMULATE");
  unsigned boards = 0;
  sim::SimPciOptions options;
  bool first = true;
  if (env) {
    for (const sim::SimulateEntry& e : sim::ParseSimulateSpec(env).entries) {
      if (e.kind != "pcie") continue;
      std::vector<std::string> errors;
      const sim::SimPciOptions o = sim::ParseSimPciOptions(e.options, &errors);
      for (const std::string& err : errors) VONDRA_LOG_ERROR("%s: %s", "pcicam_init", err.c_str());
      if (first) options = o;
      first = false;
      boards += e.count;
    }
  }
  if (boards == 0) return std::make_shared<NoBoards>();
  return std::make_shared<sim::SimPciDriver>(boards, options);
}

// The library end runs from an exit handler, after ordinary statics may be gone: the holder
// is made once and never destroyed.
struct Holder {
  std::mutex lock;
  std::shared_ptr<pcie::PciManager> manager;
};
Holder& Hold() {
  static Holder* holder = new Holder;
  return *holder;
}

std::shared_ptr<pcie::PciManager> Running() {
  std::lock_guard<std::mutex> g(Hold().lock);
  return Hold().manager;
}

}  // namespace

int PciEnable(HotPlugCallable onHotPlug) {
  if (g_enableCalls.fetch_add(1) != 0) return 1;
  VONDRA_LOG_DEBUG("%s", "pcicam_init");
  auto manager = std::make_shared<pcie::PciManager>(MakeDriver(), std::move(onHotPlug));
  std::lock_guard<std::mutex> g(Hold().lock);
  Hold().manager = std::move(manager);
  return 0;
}

bool PciStarted() { return Running() != nullptr; }

void PciEnumCameras(std::vector<DeviceEntry>& list) {
  if (const auto manager = Running()) manager->EnumCameras(list);
}

BaseImpl* new_pcicam(const char16_t* id, const char16_t* params) {
  const auto manager = Running();
  return manager ? pcie::OpenPciCamera(*manager, id, params, ProcessLibrary()) : nullptr;
}

void pcicam_fini() {
  std::shared_ptr<pcie::PciManager> manager;
  {
    std::lock_guard<std::mutex> g(Hold().lock);
    manager.swap(Hold().manager);
  }
  if (!manager) return;
  VONDRA_LOG_DEBUG("%s", "pcicam_fini");
  manager.reset();  // joins the watch thread; open cameras keep their boards alive
}

}  // namespace vondra
