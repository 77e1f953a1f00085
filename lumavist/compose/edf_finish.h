// The finishing steps of a fused picture: sharpening in the frequency domain (the matched
// focus-measure method also measures focus with it) and the depth map's contrast stretch.
#pragma once

#include <opencv2/core.hpp>

namespace lumavist::compose::edf {

// The emphasis filter for a w x h spectrum in the transform's own order (frequency 0 at
// (0, 0)): with s = 1 at frequency 0 and 0 at the highest frequency of both axes,
// 1 - sin(pi/2 * clamp(s - knee, 0, 1)), divided by its value at frequency 0 when that is
// above 2^-10 (the picture's mean is kept). CV_32F, rows of the height.
cv::Mat EmphasisFilter(cv::Size size, float knee);

// Whether the filter of `knee` keeps the mean: at knees near 0 its value at frequency 0 is
// too small to divide by, and the filter would take the picture's brightness away.
bool EmphasisKeepsMean(float knee);

// Each channel of a float picture (CV_32FC3 or CV_32FC1) filtered by `filter` (of the
// picture's size, as EmphasisFilter makes it), as float. Real transforms on FFTW's threads,
// as many as OpenCV is given.
cv::Mat Emphasise(const cv::Mat& picture, const cv::Mat& filter);

// A float picture rounded (+0.5, truncated) and clamped to 8 bits.
cv::Mat RoundTo8(const cv::Mat& picture);

// The contrast stretch of an 8-bit BGR picture with clip `contrast`: from a histogram of all
// three channels, lo and hi are the first levels from either end holding more than
// pixels / 1000 + 10 values (256 and 255 when none does); m = min(c, c/2 + lo) and
// r = hi - (c + 1)/2 - m; each value becomes trunc((v - m) * 255 / r) clamped to 0..255
// (255 / r taken as 255 when r is 0 or less). A contrast of 0 or less leaves the picture.
void ContrastStretch(cv::Mat& bgr, int contrast);

// The depth map's composite finished: sharpened with the knee highpass / 1000 (nothing at 0
// or below, at 1000 or above, or where the filter would not keep the mean), then stretched.
void FinishDepthComposite(cv::Mat& bgr, int highpass, int contrast);

}  // namespace lumavist::compose::edf
