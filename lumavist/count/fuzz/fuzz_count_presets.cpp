// libFuzzer program for the manual count's preset readers: the input is either a whole preset
// file or, with a valid header and digest put in front, the body of a blob, so the record
// parser is reached past the digest check. Whatever is read writes back and reads the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "count/manual_count_model.h"
#include "platform/md5.h"

namespace {

using namespace lumavist::count;

void CheckRoundTrip(const CountManualPresets& presets) {
  if (presets.empty()) return;
  const CountManualPresets again = CountManualPresetsFromBlob(CountManualPresetsToBlob(presets));
  if (again.size() != presets.size()) std::abort();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const auto& a = presets[i];
    const auto& b = again[i];
    if (a.name != b.name || a.categories.size() != b.categories.size()) std::abort();
    for (std::size_t j = 0; j < a.categories.size(); ++j) {
      const auto& x = a.categories[j];
      const auto& y = b.categories[j];
      if (x.name != y.name || x.colour != y.colour || x.size != y.size || x.shape != y.shape) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CountManualPresets fromFile;
  if (ReadCountManualPresetFile(bytes, fromFile) == PresetFileResult::Ok) CheckRoundTrip(fromFile);

  // The header of an empty list carries the magic; its body is replaced by the input.
  std::vector<std::uint8_t> blob = CountManualPresetsToBlob({});
  blob.resize(32);
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  const auto digest = platform::Md5Of(std::span<const std::uint8_t>(blob).subspan(32));
  std::copy(digest.begin(), digest.end(), blob.begin() + 16);
  CheckRoundTrip(CountManualPresetsFromBlob(blob));
  return 0;
}
