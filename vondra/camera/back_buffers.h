// The back buffers of pull mode: finished images (or raw frames held in their front
// buffers) waiting for a pull, in a free queue, a ready queue and a still queue, with
// the pool of still blocks. One lock guards all queues; the pipeline thread waits on it
// for a free item.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/ring_queue.h"
#include "camera/frame_buffers.h"

namespace vondra {

class BackBufferPool {
 public:
  BackBufferPool() = default;
  ~BackBufferPool() { Free(); }
  BackBufferPool(const BackBufferPool&) = delete;
  BackBufferPool& operator=(const BackBufferPool&) = delete;

  // Makes `count` free items, each with an image block of `blockBytes` unless `raw`
  // (raw items hold the front buffer of their frame instead).
  void Build(std::int32_t count, std::uint32_t blockBytes, bool raw);
  // Frees every block of every queue and of the still pool.
  void Free();
  std::uint32_t BlockBytes() const { return blockBytes_; }

  // Pipeline thread: a free item; waits while none is free and `keepWaiting` holds,
  // calling `onWait` before each wait. False when it stopped waiting without one.
  bool PopFree(BackBuffer& item, const std::function<bool()>& keepWaiting, const std::function<void()>& onWait);
  // An item the pipeline could not fill goes back to the head of the free queue.
  void ReturnFree(const BackBuffer& item);
  // A finished image; with `replaceOlder` the images not yet pulled go back to the free
  // queue first (their front buffers to `front`). The number replaced.
  std::uint32_t PushReady(const BackBuffer& item, bool replaceOlder, FrontBufferImpl& front);
  void PushStill(const BackBuffer& item);
  // Every ready image back to the free queue; the number dropped.
  std::uint32_t DropReady(FrontBufferImpl& front);
  // At stop: ready and still items back to the free queue (or freed); the number of
  // images never pulled.
  std::uint32_t Reset(FrontBufferImpl& front);

  // Pulls: the info of the oldest item of a queue without taking it; false when empty.
  bool Peek(bool still, VondraFrameInfo* info);
  // Takes the oldest item of a queue; false when empty.
  bool Take(bool still, BackBuffer& item);
  // A pulled item back to where it came from.
  void GiveBack(const BackBuffer& item);
  // A block from the still pool, or null when the pool is empty.
  std::uint8_t* TakeStillBlock();
  void ReturnStillBlock(std::uint8_t* block);

  std::size_t ReadyCount();
  std::size_t FreeCount();
  // Wakes a pipeline thread waiting for a free item (it re-checks its condition).
  void WakeAll();

 private:
  std::uint32_t DropReadyLocked(FrontBufferImpl& front);

  std::mutex lock_;
  std::condition_variable cv_;
  RingQueue<BackBuffer> free_, ready_, stills_;
  std::vector<std::uint8_t*> stillPool_;
  std::uint32_t blockBytes_ = 0;
};

}  // namespace vondra
