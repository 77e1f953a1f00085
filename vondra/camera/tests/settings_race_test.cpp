// A host thread changing settings while the camera streams and another host thread pulls:
// region, real-time mode, negative, byte order, sharpening, software binning, stream options
// and the packet counter against the camera's grab and pipeline threads. Built for
// ThreadSanitizer (the suite's TSan build), which reports any access the locks leave open;
// in every build the device must only ever be sent whole regions, and every frame stays
// accounted for. Further cases swap the frame hook while frames stream, and swap the host
// hooks while another host thread rebuilds the pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "device/standin/standin_family.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace settings_race_test {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kWidth = 1280, kHeight = 960;  // the "usb-binskip" persona's first resolution

struct Region {
  std::uint32_t x, y, w, h;
};
// Regions whose fields never combine into one another: a rectangle torn between two of them
// is not any of them.
constexpr Region kRegions[] = {{0, 0, 0, 0}, {0, 0, 640, 480}, {320, 256, 320, 256}, {640, 512, 512, 384}};

using Window = std::tuple<int, int, int, int>;  // left, top, width, height as the device got them

// The windows the device may be sent for the regions: the whole frame, or a region with its
// rows counted from either edge (the camera may read the sensor upside down).
std::set<Window> WholeWindows() {
  std::set<Window> windows{{0, 0, kWidth, kHeight}};
  for (const Region& r : kRegions) {
    if (r.w == 0) continue;
    const int x = static_cast<int>(r.x), y = static_cast<int>(r.y), w = static_cast<int>(r.w),
              h = static_cast<int>(r.h);
    windows.insert({x, y, w, h});
    windows.insert({x, kHeight - y - h, w, h});
  }
  return windows;
}

// The windows in the device's request log: the four window registers, complete once the
// height arrives (the order the stand-in camera writes them in).
std::vector<Window> WindowsSent(const std::vector<sim::RequestRecord>& log) {
  std::vector<Window> sent;
  int left = 0, top = 0, width = 0;
  for (const sim::RequestRecord& r : log) {
    if (r.request != 0x0B) continue;
    switch (r.plainIndex) {
      case standin::kRegWindowLeft: left = r.plainValue; break;
      case standin::kRegWindowTop: top = r.plainValue; break;
      case standin::kRegWindowWidth: width = r.plainValue; break;
      case standin::kRegWindowHeight: sent.emplace_back(left, top, width, r.plainValue); break;
      default: break;
    }
  }
  return sent;
}

class SettingsRaceTest : public test::UsbSimTest {
 protected:
  ~SettingsRaceTest() override {
    if (cam_) cam_->close();
  }
  static void OnEvent(unsigned, void*) {}

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
};

TEST_F(SettingsRaceTest, SettingsChangeOnOneHostThreadWhileTheCameraStreamsAndAnotherPulls) {
  dev_ = Attach("usb-binskip");  // a camera that takes the region itself
  dev_->SetLogCapacity(1u << 20);  // every window write of the run
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  ASSERT_EQ(cam_->OpenResult(), S_OK);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &OnEvent, nullptr, nullptr, nullptr, 0),
            S_OK);

  std::atomic<bool> done{false};
  std::atomic<int> pulled{0};
  std::thread puller([&] {
    std::vector<std::uint8_t> image(kWidth * kHeight * 3);
    while (!done) {
      VondraFrameInfo info{};
      if (cam_->pull_image_wait(0, image.data(), 24, 0, &info) == S_OK) {
        ++pulled;
        EXPECT_LE(info.v4.width, static_cast<unsigned>(kWidth));
        EXPECT_LE(info.v4.height, static_cast<unsigned>(kHeight));
      }
      int value = 0;
      cam_->get_Option(71, &value);  // the packet counter, written by the grab thread
      cam_->get_Option(70, &value);
      cam_->get_Negative(&value);
      std::uint32_t x = 0, y = 0, w = 0, h = 0;
      cam_->get_Roi(&x, &y, &w, &h);
      std::this_thread::sleep_for(1ms);
    }
  });

  constexpr std::uint32_t kByteOrder = 42, kSharpening = 30, kBinning = 23, kFrameRate = 17, kNoFrameTimeout = 1;
  const auto end = std::chrono::steady_clock::now() + 4s;
  int rounds = 0;
  for (; std::chrono::steady_clock::now() < end || rounds < 8; ++rounds) {
    const Region& r = kRegions[rounds % std::size(kRegions)];
    EXPECT_TRUE(SUCCEEDED(cam_->put_Roi(r.x, r.y, r.w, r.h))) << rounds;
    cam_->put_RealTime(rounds % 3 - 1);
    cam_->put_Negative(rounds & 1);
    cam_->putAccessoryOption(kSharpening, (rounds & 1) ? 0x00640A02 : 0);
    cam_->putAccessoryOption(kBinning, (rounds & 2) ? 2 : 1);
    cam_->putAccessoryOption(kFrameRate, (rounds & 4) ? 30 : 0);
    cam_->putAccessoryOption(kNoFrameTimeout, (rounds & 1) ? 5000 : 0);
    if (rounds % 4 == 0) cam_->putAccessoryOption(kByteOrder, (rounds / 4) & 1);
    int value = 0;
    cam_->get_Option(71, &value);
    // Let a few frames through between changes.
    clock_.Advance(40);
    std::this_thread::sleep_for(2ms);
  }
  // Frames still flow at the end of it all, once the rate limit is off (it counts virtual time).
  cam_->putAccessoryOption(kFrameRate, 0);
  cam_->put_RealTime(0);
  EXPECT_TRUE(SUCCEEDED(cam_->put_Roi(0, 0, 0, 0)));
  const int before = pulled;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    clock_.Advance(40);
    return pulled > before + 2;
  })) << rounds << " rounds";
  done = true;
  puller.join();
  cam_->stop();

  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.grabbed, s.Accounted());
  EXPECT_GT(s.pulled, 0u);

  // The device was only ever sent whole regions.
  const std::set<Window> whole = WholeWindows();
  const std::vector<Window> sent = WindowsSent(dev_->Log());
  EXPECT_GT(std::count_if(sent.begin(), sent.end(), [](const Window& w) { return std::get<2>(w) != kWidth; }), 0)
      << "the regions reached the device";
  for (const Window& w : sent) {
    EXPECT_TRUE(whole.count(w)) << "torn window " << std::get<0>(w) << ", " << std::get<1>(w) << ", "
                                << std::get<2>(w) << ", " << std::get<3>(w);
  }
}

// Counts the frames a hook saw, per context.
void CountingHook(std::uint8_t, VONDRA_BOOL, std::uint32_t, std::int32_t, std::int32_t, const void*, std::uint8_t,
                  void* ctx) {
  ++*static_cast<std::atomic<int>*>(ctx);
}

TEST_F(SettingsRaceTest, FrameHookSwappedOnAHostThreadWhileFramesStream) {
  dev_ = Attach("usb-binskip");
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  ASSERT_EQ(cam_->OpenResult(), S_OK);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &OnEvent, nullptr, nullptr, nullptr, 0),
            S_OK);

  std::atomic<bool> done{false};
  std::atomic<int> pulled{0};
  std::thread puller([&] {
    std::vector<std::uint8_t> image(kWidth * kHeight * 3);
    while (!done) {
      VondraFrameInfo info{};
      if (cam_->pull_image_wait(0, image.data(), 24, 0, &info) == S_OK) ++pulled;
      std::this_thread::sleep_for(1ms);
    }
  });
  auto framesPass = [&](int frames) {
    const int before = pulled;
    return testsupport::WaitUntil([&] {
      clock_.Advance(40);
      return pulled >= before + frames;
    });
  };

  std::atomic<int> seen[2] = {0, 0};
  const auto end = std::chrono::steady_clock::now() + 2s;
  int rounds = 0;
  for (; std::chrono::steady_clock::now() < end || rounds < 8; ++rounds) {
    EXPECT_EQ(cam_->put_Process(rounds % 3 == 2 ? nullptr : &CountingHook, &seen[rounds % 3 == 1]), S_OK);
    clock_.Advance(40);
    std::this_thread::sleep_for(2ms);
  }
  // Each context in turn reaches the frames once it is installed.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(cam_->put_Process(&CountingHook, &seen[i]), S_OK);
    const int before = seen[i];
    ASSERT_TRUE(framesPass(8)) << i;
    EXPECT_GT(seen[i], before) << i;
  }
  // Removed, the hook sees no more frames (the frames queued before the removal drain first).
  ASSERT_EQ(cam_->put_Process(nullptr, nullptr), S_OK);
  ASSERT_TRUE(framesPass(8));
  const int after[2] = {seen[0], seen[1]};
  ASSERT_TRUE(framesPass(4));
  EXPECT_EQ(seen[0], after[0]);
  EXPECT_EQ(seen[1], after[1]);

  done = true;
  puller.join();
  cam_->stop();
  const StreamStats s = cam_->Stream().Stats();
  EXPECT_EQ(s.grabbed, s.Accounted());
}

// Leaves the picture alone; counts its calls.
void CountingDemosaic(std::uint32_t, std::uint32_t, std::uint32_t, const void*, void*, std::uint8_t, void* ctx) {
  ++*static_cast<std::atomic<int>*>(ctx);
}

TEST_F(SettingsRaceTest, HostHooksSwappedOnOneHostThreadWhileAnotherRebuildsThePipeline) {
  dev_ = Attach("usb-binskip");
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  ASSERT_EQ(cam_->OpenResult(), S_OK);
  ASSERT_GE(cam_->get_ResolutionNumber(), 2);

  // Each resolution change builds a new pipeline from the control layer's copy of the hooks.
  std::atomic<bool> done{false};
  std::atomic<int> rebuilds{0};
  std::thread rebuilder([&] {
    for (unsigned i = 1; !done || i < 16; ++i) {
      EXPECT_EQ(cam_->put_eSize(i % 2), S_OK);
      ++rebuilds;
    }
  });
  std::atomic<int> seen[2] = {0, 0};
  std::atomic<int> demosaiced{0};
  const auto end = std::chrono::steady_clock::now() + 1s;
  for (int round = 0; std::chrono::steady_clock::now() < end || round < 64; ++round) {
    EXPECT_EQ(cam_->put_Process(round % 3 == 2 ? nullptr : &CountingHook, &seen[round % 2]), S_OK);
    EXPECT_EQ(cam_->put_Demosaic(round % 2 ? &CountingDemosaic : nullptr, &demosaiced), S_OK);
  }
  // The last hooks set: frames to the second context, no demosaic hook.
  ASSERT_EQ(cam_->put_Process(&CountingHook, &seen[1]), S_OK);
  ASSERT_EQ(cam_->put_Demosaic(nullptr, nullptr), S_OK);
  done = true;
  rebuilder.join();
  EXPECT_GE(rebuilds.load(), 16);

  // Whichever pipeline the rebuilds left active carries the hooks set last.
  const int before[2] = {seen[0], seen[1]};
  const int demosaicBefore = demosaiced;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &OnEvent, nullptr, nullptr, nullptr, 0),
            S_OK);
  // The rebuilds may have left either resolution in force.
  int width = 0, height = 0;
  ASSERT_EQ(cam_->get_Size(&width, &height), S_OK);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
  int pulled = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    clock_.Advance(40);
    VondraFrameInfo info{};
    if (cam_->pull_image_wait(0, image.data(), 24, 0, &info) == S_OK) ++pulled;
    return pulled >= 4 && seen[1] >= before[1] + 4;
  }));
  cam_->stop();
  EXPECT_EQ(seen[0], before[0]);
  EXPECT_EQ(demosaiced, demosaicBefore);
}

// Loading the default preset works out the defaults of the active pipeline, which resets the
// auto exposure's current threshold that the pipeline thread reads on every frame.
TEST_F(SettingsRaceTest, DefaultPresetLoadedWhileAutoExposureRuns) {
  dev_ = Attach("usb");
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  ASSERT_EQ(cam_->OpenResult(), S_OK);
  ASSERT_EQ(cam_->put_AutoExpoEnable(1), S_OK);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &OnEvent, nullptr, nullptr, nullptr, 0),
            S_OK);
  int width = 0, height = 0;
  ASSERT_EQ(cam_->get_Size(&width, &height), S_OK);
  std::atomic<bool> done{false};
  std::atomic<int> pulled{0};
  std::thread puller([&] {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 3);
    while (!done) {
      VondraFrameInfo info{};
      if (cam_->pull_image_wait(0, image.data(), 24, 0, &info) == S_OK) ++pulled;
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int round = 0; round < 12; ++round) {
    // Frames with auto exposure at work between the loads.
    const int seen = pulled;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      clock_.Advance(40);
      return pulled > seen + 2;
    })) << round;
    EXPECT_EQ(cam_->preset_Load(-1), S_OK) << round;
    EXPECT_EQ(cam_->put_AutoExpoEnable(1), S_OK);
  }
  const int before = pulled;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    clock_.Advance(40);
    return pulled > before + 2;
  })) << "frames still flow after the loads";
  done = true;
  puller.join();
  cam_->stop();
}

}  // namespace
}  // namespace settings_race_test
}  // namespace vondra
