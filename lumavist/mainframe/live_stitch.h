// Live stitching over the live window's preview frames: the image-processing library places
// each frame on a growing canvas while the user moves the stage; a new image window shows
// the canvas, the live frame drawn at its place in a rectangle coloured by how well it
// matched, and scrolls to follow it. The canvas is the library's alone: the window holds a
// picture of its size that it does not own, and the part it shows is read at screen scale. Stopping leaves the finished picture there as an
// ordinary image. One runs at a time; the camera pane's state mask carries kStateLiveStitch
// while it does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include <wx/bitmap.h>
#include <wx/weakref.h>
#include <wx/window.h>

class wxDC;
class wxGraphicsContext;

#include "image/packed_dib.h"
#include "platform/message_sink.h"
#include "view/view_geometry.h"
#include "view/zoom.h"

struct PixoranStitch;
struct PixoranStitchCounts;
struct RavekCapture;

namespace lumavist::view {
class ImageViewWindow;
}

namespace lumavist::mainframe {

// The stitcher's messages to the main frame: new updates to show; an error (wParam: the code).
inline constexpr UINT kMsgLiveStitchUpdate = 1935, kMsgLiveStitchError = 1936;

// Live positions are counted from the canvas's bottom edge; on screen the frame's top edge
// lies at canvas height - y - H.
struct StitchPlace {
  std::int32_t x = 0, y = 0;
};

// The live frame's rectangle in zoomed picture pixels.
view::IntRect LiveFrameRect(StitchPlace live, std::int32_t canvasHeight, view::PixelSize frame, view::ZoomFraction zoom);

// One axis of the follow scroll: the new scroll position for a client extent, the zoomed
// canvas extent, the zoomed live frame's start and extent and the scroll position now.
// Aggressive following centres the frame; passive following only when it is not wholly
// visible. The result lies between 0 and the canvas's end.
std::int32_t FollowAxis(std::int32_t client, std::int32_t canvas, std::int32_t frameStart, std::int32_t frameExtent,
                        std::int32_t scroll, bool aggressive);
// Whether the live frame moved far enough from where it was followed last: beyond 16
// canvas pixels on an axis when aggressive, any move when passive.
bool BeyondDeadBand(StitchPlace live, StitchPlace followed, bool aggressive);
// The rectangle's colour of a match state (0x00BBGGRR): 1 green, 2 and 4 yellow, 3 red;
// none (-1) for other states.
std::int32_t StitchStateColour(std::int32_t state);

struct LiveStitchOptions {
  std::int32_t background = 0, precision = 2, threshold = 2;
  bool aggressive = true;     // "ScrollMode"
  bool globalShutter = false;
};

// What the library last reported, merged until the user-interface thread takes it.
struct StitchUpdate {
  std::int32_t canvasWidth = 0, canvasHeight = 0;
  StitchPlace live;
  std::int32_t state = 0;
  float percentage = -1.f;
  bool changed = false, resized = false;
  // Top-down canvas rows and columns pasted since the last take (when not resized).
  view::IntRect dirty;
};

class LiveStitchSession {
 public:
  // `post` queues a message to the main frame (any thread).
  using Post = std::function<void(UINT message, WPARAM wParam)>;
  explicit LiveStitchSession(Post post) : post_(std::move(post)) {}
  ~LiveStitchSession() { Stop(false); }
  LiveStitchSession(const LiveStitchSession&) = delete;
  LiveStitchSession& operator=(const LiveStitchSession&) = delete;

  // Hooks the live view's frames and shows the canvas in `result`, whose image becomes the
  // empty canvas. False when it cannot start.
  bool Start(view::ImageViewWindow& live, view::ImageViewWindow& result, const LiveStitchOptions& options);
  // Unhooks and ends the stitcher; with keepResult the finished picture (autoCrop: cut to
  // the covered area) replaces the canvas in the result window, its resolution fields set
  // to captureDpi. False when a kept result was asked for and none came.
  bool Stop(bool keepResult, bool autoCrop = true, std::int32_t captureDpi = 0);
  bool Running() const { return stitch_ != nullptr; }
  view::ImageViewWindow* ResultView() const;
  // Freeze: no frame reaches the stitcher and the view does not follow.
  void SetFrozen(bool frozen) { frozen_.store(frozen); }
  bool Frozen() const { return frozen_.load(); }

  // On the user-interface thread, for kMsgLiveStitchUpdate: the new canvas content into the
  // result window and the follow scroll; false when the window is gone (the session then
  // stops). The last match state for the status pane.
  bool ShowUpdate();
  std::int32_t State() const { return shown_.state; }
  view::PixelSize CanvasSize() const { return {shown_.canvasWidth, shown_.canvasHeight}; }
  StitchPlace LivePlace() const { return shown_.live; }
  // The stitcher's counts, with the canvas's memory and its limits (all 0 when not running).
  PixoranStitchCounts Counts() const;
  // A live view, capture or window that goes away: what the caller's stop must do. The
  // result window is forgotten at once (it takes nothing more).
  enum class Detached { Unrelated, KeepResult, DropResult };
  Detached Detach(const void* viewOrCapture);
  // Scrolls the result window to the live frame (the first time, once it has its size).
  void FollowNow();

 private:
  static void FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                        std::int32_t bitsPerSample);
  static void OnProgress(void* context, std::int32_t placed, std::int32_t dropped, std::int32_t canvasWidth,
                         std::int32_t canvasHeight, std::int32_t frameWidth, std::int32_t frameHeight,
                         std::int32_t looked, std::int32_t liveX, std::int32_t liveY, std::int32_t state,
                         float fraction, std::int32_t changed, std::int32_t resized);
  static void OnStatus(void* context, std::int32_t code);
  // The canvas under the window, read again from the stitcher when it changed, the view
  // moved past it or the zoom changed; false when there is none to draw.
  bool UpdateDisplayCopy(const view::IntRect& picture);
  void Follow(view::ImageViewWindow& view);
  // The live frame, its rectangle and the texts over the canvas, on either drawing path.
  struct OverlayPlan;
  bool PlanOverlay(const view::IntRect& picture, OverlayPlan& plan) const;
  void DrawOverlay(wxDC& dc, const view::IntRect& picture);
  void DrawOverlay(wxGraphicsContext& gc, const view::IntRect& picture);

  Post post_;
  PixoranStitch* stitch_ = nullptr;
  RavekCapture* capture_ = nullptr;
  const void* liveView_ = nullptr;
  wxWeakRef<wxWindow> result_;
  view::PixelSize frame_;
  LiveStitchOptions options_;
  std::atomic<bool> frozen_{false};
  std::atomic<std::int32_t> inUse_{0};  // frame hooks inside the library's add-frame call
  std::atomic<std::int32_t> status_{0};  // the last status code other than an error

  std::mutex mailboxMutex_;
  StitchUpdate mailbox_;
  bool posted_ = false;  // an update message is on its way

  // The user-interface thread's own.
  StitchUpdate shown_;
  StitchPlace followed_;
  // The canvas lives in the stitcher alone; the program holds the part the window shows
  // (grown by half a frame on each side) at the zoom it is shown at.
  image::PackedDib display_;
  wxBitmap displayBitmap_;
  view::IntRect readRect_;  // canvas pixels the copy shows, top-down
  view::ZoomFraction readZoom_{};
  bool displayStale_ = true;
};

}  // namespace lumavist::mainframe
