// The active live frame: the one live or playback window that owns the camera. The capture
// engine's hooks read it on the engine's threads while the user-interface thread sets
// and clears it, so a hook takes a lease on the frame under the slot's lock, and clearing
// (or replacing) the frame waits until no lease on it is left. After Set() returns, no
// hook is inside the old frame and none can reach it any more.
//
// A lease must not wait for the user-interface thread: that thread may be inside Set().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "capture/camera_object.h"

namespace lumavist::capture {

// What the engine's hooks use of the active live frame.
class LiveFrameWork {
 public:
  // The frame-ready work for a new frame (trigger and time-lapse capture); engine thread.
  virtual void OnFrameReady() = 0;
  // The camera object the frame borrowed from the engine, or null.
  virtual CameraObject* Camera() = 0;
  // Whether the frame's view draws through Direct2D.
  virtual bool DrawsThroughDirect2D() const = 0;
  // User-interface thread: the trigger state, the trigger output settings or the capture
  // format changed. The frame-ready hook works from its own copy of them, which must be
  // fresh before the next frame: in trigger mode that frame is the very one triggered.
  virtual void TriggerSettingsChanged() {}

 protected:
  ~LiveFrameWork() = default;
};

class LiveFrameSlot {
 public:
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : slot_(other.slot_), frame_(other.frame_), generation_(other.generation_) {
      other.slot_ = nullptr;
    }
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    LiveFrameWork* get() const { return frame_; }
    LiveFrameWork* operator->() const { return frame_; }
    explicit operator bool() const { return frame_ != nullptr; }

   private:
    friend class LiveFrameSlot;
    Lease(LiveFrameSlot* slot, LiveFrameWork* frame, std::uint64_t generation)
        : slot_(slot), frame_(frame), generation_(generation) {}
    LiveFrameSlot* slot_ = nullptr;
    LiveFrameWork* frame_ = nullptr;
    std::uint64_t generation_ = 0;
  };

  // Any thread: the active frame for the lease's lifetime, or an empty lease.
  Lease Acquire();
  // User-interface thread: makes `frame` (or null) active; returns once no lease on the
  // previous frame is left.
  void Set(LiveFrameWork* frame);
  // User-interface thread.
  LiveFrameWork* Get() const;

 private:
  void Release(std::uint64_t generation);
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  LiveFrameWork* frame_ = nullptr;
  // Each Set() starts a generation; Set() waits only for the leases of earlier ones, so
  // a busy engine on the new frame cannot hold it up.
  std::uint64_t generation_ = 0;
  std::map<std::uint64_t, std::uint32_t> leases_;
};

}  // namespace lumavist::capture
