// The VONDRA_SIMULATE variable: which simulated devices the process sees.
//
//   VONDRA_SIMULATE=<entry>[,<entry>...]
//   <entry> = <kind>[:<count>][/<option>[/<option>...]]
//
// <kind> names a simulated device ("usb", "usb-mono", ... see sim_personas.h; other
// families name their own kinds), <count> (1 to 16, default 1) attaches that many
// devices, and options vary them ("usb:2,usb-mono/legacy"). Spaces around entries are
// ignored. Unset, empty, "0", "off", "no" or "none" mean no simulated device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vondra::sim {

struct SimulateEntry {
  std::string kind;
  unsigned count = 1;
  std::vector<std::string> options;
};

struct SimulateSpec {
  std::vector<SimulateEntry> entries;
  std::vector<std::string> errors;  // entries that were skipped, and why
};

SimulateSpec ParseSimulateSpec(std::string_view text);

}  // namespace vondra::sim
