/*
 * Converts a GUID to and from two forms: 16 raw bytes and the braced text of 38 characters. In the
 * raw form the first three fields are stored lowest byte first, while the text shows them highest
 * digit first, so the two orders differ for those fields and agree for Data4. Both parsers return
 * nullopt on malformed input and never a partly filled GUID.
 */
#include "platform/guid.h"

#include <cstdio>
#include <cstring>

namespace platform {

// Shifting rather than copying the struct fixes the byte order on any machine: Data1 0x12345678
// becomes 78 56 34 12.
std::array<std::uint8_t, 16> GuidToBytes(const GUID& g) {
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[4 + i] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) b[6 + i] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
  std::memcpy(&b[8], g.Data4, 8);
  return b;
}

std::optional<GUID> GuidFromBytes(std::span<const std::uint8_t> b) {
  // Longer input is accepted, and bytes past the sixteenth are ignored.
  if (b.size() < 16) return std::nullopt;
  GUID g{};
  for (int i = 0; i < 4; ++i) g.Data1 |= static_cast<std::uint32_t>(b[i]) << (8 * i);
  g.Data2 = static_cast<std::uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  std::memcpy(g.Data4, &b[8], 8);
  return g;
}

std::string GuidToString(const GUID& g) {
  // The text takes 38 characters and a terminator, so 40 is enough.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<GUID> GuidFromString(std::string_view t) {
  // {8-4-4-4-12}
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return std::nullopt;
  std::uint8_t nib[32];
  std::size_t n = 0;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    // Indexes count the opening brace: 1 + 8 digits puts the first dash at 9, then each group of
    // four digits moves it by 5.
    const bool dashSlot = (i == 9 || i == 14 || i == 19 || i == 24);
    if (dashSlot) {
      if (t[i] != '-') return std::nullopt;
      continue;
    }
    const int v = HexValue(t[i]);
    if (v < 0) return std::nullopt;
    nib[n++] = static_cast<std::uint8_t>(v);
  }
  if (n != 32) return std::nullopt;
  // Joins two digits, high one first; byte 0 is therefore the top byte of Data1, unlike in
  // GuidFromBytes.
  auto byteAt = [&](std::size_t k) { return static_cast<std::uint8_t>((nib[2 * k] << 4) | nib[2 * k + 1]); };
  GUID g{};
  g.Data1 = (std::uint32_t{byteAt(0)} << 24) | (std::uint32_t{byteAt(1)} << 16) | (std::uint32_t{byteAt(2)} << 8) |
            byteAt(3);
  g.Data2 = static_cast<std::uint16_t>((byteAt(4) << 8) | byteAt(5));
  g.Data3 = static_cast<std::uint16_t>((byteAt(6) << 8) | byteAt(7));
  for (int i = 0; i < 8; ++i) g.Data4[i] = byteAt(8 + i);
  return g;
}

}  // namespace platform
