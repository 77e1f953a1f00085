// The developer settings: factory mode, the capture engine's frame-rate value and the
// libraries' private switches. Each switch goes through the entry point its library
// offers; one it does not offer is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace lumavist::service {

// What the settings reach; an empty function is an entry point the library lacks.
struct DeveloperSwitches {
  std::function<std::uint32_t()> getPrivateFlag;                        // camera library
  std::function<int(std::uint32_t, std::uint32_t)> putPrivateFlag;      // value, mask
  std::function<std::uint32_t(std::uint32_t, std::uint32_t)> networkPriFlag;  // value, mask
  std::function<bool()> getProcessingIpp;                               // image-processing library
  std::function<void(bool)> setProcessingIpp;
  std::function<void(bool)> engineFactoryMode;                          // capture engine: on
  std::function<std::uint32_t()> getEngineFrameRate;                    // percent
  std::function<void(std::uint32_t)> setEngineFrameRate;
};

inline constexpr std::uint32_t kMinEngineFrameRate = 1, kMaxEngineFrameRate = 10000;

struct DeveloperChoice {
  bool factoryModeDisabled = true;
  bool ipp = false;
  bool simd = false;
  // The image-processing library's switch; none when the library has no such entry point.
  std::optional<bool> processingIpp;
  // The engine's frame-rate value; none when the engine has none. After the dialog: the
  // field's number, 0 when it holds none.
  std::optional<std::uint32_t> frameRate;
};

// What the dialog starts with: the kept factory mode, the camera library's bits (both off
// when its flag word cannot be read), the image-processing switch and the frame rate.
DeveloperChoice CurrentDeveloperChoice(bool factoryModeDisabled, const DeveloperSwitches& switches);

// OK, in order: the image-processing switch, the engine's factory mode, the network
// library's factory flag, the camera library's IPP and SIMD bits, the engine's frame rate;
// each set once even when nothing changed.
void ApplyDeveloperChoice(const DeveloperChoice& choice, const DeveloperSwitches& switches);

// The frame-rate field as a number: decimal digits only (blanks around them allowed),
// else 0, which the engine refuses.
std::uint32_t ParseFrameRateField(std::string_view text);

}  // namespace lumavist::service
