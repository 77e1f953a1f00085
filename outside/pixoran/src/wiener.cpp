#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "band_rows.h"
#include "banded_kernels.h"

namespace pixoran {
namespace {

constexpr int kHalf = 2;  // the 5 x 5 neighbourhood

// Sums over the 5 x 5 neighbourhood of every sample of a band's rows (edges mirrored with
// the edge sample repeated): of the samples, and of their squares rounded to float as the
// float form squared them. Both sums are exact integers, so their order does not matter.
template <typename T>
class BoxSums {
 public:
  BoxSums(const BandRows& rows, int b, int width, int height, int cn) : n_(width * cn) {
    const cv::Range band = rows.Band(b);
    const int first = band.start - kHalf, count = band.size() + 2 * kHalf;
    const std::size_t size = static_cast<std::size_t>(count) * n_;
    across_ = Scratch<std::int64_t>(2 * size, 0);
    acrossSq_ = across_ + size;
    for (int r = 0; r < count; ++r) {
      const T* in = reinterpret_cast<const T*>(rows.Original(b, cv::borderInterpolate(first + r, height, cv::BORDER_REFLECT)));
      std::int64_t* s = across_ + static_cast<std::size_t>(r) * n_;
      std::int64_t* q = acrossSq_ + static_cast<std::size_t>(r) * n_;
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < cn; ++c) {
          std::int64_t sum = 0, sq = 0;
          for (int k = -kHalf; k <= kHalf; ++k) {
            const T v = in[cv::borderInterpolate(x + k, width, cv::BORDER_REFLECT) * cn + c];
            sum += v;
            sq += static_cast<std::int64_t>(static_cast<float>(v) * static_cast<float>(v));
          }
          s[x * cn + c] = sum;
          q[x * cn + c] = sq;
        }
    }
  }

  // The local mean and variance of sample i of the band's row r, as the float form had them.
  void At(int r, int i, float& mean, float& var) const {
    std::int64_t sum = 0, sq = 0;
    for (int k = 0; k <= 2 * kHalf; ++k) {
      sum += across_[static_cast<std::size_t>(r + k) * n_ + i];
      sq += acrossSq_[static_cast<std::size_t>(r + k) * n_ + i];
    }
    constexpr double kScale = 1.0 / 25;
    mean = static_cast<float>(static_cast<double>(sum) * kScale);
    const float meanSq = static_cast<float>(static_cast<double>(sq) * kScale);
    var = std::max(meanSq - mean * mean, 0.0f);
  }

 private:
  int n_;
  std::int64_t* across_ = nullptr;
  std::int64_t* acrossSq_ = nullptr;
};

template <typename T>
void WienerBands(cv::Mat& image, int max) {
  const int w = image.cols, h = image.rows, cn = image.channels(), n = w * cn;
  const BandRows rows(image, kHalf, 32);
  // The noise is the mean local variance per channel: summed by band first.
  std::vector<double> bandSums(static_cast<std::size_t>(rows.Bands()) * cn, 0.0);
  rows.ForEach([&](int b) {
    const BoxSums<T> sums(rows, b, w, h, cn);
    double* total = &bandSums[static_cast<std::size_t>(b) * cn];
    for (int r = 0; r < rows.Band(b).size(); ++r)
      for (int i = 0; i < n; ++i) {
        float mean, var;
        sums.At(r, i, mean, var);
        total[i % cn] += var;
      }
  });
  std::vector<float> noise(cn), floor(cn);
  for (int c = 0; c < cn; ++c) {
    double sum = 0;
    for (int b = 0; b < rows.Bands(); ++b) sum += bandSums[static_cast<std::size_t>(b) * cn + c];
    const double mean = sum * (1.0 / (static_cast<double>(w) * h));
    noise[c] = static_cast<float>(mean);
    floor[c] = static_cast<float>(mean + 1e-12);
  }
  const float top = static_cast<float>(max);
  rows.ForEach([&](int b) {
    const cv::Range band = rows.Band(b);
    const BoxSums<T> sums(rows, b, w, h, cn);
    for (int y = band.start; y < band.end; ++y) {
      T* row = image.ptr<T>(y);
      for (int i = 0; i < n; ++i) {
        float mean, var;
        sums.At(y - band.start, i, mean, var);
        const int c = i % cn;
        const float gain = std::max(var - noise[c], 0.0f) / std::max(var, floor[c]);
        const float sample = row[i];
        float v = mean + gain * (sample - mean);
        v = std::min(std::max(v, 0.0f), top);
        row[i] = static_cast<T>(std::lrint(v));
      }
    }
  });
}

}  // namespace

void AdaptiveWiener(cv::Mat& image, int max) {
  if (image.depth() == CV_8U) WienerBands<std::uint8_t>(image, max);
  else WienerBands<std::uint16_t>(image, max);
}

}  // namespace pixoran
