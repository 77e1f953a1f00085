/*
 * Keeps a short ring of time-stamped counter samples and passes a frame while the rate measured
 * since the sample that begins the window stays below the limit. A sample is stored only when the
 * newest is at least 100 ms old, so a full ring of eleven spans ten such gaps, the whole
 * one-second window. Accept runs the full sequence under the lock; the unlocked parts rely on the
 * caller for that.
 */
#include "pipeline/frame_rate_limiter.h"

#include "platform/clock.h"

namespace vondra {

std::uint32_t FrameRateLimiter::NowMs() const {
  return (clock_ != nullptr ? *clock_ : platform::CurrentClock()).TickCount();
}

void FrameRateLimiter::SetRate(std::uint32_t rate) {
  std::lock_guard<std::mutex> guard(lock_);
  rate_ = rate;
}

std::uint32_t FrameRateLimiter::Rate() const {
  std::lock_guard<std::mutex> guard(lock_);
  return rate_;
}

void FrameRateLimiter::SetBypass(bool bypass) {
  std::lock_guard<std::mutex> guard(lock_);
  bypass_ = bypass ? 1 : 0;
}

void FrameRateLimiter::Reset() {
  // The counters are cleared under the lock too: another thread may be in Accept.
  std::lock_guard<std::mutex> guard(lock_);
  startMs_ = 0;
  offered_ = 0;
  passed_ = 0;
  head_ = 0;
  count_ = 0;
}

bool FrameRateLimiter::Accept() {
  const std::uint32_t now = NowMs();
  std::lock_guard<std::mutex> guard(lock_);
  RecordOffered(now);
  const bool pass = bypass_ != 0 || rate_ == 0 || count_ == 0 || WithinRate(now);
  // RecordOffered has just left a sample younger than kMergeMs, so here Record only raises
  // passed_. That sample keeps the count from before this frame, so the frame counts in a window
  // it begins.
  if (pass) Record(now);
  return pass;
}

bool FrameRateLimiter::Check(bool exempt, std::uint32_t nowMs) const {
  if (exempt || bypass_ != 0 || rate_ == 0 || count_ == 0) return true;
  return WithinRate(nowMs);
}

bool FrameRateLimiter::WithinRate(std::uint32_t nowMs) const {
  const Sample window = FindWindowStart(nowMs);
  // Differences wrap modulo 2^32; the products are formed in 64 bits so that a long
  // gap or a high rate cannot wrap them into a false refusal.
  const std::uint32_t passedSince = passed_ - window.passed;
  const std::uint32_t elapsed = nowMs - window.time;
  // With a rate of 10 and a window sample 1000 ms old, 9 passed frames give 9000 < 10000 and pass;
  // 10 give equality and are refused.
  return std::uint64_t{passedSince} * 1000u < std::uint64_t{rate_} * elapsed;
}

void FrameRateLimiter::RecordOffered(std::uint32_t nowMs) {
  // Zero doubles as "not started", which is why Reset clears it.
  if (startMs_ == 0) startMs_ = nowMs;
  ++offered_;
  if (count_ != 0 && nowMs - Newest().time < kMergeMs) return;
  Append(nowMs);
}

void FrameRateLimiter::Record(std::uint32_t nowMs) {
  ++passed_;
  if (count_ != 0 && nowMs - Newest().time < kMergeMs) return;
  Append(nowMs);
}

void FrameRateLimiter::Append(std::uint32_t nowMs) {
  const Sample sample{nowMs, offered_, passed_};
  if (count_ < kCapacity) {
    ring_[(head_ + count_) % kCapacity] = sample;
    ++count_;
  } else {
    ring_[head_] = sample;  // the oldest makes room
    head_ = (head_ + 1) % kCapacity;
  }
}

FrameRateLimiter::Sample FrameRateLimiter::FindWindowStart(std::uint32_t nowMs) const {
  for (std::size_t i = count_; i-- > 1;) {
    const Sample sample = SampleAt(i);
    if (nowMs - sample.time >= kWindowMs) return sample;
  }
  return SampleAt(0);
}

}  // namespace vondra
