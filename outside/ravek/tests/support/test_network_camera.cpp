#include "test_network_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ravek::testing {
namespace {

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

TestNetworkCamera::TestNetworkCamera(std::vector<std::uint8_t> stream, std::chrono::milliseconds duration)
    : stream_(std::move(stream)), duration_(duration) {}

TestNetworkCamera::~TestNetworkCamera() {
  stop_ = true;
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
  if (wake_ >= 0) close(wake_);
}

bool TestNetworkCamera::Start(std::string* error) {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listen_ < 0 || wake_ < 0) {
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

void TestNetworkCamera::CutConnection() {
  cut_ = true;
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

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
    pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, 1000) <= 0) continue;
    if (fds[1].revents) {
      std::uint64_t v;
      (void)!read(wake_, &v, sizeof v);
      cut_ = false;  // a cut with nothing connected has nothing to drop
      continue;
    }
    const int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    close(client);
  }
}

void TestNetworkCamera::Serve(int client) {
  // The request: headers up to the blank line, at most 8 KB, within 5 seconds.
  std::string request;
  char buffer[1024];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (request.size() > 8192 || std::chrono::steady_clock::now() > deadline || stop_) return;
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  if (!request.starts_with("GET /live.ts ")) {
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(client, notFound.data(), notFound.size());
    return;
  }
  ++served_;
  cut_ = false;
  // A known length without ranges: the reader takes the stream as not seekable, and a
  // connection that ends early as a failure.
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                             std::to_string(stream_.size()) + "\r\nConnection: close\r\n\r\n";
  if (!SendAll(client, header.data(), header.size())) return;
  constexpr std::size_t kChunk = 2048;
  const std::size_t chunks = (stream_.size() + kChunk - 1) / kChunk;
  const auto pause = duration_ / static_cast<long>(chunks ? chunks : 1);
  for (std::size_t at = 0; at < stream_.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, stream_.size() - at);
    if (!SendAll(client, stream_.data() + at, n)) return;
    bytesSent_ += n;
    if (WaitWake(static_cast<int>(pause.count())) && (stop_ || cut_)) {
      cut_ = false;
      shutdown(client, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace ravek::testing
