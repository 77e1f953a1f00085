// Private window messages in the wx event loop. The platform's message shim queues
// (message, wParam, lParam) for a registered target from any thread (PostMessageW, which
// the camera library finds in the process, ends there too); the router pumps that queue
// on the user-interface thread and delivers each message to its window as a
// ShellMessageEvent carrying the message number and both parameters.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/event.h>
#include <wx/window.h>

#include "platform/message_sink.h"

namespace lumavist::shell {

// Message numbers the start-up posts.
inline constexpr UINT kMsgConnectDatabase = 1170;
inline constexpr UINT kMsgRebuildCameraList = 1426;
inline constexpr UINT kMsgShowPane = 1927;
inline constexpr UINT kMsgMosaicNotice = 1141;        // payload: an image (PackedDib) for a new untitled window
inline constexpr UINT kMsgCloseOtherChildren = 1924;   // wParam: the document window to keep
inline constexpr UINT kMsgMagnificationTable = 1138;  // wParam 1: the table changed
inline constexpr UINT kMsgOpenFile = 1125;             // payload: the path (wxString)
inline constexpr UINT kMsgChildClosed = 1325;          // a document window was destroyed
inline constexpr UINT kMsgAbandonDrawing = 1144;
// wParam of 1144 when the main frame only lost the activation: a window of the program's own
// (a modeless calibration or counting window) may have taken it, so the views keep their tool
// windows. A modal dialog opening over the frame sends 0, and the tool windows close.
inline constexpr WPARAM kAbandonKeepToolWindows = 1;
inline constexpr UINT kMsgCompositeResult = 1146;  // payload: the composite record (sent)
inline constexpr UINT kMsgCameraRecord = 1149;         // payload: the camera record
inline constexpr UINT kMsgVideoPath = 1150;            // payload: the path or address
inline constexpr UINT kMsgBroadcastSource = 1158;      // payload: the broadcast's address
inline constexpr UINT kMsgOverlaySwitch = 1152;     // wParam: 0 or 1; lParam: the overlay selector
inline constexpr UINT kMsgDeviceListChanged = 1164;    // wParam: the timer id, or 0
inline constexpr UINT kMsgRunUpdate = 1165;
inline constexpr UINT kMsgCreateLiveWindow = 1427;     // payload: the camera record
inline constexpr UINT kMsgOpenVideoSource = 1428;      // payload: the path; lParam 1 for a stream
inline constexpr UINT kMsgLiveCaptureFailure = 1429;   // payload: the failure record
inline constexpr UINT kMsgJobResult = 1933;            // wParam: the result; payload: the text of -8, -9
inline constexpr UINT kMsgOpenImageBuffer = 2028;      // payload: the image and its options
inline constexpr UINT kMsgDeviceChange = 0x0219;  // WM_DEVICECHANGE
inline constexpr WPARAM kDbtDevNodesChanged = 0x0007;
inline constexpr WPARAM kDbtDeviceArrival = 0x8000;
inline constexpr WPARAM kDbtDeviceRemoveComplete = 0x8004;
inline constexpr WPARAM kShowAllPanes = 0xFFFFFFFF;

// A heap record carried by a private message. Whoever ends up holding the message owns
// it: the handler takes it, and a message that is never handled (no handler, the target
// closed, the queue dropped at exit) frees it with itself.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

// A payload holding one value.
template <typename T>
class ValuePayload final : public MessagePayload {
 public:
  explicit ValuePayload(T value) : value(std::move(value)) {}
  T value;
};

class ShellMessageEvent : public wxEvent {
 public:
  ShellMessageEvent(UINT message = 0, WPARAM wParam = 0, LPARAM lParam = 0,
                    std::unique_ptr<MessagePayload> payload = nullptr);
  UINT Message() const { return message_; }
  WPARAM WParam() const { return wParam_; }
  LPARAM LParam() const { return lParam_; }
  bool HasPayload() const { return box_ && box_->payload; }
  // Takes the payload when it is a T (the event then holds none); null otherwise.
  template <typename T>
  std::unique_ptr<T> TakePayload() {
    if (!box_ || !dynamic_cast<T*>(box_->payload.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(box_->payload.release()));
  }
  // Clones share the payload: the first handler to take it owns it.
  wxEvent* Clone() const override { return new ShellMessageEvent(*this); }

 private:
  struct Box {
    std::unique_ptr<MessagePayload> payload;
  };
  UINT message_;
  WPARAM wParam_;
  LPARAM lParam_;
  std::shared_ptr<Box> box_;
};
wxDECLARE_EVENT(EVT_SHELL_MESSAGE, ShellMessageEvent);

// The user-interface thread's message queue and its connection to the event loop.
class ShellMessageRouter {
 public:
  static platform::MessageQueue& Queue();
  // Pumps the queue from `loopOwner`'s event handling each time a message arrives.
  static void Attach(wxEvtHandler* loopOwner);
  // Stops waking the loop (at exit); messages still queued are dropped with the queue.
  static void Detach();
};

// A window's registration as a message target for the life of this object. Messages to
// it arrive as EVT_SHELL_MESSAGE on the window; after destruction they are refused.
// Destroy it before the window's event handler goes (make it a member of the window).
class WindowMessageTarget {
 public:
  explicit WindowMessageTarget(wxEvtHandler* window);
  ~WindowMessageTarget();
  WindowMessageTarget(const WindowMessageTarget&) = delete;
  WindowMessageTarget& operator=(const WindowMessageTarget&) = delete;
  platform::HWND Handle() const { return handle_; }

 private:
  platform::HWND handle_ = nullptr;
};

// PostMessage: queues the message for the target's window; FALSE when the target is gone.
BOOL PostShellMessage(platform::HWND target, UINT message, WPARAM wParam, LPARAM lParam);

// PostMessage with an owned record, from any thread: queued on the target window's own
// event handler, so the record goes with the window when the window closes before the
// message is handled. When the target is gone it is freed here and FALSE returned.
BOOL PostOwnedMessage(platform::HWND target, UINT message, WPARAM wParam, std::unique_ptr<MessagePayload> payload,
                      LPARAM lParam = 0);

// PostMessage with an owned record to a window that has no message handle, on the
// user-interface thread: queued on its handler, freed with it if it closes first.
void QueueOwnedMessage(wxEvtHandler* target, UINT message, WPARAM wParam, std::unique_ptr<MessagePayload> payload,
                       LPARAM lParam = 0);

// SendMessage on the user-interface thread: handled before this returns. The record is
// freed after the handler unless the handler took it. FALSE when nobody handled it.
BOOL SendOwnedMessage(wxEvtHandler* target, UINT message, WPARAM wParam, std::unique_ptr<MessagePayload> payload,
                      LPARAM lParam = 0);

}  // namespace lumavist::shell
