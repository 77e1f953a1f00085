// The PCIe back end's manager: the boards found once at its start, the camera found behind
// each (polled every few seconds through the GenCP manifest register), the enumeration of
// those cameras, their look-up by id, serial number or user name, and the hot-plug call
// whenever a camera comes or goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/hot_plug.h"
#include "gentl/cam_xml.h"
#include "pcie/pci_base.h"
#include "vondra/vondra.h"

struct CameraModel;

namespace vondra::pcie {

// The camera behind one board, with its description and model record. Shared by the
// manager's entry and by an open camera object.
class PciCam {
 public:
  explicit PciCam(std::shared_ptr<PciBase> board);
  virtual ~PciCam();
  PciCam(const PciCam&) = delete;
  PciCam& operator=(const PciCam&) = delete;

  const std::shared_ptr<PciBase> board;
  std::shared_ptr<const TLCamXml> description;  // empty when it could not be read or parsed
  const CameraModel* model = nullptr;           // null likewise
  DeviceEntry entry{};                          // "|" + board id, display name, model
};

// The board id of an interface path: the path without its bus prefix, the "dev_",
// "subsys_" and "rev_" tags and the interface class suffix.
std::string PciParsePath(const std::u16string& path);

class PciManager {
 public:
  // Opens every board of `driver` and, when there is one, starts the watch thread that
  // polls each idle board every `interval`.
  PciManager(std::shared_ptr<PciDriver> driver, HotPlugCallable onHotPlug,
             std::chrono::milliseconds interval = std::chrono::seconds(3));
  ~PciManager();
  PciManager(const PciManager&) = delete;
  PciManager& operator=(const PciManager&) = delete;

  // One pass over the boards not held by a camera object; true when a camera came or went
  // (the hot-plug call is then made by the watch thread).
  bool Poll();
  // "|<board id>", "sn:<serial number>" or "name:<user name>"; empty when none.
  std::shared_ptr<PciCam> Find(const std::string& id) const;
  // Appends the cameras that have a model, in board-id order.
  void EnumCameras(std::vector<DeviceEntry>& list) const;
  std::size_t BoardCount() const { return boards_.size(); }
  PciDriver& Driver() { return *driver_; }

 private:
  struct Entry {
    std::shared_ptr<PciBase> board;
    std::shared_ptr<PciCam> camera;  // under lock_
  };
  void EnumPcie();
  void WatchLoop();

  std::shared_ptr<PciDriver> driver_;
  HotPlugCallable onHotPlug_;
  const std::chrono::milliseconds interval_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool running_ = true;  // under lock_
  std::map<std::string, Entry> boards_;  // fixed after construction; the cameras change
  std::thread watch_;
};

}  // namespace vondra::pcie
