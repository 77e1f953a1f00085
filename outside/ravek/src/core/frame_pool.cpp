#include "core/frame_pool.h"

#include "platform/heap_tuning.h"

namespace ravek {
namespace {

std::size_t PlaneBytes(PixelKind kind, std::int32_t width, std::int32_t height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
         static_cast<std::size_t>(BytesPerPixel(kind));
}

// `plane` in the given layout. A buffer too small is replaced by a fresh one advised for
// huge pages before its first touch; one large enough keeps its bytes (no fill).
// True when a fresh buffer was made.
bool Reshape(Plane& plane, PixelKind kind, std::int32_t width, std::int32_t height) {
  const std::size_t bytes = PlaneBytes(kind, width, height);
  const bool fresh = plane.pixels.capacity() < bytes;
  if (fresh) {
    std::vector<std::uint8_t>().swap(plane.pixels);
    plane.pixels.reserve(bytes);
    platform::AdviseHugePages(plane.pixels.data(), bytes);
  }
  plane.kind = kind;
  plane.width = width;
  plane.height = height;
  plane.pixels.resize(bytes);
  return fresh;
}

}  // namespace

FramePool::FramePool(std::size_t keep) : shelf_(std::make_shared<Shelf>()) { shelf_->keep = keep; }

FramePool::~FramePool() {
  std::lock_guard lock(shelf_->mutex);
  shelf_->open = false;
  shelf_->idle.clear();
  shelf_->planes.clear();
}

std::shared_ptr<Frame> FramePool::Take(PixelKind kind, std::int32_t width, std::int32_t height) {
  std::unique_ptr<Frame> frame;
  {
    std::lock_guard lock(shelf_->mutex);
    ++shelf_->taken;
    // Prefer a frame of the same layout; any other is resized (its buffer may still fit).
    auto& idle = shelf_->idle;
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      const Plane& p = (*it)->picture;
      if (p.kind == kind && p.width == width && p.height == height) {
        frame = std::move(*it);
        idle.erase(it);
        break;
      }
    }
    if (!frame && !idle.empty()) {
      frame = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!frame) {
    frame = std::make_unique<Frame>();
  } else {
    Plane keep = std::move(frame->picture);
    *frame = Frame{};
    frame->picture = std::move(keep);
  }
  if (Reshape(frame->picture, kind, width, height)) {
    std::lock_guard lock(shelf_->mutex);
    ++shelf_->allocations;
  }
  // The deleter holds the shelf, not the pool: a frame outliving the pool is freed.
  std::weak_ptr<Shelf> shelf = shelf_;
  return std::shared_ptr<Frame>(frame.release(), [shelf](Frame* f) {
    std::unique_ptr<Frame> owned(f);
    if (auto s = shelf.lock()) {
      // Side planes are shared on their own and may outlive the frame: a pooled one goes
      // back when its own last holder lets go.
      owned->deep.reset();
      owned->raw.reset();
      std::lock_guard lock(s->mutex);
      if (s->open && s->idle.size() < s->keep) s->idle.push_back(std::move(owned));
    }
  });
}

void FramePool::Warm(PixelKind kind, std::int32_t width, std::int32_t height, std::size_t count) {
  // Taken together so that each is a frame of its own, then let go onto the shelf.
  std::vector<std::shared_ptr<Frame>> held;
  for (std::size_t i = 0; i < count; ++i) held.push_back(Take(kind, width, height));
}

std::shared_ptr<Plane> FramePool::TakePlane(PixelKind kind, std::int32_t width, std::int32_t height) {
  std::unique_ptr<Plane> plane;
  {
    std::lock_guard lock(shelf_->mutex);
    auto& idle = shelf_->planes;
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if ((*it)->pixels.capacity() >= PlaneBytes(kind, width, height)) {
        plane = std::move(*it);
        idle.erase(it);
        break;
      }
    }
    if (!plane && !idle.empty()) {
      plane = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!plane) plane = std::make_unique<Plane>();
  if (Reshape(*plane, kind, width, height)) {
    std::lock_guard lock(shelf_->mutex);
    ++shelf_->allocations;
  }
  std::weak_ptr<Shelf> shelf = shelf_;
  return std::shared_ptr<Plane>(plane.release(), [shelf](Plane* p) {
    std::unique_ptr<Plane> owned(p);
    if (auto s = shelf.lock()) {
      std::lock_guard lock(s->mutex);
      if (s->open && s->planes.size() < s->keep) s->planes.push_back(std::move(owned));
    }
  });
}

std::size_t FramePool::Allocations() const {
  std::lock_guard lock(shelf_->mutex);
  return shelf_->allocations;
}

std::size_t FramePool::Taken() const {
  std::lock_guard lock(shelf_->mutex);
  return shelf_->taken;
}

std::size_t FramePool::Idle() const {
  std::lock_guard lock(shelf_->mutex);
  return shelf_->idle.size();
}

}  // namespace ravek
