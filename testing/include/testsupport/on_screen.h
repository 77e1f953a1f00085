// What the user sees of a window: shown, not empty, and inside the client area of every
// window around it (a parent clips what lies outside it). Window tests under Xvfb.
#pragma once

#include <gtest/gtest.h>
#include <wx/window.h>

namespace testsupport {

// Checks the windows around `control` up to `outermost` (its top-level window when null).
inline ::testing::AssertionResult SeenInside(const wxWindow* control, const wxWindow* outermost = nullptr) {
  if (!control) return ::testing::AssertionFailure() << "missing";
  if (!control->IsShownOnScreen()) return ::testing::AssertionFailure() << "hidden";
  const wxRect r = control->GetScreenRect();
  if (r.IsEmpty()) return ::testing::AssertionFailure() << "empty";
  for (const wxWindow* w = control->GetParent(); w; w = w->GetParent()) {
    const wxRect area(w->ClientToScreen(wxPoint(0, 0)), w->GetClientSize());
    if (!area.Contains(r))
      return ::testing::AssertionFailure() << "screen rectangle (" << r.x << ", " << r.y << ", " << r.width << " x "
                                           << r.height << ") outside (" << area.x << ", " << area.y << ", "
                                           << area.width << " x " << area.height << ") of "
                                           << w->GetClassInfo()->GetClassName();
    if (w == outermost || w->IsTopLevel()) break;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
