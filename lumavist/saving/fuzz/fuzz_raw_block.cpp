// libFuzzer program for the camera RAW block conversion and reader.
#include "fuzz/fuzz_raw_block_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::saving::fuzz::FuzzRawBlock(data, size);
  return 0;
}
