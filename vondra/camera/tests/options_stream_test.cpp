// The generic option operations: the switch's rules (unknown and meaningless codes,
// write-only and read-only codes, model gates before the pointer check, unchanged
// values, settings refused while streaming), the ranges of the stream options, the raw
// switch, the accessory answers, the trace line, and that the stream settings reach the
// stream: queue lengths at the next start, the frame-rate limit on the virtual clock,
// the pipeline's threading, the configuration saved at stop, and the counts read while
// frames flow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "base/dll_config.h"
#include "base/log.h"
#include "base/tests/test_support.h"
#include "camera/base_impl.h"
#include "camera/tests/camera_test_support.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cusb.h"
#include "device/tests/usb_test_support.h"
#include "models/camera_model.h"
#include "models/model_table.h"
#include "platform/utf16.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace options_stream_test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kFrameBytes = 1280 * 1024;  // the "usb" persona at its first resolution
constexpr int kUntouched = 0x5A5A5A5A;

const CameraModel* FirstModelWith(std::uint64_t flags, std::uint64_t without = 0) {
  for (std::size_t i = 0; i < kModelTableSize; ++i) {
    const CameraModel* m = ModelTable().At(i);
    if (m && (m->flags & flags) == flags && (m->flags & without) == 0) return m;
  }
  return nullptr;
}

// What the callbacks of one stream saw.
struct Sink {
  std::atomic<int> frames{0};
  std::function<void()> onFrame;
  std::mutex m;
  std::vector<unsigned> events;

  static void DataV4(const void* image, const VondraFrameInfo* info, int, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    if (!image || !info) return;
    ++s->frames;
    if (s->onFrame) s->onFrame();
  }
  static void Event(unsigned code, void* ctx) {
    auto* s = static_cast<Sink*>(ctx);
    std::lock_guard<std::mutex> lock(s->m);
    s->events.push_back(code);
  }
};

// Polls (real time) until `done` holds; false after 20 s.
bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }

class StreamOptionsTest : public test::UsbSimTest {
 protected:
  StreamOptionsTest() {
    TraceFlags.store(0);
    ProcessLibrary().Config().Reset();
  }
  ~StreamOptionsTest() override {
    if (cam_) cam_->close();
    ProcessLog().CloseForTests();
    ProcessLibrary().Config().Reset();
  }

  BaseImpl* Open(bool queued = false, const std::u16string& params = u"") {
    dev_ = Attach("usb");
    if (queued) dev_->SetFrameSource({});
    cam_ = OpenInternal((dev_->Path() + params).c_str());
    EXPECT_NE(cam_, nullptr);
    return cam_;
  }
  HRESULT StartPush() {
    return cam_->start(nullptr, nullptr, &Sink::DataV4, nullptr, nullptr, &sink_, &Sink::Event, nullptr, &sink_,
                       nullptr, 0);
  }
  HRESULT StartPull() {
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Sink::Event, nullptr, &sink_,
                       nullptr, 0);
  }
  HRESULT Put(std::uint32_t code, int value) { return cam_->putAccessoryOption(code, value); }
  // The value get answers, or kUntouched when it wrote none.
  int Get(std::uint32_t code, HRESULT expected = S_OK) {
    int v = kUntouched;
    EXPECT_EQ(cam_->get_Option(code, &v), expected) << "get " << code;
    return v;
  }
  // Sends the process log to a file of the test, with debug tracing.
  void CaptureLog() {
    logPath_ = dir_ / "options.log";
    ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(logPath_).c_str()), S_OK);
    TraceFlags.store(kTraceDebug);
  }
  std::vector<std::string> Captured() {
    TraceFlags.store(0);
    ProcessLog().CloseForTests();
    return test::LogTexts(logPath_);
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Sink sink_;
  test::TempDir dir_;
  std::string logPath_;
};

// ---- the switch ------------------------------------------------------------------------------

TEST_F(StreamOptionsTest, CodesOutsideTheTablesAndCodesOfOneDirectionOnly) {
  ASSERT_TRUE(Open());
  struct Case {
    std::uint32_t code;
    HRESULT put;  // with value 1
    HRESULT get;  // with a valid pointer
  };
  const Case cases[] = {
      // meaningless and unknown codes
      {3, E_INVALIDARG, E_INVALIDARG},
      {38, E_INVALIDARG, E_INVALIDARG},
      {60, E_INVALIDARG, E_INVALIDARG},
      {89, E_INVALIDARG, E_INVALIDARG},
      {137, E_INVALIDARG, E_INVALIDARG},
      {0x1009, E_INVALIDARG, E_INVALIDARG},
      {0x0FFF, E_INVALIDARG, E_INVALIDARG},
      // read-only values
      {59, E_INVALIDARG, S_OK},
      {62, E_INVALIDARG, S_OK},
      {132, E_INVALIDARG, S_OK},
      {133, E_INVALIDARG, S_OK},
      {69, E_NOTIMPL, S_OK},
      {70, E_NOTIMPL, S_OK},
      {71, E_NOTIMPL, S_OK},
      {121, E_INVALIDARG, E_NOTIMPL},  // uptime: this device lacks the capability
      {0x1002, E_INVALIDARG, E_NOTIMPL},
      // filter-wheel codes on a camera
      {72, E_NOTIMPL, E_INVALIDARG},
      {73, E_NOTIMPL, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Put(c.code, 1), c.put);
    int v = kUntouched;
    EXPECT_EQ(cam_->get_Option(c.code, &v), c.get);
    if (FAILED(c.get)) {
      EXPECT_EQ(v, kUntouched) << "a refused get writes nothing";
    }
  }
  // Write-only codes answer get with E_INVALIDARG and leave the value alone.
  for (std::uint32_t code : {31u, 34u, 61u}) EXPECT_EQ(Get(code, E_INVALIDARG), kUntouched) << code;
  EXPECT_EQ(Put(31, 1), E_INVALIDARG) << "factory settings only with 0";
}

TEST_F(StreamOptionsTest, AModelGateIsTestedBeforeThePointer) {
  ASSERT_TRUE(Open());
  // A USB camera has no network link, and this one cannot reload a frame.
  for (std::uint32_t code : {90u, 113u, 114u, 115u, 0x1007u, 0x1008u, 47u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cam_->get_Option(code, nullptr), E_NOTIMPL);
    EXPECT_EQ(Get(code, E_NOTIMPL), kUntouched);
  }
  EXPECT_EQ(Put(113, 2), E_NOTIMPL) << "the gate comes before the range";
  EXPECT_EQ(Put(113, 10), E_NOTIMPL);
  EXPECT_EQ(Put(90, 1), E_NOTIMPL);
  EXPECT_EQ(Put(47, 1), E_NOTIMPL);
  // Allowed reads refuse a null pointer.
  for (std::uint32_t code : {1u, 2u, 4u, 5u, 17u, 22u, 43u, 48u, 49u, 62u, 65u, 69u, 70u, 71u, 120u, 132u, 133u}) {
    EXPECT_EQ(cam_->get_Option(code, nullptr), E_POINTER) << code;
  }
}

TEST_F(StreamOptionsTest, RangesAndTheUnchangedRule) {
  ASSERT_TRUE(Open());
  struct Step {
    std::uint32_t code;
    int value;
    HRESULT put;
    int after;  // what get answers afterwards
  };
  const Step steps[] = {
      // no-frame time-out: 0 off, 1 automatic, 500 ms and more
      {1, 2, E_INVALIDARG, 0},
      {1, 499, E_INVALIDARG, 0},
      {1, -1, E_INVALIDARG, 0},
      {1, 0, S_FALSE, 0},
      {1, 1, S_OK, 1},
      {1, 500, S_OK, 500},
      {1, 500, S_FALSE, 500},
      // worker thread priority
      {2, -1, E_INVALIDARG, 1},
      {2, 4, E_INVALIDARG, 1},
      {2, 1, S_FALSE, 1},
      {2, 3, S_OK, 3},
      {2, 0, S_OK, 0},
      // frame-rate limit, no unchanged rule
      {17, -1, E_INVALIDARG, 0},
      {17, 64, E_INVALIDARG, 0},
      {17, 63, S_OK, 63},
      {17, 63, S_OK, 63},
      {17, 0, S_OK, 0},
      // queue lengths: 2 to 1024 (defaults 4 and 3)
      {49, 1, E_INVALIDARG, 4},
      {49, 1025, E_INVALIDARG, 4},
      {49, 4, S_FALSE, 4},
      {49, 2, S_OK, 2},
      {49, 1024, S_OK, 1024},
      {49, 8, S_OK, 8},
      {65, 1, E_INVALIDARG, 3},
      {65, 1025, E_INVALIDARG, 3},
      {65, 3, S_FALSE, 3},
      {65, 1024, S_OK, 1024},
      {65, 2, S_OK, 2},
      // no-packet time-out of the device
      {43, 499, E_INVALIDARG, 0},
      {43, -500, E_INVALIDARG, 0},
      {43, 500, S_OK, 500},
      {43, 500, S_FALSE, 500},
      {43, 3000, S_OK, 3000},
      // switches compare as booleans
      {22, 1, S_FALSE, 1},
      {22, 5, S_FALSE, 1},
      {22, 0, S_OK, 0},
      {48, 0, S_FALSE, 0},
      {48, 1, S_OK, 1},
      {48, 7, S_FALSE, 1},
      {5, 7, S_OK, 1},
      {5, 0, S_OK, 0},
      {120, 3, S_OK, 1},
      {120, 0, S_OK, 0},
      // raw: clamped to -1 .. 1
      {4, 5, S_OK, 1},
      {4, 1, S_FALSE, 1},
      {4, -7, S_OK, -1},
      {4, 0, S_OK, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "code " << s.code << ", value " << s.value);
    EXPECT_EQ(Put(s.code, s.value), s.put);
    EXPECT_EQ(Get(s.code), s.after);
  }
  // The values sit where the stream reads them.
  EXPECT_EQ(cam_->Stream().noFrameTimeout, 500);
  EXPECT_EQ(cam_->Stream().threadPriority, 0);
  EXPECT_EQ(cam_->Stream().FrontBuffers().frontQueueLength, 8);
  EXPECT_EQ(cam_->Stream().FrontBuffers().backQueueLength, 2);
  EXPECT_EQ(cam_->Device()->NoPacketTimeout, 3000u);
  EXPECT_TRUE(cam_->Stream().callbackThreadWanted);
  EXPECT_FALSE(cam_->Control()->flagD);
}

TEST_F(StreamOptionsTest, QueueLengthsStartFromTheLibraryConfiguration) {
  ProcessLibrary().Config().frontEnd = 7;
  ProcessLibrary().Config().backEnd = 9;
  ProcessLibrary().Config().zeroPadding = true;
  ASSERT_TRUE(Open());
  EXPECT_EQ(Get(49), 7);
  EXPECT_EQ(Get(65), 9);
  EXPECT_EQ(Get(120), 1);
  EXPECT_EQ(Put(120, 1), S_OK);
}

// ---- settings refused while streaming ----------------------------------------------------------

TEST_F(StreamOptionsTest, SettingsReadAtStartAreRefusedWhileStarted) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(StartPush(), S_OK);
  struct Case {
    std::uint32_t code;
    int value;
    int before;
  };
  const Case cases[] = {{22, 0, 1}, {48, 1, 0}, {49, 8, 4}, {65, 6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Put(c.code, c.value), E_UNEXPECTED);
    EXPECT_EQ(Get(c.code), c.before) << "the old value stays";
    EXPECT_EQ(Put(c.code, c.before), S_FALSE) << "an unchanged value is no change";
  }
  EXPECT_EQ(Put(49, 1025), E_INVALIDARG) << "the range comes first";
  // Plain settings change while streaming.
  EXPECT_EQ(Put(1, 1000), S_OK);
  EXPECT_EQ(Put(17, 30), S_OK);
  EXPECT_EQ(Put(2, 2), S_OK);
  cam_->stop();
  for (const Case& c : cases) EXPECT_EQ(Put(c.code, c.value), S_OK) << c.code;
}

TEST_F(StreamOptionsTest, RawFormsSwitchWhileStartedButRawOnOrOffWaitsForAStop) {
  ASSERT_TRUE(Open());
  ProcessLibrary().Config().raw2 = true;
  EXPECT_EQ(Put(4, 1), S_OK);
  EXPECT_EQ(Get(4), -1) << "the library configuration asks for the second raw form";
  EXPECT_TRUE(cam_->Store()->rawOn);
  EXPECT_TRUE(cam_->Store()->raw2);
  EXPECT_EQ(Put(4, -1), S_FALSE);
  ProcessLibrary().Config().raw2 = false;
  EXPECT_EQ(Put(4, 1), S_OK);
  EXPECT_FALSE(cam_->Store()->raw2);

  CaptureLog();
  ASSERT_EQ(StartPush(), S_OK);
  EXPECT_EQ(Put(4, -1), S_OK) << "between the raw forms at any time";
  EXPECT_EQ(Get(4), -1);
  EXPECT_EQ(Put(4, 1), S_OK);
  EXPECT_EQ(Put(4, 0), E_UNEXPECTED);
  EXPECT_EQ(Get(4), 1);
  cam_->stop();
  EXPECT_EQ(Put(4, 0), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  EXPECT_EQ(Put(4, 1), E_UNEXPECTED) << "raw on needs a stopped camera too";
  EXPECT_EQ(Get(4), 0);
  cam_->stop();
  const std::vector<std::string> lines = Captured();
  EXPECT_TRUE(test::Contains(lines, "putOption: raw = 0"));
  EXPECT_TRUE(test::Contains(lines, "putOption: raw, started"));
}

// ---- the trace line ----------------------------------------------------------------------------

TEST_F(StreamOptionsTest, EveryPutWritesOneTraceLineWithTheOptionsLogWords) {
  ASSERT_TRUE(Open());
  CaptureLog();
  Put(1, 500);
  Put(49, 6);
  Put(34, 0);
  Put(120, 1);
  Put(1, 2);  // refused values are traced too
  Put(62, 1);  // a read-only value: no line
  const std::vector<std::string> lines = Captured();
  for (const char* want : {"putOption: noframe timeout = 500", "putOption: frontend deque length = 6",
                           "putOption: device reset", "putOption: zero padding = 1", "putOption: noframe timeout = 2"}) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(want)), 1) << want;
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("putOption: ", 0) == 0; }),
            5)
      << "one line a settable code";

  // Nothing is written without the debug class.
  logPath_ = dir_ / "quiet.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(logPath_).c_str()), S_OK);
  Put(1, 1000);
  ProcessLog().CloseForTests();
  EXPECT_FALSE(test::Contains(test::LogTexts(logPath_), "putOption: noframe timeout = 1000"));
}

// ---- what the settings do ----------------------------------------------------------------------

TEST_F(StreamOptionsTest, QueueLengthsTakeEffectAtTheNextStartAndTheCountsFollowTheFrames) {
  ASSERT_TRUE(Open(true));
  ASSERT_EQ(Put(49, 3), S_OK);
  ASSERT_EQ(Put(65, 5), S_OK);
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), 3);
  // The grab side may already hold one buffer for the first frame it waits for.
  EXPECT_THAT(Get(69), testing::AnyOf(3, 2)) << "every front buffer free before the first frame";
  EXPECT_EQ(Get(70), 0);
  EXPECT_EQ(Get(132), 0);
  EXPECT_EQ(Get(133), 0);
  for (std::uint32_t i = 0; i < 30; ++i) dev_->QueueFrame(sim::CounterFrame(i, kFrameBytes));
  // Five back buffers fill, the pipeline holds a sixth frame, the other front buffers
  // fill and the grab side has none left. How many overflow episodes it takes to get
  // there depends on how the two threads interleave; the options read the counters.
  // The state is settled once two frames wait ready: before that the grab side may
  // still be filling the third buffer.
  ASSERT_TRUE(Until([&] {
    const StreamStats st = cam_->Stream().Stats();
    return st.backOverflow >= 1 && st.frontOverflow >= 1 && cam_->Stream().FrontBuffers().FreeCount() == 0 &&
           cam_->Stream().FrontBuffers().ReadyCount() == 2 && Get(70) == 5;
  }));
  const StreamStats full = cam_->Stream().Stats();
  EXPECT_EQ(static_cast<std::uint32_t>(Get(133)), full.backOverflow);
  EXPECT_EQ(static_cast<std::uint32_t>(Get(132)), full.frontOverflow);
  EXPECT_EQ(Get(69), 0);
  EXPECT_GT(Get(71), 0) << "data blocks were read";
  // Flush the queues: the two ready front frames and the five waiting images.
  EXPECT_EQ(Put(61, 2), 7);
  cam_->stop();

  ASSERT_EQ(Put(49, 6), S_OK);
  ASSERT_EQ(StartPull(), S_OK);
  EXPECT_EQ(cam_->Stream().FrontBuffers().Count(), 6);
  EXPECT_EQ(Get(132), 0) << "start clears the overflow counts";
  EXPECT_EQ(Get(133), 0);
  cam_->stop();
}

TEST_F(StreamOptionsTest, TheFrameRateLimitHoldsFramesBackOnTheVirtualClock) {
  ASSERT_TRUE(Open(true));
  ASSERT_EQ(Put(17, 10), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  EXPECT_EQ(Get(62), 0);
  constexpr std::uint32_t kFrames = 90;  // 3 s at 30 frames a second
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    clock_.Advance(33);
    dev_->QueueFrame(sim::CounterFrame(i, kFrameBytes));
    ASSERT_TRUE(Until([&] { return cam_->Stream().Stats().Accounted() >= i + 1; })) << "frame " << i;
  }
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_GE(s.delivered, 27u);
  EXPECT_LE(s.delivered, 36u);
  EXPECT_EQ(static_cast<std::uint64_t>(Get(62)), s.droppedLimiter);
  EXPECT_EQ(s.delivered + s.droppedLimiter, kFrames);
  cam_->stop();
  // Start resets the limiter's counts; the limit stays.
  ASSERT_EQ(StartPush(), S_OK);
  EXPECT_EQ(Get(62), 0);
  EXPECT_EQ(Get(17), 10);
  cam_->stop();
}

TEST_F(StreamOptionsTest, MultithreadIsReadWhenStartBuildsThePipeline) {
  ASSERT_TRUE(Open());
  auto bandThreadsAllowed = [&] {
    int allowed = -1;
    cam_->Control()->WithPipeline([&](auto& p) {
      allowed = p.bandThreadsAllowed;
      return S_OK;
    });
    return allowed;
  };
  ASSERT_EQ(Put(22, 0), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  EXPECT_EQ(bandThreadsAllowed(), 0);
  EXPECT_EQ(Put(22, 1), E_UNEXPECTED);
  cam_->stop();
  ASSERT_EQ(Put(22, 1), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  EXPECT_EQ(bandThreadsAllowed(), 1);
  cam_->stop();
}

TEST_F(StreamOptionsTest, FactorySettingsAreRefusedOnTheCamerasOwnThreads) {
  ASSERT_TRUE(Open());
  std::atomic<HRESULT> fromCallback{S_OK};
  std::atomic<bool> tried{false};
  sink_.onFrame = [&] {
    if (!tried.exchange(true)) fromCallback = Put(31, 0);
  };
  ASSERT_EQ(StartPush(), S_OK);
  ASSERT_TRUE(Until([&] { return tried.load() && fromCallback != S_OK; }));
  EXPECT_EQ(fromCallback.load(), RPC_E_WRONG_THREAD);
  cam_->stop();
  sink_.onFrame = nullptr;
  EXPECT_EQ(Put(31, 0), cam_->preset_Load(-1)) << "from the caller the presets decide";
}

TEST_F(StreamOptionsTest, DeviceResetReachesTheDevice) {
  ASSERT_TRUE(Open());
  dev_->ClearLog();
  EXPECT_EQ(Put(34, 123), S_OK);
  const std::vector<test::Req> log = test::Requests(dev_->Log());
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const test::Req& r) { return r.request == 0x30 && !r.in; }));
}

TEST_F(StreamOptionsTest, TheConfigurationIsSavedAtStopOnlyWhenAskedAndAtOnceWithMinusOne) {
  const std::string ini = dir_ / "camera.ini";
  ASSERT_TRUE(Open(false, u";ini=" + platform::Utf8ToUtf16(ini)));
  ASSERT_EQ(cam_->Store()->source(), Implcfg::kIni);
  EXPECT_EQ(Get(63), 1);
  EXPECT_EQ(Put(63, 2), E_INVALIDARG);
  EXPECT_EQ(Put(63, 1), S_FALSE);
  EXPECT_EQ(Put(63, 0), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  cam_->stop();
  EXPECT_FALSE(std::filesystem::exists(ini)) << "stop saved nothing";
  EXPECT_EQ(Put(63, -1), S_OK);
  ASSERT_TRUE(std::filesystem::exists(ini));
  EXPECT_NE(test::ReadText(ini).find("PreviewSize"), std::string::npos) << "the size keys are saved too";
  std::filesystem::remove(ini);
  EXPECT_EQ(Put(63, 1), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  cam_->stop();
  EXPECT_TRUE(std::filesystem::exists(ini)) << "stop saved the configuration";
}

TEST_F(StreamOptionsTest, WithoutStorageTheSaveSwitchDoesNotExist) {
  ASSERT_TRUE(Open());
  ASSERT_EQ(cam_->Store()->source(), Implcfg::kNone);
  EXPECT_EQ(Put(63, 1), E_NOTIMPL);
  EXPECT_EQ(Put(63, -1), E_NOTIMPL);
  EXPECT_EQ(Get(63, E_NOTIMPL), kUntouched);
}

// ---- network and accessory models -------------------------------------------------------------

TEST(StreamOptionsModels, NetworkValuesAndTheHeartbeatGoToTheDeviceByName) {
  // The colour camera's record as a network model (no network model is in the table).
  const CameraModel* colour = ModelTable().FindByProductId(0x6130);
  ASSERT_NE(colour, nullptr);
  CameraModel gige = *colour;
  gige.flags |= 0x200000000000ull;
  auto* cam = new test::ScriptedCamera(&gige, test::NoStore());
  struct Case {
    std::uint32_t code;
    int low, high;  // the range
    const char* name;
  };
  const Case cases[] = {{113, 3, 75, "gvcptimeout"},     {114, 2, 8, "gvcpretry"},     {115, 0, 100, "gvspwaitpercent"},
                        {0x1007, 0, 10000, "gvsplost"},  {0x1008, 0, 10000, "gvcplost"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cam->Scripted().namedWrites.clear();
    EXPECT_EQ(cam->putAccessoryOption(c.code, c.low - 1), E_INVALIDARG);
    EXPECT_EQ(cam->putAccessoryOption(c.code, c.high + 1), E_INVALIDARG);
    EXPECT_TRUE(cam->Scripted().namedWrites.empty()) << "nothing sent for a value out of range";
    EXPECT_EQ(cam->putAccessoryOption(c.code, c.low), S_OK);
    EXPECT_EQ(cam->putAccessoryOption(c.code, c.high), S_OK);
    const std::vector<std::pair<std::string, std::uint32_t>> want{{c.name, static_cast<std::uint32_t>(c.low)},
                                                                  {c.name, static_cast<std::uint32_t>(c.high)}};
    EXPECT_EQ(cam->Scripted().namedWrites, want);
    EXPECT_EQ(cam->get_Option(c.code, nullptr), E_POINTER);
  }
  // Heartbeat: 1 off, 2 on; the mode is kept.
  cam->Scripted().namedWrites.clear();
  EXPECT_EQ(cam->putAccessoryOption(90, 3), E_INVALIDARG);
  EXPECT_EQ(cam->putAccessoryOption(90, -1), E_INVALIDARG);
  EXPECT_EQ(cam->putAccessoryOption(90, 2), S_OK);
  EXPECT_EQ(cam->putAccessoryOption(90, 1), S_OK);
  const std::vector<std::pair<std::string, std::uint32_t>> beats{{"heartbeattimeout", 1}, {"heartbeattimeout", 0}};
  EXPECT_EQ(cam->Scripted().namedWrites, beats);
  int v = 0;
  EXPECT_EQ(cam->get_Option(90, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cam->heartbeatMode, 1);
  // Network models start with the callback thread on; no USB grab counts blocks.
  EXPECT_EQ(cam->get_Option(48, &v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cam->get_Option(71, &v), E_NOTIMPL);
  cam->close();
}

TEST(StreamOptionsModels, AccessoriesAnswerOnlyTheFilterWheelCodes) {
  const CameraModel* wheel = FirstModelWith(model_flag::kFilterWheel);
  const CameraModel* other = FirstModelWith(model_flag::kNoImage, model_flag::kFilterWheel);
  ASSERT_NE(wheel, nullptr);
  ASSERT_NE(other, nullptr);
  const std::uint32_t savedTrace = TraceWord();
  test::TempDir dir;
  const std::string path = dir / "wheel.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceDebug);

  auto* cam = new test::BareCamera(wheel, test::NoStore());
  int v = kUntouched;
  EXPECT_EQ(cam->get_Option(72, nullptr), E_POINTER);
  EXPECT_EQ(cam->get_Option(73, nullptr), E_POINTER);
  for (std::uint32_t code : {1u, 4u, 49u, 3u, 137u}) {
    EXPECT_EQ(cam->putAccessoryOption(code, 1), E_NOTIMPL) << code;
    EXPECT_EQ(cam->get_Option(code, &v), E_NOTIMPL) << code;
    EXPECT_EQ(cam->get_Option(code, nullptr), E_NOTIMPL) << code;
  }
  EXPECT_EQ(v, kUntouched);
  // The wheel itself has no driver on this object.
  EXPECT_EQ(cam->putAccessoryOption(72, 5), E_NOTIMPL);
  EXPECT_EQ(cam->putAccessoryOption(73, 2), E_NOTIMPL);
  cam->close();

  cam = new test::BareCamera(other, test::NoStore());
  EXPECT_EQ(cam->putAccessoryOption(72, 5), E_NOTIMPL);
  EXPECT_EQ(cam->get_Option(72, nullptr), E_NOTIMPL) << "without the wheel flag not even the pointer is checked";
  cam->close();

  TraceFlags.store(savedTrace);
  ProcessLog().CloseForTests();
  const std::vector<std::string> lines = test::LogTexts(path);
  EXPECT_TRUE(test::Contains(lines, "putAccessoryOption: slot = 5"));
  EXPECT_TRUE(test::Contains(lines, "putAccessoryOption: position = 2"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("putAccessoryOption: slot = 5")), 1)
      << "only the wheel logs its codes";
}

}  // namespace
}  // namespace options_stream_test
}  // namespace vondra
