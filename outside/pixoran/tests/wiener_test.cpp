// The adaptive Wiener filter's ways of working (AVX2 or baseline kernels, one or several
// threads, short or tall bands) against the whole-image float form, byte for byte, and a
// pixel at the picture's foot against the filter's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

#include "banded_kernels.h"
#include "enhance_reference.h"

namespace {

// Noise over a ramp; the last three rows flat at levels of their own, so a mirrored row
// read after the filter wrote it shows in the rows above.
cv::Mat WienerPicture(int w, int h, int type, int max, std::uint64_t seed) {
  cv::Mat picture(h, w, type);
  cv::RNG rng(seed);
  const int cn = picture.channels();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < cn; ++c) {
        const double v = y >= h - 3 ? max * (0.1 + 0.3 * (h - 1 - y) + 0.05 * c)
                                    : max * (0.2 + 0.6 * (x + y) / (w + h)) + rng.uniform(0, max / 8 + 2);
        if (picture.depth() == CV_8U) picture.ptr<std::uint8_t>(y)[x * cn + c] = cv::saturate_cast<std::uint8_t>(v);
        else picture.ptr<std::uint16_t>(y)[x * cn + c] = cv::saturate_cast<std::uint16_t>(std::min(v, double(max)));
      }
  return picture;
}

TEST(AdaptiveWiener, EveryWayGivesTheFloatFormsBytes) {
  struct Kind {
    int type, max;
  } kinds[] = {{CV_8UC1, 255}, {CV_8UC3, 255}, {CV_16UC1, 4095}, {CV_16UC3, 65535}};
  const int sizes[][2] = {{1, 1}, {2, 3}, {7, 2}, {3, 9}, {181, 203}, {333, 77}, {64, 130}, {17, 66}};
  struct Way {
    bool wide;
    int bandRows, threads;
  } ways[] = {{true, 64, 1}, {false, 64, 1}, {true, 64, 4}, {false, 64, 4}, {true, 8, 4}, {false, 13, 3}, {true, 1000, 1}};
  const int threadsBefore = cv::getNumThreads();
  for (const Kind& kind : kinds)
    for (const auto& size : sizes) {
      const cv::Mat picture = WienerPicture(size[0], size[1], kind.type, kind.max, 17u + static_cast<std::uint64_t>(size[0]));
      cv::Mat expected = picture.clone();
      pixoran_reference::Wiener(expected, kind.max);
      for (const Way& way : ways) {
        cv::setNumThreads(way.threads);
        cv::Mat ours = picture.clone();
        pixoran::AdaptiveWiener(ours, kind.max, {way.wide, way.bandRows});
        EXPECT_EQ(cv::norm(ours, expected, cv::NORM_INF), 0.0)
            << "type " << kind.type << ", " << size[0] << " x " << size[1] << ", wide " << way.wide << ", band rows "
            << way.bandRows << ", threads " << way.threads;
      }
    }
  cv::setNumThreads(threadsBefore);
}

// mean + max(var - noise, 0) / max(var, noise) (x - mean) over the 5 x 5 neighbourhood
// (edges mirrored, the edge sample repeated), the noise being the mean local variance.
TEST(AdaptiveWiener, TheFootFollowsTheRule) {
  const int w = 40, h = 30;
  const cv::Mat picture = WienerPicture(w, h, CV_8UC1, 255, 5);
  const auto at = [&](int x, int y) {
    return double(picture.at<std::uint8_t>(cv::borderInterpolate(y, h, cv::BORDER_REFLECT), cv::borderInterpolate(x, w, cv::BORDER_REFLECT)));
  };
  cv::Mat1d mean(h, w), var(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0, q = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) s += at(x + dx, y + dy), q += at(x + dx, y + dy) * at(x + dx, y + dy);
      mean(y, x) = s / 25;
      var(y, x) = std::max(q / 25 - mean(y, x) * mean(y, x), 0.0);
    }
  const double noise = cv::mean(var)[0];
  cv::Mat ours = picture.clone();
  pixoran::AdaptiveWiener(ours, 255);
  for (int y = h - 3; y < h; ++y)
    for (int x : {0, 1, w / 2, w - 1}) {
      const double gain = std::max(var(y, x) - noise, 0.0) / std::max(var(y, x), noise);
      const double rule = std::clamp(mean(y, x) + gain * (at(x, y) - mean(y, x)), 0.0, 255.0);
      EXPECT_NEAR(ours.at<std::uint8_t>(y, x), rule, 0.5 + 1e-3) << x << ", " << y;
    }
}

}  // namespace
