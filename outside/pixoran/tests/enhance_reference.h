// The whole-image floating-point forms of the sharpening and denoising operations, kept as
// the reference the banded kernels must match byte for byte. `mat` wraps the block's rows,
// `max` is the largest sample value.
#pragma once

#include <opencv2/core.hpp>

namespace pixoran_reference {

void Wiener(cv::Mat& mat, double max);
void LaplacianSharpen(cv::Mat& mat, double max);
void Bilateral(cv::Mat& mat, double max, int valueDomain, int spaceDomain);
void UnsharpMask(cv::Mat& mat, double max, int radius, int threshold, int amount);

}  // namespace pixoran_reference
