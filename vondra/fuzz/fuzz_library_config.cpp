// The library's configuration file (ini), read and applied with all its keys.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/dll_config.h"

namespace {

class NoActions final : public vondra::ConfigActions {
 public:
  void SetPreciseTimer() override {}
  void UsbBlockSize(std::uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/vondra-fuzz-config-" + std::to_string(getpid()) + ".ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    const auto source = vondra::LoadIniConfig(path);
    if (!source) return 0;
    vondra::DllCfg cfg;
    NoActions actions;
    vondra::ApplyDllCfg(*source, cfg, actions);
  } catch (const std::runtime_error&) {
    // An unreadable file is refused as a whole: the documented answer.
  }
  return 0;
}
