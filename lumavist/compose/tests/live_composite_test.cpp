// The live colour composite's engine without a window: frames handed to its hook as the
// capture engine hands them (top-down, packed BGR rows of a scene whose channels differ),
// the pending channel following the live frame, captured channels mixed by the rule, the
// tint left in the engine's rows, best fit by the worker, and frames, edits and a stop
// coming from three threads at once (run under TSan too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "compose/live_composite.h"
#include "testsupport/wait.h"

namespace lumavist::compose {
namespace {

constexpr std::int32_t kW = 9, kH = 5;

// The engine's rows: blue 7x + seed, green 30 + 11y, red 250 - 13x - seed.
std::vector<std::uint8_t> Scene(int seed, std::int32_t w = kW, std::int32_t h = kH) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 3);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rows[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(7 * x + seed);
      p[1] = static_cast<std::uint8_t>(30 + 11 * y);
      p[2] = static_cast<std::uint8_t>(250 - 13 * x - seed);
    }
  return rows;
}

// Red, green, blue of the output at engine position (x, y top-down), read under the lock
// (a later recompute may be running).
std::array<int, 3> Out(LiveComposite& live, std::int32_t x, std::int32_t y) {
  std::lock_guard lock(live.Lock());
  const ColourComposite& c = live.Composite();
  const std::uint8_t* p = c.output.Pixels() + c.output.Stride() * static_cast<std::size_t>(kH - 1 - y) + 3 * x;
  return {p[2], p[1], p[0]};
}

int Scaled(int sample, std::uint32_t colour, int shift) { return sample * static_cast<int>((colour >> shift) & 0xFF) / 255; }

class LiveCompositeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(live_.Start(kW, kH, [this](int what) { ++(what == kLiveBestFitDone ? bestFits_ : recomputes_); }));
  }
  // Hands a frame to the hook; returns the rows as the live window would show them.
  std::vector<std::uint8_t> Feed(std::vector<std::uint8_t> rows, std::int32_t w = kW, std::int32_t h = kH) {
    LiveComposite::FrameHook(&live_, rows.data(), w, h, 8);
    return rows;
  }
  // Waits for a recompute that began after everything handed in so far.
  void Settle() {
    const int before = recomputes_.load();
    live_.RequestRecompute();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return recomputes_.load() > before; }));
  }

  LiveComposite live_;
  std::atomic<int> recomputes_{0};
  std::atomic<int> bestFits_{0};
};

TEST_F(LiveCompositeTest, PendingChannelFollowsTheLiveFrameAndCapturedChannelsMixByTheRule) {
  constexpr std::uint32_t kOrange = 0x2080FF;  // red 255, green 128, blue 32
  constexpr std::uint32_t kCyan = 0xC0FF00;    // red 0, green 255, blue 192
  EXPECT_TRUE(live_.SetPendingDye(kOrange, "A dye", false));
  EXPECT_EQ(live_.PendingColour(), static_cast<std::int32_t>(kOrange));
  // No frame yet: Add has nothing to take.
  EXPECT_FALSE(live_.Capture(nullptr));

  const std::vector<std::uint8_t> first = Scene(0);
  const std::vector<std::uint8_t> shown = Feed(first);
  Settle();
  for (std::int32_t y = 0; y < kH; ++y)
    for (std::int32_t x = 0; x < kW; ++x) {
      const std::uint8_t* s = &first[(static_cast<std::size_t>(y) * kW + x) * 3];
      const std::uint8_t* t = &shown[(static_cast<std::size_t>(y) * kW + x) * 3];
      // The live window shows the frame in the pending colour ...
      EXPECT_EQ(t[2], Scaled(s[2], kOrange, 0));
      EXPECT_EQ(t[1], Scaled(s[1], kOrange, 8));
      EXPECT_EQ(t[0], Scaled(s[0], kOrange, 16));
      // ... and the composite mixes the untinted frame, upright.
      const std::array<int, 3> o = Out(live_, x, y);
      EXPECT_EQ(o[0], Scaled(s[2], kOrange, 0)) << x << "," << y;
      EXPECT_EQ(o[1], Scaled(s[1], kOrange, 8));
      EXPECT_EQ(o[2], Scaled(s[0], kOrange, 16));
    }

  const CameraExposure exposure{12000, 150, false};
  ASSERT_TRUE(live_.Capture(&exposure));
  const CompositeChannel& captured = live_.Composite().channels[0];
  EXPECT_FALSE(captured.pending);
  EXPECT_EQ(captured.exposureTime, 12000u);
  EXPECT_EQ(captured.gain, 150u);
  EXPECT_EQ(captured.dyeName, "A dye");
  EXPECT_FALSE(live_.SelectPendingChannel());
  EXPECT_EQ(live_.PendingColour(), kNoPendingColour);

  // A second channel: the captured one stays, the new one follows the next frame.
  EXPECT_TRUE(live_.SetPendingDye(kCyan, "", false));
  const std::vector<std::uint8_t> second = Scene(40);
  Feed(second);
  Settle();
  for (std::int32_t y = 0; y < kH; ++y)
    for (std::int32_t x = 0; x < kW; ++x) {
      const std::uint8_t* a = &first[(static_cast<std::size_t>(y) * kW + x) * 3];
      const std::uint8_t* b = &second[(static_cast<std::size_t>(y) * kW + x) * 3];
      const std::array<int, 3> o = Out(live_, x, y);
      EXPECT_EQ(o[0], std::min(255, Scaled(a[2], kOrange, 0) + Scaled(b[2], kCyan, 0)));
      EXPECT_EQ(o[1], std::min(255, Scaled(a[1], kOrange, 8) + Scaled(b[1], kCyan, 8)));
      EXPECT_EQ(o[2], std::min(255, Scaled(a[0], kOrange, 16) + Scaled(b[0], kCyan, 16)));
    }
}

TEST_F(LiveCompositeTest, OnlyTheFirstPendingChannelShowsTheLiveFrame) {
  live_.SetPendingDye(0x0000FF, "", false);  // red, pending
  Feed(Scene(0));
  ASSERT_TRUE(live_.Capture(nullptr));
  live_.SetPendingDye(0x00FF00, "", false);  // green, pending
  live_.ResetToPending(0);
  // Three channels: red, green and blue, all waiting; only red follows the frame.
  live_.SetPendingDye(0x0000FF, "", false);
  {
    std::lock_guard lock(live_.Lock());
    live_.Composite().channels.resize(3, live_.Composite().channels[0]);
    live_.Composite().channels[1].colour = 0x00FF00;
    live_.Composite().channels[2].colour = 0xFF0000;
  }
  ASSERT_EQ(live_.SelectPendingChannel(), 0u);
  const std::vector<std::uint8_t> frame = Scene(5);
  Feed(frame);
  Settle();
  const std::uint8_t* s = &frame[(2 * kW + 4) * 3];
  EXPECT_EQ(Out(live_, 4, 2), (std::array<int, 3>{s[2], 0, 0}));

  // Red captured: green follows now.
  ASSERT_TRUE(live_.Capture(nullptr));
  ASSERT_EQ(live_.SelectPendingChannel(), 1u);
  EXPECT_EQ(live_.PendingColour(), 0x00FF00);
  Settle();
  EXPECT_EQ(Out(live_, 4, 2), (std::array<int, 3>{s[2], s[1], 0}));

  // Delete > Image on red makes it the pending channel again: it is first in the list.
  live_.DeleteImage(0);
  EXPECT_EQ(live_.SelectPendingChannel(), 0u);
  // ... but of a later captured channel only when nothing before it waits.
  ASSERT_TRUE(live_.Capture(nullptr));  // red again
  live_.SelectPendingChannel();
  ASSERT_TRUE(live_.Capture(nullptr));  // green
  live_.SelectPendingChannel();
  live_.DeleteImage(0);
  live_.DeleteImage(1);
  EXPECT_EQ(live_.SelectPendingChannel(), 0u);
  EXPECT_FALSE(live_.AnyCaptured());
  live_.DeleteItem(0);
  EXPECT_EQ(live_.SelectPendingChannel(), 0u);
  EXPECT_EQ(live_.PendingColour(), 0x00FF00);
  live_.DeleteAllItems();
  EXPECT_TRUE(live_.Composite().channels.empty());
  EXPECT_EQ(live_.PendingColour(), kNoPendingColour);
}

TEST_F(LiveCompositeTest, FramesAreTakenOnlyWhileAChannelWaitsAndOnlyOfTheComposite_sSize) {
  const std::vector<std::uint8_t> frame = Scene(3);
  // No pending channel: the live picture is neither taken nor tinted.
  EXPECT_EQ(Feed(frame), frame);
  EXPECT_EQ(live_.FramesTaken(), 0u);
  live_.SetPendingDye(0x00FF00, "", false);
  // Another size (the window changed its resolution) or depth: ignored, untinted.
  const std::vector<std::uint8_t> wide = Scene(3, kW + 1, kH);
  EXPECT_EQ(Feed(wide, kW + 1, kH), wide);
  std::vector<std::uint8_t> deep = frame;
  LiveComposite::FrameHook(&live_, deep.data(), kW, kH, 12);
  EXPECT_EQ(deep, frame);
  EXPECT_EQ(live_.FramesTaken(), 0u);
  // White pending colour: taken, shown unchanged.
  live_.SetPendingDye(0x00FF00, "", true);
  EXPECT_EQ(live_.PendingColour(), static_cast<std::int32_t>(kWhite));
  EXPECT_EQ(Feed(frame), frame);
  EXPECT_EQ(live_.FramesTaken(), 1u);
}

TEST_F(LiveCompositeTest, BestFitOfTheWholeIsMeasuredByTheWorkerOnThePlainMix) {
  live_.SetPendingDye(0xFFFFFF, "", false);
  const std::vector<std::uint8_t> frame = Scene(20);
  Feed(frame);
  {
    std::lock_guard lock(live_.Lock());
    live_.Composite().global = {80, 20, 50};  // not measured: the fit sees the plain mix
    live_.Composite().bestFitPending = true;
  }
  Settle();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return bestFits_.load() > 0; }));
  // The same frame mixed in a composite of its own, fitted by the rule.
  ColourComposite reference;
  reference.SetLiveSize(kW, kH);
  ASSERT_TRUE(reference.AllocateOutput());
  image::PackedDib dib = image::PackedDib::CopyOf(reference.output.data(), reference.output.size());
  for (std::int32_t y = 0; y < kH; ++y)
    std::memcpy(dib.Pixels() + dib.Stride() * static_cast<std::size_t>(kH - 1 - y), &frame[static_cast<std::size_t>(y) * kW * 3],
                kW * 3);
  const Levels expected = BestFitLevels(&dib);
  std::lock_guard lock(live_.Lock());
  EXPECT_FALSE(live_.Composite().bestFitPending);
  EXPECT_EQ(live_.Composite().global, expected);
  EXPECT_NE(live_.Composite().global, (Levels{80, 20, 50}));
}

// Recomputes that finish before the dialog handles a message are told to the main window
// once: the count is taken whole.
TEST_F(LiveCompositeTest, FinishedRecomputesAreTakenTogether) {
  live_.TakeFinished();
  for (int i = 0; i < 3; ++i) Settle();
  EXPECT_GE(live_.TakeFinished(), 3);
  EXPECT_EQ(live_.TakeFinished(), 0);
}

// A recompute that throws (here the dialog's notification) is told as kLiveFailed and the
// worker goes on with the next one; a failure notice that throws too ends nothing.
TEST(LiveCompositeFailure, ARecomputeThatThrowsIsToldAndTheNextOneRuns) {
  LiveComposite live;
  std::mutex mutex;
  std::vector<int> told;
  std::atomic<int> recomputes{0};
  ASSERT_TRUE(live.Start(kW, kH, [&](int what) {
    {
      std::lock_guard lock(mutex);
      told.push_back(what);
    }
    if (what == kLiveRecomputed) {
      const int n = ++recomputes;
      if (n == 1) throw std::runtime_error("cannot post");
      if (n == 2) throw std::bad_alloc();
    }
    if (what == kLiveOutOfMemory) throw std::runtime_error("cannot post either");
  }));
  for (int i = 1; i <= 3; ++i) {
    live.RequestRecompute();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return recomputes.load() >= i; }));
  }
  live.Stop();
  std::lock_guard lock(mutex);
  EXPECT_EQ(told, (std::vector<int>{kLiveRecomputed, kLiveFailed, kLiveRecomputed, kLiveOutOfMemory, kLiveRecomputed}));
}

TEST_F(LiveCompositeTest, AFilledListIsCutOrExtendedWithWaitingChannels) {
  live_.SetPendingDye(0x0000FF, "", false);
  Feed(Scene(1));
  ASSERT_TRUE(live_.Capture(nullptr));
  live_.SetPendingDye(0x00FF00, "", false);
  ASSERT_TRUE(live_.Capture(nullptr));
  live_.ResetToPending(3);
  ASSERT_EQ(live_.Composite().channels.size(), 3u);
  for (const CompositeChannel& c : live_.Composite().channels) {
    EXPECT_TRUE(c.pending && c.listed && c.visible);
    EXPECT_EQ(c.captured, nullptr);
    EXPECT_EQ(c.image, nullptr);
  }
  EXPECT_TRUE(live_.Composite().channels[2].levels.Neutral());
  live_.ResetToPending(1);
  EXPECT_EQ(live_.Composite().channels.size(), 1u);
}

TEST(LiveCompositeExposure, UsableSettings) {
  struct Case {
    bool autoExposure;
    std::uint32_t time, gain;
    bool usable;
  };
  const Case cases[] = {
      {true, 0, 0, true},       // made by Dye...: replays as automatic exposure
      {true, 5000, 100, false}, // captured with automatic exposure: keeps what it held
      {false, 5000, 100, true}, {false, 0, 100, false}, {false, 5000, 0, false},
  };
  for (const Case& c : cases) {
    CompositeChannel channel;
    channel.autoExposure = c.autoExposure;
    channel.exposureTime = c.time;
    channel.gain = c.gain;
    EXPECT_EQ(HasExposureSettings(channel), c.usable) << c.autoExposure << " " << c.time << " " << c.gain;
  }
}

// The engine's thread hands frames, the user-interface thread edits channels and levels
// and asks for recomputes, the worker mixes; then everything stops with frames in flight.
TEST_F(LiveCompositeTest, FramesEditsAndStopFromThreeThreads) {
  live_.SetPendingDye(0x00FFFF, "", false);
  std::atomic<bool> streaming{true};
  std::atomic<int> fed{0};
  std::thread engine([&] {
    for (int seed = 0; streaming.load(); ++seed) {
      std::vector<std::uint8_t> rows = Scene(seed & 63);
      LiveComposite::FrameHook(&live_, rows.data(), kW, kH, 8);
      ++fed;
    }
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return live_.FramesTaken() >= 5; }));
  for (int round = 0; round < 40; ++round) {
    if (round % 4 == 0) live_.Capture(nullptr);
    if (round % 4 == 1) live_.SetPendingDye(0xFF00FF, "", false);
    {
      std::lock_guard lock(live_.Lock());
      live_.Composite().globalOffsetX = round % 3 - 1;
      if (!live_.Composite().channels.empty()) live_.Composite().channels[0].levels.brightness = 30 + round;
      if (round % 10 == 0) live_.Composite().bestFitPending = true;
    }
    if (round % 7 == 0) live_.DeleteAllImages();
    live_.SelectPendingChannel();
    live_.RequestRecompute();
    live_.TakeFinished();
  }
  const int before = fed.load();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fed.load() > before + 3; }));
  live_.Stop();  // the hook may still be called: it takes nothing any more
  const std::uint64_t taken = live_.FramesTaken();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fed.load() > before + 10; }));
  streaming = false;
  engine.join();
  EXPECT_EQ(live_.FramesTaken(), taken);
  EXPECT_FALSE(live_.Started());
  EXPECT_TRUE(live_.Composite().channels.empty());
}

}  // namespace
}  // namespace lumavist::compose
