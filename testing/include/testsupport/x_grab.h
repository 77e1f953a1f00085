// Another program holding the keyboard: an active grab of it on the root window, made over a
// connection of its own, as a screen locker or another program's menu holds it. While it lasts
// the server refuses any other client's grab of the keyboard. The library is loaded by name
// (x_library.h).
#pragma once

#include "testsupport/x_library.h"

namespace testsupport {

class XKeyboardGrab {
 public:
  XKeyboardGrab() {
    const XLibrary& x = XLib();
    if (!connection_ || !x.GrabKeyboard || !x.UngrabKeyboard) return;
    constexpr int kGrabSuccess = 0, kGrabModeAsync = 1;
    const unsigned long root = x.DefaultRootWindow(connection_.get());
    held_ = x.GrabKeyboard(connection_.get(), root, 0, kGrabModeAsync, kGrabModeAsync, 0) == kGrabSuccess;
    x.Sync(connection_.get(), 0);
  }
  ~XKeyboardGrab() { Release(); }
  XKeyboardGrab(const XKeyboardGrab&) = delete;
  XKeyboardGrab& operator=(const XKeyboardGrab&) = delete;

  bool Held() const { return held_; }
  void Release() {
    if (!held_) return;
    XLib().UngrabKeyboard(connection_.get(), 0);
    XLib().Sync(connection_.get(), 0);
    held_ = false;
  }

 private:
  XConnection connection_;
  bool held_ = false;
};

}  // namespace testsupport
