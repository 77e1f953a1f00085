// The auto-focus search of the lens controller: a coarse scan from one end of travel,
// a fine hill-climb with reversals, a check of the five newest samples for a peak, and a
// settle step that records the reference of continuous mode.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "lens/lens_controller.h"
#include "platform/clock.h"

namespace vondra {

namespace {

// RecordSample ends the climb with phase 5 once buffer_ holds this many values. The constructor
// reserves the same number, so change both together.
constexpr std::size_t kBufferCapacity = 500;
constexpr std::int32_t kGuardInset = 40;
constexpr int kStuckLimit = 5;
constexpr std::uint16_t kLens237 = 237;
constexpr std::uint16_t kLens241 = 241;
// A window of focus values with less spread than this shows no usable peak.
constexpr double kFlatVariance = 300;

// The focus value a peak must exceed, by the weight of the samples.
double PeakThreshold(double weight) {
  // Heavier samples are believed at a lower value: at weight 12000 a peak must exceed 700, at
  // weight 5000 it must exceed 800.
  if (weight >= 20000) return 600;
  if (weight >= 10000) return 700;
  return 800;
}

}  // namespace

// Comparing with the mode at the start means that a switch between one-shot and continuous ends a
// search too.
bool LensAfController::ModeChanged(std::int32_t startMode) const {
  const std::int32_t m = mode_.load();
  return (m != af::kOneShot && m != af::kContinuous) || m != startMode;
}

// Counts calls in a row that find the same position. The first call stores it and each repeat adds
// one, so the sixth equal call returns true.
bool LensAfController::StuckAt(std::int32_t position) {
  if (position == lastPosition_) return ++stuck_ >= kStuckLimit;
  lastPosition_ = position;
  stuck_ = 0;
  return false;
}

std::int32_t LensAfController::TravelLeft() const {
  const std::int32_t p = Position();
  return direction_ == 1 ? high_ - p : p - low_;
}

void LensAfController::InitSearch() {
  // WaitSample turns a state other than 2 into phase 3, so this must be stored before the search
  // takes its first sample.
  roiState_.store(2);
  std::int32_t highEnd = 0, lowEnd = 0;
  {
    std::lock_guard lock(recordLock_);
    highEnd = record_.highEnd;
    lowEnd = record_.lowEnd;
  }
  const std::int32_t range = std::abs(highEnd - lowEnd);
  const auto coarseTop = static_cast<std::int32_t>(highEnd * 2.0 / 3.0 + 170);
  // The travel selects the step sizes. With ends at 0 and 1500, coarseTop is 1170 and the middle
  // row applies: fine steps of 10 to 30, coarse steps of 100 to 400.
  if (range < 1000) {
    fineStep_ = 6, fineMax_ = 20, coarseMin_ = 40, coarseMax_ = std::min(coarseTop, 100);
  } else if (range < 2000) {
    fineStep_ = 10, fineMax_ = 30, coarseMin_ = 100, coarseMax_ = std::min(coarseTop, 400);
  } else {
    fineStep_ = 20, fineMax_ = 60, coarseMin_ = 150, coarseMax_ = std::min(coarseTop, 1500);
  }
  if (lens_ && lens_->id == kLens237) fineStep_ = 10, fineMax_ = 30, coarseMax_ = 350;
  step_ = fineStep_;
  phase_ = 0;
  subState_ = 0;
  sampleCount_ = 0;
  result_.store(af::kRunning);
  for (Sample& s : samples_) s = {};
  buffer_.clear();
  maxIndex_ = 0;
  maxPosition_ = 0;
  maxValue_ = 0;
  reversals_ = 0;
  previousWeight_ = 0;
  stuck_ = 0;
  // With -1 here, the first StuckAt call at position 0 or above stores the position instead of
  // counting it as a repeat.
  lastPosition_ = -1;
  remembered_ = 0;
  lastComparisonFell_ = false;
}

void LensAfController::RunAutoFocus() {
  const std::int32_t startMode = mode_.load();
  if (startMode != af::kOneShot && startMode != af::kContinuous) {
    result_.store(af::kModeChanged);
    return;
  }
  InitSearch();
  if (fixedWd_.load() && hasCurve_) {
    std::uint16_t focalNow = focal_;
    {
      std::lock_guard lock(recordLock_);
      focalNow = record_.focal;
    }
    // PickCurve stamps the curve with the focal length it was picked for, so a difference means
    // the curve is stale. Identify may end without a curve, which is why hasCurve_ is tested again
    // below.
    if (curve_.focalLength != focalNow) Identify();
    if (hasCurve_ && lens_) {
      const double nearEnd = near_.load(), farEnd = far_.load();
      std::int32_t lowTarget = low_, highTarget = high_;
      // A near end below the domain keeps low_, and one above it is evaluated at domainHigh. The
      // far end counts only if it lies beyond the near end and inside the domain; otherwise high_
      // stays the limit.
      if (nearEnd >= lens_->domainLow && nearEnd < lens_->domainHigh) {
        lowTarget = LensFocusPolynomial(curve_, nearEnd);
      } else if (nearEnd >= lens_->domainHigh) {
        lowTarget = LensFocusPolynomial(curve_, lens_->domainHigh);
      }
      if (nearEnd < farEnd && farEnd < lens_->domainHigh) highTarget = LensFocusPolynomial(curve_, farEnd);
      const std::int32_t d = lowTarget - Position();
      MoveFocus(false, d >= 0 ? 1 : 0, std::abs(d));
      WaitSample();
      // The guards are set after the move because an end stop during it makes OnEndStop recompute
      // both from the travel ends.
      lowGuard_ = lowTarget;
      highGuard_ = highTarget;
      Pause(5);
    }
  }
  CoarseScan(startMode);
  // Phase 6 means the coarse scan has already stored kNoPeak, so there is nothing to climb.
  if (phase_ != 6) FineSearch(startMode);
  Settle(startMode);
}

void LensAfController::CoarseScan(std::int32_t startMode) {
  ReadMotor();
  ReadApertureRange();
  {
    std::lock_guard lock(recordLock_);
    fNumber_ = FNumberOfCode(record_.aperture);
  }
  const bool fixed = fixedWd_.load();
  // A fixed working distance scans upward from where the lens stands, which is the near limit if a
  // curve was found. Otherwise the lens drives to the nearer end and scans away from it.
  if (fixed) {
    direction_ = 1;
  } else if (Position() < high_ / 2) {
    MoveFocus(true, 0, 0);
    direction_ = 1;
  } else {
    MoveFocus(true, 1, 0);
    direction_ = 0;
  }
  WaitSample();
  Pause(5);
  WaitSample();
  double best = sampleValue_;
  std::int32_t bestPosition = Position();
  std::vector<double> seen{sampleValue_};
  bool peakSeen = false;

  while (Running()) {
    const std::int32_t p = Position();
    if (StuckAt(p)) break;
    if (ModeChanged(startMode)) {
      result_.store(af::kModeChanged);
      return;
    }
    if (phase_ == 3) {
      result_.store(af::kRoiChanged);
      return;
    }
    // With high_ 3000 and fNumber_ 8 this gives 0.5 * 40 * 8 = 160, inside the limits of 150 and
    // 1500. Within one step of either end it is halved to 80. The std::max keeps the clamp valid
    // if coarseMax_ is below coarseMin_, since std::clamp is undefined for crossed limits.
    auto step = static_cast<std::int32_t>((high_ / 10000.0 + 0.2) * 40 * std::min(16.0, fNumber_));
    step = std::clamp(step, coarseMin_, std::max(coarseMin_, coarseMax_));
    if (p < step || p > high_ - step) step /= 2;
    if (MoveFocus(false, direction_, step)) break;
    if (fixed && Position() >= highGuard_) break;
    WaitSample();
    seen.push_back(sampleValue_);
    if (sampleValue_ > best) {
      best = sampleValue_;
      bestPosition = Position();
    } else if (best > 1.1 * sampleValue_ && best > PeakThreshold(sampleWeight_) &&
               bestPosition >= low_ + kGuardInset && bestPosition <= high_ - kGuardInset) {
      peakSeen = true;
      break;
    }
  }
  // A scan over the whole travel that saw no peak and a flat measure has nothing to climb:
  // without this the start position would pass for a peak at the travel's end.
  if (!peakSeen && Running() && FlatMeasure(seen)) {
    result_.store(af::kNoPeak);
    phase_ = 6;
    return;
  }

  std::int32_t target = bestPosition;
  if (!fixed) {
    // A best position at a travel end is moved inside by the inset. With phase 4, FineSearch ends
    // on its first loop pass instead of climbing.
    if (bestPosition <= low_ + kGuardInset) {
      target = low_ + kGuardInset;
      phase_ = 4;
    } else if (bestPosition >= high_ - kGuardInset) {
      target = high_ - kGuardInset;
      phase_ = 4;
    }
  }
  const std::int32_t distance = target - Position();
  direction_ = distance >= 0 ? 1 : 0;
  if (phase_ == 4) {
    MoveFocus(false, direction_, std::abs(distance));
    WaitSample();
    double before = sampleValue_;
    // Takes up to four fine steps inward while the value does not fall; at the first fall it goes
    // back one step.
    for (int i = 0; i < 4 && Running(); ++i) {
      MoveFocus(false, direction_, fineStep_);
      WaitSample();
      if (sampleValue_ < before) {
        Reverse();
        MoveFocus(false, direction_, fineStep_);
        break;
      }
      before = sampleValue_;
    }
  } else {
    // Stops two fine steps short of the best position, so that the climb can pass over it: 300
    // away with fineStep_ 20 moves 260. The outer abs keeps the count positive when the target is
    // closer than two steps.
    MoveFocus(false, direction_, std::abs(std::abs(distance) - 2 * fineStep_));
  }
  WaitSample();
}

bool LensAfController::FlatMeasure(const std::vector<double>& values) {
  if (values.empty()) return true;
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  double variance = 0;
  for (double v : values) variance += (v - mean) * (v - mean);
  // The variance is divided by the full count. Values 500, 520 and 540 give about 267, which is
  // flat.
  return variance / static_cast<double>(values.size()) < kFlatVariance;
}

void LensAfController::Reverse() { direction_ = direction_ == 1 ? 0 : 1; }

// Takes one new sample, shifts it into the five-sample window as entry 4, tracks the maximum and
// chooses the size of the next step. A full buffer returns early, leaving maximum and step as they
// were.
void LensAfController::RecordSample() {
  WaitSample();
  for (int i = 0; i < 4; ++i) samples_[i] = samples_[i + 1];
  const std::int32_t p = Position();
  samples_[4] = {direction_, p, sampleValue_};
  ++sampleCount_;
  buffer_.push_back(sampleValue_);
  if (buffer_.size() >= kBufferCapacity) {
    phase_ = 5;
    return;
  }
  // maxIndex_ points into buffer_, so whoever clears the buffer must also zero maxValue_. Equal
  // values keep the earlier maximum.
  if (sampleValue_ > maxValue_) {
    maxIndex_ = buffer_.size() - 1;
    maxPosition_ = p;
    maxValue_ = sampleValue_;
  }
  if (lens_ && lens_->id == kLens241) {
    const double f = fNumber_;
    const double q = static_cast<double>(p);
    // The division by 8 works on the truncated integer. For f 1 and position 3000 the formula
    // gives 251, so g is 31, which is used as it is between fineStep_ 20 and fineMax_ 60.
    const auto g = static_cast<std::int32_t>(f * 335.7 + 282.2 - q * 0.06465 - f * 0.06192 * q + 1.49e-6 * q * q) / 8;
    step_ = g < fineStep_ ? fineStep_ : std::min(g, fineMax_);
  } else {
    step_ = std::min(fineStep_, fineMax_);
  }
  const std::int32_t left = TravelLeft();
  // The last step is cut to the travel left. With nothing left step_ stays, so the next move runs
  // into the end stop that FineSearch looks for.
  if (left < step_ && left > 0) step_ = left;
}

void LensAfController::StepFine() { MoveFocus(false, direction_, step_); }

void LensAfController::FineSearch(std::int32_t startMode) {
  const std::int32_t p = Position();
  // From a guard the only way is inward. Setting reversals_ to 2 turns off reversals on falling
  // values, and the next end reached leads to EvaluatePeak.
  if (p <= lowGuard_ || p >= highGuard_) {
    direction_ = p <= lowGuard_ ? 1 : 0;
    reversals_ = 2;
    reversalAllowed_ = false;
    RecordSample();
  } else {
    // Probes one step towards the nearer end and turns round if the second sample is lower than
    // the first.
    direction_ = (high_ - p <= p - low_) ? 1 : 0;
    RecordSample();
    StepFine();
    if (endStop_) {
      Reverse();
      reversals_ = 2;
      reversalAllowed_ = false;
      RecordSample();
    } else {
      RecordSample();
      if (samples_[4].value < samples_[3].value) Reverse();
      reversalAllowed_ = true;
    }
  }

  while (Running()) {
    const std::int32_t now = Position();
    if (StuckAt(now)) {
      result_.store(af::kNoPeak);
      return;
    }
    if (ModeChanged(startMode)) {
      result_.store(af::kModeChanged);
      return;
    }
    switch (phase_) {
      case 1:
        result_.store(af::kFocused);
        return;
      case 3:
        result_.store(af::kRoiChanged);
        return;
      case 4:
      case 5:
        result_.store(now <= lowGuard_ ? af::kLowGuard : now >= highGuard_ ? af::kHighGuard : af::kFocused);
        return;
      default:
        break;
    }
    // With a fixed working distance the guards act as ends; otherwise the end stop reported by the
    // last move does.
    const bool atEnd = fixedWd_.load() ? (direction_ == 1 ? now >= highGuard_ : now <= lowGuard_) : endStop_;
    if (atEnd) {
      if (!reversalAllowed_) {
        EvaluatePeak();
        if (ModeChanged(startMode)) result_.store(af::kModeChanged);
        return;
      }
      // The first end reached turns the climb round for one sweep the other way. Old samples are
      // dropped so that the maximum comes from this sweep alone.
      Reverse();
      buffer_.clear();
      maxValue_ = 0;
      reversals_ = 2;
      reversalAllowed_ = false;
    } else if (buffer_.size() % 2 == 0 && buffer_.size() >= 2) {
      const std::size_t n = buffer_.size();
      const double m = (buffer_[n - 1] + buffer_[n - 2]) / 2;
      if (n == 2) {
        remembered_ = m;
      } else {
        const double r = remembered_;
        bool reversed = false;
        if ((m < r || std::abs(m - r) < 0.1) && reversals_ < 2) {
          if (std::abs(r - m) > 0.1 * r || lastComparisonFell_) {
            Reverse();
            buffer_.clear();
            maxValue_ = 0;
            ++reversals_;
            reversalAllowed_ = true;
            remembered_ = 0;
            lastComparisonFell_ = false;
            reversed = true;
          } else {
            lastComparisonFell_ = true;
          }
        }
        if (!reversed) {
          if (m - r >= 0.1 || reversals_ >= 2) lastComparisonFell_ = false;
          remembered_ = m;
        }
      }
    }
    StepFine();
    RecordSample();
    if (phase_ == 5) continue;
    const Sample& mid = samples_[2];
    // Values start at zero, so a positive oldest entry shows that the window is filled. Samples
    // from both sides of a reversal must not be mixed, hence the test for one direction.
    bool peak = samples_[0].value > 0;
    for (int i = 0; i < 5 && peak; ++i) {
      if (samples_[i].direction != samples_[4].direction) peak = false;
      if (i != 2 && samples_[i].value > mid.value) peak = false;
    }
    if (peak) {
      std::int32_t back = 0;
      // If the middle sample is the maximum, the lens returns to it: newest at 180 and middle at
      // 140 means 40 back. If a higher value came earlier, it returns to maxPosition_ and phase 4
      // lets the guards decide the result.
      if (mid.value == maxValue_) {
        phase_ = 1;
        back = std::abs(samples_[4].position - mid.position);
      } else {
        phase_ = 4;
        back = std::abs(samples_[4].position - maxPosition_);
      }
      Reverse();
      MoveFocus(false, direction_, back);
    }
  }
}

void LensAfController::EvaluatePeak() {
  const std::size_t n = buffer_.size();
  if (n == 0) {
    result_.store(af::kNoPeak);
    return;
  }
  // Up to five samples on each side of the maximum are judged, cut at the buffer's ends: maxIndex_
  // 3 of 20 samples uses entries 0 to 8.
  const std::size_t from = maxIndex_ >= 5 ? maxIndex_ - 5 : 0;
  const std::size_t to = std::min(n - 1, maxIndex_ + 5);
  const auto count = static_cast<double>(to - from + 1);
  const double mean = std::accumulate(buffer_.begin() + from, buffer_.begin() + to + 1, 0.0) / count;
  double variance = 0;
  for (std::size_t i = from; i <= to; ++i) variance += (buffer_[i] - mean) * (buffer_[i] - mean);
  variance /= count;
  if (variance < kFlatVariance) {
    result_.store(af::kNoPeak);
    return;
  }
  Reverse();
  const std::int32_t d = std::abs(Position() - maxPosition_);
  MoveFocus(false, direction_, d);
  const std::int32_t p = Position();
  result_.store(p <= lowGuard_ ? af::kLowGuard : p < highGuard_ ? af::kFocused : af::kHighGuard);
}

void LensAfController::Settle(std::int32_t startMode) {
  const std::int32_t r = result_.load();
  if (r >= af::kFocused && r <= af::kHighGuard) {
    // Waits until the weight changes by less than 200 twice in a row, for five samples at most, so
    // that the reference is not taken while the picture is still changing.
    int calm = 0;
    for (int i = 0; i < 5 && Running(); ++i) {
      Pause(50);
      WaitSample();
      if (ModeChanged(startMode)) {
        result_.store(af::kModeChanged);
        break;
      }
      calm = std::abs(sampleWeight_ - previousWeight_) < 200 ? calm + 1 : 0;
      if (calm >= 2) break;
    }
    referenceValue_ = sampleValue_;
    referenceWeight_ = sampleWeight_;
    subState_ = 1;
  } else if (r == af::kRoiChanged) {
    subState_ = 5;
  }
  buffer_.clear();
}

bool LensAfController::SceneChanged(double v) const {
  const double x = referenceValue_;
  const double d = std::abs(v - x);
  // The limit grows with the reference, from 20 to 25 percent at the foot of each band. For a
  // reference of 3500 a value of 2950 is no change, but 2850 is.
  if (x >= 5000) return d > 1000;
  if (x >= 4000) return d > 800;
  if (x >= 3000) return d > 600;
  if (x >= 2000) return d > 400;
  if (x >= 800) return d > 200;
  return d > 100;
}

void LensAfController::ZoomCheck() {
  zoomFocal_ = focal_;
  Pause(80);
  ReadFocal();
  // Starting at 2 means state 2 needs two calm readings after a zoom instead of four.
  subCount_ = 2;
  zoomCount_ = focal_ == zoomFocal_ ? zoomCount_ + 1 : 0;
}

// A state machine polled about every 100 ms: 1 watches, 2 waits for calm after a weight change or
// zoom, 4 waits for calm after a value change, 5 waits for a rectangle and 6 for the zoom to rest.
// RunAutoFocus resets the state through InitSearch and Settle.
void LensAfController::ContinuousMonitor() {
  std::uint16_t remembered = focal_;
  int weightRuns = 0, sceneRuns = 0;
  while (Running() && mode_.load() == af::kContinuous && result_.load() != af::kRunning) {
    const double lastValue = sampleValue_, lastWeight = sampleWeight_;
    Pause(100);
    WaitSample();
    ReadFocal();
    ReadStatus();
    if (roiState_.load() != 2) subState_ = 5;
    if (focal_ != remembered) {
      remembered = focal_;
      subState_ = 6;
      zoomCount_ = 0;
      ZoomCheck();
      continue;
    }
    switch (subState_) {
      case 1:
        weightRuns = std::abs(sampleWeight_ - referenceWeight_) > 800 ? weightRuns + 1 : 0;
        sceneRuns = SceneChanged(sampleValue_) ? sceneRuns + 1 : 0;
        if (weightRuns >= 2) {
          subState_ = 2, subCount_ = 0, weightRuns = sceneRuns = 0;
        } else if (sceneRuns >= 2) {
          subState_ = 4, subCount_ = 0, weightRuns = sceneRuns = 0;
        }
        break;
      case 2:
        if (std::abs(sampleWeight_ - lastWeight) < 200 && std::abs(sampleValue_ - lastValue) < 50) {
          if (++subCount_ >= 4) {
            subCount_ = 0;
            RunAutoFocus();
          }
        } else {
          subCount_ = 0;
        }
        break;
      case 4:
        if (std::abs(sampleValue_ - lastValue) < 50 && ++subCount_ >= 4) {
          subCount_ = 0;
          // The value may have returned to the reference by now, in which case watching resumes
          // without a search.
          if (SceneChanged(sampleValue_)) RunAutoFocus();
          else subState_ = 1;
        }
        break;
      case 5:
        if (roiState_.load() == 0) RunAutoFocus();
        break;
      case 6:
        // Three equal focal readings in a row end the zoom; ZoomCheck starts the count again at
        // any difference.
        if (zoomCount_ == 3) {
          subState_ = 2;
          zoomCount_ = 0;
        } else {
          ZoomCheck();
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace vondra
