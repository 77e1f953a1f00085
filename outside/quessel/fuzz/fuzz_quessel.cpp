// libFuzzer program for the image-file readers.
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quessel::fuzz::FuzzReaders(data, size);
  return 0;
}
