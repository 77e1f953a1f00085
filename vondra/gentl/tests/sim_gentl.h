// The simulated producer as the tests drive it: its knobs and what it saw, reached through
// the same loaded library the back end uses.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace vondra::gentl_test {

class SimGenTL {
 public:
  explicit SimGenTL(const std::string& path = VONDRA_SIM_GENTL) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      control_ = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(handle_, "SimGenTLControl"));
      query_ = reinterpret_cast<long long (*)(const char*)>(dlsym(handle_, "SimGenTLQuery"));
      Set("reset", "");
    }
  }
  ~SimGenTL() {
    if (handle_) {
      Set("reset", "");
      dlclose(handle_);
    }
  }
  SimGenTL(const SimGenTL&) = delete;
  SimGenTL& operator=(const SimGenTL&) = delete;
  bool Loaded() const { return control_ && query_; }
  void Set(const std::string& key, const std::string& value) { control_(key.c_str(), value.c_str()); }
  long long Query(const std::string& key) { return query_(key.c_str()); }

 private:
  void* handle_ = nullptr;
  int (*control_)(const char*, const char*) = nullptr;
  long long (*query_)(const char*) = nullptr;
};

}  // namespace vondra::gentl_test
