// Kernels of the live stacker: the ring of the last frames with their running sum, and the
// two ways of finding how a frame moved against the stack's reference: the centre of a
// planet's disc, and the rotation and shift that carry a star field onto the first one.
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
// The centre of the bright object of a BGR frame: every pixel whose grey level lies above
// the level that best splits the frame into object and background (Otsu's), weighted by how
// far it rises above that level. Weighting by the rise keeps the centre moving smoothly with
// the object, however its edge pixels fall. None when the frame is flat.
std::optional<cv::Point2d> ObjectCentroid(const cv::Mat& bgr);
// The brightest point sources of a grey frame (at most 50, brightest first): local maxima
// well above the background (median plus five robust deviations, at least 8 levels).
std::vector<Star> FindStars(const cv::Mat& grey);
// The rotation and shift (forward, frame to reference) that carry `stars` onto
// `reference`: the one on which most stars agree within 2 pixels, tried from pairs of
// bright stars the same distance apart in both, then fitted by least squares to the stars
// that agree. None when fewer than kMinStars, or fewer than a third of the smaller list, agree.
std::optional<cv::Matx23d> MatchStars(const std::vector<Star>& reference, const std::vector<Star>& stars);
// A transform that only moves by `shift`.
cv::Matx23d Translation(cv::Point2d shift);
// `frame` carried by the forward transform `move` (edges repeated).
cv::Mat Warped(const cv::Mat& frame, const cv::Matx23d& move);

}  // namespace pixoran::livestack
