#include "shell_message.h"

#include <atomic>
#include <map>
#include <mutex>

namespace lumavist::shell {

wxDEFINE_EVENT(EVT_SHELL_MESSAGE, ShellMessageEvent);

ShellMessageEvent::ShellMessageEvent(UINT message, WPARAM wParam, LPARAM lParam,
                                     std::unique_ptr<MessagePayload> payload)
    : wxEvent(wxID_ANY, EVT_SHELL_MESSAGE), message_(message), wParam_(wParam), lParam_(lParam) {
  if (payload) box_ = std::make_shared<Box>(Box{std::move(payload)});
}

platform::MessageQueue& ShellMessageRouter::Queue() {
  static platform::MessageQueue queue;
  return queue;
}

namespace {
std::atomic<bool> g_pumpScheduled{false};

// The handlers of the registered targets, for messages with records. A poster queues
// under the lock, and a target leaves under it, so nothing is queued on a handler that
// is going away; what was queued goes with the handler's pending events.
struct TargetHandlers {
  std::mutex mutex;
  std::map<platform::HWND, wxEvtHandler*> handlers;
};
TargetHandlers& Handlers() {
  static TargetHandlers handlers;
  return handlers;
}
}  // namespace

void ShellMessageRouter::Attach(wxEvtHandler* loopOwner) {
  // One pump call per burst: posters on any thread only schedule it.
  Queue().SetWakeUp([loopOwner] {
    if (g_pumpScheduled.exchange(true)) return;
    loopOwner->CallAfter([] {
      g_pumpScheduled = false;
      Queue().Pump();
    });
  });
}

void ShellMessageRouter::Detach() { Queue().SetWakeUp({}); }

namespace {
wxEvtHandler* HandlerOf(wxEvtHandler* target) {
  if (auto* window = dynamic_cast<wxWindow*>(target)) return window->GetEventHandler();
  return target;
}
}  // namespace

WindowMessageTarget::WindowMessageTarget(wxEvtHandler* window) {
  handle_ = ShellMessageRouter::Queue().Register([window](UINT message, WPARAM wParam, LPARAM lParam) {
    ShellMessageEvent event(message, wParam, lParam);
    event.SetEventObject(window);
    HandlerOf(window)->ProcessEvent(event);
  });
  std::lock_guard lock(Handlers().mutex);
  Handlers().handlers[handle_] = window;
}

WindowMessageTarget::~WindowMessageTarget() {
  {
    std::lock_guard lock(Handlers().mutex);
    Handlers().handlers.erase(handle_);
  }
  ShellMessageRouter::Queue().Unregister(handle_);
}

BOOL PostOwnedMessage(platform::HWND target, UINT message, WPARAM wParam, std::unique_ptr<MessagePayload> payload,
                      LPARAM lParam) {
  std::lock_guard lock(Handlers().mutex);
  const auto it = Handlers().handlers.find(target);
  if (it == Handlers().handlers.end()) return FALSE;  // the record goes with `payload`
  auto* event = new ShellMessageEvent(message, wParam, lParam, std::move(payload));
  event->SetEventObject(it->second);
  // The target's own handler (not a pushed one) holds the event: its pending events are
  // deleted with it.
  it->second->QueueEvent(event);
  return TRUE;
}

void QueueOwnedMessage(wxEvtHandler* target, UINT message, WPARAM wParam, std::unique_ptr<MessagePayload> payload,
                       LPARAM lParam) {
  if (!target) return;
  auto* event = new ShellMessageEvent(message, wParam, lParam, std::move(payload));
  event->SetEventObject(target);
  target->QueueEvent(event);
}

BOOL SendOwnedMessage(wxEvtHandler* target, UINT message, WPARAM wParam, std::unique_ptr<MessagePayload> payload,
                      LPARAM lParam) {
  if (!target) return FALSE;
  ShellMessageEvent event(message, wParam, lParam, std::move(payload));
  event.SetEventObject(target);
  return HandlerOf(target)->ProcessEvent(event) ? TRUE : FALSE;
}

BOOL PostShellMessage(platform::HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::PostToTarget(target, message, wParam, lParam);
}

}  // namespace lumavist::shell
