#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include "band_rows.h"
#include "banded_kernels.h"
#include "cpu.h"
#include "lanes.h"

namespace pixoran {
namespace {

// The picture less its 4-neighbour Laplacian (edge rows and columns repeated): 5 c less
// the four neighbours, exact in integers.
template <typename T>
void LaplacianRow(const T* up, const T* mid, const T* down, T* out, int width, int cn, int max) {
  const int n = width * cn;
  const auto put = [&](int i, int left, int right) {
    const int v = 5 * mid[i] - up[i] - down[i] - left - right;
    out[i] = static_cast<T>(std::clamp(v, 0, max));
  };
  if (width == 1) {
    for (int i = 0; i < n; ++i) put(i, mid[i], mid[i]);
    return;
  }
  for (int i = 0; i < cn; ++i) put(i, mid[i], mid[i + cn]);
  for (int i = cn; i < n - cn; ++i) put(i, mid[i - cn], mid[i + cn]);
  for (int i = n - cn; i < n; ++i) put(i, mid[i - cn], mid[i]);
}

template <typename T>
void LaplacianBands(cv::Mat& image, int max) {
  const int h = image.rows, cn = image.channels();
  const std::size_t rowBytes = image.elemSize() * static_cast<std::size_t>(image.cols);
  const BandRows rows(image, 1, 32);
  rows.ForEach([&](int b) {
    const cv::Range band = rows.Band(b);
    // The row above as it was, and the current one before it is overwritten.
    auto* previous = Scratch<std::uint8_t>(2 * rowBytes, 0);
    auto* current = previous + rowBytes;
    std::memcpy(previous, rows.Original(b, std::max(band.start - 1, 0)), rowBytes);
    for (int y = band.start; y < band.end; ++y) {
      std::memcpy(current, image.ptr(y), rowBytes);
      const std::uint8_t* down = y + 1 < h ? rows.Original(b, y + 1) : current;
      LaplacianRow(reinterpret_cast<const T*>(previous), reinterpret_cast<const T*>(current),
                   reinterpret_cast<const T*>(down), image.ptr<T>(y), image.cols, cn, max);
      std::swap(previous, current);
    }
  });
}

// OpenCV's kernel size for a floating-point Gaussian of this sigma.
int GaussianRadius(double sigma) { return (cvRound(sigma * 8 + 1) | 1) / 2; }

// The sharpened row before rounding: sample + detail x amount where |detail| reaches the
// limit, clamped to the sample range. detail x amount + sample is rounded once, as the
// float form's fused step made it; in double that sum is exact, so rounding it to float
// is that one rounding.
void SharpenRow(const float* src, const float* soft, float* out, int n, float limit, int amount, float top) {
  using namespace cv;
  const v_float32x4 vlimit = v_setall_f32(limit), vtop = v_setall_f32(top), zero = v_setzero_f32();
  const v_float64x2 times = v_setall_f64(amount);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const v_float32x4 s = v_load(src + i), d = s - v_load(soft + i);
    v_float32x4 sharp;
    if (amount == 1) {
      sharp = s + d;
    } else {
      sharp = v_cvt_f32(v_cvt_f64(d) * times + v_cvt_f64(s), v_cvt_f64_high(d) * times + v_cvt_f64_high(s));
    }
    const v_float32x4 v = v_select(v_abs(d) >= vlimit, sharp, s);
    v_store(out + i, v_min(v_max(v, zero), vtop));
  }
  for (; i < n; ++i) {
    const float d = src[i] - soft[i];
    const float sharp = static_cast<float>(static_cast<double>(d) * amount + static_cast<double>(src[i]));
    const float v = std::fabs(d) >= limit ? sharp : src[i];
    out[i] = std::min(std::max(v, 0.0f), top);
  }
}

#if defined(__x86_64__)
PIXORAN_AVX2_BEGIN
namespace wide {
namespace lanes = pixoran::lanes::avx2;
#include "sharpen_kernels.inc"
}  // namespace wide
PIXORAN_AVX2_END
#endif

template <typename T>
void UnsharpBands(cv::Mat& image, int max, int radius, int threshold, int amount) {
  const int h = image.rows, cn = image.channels(), n = image.cols * cn;
  const int halo = GaussianRadius(radius);
  const float limit = static_cast<float>(threshold * static_cast<double>(max) / 255.0);
  const float top = static_cast<float>(max);
  const BandRows rows(image, halo, 64);
  const bool wide = HasAvx2();
  rows.ForEach([&](int b) {
    const cv::Range band = rows.Band(b);
    const int first = std::max(0, band.start - halo), last = std::min(h, band.end + halo);
    // The band with its halo in floating point: the blur of the band's rows, taken inside
    // the taller matrix, reads the halo as it would read the whole picture.
    cv::Mat f(last - first, image.cols, CV_32FC(cn), Scratch<float>(static_cast<std::size_t>(last - first) * n + lanes::kLanes, 1));
    for (int y = first; y < last; ++y) {
      const T* in = reinterpret_cast<const T*>(rows.Original(b, y));
      float* to = f.ptr<float>(y - first);
      for (int i = 0; i < n; ++i) to[i] = in[i];
    }
    const cv::Mat inner = f.rowRange(band.start - first, band.end - first);
    cv::Mat blur(band.size(), image.cols, CV_32FC(cn), Scratch<float>(static_cast<std::size_t>(band.size()) * n + lanes::kLanes, 2));
    cv::GaussianBlur(inner, blur, cv::Size(0, 0), radius);
    float* result = wide ? nullptr : Scratch<float>(static_cast<std::size_t>(n), 3);
    for (int y = band.start; y < band.end; ++y) {
      const float* src = inner.ptr<float>(y - band.start);
      const float* soft = blur.ptr<float>(y - band.start);
#if defined(__x86_64__)
      if (wide) {
        wide::SharpenInto<T>(src, soft, image.ptr<T>(y), n, limit, amount, top);
        continue;
      }
#endif
      SharpenRow(src, soft, result, n, limit, amount, top);
      // OpenCV's conversion rounds half to even, as the float form's did.
      cv::Mat(1, n, CV_32F, result).convertTo(cv::Mat(1, n, image.depth(), image.ptr(y)), image.depth());
    }
  });
}

}  // namespace

void LaplacianSharpen(cv::Mat& image, int max) {
  if (image.depth() == CV_8U) LaplacianBands<std::uint8_t>(image, max);
  else LaplacianBands<std::uint16_t>(image, max);
}

void UnsharpMask(cv::Mat& image, int max, int radius, int threshold, int amount) {
  if (image.depth() == CV_8U) UnsharpBands<std::uint8_t>(image, max, radius, threshold, amount);
  else UnsharpBands<std::uint16_t>(image, max, radius, threshold, amount);
}

}  // namespace pixoran
