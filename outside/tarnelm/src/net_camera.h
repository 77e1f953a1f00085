// A network camera at an RTSP or HTTP address: pictures through the shared FFmpeg stream
// reader, parameters through the camera's parameter channel, parameter notices from a
// poll while it streams.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera.h"
#include "control_channel.h"

namespace ravek {
class Source;
}

namespace tarnelm {

class NetCamera final : public Camera {
 public:
  // Null when the address is not a camera address or nothing answers at it.
  static std::shared_ptr<NetCamera> Open(const std::u16string& address,
                                         std::chrono::milliseconds pollInterval = std::chrono::milliseconds(250));
  ~NetCamera() override;

  HRESULT Put(std::uint32_t id, std::int32_t value) override;
  void Describe(TarnelmDeviceInfo* info) const override;
  HRESULT CapSize(std::int32_t* width, std::int32_t* height) const override;
  HRESULT Size(std::int32_t* width, std::int32_t* height) const override;
  HRESULT SizeById(std::int32_t index, std::int32_t* width, std::int32_t* height) const override;
  HRESULT PutSize(std::int32_t index) override;
  HRESULT StartStream(TarnelmFrameCallback frame, TarnelmEventCallback event, void* context) override;
  void StopStream() override;
  HRESULT Capture(void* context, TarnelmStillCallback callback, std::int32_t purpose) override;
  std::vector<std::uint32_t> Codecs() const override { return codecs_; }

 private:
  class Sink;
  NetCamera(std::u16string address, CameraAddress where, std::chrono::milliseconds pollInterval);
  void Adopt(const ParamList& list);
  void Poll();
  void PollOnce(ControlChannel& channel);  // one round of Poll
  void StopPolling();

  const std::u16string address_;
  const CameraAddress where_;
  const std::chrono::milliseconds pollInterval_;
  std::uint32_t flags_ = 0;
  bool channel_ = false;  // the camera answered for its parameters
  std::vector<std::uint32_t> codecs_;  // as the camera listed them when opened

  // One change on the wire at a time; the poll compares its answer under it too, so that a
  // value read before a change is never reported after it.
  mutable std::mutex changeMutex_;
  ControlChannel changer_;
  std::atomic<std::uint64_t> changes_{0};  // counts starts and ends of changes

  mutable std::mutex streamMutex_;  // start and stop
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<ravek::Source> source_;
  std::thread poller_;
  std::mutex pollMutex_;
  std::condition_variable pollWake_;
  bool pollStop_ = false;
  std::atomic<std::int32_t> width_{0}, height_{0};
  // The sizes the camera listed (fixed once opened) and the chosen one (under changeMutex_).
  std::vector<StreamSize> sizes_;
  std::int32_t sizeIndex_ = -1;
  // The callbacks of the running stream, for a restart at a new size (under streamMutex_).
  TarnelmFrameCallback frame_ = nullptr;
  TarnelmEventCallback event_ = nullptr;
  void* context_ = nullptr;
  // The still asked for and not yet delivered (one at a time).
  struct StillRequest {
    TarnelmStillCallback callback = nullptr;
    void* context = nullptr;
    std::int32_t purpose = 0;
  };
  std::mutex stillMutex_;
  StillRequest still_;
  void DeliverStill(const std::uint8_t* bgr, std::int32_t width, std::int32_t height, std::size_t stride);
  HRESULT StartStreamLocked(TarnelmFrameCallback frame, TarnelmEventCallback event, void* context);
  void StopStreamLocked();
};

}  // namespace tarnelm
