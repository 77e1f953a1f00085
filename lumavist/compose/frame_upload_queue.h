// The hand-over of fused pictures from the fusion thread to the drawing thread. Four
// frame-sized entries, made once, cycle through four queues:
//   free (writable) -> filled (written) -> ready (handed to the drawing side; the newest is
//   drawn) -> retiring (replaced by a newer one; waits until its last draw has ended) -> free.
// The writer never allocates and never waits for the drawing: when no entry is free it
// rewrites the oldest one not yet handed over, so the newest picture always gets through.
// The drawing side keeps, per entry, a surface of its own (a bitmap) made from the entry's
// pixels when the entry is handed over; the queue only holds it, so it needs no window.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumavist::compose {

// What the drawing side makes of an entry's pixels (a bitmap); dropped by ResetAll.
class FrameSurface {
 public:
  virtual ~FrameSurface() = default;
};

struct FrameUploadEntry {
  std::vector<std::uint8_t> staging;  // top-down 32-bit rows, packed
  std::unique_ptr<FrameSurface> bitmap;
  bool drawEnded = false;             // the last draw of it has finished
  std::uint32_t useCount = 0;         // draws since it was handed over; 0: never drawn
  std::uint8_t* mapped = nullptr;     // the staging pixels while the entry may be written
  std::uint32_t rowPitch = 0;
};

// A first-in first-out list of entry numbers that never allocates.
class EntryRing {
 public:
  static constexpr std::size_t kCapacity = 4;
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }
  int Front() const { return slots_[head_]; }
  int Back() const { return slots_[(head_ + count_ - 1) % kCapacity]; }
  int At(std::size_t i) const { return slots_[(head_ + i) % kCapacity]; }
  void PushBack(int entry);
  int PopFront();
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<int, kCapacity> slots_{};
  std::size_t head_ = 0, count_ = 0;
};

// Counts a test and the diagnostic line read.
struct FrameUploadCounts {
  std::uint32_t uploads = 0;   // frames written
  std::uint32_t replaced = 0;  // of them, written over an older frame not yet handed over
  std::uint32_t skipped = 0;   // frames not written: every entry was with the drawing side
  std::uint64_t totalMilliseconds = 0;
};

// The diagnostic line the upload writes at level 2, or at level 1 every hundredth upload:
// "upload: <mean milliseconds>, total = <uploads>".
std::optional<std::string> UploadLogLine(int diagnosticLevel, std::uint64_t totalMilliseconds, std::uint32_t uploads);

class FrameUploadQueue {
 public:
  static constexpr int kEntries = static_cast<int>(EntryRing::kCapacity);
  using LinePrinter = std::function<void(const std::string&)>;

  FrameUploadQueue() = default;
  FrameUploadQueue(const FrameUploadQueue&) = delete;
  FrameUploadQueue& operator=(const FrameUploadQueue&) = delete;

  // Four entries of width x height, all free. False (and nothing made) for a size of 0 or
  // one that does not fit in memory.
  bool Create(std::int32_t width, std::int32_t height);
  bool Created() const { return width_ > 0; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  // Any thread: a picture of width x height 32-bit pixels, rows bottom-up and packed,
  // written top-down into an entry. False when it was not taken (nothing made, or every
  // entry is with the drawing side).
  bool Upload(const std::uint8_t* bottomUpPixels);

  // The drawing thread, before it draws: retired entries whose draws ended become free;
  // written entries go to the drawing side (`handOver` makes or refreshes the entry's
  // surface from its pixels); all but the newest handed-over entry retire.
  using HandOver = std::function<void(FrameUploadEntry&)>;
  void Pump(const HandOver& handOver);
  // The drawing thread: the newest handed-over entry, or null.
  FrameUploadEntry* Newest();
  // The drawing thread, after it drew `entry`.
  void EndDraw(FrameUploadEntry& entry);

  // Drops every entry's surface (the drawing target was made again); pixels and queues stay.
  void ResetAll();
  // Frees everything; the queue is as before Create.
  void Release();

  FrameUploadCounts Counts() const;
  // Where the timing line goes and at which diagnostic level (read at each upload).
  void SetDiagnostics(std::function<int()> level, LinePrinter print);

  // For tests: the entry numbers in each queue, front first.
  struct Snapshot {
    std::vector<int> free, filled, ready, retiring;
  };
  Snapshot Queues() const;
  const FrameUploadEntry& Entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }

 private:
  static void Map(FrameUploadEntry& e, std::int32_t width);

  std::int32_t width_ = 0, height_ = 0;
  mutable std::mutex mutex_;
  std::array<FrameUploadEntry, kEntries> entries_;
  EntryRing free_, filled_;      // guarded by mutex_
  EntryRing ready_, retiring_;   // the drawing thread only
  FrameUploadCounts counts_;     // guarded by mutex_
  std::function<int()> level_;
  LinePrinter print_;
};

}  // namespace lumavist::compose
