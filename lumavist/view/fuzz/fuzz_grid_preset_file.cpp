// libFuzzer program for the grid preset file readers (current and older layout): whatever
// a reader accepts is written again and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "viewstate/grid_preset_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::view;
  const std::span<const std::uint8_t> bytes(data, size);
  for (bool old : {false, true}) {
    const auto presets = DecodeGridPresets(bytes, old);
    if (!presets) continue;
    const auto again = DecodeGridPresets(EncodeGridPresets(*presets));
    if (!again || again->size() != presets->size()) std::abort();
    for (std::size_t i = 0; i < presets->size(); ++i) {
      const auto& a = (*presets)[i].lines;
      const auto& b = (*again)[i].lines;
      if (a.size() != b.size() || (*again)[i].name != (*presets)[i].name) std::abort();
      for (std::size_t j = 0; j < a.size(); ++j)  // compared as bits: NaN spacings included
        if (a[j].flags != b[j].flags || a[j].count != b[j].count ||
            std::memcmp(&a[j].value, &b[j].value, sizeof(double)) != 0)
          std::abort();
    }
  }
  return 0;
}
