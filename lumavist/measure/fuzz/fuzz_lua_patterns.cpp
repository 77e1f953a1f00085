// libFuzzer program for the counted string matcher of measurement scripts: every input is
// checked against the library's own matcher.
#include <cstdio>
#include <cstdlib>

#include "fuzz/lua_pattern_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string difference = lumavist::measure::fuzz::LuaPatternDifference(data, size);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
