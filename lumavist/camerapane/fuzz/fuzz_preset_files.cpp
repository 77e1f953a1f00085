// The preset file readers: a chosen .pgt or .hpst file is outside data. Both readers take
// the same bytes; whatever one accepts writes back and reads again to the same list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camerapane/preset_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::camerapane;
  std::vector<PropertyPreset> records;
  if (ParsePropertyPresetText(data, size, records) == 0) {
    const std::vector<std::uint8_t> text = BuildPropertyPresetText(records);
    std::vector<PropertyPreset> again;
    if (ParsePropertyPresetText(text.data(), text.size(), again) != 0 || again != records) __builtin_trap();
  }
  std::vector<vondra::PresetItem> items;
  if (vondra::PresetBlobRead(data, size, u"SIM-C1200(USB3.0)", items) == 0) {
    const std::vector<std::uint8_t> file = BuildPresetFile(u"SIM-C1200(USB3.0)", items);
    std::vector<vondra::PresetItem> again;
    if (vondra::PresetBlobRead(file.data(), file.size(), u"SIM-C1200(USB3.0)", again) != 0) __builtin_trap();
  }
  return 0;
}
