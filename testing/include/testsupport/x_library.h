// The X client library and its test extension, loaded by name once per test program, so a
// test needs neither their headers nor a link to them; the entry points the screen reader
// (x_screen.h), the pointer (x_pointer.h), the input helpers (user_input.h) and another
// program's grab (x_grab.h) use. A display is an opaque pointer here, as the library hands it
// out.
#pragma once

#include <dlfcn.h>

#include <type_traits>

namespace testsupport {

struct XLibrary {
  // libX11
  void* (*OpenDisplay)(const char* name) = nullptr;
  int (*CloseDisplay)(void* display) = nullptr;
  int (*Sync)(void* display, int discard) = nullptr;
  int (*Flush)(void* display) = nullptr;
  int (*DefaultScreen)(void* display) = nullptr;
  unsigned long (*DefaultRootWindow)(void* display) = nullptr;
  int (*DisplayWidth)(void* display, int screen) = nullptr;
  int (*DisplayHeight)(void* display, int screen) = nullptr;
  void* (*GetImage)(void* display, unsigned long drawable, int x, int y, unsigned width, unsigned height,
                    unsigned long planes, int format) = nullptr;
  unsigned long (*GetPixel)(void* image, int x, int y) = nullptr;
  int (*DestroyImage)(void* image) = nullptr;
  int (*SetInputFocus)(void* display, unsigned long window, int revertTo, unsigned long time) = nullptr;
  int (*GetWindowAttributes)(void* display, unsigned long window, void* attributes) = nullptr;
  int (*FetchName)(void* display, unsigned long window, char** name) = nullptr;
  int (*Free)(void* data) = nullptr;
  int (*GrabKeyboard)(void* display, unsigned long window, int ownerEvents, int pointerMode, int keyboardMode,
                      unsigned long time) = nullptr;
  int (*UngrabKeyboard)(void* display, unsigned long time) = nullptr;
  // libXtst
  int (*FakeMotionEvent)(void* display, int screen, int x, int y, unsigned long delay) = nullptr;
  int (*FakeButtonEvent)(void* display, unsigned button, int press, unsigned long delay) = nullptr;

  // Every entry point of libX11 was found.
  bool Ok() const {
    return OpenDisplay && CloseDisplay && Sync && Flush && DefaultScreen && DefaultRootWindow && DisplayWidth &&
           DisplayHeight && GetImage && GetPixel && DestroyImage && SetInputFocus;
  }
  // The test extension's entry points were found too.
  bool HasTestExtension() const { return Ok() && FakeMotionEvent && FakeButtonEvent; }
};

// The libraries, loaded at the first call and kept for the program's life.
inline const XLibrary& XLib() {
  static const XLibrary library = [] {
    XLibrary l;
    void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* const xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    const auto find = [](void* from, auto& entry, const char* name) {
      if (from) entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(from, name));
    };
    find(x11, l.OpenDisplay, "XOpenDisplay");
    find(x11, l.CloseDisplay, "XCloseDisplay");
    find(x11, l.Sync, "XSync");
    find(x11, l.Flush, "XFlush");
    find(x11, l.DefaultScreen, "XDefaultScreen");
    find(x11, l.DefaultRootWindow, "XDefaultRootWindow");
    find(x11, l.DisplayWidth, "XDisplayWidth");
    find(x11, l.DisplayHeight, "XDisplayHeight");
    find(x11, l.GetImage, "XGetImage");
    find(x11, l.GetPixel, "XGetPixel");
    find(x11, l.DestroyImage, "XDestroyImage");
    find(x11, l.SetInputFocus, "XSetInputFocus");
    find(x11, l.GetWindowAttributes, "XGetWindowAttributes");
    find(x11, l.FetchName, "XFetchName");
    find(x11, l.Free, "XFree");
    find(x11, l.GrabKeyboard, "XGrabKeyboard");
    find(x11, l.UngrabKeyboard, "XUngrabKeyboard");
    find(xtst, l.FakeMotionEvent, "XTestFakeMotionEvent");
    find(xtst, l.FakeButtonEvent, "XTestFakeButtonEvent");
    return l;
  }();
  return library;
}

// A connection of its own to the X server DISPLAY names, closed with the object; null when
// the library or the server is not there.
class XConnection {
 public:
  XConnection() : display_(XLib().Ok() ? XLib().OpenDisplay(nullptr) : nullptr) {}
  ~XConnection() {
    if (display_) XLib().CloseDisplay(display_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  void* get() const { return display_; }
  explicit operator bool() const { return display_ != nullptr; }

 private:
  void* display_;
};

}  // namespace testsupport
