// One camera's defect table as the device reads it from the camera and the pipeline's
// defect correction reads it: shared by both, so it sits below them.
#pragma once

#include <cstdint>

namespace vondra {

// One entry of a defect table (kinds 6 and 7 keep a 16-bit row or column in dx).
struct DefectEntry {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int8_t dx[4] = {};
  std::int8_t dy[4] = {};
  std::uint8_t kind = 0;
};

// A per-resolution defect table of the control layer; the pipeline only reads it.
struct DefectTable {
  std::uint16_t idx = 0;  // prepared-cache entry, 0..31
  std::uint16_t res = 0;  // resolution, for the log
  std::int32_t count = 0;
  std::uint8_t raw = 0;   // which of the two cache arrays
  const DefectEntry* entries = nullptr;
};

}  // namespace vondra
