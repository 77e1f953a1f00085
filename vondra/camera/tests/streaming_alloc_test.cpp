// Steady-state streaming makes no heap allocation per frame: a counting operator new
// over frames after the first ones of the simulated colour camera, raw and RGB24,
// pushed and pulled. What the simulated device does (its transport calls and frame
// producer) is left out; everything of the library counts, on every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "api/camera_open.h"
#include "api/library.h"
#include "camera/base_impl.h"
#include "device/usb_transport.h"
#include "sim/sim_personas.h"
#include "sim/sim_thread_mark.h"
#include "sim/sim_usb_bus.h"
#include "testsupport/counting_new.h"
#include "vondra/options.h"

namespace {
std::atomic<bool> g_counting{false};

// Counted: the library's allocations while the test counts, on any thread but the simulator's.
bool CountsNow() { return g_counting.load(std::memory_order_relaxed) && !vondra::sim::InSimulator(); }
}  // namespace

namespace vondra {
namespace {

using namespace std::chrono_literals;

constexpr int kWarmFrames = 10;
constexpr int kCountedFrames = 30;

struct Counter {
  std::mutex m;
  std::condition_variable cv;
  int frames = 0;
  long atWarm = 0, atEnd = 0;
  BaseImpl* cam = nullptr;
  std::vector<std::uint8_t> image;

  void Add() {
    std::lock_guard<std::mutex> lock(m);
    ++frames;
    if (frames == kWarmFrames) {
      atWarm = testsupport::allocationCount.load();
      g_counting = true;
    } else if (frames == kWarmFrames + kCountedFrames) {
      g_counting = false;
      atEnd = testsupport::allocationCount.load();
      cv.notify_all();
    }
  }
  static void Push(const void* image, const VondraFrameInfo*, int, void* ctx) {
    if (image != nullptr) static_cast<Counter*>(ctx)->Add();
  }
  static void Event(unsigned code, void* ctx) {
    auto* c = static_cast<Counter*>(ctx);
    if (code != VONDRA_EVENT_IMAGE) return;
    VondraFrameInfo info{};
    if (c->cam->pull_image_wait(0, c->image.data(), 24, 0, &info) == S_OK) c->Add();
  }
};

struct StreamCase {
  bool raw;
  bool pull;
};

// Allocations of the library while kCountedFrames frames stream after kWarmFrames.
long AllocationsWhileStreaming(const StreamCase& c) {
  sim::SimUsbBus bus;
  UsbBus::ScopedBackends backends(ProcessLibrary().Usb(), {&bus});
  sim::Persona persona = *sim::UsbPersona("usb");
  sim::ApplyPersonaOption(persona, "fps=0", nullptr);
  auto dev = bus.Attach(persona);
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  EXPECT_TRUE(cam != nullptr && SUCCEEDED(cam->OpenResult()));
  if (cam == nullptr) return -1;
  if (c.raw) {
    EXPECT_EQ(cam->putAccessoryOption(VONDRA_OPTION_RAW, 1), S_OK);
  }
  Counter counter;
  counter.cam = cam;
  counter.image.resize(std::size_t{persona.frameBytes} * 3 + 4096);
  const HRESULT hr = c.pull ? cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Counter::Event,
                                         nullptr, &counter, nullptr, 0)
                            : cam->start(nullptr, nullptr, &Counter::Push, nullptr, nullptr, &counter, nullptr,
                                         nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(hr, S_OK);
  bool done = false;
  if (SUCCEEDED(hr)) {
    std::unique_lock<std::mutex> lock(counter.m);
    done = counter.cv.wait_for(lock, 300s, [&] { return counter.frames >= kWarmFrames + kCountedFrames; });
  }
  g_counting = false;
  cam->stop();
  cam->close();
  EXPECT_TRUE(done) << "frames delivered: " << counter.frames;
  return counter.atEnd - counter.atWarm;
}

TEST(StreamingAllocations, NonePerFrameAfterTheFirstFrames) {
  testsupport::allocationFilter = &CountsNow;
  for (const StreamCase c : {StreamCase{false, false}, StreamCase{false, true}, StreamCase{true, false}}) {
    EXPECT_EQ(AllocationsWhileStreaming(c), 0) << "raw " << c.raw << " pull " << c.pull << " over "
                                               << kCountedFrames << " frames";
  }
}

}  // namespace
}  // namespace vondra
