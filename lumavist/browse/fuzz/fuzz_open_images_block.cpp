// libFuzzer entry: the block of a drag of open images as another program (or a damaged
// drag) may hand it over. Whatever decodes must be whole and encode to the same ids.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "browse/open_thumbs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The block's own process, so the ids behind the head get read.
  std::uint64_t process = 0;
  if (size >= sizeof process) std::memcpy(&process, data, sizeof process);
  const std::vector<std::uint64_t> ids = lumavist::browse::DecodeOpenImagesBlock(bytes, process);
  if (size < 16 && !ids.empty()) __builtin_trap();
  if (ids.size() > (size < 16 ? 0 : (size - 16) / 8)) __builtin_trap();
  const std::vector<std::uint8_t> again = lumavist::browse::EncodeOpenImagesBlock(process, ids);
  if (lumavist::browse::DecodeOpenImagesBlock(again, process) != ids) __builtin_trap();
  return 0;
}
