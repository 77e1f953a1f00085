#include "ui/display_flush.h"

#include <dlfcn.h>

namespace lumavist::ui {

void SendPendingDisplayRequests() {
  // GDK is already loaded by the window library: reached by name, as the build has no
  // toolkit headers.
  using GetDefault = void* (*)();
  using Flush = void (*)(void*);
  static const auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static const auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "gdk_display_flush"));
  if (!getDefault || !flush) return;
  if (void* display = getDefault()) flush(display);
}

}  // namespace lumavist::ui
