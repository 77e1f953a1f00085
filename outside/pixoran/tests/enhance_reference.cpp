/*
 * Each operation converts the samples to float, filters the whole matrix at once and hands the
 * result to Store, which writes it back into the block's rows. Thresholds on a 0 to 255 scale are
 * multiplied by max / 255 to suit the depth. Border modes and rounding matter, since the tests
 * compare bytes.
 */
#include "enhance_reference.h"

#include <vector>

#include <opencv2/imgproc.hpp>

namespace pixoran_reference {
namespace {
void Store(const cv::Mat& result, cv::Mat& mat, double max) {
  cv::Mat clamped = cv::min(cv::max(result, 0.0), max);
  // Size and type already match, so convertTo reuses the borrowed memory; another type would
  // allocate a new buffer and leave the block unchanged.
  clamped.convertTo(mat, mat.type());
}
}  // namespace

void Wiener(cv::Mat& mat, double max) {
  cv::Mat f, mean, sq, var;
  mat.convertTo(f, CV_32F);
  const cv::Size k(5, 5);
  cv::boxFilter(f, mean, CV_32F, k, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
  cv::boxFilter(f.mul(f), sq, CV_32F, k, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
  var = cv::max(sq - mean.mul(mean), 0.0);
  const cv::Scalar noise = cv::mean(var);
  std::vector<cv::Mat> vars, means, src;
  cv::split(var, vars);
  cv::split(mean, means);
  cv::split(f, src);
  for (std::size_t c = 0; c < vars.size(); ++c) {
    // A variance of four times the noise gives a gain of 0.75; at or below the noise it is 0,
    // leaving the mean. The tiny term avoids 0 / 0 on a flat image.
    cv::Mat gain = cv::max(vars[c] - noise[static_cast<int>(c)], 0.0) / cv::max(vars[c], noise[static_cast<int>(c)] + 1e-12);
    src[c] = means[c] + gain.mul(src[c] - means[c]);
  }
  cv::Mat out;
  cv::merge(src, out);
  Store(out, mat, max);
}

void LaplacianSharpen(cv::Mat& mat, double max) {
  cv::Mat f, lap;
  mat.convertTo(f, CV_32F);
  // Four neighbours less four times the centre: 60 among 50s gives -40, so the result is 100.
  cv::Laplacian(f, lap, CV_32F, 1, 1.0, 0.0, cv::BORDER_REPLICATE);
  Store(f - lap, mat, max);
}

void Bilateral(cv::Mat& mat, double max, int valueDomain, int spaceDomain) {
  cv::Mat f, out;
  mat.convertTo(f, CV_32F);
  cv::bilateralFilter(f, out, -1, valueDomain * 10.0 * max / 255.0, spaceDomain / 10.0);
  Store(out, mat, max);
}

void UnsharpMask(cv::Mat& mat, double max, int radius, int threshold, int amount) {
  cv::Mat f, blur;
  mat.convertTo(f, CV_32F);
  cv::GaussianBlur(f, blur, cv::Size(0, 0), radius);
  cv::Mat detail = f - blur;
  // Each channel is masked separately. A threshold of 5 stays 5 at 8 bits and becomes 1285 for
  // 16-bit samples.
  cv::Mat keep = cv::abs(detail) >= threshold * max / 255.0;
  cv::Mat sharpened = f + detail * static_cast<double>(amount);
  sharpened.copyTo(f, keep);
  Store(f, mat, max);
}

}  // namespace pixoran_reference
