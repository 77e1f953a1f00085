/*
 * Sharpens a float picture in the frequency domain and stretches the contrast of an 8-bit one.
 * EmphasisFilter builds a gain for each frequency, Emphasise multiplies the spectrum of each
 * channel by it, and RoundTo8 brings the result back to bytes. FinishDepthComposite chains these
 * and runs the stretch last, so its histogram is taken from the sharpened picture. FFTW planning
 * shares one process-wide lock, while the transforms themselves run outside it.
 */
#include "compose/edf_finish.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace lumavist::compose::edf {

namespace {

// The filter's shape before it is normalised; single precision as the constants are.
float EmphasisValue(float sigma, float knee) {
  // The sine goes from 0 at x = 0 to -1 at x = 1, so the value falls from 1 to 0 as sigma rises
  // above the knee. With knee 0.3, frequency 0 (sigma 1) gives about 0.109 and the highest
  // frequency gives 1; after normalising, that is a gain of 1 against about 9.2.
  const float x = std::clamp(sigma - knee, 0.f, 1.f);
  const float v = 1.f + std::sin(1.570795f * x - 3.14159f);
  return v < 0.f ? 0.f : v;
}

constexpr float kSmallestGain = 1.f / 1024.f;

// Distance of a transform index from frequency 0, counting the upper half as negative.
int Fold(int i, int n) { return i <= n / 2 ? i : n - i; }

}  // namespace

// The value at frequency 0 passes 2^-10 at a knee of about 0.028, so a highpass of 28 skips the
// sharpening and 29 applies it.
bool EmphasisKeepsMean(float knee) { return EmphasisValue(1.f, knee) > kSmallestGain; }

cv::Mat EmphasisFilter(cv::Size size, float knee) {
  cv::Mat filter(size, CV_32F);
  const float gain0 = EmphasisValue(1.f, knee);
  const float q = gain0 > kSmallestGain ? 1.f / gain0 : 1.f;
  const float root2 = std::sqrt(2.f);
  for (int r = 0; r < size.height; ++r) {
    // Fold makes the filter symmetric: with 8 rows, row 5 counts as frequency 3 and gets the same
    // gain as row 3.
    const float f = 1.f - 2.f * static_cast<float>(Fold(r, size.height)) / static_cast<float>(size.height);
    float* row = filter.ptr<float>(r);
    for (int k = 0; k < size.width; ++k) {
      const float g = 1.f - 2.f * static_cast<float>(Fold(k, size.width)) / static_cast<float>(size.width);
      row[k] = EmphasisValue(std::sqrt(f * f + g * g) / root2, knee) * q;
    }
  }
  return filter;
}

namespace {

// FFTW's planner is process-wide and not thread-safe: plans are made and destroyed under one lock.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

struct Plans {
  fftwf_plan forward = nullptr;
  fftwf_plan backward = nullptr;
  // The destructor takes the planner lock itself, so a Plans object must not go out of scope while
  // its thread holds that lock.
  ~Plans() {
    std::lock_guard guard(PlannerLock());
    if (forward != nullptr) fftwf_destroy_plan(forward);
    if (backward != nullptr) fftwf_destroy_plan(backward);
  }
};

struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};

}  // namespace

cv::Mat Emphasise(const cv::Mat& picture, const cv::Mat& filter) {
  // The spectrum of real input is conjugate-symmetric, so FFTW stores only w / 2 + 1 columns, and
  // only those columns of the filter are read.
  const int w = picture.cols, h = picture.rows, half = w / 2 + 1;
  const std::unique_ptr<float, FftwFree> real(fftwf_alloc_real(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)));
  const std::unique_ptr<fftwf_complex, FftwFree> spectrum(
      fftwf_alloc_complex(static_cast<std::size_t>(half) * static_cast<std::size_t>(h)));
  if (!real || !spectrum) throw std::bad_alloc();
  // Declared after the buffers so that the plans are destroyed before the memory they refer to is
  // freed.
  Plans plans;
  {
    std::lock_guard guard(PlannerLock());
    static std::once_flag threads;
    // FFTW's threads must be initialised before a thread count is set, and the count applies to
    // plans made afterwards.
    std::call_once(threads, [] { fftwf_init_threads(); });
    fftwf_plan_with_nthreads(std::max(1, cv::getNumThreads()));
    // FFTW_ESTIMATE plans without running a transform, so the buffers may still be unfilled here.
    plans.forward = fftwf_plan_dft_r2c_2d(h, w, real.get(), spectrum.get(), FFTW_ESTIMATE);
    plans.backward = fftwf_plan_dft_c2r_2d(h, w, spectrum.get(), real.get(), FFTW_ESTIMATE);
  }
  if (plans.forward == nullptr || plans.backward == nullptr) throw std::bad_alloc();
  // The transforms leave the sum over all pixels: the scale goes into the filter.
  const float scale = 1.f / (static_cast<float>(w) * static_cast<float>(h));
  std::vector<cv::Mat> channels;
  cv::split(picture, channels);
  for (cv::Mat& c : channels) {
    for (int y = 0; y < h; ++y) std::copy_n(c.ptr<float>(y), w, real.get() + static_cast<std::size_t>(y) * w);
    fftwf_execute(plans.forward);
    for (int r = 0; r < h; ++r) {
      const float* f = filter.ptr<float>(r);
      fftwf_complex* row = spectrum.get() + static_cast<std::size_t>(r) * half;
      for (int k = 0; k < half; ++k) {
        // Both parts get the same real factor: amplitudes change, phases do not, and details stay
        // in place.
        row[k][0] *= f[k] * scale;
        row[k][1] *= f[k] * scale;
      }
    }
    // The backward transform overwrites the spectrum, which the next channel's forward transform
    // fills anew.
    fftwf_execute(plans.backward);
    for (int y = 0; y < h; ++y) std::copy_n(real.get() + static_cast<std::size_t>(y) * w, w, c.ptr<float>(y));
  }
  cv::Mat result;
  cv::merge(channels, result);
  return result;
}

cv::Mat RoundTo8(const cv::Mat& picture) {
  cv::Mat shifted = picture + cv::Scalar::all(0.5);
  cv::Mat result(picture.size(), CV_MAKETYPE(CV_8U, picture.channels()));
  const int n = picture.cols * picture.channels();
  for (int y = 0; y < picture.rows; ++y) {
    const float* in = shifted.ptr<float>(y);
    std::uint8_t* out = result.ptr<std::uint8_t>(y);
    // Clamping comes before the cast, because converting an out-of-range float to a byte is
    // undefined. 254.6 becomes 255.1 and then 255.
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(std::trunc(in[i]), 0.f, 255.f));
  }
  return result;
}

void ContrastStretch(cv::Mat& bgr, int contrast) {
  if (contrast <= 0 || bgr.empty()) return;
  std::array<long long, 256> histogram{};
  const int n = bgr.cols * bgr.channels();
  for (int y = 0; y < bgr.rows; ++y) {
    const std::uint8_t* row = bgr.ptr<std::uint8_t>(y);
    for (int i = 0; i < n; ++i) ++histogram[row[i]];
  }
  const long long limit = static_cast<long long>(bgr.total()) / 1000 + 10;
  int lo = 0;
  while (lo < 256 && histogram[static_cast<std::size_t>(lo)] <= limit) ++lo;
  int hi = 255;
  while (hi >= 0 && histogram[static_cast<std::size_t>(hi)] <= limit) --hi;
  if (hi < 0) hi = 255;
  const double c = contrast;
  const double m = std::min(c, c / 2 + lo);
  // With contrast 20, lo 30 and hi 200, m = min(20, 40) = 20 and r = 200 - 10.5 - 20 = 169.5.
  // Level 100 then becomes trunc(80 * 255 / 169.5) = 120, and level 20 and below become 0.
  const double r = hi - (c + 1) / 2 - m;
  const double scale = r > 0 ? 255.0 / r : 255.0;
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp(std::trunc((v - m) * scale), 0.0, 255.0));
  for (int y = 0; y < bgr.rows; ++y) {
    std::uint8_t* row = bgr.ptr<std::uint8_t>(y);
    for (int i = 0; i < n; ++i) row[i] = table[row[i]];
  }
}

void FinishDepthComposite(cv::Mat& bgr, int highpass, int contrast) {
  const float knee = static_cast<float>(highpass) / 1000.f;
  if (highpass > 0 && highpass < 1000 && EmphasisKeepsMean(knee)) {
    cv::Mat colour;
    bgr.convertTo(colour, CV_32FC3);
    bgr = RoundTo8(Emphasise(colour, EmphasisFilter(bgr.size(), knee)));
  }
  ContrastStretch(bgr, contrast);
}

}  // namespace lumavist::compose::edf
