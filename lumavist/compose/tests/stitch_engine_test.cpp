#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compose/stitch_engine.h"
#include "compose/stitch_jobs.h"
#include "settings/profile.h"
#include "testsupport/first_use.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "picture_blocks.h"

namespace {

using compose_test::Block;
using compose_test::Picture;
using compose_test::Scene;

using lumavist::compose::HdrFiles;
using lumavist::compose::HdrFilesError;
using lumavist::compose::kMinStitchSide;
using lumavist::compose::LargeEnoughToStitch;
using lumavist::compose::QuexHdr;
using lumavist::compose::QuexStitch;
using lumavist::compose::StitchFiles;
using lumavist::compose::StitchModule;
using lumavist::compose::StitchSettings;
using lumavist::compose::TheStitchModule;
using lumavist::image::BitmapInfoHeader;
using lumavist::image::PackedDib;

double Psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

TEST(StitchSettingsTest, ValuesAreClampedAndKeptInTheProfile) {
  struct Case {
    StitchSettings in;
    StitchSettings want;
  };
  StitchSettings high;
  high.wraptype = 9;
  high.direction = 5;
  high.matchconf = 300;
  high.blendstrength = 101;
  high.bundleAdjust = 4;
  high.featureKind = 1;
  StitchSettings highWant;
  highWant.wraptype = lumavist::compose::kStitchProjectionAutomatic;
  highWant.direction = 2;
  highWant.matchconf = 100;
  highWant.blendstrength = 100;
  highWant.bundleAdjust = 1;
  StitchSettings low;
  low.wraptype = -3;
  low.matchconf = 0;
  low.confthresh = -5;
  low.matchstrength = -1;
  low.seamFinder = -1;
  StitchSettings lowWant;
  lowWant.wraptype = 0;
  lowWant.matchconf = 1;
  lowWant.confthresh = 1;
  lowWant.matchstrength = 0;
  lowWant.seamFinder = 0;
  for (const Case& c : {Case{StitchSettings{}, StitchSettings{}}, Case{high, highWant}, Case{low, lowWant}})
    EXPECT_EQ(lumavist::compose::ClampStitchSettings(c.in), c.want);

  testsupport::TempDir dir("stitch-test");
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", (dir.path() / "reg").string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  EXPECT_EQ(lumavist::compose::ReadStitchSettings(profile), StitchSettings{}) << "defaults when nothing is stored";
  ASSERT_TRUE(profile.WriteInt("Stitch", "Wraptype", 9));
  ASSERT_TRUE(profile.WriteInt("Stitch", "matchconf", 0));
  const StitchSettings read = lumavist::compose::ReadStitchSettings(profile);
  EXPECT_EQ(read.wraptype, lumavist::compose::kStitchProjectionAutomatic) << "the last choice, automatic";
  EXPECT_EQ(read.matchconf, 1);
  StitchSettings stored;
  stored.direction = 1;
  stored.seamFinder = 3;
  stored.exposureCompensation = 0;
  stored.matchstrength = 70;
  lumavist::compose::StoreStitchSettings(profile, stored);
  EXPECT_EQ(lumavist::compose::ReadStitchSettings(profile), stored);
  EXPECT_EQ(profile.GetInt("Stitch", "SeamFinder", -1), 3);
}

// Nine tiles of one flat scene, 20 % overlap, a 3 x 3 grid: the plane projection puts them back
// together and every tile's own part (away from the overlaps) matches the scene.
TEST(QuexStitchTest, ThreeByThreeTilesOfAFlatSceneComeBackTogether) {
  const int tile = 320, step = 256;  // 64 of 320 pixels shared with each neighbour
  const cv::Mat scene = Scene(step * 2 + tile, step * 2 + tile);
  std::vector<PackedDib> tiles;
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 3; ++tx) tiles.push_back(Block(scene(cv::Rect(tx * step, ty * step, tile, tile))));
  std::vector<const PackedDib*> pointers;
  for (const PackedDib& t : tiles) pointers.push_back(&t);

  StitchSettings settings;
  settings.wraptype = 0;
  std::vector<int> reported;
  const PackedDib pano = QuexStitch(settings, pointers, [&](int p) { reported.push_back(p); }, nullptr);
  ASSERT_TRUE(pano);
  EXPECT_EQ(pano.Header().biBitCount, 24);
  const cv::Mat result = Picture(pano);
  // Nothing is lost or added: the panorama is the scene's size within a few pixels.
  EXPECT_NEAR(result.cols, scene.cols, 8);
  EXPECT_NEAR(result.rows, scene.rows, 8);

  // Where the scene sits in the panorama: its centre found by template matching.
  const cv::Point offset = compose_test::SceneOffset(result, scene, 200);
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 3; ++tx) {
      // The tile's own part: its rectangle less the shared 64-pixel bands, less 8 for the blend.
      const cv::Rect own(tx * step + 72, ty * step + 72, tile - 144, tile - 144);
      const cv::Rect inPano = own + offset;
      ASSERT_TRUE((inPano & cv::Rect(0, 0, result.cols, result.rows)) == inPano) << tx << "," << ty;
      EXPECT_GT(Psnr(result(inPano), scene(own)), 35.0) << "tile " << tx << "," << ty;
    }
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 100);
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  // The stitcher came from the module built beside the program (the program's start without
  // it is checked in lumavist_process_test).
  EXPECT_EQ(lumavist::compose::StitchModuleError(), "");
  std::ifstream maps("/proc/self/maps");
  const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
  EXPECT_NE(mapped.find("/bin/liblumavist_stitch.so"), std::string::npos);
}

// Threads starting their first panorama at the same moment all get the module's one table;
// with the module missing, all get the one sentence naming it.
TEST(StitchModuleFirstUse, ThreadsAskingAtOnceGetOneAnswer) {
  testsupport::ExpectOneAnswerEach(StitchModule(), TheStitchModule().Calls(), StitchModule("lumavist_no_such_stitch.dll"),
                                   "Stitching panoramas needs the module liblumavist_no_such_stitch.so, ");
}

// Two panoramas made at once (a job on open images beside one on files) are each the
// panorama made alone, but for rounding.
TEST(QuexStitchTest, TwoStitchesAtOnceMakeWhatEachMakesAlone) {
  const cv::Mat scene = Scene(600, 300);
  const PackedDib left = Block(scene(cv::Rect(0, 0, 360, 300)));
  const PackedDib right = Block(scene(cv::Rect(240, 0, 360, 300)));
  const PackedDib* pair[] = {&left, &right};
  StitchSettings flat;
  flat.wraptype = 0;
  PackedDib together[2];
  {
    std::latch ready(2);
    std::jthread a([&] {
      ready.arrive_and_wait();
      together[0] = QuexStitch(flat, pair, nullptr, nullptr);
    });
    std::jthread b([&] {
      ready.arrive_and_wait();
      together[1] = QuexStitch(flat, pair, nullptr, nullptr);
    });
  }
  const PackedDib alone = QuexStitch(flat, pair, nullptr, nullptr);
  ASSERT_TRUE(alone);
  for (const PackedDib& t : together) {
    ASSERT_TRUE(t);
    ASSERT_EQ(t.size(), alone.size());
    int most = 0;
    double sum = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      const int d = std::abs(int(t.data()[i]) - int(alone.data()[i]));
      most = std::max(most, d);
      sum += d;
      differing += d != 0;
    }
    // The stitcher's threaded sums may round a level or two apart when its threads are shared
    // (seen under ThreadSanitizer: 2.5 % of the samples, by at most 2).
    EXPECT_LE(most, 3) << "differing " << differing << " of " << alone.size() << ", mean " << sum / double(alone.size());
    EXPECT_LT(sum / double(alone.size()), 0.1);
  }
}

TEST(QuexStitchTest, RefusesTooFewMixedOrCancelled) {
  const cv::Mat scene = Scene(600, 300);
  const PackedDib left = Block(scene(cv::Rect(0, 0, 360, 300)));
  const PackedDib right = Block(scene(cv::Rect(240, 0, 360, 300)));
  cv::Mat grey;
  cv::cvtColor(scene(cv::Rect(240, 0, 360, 300)), grey, cv::COLOR_BGR2GRAY);
  const PackedDib greyRight = Block(grey);
  StitchSettings flat;
  flat.wraptype = 0;

  const PackedDib* one[] = {&left};
  EXPECT_FALSE(QuexStitch(flat, one, nullptr, nullptr));
  const PackedDib* mixed[] = {&left, &greyRight};
  EXPECT_FALSE(QuexStitch(flat, mixed, nullptr, nullptr)) << "one bit count for all pictures";
  const PackedDib* pair[] = {&left, &right};
  std::atomic<std::int32_t> cancel{1};
  std::vector<int> reported;
  EXPECT_FALSE(QuexStitch(flat, pair, [&](int p) { reported.push_back(p); }, &cancel));
  EXPECT_TRUE(std::find(reported.begin(), reported.end(), 100) == reported.end());
  cancel = 0;
  const PackedDib wide = QuexStitch(flat, pair, nullptr, &cancel);
  ASSERT_TRUE(wide);
  EXPECT_GT(wide.Header().biWidth, 360) << "two overlapping crops make a wider picture";
  // The default projection (cylindrical, a turning camera) joins them too.
  const PackedDib turned = QuexStitch(StitchSettings{}, pair, nullptr, nullptr);
  ASSERT_TRUE(turned);
  EXPECT_GT(turned.Header().biWidth, 360);
}

// Pictures of a few pixels are refused before matching, in every projection: the feature
// finder fails on them with errors that are not OpenCV's own.
TEST(QuexStitchTest, RefusesPicturesTooSmallToMatch) {
  for (const int side : {1, 2, 16, kMinStitchSide - 1}) {
    const PackedDib a = Block(cv::Mat(side, side, CV_8UC3, cv::Scalar(10, 200, 30)));
    const PackedDib b = Block(cv::Mat(side, side, CV_8UC3, cv::Scalar(200, 20, 90)));
    const PackedDib* pair[] = {&a, &b};
    for (const int wraptype : {0, 1, 2}) {
      StitchSettings s;
      s.wraptype = wraptype;
      EXPECT_FALSE(QuexStitch(s, pair, nullptr, nullptr)) << side << " px, projection " << wraptype;
    }
    EXPECT_FALSE(LargeEnoughToStitch(a)) << side;
  }
  const PackedDib wideFlat = Block(cv::Mat(2, 400, CV_8UC3, cv::Scalar::all(90)));
  EXPECT_FALSE(LargeEnoughToStitch(wideFlat)) << "both sides count";
  EXPECT_TRUE(LargeEnoughToStitch(Block(cv::Mat(kMinStitchSide, kMinStitchSide, CV_8UC3, cv::Scalar::all(9)))));
}

// Three exposures of a scene whose left half is dark and right half bright: the short exposure
// loses the dark side, the long one clips the bright side; the merge keeps both.
TEST(QuexHdrTest, ExposuresMergeIntoOnePictureWithBothEnds) {
  cv::Mat radiance(120, 240, CV_32FC3);
  for (int y = 0; y < radiance.rows; ++y)
    for (int x = 0; x < radiance.cols; ++x) {
      const float base = x < 120 ? 0.02f + 0.002f * (x % 20) : 0.6f + 0.01f * (x % 20);
      radiance.at<cv::Vec3f>(y, x) = cv::Vec3f(base * 0.8f, base, base * 1.2f);
    }
  std::vector<PackedDib> exposures;
  for (const float gain : {0.5f, 2.0f, 8.0f}) {
    cv::Mat e;
    radiance.convertTo(e, CV_8UC3, 255.0 * gain);
    exposures.push_back(Block(e));
  }
  const PackedDib* all[] = {&exposures[0], &exposures[1], &exposures[2]};
  const PackedDib merged = QuexHdr(all);
  ASSERT_TRUE(merged);
  const cv::Mat m = Picture(merged);
  ASSERT_EQ(m.size(), cv::Size(240, 120));
  const cv::Mat shortest = Picture(exposures[0]), longest = Picture(exposures[2]);
  const cv::Scalar darkMerged = cv::mean(m(cv::Rect(0, 0, 120, 120)));
  const cv::Scalar darkShort = cv::mean(shortest(cv::Rect(0, 0, 120, 120)));
  const cv::Scalar brightMerged = cv::mean(m(cv::Rect(120, 0, 120, 120)));
  EXPECT_GT(darkMerged[1], darkShort[1] + 10) << "the dark side is lifted above the short exposure";
  EXPECT_LT(brightMerged[1], 250) << "the bright side is not clipped as in the long exposure";
  EXPECT_EQ(cv::mean(longest(cv::Rect(120, 0, 120, 120)))[1], 255);
  EXPECT_GT(brightMerged[1], darkMerged[1] + 40) << "bright stays brighter than dark";
  // The side with the most light keeps its colour order (blue < green < red in the scene).
  EXPECT_LT(brightMerged[0], brightMerged[2]);

  // Deep pictures (three 16-bit samples) merge as their top 8 bits do; a mixed pair is refused.
  std::vector<PackedDib> deep;
  for (const PackedDib& e : exposures) {
    cv::Mat wide;
    Picture(e).convertTo(wide, CV_16UC3, 256.0);
    deep.push_back(Block(wide));
  }
  const PackedDib* deepAll[] = {&deep[0], &deep[1], &deep[2]};
  const PackedDib deepMerged = QuexHdr(deepAll);
  ASSERT_TRUE(deepMerged);
  EXPECT_EQ(deepMerged.Header().biBitCount, 24);
  EXPECT_EQ(cv::norm(Picture(deepMerged), m, cv::NORM_INF), 0);
  const PackedDib* mixed[] = {&exposures[0], &deep[1]};
  EXPECT_FALSE(QuexHdr(mixed));

  const PackedDib small = Block(cv::Mat(60, 240, CV_8UC3, cv::Scalar(100, 100, 100)));
  const PackedDib* sizes[] = {&exposures[0], &small};
  EXPECT_FALSE(QuexHdr(sizes));
  const PackedDib* one[] = {&exposures[0]};
  EXPECT_FALSE(QuexHdr(one));
}

// The file jobs over an opener of named pictures ("" for a file that does not open).
class FileJobs : public ::testing::Test {
 protected:
  PackedDib Of(int w, int h, int channels, int value) {
    return Block(cv::Mat(h, w, channels == 1 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(value)));
  }
  lumavist::compose::PictureOpener Opener() {
    return [this](const std::filesystem::path& p) {
      ++opened;
      const auto it = files.find(p.string());
      if (it == files.end() || !it->second) return PackedDib{};
      return PackedDib::CopyOf(it->second.data(), it->second.size());
    };
  }
  std::map<std::string, PackedDib> files;
  int opened = 0;
};

TEST_F(FileJobs, HdrEndsAtTheFirstWrongPictureAndReportsProgressPerKeptFile) {
  files["a"] = Of(64, 48, 3, 40);
  files["b"] = Of(64, 48, 3, 120);
  files["c"] = Of(64, 48, 3, 220);
  files["small"] = Of(32, 48, 3, 120);
  files["grey"] = Of(64, 48, 1, 120);
  struct Case {
    std::vector<std::filesystem::path> paths;
    HdrFilesError error;
    bool result;
    std::vector<int> progress;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, HdrFilesError::kNone, true, {0, 33, 66}},
      {{"a", "small", "b"}, HdrFilesError::kSizeMismatch, false, {0}},  // later files would match
      {{"a", "grey", "b"}, HdrFilesError::kNot24Bit, false, {0}},
      {{"missing", "a", "b"}, HdrFilesError::kNone, true, {33, 66}},  // skipped without a word
      {{"a", "missing"}, HdrFilesError::kNone, false, {0}},           // one picture: no merge
  };
  for (const Case& c : cases) {
    std::vector<int> progress;
    auto outcome = HdrFiles(c.paths, Opener(), [&](int p) { progress.push_back(p); }, nullptr);
    EXPECT_EQ(outcome.error, c.error) << c.paths.size() << " " << c.paths[1];
    EXPECT_EQ(static_cast<bool>(outcome.result), c.result) << c.paths[1];
    EXPECT_EQ(progress, c.progress) << c.paths[1];
  }

  // Cancelled before the second file: nothing more is opened, no result and no error.
  std::atomic<std::int32_t> cancel{0};
  opened = 0;
  auto outcome = HdrFiles({"a", "b", "c"}, Opener(), [&](int) { cancel = 1; }, &cancel);
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.error, HdrFilesError::kNone);
}

TEST_F(FileJobs, StitchSkipsPicturesItCannotUse) {
  const cv::Mat scene = Scene(600, 300);
  files["left"] = Block(scene(cv::Rect(0, 0, 360, 300)));
  files["right"] = Block(scene(cv::Rect(240, 0, 360, 300)));
  files["grey"] = Of(360, 300, 1, 90);
  StitchSettings flat;
  flat.wraptype = 0;
  EXPECT_FALSE(StitchFiles({"left", "grey", "missing"}, flat, Opener(), nullptr, nullptr))
      << "one usable picture: nothing to stitch";
  const PackedDib pano = StitchFiles({"grey", "left", "missing", "right"}, flat, Opener(), nullptr, nullptr);
  ASSERT_TRUE(pano);
  EXPECT_NEAR(pano.Header().biWidth, 600, 8);
}

}  // namespace
