// The analog-offset block in the camera EEPROM: 20 bytes at address 72, the data between
// the start marker "$1A" and the end marker "#2D", zero after. Written and read whole.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/wintypes.h"

namespace vondra {

inline constexpr std::uint32_t kAdOffsetAddress = 72;
inline constexpr std::uint32_t kAdOffsetBlockSize = 20;
inline constexpr std::uint32_t kAdOffsetMaxData = 14;
inline constexpr HRESULT kAdOffsetBadMarkers = static_cast<HRESULT>(0x80070017);

using EepromRead = std::function<HRESULT(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length)>;
using EepromWrite = std::function<HRESULT(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length)>;

// The block for `length` data bytes (length at most 14).
std::array<std::uint8_t, kAdOffsetBlockSize> AdOffsetBlock(const std::uint8_t* data, std::uint32_t length);
// Only the low 8 bits of `length` count. E_INVALIDARG above 14; else the write's result.
HRESULT GWrAdOffset(const EepromWrite& write, const void* data, std::uint32_t length);
// The read's failure, S_OK with `length` bytes copied, or 0x80070017 when the markers are
// not where a block of that length has them.
HRESULT GRdAdOffset(const EepromRead& read, void* buffer, std::uint32_t length);

}  // namespace vondra
