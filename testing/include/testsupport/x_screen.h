// The screen as the X server holds it, read back from the root window the way a screenshot
// is taken (XGetImage), through a connection of its own. The toolkit's screen context is no
// substitute: on some runs it reads the root window without the windows on it and gives
// black for every pixel while the pictures are on the screen. The library is loaded by name
// (x_library.h).
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/x_library.h"

namespace testsupport {

struct ScreenColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

class XScreen {
 public:
  XScreen() {
    if (!connection_) return;
    const XLibrary& x = XLib();
    width_ = x.DisplayWidth(connection_.get(), x.DefaultScreen(connection_.get()));
    height_ = x.DisplayHeight(connection_.get(), x.DefaultScreen(connection_.get()));
  }

  bool Ok() const { return static_cast<bool>(connection_); }

  // The colours of `width` screen pixels from (x, y) rightwards, as they are on the screen
  // now; empty when the screen cannot be read there (no display, not wholly on the screen:
  // the server would answer with an error that ends the program).
  std::vector<ScreenColour> Row(int x, int y, int width) {
    std::vector<ScreenColour> out;
    if (!Ok() || width <= 0 || x < 0 || y < 0 || y >= height_ || x + width > width_) return out;
    const XLibrary& lib = XLib();
    void* const display = connection_.get();
    constexpr unsigned long kAllPlanes = ~0UL;
    constexpr int kZPixmap = 2;
    void* image = lib.GetImage(display, lib.DefaultRootWindow(display), x, y, static_cast<unsigned>(width), 1,
                               kAllPlanes, kZPixmap);
    if (!image) return out;
    // A 24-bit true-colour screen (Xvfb's): red, green and blue in the pixel's bytes 2, 1, 0.
    for (int i = 0; i < width; ++i) {
      const unsigned long v = lib.GetPixel(image, i, 0);
      out.push_back({static_cast<std::uint8_t>((v >> 16) & 0xff), static_cast<std::uint8_t>((v >> 8) & 0xff),
                     static_cast<std::uint8_t>(v & 0xff)});
    }
    lib.DestroyImage(image);
    return out;
  }

 private:
  XConnection connection_;
  int width_ = 0, height_ = 0;
};

}  // namespace testsupport
