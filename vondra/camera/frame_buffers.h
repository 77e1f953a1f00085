// The front buffers of a started camera: raw frames on their way from the grab side to
// the pipeline thread (or, in raw mode, to a pull), in a free list and a ready list,
// with the frame statistics and the software frame-rate limiter. The back-buffer
// queues of finished images live in the camera object (BackBuffer below).
//
// Every buffer is always in exactly one place: the free list, the ready list, a camera
// thread, or a back-buffer item waiting for a pull. No allocation happens per frame:
// the blocks are made by Init (every start) and freed by Fini (every stop).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "device/front_buffer.h"
#include "pipeline/frame_rate_limiter.h"
#include "platform/event.h"
#include "vondra/vondra.h"

namespace vondra {

class DeviceOps;
struct CameraModel;

inline constexpr std::int32_t kMaxFrontBuffers = 1024;
inline constexpr std::int32_t kMinQueueLength = 2;

// Bytes of one front buffer. GigE, PCIe and GenTL models: the preview resolution over
// the hardware bin factors, plus 8,192 pixels, in the format's bytes per pixel. USB
// models: the model's frame-buffer size, recomputed for the current resolution when it
// is the default for the first one.
std::uint32_t FrontBufferBytes(const CameraModel& model, std::uint32_t resolution, std::uint8_t pixelFormat,
                               std::uint8_t binH, std::uint8_t binV);
// Buffers to make: the front queue length, the device's stream hint and, in raw mode,
// the back queue length (raw frames wait in front buffers for their pull); at most 1,024.
std::int32_t FrontBufferCount(std::int32_t frontQueueLength, std::uint32_t streamHint, std::int32_t backQueueLength,
                              bool rawMode);

// One finished image (or, in raw mode, the front buffer that holds the raw frame) on its
// way to a pull. Copied by value into and out of the queues.
struct BackBuffer {
  std::uint8_t* image = nullptr;
  FrontBuffer* front = nullptr;
  VondraFrameInfo info{};
  std::uint8_t rawFormat = 0;
  char kind = 'B';  // 'B' back pool, 'S' still pool, 'N' raw still of the stream (owns nothing)
  bool raw = false;
};

class FrontBufferImpl {
 public:
  FrontBufferImpl();
  ~FrontBufferImpl();
  FrontBufferImpl(const FrontBufferImpl&) = delete;
  FrontBufferImpl& operator=(const FrontBufferImpl&) = delete;

  // Makes `count` buffers of `blockSize` bytes (256-byte aligned) and puts them on the
  // free list. An allocation that fails ends the loop: the buffers made so far are the
  // count. Only while no camera thread exists.
  std::int32_t Init(std::uint32_t blockSize, std::int32_t count, std::uint8_t binByte);
  // Frees every block, empties both lists. The frames still ready are returned (the
  // caller counts them as flushed). Only while no camera thread exists.
  std::uint32_t Fini();

  // The oldest ready frame, or null.
  FrontBuffer* TakeReady();
  // The newest ready frame after the older ones went to the free list (their number in
  // `dropped`); null when none is ready.
  FrontBuffer* TakeNewest(std::uint32_t* dropped);
  // Records a grabbed frame in the statistics and appends it to the ready list, after
  // moving the older ready frames to the free list when `dropOlder`. The number dropped.
  std::uint32_t QueueReady(FrontBuffer* frame, bool dropOlder);
  // Back to the free list: the head when the front queue is longer than 4 (the most
  // recently used buffer is reused first), else the tail.
  void Release(FrontBuffer* frame);
  // Back to the head of the free list.
  void Return(FrontBuffer* frame);
  // A frame the pipeline could not finish goes back to the head of the ready list.
  void Requeue(FrontBuffer* frame);
  // With a frame: that very buffer out of the free list (null when it is not there).
  // With null: the first free buffer, prepared for reuse. Clears the take-overflow flag.
  FrontBuffer* TakeFree(FrontBuffer* frame, std::uint8_t binByte);
  // Every ready frame back to the free list; their number.
  std::uint32_t ReleaseReady();
  std::uint32_t ReadyCount() const;
  std::uint32_t FreeCount() const;

  // Prepares each buffer and hands them to the device that cycles buffers itself.
  void Recycle(FrontBuffer* const* frames, std::uint32_t count, std::uint8_t binByte);

  FrameRateLimiter& Limiter() { return limiter_; }
  FrontBuffer* Records() { return records_.data(); }
  std::int32_t Count() const { return count_; }
  std::uint32_t BlockSize() const { return blockSize_; }

  // The device keeps its own queue and takes buffers back directly (set at start, while a
  // network device may already be delivering frames).
  std::atomic<DeviceOps*> cyclingDevice{nullptr};
  bool takeOverflowReported = false;
  bool backOverflowReported = false;
  std::int32_t frontQueueLength = 4;
  std::int32_t backQueueLength = 3;
  platform::Event freeEvent{platform::Event::Kind::Auto, true};
  platform::Event readyEvent{platform::Event::Kind::Auto, false};

 private:
  // A sentinel-headed doubly linked list.
  struct List {
    FrontBuffer head;
    std::uint32_t size = 0;
    List() { head.next = head.prev = &head; }
    bool Empty() const { return head.next == &head; }
    void PushFront(FrontBuffer* f);
    void PushBack(FrontBuffer* f);
    void Remove(FrontBuffer* f);
    FrontBuffer* PopFront();
    FrontBuffer* PopBack();
  };
  void ReturnLocked(FrontBuffer* frame, bool head);
  void CycleOne(FrontBuffer* frame);

  FrameRateLimiter limiter_;
  mutable std::mutex listLock_;
  List ready_;
  List free_;
  std::vector<FrontBuffer> records_;
  std::int32_t count_ = 0;
  std::uint32_t blockSize_ = 0;
  std::uint8_t binByte_ = 1;
};

}  // namespace vondra
