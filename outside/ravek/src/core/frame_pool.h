// Frames whose pixel buffers are used again: a source takes a frame from the pool, fills
// it and hands it on; when the last holder lets go, the frame (with its buffers) goes back
// to the pool instead of being freed, so a stream of large pictures allocates nothing per
// frame. Frames still held when the pool goes are freed by their last holder. Side planes
// (a deep plane) come from the pool on their own, as they are shared on their own. Fresh
// buffers are advised for huge pages before their first touch.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/frame.h"

namespace ravek {

class FramePool {
 public:
  // Keeps at most `keep` idle frames; more coming back are freed.
  explicit FramePool(std::size_t keep = 6);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // A frame whose picture has the given layout (contents left from its last use) and
  // whose other fields are reset.
  std::shared_ptr<Frame> Take(PixelKind kind, std::int32_t width, std::int32_t height);
  // A plane with room for the given layout, its contents left from its last use; it comes
  // back to the pool when its last holder lets go.
  std::shared_ptr<Plane> TakePlane(PixelKind kind, std::int32_t width, std::int32_t height);

  // Makes `count` frames of the layout ready on the shelf, their memory faulted in: a
  // stream's first frames then take no fresh memory (first touches cost 10-20 ms for a
  // 4 MB picture here, each on the way to the first pictures shown).
  void Warm(PixelKind kind, std::int32_t width, std::int32_t height, std::size_t count);

  // Frames made with a fresh buffer, and frames taken in all (tests, benchmarks).
  std::size_t Allocations() const;
  std::size_t Taken() const;
  std::size_t Idle() const;

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<Frame>> idle;
    std::vector<std::unique_ptr<Plane>> planes;
    std::size_t keep = 0;
    std::size_t allocations = 0;
    std::size_t taken = 0;
    bool open = true;
  };
  std::shared_ptr<Shelf> shelf_;
};

}  // namespace ravek
