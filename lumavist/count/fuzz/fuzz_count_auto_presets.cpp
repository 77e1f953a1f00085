// libFuzzer program for the automatic count's preset readers: the input is read as a whole
// ".capst" file and, sealed with a correct digest, as the JSON body of a blob of each kind
// of count preset, so the parsers are reached past the digest check. Whatever is read
// writes back and reads the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "count/count_presets.h"
#include "platform/md5.h"

namespace {

using namespace lumavist::count;

template <class Save>
void CheckRoundTrip(const std::vector<Save>& presets, std::vector<std::uint8_t> (*toBlob)(const std::vector<Save>&),
                    std::vector<Save> (*fromBlob)(std::span<const std::uint8_t>)) {
  if (presets.empty()) return;
  if (fromBlob(toBlob(presets)) != presets) std::abort();
}

template <class Save>
void CheckBlob(const std::vector<std::uint8_t>& blob, std::vector<std::uint8_t> (*toBlob)(const std::vector<Save>&),
               std::vector<Save> (*fromBlob)(std::span<const std::uint8_t>)) {
  CheckRoundTrip(fromBlob(blob), toBlob, fromBlob);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<CountAutoSave> fromFile;
  if (ReadCountAutoPresetFile(bytes, fromFile) == AutoPresetFileResult::Ok)
    CheckRoundTrip(fromFile, &CountAutoPresetsToBlob, &CountAutoPresetsFromBlob);

  const platform::MD5Digest digest = platform::Md5Of(bytes);
  std::vector<std::uint8_t> blob(digest.begin(), digest.end());
  blob.insert(blob.end(), bytes.begin(), bytes.end());
  CheckBlob(blob, &CountAutoPresetsToBlob, &CountAutoPresetsFromBlob);
  CheckBlob(blob, &CountOtsuPresetsToBlob, &CountOtsuPresetsFromBlob);
  CheckBlob(blob, &CountColorCubePresetsToBlob, &CountColorCubePresetsFromBlob);
  CheckBlob(blob, &CountHistogramPresetsToBlob, &CountHistogramPresetsFromBlob);
  return 0;
}
