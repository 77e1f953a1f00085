// Method 2, matched focus-measure fusion: every frame is matched to a reference frame and
// resampled onto it; a frame's focus at a pixel is how much a sharpened copy of it differs
// from it there (a frame in focus changes most); the result is the mean of the frames
// weighted by that measure, smoothed, and sharpened once more. No pyramid and no frame store:
// one frame at a time, plus three float sums and the weight total.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <opencv2/core.hpp>

#include "compose/edf_fusion.h"
#include "compose/edf_job.h"

namespace lumavist::compose::edf {

// The knee of the emphasis filter the method sharpens with.
inline constexpr float kMatchedKnee = 0.65f;

// The focus measure of an 8-bit BGR frame against its sharpened copy: per channel, with
// d = v - s, the term d * (d - v / 64) (integers), terms below 4 counting 0; the sum of
// the three. CV_32S.
cv::Mat MatchedFocus(const cv::Mat& bgr, const cv::Mat& sharpened);

// Five passes of the 3 x 3 mean over the pixels inside the picture (9 inside, 6 along an
// edge, 4 in a corner; integer division); then every 0 becomes 1. CV_32S.
cv::Mat SmoothFocus(const cv::Mat& measure);

// The tone curve applied before weighting: highlights are pressed a little (255 gives 247) so
// the final sharpening has room above them.
inline int MatchedTone(int v) { return v <= 191 ? v : v - (v - 184) / 8; }

class MatchedFusion {
 public:
  MatchedFusion(int width, int height);
  // Adds a frame lying on the reference (the reference first); `index` is its place in the job.
  void Add(const cv::Mat& bgr, int index);
  std::size_t Frames() const { return frames_; }
  // The weighted mean before sharpening (CV_32FC3) and the finished 8-bit picture.
  cv::Mat Mean() const;
  cv::Mat Finish() const;
  // Per pixel, the job index of the frame that weighed most (the earlier on a tie). CV_32S.
  const cv::Mat& Strongest() const { return strongest_; }

 private:
  cv::Mat filter_;           // packed emphasis
  cv::Mat sum_;              // CV_32FC3: tone(value) x weight
  cv::Mat total_;            // CV_32F: weight
  cv::Mat strongest_;        // CV_32S
  cv::Mat strongestWeight_;  // CV_32S
  std::size_t frames_ = 0;
};

// The reference the automatic choice takes: the frame whose grey histogram has the largest
// entropy (most levels in use: the frame with the most detail in focus), the first on a tie.
// Nothing when cancelled or a frame cannot be read.
std::optional<std::size_t> PickReference(const FrameSource& frames, const RunFlag* run);

// Frame `bgr` resampled onto the reference (given as its grey level); nothing when the two
// cannot be matched.
std::optional<cv::Mat> MatchToReference(const cv::Mat& referenceGrey, const cv::Mat& bgr);

// A whole job of method 2 over a stack. `step` is told each frame read (its job index) and
// the frames done so far.
enum class MatchedEnd { Done, Cancelled, Unreadable, NothingMatched };
struct MatchedOutcome {
  MatchedEnd end = MatchedEnd::Done;
  cv::Mat picture;
};
MatchedOutcome FuseMatched(const FrameSource& frames, bool automaticReference, const RunFlag* run,
                           const std::function<void(std::size_t index, std::size_t done)>& step = {});

}  // namespace lumavist::compose::edf
