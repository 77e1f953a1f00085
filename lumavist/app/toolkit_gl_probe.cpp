/*
 * Switches the toolkit's GL probe off through an environment variable, which set_ remembers, so
 * RestoreEnvironment, called after SkipAtStart, removes only a value this object put there.
 */
#include "app/toolkit_gl_probe.h"

#include <cstdlib>
#include <string_view>

namespace lumavist::app {
namespace {

constexpr const char* kGdkGl = "GDK_GL";

}  // namespace

bool ToolkitGlProbeSkippable(const char* gdkGl, const char* waylandDisplay, const char* gdkBackend) {
  if (gdkGl) return false;
  if (gdkBackend && std::string_view(gdkBackend).starts_with("x11")) return true;
  return !waylandDisplay || !*waylandDisplay;
}

void ToolkitGlProbe::SkipAtStart() {
  if (!ToolkitGlProbeSkippable(std::getenv(kGdkGl), std::getenv("WAYLAND_DISPLAY"), std::getenv("GDK_BACKEND")))
    return;
  // A failed setenv leaves set_ false, and the restore then touches nothing.
  set_ = setenv(kGdkGl, "disable", 0) == 0;
}

void ToolkitGlProbe::RestoreEnvironment() {
  if (set_) unsetenv(kGdkGl);
  set_ = false;
}

}  // namespace lumavist::app
