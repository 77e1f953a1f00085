// A small HTTP/1.1 server on 127.0.0.1 for tests: fixed routes, byte ranges for resumed
// downloads, and faults on purpose (a connection dropped mid-body, a body shorter than
// its Content-Length, a transfer held mid-body until the test releases it, a chunked stream
// of unknown length). One connection at a time, "Connection: close".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_http {

struct Route {
  int status = 200;
  std::string body;
  bool honour_range = true;            // answer "Range: bytes=N-" with 206 (or 416 past the end)
  bool send_length = true;             // send a Content-Length header
  long long announced_length = -1;     // Content-Length to claim instead of the real one
  long long drop_after = -1;           // close the connection after this many body bytes ...
  int drop_times = 0;                  // ... for this many requests
  long long hold_after = -1;           // after this many body bytes, wait for release() or the client to go
  // Sends the body `repeat` times over in chunks ("Transfer-Encoding: chunked", no length,
  // no range): a long stream without a long string.
  bool chunked = false;
  long long repeat = 1;
};

struct Request {
  std::string method;
  std::string path;
  std::string range;          // value of the Range header, "" when absent
  std::string user_agent;
  std::string cache_control;
};

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string url(std::string_view path) const;
  void set(const std::string& path, Route route);
  std::vector<Request> requests() const;
  std::vector<Request> requests_for(const std::string& path) const;
  // Blocks until `count` requests for `path` have arrived (false after a minute: a test bug).
  bool wait_for_requests(const std::string& path, std::size_t count) const;
  // Lets held transfers go on.
  void release();

 private:
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int release_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace testing_http
