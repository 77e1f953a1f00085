/*
 * Keeps the deque and its atomic flag in step: each change is made under the lock and updates the
 * flag, so Next can turn away an empty queue without locking.
 */
#include "camera/snap_queue.h"

namespace vondra {

void SnapQueue::Push(const SnapRequest& request) {
  std::lock_guard<std::mutex> lock(lock_);
  queue_.push_back(request);
  pending_ = true;
}

std::optional<SnapRequest> SnapQueue::Next() {
  // A request pushed just after this read is found by the next call.
  if (!pending_) return std::nullopt;
  std::lock_guard<std::mutex> lock(lock_);
  if (queue_.empty()) {
    pending_ = false;
    return std::nullopt;
  }
  const SnapRequest request = queue_.front();
  queue_.pop_front();
  pending_ = !queue_.empty();
  return request;
}

void SnapQueue::PushFront(const SnapRequest& request) {
  std::lock_guard<std::mutex> lock(lock_);
  queue_.push_front(request);
  pending_ = true;
}

void SnapQueue::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  queue_.clear();
  pending_ = false;
}

}  // namespace vondra
