// Streaming the simulated camera at its full rate (no frame pacing): frames offered by
// the simulator per second against frames delivered to the caller per second, through
// the whole path (bulk reads in blocks, grab thread, front buffers, pipeline thread,
// delivery), for the 1.3 and 2 megapixel cameras and the 20-megapixel one. The copy
// benchmark beside it moves the same bytes with memcpy twice (the simulator's block copy
// and the assembly copy) as the floor of that path.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "api/library.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "device/usb_transport.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"

namespace {

using namespace vondra;

// Counts the frames a stream delivers and wakes the benchmark when enough arrived.
struct Counter {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t frames = 0;
  std::uint64_t wanted = 0;

  void Add() {
    std::lock_guard<std::mutex> lock(m);
    if (++frames >= wanted) cv.notify_all();
  }
  static void Push(const void* image, const VondraFrameInfo*, int, void* ctx) {
    if (image) static_cast<Counter*>(ctx)->Add();
  }
  static void Event(unsigned code, void* ctx) {
    auto* c = static_cast<Counter*>(ctx);
    if (code != VONDRA_EVENT_IMAGE) return;
    VondraFrameInfo info{};
    // Pulled on the pipeline thread right away, as a host's event handler would.
    if (c->cam->pull_image_wait(0, c->image.data(), 24, 0, &info) == S_OK) c->Add();
  }
  BaseImpl* cam = nullptr;
  std::vector<std::uint8_t> image;
};

enum class Mode { Push, Pull };

void StreamCamera(benchmark::State& state, const char* persona, Mode mode) {
  // The vector kernels on, as the library's entry turns them on for a host.
  TraceFlags.fetch_or(kTraceSimd | kTraceIpp, std::memory_order_relaxed);
  sim::SimUsbBus bus;
  UsbBus::ScopedBackends backends(ProcessLibrary().Usb(), {&bus});
  sim::Persona p = *sim::UsbPersona(persona);
  sim::ApplyPersonaOption(p, "fps=0", nullptr);
  auto dev = bus.Attach(p);
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  if (!cam || FAILED(cam->OpenResult())) {
    state.SkipWithError("the simulated camera did not open");
    return;
  }
  const auto framesPerRun = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t delivered = 0, offered = 0, bytes = 0;
  Counter counter;
  counter.cam = cam;
  counter.image.resize(std::size_t{p.frameBytes} * 3 + 4096);
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(counter.m);
      counter.frames = 0;
      counter.wanted = framesPerRun;
    }
    const std::uint64_t sentBefore = dev->FramesSent();
    const HRESULT hr = mode == Mode::Push
                           ? cam->start(nullptr, nullptr, &Counter::Push, nullptr, nullptr, &counter, nullptr,
                                        nullptr, nullptr, nullptr, 0)
                           : cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Counter::Event,
                                        nullptr, &counter, nullptr, 0);
    if (FAILED(hr)) {
      state.SkipWithError("start failed");
      break;
    }
    {
      std::unique_lock<std::mutex> lock(counter.m);
      counter.cv.wait(lock, [&] { return counter.frames >= framesPerRun; });
    }
    cam->stop();
    const StreamStats s = cam->Stream().Stats();
    delivered += s.delivered;
    offered += dev->FramesSent() - sentBefore;
    bytes += (dev->FramesSent() - sentBefore) * p.frameBytes;
  }
  cam->close();
  state.counters["delivered_fps"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
  state.counters["offered_fps"] = benchmark::Counter(static_cast<double>(offered), benchmark::Counter::kIsRate);
  state.counters["delivered/offered"] = offered ? static_cast<double>(delivered) / static_cast<double>(offered) : 0.0;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_StreamPushUsb(benchmark::State& state) { StreamCamera(state, "usb", Mode::Push); }
void BM_StreamPullUsb(benchmark::State& state) { StreamCamera(state, "usb", Mode::Pull); }
void BM_StreamPushBridge(benchmark::State& state) { StreamCamera(state, "usb-2630", Mode::Push); }
// The 20-megapixel camera: RAW8 frames of 5472 x 3648 through the whole pipeline.
void BM_StreamPush20Mp(benchmark::State& state) { StreamCamera(state, "usb-20mp", Mode::Push); }

// The floor: every frame byte copied twice, block by block.
void BM_CopyFramesTwice(benchmark::State& state) {
  constexpr std::size_t kFrame = 1280 * 1024;
  constexpr std::size_t kBlock = 262144;
  std::vector<std::uint8_t> source(kFrame, 7), block(kBlock), frame(kFrame);
  const auto framesPerRun = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    for (std::size_t f = 0; f < framesPerRun; ++f) {
      for (std::size_t at = 0; at < kFrame; at += kBlock) {
        std::memcpy(block.data(), source.data() + at, kBlock);
        std::memcpy(frame.data() + at, block.data(), kBlock);
      }
      benchmark::DoNotOptimize(frame.data());
    }
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * framesPerRun), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * framesPerRun * kFrame));
}

}  // namespace

BENCHMARK(BM_StreamPushUsb)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamPullUsb)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamPushBridge)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamPush20Mp)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyFramesTwice)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
