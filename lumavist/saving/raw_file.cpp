/*
 * Writes a RAW image as a headerless or self-described sample file: the header fields picked by
 * the settings' layout, in layout order, then the rows with no fill between them. WriteRawTo does
 * the work on any open stream, and WriteRawFile hands it to the atomic file writer as a callback.
 * The field kind is the shared index: the size table, the text keys and the layout's entries must
 * agree on its numbering.
 */
#include "saving/raw_file.h"

#include <cstring>
#include <vector>

#include "saving/atomic_file.h"

namespace lumavist::saving {

namespace {

// Sizes each kind offers, as a bit set of 1 << size.
constexpr std::uint8_t kOffered[kRawFieldCount] = {
    1 << 2 | 1 << 4,           // width
    1 << 2 | 1 << 4,           // height
    1 << 4,                    // Bayer code
    1 << 1 | 1 << 2 | 1 << 4,  // bit depth
    1 << 4,                    // exposure
    1 << 2 | 1 << 4,           // gain
};
constexpr const char* kTextKeys[kRawFieldCount] = {"ids_width", "ids_height", "ids_bayer",
                                                    "ids_bitdepth", "ids_expti", "ids_gain"};

// A short write counts as failure. As stdio buffers, true means the stream took the bytes, not
// that they reached the disk.
bool Put(std::FILE* out, const void* bytes, std::size_t n) { return n == 0 || std::fwrite(bytes, 1, n, out) == n; }

// A value in `size` bytes of the chosen byte order (1: the low byte).
bool PutValue(std::FILE* out, std::uint32_t value, std::uint8_t size, bool bigEndian) {
  std::uint8_t b[4];
  for (std::uint8_t i = 0; i < size; ++i) {
    // For two bytes big-endian the shifts are 8 then 0, so 0x1234 goes out as 12 34; little-endian
    // they are 0 then 8.
    const unsigned shift = 8u * (bigEndian ? size - 1u - i : i);
    b[i] = static_cast<std::uint8_t>(value >> shift);
  }
  return Put(out, b, size);
}

}  // namespace

bool RawFieldSizeOffered(std::uint8_t kind, std::uint8_t size) {
  // Size 0 leaves the field out, so it is accepted even for an unknown kind.
  if (size == 0) return true;
  if (kind >= kRawFieldCount || size > 4) return false;
  return (kOffered[kind] >> size & 1) != 0;
}

const char* RawFieldTextKey(std::uint8_t kind) { return kind < kRawFieldCount ? kTextKeys[kind] : ""; }

// On false, some of the header or rows may already be in `out`.
bool WriteRawTo(std::FILE* out, const RawImageView& image, const RawSettings& settings, const RawHeaderFacts& facts) {
  if (!out || !image.samples || image.width <= 0 || image.height <= 0) return false;
  const bool big = settings.byteOrder == 1;
  // The layout is pairs of kind and size; a kind outside the switch writes nothing and does not
  // fail.
  for (std::size_t e = 0; e < kRawFieldCount; ++e) {
    const std::uint8_t kind = settings.layout[2 * e];
    const std::uint8_t size = settings.layout[2 * e + 1];
    // A stored layout holds sizes 0, 1, 2 and 4 only; the code and the exposure need 4.
    if (size == 0 || size == 3 || size > 4) continue;
    if ((kind == 2 || kind == 4) && size != 4) continue;
    bool ok = true;
    switch (static_cast<RawField>(kind)) {
      case RawField::Width: ok = PutValue(out, static_cast<std::uint32_t>(image.width), size, big); break;
      case RawField::Height: ok = PutValue(out, static_cast<std::uint32_t>(image.height), size, big); break;
      case RawField::Bayer: ok = Put(out, &image.code, 4); break;  // memory byte order, always
      case RawField::BitDepth: ok = PutValue(out, image.bitCount, size, big); break;
      case RawField::ExposureTime:
        ok = PutValue(out, static_cast<std::uint32_t>(facts.exposureNumerator), size, big);
        break;
      case RawField::Gain: ok = PutValue(out, facts.gain, size, big); break;
    }
    if (!ok) return false;
  }
  const auto w = static_cast<std::size_t>(image.width);
  // One byte per sample here, so neither byte order nor stretch applies.
  if (image.bitCount <= 8) {
    for (std::int32_t y = 0; y < image.height; ++y) {
      if (!Put(out, image.Row(y), w)) return false;
    }
    return true;
  }
  // Stretch moves the top significant bit to bit 15: 12-bit samples shift by 4, making 0x0FFF into
  // 0xFFF0.
  const unsigned shift = settings.stretch != 0 && image.bitCount < 16 ? 16u - image.bitCount : 0u;
  std::vector<std::uint8_t> row(2 * w);
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.Row(y);
    for (std::size_t x = 0; x < w; ++x) {
      std::uint16_t v;
      std::memcpy(&v, in + 2 * x, 2);
      v = static_cast<std::uint16_t>(v << shift);
      // Split by shifts, the output order does not depend on the processor's own.
      row[2 * x + (big ? 1 : 0)] = static_cast<std::uint8_t>(v);
      row[2 * x + (big ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    }
    if (!Put(out, row.data(), row.size())) return false;
  }
  return true;
}

bool WriteRawFile(const std::filesystem::path& path, const RawImageView& image, const RawSettings& settings,
                  const RawHeaderFacts& facts) {
  return WriteFileAtomically(path, [&](std::FILE* out) { return WriteRawTo(out, image, settings, facts); });
}

}  // namespace lumavist::saving
