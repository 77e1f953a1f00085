// The capture engine: forwarding a 20-megapixel simulated camera's frames to the view and
// the frame-ready hook (offered against delivered frames a second, and any frame lost on
// the way); the camera library's simulated 20-megapixel camera through the engine against
// a minimal host of the library, interleaved; and decoding a 1080p H.264 file on one core
// against its real-time rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "media/ffmpeg_source.h"
#include "platform/message_sink.h"
#include "ratio_report.h"
#include "ravek/ravek.h"
#include "sim/sim_uvc.h"
#include "video_maker.h"
#include "vondra/vondra.h"

namespace {

std::atomic<std::uint64_t> g_hookCalls{0};

using Clock = std::chrono::steady_clock;

// Arrival times of frames, from any thread; the rate is taken between the `skip`-th and the
// last, so the start of a stream is not counted.
struct Arrivals {
  std::mutex m;
  std::vector<Clock::time_point> at;
  void Add() {
    std::lock_guard lock(m);
    at.push_back(Clock::now());
  }
  std::size_t Count() {
    std::lock_guard lock(m);
    return at.size();
  }
  double Fps(std::size_t skip) {
    std::lock_guard lock(m);
    if (at.size() < skip + 2) return 0;
    const double s = std::chrono::duration<double>(at.back() - at[skip]).count();
    return s > 0 ? static_cast<double>(at.size() - 1 - skip) / s : 0;
  }
  void Clear() {
    std::lock_guard lock(m);
    at.clear();
  }
};
Arrivals* g_arrivals = nullptr;

struct Engine {
  Engine() {
    view = queue.Register([this](UINT msg, WPARAM w, LPARAM l) {
      if (msg == 2124 && w == 1 && l != 0) ++framePosts;
    });
    RavekInitParams p{};
    p.msgFrameShown = 2124;
    p.msgSizeChanged = 1131;
    p.msgCameraEvent = 1128;
    p.frameReady = [] { ++g_hookCalls; };
    ravek_init(&p);
  }
  ~Engine() { ravek_fini(); }
  platform::MessageQueue queue;
  platform::HWND view = nullptr;
  std::uint64_t framePosts = 0;
};

// A 20-megapixel camera (5472 x 3648, 60 MB a frame) offering `fps` frames a second
// (0: as fast as it can make them).
void ForwardTwentyMegapixels(benchmark::State& state) {
  const auto fps = static_cast<std::uint32_t>(state.range(0));
  const std::uint64_t framesPerRun = fps ? fps * 2u : 20u;
  Engine engine;
  ravek::sim::SimUvcConfig c;
  c.sizes = {{5472, 3648}};
  c.fps = fps;
  const std::string id = ravek::sim::Attach(c);
  const std::u16string wide(id.begin(), id.end());
  const RavekDeviceEntry entry{wide.c_str(), u"20 MP", RAVEK_KIND_UVC, 0, {nullptr}};
  RavekCapture* capture = ravek_device(nullptr, engine.view, -1, &entry);
  std::uint64_t offered = 0, delivered = 0, posted = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::uint64_t madeBefore = ravek::sim::FramesMade(id);
    const std::uint64_t hookBefore = g_hookCalls.load();
    const std::uint64_t postsBefore = engine.framePosts;
    const auto begin = std::chrono::steady_clock::now();
    if (ravek_start(capture, 4, 3, 0) < 0) {
      state.SkipWithError("the simulated camera did not start");
      break;
    }
    while (g_hookCalls.load() - hookBefore < framesPerRun) engine.queue.PumpFor(5);
    ravek_stop(capture, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    engine.queue.Pump();
    offered += ravek::sim::FramesMade(id) - madeBefore;
    delivered += g_hookCalls.load() - hookBefore;
    posted += engine.framePosts - postsBefore;
  }
  ravek_free(capture);
  ravek::sim::Detach(id);
  state.counters["offered_fps"] = static_cast<double>(offered) / seconds;
  state.counters["delivered_fps"] = static_cast<double>(delivered) / seconds;
  state.counters["lost"] = static_cast<double>(offered - delivered);
  state.counters["posts_missing"] = static_cast<double>(delivered - posted);
  state.SetBytesProcessed(static_cast<std::int64_t>(delivered) * 5472 * 3648 * 3);
}
BENCHMARK(ForwardTwentyMegapixels)->Arg(5)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The camera library's simulated 20-megapixel camera (VONDRA_SIMULATE=usb-20mp, set by
// main, as fast as it reads): frames a second through the engine to the frame-ready hook
// with the view's messages pumped, as the live window gets them, against a minimal host of
// the library that only counts its pushed frames. Each pair runs the engine then the host
// for the same number of frames; "ratio" is the median of the pairs' engine / host rates.
void CameraLibraryTwentyMegapixels(benchmark::State& state) {
  constexpr std::size_t kSkip = 2, kFrames = 14;
  Arrivals arrivals;
  g_arrivals = &arrivals;
  platform::MessageQueue queue;
  const platform::HWND view = queue.Register([](UINT, WPARAM, LPARAM) {});
  const std::string library = RAVEK_BENCH_CAMERA_LIBRARY;
  const std::u16string libraryWide(library.begin(), library.end());
  RavekInitParams p{};
  p.cameraLibrary = libraryWide.c_str();
  p.msgFrameShown = 2124;
  p.msgSizeChanged = 1131;
  p.msgCameraEvent = 1128;
  p.frameReady = [] {
    if (g_arrivals) g_arrivals->Add();
  };
  ravek_init(&p);
  RavekDeviceEntry* list = ravek_enum_device();
  const RavekDeviceEntry* entry = nullptr;
  for (const RavekDeviceEntry* e = list; e && e->id; ++e)
    if (e->kind == RAVEK_KIND_CAMERA_LIBRARY && !entry) entry = e;
  RavekCapture* capture = entry ? ravek_device(nullptr, view, -1, entry) : nullptr;
  std::u16string cameraId = entry ? std::u16string(entry->id) : std::u16string();
  ravek_free_dsvi(list);
  if (!capture) {
    state.SkipWithError("the library's simulated camera is not listed (VONDRA_SIMULATE=usb-20mp)");
    ravek_fini();
    return;
  }
  const auto waitFor = [&](auto&& pump) {
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (arrivals.Count() < kFrames + kSkip && Clock::now() < until) pump();
    return arrivals.Count() >= kFrames + kSkip;
  };
  std::vector<double> ours, peer, ratios;
  for (auto _ : state) {
    arrivals.Clear();
    if (ravek_start(capture, 4, 3, 0) < 0) {
      state.SkipWithError("the engine did not start the camera");
      break;
    }
    const bool oursDone = waitFor([&] { queue.PumpFor(5); });
    ravek_stop(capture, 0);
    queue.Pump();
    const double oursFps = arrivals.Fps(kSkip);
    arrivals.Clear();
    HVondra h = Vondra_Open(reinterpret_cast<const vondra_char16*>(cameraId.c_str()));
    if (!h || FAILED(Vondra_StartPushModeV4(
                  h, [](const void*, const VondraFrameInfo*, int, void*) { g_arrivals->Add(); }, nullptr,
                  [](unsigned, void*) {}, nullptr))) {
      if (h) Vondra_Close(h);
      state.SkipWithError("the minimal host did not start the camera");
      break;
    }
    const bool peerDone = waitFor([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    Vondra_Stop(h);
    Vondra_Close(h);
    const double peerFps = arrivals.Fps(kSkip);
    if (!oursDone || !peerDone || oursFps <= 0 || peerFps <= 0) {
      state.SkipWithError("no frames within 120 s");
      break;
    }
    ours.push_back(oursFps);
    peer.push_back(peerFps);
    ratios.push_back(oursFps / peerFps);
  }
  ravek_free(capture);
  g_arrivals = nullptr;
  ravek_fini();
  state.counters["engine_fps"] = bench::MedianOf(ours);
  state.counters["host_fps"] = bench::MedianOf(peer);
  state.counters["ratio"] = bench::MedianOf(ratios);
}
BENCHMARK(CameraLibraryTwentyMegapixels)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(7);

struct Counter final : ravek::FrameSink {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t frames = 0;
  bool ended = false;
  void OnFrame(ravek::FramePtr) override {
    std::lock_guard lock(m);
    ++frames;
  }
  void OnStill(ravek::FramePtr) override {}
  void OnEvent(std::int32_t, std::intptr_t) override {}
  void OnEnded(HRESULT, bool) override {
    std::lock_guard lock(m);
    ended = true;
    cv.notify_all();
  }
};

// 1080p H.264 at 25 frames a second decoded and converted to BGR by the engine's file
// source with one decoding thread, not paced by the clock.
void DecodeH264_1080p(benchmark::State& state) {
  const auto path = (std::filesystem::temp_directory_path() / "ravek_bench_1080p.mp4").string();
  ravek::testing::VideoSpec spec;
  spec.width = 1920;
  spec.height = 1080;
  spec.fps = 25;
  spec.frames = 100;
  spec.gop = 50;
  spec.codec = "libx264";
  spec.textured = true;
  std::string error;
  if (!ravek::testing::MakeVideo(path, spec, &error)) {
    state.SkipWithError(("no test video: " + error).c_str());
    return;
  }
  std::uint64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto source = ravek::media::OpenFile(path, 1);
    Counter counter;
    ravek::StartOptions options;
    options.pacedByHook = true;  // as fast as it decodes
    const auto begin = std::chrono::steady_clock::now();
    if (source->Start(&counter, options) < 0) {
      state.SkipWithError("the file did not open");
      break;
    }
    {
      std::unique_lock lock(counter.m);
      counter.cv.wait(lock, [&] { return counter.ended; });
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    source->Stop();
    frames += counter.frames;
  }
  std::filesystem::remove(path);
  state.counters["decoded_fps"] = static_cast<double>(frames) / seconds;
  state.counters["x_real_time"] = static_cast<double>(frames) / seconds / spec.fps;
}
BENCHMARK(DecodeH264_1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The library reads its simulated cameras as it loads, before main: started again with
  // the variable set when it is not.
  if (!std::getenv("VONDRA_SIMULATE")) {
    setenv("VONDRA_SIMULATE", "usb-20mp", 1);
    execv("/proc/self/exe", argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
