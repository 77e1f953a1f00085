// GUID with its 16-byte little-endian wire form and its registry text form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#ifndef VONDRA_GUID_DEFINED
#define VONDRA_GUID_DEFINED
// Defined identically by the camera library's public interface header, which must stand
// alone; the guard keeps one definition in every program that includes both.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using REFIID = const GUID&;
#endif

namespace platform {

// The 16 bytes as Windows stores a GUID in memory and in files (first three fields little-endian).
std::array<std::uint8_t, 16> GuidToBytes(const GUID& g);
// Reads 16 bytes; fewer than 16 gives nullopt.
std::optional<GUID> GuidFromBytes(std::span<const std::uint8_t> bytes);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const GUID& g);
// Accepts the braced form in either case; anything else gives nullopt.
std::optional<GUID> GuidFromString(std::string_view text);

}  // namespace platform
