#include "compose/edf_finish.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumavist::compose::edf {

namespace {

// The filter's shape before it is normalised; single precision as the constants are.
float EmphasisValue(float sigma, float knee) {
  const float x = std::clamp(sigma - knee, 0.f, 1.f);
  const float v = 1.f + std::sin(1.570795f * x - 3.14159f);
  return v < 0.f ? 0.f : v;
}

constexpr float kSmallestGain = 1.f / 1024.f;

// Distance of a transform index from frequency 0, counting the upper half as negative.
int Fold(int i, int n) { return i <= n / 2 ? i : n - i; }

}  // namespace

bool EmphasisKeepsMean(float knee) { return EmphasisValue(1.f, knee) > kSmallestGain; }

cv::Mat EmphasisFilter(cv::Size size, float knee) {
  cv::Mat filter(size, CV_32F);
  const float gain0 = EmphasisValue(1.f, knee);
  const float q = gain0 > kSmallestGain ? 1.f / gain0 : 1.f;
  const float root2 = std::sqrt(2.f);
  for (int r = 0; r < size.height; ++r) {
    const float f = 1.f - 2.f * static_cast<float>(Fold(r, size.height)) / static_cast<float>(size.height);
    float* row = filter.ptr<float>(r);
    for (int k = 0; k < size.width; ++k) {
      const float g = 1.f - 2.f * static_cast<float>(Fold(k, size.width)) / static_cast<float>(size.width);
      row[k] = EmphasisValue(std::sqrt(f * f + g * g) / root2, knee) * q;
    }
  }
  return filter;
}

cv::Mat PackFilter(const cv::Mat& filter) {
  // The filter is real and even, so its kernel is real: the kernel's real transform is the
  // filter in the packed layout.
  cv::Mat complex, kernel, packed;
  cv::merge(std::vector<cv::Mat>{filter, cv::Mat::zeros(filter.size(), CV_32F)}, complex);
  cv::dft(complex, kernel, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
  cv::dft(kernel, packed);
  return packed;
}

cv::Mat Emphasise(const cv::Mat& picture, const cv::Mat& packedFilter) {
  std::vector<cv::Mat> channels;
  cv::split(picture, channels);
  for (cv::Mat& c : channels) {
    cv::Mat spectrum;
    cv::dft(c, spectrum);
    cv::mulSpectrums(spectrum, packedFilter, spectrum, 0);
    cv::dft(spectrum, c, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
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
    bgr = RoundTo8(Emphasise(colour, PackFilter(EmphasisFilter(bgr.size(), knee))));
  }
  ContrastStretch(bgr, contrast);
}

}  // namespace lumavist::compose::edf
