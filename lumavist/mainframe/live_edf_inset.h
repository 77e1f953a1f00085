// The live focus-stacking window's additions to its image view: the live picture drawn
// small in a corner over the composite (moved by dragging it to another corner), and on the
// graphics path the composite itself drawn from the pictures the fusion thread hands over
// through the upload queue, so the user-interface thread copies nothing per result.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "compose/frame_upload_queue.h"
#include "compose/live_focus_stack.h"
#include "compose/live_inset.h"
#include "view/view_live_inset.h"

struct RavekCapture;

namespace lumavist::view {
class ImageViewWindow;
}

namespace lumavist::mainframe {

class LiveEdfInset final : public view::ViewLiveInset {
 public:
  // `live`: the live window's view that feeds the fusion (it outlives this). `uploads`: the
  // composite goes through the upload queue (the graphics path), for pictures of the live
  // picture's present size.
  LiveEdfInset(const view::ImageViewWindow& live, std::int32_t storedCorner, std::int32_t storedSize, bool uploads);

  compose::LiveInset& Inset() { return inset_; }
  const compose::LiveInset& Inset() const { return inset_; }
  const compose::FrameUploadQueue& Queue() const { return queue_; }
  // Whether results go through the queue; they stop when the composite changes size.
  bool Uploads() const { return uploads_.load(); }
  void StopUploads() { uploads_.store(false); }

  // The fusion thread, after each result: the composite into the queue.
  void UploadFrom(const compose::LiveFocusStack& stack);
  // The user-interface thread: a result the queue had no room for is uploaded from here,
  // after the drawing side has given entries back. False when none was missed.
  bool UploadMissed(const compose::LiveFocusStack& stack);

  // view::ViewLiveInset.
  bool DrawPicture(wxGraphicsContext& gc, const view::IntRect& picture) override;
  void Draw(wxDC& dc, view::PixelSize client) override;
  void Draw(wxGraphicsContext& gc, view::PixelSize client) override;
  Reaction LeftDown(view::IntPoint client, view::PixelSize clientSize) override;
  Reaction Motion(view::IntPoint client, view::PixelSize clientSize) override;
  Reaction LeftUp() override;
  Reaction Key() override;
  void CloseQuestion(bool open) override {
    if (closeQuestion) closeQuestion(open);
  }
  // Set by the session: what the close question does to the stacking.
  std::function<void(bool open)> closeQuestion;

 private:
  void Place(view::PixelSize client);
  void PumpQueue();

  const view::ImageViewWindow& live_;
  RavekCapture* capture_;
  compose::LiveInset inset_;
  bool hovering_ = false;
  std::atomic<bool> uploads_;
  compose::FrameUploadQueue queue_;
  std::vector<std::uint8_t> surface_;    // the fusion thread's copy of the composite
  std::vector<std::uint8_t> uiSurface_;  // the user-interface thread's, for a missed result
  std::uint32_t skippedSeen_ = 0;
};

}  // namespace lumavist::mainframe
