// Kernels of the live stacker: the ring of the last frames with their running sum, and the
// two ways of finding how far a frame moved against the stack's reference.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace pixoran::livestack {

// The last frames (8-bit BGR, all one size) and their sum in 32-bit integers, so the sum
// stays exact however long frames come and go.
class FrameRing {
 public:
  // Adds `frame` and drops the oldest ones beyond `limit`.
  void Push(const cv::Mat& frame, int limit);
  void Trim(int limit);
  void Clear();
  int Count() const { return static_cast<int>(frames_.size()); }
  cv::Size Size() const { return frames_.empty() ? cv::Size() : frames_.front().size(); }
  // The sum clipped to 255 (additive) or the rounded mean (average), into `out` (continuous).
  void Render(bool average, cv::Mat& out) const;

 private:
  std::deque<cv::Mat> frames_;
  cv::Mat sum_;  // CV_32SC3
};

// A star: its intensity-weighted centre and its brightness above the background.
struct Star {
  cv::Point2f centre;
  float flux = 0;
};
inline constexpr int kMinStars = 3;

// Grey levels 0..255 of a BGR frame, as 32-bit floats.
cv::Mat GreyOf(const cv::Mat& bgr);
// Whether a grey frame has detail enough to be aligned on (its deviation reaches one level).
bool HasDetail(const cv::Mat& grey);
// The grey frame the correlation works on: halved (area average) while both sides stay
// 256 or more, which keeps a large frame's alignment within a camera's frame time;
// `scale` is what a shift found on it is multiplied by.
cv::Mat CorrelationGrey(const cv::Mat& grey, int* scale);
// How far `grey` moved against `reference` (both grey, one size), by cross-correlation of
// the whole frames less their means; `window` is the Hann window of that size.
cv::Point2d PlanetShift(const cv::Mat& reference, const cv::Mat& grey, const cv::Mat& window);
// The brightest point sources of a grey frame (at most 50, brightest first): local maxima
// well above the background (median plus five robust deviations, at least 8 levels).
std::vector<Star> FindStars(const cv::Mat& grey);
// The shift that carries `stars` onto `reference`: the offset on which most stars agree
// within 2.5 pixels, refined by their mean; none when fewer than kMinStars, or fewer
// than a third of the smaller list, agree.
std::optional<cv::Point2d> MatchStars(const std::vector<Star>& reference, const std::vector<Star>& stars);
// `frame` moved by `shift` (edges repeated).
cv::Mat Shifted(const cv::Mat& frame, cv::Point2d shift);

}  // namespace pixoran::livestack
