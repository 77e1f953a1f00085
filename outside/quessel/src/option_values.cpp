/*
 * Converts between the 12-byte option value and FormatSettings. Decoding is not told the format:
 * it reads the same word as a quality, as packed PNG fields and as a TIFF compression, so only the
 * members of the value's own format mean anything. Encoding does take the format id and replaces
 * just the bytes that format uses.
 */
#include "option_values.h"

#include <cstring>

namespace quessel {

FormatSettings DecodeFormatSettings(std::uint32_t word, std::uint8_t switchByte) {
  FormatSettings s;
  if (word >= 1 && word <= 100) s.jpegQuality = s.webpQuality = static_cast<int>(word);
  const std::uint32_t level = word & 0xFF, filter = (word >> 8) & 0xFF, rest = word >> 16;
  // The three PNG fields are taken together or not at all. 0x010203 gives level 2, filter Sub and
  // strategy RunLength.
  if (level >= 1 && level <= 10 && filter <= static_cast<std::uint32_t>(PngFilter::Paeth) &&
      rest <= static_cast<std::uint32_t>(PngStrategy::Default)) {
    s.pngLevel = static_cast<int>(level) - 1;
    s.pngFilter = static_cast<PngFilter>(filter);
    s.pngStrategy = static_cast<PngStrategy>(rest);
  }
  s.tiff = word == 1 ? TiffCompression::Lzw : word == 2 ? TiffCompression::Deflate : TiffCompression::None;
  s.webpLossy = switchByte == 1;
  return s;
}

FormatSettings DecodeFormatSettings(const IoptValue12& value) {
  std::uint32_t word = 0;
  // From the highest byte down, so byte 0 ends lowest: 5A 00 00 00 gives 90.
  for (int i = 3; i >= 0; --i) word = word << 8 | value.bytes[i];
  return DecodeFormatSettings(word, value.bytes[4]);
}

IoptValue12 EncodeFormatSettings(std::uint32_t id, const FormatSettings& s, const IoptValue12& base) {
  IoptValue12 v = base;
  std::uint32_t word = 0;
  switch (id) {
    case kQuesselJpeg: word = static_cast<std::uint32_t>(s.jpegQuality); break;
    case kQuesselPng:
      // The added one keeps level 0 apart from an unset word; the default settings give 0x010202.
      word = (static_cast<std::uint32_t>(s.pngLevel) + 1) | static_cast<std::uint32_t>(s.pngFilter) << 8 |
             static_cast<std::uint32_t>(s.pngStrategy) << 16;
      break;
    case kQuesselTiff: word = static_cast<std::uint32_t>(s.tiff); break;
    case kQuesselWebp:
      word = static_cast<std::uint32_t>(s.webpQuality);
      v.bytes[4] = s.webpLossy ? 1 : 0;
      break;
    default: return v;
  }
  for (int i = 0; i < 4; ++i) v.bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return v;
}

bool HasFormatSettings(std::uint32_t id) {
  return id == kQuesselJpeg || id == kQuesselPng || id == kQuesselTiff || id == kQuesselWebp;
}

}  // namespace quessel
