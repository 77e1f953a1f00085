// libFuzzer program for the automatic count's preset readers: the input is read as a whole
// ".capst" file and, sealed with a correct digest, as the JSON body of a blob, so the
// parser is reached past the digest check. Whatever is read writes back and reads the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "count/count_presets.h"
#include "platform/md5.h"

namespace {

using namespace lumavist::count;

void CheckRoundTrip(const std::vector<CountAutoSave>& presets) {
  if (presets.empty()) return;
  if (CountAutoPresetsFromBlob(CountAutoPresetsToBlob(presets)) != presets) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<CountAutoSave> fromFile;
  if (ReadCountAutoPresetFile(bytes, fromFile) == AutoPresetFileResult::Ok) CheckRoundTrip(fromFile);

  const platform::MD5Digest digest = platform::Md5Of(bytes);
  std::vector<std::uint8_t> blob(digest.begin(), digest.end());
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  CheckRoundTrip(CountAutoPresetsFromBlob(blob));
  return 0;
}
