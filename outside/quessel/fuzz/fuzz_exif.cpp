// libFuzzer program for the EXIF segment reader.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quessel::fuzz::FuzzExif(data, size);
  return 0;
}
