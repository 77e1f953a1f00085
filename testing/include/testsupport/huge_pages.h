// Whether the memory at an address was advised for transparent huge pages: the "hg" flag
// of the mapping that holds it in /proc/self/smaps.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// The VmFlags line of the mapping that holds `address`; empty when none holds it.
inline std::string VmFlagsAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    // A mapping's first line starts "from-to perms ..."; its fields are "Name: value".
    if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

inline bool AdvisedForHugePages(const void* address) {
  return VmFlagsAt(address).find(" hg") != std::string::npos;
}

}  // namespace testsupport
