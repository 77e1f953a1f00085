/*
 * Blurs directly for a sigma below 16, and otherwise shrinks the image by a whole factor, blurs
 * that and enlarges the result to the original size.
 */
#include "surround.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "picture_memory.h"

namespace pixoran {

cv::Mat GaussianSurround(const cv::Mat& image, double sigma) {
  constexpr double kReducedSigma = 8.0;
  const int factor = static_cast<int>(sigma / kReducedSigma);
  cv::Mat out = EmptyPicture();
  if (factor < 2) {
    cv::GaussianBlur(image, out, cv::Size(0, 0), sigma, 0, cv::BORDER_REFLECT);
    return out;
  }
  const cv::Size reduced((image.cols + factor - 1) / factor, (image.rows + factor - 1) / factor);
  cv::Mat small = EmptyPicture(), blurred = EmptyPicture();
  cv::resize(image, small, reduced, 0, 0, cv::INTER_AREA);
  // The reduced pixels are a little wider than factor where the size did not divide evenly.
  const double scale = std::min(static_cast<double>(image.cols) / reduced.width,
                                static_cast<double>(image.rows) / reduced.height);
  // Sigma is converted to reduced pixels: for 603 x 401 and sigma 41, factor is 5, the copy 121 x
  // 81, scale 4.95 and the sigma used 8.28.
  cv::GaussianBlur(small, blurred, cv::Size(0, 0), sigma / scale, 0, cv::BORDER_REFLECT);
  cv::resize(blurred, out, image.size(), 0, 0, cv::INTER_LINEAR);
  return out;
}

}  // namespace pixoran
