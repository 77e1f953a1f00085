// The GigE manager and camera connections: one manager thread drives every command queue
// (send, repeat, resend, give up, match replies), reads the adapter sockets (discovery)
// and the cameras' control sockets (replies, events, notifications), sends keep-alives,
// and drops cameras that fell silent. Callers only queue commands and wait for results.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/hot_plug.h"
#include "gige/gige_packets.h"
#include "platform/wintypes.h"

struct DeviceEntry;

namespace vondra {

struct CameraModel;
struct DllCfg;

namespace gige {

class GEng;
struct PacketBuf;

// A network adapter the manager sends discovery on. Tests and the simulated cameras give
// pseudo adapters on loopback whose broadcast address is the camera's own address.
struct GigeAdapter {
  std::uint32_t local = 0;  // IPv4, host order
  std::array<std::uint8_t, 6> mac{};
  std::uint32_t ifindex = 0, mtu = 1500, speed = 1000;
  std::string description, name, pci;
  std::uint32_t netmask = 0;               // host order; 0: not known
  std::uint32_t broadcast = 0xFFFFFFFFu;  // host order
  // Whether a discovery reply from `source` answers what this adapter asked: from the one
  // address a pseudo adapter asks, or from the adapter's own subnet.
  bool Asked(std::uint32_t source) const;
  std::uint16_t broadcastPort = kDiscoveryPort;
  int socket = -1;
  std::uint32_t sent = 0, received = 0;
  std::string IpText() const;
};
using AdapterSource = std::function<std::vector<GigeAdapter>()>;

struct GRes {
  HRESULT hr = 0;
  bool done = false;
  std::mutex lock;
  std::condition_variable cv;
};

struct GCmd {
  std::uint32_t para = 0;
  std::uint32_t value[4] = {};
  char type = 'P';
  std::uint8_t session = 0;
  bool awaited = false;
  std::uint16_t timeout = 0, retry = 0, repeat = 1, replylen = 0xFFFF;
  std::uint32_t lastsend = 0, firstsend = 0, seq = 0;
  std::vector<std::uint8_t> data;
  std::shared_ptr<GRes> res;
};
std::shared_ptr<GCmd> MakeGCmd(std::uint32_t para);

// The settings the channel reads (a copy of the library configuration's values).
struct ChannelSettings {
  std::uint16_t timeoutMs = 15;
  std::uint16_t retry = 4;
  std::uint16_t resendTrigger = 5;
  std::uint16_t controlLoss = 0;  // 1/10,000
  std::uint16_t streamLoss = 0;   // 1/10,000
  std::uint32_t waitPercent = 1;
  std::uint16_t forwardLost = 50;
  std::int32_t forwardLostNum = 0;
  bool doubled = false;  // trace flag 0x80000: doubled time-outs, and discovery takes faulty records
  // The host-wide semaphore another component posts to report every GigE camera gone.
  std::string allGoneName = "/vondra-gige-all-gone";
  static ChannelSettings FromConfig(const DllCfg& config, std::uint32_t traceFlags);
};

class GMngr;

// Stream start parameters the device class passes.
struct StreamStart {
  std::uint8_t resolution = 0, pixelFormat = 0;
  std::uint32_t waitPercent = 1;
  StreamRect roi;
  std::vector<StreamRect> extra;
};

class GCam : public std::enable_shared_from_this<GCam> {
 public:
  using FrameCallback = std::function<void(PacketBuf* const* packets, std::uint32_t count)>;
  using EventCallback = std::function<void(std::uint32_t code, std::uint32_t length, const std::uint8_t* data)>;

  GCam(GMngr& manager, std::shared_ptr<GigeAdapter> adapter, CameraRecord record, std::uint32_t dataSize,
       const CameraModel* model);
  ~GCam();
  GCam(const GCam&) = delete;
  GCam& operator=(const GCam&) = delete;

  HRESULT open(FrameCallback frames, EventCallback events);
  void close();
  HRESULT put(std::shared_ptr<GCmd> cmd, bool wait, std::uint32_t extra = 0);
  HRESULT get(std::uint32_t para, const std::uint32_t values[4], std::vector<std::uint8_t>& out,
              std::uint16_t replylen = 0xFFFF, std::uint32_t extra = 0);
  HRESULT putBlock(std::uint32_t para, const std::uint8_t* data, std::size_t length, std::uint32_t extra = 0);
  HRESULT start(const StreamStart& params);
  HRESULT stop();
  HRESULT QueryByName(const char* key, std::size_t size, void* out);
  std::shared_ptr<GEng> Engine() const;

  // Notified values ('N' packets); false when the code was never notified.
  bool Notified(std::uint32_t code, std::uint32_t& value) const;

  const CameraRecord& Record() const { return record_; }
  const CameraModel* Model() const { return model_; }
  const GigeAdapter& Adapter() const { return *adapter_; }
  std::uint32_t DataSize() const { return dataSize_; }
  std::uint8_t Session() const { return session_.load(); }
  const std::u16string& EntryId() const { return entryId_; }
  // The name and the display name follow a camera renamed while discovered: both are
  // read and changed under the manager's mutex only.
  const std::u16string& DisplayName() const { return displayName_; }
  const std::string& Name() const { return name_; }
  // True when `name` differs from the current one (the display name is rebuilt).
  bool Rename(const std::string& name);
  bool Open() const { return session_.load() != 0; }
  std::uint16_t ControlLoss() const { return controlLoss_; }
  std::uint16_t QueueTimeout() const { return timeout_; }
  std::uint16_t RetryLimit() const;
  std::uint32_t ControlDropped() const { return controlDropped_; }

  // ---- manager thread ----
  int ControlSocket() const { return controlSocket_; }
  void OnRead(std::span<const std::uint8_t> packet);
  void Next(std::uint32_t now);
  // Resend, give up, keep-alive and silence checks; true: remove this camera.
  bool Timeout(std::uint32_t now);
  bool DropByLoss();  // the simulated control-packet loss
  void Seen(std::uint32_t now) { lastReceived_ = now; }
  void RaiseEvent(std::uint32_t code, std::uint32_t length, const std::uint8_t* data);

 private:
  friend class GMngr;
  void Send(GCmd& cmd);
  void Complete(const ControlPacket& reply, std::span<const std::uint8_t> packet);
  void KeepAlive(std::uint32_t now);
  void SendRaw(std::span<const std::uint8_t> bytes, bool control);

  GMngr& manager_;
  std::shared_ptr<GigeAdapter> adapter_;
  CameraRecord record_;
  std::uint32_t dataSize_;
  const CameraModel* model_;
  std::u16string entryId_, displayName_;
  std::string name_;
  // The control sockets are made by the first command (an open, or a get or put of a
  // camera not opened): a camera only discovered holds no socket.
  void Connect();
  std::mutex connectLock_;
  bool connected_ = false;
  std::atomic<int> controlSocket_{-1}, broadcastSocket_{-1};
  std::atomic<bool> unreachable_{false};

  mutable std::mutex lock_;  // queue, seq, notified values, callbacks
  std::deque<std::shared_ptr<GCmd>> queue_;
  std::uint32_t seq_ = 0;
  std::map<std::uint32_t, std::uint32_t> notified_;
  FrameCallback frames_;
  EventCallback events_;
  std::atomic<std::int32_t> callbackUse_{0};

  // Manager thread only.
  std::shared_ptr<GCmd> current_;
  std::atomic<std::uint32_t> lastKeepAlive_{0};
  std::uint32_t lastEventSeq_ = 0;
  std::atomic<std::uint32_t> lastAck_{0}, engineTick_{0};  // set by start, read by the manager thread
  std::mt19937 dice_;

  std::atomic<std::uint32_t> lastReceived_{0};
  std::atomic<std::uint8_t> session_{0};
  std::atomic<bool> lostReported_{false};
  std::atomic<bool> cmdseq_{false}, cmdseqPending_{true};
  std::atomic<std::uint16_t> timeout_;
  std::atomic<std::uint16_t> controlLoss_;
  std::atomic<std::uint32_t> controlDropped_{0};
  std::array<std::uint8_t, 12> keepAlive_{};

  mutable std::mutex engineLock_;
  std::shared_ptr<GEng> engine_;
  std::array<std::uint8_t, kStreamStatBytes> lastStat_{};
};

class GMngr {
 public:
  GMngr(AdapterSource adapters, ChannelSettings settings, HotPlugCallable onHotPlug);
  ~GMngr();
  GMngr(const GMngr&) = delete;
  GMngr& operator=(const GMngr&) = delete;

  bool InstallCallback(HotPlugCallable onHotPlug);
  void Wake();
  std::uint8_t newSession();
  const ChannelSettings& Settings() const { return settings_; }
  std::uint16_t RetryLimit() const { return retry_.load(); }
  void SetRetryLimit(std::uint16_t v) { retry_ = v; }

  // Lookups (a shared reference, or null).
  std::shared_ptr<GCam> Find(const std::string& id);
  void EnumCameras(std::vector<DeviceEntry>& list);
  std::size_t CameraCount();
  // Manager channel: a command addressed by MAC through `cam`'s adapter.
  HRESULT putData(std::shared_ptr<GCmd> cmd, GCam& cam);

  // The reaction to "every camera gone" (the host-wide semaphore): each camera is marked
  // lost once, and those with a session get event 0x81.
  void ReportAllGone();
  // An address or link change: the adapters are scanned again on the manager thread (the
  // netlink watch calls it; tests call it with an adapter source of their own).
  void NotifyAddressChange();
  std::size_t AdapterCount();

  // The most cameras discovery lists. A camera answering while the list is full is listed
  // once a place is free: listed cameras that stop answering age out.
  static constexpr std::size_t kMaxCameras = 64;
  // The most datagrams one pass reads from an adapter socket: a flood of discovery answers
  // waits there for the next pass (the poll returns at once) instead of holding back the
  // cameras' answers and resends behind it.
  static constexpr std::size_t kAdapterReadsPerPass = 8;

 private:
  friend class GCam;
  void Loop();
  void OnAdapterPacket(GigeAdapter& adapter, std::span<const std::uint8_t> packet, std::uint32_t source);
  void Discovery(GigeAdapter& adapter, std::span<const std::uint8_t> body, std::uint32_t source);
  void NextManager(std::uint32_t now);
  void CallHotPlug();
  void UpdateAdapters();
  void CleanAdapters(bool rescan);
  void DrainNetlink();

  AdapterSource adapterSource_;
  ChannelSettings settings_;
  std::atomic<std::uint16_t> retry_;
  std::mutex lock_;  // cameras, manager queue, callback
  HotPlugCallable onHotPlug_;
  std::map<std::string, std::shared_ptr<GCam>> cameras_;
  std::vector<std::shared_ptr<GigeAdapter>> adapters_;
  std::deque<std::shared_ptr<GCmd>> queue_;
  std::uint32_t seq_ = 0;
  std::shared_ptr<GCmd> current_;  // manager thread
  int wakeSocket_ = -1;
  int netlinkSocket_ = -1;
  std::atomic<std::uint32_t> changes_{0};  // address changes not yet taken into the adapters
  void* allGone_ = nullptr;                // sem_t of the "every camera gone" semaphore
  std::atomic<bool> running_{true};
  std::atomic<std::uint32_t> sessionCounter_{0};
  std::uint32_t* sharedCounter_ = nullptr;
  int shmFd_ = -1;
  std::thread thread_;
};

// Steady milliseconds (wrapping).
std::uint32_t NowMs();

}  // namespace gige
}  // namespace vondra
