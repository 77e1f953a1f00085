// The wide Gaussian surround of the retinex: a blur whose width is a share of the picture.
#pragma once

#include <opencv2/core.hpp>

namespace pixoran {

// `image` (one float channel) blurred with a Gaussian of `sigma` pixels, reflected at the
// edges. A wide blur is made on a copy reduced by area (sigma at least 8 of its pixels) and
// brought back by linear interpolation: the surround is smooth, so this stays within a fraction
// of a percent of the direct blur, which takes minutes on a large picture.
cv::Mat GaussianSurround(const cv::Mat& image, double sigma);

}  // namespace pixoran
