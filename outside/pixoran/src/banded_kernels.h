// The sharpening and denoising kernels, banded over OpenCV's thread pool, in place on the
// rows of a packed block (8- or 16-bit samples, one or three channels; `max` the largest
// sample value). They give the bytes of the library's first whole-image floating-point
// forms: every sum the float forms made exactly is made in integers here, and every
// rounded step is rounded the same way, in the same order.
#pragma once

#include <opencv2/core.hpp>

namespace pixoran {

void LaplacianSharpen(cv::Mat& image, int max);
void UnsharpMask(cv::Mat& image, int max, int radius, int threshold, int amount);
// How the adaptive Wiener filter works; the result's bytes are the same either way.
struct WienerWays {
  bool wideKernels = true;  // AVX2 loops where the processor has them
  int bandRows = 64;        // the least rows of a band given to one thread
};
void AdaptiveWiener(cv::Mat& image, int max, const WienerWays& ways = {});

}  // namespace pixoran
