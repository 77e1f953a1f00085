#include "compose/edf_registration.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace lumavist::compose::edf {

namespace {
// Pixel centres lie at whole numbers.
cv::Point2d Centre(cv::Size size) { return {(size.width - 1) / 2.0, (size.height - 1) / 2.0}; }
}  // namespace

cv::Matx23d ToMatrix(const Similarity& motion, cv::Size size) {
  const double c = std::cos(motion.angle) * motion.scale, s = std::sin(motion.angle) * motion.scale;
  const cv::Point2d o = Centre(size);
  return {c, -s, o.x - c * o.x + s * o.y + motion.shift.x, s, c, o.y - s * o.x - c * o.y + motion.shift.y};
}

namespace {

// Registration works on frames no larger than this: the fit's error of a few hundredths of a
// pixel there stays well below half a pixel at full size, and the cost stays bounded.
constexpr int kWorkSide = 1024;
// Magnification per step: beyond this a focus step is no focus step.
constexpr double kMinScale = 0.95, kMaxScale = 1.05;
// Below this correlation a fit has found nothing (unrelated pictures reach about 0.1).
constexpr double kMinCorrelation = 0.3;
// A fit this good needs no second start.
constexpr double kGoodCorrelation = 0.7;

// Quadrants swapped so that frequency 0 lies in the middle.
void CentreSpectrum(cv::Mat& m) {
  const int cx = m.cols / 2, cy = m.rows / 2;
  cv::Mat q0(m, cv::Rect(0, 0, cx, cy)), q1(m, cv::Rect(cx, 0, cx, cy)), q2(m, cv::Rect(0, cy, cx, cy)),
      q3(m, cv::Rect(cx, cy, cx, cy)), t;
  q0.copyTo(t);
  q3.copyTo(q0);
  t.copyTo(q3);
  q1.copyTo(t);
  q2.copyTo(q1);
  t.copyTo(q2);
}

// The log magnitude spectrum of the centre square of a grey frame, in log-polar coordinates
// (rows: angle over a full turn; columns: log radius). Low frequencies are damped: they
// carry the window's and the frame border's energy, not the scene's.
cv::Mat LogPolarSpectrum(const cv::Mat& grey, int side) {
  const cv::Rect square((grey.cols - side) / 2, (grey.rows - side) / 2, side, side);
  cv::Mat window;
  cv::createHanningWindow(window, square.size(), CV_32F);
  cv::Mat windowed = grey(square).mul(window);
  cv::Mat spectrum;
  cv::dft(windowed, spectrum, cv::DFT_COMPLEX_OUTPUT);
  cv::Mat planes[2];
  cv::split(spectrum, planes);
  cv::Mat magnitude;
  cv::magnitude(planes[0], planes[1], magnitude);
  cv::log(magnitude + 1.0f, magnitude);
  CentreSpectrum(magnitude);
  for (int y = 0; y < side; ++y) {
    float* row = magnitude.ptr<float>(y);
    const double cy = std::cos(CV_PI * (y - side / 2) / side);
    for (int x = 0; x < side; ++x) {
      const double c = cy * std::cos(CV_PI * (x - side / 2) / side);
      row[x] *= static_cast<float>((1.0 - c) * (2.0 - c));
    }
  }
  cv::Mat polar;
  cv::warpPolar(magnitude, polar, cv::Size(side, side), cv::Point2f(side / 2.f, side / 2.f), side / 2.0,
                static_cast<int>(cv::INTER_LINEAR) | static_cast<int>(cv::WARP_POLAR_LOG));
  return polar;
}

// The magnification and angle of b against a, from the shift of their log-polar spectra.
Similarity ScaleAndAngle(const cv::Mat& greyA, const cv::Mat& greyB) {
  int side = std::min(greyA.cols, greyA.rows) & ~1;
  if (side < 32) return {};
  const cv::Mat a = LogPolarSpectrum(greyA, side), b = LogPolarSpectrum(greyB, side);
  cv::Mat window;
  cv::createHanningWindow(window, a.size(), CV_32F);
  const cv::Point2d d = cv::phaseCorrelate(a, b, window);  // a and b are this function's own
  Similarity s;
  // A frame magnified by s has its spectrum shrunk by s: the log radius moves by -log(s).
  const double perLog = side / std::log(side / 2.0);
  s.scale = std::exp(-d.x / perLog);
  s.angle = d.y * 2.0 * CV_PI / side;
  return s;
}

// The similarity nearest to an affine fit, with the centre mapped the same way.
Similarity Project(const cv::Matx23d& m, cv::Size size, const RegistrationLimits& limits) {
  Similarity s;
  if (limits.rotation) {
    const double a = (m(0, 0) + m(1, 1)) / 2, b = (m(1, 0) - m(0, 1)) / 2;
    s.scale = std::hypot(a, b);
    s.angle = std::clamp(std::atan2(b, a), -limits.maxAngle, limits.maxAngle);
  } else {
    s.scale = (m(0, 0) + m(1, 1)) / 2;
  }
  s.scale = std::clamp(s.scale, kMinScale, kMaxScale);
  const cv::Point2d c = Centre(size);
  s.shift = cv::Point2d(m(0, 0) * c.x + m(0, 1) * c.y + m(0, 2), m(1, 0) * c.x + m(1, 1) * c.y + m(1, 2)) - c;
  return s;
}

cv::Matx33d Full(const cv::Matx23d& m) { return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1}; }
cv::Matx23d Part(const cv::Matx33d& m) { return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)}; }


// From a guess of magnification and angle: the shift of b brought back to a's magnification
// and angle, then an affine ECC fit projected back onto the similarities allowed.
Match Fit(const cv::Mat& a, const cv::Mat& b, Similarity guess, const RegistrationLimits& limits, const EccModule& ecc) {
  const cv::Size size = a.size();
  guess.scale = std::clamp(guess.scale, kMinScale, kMaxScale);
  guess.angle = limits.rotation ? std::clamp(guess.angle, -limits.maxAngle, limits.maxAngle) : 0.0;
  cv::Mat turned;
  cv::warpAffine(b, turned, ToMatrix(guess, size), size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_REPLICATE);
  const cv::Point2d moved = EstimateShift(a, turned);
  const double c = std::cos(guess.angle) * guess.scale, s = std::sin(guess.angle) * guess.scale;
  guess.shift = cv::Point2d(c * moved.x - s * moved.y, s * moved.x + c * moved.y);

  cv::Mat warp;
  cv::Mat(ToMatrix(guess, size)).convertTo(warp, CV_32F);
  Match match;
  if (const std::optional<double> correlation = ecc.FitAffine(a, b, warp)) {
    match.correlation = *correlation;
    cv::Mat fitted;
    warp.convertTo(fitted, CV_64F);
    match.motion = Project(cv::Matx23d(fitted.ptr<double>()), size, limits);
  } else {
    // The fit diverged: the guess stands if it lays the frames on each other at all.
    cv::Mat back;
    cv::warpAffine(b, back, ToMatrix(guess, size), size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    match.correlation = ecc.Correlation(a, back);
    match.motion = guess;
  }
  return match;
}

}  // namespace


RegistrationLimits LimitsOf(Registration mode, const Params& params) {
  RegistrationLimits limits;
  limits.rotation = mode == Registration::ShiftScaleRotation;
  if (limits.rotation) limits.maxAngle = std::max(0, params[5]) / 10.0 * CV_PI / 180.0;
  return limits;
}

cv::Point2d EstimateShift(const cv::Mat& greyA, const cv::Mat& greyB) {
  cv::Mat window;
  cv::createHanningWindow(window, greyA.size(), CV_32F);
  // Copies: with a window, this OpenCV's phase correlation multiplies float inputs in place.
  return cv::phaseCorrelate(greyA.clone(), greyB.clone(), window);
}

namespace {
// The size registration works at: the frame's own, or reduced to kWorkSide at most.
cv::Size WorkSize(cv::Size full) {
  const double factor = std::max(1.0, static_cast<double>(std::max(full.width, full.height)) / kWorkSide);
  if (factor == 1.0) return full;
  return {std::max(1, static_cast<int>(std::lround(full.width / factor))),
          std::max(1, static_cast<int>(std::lround(full.height / factor)))};
}
}  // namespace

std::optional<Match> EstimateSimilarity(const cv::Mat& greyA, const cv::Mat& greyB, const RegistrationLimits& limits,
                                        const EccModule& ecc) {
  const cv::Size full = greyA.size();
  const cv::Size size = WorkSize(full);
  cv::Mat a = greyA, b = greyB;
  if (size != full) {
    cv::resize(greyA, a, size, 0, 0, cv::INTER_AREA);
    cv::resize(greyB, b, size, 0, 0, cv::INTER_AREA);
  }
  if (size.width < 8 || size.height < 8) return Match{{}, 1.0};

  // The spectra's guess first; when its fit is poor, the fit from no turn at all (on small or
  // plain frames the spectra can mistake the angle by degrees).
  std::optional<Match> best;
  for (const bool fromSpectra : {true, false}) {
    const Similarity start = fromSpectra ? ScaleAndAngle(a, b) : Similarity{};
    const Match m = Fit(a, b, start, limits, ecc);
    if (!best || m.correlation > best->correlation) best = m;
    if (best->correlation >= kGoodCorrelation) break;
  }
  Match match = *best;
  if (!(match.correlation >= kMinCorrelation)) return std::nullopt;
  match.motion.shift.x *= static_cast<double>(full.width) / size.width;
  match.motion.shift.y *= static_cast<double>(full.height) / size.height;
  return match;
}

std::optional<Steps> MatchSteps(const FrameSource& frames, const RegistrationLimits& limits, const RunFlag* run,
                               const std::function<void(std::size_t, const cv::Mat&)>& seen, const EccModule& ecc) {
  const std::size_t count = frames.Count();
  const cv::Size size(frames.Width(), frames.Height());
  // Each frame is reduced before its grey level is taken: the full-size grey is never needed.
  const cv::Size work = WorkSize(size);
  Steps steps{std::vector<cv::Matx33d>(count, cv::Matx33d::eye()), std::vector<bool>(count, false)};
  cv::Mat previous;
  for (std::size_t k = 0; k < count; ++k) {
    if (!Running(run)) return std::nullopt;
    cv::Mat bgr;
    if (!frames.Read(k, bgr)) return std::nullopt;
    cv::Mat reduced = bgr;
    if (work != size) cv::resize(bgr, reduced, work, 0, 0, cv::INTER_AREA);
    cv::Mat grey = GreyLevel(reduced);
    if (k > 0)
      if (std::optional<Match> m = EstimateSimilarity(previous, grey, limits, ecc)) {
        m->motion.shift.x *= static_cast<double>(size.width) / work.width;
        m->motion.shift.y *= static_cast<double>(size.height) / work.height;
        steps.onto[k] = Full(ToMatrix(m->motion, size));
        steps.matched[k] = true;
      }
    previous = std::move(grey);
    if (seen) seen(k, bgr);
  }
  return steps;
}

std::vector<std::optional<cv::Matx23d>> ChainSteps(const Steps& steps, std::size_t target, bool strict) {
  const std::size_t count = steps.onto.size();
  std::vector<std::optional<cv::Matx23d>> maps(count);
  if (target >= count) return maps;
  maps[target] = Part(cv::Matx33d::eye());
  // Before the target: through the steps forward; after it: through them backward.
  cv::Matx33d total = cv::Matx33d::eye();
  for (std::size_t o = target; o-- > 0;) {
    if (strict && !steps.matched[o + 1]) break;
    total = total * steps.onto[o + 1];
    maps[o] = Part(total);
  }
  total = cv::Matx33d::eye();
  for (std::size_t o = target + 1; o < count; ++o) {
    if (strict && !steps.matched[o]) break;
    total = total * steps.onto[o].inv();
    maps[o] = Part(total);
  }
  return maps;
}

Transforms RegisterFrames(const FrameSource& frames, const RegistrationLimits& limits, const RunFlag* run,
                          const std::function<void(std::size_t)>& progress, const EccModule& ecc) {
  const std::optional<Steps> steps = MatchSteps(
      frames, limits, run,
      [&](std::size_t k, const cv::Mat&) {
        if (progress) progress(k + 1);
      },
      ecc);
  if (!steps) return {};
  // An unmatched pair keeps the identity step: its frames are still fused, as they lie.
  Transforms transforms;
  for (const std::optional<cv::Matx23d>& m : ChainSteps(*steps, frames.Count() - 1, false)) transforms.push_back(*m);
  return transforms;
}

bool NearIdentity(const cv::Matx23d& m, cv::Size size, double tolerance) {
  for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(size.width - 1, 0), cv::Point2d(0, size.height - 1),
                              cv::Point2d(size.width - 1, size.height - 1)}) {
    const cv::Point2d q(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
    if (cv::norm(q - p) >= tolerance) return false;
  }
  return true;
}

bool ReadAligned(const FrameSource& frames, const Transforms& transforms, std::size_t index, cv::Mat& bgr) {
  cv::Mat raw;
  if (!frames.Read(index, raw)) return false;
  if (index >= transforms.size() || NearIdentity(transforms[index], raw.size())) {
    bgr = raw;
    return true;
  }
  cv::warpAffine(raw, bgr, transforms[index], raw.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return true;
}

}  // namespace lumavist::compose::edf
