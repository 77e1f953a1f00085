// The live colour composite's engine: channels captured one by one from a live window,
// the latest live frame standing in for the first channel still waiting for its capture.
// Three threads meet here: the capture engine's frame thread (FrameHook), a worker that
// recomputes the composite whenever a frame or a setting changes, and the user-interface
// thread that edits channels under the composite lock. No window is needed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "compose/colour_composite.h"

namespace lumavist::compose {

// What the worker tells its dialog (message 2024's wParam).
inline constexpr int kLiveRecomputed = 0, kLiveBestFitDone = 1;
// A recompute that failed: out of memory, or anything else.
inline constexpr int kLiveOutOfMemory = 2, kLiveFailed = 3;
// No channel pending: the live picture is not tinted and frames are not taken.
inline constexpr std::int32_t kNoPendingColour = -1;

// The camera's exposure at capture: time in microseconds, gain, automatic exposure.
struct CameraExposure {
  std::uint32_t time = 0;
  std::uint32_t gain = 0;
  bool autoExposure = false;
};
// Settings worth replaying: automatic with time and gain both 0, or manual with both set.
bool HasExposureSettings(const CompositeChannel& channel);

class LiveComposite {
 public:
  // Called on the worker thread after each recompute; must only post.
  using Notify = std::function<void(int what)>;

  LiveComposite() = default;
  LiveComposite(const LiveComposite&) = delete;
  LiveComposite& operator=(const LiveComposite&) = delete;
  ~LiveComposite() { Stop(); }

  // Sizes the composite to the live picture, allocates output and live frame and starts
  // the worker. False (nothing started) for an empty size or no memory.
  bool Start(std::int32_t width, std::int32_t height, Notify notify);
  // Stops following frames, ends the worker (waiting for a recompute in progress) and
  // frees every frame. Remove the engine's hook first.
  void Stop();
  bool Started() const { return worker_.joinable(); }

  // The capture engine's hook: top-down, packed 24-bit rows. While a channel is pending a
  // frame of the composite's size is copied for the worker, then tinted in the pending
  // colour so the live window shows what is about to be captured.
  static void FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                        std::int32_t bitsPerSample);

  // The composite lock: the worker holds it for a whole recompute; whoever changes
  // channels, offsets or levels takes it.
  std::mutex& Lock() { return mutex_; }
  // The composite; change it only under the lock. The user-interface thread may read
  // channel fields without it, as only that thread changes them.
  ColourComposite& Composite() { return composite_; }
  const ColourComposite& Composite() const { return composite_; }

  // Wakes the worker to recompute.
  void RequestRecompute();
  // Recomputes finished since the last call (the main window is told once for all).
  int TakeFinished() { return finished_.exchange(0); }

  // Channel edits; each takes the lock itself.
  // Dye...: a new pending channel when none is pending, else the pending one changes.
  // Returns true when a channel was appended.
  bool SetPendingDye(std::uint32_t colour, const wxString& dyeName, bool background);
  // Add: the pending channel takes the pending colour, the exposure (when the camera has
  // exposure settings) and a copy of the live frame. False when no channel is pending or
  // no frame came yet (a black channel would be of no use).
  bool Capture(const CameraExposure* exposure);
  void DeleteItem(std::size_t index);
  void DeleteImage(std::size_t index);
  void DeleteAllImages();
  void DeleteAllItems();
  // Cuts or extends the channel list to `count` channels, all pending (preset loading).
  void ResetToPending(std::size_t count);

  // The first pending channel in list order (its colour becomes the pending colour); none
  // without one. Call after every change of the channel list.
  std::optional<std::size_t> SelectPendingChannel();
  std::optional<std::size_t> PendingIndex() const;
  std::int32_t PendingColour() const { return pendingColour_.load(); }
  bool AnyCaptured() const;

  // Frames the hook took, for status and tests.
  std::uint64_t FramesTaken() const { return framesTaken_.load(); }
  // Whether a live frame came since the start, so that Add has something to capture.
  bool HaveFrame() const { return FramesTaken() > 0; }

 private:
  void OnFrame(std::uint8_t* rows, std::int32_t width, std::int32_t height, std::int32_t bitsPerSample);
  void Run();

  ColourComposite composite_;
  image::PackedDib liveFrame_;
  bool haveFrame_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool framePending_ = false;
  bool running_ = false;
  std::atomic<bool> accepting_{false};
  std::atomic<std::int32_t> pendingColour_{kNoPendingColour};
  std::atomic<int> finished_{0};
  std::atomic<std::uint64_t> framesTaken_{0};
  Notify notify_;
  std::thread worker_;
};

}  // namespace lumavist::compose
