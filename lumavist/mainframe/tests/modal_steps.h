// A person in front of a modal window, for main-frame window tests: clicks through the X
// server, and steps run one after the other on a timer while the window's own loop runs.
#pragma once

#include <cstddef>
#include <memory>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "testsupport/user_input.h"

namespace lumavist::mainframe {

// A left click at a screen point, as the mouse gives it.
inline void ClickAt(const wxPoint& screen) {
  wxUIActionSimulator input;
  input.MouseMove(screen);
  input.MouseClick();
}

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
// it waits for has happened. A step that waits more than about ten seconds ends every modal
// dialog with Cancel and is counted as stuck.
class ModalSteps {
 public:
  explicit ModalSteps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    timer_.Start(25);
  }
  ~ModalSteps() { timer_.Stop(); }
  bool Done() const { return next_ == steps_.size(); }
  std::size_t stuckAt = 0;  // 1 + the step that never came true, 0 when none

 private:
  void Tick() {
    if (Done() || busy_) return;
    busy_ = true;
    if (steps_[next_]()) {
      ++next_;
      waited_ = 0;
    } else if (++waited_ > 400) {
      stuckAt = next_ + 1;
      next_ = steps_.size();
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    }
    busy_ = false;
  }
  std::vector<std::function<bool()>> steps_;
  std::size_t next_ = 0;
  int waited_ = 0;
  bool busy_ = false;
  wxTimer timer_;
};

// A step of ModalSteps: one notch of the wheel over the choice `find` gives, each tick,
// until it shows an entry starting with `prefix` (down the list, then up).
inline std::function<bool()> WheelTo(std::function<wxChoice*()> find, wxString prefix) {
  auto notches = std::make_shared<int>(0);
  return [=] {
    wxChoice* choice = find();
    if (!choice || !choice->IsShownOnScreen()) return false;
    if (choice->GetStringSelection().StartsWith(prefix)) return true;
    const int count = static_cast<int>(choice->GetCount());
    if (*notches > 2 * count + 2) {
      ADD_FAILURE() << "the wheel found no entry " << prefix;
      return true;
    }
    testsupport::MovePointerTo(testsupport::ScreenCentre(*choice));
    testsupport::TurnWheel(++*notches > count + 1);
    return false;
  };
}

}  // namespace lumavist::mainframe
