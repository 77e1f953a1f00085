// The registry store's file, as another process (or a damaged disk) may have left it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Runs once, on the first input, and sets the variable before any GetValue call, so that the
  // store's directory is the one made here. The process id keeps parallel runs apart.
  static const std::string dir = [] {
    const std::string d = "/tmp/vondra-fuzz-registry-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    setenv("VONDRA_HKCU_DIR", d.c_str(), 1);
    return d;
  }();
  // Rewritten for each input; if it cannot be opened, the reads below still run.
  const std::string path = dir + "/hkcu.json";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  using platform::RegistryStore;
  using platform::RegRoot;
  (void)RegistryStore::GetValue(RegRoot::CurrentUser, "Software\\MERIVO\\capi", "Expo");
  (void)RegistryStore::GetValue(RegRoot::CurrentUser, "", "x");
  return 0;
}
