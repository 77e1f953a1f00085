// The GigE stream engine over loopback against a plain recvmmsg loop, both receiving the
// same simulated 20 MP RAW8 camera (jumbo packets of 8,000 bytes) in the same run, and the
// host's CPU per delivered megabyte of a GigE camera beside a USB camera of the same frames:
//   bench_gige [frames, default 40]
// Prints frames delivered, MB/s, and CPU milliseconds per MB: of the receiving thread for
// the engine and the plain loop, with the engine's lost-packet requests (the engine run at
// 1 % packet loss must deliver every frame, none skipped); of the whole process, less the
// simulated GigE camera's own thread, for the two cameras pulled as RAW8 images through
// the camera object.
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
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "api/gige_backend.h"
#include "api/library.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "device/usb_transport.h"
#include "gige/gige_manager.h"
#include "gige/gige_stream.h"
#include "sim/sim_gige_camera.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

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

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void IgnoreEvent(unsigned, void*) {}

// Pulls `frames` RAW8 images through the camera object, as a host's puller would, and
// charges the process's CPU time, less `simulatorCpu` (seconds the simulated camera used
// meanwhile), to the delivered bytes. The count starts after the first frame: the buffers
// each path sets up at start are not part of the per-megabyte cost.
Result PullThroughCamera(BaseImpl* cam, std::uint32_t frames, const std::function<double()>& simulatorCpu) {
  Result r;
  if (!cam || FAILED(cam->OpenResult()) || cam->putAccessoryOption(VONDRA_OPTION_RAW, 1) != S_OK) return r;
  if (cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &IgnoreEvent, nullptr, nullptr, nullptr, 0) !=
      S_OK)
    return r;
  std::vector<std::uint8_t> image(std::size_t{kW} * kH);
  const auto pull = [&] {
    VondraFrameInfo info{};
    return cam->pull_image_wait(3000, image.data(), 8, 0, &info) == S_OK && info.v4.width == kW && info.v4.height == kH;
  };
  const auto t0 = steady_clock::now();
  while (!pull() && steady_clock::now() - t0 < 20s) {
  }
  const double cpu0 = ProcessCpuSeconds(), sim0 = simulatorCpu();
  const auto t1 = steady_clock::now();
  while (r.frames < frames && steady_clock::now() - t1 < 60s) {
    if (!pull()) continue;
    ++r.frames;
    r.bytes += image.size();
  }
  r.seconds = duration<double>(steady_clock::now() - t1).count();
  r.cpuMs = (ProcessCpuSeconds() - cpu0 - (simulatorCpu() - sim0)) * 1e3;
  cam->stop();
  return r;
}

// The 20 MP USB camera of the simulated bus: its blocks are copied out of the simulator
// on the library's reading thread, so that copy is part of the figure.
Result RunUsbCamera(std::uint32_t frames) {
  sim::SimUsbBus bus;
  UsbBus::ScopedBackends backends(ProcessLibrary().Usb(), {&bus});
  sim::Persona p = *sim::UsbPersona("usb-20mp");
  sim::ApplyPersonaOption(p, "fps=0", nullptr);
  auto dev = bus.Attach(p);
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  const Result r = PullThroughCamera(cam, frames, [] { return 0.0; });
  if (cam) cam->close();
  return r;
}

// The same frames from a simulated GigE camera found by the back end: stream engine,
// frame assembly, the same camera object and delivery.
Result RunGigeCamera(std::uint32_t frames) {
  setenv("VONDRA_SIMULATE", "gige/size=5472x3648/fps=0/jumbo", 1);
  Result r;
  if (gige_init({}) != 0) return r;
  std::vector<DeviceEntry> list;
  for (int i = 0; i < 3000 && list.empty(); ++i) {
    GigeEnumCameras(list);
    if (list.empty()) std::this_thread::sleep_for(1ms);
  }
  sim::SimGigeCamera* simulated = GigeSimulatedCamera(0);
  BaseImpl* cam = list.empty() || !simulated ? nullptr : new_gcam(list[0].id, u"");
  r = PullThroughCamera(cam, frames, [&] { return simulated->ThreadCpuSeconds(); });
  if (cam) cam->close();
  gige_fini();
  return r;
}

void Print(const char* what, const Result& r) {
  const double mb = r.bytes / 1e6;
  std::printf("%-44s %6u frames  %8.1f MB/s  %6.2f ms CPU/MB\n", what, r.frames, r.seconds > 0 ? mb / r.seconds : 0,
              mb > 0 ? r.cpuMs / mb : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t frames = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 40;
  const Result plain = RunPlain(frames);
  const Result engine = RunEngine(0, frames);
  const Result lossy = RunEngine(10, frames);
  // The vector kernels on, as the library's entry turns them on for a host.
  TraceFlags.fetch_or(kTraceSimd | kTraceIpp, std::memory_order_relaxed);
  const Result usbCamera = RunUsbCamera(frames);
  const Result gigeCamera = RunGigeCamera(frames);
  Print("plain recvmmsg loop", plain);
  Print("stream engine", engine);
  Print("stream engine, 1 % packets lost", lossy);
  std::printf("host process, RAW8 pulled through the camera object (simulated GigE camera's thread not counted):\n");
  Print("GigE camera", gigeCamera);
  Print("USB camera (simulator's block copy counted)", usbCamera);
  const double ratio = plain.seconds > 0 && engine.seconds > 0
                           ? (engine.bytes / engine.seconds) / (plain.bytes / plain.seconds)
                           : 0;
  std::printf("engine / plain throughput: %.2f\n", ratio);
  // Every frame, none given up for a later one.
  return lossy.frames == frames && lossy.gaps == 0 ? 0 : 1;
}
