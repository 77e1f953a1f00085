// The developer settings: factory mode and the libraries' private switches. Each switch
// goes through the entry point its library offers; one it does not offer is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace lumavist::service {

// What the settings reach; an empty function is an entry point the library lacks.
struct DeveloperSwitches {
  std::function<std::uint32_t()> getPrivateFlag;                        // camera library
  std::function<int(std::uint32_t, std::uint32_t)> putPrivateFlag;      // value, mask
  std::function<std::uint32_t(std::uint32_t, std::uint32_t)> networkPriFlag;  // value, mask
};

struct DeveloperChoice {
  bool factoryModeDisabled = true;
  bool ipp = false;
  bool simd = false;
};

// What the dialog starts with: the kept factory mode and the camera library's bits
// (both off when its flag word cannot be read).
DeveloperChoice CurrentDeveloperChoice(bool factoryModeDisabled, const DeveloperSwitches& switches);

// OK: the network library's factory flag, then the camera library's IPP and SIMD bits,
// each set once even when nothing changed.
void ApplyDeveloperChoice(const DeveloperChoice& choice, const DeveloperSwitches& switches);

}  // namespace lumavist::service
