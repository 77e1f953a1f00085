#include "processing/live_histogram.h"

#include <algorithm>

namespace lumavist::processing {

void LiveHistogramBuffers::SetFormat(std::uint32_t bits, bool mono) {
  bits %= 256;
  if (bits > 16) bits = 0;  // no camera delivers wider samples; such a format is refused
  std::lock_guard lock(mutex_);
  bits_ = bits;
  mono_ = mono;
  ++generation_;
  free_.clear();
  ready_.clear();
  shown_.reset();
  if (bits == 0) return;
  const std::size_t size = (mono ? 1 : 3) * (std::size_t{1} << bits);
  for (int i = 0; i < 3; ++i) free_.push_back(std::make_shared<std::vector<std::uint32_t>>(size, 0));
}

void LiveHistogramBuffers::Callback(const std::uint32_t* counts, std::uint32_t flags, void* ctx) {
  auto* self = static_cast<LiveHistogramBuffers*>(ctx);
  if (!self || !counts) return;
  const std::uint32_t bits = flags & 0xFF;
  const bool mono = (flags & 0x8000) != 0;
  const bool same = self->Push(counts, bits, mono);
  if (self->post_) same ? self->post_(0, false) : self->post_(bits, mono);
}

bool LiveHistogramBuffers::Push(const std::uint32_t* counts, std::uint32_t bits, bool mono) {
  Buffer buffer;
  std::uint64_t generation = 0;
  {
    // The format is checked and the buffer taken under one lock, so the copy below never
    // reads more counts than a histogram of this format holds.
    std::lock_guard lock(mutex_);
    ++received_;
    if (bits != bits_ || mono != mono_) return false;
    if (free_.empty()) {
      ++dropped_;
      return true;
    }
    buffer = std::move(free_.front());
    free_.pop_front();
    generation = generation_;
  }
  std::copy(counts, counts + buffer->size(), buffer->begin());
  std::lock_guard lock(mutex_);
  // A format set meanwhile: this buffer belongs to the old format and is let go.
  if (generation == generation_) ready_.push_back(std::move(buffer));
  return true;
}

const std::vector<std::uint32_t>* LiveHistogramBuffers::TakeReady() {
  std::lock_guard lock(mutex_);
  if (!ready_.empty()) {
    if (shown_) free_.push_back(std::move(shown_));
    shown_ = std::move(ready_.front());
    ready_.pop_front();
  }
  return shown_.get();
}

std::uint64_t LiveHistogramBuffers::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::uint64_t LiveHistogramBuffers::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace lumavist::processing
