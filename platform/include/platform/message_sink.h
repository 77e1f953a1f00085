// Window-message shim. A "window" is a target registered with a handler; posting queues
// (msg, wParam, lParam) for the thread that owns the target's queue. The program routes
// the queue into its event loop; tests pump it by hand.
//
// The camera library, which links nothing of the program, finds the poster by name:
// the executable exports `PostMessageW` (see message_sink_export.cpp, linked into hosts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

using HWND = void*;
using MessageHandler = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Messages for the targets of one thread. Pump() runs the handlers of queued messages.
class MessageQueue {
 public:
  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  // Registers a target; the handle is valid until Unregister. Messages posted to an
  // unregistered handle are refused (PostMessageW answers FALSE).
  HWND Register(MessageHandler handler);
  void Unregister(HWND target);

  // Called when a message arrives, from the posting thread (to wake an event loop).
  void SetWakeUp(std::function<void()> wake);

  // Runs the handlers of every queued message in order; returns how many ran.
  std::size_t Pump();
  // Waits up to timeoutMs (real time) for a message, then pumps. Returns how many ran.
  std::size_t PumpFor(std::uint32_t timeoutMs);
  // Takes the queued messages `msg` for `target` out of the queue unhandled (the others
  // keep their order) and returns their lParam values in queue order.
  std::vector<LPARAM> Remove(HWND target, UINT msg);

  struct State;  // shared with the poster; defined in message_sink.cpp

 private:
  std::shared_ptr<State> state_;
};

// Posts to a registered target of any queue; FALSE when the target is unknown.
BOOL PostToTarget(HWND target, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform

// The poster the camera library looks up with dlsym(RTLD_DEFAULT, "PostMessageW").
extern "C" BOOL PostMessageW(void* hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
