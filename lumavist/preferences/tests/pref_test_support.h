// A temporary HKCU store with the program's profile under it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "testsupport/temp_dir.h"

namespace preferences_test {

// The store is kept in memory (tmpfs) when the system has it: every profile write syncs
// the file, and these tests write thousands of values.
class ProfileStore {
 public:
  ProfileStore() : dir_(MemoryTempDir()) {
    if (const char* old = std::getenv("VONDRA_HKCU_DIR")) saved_ = old;
    setenv("VONDRA_HKCU_DIR", dir_.path().c_str(), 1);
  }
  ~ProfileStore() {
    if (saved_) setenv("VONDRA_HKCU_DIR", saved_->c_str(), 1);
    else unsetenv("VONDRA_HKCU_DIR");
  }
  std::filesystem::path Path() const { return dir_.path(); }
  static std::string MemoryTempDir() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
      std::string pattern = "/dev/shm/preferences-test-XXXXXX";
      if (mkdtemp(pattern.data())) return pattern;
    }
    return {};
  }
  lumavist::settings::Profile profile{"Software\\Varnoth\\Lumavist\\Lumavist"};

 private:
  // A folder made by MemoryTempDir, or a temporary folder when there was none.
  struct Dir {
    explicit Dir(std::string memory) : memoryPath(std::move(memory)) {
      if (memoryPath.empty()) own.emplace("preferences-test");
    }
    ~Dir() {
      std::error_code ec;
      if (!memoryPath.empty()) std::filesystem::remove_all(memoryPath, ec);
    }
    std::filesystem::path path() const { return own ? own->path() : std::filesystem::path(memoryPath); }
    std::optional<testsupport::TempDir> own;
    std::filesystem::path memoryPath;
  };
  Dir dir_;
  std::optional<std::string> saved_;
};

}  // namespace preferences_test
