// Background writing of captures: the memory gate that drops captures when memory runs
// short, and the AVI writer, one thread that feeds the capture engine's open AVI file
// from the AVI queue. The save queue's workers are started by saving's QueueSaveJob.
//
// Both queues live in CaptureState; they stop (running flag cleared, queued entries
// dropped, the entry under way finished, the threads joined) at program exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "capture/capture.h"

namespace lumavist::capture {

// Below this much free physical memory a queue takes a capture only while it holds at
// most kGateQueueAllowance entries.
inline constexpr std::uint64_t kCaptureMemoryFloor = 1ull << 30;
inline constexpr std::size_t kGateQueueAllowance = 3;

// Free physical memory in bytes (MemAvailable of /proc/meminfo); 0 when unreadable.
std::uint64_t SystemFreeMemory();
// Injected where the gate is asked, so tests choose the memory.
using FreeMemoryProbe = std::function<std::uint64_t()>;

// The gate: free >= 1 GiB, or at most three entries already queued.
constexpr bool CanQueueCapture(std::uint64_t freeBytes, std::size_t queued) {
  return freeBytes >= kCaptureMemoryFloor || queued <= kGateQueueAllowance;
}
template <typename Job>
bool CanQueueCapture(const JobQueue<Job>& queue, const FreeMemoryProbe& freeMemory) {
  const std::uint64_t free = freeMemory ? freeMemory() : SystemFreeMemory();
  return free >= kCaptureMemoryFloor || queue.Count() <= kGateQueueAllowance;
}

// One picture for the AVI file: a malloc'd block (a packed image's: 40-byte header, then
// bottom-up rows of 24 bits padded to 4 bytes) that the block owns.
class AviPicture final : public AviFrameBlock {
 public:
  // `block` from malloc (PackedDib::Release); `pixelOffset` bytes before the rows.
  AviPicture(void* block, std::size_t pixelOffset) : block_(block), offset_(pixelOffset) {}
  ~AviPicture() override { std::free(block_); }
  AviPicture(const AviPicture&) = delete;
  AviPicture& operator=(const AviPicture&) = delete;
  const void* Pixels() const override { return static_cast<const std::uint8_t*>(block_) + offset_; }

 private:
  void* block_;
  std::size_t offset_;
};

// Posted to the main frame when the writer closed the AVI file (wParam 0), or with
// kAviWriteFailed when the engine first refused a picture of the open file.
inline constexpr std::uint32_t kMsgAviClosed = 2139;
inline constexpr std::uintptr_t kAviWriteFailed = 1;

// What the writer calls of the engine (ravek_avi_write and ravek_avi_close in the
// program; a fake in tests).
struct AviFileCalls {
  std::function<bool(void* avi, const void* pixels)> write;  // false: the frame was not written
  std::function<void(void* avi)> close;
};
// ravek_avi_write and ravek_avi_close.
AviFileCalls EngineAviCalls();
// ravek_avi_open: the engine's AVI file (MJPG `quality` or -1, one grey plane with `grey`),
// null when it cannot be made.
void* EngineAviOpen(const std::filesystem::path& path, std::int32_t width, std::int32_t height, std::int32_t quality,
                    std::int32_t frameRate, bool grey);

// The AVI writer. The time-lapse start opens the engine's AVI file and hands its handle
// here; pictures queued after that are written in order; the end marker (a null block)
// closes the file, clears the handle and calls `closed` (which posts message 2139 to the
// main frame). Without an open handle pictures are dropped and the end marker ignored.
class AviWriter {
 public:
  AviWriter(AviQueue& queue, AviFileCalls calls, std::function<void()> closed = {});
  // Stops the queue (the picture under way is finished, the rest dropped) and joins.
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // What runs on the writer's thread once it closed the file (the main frame sets it).
  void SetClosedNotice(std::function<void()> closed);
  // What runs on the writer's thread when the engine first refuses a picture of the open
  // file (a full disk): the run should stop rather than grab pictures that are lost.
  void SetFailedNotice(std::function<void()> failed);
  // The engine's open AVI file for the next run; null forgets it without closing.
  void SetHandle(void* avi);
  // True while a file is open (a new run must wait for it to close).
  bool HasHandle() const;
  // Queues a picture (taking it) or, with null, the end marker, and starts the writer
  // thread the first time. False once the queue is stopped (the picture is dropped).
  bool Queue(std::unique_ptr<AviFrameBlock> picture);
  // Pictures the engine refused to write since the handle was set.
  std::uint64_t FailedWrites() const;

 private:
  void Run();

  AviQueue& queue_;
  AviFileCalls calls_;
  std::function<void()> closed_;
  std::function<void()> failedNotice_;
  mutable std::mutex mutex_;
  void* avi_ = nullptr;
  std::uint64_t failed_ = 0;
};

}  // namespace lumavist::capture
