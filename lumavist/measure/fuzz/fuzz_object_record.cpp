// libFuzzer program for the object record reader.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::measure::fuzz::FuzzObjectRecords(data, size);
  return 0;
}
