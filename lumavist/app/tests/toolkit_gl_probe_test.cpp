// When the program skips the toolkit's GL probe at start, and that the environment programs
// started from it see is the user's own again afterwards.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/toolkit_gl_probe.h"
#include "testsupport/scoped_env.h"

namespace lumavist::app {
namespace {

TEST(ToolkitGlProbe, SkippedOnlyOnX11WhenTheUserLeftItAlone) {
  struct Case {
    const char* gdkGl;
    const char* wayland;
    const char* backend;
    bool skip;
  };
  for (const Case& c : {Case{nullptr, nullptr, nullptr, true}, Case{nullptr, "", nullptr, true},
                        Case{"", nullptr, nullptr, false}, Case{"always", nullptr, nullptr, false},
                        Case{nullptr, "wayland-0", nullptr, false}, Case{nullptr, "wayland-0", "x11", true},
                        Case{nullptr, "wayland-0", "x11,wayland", true},
                        Case{nullptr, "wayland-0", "wayland,x11", false}, Case{nullptr, nullptr, "wayland", true}})
    EXPECT_EQ(ToolkitGlProbeSkippable(c.gdkGl, c.wayland, c.backend), c.skip)
        << (c.gdkGl ? c.gdkGl : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.backend ? c.backend : "-");
}

// The probe skipped at start and given back, from the environment the user left: what the
// toolkit sees while it starts, and what programs started later see.
TEST(ToolkitGlProbe, TheToolkitSeesTheSwitchAndLaterProgramsTheUsersEnvironment) {
  struct Case {
    const char* what;
    const char* gdkGl;    // the user's own, null: not set
    const char* wayland;  // WAYLAND_DISPLAY
    const char* atStart;  // GDK_GL while the toolkit starts
  };
  for (const Case& c : {Case{"left alone on X11", nullptr, nullptr, "disable"},
                        Case{"the user's own setting", "always", nullptr, "always"},
                        Case{"a Wayland session", nullptr, "wayland-0", nullptr}}) {
    SCOPED_TRACE(c.what);
    const testsupport::ScopedEnv gdkGl("GDK_GL", c.gdkGl), wayland("WAYLAND_DISPLAY", c.wayland),
        backend("GDK_BACKEND", nullptr);
    const auto value = [] {
      const char* v = std::getenv("GDK_GL");
      return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto expected = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    ToolkitGlProbe probe;
    probe.SkipAtStart();
    EXPECT_EQ(value(), expected(c.atStart));
    probe.RestoreEnvironment();
    EXPECT_EQ(value(), expected(c.gdkGl));
  }
}

}  // namespace
}  // namespace lumavist::app
