#include "core/frame_pool.h"

namespace ravek {

FramePool::FramePool(std::size_t keep) : shelf_(std::make_shared<Shelf>()) { shelf_->keep = keep; }

FramePool::~FramePool() {
  std::lock_guard lock(shelf_->mutex);
  shelf_->open = false;
  shelf_->idle.clear();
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
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                            static_cast<std::size_t>(BytesPerPixel(kind));
  if (!frame) {
    frame = std::make_unique<Frame>();
    std::lock_guard lock(shelf_->mutex);
    ++shelf_->allocations;
  } else {
    Plane keep = std::move(frame->picture);
    *frame = Frame{};
    frame->picture = std::move(keep);
    if (frame->picture.pixels.capacity() < bytes) {
      std::lock_guard lock(shelf_->mutex);
      ++shelf_->allocations;
    }
  }
  frame->picture.kind = kind;
  frame->picture.width = width;
  frame->picture.height = height;
  frame->picture.pixels.resize(bytes);
  // The deleter holds the shelf, not the pool: a frame outliving the pool is freed.
  std::weak_ptr<Shelf> shelf = shelf_;
  return std::shared_ptr<Frame>(frame.release(), [shelf](Frame* f) {
    std::unique_ptr<Frame> owned(f);
    if (auto s = shelf.lock()) {
      // Side planes are not pooled: they are shared on their own and may outlive the frame.
      owned->deep.reset();
      owned->raw.reset();
      std::lock_guard lock(s->mutex);
      if (s->open && s->idle.size() < s->keep) s->idle.push_back(std::move(owned));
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
