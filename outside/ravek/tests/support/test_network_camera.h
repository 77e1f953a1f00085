// A network camera for tests: a server on the loopback address that streams a video
// (MPEG transport stream) at a steady pace, over HTTP (GET /live.ts) and over RTSP
// (rtsp://.../live, RTP packets of the transport stream interleaved on the RTSP
// connection), and can lose its connections on demand, as a camera does when its cable
// is pulled.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravek::testing {

class TestNetworkCamera {
 public:
  // Serves `stream` at GET /live.ts, the whole of it in `duration`.
  TestNetworkCamera(std::vector<std::uint8_t> stream, std::chrono::milliseconds duration);
  ~TestNetworkCamera();
  TestNetworkCamera(const TestNetworkCamera&) = delete;
  TestNetworkCamera& operator=(const TestNetworkCamera&) = delete;

  // Listens on 127.0.0.1 at a port the system picks. False with a reason.
  bool Start(std::string* error);
  std::string Url() const;
  std::string RtspUrl() const;
  // Drops the connection being served, mid-stream; later connections are served again.
  void CutConnection();
  // Connections served so far (requests for the stream).
  int Served() const { return served_.load(); }
  std::uint64_t BytesSent() const { return bytesSent_.load(); }

 private:
  void Run();
  void Serve(int client);
  void ServeRtsp(int client, std::string pending);
  // Sends the stream paced over the duration, each piece through `send`; false when cut.
  bool Stream(std::size_t piece, const std::function<bool(const std::uint8_t*, std::size_t)>& send);
  bool WaitWake(int timeoutMs);  // true when woken (stop or cut)

  std::vector<std::uint8_t> stream_;
  std::chrono::milliseconds duration_;
  int listen_ = -1;
  int wake_ = -1;  // eventfd
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<int> served_{0};
  std::atomic<std::uint64_t> bytesSent_{0};
  std::thread thread_;
};

}  // namespace ravek::testing
