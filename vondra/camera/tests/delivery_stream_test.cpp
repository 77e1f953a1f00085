// Frame delivery on the simulated camera: pulls with their frame information, the event
// paths (direct, callback thread, window message), counted software triggers, stills
// from the live stream and a still grab that fails.
//
// The fixture runs on a virtual clock; frames are queued by the test one at a time
// wherever a count must come out exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "device/tests/usb_test_support.h"
#include "device/standin/standin_family.h"
#include "testsupport/wait.h"

// The window-message target of this test program: the camera library finds it in the
// process by name, as it finds the host's.
namespace {
struct PostedMessage {
  void* window;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};
std::mutex g_postedLock;
std::vector<PostedMessage> g_posted;
}  // namespace

extern "C" __attribute__((visibility("default"))) int PostMessageW(void* window, unsigned message,
                                                                  std::uintptr_t wParam, std::intptr_t lParam) {
  std::lock_guard<std::mutex> lock(g_postedLock);
  g_posted.push_back(PostedMessage{window, message, wParam, lParam});
  return 1;
}

namespace vondra {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 1280, kHeight = 1024;
constexpr std::uint32_t kFrameBytes = kWidth * kHeight;  // the "usb" persona at its first resolution

struct Sink {
  std::mutex m;
  std::vector<unsigned> events;
  std::vector<std::thread::id> eventThreads;
  std::atomic<int> frames{0}, stills{0};
  std::vector<VondraFrameInfo> stillInfos;
  VondraFrameInfo lastInfo{};

  int Count(unsigned code) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(events.begin(), events.end(), code));
  }
  static void Event(unsigned code, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->m);
    s->events.push_back(code);
    s->eventThreads.push_back(std::this_thread::get_id());
  }
  static void DataV4(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    if (!image || !info) return;
    if (still) {
      std::lock_guard<std::mutex> lock(s->m);
      s->stillInfos.push_back(*info);
      ++s->stills;
    } else {
      {
        std::lock_guard<std::mutex> lock(s->m);
        s->lastInfo = *info;
      }
      ++s->frames;
    }
  }
};

class DeliveryStreamTest : public test::UsbSimTest {
 protected:
  DeliveryStreamTest() {
    TraceFlags.store(0);
    std::lock_guard<std::mutex> lock(g_postedLock);
    g_posted.clear();
  }
  ~DeliveryStreamTest() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const char* persona, bool eventPipe = false) {
    sim::Persona p = Persona(persona);
    if (eventPipe) p.eventEndpoint = 2;
    dev_ = Attach(p);
    dev_->SetFrameSource({});  // frames only when the test queues them
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    return cam_;
  }
  HRESULT StartPull() {
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Event, nullptr, &sink_, nullptr,
                       0);
  }
  HRESULT StartPushV4() {
    return cam_->start(nullptr, nullptr, &Sink::DataV4, nullptr, nullptr, &sink_, &Sink::Event, nullptr, &sink_,
                       nullptr, 0);
  }
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  void Queue(std::uint32_t number) {
    clock_.Advance(33);
    dev_->QueueFrame(sim::CounterFrame(number, kFrameBytes));
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Sink sink_;
};

TEST_F(DeliveryStreamTest, PullDeliversEachImageWithItsFrameInformationAndRaisesEventFour) {
  Open("usb");
  ASSERT_EQ(StartPull(), S_OK);
  std::vector<std::uint8_t> image(kWidth * kHeight * 4 + 64);
  VondraFrameInfo info{};
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, &info), E_PENDING);
  // A timed pull that waits in vain (virtual time moves with its sleeps).
  EXPECT_EQ(cam_->pull_image_wait(40, image.data(), 24, 0, &info), RPC_E_TIMEOUT);

  for (std::uint32_t i = 0; i < 3; ++i) {
    Queue(i);
    ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) >= static_cast<int>(i) + 1; })) << i;
    VondraFrameInfo peek{};
    ASSERT_EQ(cam_->pull_image_wait(0, nullptr, 24, 0, &peek), S_OK);  // a peek leaves it queued
    EXPECT_EQ(peek.v4.width, kWidth);
    VondraFrameInfo got{};
    ASSERT_EQ(cam_->pull_image_wait(0, image.data(), 32, -1, &got), S_OK);
    EXPECT_EQ(got.v4.width, kWidth);
    EXPECT_EQ(got.v4.height, kHeight);
    EXPECT_EQ(got.v4.seq, peek.v4.seq);
  }
  // A depth the output cannot give is refused and the image stays queued.
  Queue(3);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) >= 4; }));
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 48, 0, &info), E_INVALIDARG);
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, &info), S_OK);
  cam_->stop();
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, &info), E_UNEXPECTED);
}

TEST_F(DeliveryStreamTest, TheCallbackThreadDeliversEventsInOrderOffThePipelineThread) {
  Open("usb");
  cam_->Stream().callbackThreadWanted = true;
  ASSERT_EQ(StartPull(), S_OK);
  for (std::uint32_t i = 0; i < 3; ++i) Queue(i);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) >= 3; }));
  cam_->stop();
  std::lock_guard<std::mutex> lock(sink_.m);
  // Every image event came from one thread, and not the one that raised it (the pipeline
  // thread) nor the test's. Events raised by start itself came before that thread ran.
  std::vector<std::thread::id> imageThreads;
  for (std::size_t i = 0; i < sink_.events.size(); ++i)
    if (sink_.events[i] == VONDRA_EVENT_IMAGE) imageThreads.push_back(sink_.eventThreads[i]);
  ASSERT_EQ(imageThreads.size(), 3u);
  EXPECT_NE(imageThreads[0], std::this_thread::get_id());
  for (std::thread::id id : imageThreads) EXPECT_EQ(id, imageThreads[0]);
}

TEST_F(DeliveryStreamTest, WindowMessagesCarryPublicCodesOnly) {
  Open("usb-mono");  // a camera with a temperature reading
  int window = 0;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &window,
                        0x8001),
            S_OK);
  clock_.Advance(33);
  dev_->QueueFrame(sim::CounterFrame(0, 1360 * 1024 * 2 + 4));
  ASSERT_TRUE(Until([&] {
    std::lock_guard<std::mutex> lock(g_postedLock);
    return std::any_of(g_posted.begin(), g_posted.end(),
                       [](const PostedMessage& m) { return m.wParam == VONDRA_EVENT_IMAGE; });
  }));
  // A private code is never posted; the lost device makes the temperature unreadable.
  cam_->EvtCallback(0x8007001Fu);
  std::int16_t temperature = 0;
  EXPECT_EQ(cam_->get_Temperature(&temperature), E_UNEXPECTED);
  cam_->stop();
  std::lock_guard<std::mutex> lock(g_postedLock);
  for (const PostedMessage& m : g_posted) {
    EXPECT_EQ(m.window, &window);
    EXPECT_EQ(m.message, 0x8001u);
    EXPECT_LT(m.wParam, 0x1000000u);
    EXPECT_EQ(m.lParam, 0);
  }
  EXPECT_TRUE(std::any_of(g_posted.begin(), g_posted.end(),
                          [](const PostedMessage& m) { return m.wParam == VONDRA_EVENT_IMAGE; }));
}

TEST_F(DeliveryStreamTest, TheEventThreadTurnsDeviceMessagesIntoEvents) {
  Open("usb", true);
  cam_->Stream().eventThreadWanted = true;
  ASSERT_EQ(StartPull(), S_OK);
  dev_->QueueEvent({1, 0x10, 0x27, 0, 0});  // exposure start at 10,000
  dev_->QueueEvent({255});                  // nothing
  dev_->QueueEvent({238});
  dev_->QueueEvent({4});
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_TRIGGER_IN) == 1; }));
  cam_->stop();
  std::lock_guard<std::mutex> lock(sink_.m);
  std::vector<unsigned> hardware;
  for (unsigned code : sink_.events)
    if (code >= 0x4000 && code <= 0x4004) hardware.push_back(code);
  EXPECT_EQ(hardware, (std::vector<unsigned>{VONDRA_EVENT_EXPO_START, VONDRA_EVENT_HEARTBEAT, VONDRA_EVENT_TRIGGER_IN}));
}

TEST_F(DeliveryStreamTest, SoftwareTriggersGrabExactlyTheFramesAsked) {
  Open("usb");
  cam_->Device()->TriggerModeFlag() = 1;
  ASSERT_EQ(StartPushV4(), S_OK);
  // Frames the camera offers without a trigger are not taken.
  for (std::uint32_t i = 0; i < 5; ++i) Queue(i);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink_.frames.load(), 0);
  ASSERT_EQ(cam_->trigger(3), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= 3; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sink_.frames.load(), 3);
  EXPECT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0, nullptr), E_UNEXPECTED);  // no snaps in trigger mode
  cam_->stop();
}

TEST_F(DeliveryStreamTest, ASynchronousTriggerPullsItsFrameWithoutEventFour) {
  Open("usb");
  cam_->Device()->TriggerModeFlag() = 1;
  ASSERT_EQ(StartPull(), S_OK);
  std::vector<std::uint8_t> image(kWidth * kHeight * 3 + 64);
  EXPECT_EQ(cam_->triggersync(0xFFFFFFFFu, nullptr, 24, 0, nullptr), E_POINTER);
  VondraFrameInfo info{};
  HRESULT hr = E_FAIL;
  std::thread waiter([&] { hr = cam_->triggersync(0xFFFFFFFFu, image.data(), 24, 0, &info); });
  // The frame the trigger asked for arrives.
  ASSERT_TRUE(Until([&] { return cam_->Stream().Stats().grabOk == 0 && dev_->Streaming(); }));
  std::this_thread::sleep_for(20ms);
  Queue(0);
  waiter.join();
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(info.v4.width, kWidth);
  EXPECT_EQ(info.v4.height, kHeight);
  EXPECT_EQ(sink_.Count(VONDRA_EVENT_IMAGE), 0);
  cam_->stop();
}

TEST_F(DeliveryStreamTest, ASynchronousTriggerNeedsPullMode) {
  Open("usb");
  cam_->Device()->TriggerModeFlag() = 1;
  ASSERT_EQ(StartPushV4(), S_OK);
  std::vector<std::uint8_t> image(16);
  EXPECT_EQ(cam_->triggersync(0, image.data(), 24, 0, nullptr), E_UNEXPECTED);
  cam_->stop();
}

TEST_F(DeliveryStreamTest, FlushDropsTheWaitingImages) {
  Open("usb");
  ASSERT_EQ(StartPull(), S_OK);
  Queue(0);
  Queue(1);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_IMAGE) == 2; }));
  EXPECT_EQ(cam_->Flush(), 2);
  std::vector<std::uint8_t> image(kWidth * kHeight * 3 + 64);
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, nullptr), E_PENDING);
  EXPECT_EQ(cam_->Flush(), S_OK);
  cam_->stop();
}

TEST_F(DeliveryStreamTest, PauseTwiceIsUnchanged) {
  Open("usb");
  EXPECT_EQ(cam_->pause(1), E_UNEXPECTED);
  ASSERT_EQ(StartPushV4(), S_OK);
  EXPECT_EQ(cam_->pause(1), S_OK);
  EXPECT_EQ(cam_->pause(1), S_FALSE);
  Queue(0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sink_.frames.load(), 0) << "a paused stream delivers nothing";
  EXPECT_EQ(cam_->pause(0), S_OK);
  Queue(1);
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= 1; }));
  cam_->stop();
}

TEST_F(DeliveryStreamTest, ANewRegionRestartsTheStreamAndFramesComeAtItsSize) {
  Open("usb");
  ASSERT_EQ(StartPushV4(), S_OK);
  Queue(0);
  ASSERT_TRUE(Until([&] { return sink_.frames.load() >= 1; }));
  ASSERT_EQ(cam_->put_Roi(64, 32, 640, 480), S_OK);
  EXPECT_TRUE(cam_->Started());
  EXPECT_EQ(cam_->put_Roi(64, 32, 640, 480), S_FALSE);
  const int before = sink_.frames.load();
  // This camera has no hardware region: it keeps sending whole frames, cut in software.
  Queue(1);
  ASSERT_TRUE(Until([&] { return sink_.frames.load() > before; }));
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    EXPECT_EQ(sink_.lastInfo.v4.width, 640u);
    EXPECT_EQ(sink_.lastInfo.v4.height, 480u);
  }
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(cam_->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ((std::vector<std::uint32_t>{x, y, w, h}), (std::vector<std::uint32_t>{64, 32, 640, 480}));
  // The sensor keeps reading the whole frame: no region on the device is the full window,
  // never an empty one.
  const auto [fullW, fullH] = cam_->Control()->FrameSize();
  EXPECT_EQ(dev_->Register16(standin::kRegWindowWidth), fullW);
  EXPECT_EQ(dev_->Register16(standin::kRegWindowHeight), fullH);
  ASSERT_EQ(cam_->put_Roi(0, 0, 0, 0), S_OK);
  EXPECT_EQ(dev_->Register16(standin::kRegWindowWidth), fullW);
  EXPECT_EQ(dev_->Register16(standin::kRegWindowHeight), fullH);
  cam_->stop();
}

TEST_F(DeliveryStreamTest, StillsFromTheLiveStreamWhileVideoGoesOn) {
  Open("usb");  // no still resolutions: the preview serves stills
  ASSERT_EQ(StartPushV4(), S_OK);
  EXPECT_EQ(cam_->snap(0xFFFFFFFFu, 0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam_->snap(2, 1, 0, nullptr), E_NOTIMPL);
  ASSERT_EQ(cam_->snap(0xEEEEEEEEu, 2, 0, nullptr), S_OK);
  for (std::uint32_t i = 0; i < 5; ++i) Queue(i);
  ASSERT_TRUE(Until([&] { return sink_.stills.load() >= 2 && sink_.frames.load() >= 3; }));
  cam_->stop();
  EXPECT_EQ(sink_.stills.load(), 2);
  EXPECT_EQ(sink_.frames.load(), 3);
  std::lock_guard<std::mutex> lock(sink_.m);
  for (const VondraFrameInfo& info : sink_.stillInfos) {
    EXPECT_EQ(info.v4.width, kWidth);
    EXPECT_EQ(info.v4.height, kHeight);
    EXPECT_TRUE(info.v4.flag & VONDRA_FRAMEINFO_FLAG_STILL);
  }
}

TEST_F(DeliveryStreamTest, ARawSnapInPushModeHandsEveryFrontBufferBack) {
  Open("usb");
  ASSERT_EQ(StartPushV4(), S_OK);
  const std::int32_t buffers = cam_->Stream().FrontBuffers().Count();
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 3, 1, nullptr), S_OK);
  for (std::uint32_t i = 0; i < 4; ++i) Queue(i);
  ASSERT_TRUE(Until([&] { return sink_.stills.load() == 3 && sink_.frames.load() == 1; }));
  ASSERT_TRUE(Until([&] { return cam_->Stream().FrontBuffers().FreeCount() == static_cast<std::uint32_t>(buffers) - 1; }))
      << "one buffer waits with the grab thread for the next frame";
  cam_->stop();
  std::lock_guard<std::mutex> lock(sink_.m);
  for (const VondraFrameInfo& info : sink_.stillInfos) EXPECT_EQ(info.v4.width, kWidth);
}

TEST_F(DeliveryStreamTest, ARawStillIsPulledAsTheCamerasBytes) {
  Open("usb");
  ASSERT_EQ(StartPull(), S_OK);
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 1, nullptr), S_OK);
  Queue(0);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_STILLIMAGE) == 1; }));
  std::vector<std::uint8_t> raw(kFrameBytes);
  VondraFrameInfo info{};
  ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 1, nullptr), S_OK);
  Queue(1);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_STILLIMAGE) == 2; }));
  ASSERT_EQ(cam_->pull_still_wait(0, raw.data(), 0, -1, &info), S_OK);
  EXPECT_EQ(info.v4.width, kWidth);
  EXPECT_EQ(info.v4.height, kHeight);
  EXPECT_TRUE(info.v4.flag & VONDRA_FRAMEINFO_FLAG_STILL);
  EXPECT_EQ(raw, sim::CounterFrame(0, kFrameBytes));
  // A pitch that cannot hold a row loses the second still (it is taken before the check).
  EXPECT_EQ(cam_->pull_still_wait(0, raw.data(), 0, 100, &info), E_OUTOFMEMORY);
  EXPECT_EQ(cam_->pull_still_wait(0, raw.data(), 0, -1, &info), E_PENDING);
  cam_->stop();
}

TEST_F(DeliveryStreamTest, AStillGrabThatFailsEndsTheStreamWithTheErrorEvent) {
  Open("usb-isp");  // still resolutions of their own: the snap is a still grab
  ASSERT_EQ(StartPushV4(), S_OK);
  // The video reads wait in flight; every read asked for after them is refused, so the
  // still grab runs out of its error budget.
  ASSERT_TRUE(Until([&] { return dev_->PendingReads(1) > 0; }));
  sim::Fault refuse;
  refuse.kind = sim::FaultKind::Timeout;
  refuse.target = sim::FaultTarget::SubmitRead;
  refuse.times = 0;
  dev_->InjectFault(refuse);
  ASSERT_EQ(cam_->snap(1, 1, 0, nullptr), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_ERROR) >= 1; }));
  EXPECT_LT(cam_->Stream().GrabStatus(), 0);
  cam_->stop();
}

// The device layer throws on the grab thread: the stream ends as a failed grab does (the
// error event, a failed grab status) and the process goes on; the camera stops cleanly.
TEST_F(DeliveryStreamTest, ADeviceThatThrowsOnTheGrabThreadEndsTheStreamWithTheErrorEvent) {
  Open("usb-isp");
  ASSERT_EQ(StartPushV4(), S_OK);
  ASSERT_TRUE(Until([&] { return dev_->PendingReads(1) > 0; }));
  sim::Fault fault;
  fault.kind = sim::FaultKind::Throw;
  fault.target = sim::FaultTarget::SubmitRead;
  dev_->InjectFault(fault);
  // A frame ends a read in flight; the grab thread asks for the next one and meets the throw.
  for (std::uint32_t i = 0; i < 4; ++i) Queue(i);
  ASSERT_TRUE(Until([&] { return sink_.Count(VONDRA_EVENT_ERROR) >= 1; }));
  EXPECT_EQ(cam_->Stream().GrabStatus(), E_FAIL);
  cam_->stop();
}

}  // namespace
}  // namespace vondra
