// BMP is simple enough to read and write here: uncompressed 1-, 4-, 8-, 24- and 32-bit.
#include <cstring>
#include <vector>

#include "raster.h"

namespace quessel {
namespace {

// The top byte is widened to 32 unsigned bits before its shift; as a plain int, a value of 0x80 or
// more shifted by 24 would reach the sign bit.
std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24; }
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Put32 and Put16 store the low byte first whatever the machine's own byte order, which is the
// order U32 and U16 read.
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

// Whether a row of palette indices holds one past the palette's `entries`.
bool AnyIndexPast(const std::uint8_t* src, std::uint32_t width, std::uint32_t bitCount, std::uint32_t entries) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // The leftmost pixel sits in the high bits. At 4 bits, pixel 0 has shift 4 and pixel 1 shift 0
    // in the same byte; at 1 bit, pixel 10 is in byte 1 at shift 5.
    const std::uint32_t shift = bitCount == 8 ? 0 : bitCount == 4 ? (1 - x % 2) * 4 : 7 - x % 8;
    const std::uint32_t byte = bitCount == 8 ? src[x] : bitCount == 4 ? src[x / 2] : src[x / 8];
    if (((byte >> shift) & ((1u << bitCount) - 1)) >= entries) return true;
  }
  return false;
}

}  // namespace

// Checks the header fields against the file's size, reads the palette, then has StartPackedTarget
// set up the block and fills it by one of two routes: rows already in the block's layout are read
// directly into it, others are decoded through a line buffer. out.block is set before the pixels
// are read, so a later false return can leave a partly filled block there.
bool ReadBmp(const ByteSource& source, const Destination& to, Loaded& out, Failure& failure) {
  // Set ahead of the checks so that the bare false returns below carry a text; both success paths
  // clear it.
  failure.text = "The BMP file is damaged or of a kind this program does not read.";
  const std::uint64_t size = source.Size();
  std::uint8_t head[54];
  // 54 bytes are the 14-byte file header plus a 40-byte info header, the shortest one accepted.
  if (size < 54 || !source.Read(0, sizeof head, head) || head[0] != 'B' || head[1] != 'M') return false;
  const std::uint32_t offBits = U32(head + 10);
  const std::uint32_t headerSize = U32(head + 14);
  // Longer info headers pass, as the fields used here lie in the first 40 bytes. The size is at
  // least 54 by now, so size - 14 cannot wrap.
  if (headerSize < 40 || headerSize > size - 14) return false;
  const std::int32_t width = static_cast<std::int32_t>(U32(head + 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(U32(head + 22));
  const std::uint16_t bitCount = U16(head + 28);
  const std::uint32_t compression = U32(head + 30);
  std::uint32_t clrUsed = U32(head + 46);
  // INT32_MIN has no positive counterpart in 32 bits, so negating it below would overflow.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
  // The sign of the height gives the row order: -480 means 480 rows, stored top first.
  const bool topDown = rawHeight < 0;
  const std::uint32_t height = static_cast<std::uint32_t>(topDown ? -rawHeight : rawHeight);
  if (!(bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32)) return false;
  if (!(compression == 0 || (compression == 3 && bitCount == 32))) return false;
  const std::uint32_t maxEntries = bitCount <= 8 ? (1u << bitCount) : 0;
  // A count of 0 means a full palette, and one too large is cut to 2, 16 or 256 entries. At 24 and
  // 32 bits it becomes 0, so no palette is read. This also keeps the palette read within its 1024
  // bytes.
  if (clrUsed == 0 || clrUsed > maxEntries) clrUsed = maxEntries;
  const std::uint64_t paletteAt = 14ull + headerSize;
  if (paletteAt + std::uint64_t{clrUsed} * 4 > size) return false;
  // Rows are filled up to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes for 15 used.
  const std::uint64_t stride = (std::uint64_t{bitCount} * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
  // offBits is compared first so that the subtraction cannot wrap. The product stays below 2^64
  // even at the largest width and height.
  if (offBits > size || stride * height > size - offBits) return false;
  std::uint8_t palette[1024] = {};
  if (clrUsed > 0 && !source.Read(paletteAt, std::size_t{clrUsed} * 4, palette)) return false;
  // A palette counts as grey when blue, green and red agree in every entry used; without a palette
  // this stays false and three channels are requested.
  bool grey = clrUsed > 0;
  for (std::uint32_t i = 0; i < clrUsed; ++i) {
    if (palette[i * 4] != palette[i * 4 + 1] || palette[i * 4 + 1] != palette[i * 4 + 2]) grey = false;
  }
  // The block is no larger than the file's rows, which the file holds (checked above).
  PackedTarget t;
  if (!StartPackedTarget(to.maker, static_cast<std::uint32_t>(width), height, grey ? 1 : 3, 8, to.keepMono, t, failure)) {
    return false;
  }
  // The same failure object went to StartPackedTarget, so the text is set again for the reads that
  // follow.
  failure.text = "The BMP file is damaged or of a kind this program does not read.";
  out.block = t.block;
  const auto xPels = static_cast<std::int32_t>(U32(head + 38));
  const auto yPels = static_cast<std::int32_t>(U32(head + 42));
  if (xPels > 0 && yPels > 0) t.SetDpi(ResolutionToDpi(xPels, kMetresPerInch), ResolutionToDpi(yPels, kMetresPerInch));
  const std::size_t pixels = static_cast<std::uint32_t>(width);
  // Maps a row counted from the top to its file offset. With 3 rows stored bottom-up, row 0 is at
  // offBits + 2 * stride.
  const auto rowAt = [&](std::uint32_t y) { return offBits + stride * (topDown ? y : height - 1 - y); };
  // With a full palette no index can be out of range, so the scan is needed only for a shorter
  // one.
  const bool checkIndices = bitCount <= 8 && clrUsed < (1u << bitCount);
  // What each 8-bit index stands for in the block: a grey value, or blue, green, red (grey
  // repeated when a grey picture is shown as colour).
  std::uint8_t greyOf[256] = {};
  std::uint32_t bgrOf[256] = {};
  // Stays true when entry i holds the value i for all 256 entries; the stored bytes are then the
  // grey values themselves and need no mapping.
  bool identity = bitCount == 8 && clrUsed == 256;
  for (std::uint32_t i = 0; i < clrUsed && bitCount == 8; ++i) {
    const std::uint8_t* e = palette + i * 4;
    greyOf[i] = e[0];
    // The multiplication repeats the grey byte: 0x7F becomes 0x7F7F7F.
    bgrOf[i] = grey ? e[0] * 0x010101u : (e[0] | e[1] << 8 | std::uint32_t{e[2]} << 16);
    if (e[0] != i) identity = false;
  }
  // Rows stored as the block keeps them are read straight into it: at once when both run
  // bottom-up at the same stride (the fill bytes, the file's, are zeroed after), else a row at a time.
  const bool asStored = (bitCount == 24 && t.bitCount == 24) || (bitCount == 8 && t.bitCount == 8);
  if (asStored) {
    const std::size_t used = pixels * (bitCount / 8);
    if (!topDown && stride == t.stride) {
      if (!source.Read(offBits, static_cast<std::size_t>(stride) * height, t.pixels)) return false;
      if (used < t.stride) {
        for (std::uint32_t y = 0; y < height; ++y) std::memset(t.pixels + t.stride * y + used, 0, t.stride - used);
      }
    } else {
      for (std::uint32_t y = 0; y < height; ++y) {
        if (!source.Read(rowAt(y), used, t.RowFromTop(y))) return false;
      }
    }
    if (bitCount == 8) {
      for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = t.pixels + t.stride * y;
        // The check has to come before the mapping, which overwrites the indices with grey values.
        if (checkIndices && AnyIndexPast(row, static_cast<std::uint32_t>(width), 8, clrUsed)) return false;
        if (!identity) {
          for (std::size_t x = 0; x < pixels; ++x) row[x] = greyOf[row[x]];
        }
      }
    }
    failure.text.clear();
    return true;
  }
  // Holds one file row with its fill bytes, and is reused for each row.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(stride));
  const std::uint8_t* src = line.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!source.Read(rowAt(y), line.size(), line.data())) return false;
    // Checked before the row is decoded, so the lookups below use only entries the file supplied.
    if (checkIndices && AnyIndexPast(src, static_cast<std::uint32_t>(width), bitCount, clrUsed)) return false;
    std::uint8_t* dst = t.RowFromTop(y);
    if (bitCount == 32) {
      // Keeps the first three bytes of each pixel and drops the fourth.
      for (std::size_t x = 0; x < pixels; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
    } else if (bitCount == 8) {
      // Four bytes a pixel from the table, the fourth overwritten by the next pixel.
      for (std::size_t x = 0; x + 1 < pixels; ++x) std::memcpy(dst + x * 3, &bgrOf[src[x]], 4);
      // The last pixel gets exactly three bytes; a fourth would land beyond the row's pixels.
      std::memcpy(dst + (pixels - 1) * 3, &bgrOf[src[pixels - 1]], 3);
    } else {
      for (std::size_t x = 0; x < pixels; ++x) {
        // Same bit order as in AnyIndexPast, so the index checked there is the one looked up here.
        const std::uint32_t shift = bitCount == 4 ? (1 - x % 2) * 4 : 7 - x % 8;
        const std::uint32_t byte = bitCount == 4 ? src[x / 2] : src[x / 8];
        const std::uint8_t* e = palette + ((byte >> shift) & ((1u << bitCount) - 1)) * 4;
        if (t.bitCount == 8) {
          dst[x] = e[0];
        } else if (grey) {
          dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = e[0];
        } else {
          std::memcpy(dst + x * 3, e, 3);  // blue, green, red as the block keeps them
        }
      }
    }
  }
  failure.text.clear();
  return true;
}

// Writes the headers, a grey ramp palette for one-channel pictures, and then the rows bottom
// first. The size is checked before the first write, so a picture that is too large leaves the
// output untouched.
bool WriteBmp(const DibPicture& picture, OutputFile& out, Failure& failure) {
  if (picture.Bits() != 8) {
    failure.text = "BMP files hold 8 bits per colour at most.";
    return false;
  }
  const std::uint32_t width = picture.Width(), height = picture.Height();
  const bool grey = picture.Channels() == 1;
  const std::uint32_t bitCount = grey ? 8 : 24;
  const std::uint32_t paletteBytes = grey ? 1024 : 0;
  const std::uint64_t stride = (std::uint64_t{bitCount} * width + 31) / 32 * 4;
  const std::uint64_t total = 54 + paletteBytes + stride * height;
  // The file size field has 32 bits; the sum is made in 64 so that it can be compared.
  if (total > 0xFFFFFFFFull) {
    failure.text = "The picture is too large for a BMP file.";
    return false;
  }
  std::vector<std::uint8_t> head;
  head.reserve(54 + paletteBytes);
  // Low byte first, this gives 0x42 and 0x4D, the letters B and M that ReadBmp looks for.
  Put16(head, 0x4D42);
  Put32(head, static_cast<std::uint32_t>(total));
  Put32(head, 0);
  Put32(head, 54 + paletteBytes);
  Put32(head, 40);
  Put32(head, width);
  // A positive height declares the rows bottom-up, matching the order of the row loop below.
  Put32(head, height);
  Put16(head, 1);
  Put16(head, static_cast<std::uint16_t>(bitCount));
  Put32(head, 0);
  Put32(head, static_cast<std::uint32_t>(stride * height));
  // The file's resolution fields are in pixels per metre.
  const bool dpi = picture.DpiX() > 0 && picture.DpiY() > 0;
  // Both fields are zero unless both resolutions are known; ReadBmp sets no resolution from zeros.
  Put32(head, dpi ? DpiToPixelsPerMetre(picture.DpiX()) : 0);
  Put32(head, dpi ? DpiToPixelsPerMetre(picture.DpiY()) : 0);
  // Zero colours used stands for the full palette, so the 256 grey entries need no count.
  Put32(head, 0);
  Put32(head, 0);
  for (std::uint32_t i = 0; i < paletteBytes / 4; ++i) {
    const auto g = static_cast<std::uint8_t>(i);
    head.insert(head.end(), {g, g, g, 0});
  }
  if (!out.Write(head.data(), head.size())) return false;
  // The file keeps the rows as the picture does (bottom first, blue first); what is
  // stored so goes out unchanged, with the fill bytes zeroed.
  const bool asStored =
      picture.RowLayout() == DibPicture::Layout::Grey8 || picture.RowLayout() == DibPicture::Layout::Bgr24;
  const std::size_t pixelBytes = std::size_t{width} * (bitCount / 8);
  // Without fill bytes the stored rows can go out in a single write, as with 4 colour pixels: 12
  // bytes, already a multiple of 4.
  if (asStored && pixelBytes == stride) {
    return out.Write(picture.Pixels(), static_cast<std::size_t>(stride) * height);
  }
  // The buffer starts zeroed and only its first pixelBytes are overwritten, so the fill bytes stay
  // zero in every row.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(stride), 0), scratch(asStored ? 0 : picture.RowBytes());
  // y counts from the top and runs down to 0; testing before the decrement keeps the unsigned
  // counter from wrapping inside the loop.
  for (std::uint32_t y = height; y-- > 0;) {
    if (asStored) {
      std::memcpy(line.data(), picture.StoredRow(y), pixelBytes);
    } else {
      const std::uint8_t* src = picture.RasterRow(y, scratch.data());
      if (grey) {
        std::memcpy(line.data(), src, width);
      } else {
        // Raster rows have red first, the file blue first, so the outer two bytes change places.
        for (std::uint32_t x = 0; x < width; ++x) {
          line[x * 3] = src[x * 3 + 2];
          line[x * 3 + 1] = src[x * 3 + 1];
          line[x * 3 + 2] = src[x * 3];
        }
      }
    }
    if (!out.Write(line.data(), line.size())) return false;
  }
  return true;
}

}  // namespace quessel
