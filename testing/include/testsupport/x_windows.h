// A window as the X server holds it, read over a connection of the test's own: whether the
// server shows it, where, and its title. The toolkit's own state can run ahead of the server's
// (a window it has mapped is not on the screen until its request is flushed and served), and
// input through the server reaches only what the server shows. The library is loaded by name
// (x_library.h).
#pragma once

#include <optional>
#include <string>

#include "testsupport/x_library.h"

namespace testsupport {

struct XWindowState {
  bool viewable = false;  // mapped, and its parents too
  int x = 0, y = 0, width = 0, height = 0;  // in its parent
  std::string title;      // WM_NAME
};

// The state of `window`; none when the library, the server or the window is not there.
inline std::optional<XWindowState> ReadXWindow(unsigned long window) {
  const XLibrary& x = XLib();
  if (!x.GetWindowAttributes || !x.FetchName || !x.Free) return std::nullopt;
  const XConnection display;
  if (!display || !window) return std::nullopt;
  // XWindowAttributes as libX11 lays it out.
  struct Attributes {
    int x, y, width, height, borderWidth, depth;
    void* visual;
    unsigned long root;
    int windowClass, bitGravity, winGravity, backingStore;
    unsigned long backingPlanes, backingPixel;
    int saveUnder;
    unsigned long colormap;
    int mapInstalled, mapState;
    long allEventMasks, yourEventMask, doNotPropagateMask;
    int overrideRedirect;
    void* screen;
  } a{};
  if (!x.GetWindowAttributes(display.get(), window, &a)) return std::nullopt;
  constexpr int kIsViewable = 2;
  XWindowState state{a.mapState == kIsViewable, a.x, a.y, a.width, a.height, {}};
  char* name = nullptr;
  if (x.FetchName(display.get(), window, &name) && name) {
    state.title = name;
    x.Free(name);
  }
  return state;
}

}  // namespace testsupport
