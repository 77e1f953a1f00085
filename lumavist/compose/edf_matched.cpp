/*
 * Fuses a focus stack into one picture in two passes over the frames. FuseMatched first has
 * MatchSteps link each frame to the one before it, scoring each frame's grey entropy on the way
 * when the reference is automatic, and ChainSteps turns the links into maps onto that reference.
 * The second pass reads the joined frames again, warps them onto the reference and feeds them to a
 * MatchedFusion. Its Add weights each frame through MatchedFocus and SmoothFocus and keeps only
 * running sums, so Finish is called after the last Add.
 */
#include "compose/edf_matched.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "compose/edf_finish.h"
#include "compose/edf_registration.h"

namespace lumavist::compose::edf {

namespace {

// The matcher allows the largest rotation the registration page offers (10 degrees).
constexpr double kMatchAngle = 10.0 * CV_PI / 180.0;

// One pass of the inside-only 3 x 3 mean, by rows then columns.
cv::Mat MeanPass(const cv::Mat& in) {
  const int w = in.cols, h = in.rows;
  // Row sums stay undivided here; dividing once, after the columns, keeps each pass to a single
  // truncation.
  cv::Mat across(h, w, CV_32S), out(h, w, CV_32S);
  for (int y = 0; y < h; ++y) {
    const std::int32_t* s = in.ptr<std::int32_t>(y);
    std::int32_t* a = across.ptr<std::int32_t>(y);
    for (int x = 0; x < w; ++x) a[x] = s[x] + (x > 0 ? s[x - 1] : 0) + (x + 1 < w ? s[x + 1] : 0);
  }
  for (int y = 0; y < h; ++y) {
    const std::int32_t* up = y > 0 ? across.ptr<std::int32_t>(y - 1) : nullptr;
    const std::int32_t* mid = across.ptr<std::int32_t>(y);
    const std::int32_t* down = y + 1 < h ? across.ptr<std::int32_t>(y + 1) : nullptr;
    const int rows = 1 + (up != nullptr) + (down != nullptr);
    std::int32_t* o = out.ptr<std::int32_t>(y);
    for (int x = 0; x < w; ++x) {
      // The divisor counts only neighbours that exist, so borders are not pulled down and a
      // one-pixel-wide picture still divides by at least 1.
      const int cols = 1 + (x > 0) + (x + 1 < w);
      const std::int32_t sum = mid[x] + (up ? up[x] : 0) + (down ? down[x] : 0);
      o[x] = sum / (rows * cols);
    }
  }
  return out;
}

}  // namespace

cv::Mat MatchedFocus(const cv::Mat& bgr, const cv::Mat& sharpened) {
  cv::Mat measure(bgr.size(), CV_32S);
  for (int y = 0; y < bgr.rows; ++y) {
    const std::uint8_t* v = bgr.ptr<std::uint8_t>(y);
    const std::uint8_t* s = sharpened.ptr<std::uint8_t>(y);
    std::int32_t* m = measure.ptr<std::int32_t>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      // A term is at most 65025 (value 0 against 255), so the sum stays within 195075 and nine of
      // them still fit 32 bits in MeanPass.
      std::int32_t sum = 0;
      for (int c = 0; c < 3; ++c) {
        const std::int32_t value = v[3 * x + c];
        const std::int32_t d = value - s[3 * x + c];
        // A channel the sharpening brightened counts more than one it darkened equally: at value
        // 200, where value / 64 is 3, d = -5 gives 40 and d = 5 gives 10. A small darkening, d =
        // 2, gives -2 and is dropped below.
        const std::int32_t term = d * (d - value / 64);
        if (term >= 4) sum += term;
      }
      m[x] = sum;
    }
  }
  return measure;
}

cv::Mat SmoothFocus(const cv::Mat& measure) {
  // This shares the caller's pixels at first, but each pass returns a new image, so setTo below
  // leaves the measure untouched.
  cv::Mat smooth = measure;
  for (int pass = 0; pass < 5; ++pass) smooth = MeanPass(smooth);
  // With a weight of at least 1, a pixel without detail in any frame becomes the plain mean of the
  // frames instead of 0 / 0.
  smooth.setTo(1, smooth == 0);
  return smooth;
}

// The filter is built once for this size, so frames passed to Add must have it too. Strongest
// weights start at 0, below the smallest weight of 1, so the first frame added claims every pixel.
MatchedFusion::MatchedFusion(int width, int height)
    : filter_(EmphasisFilter(cv::Size(width, height), kMatchedKnee)),
      sum_(cv::Mat::zeros(height, width, CV_32FC3)),
      total_(cv::Mat::zeros(height, width, CV_32F)),
      strongest_(cv::Mat::zeros(height, width, CV_32S)),
      strongestWeight_(cv::Mat::zeros(height, width, CV_32S)) {}

void MatchedFusion::Add(const cv::Mat& bgr, int index) {
  cv::Mat colour;
  bgr.convertTo(colour, CV_32FC3);
  const cv::Mat sharpened = RoundTo8(Emphasise(colour, filter_));
  const cv::Mat weight = SmoothFocus(MatchedFocus(bgr, sharpened));
  for (int y = 0; y < bgr.rows; ++y) {
    const cv::Vec3b* v = bgr.ptr<cv::Vec3b>(y);
    const std::int32_t* w = weight.ptr<std::int32_t>(y);
    cv::Vec3f* sum = sum_.ptr<cv::Vec3f>(y);
    float* total = total_.ptr<float>(y);
    std::int32_t* best = strongestWeight_.ptr<std::int32_t>(y);
    std::int32_t* which = strongest_.ptr<std::int32_t>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      const float f = static_cast<float>(w[x]);
      // Only the sum takes the toned value; the focus measure above used the untouched frame. For
      // example, 223 enters as 223 - 39 / 8 = 219.
      for (int c = 0; c < 3; ++c) sum[x][c] += static_cast<float>(MatchedTone(v[x][c])) * f;
      total[x] += f;
      if (w[x] > best[x]) {
        best[x] = w[x];
        which[x] = index;
      }
    }
  }
  ++frames_;
}

cv::Mat MatchedFusion::Mean() const {
  cv::Mat total3, mean;
  // The division runs channel by channel, so the one weight total is repeated for all three.
  cv::merge(std::vector<cv::Mat>{total_, total_, total_}, total3);
  cv::divide(sum_, cv::max(total3, 1.f), mean);
  return mean;
}

cv::Mat MatchedFusion::Finish() const { return RoundTo8(Emphasise(Mean(), filter_)); }

double GreyEntropy(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  std::array<double, 256> histogram{};
  for (int y = 0; y < grey.rows; ++y) {
    const std::uint8_t* row = grey.ptr<std::uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) histogram[row[x]] += 1;
  }
  const double n = static_cast<double>(grey.total());
  double entropy = 0;
  // Empty bins are skipped because log2(0) is minus infinity and would turn the sum into NaN. One
  // single grey gives 0 bits, an even spread over 256 levels gives 8.
  for (double count : histogram)
    if (count > 0) entropy -= count / n * std::log2(count / n);
  return entropy;
}

MatchedOutcome FuseMatched(const FrameSource& frames, bool automaticReference, const RunFlag* run,
                           const std::function<void(std::size_t, std::size_t)>& step, const EccModule& ecc) {
  MatchedOutcome outcome;
  const std::size_t count = frames.Count();
  // MatchSteps and the second pass give up alike for a cleared run flag and a failed read; the
  // flag tells the two apart.
  const auto stop = [&] {
    outcome.end = Running(run) ? MatchedEnd::Unreadable : MatchedEnd::Cancelled;
    return outcome;
  };
  // First pass: each frame matched to its neighbour (frames far apart in focus share too
  // little detail to be matched directly), and the detail each holds.
  std::vector<double> entropy(count, 0.0);
  const auto seen = [&](std::size_t k, const cv::Mat& bgr) {
    if (automaticReference) entropy[k] = GreyEntropy(bgr);
    if (step) step(k, k + 1);
  };
  const std::optional<Steps> steps = MatchSteps(frames, {true, kMatchAngle}, run, seen, ecc);
  if (!steps) return stop();
  outcome.reference = automaticReference ? static_cast<std::size_t>(std::max_element(entropy.begin(), entropy.end()) -
                                                                    entropy.begin())
                                         : 0;
  // A frame joins when every pair between it and the reference matched.
  const std::vector<std::optional<cv::Matx23d>> onto = ChainSteps(*steps, outcome.reference, true);
  // The reference always counts itself, so 2 means at least one other frame joined. With reference
  // 2 of five frames and only the pair 3-4 unmatched, frames 0 to 3 join and 4 is left out. An
  // empty stack also ends here.
  if (std::count_if(onto.begin(), onto.end(), [](const auto& m) { return m.has_value(); }) < 2) {
    outcome.end = MatchedEnd::NothingMatched;
    return outcome;
  }
  // Second pass: the reference first, then the others in their order.
  std::vector<std::size_t> order{outcome.reference};
  for (std::size_t i = 0; i < count; ++i)
    if (i != outcome.reference && onto[i]) order.push_back(i);
  MatchedFusion fusion(frames.Width(), frames.Height());
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (!Running(run)) return stop();
    cv::Mat bgr;
    if (!frames.Read(order[p], bgr)) return stop();
    const cv::Matx23d& m = *onto[order[p]];
    // Frames that barely move, the reference among them, skip the resampling, whose interpolation
    // would soften them and lower their focus measure.
    if (!NearIdentity(m, bgr.size())) {
      cv::Mat moved;
      cv::warpAffine(bgr, moved, m, bgr.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      bgr = moved;
    }
    fusion.Add(bgr, static_cast<int>(order[p]));
    // The joined frames are scaled to fill the second half of the progress: with 4 of 5 frames
    // joined, the reports are 6, 7, 8 and 10.
    if (step) step(order[p], count + (p + 1) * count / order.size());
  }
  outcome.picture = fusion.Finish();
  return outcome;
}

}  // namespace lumavist::compose::edf
