// The screen as the X server holds it, read back from the root window the way a screenshot
// is taken (XGetImage), through a connection of its own. The toolkit's screen context is no
// substitute: on some runs it reads the root window without the windows on it and gives
// black for every pixel while the pictures are on the screen. The library is loaded by name,
// as in x_pointer.h, so a test program needs neither its headers nor a link to it.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <vector>

namespace testsupport {

struct ScreenColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

class XScreen {
 public:
  XScreen() {
    x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11_) return;
    open_ = reinterpret_cast<OpenFn>(dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<CloseFn>(dlsym(x11_, "XCloseDisplay"));
    root_ = reinterpret_cast<RootFn>(dlsym(x11_, "XDefaultRootWindow"));
    getImage_ = reinterpret_cast<GetImageFn>(dlsym(x11_, "XGetImage"));
    getPixel_ = reinterpret_cast<GetPixelFn>(dlsym(x11_, "XGetPixel"));
    destroyImage_ = reinterpret_cast<DestroyImageFn>(dlsym(x11_, "XDestroyImage"));
    const auto screen = reinterpret_cast<ScreenFn>(dlsym(x11_, "XDefaultScreen"));
    const auto width = reinterpret_cast<ExtentFn>(dlsym(x11_, "XDisplayWidth"));
    const auto height = reinterpret_cast<ExtentFn>(dlsym(x11_, "XDisplayHeight"));
    if (!open_ || !close_ || !root_ || !getImage_ || !getPixel_ || !destroyImage_ || !screen || !width || !height) return;
    display_ = open_(nullptr);
    if (!display_) return;
    width_ = width(display_, screen(display_));
    height_ = height(display_, screen(display_));
  }
  ~XScreen() {
    if (display_) close_(display_);
    if (x11_) dlclose(x11_);
  }
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool Ok() const { return display_ != nullptr; }

  // The colours of `width` screen pixels from (x, y) rightwards, as they are on the screen
  // now; empty when the screen cannot be read there (no display, not wholly on the screen:
  // the server would answer with an error that ends the program).
  std::vector<ScreenColour> Row(int x, int y, int width) {
    std::vector<ScreenColour> out;
    if (!Ok() || width <= 0 || x < 0 || y < 0 || y >= height_ || x + width > width_) return out;
    constexpr unsigned long kAllPlanes = ~0UL;
    constexpr int kZPixmap = 2;
    void* image = getImage_(display_, root_(display_), x, y, static_cast<unsigned>(width), 1, kAllPlanes, kZPixmap);
    if (!image) return out;
    // A 24-bit true-colour screen (Xvfb's): red, green and blue in the pixel's bytes 2, 1, 0.
    for (int i = 0; i < width; ++i) {
      const unsigned long v = getPixel_(image, i, 0);
      out.push_back({static_cast<std::uint8_t>((v >> 16) & 0xff), static_cast<std::uint8_t>((v >> 8) & 0xff),
                     static_cast<std::uint8_t>(v & 0xff)});
    }
    destroyImage_(image);
    return out;
  }

 private:
  using OpenFn = void* (*)(const char*);
  using CloseFn = int (*)(void*);
  using RootFn = unsigned long (*)(void*);
  using GetImageFn = void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int);
  using GetPixelFn = unsigned long (*)(void*, int, int);
  using DestroyImageFn = int (*)(void*);
  using ScreenFn = int (*)(void*);
  using ExtentFn = int (*)(void*, int);
  void* x11_ = nullptr;
  int width_ = 0, height_ = 0;
  void* display_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  RootFn root_ = nullptr;
  GetImageFn getImage_ = nullptr;
  GetPixelFn getPixel_ = nullptr;
  DestroyImageFn destroyImage_ = nullptr;
};

}  // namespace testsupport
