// libFuzzer program for the region-preset (.roi) reader.
#include "fuzz/fuzz_roi_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::capture::fuzz::FuzzRoiPresetBlob(data, size);
  return 0;
}
