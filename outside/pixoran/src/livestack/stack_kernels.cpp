#include "stack_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace pixoran::livestack {

void FrameRing::Push(const cv::Mat& frame, int limit) {
  if (!frames_.empty() && frame.size() != Size()) Clear();
  if (frames_.empty()) sum_ = cv::Mat::zeros(frame.size(), CV_32SC3);
  frames_.push_back(frame.clone());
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

cv::Mat CorrelationGrey(const cv::Mat& grey, int* scale) {
  *scale = 1;
  cv::Mat out = grey;
  while (out.cols >= 512 && out.rows >= 512) {
    cv::Mat half;
    cv::resize(out, half, cv::Size(out.cols / 2, out.rows / 2), 0, 0, cv::INTER_AREA);
    out = half;
    *scale *= 2;
  }
  return out;
}

namespace {

// The windowed frame less its mean, transformed.
cv::Mat WindowedSpectrum(const cv::Mat& grey, const cv::Mat& window) {
  cv::Mat centred;
  cv::subtract(grey, cv::mean(grey), centred);
  cv::multiply(centred, window, centred);
  cv::Mat spectrum;
  cv::dft(centred, spectrum, cv::DFT_COMPLEX_OUTPUT);
  return spectrum;
}

// The peak's offset from its whole-pixel place by a parabola through it and its neighbours.
double ParabolaOffset(double before, double at, double after) {
  const double bend = before - 2 * at + after;
  return bend < 0 ? std::clamp(0.5 * (before - after) / bend, -0.5, 0.5) : 0.0;
}

}  // namespace

// Plain cross-correlation, not phase correlation: whitening the spectrum gives the noise of
// a scene with few edges as much weight as its edges, and its peaks then win.
cv::Point2d PlanetShift(const cv::Mat& reference, const cv::Mat& grey, const cv::Mat& window) {
  cv::Mat product, correlation;
  cv::mulSpectrums(WindowedSpectrum(grey, window), WindowedSpectrum(reference, window), product, 0, true);
  cv::idft(product, correlation, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
  cv::Point peak;
  cv::minMaxLoc(correlation, nullptr, nullptr, nullptr, &peak);
  const int w = correlation.cols, h = correlation.rows;
  auto at = [&](int x, int y) { return static_cast<double>(correlation.at<float>((y + h) % h, (x + w) % w)); };
  const double centre = at(peak.x, peak.y);
  double dx = peak.x + ParabolaOffset(at(peak.x - 1, peak.y), centre, at(peak.x + 1, peak.y));
  double dy = peak.y + ParabolaOffset(at(peak.x, peak.y - 1), centre, at(peak.x, peak.y + 1));
  // The correlation wraps around: past half the size the shift is negative.
  if (dx > w / 2.0) dx -= w;
  if (dy > h / 2.0) dy -= h;
  return {dx, dy};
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

std::optional<cv::Point2d> MatchStars(const std::vector<Star>& reference, const std::vector<Star>& stars) {
  constexpr float kTolerance = 2.5f;
  constexpr std::size_t kCandidates = 20;
  auto matches = [&](cv::Point2f d, std::vector<cv::Point2f>* offsets) {
    int n = 0;
    for (const Star& s : stars) {
      const cv::Point2f moved = s.centre + d;
      for (const Star& r : reference) {
        const cv::Point2f gap = r.centre - moved;
        if (gap.dot(gap) <= kTolerance * kTolerance) {
          ++n;
          if (offsets) offsets->push_back(r.centre - s.centre);
          break;
        }
      }
    }
    return n;
  };
  int best = 0;
  cv::Point2f bestShift;
  for (std::size_t i = 0; i < std::min(kCandidates, reference.size()); ++i)
    for (std::size_t j = 0; j < std::min(kCandidates, stars.size()); ++j) {
      const cv::Point2f d = reference[i].centre - stars[j].centre;
      const int n = matches(d, nullptr);
      if (n > best) best = n, bestShift = d;
    }
  // Chance alone lines up a few stars of two unrelated fields; a third of them does not.
  const int needed = std::max<int>(kMinStars, static_cast<int>(std::min(reference.size(), stars.size()) / 3));
  if (best < needed) return std::nullopt;
  std::vector<cv::Point2f> offsets;
  matches(bestShift, &offsets);
  cv::Point2d mean(0, 0);
  for (const cv::Point2f& o : offsets) mean += cv::Point2d(o.x, o.y);
  return mean / static_cast<double>(offsets.size());
}

cv::Mat Shifted(const cv::Mat& frame, cv::Point2d shift) {
  if (shift.x == 0 && shift.y == 0) return frame;
  const cv::Matx23d move(1, 0, shift.x, 0, 1, shift.y);
  cv::Mat out;
  cv::warpAffine(frame, out, move, frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace pixoran::livestack
