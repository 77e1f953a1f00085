// Live histograms of a camera on their way from the camera library's pipeline thread to the
// histogram pane: three count buffers circulate (free -> ready -> shown -> free); a histogram
// arriving with no free buffer is dropped, so the pipeline thread never waits for drawing.
// A histogram of another format than the one set is not copied: the owner is told the new
// format instead and sets it on its own thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumavist::processing {

class LiveHistogramBuffers {
 public:
  // What the pipeline thread tells the owner's thread: a format (bits, mono) to set, or
  // (0, false) for "a histogram is ready". Runs on the pipeline thread; must only post.
  using Post = std::function<void(std::uint32_t bits, bool mono)>;
  explicit LiveHistogramBuffers(Post post) : post_(std::move(post)) {}

  // Owner's thread: a new format; every buffer of the old one is dropped. Bits 0 empties.
  void SetFormat(std::uint32_t bits, bool mono);
  std::uint32_t Bits() const { return bits_; }
  bool Mono() const { return mono_; }
  std::size_t LevelCount() const { return bits_ ? std::size_t{1} << bits_ : 0; }

  // The camera library's histogram callback: counts valid during the call, flags with the
  // bit depth in bits 0-7 and bit 15 set for monochrome data; ctx is the buffers.
  static void Callback(const std::uint32_t* counts, std::uint32_t flags, void* ctx);
  // Pipeline thread: counts of the format set are copied into a free buffer (dropped when
  // none is free); false for counts of another format, which are not read.
  bool Push(const std::uint32_t* counts, std::uint32_t bits, bool mono);

  // Owner's thread: the newest ready histogram becomes the shown one (the shown one goes
  // back to the free buffers); null when none has arrived yet.
  const std::vector<std::uint32_t>* TakeReady();
  // Owner's thread: the shown histogram, without taking a ready one.
  const std::vector<std::uint32_t>* Current() const { return shown_.get(); }
  std::uint64_t Dropped() const;
  // Histograms the camera handed over (of any format).
  std::uint64_t Received() const;

 private:
  using Buffer = std::shared_ptr<std::vector<std::uint32_t>>;
  Post post_;
  mutable std::mutex mutex_;
  // Written on the owner's thread under the mutex; read by the pipeline thread under it.
  std::uint32_t bits_ = 0;
  bool mono_ = false;
  std::uint64_t generation_ = 0;  // a buffer taken before a format change never comes back
  std::deque<Buffer> free_, ready_;
  Buffer shown_;  // only the owner's thread touches it
  std::uint64_t dropped_ = 0;
  std::uint64_t received_ = 0;
};

}  // namespace lumavist::processing
