// Shared test helpers: a temporary HKCU store for the profile.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ui_test {

inline constexpr const char* kProfileKey = "Software\\Varnoth\\UiTest\\UiTest";

// Points HKEY_CURRENT_USER at a fresh folder while it lives.
class TempRegistry {
 public:
  TempRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ui-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    if (const char* old = std::getenv("VONDRA_HKCU_DIR")) saved_ = old;
    setenv("VONDRA_HKCU_DIR", path_.c_str(), 1);
  }
  ~TempRegistry() {
    if (saved_) setenv("VONDRA_HKCU_DIR", saved_->c_str(), 1);
    else unsetenv("VONDRA_HKCU_DIR");
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};

}  // namespace ui_test
