// libFuzzer program for the six user-definition file readers.
#include "fuzz/file_fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumavist::measure::fuzz::FuzzDefinitionFiles(data, size);
  return 0;
}
