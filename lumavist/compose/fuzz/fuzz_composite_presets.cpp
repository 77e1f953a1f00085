// libFuzzer program for the colour composite preset reader (".ccp" files and the profile
// value): any bytes give a list that writes and reads back unchanged. The digest is
// recomputed over the input so that the reader's field walk is reached, not only the check.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compose/composite_presets.h"
#include "platform/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::compose;
  std::vector<std::uint8_t> blob(data, data + size);
  ParseCompositePresets(blob);  // as found
  if (blob.size() >= 36) {
    const auto digest = platform::Md5Of(std::span<const std::uint8_t>(blob).subspan(32));
    std::copy(digest.begin(), digest.end(), blob.begin() + 16);
  }
  const CompositePresets presets = ParseCompositePresets(blob);
  if (ParseCompositePresets(SerializeCompositePresets(presets)) != presets) std::abort();
  return 0;
}
