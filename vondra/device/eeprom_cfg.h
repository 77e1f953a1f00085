// The small configuration block accessories (focus adapter, filter wheel) keep at
// EEPROM address 0:
//
//   offset 0  2 bytes  "XW"
//   offset 2  1 byte   version
//   offset 3  2 bytes  compressed length n, little-endian, 1 to 123
//   offset 5  n bytes  one bzip2 stream that expands to at most 128 bytes
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace vondra {

class Cam;

inline constexpr std::uint32_t kEepromCfgHeaderSize = 5;
inline constexpr std::uint32_t kEepromCfgMaxCompressed = 123;
inline constexpr std::uint32_t kEepromCfgMaxData = 128;

struct EepromCfg {
  std::uint8_t version = 0;  // 0 with no bytes: no usable block
  std::vector<std::uint8_t> bytes;
};

// True when the five bytes start a configuration block ("XW" and a readable length).
bool IsEepromCfgHeader(const std::uint8_t header[kEepromCfgHeaderSize]);

// The block at address 0 of the device's EEPROM; version 0 and no bytes when it is
// missing, short, damaged or does not expand.
EepromCfg LoadEEPROMCfg(Cam& device);
// Compresses `data` and writes the block at address 0. Nothing is written when the
// data exceed 128 bytes or do not compress into min(maxLength - 5, 123) bytes (a longer
// block could not be read back). A write that stores fewer bytes than the block is
// 0x800700EA.
HRESULT SaveEEPROMCfg(Cam& device, std::uint8_t version, const std::uint8_t* data, std::uint32_t length,
                      std::uint32_t maxLength);

}  // namespace vondra
