// Whether a pixel format may be used at a resolution, given the device's list of
// excluded formats for that resolution (the test behind Cam::checkepf).
#pragma once

#include <cstdint>

namespace vondra::kernels {

// As the device reports it: 8 format codes, the first `count` valid.
struct ExcludedPixelFormats {
  std::uint8_t codes[8] = {};
  std::uint16_t count = 0;
};

// True unless the format is among the first `count` codes. The count comes from the
// device (a GigE camera's answer) and is limited to the 8 codes the record holds.
constexpr bool PixelFormatAllowed(const ExcludedPixelFormats& list, std::uint8_t pixelFormat) {
  const std::uint16_t count = list.count < 8 ? list.count : 8;
  for (std::uint16_t i = 0; i < count; ++i)
    if (list.codes[i] == pixelFormat) return false;
  return true;
}

}  // namespace vondra::kernels
