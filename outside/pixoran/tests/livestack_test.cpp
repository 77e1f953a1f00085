// The live stacker on synthetic frames: exact sums and means, the noise of an average,
// alignment of shifted planets and star fields, its statuses, and frames dropped while busy.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "pixoran/livestack.h"
#include "pixoran/pixoran.h"

namespace {

using namespace std::chrono_literals;

constexpr int kW = 192, kH = 160;

// A top-down packed BGR frame.
struct Frame {
  Frame(int width = kW, int height = kH) : w(width), h(height), px(static_cast<std::size_t>(w) * h * 3) {}
  int w, h;
  std::vector<std::uint8_t> px;
  std::uint8_t& At(int x, int y, int c) { return px[(static_cast<std::size_t>(y) * w + x) * 3 + c]; }
  std::uint8_t At(int x, int y, int c) const { return px[(static_cast<std::size_t>(y) * w + x) * 3 + c]; }
};

Frame Flat(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  Frame f;
  for (std::size_t i = 0; i < f.px.size(); i += 3) f.px[i] = b, f.px[i + 1] = g, f.px[i + 2] = r;
  return f;
}

std::uint8_t Clip(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// A lit disc with bands (a planet) centred at (cx, cy), on black; its channels differ.
Frame Planet(double cx, double cy, int w = kW, int h = kH, double radius = 50) {
  Frame f(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy);
      const double lit = r < radius - 5 ? 1.0 : r < radius ? (radius - r) / 5 : 0.0;
      const double band = 0.6 + 0.4 * std::sin(dy / 4.0) + 0.1 * std::cos(dx / 7.0);
      f.At(x, y, 0) = Clip(120 * lit * band);
      f.At(x, y, 1) = Clip(170 * lit * band);
      f.At(x, y, 2) = Clip(220 * lit * band);
    }
  return f;
}

struct StarAt {
  double x, y, peak;
};
// Gaussian stars on a dim background, moved by (sx, sy).
Frame Stars(const std::vector<StarAt>& stars, double sx, double sy) {
  Frame f;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double v = 12;
      for (const StarAt& s : stars) {
        const double dx = x - (s.x + sx), dy = y - (s.y + sy);
        v += s.peak * std::exp(-(dx * dx + dy * dy) / (2 * 1.5 * 1.5));
      }
      f.At(x, y, 0) = Clip(v * 0.8), f.At(x, y, 1) = Clip(v), f.At(x, y, 2) = Clip(v * 0.9);
    }
  return f;
}
std::vector<StarAt> Field(unsigned seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> x(20, kW - 20), y(20, kH - 20), peak(80, 220);
  std::vector<StarAt> s;
  for (int i = 0; i < n; ++i) s.push_back({x(rng), y(rng), peak(rng)});
  return s;
}

struct Event {
  std::int32_t width, height, frames, status;
  std::vector<std::uint8_t> frame;
};

// Collects the callbacks; a gate can hold the stacker's thread inside one.
class Collector {
 public:
  static void Callback(void* ctx, std::int32_t w, std::int32_t h, std::int32_t frames, std::int32_t status,
                       const std::uint8_t* stacked) {
    auto* self = static_cast<Collector*>(ctx);
    std::unique_lock lock(self->mutex_);
    Event e{w, h, frames, status, {}};
    if (stacked) e.frame.assign(stacked, stacked + static_cast<std::size_t>(w) * h * 3);
    self->events_.push_back(std::move(e));
    self->changed_.notify_all();
    self->changed_.wait(lock, [self] { return !self->held_; });
  }
  bool WaitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return events_.size() >= n; });
  }
  void Hold(bool on) {
    std::lock_guard lock(mutex_);
    held_ = on;
    changed_.notify_all();
  }
  Event Last() {
    std::lock_guard lock(mutex_);
    return events_.back();
  }
  std::size_t Size() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  bool held_ = false;
};

class LiveStack : public ::testing::Test {
 protected:
  void Make(std::int32_t mode, std::int32_t type, bool align, int frames) {
    stack_ = pixoran_livestack_new(mode, type, &Collector::Callback, &collector_);
    ASSERT_NE(stack_, nullptr);
    ASSERT_EQ(pixoran_livestack_setalign(stack_, align ? 1 : 0), kQuexOk);
    ASSERT_EQ(pixoran_livestack_setnum(stack_, frames), kQuexOk);
    ASSERT_EQ(pixoran_livestack_start(stack_), kQuexOk);
  }
  void TearDown() override {
    collector_.Hold(false);
    pixoran_livestack_delete(stack_);
  }
  // Adds a frame and waits for its callback.
  Event Feed(const Frame& f) {
    const std::size_t before = collector_.Size();
    EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), f.w, f.h), 0);
    EXPECT_TRUE(collector_.WaitFor(before + 1));
    return collector_.Last();
  }
  PixoranLiveStackCounts Counts() const {
    PixoranLiveStackCounts c{};
    EXPECT_EQ(pixoran_livestack_counts(stack_, &c), kQuexOk);
    return c;
  }

  Collector collector_;
  PixoranLiveStack* stack_ = nullptr;
};

// Pixel (x, y) of an event's frame.
std::array<int, 3> Pixel(const Event& e, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * e.width + x) * 3;
  return {e.frame[i], e.frame[i + 1], e.frame[i + 2]};
}

// Mean absolute difference over the frame less a margin, all channels.
double MeanDifference(const Event& e, const Frame& f, int margin) {
  double sum = 0, n = 0;
  for (int y = margin; y < f.h - margin; ++y)
    for (int x = margin; x < f.w - margin; ++x)
      for (int c = 0; c < 3; ++c) {
        sum += std::abs(static_cast<int>(e.frame[(static_cast<std::size_t>(y) * f.w + x) * 3 + c]) - f.At(x, y, c));
        ++n;
      }
  return sum / n;
}

TEST_F(LiveStack, AdditiveSumsTheLastFramesClippedAt255) {
  Make(kLiveStackAdditive, kLiveStackPlanet, false, 3);
  const Frame f = Flat(100, 60, 20);
  struct Step {
    int frames;
    std::array<int, 3> bgr;
  } steps[] = {{1, {100, 60, 20}}, {2, {200, 120, 40}}, {3, {255, 180, 60}}, {3, {255, 180, 60}}};
  for (const Step& s : steps) {
    const Event e = Feed(f);
    EXPECT_EQ(e.status, kLiveStackNormal);
    EXPECT_EQ(e.width, kW);
    EXPECT_EQ(e.height, kH);
    EXPECT_EQ(e.frames, s.frames);
    EXPECT_EQ(Pixel(e, 0, 0), s.bgr);
    EXPECT_EQ(Pixel(e, kW - 1, kH - 1), s.bgr);
  }
  // Fewer frames while running: the oldest leave the sum.
  ASSERT_EQ(pixoran_livestack_setnum(stack_, 1), kQuexOk);
  const Event one = Feed(Flat(7, 8, 9));
  EXPECT_EQ(one.frames, 1);
  EXPECT_EQ(Pixel(one, 5, 5), (std::array<int, 3>{7, 8, 9}));
  EXPECT_EQ(Counts().stacked, 5);
  EXPECT_EQ(Counts().added, 5);
}

TEST_F(LiveStack, AverageIsTheRoundedMeanOfTheLastFrames) {
  Make(kLiveStackAverage, kLiveStackPlanet, false, 2);
  // (10 + 13) / 2 = 11.5 rounds to the even 12; then (13 + 40) / 2 = 26.5 to 26.
  EXPECT_EQ(Pixel(Feed(Flat(10, 100, 200)), 3, 3), (std::array<int, 3>{10, 100, 200}));
  EXPECT_EQ(Pixel(Feed(Flat(13, 101, 203)), 3, 3), (std::array<int, 3>{12, 100, 202}));
  EXPECT_EQ(Pixel(Feed(Flat(40, 110, 0)), 3, 3), (std::array<int, 3>{26, 106, 102}));
}

// The standard deviation of the average of 16 frames with independent noise is a quarter
// of one frame's, within 10 %.
TEST_F(LiveStack, AveragingSixteenNoisyFramesCutsTheNoiseFourfold) {
  constexpr int kN = 16;
  Make(kLiveStackAverage, kLiveStackPlanet, false, kN);
  const std::array<double, 3> truth{90, 128, 160};
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 16);
  auto deviation = [&](const std::vector<std::uint8_t>& px) {
    double sum = 0;
    for (std::size_t i = 0; i < px.size(); ++i) sum += std::pow(px[i] - truth[i % 3], 2);
    return std::sqrt(sum / static_cast<double>(px.size()));
  };
  double single = 0;
  Event e{};
  for (int k = 0; k < kN; ++k) {
    Frame f;
    for (std::size_t i = 0; i < f.px.size(); ++i) f.px[i] = Clip(truth[i % 3] + noise(rng));
    single += deviation(f.px) / kN;
    e = Feed(f);
  }
  EXPECT_EQ(e.frames, kN);
  const double stacked = deviation(e.frame);
  EXPECT_NEAR(stacked, single / 4, single / 4 * 0.10) << single << " " << stacked;
}

// Planet frames moved by whole pixels stack onto the first one; unaligned they smear.
TEST_F(LiveStack, PlanetFramesAreAlignedByCrossCorrelation) {
  const std::array<std::array<int, 2>, 4> shifts{{{0, 0}, {6, -4}, {-7, 5}, {3, 9}}};
  for (const bool align : {true, false}) {
    SCOPED_TRACE(align);
    pixoran_livestack_delete(stack_);
    Make(kLiveStackAverage, kLiveStackPlanet, align, 4);
    Event e{};
    for (const auto& s : shifts) e = Feed(Planet(96 + s[0], 80 + s[1]));
    ASSERT_EQ(e.frames, 4);
    const double difference = MeanDifference(e, Planet(96, 80), 12);
    if (align) EXPECT_LT(difference, 1.5);
    else EXPECT_GT(difference, 6.0);
  }
}

// A camera-sized frame is correlated at a quarter of its size; the shift found there,
// scaled back, still lines the frames up.
TEST_F(LiveStack, LargePlanetFramesAreAlignedFromTheirReducedCopies) {
  constexpr int kBigW = 1280, kBigH = 1024;
  Make(kLiveStackAverage, kLiveStackPlanet, true, 3);
  const std::array<std::array<int, 2>, 3> shifts{{{0, 0}, {13, -9}, {-21, 17}}};
  Event e{};
  for (const auto& s : shifts) e = Feed(Planet(640 + s[0], 512 + s[1], kBigW, kBigH, 300));
  ASSERT_EQ(e.frames, 3);
  EXPECT_LT(MeanDifference(e, Planet(640, 512, kBigW, kBigH, 300), 40), 1.5);
}

// Colour bars (edges in one direction only) under heavy noise, not moving: aligned, every
// frame stays where it was, so each bar keeps its colour and the noise falls.
TEST_F(LiveStack, NoisyFramesOfAStillSceneWithFewEdgesStayPut) {
  constexpr int kBigW = 1280, kBigH = 1024, kN = 8;
  const std::array<std::array<double, 3>, 4> bars{{{200, 200, 200}, {30, 200, 200}, {200, 200, 30}, {30, 200, 30}}};
  Frame truth(kBigW, kBigH);
  for (int y = 0; y < kBigH; ++y)
    for (int x = 0; x < kBigW; ++x)
      for (int c = 0; c < 3; ++c) truth.At(x, y, c) = Clip(0.5 * bars[static_cast<std::size_t>(x * 4 / kBigW)][c]);
  Make(kLiveStackAverage, kLiveStackPlanet, true, kN);
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0, 12);
  Event e{};
  for (int k = 0; k < kN; ++k) {
    Frame f = truth;
    for (auto& v : f.px) v = Clip(v + noise(rng));
    e = Feed(f);
  }
  ASSERT_EQ(e.frames, kN);
  // Inside each bar, away from its edges.
  for (int bar = 0; bar < 4; ++bar) {
    const int x0 = bar * kBigW / 4 + 40, x1 = (bar + 1) * kBigW / 4 - 40;
    for (int c = 0; c < 3; ++c) {
      double sum = 0, n = 0;
      for (int y = 40; y < kBigH - 40; y += 7)
        for (int x = x0; x < x1; x += 5) sum += Pixel(e, x, y)[static_cast<std::size_t>(c)], ++n;
      EXPECT_NEAR(sum / n, truth.At(x0, 40, c), 1.0) << bar << " " << c;
    }
  }
}

TEST_F(LiveStack, StarFieldsAreAlignedOnTheirStars) {
  const std::vector<StarAt> field = Field(3, 25);
  Make(kLiveStackAverage, kLiveStackDeepSky, true, 3);
  Feed(Stars(field, 0, 0));
  Feed(Stars(field, 8.0, -5.0));
  const Event e = Feed(Stars(field, -6.0, 7.0));
  ASSERT_EQ(e.status, kLiveStackNormal);
  ASSERT_EQ(e.frames, 3);
  EXPECT_LT(MeanDifference(e, Stars(field, 0, 0), 12), 1.0);
  // The brightest star is where it was in the first frame, at nearly its full height.
  const StarAt* bright = &field[0];
  for (const StarAt& s : field) if (s.peak > bright->peak) bright = &s;
  const int x = static_cast<int>(std::lround(bright->x)), y = static_cast<int>(std::lround(bright->y));
  EXPECT_GT(Pixel(e, x, y)[1], Stars(field, 0, 0).At(x, y, 1) - 8);
}

// Each status with its cause; the stack goes on after it.
TEST_F(LiveStack, FramesThatCannotBeAlignedReportTheirStatusWithoutAFrame) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::vector<Frame> frames;
    std::int32_t status;
  } cases[] = {
      {"blank planet frame", kLiveStackPlanet, {Planet(96, 80), Flat(30, 30, 30)}, kLiveStackUnusable},
      {"no stars", kLiveStackDeepSky, {Flat(12, 14, 13)}, kLiveStackNoStars},
      {"two stars too few", kLiveStackDeepSky, {Stars({{40, 40, 200}, {100, 60, 200}}, 0, 0)}, kLiveStackNoStars},
      {"another field", kLiveStackDeepSky, {Stars(Field(3, 25), 0, 0), Stars(Field(11, 25), 0, 0)},
       kLiveStackNoMatches},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pixoran_livestack_delete(stack_);
    Make(kLiveStackAverage, c.type, true, 5);
    Event e{};
    for (const Frame& f : c.frames) e = Feed(f);
    EXPECT_EQ(e.status, c.status);
    EXPECT_TRUE(e.frame.empty());
    EXPECT_EQ(e.frames, static_cast<std::int32_t>(c.frames.size()) - 1);
    EXPECT_EQ(Counts().failed, 1);
    EXPECT_EQ(Counts().stacked, static_cast<std::int64_t>(c.frames.size()) - 1);
    // The same frame without alignment stacks.
    ASSERT_EQ(pixoran_livestack_setalign(stack_, 0), kQuexOk);
    EXPECT_EQ(Feed(c.frames.back()).status, kLiveStackNormal);
  }
}

// While the stacker's thread is busy one frame waits; the next is dropped and counted.
TEST_F(LiveStack, FramesAddedWhileOneWaitsAreDroppedAndCounted) {
  Make(kLiveStackAdditive, kLiveStackPlanet, false, 5);
  const Frame f = Flat(1, 2, 3);
  collector_.Hold(true);
  ASSERT_EQ(pixoran_livestack_add(stack_, f.px.data(), kW, kH), 0);
  ASSERT_TRUE(collector_.WaitFor(1));  // the thread now sits in the callback
  EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), kW, kH), 0);
  EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), kW, kH), 1);
  EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), kW, kH), 1);
  const PixoranLiveStackCounts c = Counts();
  EXPECT_EQ(c.added, 2);
  EXPECT_EQ(c.dropped, 2);
  collector_.Hold(false);
  ASSERT_TRUE(collector_.WaitFor(2));
  EXPECT_EQ(collector_.Last().frames, 2);
  ASSERT_EQ(pixoran_livestack_stop(stack_), kQuexOk);
  // Stopped: nothing is taken and no callback comes; a start begins afresh.
  EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), kW, kH), kQuexFail);
  EXPECT_EQ(collector_.Size(), 2u);
  ASSERT_EQ(pixoran_livestack_start(stack_), kQuexOk);
  EXPECT_EQ(Counts().added, 0);
  EXPECT_EQ(Counts().dropped, 0);
  EXPECT_EQ(Feed(f).frames, 1);
}

TEST_F(LiveStack, ArgumentsOutsideTheirRangesAreRefused) {
  auto cb = &Collector::Callback;
  EXPECT_EQ(pixoran_livestack_new(0, kLiveStackPlanet, cb, nullptr), nullptr);
  EXPECT_EQ(pixoran_livestack_new(kLiveStackAverage, 3, cb, nullptr), nullptr);
  EXPECT_EQ(pixoran_livestack_new(kLiveStackAverage, kLiveStackPlanet, nullptr, nullptr), nullptr);
  Make(kLiveStackAdditive, kLiveStackPlanet, false, 2);
  EXPECT_EQ(pixoran_livestack_start(stack_), kQuexFail);
  for (int n : {0, 100, -1}) EXPECT_EQ(pixoran_livestack_setnum(stack_, n), kQuexInvalidArg) << n;
  const Frame f = Flat(100, 100, 100);
  EXPECT_EQ(pixoran_livestack_add(stack_, nullptr, kW, kH), kQuexInvalidArg);
  EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), 0, kH), kQuexInvalidArg);
  EXPECT_EQ(pixoran_livestack_add(stack_, f.px.data(), kW, 20000), kQuexInvalidArg);
  // The refused numbers kept two frames.
  EXPECT_EQ(pixoran_livestack_getnum(stack_), 2);
  EXPECT_EQ(pixoran_livestack_getnum(nullptr), kQuexInvalidArg);
  Feed(f);
  Feed(f);
  EXPECT_EQ(Feed(f).frames, 2);
  EXPECT_EQ(pixoran_livestack_counts(stack_, nullptr), kQuexInvalidArg);
  EXPECT_EQ(pixoran_livestack_setalign(nullptr, 1), kQuexInvalidArg);
  pixoran_livestack_delete(nullptr);
}

// A frame of another size starts the stack afresh.
TEST_F(LiveStack, AFrameOfAnotherSizeStartsAfresh) {
  Make(kLiveStackAdditive, kLiveStackPlanet, false, 5);
  Feed(Flat(10, 10, 10));
  Feed(Flat(10, 10, 10));
  std::vector<std::uint8_t> small(8 * 4 * 3, 50);
  const std::size_t before = collector_.Size();
  ASSERT_EQ(pixoran_livestack_add(stack_, small.data(), 8, 4), 0);
  ASSERT_TRUE(collector_.WaitFor(before + 1));
  const Event e = collector_.Last();
  EXPECT_EQ(e.width, 8);
  EXPECT_EQ(e.height, 4);
  EXPECT_EQ(e.frames, 1);
  EXPECT_EQ(Pixel(e, 7, 3), (std::array<int, 3>{50, 50, 50}));
}

// A capture thread adding as fast as it can while the settings change and the stacker
// stops: every frame is either taken or dropped, and none is reported after the stop.
TEST_F(LiveStack, ConcurrentAddsSettingsAndStop) {
  Make(kLiveStackAverage, kLiveStackPlanet, true, 4);
  const Frame f = Planet(96, 80);
  std::atomic<bool> quit{false};
  std::atomic<std::int64_t> taken{0}, dropped{0};
  std::thread producer([&] {
    while (!quit.load()) {
      const std::int32_t r = pixoran_livestack_add(stack_, f.px.data(), kW, kH);
      if (r == 0) taken.fetch_add(1);
      else if (r == 1) dropped.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    pixoran_livestack_setnum(stack_, 1 + i % 99);
    pixoran_livestack_setalign(stack_, i % 3 == 0 ? 0 : 1);
    PixoranLiveStackCounts c{};
    pixoran_livestack_counts(stack_, &c);
    std::this_thread::yield();
  }
  ASSERT_TRUE(collector_.WaitFor(3));
  ASSERT_EQ(pixoran_livestack_stop(stack_), kQuexOk);
  const std::size_t reported = collector_.Size();
  quit = true;
  producer.join();
  EXPECT_EQ(collector_.Size(), reported);
  const PixoranLiveStackCounts c = Counts();
  EXPECT_EQ(c.added, taken.load());
  EXPECT_EQ(c.dropped, dropped.load());
  EXPECT_LE(static_cast<std::int64_t>(reported), c.added);
}

}  // namespace
