// libFuzzer program for the measure table bundle reader.
#include "fuzz/file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::measure::fuzz::FuzzMeasureTableBundle(data, size);
  return 0;
}
