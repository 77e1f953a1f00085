// The live stitcher on frames cut from one large textured picture along known paths: the
// positions it reports, the finished picture against the source, the canvas growing at its
// edges, frames it cannot place, frames dropped while it works, and its canvas reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixoran/livestitch.h"
#include "pixoran/pixoran.h"

namespace {

constexpr int kW = 160, kH = 120;

// A picture with detail at several scales whose channels differ.
cv::Mat Scene(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  cv::Mat scene(height, width, CV_8UC3);
  std::vector<cv::Mat> channels;
  for (int c = 0; c < 3; ++c) {
    cv::Mat noise(height, width, CV_32F), coarse, fine;
    std::uniform_real_distribution<float> u(0.f, 1.f);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) noise.at<float>(y, x) = u(random);
    cv::GaussianBlur(noise, coarse, cv::Size(), 9);
    cv::GaussianBlur(noise, fine, cv::Size(), 1.5);
    cv::Mat mixed = (coarse - 0.5f) * 1400.f + (fine - 0.5f) * 500.f + 40.f * (c + 2);
    cv::Mat bytes;
    mixed.convertTo(bytes, CV_8U);
    channels.push_back(bytes);
  }
  cv::merge(channels, scene);
  return scene;
}

struct Update {
  int canvasWidth, canvasHeight, x, y, state;
  float fraction;
  bool changed, resized;
};

// Collects the callbacks; a test may hold the worker inside the progress callback.
struct Recorder {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Update> updates;
  std::vector<int> statuses;
  bool hold = false, holding = false;

  static void Progress(void* context, std::int32_t, std::int32_t, std::int32_t cw, std::int32_t ch, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t x, std::int32_t y, std::int32_t state, float fraction,
                       std::int32_t changed, std::int32_t resized) {
    auto* r = static_cast<Recorder*>(context);
    std::unique_lock lock(r->mutex);
    r->updates.push_back({cw, ch, x, y, state, fraction, changed != 0, resized != 0});
    r->holding = r->hold;
    r->cv.notify_all();
    r->cv.wait(lock, [r] { return !r->hold; });
    r->holding = false;
  }
  static void Status(void* context, std::int32_t code) {
    auto* r = static_cast<Recorder*>(context);
    std::lock_guard lock(r->mutex);
    r->statuses.push_back(code);
  }
  void WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return updates.size() >= count; });
  }
  Update Last() {
    std::lock_guard lock(mutex);
    return updates.back();
  }
};

struct StitchDeleter {
  void operator()(PixoranStitch* s) const { pixoran_stitch_delete(s); }
};
using StitchPtr = std::unique_ptr<PixoranStitch, StitchDeleter>;
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using BlockPtr = std::unique_ptr<void, FreeDeleter>;

StitchPtr NewStitch(Recorder& r, int background = kStitchBackgroundBlack, int precision = 2, int threshold = 2) {
  StitchPtr s(pixoran_stitch_newV3(0, 1, kW, kH, background, precision, threshold, Recorder::Progress,
                                   Recorder::Status, &r));
  if (s) {
    EXPECT_EQ(pixoran_stitch_start(s.get()), kQuexOk);
  }
  return s;
}

// Adds a frame and waits for its update. The worker may still be finishing the frame
// before (it then drops this one), so the frame is offered until it is taken.
Update FeedFrame(PixoranStitch* s, Recorder& r, const cv::Mat& frame) {
  std::size_t before;
  {
    std::lock_guard lock(r.mutex);
    before = r.updates.size();
  }
  std::int32_t taken;
  while ((taken = pixoran_stitch_addframe(s, frame.data, frame.cols, frame.rows, 8, 0)) == 1)
    std::this_thread::yield();
  EXPECT_EQ(taken, 0);
  if (taken == 0) r.WaitFor(before + 1);
  return r.Last();
}

// The frame whose top-left lies at `at` in `scene`.
Update Feed(PixoranStitch* s, Recorder& r, const cv::Mat& scene, cv::Point at) {
  return FeedFrame(s, r, scene(cv::Rect(at, cv::Size(kW, kH))).clone());
}

// The top-down row of a frame's top edge from a bottom-up position.
int TopOf(const Update& u) { return u.canvasHeight - u.y - kH; }

// The packed result as a top-down matrix.
cv::Mat Rows(const void* block) {
  std::int32_t w, h;
  std::memcpy(&w, static_cast<const std::uint8_t*>(block) + 4, 4);
  std::memcpy(&h, static_cast<const std::uint8_t*>(block) + 8, 4);
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  cv::Mat bottomUp(h, w, CV_8UC3, const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(block) + 40), stride);
  cv::Mat topDown;
  cv::flip(bottomUp, topDown, 0);
  return topDown;
}

double Psnr(const cv::Mat& a, const cv::Mat& b) {
  const double mse = cv::norm(a, b, cv::NORM_L2SQR) / static_cast<double>(a.total() * a.channels());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A walk right, down, left and up with uneven steps, and one diagonal step.
const std::vector<cv::Point> kSteps = {{37, 0}, {31, 3}, {-9, -2}, {0, 31}, {-3, 27}, {-44, 0},
                                       {-35, 5}, {-30, 0}, {2, -26}, {23, -19}, {51, 0}, {0, 0}};

TEST(LiveStitch, FramesAlongAPathComeBackAtTheirPlacesAndTheResultMatchesTheSource) {
  const cv::Mat scene = Scene(900, 700, 7);
  Recorder r;
  StitchPtr s = NewStitch(r);
  ASSERT_TRUE(s);
  cv::Point at(300, 250);
  Update first = Feed(s.get(), r, scene, at);
  EXPECT_EQ(first.state, kStitchMatched);
  EXPECT_EQ(first.canvasWidth, 4 * kW);
  EXPECT_EQ(first.canvasHeight, 4 * kH);
  EXPECT_EQ(first.x, 2 * kW);
  EXPECT_EQ(first.y, 2 * kH);
  EXPECT_TRUE(first.changed);
  // The canvas lies over the source at a fixed offset while it does not grow.
  const cv::Point offset = cv::Point(first.x, TopOf(first)) - at;
  std::vector<cv::Point> placed{at};
  for (const cv::Point& step : kSteps) {
    at += step;
    const Update u = Feed(s.get(), r, scene, at);
    ASSERT_FALSE(u.resized);
    EXPECT_EQ(u.state, kStitchMatched) << at;
    EXPECT_NEAR(u.x, at.x + offset.x, 1) << at;
    EXPECT_NEAR(TopOf(u), at.y + offset.y, 1) << at;
    EXPECT_GT(u.fraction, 0.9f);
    placed.push_back(at);
  }
  BlockPtr result(pixoran_stitch_stop(s.get(), 1, 1));
  ASSERT_TRUE(result);
  const cv::Mat picture = Rows(result.get());
  // Cropped to the placed frames: its corner is their bounding box's.
  cv::Rect bounds(placed[0], cv::Size(kW, kH));
  for (const cv::Point& p : placed) bounds |= cv::Rect(p, cv::Size(kW, kH));
  ASSERT_EQ(picture.size(), bounds.size());
  for (const cv::Point& p : placed) {
    const cv::Rect inPicture(p - bounds.tl(), cv::Size(kW, kH));
    EXPECT_GT(Psnr(picture(inPicture), scene(cv::Rect(p, cv::Size(kW, kH)))), 35.0) << p;
  }
  PixoranStitchCounts counts{};
  ASSERT_EQ(pixoran_stitch_counts(s.get(), &counts), kQuexOk);
  EXPECT_EQ(counts.placed, static_cast<std::int64_t>(placed.size()));
  EXPECT_EQ(counts.lost, 0);
}

TEST(LiveStitch, TheCanvasGrowsWhereTheFrameNearsAnEdge) {
  const cv::Mat scene = Scene(1400, 700, 11);
  Recorder r;
  StitchPtr s = NewStitch(r);
  ASSERT_TRUE(s);
  cv::Point at(100, 300);
  std::vector<cv::Point> placed{at};
  Feed(s.get(), r, scene, at);
  // Right in steps of 40: after 3 the frame is 40 from the right end of the 640 canvas.
  int grown = 0;
  for (int i = 0; i < 20; ++i) {
    at.x += 40;
    const Update u = Feed(s.get(), r, scene, at);
    EXPECT_EQ(u.state, kStitchMatched) << i;
    placed.push_back(at);
    if (u.resized) {
      ++grown;
      EXPECT_EQ(u.canvasHeight, 4 * kH);
      EXPECT_GT(u.canvasWidth - (u.x + kW), kW / 2);  // room again on the right
    }
    if (i == 2) {
      EXPECT_TRUE(u.resized);
      EXPECT_EQ(u.canvasWidth, 5 * kW);  // one frame width more
      EXPECT_EQ(u.x, 2 * kW + 3 * 40);   // growing on the right moves nothing
    }
  }
  EXPECT_GE(grown, 5);
  // Up by 40 twice: growing at the top keeps positions counted from the bottom.
  for (int i = 0; i < 2; ++i) {
    at.y -= 40;
    const Update before = r.Last();
    const Update u = Feed(s.get(), r, scene, at);
    EXPECT_EQ(u.y, before.y + 40);
    placed.push_back(at);
  }
  // Down past the bottom edge: the content moves up by what was added below.
  for (int i = 0; i < 9; ++i) {
    at.y += 40;
    const Update before = r.Last();
    const Update u = Feed(s.get(), r, scene, at);
    const int added = u.canvasHeight - before.canvasHeight;
    EXPECT_EQ(u.y, before.y - 40 + added);
    if (u.resized) {
      EXPECT_GE(added, kH);
    }
    placed.push_back(at);
  }
  {
    std::lock_guard lock(r.mutex);
    EXPECT_NE(std::find(r.statuses.begin(), r.statuses.end(), kStitchStatusExpanding), r.statuses.end());
  }
  BlockPtr result(pixoran_stitch_stop(s.get(), 1, 1));
  ASSERT_TRUE(result);
  const cv::Mat picture = Rows(result.get());
  cv::Rect bounds(placed[0], cv::Size(kW, kH));
  for (const cv::Point& p : placed) bounds |= cv::Rect(p, cv::Size(kW, kH));
  ASSERT_EQ(picture.size(), bounds.size());
  // Compared where frames were placed; the rest of the box is background.
  cv::Mat covered = cv::Mat::zeros(bounds.size(), CV_8U);
  for (const cv::Point& p : placed) covered(cv::Rect(p - bounds.tl(), cv::Size(kW, kH))).setTo(1);
  cv::Mat source = scene(bounds).clone(), uncoveredBlack = cv::Mat::zeros(bounds.size(), CV_8UC3);
  uncoveredBlack.copyTo(source, covered == 0);
  EXPECT_GT(Psnr(picture, source), 35.0);
}

// The canvas keeps pixels only where frames lie: a 20-megapixel camera's 4 x 4-frame canvas
// is made without its 913 MiB, and a canvas grown far holds the memory of the frames on it.
TEST(LiveStitch, TheCanvasHoldsMemoryOnlyWhereFramesLie) {
  Recorder big;
  StitchPtr large(pixoran_stitch_newV3(0, 1, 5472, 3648, 0, 2, 2, Recorder::Progress, Recorder::Status, &big));
  ASSERT_TRUE(large) << "a 20-megapixel sensor is refused";
  ASSERT_EQ(pixoran_stitch_start(large.get()), kQuexOk);
  PixoranStitchCounts counts{};
  ASSERT_EQ(pixoran_stitch_counts(large.get(), &counts), kQuexOk);
  EXPECT_EQ(counts.canvasBytes, 0u);
  EXPECT_GT(counts.canvasLimit, 0u);

  const cv::Mat scene = Scene(1400, 700, 11);
  Recorder r;
  StitchPtr s = NewStitch(r);
  ASSERT_TRUE(s);
  cv::Point at(100, 300);
  Feed(s.get(), r, scene, at);
  for (int i = 0; i < 20; ++i) {
    at.x += 40;
    ASSERT_EQ(Feed(s.get(), r, scene, at).state, kStitchMatched) << i;
  }
  const Update u = r.Last();
  ASSERT_EQ(pixoran_stitch_counts(s.get(), &counts), kQuexOk);
  // The frames cover 960 x 120 pixels: five rows of tiles at most.
  const std::uint64_t tile = 256 * 256 * 3;
  EXPECT_LE(counts.canvasBytes, (960 / 256 + 2) * 2 * tile);
  EXPECT_LT(counts.canvasBytes, static_cast<std::uint64_t>(u.canvasWidth) * u.canvasHeight * 3 / 2);
  EXPECT_EQ(counts.tooLarge, 0);
}

// A frame that would take the canvas past the memory it may have is not placed: the status
// says so, the counts give both numbers, and what was placed is kept.
TEST(LiveStitch, AFrameBeyondTheCanvasMemoryIsRefusedWithItsNumbers) {
  setenv("PIXORAN_STITCH_MEMORY_MB", "1", 1);
  Recorder r;
  StitchPtr s = NewStitch(r);
  unsetenv("PIXORAN_STITCH_MEMORY_MB");
  ASSERT_TRUE(s);
  const cv::Mat scene = Scene(1400, 700, 11);
  cv::Point at(100, 300);
  Feed(s.get(), r, scene, at);
  PixoranStitchCounts counts{};
  bool refused = false;
  for (int i = 0; i < 30 && !refused; ++i) {
    at.x += 40;
    std::int32_t taken;
    while ((taken = pixoran_stitch_addframe(s.get(), scene(cv::Rect(at, cv::Size(kW, kH))).clone().data, kW, kH, 8,
                                            0)) == 1)
      std::this_thread::yield();
    ASSERT_EQ(taken, 0);
    for (int wait = 0; wait < 5000; ++wait) {
      ASSERT_EQ(pixoran_stitch_counts(s.get(), &counts), kQuexOk);
      std::lock_guard lock(r.mutex);
      if (counts.tooLarge || static_cast<int>(r.updates.size()) >= i + 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    refused = counts.tooLarge != 0;
  }
  ASSERT_TRUE(refused) << "the canvas passed its megabyte";
  EXPECT_EQ(counts.canvasLimit, 1u << 20);
  EXPECT_LE(counts.canvasBytes, counts.canvasLimit);
  EXPECT_GT(counts.canvasBytes, 0u);
  EXPECT_EQ(counts.pictureLimit, kStitchMaxPictureBytes);
  // The count is raised before the status reaches the callback's thread: wait for it, bounded.
  bool told = false;
  for (int wait = 0; wait < 5000 && !told; ++wait) {
    {
      std::lock_guard lock(r.mutex);
      told = std::find(r.statuses.begin(), r.statuses.end(), kStitchStatusTooLarge) != r.statuses.end();
    }
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(told) << "the refusal's status never came";
  BlockPtr kept(pixoran_stitch_stop(s.get(), 1, 1));
  ASSERT_TRUE(kept);
  EXPECT_GT(Rows(kept.get()).cols, kW);
}

TEST(LiveStitch, AFrameWithoutOverlapOrDetailIsNotPlaced) {
  const cv::Mat scene = Scene(900, 700, 3);
  const cv::Mat elsewhere = Scene(400, 300, 99);
  Recorder r;
  StitchPtr s = NewStitch(r);
  ASSERT_TRUE(s);
  Feed(s.get(), r, scene, {200, 200});
  const Update kept = Feed(s.get(), r, scene, {230, 210});
  struct Case {
    const char* what;
    cv::Mat frame;
    int state;
  };
  const std::vector<Case> cases = {
      {"another scene", elsewhere(cv::Rect(10, 10, kW, kH)).clone(), kStitchLost},
      {"far away in the scene", scene(cv::Rect(700, 550, kW, kH)).clone(), kStitchLost},
      {"flat", cv::Mat(kH, kW, CV_8UC3, cv::Scalar(40, 90, 160)), kStitchFlat},
  };
  for (const Case& c : cases) {
    const Update u = FeedFrame(s.get(), r, c.frame);
    EXPECT_EQ(u.state, c.state) << c.what;
    EXPECT_FALSE(u.changed) << c.what;
    EXPECT_EQ(u.x, kept.x) << c.what;
    EXPECT_EQ(u.y, kept.y) << c.what;
  }
  // Back over the placed area the match is found again.
  const Update back = Feed(s.get(), r, scene, {250, 215});
  EXPECT_EQ(back.state, kStitchMatched);
  EXPECT_EQ(back.x, kept.x + 20);
  EXPECT_EQ(back.y, kept.y - 5);
  PixoranStitchCounts counts{};
  pixoran_stitch_counts(s.get(), &counts);
  EXPECT_EQ(counts.placed, 3);
  EXPECT_EQ(counts.lost, 3);
}

TEST(LiveStitch, FramesThatComeWhileTheWorkerIsBusyAreDroppedAndCounted) {
  const cv::Mat scene = Scene(600, 500, 5);
  Recorder r;
  StitchPtr s = NewStitch(r);
  ASSERT_TRUE(s);
  const cv::Mat frame = scene(cv::Rect(100, 100, kW, kH)).clone();
  {
    std::lock_guard lock(r.mutex);
    r.hold = true;
  }
  ASSERT_EQ(pixoran_stitch_addframe(s.get(), frame.data, kW, kH, 8, 0), 0);
  {
    std::unique_lock lock(r.mutex);
    r.cv.wait(lock, [&] { return r.holding; });
  }
  // The worker sits in the callback: every frame now is turned away.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pixoran_stitch_addframe(s.get(), frame.data, kW, kH, 8, 0), 1);
  {
    std::lock_guard lock(r.mutex);
    r.hold = false;
  }
  r.cv.notify_all();
  PixoranStitchCounts counts{};
  pixoran_stitch_counts(s.get(), &counts);
  EXPECT_EQ(counts.added, 1);
  EXPECT_EQ(counts.dropped, 5);
  BlockPtr result(pixoran_stitch_stop(s.get(), 1, 1));
  ASSERT_TRUE(result);
  EXPECT_EQ(pixoran_stitch_addframe(s.get(), frame.data, kW, kH, 8, 0), kQuexFail);  // stopped
  EXPECT_EQ(r.updates.size(), 1u);
}

TEST(LiveStitch, ReadsRenderTheCanvasWithItsBackground) {
  const cv::Mat scene = Scene(600, 500, 13);
  struct Case {
    int background;
    std::uint8_t uncoveredAtOrigin;  // canvas pixel (0, 0), top-down
    std::uint8_t uncoveredAt16;      // canvas pixel (16, 0)
  };
  for (const Case c : {Case{kStitchBackgroundPattern, 0xC0, 0x80}, Case{kStitchBackgroundWhite, 255, 255},
                       Case{kStitchBackgroundBlack, 0, 0}}) {
    Recorder r;
    StitchPtr s = NewStitch(r, c.background);
    ASSERT_TRUE(s);
    const Update u = Feed(s.get(), r, scene, {50, 60});
    // 1:1 over the frame's place, bottom-up rows padded to 4 bytes.
    const int w = kW, h = kH, stride = (w * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(stride) * h);
    ASSERT_EQ(pixoran_stitch_readdata(s.get(), px.data(), w, h, u.x, u.y, w, h), kQuexOk);
    cv::Mat read(h, w, CV_8UC3, px.data(), static_cast<std::size_t>(stride)), topDown;
    cv::flip(read, topDown, 0);
    EXPECT_EQ(cv::norm(topDown, scene(cv::Rect(50, 60, kW, kH)), cv::NORM_INF), 0.0) << c.background;
    // The whole canvas halved: the top-left corner is uncovered.
    const int cw = u.canvasWidth / 2, ch = u.canvasHeight / 2, cs = (cw * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> half(static_cast<std::size_t>(cs) * ch);
    ASSERT_EQ(pixoran_stitch_readdata(s.get(), half.data(), cw, ch, 0, 0, u.canvasWidth, u.canvasHeight), kQuexOk);
    const std::uint8_t* topRow = half.data() + static_cast<std::size_t>(cs) * (ch - 1);
    EXPECT_EQ(topRow[0], c.uncoveredAtOrigin) << c.background;
    EXPECT_EQ(topRow[8 * 3], c.uncoveredAt16) << c.background;  // destination 8 is canvas 16
    // A region off the canvas is refused.
    EXPECT_EQ(pixoran_stitch_readdata(s.get(), px.data(), w, h, u.canvasWidth - 10, 0, w, h), kQuexInvalidArg);
    // Without the crop the whole canvas comes back, background and all.
    BlockPtr whole(pixoran_stitch_stop(s.get(), 1, 0));
    ASSERT_TRUE(whole);
    const cv::Mat all = Rows(whole.get());
    ASSERT_EQ(all.size(), cv::Size(u.canvasWidth, u.canvasHeight));
    EXPECT_EQ(all.at<cv::Vec3b>(0, 16)[1], c.uncoveredAt16);
    EXPECT_EQ(cv::norm(all(cv::Rect(u.x, TopOf(u), kW, kH)), scene(cv::Rect(50, 60, kW, kH)), cv::NORM_INF), 0.0);
  }
}

TEST(LiveStitch, BadArgumentsAndStopsWithoutAResult) {
  Recorder r;
  EXPECT_EQ(pixoran_stitch_newV3(1, 0, kW, kH, 0, 2, 2, Recorder::Progress, Recorder::Status, &r), nullptr);
  EXPECT_EQ(pixoran_stitch_newV3(0, 0, 1, kH, 0, 2, 2, Recorder::Progress, Recorder::Status, &r), nullptr);
  EXPECT_EQ(pixoran_stitch_newV3(0, 0, kW, kH, 0, 2, 2, nullptr, Recorder::Status, &r), nullptr);
  StitchPtr s = NewStitch(r, 7, -3, 9);  // clamped, not refused
  ASSERT_TRUE(s);
  EXPECT_EQ(pixoran_stitch_start(s.get()), kQuexFail);  // runs already
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kW) * kH * 3, 100);
  EXPECT_EQ(pixoran_stitch_addframe(s.get(), frame.data(), kW - 2, kH, 8, 0), kQuexInvalidArg);
  EXPECT_EQ(pixoran_stitch_addframe(s.get(), frame.data(), kW, kH, 16, 0), kQuexInvalidArg);
  EXPECT_EQ(pixoran_stitch_addframe(s.get(), nullptr, kW, kH, 8, 0), kQuexInvalidArg);
  // Nothing placed: no result even when it is kept.
  EXPECT_EQ(pixoran_stitch_stop(s.get(), 1, 1), nullptr);
  Recorder r2;
  StitchPtr t = NewStitch(r2);
  const cv::Mat scene = Scene(400, 300, 1);
  Feed(t.get(), r2, scene, {10, 10});
  EXPECT_EQ(pixoran_stitch_stop(t.get(), 0, 1), nullptr);
}

}  // namespace
