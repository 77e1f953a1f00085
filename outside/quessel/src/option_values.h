// What the option value of each format means: a 12-byte value whose first four bytes
// are a little-endian word and whose fifth byte is a switch. The writers read it and
// the options dialog edits it through these functions alone.
#pragma once

#include <cstdint>

#include "quessel/quessel.h"

namespace quessel {

// TIFF compressions offered.
enum class TiffCompression { None = 0, Lzw = 1, Deflate = 2 };
// PNG row filters: libpng's choice per row (what every level gave before the filter was
// a setting), or one filter for every row.
enum class PngFilter { Adaptive = 0, None = 1, Sub = 2, Up = 3, Average = 4, Paeth = 5 };
// zlib's strategy for PNG data: libpng's choice (for filtered rows zlib's "filtered"), run-length
// matching only, or zlib's default.
enum class PngStrategy { Libpng = 0, RunLength = 1, Default = 2 };

// A PNG value's word: the level plus one in bits 0-7, the filter in bits 8-15 and the
// strategy in bits 16-23, so a value stored before the filter was offered (the level
// alone) still writes the same file. An unset value writes fast: level 1, the sub filter,
// run-length matching.
struct FormatSettings {
  int jpegQuality = 90;  // 1..100
  int pngLevel = 1;      // zlib level 0..9
  PngFilter pngFilter = PngFilter::Sub;
  PngStrategy pngStrategy = PngStrategy::RunLength;
  TiffCompression tiff = TiffCompression::None;
  bool webpLossy = false;
  int webpQuality = 90;  // 1..100, lossy only
};

// The settings a value gives; words out of range give the defaults above.
FormatSettings DecodeFormatSettings(std::uint32_t word, std::uint8_t switchByte);
FormatSettings DecodeFormatSettings(const IoptValue12& value);
// The value of a format's settings (bytes it does not use are kept from `base`).
IoptValue12 EncodeFormatSettings(std::uint32_t id, const FormatSettings& settings, const IoptValue12& base);
// Formats with settings to choose: JPEG, PNG, TIFF and WebP.
bool HasFormatSettings(std::uint32_t id);

}  // namespace quessel
