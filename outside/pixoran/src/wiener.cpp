#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>

#include "band_rows.h"
#include "banded_kernels.h"

namespace pixoran {
namespace {

constexpr int kHalf = 2;  // the 5 x 5 neighbourhood
constexpr int kSide = 2 * kHalf + 1;

// The float form squared each sample in float: exact for 8 bits, rounded to 24 bits for 16.
template <typename T>
using Square = std::conditional_t<sizeof(T) == 1, std::int32_t, std::int64_t>;

// Walks down a band's rows giving every sample's 5 x 5 local mean and variance as the
// float form computed them (edges mirrored with the edge sample repeated). The sums of
// samples and of their float squares are exact integers, so the float form's sums in
// double were exact too and their order does not matter; only the final scaling rounds.
template <typename T>
class LocalStatistics {
 public:
  LocalStatistics(const BandRows& rows, int b, int width, int height, int cn)
      : rows_(rows), b_(b), width_(width), height_(height), cn_(cn), n_(width * cn), next_(rows.Band(b).start - kHalf) {
    const std::size_t n = static_cast<std::size_t>(n_), padded = static_cast<std::size_t>(width + 2 * kHalf) * cn;
    sums_ = Scratch<std::int32_t>(kSide * n + n + padded, 0);
    column_ = sums_ + kSide * n;
    line_ = column_ + n;
    squares_ = Scratch<Square<T>>(kSide * n + n + padded, 1);
    columnSq_ = squares_ + kSide * n;
    lineSq_ = columnSq_ + n;
    std::fill(column_, column_ + n, 0);
    std::fill(columnSq_, columnSq_ + n, Square<T>{0});
    for (int r = 0; r < kSide; ++r) AddRow(r);
  }

  // The next row's means and variances.
  void Next(float* mean, float* var) {
    constexpr double kScale = 1.0 / (kSide * kSide);
    int i = 0;
    if constexpr (sizeof(Square<T>) == 4) {
      using namespace cv;
      const v_float64x2 scale = v_setall_f64(kScale);
      const v_float32x4 zero = v_setzero_f32();
      for (; i + 4 <= n_; i += 4) {
        const v_int32x4 s = v_load(column_ + i), q = v_load(columnSq_ + i);
        const v_float32x4 m = v_cvt_f32(v_cvt_f64(s) * scale, v_cvt_f64_high(s) * scale);
        const v_float32x4 m2 = v_cvt_f32(v_cvt_f64(q) * scale, v_cvt_f64_high(q) * scale);
        v_store(mean + i, m);
        v_store(var + i, v_max(m2 - m * m, zero));
      }
    }
    for (; i < n_; ++i) {
      mean[i] = static_cast<float>(static_cast<double>(column_[i]) * kScale);
      const float meanSq = static_cast<float>(static_cast<double>(columnSq_[i]) * kScale);
      var[i] = std::max(meanSq - mean[i] * mean[i], 0.0f);
    }
    const int slot = (next_ - rows_.Band(b_).start + kHalf) % kSide;
    const std::size_t at = static_cast<std::size_t>(slot) * n_;
    std::int32_t* __restrict column = column_;
    Square<T>* __restrict columnSq = columnSq_;
    const std::int32_t* __restrict oldest = sums_ + at;
    const Square<T>* __restrict oldestSq = squares_ + at;
    for (int i = 0; i < n_; ++i) column[i] -= oldest[i];
    for (int i = 0; i < n_; ++i) columnSq[i] -= oldestSq[i];
    if (next_ < rows_.Band(b_).end + kHalf) AddRow(slot);
  }

 private:
  // Sums across the next input row into ring slot `slot` and onto the column sums.
  void AddRow(int slot) {
    const T* in = reinterpret_cast<const T*>(rows_.Original(b_, cv::borderInterpolate(next_, height_, cv::BORDER_REFLECT)));
    ++next_;
    for (int x = -kHalf; x < width_ + kHalf; ++x) {
      const T* pixel = in + static_cast<std::ptrdiff_t>(cv::borderInterpolate(x, width_, cv::BORDER_REFLECT)) * cn_;
      for (int c = 0; c < cn_; ++c) {
        const std::size_t j = static_cast<std::size_t>(x + kHalf) * cn_ + c;
        line_[j] = pixel[c];
        lineSq_[j] = static_cast<Square<T>>(static_cast<float>(pixel[c]) * static_cast<float>(pixel[c]));
      }
      if (x == kHalf - 1 && width_ > 2 * kHalf) x = width_ - kHalf - 1;  // the middle is filled below
    }
    if (width_ > 2 * kHalf) {
      const T* __restrict samples = in;
      std::int32_t* __restrict line = line_ + kHalf * cn_;
      Square<T>* __restrict lineSq = lineSq_ + kHalf * cn_;
      for (int i = kHalf * cn_; i < n_ - kHalf * cn_; ++i) {
        const float v = samples[i];
        line[i] = samples[i];
        lineSq[i] = static_cast<Square<T>>(v * v);
      }
    }
    std::int32_t* __restrict s = sums_ + static_cast<std::size_t>(slot) * n_;
    Square<T>* __restrict q = squares_ + static_cast<std::size_t>(slot) * n_;
    std::int32_t* __restrict column = column_;
    Square<T>* __restrict columnSq = columnSq_;
    const std::int32_t* __restrict line = line_;
    const Square<T>* __restrict lineSq = lineSq_;
    const int c1 = cn_, c2 = 2 * cn_, c3 = 3 * cn_, c4 = 4 * cn_;
    for (int i = 0; i < n_; ++i) {
      s[i] = line[i] + line[i + c1] + line[i + c2] + line[i + c3] + line[i + c4];
      column[i] += s[i];
    }
    for (int i = 0; i < n_; ++i) {
      q[i] = lineSq[i] + lineSq[i + c1] + lineSq[i + c2] + lineSq[i + c3] + lineSq[i + c4];
      columnSq[i] += q[i];
    }
  }

  const BandRows& rows_;
  int b_, width_, height_, cn_, n_, next_;
  std::int32_t *sums_, *column_, *line_;
  Square<T> *squares_, *columnSq_, *lineSq_;
};

// Each sample pulled towards its local mean by the gain max(var - noise, 0) / max(var, noise),
// clamped to the sample range; `row` holds the samples and receives the result.
void GainRow(const float* mean, const float* var, const float* noise, const float* floor, float* row, int n, float top) {
  using namespace cv;
  const v_float32x4 zero = v_setzero_f32(), vtop = v_setall_f32(top);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const v_float32x4 m = v_load(mean + i), v = v_load(var + i);
    const v_float32x4 gain = v_max(v - v_load(noise + i), zero) / v_max(v, v_load(floor + i));
    const v_float32x4 out = m + gain * (v_load(row + i) - m);
    v_store(row + i, v_min(v_max(out, zero), vtop));
  }
  for (; i < n; ++i) {
    const float gain = std::max(var[i] - noise[i], 0.0f) / std::max(var[i], floor[i]);
    const float out = mean[i] + gain * (row[i] - mean[i]);
    row[i] = std::min(std::max(out, 0.0f), top);
  }
}

template <typename T>
void WienerBands(cv::Mat& image, int max) {
  const int w = image.cols, h = image.rows, cn = image.channels(), n = w * cn;
  const BandRows rows(image, kHalf, 64);
  // The noise is the mean local variance per channel: summed by band first.
  std::vector<double> bandSums(static_cast<std::size_t>(rows.Bands()) * cn, 0.0);
  rows.ForEach([&](int b) {
    LocalStatistics<T> statistics(rows, b, w, h, cn);
    float* mean = Scratch<float>(2 * static_cast<std::size_t>(n), 2);
    float* var = mean + n;
    // Column totals first: independent sums the compiler can run side by side.
    double* __restrict columns = Scratch<double>(static_cast<std::size_t>(n), 0);
    std::fill(columns, columns + n, 0.0);
    for (int r = 0; r < rows.Band(b).size(); ++r) {
      statistics.Next(mean, var);
      for (int i = 0; i < n; ++i) columns[i] += var[i];
    }
    double* total = &bandSums[static_cast<std::size_t>(b) * cn];
    for (int i = 0; i < n; ++i) total[i % cn] += columns[i];
  });
  // Per sample of a row, so the row's loop needs no channel index.
  std::vector<float> noise(static_cast<std::size_t>(n)), floor(static_cast<std::size_t>(n));
  for (int c = 0; c < cn; ++c) {
    double sum = 0;
    for (int b = 0; b < rows.Bands(); ++b) sum += bandSums[static_cast<std::size_t>(b) * cn + c];
    const double mean = sum * (1.0 / (static_cast<double>(w) * h));
    for (int i = c; i < n; i += cn) {
      noise[static_cast<std::size_t>(i)] = static_cast<float>(mean);
      floor[static_cast<std::size_t>(i)] = static_cast<float>(mean + 1e-12);
    }
  }
  const float top = static_cast<float>(max);
  rows.ForEach([&](int b) {
    const cv::Range band = rows.Band(b);
    LocalStatistics<T> statistics(rows, b, w, h, cn);
    float* mean = Scratch<float>(3 * static_cast<std::size_t>(n), 2);
    float* var = mean + n;
    float* result = var + n;
    for (int y = band.start; y < band.end; ++y) {
      statistics.Next(mean, var);
      cv::Mat(1, n, image.depth(), image.ptr(y)).convertTo(cv::Mat(1, n, CV_32F, result), CV_32F);
      GainRow(mean, var, noise.data(), floor.data(), result, n, top);
      // OpenCV's conversion rounds half to even, as the float form's did.
      cv::Mat(1, n, CV_32F, result).convertTo(cv::Mat(1, n, image.depth(), image.ptr(y)), image.depth());
    }
  });
}

}  // namespace

void AdaptiveWiener(cv::Mat& image, int max) {
  if (image.depth() == CV_8U) WienerBands<std::uint8_t>(image, max);
  else WienerBands<std::uint16_t>(image, max);
}

}  // namespace pixoran
