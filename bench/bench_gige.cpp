// The GigE stream engine over loopback against a plain recvmmsg loop, both receiving the
// same simulated 20 MP RAW8 camera (jumbo packets of 8,000 bytes) in the same run:
//   bench_gige [frames, default 40]
// Prints frames delivered, MB/s, and the receiving thread's CPU milliseconds per MB, with
// the engine's lost-packet requests; the engine run at 1 % packet loss must deliver every
// frame, none skipped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "gige/gige_manager.h"
#include "gige/gige_stream.h"
#include "sim/sim_gige_camera.h"

using namespace vondra;
using namespace std::chrono;

namespace {

constexpr std::uint32_t kW = 5472, kH = 3648;

double ThreadCpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Result {
  std::uint32_t frames = 0, gaps = 0;
  std::uint64_t bytes = 0;
  double seconds = 0, cpuMs = 0;
};

std::vector<gige::GigeAdapter> Adapter(const sim::SimGigeCamera& cam) {
  gige::GigeAdapter a;
  a.local = cam.AdapterAddress();
  a.mac = {2, 0, 0, 0, 0, 1};
  a.mtu = 9000;
  a.speed = 10000;
  a.broadcast = cam.Address();
  return {a};
}

std::shared_ptr<gige::GCam> Discover(gige::GMngr& m, const sim::SimGigeCamera& cam) {
  for (int i = 0; i < 3000; ++i) {
    if (auto c = m.Find("~" + cam.Record().sid)) return c;
    std::this_thread::sleep_for(1ms);
  }
  return nullptr;
}

// The engine path: the frame callback gathers the payloads into a frame buffer, as the
// device class does.
Result RunEngine(std::uint32_t lossPerMille, std::uint32_t frames) {
  sim::SimGigeOptions o;
  o.width = kW;
  o.height = kH;
  o.fps = 0;
  o.jumbo = true;
  o.lossPerMille = lossPerMille;
  sim::SimGigeCamera cam(o);
  gige::GMngr manager([&] { return Adapter(cam); }, gige::ChannelSettings{}, nullptr);
  auto c = Discover(manager, cam);
  Result r;
  if (!c) return r;
  std::vector<std::uint8_t> frame(std::size_t{kW} * kH + 8192);
  std::atomic<std::uint32_t> got{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<clockid_t> engineClock{0};
  std::uint32_t lastFno = 0, gaps = 0;
  c->open(
      [&](gige::PacketBuf* const* p, std::uint32_t n) {
        if (!engineClock.load()) {
          clockid_t id;
          pthread_getcpuclockid(pthread_self(), &id);
          engineClock = id;
        }
        std::size_t at = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::size_t k = std::min<std::size_t>(p[i]->length, frame.size() - at);
          std::memcpy(frame.data() + at, p[i]->payload, k);
          at += k;
        }
        const std::uint32_t fno = gige::Get32(frame.data() + at - 16);
        if (lastFno && fno != lastFno + 1) ++gaps;
        lastFno = fno;
        bytes += at;
        ++got;
      },
      nullptr);
  const auto t0 = steady_clock::now();
  gige::StreamStart s;
  // Under loss a newer frame waits for every older unfinished one (wait percent 100), so no
  // frame is given up while its resends are on their way.
  s.waitPercent = lossPerMille ? 100 : 1;
  c->start(s);
  while (got.load() < frames && steady_clock::now() - t0 < 60s) std::this_thread::sleep_for(1ms);
  r.seconds = duration<double>(steady_clock::now() - t0).count();
  if (engineClock.load()) r.cpuMs = ThreadCpuMs(engineClock.load());
  if (auto engine = c->Engine()) {
    gige::StreamStat st;
    engine->Stat(st);
    std::printf("  lost packets asked for: %llu behind a gap, %llu after a tick; %u resend requests served; "
                "%u packets discarded, %llu behind\n",
                static_cast<unsigned long long>(st.backwardLost), static_cast<unsigned long long>(st.forwardLost),
                cam.LostRequests(), st.discarded, static_cast<unsigned long long>(st.behind));
  }
  c->stop();
  c->close();
  r.frames = got.load();
  r.bytes = bytes.load();
  r.gaps = gaps;
  if (gaps) std::printf("  %u frames missing between delivered ones\n", gaps);
  return r;
}

// The plain loop: the same camera, a start packet, recvmmsg into one buffer, an
// acknowledgement per frame; no baskets, no ordering, no resends.
Result RunPlain(std::uint32_t frames) {
  sim::SimGigeOptions o;
  o.width = kW;
  o.height = kH;
  o.fps = 0;
  o.jumbo = true;
  sim::SimGigeCamera cam(o);
  gige::GMngr manager([&] { return Adapter(cam); }, gige::ChannelSettings{}, nullptr);
  auto c = Discover(manager, cam);
  Result r;
  if (!c || c->open(nullptr, nullptr) != 0) return r;
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int buf = 64 << 20;
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  sockaddr_in local{}, peer{};
  local.sin_family = peer.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(cam.AdapterAddress());
  peer.sin_addr.s_addr = htonl(cam.Address());
  peer.sin_port = htons(cam.Record().streamPort);
  ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  ::connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  timeval tv{0, 100000};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::uint32_t dataSize = c->DataSize();
  auto start = gige::BuildStartPacket(c->Session(), 0, 0, dataSize, {}, {});
  start.resize(30);
  ::send(s, start.data(), start.size(), 0);
  constexpr unsigned kBatch = 64;
  std::vector<std::uint8_t> pool(kBatch * 9100);
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  const std::uint32_t perFrame = static_cast<std::uint32_t>((std::size_t{kW} * kH + 16 + dataSize - 1) / dataSize);
  std::uint64_t packets = 0;
  const auto t0 = steady_clock::now();
  while (r.frames < frames && steady_clock::now() - t0 < 60s) {
    for (unsigned i = 0; i < kBatch; ++i) {
      iov[i] = {pool.data() + i * 9100, 9100};
      msgs[i] = {};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    const int n = ::recvmmsg(s, msgs, kBatch, MSG_WAITFORONE, nullptr);
    for (int i = 0; i < n; ++i) {
      if (msgs[i].msg_len <= 16) continue;  // the camera's progress reports
      r.bytes += msgs[i].msg_len - 16;
      if (++packets % perFrame == 0) {
        ++r.frames;
        const auto ack = gige::BuildStreamAck(c->Session(), r.frames);
        ::send(s, ack.data(), ack.size(), 0);
      }
    }
  }
  r.seconds = duration<double>(steady_clock::now() - t0).count();
  r.cpuMs = ThreadCpuMs(CLOCK_THREAD_CPUTIME_ID);
  const auto stop = gige::BuildStopPacket(c->Session());
  ::send(s, stop.data(), stop.size(), 0);
  ::close(s);
  c->close();
  return r;
}

void Print(const char* what, const Result& r) {
  const double mb = r.bytes / 1e6;
  std::printf("%-34s %6u frames  %8.1f MB/s  %6.2f ms CPU/MB\n", what, r.frames, r.seconds > 0 ? mb / r.seconds : 0,
              mb > 0 ? r.cpuMs / mb : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t frames = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 40;
  const Result plain = RunPlain(frames);
  const Result engine = RunEngine(0, frames);
  const Result lossy = RunEngine(10, frames);
  Print("plain recvmmsg loop", plain);
  Print("stream engine", engine);
  Print("stream engine, 1 % packets lost", lossy);
  const double ratio = plain.seconds > 0 && engine.seconds > 0
                           ? (engine.bytes / engine.seconds) / (plain.bytes / plain.seconds)
                           : 0;
  std::printf("engine / plain throughput: %.2f\n", ratio);
  // Every frame, none given up for a later one.
  return lossy.frames == frames && lossy.gaps == 0 ? 0 : 1;
}
