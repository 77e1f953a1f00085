/*
 * Plays a network camera over loopback UDP with one worker thread and three sockets: discovery,
 * control and stream. Loop receives datagrams, passes them to OnDiscovery, OnControl or OnStream,
 * then sends queued events, late answers and due frames. A control open sets session_, and without
 * it neither parameter requests nor a stream start are accepted. The state is guarded by lock_,
 * which Loop holds while it handles a datagram or sends a frame; test-side calls only queue
 * packets or copy state out. Sent frames stay in history_ for a while so that lost packets can be
 * asked for again.
 */
#include "sim/sim_gige_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/frame_bytes.h"
#include "base/worker_guard.h"
#include "control/gps_record.h"

namespace vondra::sim {

using namespace vondra::gige;

namespace {

// A steady clock, so due times and frame stamps do not jump when the system time is changed.
std::uint64_t NowUs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Address and port are in host byte order. The socket does not block, which Loop relies on to read
// until nothing is left. A port of 0 lets the system choose, and PortOf then tells which one it
// was.
int BindUdp(std::uint32_t addr, std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // 32 MiB is a request only: the system may grant less, and the results are ignored because the
  // camera works with smaller buffers too.
  const int buf = 32 << 20;
  ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(addr);
  sa.sin_port = htons(port);
  // Binding fails when another socket holds the address and port, which the constructor uses to
  // find a free address.
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

std::uint16_t PortOf(int s) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool ParseUnsigned(const std::string& text, std::uint32_t& out) {
  // Nine digits reach at most 999,999,999, which fits 32 bits, so the sum below cannot overflow.
  // `out` is left alone on failure.
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  out = v;
  return true;
}

constexpr std::uint32_t kExtraBytes = 16;

}  // namespace

// Options are taken one by one: a bad one adds an error text, when a list is given, and leaves its
// setting as it was, while the rest still apply. A later option of the same name overrides an
// earlier one.
SimGigeOptions ParseSimGigeOptions(const std::vector<std::string>& options, std::vector<std::string>* errors) {
  SimGigeOptions o;
  for (const std::string& opt : options) {
    const std::size_t eq = opt.find('=');
    // Without an equals sign `eq` is npos and substr takes the whole option as the key.
    const std::string key = opt.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : opt.substr(eq + 1);
    std::uint32_t n = 0;
    bool ok = true;
    if (key == "size") {
      const std::size_t x = value.find('x');
      std::uint32_t w = 0, h = 0;
      // Both sides must be even and from 16 to 16384. The parts are checked from left to right, so
      // substr is not reached without an x.
      ok = x != std::string::npos && ParseUnsigned(value.substr(0, x), w) && ParseUnsigned(value.substr(x + 1), h) &&
           w >= 16 && h >= 16 && w <= 16384 && h <= 16384 && w % 2 == 0 && h % 2 == 0;
      if (ok) o.width = w, o.height = h;
    } else if (key == "fps") {
      // A rate of 0 is allowed and means no fixed interval: FrameIntervalUs then gives 0 and the
      // host's acknowledgements pace the frames.
      ok = ParseUnsigned(value, n) && n <= 1000;
      if (ok) o.fps = n;
    } else if (key == "loss") {
      ok = ParseUnsigned(value, n) && n <= 1000;
      if (ok) o.lossPerMille = n;
    } else if (key == "lateack") {
      ok = ParseUnsigned(value, n) && n <= 10000;
      if (ok) o.lateAckMs = n;
    } else if (key == "forge") {
      ok = ParseUnsigned(value, n) && n <= 100000;
      if (ok) o.forgedPerRequest = n;
    } else if (key == "timeout") {
      ok = ParseUnsigned(value, n) && n >= 1 && n <= 10000;
      if (ok) o.commandTimeoutMs = n;
    } else if (key == "gone") {
      // 0 is refused because it stands for a camera that never goes away; SendFrame skips the
      // check for it.
      ok = ParseUnsigned(value, n) && n >= 1;
      if (ok) o.goneAfterFrames = n;
    } else if (key == "reorder" && value.empty()) {
      o.reorder = true;
    } else if (key == "duplicate" && value.empty()) {
      o.duplicate = true;
    } else if (key == "busy" && value.empty()) {
      o.busy = true;
    } else if (key == "mono" && value.empty()) {
      o.mono = true;
    } else if (key == "jumbo" && value.empty()) {
      o.jumbo = true;
    } else if (key == "controls" && value.empty()) {
      o.controls = true;
    } else {
      ok = false;
    }
    if (!ok && errors) errors->push_back("gige: bad option \"" + opt + "\"");
  }
  return o;
}

CameraRecord MakeSimGigeRecord(const SimGigeOptions& o) {
  CameraRecord r;
  r.revision = 5;
  r.sid = o.serial;
  r.sn = o.serial;
  r.productDate = "20260101";
  // The net number is part of the MAC, so cameras on different nets differ in it. The constructor
  // writes this byte again once it has picked a net.
  r.mac = {0x02, 0x00, 0x5e, 0x10, o.net, 0x01};
  r.modelFlags = 0x1 /* CMOS */ | 0x80000000ull /* RAW8 */ | (1ull << 45) | (o.mono ? 0x10 : 0);
  r.xpixsz = r.ypixsz = 2.9f;
  r.bayer = o.mono ? 4 : 0;
  r.headerKind = 0;
  r.flashZones = {0x10000, 0x10000, 0x10000};
  r.flashEraseBlock = 0x10000;
  r.eepromSize = o.eepromSize;
  r.model = o.model;
  r.oem = "GigE-Simulated-Camera";  // printable without spaces, as the host requires
  r.fwVersion = "1.0";
  r.hwVersion = "1.0";
  r.fpgaVersion = "1.0";
  r.extraBytes = kExtraBytes;
  r.tsClock = 1.0;
  // Frame counter 16 bytes before the end, time stamp (µs) 12 bytes before.
  r.frameInfo = {{0, 16}, {1, 12}};
  ResolutionRecord res;
  res.width = o.width;
  res.height = o.height;
  res.maxFrameRate = 30;
  res.hmin = {100, 100};
  r.resolutions = {res};
  r.params = {{11, 10, 10000000, 10000}, {12, 100, 500, 100}, {15, 0, 3, 0}, {20, 0, 500, 0}, {63, 0, 3, 0},
              {8300, 0, 1, 0}};
  if (o.commandTimeoutMs)
    r.params.push_back({gige::code::kSetTimeout, 1, 10000, static_cast<std::int32_t>(o.commandTimeoutMs)});
  r.five16 = {100, 0, 0, 0, 0};
  // The controls camera is the same record with more features; params added here also become the
  // defaults that Handle and HeldParam answer before the host writes a value.
  if (o.controls) {
    r.model.append("-COOLED");  // a model of its own: the host keeps one model record per name
    r.modelFlags |= 0x80 /* TEC target */ | 0x400 /* sensor temperature */ | 0x10000 /* fan */ |
                    0x20000 /* TEC on/off */ | 0x80000 | 0x100000 /* software and external trigger */ |
                    0x400000 /* black level */ | 0x4000000 /* conversion gain */ | (1ull << 35) /* HDR gain */ |
                    (1ull << 38) /* precise frame rate */ | (1ull << 39) /* heater */ | (1ull << 40) /* low noise */ |
                    (1ull << 43) /* light source */;
    r.ioctrol = 2;
    r.vminMargin = 20;
    r.sensorClock = 72000000;
    r.vminMax = 0xFFFF;
    r.u32List = {80000000, 90000000, 100000000};  // sensor clocks of the overclock levels
    r.lanes = {2, 4};
    // A GPS record before the frame counter and the time stamp.
    r.extraBytes = kExtraBytes + kGpsRecordBytes;
    // The offset counts back from the end of the frame, so a value equal to extraBytes puts the
    // record at the very start of the trailer. SendFrame writes it at that place; the two must
    // change together.
    r.frameInfo.push_back({13, static_cast<std::int16_t>(r.extraBytes)});
    r.params.insert(r.params.end(), {{18, 0, 255, 10},     {19, 0, 2, 0},         {22, 0, 1, 0},
                                     {32, 0, 10, 2},       {33, 0, 100, 40},      {54, 1, 25500, 100},
                                     {55, 0, 65535, 0},    {56, 0, 4094, 2000},   {74, 0, 0xFFFF, 0},
                                     {90, 0, 1, 1},        {92, 0, 100, 7},       {4124, 0, 3, 1},
                                     {4125, 0, 1, 1},      {4126, -500, 400, -100}, {4127, 0, 120, 80},
                                     {8272, 0, 1000000, 0}, {8276, 0, 1, 0}});
  }
  return r;
}

namespace {

// The GPS record of the simulated receiver: a fixed position, the frame's time of day.
void PutGpsRecord(std::uint8_t* b, std::uint32_t fno) {
  std::memset(b, 0, kGpsRecordBytes);
  // The same time is written twice, at offsets 0 and 15. The date goes one digit a byte, hour,
  // minute and second as whole numbers; the second follows the frame number, so frame 61 shows 1.
  for (std::uint8_t* t : {b, b + 15}) {
    const std::uint8_t date[] = {2, 6, 0, 1, 1, 6, 12, 30, static_cast<std::uint8_t>(fno % 60)};
    std::memcpy(t, date, sizeof date);
  }
  b[30] = 0, b[31] = 8;                                  // 8 satellites
  // Longitude has three degree digits and latitude two, which makes the first field ten bytes and
  // the second nine. The digits are plain values, not characters.
  const std::uint8_t lon[] = {0, 1, 3, 3, 0, 0, 0, 0, 0, 0};  // 13 degrees 30.00000 minutes east
  std::memcpy(b + 32, lon, sizeof lon);
  b[42] = 'E';
  const std::uint8_t lat[] = {5, 2, 1, 5, 0, 0, 0, 0, 0};  // 52 degrees 15.00000 minutes north
  std::memcpy(b + 43, lat, sizeof lat);
  b[52] = 'N';
  b[53] = 1;
  // Here the comma and the point are characters while the digits between them stay plain values.
  const std::uint8_t alt[] = {',', 1, 2, 3, '.', 4};  // 123.4 m
  std::memcpy(b + 54, alt, sizeof alt);
}

}  // namespace

SimGigeCamera::SimGigeCamera(const SimGigeOptions& options) : options_(options), record_(MakeSimGigeRecord(options)) {
  lossPerMille_ = options.lossPerMille;
  reorder_ = options.reorder;
  duplicate_ = options.duplicate;
  eeprom_.assign(options.eepromSize, 0);
  flash_.assign(record_.flashZones.size(), {});
  // Flash starts as 0xFF bytes, the same state a zone erase leaves.
  for (std::size_t z = 0; z < flash_.size(); ++z) flash_[z].assign(record_.flashZones[z], 0xFF);
  // Net 0: the first free 127.0.N.1 from a start that differs between processes, so
  // simulated cameras of parallel test processes never share an address.
  const bool pick = options_.net == 0;
  // Nets run from 20 to 249. As 7 shares no factor with 230, the 200 attempts try 200 different
  // nets: process 1000 starts at 100, then tries 107. A net given by the caller is tried once.
  for (int attempt = 0; attempt < (pick ? 200 : 1); ++attempt) {
    if (pick) options_.net = static_cast<std::uint8_t>(20 + (::getpid() + attempt * 7) % 230);
    // The discovery port is fixed, so holding it is what reserves the address for this camera.
    discoverySocket_ = BindUdp(Address(), kDiscoveryPort);
    if (discoverySocket_ >= 0) break;
  }
  // The record was made before the net was picked, so the MAC has to be brought in line.
  record_.mac[4] = options_.net;
  controlSocket_ = BindUdp(Address(), 0);
  streamSocket_ = BindUdp(Address(), 0);
  // Without all three sockets no thread is started; the destructor closes those that did open.
  if (discoverySocket_ < 0 || controlSocket_ < 0 || streamSocket_ < 0) return;
  // Control and stream ports are chosen by the system, so the host can learn them only from the
  // record sent in the discovery reply. They are filled in before the thread starts answering.
  record_.controlPort = PortOf(controlSocket_);
  record_.streamPort = PortOf(streamSocket_);
  running_ = true;
  thread_ = std::thread([this] { (void)RunWorker("SimGigeCamera", [this] { Loop(); }); });
}

SimGigeCamera::~SimGigeCamera() {
  // The thread must have ended before the sockets close, or it would poll descriptors that are
  // gone or belong to something else. It sees the flag after its 1 ms poll or the frame in
  // progress.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int s : {discoverySocket_, controlSocket_, streamSocket_})
    if (s >= 0) ::close(s);
}

// Processor time used by the worker thread alone, not elapsed time; 0 when the thread was not
// started or the clock cannot be read.
double SimGigeCamera::ThreadCpuSeconds() {
  clockid_t clock{};
  timespec t{};
  if (!thread_.joinable() || pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 ||
      clock_gettime(clock, &t) != 0)
    return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The camera is 127.0.N.1 and its adapter 127.0.N.2, in host byte order: net 20 gives 0x7F001401.
std::uint32_t SimGigeCamera::Address() const { return (127u << 24) | (std::uint32_t{options_.net} << 8) | 1u; }
std::uint32_t SimGigeCamera::AdapterAddress() const { return (127u << 24) | (std::uint32_t{options_.net} << 8) | 2u; }

std::uint8_t SimGigeCamera::PixelOf(std::uint32_t fno, std::uint32_t x, std::uint32_t y) {
  // The value wraps at 256: frame 2, column 10, row 100 gives 10 + 300 + 14 = 324, so 68. It must
  // go up by one per column, as SendFrame copies rows from a ramp.
  return static_cast<std::uint8_t>(x + 3 * y + 7 * fno);
}

void SimGigeCamera::SendEvent(std::uint32_t code, const std::vector<std::uint8_t>& payload, bool repeatSameSeq) {
  std::lock_guard<std::mutex> lock(lock_);
  // Keeping the number sends an event the host has to recognise as a copy of the last one.
  if (!repeatSameSeq) ++eventSeq_;
  std::vector<std::uint8_t> p(12);
  // The session put here may be out of date by the time the packet leaves; Loop writes the current
  // one before sending.
  PutHeader(p.data(), session_, 'E');
  Put32(p.data() + 4, eventSeq_);
  Put32(p.data() + 8, code);
  p.insert(p.end(), payload.begin(), payload.end());
  pendingOut_.push_back(std::move(p));
}

void SimGigeCamera::SendNotify(std::uint32_t code, std::uint32_t value) {
  std::lock_guard<std::mutex> lock(lock_);
  QueueNotify(code, value);
}

// Expects lock_ to be held, as NotifyTemperature calls it from inside request handling; taking the
// lock again here would deadlock. Notifications are numbered apart from events.
void SimGigeCamera::QueueNotify(std::uint32_t code, std::uint32_t value) {
  std::vector<std::uint8_t> p(28, 0);
  PutHeader(p.data(), session_, 'N');
  Put32(p.data() + 4, ++notifySeq_);
  Put32(p.data() + 8, code);
  Put32(p.data() + 12, value);
  pendingOut_.push_back(std::move(p));
}

// The written value, else the default of the record's range, else 0. Unlike Param, which gives 0
// for a value not yet written, and it takes no lock: the caller must hold it.
std::int32_t SimGigeCamera::HeldParam(std::uint32_t para) const {
  const auto it = params_.find(para);
  if (it != params_.end()) return static_cast<std::int32_t>(it->second);
  const ParamRange* range = record_.Param(para);
  return range ? range->def : 0;
}

void SimGigeCamera::NotifyTemperature() {
  if (!options_.controls) return;
  // The sensor sits at the cooler's target while the cooler runs, else at room temperature.
  const std::int32_t tenths = HeldParam(kTecOnParam) != 0 ? HeldParam(kTecTargetParam) : kRoomTenths;
  // Negative tenths travel as two's complement: -100 is sent as 0xFFFFFF9C.
  QueueNotify(kSensorTemperatureCode, static_cast<std::uint32_t>(tenths));
}

std::vector<SimGigeCamera::Request> SimGigeCamera::Requests() const {
  std::lock_guard<std::mutex> lock(lock_);
  return requests_;
}

std::size_t SimGigeCamera::CountPara(std::uint32_t para) const {
  std::lock_guard<std::mutex> lock(lock_);
  // Counts only what is still logged: OnControl drops the oldest entries of a long log, so a long
  // run can give fewer than were received.
  return static_cast<std::size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.para == para; }));
}

std::uint8_t SimGigeCamera::Session() const {
  std::lock_guard<std::mutex> lock(lock_);
  return session_;
}

std::vector<std::uint8_t> SimGigeCamera::Eeprom() const {
  std::lock_guard<std::mutex> lock(lock_);
  return eeprom_;
}
std::vector<std::uint8_t> SimGigeCamera::FlashZone(std::size_t zone) const {
  std::lock_guard<std::mutex> lock(lock_);
  return zone < flash_.size() ? flash_[zone] : std::vector<std::uint8_t>{};
}
std::array<std::uint32_t, 4> SimGigeCamera::Values(std::uint32_t c) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = values_.find(c);
  return it == values_.end() ? std::array<std::uint32_t, 4>{} : it->second;
}

// Reads values_ without locking, so lock_ must be held. 0 means free-running.
std::uint64_t SimGigeCamera::FrameIntervalUs() const {
  const std::uint64_t sensor = options_.fps ? 1000000 / options_.fps : 0;
  // The controls camera keeps to the precise frame rate (tenths of a frame per second) the
  // host set, never faster than its sensor.
  const auto precise = values_.find(0x1011);
  if (!options_.controls || precise == values_.end() || precise->second[0] == 0) return sensor;
  // At 30 frames a second the sensor needs 33,333 us. A set rate of 250 tenths gives 40,000 and
  // wins; 1,000 tenths gives 10,000 and the sensor's interval stays.
  return std::max<std::uint64_t>(sensor, 10000000 / precise->second[0]);
}

std::uint32_t SimGigeCamera::Param(std::uint32_t c) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = params_.find(c);
  return it == params_.end() ? 0 : it->second;
}
std::uint32_t SimGigeCamera::IoValue(std::uint32_t c, std::uint32_t line) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = io_.find({c, line});
  return it == io_.end() ? 0 : it->second;
}
std::string SimGigeCamera::Text(std::uint32_t c) const {
  std::lock_guard<std::mutex> lock(lock_);
  const auto it = texts_.find(c);
  return it == texts_.end() ? std::string() : it->second;
}

void SimGigeCamera::Loop() {
  // Large enough for any UDP datagram, so none is cut short.
  std::vector<std::uint8_t> buf(65536);
  while (!stop_) {
    // The 1 ms wait also sets how finely frames, late answers and the stop flag are timed when no
    // datagram arrives.
    pollfd fds[3] = {{discoverySocket_, POLLIN, 0}, {controlSocket_, POLLIN, 0}, {streamSocket_, POLLIN, 0}};
    ::poll(fds, 3, 1);
    for (int i = 0; i < 3; ++i) {
      // At most 256 datagrams per socket and round, so a flood on one cannot hold up the others or
      // the frames.
      for (int k = 0; k < 256; ++k) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fds[i].fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) break;
        // A camera that has gone keeps emptying its sockets but answers nothing, as if it were
        // unplugged.
        if (gone_) continue;
        std::lock_guard<std::mutex> lock(lock_);
        if (i == 0) OnDiscovery(buf.data(), static_cast<std::size_t>(n), &from, fromLen);
        if (i == 1) OnControl(buf.data(), static_cast<std::size_t>(n), &from, fromLen);
        if (i == 2) OnStream(buf.data(), static_cast<std::size_t>(n), &from, fromLen);
      }
    }
    if (gone_) continue;
    std::lock_guard<std::mutex> lock(lock_);
    for (std::vector<std::uint8_t>& p : pendingOut_) {
      // Byte 2 of the header is the session. A packet queued before the host opened gets the right
      // one here; with no host SendControl drops it, and it is not kept for later.
      if (session_ != 0) p[2] = session_;
      SendControl(p);
    }
    pendingOut_.clear();
    FlushLate();
    if (streaming_) {
      const std::uint64_t now = NowUs();
      // The camera's progress report ('A' with the last frame sent), after 20 ms without
      // sending: the host asks for what is still missing, and knows the camera is alive
      // between frames.
      if (now >= nextProgressUs_ && now >= lastSentUs_ + 20000) {
        std::uint8_t a[8] = {};
        PutHeader(a, session_, 'A');
        Put32(a + 4, nextFno_ - 1);
        ::sendto(streamSocket_, a, sizeof a, 0, reinterpret_cast<const sockaddr*>(streamHost_), sizeof(sockaddr_in));
        nextProgressUs_ = now + 20000;
      }
      const std::uint64_t interval = FrameIntervalUs();
      // Without an interval at most two frames are left unacknowledged: with frame 3 acknowledged,
      // frame 5 may go, but with only 2 it waits. The 200 ms limit set below keeps the stream
      // going if acknowledgements are lost.
      const bool due = interval ? now >= nextFrameUs_ : (hostAckedFno_ + 2 >= nextFno_ || now >= nextFrameUs_);
      if (due) {
        // Example with an interval of 40,000 and a frame due at 1,000,000: reached at 1,000,900,
        // the next is due at 1,040,000; reached at 1,050,000, that moment has passed and the next
        // is due at 1,090,000.
        SendFrame();
        // Counted from when the frame was due, so the loop's poll does not slow the rate; a
        // camera held up longer than a frame starts afresh.
        if (interval == 0) nextFrameUs_ = now + 200000;
        else nextFrameUs_ = nextFrameUs_ + interval > now ? nextFrameUs_ + interval : now + interval;
      }
    }
  }
}

void SimGigeCamera::OnDiscovery(const std::uint8_t* p, std::size_t n, const void* from, unsigned fromLen) {
  // Each packet starts with X, W, the session and the type, so four bytes are needed before the
  // type can be read.
  if (muted_ || n < 4 || p[0] != 'X' || p[1] != 'W') return;
  if (p[3] == 'B') {
    // A name the host wrote is the name the camera answers with from then on.
    CameraRecord answer = record_;
    if (const auto named = texts_.find(code::kName); named != texts_.end()) answer.name = named->second;
    const std::vector<std::uint8_t> reply = EncodeDiscoveryReply(answer);
    ::sendto(discoverySocket_, reply.data(), reply.size(), 0, static_cast<const sockaddr*>(from), fromLen);
    for (std::uint32_t i = 0; i < options_.forgedPerRequest; ++i) {
      CameraRecord forged = record_;
      // The counter runs on across requests, so each forged reply shows the host a serial number
      // it has not seen; the rest is copied from the real record.
      forged.sn = "FORGED" + std::to_string(++forged_);
      forged.sid = forged.sn;
      const std::vector<std::uint8_t> bytes = EncodeDiscoveryReply(forged);
      ::sendto(discoverySocket_, bytes.data(), bytes.size(), 0, static_cast<const sockaddr*>(from), fromLen);
    }
    return;
  }
  // Manager channel: set MAC (0) or IP configuration (1), addressed by the camera's MAC.
  const auto r = ParseRequest({p, n});
  if (!r || r->type != 'P') return;
  Request logged{r->type, r->seq, r->para, {}, n, std::vector<std::uint8_t>(r->tail.begin(), r->tail.end())};
  // Logged before the MAC is compared, so a test also sees requests meant for another camera.
  requests_.push_back(logged);
  bool mine = false;
  if (r->para == code::kSetMac && r->tail.size() >= 12) {
    // The first six bytes are the new MAC and the next six the present one, which picks the
    // camera. After the change only the new MAC matches.
    mine = std::equal(record_.mac.begin(), record_.mac.end(), r->tail.begin() + 6);
    if (mine) std::copy(r->tail.begin(), r->tail.begin() + 6, record_.mac.begin());
  } else if (r->para == code::kSetIpConfig && r->tail.size() >= 15) {
    // Here the present MAC sits at 4 to 9, the address at 10 to 13 and the mode at 14, hence the
    // 15 bytes required.
    mine = std::equal(record_.mac.begin(), record_.mac.end(), r->tail.begin() + 4);
    if (mine) {
      record_.addressMode = r->tail[14];
      std::copy(r->tail.begin() + 10, r->tail.begin() + 14, record_.address3.begin());
    }
  }
  // A request for another camera gets no answer, since that camera has to answer it.
  if (!mine) return;
  std::vector<std::uint8_t> reply(12);
  PutHeader(reply.data(), 0, 'R');
  Put32(reply.data() + 4, r->seq);
  Put32(reply.data() + 8, r->para);
  ::sendto(discoverySocket_, reply.data(), reply.size(), 0, static_cast<const sockaddr*>(from), fromLen);
}

void SimGigeCamera::SendControl(const std::vector<std::uint8_t>& packet) {
  if (!haveHost_) return;
  // Packets are parked with their due time and go out from FlushLate, so the host may time out and
  // repeat a request whose answer is still on its way.
  if (options_.lateAckMs) {
    late_.push_back({NowUs() + options_.lateAckMs * 1000ull, packet});
    return;
  }
  ::sendto(controlSocket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(hostAddr_),
           sizeof(sockaddr_in));
}

void SimGigeCamera::Answer(const std::vector<std::uint8_t>& packet) {
  // With answersLate_ set, each answer is held until the next one comes, so the host gets the
  // reply to its previous request. Once it is cleared, the held answer goes first and order is
  // restored.
  if (!heldAnswer_.empty()) SendControl(heldAnswer_);
  heldAnswer_.clear();
  if (answersLate_)
    heldAnswer_ = packet;
  else
    SendControl(packet);
}

// Sends straight to hostAddr_ without asking for haveHost_, so the delayed reply to a close still
// reaches the host after the session has ended.
void SimGigeCamera::FlushLate() {
  const std::uint64_t now = NowUs();
  for (auto it = late_.begin(); it != late_.end();) {
    if (it->dueUs > now) {
      ++it;
      continue;
    }
    ::sendto(controlSocket_, it->packet.data(), it->packet.size(), 0, reinterpret_cast<const sockaddr*>(hostAddr_),
             sizeof(sockaddr_in));
    it = late_.erase(it);
  }
}

void SimGigeCamera::Reply(char type, std::uint32_t seq, std::uint32_t para, const std::vector<std::uint8_t>& data,
                          std::int32_t status) {
  // An 'r' reply has a status word at offset 12 and its data from 16; an 'R' reply has no status
  // and its data from 12.
  std::vector<std::uint8_t> p(type == 'r' ? 16 : 12);
  PutHeader(p.data(), session_, type);
  Put32(p.data() + 4, seq);
  Put32(p.data() + 8, para);
  if (type == 'r') Put32(p.data() + 12, static_cast<std::uint32_t>(status));
  p.insert(p.end(), data.begin(), data.end());
  // Kept so that a repeated request can be answered without being carried out twice.
  lastReply_ = p;
  Answer(p);
}

void SimGigeCamera::OnControl(const std::uint8_t* p, std::size_t n, const void* from, unsigned fromLen) {
  if (muted_) return;
  const auto r = ParseRequest({p, n});
  if (!r) return;
  if (r->type == 'A') {  // the host's echo of an event or notification
    ++eventAcks_;
    return;
  }
  Request logged{r->type, r->seq, r->para, {r->Value(0), r->Value(1), r->Value(2), r->Value(3)}, n,
                 std::vector<std::uint8_t>(r->tail.begin(), r->tail.end())};
  // Logged before the session is checked, so refused and stale requests are seen too, as are
  // keep-alives.
  requests_.push_back(std::move(logged));
  // Bounds the log: the 4,097th entry drops the oldest 1,024 and leaves 3,073.
  if (requests_.size() > 4096) requests_.erase(requests_.begin(), requests_.begin() + 1024);
  if (r->type == 'O') {
    std::uint8_t status = 0;
    // Any open session makes the camera busy, even for the host that holds it, until a close ends
    // it.
    if (options_.busy || session_ != 0) {
      status = 'B';
    } else {
      // The host chooses the session number; later packets must carry it, and 0 means that no
      // session is open.
      session_ = r->session;
      std::memcpy(hostAddr_, from, std::min<std::size_t>(fromLen, sizeof hostAddr_));
      haveHost_ = true;
      // A new session may start with the number the last one ended on; without this its first
      // request would be taken for a repeat.
      haveLastSeq_ = false;
      NotifyTemperature();  // follows the open's reply
    }
    std::vector<std::uint8_t> reply(5);
    PutHeader(reply.data(), r->session, 'O');
    reply[4] = status;
    ::sendto(controlSocket_, reply.data(), reply.size(), 0, static_cast<const sockaddr*>(from), fromLen);
    return;
  }
  if (r->type == 'C') {
    std::vector<std::uint8_t> reply(5, 0);
    PutHeader(reply.data(), r->session, 'C');
    if (session_ != 0 && r->session == session_) {
      // Must come before haveHost_ is cleared, as SendControl drops packets without a host. A
      // close for another or an already ended session is still confirmed, straight to its sender.
      SendControl(reply);
      session_ = 0;
      streaming_ = false;
      haveHost_ = false;
      heldAnswer_.clear();
    } else {
      ::sendto(controlSocket_, reply.data(), reply.size(), 0, static_cast<const sockaddr*>(from), fromLen);
    }
    return;
  }
  // Keep-alives are logged but get no reply.
  if (r->para == code::kKeepAlive) return;
  if (session_ == 0 || r->session != session_) return;  // not this session's
  // Only the last number is remembered, which is enough for a host that repeats a request until it
  // is answered. Carrying out a copy would, for instance, append UART bytes twice.
  if (haveLastSeq_ && r->seq == lastSeq_) {              // a repeated copy: answer again, do not redo
    if (!lastReply_.empty()) Answer(lastReply_);
    return;
  }
  lastSeq_ = r->seq;
  haveLastSeq_ = true;
  std::int32_t status = 0;
  bool reply = true;
  std::vector<std::uint8_t> data = Handle(*r, status, reply);
  if (!reply) return;
  if (status != 0)
    Reply('r', r->seq, r->para, data, status);
  else
    Reply('R', r->seq, r->para, data);
}

std::vector<std::uint8_t> SimGigeCamera::Handle(const RequestView& r, std::int32_t& status, bool& reply) {
  std::vector<std::uint8_t> out;
  const std::uint32_t para = r.para;
  auto u32 = [&](std::uint32_t v) { Append32(out, v); };
  // The tail starts at offset 12, where value 0 also lies, so tail(8) skips two values and tail(4)
  // one.
  auto tail = [&](std::size_t from) {
    return r.tail.size() > from ? std::vector<std::uint8_t>(r.tail.begin() + from, r.tail.end())
                                : std::vector<std::uint8_t>{};
  };
  (void)reply;
  if (para == code::kCmdSeq) {
    out.push_back(1);
    return out;
  }
  if (para == code::kName || para == code::kOem || para == code::kProductDate) {
    if (r.type == 'P') {
      // Data packet: value0 at +12 (block index), value1 at +16 (count), length byte at
      // +20, text from +21 (offsets relative to the datagram).
      const std::uint32_t length = r.tail.size() > 8 ? r.tail[8] : 0;
      const std::vector<std::uint8_t> text = tail(9);
      const std::uint32_t index = r.Value(0);
      std::string& s = texts_[para];
      if (index == 0) s.clear();
      // A block that is not the last adds up to 1,024 bytes, the last as many as its length byte
      // says, or all it has when that is 0. With a count of 2, block 0 is a full one and block 1
      // the last.
      s.append(reinterpret_cast<const char*>(text.data()), std::min<std::size_t>(text.size(), index + 1 < r.Value(1) ? 1024 : length ? length : text.size()));
      return out;
    }
    out.assign(1288, 0);
    const std::string& s = texts_[para];
    // The length has to fit its byte, so a read returns at most 127 characters, whatever was
    // stored.
    out[8] = static_cast<std::uint8_t>(std::min<std::size_t>(s.size(), 127));
    std::memcpy(out.data() + 9, s.data(), out[8]);
    return out;
  }
  if (para == code::kEepromRead) {
    const std::uint32_t length = r.Value(0), addr = r.Value(1);
    out.assign(1288, 0);
    // Cut to the end of the memory: reading 100 bytes from 200 of a 256-byte EEPROM gives 56, and
    // a start past the end gives 0.
    std::uint32_t n = addr < eeprom_.size() ? std::min<std::uint32_t>({length, 1280, static_cast<std::uint32_t>(eeprom_.size()) - addr}) : 0;
    if (const std::uint32_t cut = shortEepromReads_.load()) n = std::min(n, cut);
    // The host learns of a short read from this count; the reply keeps its full size with zeros
    // after the data.
    Put32(out.data(), n);
    if (n) std::memcpy(out.data() + 8, eeprom_.data() + addr, n);
    return out;
  }
  if (para == code::kEepromWrite) {
    const std::uint32_t length = r.Value(0), addr = r.Value(1);
    const std::vector<std::uint8_t> data = tail(8);
    // The length is limited before it is added to an address inside the memory, so the sum cannot
    // wrap. The status is the Windows code for an invalid argument.
    if (addr >= eeprom_.size() || length > 1280 || addr + length > eeprom_.size()) {
      status = static_cast<std::int32_t>(0x80070057u);
      return out;
    }
    // A request that carries less than its stated length changes only the bytes that arrived.
    std::memcpy(eeprom_.data() + addr, data.data(), std::min<std::size_t>(length, data.size()));
    return out;
  }
  if (IsZoneCode(para, code::kZoneRead) || para == code::kFlashRead) {
    const std::uint32_t zone = IsZoneCode(para, code::kZoneRead) ? para >> 16 : 0;
    const std::uint32_t addr = r.Value(0);
    // Both replies end in a block of 1,024 bytes; the zone form has eight bytes before it and the
    // plain one four. The plain form reads zone 0.
    out.assign(para == code::kFlashRead ? 1028 : 1032, 0);
    if (zone < flash_.size() && addr + 1024 <= flash_[zone].size())
      std::memcpy(out.data() + out.size() - 1024, flash_[zone].data() + addr, 1024);
    else
      status = static_cast<std::int32_t>(0x80070057u);
    return out;
  }
  if (IsZoneCode(para, code::kZoneWrite) || para == code::kFlashBlock) {
    const std::uint32_t zone = IsZoneCode(para, code::kZoneWrite) ? para >> 16 : 0;
    const std::uint32_t addr = r.Value(0);
    // The zone form has two values before the data, the plain form one. A write replaces bytes as
    // they are and needs no erase first.
    const std::vector<std::uint8_t> data = tail(IsZoneCode(para, code::kZoneWrite) ? 8 : 4);
    if (zone < flash_.size() && addr + 1024 <= flash_[zone].size())
      std::memcpy(flash_[zone].data() + addr, data.data(), std::min<std::size_t>(1024, data.size()));
    else
      status = static_cast<std::int32_t>(0x80070057u);
    return out;
  }
  if (IsZoneCode(para, code::kZoneErase)) {
    const std::uint32_t zone = para >> 16, addr = r.Value(0), length = r.Value(1);
    if (zone < flash_.size() && addr + length <= flash_[zone].size())
      std::fill(flash_[zone].begin() + addr, flash_[zone].begin() + addr + length, 0xFF);
    else
      status = static_cast<std::int32_t>(0x80070057u);
    return out;
  }
  if (IsZoneCode(para, code::kZoneBusy) || para == code::kFlashBusy) {
    // Flash work is finished before its reply goes out, so the zone is never busy.
    u32(0);
    return out;
  }
  if (para == code::kUartWrite) {
    // Blocks of a long write carry their index and count bytes first (1,038 bytes).
    std::vector<std::uint8_t> data = r.tail.size() == 2 + kBlockBytes ? tail(2) : tail(0);
    // A short request arrives padded to 30 bytes: the padding is not data.
    if (r.tail.size() + 12 == kMinDatagram)
      while (!data.empty() && data.back() == 0) data.pop_back();
    uart_.insert(uart_.end(), data.begin(), data.end());
    return out;
  }
  if (para == code::kUartRead) {
    // The UART is a loopback: a read returns everything written since the last read and empties
    // it.
    out = uart_;
    uart_.clear();
    return out;
  }
  if (para == code::kEnumWrite) {
    enumBlock_ = tail(8);
    return out;
  }
  if (para == code::kEnumRead) {
    out.assign(1288, 0);
    std::memcpy(out.data() + 8, enumBlock_.data(), std::min<std::size_t>(1280, enumBlock_.size()));
    return out;
  }
  if (para == code::kWriteReg) {
    regs_[static_cast<std::uint16_t>(r.Value(0))] = static_cast<std::uint16_t>(r.Value(1));
    return out;
  }
  if (para == code::kReadReg) {
    // A register not written before reads as 0, as the map creates it on access.
    u32(regs_[static_cast<std::uint16_t>(r.Value(0))]);
    return out;
  }
  if (para >= 0x2058 && para <= 0x207e) {
    // I/O lines: value0 = line, value1 = value; the settings of the whole camera carry
    // the value in value0 and are kept as line 0's.
    static constexpr std::uint32_t kWhole[] = {0x205c, 0x2060, 0x2061, 0x2062, 0x2066,
                                               0x2071, 0x2073, 0x2074, 0x2075, 0x2076};
    const bool whole = std::find(std::begin(kWhole), std::end(kWhole), para) != std::end(kWhole);
    if (r.type == 'P')
      io_[{para, whole ? 0 : r.Value(0)}] = whole ? r.Value(0) : r.Value(1);
    else
      u32(io_[{para, whole ? 0 : r.Value(0)}]);
    return out;
  }
  if (r.type == 'P') {
    // Reads answer with the first value only; values_ keeps all four for tests and for the precise
    // frame rate.
    params_[para] = r.Value(0);
    values_[para] = {r.Value(0), r.Value(1), r.Value(2), r.Value(3)};
    if (para == kTecOnParam || para == kTecTargetParam) NotifyTemperature();
    return out;
  }
  // Reached by reads only: a written value comes first, then the record's default, and a parameter
  // in neither gets an error status.
  const auto it = params_.find(para);
  if (it == params_.end()) {
    const ParamRange* range = record_.Param(para);
    if (!range) {
      status = static_cast<std::int32_t>(0x80004001u);  // not implemented
      return out;
    }
    u32(static_cast<std::uint32_t>(range->def));
    return out;
  }
  u32(it->second);
  return out;
}

void SimGigeCamera::OnStream(const std::uint8_t* p, std::size_t n, const void* from, unsigned fromLen) {
  if (n < 4 || p[0] != 'X' || p[1] != 'W') return;
  if (session_ == 0 || p[2] != session_) return;
  switch (p[3]) {
    case 'S': {
      const auto s = ParseStartPacket({p, n});
      if (!s) return;
      ++startPackets_;
      // Counted above but otherwise ignored, so a repeated start cannot change the packet size in
      // the middle of a frame sequence.
      if (streaming_) return;  // a repeated start
      start_ = *s;
      static constexpr std::uint32_t kSizes[] = {8000, 1408, 4000, 8800, 6400};
      // The data bytes per packet: class 3 gives 8,800, and a class outside the table falls back
      // to 1,408.
      dataSize_ = s->sizeClass < 5 ? kSizes[s->sizeClass] : 1408;
      std::memcpy(streamHost_, from, std::min<std::size_t>(fromLen, sizeof streamHost_));
      streaming_ = true;
      // Makes the first frame due at once.
      nextFrameUs_ = NowUs();
      return;
    }
    case 'T':
      ++stopPackets_;
      streaming_ = false;
      // With the history gone, a resend request for the stopped stream finds nothing. Frame
      // numbers are not reset here and carry on into the next stream.
      history_.clear();
      return;
    case 'A':
      // Taking the larger number keeps an acknowledgement that arrives out of order from moving
      // the mark back.
      if (n >= 8) hostAckedFno_ = std::max(hostAckedFno_, Get32(p + 4));
      return;
    case 'L': {
      if (n < 16) return;
      ++lostRequests_;
      const std::uint32_t fno = Get32(p + 4), first = Get32(p + 8), last = Get32(p + 12);
      // Resends go at the link's rate like every other packet: a burst at memory speed
      // would overrun the host's receive buffer and be lost again.
      for (const Frame& f : history_) {
        if (f.fno != fno) continue;
        // `last` is included, and the packet count bounds the range however large it is. Resends
        // skip the simulated loss, so a packet asked for again does go out.
        for (std::uint32_t pno = first; pno <= last && pno < f.tot; ++pno) {
          Pace(dataSize_);
          SendPacket(f, pno);
        }
      }
      return;
    }
    default:
      return;
  }
}

void SimGigeCamera::Pace(std::size_t bytes) {
  // A link of 800 MB/s with a 1 MB burst: a host's receive buffer (capped by the system)
  // is not flooded by a whole 20 MP frame at memory speed.
  constexpr double kBytesPerUs = 800, kBurst = 1 << 20;
  // Credit grows by 800 bytes a microsecond, so a packet of 8,000 costs 10 us and one 100 us sleep
  // earns 80,000. `bytes` must not exceed the burst, or the loop would never end. lock_ stays held
  // during the wait, so test-side calls wait as well.
  for (;;) {
    const std::uint64_t now = NowUs();
    linkCredit_ = std::min(kBurst, linkCredit_ + static_cast<double>(now - linkCreditUs_) * kBytesPerUs);
    linkCreditUs_ = now;
    if (linkCredit_ >= static_cast<double>(bytes)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  linkCredit_ -= static_cast<double>(bytes);
}

void SimGigeCamera::SendPacket(const Frame& f, std::uint32_t pno) {
  const std::uint32_t h = record_.HeaderBytes();
  const std::size_t at = std::size_t{pno} * dataSize_;
  // Only the last packet is shorter. `pno` must be below the frame's packet count, or the
  // subtraction would wrap.
  const std::size_t len = std::min<std::size_t>(dataSize_, f.bytes.size() - at);
  // Has to hold the header and the largest data size of OnStream's table, 8,800 bytes.
  std::uint8_t packet[9000];
  PutDataHeader(packet, h, session_, f.fno, pno, f.tot);
  std::memcpy(packet + h, f.bytes.data() + at, len);
  ::sendto(streamSocket_, packet, h + len, 0, reinterpret_cast<const sockaddr*>(streamHost_), sizeof(sockaddr_in));
}

void SimGigeCamera::SendFrame() {
  const std::uint32_t w = record_.resolutions[0].width, hgt = record_.resolutions[0].height;
  Frame f;
  f.fno = nextFno_++;
  AssignFrameBytes(f.bytes, std::size_t{w} * hgt + record_.extraBytes);
  // Rows are slices of one ramp, so a 20 MP frame costs one copy per row.
  std::vector<std::uint8_t> ramp(std::size_t{w} + 256);
  // The 256 spare bytes let a row start at any value up to 255 and still lie inside the ramp.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  for (std::uint32_t y = 0; y < hgt; ++y) {
    const std::uint8_t start = PixelOf(f.fno, 0, y);
    std::memcpy(f.bytes.data() + std::size_t{y} * w, ramp.data() + start, w);
  }
  std::uint8_t* trailer = f.bytes.data() + f.bytes.size();
  if (record_.extraBytes >= kExtraBytes + kGpsRecordBytes) PutGpsRecord(trailer - record_.extraBytes, f.fno);
  Put32(trailer - 16, f.fno);
  // A paced camera stamps the moment its frame was due, as a sensor's clock does, so the
  // stamps keep the rate even when this loop runs late; a free-running one stamps the send.
  const std::uint64_t ts = FrameIntervalUs() ? nextFrameUs_ : NowUs();
  Put32(trailer - 12, static_cast<std::uint32_t>(ts));
  Put32(trailer - 8, static_cast<std::uint32_t>(ts >> 32));
  // Rounded up: 1,000,016 bytes in packets of 8,000 make 126, the last with 16 bytes.
  f.tot = static_cast<std::uint32_t>((f.bytes.size() + dataSize_ - 1) / dataSize_);

  // Reordering swaps neighbours, so five packets go as 1, 0, 3, 2, 4.
  std::vector<std::uint32_t> order(f.tot);
  for (std::uint32_t i = 0; i < f.tot; ++i) order[i] = i;
  if (reorder_)
    for (std::uint32_t i = 0; i + 1 < f.tot; i += 2) std::swap(order[i], order[i + 1]);
  const std::uint32_t loss = lossPerMille_;
  for (std::uint32_t pno : order) {
    Pace(dataSize_);
    // The loss test uses the upper bits because the low bits of such a generator repeat after a
    // few steps. A loss of 50 drops about one packet in twenty, and a dropped one has still used
    // its link time.
    rng_ = rng_ * 1664525u + 1013904223u;
    // The last packet always goes, so the host learns of a gap it cannot see otherwise.
    if (loss && pno + 1 != f.tot && (rng_ >> 16) % 1000 < loss) continue;
    SendPacket(f, pno);
    if (duplicate_ && pno % 7 == 0) SendPacket(f, pno);
  }
  ++framesSent_;
  lastSentUs_ = NowUs();
  history_.push_back(std::move(f));
  // Eight frames are kept; a resend request for an older one goes unanswered, and the host has to
  // give that frame up.
  if (history_.size() > 8) history_.erase(history_.begin());
  // Checked after the frame is complete, so the last frame goes out whole before the camera falls
  // silent.
  if (options_.goneAfterFrames && framesSent_ >= options_.goneAfterFrames) gone_ = true;
}

}  // namespace vondra::sim
