/*
 * Reads and changes a camera's parameters, with a new TCP connection for each request. List,
 * Change and ChangeSize all go through Exchange, which sends one request and collects bytes until
 * ParseReply finds a complete reply. The waits for connecting, sending and receiving share one
 * deadline, so a slow step leaves less time for the next. A failed exchange is returned as it is;
 * otherwise FromStatus turns the reply's status into the result.
 */
#include "control_channel.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tarnelm {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on every return path of Exchange. Copying is deleted because
// two owners would close the same number twice.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Milliseconds left for poll. A deadline already past gives 0, which makes poll check once and
// return; a negative number would make it wait without limit.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A non-blocking connection to host:port, made within the deadline; -1 when it cannot be.
int Connect(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
  int result = -1;
  // A name can resolve to several addresses. They are tried in order against the same deadline
  // until one connects.
  for (addrinfo* a = found; a && result < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      result = fd;
      break;
    }
    if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      // A writable socket only means that the attempt has finished; SO_ERROR tells whether it
      // succeeded.
      if (poll(&p, 1, Remaining(deadline)) > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
        result = fd;
        break;
      }
    }
    // Only failed attempts get here: a success breaks out first and hands its open descriptor to
    // the caller.
    close(fd);
  }
  freeaddrinfo(found);
  return result;
}

bool SendAll(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL, sending to a peer that has closed the connection would raise SIGPIPE
    // and by default end the process.
    const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, Remaining(deadline)) <= 0) return false;
  }
  return true;
}

// Statuses without a case of their own, such as 401 or 500, become E_FAIL.
HRESULT FromStatus(int status) {
  if (status >= 200 && status < 300) return S_OK;
  switch (status) {
    case 404: case 405: case 501: case 551:  // no such resource or method: no parameter channel
      return E_NOTIMPL;
    case 400: case 416: case 451:  // refused value or parameter
      return E_INVALIDARG;
    default:
      return E_FAIL;
  }
}

}  // namespace

// After the scheme, cam:8554/live gives host cam, port 8554 and path /live. Without a port the
// scheme's default stays, and without a slash the path is "/".
std::optional<CameraAddress> ParseCameraAddress(std::string_view url) {
  CameraAddress a;
  a.url = std::string(url);
  std::string_view rest;
  if (url.starts_with("rtsp://")) {
    a.rtsp = true;
    a.port = 554;
    rest = url.substr(7);
  } else if (url.starts_with("http://")) {
    a.port = 80;
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // The last @ ends the user part, so an earlier @ inside it does not end up in the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const std::size_t colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so 80x is caught by the end check
    // and an empty port by the error code. The range check comes before the narrowing cast, where
    // 65536 would become 0.
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
    a.port = static_cast<std::uint16_t>(value);
  }
  if (host.empty() || host.size() > 253) return std::nullopt;
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return std::nullopt;
  for (char c : a.path)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;  // no header injection
  a.host = std::string(host);
  return a;
}

HRESULT ControlChannel::Exchange(std::string_view method, std::string_view body, Reply* reply) {
  const auto deadline = Clock::now() + timeout_;
  Socket socket(Connect(address_.host, address_.port, deadline));
  if (socket.fd() < 0) return kUnreachable;
  std::string request;
  const std::string host = address_.host + ":" + std::to_string(address_.port);
  if (address_.rtsp) {
    // The sequence number goes up with each RTSP request, even though each has its own connection.
    request = std::string(method) + " " + address_.url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n";
  } else {
    request = std::string(method) + " /para HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
  }
  if (!body.empty()) request += "Content-Type: text/parameters\r\n";
  // The blank line ends the header, and the length tells the camera where the body stops; it is 0
  // for a listing.
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  if (!SendAll(socket.fd(), request, deadline)) return kUnreachable;

  const std::string_view protocol = address_.rtsp ? "RTSP/1.0" : "HTTP/1.1";
  std::string received;
  char buffer[4096];
  for (;;) {
    std::size_t consumed = 0;
    // The reply may arrive in pieces, so everything received so far is parsed again after each
    // read.
    switch (ParseReply(received, protocol, reply, &consumed)) {
      case ParseStatus::Complete: return S_OK;
      case ParseStatus::Malformed: return E_FAIL;
      // This break leaves only the switch; the loop goes on to wait for more bytes.
      case ParseStatus::Incomplete: break;
    }
    pollfd p{socket.fd(), POLLIN, 0};
    if (poll(&p, 1, Remaining(deadline)) <= 0) return kUnreachable;
    const ssize_t n = recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A connection closed before any byte counts as unreachable; one closed in the middle of a
    // reply is a failure.
    if (n <= 0) return received.empty() ? kUnreachable : E_FAIL;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// The caller's list is replaced only after the exchange, the status and the parsing have all
// succeeded.
HRESULT ControlChannel::List(ParamList* out) {
  Reply reply;
  const HRESULT hr = Exchange(address_.rtsp ? "GET_PARAMETER" : "GET", {}, &reply);
  if (FAILED(hr)) return hr;
  if (const HRESULT status = FromStatus(reply.status); FAILED(status)) return status;
  auto list = ParseParamList(reply.body);
  if (!list) return E_FAIL;
  *out = std::move(*list);
  return S_OK;
}

HRESULT ControlChannel::ChangeSize(std::int32_t index) {
  Reply reply;
  const HRESULT hr = Exchange(address_.rtsp ? "SET_PARAMETER" : "PUT", FormatSizeChange(index), &reply);
  if (FAILED(hr)) return hr;
  return FromStatus(reply.status);
}

HRESULT ControlChannel::Change(std::uint32_t id, std::int32_t value) {
  Reply reply;
  const HRESULT hr = Exchange(address_.rtsp ? "SET_PARAMETER" : "PUT", FormatParamChange(id, value), &reply);
  if (FAILED(hr)) return hr;
  return FromStatus(reply.status);
}

}  // namespace tarnelm
