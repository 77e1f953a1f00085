// libFuzzer program for the target list (.tgt) reader: the input is the body after the tag,
// sealed with its digest so the names are reached; a second pass reads the input as it
// comes. Neither may read outside its bytes, and what is read writes back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "capture/target_list.h"
#include "platform/md5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::capture;
  std::vector<std::uint8_t> sealed(kTargetListTag.begin(), kTargetListTag.end());
  sealed.insert(sealed.end(), data, data + size);
  const platform::MD5Digest digest = platform::Md5Of(std::span<const std::uint8_t>(sealed).subspan(16));
  sealed.insert(sealed.end(), digest.begin(), digest.end());
  sealed.shrink_to_fit();  // an exact-size buffer, so a read past the end is seen
  if (const auto names = ParseTargetList(sealed)) {
    if (TargetListBytes(*names) != sealed) std::abort();
  }
  std::vector<std::uint8_t> raw(data, data + size);
  ParseTargetList(raw);
  return 0;
}
