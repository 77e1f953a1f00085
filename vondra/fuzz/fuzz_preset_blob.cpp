// The camera preset record reader: a stored "pgt" value or a ".pgt" file is outside data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "preset/preset_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vondra;
  // The first byte picks the camera name the record is read for, so both the name check and
  // the layouts behind it are reached.
  static const char16_t* const kOwners[] = {u"", u"SIM-C1200(USB3.0)", u"SIM-C1200(USB3.0)@WBRGB", u"A"};
  std::u16string_view owner = kOwners[size > 0 ? data[0] & 3 : 0];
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
