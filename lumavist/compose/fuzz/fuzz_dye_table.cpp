// libFuzzer program for the dye table reader: any text gives a list sorted by name, with
// names no longer than the limit and colours of three bytes, and every item is found again
// by its name and colour (an unnamed one is never looked up).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "compose/dye_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const auto items = lumavist::compose::ReadDyeList(in);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].name.length() > lumavist::compose::kMaxDyeNameLength) std::abort();
    if (items[i].colour > 0xFFFFFFu) std::abort();
    if (i > 0 && items[i - 1].name.CmpNoCase(items[i].name) > 0) std::abort();
    if (items[i].name.empty()) continue;
    const int found = lumavist::compose::FindDye(items, items[i].name, items[i].colour);
    if (found < 0 || items[static_cast<std::size_t>(found)].colour != items[i].colour) std::abort();
  }
  return 0;
}
