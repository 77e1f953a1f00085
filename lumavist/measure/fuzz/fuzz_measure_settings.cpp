// libFuzzer program for the measurement settings reader.
#include "fuzz/file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::measure::fuzz::FuzzMeasureSettings(data, size);
  return 0;
}
