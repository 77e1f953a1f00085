// libFuzzer program for the FITS reader's rows of plain samples.
#include "fuzz/fuzz_fits_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::saving::fuzz::FuzzFitsRows(data, size);
  return 0;
}
