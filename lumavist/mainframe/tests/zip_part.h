// Reading back a written office document: one part of the zip as unzip gives it, and the
// big-endian numbers of a PNG header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumavist::mainframe {

inline std::string UnzipPart(const std::string& file, const std::string& part) {
  const std::string command = "unzip -p '" + file + "' '" + part + "'";
  std::string bytes;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.append(buffer, n);
    ::pclose(pipe);
  }
  return bytes;
}

inline std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace lumavist::mainframe
