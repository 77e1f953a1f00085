// The focus-stacking engine on a synthetic focus series: a textured scene in steps of depth,
// each frame blurred by its distance from the step's depth. The fused picture is measured
// against the all-in-focus scene, the depth map against the steps, registration against
// known shifts; the job protocol (one final call, cancel, a post while busy, refusals).
#include <gtest/gtest.h>

#include <stdexcept>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "compose/edf_engine.h"
#include "compose/edf_equalise.h"
#include "compose/edf_finish.h"
#include "compose/edf_fusion.h"
#include "compose/edf_matched.h"
#include "compose/edf_registration.h"
#include "edf_series.h"
#include "testsupport/wait.h"

namespace lumavist::compose {
namespace {

// A fusion job on a machine busy with other work can take many times its usual second.
constexpr std::chrono::seconds kJobLimit{90};

using edf::Method;
using edf::Registration;
using edf_test::kBand;
using edf_test::MakeSeries;
using edf_test::Series;
using edf_test::Sharpness;
using edf_test::ToDib;

// What a job reported, in order.
struct Recorder {
  std::mutex mutex;
  std::vector<std::int32_t> codes;
  std::vector<std::uintptr_t> taken;
  int finals = 0;
  std::int32_t final = 1;
  std::uintptr_t finalFirst = 0;
  std::function<void*()> resultBlock;  // the answer to code 1000
  std::function<void(std::int32_t)> onCode;

  EdfCallback Callback() {
    return [this](void* first, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t code) -> void* {
      if (onCode) onCode(code);
      if (code == edf_code::kResultBlock) return resultBlock ? resultBlock() : nullptr;
      std::lock_guard lock(mutex);
      codes.push_back(code);
      if (code == edf_code::kImageTaken) taken.push_back(reinterpret_cast<std::uintptr_t>(first));
      if (code < 0 || (code == edf_code::kDone && first != nullptr)) {
        ++finals;
        final = code;
        finalFirst = reinterpret_cast<std::uintptr_t>(first);
      }
      return nullptr;
    };
  }
  bool Ended() {
    std::lock_guard lock(mutex);
    return finals > 0;
  }
};

// Runs one job to its end; the fused image (empty unless it ended with code 0).
struct Outcome {
  std::int32_t code = 1;
  int finals = 0;
  cv::Mat image;
  std::vector<std::int32_t> codes;
};

Outcome Fuse(const std::vector<cv::Mat>& frames, std::int32_t mode, const edf::Params& params) {
  std::vector<std::vector<std::uint8_t>> dibs;
  std::vector<std::uint8_t> out;
  EdfImagesJob job = edf_test::ImagesJob(frames, dibs, out, mode, params);
  Recorder rec;
  job.callback = rec.Callback();
  EdfEngine engine;
  engine.Start();
  EXPECT_TRUE(engine.PostImages(std::move(job)));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return rec.Ended(); }, kJobLimit));
  engine.Stop();
  Outcome o;
  o.code = rec.final;
  o.finals = rec.finals;
  o.codes = rec.codes;
  if (o.code == 0) o.image = edf::FromDib24(out.data(), frames.front().cols, frames.front().rows);
  return o;
}

TEST(EdfEngine, FusedSeriesIsAsSharpAsTheSceneInFocus) {
  const Series s = MakeSeries(6, 160, 1.5);
  const double truth = Sharpness(s.sharp);
  // The sharpest single frame is far from the scene: the fusion has something to do.
  double bestFrame = 0;
  for (const cv::Mat& f : s.frames) bestFrame = std::max(bestFrame, Sharpness(f));
  ASSERT_LT(bestFrame, 0.5 * truth);
  // The weighted mean lets the blurred frames in a little: softer, by design, than selection.
  struct Case {
    Method method;
    edf::Params params;
    double lowest;
  };
  for (const Case c : {Case{Method::Select, edf::kPyramidDefaults, 0.95},
                       Case{Method::Weighted, edf::kPyramidDefaults, 0.8},
                       Case{Method::DepthMap, edf::kDepthMapDefaults, 0.95}}) {
    SCOPED_TRACE(static_cast<int>(c.method));
    const Outcome o = Fuse(s.frames, edf::ModeWord(c.method, Registration::None), c.params);
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.finals, 1);
    const double ratio = Sharpness(o.image) / truth;
    EXPECT_GE(ratio, c.lowest);
    EXPECT_LE(ratio, 1.05);
    // Colour is kept too, not only detail.
    cv::Mat diff;
    cv::absdiff(o.image, s.sharp, diff);
    EXPECT_LT(cv::mean(diff)[0], 6.0);
  }
}

// The pyramid methods' fine-detail gain (the second parameter) reaches the fused picture:
// above 100 % its fine detail is stronger than at 100 %, below it weaker.
TEST(EdfEngine, FineDetailGainSharpensOrSoftensThePyramidFusion) {
  const Series s = MakeSeries(6, 160, 1.5);
  for (const Method m : {Method::Select, Method::Weighted}) {
    SCOPED_TRACE(static_cast<int>(m));
    const Outcome neutral = Fuse(s.frames, edf::ModeWord(m, Registration::None), edf::kPyramidDefaults);
    ASSERT_EQ(neutral.code, 0);
    const double base = Sharpness(neutral.image);
    const struct {
      std::int32_t gain;
      double lowest, highest;  // sharpness over the neutral fusion's
    } cases[] = {{200, 1.3, 4.0}, {50, 0.1, 0.8}};
    for (const auto& c : cases) {
      edf::Params params = edf::kPyramidDefaults;
      params[1] = c.gain;
      const Outcome o = Fuse(s.frames, edf::ModeWord(m, Registration::None), params);
      ASSERT_EQ(o.code, 0);
      const double ratio = Sharpness(o.image) / base;
      EXPECT_GE(ratio, c.lowest) << "fine-detail gain " << c.gain;
      EXPECT_LE(ratio, c.highest) << "fine-detail gain " << c.gain;
    }
  }
}

TEST(EdfEngine, DepthMapNamesTheFrameInFocus) {
  const Series s = MakeSeries(6, 160, 1.5);
  edf::DepthMapFusion fusion(s.sharp.cols, s.sharp.rows, s.frames.size());
  for (const cv::Mat& f : s.frames) fusion.Add(f);
  const edf::DepthMap map = fusion.BuildMap(edf::kDepthMapDefaults);
  int textured = 0, right = 0;
  for (int y = 0; y < map.depth.rows; ++y)
    for (int x = 0; x < map.depth.cols; ++x) {
      if (s.textured.at<std::uint8_t>(y, x) == 0) continue;
      ++textured;
      if (std::abs(map.depth.at<float>(y, x) - static_cast<float>(s.trueDepth.at<std::int32_t>(y, x))) < 0.5f) ++right;
    }
  EXPECT_GE(right, textured * 95 / 100) << right << " of " << textured;
  // The flat patch has no focus: it is filled from its band, not left at frame 0.
  const float inPatch = map.depth.at<float>(160 / 3 + 20, kBand + 40);
  EXPECT_EQ(map.known.at<std::uint8_t>(160 / 3 + 20, kBand + 40), 0);
  EXPECT_NEAR(inPatch, 1.0f, 0.5f);
}

TEST(EdfRegistration, RecoversKnownShifts) {
  const std::vector<cv::Point2d> moves{{3.3, -2.7}, {0.0, 0.0}, {-4.6, 1.2}, {7.25, 5.5}, {-1.4, -6.1}};
  const Series s = MakeSeries(5, 192, 0.8, moves);
  std::vector<std::vector<std::uint8_t>> dibs;
  std::vector<const std::uint8_t*> pixels;
  for (const cv::Mat& f : s.frames) dibs.push_back(ToDib(f));
  for (const auto& d : dibs) pixels.push_back(d.data());
  const edf::MemoryFrames frames(pixels, s.sharp.cols, s.sharp.rows);
  const edf::Transforms shifts = edf::RegisterFrames(frames, {}, nullptr);
  ASSERT_EQ(shifts.size(), moves.size());
  for (std::size_t k = 0; k < moves.size(); ++k) {
    SCOPED_TRACE(k);
    const cv::Point2d expected = moves.back() - moves[k];
    EXPECT_NEAR(shifts[k](0, 2), expected.x, 0.5);
    EXPECT_NEAR(shifts[k](1, 2), expected.y, 0.5);
  }
}

// The frames of a made series as the engine reads them.
struct SeriesFrames {
  std::vector<std::vector<std::uint8_t>> dibs;
  std::vector<const std::uint8_t*> pixels;
  std::optional<edf::MemoryFrames> frames;
  explicit SeriesFrames(const Series& s) {
    for (const cv::Mat& f : s.frames) dibs.push_back(ToDib(f));
    for (const auto& d : dibs) pixels.push_back(d.data());
    frames.emplace(pixels, s.sharp.cols, s.sharp.rows);
  }
};

cv::Matx33d Full(const cv::Matx23d& m) { return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1}; }

// The largest distance between where two maps take the frame's corners.
double CornerError(const cv::Matx23d& a, const cv::Matx23d& b, cv::Size size) {
  double worst = 0;
  for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(size.width - 1, 0), cv::Point2d(0, size.height - 1),
                              cv::Point2d(size.width - 1, size.height - 1)}) {
    const cv::Point2d pa(a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2), a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2));
    const cv::Point2d pb(b(0, 0) * p.x + b(0, 1) * p.y + b(0, 2), b(1, 0) * p.x + b(1, 1) * p.y + b(1, 2));
    worst = std::max(worst, cv::norm(pa - pb));
  }
  return worst;
}

constexpr double kDegree = CV_PI / 180.0;

TEST(EdfRegistration, RecoversShiftMagnificationAndRotationAtTheCorners) {
  struct Move {
    double scale, degrees, dx, dy;
  };
  struct Case {
    const char* name;
    Registration mode;
    std::int32_t limit;  // tenths of a degree
    std::vector<Move> moves;
  };
  const Case cases[] = {
      {"magnification", Registration::ShiftScale, 0,
       {{1.0, 0, 0, 0}, {1.02, 0, 0, 0}, {1.0, 0, 0, 0}, {0.98, 0, 0, 0}, {1.02, 0, 0, 0}}},
      {"shift and magnification", Registration::ShiftScale, 0,
       {{1.0, 0, 0, 0}, {1.02, 0, 2.5, -1.2}, {0.99, 0, -3.1, 0.8}, {1.03, 0, 1.7, 2.2}, {1.01, 0, 0.4, -2.9}}},
      {"rotation", Registration::ShiftScaleRotation, 30,
       {{1.0, 0, 0, 0}, {1.0, 1.5, 0, 0}, {1.0, -1.0, 0, 0}, {1.0, 0.5, 0, 0}, {1.0, 2.0, 0, 0}}},
      {"all three", Registration::ShiftScaleRotation, 30,
       {{1.0, 0, 0, 0},
        {1.02, 1.5, 2.5, -1.2},
        {1.0, -1.0, -3.1, 0.8},
        {0.985, 0.5, 1.7, 2.2},
        {1.01, 2.0, 0.4, -2.9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Size size(kBand * 5, 192);
    std::vector<cv::Matx23d> moves;
    for (const Move& m : c.moves) moves.push_back(edf::ToMatrix({m.scale, m.degrees * kDegree, {m.dx, m.dy}}, size));
    const Series s = MakeSeries(5, size.height, 0.8, moves);
    const SeriesFrames frames(s);
    edf::Params params = edf::kPyramidDefaults;
    params[5] = c.limit;
    const edf::Transforms found = edf::RegisterFrames(*frames.frames, edf::LimitsOf(c.mode, params), nullptr);
    ASSERT_EQ(found.size(), moves.size());
    for (std::size_t o = 0; o < moves.size(); ++o) {
      SCOPED_TRACE(o);
      // Frame o's points go back to the scene, then into the last frame.
      const cv::Matx33d e = Full(moves.back()) * Full(moves[o]).inv();
      EXPECT_LT(CornerError(found[o], cv::Matx23d(e(0, 0), e(0, 1), e(0, 2), e(1, 0), e(1, 1), e(1, 2)), size), 0.5);
    }
  }
}

TEST(EdfRegistration, LargeFramesAreMatchedOnAReducedCopyToWithinHalfAPixel) {
  // 1,600 x 1,200: the fit runs at 1,024 x 768 and its shift is scaled back up.
  const cv::Size size(1600, 1200);
  cv::Mat noise(size, CV_8UC3), scene;
  cv::RNG(17).fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(noise, scene, cv::Size(0, 0), 1.5);
  const cv::Matx23d truth = edf::ToMatrix({1.02, 1.5 * kDegree, {7.3, -4.1}}, size);
  cv::Mat moved;
  cv::warpAffine(scene, moved, truth, size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  const std::optional<edf::Match> m =
      edf::EstimateSimilarity(edf::GreyLevel(scene), edf::GreyLevel(moved), {true, 3.0 * kDegree});
  ASSERT_TRUE(m.has_value());
  EXPECT_LT(CornerError(edf::ToMatrix(m->motion, size), truth, size), 0.5);
  // The registration pass reduces the colour frames before it takes their grey levels.
  const std::vector<std::uint8_t> first = ToDib(scene), second = ToDib(moved);
  const edf::MemoryFrames frames({first.data(), second.data()}, size.width, size.height);
  const edf::Transforms found = edf::RegisterFrames(frames, {true, 3.0 * kDegree}, nullptr);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_LT(CornerError(found[0], truth, size), 0.5);
  EXPECT_TRUE(edf::NearIdentity(found[1], size));
}

TEST(EdfRegistration, EdgeCases) {
  const cv::Size size(kBand * 3, 160);
  // Identical frames: every map is the identity and no frame is resampled.
  {
    const Series s = MakeSeries(3, size.height, 0.0);
    const SeriesFrames frames(s);
    edf::Params params = edf::kPyramidDefaults;
    params[5] = 30;
    for (const Registration mode : {Registration::ShiftScale, Registration::ShiftScaleRotation}) {
      const edf::Transforms found = edf::RegisterFrames(*frames.frames, edf::LimitsOf(mode, params), nullptr);
      ASSERT_EQ(found.size(), 3u);
      for (const cv::Matx23d& m : found) EXPECT_TRUE(edf::NearIdentity(m, size)) << cv::Mat(m);
      cv::Mat read;
      ASSERT_TRUE(edf::ReadAligned(*frames.frames, found, 0, read));
      EXPECT_EQ(cv::norm(read, s.frames[0], cv::NORM_INF), 0);
    }
  }
  // Turned frames with a rotation limit of 0, or with shift and magnification only: no turn
  // is estimated, so every map keeps its axes.
  std::vector<cv::Matx23d> moves;
  for (const double degrees : {0.0, 1.5, -1.0}) moves.push_back(edf::ToMatrix({1.0, degrees * kDegree, {0, 0}}, size));
  const Series turned = MakeSeries(3, size.height, 0.8, moves);
  const SeriesFrames frames(turned);
  edf::Params noTurn = edf::kPyramidDefaults;
  noTurn[5] = 0;
  for (const auto& limits : {edf::LimitsOf(Registration::ShiftScaleRotation, noTurn),
                             edf::LimitsOf(Registration::ShiftScale, edf::kPyramidDefaults)}) {
    const edf::Transforms found = edf::RegisterFrames(*frames.frames, limits, nullptr);
    ASSERT_EQ(found.size(), 3u);
    for (const cv::Matx23d& m : found) {
      EXPECT_EQ(m(0, 1), 0.0);
      EXPECT_EQ(m(1, 0), 0.0);
    }
  }
  // Steps chained onto a middle frame: before it forward, after it backward; with `strict`, a
  // frame behind an unmatched pair has no map.
  edf::Steps steps;
  steps.onto = {cv::Matx33d::eye(), cv::Matx33d(1, 0, 2, 0, 1, 0, 0, 0, 1), cv::Matx33d(1, 0, 0, 0, 1, 3, 0, 0, 1),
                cv::Matx33d(1, 0, 5, 0, 1, 5, 0, 0, 1)};
  steps.matched = {false, true, true, false};
  const auto loose = edf::ChainSteps(steps, 1, false);
  ASSERT_TRUE(loose[0] && loose[1] && loose[2] && loose[3]);
  EXPECT_EQ((*loose[0])(0, 2), 2.0);   // frame 0 onto 1: +2 across
  EXPECT_EQ((*loose[2])(1, 2), -3.0);  // frame 2 back onto 1: -3 down
  EXPECT_EQ((*loose[3])(0, 2), -5.0);  // frame 3 back through 2 onto 1
  EXPECT_EQ((*loose[3])(1, 2), -8.0);
  const auto strict = edf::ChainSteps(steps, 1, true);
  EXPECT_TRUE(strict[0] && strict[1] && strict[2]);
  EXPECT_FALSE(strict[3]);
}

TEST(EdfEngine, RegisteredJobFusesADriftingSeries) {
  const std::vector<cv::Point2d> moves{{3, -2}, {0, 0}, {-4, 1}, {6, 5}, {-1, -5}, {0, 0}};
  const Series s = MakeSeries(6, 160, 1.5, moves);
  const Outcome plain = Fuse(s.frames, edf::ModeWord(Method::Select, Registration::None), edf::kPyramidDefaults);
  const Outcome aligned =
      Fuse(s.frames, edf::ModeWord(Method::Select, Registration::ShiftScale), edf::kPyramidDefaults);
  ASSERT_EQ(plain.code, 0);
  ASSERT_EQ(aligned.code, 0);
  // The last frame did not move, so the aligned result lies on the scene.
  cv::Mat diffPlain, diffAligned;
  cv::absdiff(plain.image, s.sharp, diffPlain);
  cv::absdiff(aligned.image, s.sharp, diffAligned);
  const cv::Rect inner(16, 16, s.sharp.cols - 32, s.sharp.rows - 32);
  EXPECT_LT(cv::mean(diffAligned(inner))[0], 8.0);
  EXPECT_GT(cv::mean(diffPlain(inner))[0], 2 * cv::mean(diffAligned(inner))[0]);
  // Progress: 2, the images taken while registering, 20, 30, rising to 100.
  std::vector<std::int32_t> progress;
  for (std::int32_t c : aligned.codes)
    if (c >= 0 && c <= 100) progress.push_back(c);
  ASSERT_EQ(progress.back(), 0);  // the final call with the result
  progress.pop_back();
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.front(), 2);
  EXPECT_NE(std::find(progress.begin(), progress.end(), 30), progress.end());
  EXPECT_EQ(progress.back(), 100);
}

TEST(EdfEngine, PyramidFusionEdgeCases) {
  // Odd width: each output row has padding bytes the engine must leave alone.
  cv::Mat scene(37, 45, CV_8UC3);
  cv::RNG(7).fill(scene, cv::RNG::UNIFORM, 0, 256);
  for (const Method m : {Method::Select, Method::Weighted}) {
    SCOPED_TRACE(static_cast<int>(m));
    const Outcome one = Fuse({scene}, edf::ModeWord(m, Registration::None), edf::kPyramidDefaults);
    const Outcome two = Fuse({scene, scene}, edf::ModeWord(m, Registration::None), edf::kPyramidDefaults);
    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(two.code, 0);
    EXPECT_EQ(cv::norm(one.image, two.image, cv::NORM_INF), 0);
    EXPECT_LE(cv::norm(one.image, scene, cv::NORM_INF), 1);
    const Outcome black = Fuse({scene, scene}, edf::ModeWord(m, Registration::None), {0, 100, 100, 0, 0, 10});
    ASSERT_EQ(black.code, 0);
    EXPECT_EQ(cv::countNonZero(black.image.reshape(1)), 0);
  }
  // The padding bytes of the output block are left as they were.
  std::vector<std::uint8_t> out(edf::RowBytes(45) * 37, 0xAB);
  edf::ToDib24(scene, out.data());
  for (int y = 0; y < 37; ++y)
    for (std::size_t b = 45 * 3; b < edf::RowBytes(45); ++b) ASSERT_EQ(out[edf::RowBytes(45) * y + b], 0xAB);
}

TEST(EdfEngine, TinyFramesFuseByEveryMethodAndRegistration) {
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 2), cv::Size(9, 33)}) {
    cv::Mat a(size, CV_8UC3), b(size, CV_8UC3);
    cv::RNG(5).fill(a, cv::RNG::UNIFORM, 0, 256);
    cv::RNG(6).fill(b, cv::RNG::UNIFORM, 0, 256);
    for (const Method m : {Method::Select, Method::Weighted, Method::Matched, Method::DepthMap})
      for (const Registration r : {Registration::None, Registration::ShiftScale, Registration::ShiftScaleRotation}) {
        SCOPED_TRACE(static_cast<int>(m) * 10 + static_cast<int>(r));
        SCOPED_TRACE(size);
        const edf::Params params = m == Method::DepthMap ? edf::Params{4, 50, 50, 500, 20, 10} : edf::kPyramidDefaults;
        const Outcome o = Fuse({a, b, a}, edf::ModeWord(m, r), params);
        EXPECT_EQ(o.finals, 1);
        // Two unrelated pictures may not match: the matched method may find nothing to fuse.
        if (m == Method::Matched && o.code == edf_code::kNothingMatched) continue;
        ASSERT_EQ(o.code, 0);
        EXPECT_EQ(o.image.size(), size);
      }
  }
}

// Brightness equalisation: gains towards the reference from the grid sums, and how a pixel
// takes them (one channel clipping scales the colour as a whole).
TEST(EdfEqualise, GainsAndTheirPixels) {
  const cv::Mat dark(50, 60, CV_8UC3, cv::Scalar(40, 50, 60)), bright(50, 60, CV_8UC3, cv::Scalar(80, 100, 120));
  const edf::ChannelGains twice = edf::GainsTowards(edf::GridSums(dark), edf::GridSums(bright));
  EXPECT_EQ(twice.blue, 128);
  EXPECT_EQ(twice.green, 128);
  EXPECT_EQ(twice.red, 128);
  EXPECT_TRUE(edf::GainsTowards(edf::GridSums(bright), edf::GridSums(bright)).Neutral());
  // A black frame counts as sums of 1: a gain, not a division by zero.
  EXPECT_GT(edf::GainsTowards(edf::GridSums(cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 0, 0))), edf::GridSums(bright)).red, 64);
  struct Case {
    const char* what;
    cv::Vec3b in;
    edf::ChannelGains gains;
    cv::Vec3b out;
  } cases[] = {
      {"doubled", {40, 50, 60}, {128, 128, 128}, {80, 100, 120}},
      {"halved", {40, 50, 61}, {32, 32, 32}, {20, 25, 30}},
      {"red clips: hue kept, red 255", {100, 50, 200}, {128, 128, 128}, {127, 63, 255}},
      {"per channel", {10, 10, 10}, {64, 128, 256}, {10, 20, 40}},
  };
  for (const Case& c : cases) {
    cv::Mat px(1, 1, CV_8UC3, cv::Scalar(c.in[0], c.in[1], c.in[2]));
    edf::ApplyGains(px, c.gains);
    EXPECT_EQ(px.at<cv::Vec3b>(0, 0), c.out) << c.what;
  }
}

TEST(EdfEngine, RefusedJobsEndWithTheirCode) {
  cv::Mat frame(16, 16, CV_8UC3, cv::Scalar(50, 60, 70));
  const auto one = ToDib(frame);
  std::vector<std::uint8_t> out(edf::RowBytes(16) * 16);
  struct Case {
    std::size_t frames;
    std::int32_t mode;
    bool nullImage;
    bool nullOutput;
    std::int32_t code;
  };
  const Case cases[] = {
      {0, edf::ModeWord(Method::Select, Registration::None), false, false, edf_code::kTooManyFrames},
      {513, edf::ModeWord(Method::Select, Registration::None), false, false, edf_code::kTooManyFrames},
      {257, edf::ModeWord(Method::DepthMap, Registration::None), false, false, edf_code::kTooManyFrames},
      {3, 7, false, false, edf_code::kNotBuilt},
      {3, edf::ModeWord(Method::Select, Registration::None), true, false, edf_code::kBadImage},
      {3, edf::ModeWord(Method::Select, Registration::None), false, true, edf_code::kBadImage},
  };
  EdfEngine engine;
  engine.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    SCOPED_TRACE(c.mode);
    Recorder rec;
    EdfImagesJob job;
    job.pixels.assign(c.frames, one.data());
    if (c.nullImage) job.pixels[1] = nullptr;
    job.width = job.height = 16;
    job.mode = c.mode;
    job.output = c.nullOutput ? nullptr : out.data();
    job.callback = rec.Callback();
    ASSERT_TRUE(engine.PostImages(std::move(job)));
    engine.CancelAndWait();  // returns once the job has ended
    EXPECT_EQ(rec.finals, 1);
    EXPECT_EQ(rec.final, c.code);
  }
}

// A long job: many frames so that a cancel lands in the middle.
struct LongJob {
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> out;
  EdfImagesJob job;
  static constexpr std::size_t kFrames = 200;
  LongJob(Recorder& rec, Method method) {
    cv::Mat scene(128, 128, CV_8UC3);
    cv::RNG(3).fill(scene, cv::RNG::UNIFORM, 0, 256);
    frame = ToDib(scene);
    out.assign(edf::RowBytes(128) * 128, 0);
    job.pixels.assign(kFrames, frame.data());
    job.width = job.height = 128;
    job.mode = edf::ModeWord(method, Registration::None);
    job.params = method == Method::DepthMap ? edf::kDepthMapDefaults : edf::kPyramidDefaults;
    job.output = out.data();
    job.callback = rec.Callback();
  }
};

TEST(EdfEngine, CancelStopsTheJobEarly) {
  for (const Method m : {Method::Select, Method::DepthMap, Method::Matched}) {
    SCOPED_TRACE(static_cast<int>(m));
    EdfEngine engine;
    engine.Start();
    // From the job's own callback, after its third image.
    Recorder rec;
    rec.onCode = [&](std::int32_t code) {
      if (code == edf_code::kImageTaken && rec.taken.size() == 2) engine.RequestCancel();
    };
    LongJob job(rec, m);
    ASSERT_TRUE(engine.PostImages(std::move(job.job)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return rec.Ended(); }, kJobLimit));
    EXPECT_EQ(rec.finals, 1);
    EXPECT_EQ(rec.final, edf_code::kCancelled);
    EXPECT_EQ(rec.taken.size(), 3u);
    EXPECT_TRUE(std::none_of(rec.codes.begin(), rec.codes.end(), [](std::int32_t c) { return c == 100; }));

    // From another thread while the job runs; the engine then takes the next job.
    Recorder second;
    LongJob job2(second, m);
    ASSERT_TRUE(engine.PostImages(std::move(job2.job)));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      std::lock_guard lock(second.mutex);
      return !second.taken.empty();
    }));
    engine.CancelAndWait();
    EXPECT_EQ(second.finals, 1);
    EXPECT_EQ(second.final, edf_code::kCancelled);
    EXPECT_TRUE(std::none_of(second.codes.begin(), second.codes.end(), [](std::int32_t c) { return c == 100; }));

    Recorder third;
    LongJob job3(third, m);
    job3.job.pixels.resize(2);
    ASSERT_TRUE(engine.PostImages(std::move(job3.job)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return third.Ended(); }));
    EXPECT_EQ(third.final, edf_code::kDone);
  }
}

TEST(EdfEngine, PostWaitsForTheRunningJobAndStopCancels) {
  EdfEngine engine;
  // Not started: nothing is taken and nothing reported.
  Recorder early;
  LongJob refused(early, Method::Select);
  EXPECT_FALSE(engine.PostImages(std::move(refused.job)));
  EXPECT_EQ(early.finals, 0);

  engine.Start();
  EXPECT_TRUE(engine.Running());
  engine.CancelAndWait();  // idle: returns at once
  Recorder first, second;
  LongJob a(first, Method::Select), b(second, Method::Select);
  ASSERT_TRUE(engine.PostImages(std::move(a.job)));
  ASSERT_TRUE(engine.PostImages(std::move(b.job)));
  // The second post returned only after the first job had ended.
  EXPECT_EQ(first.finals, 1);
  EXPECT_EQ(first.final, edf_code::kDone);
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    std::lock_guard lock(second.mutex);
    return !second.taken.empty();
  }));
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(second.finals, 1);
  EXPECT_EQ(second.final, edf_code::kCancelled);
}

TEST(EdfEngine, FilesJobFusesFilesAndNamesTheFaultyOne) {
  const Series s = MakeSeries(3, 64, 1.5);
  const int w = s.sharp.cols, h = s.sharp.rows;
  // The files, in memory: a name gives its size and depth; "missing" cannot be opened.
  const auto file = [&](std::size_t frame, int width, int bits) {
    EdfOpenedFile f;
    f.width = width;
    f.height = h;
    f.bitsPerPixel = bits;
    f.header.fill(static_cast<std::uint8_t>(0x40 + frame));
    cv::Mat image;
    cv::resize(s.frames[frame], image, cv::Size(width, h));
    f.pixels = ToDib(image);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    bool block;
    std::int32_t code;
    std::uintptr_t index;
    Method method = Method::Select;
  };
  const Case cases[] = {
      {"fused", {"0", "1", "2"}, true, edf_code::kDone, 0},
      {"other size", {"0", "narrow", "2"}, true, edf_code::kSizeDiffers, 1},
      {"cannot open", {"0", "1", "missing"}, true, edf_code::kCannotOpen, 2},
      {"first cannot open", {"missing", "1"}, true, edf_code::kCannotOpen, 0},
      {"grey", {"0", "grey"}, true, edf_code::kNot24Bit, 0},
      {"first grey", {"grey", "1"}, true, edf_code::kNot24Bit, 0},
      {"no memory for the result", {"0", "1", "2"}, false, edf_code::kOutOfMemory, 0},
      {"matched focus measure", {"0", "1", "2"}, true, edf_code::kDone, 0, Method::Matched},
      {"matched, other size", {"0", "1", "narrow"}, true, edf_code::kSizeDiffers, 2, Method::Matched},
      // A reader that throws ends the job with its code (the exception used to leave the
      // worker thread and end the program).
      {"reader throws", {"0", "throws"}, true, edf_code::kFailed, 0},
  };
  EdfEngine engine;
  engine.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    std::vector<std::uint8_t> block(40 + edf::RowBytes(w) * static_cast<std::size_t>(h), 0);
    if (c.block) rec.resultBlock = [&] { return static_cast<void*>(block.data()); };
    EdfFilesJob job;
    for (const std::string& p : c.paths) job.paths.emplace_back(p);
    job.open = [&](const std::filesystem::path& path) -> std::optional<EdfOpenedFile> {
      const std::string name = path.string();
      if (name == "missing") return std::nullopt;
      if (name == "throws") throw std::runtime_error("basic_filebuf::underflow error reading the file");
      if (name == "narrow") return file(1, w - 8, 24);
      if (name == "grey") return file(1, w, 8);
      return file(static_cast<std::size_t>(std::stoi(name)), w, 24);
    };
    job.mode = edf::ModeWord(c.method, Registration::None);
    job.callback = rec.Callback();
    ASSERT_TRUE(engine.PostFiles(std::move(job)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return rec.Ended(); }, kJobLimit));
    EXPECT_EQ(rec.finals, 1);
    EXPECT_EQ(rec.final, c.code);
    if (c.code != edf_code::kDone) {
      EXPECT_EQ(rec.finalFirst, c.index);
      continue;
    }
    // The block: the first file's header, then the fused pixels, as the images job makes them.
    EXPECT_EQ(rec.finalFirst, reinterpret_cast<std::uintptr_t>(block.data()));
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 40, [](std::uint8_t b) { return b == 0x40; }));
    const Outcome images = Fuse(s.frames, edf::ModeWord(c.method, Registration::None), edf::kPyramidDefaults);
    ASSERT_EQ(images.code, 0);
    EXPECT_EQ(cv::norm(edf::FromDib24(block.data() + 40, w, h), images.image, cv::NORM_INF), 0);
  }
}

TEST(EdfMatched, FusesTheSeriesAndNamesTheFrameInFocus) {
  const Series s = MakeSeries(6, 160, 1.5);
  const double truth = Sharpness(s.sharp);
  const Outcome o = Fuse(s.frames, edf::ModeWord(Method::Matched, Registration::None), {0, 0, 0, 0, 0, 0});
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(o.finals, 1);
  // The weighted mean is soft (about three quarters of the scene's sharpness here); its final
  // emphasis, fine detail at about twice the mean's gain, lifts it well past the scene's own.
  const double ratio = Sharpness(o.image) / truth;
  EXPECT_GE(ratio, 0.95);
  EXPECT_LE(ratio, 3.0);
  // The colours, seen through the emphasis' overshoot and the tone curve's pressed highlights:
  // the smoothed pictures agree.
  cv::Mat fusedSmooth, sceneSmooth, diff;
  cv::GaussianBlur(o.image, fusedSmooth, cv::Size(0, 0), 2.0);
  cv::GaussianBlur(s.sharp, sceneSmooth, cv::Size(0, 0), 2.0);
  cv::absdiff(fusedSmooth, sceneSmooth, diff);
  EXPECT_LT(cv::mean(diff)[0], 5.0);

  // The frame that weighed most is the frame in focus.
  const SeriesFrames frames(s);
  edf::MatchedFusion fusion(s.sharp.cols, s.sharp.rows);
  for (std::size_t i = 0; i < s.frames.size(); ++i) fusion.Add(s.frames[i], static_cast<int>(i));
  int textured = 0, right = 0;
  for (int y = 0; y < s.sharp.rows; ++y)
    for (int x = 0; x < s.sharp.cols; ++x) {
      if (s.textured.at<std::uint8_t>(y, x) == 0) continue;
      ++textured;
      if (fusion.Strongest().at<std::int32_t>(y, x) == s.trueDepth.at<std::int32_t>(y, x)) ++right;
    }
  EXPECT_GE(right, textured * 95 / 100) << right << " of " << textured;
}

TEST(EdfMatched, MatchesDriftingFramesToTheReference) {
  // The first frame is the reference: the result lies on it, not on the last frame.
  const cv::Size size(kBand * 5, 160);
  std::vector<cv::Matx23d> moves;
  const double turns[] = {0, 1.0, -0.8, 0.6, 1.2};
  const double scales[] = {1.0, 1.015, 0.99, 1.02, 1.0};
  for (std::size_t k = 0; k < 5; ++k)
    moves.push_back(edf::ToMatrix({scales[k], turns[k] * kDegree, {2.0 * static_cast<double>(k), -1.5}}, size));
  const Series s = MakeSeries(5, size.height, 1.5, moves);
  const Outcome o = Fuse(s.frames, edf::ModeWord(Method::Matched, Registration::None), {0, 0, 0, 0, 0, 0});
  ASSERT_EQ(o.code, 0);
  cv::Mat onFirst;
  cv::warpAffine(s.sharp, onFirst, moves.front(), size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  // Every band is in focus (each frame joined), and the smoothed pictures agree.
  const cv::Rect inner(24, 24, size.width - 48, size.height - 48);
  for (int band = 0; band < 5; ++band) {
    SCOPED_TRACE(band);
    const cv::Rect r = cv::Rect(kBand * band, 0, kBand, size.height) & inner;
    EXPECT_GE(Sharpness(o.image(r).clone()) / Sharpness(onFirst(r).clone()), 0.95);
  }
  cv::Mat a, b, diff;
  cv::GaussianBlur(o.image, a, cv::Size(0, 0), 2.0);
  cv::GaussianBlur(onFirst, b, cv::Size(0, 0), 2.0);
  cv::absdiff(a(inner), b(inner), diff);
  EXPECT_LT(cv::mean(diff)[0], 5.0);
}

TEST(EdfMatched, EdgeCases) {
  const Series s = MakeSeries(3, 96, 1.5);
  cv::Mat unrelated(s.sharp.size(), CV_8UC3);
  cv::RNG(1234).fill(unrelated, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(unrelated, unrelated, cv::Size(0, 0), 1.0);
  struct Case {
    const char* name;
    std::vector<cv::Mat> frames;
    std::int32_t code;
  };
  const Case cases[] = {
      {"second frame cannot be matched", {s.frames[0], unrelated}, edf_code::kNothingMatched},
      {"one frame", {s.frames[0]}, edf_code::kNothingMatched},
      {"the last of three unmatched", {s.frames[0], s.frames[1], unrelated}, edf_code::kDone},
      // Frames are matched through their neighbours: a reference no neighbour matches stands alone.
      {"the reference unmatched", {unrelated, s.frames[0], s.frames[1]}, edf_code::kNothingMatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Fuse(c.frames, edf::ModeWord(Method::Matched, Registration::None), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.finals, 1);
  }
  // A white pixel in every frame weighs 247 before the final sharpening.
  cv::Mat white = s.frames[1].clone();
  white(cv::Rect(40, 40, 8, 8)).setTo(cv::Scalar::all(255));
  edf::MatchedFusion fusion(white.cols, white.rows);
  fusion.Add(white, 0);
  fusion.Add(white, 1);
  EXPECT_EQ(fusion.Mean().at<cv::Vec3f>(44, 44), cv::Vec3f(247, 247, 247));
  EXPECT_EQ(edf::MatchedTone(191), 191);
  EXPECT_EQ(edf::MatchedTone(192), 191);
  EXPECT_EQ(edf::MatchedTone(200), 198);
  EXPECT_EQ(edf::MatchedTone(255), 247);
}

TEST(EdfMatched, AutomaticReferenceTakesTheFrameOfMostDetail) {
  // A flat frame first, then the series: the entropy picks the sharp scene as reference and
  // the flat frame, which matches no neighbour, is left out; without the automatic choice the
  // flat frame is the reference and nothing joins it.
  const Series s = MakeSeries(3, 96, 1.5);
  const cv::Mat flat(s.sharp.size(), CV_8UC3, cv::Scalar(90, 100, 110));
  EXPECT_EQ(edf::GreyEntropy(flat), 0.0);
  EXPECT_GT(edf::GreyEntropy(s.sharp), edf::GreyEntropy(s.frames[2]));
  const std::vector<cv::Mat> stack{flat, s.frames[0], s.sharp, s.frames[2]};
  const SeriesFrames source(Series{s.sharp, s.trueDepth, s.textured, stack});
  const edf::MatchedOutcome automatic = edf::FuseMatched(*source.frames, true, nullptr);
  EXPECT_EQ(automatic.end, edf::MatchedEnd::Done);
  EXPECT_EQ(automatic.reference, 2u);
  const edf::MatchedOutcome first = edf::FuseMatched(*source.frames, false, nullptr);
  EXPECT_EQ(first.end, edf::MatchedEnd::NothingMatched);
  EXPECT_EQ(first.reference, 0u);
  EXPECT_EQ(Fuse(stack, edf::ModeWord(Method::Matched, Registration::None), {1, 0, 0, 0, 0, 0}).code, edf_code::kDone);
}

TEST(EdfMatched, FocusMeasureAndItsSmoothingByHand) {
  // Per channel d = v - s and d * (d - v / 64); terms below 4 count 0.
  struct Case {
    cv::Vec3b value, sharpened;
    std::int32_t measure;
  };
  const Case cases[] = {
      {{100, 50, 200}, {120, 40, 200}, 420 + 100 + 0},  // -20 * -21, 10 * 10, 0 * -3
      {{64, 10, 255}, {63, 8, 250}, 0 + 4 + 10},        // 1 * 0, 2 * 2, 5 * 2
      {{3, 3, 3}, {4, 4, 4}, 0},                        // -1 * -1 three times: each below 4
  };
  for (const Case& c : cases) {
    const cv::Mat v(1, 1, CV_8UC3, cv::Scalar(c.value[0], c.value[1], c.value[2]));
    const cv::Mat sh(1, 1, CV_8UC3, cv::Scalar(c.sharpened[0], c.sharpened[1], c.sharpened[2]));
    EXPECT_EQ(edf::MatchedFocus(v, sh).at<std::int32_t>(0, 0), c.measure);
  }
  // Five inside-only 3 x 3 means (4 in a corner, 6 on an edge), then 0 becomes 1.
  cv::Mat measure = cv::Mat::zeros(2, 12, CV_32S);
  measure.at<std::int32_t>(0, 0) = 90000;
  measure.at<std::int32_t>(1, 1) = 3000;
  const std::int32_t row[] = {13043, 10986, 7080, 3399, 1113, 215, 6, 1, 1, 1, 1, 1};
  const cv::Mat smooth = edf::SmoothFocus(measure);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(smooth.at<std::int32_t>(y, x), row[x]) << x << "," << y;
}

TEST(EdfFinish, EmphasisFilterAndSharpeningByHand) {
  // 2 x 2 at the knee 0.5: s is 1 at frequency 0, 1/sqrt(2) on the axes, 0 on the diagonal;
  // 1 - sin(pi/2 (s - 0.5)) gives 0.292892, 0.680383, 1; divided by the first.
  const cv::Mat filter = edf::EmphasisFilter(cv::Size(2, 2), 0.5f);
  EXPECT_NEAR(filter.at<float>(0, 0), 1.0, 1e-5);
  EXPECT_NEAR(filter.at<float>(0, 1), 2.322985, 1e-4);
  EXPECT_NEAR(filter.at<float>(1, 0), 2.322985, 1e-4);
  EXPECT_NEAR(filter.at<float>(1, 1), 3.414221, 1e-4);
  // Each channel: mean + gain x each alternating component, rounded. Blue: mean 120, across
  // -10, down -15, diagonal 5 gives 78.996, 91.314 / 114.544, 195.146.
  cv::Mat picture(2, 2, CV_8UC3);
  picture.at<cv::Vec3b>(0, 0) = {100, 50, 200};
  picture.at<cv::Vec3b>(0, 1) = {110, 60, 180};
  picture.at<cv::Vec3b>(1, 0) = {120, 40, 190};
  picture.at<cv::Vec3b>(1, 1) = {150, 30, 170};
  cv::Mat sharpened = picture.clone();
  edf::FinishDepthComposite(sharpened, 500, 0);
  EXPECT_EQ(sharpened.at<cv::Vec3b>(0, 0), cv::Vec3b(79, 51, 220));
  EXPECT_EQ(sharpened.at<cv::Vec3b>(0, 1), cv::Vec3b(91, 85, 173));
  EXPECT_EQ(sharpened.at<cv::Vec3b>(1, 0), cv::Vec3b(115, 39, 197));
  EXPECT_EQ(sharpened.at<cv::Vec3b>(1, 1), cv::Vec3b(195, 5, 150));
  // No sharpening at 0, at 1000, or where the filter's value at frequency 0 (1 - cos(pi/2 k))
  // is 2^-10 or less: it would take the picture's brightness away.
  for (const int highpass : {0, 20, 1000, -5}) {
    SCOPED_TRACE(highpass);
    cv::Mat same = picture.clone();
    edf::FinishDepthComposite(same, highpass, 0);
    EXPECT_EQ(cv::norm(same, picture, cv::NORM_INF), 0);
  }
  EXPECT_FALSE(edf::EmphasisKeepsMean(0.02f));
  EXPECT_TRUE(edf::EmphasisKeepsMean(0.03f));
}

TEST(EdfFinish, ContrastStretchByHand) {
  // 10 x 10: 50 pixels (40, 60, 80), 48 pixels (150, 200, 220), one black, one white. A level
  // counts when it holds more than 100 / 1000 + 10 = 10 values: lo = 40, hi = 220.
  cv::Mat picture(10, 10, CV_8UC3, cv::Scalar(40, 60, 80));
  picture.rowRange(5, 10).setTo(cv::Scalar(150, 200, 220));
  picture.at<cv::Vec3b>(9, 8) = {0, 0, 0};
  picture.at<cv::Vec3b>(9, 9) = {255, 255, 255};
  struct Case {
    int contrast;
    std::array<std::uint8_t, 8> levels;  // what 0, 40, 60, 80, 150, 200, 220, 255 become
  };
  const Case cases[] = {
      // m = min(20, 10 + 40) = 20, r = 220 - 10.5 - 20 = 189.5: trunc((v - 20) x 255 / 189.5).
      {20, {0, 26, 53, 80, 174, 242, 255, 255}},
      // m = min(100, 50 + 40) = 90, r = 220 - 50.5 - 90 = 79.5.
      {100, {0, 0, 0, 0, 192, 255, 255, 255}},
      // m = min(1, 0.5 + 40) = 1, r = 220 - 1 - 1 = 218.
      {1, {0, 45, 69, 92, 174, 232, 255, 255}},
      // No clip: the picture stays.
      {0, {0, 40, 60, 80, 150, 200, 220, 255}},
  };
  const std::uint8_t in[] = {0, 40, 60, 80, 150, 200, 220, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contrast);
    cv::Mat stretched = picture.clone();
    edf::ContrastStretch(stretched, c.contrast);
    const auto at = [&](int y, int x) { return stretched.at<cv::Vec3b>(y, x); };
    const auto level = [&](std::uint8_t v) {
      return c.levels[static_cast<std::size_t>(std::find(std::begin(in), std::end(in), v) - std::begin(in))];
    };
    EXPECT_EQ(at(0, 0), cv::Vec3b(level(40), level(60), level(80)));
    EXPECT_EQ(at(7, 3), cv::Vec3b(level(150), level(200), level(220)));
    EXPECT_EQ(at(9, 8), cv::Vec3b(level(0), level(0), level(0)));
    EXPECT_EQ(at(9, 9), cv::Vec3b(level(255), level(255), level(255)));
  }
}

TEST(EdfEngine, DepthMapJobSharpensAndStretchesItsComposite) {
  const Series s = MakeSeries(4, 96, 1.5);
  edf::Params plain = edf::kDepthMapDefaults;
  edf::Params finished = plain;
  finished[3] = 650;
  finished[4] = 20;
  const Outcome a = Fuse(s.frames, edf::ModeWord(Method::DepthMap, Registration::None), plain);
  const Outcome b = Fuse(s.frames, edf::ModeWord(Method::DepthMap, Registration::None), finished);
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(b.code, 0);
  cv::Mat expected = a.image.clone();
  edf::FinishDepthComposite(expected, 650, 20);
  EXPECT_EQ(cv::norm(b.image, expected, cv::NORM_INF), 0);
  EXPECT_GT(Sharpness(b.image), 1.5 * Sharpness(a.image));
}

}  // namespace
}  // namespace lumavist::compose
