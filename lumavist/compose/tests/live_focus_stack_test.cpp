// Live focus stacking fed frame by frame as a camera's hook feeds it: the synthetic focus
// series fuses into the sharp scene, Freeze stops the intake, a new picture size starts
// again, and Stop leaves no notification running while a hook thread keeps sending frames.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "compose/live_focus_stack.h"
#include "edf_series.h"
#include "testsupport/wait.h"

namespace lumavist::compose {
namespace {

// Sends one frame as the hook does and waits until it is fused.
void Feed(LiveFocusStack& stack, const cv::Mat& bgr) {
  const std::uint64_t before = stack.FramesFused();
  cv::Mat copy = bgr.clone();
  LiveFocusStack::FrameHook(&stack, copy.data, copy.cols, copy.rows, 8);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return stack.FramesFused() > before; }));
}

cv::Mat Read(const LiveFocusStack& stack, int w, int h) {
  std::vector<std::uint8_t> dib(compose::edf::RowBytes(w) * static_cast<std::size_t>(h), 0);
  if (!stack.ReadData(dib.data(), w, h, compose::edf::RowBytes(w))) return {};
  return compose::edf::FromDib24(dib.data(), w, h).clone();
}

TEST(LiveFocusStack, FusesTheFocusSeriesIntoTheSharpScene) {
  const edf_test::Series s = edf_test::MakeSeries(5, 120, 1.5);
  const double truth = edf_test::Sharpness(s.sharp);
  struct Case {
    int method;
    double lowest;
  };
  for (const Case c : {Case{0, 0.9}, Case{1, 0.6}}) {
    SCOPED_TRACE(c.method);
    LiveFocusStack stack;
    std::atomic<int> results{0};
    ASSERT_TRUE(stack.Start(c.method, [&] { ++results; }, [](int) { ADD_FAILURE() << "error"; }));
    EXPECT_TRUE(Read(stack, s.sharp.cols, s.sharp.rows).empty()) << "no composite before the first frame";
    // The focus turns through the series and back a little, as a hand does.
    for (int k : {0, 1, 2, 3, 4, 3}) Feed(stack, s.frames[static_cast<std::size_t>(k)]);
    stack.Stop();
    EXPECT_EQ(results.load(), 6);
    const cv::Mat fused = Read(stack, s.sharp.cols, s.sharp.rows);
    ASSERT_FALSE(fused.empty());
    const double ratio = edf_test::Sharpness(fused) / truth;
    EXPECT_GE(ratio, c.lowest);
    EXPECT_LE(ratio, 1.05);
    cv::Mat diff;
    cv::absdiff(fused, s.sharp, diff);
    EXPECT_LT(cv::mean(diff)[0], 8.0);
  }
}

// Whatever a frame's step throws (here the window's notification) is told as an error code
// and the worker goes on; an error notification that throws too ends nothing.
TEST(LiveFocusStack, AFrameThatThrowsIsToldAndTheNextOneFuses) {
  const edf_test::Series s = edf_test::MakeSeries(3, 64, 1.5);
  LiveFocusStack stack;
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::vector<int> errors;
  ASSERT_TRUE(stack.Start(
      0,
      [&] {
        const int n = ++calls;
        if (n == 1) throw std::runtime_error("post failed");
        if (n == 2) throw std::bad_alloc();
      },
      [&](int code) {
        {
          std::lock_guard lock(mutex);
          errors.push_back(code);
        }
        if (code == kLiveEdfOutOfMemory) throw std::runtime_error("cannot tell either");
      }));
  for (int k = 0; k < 3; ++k) Feed(stack, s.frames[static_cast<std::size_t>(k)]);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return calls.load() == 3; }));
  stack.Stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(errors, (std::vector<int>{kLiveEdfFailed, kLiveEdfOutOfMemory}));
  EXPECT_FALSE(Read(stack, s.sharp.cols, s.sharp.rows).empty());
}

TEST(LiveFocusStack, FreezeKeepsTheCompositeAndANewSizeStartsAgain) {
  LiveFocusStack stack;
  ASSERT_TRUE(stack.Start(0, {}, {}));
  cv::Mat flat(8, 10, CV_8UC3, cv::Scalar(10, 20, 30));
  Feed(stack, flat);
  stack.SetIntake(false);
  cv::Mat other(8, 10, CV_8UC3, cv::Scalar(200, 100, 50));
  cv::randu(other, 0, 256);
  LiveFocusStack::FrameHook(&stack, other.data, other.cols, other.rows, 8);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stack.FramesFused(), 1u);
  EXPECT_EQ(cv::norm(Read(stack, 10, 8), flat, cv::NORM_INF), 0);
  stack.SetIntake(true);
  // Another size: the composite is that frame.
  cv::Mat wide(8, 12, CV_8UC3, cv::Scalar(1, 2, 3));
  Feed(stack, wide);
  EXPECT_TRUE(Read(stack, 10, 8).empty());
  EXPECT_EQ(cv::norm(Read(stack, 12, 8), wide, cv::NORM_INF), 0);
  // The row padding of the reader's rows is left alone (width 10: 30 pixel bytes of 32).
  std::vector<std::uint8_t> dib(edf::RowBytes(10) * 8, 0xAB);
  stack.Stop();
  ASSERT_TRUE(stack.Start(0, {}, {}));
  Feed(stack, flat);
  ASSERT_TRUE(stack.ReadData(dib.data(), 10, 8, edf::RowBytes(10)));
  for (int y = 0; y < 8; ++y) EXPECT_EQ(dib[edf::RowBytes(10) * y + 31], 0xAB);
}

TEST(LiveFocusStack, ReadsTheCompositeAs32BitRowsBottomUp) {
  LiveFocusStack stack;
  ASSERT_TRUE(stack.Start(0, {}, {}));
  // Two rows of one pixel: top (blue 1, green 2, red 3), bottom (4, 5, 6).
  cv::Mat frame(2, 1, CV_8UC3);
  frame.at<cv::Vec3b>(0, 0) = {1, 2, 3};
  frame.at<cv::Vec3b>(1, 0) = {4, 5, 6};
  Feed(stack, frame);
  std::vector<std::uint8_t> bgra(8, 0);
  ASSERT_TRUE(stack.ReadDataBgra(bgra.data(), 1, 2));
  EXPECT_EQ(bgra, (std::vector<std::uint8_t>{4, 5, 6, 255, 1, 2, 3, 255}));
  EXPECT_FALSE(stack.ReadDataBgra(bgra.data(), 2, 1)) << "another size";
}

TEST(LiveFocusStack, StopWhileTheHookRunsLeavesNoNotificationBehind) {
  cv::Mat frame(64, 64, CV_8UC3);
  cv::randu(frame, 0, 256);
  for (int round = 0; round < 5; ++round) {
    LiveFocusStack stack;
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
    ASSERT_TRUE(stack.Start(round % 2, [&] {
      if (stopped.load()) ++late;
    }, {}));
    std::atomic<bool> run{true};
    std::thread hook([&] {
      cv::Mat copy = frame.clone();
      while (run.load()) LiveFocusStack::FrameHook(&stack, copy.data, copy.cols, copy.rows, 8);
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stack.FramesFused() >= 3; }));
    stack.Stop();
    stopped = true;
    // Frames that still arrive after the stop are dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run = false;
    hook.join();
    EXPECT_EQ(late.load(), 0);
  }
}

// Frames deeper than 8 bits (three 16-bit samples a pixel) are fused scaled to 8 bits; a
// depth the stack cannot read is said once through the error notification.
TEST(LiveFocusStack, DeepFramesAreFusedAndOtherDepthsReported) {
  struct Case {
    int bits;
    std::uint16_t sample;  // every sample of the frame
    std::uint8_t fused;    // what the composite shows
  } cases[] = {{12, 0x0AB0, 0xAB}, {16, 0xFE00, 0xFE}, {10, 0x03FC, 0xFF}};
  for (const Case& c : cases) {
    LiveFocusStack stack;
    std::atomic<int> errors{0};
    ASSERT_TRUE(stack.Start(0, {}, [&errors](int) { errors.fetch_add(1); }));
    cv::Mat deep(6, 9, CV_16UC3, cv::Scalar::all(c.sample));
    LiveFocusStack::FrameHook(&stack, deep.data, deep.cols, deep.rows, c.bits);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stack.FramesFused() == 1; })) << c.bits << " bits not fused";
    EXPECT_EQ(cv::norm(Read(stack, 9, 6), cv::Mat(6, 9, CV_8UC3, cv::Scalar::all(c.fused)), cv::NORM_INF), 0)
        << c.bits;
    EXPECT_EQ(errors.load(), 0);
  }
  LiveFocusStack stack;
  std::vector<int> codes;
  std::mutex codesMutex;
  ASSERT_TRUE(stack.Start(0, {}, [&](int code) {
    std::lock_guard lock(codesMutex);
    codes.push_back(code);
  }));
  cv::Mat odd(6, 9, CV_8UC3, cv::Scalar::all(7));
  for (int i = 0; i < 3; ++i) LiveFocusStack::FrameHook(&stack, odd.data, odd.cols, odd.rows, 32);
  stack.Stop();
  EXPECT_EQ(stack.FramesFused(), 0u);
  EXPECT_EQ(codes, std::vector<int>{kLiveEdfFrameDepth}) << "said once";
}

}  // namespace
}  // namespace lumavist::compose
