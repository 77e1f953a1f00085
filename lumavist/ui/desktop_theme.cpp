#include "ui/desktop_theme.h"

#include <dlfcn.h>

namespace lumavist::ui {

bool PreferDarkDesktopTheme(bool dark) {
  // GTK is already loaded by the window library: its settings object is reached by name,
  // so the build needs no toolkit headers.
  using GetDefault = void* (*)();
  using SetProperty = void (*)(void*, const char*, ...);
  auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
  auto set = reinterpret_cast<SetProperty>(dlsym(RTLD_DEFAULT, "g_object_set"));
  if (!getDefault || !set) return false;
  void* settings = getDefault();
  if (!settings) return false;
  set(settings, "gtk-application-prefer-dark-theme", dark ? 1 : 0, static_cast<void*>(nullptr));
  return true;
}

}  // namespace lumavist::ui
