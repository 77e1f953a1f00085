#include "ui/desktop_theme.h"

#include <dlfcn.h>

namespace lumavist::ui {

bool PreferDarkDesktopTheme(bool dark) {
  // GTK is already loaded by the window library: its settings object is reached by name,
  // so the build needs no toolkit headers.
  using GetDefault = void* (*)();
  using Property = void (*)(void*, const char*, ...);
  auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
  auto get = reinterpret_cast<Property>(dlsym(RTLD_DEFAULT, "g_object_get"));
  auto set = reinterpret_cast<Property>(dlsym(RTLD_DEFAULT, "g_object_set"));
  if (!getDefault || !get || !set) return false;
  void* settings = getDefault();
  if (!settings) return false;
  // Every set reloads and parses the whole theme, even to the value it has (some 50 ms at
  // the start, where the theme is already loaded): only a change is set.
  int current = -1;  // a gboolean
  get(settings, "gtk-application-prefer-dark-theme", &current, static_cast<void*>(nullptr));
  if (current != (dark ? 1 : 0)) set(settings, "gtk-application-prefer-dark-theme", dark ? 1 : 0, static_cast<void*>(nullptr));
  return true;
}

}  // namespace lumavist::ui
