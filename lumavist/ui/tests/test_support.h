// Shared test helpers: a temporary HKCU store for the profile.
#pragma once

#include <filesystem>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace ui_test {

inline constexpr const char* kProfileKey = "Software\\Varnoth\\UiTest\\UiTest";

// Points HKEY_CURRENT_USER at a fresh folder while it lives.
class TempRegistry {
 public:
  TempRegistry() : dir_("ui-test"), env_("VONDRA_HKCU_DIR", dir_.path().string()) {}
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

}  // namespace ui_test
