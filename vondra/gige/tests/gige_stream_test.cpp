// The stream engine against a scripted camera: one UDP socket on loopback that sends the
// packets of each case in the order the case gives and reads what the engine sends back.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "gige/gige_stream.h"
#include "vondra/vondra.h"

namespace vondra::gige {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kSession = 5;
constexpr std::uint32_t kTot = 4;

class ScriptedCamera {
 public:
  ScriptedCamera() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(0x7F000001u);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
  }
  ~ScriptedCamera() { ::close(socket_); }
  std::uint16_t Port() const { return port_; }
  // Reads what the engine sent until `type` comes (or the time is up); records every packet.
  bool WaitFor(char type, std::chrono::milliseconds limit = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{socket_, POLLIN, 0};
      ::poll(&fd, 1, 5);
      std::uint8_t buf[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(socket_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 4) continue;
      if (buf[3] == 'S') engine_ = from;
      received_.emplace_back(buf, buf + n);
      if (buf[3] == static_cast<std::uint8_t>(type)) return true;
    }
    return false;
  }
  void Data(std::uint32_t fno, std::uint32_t pno, std::uint32_t tot = kTot) {
    std::uint8_t p[16 + 8] = {};
    PutDataHeader(p, 16, kSession, fno, pno, tot);
    p[16] = static_cast<std::uint8_t>(fno);
    p[17] = static_cast<std::uint8_t>(pno);
    Send(p, sizeof p);
  }
  void Control(char type, std::uint32_t fno) {
    std::uint8_t p[8] = {'X', 'W', kSession, static_cast<std::uint8_t>(type)};
    Put32(p + 4, fno);
    Send(p, sizeof p);
  }
  void Send(const std::uint8_t* p, std::size_t n) {
    ::sendto(socket_, p, n, 0, reinterpret_cast<const sockaddr*>(&engine_), sizeof engine_);
    std::this_thread::sleep_for(1ms);
  }
  bool SawLost(std::uint32_t fno, std::uint32_t first, std::uint32_t last) {
    WaitFor('\0', 50ms);
    for (const auto& p : received_)
      if (p.size() >= 16 && p[3] == 'L' && Get32(p.data() + 4) == fno && Get32(p.data() + 8) == first &&
          Get32(p.data() + 12) == last)
        return true;
    return false;
  }

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
  sockaddr_in engine_{};
  std::vector<std::vector<std::uint8_t>> received_;
};

struct Delivered {
  std::mutex lock;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> frames;  // fno, packet numbers in order
  std::size_t Count() {
    std::lock_guard<std::mutex> l(lock);
    return frames.size();
  }
};

// `setup`: the defaults the device class starts from, less what the scripted camera gives.
std::unique_ptr<GEng> Engine(ScriptedCamera& cam, Delivered& out, std::optional<std::uint32_t> waitPercent = 0,
                             std::uint32_t height = 10) {
  EngineSetup s;
  s.adapterAddress = s.broadcastAddress = s.cameraAddress = 0x7F000001u;
  s.streamPort = cam.Port();
  s.session = kSession;
  s.width = 100;
  s.height = height;
  if (waitPercent) s.waitPercent = *waitPercent;
  return std::make_unique<GEng>(s, [&out](PacketBuf* const* p, std::uint32_t n) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < n; ++i) order.push_back(p[i]->payload[1]);
    std::lock_guard<std::mutex> l(out.lock);
    out.frames.push_back({p[0]->payload[0], order});
  }, nullptr);
}

bool Until(const std::function<bool()>& f) {
  for (int i = 0; i < 1000 && !f(); ++i) std::this_thread::sleep_for(2ms);
  return f();
}

TEST(GigeStreamEngine, ReorderGapsDuplicatesAndStaleFrames) {
  ScriptedCamera cam;
  Delivered out;
  auto engine = Engine(cam, out);
  ASSERT_EQ(engine->Result(), 0);
  ASSERT_TRUE(cam.WaitFor('S'));  // the start packet comes first
  // Frame 1 out of order: delivered once, in packet order.
  for (std::uint32_t pno : {3u, 1u, 0u, 2u}) cam.Data(1, pno);
  ASSERT_TRUE(Until([&] { return out.Count() == 1; }));
  EXPECT_EQ(out.frames[0].first, 1u);
  EXPECT_EQ(out.frames[0].second, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(cam.WaitFor('A'));  // acknowledged
  // Frame 2 with a gap: packets 1 and 2 are asked for again.
  cam.Data(2, 0);
  cam.Data(2, 3);
  EXPECT_TRUE(cam.SawLost(2, 1, 2));
  cam.Data(2, 0);  // a duplicate
  cam.Data(1, 2);  // a packet of a delivered frame
  cam.Data(2, 1);
  cam.Data(2, 2);
  ASSERT_TRUE(Until([&] { return out.Count() == 2; }));
  // The camera dropped frame 3: its basket goes, frame 4 still comes.
  cam.Data(3, 0);
  cam.Control('D', 3);
  for (std::uint32_t pno = 0; pno < kTot; ++pno) cam.Data(4, pno);
  ASSERT_TRUE(Until([&] { return out.Count() == 3; }));
  EXPECT_EQ(out.frames[2].first, 4u);
  // Malformed datagrams: too short and without magic are counted as discarded; one with
  // pno beyond tot is no data packet and changes nothing.
  const std::uint8_t tiny[5] = {'X', 'W', kSession, 'D', 0};
  cam.Send(tiny, sizeof tiny);
  std::uint8_t foreign[24] = {'Y', 'Z'};
  cam.Send(foreign, sizeof foreign);
  cam.Data(5, 9, 4);
  StreamStat s;
  EXPECT_TRUE(Until([&] {
    engine->Stat(s);
    return s.discarded >= 2;
  })) << "the malformed datagrams were not counted";
  EXPECT_EQ(s.totalFrames, 3u);
  EXPECT_EQ(s.duplicated, 1u);
  EXPECT_EQ(s.behind, 1u);
  EXPECT_EQ(s.drops, 1u);
  EXPECT_EQ(s.discarded, 2u);
  engine.reset();
  EXPECT_TRUE(cam.WaitFor('T'));  // the stop packet ends the stream
}

// A throw on the engine's thread (here from the frame's receiver) ends the stream with the
// error event once; the process goes on and the engine still sends its stop packet.
TEST(GigeStreamEngine, AThrowOnTheEngineThreadEndsTheStreamWithTheErrorEvent) {
  ScriptedCamera cam;
  std::mutex lock;
  std::vector<std::uint32_t> events;
  EngineSetup s;
  s.adapterAddress = s.broadcastAddress = s.cameraAddress = 0x7F000001u;
  s.streamPort = cam.Port();
  s.session = kSession;
  s.width = 100;
  s.height = 10;
  s.waitPercent = 0;
  auto engine = std::make_unique<GEng>(
      s, [](PacketBuf* const*, std::uint32_t) { throw std::runtime_error("receiver fault"); },
      [&](std::uint32_t code) {
        std::lock_guard<std::mutex> l(lock);
        events.push_back(code);
      });
  ASSERT_EQ(engine->Result(), 0);
  ASSERT_TRUE(cam.WaitFor('S'));
  for (std::uint32_t pno = 0; pno < kTot; ++pno) cam.Data(1, pno);
  ASSERT_TRUE(Until([&] {
    std::lock_guard<std::mutex> l(lock);
    return !events.empty();
  }));
  {
    std::lock_guard<std::mutex> l(lock);
    EXPECT_EQ(events, std::vector<std::uint32_t>{VONDRA_EVENT_ERROR});
  }
  EXPECT_TRUE(cam.WaitFor('T'));  // the stream ended: its stop packet went out
  engine.reset();
}

TEST(GigeStreamEngine, WaitPercentHoldsANewerFrameForAnAlmostCompleteOlderOne) {
  ScriptedCamera cam;
  Delivered out;
  auto engine = Engine(cam, out, 100);
  ASSERT_TRUE(cam.WaitFor('S'));
  cam.Data(1, 0);  // frame 1 incomplete
  for (std::uint32_t pno = 0; pno < kTot; ++pno) cam.Data(2, pno);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(out.Count(), 0u);  // frame 2 waits for frame 1
  for (std::uint32_t pno = 1; pno < kTot; ++pno) cam.Data(1, pno);
  ASSERT_TRUE(Until([&] { return out.Count() == 2; }));
  EXPECT_EQ(out.frames[0].first, 1u);  // never out of order
  EXPECT_EQ(out.frames[1].first, 2u);
}

// The engine's own wait rule (1 %): a complete newer frame waits for an older one that lacks
// no more than 1 % of its packets, and not for one that lacks more. Frames of 100 packets.
TEST(GigeStreamEngine, ByDefaultANewerFrameWaitsOnlyForAnOlderOneWithinOnePercent) {
  constexpr std::uint32_t kTot100 = 100;
  for (const std::uint32_t missing : {1u, 2u}) {
    SCOPED_TRACE(missing);
    ScriptedCamera cam;
    Delivered out;
    auto engine = Engine(cam, out, std::nullopt, 1500);  // room for 100 packets a frame
    ASSERT_TRUE(cam.WaitFor('S'));
    for (std::uint32_t pno = missing; pno < kTot100; ++pno) cam.Data(1, pno, kTot100);
    for (std::uint32_t pno = 0; pno < kTot100; ++pno) cam.Data(2, pno, kTot100);
    if (missing == 1) {
      std::this_thread::sleep_for(30ms);
      EXPECT_EQ(out.Count(), 0u) << "frame 2 waits for frame 1, one packet short";
      cam.Data(1, 0, kTot100);
      ASSERT_TRUE(Until([&] { return out.Count() == 2; }));
      EXPECT_EQ(out.frames[0].first, 1u);
      EXPECT_EQ(out.frames[1].first, 2u);
    } else {
      ASSERT_TRUE(Until([&] { return out.Count() == 1; })) << "frame 2 does not wait for frame 1, two packets short";
      EXPECT_EQ(out.frames[0].first, 2u);
    }
  }
}

// Four frames in the baskets and a packet of a fifth: the oldest frame's basket is given up
// for the new one, and only the oldest.
TEST(GigeStreamEngine, AFifthFrameTakesTheOldestOfFourBaskets) {
  ScriptedCamera cam;
  Delivered out;
  auto engine = Engine(cam, out);
  ASSERT_TRUE(cam.WaitFor('S'));
  for (std::uint32_t fno = 1; fno <= 4; ++fno) cam.Data(fno, 0);
  cam.Data(5, 0);
  // Frame 2 kept its basket: its first packet is still there.
  for (std::uint32_t pno = 1; pno < kTot; ++pno) cam.Data(2, pno);
  ASSERT_TRUE(Until([&] { return out.Count() == 1; }));
  EXPECT_EQ(out.frames[0].first, 2u);
  EXPECT_EQ(out.frames[0].second, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  // Frame 5 kept its first packet too.
  for (std::uint32_t pno = 1; pno < kTot; ++pno) cam.Data(5, pno);
  ASSERT_TRUE(Until([&] { return out.Count() == 2; }));
  EXPECT_EQ(out.frames[1].first, 5u);
  EXPECT_EQ(out.frames[1].second, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  StreamStat st;
  engine->Stat(st);
  EXPECT_EQ(st.discarded, 0u) << "no packet found its basket full";
}

// The rest of a frame the camera has not sent yet is asked for only when the camera says
// it sent the frame ('A'), never because the host's socket ran dry for a moment: such
// requests made a lossy camera resend whole frames it was still sending, and frames were
// given up in the flood.
TEST(GigeStreamEngine, SilenceAsksForNothingUntilTheCameraReportsTheFrameSent) {
  ScriptedCamera cam;
  Delivered out;
  auto engine = Engine(cam, out);
  ASSERT_TRUE(cam.WaitFor('S'));
  cam.Data(1, 0);
  cam.Data(1, 1);
  std::this_thread::sleep_for(40ms);
  EXPECT_FALSE(cam.SawLost(1, 2, 3));
  cam.Control('A', 1);
  EXPECT_TRUE(cam.SawLost(1, 2, 3));
  cam.Data(1, 2);
  cam.Data(1, 3);
  EXPECT_TRUE(Until([&] { return out.Count() == 1; }));
}

TEST(GigeStreamEngine, SilenceRepeatsTheStartPacketUntilTheFirstPacket) {
  ScriptedCamera cam;
  Delivered out;
  auto engine = Engine(cam, out);
  ASSERT_TRUE(cam.WaitFor('S'));
  EXPECT_TRUE(cam.WaitFor('S', 100ms));  // repeated while nothing came
}

}  // namespace
}  // namespace vondra::gige
