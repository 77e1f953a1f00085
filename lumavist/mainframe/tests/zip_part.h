// Reading back a written office document: one part of the zip as unzip gives it, and the
// big-endian numbers of a PNG header.
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/program_output.h"

namespace lumavist::mainframe {

using testsupport::UnzipPart;

inline std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace lumavist::mainframe
