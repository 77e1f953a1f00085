// libFuzzer entry: thumbnail cache files as the browser finds them on disk. Most inputs are
// checked against the path they name themselves, so the thumbnail blocks behind it get
// explored; the others against a fixed path.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "browse/thumb_cache.h"

using lumavist::browse::kCachePathUnits;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::u16string key = u"/pictures/a.png";
  if (size > 0 && data[0] % 4 != 0) {
    key.clear();
    for (std::size_t i = 0; i + 1 < size && i / 2 < kCachePathUnits - 1; i += 2) {
      const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
      if (unit == 0) break;
      key.push_back(unit);
    }
  }
  if (const auto set = lumavist::browse::ParseCacheFile(bytes, key)) {
    // What came back must be whole: the blocks the window draws from.
    if (set->large.bits.size() != lumavist::browse::Thumb::Stride(set->large.width) * static_cast<std::size_t>(set->large.height) ||
        set->small.bits.size() != lumavist::browse::Thumb::Stride(set->small.width) * static_cast<std::size_t>(set->small.height))
      __builtin_trap();
    const std::vector<std::uint8_t> again = lumavist::browse::EncodeCacheFile(key, *set);
    if (!lumavist::browse::ParseCacheFile(again, key)) __builtin_trap();
  }
  return 0;
}
