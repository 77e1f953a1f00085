// Private window messages in the wx event loop. The platform's message shim queues
// (message, wParam, lParam) for a registered target from any thread (PostMessageW, which
// the camera library finds in the process, ends there too); the router pumps that queue
// on the user-interface thread and delivers each message to its window as a
// ShellMessageEvent carrying the message number and both parameters.
#pragma once

#include <cstdint>

#include <wx/event.h>
#include <wx/window.h>

#include "platform/message_sink.h"

namespace lumavist::shell {

// Message numbers the start-up posts.
inline constexpr UINT kMsgConnectDatabase = 1170;
inline constexpr UINT kMsgRebuildCameraList = 1426;
inline constexpr UINT kMsgShowPane = 1927;
inline constexpr UINT kMsgMosaicNotice = 1141;
inline constexpr UINT kMsgOpenFile = 1125;
inline constexpr UINT kMsgDeviceChange = 0x0219;  // WM_DEVICECHANGE
inline constexpr WPARAM kDbtDevNodesChanged = 0x0007;
inline constexpr WPARAM kDbtDeviceArrival = 0x8000;
inline constexpr WPARAM kDbtDeviceRemoveComplete = 0x8004;
inline constexpr WPARAM kShowAllPanes = 0xFFFFFFFF;

class ShellMessageEvent : public wxEvent {
 public:
  ShellMessageEvent(UINT message = 0, WPARAM wParam = 0, LPARAM lParam = 0);
  UINT Message() const { return message_; }
  WPARAM WParam() const { return wParam_; }
  LPARAM LParam() const { return lParam_; }
  wxEvent* Clone() const override { return new ShellMessageEvent(*this); }

 private:
  UINT message_;
  WPARAM wParam_;
  LPARAM lParam_;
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
class WindowMessageTarget {
 public:
  explicit WindowMessageTarget(wxWindow* window);
  ~WindowMessageTarget();
  WindowMessageTarget(const WindowMessageTarget&) = delete;
  WindowMessageTarget& operator=(const WindowMessageTarget&) = delete;
  platform::HWND Handle() const { return handle_; }

 private:
  platform::HWND handle_ = nullptr;
};

// PostMessage: queues the message for the target's window; FALSE when the target is gone.
BOOL PostShellMessage(platform::HWND target, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace lumavist::shell
