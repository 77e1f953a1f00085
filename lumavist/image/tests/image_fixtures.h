// Small files and images for the image tests, built byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "image/ser_file.h"

namespace imagetest {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint16_t v);
void Put32(Bytes& b, std::size_t at, std::uint32_t v);
std::string AsString(const Bytes& b);
Bytes Concat(const Bytes& a, const Bytes& b);

// 40-byte info header.
Bytes InfoHeader(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression = 0,
                 std::uint16_t planes = 1, std::uint32_t size = 40);
// Palette and rows of a BMP whose pixel bytes are i * 7 + 3 (palette entry i = i, 2i, 3i, 0).
Bytes BmpBody(std::int32_t w, std::int32_t h, std::uint16_t bits);
// A whole plain BMP: 14-byte header (size field = 54 + body, offset bits as given), info, body.
Bytes PlainBmp(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t offBits = 54);
// The 14 bytes of a wrapped JPEG header with payload length `length`.
Bytes WrappedJpegHeader(std::uint32_t length);
Bytes Bz2(const Bytes& plain);

// A SER file: header, `frames` frames whose sample k of frame f is (f * 31 + k * 5)
// (times 257 for 16-bit samples, written little-endian), then `trailer` bytes of 0xEE.
struct SerSpec {
  std::int32_t colorId = 0, littleEndian = 0, width = 8, height = 8, depth = 8, frames = 3;
  std::size_t trailer = 0;
  std::int64_t sizeAdjust = 0;  // bytes added (or cut) at the end
  std::optional<std::int32_t> headerFrames;  // the header's count when it is not `frames`
};
Bytes SerFileBytes(const SerSpec& spec);
std::uint16_t SerSample(const SerSpec& spec, std::int32_t frame, std::size_t k);

// A zero-filled packed image (identity palette for 8 bits).
lumavist::image::PackedDib MakeImage(std::int32_t w, std::int32_t h, std::uint16_t bits);

}  // namespace imagetest
