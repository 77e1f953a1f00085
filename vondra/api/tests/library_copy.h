// A copy of the built libvondra.so loaded by path, as a host loads it: its own file, so its
// own state (simulated devices, back-end starts, open cameras). It stays loaded until the
// process ends, as hosts keep it. Entry points are bound by name; nothing of the library is
// linked.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "vondra/vondra.h"

namespace vondra::test {

class LibraryCopy {
  // The process's folder (copies' settings files) goes when the process ends.
  struct FolderRemovedAtExit {
    std::filesystem::path dir;
    ~FolderRemovedAtExit() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };

 public:
  // Loads a copy with VONDRA_SIMULATE set to `simulate` and the user's registry (the
  // per-user settings) in `profile`, or in a folder of the process when that is empty.
  explicit LibraryCopy(const std::string& simulate, const std::filesystem::path& profile = {}) {
    static std::atomic<int> copies{0};
    dir_ = std::filesystem::temp_directory_path() / ("vondra-host-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    const std::filesystem::path copy = dir_ / ("libvondra-" + std::to_string(copies++) + ".so");
    std::filesystem::copy_file(VONDRA_SO_PATH, copy, std::filesystem::copy_options::overwrite_existing);
    setenv("VONDRA_SIMULATE", simulate.c_str(), 1);
    setenv("VONDRA_HKCU_DIR", (profile.empty() ? dir_ : profile).c_str(), 1);
    setenv("VONDRA_HKLM_DIR", dir_.c_str(), 1);
    unsetenv("VONDRA_DEBUG_OUTPUT");
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A loaded library needs no file: each copy is some megabytes, and a run makes many.
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    static const FolderRemovedAtExit folder{dir_};
  }
  bool Loaded() const { return handle_ != nullptr; }
  const std::filesystem::path& Dir() const { return dir_; }

  template <class F>
  F Bind(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }

  // The first camera's id, or empty when none is listed.
  std::u16string FirstCameraId() const {
    std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
    if (Bind<decltype(&Vondra_EnumV2)>("Vondra_EnumV2")(entries.data()) == 0) return {};
    return entries[0].id;
  }
  HVondra Open(const std::u16string& id) const { return Bind<decltype(&Vondra_Open)>("Vondra_Open")(id.c_str()); }
  void Close(HVondra h) const { Bind<decltype(&Vondra_Close)>("Vondra_Close")(h); }

 private:
  std::filesystem::path dir_;
  void* handle_ = nullptr;
};

}  // namespace vondra::test
