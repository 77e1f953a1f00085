// Registration of a focus series: frames drift, and the magnification changes with the focus
// (and a hand-held or turned stage rotates them a little). Each frame is matched against the
// one before it with a similarity (shift, magnification and, when asked, rotation): log-polar
// phase correlation of the magnitude spectra gives the magnification and angle, plain phase
// correlation the shift, and an ECC fit refines the three to a fraction of a pixel. The
// steps are chained so that every frame is resampled onto the last one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "compose/edf_ecc.h"
#include "compose/edf_fusion.h"
#include "compose/edf_job.h"

namespace lumavist::compose::edf {

// A similarity about the frame centre c: p' = c + scale * R(angle) * (p - c) + shift.
struct Similarity {
  double scale = 1.0;
  double angle = 0.0;  // radians; with y pointing down a positive angle turns clockwise on screen
  cv::Point2d shift{0, 0};
};

// The 2 x 3 matrix of a similarity for frames of `size` (pixel centres at whole numbers).
cv::Matx23d ToMatrix(const Similarity& motion, cv::Size size);

// How far the registration may go: the magnification stays within 0.95 to 1.05 per step, the
// angle within `maxAngle` (radians) when rotation is estimated at all.
struct RegistrationLimits {
  bool rotation = false;
  double maxAngle = 0.0;
};
// The limits of a job's registration mode; parameter 6 is the rotation limit in tenths of a degree.
RegistrationLimits LimitsOf(Registration mode, const Params& params);

// Where the points of grey frame `a` lie in grey frame `b` (both CV_32F, one size), and how
// well the two agree there (the correlation of the fit, 1 at best). Nothing when the frames
// cannot be matched at all (always when `ecc`, the fit's module, is missing).
struct Match {
  Similarity motion;
  double correlation = 0;
};
std::optional<Match> EstimateSimilarity(const cv::Mat& greyA, const cv::Mat& greyB, const RegistrationLimits& limits,
                                        const EccModule& ecc = TheEccModule());

// The shift between two grey frames (b relative to a) by phase correlation, sub-pixel.
cv::Point2d EstimateShift(const cv::Mat& greyA, const cv::Mat& greyB);

// Per frame, the map of its pixel positions onto the last frame's; the last frame's is the identity.
using Transforms = std::vector<cv::Matx23d>;

// The registration pass: per frame k >= 1 the step that takes frame k - 1 onto frame k (the
// identity where the pair could not be matched) and whether the pair matched. Nothing when
// cancelled or a frame cannot be read; `seen` is shown every frame read.
struct Steps {
  std::vector<cv::Matx33d> onto;
  std::vector<bool> matched;
};
std::optional<Steps> MatchSteps(const FrameSource& frames, const RegistrationLimits& limits, const RunFlag* run,
                               const std::function<void(std::size_t, const cv::Mat&)>& seen = {},
                               const EccModule& ecc = TheEccModule());

// Each frame's map onto frame `target` through the steps between them. With `strict`, a frame
// with an unmatched pair on the way has none.
std::vector<std::optional<cv::Matx23d>> ChainSteps(const Steps& steps, std::size_t target, bool strict);

// Matches each frame against the frame before it and chains the steps onto the last frame.
// Empty when cancelled or a frame cannot be read; a pair that cannot be matched keeps the
// identity step. `progress` gets the frames done.
Transforms RegisterFrames(const FrameSource& frames, const RegistrationLimits& limits, const RunFlag* run,
                          const std::function<void(std::size_t)>& progress = {},
                          const EccModule& ecc = TheEccModule());

// Reads frame `index` and resamples it by its transform (bilinear; outside pixels repeat the
// edge). A transform that moves no corner by a hundredth of a pixel leaves the frame as read.
bool ReadAligned(const FrameSource& frames, const Transforms& transforms, std::size_t index, cv::Mat& bgr);

// True when `m` moves none of the corners of `size` by `tolerance` pixels or more.
bool NearIdentity(const cv::Matx23d& m, cv::Size size, double tolerance = 0.01);

}  // namespace lumavist::compose::edf
