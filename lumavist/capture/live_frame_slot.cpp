/*
 * Hands out counted leases on the active frame, keyed by generation, and makes a change of frame
 * block until the older counts have gone.
 */
#include "capture/live_frame_slot.h"

namespace lumavist::capture {

LiveFrameSlot::Lease::~Lease() {
  if (slot_ && frame_) slot_->Release(generation_);
}

LiveFrameSlot::Lease LiveFrameSlot::Acquire() {
  std::lock_guard lock(mutex_);
  if (!frame_) return {};
  ++leases_[generation_];
  return Lease(this, frame_, generation_);
}

void LiveFrameSlot::Release(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  const auto it = leases_.find(generation);
  if (it == leases_.end()) return;
  if (--it->second == 0) {
    leases_.erase(it);
    idle_.notify_all();
  }
}

void LiveFrameSlot::Set(LiveFrameWork* frame) {
  std::unique_lock lock(mutex_);
  if (frame == frame_) return;
  frame_ = frame;
  const std::uint64_t previous = generation_++;
  // The wait gives up the lock, so Release() can run; the map is ordered, so its first key is the
  // oldest lease.
  idle_.wait(lock, [&] { return leases_.empty() || leases_.begin()->first > previous; });
}

LiveFrameWork* LiveFrameSlot::Get() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

}  // namespace lumavist::capture
