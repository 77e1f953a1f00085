// Focus-stacking kernels: Laplacian-pyramid fusion and depth-map fusion of
// 24-bit frames (bottom-up rows of blue, green, red bytes, each row padded to 4 bytes). Frames
// come one at a time from a FrameSource, so a stack is never held whole at full size: the
// kernels keep only their accumulators.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "compose/edf_job.h"

namespace lumavist::compose::edf {

// Hands out the frames of a stack by index, each time it is asked (a frame may be asked for
// more than once: registration and depth-map blending read the stack again).
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual std::size_t Count() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Frame `index` as a top-down 8-bit BGR image; false when it cannot be had.
  virtual bool Read(std::size_t index, cv::Mat& bgr) const = 0;
};

// Frames already in memory: the callers' 24-bit pixel areas, read in place.
class MemoryFrames final : public FrameSource {
 public:
  MemoryFrames(std::vector<const std::uint8_t*> pixels, int width, int height)
      : pixels_(std::move(pixels)), width_(width), height_(height) {}
  std::size_t Count() const override { return pixels_.size(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Read(std::size_t index, cv::Mat& bgr) const override;

 private:
  std::vector<const std::uint8_t*> pixels_;
  int width_;
  int height_;
};

// Converts between the 24-bit bottom-up layout and a top-down BGR matrix.
cv::Mat FromDib24(const std::uint8_t* pixels, int width, int height);
// Writes the pixels only; each row's padding bytes are left as they were.
void ToDib24(const cv::Mat& bgr, std::uint8_t* pixels);

// The grey level of a frame as the focus measure and the registration see it: the mean of
// the three channels, CV_32F.
cv::Mat GreyLevel(const cv::Mat& bgr);

// The focus measure: the squared band-pass of the grey frame (the frame less the smoothed
// expansion of its 2 x 2 reduction), one float per pixel.
cv::Mat FocusEnergy(const cv::Mat& grey);

// Methods 0 and 1: per pyramid coefficient, the coefficient of the frame with the largest
// local contrast energy (Select) or the energy-weighted mean (Weighted).
class PyramidFusion {
 public:
  PyramidFusion(Method method, int width, int height);
  void Add(const cv::Mat& bgr);
  // Rebuilds the fused image with the output, fine-detail and coarse gains (percent).
  cv::Mat Finish(const Params& params) const;
  int Levels() const { return levels_; }

 private:
  Method method_;
  int levels_ = 0;
  std::size_t frames_ = 0;
  std::vector<cv::Mat> coefficients_;  // Select: chosen band-pass; Weighted: weighted sum (CV_32FC3)
  std::vector<cv::Mat> weights_;       // Select: best energy; Weighted: energy sum (CV_32FC1)
  cv::Mat lowpass_;                    // the last frame's coarsest level
};

// Method 3: the depth map of the frame index at which each pixel is sharpest.
struct DepthMap {
  cv::Mat depth;  // CV_32F, frame index with fraction towards the next frame
  cv::Mat known;  // CV_8U, 255 where the focus measure decided (before the holes were filled)
};

class DepthMapFusion {
 public:
  DepthMapFusion(int width, int height, std::size_t frames);
  // Pass 1: the frames in order.
  void Add(const cv::Mat& bgr);
  // Thresholds, island removal, hole filling and low-pass of the map (params 1 to 3).
  DepthMap BuildMap(const Params& params) const;

 private:
  std::size_t count_;
  std::size_t frames_ = 0;
  cv::Mat bestIndex_;   // CV_32S
  cv::Mat bestEnergy_;  // CV_32F
  cv::Mat before_;      // energy of the frame before the best
  cv::Mat after_;       // energy of the frame after the best
  cv::Mat previous_;    // energy of the last frame added
};

// Pass 2: each pixel from the frames at its depth, blending a frame with the next by the fraction.
class DepthBlend {
 public:
  explicit DepthBlend(const cv::Mat& depth);
  void Add(std::size_t index, const cv::Mat& bgr);
  cv::Mat Finish() const;

 private:
  cv::Mat depth_;
  cv::Mat sum_;  // CV_32FC3
};

}  // namespace lumavist::compose::edf
