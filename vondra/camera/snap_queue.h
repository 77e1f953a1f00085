// The snap requests of one camera waiting for the pipeline thread. Callers push; the
// pipeline thread takes the next one, or puts back what is left of one it could not
// finish.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

#include "camera/delivery.h"

namespace vondra {

class SnapQueue {
 public:
  void Push(const SnapRequest& request);
  // The oldest request, when one waits (cheap when none does).
  std::optional<SnapRequest> Next();
  // Puts an unfinished request back at the head.
  void PushFront(const SnapRequest& request);
  void Clear();
  // True while a request waits to be taken.
  bool Pending() const { return pending_; }

 private:
  std::mutex lock_;
  std::deque<SnapRequest> queue_;
  std::atomic<bool> pending_{false};
};

}  // namespace vondra
