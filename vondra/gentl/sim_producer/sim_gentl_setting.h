// The "gentl" entries of VONDRA_SIMULATE, read by both sides: the library, which then loads
// the simulated producer, and the producer, which lists that many cameras.
//
//   gentl[:<count>][/zip|/file]
//
// <count> cameras (1 to 16 in all) on one interface; "zip" serves the description as a
// zipped file in the register map, "file" as a file referenced by URL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/simulate_setting.h"

namespace vondra::sim {

// The simulated producer's file name, in the folder "gentl" beside the camera library.
inline constexpr std::string_view kSimGentlFolder = "gentl";
inline constexpr std::string_view kSimGentlFile = "SimGenTL.cti";

struct SimGentlSetting {
  unsigned cameras = 0;       // 0: no "gentl" entry
  std::string url = "local";  // "local", "zip" or "file"
  std::vector<std::string> errors;
};

inline SimGentlSetting ReadSimGentlSetting(std::string_view simulate) {
  SimGentlSetting s;
  for (const SimulateEntry& e : ParseSimulateSpec(simulate).entries) {
    if (e.kind != "gentl") continue;
    s.cameras += e.count;
    for (const std::string& o : e.options) {
      if (o == "zip" || o == "file") {
        s.url = o;
      } else {
        std::string message = "unknown GenTL option \"";
        message.append(o).append("\" (known: zip, file)");
        s.errors.push_back(std::move(message));
      }
    }
  }
  if (s.cameras > 16) {
    s.errors.emplace_back("more than 16 simulated GenTL cameras; 16 are listed");
    s.cameras = 16;
  }
  return s;
}

}  // namespace vondra::sim
