// When the program skips the toolkit's GL probe at start, and that the environment programs
// started from it see is the user's own again afterwards.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/toolkit_gl_probe.h"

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

class Environment : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"GDK_GL", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
      if (const char* value = std::getenv(name)) kept_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  void TearDown() override {
    unsetenv("GDK_GL");
    for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<std::pair<std::string, std::string>> kept_;
};

TEST_F(Environment, TheToolkitSeesTheSwitchAndLaterProgramsTheUsersEnvironment) {
  ToolkitGlProbe probe;
  probe.SkipAtStart();
  ASSERT_NE(std::getenv("GDK_GL"), nullptr);
  EXPECT_EQ(std::string(std::getenv("GDK_GL")), "disable");
  probe.RestoreEnvironment();
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
}

TEST_F(Environment, TheUsersOwnSettingStandsThroughout) {
  setenv("GDK_GL", "always", 1);
  ToolkitGlProbe probe;
  probe.SkipAtStart();
  EXPECT_EQ(std::string(std::getenv("GDK_GL")), "always");
  probe.RestoreEnvironment();
  ASSERT_NE(std::getenv("GDK_GL"), nullptr);
  EXPECT_EQ(std::string(std::getenv("GDK_GL")), "always");
}

TEST_F(Environment, AWaylandSessionKeepsTheProbe) {
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  ToolkitGlProbe probe;
  probe.SkipAtStart();
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
  probe.RestoreEnvironment();
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
}

}  // namespace
}  // namespace lumavist::app
