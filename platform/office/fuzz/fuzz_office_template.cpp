// libFuzzer program for the .docx/.xlsx template reader.
#include "fuzz/fuzz_office_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  office::fuzz::FuzzTemplateReader(data, size);
  return 0;
}
