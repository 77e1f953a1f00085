// Which thread an event reaches the caller on: the extended callback on the raising
// thread, the simple callback on the callback thread when that option is on; and
// window-message delivery in a process that offers no PostMessageW (this test program
// exports none).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 1280, kHeight = 1024;  // the "usb" persona at its first resolution

struct Seen {
  unsigned code;
  std::thread::id thread;
  std::vector<std::uint8_t> data;
  unsigned length;
  void* ctx;
};

struct Sink {
  std::mutex m;
  std::vector<Seen> events;
  std::vector<std::thread::id> rawHookThreads;  // the pipeline thread, seen by the raw-frame hook

  static void Simple(unsigned code, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->m);
    s->events.push_back(Seen{code, std::this_thread::get_id(), {}, 0, ctx});
  }
  static void Extended(unsigned code, const void* data, unsigned length, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    std::vector<std::uint8_t> bytes;
    if (data) bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
    std::lock_guard<std::mutex> lock(s->m);
    s->events.push_back(Seen{code, std::this_thread::get_id(), std::move(bytes), length, ctx});
  }
  static void RawHook(const void*, const VondraRect*, std::uint8_t, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->m);
    s->rawHookThreads.push_back(std::this_thread::get_id());
  }
  std::vector<Seen> Of(unsigned code) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<Seen> out;
    for (const Seen& e : events)
      if (e.code == code) out.push_back(e);
    return out;
  }
  std::vector<Seen> All() {
    std::lock_guard<std::mutex> lock(m);
    return events;
  }
  void ClearEvents() {
    std::lock_guard<std::mutex> lock(m);
    events.clear();
  }
  std::thread::id PipelineThread() {
    std::lock_guard<std::mutex> lock(m);
    return rawHookThreads.empty() ? std::thread::id() : rawHookThreads.front();
  }
};

class EventPathsTest : public test::UsbSimTest {
 protected:
  EventPathsTest() { TraceFlags.store(0); }
  ~EventPathsTest() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const char* persona = "usb") {
    dev_ = Attach(persona);
    dev_->SetFrameSource({});  // frames only when the test queues them
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    if (cam_) cam_->put_PrivateCallback(&Sink::RawHook, &sink_);
    return cam_;
  }
  void Queue(std::uint32_t number, std::uint32_t bytes = kWidth * kHeight) {
    clock_.Advance(33);
    dev_->QueueFrame(sim::CounterFrame(number, bytes));
  }
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  // The exposure path every exposure setter ends in, run on the caller's thread: the
  // exposure reaches the device and the control layer's hook raises event 1.
  HRESULT ChangeExposure() { return cam_->Control()->CallExpoTime(); }
  // After start: auto exposure off (it would raise exposure events of its own from the
  // camera's threads), one frame through the pipeline, and the events so far forgotten.
  void Settle() {
    ASSERT_EQ(cam_->Control()->SetAutoExpoEnable(0), S_OK);
    Queue(99);
    ASSERT_TRUE(Until([&] { return !sink_.Of(VONDRA_EVENT_IMAGE).empty(); }));
    std::vector<std::uint8_t> image(kWidth * kHeight * 3 + 64);
    ASSERT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, nullptr), S_OK);
    sink_.ClearEvents();
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Sink sink_;
};

TEST_F(EventPathsTest, TheExtendedCallbackRunsOnTheThreadThatRaisedTheEvent) {
  Open();
  const std::thread::id caller = std::this_thread::get_id();
  // Pull mode through the extended event callback alone.
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Extended, &sink_,
                        nullptr, 0),
            S_OK);
  ASSERT_NO_FATAL_FAILURE(Settle());

  // Image events come from the pipeline thread.
  Queue(0);
  Queue(1);
  ASSERT_TRUE(Until([&] { return sink_.Of(VONDRA_EVENT_IMAGE).size() >= 2; }));
  const std::thread::id pipeline = sink_.PipelineThread();
  ASSERT_NE(pipeline, std::thread::id());
  ASSERT_NE(pipeline, caller);
  for (const Seen& e : sink_.Of(VONDRA_EVENT_IMAGE)) {
    EXPECT_EQ(e.thread, pipeline);
    EXPECT_EQ(e.ctx, &sink_);
    EXPECT_EQ(e.length, 0u);
  }

  // An exposure change made by the caller raises its event on the caller's thread,
  // before the call returns.
  ASSERT_EQ(ChangeExposure(), S_OK);
  std::vector<Seen> exposure = sink_.Of(VONDRA_EVENT_EXPOSURE);
  ASSERT_EQ(exposure.size(), 1u);
  EXPECT_EQ(exposure[0].thread, caller);

  // Data travels with the code, unchanged.
  const std::uint8_t bytes[] = {7, 6, 5, 4};
  cam_->EvtCallback(VONDRA_EVENT_LEVELRANGE, sizeof bytes, bytes);
  std::vector<Seen> level = sink_.Of(VONDRA_EVENT_LEVELRANGE);
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(level[0].thread, caller);
  EXPECT_EQ(level[0].length, 4u);
  EXPECT_EQ(level[0].data, (std::vector<std::uint8_t>{7, 6, 5, 4}));

  // The frames wait to be pulled.
  std::vector<std::uint8_t> image(kWidth * kHeight * 3 + 64);
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, nullptr), S_OK);
  cam_->stop();
}

TEST_F(EventPathsTest, TheExtendedCallbackIgnoresTheCallbackThread) {
  Open();
  cam_->Stream().callbackThreadWanted = true;
  const std::thread::id caller = std::this_thread::get_id();
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Extended, &sink_,
                        nullptr, 0),
            S_OK);
  ASSERT_NO_FATAL_FAILURE(Settle());
  Queue(0);
  ASSERT_TRUE(Until([&] { return sink_.Of(VONDRA_EVENT_IMAGE).size() >= 1; }));
  EXPECT_EQ(sink_.Of(VONDRA_EVENT_IMAGE)[0].thread, sink_.PipelineThread());
  ASSERT_EQ(ChangeExposure(), S_OK);
  ASSERT_EQ(sink_.Of(VONDRA_EVENT_EXPOSURE).size(), 1u) << "delivered at once, not queued";
  EXPECT_EQ(sink_.Of(VONDRA_EVENT_EXPOSURE)[0].thread, caller);
  cam_->stop();
}

TEST_F(EventPathsTest, WithoutTheCallbackThreadTheSimpleCallbackRunsOnTheRaisingThread) {
  Open();
  const std::thread::id caller = std::this_thread::get_id();
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Simple, nullptr, &sink_, nullptr,
                        0),
            S_OK);
  ASSERT_NO_FATAL_FAILURE(Settle());
  Queue(0);
  ASSERT_TRUE(Until([&] { return sink_.Of(VONDRA_EVENT_IMAGE).size() >= 1; }));
  EXPECT_EQ(sink_.Of(VONDRA_EVENT_IMAGE)[0].thread, sink_.PipelineThread());
  ASSERT_EQ(ChangeExposure(), S_OK);
  ASSERT_EQ(sink_.Of(VONDRA_EVENT_EXPOSURE).size(), 1u);
  EXPECT_EQ(sink_.Of(VONDRA_EVENT_EXPOSURE)[0].thread, caller);
  cam_->stop();
}

TEST_F(EventPathsTest, TheCallbackThreadDeliversSimpleEventsInTheOrderRaised) {
  Open();
  cam_->Stream().callbackThreadWanted = true;
  const std::thread::id caller = std::this_thread::get_id();
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Simple, nullptr, &sink_, nullptr,
                        0),
            S_OK);
  ASSERT_NO_FATAL_FAILURE(Settle());
  // Raised on the caller's thread, one after the other, then images from the pipeline.
  const std::vector<unsigned> raised = {VONDRA_EVENT_FFC, VONDRA_EVENT_DFC, VONDRA_EVENT_FPNC, VONDRA_EVENT_BLACK,
                                        VONDRA_EVENT_LEVELRANGE, VONDRA_EVENT_FACTORY};
  ASSERT_EQ(ChangeExposure(), S_OK);
  for (unsigned code : raised) cam_->EvtCallback(code);
  Queue(0);
  Queue(1);
  ASSERT_TRUE(Until([&] { return sink_.Of(VONDRA_EVENT_IMAGE).size() >= 2; }));

  std::vector<Seen> all = sink_.All();
  std::vector<unsigned> codes;
  for (const Seen& e : all) codes.push_back(e.code);
  std::vector<unsigned> expected = {VONDRA_EVENT_EXPOSURE};
  expected.insert(expected.end(), raised.begin(), raised.end());
  expected.push_back(VONDRA_EVENT_IMAGE);
  expected.push_back(VONDRA_EVENT_IMAGE);
  EXPECT_EQ(codes, expected);

  // One thread delivered them all: neither the caller's nor the pipeline thread.
  const std::thread::id delivering = all.front().thread;
  EXPECT_NE(delivering, caller);
  EXPECT_NE(delivering, sink_.PipelineThread());
  for (const Seen& e : all) EXPECT_EQ(e.thread, delivering) << e.code;
  cam_->stop();
}

// ---- window messages without a poster ----------------------------------------------------

TEST_F(EventPathsTest, WithoutAPosterInTheProcessAWindowStartStillStreams) {
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "PostMessageW"), nullptr) << "this test program must not export PostMessageW";
  Open("usb-mono");  // a camera with a temperature reading
  constexpr std::uint32_t kMonoBytes = 1360 * 1024 * 2 + 4;
  int window = 0;
  // The window is the only event target: start succeeds and the stream runs in pull mode.
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &window,
                        0x8001),
            S_OK);
  EXPECT_TRUE(cam_->Started());
  Queue(0, kMonoBytes);
  std::vector<std::uint8_t> image(1360 * 1024 * 8 + 64);
  VondraFrameInfo info{};
  ASSERT_TRUE(Until([&] { return cam_->pull_image_wait(0, image.data(), 0, 0, &info) == S_OK; }))
      << "the image event found no window poster, yet the image waits to be pulled";
  EXPECT_EQ(info.v4.width, 1360u);
  EXPECT_EQ(info.v4.height, 1024u);

  // Public codes go nowhere; a private code still marks the lost device.
  cam_->EvtCallback(VONDRA_EVENT_EXPOSURE);
  std::int16_t temperature = 0;
  EXPECT_NE(cam_->get_Temperature(&temperature), E_UNEXPECTED);
  cam_->EvtCallback(0x8007001Fu);
  EXPECT_EQ(cam_->get_Temperature(&temperature), E_UNEXPECTED);
  cam_->stop();

  // A second start in the same process still works.
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &window,
                        0x8001),
            S_OK);
  Queue(1, kMonoBytes);
  ASSERT_TRUE(Until([&] { return cam_->pull_image_wait(0, image.data(), 0, 0, &info) == S_OK; }));
  cam_->stop();
}

}  // namespace
}  // namespace vondra
