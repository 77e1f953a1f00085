/*
 * Passes pictures between threads by moving entry numbers through four rings while the pixel
 * buffers stay where they are. Upload takes an entry under the mutex, copies into it unlocked and
 * queues it as filled; Pump, on the drawing thread, recycles retired entries, hands filled ones
 * over and keeps the newest for Newest. After drawing, EndDraw must be called, since a drawn entry
 * cannot become free without it. Create has to succeed before Upload accepts anything.
 */
#include "compose/frame_upload_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <new>

namespace lumavist::compose {

// The slot index wraps: with head_ 3 and count_ 2 the entry goes to slot (3 + 2) % 4 = 1.
void EntryRing::PushBack(int entry) {
  if (count_ == kCapacity) return;  // there are never more entries than slots
  slots_[(head_ + count_) % kCapacity] = entry;
  ++count_;
}

// The ring must not be empty: count_ is unsigned and would wrap below zero. The callers here test
// the size first.
int EntryRing::PopFront() {
  const int entry = slots_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return entry;
}

// The zero test protects the division. At level 1, 250 ms over 100 uploads gives "upload: 2.5,
// total = 100", while upload 101 gives nothing.
std::optional<std::string> UploadLogLine(int diagnosticLevel, std::uint64_t totalMilliseconds, std::uint32_t uploads) {
  if (uploads == 0) return std::nullopt;
  if (diagnosticLevel < 1 || (diagnosticLevel == 1 && uploads % 100 != 0)) return std::nullopt;
  char text[96];
  std::snprintf(text, sizeof text, "%s: %.1f, total = %u\n", "upload",
                static_cast<double>(totalMilliseconds) / uploads, uploads);
  return std::string(text);
}

void FrameUploadQueue::Map(FrameUploadEntry& e, std::int32_t width) {
  e.mapped = e.staging.data();
  e.rowPitch = static_cast<std::uint32_t>(width) * 4;
}

bool FrameUploadQueue::Create(std::int32_t width, std::int32_t height) {
  // Release takes the mutex itself, so it has to run before this function locks it. It also sets
  // the width to 0, which leaves the queue not created if a later step fails.
  Release();
  if (width < 1 || height < 1) return false;
  const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  // Keeps the total of all entries, not just one, within size_t.
  if (bytes > std::numeric_limits<std::size_t>::max() / kEntries) return false;
  try {
    for (FrameUploadEntry& e : entries_) e.staging.assign(static_cast<std::size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (FrameUploadEntry& e : entries_) std::vector<std::uint8_t>().swap(e.staging);
    return false;
  }
  std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
  for (int i = 0; i < kEntries; ++i) {
    Map(entries_[static_cast<std::size_t>(i)], width);
    free_.PushBack(i);
  }
  return true;
}

bool FrameUploadQueue::Upload(const std::uint8_t* bottomUpPixels) {
  const auto started = std::chrono::steady_clock::now();
  int index = -1;
  bool replacing = false;
  {
    std::lock_guard lock(mutex_);
    if (width_ < 1 || !bottomUpPixels) return false;
    if (!free_.Empty()) {
      index = free_.PopFront();
    } else if (!filled_.Empty()) {
      // The drawing side has not taken the oldest written picture yet: it is overwritten.
      index = filled_.PopFront();
      // The earlier Upload unmapped this entry when it finished, so it must be mapped again.
      // Entries from free_ were mapped by Create or Pump.
      Map(entries_[static_cast<std::size_t>(index)], width_);
      replacing = true;
    } else {
      ++counts_.skipped;
      return false;
    }
  }
  // Only this thread holds the entry until it is appended to the filled queue.
  FrameUploadEntry& e = entries_[static_cast<std::size_t>(index)];
  // Row 0 of the entry is the last source row: at height 3, i = 0 copies source row 2.
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
  for (std::int32_t i = 0; i < height_; ++i)
    std::copy_n(bottomUpPixels + static_cast<std::size_t>(height_ - 1 - i) * rowBytes, rowBytes,
                e.mapped + static_cast<std::size_t>(i) * e.rowPitch);
  e.mapped = nullptr;
  e.rowPitch = 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::optional<std::string> line;
  {
    std::lock_guard lock(mutex_);
    counts_.totalMilliseconds += static_cast<std::uint64_t>(elapsed.count());
    ++counts_.uploads;
    if (replacing) ++counts_.replaced;
    filled_.PushBack(index);
    // The line is built under the lock from matching counts but printed after it, so a slow
    // printer does not hold up Pump.
    if (level_ && print_) line = UploadLogLine(level_(), counts_.totalMilliseconds, counts_.uploads);
  }
  if (line) print_(*line);
  return true;
}

void FrameUploadQueue::Pump(const HandOver& handOver) {
  // Retired entries come back in order; one still being drawn holds back those behind it.
  while (!retiring_.Empty()) {
    FrameUploadEntry& e = entries_[static_cast<std::size_t>(retiring_.Front())];
    // An entry retired without being drawn has useCount 0 and needs no EndDraw to become free.
    if (e.useCount != 0 && !e.drawEnded) break;
    e.useCount = 0;
    e.drawEnded = false;
    std::lock_guard lock(mutex_);
    Map(e, width_);
    free_.PushBack(retiring_.PopFront());
  }
  std::unique_lock lock(mutex_);
  while (!filled_.Empty()) {
    const int index = filled_.PopFront();
    // handOver may take long, so it runs unlocked and Upload can go on meanwhile; the popped entry
    // is in no shared queue then.
    lock.unlock();
    FrameUploadEntry& e = entries_[static_cast<std::size_t>(index)];
    e.useCount = 0;
    e.drawEnded = false;
    if (handOver) handOver(e);
    ready_.PushBack(index);
    lock.lock();
  }
  // The remaining step touches just the drawing thread's rings. If ready_ holds 2, 0, 3, entries 2
  // and 0 retire and 3 stays; they can become free in the next Pump at the earliest.
  lock.unlock();
  while (ready_.Size() >= 2) retiring_.PushBack(ready_.PopFront());
}

FrameUploadEntry* FrameUploadQueue::Newest() {
  return ready_.Empty() ? nullptr : &entries_[static_cast<std::size_t>(ready_.Back())];
}

void FrameUploadQueue::EndDraw(FrameUploadEntry& entry) {
  ++entry.useCount;
  entry.drawEnded = true;
}

// Pump hands over newly written entries only, so the entry Newest returns has a null bitmap after
// this until the drawing side makes one.
void FrameUploadQueue::ResetAll() {
  std::lock_guard lock(mutex_);
  for (FrameUploadEntry& e : entries_) e.bitmap.reset();
}

// counts_ and the diagnostics settings are kept, so the totals run on across another Create.
void FrameUploadQueue::Release() {
  std::lock_guard lock(mutex_);
  for (FrameUploadEntry& e : entries_) e = FrameUploadEntry{};
  free_.Clear();
  filled_.Clear();
  ready_.Clear();
  retiring_.Clear();
  width_ = height_ = 0;
}

FrameUploadCounts FrameUploadQueue::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void FrameUploadQueue::SetDiagnostics(std::function<int()> level, LinePrinter print) {
  std::lock_guard lock(mutex_);
  level_ = std::move(level);
  print_ = std::move(print);
}

FrameUploadQueue::Snapshot FrameUploadQueue::Queues() const {
  const auto list = [](const EntryRing& ring) {
    std::vector<int> out;
    for (std::size_t i = 0; i < ring.Size(); ++i) out.push_back(ring.At(i));
    return out;
  };
  std::lock_guard lock(mutex_);
  return {list(free_), list(filled_), list(ready_), list(retiring_)};
}

}  // namespace lumavist::compose
