/*
 * Moves back buffers between a free, a ready and a still queue under one mutex. The pipeline takes
 * a free item with PopFree, fills it and files it with PushReady or PushStill; a pull removes it
 * with Take and hands it back with GiveBack. On return the item's kind decides: 'B' goes to the
 * free queue, while 'S' gives its block to the still pool. Reset and Free empty the queues when
 * streaming ends.
 */
#include "camera/back_buffers.h"

#include <cstdlib>

#include "base/frame_block.h"
#include "base/log.h"

namespace vondra {
// Adds to whatever free_ already holds, so a rebuild needs Free first; otherwise blocks of an
// earlier size stay in the queue.
void BackBufferPool::Build(std::int32_t count, std::uint32_t blockBytes, bool raw) {
  std::lock_guard<std::mutex> lock(lock_);
  blockBytes_ = blockBytes;
  for (std::int32_t i = 0; i < count; ++i) {
    BackBuffer item;
    item.kind = 'B';
    // An item without a block (outside raw mode) reads as "nothing ready" to a pull.
    if (!raw) item.image = AllocateFrameBlock(blockBytes);
    free_.push_back(item);
  }
  VONDRA_LOG_DEBUG("%s: free = %u, backend = %d, size = %u", "start", static_cast<unsigned>(free_.size()), count,
                   blockBytes);
}

void BackBufferPool::Free() {
  std::lock_guard<std::mutex> lock(lock_);
  VONDRA_LOG_DEBUG("%s: still front buffer, %u", "stop", static_cast<unsigned>(stillPool_.size()));
  for (std::uint8_t* block : stillPool_) std::free(block);
  stillPool_.clear();
  VONDRA_LOG_DEBUG("%s: free back buffer, %u", "stop", static_cast<unsigned>(free_.size()));
  for (BackBuffer& item : free_) std::free(item.image);
  free_.clear();
  VONDRA_LOG_DEBUG("%s: used back buffer, %u", "stop", static_cast<unsigned>(ready_.size()));
  for (BackBuffer& item : ready_) std::free(item.image);
  ready_.clear();
  VONDRA_LOG_DEBUG("%s: still back buffer, %u", "stop", static_cast<unsigned>(stills_.size()));
  // The image of an 'N' still is not freed here, and Reset and GiveBack leave it alone too.
  for (BackBuffer& item : stills_)
    if (item.kind != 'N') std::free(item.image);
  stills_.clear();
}

bool BackBufferPool::PopFree(BackBuffer& item, const std::function<bool()>& keepWaiting,
                             const std::function<void()>& onWait) {
  std::unique_lock<std::mutex> lock(lock_);
  // Both callbacks run with lock_ held and must not call into this pool, whose mutex is not
  // recursive. A free item ends the loop before keepWaiting is asked, so it is handed out even
  // when waiting is no longer wanted. The loop also absorbs spurious wakes.
  while (free_.empty() && keepWaiting()) {
    onWait();
    cv_.wait(lock);
  }
  if (free_.empty()) return false;
  // The most recently returned block is still warm in the cache.
  item = free_.front();
  free_.pop_front();
  return true;
}

void BackBufferPool::ReturnFree(const BackBuffer& item) {
  std::lock_guard<std::mutex> lock(lock_);
  free_.push_front(item);
}

// The caller holds lock_. Taking from the back of ready_ and pushing to the front of free_ keeps
// the order: ready A, B, C leaves A first in free_. The front pointer is cleared after its release
// so that a reused item cannot release it again.
std::uint32_t BackBufferPool::DropReadyLocked(FrontBufferImpl& front) {
  std::uint32_t dropped = 0;
  while (!ready_.empty()) {
    BackBuffer item = ready_.back();
    ready_.pop_back();
    if (item.front) front.Release(item.front);
    item.front = nullptr;
    free_.push_front(item);
    ++dropped;
  }
  return dropped;
}

std::uint32_t BackBufferPool::PushReady(const BackBuffer& item, bool replaceOlder, FrontBufferImpl& front) {
  std::uint32_t replaced = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (replaceOlder) replaced = DropReadyLocked(front);
    ready_.push_back(item);
  }
  // WakeAll takes lock_ itself, so it must run after the scope above has ended. With nothing
  // replaced, no free item was added and no waiter needs waking.
  if (replaced) WakeAll();
  return replaced;
}

void BackBufferPool::PushStill(const BackBuffer& item) {
  std::lock_guard<std::mutex> lock(lock_);
  stills_.push_back(item);
}

std::uint32_t BackBufferPool::DropReady(FrontBufferImpl& front) {
  std::uint32_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    dropped = DropReadyLocked(front);
  }
  cv_.notify_all();
  return dropped;
}

std::uint32_t BackBufferPool::Reset(FrontBufferImpl& front) {
  std::uint32_t unpulled = 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    VONDRA_LOG_DEBUG("%s", "reset_backbuffer");
    unpulled = DropReadyLocked(front);
    // Stills are cleared as well but do not count in the result, which covers ready images only.
    for (BackBuffer& item : stills_) {
      if (item.front) front.Release(item.front);
      item.front = nullptr;
      if (item.kind == 'S') {
        std::free(item.image);
      } else if (item.kind == 'B') {
        free_.push_front(item);
      }
    }
    stills_.clear();
    VONDRA_LOG_DEBUG("%s: backend = %d, %u", "reset_backbuffer", front.backQueueLength,
                     static_cast<unsigned>(free_.size()));
  }
  cv_.notify_all();
  return unpulled;
}

bool BackBufferPool::Peek(bool still, VondraFrameInfo* info) {
  std::lock_guard<std::mutex> lock(lock_);
  const RingQueue<BackBuffer>& queue = still ? stills_ : ready_;
  if (queue.empty()) return false;
  // A null info turns the call into a plain test for a waiting item.
  if (info) *info = queue.front().info;
  return true;
}

bool BackBufferPool::Take(bool still, BackBuffer& item) {
  std::lock_guard<std::mutex> lock(lock_);
  RingQueue<BackBuffer>& queue = still ? stills_ : ready_;
  if (queue.empty()) return false;
  // From here the item is in no queue, so Free and Reset cannot reach its block until GiveBack
  // returns it.
  item = queue.front();
  queue.pop_front();
  return true;
}

void BackBufferPool::GiveBack(const BackBuffer& item) {
  std::lock_guard<std::mutex> lock(lock_);
  if (item.kind == 'B') {
    free_.push_front(item);
  } else if (item.kind == 'S') {
    stillPool_.push_back(item.image);
  }
  cv_.notify_all();
}

std::uint8_t* BackBufferPool::TakeStillBlock() {
  std::lock_guard<std::mutex> lock(lock_);
  if (stillPool_.empty()) return nullptr;
  std::uint8_t* block = stillPool_.back();
  stillPool_.pop_back();
  return block;
}

void BackBufferPool::ReturnStillBlock(std::uint8_t* block) {
  std::lock_guard<std::mutex> lock(lock_);
  stillPool_.push_back(block);
}

std::size_t BackBufferPool::ReadyCount() {
  std::lock_guard<std::mutex> lock(lock_);
  return ready_.size();
}

std::size_t BackBufferPool::FreeCount() {
  std::lock_guard<std::mutex> lock(lock_);
  return free_.size();
}

void BackBufferPool::WakeAll() {
  // Under the lock, so a waiter between its check and its wait cannot miss the wake.
  std::lock_guard<std::mutex> lock(lock_);
  cv_.notify_all();
}

}  // namespace vondra
