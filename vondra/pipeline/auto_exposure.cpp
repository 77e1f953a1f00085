/*
 * Steers exposure time and gain so that the measured brightness of the frames comes close to a
 * target. PL_AutoExposure takes a brightness from the device or from MeasureFrame, then holds the
 * settings lock while one AeStep moves the time and gain in the settings record, and calls the
 * hooks after the lock is released. The search goes on from frame to frame through aeStatus and
 * the aeRef arrays in the pipeline: a first reference, then a dark and a bright one around the
 * target, then the same pair again for gain. Setters that make those references worthless put
 * aeStatus back to 0, which starts the search afresh.
 */
#include "pipeline/auto_exposure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "pipeline/ae_statistics.h"
#include "pipeline/corrections.h"
#include "pipeline/library_services.h"

namespace vondra {
namespace {

// The search range's time bounds: a maximum cut to the device maximum counts only when
// it is then at least the device minimum, a minimum raised to the device minimum only
// when it is then at most the device maximum.
template <class T>
void TakeMaxTime(Pipeline<T>& p, std::uint32_t time) {
  // Zero means "leave this bound as it is", so a caller can set one bound without knowing the
  // others.
  if (time == 0) return;
  time = std::min(time, p.expoTimeMax);
  if (time >= p.expoTimeMin) p.aeTimeMax = time;
}
template <class T>
void TakeMinTime(Pipeline<T>& p, std::uint32_t time) {
  if (time == 0) return;
  time = std::max(time, p.expoTimeMin);
  if (time <= p.expoTimeMax) p.aeTimeMin = time;
}
template <class T>
void TakeMaxGain(Pipeline<T>& p, std::uint16_t gain) {
  // A model without a gain range ignores gain bounds altogether; zero leaves the bound unchanged,
  // as for times.
  if (gain == 0 || !p.model.HasGainRange()) return;
  gain = std::min(gain, p.model.gainMax);
  if (gain >= p.model.gainMin) p.aeGainMax = gain;
}
template <class T>
void TakeMinGain(Pipeline<T>& p, std::uint16_t gain) {
  if (gain == 0 || !p.model.HasGainRange()) return;
  gain = std::max(gain, p.model.gainMin);
  if (gain <= p.model.gainMax) p.aeGainMin = gain;
}

// Compares and writes under one lock, and answers S_FALSE when the value was already there. It
// does not touch aeStatus, so a running search goes on with its references under the new setting.
template <class T, class V>
HRESULT SetSetting(Pipeline<T>& p, V PipelineSettings::*field, V value) {
  LockedSettings locked(p);
  if ((*locked).*field == value) return S_FALSE;
  (*locked).*field = value;
  return S_OK;
}

}  // namespace

namespace {

// Above this brightness a reading says little about how far the frame is over. The search then
// does not interpolate from a bright end in its bracket, skips the damping, and follows
// aeOverPolicy instead.
constexpr std::int32_t kOverExposed = 230;

// One evaluation of a frame's brightness, made with the settings lock held: the search
// state of the pipeline and the record `s` the lock guards, with the bounds read on entry.
template <class T>
class AeStep {
 public:
  // Frequencies 0 and 1 work on a flicker grid. AF(1) yields the bare period, 8333 us for 0 and
  // 10000 us for 1, while other frequencies leave period_ at 0. The time bounds go through AF too,
  // so that a rounded time can be compared with them for equality. Policies above 3 act as 3.
  AeStep(Pipeline<T>& p, PipelineSettings& s) : p_(p), s_(s) {
    af_ = s.lightFrequency <= 1;
    period_ = af_ ? AF(1) : 0;
    minT_ = AF(p.aeTimeMin);
    maxT_ = AF(p.aeTimeMax);
    gMin_ = p.aeGainMin;
    gMax_ = p.aeGainMax;
    // The values on entry. Final and the once-mode check compare against them to see whether the
    // step moved anything.
    t0_ = s.expoTime;
    g0_ = s.expoGain;
    policy_ = std::min<std::uint8_t>(s.aePolicy, 3);
    target_ = s.aeTarget;
  }

  // 1 stable, 0 stepped or settling, -1 a once-mode search ended unconverged, -2 a frame
  // taken with other settings.
  std::int32_t Run(std::int32_t nBri, const PipelineFrameInfo* info);

 private:
  // Depends on the frequency in the record and on the device maximum, so the result can lie above
  // or below `t`.
  std::uint32_t AF(std::uint32_t t) const { return AntiFlickerExpoTime(p_, s_.lightFrequency, p_.hooks, t); }
  bool Log() const { return p_.services->Wants(kTraceDebugClass); }
  // Policy 0 moves the time alone and policy 2 the gain alone. Policies 1 and 3 move both: 1
  // raises the time first and keeps the gain at its minimum until the time is at its maximum, 3
  // does it the other way round.
  bool MovesTime() const { return policy_ != 2; }
  bool MovesGain() const { return policy_ != 0; }

  // The lower bound wins when the bounds are crossed: lo = 20 and hi = 10 give 20. The bounds are
  // set one by one and may cross, a case in which std::clamp would be undefined.
  static std::uint32_t Bound(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    return std::max(lo, std::min(v, hi));
  }
  // Takes 64 bits so that a gain too large for 16 bits is compared with the bounds before it is
  // narrowed, not after it has wrapped.
  std::uint16_t BoundGain(std::int64_t g) const {
    return static_cast<std::uint16_t>(std::max<std::int64_t>(gMin_, std::min<std::int64_t>(g, gMax_)));
  }
  // What a proposal holds, kept inside what the record's fields hold.
  static std::uint32_t AsTime(std::int64_t v) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF)); }
  static std::uint16_t AsGain(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }
  // Converting a double outside the 64-bit range to an integer is undefined, hence the cut just
  // inside that range first.
  static std::int64_t Trunc(double v) { return static_cast<std::int64_t>(std::clamp(v, -9.0e18, 9.0e18)); }
  // One flicker period up or down (never below zero).
  std::int64_t Up(std::int64_t t) const { return t + period_; }
  std::int64_t Down(std::int64_t t) const { return std::max<std::int64_t>(t - period_, 0); }
  // For 64-bit proposals: cut to what a 32-bit time holds, then put on the grid.
  std::int64_t AFt(std::int64_t t) const { return AF(AsTime(t)); }

  void Final();
  void GainIntoTime();
  void TimeIntoGain();
  bool Restart(std::int32_t b);
  bool Changed(std::int32_t b) const;
  bool OutOfOrder() const;
  bool Moved(int i) const;
  void Take(int i, std::int32_t b);
  void Copy(int from, int to);
  bool AtMax() const;
  bool AtMin() const;
  // The step of the current status: true with a proposal to apply, false when it set the
  // result itself.
  bool Search(std::int32_t b, std::int32_t& rc);
  void Propose(std::int64_t& time, std::int64_t& gain);
  // Reads the value for the target off the straight line through two references. With 10000 us at
  // brightness 80, 20000 us at 160 and a target of 120 it gives 20000 + (-40 x 10000) / 80 =
  // 15000. Callers must make sure that b1 differs from b0, or this divides by zero.
  std::int64_t Secant(std::int64_t x0, std::int64_t x1, std::int32_t b0, std::int32_t b1) const {
    return x1 + (target_ - b1) * (x1 - x0) / (b1 - b0);
  }

  // Both are references: the step must not outlive the pipeline or the lock under which the record
  // was obtained.
  Pipeline<T>& p_;
  PipelineSettings& s_;
  bool af_;
  std::uint32_t period_, minT_, maxT_, t0_;
  std::uint16_t gMin_, gMax_, g0_;
  std::uint8_t policy_;
  std::int32_t target_;
};

// Closes a step by putting the record's values back on the grid and inside the search range. The
// bounds come after the rounding, because a whole period added for a small move may pass the
// maximum.
template <class T>
void AeStep<T>::Final() {
  // The time is not this policy's to move, so it is not bounded here either.
  if (policy_ == 2) {
    s_.expoGain = BoundGain(s_.expoGain);
    return;
  }
  // A move that the rounding would undo becomes one whole period in its direction. A
  // step that left the time alone (the gain moved) keeps it: nudging it down would undo
  // that gain step on the next frame, and the search would swing for ever.
  if (af_ && (policy_ == 1 || policy_ == 3) && s_.expoTime != t0_) {
    // The direction has to be read before the rounding overwrites it. On the 10000 us grid, 20000
    // moved to 23000 rounds back to 20000 and so becomes 30000; moved to 17000 it becomes 10000.
    const bool up = s_.expoTime > t0_;
    s_.expoTime = AF(s_.expoTime);
    if (s_.expoTime == t0_) s_.expoTime = AsTime(up ? Up(t0_) : Down(t0_));
  }
  s_.expoTime = Bound(s_.expoTime, minT_, maxT_);
  if (policy_ == 1 || policy_ == 3) s_.expoGain = BoundGain(s_.expoGain);
}

// Policy 1: gain above its minimum becomes exposure time (64-bit product, rounded).
template <class T>
void AeStep<T>::GainIntoTime() {
  // Keeps gain x time, and with it the brightness, as long as the result fits the range: gain 300
  // at 10000 us with a minimum of 100 becomes gain 100 at 30000 us. Adding half the divisor rounds
  // to nearest. A time cut at maxT_ leaves the picture darker, and later steps make up for it.
  std::uint64_t q = 0;
  if (gMin_ != 0) q = (std::uint64_t{s_.expoGain} * s_.expoTime + gMin_ / 2) / gMin_;
  s_.expoTime = AF(q > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(q));
  s_.expoGain = gMin_;
  s_.expoTime = Bound(s_.expoTime, minT_, maxT_);
}

// Policy 3: time above its minimum becomes gain.
template <class T>
void AeStep<T>::TimeIntoGain() {
  // The mirror image: 40000 us at gain 100 with a minimum of 10000 us becomes gain 400. A zero
  // minimum cannot be divided by and takes the largest gain.
  const double g = minT_ == 0 ? gMax_ : static_cast<double>(s_.expoTime) / minT_ * s_.expoGain;
  s_.expoGain = BoundGain(Trunc(g));
  s_.expoTime = minT_;
}

// Called when the references no longer describe the scene. True means new values were written to
// the record and need Final; false means the status was cleared alone, and the next frame supplies
// a new first reference from the present settings.
template <class T>
bool AeStep<T>::Restart(std::int32_t b) {
  // With over policy 0 a clipped frame goes straight to the minima, since its brightness gives no
  // usable ratio for a measured step.
  if (p_.aeOverPolicy == 0 && b > kOverExposed) {
    if (MovesTime()) s_.expoTime = minT_;
    if (MovesGain()) s_.expoGain = gMin_;
    p_.aeStatus = 0;
    return true;
  }
  // Before a new search the policy's preferred quantity takes over what the other one holds. This
  // branch and the next leave aeStatus as it stands.
  if (policy_ == 1 && s_.expoGain != gMin_ && s_.expoTime < maxT_) {
    GainIntoTime();
    return true;
  }
  if (policy_ == 3 && s_.expoTime != minT_ && s_.expoGain < gMax_) {
    TimeIntoGain();
    return true;
  }
  p_.aeStatus = 0;
  return false;
}

// Slot 0 is the dark end of the bracket and slot 1 the bright one, so slot 0 must not hold the
// larger exposure. Under policy 1 the gain decides first, because it leaves its minimum only with
// the time at its maximum; under policy 3 the time decides first for the mirrored reason.
template <class T>
bool AeStep<T>::OutOfOrder() const {
  const auto* t = p_.aeRefTime;
  const auto* g = p_.aeRefGain;
  switch (policy_) {
    case 0: return t[0] > t[1];
    case 2: return g[0] > g[1];
    case 1: return g[0] != g[1] ? g[0] > g[1] : t[0] > t[1];
    default: return t[0] != t[1] ? t[0] > t[1] : g[0] > g[1];
  }
}

// The scene no longer fits the references of the current status.
template <class T>
bool AeStep<T>::Changed(std::int32_t b) const {
  // The grid forces coarser time steps, and the tolerance is doubled there.
  const std::int32_t tol = af_ ? 6 : 3;
  const std::uint32_t status = p_.aeStatus;
  if (status == 1 || status == 3) {
    // With a single reference the search has been moving towards the target, so a brightness that
    // went further away is the scene's doing. For a target of 120, a reference of 150 and a
    // tolerance of 3, a frame at 154 counts as a change and one at 153 does not.
    const std::int32_t r = p_.aeRefBri[status == 1 ? 0 : 2];
    return r > target_ ? b > r + tol : b < r - tol;
  }
  if (status != 2 && status != 4) return false;
  // A bracket must still enclose both the target and the new brightness, give or take the
  // tolerance.
  const std::int32_t lo = p_.aeRefBri[status == 2 ? 0 : 2];
  const std::int32_t hi = p_.aeRefBri[status == 2 ? 1 : 3];
  if (target_ > hi + tol || lo > target_ + tol || b < lo - tol || b > hi + tol) return true;
  if (status == 2 && OutOfOrder()) return true;
  // Compares the last move in brightness with what is left to go. With a tolerance of 3, a move of
  // 4 while still 50 away is less than a tenth of the distance (5 > 4), so the bracket is given
  // up. A move within the gap counts as a change only for an over-exposed frame.
  const std::int32_t d = std::abs(b - p_.aeLastBri);
  const std::int32_t gap = status == 2 ? tol : 0;
  if (d > gap) return 0.1 * std::abs(b - target_) > d;
  return b > kOverExposed;
}

// Tells whether the settings differ from those of reference i, looking only at what the policy
// moves. Two readings at equal settings cannot form a bracket, whatever their brightness.
template <class T>
bool AeStep<T>::Moved(int i) const {
  const bool time = s_.expoTime != p_.aeRefTime[i];
  const bool gain = static_cast<std::int32_t>(s_.expoGain) != p_.aeRefGain[i];
  return policy_ == 0 ? time : policy_ == 2 ? gain : (time || gain);
}

// Stores the brightness with the settings the policy moves. The other quantity keeps an old value
// in the slot, which does no harm because Run discards the proposal for it.
template <class T>
void AeStep<T>::Take(int i, std::int32_t b) {
  p_.aeRefBri[i] = b;
  if (MovesTime()) p_.aeRefTime[i] = s_.expoTime;
  if (MovesGain()) p_.aeRefGain[i] = s_.expoGain;
}

template <class T>
void AeStep<T>::Copy(int from, int to) {
  p_.aeRefBri[to] = p_.aeRefBri[from];
  p_.aeRefTime[to] = p_.aeRefTime[from];
  p_.aeRefGain[to] = p_.aeRefGain[from];
}

// When both quantities move, both must be at their limit before there is nothing left to raise.
// AtMin follows the same rule.
template <class T>
bool AeStep<T>::AtMax() const {
  const bool t = s_.expoTime == maxT_, g = s_.expoGain == gMax_;
  return policy_ == 0 ? t : policy_ == 2 ? g : (t && g);
}

template <class T>
bool AeStep<T>::AtMin() const {
  const bool t = s_.expoTime == minT_, g = s_.expoGain == gMin_;
  return policy_ == 0 ? t : policy_ == 2 ? g : (t && g);
}

// The states: 0 has no reference, 1 has one in slot 0, 2 has a bracket in slots 0 (dark) and 1
// (bright). States 3 and 4 repeat 1 and 2 in slots 2 and 3 for the gain, once the time cannot be
// refined further. A caller that gets true must go on to Propose, which reads the status set here.
template <class T>
bool AeStep<T>::Search(std::int32_t b, std::int32_t& rc) {
  rc = 0;
  const std::uint32_t status = p_.aeStatus;
  if (status == 0) {
    // The search under policies 1 and 3 begins from the preferred split of gain and time. That
    // shift takes up this frame's step, and a later frame becomes the first reference.
    if (policy_ == 1 && s_.expoGain != gMin_ && s_.expoTime < maxT_) {
      GainIntoTime();
      Final();
      return false;
    }
    if (policy_ == 3 && s_.expoTime != minT_ && s_.expoGain < gMax_) {
      TimeIntoGain();
      Final();
      return false;
    }
    Take(0, b);
    p_.aeStatus = 1;
    return true;
  }
  if (status >= 3 && policy_ != 1) return false;
  // Has to come before the references are updated, since it compares the new brightness with the
  // old ones.
  if (status <= 4 && Changed(b)) {
    if (Log()) p_.services->Printf("%s: condition change from %u, nBri = %d", "AutoExposure", status, b);
    if (Restart(b)) Final();
    return false;
  }
  switch (status) {
    case 1: {
      const std::int32_t r0 = p_.aeRefBri[0];
      // The step went from bright to dark past the target: the old reference moves to the bright
      // slot and the new one takes the dark slot. With target 120, 150 at 20000 us followed by 90
      // at 10000 us leaves 90 in slot 0 and 150 in slot 1. Without a change of settings the new
      // reading merely replaces the old.
      if (b < target_ && r0 > target_) {
        if (Moved(0)) {
          Copy(0, 1);
          p_.aeStatus = 2;
          p_.aeLastBri = b;
        }
        Take(0, b);
      } else if (b >= target_ && r0 < target_ && b <= kOverExposed) {
        if (Moved(0)) {
          Take(1, b);
          p_.aeStatus = 2;
          p_.aeLastBri = b;
        } else {
          Take(0, b);
        }
      } else {
        Take(0, b);
      }
      return true;
    }
    case 2:
      // Replaces the end on the same side of the target, so the bracket keeps its dark and bright
      // slots.
      Take(b < target_ ? 0 : 1, b);
      p_.aeLastBri = b;
      // The two times are neighbours on the grid and the frame was taken at the darker one, so no
      // time in between is left. The gain takes over from there: if 20000 us gives 100 and 30000
      // us gives 150 for a target of 120, the time stays at 20000 and the gain goes up.
      if (af_ && policy_ == 1 && std::int64_t{p_.aeRefTime[1]} - p_.aeRefTime[0] == period_ &&
          s_.expoTime == p_.aeRefTime[0]) {
        p_.aeStatus = 3;
        p_.aeRefBri[2] = b;
        p_.aeRefTime[2] = p_.aeRefTime[0];
        p_.aeRefGain[2] = p_.aeGainMin;
      }
      return true;
    case 3: {
      const std::int32_t r2 = p_.aeRefBri[2];
      // As in state 1 but on slots 2 and 3: crossing the target with changed settings completes
      // the gain bracket, anything else renews the single reference in slot 2.
      if (b < target_) {
        if (r2 > target_ && Moved(2)) {
          Copy(2, 3);
          p_.aeStatus = 4;
          p_.aeLastBri = b;
        }
        Take(2, b);
      } else if (r2 < target_) {
        if (!Moved(2)) {
          Take(2, b);
        } else {
          Take(3, b);
          p_.aeStatus = 4;
          p_.aeLastBri = b;
        }
      } else {
        Take(2, b);
      }
      return true;
    }
    case 4:
      Take(b < target_ ? 2 : 3, b);
      p_.aeLastBri = b;
      return true;
    // A status beyond the known ones restarts the search.
    default:
      p_.aeStatus = 0;
      return false;
  }
}

// The next time and gain from the references of the current status. Products are formed
// in 64 bits and doubles, so long exposures at high gains do not wrap.
template <class T>
void AeStep<T>::Propose(std::int64_t& time, std::int64_t& gain) {
  time = s_.expoTime;
  gain = s_.expoGain;
  const std::uint32_t status = p_.aeStatus;
  const std::int64_t gMin = gMin_, gMax = gMax_, minT = minT_, maxT = maxT_;
  if (status == 1) {
    const std::int32_t b0 = p_.aeRefBri[0];
    const std::int64_t t0 = p_.aeRefTime[0], g0 = p_.aeRefGain[0];
    // Takes brightness as proportional to time x gain, so the ratio of target to reading scales
    // the setting. One step changes it tenfold at most: target 120 at brightness 5 asks for 24 and
    // gets 10. The divisor is at least 1.
    const double k = std::clamp(static_cast<double>(target_) / std::max(b0, 1), 0.1, 10.0);
    if (k > 1) {
      switch (policy_) {
        case 0: time = Trunc(t0 * k); break;
        case 2: gain = Trunc(g0 * k); break;
        case 1:
          // The gain rises only when the time is already at its maximum. A time proposed beyond
          // the maximum is cut by Final, and the rest is left to later frames.
          if (t0 == maxT) {
            time = t0;
            gain = Trunc(g0 * k);
          } else {
            time = AFt(Trunc(t0 * k));
            // Rounding can swallow a small step: 20000 x 1.2 = 24000 goes back to 20000 on the
            // 10000 us grid, and the search would stand still without this extra period.
            if (af_ && time == t0) time = Up(t0);
            gain = gMin;
          }
          break;
        default:
          // Mirror of policy 1: the time leaves its minimum only when the gain is at its maximum.
          if (g0 == gMax) {
            time = Trunc(t0 * k);
            gain = gMax;
          } else {
            time = minT;
            gain = Trunc(g0 * k);
          }
          break;
      }
    } else {
      // From 2 on, the over policy is a share in thousandths of the maximum that a step down from
      // an over-exposed frame may not exceed. With 50 and a maximum of 100000 us the time is held
      // to 5000 us. Policy 1 sets no such limit.
      const std::uint32_t over = p_.aeOverPolicy;
      const bool cap = over >= 2 && b0 > kOverExposed;
      const double pc = over / 1000.0;
      const double capTime = p_.aeTimeMax * pc;
      const double capProduct = std::trunc(static_cast<double>(p_.aeGainMax) * p_.aeTimeMax * pc);
      const std::int64_t gainCap = (std::int64_t{p_.aeGainMax} * over + 500) / 1000;
      // Reads `gain` when it is called, so it must follow the assignment of the proposed gain.
      auto capGain = [&]() {
        if (cap && gain > gainCap) {
          gain = gainCap;
          p_.aeStatus = 0;
        }
      };
      switch (policy_) {
        case 0: {
          time = Trunc(t0 * k);
          if (cap) {
            std::int64_t limit = (std::int64_t{p_.aeTimeMax} * over + 500) / 1000;
            if (limit > 0xFFFFFFFF) limit = 0;
            if (time > limit) {
              time = limit;
              p_.aeStatus = 0;
            }
          }
          time = AFt(time);
          if (af_ && time == t0) time = Down(t0);
          break;
        }
        case 2:
          gain = Trunc(g0 * k);
          capGain();
          break;
        case 1:
          // With the gain at its minimum the time alone can come down. The product limit is
          // divided by that gain to get the longest time allowed.
          if (g0 == gMin) {
            gain = gMin;
            time = Trunc(t0 * k);
            if (cap && gMin > 0 && static_cast<double>(time) * gMin > capProduct) time = Trunc(capProduct / gMin);
            time = AFt(time);
            if (af_ && time == t0) time = Down(t0);
            p_.aeStatus = 0;
          } else {
            time = t0;
            gain = Trunc(g0 * k);
            if (b0 > kOverExposed) {
              // What the gain cannot take because of its minimum goes to the time. For k = 0.4,
              // gain 200, a minimum of 100 and 20000 us, the gain would be 80; it stays at 100 and
              // the time becomes 20000 x 0.4 x 200 / 100 = 16000.
              if (gain < gMin) {
                gain = gMin;
                if (gMin > 0) time = Trunc(t0 * k * g0 / gMin);
              }
              if (over >= 2 && static_cast<double>(gain) * time > capProduct) {
                // The allowed product is split so that the gain stays at or above its minimum.
                // With a gain maximum of 1000 at 50 thousandths the capped gain is 50; a minimum
                // of 100 lies above it, so gain 100 goes with half the maximum time. Otherwise the
                // capped gain goes with the full time.
                if (gMin > p_.aeGainMax * pc) {
                  gain = gMin;
                  time = gMin > 0 ? Trunc(p_.aeTimeMax * pc * p_.aeGainMax / gMin) : 0;
                } else {
                  gain = Trunc(p_.aeGainMax * pc);
                  time = p_.aeTimeMax;
                }
              }
              p_.aeStatus = 0;
            }
            time = AFt(time);
            if (af_ && time == t0) time = Down(t0);
          }
          break;
        default:
          // The mirror of policy 1: at the minimum time only the gain can fall, otherwise the time
          // falls first.
          if (t0 == minT) {
            time = t0;
            gain = Trunc(g0 * k);
            capGain();
          } else {
            gain = g0;
            time = Trunc(t0 * k);
            if (b0 > kOverExposed) {
              const std::int64_t aeMin = p_.aeTimeMin;
              // The shortfall of the time goes to the gain: with k = 0.125, 40000 us, gain 1000
              // and a minimum of 10000 us, the time would be 5000; it stays at 10000 and the gain
              // becomes 1000 x 0.125 x 40000 / 10000 = 500.
              if (time < aeMin) {
                time = aeMin;
                if (aeMin > 0) gain = Trunc(g0 * k * t0 / aeMin);
              }
              if (over >= 2 && static_cast<double>(gain) * time > capProduct) {
                if (aeMin > capTime) {
                  time = aeMin;
                  gain = aeMin > 0 ? Trunc(p_.aeGainMax * capTime / aeMin) : 0;
                } else {
                  gain = p_.aeGainMax;
                  time = Trunc(capTime);
                }
              }
              p_.aeStatus = 0;
            }
          }
          break;
      }
    }
  } else if (status == 2) {
    const std::int32_t b0 = p_.aeRefBri[0], b1 = p_.aeRefBri[1];
    const std::int64_t t0 = p_.aeRefTime[0], t1 = p_.aeRefTime[1];
    const std::int64_t g0 = p_.aeRefGain[0], g1 = p_.aeRefGain[1];
    // The bracket keeps b0 < target <= b1, so b1 - b0 is never 0; a broken one is not used.
    const bool secant = b1 <= kOverExposed && b1 > b0;
    // Without a usable bright end the time goes a quarter of the way up from the dark end, 10000
    // and 50000 giving 20000, and the gain below goes to the middle.
    const std::int64_t it = secant ? Secant(t0, t1, b0, b1) : t0 + (t1 - t0) / 4;
    const std::int64_t ig = secant ? Secant(g0, g1, b0, b1) : (g0 + g1) / 2;
    switch (policy_) {
      case 0: time = it; break;
      case 2: gain = ig; break;
      case 1:
        // A dark end at the maximum time means that time cannot reach the target, so the bracket
        // is searched in gain.
        if (t0 == maxT) {
          time = t0;
          gain = ig;
        } else {
          time = AFt(it);
          gain = gMin;
          if (af_) {
            // A proposal that lands on an end of the bracket would measure a known point again, so
            // it is moved one period inside: ends 20000 and 40000 give 30000. With ends a single
            // period apart the dark end is chosen, which lets Search pass to state 3 on the next
            // frame.
            if (t1 - t0 > period_) {
              if (time == t0) {
                time = Up(t0);
              } else if (time == t1) {
                time = Down(t1);
              }
            } else {
              time = t0;
            }
          }
        }
        break;
      default:
        if (g0 == gMax) {
          gain = gMax;
          time = it;
        } else {
          gain = ig;
          time = minT;
        }
        break;
    }
  } else if (status == 3) {
    time = p_.aeRefTime[2];
    // The time stays at the dark neighbour found in state 2 and only the gain is scaled, tenfold
    // at most. A reference brighter than the target gives a factor below 1 and lowers it.
    gain = Trunc(p_.aeRefGain[2] * std::min(10.0, static_cast<double>(target_) / std::max(p_.aeRefBri[2], 1)));
  } else if (status == 4) {
    const std::int32_t b2 = p_.aeRefBri[2], b3 = p_.aeRefBri[3];
    time = p_.aeRefTime[2];
    // The same choice as in state 2: the straight line for a usable bracket, the midpoint
    // otherwise.
    gain = (b3 <= kOverExposed && b3 > b2) ? Secant(p_.aeRefGain[2], p_.aeRefGain[3], b2, b3)
                                           : (std::int64_t{p_.aeRefGain[2]} + p_.aeRefGain[3]) / 2;
  }
  // Puts the time on the grid whichever branch produced it, except when the policy leaves the time
  // alone.
  if (policy_ != 2) time = AFt(time);
}

// The order matters: stale frames and clipping come first, then settings that must be put right,
// then the test for stability, and only then the search. A reading thus becomes a reference only
// if it was taken with settings inside the range.
template <class T>
std::int32_t AeStep<T>::Run(std::int32_t nBri, const PipelineFrameInfo* info) {
  const std::uint32_t mode = s_.aeEnable;
  // Frames already under way when the settings changed still show the old exposure and would
  // mislead the search. Without frame information the frame is taken as current.
  bool current = info == nullptr || (info->expoTime == s_.expoTime && info->expoGain == s_.expoGain);
  if (!current) {
    // On a model with an interval, one in so many mismatching frames is judged all the same, so a
    // device that reports slightly different values than requested cannot block the search for
    // good.
    const std::uint32_t interval = p_.model.aeInterval;
    if (interval != 0) {
      ++p_.aeFrameCount;
      current = p_.aeFrameCount % interval == 0;
    }
  }

  if (nBri > kOverExposed) {
    if (Log()) {
      p_.services->Printf("%s: over exposure, nBri = %d, aeStatus = %d, autoexpo = %d", "AutoExposure", nBri,
                          static_cast<int>(p_.aeStatus), static_cast<int>(mode));
    }
    // In continuous mode two thresholds take turns in aeCurThreshold: aeThreshold while searching
    // and aeThldTrigger once stable. With 4 and 10 around a target of 120, a stable picture is
    // left alone up to 129; at 130 the search starts and must come within less than 4.
    if (mode == 1 && p_.aeCurThreshold != s_.aeThreshold) {
      if (Log()) {
        p_.services->Printf("%s: over exposure, threshold, old = %d, new = %d", "AutoExposure",
                            static_cast<int>(p_.aeCurThreshold), static_cast<int>(s_.aeThreshold));
      }
      p_.aeCurThreshold = s_.aeThreshold;
    }
    // In once mode there is nothing left to lower, so the search ends here as failed.
    if (mode == 2 && current && AtMin()) {
      if (Log()) {
        p_.services->Printf("%s: once exit without stable, over exposure, nBri = %d, threshold = %d", "AutoExposure",
                            nBri, static_cast<int>(p_.aeCurThreshold));
      }
      p_.aeStatus = 0;
      return -1;
    }
    // Stands before the check for a current frame on purpose of effect: a clipped picture drops to
    // the minima even if the frame carries older settings.
    if (p_.aeOverPolicy == 0 && (p_.aeStatus == 0 || (p_.aeStatus == 1 && p_.aeRefBri[0] > kOverExposed))) {
      if (MovesTime()) s_.expoTime = minT_;
      if (MovesGain()) s_.expoGain = gMin_;
      p_.aeStatus = 0;
      Final();
      return 0;
    }
  }
  if (!current) return -2;

  // Settling: values outside the search's range or off the flicker grid are put right first.
  if (policy_ != 2) {
    // Deviations below 10 us from the grid are accepted. Each correction in this block ends the
    // step, because the brightness at hand belongs to the uncorrected value and must not serve as
    // a reference.
    if (af_) {
      const std::uint32_t rounded = AF(s_.expoTime);
      if ((rounded > s_.expoTime ? rounded - s_.expoTime : s_.expoTime - rounded) >= 10) {
        s_.expoTime = rounded;
        p_.aeStatus = 0;
        return 0;
      }
    }
    const std::uint32_t bounded = Bound(s_.expoTime, minT_, std::max(minT_, maxT_));
    if (bounded != s_.expoTime) {
      s_.expoTime = bounded;
      p_.aeStatus = 0;
      return 0;
    }
  }
  if (policy_ != 0) {
    const std::uint16_t bounded = BoundGain(s_.expoGain);
    if (bounded != s_.expoGain) {
      s_.expoGain = bounded;
      p_.aeStatus = 0;
      return 0;
    }
  }

  // A black frame counts as 1, which keeps the later ratios finite.
  const std::int32_t b = std::max(nBri, 1);
  // Strictly less: a threshold of 1 accepts only the exact target, and 0 accepts nothing.
  if (std::abs(b - target_) < static_cast<std::int32_t>(p_.aeCurThreshold)) {
    p_.aeStatus = 0;
    if (Log()) {
      p_.services->Printf(mode == 2 ? "%s: stable now, once finish, nBri = %d, threshold = %d"
                                    : "%s: stable now, nBri = %d, threshold = %d",
                          "AutoExposure", b, static_cast<int>(p_.aeCurThreshold));
    }
    return 1;
  }
  if (mode == 1 && p_.aeCurThreshold != s_.aeThreshold) {
    if (Log()) {
      p_.services->Printf("%s: threshold, old = %d, new = %d", "AutoExposure", static_cast<int>(p_.aeCurThreshold),
                          static_cast<int>(s_.aeThreshold));
    }
    p_.aeCurThreshold = s_.aeThreshold;
  }
  if (Log()) {
    const int st = static_cast<int>(p_.aeStatus);
    p_.services->Printf("%s: nBri = %d, aeStatus = %d, aeRefBri = %d, %d, %d, %d", "AutoExposure", b, st,
                        p_.aeRefBri[0], p_.aeRefBri[1], p_.aeRefBri[2], p_.aeRefBri[3]);
    p_.services->Printf("%s: nBri = %d, aeStatus = %d, aeRefTime = %d, %d, %d, %d", "AutoExposure", b, st,
                        static_cast<int>(p_.aeRefTime[0]), static_cast<int>(p_.aeRefTime[1]),
                        static_cast<int>(p_.aeRefTime[2]), static_cast<int>(p_.aeRefTime[3]));
    p_.services->Printf("%s: nBri = %d, aeStatus = %d, aeRefGain = %d, %d, %d, %d", "AutoExposure", b, st,
                        p_.aeRefGain[0], p_.aeRefGain[1], p_.aeRefGain[2], p_.aeRefGain[3]);
  }
  // Once mode gives up when the policy has no room left in the direction needed. Continuous mode
  // goes on, since the scene may change.
  if (mode == 2) {
    const bool dark = b < target_ && AtMax();
    const bool bright = b >= target_ && AtMin();
    if (dark || bright) {
      if (Log()) {
        p_.services->Printf(dark ? "%s: once exit without stable, too dark, nBri = %d, threshold = %d"
                                 : "%s: once exit without stable, too bright, nBri = %d, threshold = %d",
                            "AutoExposure", b, static_cast<int>(p_.aeCurThreshold));
      }
      p_.aeStatus = 0;
      return -1;
    }
  }

  std::int32_t rc = 0;
  // False means the step is complete without a proposal.
  if (!Search(b, rc)) return rc;
  std::int64_t time = 0, gain = 0;
  Propose(time, gain);
  // Proposals for a quantity the policy does not move are dropped here.
  const std::uint32_t newTime = MovesTime() ? AsTime(time) : s_.expoTime;
  const std::uint16_t newGain = MovesGain() ? AsGain(gain) : s_.expoGain;
  // Once mode must come to an end: an unchanged proposal would give the same picture and the same
  // answer again. The comparison uses the proposal before damping.
  if (mode == 2 && newTime == t0_ && newGain == g0_) {
    if (Log()) {
      p_.services->Printf(
          "%s: once exit without stable, step is too big and result is the same as the last one, nBri = %d, "
          "threshold = %d",
          "AutoExposure", b, static_cast<int>(p_.aeCurThreshold));
    }
    p_.aeStatus = 0;
    return -1;
  }
  s_.expoTime = newTime;
  s_.expoGain = newGain;
  // An over-exposed frame takes its full step, undamped.
  if (b > kOverExposed) return 0;
  // The damping is the share of the old value that is kept, in thousandths: 250 with 10000 on
  // entry and 20000 proposed gives 15000 + 2500 = 17500. Final has to come afterwards, because the
  // mixture is usually off the grid.
  const double dt = s_.expoTimeDamp / 1000.0, dg = s_.expoGainDamp / 1000.0;
  if (dt > 0) s_.expoTime = AsTime(Trunc(s_.expoTime * (1 - dt) + t0_ * dt));
  if (dg > 0) s_.expoGain = AsGain(Trunc(s_.expoGain * (1 - dg) + g0_ * dg));
  Final();
  return 0;
}

// The statistic of the frame's input format, or -1 when there is none to take.
template <class T>
std::int32_t MeasureFrame(Pipeline<T>& p, const T* samples, const Rect32* roi, const PipelineFrameInfo* info,
                          std::uint8_t percent, Rect32 rect) {
  std::int32_t w = p.width, h = p.height;
  // With a region of interest the samples hold that region alone. The rectangle must lie wholly
  // inside it and is moved into its coordinates: left edge 120 in a region starting at 100 becomes
  // 20. Width and height change along with it.
  if (roi != nullptr) {
    if (rect.left < roi->left || rect.top < roi->top || rect.right > roi->right || rect.bottom > roi->bottom) {
      if (p.services->Wants(kTraceDebugClass)) {
        p.services->Printf("%s: bad roi, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", "AutoExposure", rect.left,
                           rect.top, rect.right, rect.bottom, roi->left, roi->top, roi->right, roi->bottom);
      }
      return -1;
    }
    rect = Rect32{rect.left - roi->left, rect.top - roi->top, rect.right - roi->left, rect.bottom - roi->top};
    w = roi->right - roi->left;
    h = roi->bottom - roi->top;
  }
  const std::uint8_t f = p.pixelFormat;
  const bool rawFormat = f <= 4 || (f >= 12 && f <= 19);
  LibraryServices* log = p.services;
  // The peak average comes before the device's own sums, and a percentage outside 1..99 selects
  // the plain mean. The histogram must already have room for the bins of this sample depth.
  if (percent >= 1 && percent <= 99 && rawFormat) {
    if constexpr (sizeof(T) == 1) {
      return PeakAverageIntensityByte(log, samples, w, h, rect, percent, p.aeHistogram.data());
    } else {
      return PeakAverageIntensityUshort(log, samples, w, h, rect, percent, p.bitDepth, p.aeHistogram.data());
    }
  }
  if ((p.model.flags & model_flags::kIspStatsBlock) != 0) {
    // Without frame information the length is 0, no trailer can fit, and the result is -1.
    const std::uint64_t bytes = info != nullptr ? info->frameBytes : 0;
    return GetAverageIntensityIsp(log, reinterpret_cast<const std::uint8_t*>(samples), bytes, w, h, rect, f,
                                  p.model.maxBitDepth, sizeof(T) == 2);
  }
  if (rawFormat) {
    if constexpr (sizeof(T) == 1) {
      return AvgIntensityByte(log, samples, w, h, rect);
    } else {
      return AvgIntensityUshort(log, samples, w, h, rect, p.bitDepth);
    }
  }
  // Converted formats are measured for 8-bit samples only; with 16-bit samples they end in -1.
  if constexpr (sizeof(T) == 1) {
    // Converted formats are measured on the whole frame's geometry.
    if (f == 5 || f == 6 || f == 7 || f == 11) {
      return AvgIntensityYuv(log, samples, p.width, p.height, rect, f, p.yExpand.data());
    }
    if (f == 9 || f == 10) return AvgIntensityGmcy(log, samples, p.width, p.height, rect);
  }
  return -1;
}

}  // namespace

template <class T>
void PL_AutoExposure(Pipeline<T>& p, const T* samples, const Rect32* roi, const PipelineFrameInfo* info) {
  // Exposure must hold still while a calibration is running.
  if (PL_CalibrationRunning(p)) return;
  Rect32 rect;
  std::uint8_t percent = 0;
  {
    // Copies what the measurement needs and lets go of the lock, so that going through the samples
    // does not hold up the setters.
    LockedSettings locked(p);
    if (locked->aeEnable == 0) return;
    rect = p.aeRect;
    percent = locked->aePercent;
  }
  std::int32_t nBri = -1;
  if (p.useDeviceBrightness) {
    // Without frame information the brightness stays -1 and the frame is passed over below.
    if (info != nullptr) nBri = (percent >= 1 && percent <= 99) ? info->brightnessPeak : info->brightnessAvg;
  } else if (samples != nullptr) {
    nBri = MeasureFrame(p, samples, roi, info, percent, rect);
  }
  // Nothing measured: the search state, the counters and aeStable stay as they are.
  if (nBri < 0) return;
  // Judged as the binned picture will be: a sum of samples, clipped at white.
  if (info != nullptr && info->binSum > 1)
    nBri = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{nBri} * info->binSum, 255));

  std::uint32_t code = 0;
  std::uint32_t time;
  std::uint16_t gain;
  std::uint32_t oldTime;
  std::uint16_t oldGain;
  bool changed;
  {
    LockedSettings locked(p);
    PipelineSettings& s = *locked;
    // Asked again because auto-exposure may have been switched off while the frame was measured.
    if (s.aeEnable == 0) return;
    const std::uint32_t statusBefore = p.aeStatus;
    const std::int32_t rc = AeStep<T>(p, s).Run(nBri, info);
    if (rc == 1) {
      // Once converged, continuous mode changes to the trigger threshold, which then decides when
      // the picture has drifted far enough to search again.
      if (s.aeEnable == 1 && p.aeCurThreshold != s.aeThldTrigger) {
        if (p.services->Wants(kTraceDebugClass)) {
          p.services->Printf("%s: conv, old = %d, new = %d", "AutoExposure", static_cast<int>(p.aeCurThreshold),
                             static_cast<int>(s.aeThldTrigger));
        }
        p.aeCurThreshold = s.aeThldTrigger;
      }
      p.aeStable = 1;
    } else if (rc == 0 || rc == -1) {
      // A result of -2 touches neither branch: a stale frame says nothing about stability.
      p.aeStable = 0;
    }
    // Once mode switches itself off on success (event 13) and on failure (event 14). Continuous
    // mode sends event 13 for each frame judged stable, not just for the first.
    if (s.aeEnable == 2) {
      if (rc == 1 || rc == -1) {
        s.aeEnable = 0;
        code = rc == 1 ? 13 : 14;
      }
    } else if (rc == 1) {
      code = 13;
    }
    time = s.expoTime;
    gain = s.expoGain;
    // Compared with the values last reported rather than with those before the step. The manual
    // setters store their values there too, so a manual change is not announced here a second
    // time.
    oldTime = p.reportedTime;
    oldGain = p.reportedGain;
    changed = time != oldTime || gain != oldGain;
    if (changed) {
      p.reportedTime = time;
      p.reportedGain = gain;
      // The new settings get a full interval before a mismatching frame is judged.
      p.aeFrameCount = 0;
    } else if (p.aeStatus == 0 && statusBefore != 0) {
      // The next frame is judged even if it still carries the old settings.
      p.aeFrameCount = p.model.aeInterval - 1;
    }
  }
  // The hooks run without the lock: the control layer reads the pipeline's exposure.
  if (!changed) {
    if (p.services->Wants(kTraceDebugClass)) {
      p.services->Printf("%s: idle, %u, %hu", "PL_AutoExposure", time, gain);
    }
  } else {
    if (p.services->Wants(kTraceDebugClass)) {
      p.services->Printf("%s: call, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", time, gain, oldTime, oldGain);
    }
    p.hooks.applyExposure(gain);
  }
  // Comes after the exposure has been handed on, so a listener hears of the outcome last.
  if (code != 0) p.hooks.onEvent(code);
}

// Takes each bound separately and does not compare minimum with maximum; if they cross, the
// minimum wins in the search. aeStatus stays, and a setting now out of range is corrected on a
// later frame.
template <class T>
void PL_SetAutoExpoRange(Pipeline<T>& p, std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain,
                         std::uint16_t minGain) {
  {
    LockedSettings locked(p);
    TakeMaxTime(p, maxTime);
    TakeMinTime(p, minTime);
    TakeMaxGain(p, maxGain);
    TakeMinGain(p, minGain);
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %u, %u, %hu, %hu", "PL_SetAutoExpoRange", p.aeTimeMin, p.aeTimeMax, p.aeGainMin,
                       p.aeGainMax);
  }
}

template <class T>
HRESULT PL_SetExpoTime(Pipeline<T>& p, std::uint32_t time) {
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s: %u", "PL_SetExpoTime", time);
  // The inner maximum keeps the limits in order, which std::clamp requires, even if the device
  // limits are reversed.
  time = std::clamp(time, p.expoTimeMin, std::max(p.expoTimeMin, p.expoTimeMax));
  LockedSettings locked(p);
  locked->expoTime = time;
  // Recording the time as reported keeps the next automatic step from treating it as a change of
  // its own. The references belong to the old exposure and are dropped.
  p.reportedTime = time;
  p.aeFrameCount = 0;
  p.aeStatus = 0;
  return S_OK;
}

template <class T>
std::uint32_t AntiFlickerExpoTime(const Pipeline<T>& p, std::uint8_t lightFrequency, const PipelineHooks& hooks,
                                  std::uint32_t time) {
  // In 64 bits, because rounding up a time close to the 32-bit limit would wrap.
  std::uint64_t rounded;
  switch (lightFrequency) {
    case 1: {  // 50 Hz mains: periods of 10,000 us
      // Half a period rounds up: 14999 gives 10000 and 15000 gives 20000.
      std::uint64_t n = time / 10000u + (time % 10000u >= 5000u ? 1 : 0);
      // A time below half a period still gets a whole one, since a shorter exposure cannot cover a
      // full flicker cycle. Rounding up past the device maximum is taken back: 25000 with a
      // maximum of 25000 gives 20000, not 30000.
      if (n == 0) {
        n = 1;
      } else if (n * 10000u > p.expoTimeMax) {
        --n;
      }
      rounded = n * 10000u;
      break;
    }
    case 0: {  // 60 Hz mains: periods of 25000/3 us, counted in thirds so they add up without drift
      // 20000 us are 60000 thirds, which is 2 periods and 10000 left over, less than half; the
      // result is 50000 / 3 = 16666 us. Three periods make exactly 25000 us.
      const std::uint64_t thirds = std::uint64_t{3} * time;
      std::uint64_t n = thirds / 25000u + (thirds % 25000u >= 12500u ? 1 : 0);
      if (n == 0) {
        n = 1;
      } else if (n * 25000u / 3u > p.expoTimeMax) {
        --n;
      }
      rounded = n * 25000u / 3u;
      break;
    }
    default:
      // Other values have no grid, and the time goes to the hook as it is.
      return hooks.realExpoTime(time);
  }
  const auto result = static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, 0xFFFFFFFFu));
  // Time 1 asks for one flicker period as it is.
  if (time == 1) return result;
  return hooks.realExpoTime(result);
}

template <class T>
HRESULT PL_SetAutoExpoEnable(Pipeline<T>& p, std::uint32_t mode) {
  LockedSettings locked(p);
  // Switching on, or choosing a mode again, starts a new search. The counter stands one short of
  // the interval, so the next frame is judged even if its settings do not match. Switching off
  // leaves the search state alone.
  if (mode != 0) {
    p.aeStatus = 0;
    p.aeFrameCount = p.model.aeInterval - 1;
  }
  locked->aeEnable = mode;
  return S_OK;
}

template <class T>
HRESULT PL_SetAutoExpoTarget(Pipeline<T>& p, std::uint8_t target) {
  LockedSettings locked(p);
  // An unchanged target must not disturb a running search; a new one makes the references useless,
  // as they were sorted into dark and bright by the old.
  if (locked->aeTarget == target) return S_FALSE;
  p.aeStatus = 0;
  locked->aeTarget = target;
  p.aeFrameCount = p.model.aeInterval - 1;
  return S_OK;
}

template <class T>
HRESULT PL_SetExpoGain(Pipeline<T>& p, std::uint16_t gain) {
  // A model without a gain range takes the gain unchecked. The rest follows PL_SetExpoTime.
  if (p.model.HasGainRange()) gain = std::clamp(gain, p.model.gainMin, p.model.gainMax);
  LockedSettings locked(p);
  locked->expoGain = gain;
  p.reportedGain = gain;
  p.aeStatus = 0;
  p.aeFrameCount = 0;
  return S_OK;
}

template <class T>
HRESULT PL_SetAePolicy(Pipeline<T>& p, std::uint8_t policy) {
  return SetSetting(p, &PipelineSettings::aePolicy, policy);
}

template <class T>
HRESULT PL_SetOverPolicy(Pipeline<T>& p, std::uint32_t policy) {
  // The value lives in the pipeline rather than in the record, so SetSetting does not fit; the
  // lock is still needed because a step reads it.
  LockedSettings locked(p);
  if (p.aeOverPolicy == policy) return S_FALSE;
  p.aeOverPolicy = policy;
  return S_OK;
}

template <class T>
HRESULT PL_SetAeThreshold(Pipeline<T>& p, std::uint32_t threshold) {
  LockedSettings locked(p);
  // Sets both thresholds and the one in force, which removes the difference between searching and
  // stable. A separate trigger must therefore be set after this call, or it is overwritten.
  if (locked->aeThreshold == threshold && locked->aeThldTrigger == threshold) return S_FALSE;
  locked->aeThreshold = threshold;
  locked->aeThldTrigger = threshold;
  p.aeCurThreshold = threshold;
  return S_OK;
}

template <class T>
HRESULT PL_SetAeThldTrigger(Pipeline<T>& p, std::uint32_t threshold) {
  // Takes effect in continuous mode when a frame is next found stable; until then aeCurThreshold
  // stays.
  return SetSetting(p, &PipelineSettings::aeThldTrigger, threshold);
}

template <class T>
HRESULT PL_SetExpoTimeDamp(Pipeline<T>& p, std::uint16_t damp) {
  // In thousandths of the old time to keep; 0 switches the damping off.
  return SetSetting(p, &PipelineSettings::expoTimeDamp, damp);
}

template <class T>
HRESULT PL_SetExpoGainDamp(Pipeline<T>& p, std::uint16_t damp) {
  return SetSetting(p, &PipelineSettings::expoGainDamp, damp);
}

template <class T>
HRESULT PL_SetLightFrquency(Pipeline<T>& p, std::uint8_t frequency) {
  // 0 stands for 60 Hz, 1 for 50 Hz, and other values for no grid. A time that is off the new grid
  // is corrected by the settling step of a later frame, which also restarts the search.
  return SetSetting(p, &PipelineSettings::lightFrequency, frequency);
}

// Answers S_OK even when a value was zero or rejected and the bound stayed; the logged values show
// what holds.
template <class T>
HRESULT PL_SetMaxAutoExpoTimeGain(Pipeline<T>& p, std::uint32_t time, std::uint16_t gain) {
  {
    LockedSettings locked(p);
    TakeMaxTime(p, time);
    TakeMaxGain(p, gain);
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %u, %hu", "PL_SetMaxAutoExpoTimeGain", p.aeTimeMax, p.aeGainMax);
  }
  return S_OK;
}

template <class T>
HRESULT PL_SetMinAutoExpoTimeGain(Pipeline<T>& p, std::uint32_t time, std::uint16_t gain) {
  {
    LockedSettings locked(p);
    TakeMinTime(p, time);
    TakeMinGain(p, gain);
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %u, %hu", "PL_SetMinAutoExpoTimeGain", p.aeTimeMin, p.aeGainMin);
  }
  return S_OK;
}

// The templates are defined in this source alone, so both sample types have to be instantiated
// here. A new public function needs its line in this list, or callers elsewhere fail to link.
#define VONDRA_AE_INSTANTIATE(T)                                                                              \
  template void PL_AutoExposure<T>(Pipeline<T>&, const T*, const Rect32*, const PipelineFrameInfo*);          \
  template void PL_SetAutoExpoRange<T>(Pipeline<T>&, std::uint32_t, std::uint32_t, std::uint16_t,             \
                                       std::uint16_t);                                                        \
  template HRESULT PL_SetExpoTime<T>(Pipeline<T>&, std::uint32_t);                                            \
  template std::uint32_t AntiFlickerExpoTime<T>(const Pipeline<T>&, std::uint8_t, const PipelineHooks&,      \
                                                 std::uint32_t);                                            \
  template HRESULT PL_SetAutoExpoEnable<T>(Pipeline<T>&, std::uint32_t);                                      \
  template HRESULT PL_SetAutoExpoTarget<T>(Pipeline<T>&, std::uint8_t);                                       \
  template HRESULT PL_SetExpoGain<T>(Pipeline<T>&, std::uint16_t);                                            \
  template HRESULT PL_SetAePolicy<T>(Pipeline<T>&, std::uint8_t);                                             \
  template HRESULT PL_SetOverPolicy<T>(Pipeline<T>&, std::uint32_t);                                          \
  template HRESULT PL_SetAeThreshold<T>(Pipeline<T>&, std::uint32_t);                                         \
  template HRESULT PL_SetAeThldTrigger<T>(Pipeline<T>&, std::uint32_t);                                       \
  template HRESULT PL_SetExpoTimeDamp<T>(Pipeline<T>&, std::uint16_t);                                        \
  template HRESULT PL_SetExpoGainDamp<T>(Pipeline<T>&, std::uint16_t);                                        \
  template HRESULT PL_SetLightFrquency<T>(Pipeline<T>&, std::uint8_t);                                        \
  template HRESULT PL_SetMaxAutoExpoTimeGain<T>(Pipeline<T>&, std::uint32_t, std::uint16_t);                  \
  template HRESULT PL_SetMinAutoExpoTimeGain<T>(Pipeline<T>&, std::uint32_t, std::uint16_t);

VONDRA_AE_INSTANTIATE(std::uint8_t)
VONDRA_AE_INSTANTIATE(std::uint16_t)
#undef VONDRA_AE_INSTANTIATE

}  // namespace vondra
