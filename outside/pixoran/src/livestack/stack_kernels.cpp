#include "stack_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "../picture_memory.h"

namespace pixoran::livestack {

void FrameRing::Push(const cv::Mat& frame, int limit) {
  if (!frames_.empty() && frame.size() != Size()) Clear();
  if (frames_.empty()) sum_ = ZeroPicture(frame.size(), CV_32SC3);
  frames_.push_back(ClonePicture(frame));
  cv::add(sum_, frames_.back(), sum_, cv::noArray(), CV_32S);
  Trim(limit);
}

void FrameRing::Trim(int limit) {
  while (static_cast<int>(frames_.size()) > std::max(limit, 1)) {
    cv::subtract(sum_, frames_.front(), sum_, cv::noArray(), CV_32S);
    frames_.pop_front();
  }
}

void FrameRing::Clear() {
  frames_.clear();
  sum_.release();
}

void FrameRing::Render(bool average, cv::Mat& out) const {
  if (frames_.empty()) {
    out.release();
    return;
  }
  // convertTo rounds and saturates: the mean rounded, the sum clipped.
  sum_.convertTo(out, CV_8U, average ? 1.0 / static_cast<double>(frames_.size()) : 1.0);
}

cv::Mat GreyOf(const cv::Mat& bgr) {
  cv::Mat grey, grey32;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(grey32, CV_32F);
  return grey32;
}

bool HasDetail(const cv::Mat& grey) {
  cv::Scalar mean, deviation;
  cv::meanStdDev(grey, mean, deviation);
  return deviation[0] >= 1.0;
}

namespace {

// Median and median absolute deviation of a grey frame, from its histogram of whole levels.
std::pair<float, float> MedianAndMad(const cv::Mat& grey) {
  std::array<int, 256> counts{};
  for (int y = 0; y < grey.rows; ++y) {
    const float* row = grey.ptr<float>(y);
    for (int x = 0; x < grey.cols; ++x) ++counts[static_cast<std::size_t>(std::clamp(row[x], 0.0f, 255.0f))];
  }
  const long half = static_cast<long>(grey.total()) / 2;
  auto level = [&](const std::array<int, 256>& h) {
    long seen = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
      if ((seen += h[i]) > half) return static_cast<int>(i);
    return 255;
  };
  const int median = level(counts);
  std::array<int, 256> deviations{};
  for (int i = 0; i < 256; ++i) deviations[static_cast<std::size_t>(std::abs(i - median))] += counts[static_cast<std::size_t>(i)];
  return {static_cast<float>(median), static_cast<float>(level(deviations))};
}

}  // namespace

std::optional<cv::Point2d> ObjectCentroid(const cv::Mat& bgr) {
  // Whole levels are exact enough here and keep a camera frame's pass short.
  cv::Mat grey, above;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  if (!HasDetail(grey)) return std::nullopt;
  const double level = cv::threshold(grey, above, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  // Pixels at the split level and below are background (the subtraction stops at 0).
  cv::subtract(grey, cv::Scalar(level + 1), above);
  const cv::Moments m = cv::moments(above);
  if (m.m00 <= 0) return std::nullopt;
  return cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
}

std::vector<Star> FindStars(const cv::Mat& grey) {
  constexpr int kRadius = 3;
  constexpr std::size_t kMaxStars = 50;
  cv::Mat smooth;
  cv::GaussianBlur(grey, smooth, cv::Size(5, 5), 1.0);
  const auto [median, mad] = MedianAndMad(smooth);
  const float threshold = median + std::max(5.0f * 1.4826f * std::max(mad, 0.5f), 8.0f);
  cv::Mat peaks;
  cv::dilate(smooth, peaks, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * kRadius + 1, 2 * kRadius + 1)));
  std::vector<Star> stars;
  for (int y = kRadius; y < smooth.rows - kRadius; ++y) {
    const float* s = smooth.ptr<float>(y);
    const float* p = peaks.ptr<float>(y);
    for (int x = kRadius; x < smooth.cols - kRadius; ++x) {
      if (s[x] < threshold || s[x] < p[x]) continue;
      // A flat top gives several equal maxima: only the first of a plateau counts.
      if (x > 0 && s[x - 1] == s[x]) continue;
      if (y > 0 && smooth.ptr<float>(y - 1)[x] == s[x]) continue;
      double sx = 0, sy = 0, sw = 0;
      for (int dy = -kRadius; dy <= kRadius; ++dy) {
        const float* r = grey.ptr<float>(y + dy);
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
          const double w = std::max(0.0f, r[x + dx] - median);
          sx += w * (x + dx), sy += w * (y + dy), sw += w;
        }
      }
      if (sw <= 0) continue;
      stars.push_back({{static_cast<float>(sx / sw), static_cast<float>(sy / sw)}, static_cast<float>(sw)});
    }
  }
  std::sort(stars.begin(), stars.end(), [](const Star& a, const Star& b) { return a.flux > b.flux; });
  if (stars.size() > kMaxStars) stars.resize(kMaxStars);
  return stars;
}

namespace {

constexpr float kStarTolerance = 2.0f;

// The stars of the frame that a transform carries within the tolerance of a reference star,
// each with the reference star it meets.
struct StarPairs {
  std::vector<cv::Point2d> from, to;
  std::size_t Size() const { return from.size(); }
};

StarPairs Agreeing(const std::vector<Star>& reference, const std::vector<Star>& stars, const cv::Matx23d& move) {
  StarPairs pairs;
  for (const Star& s : stars) {
    const cv::Point2d moved(move(0, 0) * s.centre.x + move(0, 1) * s.centre.y + move(0, 2),
                            move(1, 0) * s.centre.x + move(1, 1) * s.centre.y + move(1, 2));
    for (const Star& r : reference) {
      const cv::Point2d gap = cv::Point2d(r.centre.x, r.centre.y) - moved;
      if (gap.dot(gap) <= kStarTolerance * kStarTolerance) {
        pairs.from.emplace_back(s.centre.x, s.centre.y);
        pairs.to.emplace_back(r.centre.x, r.centre.y);
        break;
      }
    }
  }
  return pairs;
}

// The rotation by `angle` about the origin, then the shift that carries `from` onto `to`.
cv::Matx23d Rigid(double angle, cv::Point2d from, cv::Point2d to) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {c, -s, to.x - (c * from.x - s * from.y), s, c, to.y - (s * from.x + c * from.y)};
}

// The rotation and shift of least squares between paired points.
cv::Matx23d FitRigid(const StarPairs& pairs) {
  cv::Point2d meanFrom(0, 0), meanTo(0, 0);
  for (std::size_t i = 0; i < pairs.Size(); ++i) meanFrom += pairs.from[i], meanTo += pairs.to[i];
  meanFrom /= static_cast<double>(pairs.Size());
  meanTo /= static_cast<double>(pairs.Size());
  double along = 0, across = 0;
  for (std::size_t i = 0; i < pairs.Size(); ++i) {
    const cv::Point2d a = pairs.from[i] - meanFrom, b = pairs.to[i] - meanTo;
    along += a.dot(b);
    across += a.cross(b);
  }
  return Rigid(std::atan2(across, along), meanFrom, meanTo);
}

cv::Point2d CentreOf(const Star& s) { return {s.centre.x, s.centre.y}; }

}  // namespace

std::optional<cv::Matx23d> MatchStars(const std::vector<Star>& reference, const std::vector<Star>& stars) {
  constexpr std::size_t kCandidates = 15;
  // Two stars close together give the angle too loosely to carry the far ones.
  constexpr double kMinBaseline = 16;
  const std::size_t nr = std::min(kCandidates, reference.size()), ns = std::min(kCandidates, stars.size());
  const std::size_t all = std::min(reference.size(), stars.size());
  std::size_t best = 0;
  cv::Matx23d bestMove;
  // Every pair of bright reference stars against every ordered pair of the frame's as far
  // apart: the rotation and shift that lays one on the other, kept when most stars agree.
  for (std::size_t a = 0; a < nr && best < all; ++a)
    for (std::size_t b = a + 1; b < nr && best < all; ++b) {
      const cv::Point2d ra = CentreOf(reference[a]), dr = CentreOf(reference[b]) - ra;
      const double length = std::hypot(dr.x, dr.y);
      if (length < kMinBaseline) continue;
      for (std::size_t c = 0; c < ns && best < all; ++c)
        for (std::size_t d = 0; d < ns && best < all; ++d) {
          if (c == d) continue;
          const cv::Point2d sc = CentreOf(stars[c]), ds = CentreOf(stars[d]) - sc;
          if (std::abs(std::hypot(ds.x, ds.y) - length) > kStarTolerance) continue;
          const double angle = std::atan2(dr.y, dr.x) - std::atan2(ds.y, ds.x);
          const cv::Matx23d move = Rigid(angle, sc + ds * 0.5, ra + dr * 0.5);
          const std::size_t n = Agreeing(reference, stars, move).Size();
          if (n > best) best = n, bestMove = move;
        }
    }
  // Chance alone lines up a few stars of two unrelated fields; a third of them does not.
  const std::size_t needed = std::max<std::size_t>(kMinStars, all / 3);
  if (best < needed) return std::nullopt;
  // The fit to the agreeing stars carries the far ones closer, so a second round may add them.
  cv::Matx23d move = bestMove;
  for (int round = 0; round < 2; ++round) {
    const StarPairs pairs = Agreeing(reference, stars, move);
    if (pairs.Size() < needed) break;
    move = FitRigid(pairs);
  }
  return move;
}

cv::Matx23d Translation(cv::Point2d shift) { return {1, 0, shift.x, 0, 1, shift.y}; }

cv::Mat Warped(const cv::Mat& frame, const cv::Matx23d& move) {
  if (move == Translation({0, 0})) return frame;
  cv::Mat out = EmptyPicture();
  cv::warpAffine(frame, out, move, frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace pixoran::livestack
