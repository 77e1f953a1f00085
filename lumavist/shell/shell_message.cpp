#include "shell_message.h"

#include <atomic>

namespace lumavist::shell {

wxDEFINE_EVENT(EVT_SHELL_MESSAGE, ShellMessageEvent);

ShellMessageEvent::ShellMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
    : wxEvent(wxID_ANY, EVT_SHELL_MESSAGE), message_(message), wParam_(wParam), lParam_(lParam) {}

platform::MessageQueue& ShellMessageRouter::Queue() {
  static platform::MessageQueue queue;
  return queue;
}

namespace {
std::atomic<bool> g_pumpScheduled{false};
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

WindowMessageTarget::WindowMessageTarget(wxWindow* window) {
  handle_ = ShellMessageRouter::Queue().Register([window](UINT message, WPARAM wParam, LPARAM lParam) {
    ShellMessageEvent event(message, wParam, lParam);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  });
}

WindowMessageTarget::~WindowMessageTarget() { ShellMessageRouter::Queue().Unregister(handle_); }

BOOL PostShellMessage(platform::HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::PostToTarget(target, message, wParam, lParam);
}

}  // namespace lumavist::shell
