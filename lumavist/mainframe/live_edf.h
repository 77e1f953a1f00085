// Live focus stacking over the live window's preview frames: a new image window shows the
// composite as it grows while the user turns the focus; stopping leaves the last composite
// there as an ordinary image. One runs at a time; the camera pane's state mask carries
// kStateLiveFocusStack while it does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include <wx/weakref.h>
#include <wx/window.h>

#include "compose/live_focus_stack.h"
#include "image/packed_dib.h"
#include "mainframe/live_edf_inset.h"
#include "platform/message_sink.h"

struct RavekCapture;

namespace lumavist {
struct AppContext;
}
namespace lumavist::view {
class ImageViewWindow;
}

namespace lumavist::mainframe {

// The worker's messages to the main frame: a new composite (wParam kLiveEdfComposite) or a
// new live frame for the inset (kLiveEdfLiveFrame); an error (wParam: the code); the
// preferences' new inset size.
inline constexpr UINT kMsgLiveEdfResult = 1931, kMsgLiveEdfError = 1932, kMsgLiveEdfInsetSize = 1934;
// The main frame posts kLiveEdfStatusPanes to itself once the window is up, after the
// window's own first status layout.
inline constexpr WPARAM kLiveEdfComposite = 0, kLiveEdfLiveFrame = 1, kLiveEdfStatusPanes = 2;

// How the window opens its inset: the stored corner and size ("EDF"/"Pos", "EDF"/"Size").
struct LiveEdfInsetSettings {
  std::int32_t corner = compose::kInsetBottomLeft;
  std::int32_t size = compose::kInsetSizeDefault;
};

class LiveEdfSession {
 public:
  // `post` queues a message to the main frame (any thread).
  using Post = std::function<void(UINT message, WPARAM wParam)>;
  explicit LiveEdfSession(Post post) : post_(std::move(post)) {}
  ~LiveEdfSession() { Stop(); }

  // Hooks the live view's frames and fuses them into `result`, whose image (24-bit, the live
  // picture's size) shows each new composite. False when it cannot start.
  bool Start(view::ImageViewWindow& live, view::ImageViewWindow& result, int method,
             LiveEdfInsetSettings inset = {});
  // Unhooks, ends the worker and leaves the last composite in the result window.
  void Stop();
  bool Running() const { return capture_ != nullptr; }
  // The result window, while it exists; the last one after a stop.
  view::ImageViewWindow* ResultView() const;
  view::ImageViewWindow* LastResultView() const;
  // Freeze: frames are not taken while frozen.
  void SetFrozen(bool frozen) { stack_.SetIntake(!frozen); }
  bool Frozen() const { return !stack_.Intake(); }

  // On the user-interface thread, for the worker's messages: the newest composite into the
  // result window; false when the window is gone or was changed (the session then stops).
  bool ShowComposite();
  // A live frame arrived: the result window draws its inset again.
  void ShowLiveFrame();
  // The inset's corner now (stored when the session stops), and a new stored size.
  std::int32_t InsetCorner() const { return inset_ ? inset_->Inset().Corner() : lastCorner_; }
  void SetInsetSize(std::int32_t storedSize);
  const LiveEdfInset* Inset() const { return inset_.get(); }
  // The result window's close question: frames are not taken and the window's image is the
  // composite while it is open; answered with staying open, frames are taken as before.
  void OnCloseQuestion(bool open);
  // A live view or window that goes away: the session stops when it is one of its own.
  void Detach(const void* viewOrCapture);
  std::uint64_t FramesFused() const { return stack_.FramesFused(); }

 private:
  // The capture engine's hook: the frame to the fusion, then a repaint of the inset asked
  // for unless one is on its way.
  static void FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                        std::int32_t bitsPerSample);

  Post post_;
  compose::LiveFocusStack stack_;
  std::unique_ptr<LiveEdfInset> inset_;  // made before the worker starts, gone after it ended
  std::int32_t lastCorner_ = compose::kInsetBottomLeft;
  std::atomic<bool> liveFramePosted_{false};
  bool intakeBeforeQuestion_ = true;
  bool questionOpen_ = false;
  RavekCapture* capture_ = nullptr;
  const void* liveView_ = nullptr;
  wxWeakRef<wxWindow> result_;
  wxWeakRef<wxWindow> lastResult_;
  image::PackedDib buffer_;  // the composite as the result window takes it
};

}  // namespace lumavist::mainframe
