// The live stacker on synthetic frames: exact sums and means, the noise of an average,
// alignment of shifted planets and of shifted and rotated star fields, its statuses, and
// frames dropped while busy.
#include <gtest/gtest.h>

#include <algorithm>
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

#include <opencv2/core.hpp>

#include "livestack/stack_kernels.h"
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
constexpr double kStarSigma = 1.5;
// Gaussian stars on a dim background of w x h, turned by `degrees` about the frame's centre
// and then moved by (sx, sy).
Frame Stars(const std::vector<StarAt>& stars, double sx, double sy, double degrees = 0, int w = kW, int h = kH) {
  Frame f(w, h);
  const double c = std::cos(degrees * M_PI / 180), sn = std::sin(degrees * M_PI / 180);
  const double cx = w / 2.0, cy = h / 2.0;
  std::vector<std::array<double, 3>> placed;
  for (const StarAt& s : stars)
    placed.push_back({cx + c * (s.x - cx) - sn * (s.y - cy) + sx, cy + sn * (s.x - cx) + c * (s.y - cy) + sy, s.peak});
  std::vector<double> v(static_cast<std::size_t>(w) * h, 12.0);
  for (const auto& [px, py, peak] : placed)
    for (int y = std::max(0, static_cast<int>(py) - 8); y < std::min(h, static_cast<int>(py) + 9); ++y)
      for (int x = std::max(0, static_cast<int>(px) - 8); x < std::min(w, static_cast<int>(px) + 9); ++x) {
        const double dx = x - px, dy = y - py;
        v[static_cast<std::size_t>(y) * w + x] += peak * std::exp(-(dx * dx + dy * dy) / (2 * kStarSigma * kStarSigma));
      }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double at = v[static_cast<std::size_t>(y) * w + x];
      f.At(x, y, 0) = Clip(at * 0.8), f.At(x, y, 1) = Clip(at), f.At(x, y, 2) = Clip(at * 0.9);
    }
  return f;
}
std::vector<StarAt> Field(unsigned seed, int n, int w = kW, int h = kH) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> x(20, w - 20), y(20, h - 20), peak(80, 220);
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
TEST_F(LiveStack, PlanetFramesAreAlignedByTheCentreOfTheirDisc) {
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

// Camera-sized frames with a large planet.
TEST_F(LiveStack, LargePlanetFramesAreAligned) {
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

// The shape of a star at (x, y) of a frame given by its green level at each pixel: its
// peak and its width (the root mean square distance of the light above the background).
struct StarShape {
  double peak, width;
};
template <typename Level>
StarShape ShapeAt(int x, int y, Level level) {
  constexpr int kReach = 5;
  constexpr double kBackground = 12;
  double peak = 0, sum = 0, moment = 0;
  for (int dy = -kReach; dy <= kReach; ++dy)
    for (int dx = -kReach; dx <= kReach; ++dx) {
      const double v = std::max(0.0, level(x + dx, y + dy) - kBackground);
      peak = std::max(peak, v);
      sum += v;
      moment += v * (dx * dx + dy * dy);
    }
  return {peak, sum > 0 ? std::sqrt(moment / sum) : 0.0};
}

// Star fields turned by up to 2 degrees about the frame's centre and moved stack as sharp as
// frames that did not move; unaligned, the same frames smear.
TEST_F(LiveStack, TurnedAndMovedStarFieldsStackAsSharpAsStillOnes) {
  constexpr int kFieldW = 320, kFieldH = 256;
  const std::vector<StarAt> field = Field(8, 40, kFieldW, kFieldH);
  struct Move {
    double degrees, sx, sy;
  };
  const Move moves[] = {{0, 0, 0}, {2.0, 6, -4}, {-1.5, -5, 3}, {1.0, 3, 5}};
  const Frame still = Stars(field, 0, 0, 0, kFieldW, kFieldH);
  // The brightest stars, 30 pixels or more from the edges.
  std::vector<StarAt> measured;
  for (const StarAt& s : field)
    if (s.x > 30 && s.x < kFieldW - 30 && s.y > 30 && s.y < kFieldH - 30) measured.push_back(s);
  std::sort(measured.begin(), measured.end(), [](const StarAt& a, const StarAt& b) { return a.peak > b.peak; });
  measured.resize(6);
  for (const bool align : {true, false}) {
    SCOPED_TRACE(align);
    pixoran_livestack_delete(stack_);
    Make(kLiveStackAverage, kLiveStackDeepSky, align, 4);
    Event e{};
    for (const Move& m : moves) e = Feed(Stars(field, m.sx, m.sy, m.degrees, kFieldW, kFieldH));
    ASSERT_EQ(e.status, kLiveStackNormal);
    ASSERT_EQ(e.frames, 4);
    for (const StarAt& s : measured) {
      const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
      const StarShape want = ShapeAt(x, y, [&](int px, int py) { return double(still.At(px, py, 1)); });
      const StarShape got = ShapeAt(x, y, [&](int px, int py) { return double(Pixel(e, px, py)[1]); });
      if (align) {
        EXPECT_GT(got.peak, 0.85 * want.peak) << s.x << " " << s.y;
        EXPECT_LT(got.width, 1.15 * want.width) << s.x << " " << s.y;
      } else {
        EXPECT_LT(got.peak, 0.6 * want.peak) << s.x << " " << s.y;
      }
    }
    if (align) {
      EXPECT_LT(MeanDifference(e, still, 30), 1.0);
    }
  }
}

// The rotation and shift found from star lists alone, with some stars missing from each
// list and others only in one: every star of the frame is carried onto its own.
TEST(LiveStackKernels, StarMatchingFindsTheRotationAndShift) {
  using pixoran::livestack::Star;
  constexpr double kCx = 160, kCy = 128;
  const std::vector<StarAt> field = Field(5, 36, 320, 256);
  struct Case {
    double degrees, sx, sy;
  } cases[] = {{0, 0, 0}, {0, 8, -5}, {2, 5, -3}, {-3, -7, 4}, {10, 0, 0}, {45, 12, -9}, {180, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.degrees << " " << c.sx << " " << c.sy);
    const double cs = std::cos(c.degrees * M_PI / 180), sn = std::sin(c.degrees * M_PI / 180);
    std::vector<Star> reference, frame;
    std::vector<cv::Point2d> truth;  // the reference place of each frame star
    for (std::size_t i = 0; i < field.size(); ++i) {
      const StarAt& s = field[i];
      const cv::Point2f at(static_cast<float>(kCx + cs * (s.x - kCx) - sn * (s.y - kCy) + c.sx),
                           static_cast<float>(kCy + sn * (s.x - kCx) + cs * (s.y - kCy) + c.sy));
      if (i % 9 != 4) reference.push_back({{static_cast<float>(s.x), static_cast<float>(s.y)}, static_cast<float>(s.peak)});
      if (i % 7 != 2) frame.push_back({at, static_cast<float>(s.peak)}), truth.emplace_back(s.x, s.y);
    }
    const auto byFlux = [](const Star& a, const Star& b) { return a.flux > b.flux; };
    std::sort(reference.begin(), reference.end(), byFlux);
    const std::optional<cv::Matx23d> move = pixoran::livestack::MatchStars(reference, frame);
    ASSERT_TRUE(move);
    EXPECT_NEAR(std::atan2((*move)(1, 0), (*move)(0, 0)) * 180 / M_PI, c.degrees == 180 ? 180 : -c.degrees, 0.01);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const cv::Point2f p = frame[i].centre;
      const cv::Point2d back((*move)(0, 0) * p.x + (*move)(0, 1) * p.y + (*move)(0, 2),
                             (*move)(1, 0) * p.x + (*move)(1, 1) * p.y + (*move)(1, 2));
      EXPECT_LT(cv::norm(back - truth[i]), 0.01) << i;
    }
  }
}

// The centre of a planet's disc follows it by fractions of a pixel, on a dark sky and under noise.
TEST(LiveStackKernels, ThePlanetsCentreFollowsItsDiscWithinAFractionOfAPixel) {
  const auto centreOf = [](Frame f, double noise) {
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0, noise);
    if (noise > 0)
      for (auto& v : f.px) v = Clip(v + n(rng));
    const cv::Mat bgr(f.h, f.w, CV_8UC3, f.px.data());
    return pixoran::livestack::ObjectCentroid(bgr);
  };
  const std::array<std::array<double, 2>, 6> shifts{{{0, 0}, {0.5, 0}, {0, -0.25}, {3.3, -2.7}, {-11.75, 6.4}, {20.2, -15.9}}};
  for (const double noise : {0.0, 8.0}) {
    const std::optional<cv::Point2d> home = centreOf(Planet(96, 80), noise);
    ASSERT_TRUE(home);
    for (const auto& [dx, dy] : shifts) {
      SCOPED_TRACE(testing::Message() << noise << ": " << dx << " " << dy);
      const std::optional<cv::Point2d> at = centreOf(Planet(96 + dx, 80 + dy), noise);
      ASSERT_TRUE(at);
      EXPECT_NEAR(at->x - home->x, dx, 0.1);
      EXPECT_NEAR(at->y - home->y, dy, 0.1);
    }
  }
  EXPECT_FALSE(centreOf(Flat(40, 50, 60), 0));
}

// Planet frames moved by fractions of a pixel stack onto the first: the stack's disc is
// centred where the first frame's was.
TEST_F(LiveStack, PlanetFramesMovedByFractionsStackOntoTheFirst) {
  Make(kLiveStackAverage, kLiveStackPlanet, true, 3);
  Event e{};
  for (const auto& [dx, dy] : std::array<std::array<double, 2>, 3>{{{0, 0}, {2.5, -1.25}, {-3.75, 4.5}}})
    e = Feed(Planet(96 + dx, 80 + dy));
  ASSERT_EQ(e.frames, 3);
  const Frame first = Planet(96, 80);
  const auto centreOf = [](const std::uint8_t* px) {
    const cv::Mat bgr(kH, kW, CV_8UC3, const_cast<std::uint8_t*>(px));
    return *pixoran::livestack::ObjectCentroid(bgr);
  };
  EXPECT_LT(cv::norm(centreOf(e.frame.data()) - centreOf(first.px.data())), 0.1);
  EXPECT_LT(MeanDifference(e, first, 12), 1.5);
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
