// The configuration block kept in a camera's EEPROM:
//
//   offset 0   4 bytes  "CFBZ"
//   offset 4   4 bytes  compressed length n, unsigned little-endian
//   offset 8   4 bytes  text length m, unsigned little-endian
//   offset 12  n bytes  the settings as ini text, one bzip2 stream (block size 9, work factor 30)
//
// A block is read back only when n and m both lie in 1 to 65,535.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vondra {

inline constexpr std::size_t kCfgBlockHeaderSize = 12;
inline constexpr std::uint32_t kCfgBlockMaxLength = 65535;

struct CfgBlockHeader {
  std::uint32_t compressedLength;  // n
  std::uint32_t textLength;        // m
};

// The header's lengths, or nothing when the bytes do not start with "CFBZ".
std::optional<CfgBlockHeader> ParseCfgBlockHeader(std::span<const std::uint8_t, kCfgBlockHeaderSize> bytes);
// Both lengths within 1 to 65,535.
bool CfgBlockLengthsReadable(const CfgBlockHeader& header);

// Header and compressed text; empty when the text is empty or does not compress.
std::vector<std::uint8_t> CfgCompress(std::string_view text);
// The text of a compressed body, or nothing unless it expands to exactly `textLength`
// bytes. Never writes more than `textLength` bytes, whatever the body holds.
std::optional<std::string> CfgExpand(std::span<const std::uint8_t> body, std::uint32_t textLength);

}  // namespace vondra
