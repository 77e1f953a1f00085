/*
 * Fuses a focus stack in one of two ways, taking frames one at a time. PyramidFusion splits each
 * frame into band-pass levels, merges them by local contrast in Add, and rebuilds the picture in
 * Finish. The depth-map way needs two passes: DepthMapFusion finds the sharpest frame index at
 * each pixel, BuildMap cleans and smooths that map, and DepthBlend mixes the frames read again
 * according to it. Both measure sharpness as a squared grey band-pass. Frames must be added in
 * stack order for the depth map, and in the pyramid the order settles ties and the low-pass.
 */
#include "compose/edf_fusion.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace lumavist::compose::edf {

namespace {

// Levels until the coarsest has a side of 8 pixels or less.
int LevelCount(int width, int height) {
  // Halving rounds up, as pyrDown does. 1920 x 1080 takes 8 levels, its short side going 540, 270,
  // 135, 68, 34, 17, 9, 5.
  int levels = 0;
  while (std::min(width, height) > 8 && levels < 24) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
    ++levels;
  }
  return levels;
}

// Band-pass levels 0..levels-1 and the low-pass residue at index `levels`.
std::vector<cv::Mat> Laplacian(const cv::Mat& image, int levels) {
  std::vector<cv::Mat> pyramid(static_cast<std::size_t>(levels) + 1);
  cv::Mat current = image;
  for (int k = 0; k < levels; ++k) {
    cv::Mat down, up;
    cv::pyrDown(current, down);
    // The target size is given because an odd side does not come back by doubling. Finish expands
    // the same way, so adding the band to the expanded level restores this level.
    cv::pyrUp(down, up, current.size());
    pyramid[static_cast<std::size_t>(k)] = current - up;
    current = down;
  }
  pyramid[static_cast<std::size_t>(levels)] = current;
  return pyramid;
}

// Per level, the squared grey band-pass: the local contrast energy that weights the fusion.
std::vector<cv::Mat> EnergyPyramid(const cv::Mat& grey, int levels) {
  std::vector<cv::Mat> pyramid = Laplacian(grey, levels);
  // The residue has no band-pass energy; without it, index k means the same level here as in the
  // colour bands.
  pyramid.pop_back();
  for (cv::Mat& level : pyramid) level = level.mul(level);
  return pyramid;
}

}  // namespace

cv::Mat GreyLevel(const cv::Mat& bgr) {
  cv::Mat f;
  bgr.convertTo(f, CV_32FC3);
  cv::Mat grey;
  cv::transform(f, grey, cv::Matx13f(1.f / 3, 1.f / 3, 1.f / 3));
  return grey;
}

cv::Mat FromDib24(const std::uint8_t* pixels, int width, int height) {
  cv::Mat bgr(height, width, CV_8UC3);
  const std::size_t stride = RowBytes(width);
  for (int y = 0; y < height; ++y) {
    // Stored rows run bottom-up: with height 4, row 0 of the matrix comes from stored row 3.
    const std::uint8_t* row = pixels + stride * static_cast<std::size_t>(height - 1 - y);
    std::copy_n(row, static_cast<std::size_t>(width) * 3, bgr.ptr<std::uint8_t>(y));
  }
  return bgr;
}

void ToDib24(const cv::Mat& bgr, std::uint8_t* pixels) {
  const std::size_t stride = RowBytes(bgr.cols);
  for (int y = 0; y < bgr.rows; ++y) {
    std::uint8_t* row = pixels + stride * static_cast<std::size_t>(bgr.rows - 1 - y);
    std::copy_n(bgr.ptr<std::uint8_t>(y), static_cast<std::size_t>(bgr.cols) * 3, row);
  }
}

bool MemoryFrames::Read(std::size_t index, cv::Mat& bgr) const {
  if (index >= pixels_.size() || pixels_[index] == nullptr) return false;
  bgr = FromDib24(pixels_[index], width_, height_);
  return true;
}

cv::Mat FocusEnergy(const cv::Mat& grey) {
  cv::Mat half, expanded, smooth;
  // Averaging down and repeating up leaves a blocky low-pass, whose block edges the 3 x 3 blur
  // softens before it is subtracted. Even areas therefore give energy 0.
  cv::resize(grey, half, cv::Size((grey.cols + 1) / 2, (grey.rows + 1) / 2), 0, 0, cv::INTER_AREA);
  cv::resize(half, expanded, grey.size(), 0, 0, cv::INTER_NEAREST);
  cv::GaussianBlur(expanded, smooth, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
  cv::Mat band = grey - smooth;
  return band.mul(band);
}

PyramidFusion::PyramidFusion(Method method, int width, int height)
    : method_(method), levels_(LevelCount(width, height)) {}

void PyramidFusion::Add(const cv::Mat& bgr) {
  cv::Mat colour;
  bgr.convertTo(colour, CV_32FC3);
  std::vector<cv::Mat> bands = Laplacian(colour, levels_);
  const std::vector<cv::Mat> energy = EnergyPyramid(GreyLevel(bgr), levels_);
  // Each frame replaces the low-pass, so the last one added sets the broad brightness and colour
  // of the result.
  lowpass_ = bands.back();
  bands.pop_back();
  // Starting from zero energy means that in Select a coefficient without contrast in any frame
  // stays 0.
  if (frames_ == 0) {
    coefficients_.resize(bands.size());
    weights_.resize(bands.size());
    for (std::size_t k = 0; k < bands.size(); ++k) {
      coefficients_[k] = cv::Mat::zeros(bands[k].size(), CV_32FC3);
      weights_[k] = cv::Mat::zeros(bands[k].size(), CV_32FC1);
    }
  }
  for (std::size_t k = 0; k < bands.size(); ++k) {
    if (method_ == Method::Weighted) {
      cv::Mat q3;
      // One grey weight serves all three channels, so the colours of a coefficient are mixed in
      // the same proportion.
      cv::merge(std::vector<cv::Mat>{energy[k], energy[k], energy[k]}, q3);
      coefficients_[k] += bands[k].mul(q3);
      weights_[k] += energy[k];
    } else {
      // Strictly larger energy replaces: on a tie the earlier frame stays.
      const cv::Mat better = energy[k] > weights_[k];
      bands[k].copyTo(coefficients_[k], better);
      energy[k].copyTo(weights_[k], better);
    }
  }
  ++frames_;
}

cv::Mat PyramidFusion::Finish(const Params& params) const {
  if (frames_ == 0) return {};
  const double output = params[0] / 100.0;
  const double fine = params[1] / 100.0;
  const double coarse = params[2] / 100.0;
  cv::Mat image = lowpass_ * coarse;
  // Runs from the coarsest band to the finest, each step enlarging the picture so far to the size
  // of the next band. The accumulators are only read, so Finish can be called again with other
  // gains.
  for (std::size_t k = coefficients_.size(); k-- > 0;) {
    cv::Mat band;
    if (method_ == Method::Weighted) {
      cv::Mat w3;
      cv::merge(std::vector<cv::Mat>{weights_[k], weights_[k], weights_[k]}, w3);
      cv::divide(coefficients_[k], cv::max(w3, 1e-12f), band);
      // Where no frame had energy the quotient means nothing, and the band is set to 0.
      band.setTo(cv::Scalar::all(0), weights_[k] <= 0);
    } else {
      band = coefficients_[k];
    }
    // The fine-detail gain acts on the three finest levels, fading with coarseness.
    const double detail = k < 3 ? 1.0 + (fine - 1.0) * static_cast<double>(12 - k - 1) / 12.0 : 1.0;
    cv::Mat up;
    cv::pyrUp(image, up, band.size());
    // With params[1] at 200 the three finest levels are multiplied by 1.92, 1.83 and 1.75, and the
    // others by 1.
    image = up + band * detail;
  }
  cv::Mat result;
  image.convertTo(result, CV_8UC3, output);
  return result;
}

// Energies are squares and never negative, so a best energy of -1 lets the first frame claim every
// pixel.
DepthMapFusion::DepthMapFusion(int width, int height, std::size_t frames)
    : count_(frames),
      bestIndex_(height, width, CV_32S, cv::Scalar(0)),
      bestEnergy_(height, width, CV_32F, cv::Scalar(-1)),
      before_(height, width, CV_32F, cv::Scalar(0)),
      after_(height, width, CV_32F, cv::Scalar(0)) {}

void DepthMapFusion::Add(const cv::Mat& bgr) {
  // Energy summed over a small neighbourhood: one pixel's band-pass alone is too noisy to vote.
  cv::Mat energy;
  cv::GaussianBlur(FocusEnergy(GreyLevel(bgr)), energy, cv::Size(0, 0), 2.0, 2.0, cv::BORDER_REPLICATE);
  const int index = static_cast<int>(frames_);
  for (int y = 0; y < energy.rows; ++y) {
    const float* e = energy.ptr<float>(y);
    const float* p = frames_ > 0 ? previous_.ptr<float>(y) : nullptr;
    float* best = bestEnergy_.ptr<float>(y);
    std::int32_t* idx = bestIndex_.ptr<std::int32_t>(y);
    float* before = before_.ptr<float>(y);
    float* after = after_.ptr<float>(y);
    for (int x = 0; x < energy.cols; ++x) {
      // Must run before the comparison below, while idx still names the earlier best. Energies 2,
      // 5, 3 over three frames end as index 1, before 2 and after 3.
      if (idx[x] == index - 1) after[x] = e[x];
      if (e[x] > best[x]) {
        best[x] = e[x];
        idx[x] = index;
        // -1 marks a neighbour that does not exist or has not come yet; BuildMap then skips the
        // refinement.
        before[x] = p != nullptr ? p[x] : -1.f;
        after[x] = -1.f;
      }
    }
  }
  // Shares the data without copying, which holds because energy is a new matrix in each call.
  previous_ = energy;
  ++frames_;
}

namespace {

// Fills the unknown pixels from the known ones around them, coarse to fine (push-pull):
// a known pixel keeps its value.
cv::Mat FillHoles(const cv::Mat& depth, const cv::Mat& known) {
  cv::Mat weight;
  known.convertTo(weight, CV_32F, 1.0 / 255.0);
  // Values are weighted by 1 where known and 0 elsewhere, and both pyramids are reduced alike.
  // Their quotient is then the mean of the known depths alone, not pulled towards 0 by the holes.
  std::vector<cv::Mat> values{depth.mul(weight)};
  std::vector<cv::Mat> weights{weight};
  while (std::min(values.back().cols, values.back().rows) > 2) {
    cv::Mat v, w;
    cv::pyrDown(values.back(), v);
    cv::pyrDown(weights.back(), w);
    values.push_back(v);
    weights.push_back(w);
  }
  cv::Mat filled;
  for (std::size_t k = values.size(); k-- > 0;) {
    cv::Mat level;
    cv::divide(values[k], cv::max(weights[k], 1e-6f), level);
    if (!filled.empty()) {
      cv::Mat up;
      cv::resize(filled, up, level.size(), 0, 0, cv::INTER_LINEAR);
      // Known enough where at least a little weight arrived; else the coarser estimate.
      up.copyTo(level, weights[k] < 1e-3f);
    }
    filled = level;
  }
  // Puts the known depths back exactly, whatever rounding the division brought.
  depth.copyTo(filled, known);
  return filled;
}

}  // namespace

DepthMap DepthMapFusion::BuildMap(const Params& params) const {
  DepthMap map;
  // Squared because the energy is a squared difference: a setting of 5 asks for an energy above
  // 25. At 0, pixels without any contrast still count as unknown.
  const float threshold = static_cast<float>(params[0]) * static_cast<float>(params[0]);
  map.known = bestEnergy_ > threshold;
  map.depth = cv::Mat(bestIndex_.size(), CV_32F);
  // The sharpest frame, refined by the vertex of the parabola through its neighbours' energies.
  for (int y = 0; y < map.depth.rows; ++y) {
    const std::int32_t* idx = bestIndex_.ptr<std::int32_t>(y);
    const float* e0 = bestEnergy_.ptr<float>(y);
    const float* em = before_.ptr<float>(y);
    const float* ep = after_.ptr<float>(y);
    float* d = map.depth.ptr<float>(y);
    for (int x = 0; x < map.depth.cols; ++x) {
      float offset = 0.f;
      const float curve = em[x] - 2 * e0[x] + ep[x];
      // Energies 2, 5, 3 around frame 1 give a curve of -5 and an offset of 0.5 * (2 - 3) / -5 =
      // 0.1, so depth 1.1. A curve of 0 or more has no peak and leaves the whole index.
      if (em[x] >= 0 && ep[x] >= 0 && curve < 0) offset = std::clamp(0.5f * (em[x] - ep[x]) / curve, -0.5f, 0.5f);
      d[x] = static_cast<float>(idx[x]) + offset;
    }
  }
  // Islands: regions of one frame index smaller than the island size are not trusted.
  const int islands = std::max(0, params[1]);
  if (islands > 0) {
    cv::Mat rounded;
    map.depth.convertTo(rounded, CV_32S);  // rounds to the nearest frame
    for (std::size_t v = 0; v < count_; ++v) {
      // Each pixel rounds to one frame only, so clearing small regions of one frame cannot change
      // the regions of the next.
      const cv::Mat region = (rounded == static_cast<int>(v)) & map.known;
      cv::Mat labels, stats, centroids;
      const int n = cv::connectedComponentsWithStats(region, labels, stats, centroids, 4, CV_32S);
      for (int y = 0; y < labels.rows; ++y) {
        const std::int32_t* l = labels.ptr<std::int32_t>(y);
        std::uint8_t* k = map.known.ptr<std::uint8_t>(y);
        for (int x = 0; x < labels.cols; ++x) {
          if (l[x] > 0 && l[x] < n && stats.at<std::int32_t>(l[x], cv::CC_STAT_AREA) < islands) k[x] = 0;
        }
      }
    }
  }
  // With nothing known there is nothing to fill from, and the whole picture is taken from frame 0.
  if (cv::countNonZero(map.known) == 0) {
    map.depth.setTo(cv::Scalar(0));
  } else if (cv::countNonZero(map.known) < map.known.rows * map.known.cols) {
    map.depth = FillHoles(map.depth, map.known);
  }
  // Low-pass of the map: the limit in thousandths of the band sets the kernel's width.
  const double limit = std::clamp(params[2], 1, 1000) / 1000.0;
  // A smaller limit smooths more: 100 gives a sigma of about 1.6 pixels, while 1000 gives 0.16,
  // which is too narrow to matter and is skipped.
  const double sigma = 1.0 / (2.0 * CV_PI * limit);
  if (sigma > 0.3) cv::GaussianBlur(map.depth, map.depth, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
  // Keeps every depth within the stack, so that DepthBlend finds a frame for it.
  cv::min(cv::max(map.depth, 0.f), static_cast<float>(count_ - 1), map.depth);
  return map;
}

// The matrix header is copied but not its data, so the caller must leave the depth map unchanged
// until the last Add.
DepthBlend::DepthBlend(const cv::Mat& depth) : depth_(depth), sum_(cv::Mat::zeros(depth.size(), CV_32FC3)) {}

void DepthBlend::Add(std::size_t index, const cv::Mat& bgr) {
  const float i = static_cast<float>(index);
  for (int y = 0; y < bgr.rows; ++y) {
    const float* d = depth_.ptr<float>(y);
    const cv::Vec3b* src = bgr.ptr<cv::Vec3b>(y);
    cv::Vec3f* sum = sum_.ptr<cv::Vec3f>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      const float base = std::floor(d[x]);
      const float f = d[x] - base;
      // A depth of 2.25 takes 0.75 of frame 2 and 0.25 of frame 3. The weights add up to 1 only if
      // each frame is added exactly once; the order does not matter.
      float weight = 0.f;
      if (base == i) weight = 1.f - f;
      else if (base + 1.f == i) weight = f;
      if (weight > 0.f) sum[x] += cv::Vec3f(src[x]) * weight;
    }
  }
}

cv::Mat DepthBlend::Finish() const {
  cv::Mat result;
  // No division is needed as the weights already sum to 1; the conversion rounds and saturates to
  // bytes.
  sum_.convertTo(result, CV_8UC3);
  return result;
}

}  // namespace lumavist::compose::edf
