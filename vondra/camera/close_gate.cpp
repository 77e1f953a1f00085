/*
 * Counts admitted calls under the same mutex that Shut takes, so a pass is either counted before
 * the gate shuts or refused, and Drain waits for those counted.
 */
#include "camera/close_gate.h"

namespace vondra {

CloseGate::Pass::Pass(CloseGate& gate) : gate_(&gate) {
  std::lock_guard<std::mutex> lock(gate.mutex_);
  if (gate.shut_.IsSet())
    gate_ = nullptr;
  else
    ++gate.inside_;
}

CloseGate::Pass::~Pass() {
  if (!gate_) return;
  std::lock_guard<std::mutex> lock(gate_->mutex_);
  if (--gate_->inside_ == 0) gate_->left_.notify_all();
}

void CloseGate::Shut() {
  std::lock_guard<std::mutex> lock(mutex_);
  shut_.Set();
}

// Call Shut first, or new passes can keep the count above zero.
void CloseGate::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  left_.wait(lock, [this] { return inside_ == 0; });
}

}  // namespace vondra
