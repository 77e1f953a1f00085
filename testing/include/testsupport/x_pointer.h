// Real pointer input through the X server's test extension: a move and a wheel turn reach
// whatever window lies under the pointer, as a user's mouse does, and the toolkit's own
// controls react to them as they would to the user. The libraries are loaded by name
// (x_library.h). Tests that use it run alone (the pointer is the display's).
#pragma once

#include "testsupport/x_library.h"

namespace testsupport {

class XPointer {
 public:
  bool Ok() const { return connection_ && XLib().HasTestExtension(); }
  // To a point of the screen.
  void MoveTo(int x, int y) {
    if (!Ok()) return;
    XLib().FakeMotionEvent(connection_.get(), -1, x, y, 0);
    XLib().Sync(connection_.get(), 0);
  }
  // Notches of the wheel: positive away from the user (scrolls up), negative towards.
  void Wheel(int notches) {
    if (!Ok()) return;
    const unsigned int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
      XLib().FakeButtonEvent(connection_.get(), button, 1, 0);
      XLib().FakeButtonEvent(connection_.get(), button, 0, 0);
    }
    XLib().Sync(connection_.get(), 0);
  }

 private:
  XConnection connection_;
};

}  // namespace testsupport
