// libFuzzer program for the blob, .msm stream and clipboard block readers.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::measure::fuzz::FuzzMeasurementBlob(data, size);
  return 0;
}
