/*
 * Sizes, allocates and circulates the frame buffers between the device and the code that consumes
 * frames. Init creates the records and puts them on the free list; TakeFree hands one out to be
 * filled, QueueReady puts it on the ready list, TakeReady or TakeNewest delivers it, and Release
 * or Return brings it back. When a cycling device is set, returned frames go straight to that
 * device and skip the free list and its event. Both lists are guarded by listLock_, which is
 * released before the device is called or an event is set.
 */
#include "camera/frame_buffers.h"

#include <algorithm>
#include <cstdlib>

#include "base/frame_block.h"
#include "base/log.h"
#include "device/device_ops.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

namespace mf = model_flag;

std::uint32_t Binned(std::uint32_t size, std::uint8_t factor) {
  if (factor <= 1) return size;
  return (size / factor) & ~1u;
}

// Saturates, so that an oversized result does not wrap round to a small buffer size.
std::uint32_t Clamp32(std::uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

}  // namespace

std::uint32_t FrontBufferBytes(const CameraModel& model, std::uint32_t resolution, std::uint8_t pixelFormat,
                               std::uint8_t binH, std::uint8_t binV) {
  // An index past the preview count falls back to resolution 0, so the result is still a usable
  // size.
  const std::uint32_t res = resolution < model.previewCount ? resolution : 0;
  const std::uint64_t bpp = StoredBytesPerPixel(pixelFormat);
  const std::uint64_t w = model.resolutions[res].width;
  const std::uint64_t h = model.resolutions[res].height;
  if (model.flags & mf::kTransport) {
    const std::uint64_t bw = Binned(static_cast<std::uint32_t>(w), binH);
    const std::uint64_t bh = Binned(static_cast<std::uint32_t>(h), binV);
    // With 1920 by 1080, both factors 2 and 2 bytes per pixel this is (960 * 540 + 8192) * 2 =
    // 1053184 bytes.
    return Clamp32((bw * bh + 8192) * bpp);
  }
  std::uint64_t size = model.frameBufferBytes;
  const std::uint64_t w0 = model.resolutions[0].width;
  const std::uint64_t h0 = model.resolutions[0].height;
  if (model.flags & mf::kThreeByteFormats) {
    // 0x6000 is 3 * 8192, so the test asks whether the model's size is just the full frame at
    // three bytes per pixel plus padding. Only then is it recomputed for the chosen resolution and
    // format; any other size is kept. The two-byte branch works alike with 0x4000.
    if (size == 3 * w0 * h0 + 0x6000) size = (w * h + 8192) * bpp;
  } else if (model.flags & mf::kTwoByteFormats) {
    if (size == 2 * w0 * h0 + 0x4000) size = (w * h + 8192) * bpp;
  } else if (res != 0 && size == w0 * h0 + 8192) {
    size = w * h + 8192;
  }
  return Clamp32(size);
}

std::int32_t FrontBufferCount(std::int32_t frontQueueLength, std::uint32_t streamHint, std::int32_t backQueueLength,
                              bool rawMode) {
  // The sum of the options could ask for more records than there are; it is clamped.
  std::int64_t count = std::max(frontQueueLength, kMinQueueLength);
  // The hint is capped before it is added, and the sum is kept in 64 bits, so large options cannot
  // overflow it.
  count += std::min<std::uint32_t>(streamHint, kMaxFrontBuffers);
  if (rawMode) count += std::max(backQueueLength, kMinQueueLength);
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, kMaxFrontBuffers));
}

// ---- lists ----------------------------------------------------------------------------------

void FrontBufferImpl::List::PushFront(FrontBuffer* f) {
  // The list is a ring closed by its head node, so inserting into an empty list needs no special
  // case.
  f->prev = &head;
  f->next = head.next;
  head.next->prev = f;
  head.next = f;
  ++size;
}

void FrontBufferImpl::List::PushBack(FrontBuffer* f) {
  f->next = &head;
  f->prev = head.prev;
  head.prev->next = f;
  head.prev = f;
  ++size;
}

// The frame must be on this very list, or the size goes wrong. Its cleared links show that it is
// on none.
void FrontBufferImpl::List::Remove(FrontBuffer* f) {
  f->prev->next = f->next;
  f->next->prev = f->prev;
  f->next = f->prev = nullptr;
  --size;
}

FrontBuffer* FrontBufferImpl::List::PopFront() {
  if (Empty()) return nullptr;
  FrontBuffer* f = head.next;
  Remove(f);
  return f;
}

FrontBuffer* FrontBufferImpl::List::PopBack() {
  if (Empty()) return nullptr;
  FrontBuffer* f = head.prev;
  Remove(f);
  return f;
}

// ---- life ----------------------------------------------------------------------------------

FrontBufferImpl::FrontBufferImpl() = default;

FrontBufferImpl::~FrontBufferImpl() { Fini(); }

std::int32_t FrontBufferImpl::Init(std::uint32_t blockSize, std::int32_t count, std::uint8_t binByte) {
  // Earlier blocks are freed first, so frames from a previous Init must no longer be in use.
  Fini();
  count = std::clamp(count, 0, kMaxFrontBuffers);
  // The records are created in full before any is linked, since the lists keep pointers into this
  // vector. Shrinking it later does not move them.
  records_.assign(static_cast<std::size_t>(count), FrontBuffer{});
  blockSize_ = blockSize;
  binByte_ = binByte;
  // Rounds up to a multiple of 256: 1000 becomes 1024.
  const std::size_t bytes = (static_cast<std::size_t>(blockSize) + 255) / 256 * 256;
  std::lock_guard<std::mutex> lock(listLock_);
  std::int32_t made = 0;
  for (; made < count; ++made) {
    FrontBuffer& f = records_[static_cast<std::size_t>(made)];
    f.base = AllocateFrameBlock(bytes);
    if (!f.base) {
      VONDRA_LOG_ERROR("%s: failed to malloc front buffer, %d", "init_frontbuffer", made);
      // A failed allocation is not fatal: the buffers made so far are kept and their number is
      // returned.
      break;
    }
    f.blockSize = blockSize;
    f.PrepareForReuse(binByte);
    free_.PushBack(&f);
  }
  // Only buffers that have a block exist: a device handed the records must never see
  // one without.
  count_ = made;
  records_.resize(static_cast<std::size_t>(made));
  takeOverflowReported = false;
  backOverflowReported = false;
  return made;
}

std::uint32_t FrontBufferImpl::Fini() {
  std::lock_guard<std::mutex> lock(listLock_);
  const std::uint32_t ready = ready_.size;
  if (count_ > 0) VONDRA_LOG_DEBUG("%s: num = %d", "fini_frontbuffer", count_);
  // This frees the block of every record, including frames that are on neither list because
  // someone has taken them.
  for (FrontBuffer& f : records_) std::free(f.base);
  records_.clear();
  ready_.head.next = ready_.head.prev = &ready_.head;
  ready_.size = 0;
  free_.head.next = free_.head.prev = &free_.head;
  free_.size = 0;
  count_ = 0;
  return ready;
}

// ---- taking and returning ----------------------------------------------------------------------

void FrontBufferImpl::CycleOne(FrontBuffer* frame) {
  // The frame is reset before the hand-over, as the device may start filling it at once. Callers
  // check that cyclingDevice is set and do not hold listLock_.
  frame->PrepareForReuse(binByte_);
  cyclingDevice.load()->Cycle(frame, 1);
}

// The caller holds listLock_. A frame put at the head is the next one TakeFree gives out.
void FrontBufferImpl::ReturnLocked(FrontBuffer* frame, bool head) {
  if (head)
    free_.PushFront(frame);
  else
    free_.PushBack(frame);
}

FrontBuffer* FrontBufferImpl::TakeReady() {
  std::lock_guard<std::mutex> lock(listLock_);
  return ready_.PopFront();
}

FrontBuffer* FrontBufferImpl::TakeNewest(std::uint32_t* dropped) {
  std::vector<FrontBuffer*> cycled;
  FrontBuffer* newest = nullptr;
  std::uint32_t n = 0;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    newest = ready_.PopBack();
    // With four frames ready, the last is returned and three are dropped. Frames for a cycling
    // device are collected here and handed over after the lock is gone.
    while (FrontBuffer* older = ready_.PopBack()) {
      ++n;
      if (cyclingDevice)
        cycled.push_back(older);
      else
        free_.PushFront(older);
    }
  }
  for (FrontBuffer* f : cycled) CycleOne(f);
  if (n && !cyclingDevice) freeEvent.Set();
  if (dropped) *dropped = n;
  return newest;
}

std::uint32_t FrontBufferImpl::QueueReady(FrontBuffer* frame, bool dropOlder) {
  {
    // The statistics lock is released before the list lock is taken, so the two are never held
    // together here.
    std::lock_guard<std::mutex> stats(limiter_.Lock());
    limiter_.RecordOffered(limiter_.NowMs());
  }
  std::vector<FrontBuffer*> cycled;
  std::uint32_t n = 0;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    if (dropOlder) {
      while (FrontBuffer* older = ready_.PopFront()) {
        ++n;
        if (cyclingDevice)
          cycled.push_back(older);
        else
          free_.PushFront(older);
      }
    }
    ready_.PushBack(frame);
  }
  for (FrontBuffer* f : cycled) CycleOne(f);
  if (n && !cyclingDevice) freeEvent.Set();
  // Set after the frame is on the list, so a woken consumer can find it.
  readyEvent.Set();
  return n;
}

void FrontBufferImpl::Release(FrontBuffer* frame) {
  if (!frame) return;
  if (cyclingDevice) {
    CycleOne(frame);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(listLock_);
    // With a queue length above 4 the frame is reused first; otherwise it goes behind the other
    // free ones.
    ReturnLocked(frame, frontQueueLength > 4);
  }
  freeEvent.Set();
}

// Differs from Release only in that the frame goes to the head of the free list whatever the queue
// length.
void FrontBufferImpl::Return(FrontBuffer* frame) {
  if (!frame) return;
  if (cyclingDevice) {
    CycleOne(frame);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(listLock_);
    ReturnLocked(frame, true);
  }
  freeEvent.Set();
}

void FrontBufferImpl::Requeue(FrontBuffer* frame) {
  if (!frame) return;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    // Goes to the front, so the next TakeReady delivers it again before newer frames. It is not
    // counted as offered a second time.
    ready_.PushFront(frame);
  }
  readyEvent.Set();
}

FrontBuffer* FrontBufferImpl::TakeFree(FrontBuffer* frame, std::uint8_t binByte) {
  std::lock_guard<std::mutex> lock(listLock_);
  FrontBuffer* taken = nullptr;
  // A named frame is taken only if it is found on the free list, and it is neither reset nor given
  // the new binByte; null is returned when it is not there. Without a name the first free frame is
  // taken and prepared.
  if (frame) {
    for (FrontBuffer* f = free_.head.next; f != &free_.head; f = f->next) {
      if (f == frame) {
        free_.Remove(f);
        taken = f;
        break;
      }
    }
  } else {
    taken = free_.PopFront();
    if (taken) {
      binByte_ = binByte;
      taken->PrepareForReuse(binByte);
    }
  }
  if (taken) takeOverflowReported = false;
  return taken;
}

std::uint32_t FrontBufferImpl::ReleaseReady() {
  std::vector<FrontBuffer*> cycled;
  std::uint32_t n = 0;
  {
    std::lock_guard<std::mutex> lock(listLock_);
    // Empties the ready list without delivering anything and returns how many frames were given
    // back.
    while (FrontBuffer* f = ready_.PopFront()) {
      ++n;
      if (cyclingDevice)
        cycled.push_back(f);
      else
        ReturnLocked(f, frontQueueLength > 4);
    }
  }
  for (FrontBuffer* f : cycled) CycleOne(f);
  if (n && !cyclingDevice) freeEvent.Set();
  return n;
}

std::uint32_t FrontBufferImpl::ReadyCount() const {
  std::lock_guard<std::mutex> lock(listLock_);
  return ready_.size;
}

std::uint32_t FrontBufferImpl::FreeCount() const {
  std::lock_guard<std::mutex> lock(listLock_);
  return free_.size;
}

void FrontBufferImpl::Recycle(FrontBuffer* const* frames, std::uint32_t count, std::uint8_t binByte) {
  if (!cyclingDevice) return;
  // Stored first, because CycleOne prepares each frame with this value.
  binByte_ = binByte;
  for (std::uint32_t i = 0; i < count; ++i) CycleOne(frames[i]);
}

}  // namespace vondra
