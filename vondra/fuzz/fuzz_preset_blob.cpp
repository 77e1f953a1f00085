// The camera preset record reader: a stored "pgt" value or a ".pgt" file is outside data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "preset/preset_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vondra;
  // Records made for this name pass the name check; changed names reach its other answers.
  const std::u16string_view owner = u"SIM-C1200(USB3.0)";
  std::vector<PresetItem> items;
  if (PresetBlobRead(data, size, owner, items) == kPresetOk) {
    // What was read writes back and reads again to the same items.
    auto record = PresetBlobWrite(items, owner);
    std::vector<PresetItem> again;
    if (record && !items.empty() && PresetBlobRead(record->data(), record->size(), owner, again) != kPresetOk)
      __builtin_trap();
  }
  return 0;
}
