// Capture on trigger: each frame a camera-library camera's trigger counts is grabbed on the
// engine's thread, right after it arrived, and handed to the capture outlet to be saved.
// The hook works from a copy of the window's state (the grab's inputs, the calibration,
// the counter) taken on the window's thread and kept under a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "frames/live_frame_host.h"
#include "frames/still_grab.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::frames {

class LiveCaptureCommands;
class LiveSession;
class LiveWindow;

class TriggerCapture {
 public:
  TriggerCapture(LiveWindow& window, LiveSession& session, LiveCaptureCommands& captures, AppContext& context,
                 const LiveFrameHost& host);

  // The trigger state, the capture format or the view changed: the hook's copy of what it
  // needs is taken again (window thread); the calibration blob too with `withBlob`.
  void Refresh(bool withBlob = true);
  // The session ends: nothing is armed any more (window thread).
  void Clear();
  // The frame-ready hook (engine thread): true when the trigger is armed and the frame was
  // taken here.
  bool OnFrameReady();
  // Triggered frames handed to saving, and those the memory gate or a failed grab or
  // hand-over dropped.
  std::uint64_t Saved() const { return saved_.load(); }
  std::uint64_t Dropped() const { return dropped_.load(); }

 private:
  void SaveTriggeredFrame();

  struct Plan {
    RavekCapture* capture = nullptr;
    bool armed = false;  // a camera-library camera's trigger counts the frames
    bool saves = false;  // and they are saved (output mode 2, or RAW)
    GrabCropInput grab;
    std::int32_t dpi = 0;
    std::uint32_t limit = 0;     // frames of a counted run (0: no limit)
    std::uint32_t taken = 0;     // frames the hook has seen since the trigger was armed
    bool numbered = false;       // "Sequence"/"SeqEnable"
    std::uint32_t nextNumber = 0;  // the trigger counter, from "Sequence"/"SeqStart"
    std::vector<std::uint8_t> blob;
  };

  LiveWindow& window_;
  LiveSession& session_;
  LiveCaptureCommands& captures_;
  AppContext& context_;
  const LiveFrameHost& host_;
  std::mutex mutex_;
  Plan plan_;
  // Triggered frames would be saved as RAW, which this session cannot give (window thread).
  bool rawRefused_ = false;
  std::atomic<std::uint64_t> saved_{0}, dropped_{0};
};

}  // namespace lumavist::frames
