// Live focus stacking over the live window's preview frames: a new image window shows the
// composite as it grows while the user turns the focus; stopping leaves the last composite
// there as an ordinary image. One runs at a time; the camera pane's state mask carries
// kStateLiveFocusStack while it does.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/weakref.h>
#include <wx/window.h>

#include "compose/live_focus_stack.h"
#include "image/packed_dib.h"
#include "platform/message_sink.h"

struct RavekCapture;

namespace lumavist {
struct AppContext;
}
namespace lumavist::view {
class ImageViewWindow;
}

namespace lumavist::mainframe {

// The worker's messages to the main frame: a new composite; an error (wParam: the code).
inline constexpr UINT kMsgLiveEdfResult = 1931, kMsgLiveEdfError = 1932;

class LiveEdfSession {
 public:
  // `post` queues a message to the main frame (any thread).
  using Post = std::function<void(UINT message, WPARAM wParam)>;
  explicit LiveEdfSession(Post post) : post_(std::move(post)) {}
  ~LiveEdfSession() { Stop(); }

  // Hooks the live view's frames and fuses them into `result`, whose image (24-bit, the live
  // picture's size) shows each new composite. False when it cannot start.
  bool Start(view::ImageViewWindow& live, view::ImageViewWindow& result, int method);
  // Unhooks, ends the worker and leaves the last composite in the result window.
  void Stop();
  bool Running() const { return capture_ != nullptr; }
  // The result window, while it exists.
  view::ImageViewWindow* ResultView() const;
  // Freeze: frames are not taken while frozen.
  void SetFrozen(bool frozen) { stack_.SetIntake(!frozen); }
  bool Frozen() const { return !stack_.Intake(); }

  // On the user-interface thread, for the worker's messages: the newest composite into the
  // result window; false when the window is gone or was changed (the session then stops).
  bool ShowComposite();
  // A live view or window that goes away: the session stops when it is one of its own.
  void Detach(const void* viewOrCapture);
  std::uint64_t FramesFused() const { return stack_.FramesFused(); }

 private:
  Post post_;
  compose::LiveFocusStack stack_;
  RavekCapture* capture_ = nullptr;
  const void* liveView_ = nullptr;
  wxWeakRef<wxWindow> result_;
  image::PackedDib buffer_;  // the composite as the result window takes it
};

}  // namespace lumavist::mainframe
