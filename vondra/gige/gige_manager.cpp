/*
 * Finds cameras by broadcasting on the host's adapters and carries their command traffic over UDP.
 * One thread in `GMngr` polls the sockets, sends queued commands, matches replies, resends or
 * gives up, and adds or drops `GCam` connections. Calls to `put` and `get` from other threads only
 * queue a `GCmd`, wake that thread and, if they want an answer, wait on the command's `GRes`. A
 * connection is opened for a session and then started, which runs a `GEng` that hands frames to
 * the callbacks given to `open`; `close` stops the engine before it ends the session.
 */
#include "gige/gige_manager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <semaphore.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/dll_config.h"
#include "base/log.h"
#include "base/worker_guard.h"
#include "gige/gige_model.h"
#include "gige/gige_stream.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra::gige {

namespace {

// Every process that opens this name counts in the same four bytes, which is how `newSession`
// keeps ids of different processes apart. A process built with another name would count on its
// own.
constexpr char kSessionShm[] = "/{7c494dbc-b9b8-4e42-89ed-157256c67516}";
// The longest command time-out a camera's record may ask for, per send.
constexpr std::int32_t kMaxCameraTimeoutMs = 1000;

// Takes the address and port in host byte order, as adapters and cameras keep them here, and
// converts both for the socket calls. Port 0 lets `bind` choose a free port.
sockaddr_in Sockaddr(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  return sa;
}

// A non-blocking UDP socket bound to `local`, optionally with SO_BROADCAST and
// connected to `peer`; -1 on failure (logged).
int SockNew(std::uint32_t local, bool broadcast, std::uint32_t peer = 0, std::uint16_t peerPort = 0) {
  // Non-blocking is required: the manager loop reads each socket until it fails, and a blocking
  // read would stop that loop for every camera.
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    VONDRA_LOG_ERROR("%s: errno = %u", "socknew", static_cast<unsigned>(errno));
    return -1;
  }
  const int one = 1;
  if (broadcast && ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    VONDRA_LOG_ERROR("%s: errno = %u", "socksetopt", static_cast<unsigned>(errno));
    ::close(s);
    return -1;
  }
  // Binding to the adapter's own address before connecting fixes which interface address the
  // packets leave with, on hosts with several adapters.
  sockaddr_in sa = Sockaddr(local, 0);
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    VONDRA_LOG_ERROR("%s: errno = %u", "socknew", static_cast<unsigned>(errno));
    ::close(s);
    return -1;
  }
  // A connected UDP socket can use plain `send` and takes in datagrams only from that peer. With
  // port 0 it stays unconnected and the sender must name a destination.
  if (peerPort) {
    sockaddr_in to = Sockaddr(peer, peerPort);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      VONDRA_LOG_ERROR("%s: errno = %u", "sockconn", static_cast<unsigned>(errno));
      ::close(s);
      return -1;
    }
  }
  return s;
}

// Pads to 30 bytes and sends on a connected socket (or to `to`).
void SendPadded(int s, std::span<const std::uint8_t> bytes, const sockaddr_in* to = nullptr) {
  // A negative socket is skipped without a log entry, so callers need not test whether a camera or
  // adapter has its socket.
  if (s < 0) return;
  std::uint8_t buf[kMaxDatagram];
  const std::size_t n = std::min(bytes.size(), kMaxDatagram);
  std::memcpy(buf, bytes.data(), n);
  // A 12-byte keep-alive, for instance, gets 18 zero bytes to reach the 30-byte minimum. Input
  // beyond `kMaxDatagram` is cut. A failed send is only logged; recovery is left to the command
  // time-out.
  std::size_t len = n;
  if (len < kMinDatagram) {
    std::memset(buf + len, 0, kMinDatagram - len);
    len = kMinDatagram;
  }
  const ssize_t r = to ? ::sendto(s, buf, len, 0, reinterpret_cast<const sockaddr*>(to), sizeof *to)
                       : ::send(s, buf, len, 0);
  if (r <= 0)
    VONDRA_LOG_ERROR("%s: errno = %u, len = %u", to ? "socksendto" : "socksend", static_cast<unsigned>(errno),
                     static_cast<unsigned>(n));
}

// Clamps instead of wrapping, because the results are stored in 16 bits: 15 becomes 30 when
// doubled, while 40000 becomes 65535 and not 14464.
std::uint16_t Doubled(std::uint32_t v, bool doubled) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(doubled ? v * 2 : v, 0xFFFF));
}

}  // namespace

// The 32-bit count wraps after about 49.7 days, so times must be compared by subtraction: from
// 0xFFFFFFFB to 5 the unsigned difference is still 10 ms.
std::uint32_t NowMs() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// An adapter whose `broadcast` is a specific address talks to a single peer, so only that source
// counts. Otherwise the source must share the adapter's subnet: with netmask 0xFFFFFF00 the top 24
// bits must match. Netmask 0 accepts any source.
bool GigeAdapter::Asked(std::uint32_t source) const {
  if (broadcast != 0xFFFFFFFFu) return source == broadcast;
  return netmask == 0 || (source & netmask) == (local & netmask);
}

std::string GigeAdapter::IpText() const {
  return std::to_string(local >> 24) + "." + std::to_string((local >> 16) & 255) + "." +
         std::to_string((local >> 8) & 255) + "." + std::to_string(local & 255);
}

std::shared_ptr<GCmd> MakeGCmd(std::uint32_t para) {
  auto cmd = std::make_shared<GCmd>();
  cmd->para = para;
  return cmd;
}

// The display name falls back from the user's name to `oem` and then to the model. After
// construction this runs under the manager's `lock_`, which `EnumCameras` and `Find` also hold
// while they read the names. The result tells `Discovery` whether to announce a change.
bool GCam::Rename(const std::string& name) {
  const bool changed = name != name_;
  name_ = name;
  displayName_ = platform::Utf8ToUtf16(!name_.empty() ? name_ : !record_.oem.empty() ? record_.oem : record_.model);
  return changed;
}

// The loss settings are read once here, so a later change in the configuration does not reach this
// copy. `doubled` stretches both the command time-outs and the number of sends.
ChannelSettings ChannelSettings::FromConfig(const DllCfg& c, std::uint32_t traceFlags) {
  ChannelSettings s;
  s.timeoutMs = c.gvcpTimeout ? c.gvcpTimeout : 15;
  // The limit counts sends, the first one included, so 0 and 1 both fall back to 4.
  s.retry = c.gvcpRetry > 1 ? c.gvcpRetry : 4;
  s.resendTrigger = c.gvcpResendTrigger;
  s.controlLoss = c.gvcpLost.load();
  s.streamLoss = c.gvspLost.load();
  s.waitPercent = c.gvspWaitPercent;
  s.forwardLost = c.gvspForwardLost;
  s.forwardLostNum = c.gvspForwardLostNum;
  s.doubled = (traceFlags & 0x80000) != 0;
  return s;
}

// ---- GCam ----------------------------------------------------------------------------------------

GCam::GCam(GMngr& manager, std::shared_ptr<GigeAdapter> adapter, CameraRecord record, std::uint32_t dataSize,
           const CameraModel* model)
    : manager_(manager),
      adapter_(std::move(adapter)),
      record_(std::move(record)),
      dataSize_(dataSize),
      model_(model),
      dice_(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())),
      lastReceived_(NowMs()),
      timeout_(manager.Settings().timeoutMs),
      controlLoss_(manager.Settings().controlLoss) {
  VONDRA_LOG_DEBUG("%s: sid = %s, model = %s, ip = %s, hsize = %d, dsize = %d", "GCam", record_.sid.c_str(),
                   record_.model.c_str(), record_.ip.c_str(), static_cast<int>(record_.HeaderBytes()),
                   static_cast<int>(dataSize_));
  // The leading `~` is the form that `Find` resolves by sid, so an id taken from `EnumCameras`
  // leads back to this connection.
  entryId_ = platform::Utf8ToUtf16("~" + record_.sid);
  Rename(record_.name);
  // A camera that needs longer than the host's default to answer says so in its parameter
  // ranges (the default of the command time-out code); commands then wait that long per
  // send, within a bound that keeps a broken record from stalling the queue.
  for (const ParamRange& p : record_.params) {
    // With the default of 15 ms, a record asking for 200 gets 200, one asking for 5000 gets 1000,
    // and one asking for 10 changes nothing.
    if (p.code != code::kSetTimeout || p.def <= static_cast<std::int32_t>(timeout_.load())) continue;
    timeout_ = static_cast<std::uint16_t>(std::min<std::int32_t>(p.def, kMaxCameraTimeoutMs));
    VONDRA_LOG_DEBUG("%s: gvcptimeout = %hu, sid = %s", "GCam", timeout_.load(), record_.sid.c_str());
  }
  keepAlive_ = BuildKeepAlive(0);
}

void GCam::Connect() {
  // Sockets are made on first use, so a camera that is merely listed costs none. `connected_`
  // marks that the attempt was made, not that it succeeded, and later calls return at once. The
  // lock keeps two first callers from both creating sockets.
  std::lock_guard<std::mutex> guard(connectLock_);
  if (connected_) return;
  connected_ = true;
  in_addr ip{};
  if (::inet_pton(AF_INET, record_.ip.c_str(), &ip) != 1) return;
  const std::uint32_t addr = ntohl(ip.s_addr);
  const int control = SockNew(adapter_->local, false, addr, record_.controlPort);
  if (control < 0 && errno == ENETUNREACH) unreachable_ = true;
  // This socket is connected to the adapter's broadcast address at the camera's control port. It
  // is used for sending; the manager loop reads replies from the control socket.
  broadcastSocket_ = SockNew(adapter_->local, true, adapter_->broadcast, record_.controlPort);
  controlSocket_ = control;  // last: the manager thread reads from it once it is there
}

GCam::~GCam() {
  VONDRA_LOG_DEBUG("%s: sid = %s", "~GCam", record_.sid.c_str());
  {
    // The engine goes first, so that streaming has let go of this connection before its sockets
    // are closed.
    std::lock_guard<std::mutex> lock(engineLock_);
    engine_.reset();
  }
  if (controlSocket_ >= 0) ::close(controlSocket_);
  if (broadcastSocket_ >= 0) ::close(broadcastSocket_);
}

HRESULT GCam::open(FrameCallback frames, EventCallback events) {
  Connect();
  if (unreachable_) return MakeHresult(0x80072743u);
  std::uint8_t session = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Check and assignment share one lock, so of two threads that call `open` together, one gets
    // the session and the other gets E_DEVICEBUSY.
    if (session_ != 0) {
      VONDRA_LOG_DEBUG("%s: busy, sid = %hhu, %s", "open", session_.load(), record_.sid.c_str());
      return E_DEVICEBUSY;
    }
    session = manager_.newSession();
    // Must be set before the open command is queued, since `get` stamps each command with the
    // current session. Each failing path below puts it back to 0, or the connection would look
    // busy for good.
    session_ = session;
    VONDRA_LOG_DEBUG("%s: sid = %hhu, %s", "open", session, record_.sid.c_str());
  }
  std::vector<std::uint8_t> reply;
  const std::uint32_t none[4] = {};
  const HRESULT hr = get(code::kOpen, none, reply, 1);
  if (FAILED(hr)) {
    session_ = 0;
    VONDRA_LOG_ERROR("%s: err, hr = 0x%08x, sid = %s", "open", static_cast<unsigned>(hr), record_.sid.c_str());
    return hr;
  }
  // `OnRead` puts the status byte of an open answer into the reply only when it is not zero, so an
  // empty reply means that the camera accepted the session.
  if (!reply.empty() && reply[0] == 'B') {
    session_ = 0;
    VONDRA_LOG_DEBUG("%s: busy, sid = %s", "open", record_.sid.c_str());
    return E_DEVICEBUSY;
  }
  VONDRA_LOG_DEBUG("%s: ok, sid = %hhu, %s", "open", session, record_.sid.c_str());
  lostReported_ = false;  // a new session may be lost again
  {
    std::lock_guard<std::mutex> lock(lock_);
    frames_ = std::move(frames);
    events_ = std::move(events);
    keepAlive_ = BuildKeepAlive(session);
    // The open session itself holds one count and each running callback adds another. `close`
    // gives the session's count back and can then tell whether a callback is still running.
    callbackUse_ = 1;
  }
  lastKeepAlive_ = NowMs();
  // Asked until the camera settles it. A time-out counts as a no and ends the asking, while
  // another error leaves the question for the next `open`. The answer decides whether `put` may
  // send a software trigger several times.
  if (cmdseqPending_) {
    std::vector<std::uint8_t> answer;
    const HRESULT q = get(code::kCmdSeq, none, answer, 1);
    if (q == RPC_E_TIMEOUT) {
      cmdseqPending_ = false;
    } else if (SUCCEEDED(q)) {
      cmdseqPending_ = false;
      cmdseq_ = !answer.empty() && answer[0] != 0;
    }
    VONDRA_LOG_DEBUG("%s: cmdseq = %d, sid = %s", "open", cmdseq_.load() ? 1 : 0, record_.sid.c_str());
  }
  return 0;
}

void GCam::close() {
  VONDRA_LOG_DEBUG("%s: sid = %hhu, %s", "close", session_.load(), record_.sid.c_str());
  if (session_ == 0) return;
  // The order matters: first no more frames, then the waiting commands are dropped, then the
  // camera is told. The close command is queued after the cancel has been served, so the cancel
  // cannot remove it.
  stop();
  put(MakeGCmd(code::kCancelQueue), true);
  put(MakeGCmd(code::kClose), true);
  // The old value was 1 when no callback was running. If it was 2, one callback is still inside
  // the user's code, and the loop waits for it to leave before the functions are cleared. `close`
  // must therefore not be called from within a callback, which would wait for itself.
  if (callbackUse_.fetch_sub(1) > 1)
    while (callbackUse_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::lock_guard<std::mutex> lock(lock_);
  frames_ = nullptr;
  events_ = nullptr;
  keepAlive_ = BuildKeepAlive(0);
  session_ = 0;
}

HRESULT GCam::put(std::shared_ptr<GCmd> cmd, bool wait, std::uint32_t extra) {
  Connect();
  const ChannelSettings& s = manager_.Settings();
  cmd->type = 'P';
  cmd->replylen = 0;
  // The repeats are copies of one packet with one sequence number. They are used only when the
  // camera has confirmed `cmdseq_`, and a setting of 0 or 1 leaves a single send.
  if (cmd->para == code::kSoftwareTrigger && s.resendTrigger >= 2 && cmdseq_) cmd->repeat = s.resendTrigger;
  cmd->timeout = Doubled(extra + timeout_.load(), s.doubled);
  cmd->session = session_;
  std::shared_ptr<GRes> res;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A newer value replaces a waiting one of the same code, but only at the tail, so the order
    // against other commands holds: [A, X=1] followed by X=2 becomes [A, X=2]. Entries with a
    // `res` stay, because a caller is waiting for them.
    if (IsSupersedingCode(cmd->para)) {
      while (!queue_.empty() && queue_.back()->para == cmd->para && !queue_.back()->res) queue_.pop_back();
    }
    // Numbered under the same lock as the push, so sequence numbers rise in queue order.
    cmd->seq = ++seq_;
    if (wait) {
      // Without `awaited`, `Timeout` does not resend the command: if its answer is late, it is
      // given up and the next one goes out.
      cmd->awaited = true;
      res = cmd->res = std::make_shared<GRes>();
    }
    queue_.push_back(cmd);
  }
  manager_.Wake();
  VONDRA_LOG_REQUEST("%s: seq = 0x%08x, para = 0x%08x, val = [%d, %d], timeout = %hu", "put", cmd->seq, cmd->para,
                     static_cast<int>(cmd->value[0]), static_cast<int>(cmd->value[1]), cmd->timeout);
  if (!wait) return 0;
  // Room for every send to run out plus 15 ms: with 4 sends of 15 ms this is 75 ms. Doubled, the
  // time-out is already 30 and the limit is 8 sends, which gives 255 ms. Time spent behind other
  // queued commands counts against it as well.
  const std::uint32_t waitMs = static_cast<std::uint32_t>(manager_.RetryLimit()) * (s.doubled ? 2 : 1) * cmd->timeout + 15;
  std::unique_lock<std::mutex> lock(res->lock);
  if (!res->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return res->done; })) {
    // The result's lock must be released before `lock_` is taken. Cancelling the queue takes them
    // in the opposite order, `lock_` first, so holding both here could deadlock.
    lock.unlock();
    std::lock_guard<std::mutex> q(lock_);
    // Stops further resends for a caller that has gone. The command and its result are shared
    // pointers, so an answer that still arrives writes into live memory.
    cmd->awaited = false;
    return RPC_E_TIMEOUT;
  }
  return res->hr < 0 ? res->hr : 0;
}

HRESULT GCam::get(std::uint32_t para, const std::uint32_t values[4], std::vector<std::uint8_t>& out,
                  std::uint16_t replylen, std::uint32_t extra) {
  Connect();
  const ChannelSettings& s = manager_.Settings();
  auto cmd = MakeGCmd(para);
  cmd->type = 'G';
  cmd->replylen = replylen;
  for (int i = 0; i < 4; ++i) cmd->value[i] = values[i];
  cmd->timeout = Doubled(extra + timeout_.load(), s.doubled);
  cmd->session = session_;
  cmd->awaited = true;
  auto res = cmd->res = std::make_shared<GRes>();
  {
    std::lock_guard<std::mutex> lock(lock_);
    cmd->seq = ++seq_;
    queue_.push_back(cmd);
  }
  manager_.Wake();
  const std::uint32_t waitMs = static_cast<std::uint32_t>(manager_.RetryLimit()) * (s.doubled ? 2 : 1) * cmd->timeout + 15;
  std::unique_lock<std::mutex> lock(res->lock);
  if (!res->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return res->done; })) {
    lock.unlock();
    std::lock_guard<std::mutex> q(lock_);
    cmd->awaited = false;
    return RPC_E_TIMEOUT;
  }
  if (res->hr < 0) return res->hr;
  // Open and close answers are handed over as received; `open` looks at the first byte itself.
  // Other replies go through `ShapeReply`, and when that yields nothing, `out` keeps its old
  // content while the call still returns 0.
  if (para == code::kOpen || para == code::kClose) {
    out = cmd->data;
    return 0;
  }
  if (auto shaped = ShapeReply(para, values[0], cmd->data)) out = std::move(*shaped);
  return 0;
}

HRESULT GCam::putBlock(std::uint32_t para, const std::uint8_t* data, std::size_t length, std::uint32_t extra) {
  // These two change how the camera is reached, so they travel as manager packets on the adapter
  // rather than through this connection's queue. The camera's present MAC goes into the body to
  // say which camera is meant.
  if (para == code::kSetMac || para == code::kSetIpConfig) {
    auto cmd = MakeGCmd(para);
    if (para == code::kSetMac) {
      // The body is 12 bytes: the new MAC, padded with zeros when shorter input is given, followed
      // by the current one.
      cmd->data.assign(data, data + std::min<std::size_t>(6, length));
      cmd->data.resize(6, 0);
      cmd->data.insert(cmd->data.end(), record_.mac.begin(), record_.mac.end());
    } else {
      if (length < 49) return E_INVALIDARG;
      // The 15 bytes are packed as follows: 0 to 3 come from input offset 1, 4 to 9 are the
      // camera's MAC, 10 to 13 come from input offset 33, and 14 is the input's first byte.
      std::uint8_t d[15];
      Put32(d, htonl(Get32(data + 1)));  // network order
      std::memcpy(d + 4, record_.mac.data(), 6);
      Put32(d + 10, htonl(Get32(data + 33)));
      d[14] = data[0];
      cmd->data.assign(d, d + 15);
    }
    cmd->timeout = Doubled(extra + timeout_.load(), manager_.Settings().doubled);
    return manager_.putData(cmd, *this);
  }
  // Each piece carries its index and the total count: a length of two blocks plus one byte gives
  // pieces 0, 1 and 2 of 3, the last with one byte. Pieces are queued without waiting, so a return
  // of 0 means queued, not acknowledged. `kEnumWrite` always goes as one command.
  if (length > kBlockBytes && para != code::kEnumWrite) {
    const std::uint32_t count = static_cast<std::uint32_t>((length + kBlockBytes - 1) / kBlockBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
      auto cmd = MakeGCmd(para);
      cmd->value[0] = i;
      cmd->value[1] = count;
      const std::size_t at = std::size_t{i} * kBlockBytes;
      cmd->data.assign(data + at, data + std::min(length, at + kBlockBytes));
      const HRESULT hr = put(cmd, false, extra);
      if (FAILED(hr)) return hr;
    }
    return 0;
  }
  auto cmd = MakeGCmd(para);
  cmd->data.assign(data, data + length);
  return put(cmd, true, extra);
}

std::uint16_t GCam::RetryLimit() const { return manager_.RetryLimit(); }

// The values are stored by `OnRead` when the camera reports them. Until the first report for a
// code the result is false and `value` is left alone.
bool GCam::Notified(std::uint32_t c, std::uint32_t& value) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = notified_.find(c);
  if (it == notified_.end()) return false;
  value = it->second;
  return true;
}

// Hands out a shared copy, so that an engine in use by the caller survives a `stop` on another
// thread.
std::shared_ptr<GEng> GCam::Engine() const {
  std::lock_guard<std::mutex> lock(engineLock_);
  return engine_;
}

HRESULT GCam::start(const StreamStart& p) {
  std::lock_guard<std::mutex> lock(engineLock_);
  // A second start keeps the running engine with its first settings; new settings need a `stop`
  // before.
  if (engine_) return 0;
  in_addr ip{};
  if (::inet_pton(AF_INET, record_.ip.c_str(), &ip) != 1) return E_UNEXPECTED;
  EngineSetup s;
  s.adapterAddress = adapter_->local;
  s.broadcastAddress = adapter_->broadcast;
  s.adapterSpeed = adapter_->speed;
  s.cameraAddress = ntohl(ip.s_addr);
  s.streamPort = record_.streamPort;
  s.session = session_;
  s.headerBytes = record_.HeaderBytes();
  s.dataSize = dataSize_;
  s.extraBytes = record_.extraBytes;
  // An index past the end takes the last entry: with 3 resolutions, 7 reads entry 2. The setup's
  // own `resolution` field keeps the number that was asked for.
  const ResolutionRecord& res = record_.resolutions[std::min<std::size_t>(p.resolution, record_.resolutions.size() - 1)];
  s.width = res.width;
  s.height = res.height;
  s.modelFlags = record_.modelFlags;
  s.resolution = p.resolution;
  s.pixelFormat = p.pixelFormat;
  s.waitPercent = p.waitPercent;
  s.loss = manager_.Settings().streamLoss;
  s.forwardLostTicks = manager_.Settings().forwardLost;
  s.forwardLostNum = manager_.Settings().forwardLostNum;
  s.roi = p.roi;
  s.extra = p.extra;
  s.name = record_.sid;
  // The connection owns the engine and the engine owns these callbacks, so a strong pointer here
  // would form a cycle and neither would be freed.
  std::weak_ptr<GCam> self = weak_from_this();
  auto frames = [self](PacketBuf* const* packets, std::uint32_t count) {
    auto cam = self.lock();
    if (!cam) return;
    // Counted before the callback is copied, so `close` can wait for it. The call itself runs
    // without `lock_`, which lets the user's code issue commands on this connection.
    cam->callbackUse_.fetch_add(1);
    FrameCallback cb;
    {
      std::lock_guard<std::mutex> lock(cam->lock_);
      cb = cam->frames_;
    }
    if (cb && cam->session_ != 0) cb(packets, count);
    cam->callbackUse_.fetch_sub(1);
  };
  auto events = [self](std::uint32_t c) {
    if (auto cam = self.lock()) cam->RaiseEvent(c, 0, nullptr);
  };
  auto engine = std::make_shared<GEng>(s, frames, events);
  const HRESULT hr = engine->Result();
  VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "start", static_cast<unsigned>(hr));
  if (FAILED(hr)) return hr;
  // The stall check reads these once it sees the engine: set them first.
  lastAck_ = 0;
  engineTick_ = NowMs();
  engine_ = std::move(engine);
  return 0;
}

HRESULT GCam::stop() {
  std::shared_ptr<GEng> engine;
  {
    // The engine is taken out under the lock but released outside it, so the manager thread and
    // queries are not held up while it shuts down. The statistics are read first, because
    // `QueryByName` serves them as "stat" once no engine is left.
    std::lock_guard<std::mutex> lock(engineLock_);
    engine = std::move(engine_);
  }
  if (!engine) {
    VONDRA_LOG_DEBUG("%s: sfalse", "stop");
    return 1;
  }
  VONDRA_LOG_DEBUG("%s: %p", "stop", static_cast<void*>(engine.get()));
  StreamStat stat;
  engine->Stat(stat);
  engine.reset();
  std::lock_guard<std::mutex> lock(engineLock_);
  EncodeStreamStat(stat, lastStat_.data());
  return 0;
}

// A success returns the number of bytes written, not 0, so callers must test for a negative value.
HRESULT GCam::QueryByName(const char* key, std::size_t size, void* out) {
  if (!key) return E_INVALIDARG;
  const std::string k(key);
  // The terminating zero counts on both sides: a text of 4 characters needs a buffer of 5 and
  // returns 5.
  auto text = [&](const std::string& t) -> HRESULT {
    if (!out) return E_POINTER;
    if (size < t.size() + 1) return E_LENGTHMISMATCH;
    std::memcpy(out, t.c_str(), t.size() + 1);
    return static_cast<HRESULT>(t.size() + 1);
  };
  if (k == "stat") {
    if (!out || size < kStreamStatBytes) return E_LENGTHMISMATCH;
    if (auto engine = Engine()) {
      StreamStat stat;
      engine->Stat(stat);
      EncodeStreamStat(stat, static_cast<std::uint8_t*>(out));
    } else {
      std::lock_guard<std::mutex> lock(engineLock_);
      std::memcpy(out, lastStat_.data(), kStreamStatBytes);
    }
    return static_cast<HRESULT>(kStreamStatBytes);
  }
  if (k == "hostip") return text(adapter_->IpText());
  if (k == "nic") return text(adapter_->description);
  if (k == "pci") return text(adapter_->pci);
  if (k == "packetsize") {
    if (!out || size < 4) return E_LENGTHMISMATCH;
    Put32(static_cast<std::uint8_t*>(out), dataSize_);
    return 4;
  }
  if (k == "mbps") {
    if (adapter_->speed < 1) return E_NOTIMPL;
    if (!out || size < 4) return E_LENGTHMISMATCH;
    Put32(static_cast<std::uint8_t*>(out), adapter_->speed);
    return 4;
  }
  if (k == "gvsplost") {
    auto engine = Engine();
    if (!engine) return E_UNEXPECTED;
    if (!out || size < 4) return E_LENGTHMISMATCH;
    Put32(static_cast<std::uint8_t*>(out), engine->Loss());
    return 4;
  }
  if (k == "gigepapi") {
    if (!Engine()) return E_UNEXPECTED;
    if (!out || size < 4) return E_LENGTHMISMATCH;
    Put32(static_cast<std::uint8_t*>(out), 0);  // no packet filter driver
    return 4;
  }
  if (k == "gigepdrv" || k == "drvtime") return Engine() ? E_NOTIMPL : E_UNEXPECTED;
  return E_INVALIDARG;
}

void GCam::RaiseEvent(std::uint32_t c, std::uint32_t length, const std::uint8_t* data) {
  // Events are passed on only during a session. As with frames, the use count is raised before the
  // sink is copied, and the sink is called without the lock.
  if (session_ == 0) return;
  callbackUse_.fetch_add(1);
  EventCallback cb;
  {
    std::lock_guard<std::mutex> lock(lock_);
    cb = events_;
  }
  if (cb) cb(c, length, data);
  callbackUse_.fetch_sub(1);
}

// ---- GCam, manager thread ------------------------------------------------------------------------

void GCam::SendRaw(std::span<const std::uint8_t> bytes, bool control) {
  // Ordinary commands leave by the broadcast socket and fall back to the control socket when there
  // is none. `Send` asks for the control socket for open and the two address codes.
  SendPadded(control || broadcastSocket_ < 0 ? controlSocket_ : broadcastSocket_, bytes);
}

void GCam::Send(GCmd& cmd) {
  if (cmd.para >= code::kPseudoFirst) return;  // handled by Next
  RequestFields f;
  f.type = cmd.type;
  f.session = cmd.session;
  f.seq = cmd.seq;
  f.para = cmd.para;
  for (int i = 0; i < 4; ++i) f.value[i] = cmd.value[i];
  f.data = cmd.data;
  const std::vector<std::uint8_t> packet = BuildRequest(f);
  const bool control = cmd.para == code::kSetMac || cmd.para == code::kSetIpConfig || cmd.para == code::kOpen;
  // The packet is built once, so each repeat is identical. A `repeat` of 0 still sends once.
  for (std::uint16_t i = 0; i < std::max<std::uint16_t>(cmd.repeat, 1); ++i) {
    if (i) std::this_thread::yield();
    SendRaw(packet, control);
  }
}

void GCam::KeepAlive(std::uint32_t now) {
  // Nothing is sent up to and including 500 ms after the last one; at 501 ms it goes out on both
  // sockets. Without a session there is nothing to keep alive.
  if (session_ == 0 || now - lastKeepAlive_.load() <= 500) return;
  std::array<std::uint8_t, 12> packet;
  {
    std::lock_guard<std::mutex> lock(lock_);
    packet = keepAlive_;
  }
  SendPadded(controlSocket_, packet);
  if (broadcastSocket_ >= 0) SendPadded(broadcastSocket_, packet);
  lastKeepAlive_ = now;
}

// Sends the next command when none is in flight: a connection has one open command at a time,
// which is what lets `OnRead` match answers against `current_` alone. Runs on the manager thread.
void GCam::Next(std::uint32_t now) {
  KeepAlive(now);
  while (!current_) {
    std::shared_ptr<GCmd> cmd;
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (queue_.empty()) return;
      cmd = queue_.front();
      queue_.pop_front();
      while (IsSupersedingCode(cmd->para) && !cmd->res && !queue_.empty() && queue_.front()->para == cmd->para &&
             !queue_.front()->res) {
        cmd = queue_.front();
        queue_.pop_front();
      }
      // Codes from `kPseudoFirst` up are settings for the host side. They are carried out here in
      // queue order and answered at once without a packet, and the loop goes on to the next entry.
      if (cmd->para >= code::kPseudoFirst) {
        if (cmd->para == code::kCancelQueue) {
          // Waiters are released with RPC_E_TIMEOUT before the queue is emptied, or they would sit
          // out their full wait for commands that no longer exist.
          for (auto& q : queue_) {
            if (!q->res) continue;
            std::lock_guard<std::mutex> r(q->res->lock);
            q->res->hr = RPC_E_TIMEOUT;
            q->res->done = true;
            q->res->cv.notify_all();
          }
          queue_.clear();
        } else if (cmd->para == code::kSetTimeout) {
          // Applies to commands put after this point; those already queued keep the time-out
          // stamped on them.
          timeout_ = static_cast<std::uint16_t>(cmd->value[0]);
          VONDRA_LOG_DEBUG("%s: gvcptimeout = %hu", "req", timeout_.load());
        } else if (cmd->para == code::kSetRetry) {
          // The limit belongs to the manager, so this changes it for every camera, not just this
          // one.
          manager_.SetRetryLimit(static_cast<std::uint16_t>(cmd->value[0]));
          VONDRA_LOG_DEBUG("%s: gvcpretry = %hu", "req", static_cast<std::uint16_t>(cmd->value[0]));
        } else if (cmd->para == code::kSetControlLoss) {
          controlLoss_ = static_cast<std::uint16_t>(cmd->value[0]);
          VONDRA_LOG_DEBUG("%s: gvcplost = %hu", "req", controlLoss_.load());
        }
      }
    }
    if (cmd->para >= code::kPseudoFirst) {
      if (cmd->res) {
        std::lock_guard<std::mutex> r(cmd->res->lock);
        cmd->res->hr = 0;
        cmd->res->done = true;
        cmd->res->cv.notify_all();
      }
      continue;
    }
    cmd->lastsend = cmd->firstsend = now;
    current_ = cmd;
    Send(*cmd);
  }
}

// Simulates loss on the control channel, with the setting in units of 1/10000. At 100, values of
// `r` from 0 to 655 are dropped, which is 656 of 65536 or about 1%.
bool GCam::DropByLoss() {
  const std::uint32_t setting = controlLoss_.load();
  if (!setting) return false;
  const std::uint32_t r = dice_() & 0xFFFF;
  if (static_cast<std::uint64_t>(r) * 10000 < static_cast<std::uint64_t>(setting) * 65535) {
    ++controlDropped_;
    return true;
  }
  return false;
}

void GCam::Complete(const ControlPacket& reply, std::span<const std::uint8_t>) {
  if (!current_) return;
  auto cmd = std::move(current_);
  if (cmd->res) {
    std::lock_guard<std::mutex> lock(cmd->res->lock);
    HRESULT hr = 0;
    // A plain 'R' answer yields data only if the command asked for some, cut to `replylen`. An 'r'
    // answer carries a status as the result, and there a `replylen` of 0 means no limit.
    if (reply.type == 'R') {
      if (cmd->replylen != 0 && !reply.payload.empty())
        cmd->data.assign(reply.payload.begin(),
                         reply.payload.begin() + std::min<std::size_t>(cmd->replylen, reply.payload.size()));
      else
        cmd->data.clear();
    } else if (reply.type == 'r') {
      std::size_t n = reply.payload.size();
      if (cmd->replylen != 0) n = std::min<std::size_t>(n, cmd->replylen);
      cmd->data.assign(reply.payload.begin(), reply.payload.begin() + n);
      hr = reply.status;
    }
    cmd->res->hr = hr;
    cmd->res->done = true;
    cmd->res->cv.notify_all();
  }
}

// Any datagram counts as a sign of life, even one that cannot be parsed. A command's answer also
// triggers `Next`, so the queue moves on without waiting for the next pass.
void GCam::OnRead(std::span<const std::uint8_t> packet) {
  lastReceived_ = NowMs();
  const auto c = ParseControlPacket(packet);
  if (!c) return;
  const std::uint32_t now = NowMs();
  switch (c->type) {
    case 'O':
    case 'C': {
      // Open and close answers are matched by kind rather than by sequence number, against the
      // command now in flight.
      if (current_ && ((c->type == 'C' && current_->para == code::kClose) ||
                       (c->type == 'O' && current_->para == code::kOpen))) {
        auto cmd = std::move(current_);
        if (cmd->res) {
          std::lock_guard<std::mutex> lock(cmd->res->lock);
          if (c->type == 'O' && c->statusByte != 0) cmd->data.assign(1, c->statusByte);
          cmd->res->done = true;
          cmd->res->cv.notify_all();
        }
      }
      Next(now);
      return;
    }
    case 'E': {
      // Acknowledged before the sequence check: the camera may repeat an event because the earlier
      // acknowledgement was lost. A repeat is answered again but raised only once.
      const auto ack = BuildEchoAck(packet);
      SendPadded(controlSocket_, ack);
      if (c->seq > lastEventSeq_) {
        lastEventSeq_ = c->seq;
        VONDRA_LOG_DEBUG("%s: evt, sid = %s, seq = 0x%08x, evt = 0x%x", "onread", record_.sid.c_str(), c->seq, c->para);
        RaiseEvent(c->para, static_cast<std::uint32_t>(c->payload.size()), c->payload.data());
      } else {
        VONDRA_LOG_DEBUG("%s: evt seq lag, sid = %s, seq = 0x%08x (<= 0x%08x), evt = 0x%x", "onread",
                         record_.sid.c_str(), c->seq, lastEventSeq_, c->para);
      }
      return;
    }
    case 'N': {
      const auto ack = BuildEchoAck(packet);
      SendPadded(controlSocket_, ack);
      if (IsNotifiedCode(c->para)) {
        std::lock_guard<std::mutex> lock(lock_);
        notified_[c->para] = c->value;
      }
      return;
    }
    case 'R':
    case 'r':
      // The sequence number must match, so a late answer to a command already given up cannot
      // complete its successor.
      if (current_ && c->seq == current_->seq) {
        if (IsNotifiedCode(c->para) && packet.size() >= 28) {
          // A notified value answers as a notification: stored, and the command ends
          // without a result.
          {
            std::lock_guard<std::mutex> lock(lock_);
            notified_[c->para] = Get32(packet.data() + 12);
          }
          current_.reset();
        } else {
          Complete(*c, packet);
        }
      }
      Next(now);
      return;
    default:
      return;
  }
}

// Returns true when the manager loop should drop the connection. It also watches a running stream
// and resends or abandons the command in flight.
bool GCam::Timeout(std::uint32_t now) {
  // Times set by other threads may be later than this pass's `now`: compare signed.
  auto since = [now](std::uint32_t then) { return static_cast<std::int32_t>(now - then); };
  // Only a connection without session and engine is dropped, after more than 3 seconds of silence.
  // An open camera stays listed, and its loss is reported as an event instead.
  if (session_ == 0 && !Engine() && since(lastReceived_.load()) >= 3001) {
    VONDRA_LOG_ERROR("%s: disconnect, sid = %s", "timeout", record_.sid.c_str());
    return true;
  }
  if (auto engine = Engine(); engine && since(engineTick_.load()) > 1500) {
    engine->CountLost();
    const std::uint32_t ack = static_cast<std::uint32_t>(engine->ReceivedPackets());
    // No new packet since the last check, over 1.5 seconds ago, means the stream has stalled. The
    // event is raised once per session. When packets do arrive, count and time become the new
    // baseline and the next check is another 1.5 seconds away.
    if (ack == lastAck_) {
      if (!lostReported_.exchange(true)) {
        VONDRA_LOG_ERROR("%s: disconnect, newtick = %u, engtick = %u, delta = %u, newack = %u, lastack = %u", "timeout",
                         now, engineTick_.load(), now - engineTick_.load(), ack, lastAck_.load());
        RaiseEvent(0x81, 0, nullptr);
      }
    } else {
      engineTick_ = now;
      lastAck_ = ack;
    }
  }
  if (current_ && now - current_->lastsend >= current_->timeout) {
    bool awaited;
    {
      std::lock_guard<std::mutex> lock(lock_);
      awaited = current_->awaited;
    }
    const std::uint16_t limit = Doubled(manager_.RetryLimit(), manager_.Settings().doubled);
    // The first send is not counted in `retry`, so a limit of 4 gives 3 resends. Once the caller
    // has stopped waiting, the command is given up at its next time-out.
    if (awaited && ++current_->retry < limit) {
      VONDRA_LOG_DEBUG("%s: retry = %u, seq = 0x%08x, para = 0x%08x, delta = %u", "timeout", current_->retry,
                       current_->seq, current_->para, now - current_->firstsend);
      current_->lastsend = now;
      Send(*current_);
    } else {
      VONDRA_LOG_ERROR("%s: give up, seq = 0x%08x, para = 0x%08x, delta = %u", "timeout", current_->seq,
                       current_->para, now - current_->firstsend);
      current_.reset();
      Next(now);
    }
  } else if (!current_) {
    KeepAlive(now);
  }
  return false;
}

// ---- GMngr ---------------------------------------------------------------------------------------

GMngr::GMngr(AdapterSource adapters, ChannelSettings settings, HotPlugCallable onHotPlug)
    : adapterSource_(std::move(adapters)), settings_(settings), retry_(settings.retry), onHotPlug_(std::move(onHotPlug)) {
  wakeSocket_ = SockNew(0x7F000001u, false);
  if (wakeSocket_ >= 0) {
    sockaddr_in self{};
    socklen_t len = sizeof self;
    // The socket is connected to its own address, so a byte sent by `Wake` comes back on it and
    // ends the loop's `poll`.
    if (::getsockname(wakeSocket_, reinterpret_cast<sockaddr*>(&self), &len) != 0 ||
        ::connect(wakeSocket_, reinterpret_cast<sockaddr*>(&self), len) != 0) {
      ::close(wakeSocket_);
      wakeSocket_ = -1;
    }
  }
  // Session ids shared by every process of the host.
  shmFd_ = ::shm_open(kSessionShm, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Sizing an object that already has 4 bytes keeps its value, and a new one starts at 0, so a
  // later process carries on counting. If any step fails, `newSession` uses a counter of this
  // process alone.
  if (shmFd_ >= 0 && ::ftruncate(shmFd_, 4) == 0) {
    void* p = ::mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, shmFd_, 0);
    if (p != MAP_FAILED) sharedCounter_ = static_cast<std::uint32_t*>(p);
  }
  if (!sharedCounter_) VONDRA_LOG_ERROR("%s: shm exception, %s", "GMngr", "shared counter unavailable");
  for (GigeAdapter& a : adapterSource_ ? adapterSource_() : std::vector<GigeAdapter>{}) {
    a.socket = SockNew(a.local, true);
    if (a.socket < 0) continue;
    VONDRA_LOG_DEBUG("%s: %s, mtu = %d, speed = %dM, ifindex = %d, desc = %s", "initloop", a.IpText().c_str(),
                     static_cast<int>(a.mtu), static_cast<int>(a.speed), static_cast<int>(a.ifindex),
                     a.description.c_str());
    adapters_.push_back(std::make_shared<GigeAdapter>(std::move(a)));
  }
  // Address and link changes arrive on a route netlink socket in the manager's poll set.
  netlinkSocket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (netlinkSocket_ >= 0) {
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(netlinkSocket_, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
      ::close(netlinkSocket_);
      netlinkSocket_ = -1;
    }
  }
  if (netlinkSocket_ < 0) VONDRA_LOG_ERROR("%s: no netlink watch, errno = %d", "notifyloop", errno);
  if (!settings_.allGoneName.empty()) {
    // Created with a count of 0. The loop tries to take one count per pass, so each post leads to
    // one `ReportAllGone`.
    sem_t* s = ::sem_open(settings_.allGoneName.c_str(), O_CREAT, 0666, 0);
    if (s != SEM_FAILED) allGone_ = s;
  }
  // Started last, because the loop uses the sockets, adapters and semaphore set up above.
  thread_ = std::thread([this] { (void)RunWorker("loop", [this] { Loop(); }); });
}

GMngr::~GMngr() {
  // The thread is woken and joined first; only then may the cameras and sockets it works with be
  // released.
  running_ = false;
  Wake();
  if (thread_.joinable()) thread_.join();
  cameras_.clear();
  for (auto& a : adapters_)
    if (a->socket >= 0) ::close(a->socket);
  if (wakeSocket_ >= 0) ::close(wakeSocket_);
  if (netlinkSocket_ >= 0) ::close(netlinkSocket_);
  if (allGone_) ::sem_close(static_cast<sem_t*>(allGone_));
  if (sharedCounter_) ::munmap(sharedCounter_, 4);
  if (shmFd_ >= 0) ::close(shmFd_);
}

bool GMngr::InstallCallback(HotPlugCallable onHotPlug) {
  std::lock_guard<std::mutex> lock(lock_);
  // The first callback stays: an empty one, or a second one, is refused with false.
  if (!onHotPlug || onHotPlug_) return false;
  onHotPlug_ = std::move(onHotPlug);
  return true;
}

// Copied under the lock and called without it, so the callback may call `EnumCameras` or `Find`,
// which take the same lock.
void GMngr::CallHotPlug() {
  HotPlugCallable cb;
  {
    std::lock_guard<std::mutex> lock(lock_);
    cb = onHotPlug_;
  }
  if (cb) cb();
}

void GMngr::Wake() {
  // A wake that gets lost does little harm, since the loop's `poll` returns after 5 ms anyway.
  if (wakeSocket_ < 0) return;
  const char t = 't';
  (void)!::send(wakeSocket_, &t, 1, 0);
}

std::uint8_t GMngr::newSession() {
  for (;;) {
    std::uint32_t v;
    if (sharedCounter_)
      v = __atomic_add_fetch(sharedCounter_, 1, __ATOMIC_SEQ_CST);
    else
      v = ++sessionCounter_;
    // A low byte of 0 is skipped because session 0 means closed: a count of 256 is passed over and
    // 257 gives id 1. Ids repeat after 255 sessions.
    if ((v & 0xFF) != 0) return static_cast<std::uint8_t>(v);
  }
}

std::shared_ptr<GCam> GMngr::Find(const std::string& id) {
  std::lock_guard<std::mutex> lock(lock_);
  auto bySn = [&](const std::string& sn) -> std::shared_ptr<GCam> {
    for (auto& [sid, cam] : cameras_)
      if (cam->Record().sn == sn) return cam;
    return nullptr;
  };
  // A `~` id is tried as a sid and then as a serial number. An id without any known prefix loses
  // its first four characters and the rest is taken as the serial number, so "abcd1234" looks for
  // "1234".
  if (!id.empty() && id[0] == '~') {
    const std::string key = id.substr(1);
    if (auto it = cameras_.find(key); it != cameras_.end()) return it->second;
    return bySn(key);
  }
  if (id.rfind("ip:", 0) == 0) {
    for (auto& [sid, cam] : cameras_)
      if (cam->Record().ip == id.substr(3)) return cam;
    return nullptr;
  }
  if (id.rfind("sn:", 0) == 0) return bySn(id.substr(3));
  if (id.rfind("name:", 0) == 0) {
    for (auto& [sid, cam] : cameras_)
      if (!cam->Name().empty() && cam->Name() == id.substr(5)) return cam;
    return nullptr;
  }
  if (id.size() < 4) return nullptr;
  return bySn(id.substr(4));
}

void GMngr::EnumCameras(std::vector<DeviceEntry>& list) {
  std::lock_guard<std::mutex> lock(lock_);
  for (auto& [sid, cam] : cameras_) {
    DeviceEntry e{};
    platform::CopyToField(std::span<char16_t>(e.displayname), cam->DisplayName());
    platform::CopyToField(std::span<char16_t>(e.id), cam->EntryId());
    e.model = reinterpret_cast<const VondraModel*>(cam->Model());
    list.push_back(e);
  }
}

std::size_t GMngr::CameraCount() {
  std::lock_guard<std::mutex> lock(lock_);
  return cameras_.size();
}

HRESULT GMngr::putData(std::shared_ptr<GCmd> cmd, GCam& cam) {
  // The command queue of the manager is per host, so the target adapter is carried along by its
  // MAC, packed into the two values. `NextManager` unpacks it to choose the socket.
  const auto& mac = cam.Adapter().mac;
  auto res = std::make_shared<GRes>();
  {
    std::lock_guard<std::mutex> lock(lock_);
    const bool known = std::any_of(adapters_.begin(), adapters_.end(),
                                   [&](const std::shared_ptr<GigeAdapter>& a) { return a->mac == mac; });
    if (!known) return E_INVALIDARG;
    cmd->value[0] = Get32(mac.data());
    cmd->value[1] = Get16(mac.data() + 4);
    cmd->type = 'P';
    cmd->seq = ++seq_;
    cmd->awaited = true;
    cmd->res = res;
    if (!cmd->timeout) cmd->timeout = settings_.timeoutMs;
    queue_.push_back(cmd);
  }
  Wake();
  const std::uint32_t waitMs = static_cast<std::uint32_t>(RetryLimit()) * cmd->timeout + 15;
  std::unique_lock<std::mutex> lock(res->lock);
  if (!res->cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return res->done; })) {
    lock.unlock();
    std::lock_guard<std::mutex> q(lock_);
    cmd->awaited = false;
    return RPC_E_TIMEOUT;
  }
  return res->hr < 0 ? res->hr : 0;
}

void GMngr::ReportAllGone() {
  VONDRA_LOG_DEBUG("%s", "notifystop");
  std::vector<std::shared_ptr<GCam>> cams;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [sid, cam] : cameras_) {
      VONDRA_LOG_DEBUG("%s: sid = %s, model = %s, ifindex = %d", "notifystop", sid.c_str(),
                       cam->Record().model.c_str(), static_cast<int>(cam->Adapter().ifindex));
      // The mark is set on each camera, also where `Open()` is false, and the next `open` clears
      // it. A camera whose loss was already reported gets no second event.
      if (!cam->lostReported_.exchange(true) && cam->Open()) cams.push_back(cam);
    }
  }
  // Raised outside the mutex: the camera object's event handler may call back in.
  for (auto& cam : cams) cam->RaiseEvent(0x81, 0, nullptr);
}

void GMngr::NotifyAddressChange() {
  // Changes are only counted here; the loop resets the count and scans once, however many arrived
  // in between.
  const std::uint32_t n = ++changes_;
  VONDRA_LOG_DEBUG("%s: notify = %u", "notifyloop", n);
  Wake();
}

std::size_t GMngr::AdapterCount() {
  std::lock_guard<std::mutex> lock(lock_);
  return adapters_.size();
}

// Reads until the socket is empty, so the next `poll` does not return for old messages, and a
// burst of messages counts as one change.
void GMngr::DrainNetlink() {
  std::uint8_t buf[8192];
  bool change = false;
  for (;;) {
    const ssize_t got = ::recv(netlinkSocket_, buf, sizeof buf, 0);
    if (got <= 0) break;
    // Any address or link message counts; the scan finds out what changed.
    auto left = static_cast<unsigned>(got);
    for (auto* h = reinterpret_cast<const nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      const auto t = h->nlmsg_type;
      if (t == RTM_NEWADDR || t == RTM_DELADDR || t == RTM_NEWLINK || t == RTM_DELLINK) change = true;
    }
  }
  if (!change) return;
  const std::uint32_t n = ++changes_;
  VONDRA_LOG_DEBUG("%s: notify = %u", "notifyloop", n);
}

void GMngr::UpdateAdapters() {
  VONDRA_LOG_DEBUG("%s", "notifyproc");
  std::vector<GigeAdapter> scan = adapterSource_ ? adapterSource_() : std::vector<GigeAdapter>{};
  bool dropped = false;
  // `adapters_` is changed only on the manager thread, which may therefore read it without the
  // lock. Changes take the lock because other threads read the list.
  for (auto& a : adapters_) {
    if (a->socket < 0) continue;
    // A change in any of these fields counts as removal: an adapter whose MTU goes from 1500 to
    // 9000 loses its entry here and is added anew below.
    const bool equal = std::any_of(scan.begin(), scan.end(), [&](const GigeAdapter& n) {
      return n.ifindex == a->ifindex && n.mtu == a->mtu && n.mac == a->mac && n.name == a->name && n.local == a->local;
    });
    if (equal) continue;
    VONDRA_LOG_DEBUG("%s: del, %s, mtu = %d, ifindex = %d", "notifyproc", a->IpText().c_str(), static_cast<int>(a->mtu),
                     static_cast<int>(a->ifindex));
    ::close(a->socket);
    a->socket = -1;
    dropped = true;
  }
  // Dead entries must be gone before the second half, where a leftover with the same index, MAC or
  // name would pass for known and block the new one.
  if (dropped) CleanAdapters(false);
  for (GigeAdapter& n : scan) {
    const bool known = std::any_of(adapters_.begin(), adapters_.end(), [&](const std::shared_ptr<GigeAdapter>& a) {
      return a->ifindex == n.ifindex || a->mac == n.mac || (!n.name.empty() && a->name == n.name);
    });
    if (known) continue;
    n.socket = SockNew(n.local, true);
    if (n.socket < 0) continue;
    VONDRA_LOG_DEBUG("%s: %s, mtu = %d, speed = %dM, ifindex = %d, desc = %s", "notifyproc", n.IpText().c_str(),
                     static_cast<int>(n.mtu), static_cast<int>(n.speed), static_cast<int>(n.ifindex),
                     n.description.c_str());
    auto added = std::make_shared<GigeAdapter>(std::move(n));
    std::lock_guard<std::mutex> lock(lock_);
    adapters_.push_back(std::move(added));
  }
}

void GMngr::CleanAdapters(bool rescan) {
  std::lock_guard<std::mutex> lock(lock_);
  std::erase_if(adapters_, [&](const std::shared_ptr<GigeAdapter>& a) {
    if (a->socket >= 0) return false;
    // Cameras hold their adapter by shared pointer, so an entry in use stays listed with its
    // socket at -1 until the last of them is gone.
    for (auto& [sid, cam] : cameras_)
      if (&cam->Adapter() == a.get()) return false;
    VONDRA_LOG_DEBUG("%s: %s, mtu = %d, ifindex = %d", "cleanadapter", a->IpText().c_str(), static_cast<int>(a->mtu),
                     static_cast<int>(a->ifindex));
    return true;
  });
  // A dropped adapter that came back while a camera held it is added by the next scan.
  if (!rescan) return;
  const std::uint32_t n = ++changes_;
  VONDRA_LOG_DEBUG("%s: notify = %u", "cleanadapter", n);
}

// Sends one manager command at a time and keeps it in `current_` until it is answered or times
// out, even if no open adapter matched its MAC.
void GMngr::NextManager(std::uint32_t now) {
  if (current_) return;
  std::shared_ptr<GCmd> cmd;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (queue_.empty()) return;
    cmd = queue_.front();
    queue_.pop_front();
  }
  cmd->lastsend = cmd->firstsend = now;
  current_ = cmd;
  std::uint8_t mac[6];
  Put32(mac, cmd->value[0]);
  Put16(mac + 4, cmd->value[1]);
  for (auto& a : adapters_) {
    if (!std::equal(a->mac.begin(), a->mac.end(), mac) || a->socket < 0) continue;
    const auto packet = BuildManagerPacket(cmd->seq, cmd->para, cmd->data);
    const sockaddr_in to = Sockaddr(a->broadcast, a->broadcastPort);
    SendPadded(a->socket, packet, &to);
    ++a->sent;
  }
}

void GMngr::Discovery(GigeAdapter& adapter, std::span<const std::uint8_t> body, std::uint32_t source) {
  if (!adapter.Asked(source)) {
    VONDRA_LOG_DEBUG("%s: not asked, from 0x%08x on %s", "discovery", source, adapter.IpText().c_str());
    return;
  }
  auto record = ParseDiscoveryBody(body);
  if (!record) {
    VONDRA_LOG_DEBUG("%s: failed", "gige_unpack");
    return;
  }
  std::string sid = record->sid;
  if (sid.empty()) {
    // The identity fill decides the key; run it on a copy first.
    CameraRecord probe = *record;
    std::string why;
    FixCamera(probe, source, adapter.ifindex, &why);
    sid = probe.sid;
  }
  const std::uint32_t now = NowMs();
  bool renamed = false, known = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = cameras_.find(sid); it != cameras_.end()) {
      // An answer through the adapter that holds the connection reaches `Seen` and `Rename`. The
      // same sid on another adapter leaves the entry untouched, so a camera keeps one path at a
      // time.
      if (it->second->Adapter().mac == adapter.mac) {
        it->second->Seen(now);
        renamed = it->second->Rename(record->name);
      } else {
        VONDRA_LOG_DEBUG("%s: conflict, sid = %s", "discovery", sid.c_str());
      }
      known = true;
    } else if (cameras_.size() >= kMaxCameras) {
      // A full list takes no newcomer (nor its model record): the cameras listed keep their
      // places while they answer, and one-off answers, whoever sends them, age out of it.
      VONDRA_LOG_DEBUG("%s: list full, sid = %s", "discovery", sid.c_str());
      return;
    }
  }
  if (known) {
    if (renamed) {
      VONDRA_LOG_DEBUG("%s: update name", "discovery");
      CallHotPlug();
    }
    return;
  }
  std::string why;
  if (!FixCamera(*record, source, adapter.ifindex, &why, settings_.doubled)) {
    VONDRA_LOG_DEBUG("%s: %s", "fix_camera", why.c_str());
    return;
  }
  const CameraModel* model = ModelFromRecord(*record);
  if (!model) {
    VONDRA_LOG_ERROR("%s: no model record, sid = %s", "discovery", record->sid.c_str());
    return;
  }
  const std::uint32_t dataSize = StreamDataSize(adapter.mtu, record->HeaderBytes(), record->modelFlags);
  // The reference belongs to an element of `adapters_`; the shared pointer to it is looked up so
  // that the connection keeps the adapter alive.
  std::shared_ptr<GigeAdapter> shared;
  for (auto& a : adapters_)
    if (a.get() == &adapter) shared = a;
  auto cam = std::make_shared<GCam>(*this, shared, std::move(*record), dataSize, model);
  bool inserted = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    inserted = cameras_.size() < kMaxCameras && cameras_.emplace(cam->Record().sid, cam).second;
  }
  if (!inserted) return;
  VONDRA_LOG_DEBUG("%s: ok, sid = %s", "discovery", cam->Record().sid.c_str());
  CallHotPlug();
}

void GMngr::OnAdapterPacket(GigeAdapter& adapter, std::span<const std::uint8_t> p, std::uint32_t source) {
  if (p.size() < 4 || !HasMagic(p)) return;
  ++adapter.received;
  if (p[3] == 'B') {
    Discovery(adapter, p.subspan(4), source);
    return;
  }
  // Needs the sequence number of the command in flight. The answer ends the wait without a status,
  // and the next queued command goes out at once.
  if (p[3] == 'R' && p.size() >= 12 && current_ && Get32(p.data() + 4) == current_->seq) {
    // Only the camera the command addressed may answer it: the adapter's broadcast peer.
    if (adapter.broadcast != 0xFFFFFFFFu && source != adapter.broadcast) return;
    auto cmd = std::move(current_);
    if (cmd->res) {
      std::lock_guard<std::mutex> lock(cmd->res->lock);
      cmd->res->done = true;
      cmd->res->cv.notify_all();
    }
    NextManager(NowMs());
  }
}

void GMngr::Loop() {
  VONDRA_LOG_DEBUG("%s: <--", "loop");
  const auto request = BuildDiscoveryRequest();
  // Dated one second back, so that the first pass already sends a discovery request.
  std::uint32_t lastBroadcast = NowMs() - 1000;
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<GCam>> cams;
  std::uint8_t buf[kMaxDatagram];
  // A pass that throws is dropped (logged); the next pass serves the sockets and the
  // time-outs again, so no request waits for an answer that never comes.
  const auto pass = [&] {
    fds.clear();
    cams.clear();
    {
      std::lock_guard<std::mutex> lock(lock_);
      // The copies keep each camera alive through the pass, so its sockets can be served without
      // holding the lock.
      for (auto& [sid, cam] : cameras_) cams.push_back(cam);
    }
    if (wakeSocket_ >= 0) fds.push_back({wakeSocket_, POLLIN, 0});
    if (netlinkSocket_ >= 0) fds.push_back({netlinkSocket_, POLLIN, 0});
    // Closed adapters and cameras not yet connected contribute -1, which `poll` ignores and on
    // which the reads below fail at once.
    for (auto& a : adapters_) fds.push_back({a->socket, POLLIN, 0});
    for (auto& c : cams) fds.push_back({c->ControlSocket(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 5);
    std::uint32_t now = NowMs();
    NextManager(now);
    for (auto& c : cams) c->Next(now);
    if (wakeSocket_ >= 0)
      while (::recv(wakeSocket_, buf, sizeof buf, 0) > 0) {
      }
    if (netlinkSocket_ >= 0) DrainNetlink();
    if (allGone_ && ::sem_trywait(static_cast<sem_t*>(allGone_)) == 0) ReportAllGone();
    for (auto& a : adapters_) {
      // The bound keeps a flooded adapter from holding up the cameras and time-outs; what remains
      // is read in the next pass.
      for (std::size_t read = 0; read < kAdapterReadsPerPass; ++read) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(a->socket, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 4) {
          if (n < 0) break;
          continue;
        }
        OnAdapterPacket(*a, {buf, static_cast<std::size_t>(n)}, ntohl(from.sin_addr.s_addr));
      }
    }
    for (auto& c : cams) {
      if (c->ControlSocket() < 0) continue;
      for (;;) {
        const ssize_t n = ::recv(c->ControlSocket(), buf, sizeof buf, 0);
        if (n < 0) break;
        if (n < 4) continue;
        // Drops the datagram just read; any behind it wait for the next pass.
        if (c->DropByLoss()) break;
        c->OnRead({buf, static_cast<std::size_t>(n)});
      }
    }
    now = NowMs();
    bool removed = false;
    for (auto& c : cams) {
      if (!c->Timeout(now)) continue;
      std::lock_guard<std::mutex> lock(lock_);
      // Only this connection: discovery may have dropped it and listed another by the sid.
      if (auto it = cameras_.find(c->Record().sid); it != cameras_.end() && it->second == c) cameras_.erase(it);
      removed = true;
    }
    // Releases the pass's own references, so a removed camera that nobody else holds is gone
    // before the adapters are cleaned.
    cams.clear();
    if (removed) {
      CleanAdapters(true);
      CallHotPlug();
    }
    // Comes after the removals, so a request from `CleanAdapters` for a new scan is served in this
    // same pass.
    if (changes_.exchange(0) != 0) UpdateAdapters();
    if (now - lastBroadcast >= 1000) {
      for (auto& a : adapters_) {
        if (a->socket < 0) continue;
        const sockaddr_in to = Sockaddr(a->broadcast, a->broadcastPort);
        SendPadded(a->socket, request, &to);
        ++a->sent;
      }
      lastBroadcast = now;
    }
    if (current_ && now - current_->lastsend >= current_->timeout) {
      bool awaited;
      {
        std::lock_guard<std::mutex> lock(lock_);
        awaited = current_->awaited;
      }
      if (awaited && ++current_->retry < Doubled(RetryLimit(), settings_.doubled)) {
        current_->lastsend = now;
        auto cmd = std::move(current_);
        // Resend: back to the head of the queue, sent again at once.
        {
          std::lock_guard<std::mutex> lock(lock_);
          // Other threads only append to the queue, so the command put back here is the one
          // `NextManager` takes next.
          queue_.push_front(cmd);
        }
        const std::uint16_t retry = cmd->retry;
        NextManager(now);
        if (current_) current_->retry = retry;
      } else {
        VONDRA_LOG_ERROR("%s: give up, para = 0x%08x, delta = %u", "timeout", current_->para, now - current_->firstsend);
        current_.reset();
        NextManager(now);
      }
    }
  };
  while (running_) (void)RunWorker("loop", pass);
  VONDRA_LOG_DEBUG("%s: -->", "loop");
}

}  // namespace vondra::gige
