// A person in front of a modal window, for main-frame window tests: clicks through the X
// server, and steps run one after the other on a timer while the window's own loop runs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <memory>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "modal_dialogs.h"
#include "native_boxes.h"
#include "testsupport/user_input.h"

namespace lumavist::mainframe {

// A click at a screen point, as the mouse gives it.
inline void ClickAt(const wxPoint& screen, int button = wxMOUSE_BTN_LEFT) {
  wxUIActionSimulator input;
  input.MouseMove(screen);
  input.MouseClick(button);
}

// Clicks the middle of `w` again when the pointer is no longer over it: a page can still move
// its controls after they looked settled, and a click sent then lands where the control was. A
// person whose click missed clicks again. At most `most` times; each one is said on stderr.
class ClickAgainIfMissed {
 public:
  explicit ClickAgainIfMissed(int most = 3) : left_(most) {}
  void operator()(const wxWindow* w, const char* what) {
    if (!w || !w->IsShownOnScreen() || left_ == 0) return;
    const wxRect now = w->GetScreenRect();
    const wxPoint pointer = wxGetMousePosition();
    if (now.Contains(pointer)) return;
    --left_;
    std::fprintf(stderr, "%s moved from under the pointer (%d,%d) to %d,%d %dx%d: clicked again\n", what,
                 pointer.x, pointer.y, now.x, now.y, now.width, now.height);
    ClickAt(wxPoint(now.x + now.width / 2, now.y + now.height / 2));
  }

 private:
  int left_;
};

// True once `w` is on screen at the place it had at the previous call: a page still being laid
// out moves its controls, and a click sent before that lands where the control used to be.
class SettledOnScreen {
 public:
  bool operator()(const wxWindow* w) {
    if (!w || !w->IsShownOnScreen()) return false;
    const wxRect now = w->GetScreenRect();
    const bool same = now == last_;
    last_ = now;
    return same;
  }

 private:
  wxRect last_;
};

// Runs the steps one after the other while a modal window runs, each on a timer tick: an
// action (input through the X server) answers true when done, a check answers whether what
// it waits for has happened. A step that waits more than about ten seconds is counted as
// stuck: the toolkit's message boxes left open are named and closed, and every modal dialog is
// then ended with Cancel, the innermost first, one a tick.
class ModalSteps {
 public:
  explicit ModalSteps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    timer_.Start(25);
  }
  ~ModalSteps() { timer_.Stop(); }
  bool Done() const { return next_ == steps_.size(); }
  std::size_t Step() const { return next_; }  // the step under way, counted from 0
  std::size_t Steps() const { return steps_.size(); }
  std::size_t stuckAt = 0;  // 1 + the step that never came true, 0 when none

 private:
  void Tick() {
    if (busy_) return;
    busy_ = true;
    if (stuckAt) {
      EndOneModalRun();
    } else if (Done()) {
    } else if (steps_[next_]()) {
      ++next_;
      waited_ = 0;
    } else if (++waited_ > 400) {
      stuckAt = next_ + 1;
      next_ = steps_.size();
      for (const std::string& text : NativeBoxTexts()) ADD_FAILURE() << "a message box was left open: " << text;
      CloseNativeBoxes();
      EndOneModalRun();
    }
    busy_ = false;
  }
  void EndOneModalRun() {
    if (modal_.EndInnermost()) return;
    // A dialog that began before these steps: the hook did not see it start.
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
        d->EndModal(wxID_CANCEL);
        return;
      }
  }
  ModalDialogs modal_;
  std::vector<std::function<bool()>> steps_;
  std::size_t next_ = 0;
  int waited_ = 0;
  bool busy_ = false;
  wxTimer timer_;
};

// The top-level window of type T shown (named `name` unless it is empty), or null.
template <class T>
T* Shown(const wxString& name = wxString()) {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* t = dynamic_cast<T*>(w); t && t->IsShown() && !t->IsBeingDeleted() && (name.empty() || t->GetName() == name))
      return t;
  return nullptr;
}

// A left click in the middle of a window, as the mouse gives it.
inline void Click(const wxWindow* w) {
  if (w) ClickAt(testsupport::ScreenCentre(*w));
}

// Radio buttons and check boxes take the click on their indicator, at the left end.
inline void ClickIndicator(const wxWindow* w) {
  if (!w) return;
  const wxRect r = w->GetScreenRect();
  wxUIActionSimulator input;
  input.MouseMove(wxPoint(r.x + std::min(8, r.width / 2), r.y + r.height / 2));
  input.MouseClick();
}

// The first window of type T at or under `root`, depth first.
template <class T>
T* Within(wxWindow* root) {
  if (!root) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (wxWindow* child : root->GetChildren())
    if (T* t = Within<T>(child)) return t;
  return nullptr;
}

// The first window of type T at or under any top-level window, depth first, leaving out
// those being deleted; null when there is none.
template <class T>
T* Anywhere() {
  const std::function<T*(wxWindow*)> below = [&below](wxWindow* w) -> T* {
    if (auto* t = dynamic_cast<T*>(w); t && !t->IsBeingDeleted()) return t;
    for (wxWindow* child : w->GetChildren())
      if (T* t = below(child)) return t;
    return nullptr;
  };
  for (wxWindow* top : wxTopLevelWindows)
    if (T* t = below(top)) return t;
  return nullptr;
}

// Selects what a field holds and types `text` over it; the field must have the keyboard
// (the pointer rests on it).
inline void TypeOver(const wxString& text) {
  wxUIActionSimulator input;
  input.Char('A', wxMOD_CONTROL);
  if (text.empty())
    input.Char(WXK_BACK);
  else
    input.Text(text.utf8_str());
}

// A step of ModalSteps: the wheel turned over the choice `find` gives, one notch at a time,
// until it shows the first entry `wanted` accepts (`what` names it in a failure). The
// pointer rests on the list a moment before each notch: a notch sent with the move may
// reach the window the pointer left.
inline std::function<bool()> WheelToEntry(std::function<wxChoice*()> find, std::function<bool(const wxString&)> wanted,
                                          wxString what) {
  return [=, ticks = 0]() mutable {
    wxChoice* list = find();
    if (!list || !list->IsShownOnScreen()) return false;
    int target = wxNOT_FOUND;
    for (unsigned i = 0; i < list->GetCount() && target == wxNOT_FOUND; ++i)
      if (wanted(list->GetString(i))) target = static_cast<int>(i);
    if (target == wxNOT_FOUND) {
      ADD_FAILURE() << "no entry " << what;
      return true;
    }
    if (list->GetSelection() == target) return true;
    if (++ticks % 4 == 1) testsupport::MovePointerTo(testsupport::ScreenCentre(*list));
    else if (ticks % 4 == 3) testsupport::TurnWheel(list->GetSelection() > target);
    return false;
  };
}
// The same, to the entry that reads `entry`.
inline std::function<bool()> WheelToEntry(std::function<wxChoice*()> find, wxString entry) {
  return WheelToEntry(std::move(find), [entry](const wxString& e) { return e == entry; }, entry);
}

// A step of ModalSteps: a click on the control `find` gives once it is enabled and stands
// still on the screen.
inline std::function<bool()> ClickWhenSettled(std::function<wxWindow*()> find) {
  auto settled = std::make_shared<SettledOnScreen>();
  return [=] {
    wxWindow* control = find();
    if (!control || !control->IsEnabled() || !(*settled)(control)) return false;
    Click(control);
    return true;
  };
}
// A step of ModalSteps: a click on the control `id` of the window `find` gives, once it is
// enabled and stands still.
inline std::function<bool()> ClickButton(std::function<wxWindow*()> find, int id) {
  return ClickWhenSettled([find = std::move(find), id]() -> wxWindow* {
    wxWindow* top = find();
    return top ? top->FindWindow(id) : nullptr;
  });
}

// The same, to the first entry that starts with `prefix`.
inline std::function<bool()> WheelTo(std::function<wxChoice*()> find, wxString prefix) {
  return WheelToEntry(std::move(find), [prefix](const wxString& e) { return e.StartsWith(prefix); }, prefix);
}

}  // namespace lumavist::mainframe
