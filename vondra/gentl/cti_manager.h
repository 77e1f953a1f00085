// The GenTL back end's producers and the cameras they list: finding producer files
// (GENICAM_GENTL64_PATH), loading and checking each (the 29 entry points), opening its
// interfaces, the device-list scans that keep each producer's camera map current, the
// description of every found camera (fetched through its port), lookup by camera id, and
// the process-wide manager whose thread scans every 3 seconds and tells the host.
//
// GENICAM_GENTL64_PATH decides which shared libraries run inside this process: that is
// how GenTL works. Producers of the kinds that must never be unloaded (by file name) stay
// loaded until the process ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/hot_plug.h"
#include "gentl/cam_xml.h"
#include "gentl/genicam_xml.h"
#include "gentl/gentl_abi.h"
#include "gentl/register_access.h"
#include "platform/dynlib.h"
#include "platform/wintypes.h"
#include "vondra/vondra.h"

namespace vondra {

// The 29 entry points, all required, in this order.
struct CtiEntryPoints {
  gentl::PGCInitLib GCInitLib = nullptr;
  gentl::PGCCloseLib GCCloseLib = nullptr;
  gentl::PGCReadPort GCReadPort = nullptr;
  gentl::PGCWritePort GCWritePort = nullptr;
  gentl::PGCRegisterEvent GCRegisterEvent = nullptr;
  gentl::PGCUnregisterEvent GCUnregisterEvent = nullptr;
  gentl::PEventGetData EventGetData = nullptr;
  gentl::PTLOpen TLOpen = nullptr;
  gentl::PTLClose TLClose = nullptr;
  gentl::PTLGetNumInterfaces TLGetNumInterfaces = nullptr;
  gentl::PTLGetInterfaceID TLGetInterfaceID = nullptr;
  gentl::PTLGetInterfaceInfo TLGetInterfaceInfo = nullptr;
  gentl::PTLOpenInterface TLOpenInterface = nullptr;
  gentl::PTLUpdateInterfaceList TLUpdateInterfaceList = nullptr;
  gentl::PIFClose IFClose = nullptr;
  gentl::PIFGetNumDevices IFGetNumDevices = nullptr;
  gentl::PIFGetDeviceID IFGetDeviceID = nullptr;
  gentl::PIFUpdateDeviceList IFUpdateDeviceList = nullptr;
  gentl::PIFOpenDevice IFOpenDevice = nullptr;
  gentl::PDevGetPort DevGetPort = nullptr;
  gentl::PDevGetDataStreamID DevGetDataStreamID = nullptr;
  gentl::PDevOpenDataStream DevOpenDataStream = nullptr;
  gentl::PDevClose DevClose = nullptr;
  gentl::PDSAnnounceBuffer DSAnnounceBuffer = nullptr;
  gentl::PDSStartAcquisition DSStartAcquisition = nullptr;
  gentl::PDSStopAcquisition DSStopAcquisition = nullptr;
  gentl::PDSClose DSClose = nullptr;
  gentl::PDSQueueBuffer DSQueueBuffer = nullptr;
  gentl::PGCGetPortURLInfo GCGetPortURLInfo = nullptr;
};

// Resolves the entry points; false at the first missing one (`missing` names it).
bool CtiLoadSymbols(CtiEntryPoints& table, const platform::DynamicLibrary& module, std::string* missing = nullptr);
HRESULT GenTLToHResult(gentl::GC_ERROR code);
// "^<producer index mod 256>^<device id>".
std::string CtiMakeCameraId(unsigned producerIndex, const std::string& deviceId);
// Producer files named by GENICAM_GENTL64_PATH (folders separated by ';' or ':').
void CtiFindProducers(std::vector<std::filesystem::path>& list);
// The known producer file names that exist in one folder, in a fixed order.
void CtiProbeDirectory(const std::filesystem::path& directory, std::vector<std::filesystem::path>& list);
// Writes GENICAM_CLPROTOCOL/CLProtocolMap.txt when it is missing or empty.
void CtiWriteClProtocolMap();

// At most one open camera per interface: a count of 1, taken without waiting by the
// scans and with a bounded wait (through the clock seam) by an open.
class OpenSemaphore {
 public:
  bool TryTake();
  bool TakeFor(std::uint32_t ms);
  void Give();
  int Count() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable cv_;
  int count_ = 1;
};

struct CtiInterface {
  gentl::IF_HANDLE handle = nullptr;
  std::string id;
  std::string tlType;  // "CL", "CXP", ...
  OpenSemaphore open;
};

class CtiModule;

// An entry of a producer's camera map: a device that was listed. A bare entry is a
// placeholder for a device that could not be described.
class CtiCamBase {
 public:
  CtiCamBase(std::string id, CtiInterface* iface) : id(std::move(id)), iface(iface) {}
  virtual ~CtiCamBase() = default;
  const std::string id;
  CtiInterface* const iface;
  std::atomic<std::uint32_t> generation{0};
};

// A described camera.
class CtiCam : public CtiCamBase {
 public:
  CtiCam(CtiModule& producer, CtiInterface* iface, std::string id, std::shared_ptr<TLCamXml> camera,
         std::shared_ptr<TLXml> grabber, const CameraModel* model);
  ~CtiCam() override;
  // The GenTL device id (the text after the second '^').
  std::string DeviceId() const;
  // Restores a CoaXPress device's default connection configuration through `port`.
  void SetConnectionConfig(gentl::PORT_HANDLE port);

  CtiModule& producer;
  DeviceEntry entry{};
  const CameraModel* model;
  const std::shared_ptr<TLCamXml> cameraXml;
  const std::shared_ptr<TLXml> grabberXml;
};

class CtiModule {
 public:
  CtiModule(int index, std::filesystem::path path, platform::DynamicLibrary library, const CtiEntryPoints& entry,
            gentl::TL_HANDLE system, std::vector<std::shared_ptr<CtiInterface>> interfaces);
  ~CtiModule();
  CtiModule(const CtiModule&) = delete;
  CtiModule& operator=(const CtiModule&) = delete;

  // Producer kinds, from the file name (letter case ignored).
  static bool IsActiveSilicon(const std::filesystem::path& p);
  static bool IsItk(const std::filesystem::path& p);
  static bool IsLinkConfig(const std::filesystem::path& p);
  static bool IsCoaxlink(const std::filesystem::path& p);
  static bool IsKeptKind(const std::filesystem::path& p) { return IsActiveSilicon(p) || IsItk(p) || IsCoaxlink(p); }

  // One device-list scan; true when the camera map changed.
  bool loopiface();
  // Refreshes a known device or examines a new one; true when a new camera entered.
  bool newcam(CtiInterface& iface, const std::string& deviceId, std::uint32_t generation);
  // The description behind a port ("local:" or "file:" URL); empty when it cannot be had.
  std::string getxml(gentl::PORT_HANDLE port);
  void SetLinkConfig(CtiInterface& iface);
  std::shared_ptr<CtiCam> find(const std::string& id);
  // Gives the interface's open semaphore back and drops the camera when scans no longer list it.
  void release(const std::string& id);
  void enumerate(std::vector<DeviceEntry>& list);
  std::size_t MapSize();

  PortReadFn ReadPort(gentl::PORT_HANDLE port) const;
  PortWriteFn WritePort(gentl::PORT_HANDLE port) const;

  const int index;
  const std::filesystem::path path;
  const bool activeSilicon, itk, linkConfig, coaxlink;
  const CtiEntryPoints ep;
  const gentl::TL_HANDLE system;
  const std::vector<std::shared_ptr<CtiInterface>> interfaces;
  std::atomic<std::uint32_t> generation{0};
  // Camera objects that hold one of this producer's cameras (from construction to close).
  std::atomic<int> users{0};

 private:
  platform::DynamicLibrary library_;
  std::mutex mapLock_;
  std::map<std::string, std::shared_ptr<CtiCamBase>> cameras_;
};

class CtiManager {
 public:
  // With `startThread`, a thread loads the producers and then scans every 3 seconds;
  // without it the caller runs init() and scan() (tests).
  CtiManager(std::vector<std::filesystem::path> paths, HotPlugCallable onHotPlug, bool startThread = true);
  ~CtiManager();
  CtiManager(const CtiManager&) = delete;
  CtiManager& operator=(const CtiManager&) = delete;

  // Loads and checks every producer path; the ones that pass are published.
  void init();
  // One round of device-list scans; calls the hot-plug callback when a map changed.
  bool scan();
  // The producers loaded so far (a snapshot; they live as long as the manager).
  std::vector<CtiModule*> producers() const;
  void enumerate(std::vector<DeviceEntry>& list) const;
  std::shared_ptr<CtiCam> find(const std::string& cameraId) const;
  // True once the thread finished loading (or at once without a thread after init()).
  bool Loaded() const { return loaded_.load(); }

 private:
  void thread();
  void load(const std::filesystem::path& path);

  HotPlugCallable onHotPlug_;
  std::vector<std::filesystem::path> paths_;
  mutable std::mutex lock_;  // the published producer list and the poll wait
  std::condition_variable cv_;
  std::vector<std::unique_ptr<CtiModule>> producers_;
  std::atomic<bool> running_{true};
  std::atomic<bool> loaded_{false};
  std::thread thread_;
};

}  // namespace vondra
