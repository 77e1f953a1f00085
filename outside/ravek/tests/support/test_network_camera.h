// A network camera for tests: a server on the loopback address that streams a video
// (MPEG transport stream) at a steady pace, over HTTP (GET /live.ts) and over RTSP
// (rtsp://.../live, RTP packets of the transport stream interleaved on the RTSP
// connection), and can lose its connections on demand, as a camera does when its cable
// is pulled. It has parameters as a network camera has them: listed and changed over RTSP
// (GET_PARAMETER, SET_PARAMETER) or HTTP (GET and PUT of /para), each request on a
// connection of its own, served while a stream runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravek::testing {

class TestNetworkCamera {
 public:
  // Serves `stream` at GET /live.ts, the whole of it in `duration`.
  TestNetworkCamera(std::vector<std::uint8_t> stream, std::chrono::milliseconds duration);
  // A camera that streams at several sizes, each its own stream, the first one chosen; it
  // lists them ("sizes: <index> <w>x<h> ...") and takes a choice ("size: <index>").
  struct SizedStream {
    std::int32_t width, height;
    std::vector<std::uint8_t> bytes;
  };
  TestNetworkCamera(std::vector<SizedStream> streams, std::chrono::milliseconds duration);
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

  struct Parameter {
    std::int32_t value, minimum, maximum, defaultValue;
  };
  // The camera changes a parameter by itself (its auto exposure, say).
  void SetParameter(std::uint32_t id, std::int32_t value);
  std::optional<std::int32_t> ParameterValue(std::uint32_t id) const;
  // Without a parameter channel the camera answers 404 to parameter requests.
  void SetParameterChannel(bool on) { parameterChannel_ = on; }
  int ParameterRequests() const { return parameterRequests_.load(); }
  // The size index chosen last (0 for a camera of one stream).
  int SizeIndex() const { return sizeIndex_.load(); }
  // The streams it lists as its choice ("codecs: ..." of the parameter list, four
  // characters each); parameter 24 picks one. None listed by default.
  void SetCodecs(std::vector<std::string> codecs);
  static constexpr std::uint32_t kFlags = 0x10;  // check-box white balance
  // The record flags it reports (kFlags until set).
  void SetFlags(std::uint32_t flags) { flags_ = flags; }
  // Adds (or replaces) a parameter it lists.
  void AddParameter(std::uint32_t id, Parameter p);

 private:
  void Run();
  void Serve(int client);
  void ServeStream(int client, std::string request);
  // A parameter request: the list, or a change read from the body. False when it is none.
  bool ServeParameters(int client, const std::string& request, std::string pending);
  std::string ParameterList() const;
  void ServeRtsp(int client, std::string pending);
  // Sends the stream paced over the duration, each piece through `send`; false when cut.
  bool Stream(const std::vector<std::uint8_t>& stream, std::size_t piece,
              const std::function<bool(const std::uint8_t*, std::size_t)>& send);
  bool WaitWake(int timeoutMs);  // true when woken (stop or cut)

  const std::vector<std::uint8_t>& CurrentStream() const;
  std::vector<SizedStream> videos_;  // one of size 0 x 0 when the camera lists no sizes
  std::atomic<int> sizeIndex_{0};
  std::chrono::milliseconds duration_;
  int listen_ = -1;
  int wake_ = -1;       // eventfd: a stop or a cut, for the stream threads
  int stopWake_ = -1;   // eventfd: the stop, for the accepting thread
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> cut_{false};
  std::atomic<int> served_{0};
  std::atomic<std::uint64_t> bytesSent_{0};
  std::thread thread_;
  std::vector<std::thread> streams_;  // connections that stream, each on a thread of its own
  mutable std::mutex parametersMutex_;
  std::map<std::uint32_t, Parameter> parameters_;
  std::atomic<bool> parameterChannel_{true};
  std::atomic<std::uint32_t> flags_{kFlags};
  std::atomic<int> parameterRequests_{0};
  std::vector<std::string> codecs_;  // under parametersMutex_
};

}  // namespace ravek::testing
