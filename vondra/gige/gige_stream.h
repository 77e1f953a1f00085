// `GEng`: the stream engine of one open GigE camera, over an ordinary UDP socket with
// batched receive (recvmmsg). It sends the start packet, sorts the packets of up to four
// frames into baskets, asks the camera again for missing packets ('L'), acknowledges
// delivered frames ('A') and hands each complete frame, in frame order, to the frame
// callback as a list of packet buffers. No allocation on the receive path: a pool of
// four frames' worth of buffers is made once and recycled through a free list.
//
// There is no packet filter driver on this platform: the driver path of the protocol is
// not built and every engine uses the socket path.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "gige/gige_packets.h"
#include "platform/wintypes.h"

namespace vondra::gige {

struct PacketBuf {
  PacketBuf* next = nullptr;
  const std::uint8_t* header = nullptr;  // datagram start, + 2 for header kind 1
  const std::uint8_t* payload = nullptr;
  std::uint32_t length = 0;  // payload bytes
  std::uint8_t* datagram = nullptr;
};

// What the engine needs to know of its camera.
struct EngineSetup {
  std::uint32_t adapterAddress = 0;  // host order
  std::uint32_t broadcastAddress = 0;
  std::uint32_t adapterSpeed = 1000;
  std::uint32_t cameraAddress = 0;
  std::uint16_t streamPort = 0;
  std::uint8_t session = 0;
  std::uint32_t headerBytes = 16, dataSize = 1408;
  std::uint32_t extraBytes = 0;
  std::uint32_t width = 0, height = 0;
  std::uint64_t modelFlags = 0;
  std::uint8_t resolution = 0, pixelFormat = 0;
  std::uint32_t waitPercent = 1;
  std::uint16_t loss = 0;  // 1/10,000
  std::uint16_t forwardLostTicks = 50;
  std::int32_t forwardLostNum = 0;
  StreamRect roi;
  std::vector<StreamRect> extra;
  std::string name;  // for log lines
};

class GEng {
 public:
  using FrameCallback = std::function<void(PacketBuf* const* packets, std::uint32_t count)>;
  using EventCallback = std::function<void(std::uint32_t code)>;

  GEng(const EngineSetup& setup, FrameCallback frames, EventCallback events);
  ~GEng();
  GEng(const GEng&) = delete;
  GEng& operator=(const GEng&) = delete;

  HRESULT Result() const { return hr_; }
  void SetOption(std::uint32_t code, std::uint32_t value);
  bool interrupt_grab(bool enter);
  void Stat(StreamStat& out) const;
  std::uint64_t ReceivedPackets() const { return received_.load(); }
  void CountLost() { countLost_ = true; }
  std::uint32_t MaxNum() const { return maxnum_; }
  std::uint16_t Loss() const { return loss_.load(); }

  // Frame bytes, maxnum and the forward-lost number as the engine derives them.
  static std::uint64_t FrameBytes(std::uint64_t imageBytes, std::uint32_t extraBytes);
  static std::uint32_t MaxNumFor(std::uint64_t frameBytes, std::uint32_t dataSize);
  static std::uint32_t ForwardLostNumber(std::int32_t setting, std::uint32_t maxnum);
  static std::uint32_t ReceiveBufferBytes(std::uint64_t modelFlags, std::uint32_t linkMbps);

 private:
  struct Basket {
    std::uint32_t fno = 0, num = 0, tot = 0, backwardLost = 0, lastTick = 0;
    std::vector<PacketBuf*> packets;
  };
  void Loop();
  void LoopSock();
  void Take(PacketBuf* b, std::size_t length, bool truncated);
  bool CheckPacket(PacketBuf* b, std::size_t length);
  bool AckPacket(PacketBuf* b, std::size_t length);
  bool CheckFrame(const Basket& b) const;
  void ScanFrame(Basket& b);
  void DropBasket(Basket& b);
  void DropOlder();
  bool DropLess(std::uint32_t limit);
  void DeliverReady();
  std::uint32_t ForwardLost(Basket& b);
  void Put(PacketBuf* b);
  PacketBuf* Get();
  void SendStream(std::span<const std::uint8_t> bytes);
  void SendBroadcast(std::span<const std::uint8_t> bytes);
  void Fatal(std::uint32_t reason);
  std::uint32_t Tick() const;

  EngineSetup setup_;
  FrameCallback frames_;
  EventCallback events_;
  HRESULT hr_ = 0;
  std::uint32_t packetSize_ = 0, gsize_ = 0, maxnum_ = 0, forwardLostNum_ = 0;
  int stream_ = -1, broadcast_ = -1;
  std::vector<std::uint8_t> pool_;
  std::vector<PacketBuf> bufs_;
  PacketBuf* free_ = nullptr;
  Basket baskets_[4];
  std::vector<PacketBuf*> delivery_;
  std::vector<std::uint8_t> start_;
  std::uint32_t lastDelivered_ = 0, ackedFno_ = 0, lastLostTick_ = 0;
  std::mt19937 dice_;
  std::atomic<std::int32_t> eloop_{3};
  std::atomic<bool> pause_{false}, flush_{false}, fatal_{false}, countLost_{false};
  std::atomic<std::uint32_t> waitPercent_;
  std::atomic<std::uint16_t> loss_;
  std::atomic<std::uint64_t> received_{0}, forwardLost_{0}, backwardLost_{0}, duplicated_{0}, behind_{0};
  std::atomic<std::uint32_t> totalFrames_{0}, discarded_{0}, acks_{0}, drops_{0};
  std::uint64_t recvCalls_ = 0, oversized_ = 0;
  std::thread::id threadId_;
  std::thread thread_;
};

}  // namespace vondra::gige
