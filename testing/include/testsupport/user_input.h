// Input as a user gives it, through the X server (XTest), for window tests under Xvfb.
// Without a window manager the keyboard goes to the window under the pointer, so each
// helper moves the pointer first. The caller runs the event loop afterwards.
#pragma once

#include <wx/uiaction.h>
#include <wx/window.h>

#include "testsupport/x_library.h"

namespace testsupport {

// The middle of `window` on the screen.
inline wxPoint ScreenCentre(const wxWindow& window) {
  const wxRect r = window.GetScreenRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// A key (with wxMOD_* modifiers) pressed and released with the pointer over `over`.
inline void PressKeyOver(const wxWindow& over, int key, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator input;
  input.MouseMove(ScreenCentre(over));
  input.Char(key, modifiers);
}

// A double click of the left button at a screen point.
inline void DoubleClickAt(const wxPoint& screen) {
  wxUIActionSimulator input;
  input.MouseMove(screen);
  input.MouseDblClick();
}

// One notch of the mouse wheel (away from the user when `up`) where the pointer is; move
// it there first (MovePointerTo) and let the toolkit see the move. The toolkit's simulator
// has no wheel: the X server's test extension is asked directly. False when the X
// libraries cannot be loaded.
inline bool TurnWheel(bool up) {
  if (!XLib().HasTestExtension()) return false;
  const XConnection display;
  if (!display) return false;
  const unsigned wheel = up ? 4 : 5;
  XLib().FakeButtonEvent(display.get(), wheel, 1, 0);
  XLib().FakeButtonEvent(display.get(), wheel, 0, 0);
  XLib().Flush(display.get());
  return true;
}

inline void MovePointerTo(const wxPoint& screen) {
  wxUIActionSimulator input;
  input.MouseMove(screen);
}

// The keyboard back to the window under the pointer, as the X server starts: a window that
// held the input focus and went leaves it on the root window, where the toolkit's windows
// never learn they have it (there is no window manager to move it). False when the X
// library cannot be loaded.
inline bool KeyboardFollowsPointer() {
  const XConnection display;
  if (!display) return false;
  constexpr unsigned long kPointerRoot = 1;
  constexpr int kRevertToPointerRoot = 1;
  XLib().SetInputFocus(display.get(), kPointerRoot, kRevertToPointerRoot, 0);
  return true;
}

}  // namespace testsupport
