/*
 * Serves scripted HTTP answers on loopback from one background thread. The constructor binds,
 * listens and makes both pipes before it starts the thread, so the port is known and clients can
 * connect as soon as the object exists. serve takes one connection at a time; handle reads the
 * request head, records it, copies the matching route and then answers from that copy. Test
 * threads share routes_ and requests_ with the worker under lock_, and wake it through the stop
 * and release pipes.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <fcntl.h>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace testing_http {
namespace {

constexpr std::size_t kMaxHeader = 64 * 1024;

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
    // up into an error return; without it SIGPIPE would end the test process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
  }
}

// Looks only behind a line break, so the request line is skipped and "If-Range" does not pass for
// "Range"; the colon test likewise rejects longer names that start with the wanted one. Case is
// ignored, the first match wins, and an absent header gives an empty string.
std::string HeaderValue(const std::string& head, const char* name) {
  std::size_t pos = 0;
  const std::size_t len = std::strlen(name);
  while ((pos = head.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    if (head.compare(pos, len, name) == 0 || strncasecmp(head.c_str() + pos, name, len) == 0) {
      if (head.size() > pos + len && head[pos + len] == ':') {
        std::size_t start = pos + len + 1;
        while (start < head.size() && head[start] == ' ') ++start;
        const std::size_t end = head.find("\r\n", start);
        return head.substr(start, end - start);
      }
    }
  }
  return {};
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0)
    throw std::runtime_error("bind");
  socklen_t size = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &size);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0 || ::pipe2(release_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  thread_ = std::thread(&LoopbackHttpServer::serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The flag ends the sending loops between pieces, and the byte wakes a blocked poll. Nobody
  // reads that byte, so the stop pipe stays readable: a held transfer in handle sees it first and
  // serve sees it again. The descriptors may be closed only after the join.
  stopping_ = true;
  const char b = 0;
  (void)!::write(stop_pipe_[1], &b, 1);
  thread_.join();
  ::close(listen_fd_);
  for (int fd : {stop_pipe_[0], stop_pipe_[1], release_pipe_[0], release_pipe_[1]}) ::close(fd);
}

// One byte frees one hold. It stays in the pipe until a hold reads it, so a release that comes
// early lets the next hold pass at once.
void LoopbackHttpServer::release() {
  const char b = 0;
  (void)!::write(release_pipe_[1], &b, 1);
}

std::string LoopbackHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackHttpServer::set(const std::string& path, Route route) {
  std::lock_guard guard(lock_);
  routes_[path] = std::move(route);
}

std::vector<Request> LoopbackHttpServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

std::vector<Request> LoopbackHttpServer::requests_for(const std::string& path) const {
  std::vector<Request> out;
  for (const auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

// Counts every request for the path since the server started, not since this call. handle records
// a request before answering it, so true does not mean the answer was sent.
bool LoopbackHttpServer::wait_for_requests(const std::string& path, std::size_t count) const {
  std::unique_lock guard(lock_);
  return arrived_.wait_for(guard, std::chrono::minutes(1), [&] {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                  [&](const Request& r) { return r.path == path; })) >= count;
  });
}

void LoopbackHttpServer::serve() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void LoopbackHttpServer::handle(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHeader) {
    pollfd p{fd, POLLIN, 0};
    // The five-second limit applies to each read and keeps a silent client from blocking the only
    // thread for good; this wait does not watch the stop pipe.
    if (::poll(&p, 1, 5000) <= 0) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  Request request;
  const std::size_t sp1 = head.find(' ');
  const std::size_t sp2 = head.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  request.method = head.substr(0, sp1);
  request.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
  request.range = HeaderValue(head, "Range");
  request.user_agent = HeaderValue(head, "User-Agent");
  request.cache_control = HeaderValue(head, "Cache-Control");

  Route route;
  bool found;
  bool drop_now = false;
  {
    // The lock covers just the recording and the route copy. Sending under it would block set()
    // and requests() for as long as a transfer is held.
    std::lock_guard guard(lock_);
    requests_.push_back(request);
    arrived_.notify_all();
    auto it = routes_.find(request.path);
    found = it != routes_.end();
    if (found) {
      if (it->second.drop_times > 0) {
        // Counted down in the stored route, so it carries over between requests: with drop_times
        // 2, the first two are marked for cutting and the third is served whole.
        --it->second.drop_times;
        drop_now = true;
      }
      route = it->second;
    }
  }
  if (!found) route = Route{404, "not found"};

  if (route.chunked) {
    const std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) +
                             "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size())) return;
    char size[24];
    const int sizeLength = std::snprintf(size, sizeof size, "%zx\r\n", route.body.size());
    // An empty body is skipped because a chunk of size zero would end the stream.
    for (long long i = 0; i < route.repeat && !stopping_ && !route.body.empty(); ++i)
      if (!SendAll(fd, size, static_cast<std::size_t>(sizeLength)) ||
          !SendAll(fd, route.body.data(), route.body.size()) || !SendAll(fd, "\r\n", 2))
        return;
    if (!SendAll(fd, "0\r\n\r\n", 5)) return;
    ::shutdown(fd, SHUT_WR);
    return;
  }
  int status = route.status;
  std::string extra;
  std::size_t from = 0;
  const std::size_t size = route.body.size();
  if (status == 200 && route.honour_range && request.range.rfind("bytes=", 0) == 0) {
    // stoull stops at the dash and a range end is ignored, so the answer runs to the end of the
    // body: for "bytes=100-" and 300 bytes it is "bytes 100-299/300" with 200 bytes.
    from = std::stoull(request.range.substr(6));
    if (from >= size) {
      status = 416;
      extra = "Content-Range: bytes */" + std::to_string(size) + "\r\n";
      // Leaves an empty body; a start past the end would make substr throw.
      from = size;
    } else {
      status = 206;
      extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
              std::to_string(size) + "\r\n";
    }
  }
  const std::string_view body = std::string_view(route.body).substr(from);
  std::string response = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + extra;
  if (route.send_length) {
    // A 206 answer gives its true length, so a false announced length does not spoil a resumed
    // download.
    const long long length = route.announced_length >= 0 && status != 206 ? route.announced_length
                                                                            : static_cast<long long>(body.size());
    response += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  response += "Connection: close\r\n\r\n";
  if (!SendAll(fd, response.data(), response.size())) return;

  std::size_t to_send = body.size();
  if (drop_now && route.drop_after >= 0) to_send = std::min<std::size_t>(to_send, route.drop_after);
  // Holds take effect at piece boundaries: with hold_after 1500 the transfer stops after 2048
  // bytes.
  constexpr std::size_t kPiece = 1024;
  for (std::size_t sent = 0; sent < to_send && !stopping_;) {
    const std::size_t n = std::min(kPiece, to_send - sent);
    if (!SendAll(fd, body.data() + sent, n)) return;
    sent += n;
    if (route.hold_after >= 0 && sent >= static_cast<std::size_t>(route.hold_after)) {
      // Only this request's copy changes, so it holds once and the next request holds again.
      route.hold_after = -1;
      // Held until the test releases it, the client hangs up, or the server stops.
      pollfd fds[3] = {{fd, POLLIN | POLLRDHUP, 0}, {release_pipe_[0], POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) < 0 || fds[0].revents || fds[2].revents) return;
      char b;
      (void)!::read(release_pipe_[0], &b, 1);
    }
  }
  // Closing with unread request bytes would reset the connection; everything was read.
  ::shutdown(fd, SHUT_WR);
}

}  // namespace testing_http
