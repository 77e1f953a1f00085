// Method 2, matched focus-measure fusion: every frame is matched to a reference frame (through
// its neighbours) and resampled onto it; a frame's focus at a pixel is how much a sharpened
// copy of it differs from it there (a frame in focus changes most); the result is the mean of
// the frames weighted by that measure, smoothed, and sharpened once more. No pyramid and no
// frame store: one frame at a time, plus three float sums and the weight total.
#pragma once

#include <cstddef>
#include <functional>

#include <opencv2/core.hpp>

#include "compose/edf_ecc.h"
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
  cv::Mat filter_;           // the emphasis
  cv::Mat sum_;              // CV_32FC3: tone(value) x weight
  cv::Mat total_;            // CV_32F: weight
  cv::Mat strongest_;        // CV_32S
  cv::Mat strongestWeight_;  // CV_32S
  std::size_t frames_ = 0;
};

// How much detail a frame holds: the entropy of its grey histogram in bits. The automatic
// reference is the frame with the most (the first on a tie).
double GreyEntropy(const cv::Mat& bgr);

// A whole job of method 2 over a stack: a pass that matches each frame to its neighbour, then
// a pass that fuses the frames joined to the reference. `step` is told each frame read (its
// job index) and the reads done so far, out of twice the frame count. Matching needs `ecc`, the
// fit's module: without it nothing matches.
enum class MatchedEnd { Done, Cancelled, Unreadable, NothingMatched };
struct MatchedOutcome {
  MatchedEnd end = MatchedEnd::Done;
  std::size_t reference = 0;
  cv::Mat picture;
};
MatchedOutcome FuseMatched(const FrameSource& frames, bool automaticReference, const RunFlag* run,
                           const std::function<void(std::size_t index, std::size_t done)>& step = {},
                           const EccModule& ecc = TheEccModule());

}  // namespace lumavist::compose::edf
