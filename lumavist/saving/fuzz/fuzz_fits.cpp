// libFuzzer program for the FITS reader.
#include "fuzz/fuzz_fits_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::saving::fuzz::FuzzFitsReader(data, size);
  return 0;
}
