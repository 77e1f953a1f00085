// Streaming end to end on the simulated camera: start and stop with their device
// requests, push and pull delivery, where every frame went, restart, the camera's own
// threads refused, a camera unplugged or stalled mid-frame.
//
// The fixture runs on a virtual clock: a camera wait ends early only when the test moves
// time. Frames are queued by the test (one at a time, in step with the camera) wherever
// a count must come out exact.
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
#include "device/cusb.h"
#include "device/tests/usb_test_support.h"
#include "device/standin/standin_family.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using namespace std::chrono_literals;

// The tests attach a simulated USB camera, open it, start a stream whose callbacks write into the
// fixture's Sink, and compare what the Sink saw with the stream's own counters and the device's
// request log. Callbacks run on the camera's threads while the test thread polls, so the Sink's
// counters are atomic and its event list and last frame info sit behind a mutex. Tests that need
// exact counts remove the device's frame source and feed numbered frames through Offer; the others
// let the source run freely. Totals are mostly compared after stop(), when no frame is still on
// its way.
constexpr std::uint32_t kFrameBytes = 1280 * 1024;  // the "usb" persona at its first resolution

// What the callbacks of one stream saw.
struct Sink {
  // Must be set before a start with pullOnEvent, because Event pulls through this pointer.
  BaseImpl* cam = nullptr;
  std::atomic<int> frames{0};
  std::atomic<int> endOfStream{0};
  std::atomic<int> pulled{0};
  // Guards events and last. The counters are atomic instead, so a polling test can read them
  // without taking the lock.
  std::mutex m;
  std::vector<unsigned> events;
  VondraFrameInfo last{};
  // Optional work in the data callback (on the pipeline thread).
  std::function<void()> onFrame;
  bool pullOnEvent = false;
  // RGB24 needs three bytes a pixel and kFrameBytes equals the pixel count, so an image takes 1280
  // x 1024 x 3 = 3,932,160 bytes; the 4096 are spare.
  std::vector<std::uint8_t> pullBuffer = std::vector<std::uint8_t>(kFrameBytes * 3 + 4096);

  // Events are kept across restarts and not cleared, so a code raised in an earlier round of the
  // same test still counts as seen.
  bool Saw(unsigned code) {
    std::lock_guard<std::mutex> lock(m);
    return std::find(events.begin(), events.end(), code) != events.end();
  }

  // A null image or info is the end-of-stream notice and is counted apart from frames. last is
  // written before frames goes up, so a test that has waited for a frame count finds the size
  // filled in. onFrame runs outside the lock, which lets a slow callback hold the pipeline without
  // blocking a test that reads last.
  static void DataV4(const void* image, const VondraFrameInfo* info, int, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    if (!image || !info) {
      ++s->endOfStream;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(s->m);
      s->last = *info;
    }
    ++s->frames;
    if (s->onFrame) s->onFrame();
  }
  // Copies the size into the V4 fields so that one check serves every push form. onFrame is not
  // run for this form.
  static void DataV2(const void* image, const FrameInfoV2* info, int, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    if (!image || !info) {
      ++s->endOfStream;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(s->m);
      s->last.v4.width = info->width;
      s->last.v4.height = info->height;
    }
    ++s->frames;
  }
  static void DataV1(const void* image, const VondraImageHeader* header, int, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    if (!image || !header) {
      ++s->endOfStream;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(s->m);
      s->last.v4.width = static_cast<std::uint32_t>(header->width);
      s->last.v4.height = static_cast<std::uint32_t>(header->height);
      s->last.v4.flag = header->bitCount;  // the test reads the bit count from here
    }
    ++s->frames;
  }
  // Records the code first, then pulls if asked to. The lock is released before the pull and taken
  // again to store the info, so the test thread is not held up while an image is copied.
  static void Event(unsigned code, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    {
      std::lock_guard<std::mutex> lock(s->m);
      s->events.push_back(code);
    }
    if (code == VONDRA_EVENT_IMAGE && s->pullOnEvent) {
      VondraFrameInfo info{};
      // A wait of 0 does not block the event thread: with no image ready the call gives E_PENDING,
      // and then neither last nor pulled changes.
      if (s->cam->pull_image_wait(0, s->pullBuffer.data(), 24, 0, &info) == S_OK) {
        {
          std::lock_guard<std::mutex> lock(s->m);
          s->last = info;
        }
        ++s->pulled;
      }
    }
  }
};

class StreamingTest : public test::UsbSimTest {
 protected:
  StreamingTest() { TraceFlags.store(0); }
  // Closes the camera before the members go. A test left early by a failed ASSERT may still be
  // streaming into sink_, which would otherwise be destroyed under the callbacks.
  ~StreamingTest() override {
    if (cam_) cam_->close();
  }

  BaseImpl* Open(const char* persona, bool queued = false) {
    dev_ = Attach(persona);
    // An empty source leaves the device with only the frames the test queues. It is set before the
    // camera opens, so no frame of the device's own can upset the counts.
    if (queued) dev_->SetFrameSource({});
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    if (cam_) {
      EXPECT_EQ(cam_->OpenResult(), S_OK);
    }
    sink_.cam = cam_;
    return cam_;
  }
  HRESULT StartPushV4() {
    // sink_ is passed twice, once as the context of the data callback and once as that of the
    // event callback.
    return cam_->start(nullptr, nullptr, &Sink::DataV4, nullptr, nullptr, &sink_, &Sink::Event, nullptr, &sink_,
                       nullptr, 0);
  }
  HRESULT StartPull() {
    // With an event callback but no data callback the stream is in pull mode: images wait in the
    // back queue until pull_image_wait fetches them.
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Event, nullptr, &sink_,
                       nullptr, 0);
  }
  // Polls (real time) until `done` holds; false after 20 s.
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  // The same while virtual time moves on (for the camera's time-outs).
  bool UntilAdvancing(const std::function<bool()>& done, std::uint64_t stepMs = 50) {
    // The limit is 20 s of real time, so moving the virtual clock cannot use it up. With 50 ms
    // steps a camera time-out of 3 s takes 60 rounds, and the 1 ms sleep in each gives the
    // camera's threads a chance to react.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      clock_.Advance(stepMs);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Queues frame `number` in step with the camera: 33 ms of virtual time, the frame,
  // then the wait until the camera has dealt with it (grabbed and, with `processed`,
  // through the pipeline loop).
  void Offer(std::uint32_t number, bool processed) {
    // Numbers must run from 0 without gaps after each start, because they are compared with
    // totals: Offer(4, false) returns once grabbed reaches 5. A failed ASSERT here leaves only
    // Offer, not the calling test.
    clock_.Advance(33);
    dev_->QueueFrame(sim::CounterFrame(number, kFrameBytes));
    ASSERT_TRUE(Until([&] {
      const StreamStats s = cam_->Stream().Stats();
      return processed ? s.Accounted() + s.unpulled >= number + 1 : s.grabbed >= number + 1;
    })) << "frame " << number;
  }
  std::vector<test::Req> Log() { return test::Requests(dev_->Log()); }
  // Looks at the request code alone and at the whole log, so clear the log first when only one
  // phase is meant.
  static bool Has(const std::vector<test::Req>& log, std::uint8_t request) {
    return std::any_of(log.begin(), log.end(), [&](const test::Req& r) { return r.request == request; });
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Sink sink_;
};

TEST_F(StreamingTest, PushModeStreamsFramesBetweenTheStartAndStopRequests) {
  Open("usb");
  // Drops the requests made while opening, so that what the log shows next comes from the start.
  // The same is done before the stop.
  dev_->ClearLog();
  ASSERT_EQ(StartPushV4(), S_OK);
  EXPECT_TRUE(cam_->Started());
  EXPECT_TRUE(dev_->Streaming());
  std::vector<test::Req> log = Log();
  EXPECT_TRUE(Has(log, 0x8A)) << "the new-protocol start request";
  EXPECT_EQ(dev_->Register16(standin::kRegStandby), 0);
  ASSERT_TRUE(Until([&] { return sink_.frames >= 10; }));
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    EXPECT_EQ(sink_.last.v4.width, 1280u);
    EXPECT_EQ(sink_.last.v4.height, 1024u);
  }
  dev_->ClearLog();
  cam_->stop();
  EXPECT_FALSE(cam_->Started());
  EXPECT_FALSE(dev_->Streaming());
  log = Log();
  EXPECT_TRUE(Has(log, 0x8B)) << "the new-protocol stop request";
  EXPECT_EQ(dev_->Register16(standin::kRegStandby), 1);
  const StreamStats s = cam_->Stream().Stats();
  // Once stopped, every frame read must have ended somewhere: delivered, dropped or flushed. This
  // balance is the main check on lost or doubly counted frames.
  EXPECT_EQ(s.grabbed, s.Accounted());
  EXPECT_EQ(s.delivered, static_cast<std::uint64_t>(sink_.frames.load()));
  EXPECT_EQ(s.grabError, 0u);
  EXPECT_EQ(cam_->UsbDevice()->BadPacketCount, 0u);
  EXPECT_EQ(sink_.endOfStream, 0) << "a stop is not the end of a stream";
}

TEST_F(StreamingTest, EveryPushFormCarriesTheFrameSize) {
  Open("usb");
  struct Form {
    const char* name;
    std::function<HRESULT()> start;
  };
  const std::vector<Form> forms = {
      {"V1", [&] { return cam_->start(&Sink::DataV1, nullptr, nullptr, nullptr, nullptr, &sink_, nullptr, nullptr, nullptr, nullptr, 0); }},
      {"V2", [&] { return cam_->start(nullptr, &Sink::DataV2, nullptr, nullptr, nullptr, &sink_, nullptr, nullptr, nullptr, nullptr, 0); }},
      {"V4", [&] { return StartPushV4(); }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // last still holds the previous form's values here. Waiting for new frames from zero makes
    // sure this form's callback has overwritten them.
    sink_.frames = 0;
    ASSERT_EQ(form.start(), S_OK);
    ASSERT_TRUE(Until([&] { return sink_.frames >= 3; }));
    cam_->stop();
    std::lock_guard<std::mutex> lock(sink_.m);
    EXPECT_EQ(sink_.last.v4.width, 1280u);
    EXPECT_EQ(sink_.last.v4.height, 1024u);
    if (std::string(form.name) == "V1") {
      EXPECT_EQ(sink_.last.v4.flag, 24u) << "RGB24 header";
    }
  }
}

TEST_F(StreamingTest, StartTwiceIsRefusedAndTheFirstStreamGoesOn) {
  Open("usb");
  ASSERT_EQ(StartPushV4(), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.frames >= 2; }));
  EXPECT_EQ(StartPull(), E_UNEXPECTED);
  // Counted after the refusal, so the five further frames prove that the failed second start left
  // the first stream and its push callback in place.
  const int before = sink_.frames;
  ASSERT_TRUE(Until([&] { return sink_.frames >= before + 5; }));
  cam_->stop();
}

TEST_F(StreamingTest, StopAndStartAgainStreamsAfresh) {
  Open("usb");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The stream's counters restart with each start, so the Sink's must too, or delivered and
    // frames would differ from the second round on.
    sink_.frames = 0;
    ASSERT_EQ(StartPushV4(), S_OK);
    ASSERT_TRUE(Until([&] { return sink_.frames >= 5; }));
    cam_->stop();
    const StreamStats s = cam_->Stream().Stats();
    EXPECT_EQ(s.grabbed, s.Accounted());
    EXPECT_EQ(s.delivered, static_cast<std::uint64_t>(sink_.frames.load())) << "counters start at every start";
    EXPECT_FALSE(dev_->Streaming());
  }
  cam_->stop();  // stopping a stopped camera does nothing
  EXPECT_FALSE(cam_->Started());
}

TEST_F(StreamingTest, ALegacyCameraStartsWithMode3AndIsClosedAtStop) {
  sim::Persona legacy = Persona("usb");
  // This device version selects the old protocol, in which the camera is started by mode 3 instead
  // of request 0x8A.
  legacy.bcdDevice = 0x0090;
  dev_ = Attach(legacy);
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  sink_.cam = cam_;
  // The second round matters: it starts a camera whose device was closed by the first stop.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    sink_.frames = 0;
    ASSERT_EQ(StartPushV4(), S_OK);
    ASSERT_TRUE(Until([&] { return sink_.frames >= 3; }));
    EXPECT_EQ(dev_->LegacyModes().back(), 3);
    EXPECT_FALSE(Has(Log(), 0x8A));
    cam_->stop();
    // Without the new-style stop the device is closed (mode 0); the next start opens it again.
    const std::vector<std::uint16_t> modes = dev_->LegacyModes();
    // Searching backwards finds the latest 3, and the range from rbegin to it holds only what came
    // later. For modes 0, 3, 0 the last 0 is found; for 0, 3 the range is empty, the search
    // returns started and the check fails.
    const auto started = std::find(modes.rbegin(), modes.rend(), 3);
    ASSERT_NE(started, modes.rend());
    EXPECT_NE(std::find(modes.rbegin(), started, 0), started) << "mode 0 after the start";
    EXPECT_FALSE(dev_->Streaming());
    EXPECT_EQ(cam_->OpenResult(), E_UNEXPECTED);
  }
}

TEST_F(StreamingTest, WithoutCallbacksOnlyTheGrabThreadRunsAndFramesWaitInTheReadyList) {
  Open("usb");
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  const std::int32_t buffers = cam_->Stream().FrontBuffers().Count();
  ASSERT_GT(buffers, 0);
  // Nothing takes frames out of the ready list, so it fills to the last buffer. The grab thread
  // then finds no free buffer, which counts as one overflow however long it lasts; the sleep below
  // would expose a count that keeps rising.
  ASSERT_TRUE(Until([&] { return cam_->Stream().FrontBuffers().ReadyCount() == static_cast<std::uint32_t>(buffers); }));
  ASSERT_TRUE(Until([&] { return cam_->Stream().Stats().frontOverflow == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(cam_->Stream().Stats().frontOverflow, 1u) << "one overflow per episode";
  EXPECT_EQ(cam_->Stream().Stats().grabbed, static_cast<std::uint64_t>(buffers));
  cam_->stop();
  const StreamStats s = cam_->Stream().Stats();
  // The stop hands back the frames nobody fetched, and they are accounted for as flushed.
  EXPECT_EQ(s.flushed, static_cast<std::uint64_t>(buffers));
  EXPECT_EQ(s.grabbed, s.Accounted());
}

TEST_F(StreamingTest, ParkedLoopsStandStillUntilReleased) {
  Open("usb");
  ASSERT_EQ(StartPushV4(), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.frames >= 2; }));
  // The loop states seen here are 2 for parked and 3 for running. The call returns only when the
  // loop stands still, so the state can be checked at once.
  EXPECT_TRUE(cam_->Stream().interrupt_grab(true));
  EXPECT_EQ(cam_->Stream().GrabLoopState(), 2);
  cam_->Stream().interrupt_pipeline(true);
  EXPECT_EQ(cam_->Stream().PipelineLoopState(), 2);
  // Read only after both loops are parked; before that, a frame still in the pipeline could raise
  // the count and spoil the comparison.
  const int parked = sink_.frames;
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink_.frames, parked);
  cam_->Stream().interrupt_pipeline(false);
  EXPECT_TRUE(cam_->Stream().interrupt_grab(false));
  EXPECT_EQ(cam_->Stream().GrabLoopState(), 3);
  ASSERT_TRUE(Until([&] { return sink_.frames >= parked + 3; }));
  cam_->stop();
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.grabbed, s.Accounted());
}

TEST_F(StreamingTest, WithoutFramesTheNoFrameEventRepeatsAndTheGrabThreadCannotParkItself) {
  Open("usb", true);
  cam_->Stream().noFrameTimeout = 500;
  std::atomic<int> noFrame{0};
  // Starts as true so that the test also fails if the attempt in the callback is never made.
  std::atomic<bool> parkedItself{true};
  // The event callback must be a plain function pointer, so its lambda can capture nothing and
  // reaches all it needs through this context.
  struct Context {
    Sink* sink;
    BaseImpl* cam;
    std::atomic<int>* noFrame;
    std::atomic<bool>* parkedItself;
  } context{&sink_, cam_, &noFrame, &parkedItself};
  auto onEvent = [](unsigned code, void* ctx) {
    auto* c = static_cast<Context*>(ctx);
    Sink::Event(code, c->sink);
    if (code != VONDRA_EVENT_NOFRAMETIMEOUT) return;
    // Raised on the grab thread, which must not wait for itself to park.
    if (++*c->noFrame == 1) *c->parkedItself = c->cam->Stream().interrupt_grab(true);
  };
  ASSERT_EQ(cam_->start(nullptr, nullptr, &Sink::DataV4, nullptr, nullptr, &sink_, onEvent, nullptr, &context,
                        nullptr, 0),
            S_OK);
  // Every empty attempt (one per grab time-out of about 3 s) after the first 500 ms.
  ASSERT_TRUE(UntilAdvancing([&] { return noFrame >= 3; }, 200));
  EXPECT_FALSE(parkedItself);
  EXPECT_EQ(cam_->Stream().GrabLoopState(), 3);
  EXPECT_GE(cam_->Stream().Stats().grabRetry, 4u);
  cam_->stop();
}

TEST_F(StreamingTest, TheCamerasOwnThreadsCannotStopOrCloseIt) {
  Open("usb");
  std::atomic<HRESULT> fromCallback{S_OK};
  std::atomic<bool> stillStarted{false};
  std::atomic<bool> tried{false};
  // Runs on the pipeline thread, and the exchange lets only the first frame make the attempts.
  // stop() and close() report nothing, so Started() afterwards shows that they had no effect.
  sink_.onFrame = [&] {
    if (tried.exchange(true)) return;
    fromCallback = cam_->TryStop();
    cam_->stop();
    cam_->close();
    stillStarted = cam_->Started();
  };
  ASSERT_EQ(StartPushV4(), S_OK);
  // Sink counts a frame before it runs onFrame, so a count of 1 would not show that the attempts
  // are over. A later frame does, as the same thread must first have returned from the first
  // callback.
  ASSERT_TRUE(Until([&] { return sink_.frames >= 3; }));
  EXPECT_EQ(fromCallback.load(), RPC_E_WRONG_THREAD);
  EXPECT_TRUE(stillStarted);
  EXPECT_TRUE(cam_->Started());
  EXPECT_EQ(cam_->TryStop(), S_OK);
  EXPECT_FALSE(cam_->Started());
}

TEST_F(StreamingTest, FrameAccountingOverALongStream) {
  struct Mode {
    const char* name;
    int realTime;
    std::uint32_t rate;
    bool pull;
    bool slowCallback;
  };
  for (const Mode& mode : {Mode{"push", 0, 0, false, false}, Mode{"push, real time, slow callback", 1, 0, false, true},
                           Mode{"push, 10 fps limit", 0, 10, false, false}, Mode{"pull", 0, 0, true, false},
                           Mode{"pull, real time", 1, 0, true, false}}) {
    SCOPED_TRACE(mode.name);
    // Each mode gets a newly attached camera, so settings and device counters of the mode before
    // cannot leak in.
    if (cam_) cam_->close();
    cam_ = nullptr;
    bus_.DetachAll();
    Open("usb", true);
    // S_FALSE means the value was already set: 0 is what a newly opened camera has, while 1 is a
    // change and gives S_OK.
    ASSERT_EQ(cam_->put_RealTime(mode.realTime), mode.realTime == 0 ? S_FALSE : S_OK);
    cam_->Stream().RateLimiter().SetRate(mode.rate);
    sink_.frames = 0;
    sink_.pulled = 0;
    sink_.pullOnEvent = mode.pull;
    sink_.onFrame = mode.slowCallback ? std::function<void()>([] { std::this_thread::sleep_for(2ms); }) : nullptr;
    ASSERT_EQ(mode.pull ? StartPull() : StartPushV4(), S_OK);
    constexpr std::uint32_t kFrames = 150;
    // Limited streams go in step with the pipeline, so the limiter sees 30 frames a
    // second; the others only in step with the grab, so frames pile up behind a slow
    // callback.
    const bool lockstep = mode.rate != 0;
    for (std::uint32_t i = 0; i < kFrames; ++i) Offer(i, lockstep);
    // A failed Offer does not end this test by itself. Without the break, each remaining mode
    // would run into the same long waits.
    if (HasFailure()) break;
    cam_->stop();
    const StreamStats s = cam_->Stream().Stats();
    EXPECT_EQ(dev_->FramesSent(), kFrames) << "the camera sent every frame";
    EXPECT_EQ(s.grabbed, kFrames) << "and every one was read";
    EXPECT_EQ(s.Accounted(), s.grabbed) << "delivered " << s.delivered << ", real time " << s.droppedRealTime
                                        << ", limiter " << s.droppedLimiter << ", no output " << s.droppedNoOutput
                                        << ", flushed " << s.flushed;
    if (mode.pull) {
      // In pull mode delivered means placed in the back queue. From there an image is pulled,
      // replaced by a newer one or left over at the stop.
      EXPECT_EQ(s.delivered, s.pulled + s.replaced + s.unpulled);
      EXPECT_EQ(s.pulled, static_cast<std::uint64_t>(sink_.pulled.load()));
    } else {
      EXPECT_EQ(s.delivered, static_cast<std::uint64_t>(sink_.frames.load()));
    }
    if (mode.rate != 0) {
      // 150 frames at 30 a second are 5 s: about 10 a second pass.
      EXPECT_GE(s.delivered, 45u);
      EXPECT_LE(s.delivered, 56u);
    }
    if (mode.realTime == 0 && mode.rate == 0) {
      EXPECT_EQ(s.droppedRealTime, 0u);
    }
  }
}

TEST_F(StreamingTest, InPullModeAFullBackQueueHoldsThePipelineUntilAPull) {
  Open("usb", true);
  ASSERT_EQ(StartPull(), S_OK);
  // All twelve are queued at once without Offer, which would wait for ever-growing totals that a
  // full queue holds back.
  for (std::uint32_t i = 0; i < 12; ++i) dev_->QueueFrame(sim::CounterFrame(i, kFrameBytes));
  // Three back buffers fill, the pipeline waits with a fourth frame, the grab side
  // fills the front buffers and waits too (how many times it ran dry on the way depends
  // on how long the pipeline takes a frame).
  ASSERT_TRUE(Until([&] { return cam_->Stream().Stats().backOverflow >= 1 && cam_->Stream().Stats().frontOverflow >= 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(cam_->Stream().Stats().backOverflow, 1u);
  // The fourth frame is not counted as delivered while the pipeline still waits for a free back
  // buffer.
  EXPECT_EQ(cam_->Stream().Stats().delivered, 3u);
  std::vector<std::uint8_t> image(kFrameBytes * 3);
  VondraFrameInfo info{};
  for (int pulls = 0; pulls < 12; ++pulls) {
    // Each pull frees one back buffer and the pipeline refills it on its own thread, so the next
    // image may not be there yet and the pull is retried.
    ASSERT_TRUE(Until([&] {
      info = {};
      return cam_->pull_image_wait(0, image.data(), 24, 0, &info) == S_OK;
    })) << pulls;
    EXPECT_EQ(info.v4.width, 1280u);
  }
  // An empty queue on a running stream gives E_PENDING; after the stop below, the same call gives
  // E_UNEXPECTED.
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, &info), E_PENDING);
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 48, 0, &info), E_INVALIDARG) << "RGB24 is not a 16-bit image";
  cam_->stop();
  EXPECT_EQ(cam_->pull_image_wait(0, image.data(), 24, 0, &info), E_UNEXPECTED);
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.grabbed, 12u);
  EXPECT_EQ(s.delivered, 12u);
  EXPECT_EQ(s.pulled, 12u);
}

TEST_F(StreamingTest, RightAfterStartTheFrameRateIsNoFramesInOneMillisecond) {
  Open("usb", true);
  ASSERT_EQ(StartPushV4(), S_OK);
  // The 9s differ from every expected result, so an output the call fails to write is noticed.
  std::uint32_t frames = 9, ms = 9, total = 9;
  ASSERT_EQ(cam_->get_FrameRate(&frames, &ms, &total), S_OK);
  EXPECT_EQ(frames, 0u);
  EXPECT_EQ(ms, 1u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(cam_->get_FrameRate(nullptr, nullptr, nullptr), E_POINTER);
  for (std::uint32_t i = 0; i < 60; ++i) Offer(i, true);
  ASSERT_EQ(cam_->get_FrameRate(&frames, &ms, &total), S_OK);
  EXPECT_EQ(total, 60u);
  // The last second of a 30 frames a second stream.
  EXPECT_NEAR(static_cast<double>(frames) * 1000.0 / ms, 30.0, 3.0);
  cam_->stop();
}

TEST_F(StreamingTest, ACameraUnpluggedMidFrameEndsTheStreamWithTheDisconnectEvent) {
  Open("usb");
  ASSERT_EQ(StartPushV4(), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.frames >= 3; }));
  // The device vanishes during the next frame's third block.
  sim::Fault gone;
  gone.kind = sim::FaultKind::Gone;
  gone.target = sim::FaultTarget::BulkRead;
  // Two bulk reads still succeed and the third one fails.
  gone.skip = 2;
  dev_->InjectFault(gone);
  ASSERT_TRUE(Until([&] { return sink_.Saw(VONDRA_EVENT_DISCONNECTED); }));
  // Checked without a further wait, so the end-of-stream callback has to come before the
  // disconnect event.
  EXPECT_EQ(sink_.endOfStream, 1) << "the push callback hears once that no frame follows";
  EXPECT_FALSE(sink_.Saw(VONDRA_EVENT_ERROR));
  EXPECT_EQ(cam_->Stream().GrabStatus(), -2);
  EXPECT_TRUE(cam_->Started()) << "the caller still stops it";
  cam_->stop();
  EXPECT_FALSE(cam_->Started());
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.grabError, 1u);
  EXPECT_EQ(s.grabbed, s.Accounted());
}

TEST_F(StreamingTest, AFrameCutOffByATimeOutIsCountedAsARetryAndTheStreamRecovers) {
  Open("usb", true);
  ASSERT_EQ(StartPushV4(), S_OK);
  Offer(0, true);
  // The camera stops sending after two blocks of the next frame.
  sim::Fault hold;
  hold.kind = sim::FaultKind::Hold;
  hold.target = sim::FaultTarget::BulkRead;
  hold.skip = 2;
  // The fault is set before the frame is queued; the other way round, the camera could read the
  // frame whole before the fault applies.
  dev_->InjectFault(hold);
  dev_->QueueFrame(sim::CounterFrame(1, kFrameBytes));
  ASSERT_TRUE(UntilAdvancing([&] { return cam_->Stream().Stats().grabRetry >= 1; }));
  // The cut frame never counts as grabbed, so the numbers given to Offer lag one behind: for i = 2
  // it gets 1 and waits until two frames are accounted for.
  for (std::uint32_t i = 2; i < 6; ++i) Offer(i - 1, true);  // frames 2..5 (the cut one is lost)
  ASSERT_TRUE(Until([&] { return dev_->FramesSent() == 6; }));
  EXPECT_EQ(cam_->Stream().Stats().grabRetry, 1u) << "the cut frame; the stop below ends one more attempt";
  cam_->stop();
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.grabbed, 5u) << "six frames sent, the cut one discarded";
  EXPECT_EQ(s.grabbed, s.Accounted());
  EXPECT_EQ(s.grabError, 0u);
  EXPECT_GE(cam_->UsbDevice()->BadPacketCount, 1u) << "the rest of the cut frame is found and skipped";
  EXPECT_FALSE(sink_.Saw(VONDRA_EVENT_NOPACKETTIMEOUT));
}

TEST_F(StreamingTest, WithANoPacketTimeOutACutFrameRaisesItsEventAndStreamingGoesOn) {
  Open("usb", true);
  // Set before the start. With this limit the cut frame is reported by its own event and counter,
  // where the test above sees only a retry.
  cam_->Device()->NoPacketTimeout = 500;
  ASSERT_EQ(StartPushV4(), S_OK);
  Offer(0, true);
  sim::Fault hold;
  hold.kind = sim::FaultKind::Hold;
  hold.target = sim::FaultTarget::BulkRead;
  hold.skip = 2;
  dev_->InjectFault(hold);
  dev_->QueueFrame(sim::CounterFrame(1, kFrameBytes));
  ASSERT_TRUE(UntilAdvancing([&] { return sink_.Saw(VONDRA_EVENT_NOPACKETTIMEOUT); }));
  for (std::uint32_t i = 2; i < 5; ++i) Offer(i - 1, true);
  cam_->stop();
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.noPacketTimeouts, 1u);
  EXPECT_EQ(s.grabError, 0u);
  // Frame 0 and the three offered after the cut one make four.
  EXPECT_EQ(s.grabbed, 4u);
  EXPECT_FALSE(sink_.Saw(VONDRA_EVENT_ERROR));
}

TEST_F(StreamingTest, AThreadThatCannotBeCreatedFailsTheStartAndCleansUp) {
  Open("usb");
  for (int which : {1, 2}) {
    SCOPED_TRACE(which);
    dev_->ClearLog();
    // The failure applies to one start only: the plain start after the loop succeeds without
    // resetting anything.
    cam_->Stream().FailThreadCreationForTest(which);
    EXPECT_EQ(StartPushV4(), E_FAIL);
    EXPECT_FALSE(cam_->Started());
    EXPECT_FALSE(dev_->Streaming());
    EXPECT_TRUE(Has(Log(), 0x8B)) << "the stop ran";
    EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), 0);
  }
  sink_.frames = 0;
  ASSERT_EQ(StartPushV4(), S_OK);
  ASSERT_TRUE(Until([&] { return sink_.frames >= 3; }));
  cam_->stop();
}

TEST_F(StreamingTest, ABusyCameraDoesNotStart) {
  Open("usb");
  // Opening a device that is already in use still yields a camera object; the refusal comes at
  // start, as the Windows code for a busy resource (0xAA, ERROR_BUSY).
  BaseImpl* second = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->start(nullptr, nullptr, &Sink::DataV4, nullptr, nullptr, &sink_, nullptr, nullptr, nullptr,
                          nullptr, 0),
            static_cast<HRESULT>(0x800700AA));
  EXPECT_FALSE(second->Started());
  // The fixture closes only cam_, so this one is closed by hand.
  second->close();
}

TEST_F(StreamingTest, EveryFamilyStreamsThroughItsStandIn) {
  for (const char* persona : {"usb-2630", "usb-mono"}) {
    SCOPED_TRACE(persona);
    if (cam_) cam_->close();
    cam_ = nullptr;
    Open(persona);
    // Reset while no stream runs, so the four frames awaited come from this persona.
    sink_.frames = 0;
    ASSERT_EQ(StartPushV4(), S_OK);
    ASSERT_TRUE(Until([&] { return sink_.frames >= 4; }));
    cam_->stop();
    EXPECT_EQ(cam_->UsbDevice()->BadPacketCount, 0u) << "the frame layout matches the camera's";
    EXPECT_EQ(cam_->Stream().Stats().grabError, 0u);
  }
}

}  // namespace
}  // namespace vondra
