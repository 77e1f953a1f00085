// A pop-up menu brought up and its items clicked along a path with the mouse, for window
// tests, and opened again, as a person would, when it did not answer the pointer:
// - the menu never came: the toolkit's grab of the pointer and keys was refused (another
//   program held them) and the toolkit gave the menu up without a word; the release of the
//   button that opened it then reaches the program's windows, which a menu up would have taken;
// - the menu is shown but does not select the item under the pointer (seen under load, the
//   toolkit complaining that its grab was asked on a window not yet shown; a menu merely
//   without its grab still answers the pointer): it is closed with Escape, or, when it does not
//   hear that either, taken down through the toolkit.
// Run under Xvfb.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "modal_steps.h"
#include "toolkit_widgets.h"

namespace lumavist::mainframe {

// How the pop-up menu opened by one attempt turned out.
enum class PopupOutcome { Pending, Up, NeverCame, Dead };

// Whether a mouse button's release reached one of the program's windows while it lives.
class ButtonReleaseSeen final : public wxEventFilter {
 public:
  ButtonReleaseSeen() { wxEvtHandler::AddFilter(this); }
  ~ButtonReleaseSeen() override { wxEvtHandler::RemoveFilter(this); }
  ButtonReleaseSeen(const ButtonReleaseSeen&) = delete;
  ButtonReleaseSeen& operator=(const ButtonReleaseSeen&) = delete;
  int FilterEvent(wxEvent& e) override {
    const wxEventType type = e.GetEventType();
    if (type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_UP || type == wxEVT_MIDDLE_UP) seen = true;
    return Event_Skip;
  }
  bool seen = false;
};

// `open` brings up a pop-up menu of `owner` (it runs its own loop); its items are clicked
// along `path`. Up to three attempts; each one that failed prints a line.
inline ::testing::AssertionResult PopupChoose(wxWindow* owner, const std::function<void()>& open,
                                              const std::vector<wxString>& path, const PumpUntilFn& pumpUntil) {
  using namespace std::chrono_literals;
  using Popdown = void (*)(void*);
  static const auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  static const auto selected = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_menu_shell_get_selected_item"));
  if (!popdown || !selected || !owner) return ::testing::AssertionFailure() << "no toolkit or no window for the pop-up menu";
  const std::string item = path.empty() ? std::string() : path.back().utf8_string();
  wxMenu* shown = nullptr;
  bool closed = false;
  const auto onOpen = [&](wxMenuEvent& e) {
    e.Skip();
    if (!shown && e.GetMenu() && !e.GetMenu()->GetParent()) shown = e.GetMenu();
  };
  const auto onClose = [&](wxMenuEvent& e) {
    e.Skip();
    if (shown && e.GetMenu() == shown) closed = true;
  };
  owner->Bind(wxEVT_MENU_OPEN, onOpen);
  owner->Bind(wxEVT_MENU_CLOSE, onClose);
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  PopupOutcome outcome = PopupOutcome::Pending;
  ButtonReleaseSeen released;
  for (int attempt = 0; attempt < 3 && outcome != PopupOutcome::Up; ++attempt) {
    shown = nullptr;
    closed = false;
    outcome = PopupOutcome::Pending;
    int waited = 0;
    bool escaped = false, tookDown = false;
    released.seen = false;
    // The steps run on a timer, inside the menu's own loop once it is up (a tick is 25 ms or
    // more: the pointer rests at least two seconds).
    wxUIActionSimulator input;
    ModalSteps steps({[&] {
                        if (closed) {  // by Escape; the program may have destroyed it since
                          outcome = PopupOutcome::Dead;
                          return true;
                        }
                        if (!shown || !MenuShown(shown)) {
                          // The press was answered and nothing is shown: the toolkit gave up.
                          if (shown || PopupMenuUp() || !released.seen) return false;
                          outcome = PopupOutcome::NeverCame;
                          return true;
                        }
                        // The pointer rests on the first item of the path until the menu selects it.
                        wxMenuItem* first = nullptr;
                        for (wxMenuItem* m : shown->GetMenuItems())
                          if (!path.empty() && !m->IsSeparator() && m->GetItemLabelText() == path[0]) first = m;
                        const wxRect r = first ? WidgetOnScreen(first->GetMenuItem()) : wxRect();
                        if (!first || !first->IsEnabled() || selected(shown->m_menu) == first->GetMenuItem()) {
                          outcome = PopupOutcome::Up;  // the walk reports an item missing or disabled
                          return true;
                        }
                        if (!r.IsEmpty() && waited % 20 == 0)
                          input.MouseMove(wxPoint(r.x + r.width / 2 + waited / 20, r.y + r.height / 2));
                        if (++waited < 80) return false;
                        // Escape, as a person would; the toolkit takes down a menu that does not hear it.
                        if (!escaped) {
                          escaped = true;
                          input.Char(WXK_ESCAPE);
                          return false;
                        }
                        if (waited < 100) return false;
                        outcome = PopupOutcome::Dead;
                        tookDown = true;
                        popdown(shown->m_menu);
                        return true;
                      },
                      [&] {
                        if (outcome == PopupOutcome::Up) result = ClickMenuItems(shown, path, pumpUntil);
                        return true;
                      }});
    open();
    if (!pumpUntil([&] { return steps.Done(); }, 60s) || steps.stuckAt) {
      result = ::testing::AssertionFailure() << "the pop-up menu for " << item << " did not come and go";
      break;
    }
    if (outcome != PopupOutcome::Up)
      std::fprintf(stderr, "the pop-up menu for %s %s: opened again\n", item.c_str(),
                   outcome == PopupOutcome::NeverCame ? "never came"
                   : tookDown ? "selected nothing under the pointer and did not hear Escape: taken down"
                              : "selected nothing under the pointer: closed with Escape");
    pumpUntil([] { return false; }, 100ms);
  }
  owner->Unbind(wxEVT_MENU_OPEN, onOpen);
  owner->Unbind(wxEVT_MENU_CLOSE, onClose);
  if (result && outcome != PopupOutcome::Up)
    return ::testing::AssertionFailure() << "the pop-up menu for " << item << " never answered the pointer";
  return result;
}

}  // namespace lumavist::mainframe
