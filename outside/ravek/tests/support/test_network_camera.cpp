/*
 * Plays the part of a network camera on one loopback port for HTTP, RTSP and parameter requests.
 * The thread that Start launches accepts connections in Run, and Serve reads the request head and
 * either answers a parameter request on the spot or gives the socket to a new stream thread. Both
 * stream protocols end up in Stream, which paces the pieces and sleeps in WaitWake, where a cut or
 * a stop reaches it. Flags and counters shared between the threads are atomic, and the parameter
 * and codec tables are under parametersMutex_.
 */
#include "test_network_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ravek::testing {
namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; without it SIGPIPE would end the whole test process.
bool SendAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The size 0 x 0 marks a camera without a choice of sizes: ParameterList then prints no "sizes"
// line and ServeParameters refuses a "size:" change.
TestNetworkCamera::TestNetworkCamera(std::vector<std::uint8_t> stream, std::chrono::milliseconds duration)
    : TestNetworkCamera(std::vector<SizedStream>{{0, 0, std::move(stream)}}, duration) {}

// The reference stays valid while a connection streams, because videos_ isn't changed after
// construction. The index needs no check here, as ServeParameters stores only values within the
// list.
const std::vector<std::uint8_t>& TestNetworkCamera::CurrentStream() const {
  return videos_[static_cast<std::size_t>(sizeIndex_.load())].bytes;
}

// `streams` needs at least one entry, since the first one is read without a check. Each parameter
// below is given as value, minimum, maximum, default.
TestNetworkCamera::TestNetworkCamera(std::vector<SizedStream> streams, std::chrono::milliseconds duration)
    : videos_(std::move(streams)), duration_(duration) {
  parameters_ = {
      {1, {10000, 100, 1000000, 10000}},  // exposure, microseconds
      {2, {100, 100, 1600, 100}},         // gain
      {11, {1, 0, 1, 1}},                 // auto exposure
      {18, {0, 0, 500, 0}},               // sharpness
      {36, {0, 0, 1, 0}},                 // vertical flip
      {37, {0, 0, 1, 0}},                 // horizontal flip
  };
}

// The id must already be listed, or at() throws. The value isn't held to the parameter's range,
// unlike a change that comes from a client.
void TestNetworkCamera::SetParameter(std::uint32_t id, std::int32_t value) {
  std::lock_guard lock(parametersMutex_);
  parameters_.at(id).value = value;
}

void TestNetworkCamera::DefineParameter(std::uint32_t id, const Parameter& parameter) {
  std::lock_guard lock(parametersMutex_);
  parameters_[id] = parameter;
}

std::optional<std::int32_t> TestNetworkCamera::ParameterValue(std::uint32_t id) const {
  std::lock_guard lock(parametersMutex_);
  const auto it = parameters_.find(id);
  if (it == parameters_.end()) return std::nullopt;
  return it->second.value;
}

// Parameter 24 follows the list as an index into it: three codecs give it the range 0 to 2 with 0
// chosen, and an empty list removes it. Both change under one lock, so that a listing never shows
// one without the other.
void TestNetworkCamera::SetCodecs(std::vector<std::string> codecs) {
  std::lock_guard lock(parametersMutex_);
  codecs_ = std::move(codecs);
  if (codecs_.empty())
    parameters_.erase(24);
  else
    parameters_[24] = {0, 0, static_cast<std::int32_t>(codecs_.size()) - 1, 0};
}

// The map keeps the ids in ascending order. A parameter line reads id, value, minimum, maximum,
// default, so the initial exposure comes out as "1: 10000 100 1000000 10000".
std::string TestNetworkCamera::ParameterList() const {
  std::lock_guard lock(parametersMutex_);
  std::string out = "flags: " + std::to_string(flags_.load()) + "\r\n";
  if (videos_.front().width > 0) {
    out += "sizes: " + std::to_string(sizeIndex_.load());
    for (const SizedStream& v : videos_) out += " " + std::to_string(v.width) + "x" + std::to_string(v.height);
    out += "\r\n";
  }
  if (!codecs_.empty()) {
    out += "codecs:";
    for (const std::string& c : codecs_) out += " " + c;
    out += "\r\n";
  }
  for (const auto& [id, p] : parameters_)
    out += std::to_string(id) + ": " + std::to_string(p.value) + " " + std::to_string(p.minimum) + " " +
           std::to_string(p.maximum) + " " + std::to_string(p.defaultValue) + "\r\n";
  return out;
}

// `pending` holds the body bytes that arrived together with the head. True means the request was
// dealt with, even if the client went silent and got no answer; the caller then closes the socket.
// This runs on the accepting thread, so parameter requests are served one after another.
bool TestNetworkCamera::ServeParameters(int client, const std::string& request, std::string pending) {
  const bool rtsp = request.starts_with("GET_PARAMETER ") || request.starts_with("SET_PARAMETER ");
  const bool http = request.starts_with("GET /para ") || request.starts_with("PUT /para ");
  if (!rtsp && !http) return false;
  ++parameterRequests_;
  auto header = [&](const std::string& name) {
    // The leading line break keeps a name from matching inside another header's value. The 3 added
    // below skips that line break and the colon.
    const auto at = request.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::string();
    auto begin = at + 3 + name.size();
    while (begin < request.size() && request[begin] == ' ') ++begin;
    return request.substr(begin, request.find("\r\n", begin) - begin);
  };
  auto reply = [&](const std::string& status, const std::string& body) {
    std::string out = (rtsp ? "RTSP/1.0 " : "HTTP/1.1 ") + status + "\r\n";
    if (rtsp) out += "CSeq: " + header("CSeq") + "\r\n";
    if (!body.empty()) out += "Content-Type: text/parameters\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    SendAll(client, out.data(), out.size());
    return true;
  };
  if (!parameterChannel_) return reply(rtsp ? "404 Not Found" : "404 Not Found", "");
  const bool change = request.starts_with("SET_PARAMETER ") || request.starts_with("PUT ");
  if (!change) return reply("200 OK", ParameterList());
  // The body of a change: "<id>: <value>".
  const std::size_t length = static_cast<std::size_t>(std::atoi(header("Content-Length").c_str()));
  char buffer[512];
  // Reads only what the head's packet didn't bring along. A body announced as 4096 bytes or more
  // isn't waited for, and a missing Content-Length counts as 0.
  while (pending.size() < length && length < 4096) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return true;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  unsigned id = 0;
  int value = 0;
  // Tried before the numeric form, as a size is chosen by name and not by id. The choice holds for
  // connections that start streaming later; a running one keeps its stream.
  if (std::sscanf(pending.c_str(), "size: %d", &value) == 1) {
    if (videos_.front().width <= 0 || value < 0 || value >= static_cast<int>(videos_.size()))
      return reply(rtsp ? "451 Parameter Not Understood" : "400 Bad Request", "");
    sizeIndex_ = value;
    return reply("200 OK", "");
  }
  if (std::sscanf(pending.c_str(), "%u: %d", &id, &value) != 2) return reply(rtsp ? "451 Parameter Not Understood" : "400 Bad Request", "");
  // Locked only now: ParameterList above takes the same mutex, which isn't recursive, and the wait
  // for the body would otherwise block the other users of the table.
  std::lock_guard lock(parametersMutex_);
  const auto it = parameters_.find(id);
  if (it == parameters_.end()) return reply(rtsp ? "451 Parameter Not Understood" : "404 Not Found", "");
  // Both limits are allowed values: auto exposure (0 to 1) takes 0 and 1 and refuses 2.
  if (value < it->second.minimum || value > it->second.maximum) return reply(rtsp ? "451 Parameter Not Understood" : "400 Bad Request", "");
  it->second.value = value;
  return reply("200 OK", "");
}

TestNetworkCamera::~TestNetworkCamera() {
  // Set before the wake-ups, so that a thread they wake finds the flag.
  stop_ = true;
  const std::uint64_t one = 1;
  for (int fd : {wake_, stopWake_})
    if (fd >= 0) (void)!write(fd, &one, sizeof one);
  // The accepting thread goes first because it is the one that adds to streams_; only after it has
  // ended can the list be walked. The descriptors are closed last, since the threads poll them
  // until they end.
  if (thread_.joinable()) thread_.join();
  for (auto& t : streams_) t.join();
  if (listen_ >= 0) close(listen_);
  if (wake_ >= 0) close(wake_);
  if (stopWake_ >= 0) close(stopWake_);
}

// On failure the descriptors opened so far are left to the destructor. The port is stored before
// the thread starts, so Url and RtspUrl are valid once this returns true.
bool TestNetworkCamera::Start(std::string* error) {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listen_ < 0 || wake_ < 0 || stopWake_ < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || listen(listen_, 4) < 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Run(); });
  return true;
}

std::string TestNetworkCamera::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live.ts"; }
std::string TestNetworkCamera::RtspUrl() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/live"; }

// The flag comes before the wake-up, so that the woken stream thread finds it. The stream that
// acts on the cut clears the flag again.
void TestNetworkCamera::CutConnection() {
  cut_ = true;
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

// Also serves as the pause between two pieces. All stream threads share one eventfd, and the first
// to read it takes the wake-up; the others still learn of a stop or cut from the flags when their
// pause is over.
bool TestNetworkCamera::WaitWake(int timeoutMs) {
  pollfd p{wake_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) > 0) {
    std::uint64_t v;
    (void)!read(wake_, &v, sizeof v);
    return true;
  }
  return stop_ || cut_;
}

void TestNetworkCamera::Run() {
  while (!stop_) {
    // Only the stop wakes this loop: cuts are for the stream threads.
    pollfd fds[2] = {{listen_, POLLIN, 0}, {stopWake_, POLLIN, 0}};
    // stopWake_ is never read, so it stays readable once written; `continue` leads to the loop's
    // test of stop_, which was set before.
    if (poll(fds, 2, 1000) <= 0 || fds[1].revents) continue;
    const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
  }
}

// Answers a parameter request at once; a stream request goes to a thread of its own, so
// that parameters are served while pictures stream.
void TestNetworkCamera::Serve(int client) {
  // The request: headers up to the blank line, at most 8 KB, within 5 seconds.
  std::string request;
  char buffer[1024];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (request.size() > 8192 || std::chrono::steady_clock::now() > deadline || stop_) {
      close(client);
      return;
    }
    pollfd p{client, POLLIN, 0};
    // Short waits, so that a stop or the deadline is noticed within about 100 ms even if the
    // client sends nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) {
      close(client);
      return;
    }
    request.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t headEnd = request.find("\r\n\r\n") + 4;
  if (ServeParameters(client, request.substr(0, headEnd), request.substr(headEnd))) {
    close(client);
    return;
  }
  // The thread owns the socket from here on and closes it. It gets the whole of what was read,
  // including any bytes after the head, because ServeRtsp may find the next request there.
  streams_.emplace_back([this, client, request = std::move(request)]() mutable {
    ServeStream(client, std::move(request));
    close(client);
  });
}

void TestNetworkCamera::ServeStream(int client, std::string request) {
  if (!request.starts_with("GET ")) {
    ServeRtsp(client, std::move(request));
    return;
  }
  if (!request.starts_with("GET /live.ts ")) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(client, notFound.data(), notFound.size());
    return;
  }
  ++served_;
  // Drops a cut that was asked for before this stream began.
  cut_ = false;
  // A known length without ranges: the reader takes the stream as not seekable, and a
  // connection that ends early as a failure.
  const std::vector<std::uint8_t>& stream = CurrentStream();  // a connection keeps its size
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                             std::to_string(stream.size()) + "\r\nConnection: close\r\n\r\n";
  if (!SendAll(client, header.data(), header.size())) return;
  if (!Stream(stream, 2048, [&](const std::uint8_t* data, std::size_t n) { return SendAll(client, data, n); }))
    shutdown(client, SHUT_RDWR);
}

bool TestNetworkCamera::Stream(const std::vector<std::uint8_t>& stream, std::size_t piece,
                               const std::function<bool(const std::uint8_t*, std::size_t)>& send) {
  // Rounded up, so that a shorter last piece counts too: 5000 bytes in pieces of 2048 make 3, and
  // a duration of 3 s gives a pause of 1000 ms after each. An empty stream would otherwise divide
  // by zero.
  const std::size_t pieces = (stream.size() + piece - 1) / piece;
  const auto pause = duration_ / static_cast<long>(pieces ? pieces : 1);
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t n = std::min(piece, stream.size() - at);
    if (!send(stream.data() + at, n)) return true;  // the client went away
    bytesSent_ += n;
    // A wake-up alone doesn't end the stream: the eventfd may still hold one from an earlier cut
    // whose flag is already cleared.
    if (WaitWake(static_cast<int>(pause.count())) && (stop_ || cut_)) {
      cut_ = false;
      return false;
    }
  }
  return true;
}

// RTSP: OPTIONS, DESCRIBE, SETUP (interleaved TCP only: UDP is answered 461, and the
// client falls back), PLAY, then RTP packets on channel 0 until the end, a cut or a stop.
// Whatever the client sends while the stream runs (RTCP reports, keep-alives) is read
// and dropped.
void TestNetworkCamera::ServeRtsp(int client, std::string pending) {
  auto header = [](const std::string& request, const std::string& name) {
    const auto at = request.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::string();
    auto begin = at + 3 + name.size();
    while (begin < request.size() && request[begin] == ' ') ++begin;
    return request.substr(begin, request.find("\r\n", begin) - begin);
  };
  auto reply = [&](const std::string& request, const std::string& status, const std::string& extra,
                   const std::string& body = {}) {
    std::string out = "RTSP/1.0 " + status + "\r\nCSeq: " + header(request, "CSeq") + "\r\n" + extra;
    if (!body.empty()) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n" + body;
    return SendAll(client, out.data(), out.size());
  };
  const std::string base = RtspUrl();
  const std::string session = "Session: 5E55104\r\n";
  char buffer[2048];
  for (int requests = 0; requests < 32 && !stop_; ++requests) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pending.find("\r\n\r\n") == std::string::npos) {
      if (pending.size() > 8192 || std::chrono::steady_clock::now() > deadline || stop_) return;
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    // Only this request is taken out; what the client has already sent of the next one stays in
    // `pending` for the next round.
    const std::size_t end = pending.find("\r\n\r\n") + 4;
    const std::string request = pending.substr(0, end);
    pending.erase(0, end);
    const std::string method = request.substr(0, request.find(' '));
    const std::string target = request.substr(method.size() + 1, request.find(' ', method.size() + 1) - method.size() - 1);
    // A prefix test, because SETUP names the track below the base address, as in
    // ".../live/track1". "*" is the target of a request about the server as a whole.
    if (!target.starts_with(base) && target != "*") {
      reply(request, "404 Not Found", "");
      return;
    }
    if (method == "OPTIONS") {
      if (!reply(request, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n")) return;
    } else if (method == "DESCRIBE") {
      // Payload type 33 and the 90000 Hz clock must agree with the RTP header and the ticks
      // written below. The track's control name is relative to the Content-Base sent along.
      const std::string sdp =
          "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=Test network camera\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
          "m=video 0 RTP/AVP 33\r\na=rtpmap:33 MP2T/90000\r\na=control:track1\r\n";
      if (!reply(request, "200 OK", "Content-Base: " + base + "/\r\nContent-Type: application/sdp\r\n", sdp)) return;
    } else if (method == "SETUP") {
      if (header(request, "Transport").find("TCP") == std::string::npos) {
        if (!reply(request, "461 Unsupported Transport", "")) return;
        // The connection stays open for another SETUP that asks for TCP.
        continue;
      }
      if (!reply(request, "200 OK", session + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n")) return;
    } else if (method == "PLAY") {
      if (!reply(request, "200 OK", session)) return;
      break;
    } else {
      if (!reply(request, "200 OK", session)) return;
    }
  }
  if (stop_) return;
  ++served_;
  cut_ = false;
  std::uint16_t seq = 0;
  const auto begun = std::chrono::steady_clock::now();
  // Seven transport-stream packets to an RTP packet, as cameras send them.
  const bool whole = Stream(CurrentStream(), 7 * 188, [&](const std::uint8_t* data, std::size_t n) {
    // Drop what the client sent meanwhile.
    for (pollfd p{client, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
      // Unread data would pile up until the client could no longer send. False here tells Stream
      // that the client has gone.
      if (recv(client, buffer, sizeof buffer, 0) <= 0) return false;
    }
    // Microseconds times 9/100 give the 90 kHz clock: one second is 1000000 * 9 / 100 = 90000
    // ticks. The cast lets the count wrap at 32 bits, as RTP time stamps do.
    const auto ticks = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count() * 9 / 100);
    // Four bytes of interleaved framing, twelve of RTP header, then the payload from offset 16.
    // The length field leaves out the framing: a full piece of 1316 bytes gives 1328, sent as 0x05
    // 0x30.
    std::vector<std::uint8_t> packet(4 + 12 + n);
    const std::size_t rtp = 12 + n;
    packet[0] = '$';
    packet[1] = 0;
    packet[2] = static_cast<std::uint8_t>(rtp >> 8);
    packet[3] = static_cast<std::uint8_t>(rtp);
    packet[4] = 0x80;  // version 2
    packet[5] = 33;    // MPEG transport stream
    packet[6] = static_cast<std::uint8_t>(seq >> 8);
    packet[7] = static_cast<std::uint8_t>(seq);
    ++seq;
    for (int i = 0; i < 4; ++i) packet[8 + i] = static_cast<std::uint8_t>(ticks >> (24 - 8 * i));
    const std::uint8_t ssrc[4] = {0x5E, 0x55, 0x10, 0x4A};
    std::memcpy(packet.data() + 12, ssrc, 4);
    std::memcpy(packet.data() + 16, data, n);
    return SendAll(client, packet.data(), packet.size());
  });
  // Reached with false only after a cut or a stop. The shutdown ends the connection for the client
  // at once; the thread that runs this closes the socket afterwards.
  if (!whole) shutdown(client, SHUT_RDWR);
}

}  // namespace ravek::testing
