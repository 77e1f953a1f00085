// The motorised nosepiece's serial link: its frames, the parse of the turret's position
// reports, and the open port with its worker thread (reads what the turret sends, writes the
// one queued frame).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumavist::camerapane {

// 10 bytes; the last is the low 8 bits of the sum of bytes 2 to 8.
using NoseCommand = std::array<std::uint8_t, 10>;
NoseCommand NosepieceMoveCommand(std::size_t position);  // objective index 0..8
NoseCommand NosepieceQueryCommand();
// The vendor protocol key of the turrets that speak these frames.
inline constexpr const char* kNoseSerialVendor = "corvalune";

// Position report: these six bytes, then the turret position (1..9, 0 none).
inline constexpr std::array<std::uint8_t, 6> kNoseReportHeader = {0x5A, 0xA5, 0x03, 0x82, 0x4F, 0x4B};
// A turret that never sends a report header keeps at most this much of what it sent.
inline constexpr std::size_t kNoseReceiveLimit = 4096;

// Consumes every complete report at the front of `buffer` (and the bytes before it), calling
// `report` with its position byte; an incomplete report stays for the next read.
void ParseNoseReports(std::vector<std::uint8_t>& buffer, const std::function<void(int position)>& report);

// One open serial port (115200 baud, 8 data bits, no parity, one stop bit, no flow control)
// and its worker. The worker never calls into windows: it reports through `notify`, with 0
// when bytes arrived and an errno value when reading failed (it then ends).
class NosePort {
 public:
  using Notify = std::function<void(int error)>;
  NosePort() = default;
  ~NosePort() { Close(); }
  NosePort(const NosePort&) = delete;
  NosePort& operator=(const NosePort&) = delete;

  // Opens and configures `name` (a bare name is also tried under /dev) and starts the
  // worker; 0 or the errno value of the failed open.
  int Open(const std::string& name, Notify notify);
  bool IsOpen() const { return fd_ >= 0; }
  // Stops and joins the worker, closes the port, drops what was received and queued.
  void Close();
  // Replaces the queued frame (one not yet written is dropped) and wakes the worker.
  void Queue(const NoseCommand& frame);
  // Runs `f` on the receive buffer under the port's lock.
  void WithReceived(const std::function<void(std::vector<std::uint8_t>&)>& f);

 private:
  void Run();
  int fd_ = -1;
  int wake_ = -1;  // eventfd: a frame is queued or the worker must stop
  std::atomic<bool> running_{false};
  std::mutex lock_;
  std::vector<std::uint8_t> received_;
  std::vector<std::uint8_t> pending_;
  Notify notify_;
  std::thread worker_;
};

}  // namespace lumavist::camerapane
