// Real pointer input through the X server's test extension: a move and a wheel turn reach
// whatever window lies under the pointer, as a user's mouse does, and the toolkit's own
// controls react to them as they would to the user. The libraries are loaded by name, so a
// test program needs neither their headers nor a link to them. Tests that use it run alone
// (the pointer is the display's).
#pragma once

#include <dlfcn.h>

namespace testsupport {

class XPointer {
 public:
  XPointer() {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_ || !xtst_) return;
    open_ = reinterpret_cast<OpenFn>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<CloseFn>(dlsym(x11_, "XCloseDisplay"));
    sync_ = reinterpret_cast<SyncFn>(dlsym(x11_, "XSync"));
    motion_ = reinterpret_cast<MotionFn>(dlsym(xtst_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<ButtonFn>(dlsym(xtst_, "XTestFakeButtonEvent"));
    if (open_ && close_ && sync_ && motion_ && button_) display_ = open_(nullptr);
  }
  ~XPointer() {
    if (display_) close_(display_);
    if (xtst_) dlclose(xtst_);
    if (x11_) dlclose(x11_);
  }
  XPointer(const XPointer&) = delete;
  XPointer& operator=(const XPointer&) = delete;

  bool Ok() const { return display_ != nullptr; }
  // To a point of the screen.
  void MoveTo(int x, int y) {
    if (!Ok()) return;
    motion_(display_, -1, x, y, 0);
    sync_(display_, 0);
  }
  // Notches of the wheel: positive away from the user (scrolls up), negative towards.
  void Wheel(int notches) {
    if (!Ok()) return;
    const unsigned int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
      button_(display_, button, 1, 0);
      button_(display_, button, 0, 0);
    }
    sync_(display_, 0);
  }

 private:
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using SyncFn = int (*)(void*, int);
  using MotionFn = int (*)(void*, int, int, int, unsigned long);
  using ButtonFn = int (*)(void*, unsigned int, int, unsigned long);
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  SyncFn sync_ = nullptr;
  MotionFn motion_ = nullptr;
  ButtonFn button_ = nullptr;
};

}  // namespace testsupport
