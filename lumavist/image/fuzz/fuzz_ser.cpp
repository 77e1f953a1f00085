// libFuzzer program for one of the image readers.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::image::fuzz::FuzzSerReader(data, size);
  return 0;
}
