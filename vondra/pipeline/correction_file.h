// The correction files of the flat-field, dark-field and fixed-pattern corrections: a
// 25-byte header (16-byte kind tag, width, height, bit depth; little-endian) and one or
// three planes of width x height values, row-major, without padding. No checksum; bytes
// after the data are ignored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace vondra {

enum class CorrectionKind : std::uint8_t { Flat = 0, Dark = 1, Pattern = 2 };

inline constexpr std::size_t kCorrectionHeaderSize = 25;
using CorrectionTag = std::array<std::uint8_t, 16>;

// The kind's tag: a GUID in its binary form (Data1, Data2, Data3 little-endian, Data4).
inline constexpr CorrectionTag kFlatFieldTag = {0x16, 0x97, 0x9B, 0x49, 0x41, 0xA2, 0xE8, 0x4E,
                                                0xB1, 0x9F, 0x9F, 0xB4, 0xE9, 0x0F, 0xE5, 0x17};
inline constexpr CorrectionTag kDarkFieldTag = {0x6C, 0x6A, 0x0A, 0xF6, 0x15, 0x51, 0xA8, 0x4E,
                                                0x9D, 0xB0, 0x30, 0x1F, 0x74, 0xBE, 0xBE, 0x7F};
inline constexpr CorrectionTag kFixedPatternTag = {0x70, 0x7B, 0x72, 0x2A, 0x24, 0xD2, 0x6A, 0x46,
                                                   0xA3, 0x29, 0x82, 0x1C, 0xA1, 0xF3, 0x1D, 0x91};

constexpr const CorrectionTag& TagOf(CorrectionKind kind) {
  return kind == CorrectionKind::Flat ? kFlatFieldTag : kind == CorrectionKind::Dark ? kDarkFieldTag
                                                                                     : kFixedPatternTag;
}

struct CorrectionHeader {
  CorrectionTag tag{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
};

std::array<std::uint8_t, kCorrectionHeaderSize> EncodeCorrectionHeader(const CorrectionHeader& header);
CorrectionHeader DecodeCorrectionHeader(std::span<const std::uint8_t, kCorrectionHeaderSize> bytes);

// Stored value sizes: u32 gains and i32 offsets; dark samples of 1 byte (8-bit pipeline)
// or 2 bytes (16-bit pipeline).
constexpr std::size_t CorrectionValueSize(CorrectionKind kind, std::size_t sampleSize) {
  return kind == CorrectionKind::Dark ? sampleSize : 4;
}

// Pixel formats whose corrections have one plane (raw, packed raw, GMCY) or three (R, G,
// B of the RGB and YUV formats); 0 for the formats without corrections.
constexpr std::uint32_t CorrectionPlanes(std::uint8_t pixelFormat) {
  if (pixelFormat <= 4 || pixelFormat == 9 || pixelFormat == 10 || (pixelFormat >= 12 && pixelFormat <= 19)) {
    return 1;
  }
  if ((pixelFormat >= 5 && pixelFormat <= 8) || pixelFormat == 11) return 3;
  return 0;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a UTF-8 path for reading; null when it cannot be opened.
FilePtr OpenCorrectionFile(const std::string& path);

// What an import expects of a file.
struct CorrectionExpect {
  CorrectionKind kind = CorrectionKind::Flat;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint32_t planes = 1;
  std::size_t valueSize = 4;
  std::size_t capacity = 0;  // values a plane of the pipeline holds
};

enum class CorrectionReadResult { Ok, BadFormat, Mismatch, ReadFailed };

// Reads and checks the header, then planes x width x height values into `data` (file
// byte order). A size beyond `capacity` is a mismatch. `header` holds what was read.
CorrectionReadResult ReadCorrectionFile(std::FILE* file, const CorrectionExpect& expect, CorrectionHeader& header,
                                        std::vector<std::uint8_t>& data);

// Replaces the file at a UTF-8 path with a header and the planes' bytes, in one step: a
// failed write leaves an older file as it was. S_OK; E_INVALIDARG when no file can be
// made there; E_FAIL when the bytes could not be written (a full disk).
HRESULT WriteCorrectionFile(const std::string& path, const CorrectionHeader& header, std::span<const std::uint8_t> data);

constexpr std::uint32_t LoadU32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}
inline void StoreU32(std::uint8_t* b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
  b[2] = static_cast<std::uint8_t>(v >> 16);
  b[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace vondra
