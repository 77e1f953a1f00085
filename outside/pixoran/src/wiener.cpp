#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "band_rows.h"
#include "banded_kernels.h"
#include "cpu.h"
#include "lanes.h"

namespace pixoran {
namespace {

constexpr int kHalf = 2;  // the 5 x 5 neighbourhood
constexpr int kSide = 2 * kHalf + 1;

// The float form squared each sample in float: exact for 8 bits, rounded to 24 bits for 16.
template <typename T>
using Square = std::conditional_t<sizeof(T) == 1, std::int32_t, std::int64_t>;

namespace plain {
#define PIXORAN_WIENER_WIDE 0
#include "wiener_kernels.inc"
#undef PIXORAN_WIENER_WIDE
}  // namespace plain
#if defined(__x86_64__)
PIXORAN_AVX2_BEGIN
namespace wide {
namespace lanes = pixoran::lanes::avx2;
#define PIXORAN_WIENER_WIDE 1
#include "wiener_kernels.inc"
#undef PIXORAN_WIENER_WIDE
}  // namespace wide
PIXORAN_AVX2_END
#endif

template <typename T>
struct WienerKernels {
  decltype(&plain::AddRow<T>) addRow;
  decltype(&plain::AddVariances<T>) addVariances;
  decltype(&plain::FilterRow<T>) filterRow;
};

template <typename T>
WienerKernels<T> WienerKernelsFor([[maybe_unused]] bool wide) {
#if defined(__x86_64__)
  if (wide) return {wide::AddRow<T>, wide::AddVariances<T>, wide::FilterRow<T>};
#endif
  return {plain::AddRow<T>, plain::AddVariances<T>, plain::FilterRow<T>};
}

// Walks down a band's rows keeping the column sums of the five rows around the current one
// (edges mirrored with the edge sample repeated). The sums of samples and of their float
// squares are exact integers, so the float form's sums in double were exact too and their
// order does not matter. The last five rows are kept as they were read: the filter writes
// each row in place, and a row mirrored at the foot of the picture is read again after it.
template <typename T>
class ColumnSums {
 public:
  ColumnSums(const BandRows& rows, int b, int width, int height, int cn, const WienerKernels<T>& kernels)
      : rows_(rows), b_(b), width_(width), height_(height), cn_(cn), start_(rows.Band(b).start), kernels_(kernels) {
    // Padded by kHalf pixels each side, and by a vector's lanes for the kernels' last loads.
    length_ = static_cast<std::size_t>(width + 2 * kHalf) * cn + lanes::kLanes;
    ring_ = Scratch<T>(kSide * length_, 0);
    sums_ = Scratch<std::int32_t>(length_, 1);
    squares_ = Scratch<Square<T>>(length_, 2);
    std::fill(ring_, ring_ + kSide * length_, T{0});
    std::fill(sums_, sums_ + length_, 0);
    std::fill(squares_, squares_ + length_, Square<T>{0});
    for (int v = start_ - kHalf; v < start_ + kHalf; ++v) Add(v, start_);
  }

  // Moves the sums down to row y (the next row of the band; the band's rows above it may
  // have been written).
  void MoveTo(int y) { Add(y + kHalf, y); }

  const std::int32_t* Sums() const { return sums_; }
  const Square<T>* Squares() const { return squares_; }
  // Row y's samples as read, while the sums are at y.
  const T* Row(int y) const { return Slot(y) + kHalf * cn_; }

 private:
  T* Slot(int v) const { return ring_ + static_cast<std::size_t>((v - start_ + kHalf) % kSide) * length_; }

  // Adds the picture's row v (mirrored into it) in place of row v - 5; rows from the band's
  // start up to `written` may hold results already, and are read from the ring.
  void Add(int v, int written) {
    const int y = cv::borderInterpolate(v, height_, cv::BORDER_REFLECT);
    const T* in = y >= start_ && y < written ? Row(y) : reinterpret_cast<const T*>(rows_.Original(b_, y));
    kernels_.addRow(in, Slot(v), sums_, squares_, width_, cn_);
  }

  const BandRows& rows_;
  int b_, width_, height_, cn_, start_;
  const WienerKernels<T>& kernels_;
  std::size_t length_ = 0;
  T* ring_ = nullptr;
  std::int32_t* sums_ = nullptr;
  Square<T>* squares_ = nullptr;
};

template <typename T>
void WienerBands(cv::Mat& image, int max, const WienerWays& ways) {
  const int w = image.cols, h = image.rows, cn = image.channels(), n = w * cn;
  const WienerKernels<T> kernels = WienerKernelsFor<T>(ways.wideKernels && HasAvx2());
  const BandRows rows(image, kHalf, ways.bandRows);
  const std::size_t padded = static_cast<std::size_t>(n) + lanes::kLanes;
  // The noise is the mean local variance per channel: summed by band first.
  std::vector<double> bandSums(static_cast<std::size_t>(rows.Bands()) * cn, 0.0);
  rows.ForEach([&](int b) {
    const cv::Range band = rows.Band(b);
    ColumnSums<T> sums(rows, b, w, h, cn, kernels);
    // Column totals first: independent sums the compiler can run side by side.
    double* columns = Scratch<double>(padded, 0);
    std::fill(columns, columns + padded, 0.0);
    for (int y = band.start; y < band.end; ++y) {
      sums.MoveTo(y);
      kernels.addVariances(sums.Sums(), sums.Squares(), n, cn, columns);
    }
    double* total = &bandSums[static_cast<std::size_t>(b) * cn];
    for (int i = 0; i < n; ++i) total[i % cn] += columns[i];
  });
  // Per sample of a row, so the row's loop needs no channel index.
  std::vector<float> noise(padded, 0.0f), floor(padded, 1.0f);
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
    ColumnSums<T> sums(rows, b, w, h, cn, kernels);
    for (int y = band.start; y < band.end; ++y) {
      sums.MoveTo(y);
      kernels.filterRow(sums.Sums(), sums.Squares(), sums.Row(y), noise.data(), floor.data(), top, n, cn, image.ptr<T>(y));
    }
  });
}

}  // namespace

void AdaptiveWiener(cv::Mat& image, int max, const WienerWays& ways) {
  if (image.depth() == CV_8U) WienerBands<std::uint8_t>(image, max, ways);
  else WienerBands<std::uint16_t>(image, max, ways);
}

}  // namespace pixoran
