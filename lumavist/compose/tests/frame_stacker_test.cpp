/*
 * Checks the averaging of frames into one picture, first by feeding single frames to a
 * FrameStacker and then by running StackVideo over videos written on the spot. In the direct tests
 * Rows and Header turn an OpenCV matrix into the bottom-up rows and the header that Add takes, and
 * Picture turns the built result back into a matrix for comparison. Texture draws the scenes from
 * fixed seeds, so the inputs repeat. The video tests look at the drop in noise, the progress
 * calls, and the error given for too few frames, an unusable path or a cancel.
 */
#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "compose/frame_stacker.h"
#include "testsupport/temp_dir.h"
#include "picture_blocks.h"

namespace {

using compose_test::Picture;

using lumavist::compose::FrameStacker;
using lumavist::compose::StackVideo;
using lumavist::compose::StackVideoError;
using lumavist::image::BitmapInfoHeader;

// Bottom-up rows padded to 4 bytes of a top-down BGR picture.
std::vector<std::uint8_t> Rows(const cv::Mat& bgr) {
  // Rounds the row's bytes up to a multiple of 4: 158 pixels are 474 bytes, (474 + 3) / 4 x 4 =
  // 476, while 160 pixels stay at 480.
  const std::size_t stride = (bgr.cols * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * bgr.rows, 0);
  // y counts from the top and the rows are stored from the bottom: of 120 rows, y = 0 goes to row
  // 119.
  for (int y = 0; y < bgr.rows; ++y)
    std::memcpy(rows.data() + (bgr.rows - 1 - y) * stride, bgr.ptr(y), bgr.cols * 3);
  return rows;
}

BitmapInfoHeader Header(const cv::Mat& bgr) {
  BitmapInfoHeader h;
  h.biWidth = bgr.cols;
  h.biHeight = bgr.rows;
  h.biBitCount = 24;
  h.biXPelsPerMeter = 3780;
  return h;
}

// Texture with detail at every scale, channels differing.
cv::Mat Texture(int w, int h, int seed) {
  cv::RNG rng(seed);
  // Noise at a sixth of the size, enlarged smoothly, gives the coarse structure; the discs drawn
  // over it add sharp edges. 158 x 120 starts from 26 x 20 cells.
  cv::Mat small(h / 6, w / 6, CV_8UC3), out;
  rng.fill(small, cv::RNG::UNIFORM, 20, 200);
  cv::resize(small, out, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < 60; ++i)
    cv::circle(out, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), rng.uniform(3, 9),
               cv::Scalar(rng.uniform(0, 200), rng.uniform(0, 200), rng.uniform(0, 200)), cv::FILLED);
  return out;
}

TEST(FrameStackerTest, MatchedFramesAverageByIntegerDivision) {
  const cv::Mat base = Texture(158, 120, 1);  // 158 x 3 = 474: rows padded by 2 bytes
  const cv::Point probe(40, 30);
  FrameStacker stacker;
  // Red at the probe 10, 11 and 13: 34 / 3 = 11. Green 250 + 0, 2, 5: 252 (no rounding up).
  for (const int add : {0, 1, 3}) {
    cv::Mat f = base.clone();
    f.at<cv::Vec3b>(probe) = cv::Vec3b(7, static_cast<std::uint8_t>(250 + (add == 3 ? 5 : add * 2)),
                                       static_cast<std::uint8_t>(10 + add));
    const auto rows = Rows(f);
    EXPECT_EQ(stacker.Add(rows.data(), Header(f)), FrameStacker::Outcome::kStacked);
  }
  EXPECT_EQ(stacker.Stacked(), 3);
  const auto result = stacker.BuildResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result.Header().biXPelsPerMeter, 0) << "the average has no resolution";
  const cv::Mat avg = Picture(result);
  EXPECT_EQ(avg.at<cv::Vec3b>(probe), cv::Vec3b(7, 252, 11));
  EXPECT_EQ(avg.at<cv::Vec3b>(100, 100), base.at<cv::Vec3b>(100, 100));
}

TEST(FrameStackerTest, ShiftedFramesAreAlignedAndStrangersDropped) {
  const cv::Mat big = Texture(300, 260, 2);
  // The window lies 40 pixels inside the larger picture, so a shift of up to 9 pixels brings real
  // content in at the edges.
  const cv::Rect at(40, 40, 200, 160);
  FrameStacker stacker;
  const cv::Point shifts[] = {{0, 0}, {5, -3}, {-7, 4}, {2, 9}};
  for (const cv::Point s : shifts) {
    const cv::Mat f = big(at + s).clone();
    const auto rows = Rows(f);
    EXPECT_EQ(stacker.Add(rows.data(), Header(f)), FrameStacker::Outcome::kStacked) << s;
  }
  // Another scene does not match; another size or depth is refused before any copy.
  const cv::Mat stranger = Texture(200, 160, 99);
  const auto strangerRows = Rows(stranger);
  EXPECT_EQ(stacker.Add(strangerRows.data(), Header(stranger)), FrameStacker::Outcome::kUnmatched);
  const cv::Mat larger = big(cv::Rect(0, 0, 240, 200)).clone();
  const auto largerRows = Rows(larger);
  EXPECT_EQ(stacker.Add(largerRows.data(), Header(larger)), FrameStacker::Outcome::kWrongFormat);
  // The size is that of the first frame, so the depth alone is what gets it refused.
  BitmapInfoHeader grey = Header(big(at));
  grey.biBitCount = 8;
  EXPECT_EQ(stacker.Add(largerRows.data(), grey), FrameStacker::Outcome::kWrongFormat);
  EXPECT_EQ(stacker.Stacked(), 4);

  // Aligned whole pixels: away from the repeated edges every frame is the first, so the mean is too.
  const cv::Mat avg = Picture(stacker.BuildResult());
  // The 12 pixels cut off exceed the largest shift, 9, so edges filled in by the alignment stay
  // out of the comparison.
  const cv::Rect inner(12, 12, at.width - 24, at.height - 24);
  EXPECT_EQ(cv::norm(avg(inner), big(at)(inner), cv::NORM_INF), 0);
}

TEST(FrameStackerTest, ProgressPercentIsClamped) {
  EXPECT_EQ(lumavist::compose::StackingPercent(50, 200), 25);
  EXPECT_EQ(lumavist::compose::StackingPercent(250, 200), 100);
  // A negative position and a total of 0 both give 100, rather than a negative percentage or a
  // division by zero.
  EXPECT_EQ(lumavist::compose::StackingPercent(-5, 200), 100);
  EXPECT_EQ(lumavist::compose::StackingPercent(3, 0), 100);
}

class VideoStacking : public ::testing::Test {
 protected:
  // A lossless video of `count` frames: the scene plus fixed noise per frame.
  std::filesystem::path Write(const char* name, int count, int noise) {
    const auto path = dir.path() / name;
    cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 10,
                           cv::Size(160, 120));
    EXPECT_TRUE(writer.isOpened());
    cv::RNG rng(7);
    for (int i = 0; i < count; ++i) {
      // Signed 16-bit values hold negative noise and sums above 255; the conversion back to 8 bits
      // clamps them to 0..255.
      cv::Mat n(120, 160, CV_16SC3), f;
      rng.fill(n, cv::RNG::NORMAL, 0, noise);
      scene.convertTo(f, CV_16SC3);
      f += n;
      f.convertTo(f, CV_8UC3);
      writer.write(f);
    }
    return path;
  }
  testsupport::TempDir dir{"stack-test"};
  cv::Mat scene = Texture(160, 120, 3);
};

TEST_F(VideoStacking, SixteenNoisyFramesAverageToFourTimesLessNoise) {
  const auto path = Write("noisy.mkv", 16, 12);
  std::vector<int> progress;
  const auto outcome = StackVideo(path, [&](int p) { progress.push_back(p); }, nullptr);
  ASSERT_EQ(outcome.error, StackVideoError::kNone);
  EXPECT_EQ(outcome.stacked, 16);
  ASSERT_TRUE(outcome.result);
  cv::Mat one;
  cv::VideoCapture first(path.string(), cv::CAP_FFMPEG);
  ASSERT_TRUE(first.read(one));
  const cv::Rect inner(8, 8, 144, 104);
  const double before = cv::norm(one(inner), scene(inner), cv::NORM_L2);
  const double after = cv::norm(Picture(outcome.result)(inner), scene(inner), cv::NORM_L2);
  // Averaging n frames of independent noise divides it by the square root of n, here 4; 3.5 leaves
  // room for rounding and clamping.
  EXPECT_GT(before / after, 3.5) << before << " " << after;
  ASSERT_EQ(progress.size(), 16u);
  EXPECT_EQ(progress.back(), 100);
}

TEST_F(VideoStacking, OneFrameMissingFileAndCancel) {
  EXPECT_EQ(StackVideo(Write("one.mkv", 1, 4), nullptr, nullptr).error, StackVideoError::kTooFewFrames);
  EXPECT_EQ(StackVideo(dir.path() / "none.mkv", nullptr, nullptr).error, StackVideoError::kCannotStart);
  EXPECT_EQ(StackVideo(dir.path(), nullptr, nullptr).error, StackVideoError::kCannotStart) << "a folder";
  std::atomic<std::int32_t> cancel{0};
  int calls = 0;
  // The callback sets the flag during its second call; the count of 2 afterwards shows that no
  // further progress was reported.
  const auto outcome = StackVideo(Write("five.mkv", 5, 4), [&](int) { if (++calls == 2) cancel = 1; }, &cancel);
  EXPECT_EQ(outcome.error, StackVideoError::kCancelled);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(calls, 2);
}

}  // namespace
