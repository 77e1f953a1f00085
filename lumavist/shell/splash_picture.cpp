/*
 * Turns a .dis file into a picture ready for drawing, and a BMP into such a file. Loading reads
 * the bytes, descrambles what follows the header, checks the BMP and drops its file header;
 * DibToRgb then expands the remaining DIB into RGB rows. CheckDib runs both when the DIB is cut
 * out and again before its pixels are read, so DibToRgb does not depend on its caller having
 * checked. Refusals travel up as an empty optional, and the functions share nothing but the
 * constant key table.
 */
#include "splash_picture.h"

#include <cstring>
#include <fstream>
#include <new>

#include "program_files.h"

namespace lumavist::shell {
namespace {

// Neither this nor U32 tests its offset, so the caller must check the span's length first.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::int32_t I32(std::span<const std::uint8_t> b, std::size_t at) { return std::int32_t(U32(b, at)); }

// Geometry of a checked packed DIB.
struct DibLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: bottom-up rows
  int bits = 0;
  // Counted from the start of the info header, not from the start of the BMP file.
  std::size_t pixelOffset = 0;
  std::size_t stride = 0;
};

// Every field that drawing relies on is checked against the bytes actually present.
std::optional<DibLayout> CheckDib(std::span<const std::uint8_t> dib) {
  // The length is tested first because the field reads below need all 40 bytes to be there.
  if (dib.size() < kBmpInfoHeaderSize || U32(dib, 0) != kBmpInfoHeaderSize) return std::nullopt;
  DibLayout l;
  l.width = I32(dib, 4);
  l.height = I32(dib, 8);
  const std::uint16_t planes = U16(dib, 12);
  l.bits = U16(dib, 14);
  const std::uint32_t compression = U32(dib, 16);
  const std::uint32_t colorsUsed = U32(dib, 32);
  if (planes != 1 || compression != 0) return std::nullopt;
  if (l.bits != 16 && l.bits != 24 && l.bits != 32) return std::nullopt;
  // The lower bound also keeps out the most negative 32-bit height, which DibToRgb could not
  // negate without overflow.
  if (l.width <= 0 || l.width > kSplashMaxSide || l.height == 0 || l.height < -kSplashMaxSide ||
      l.height > kSplashMaxSide) {
    return std::nullopt;
  }
  // An optional palette may precede the pixels even at these depths.
  if (colorsUsed > 256) return std::nullopt;
  l.pixelOffset = kBmpInfoHeaderSize + std::size_t(colorsUsed) * 4;
  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 gives
  // 4 words, so the stride is 16 bytes.
  l.stride = ((std::size_t(l.width) * l.bits + 31) / 32) * 4;
  const std::size_t rows = std::size_t(l.height < 0 ? -std::int64_t(l.height) : l.height);
  // The offset test must come first, or the unsigned subtraction would wrap. Dividing rounds down,
  // so a partly present last row does not count; spare bytes after the last row are allowed.
  if (l.pixelOffset > dib.size() || (dib.size() - l.pixelOffset) / l.stride < rows) return std::nullopt;
  return l;
}

std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg reports failure as -1. The upper limit is 64 MiB, tested before any memory is reserved.
  if (size < 0 || size > (std::streamoff(64) << 20)) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> data;
  try {
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  in.read(reinterpret_cast<char*>(data.data()), size);
  // A file that became shorter after its size was taken is refused instead of being padded with
  // zeros.
  if (in.gcount() != size) return std::nullopt;
  return data;
}

}  // namespace

// The program's own 64 bytes; the release tool that makes .dis files uses the same table.
const std::array<std::uint8_t, 64> SplashKeyTable = {
    0x5c, 0xa1, 0x3e, 0x97, 0x0b, 0xd4, 0x62, 0xf8, 0x29, 0x7d, 0xc3, 0x14, 0xe6, 0x8a, 0x51, 0x3f,
    0xb2, 0x06, 0x9e, 0x47, 0xed, 0x70, 0x1c, 0xa9, 0x35, 0xfb, 0x88, 0x22, 0xd6, 0x4e, 0x93, 0x6a,
    0x17, 0xcf, 0x74, 0xb8, 0x03, 0x5e, 0xe1, 0x2d, 0x9a, 0x46, 0xf2, 0x81, 0x38, 0xc5, 0x6f, 0x0d,
    0xa7, 0x53, 0xde, 0x19, 0x8c, 0x64, 0xbb, 0x27, 0xf0, 0x4a, 0x95, 0x31, 0xcc, 0x78, 0x02, 0xe9,
};

// The key depends on the position and the header, not on the data, so applying it twice restores
// the bytes. Positions count from the start of `data`, which must therefore begin just after the
// header.
void ScrambleSplash(std::span<std::uint8_t> data, std::span<const std::uint8_t, kSplashHeaderSize> header) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    // At i = 300 the sum takes table entry 44 (300 mod 64) and header byte 20 (300 mod 28), then
    // adds 1 (300 >> 8) and 44 (the low byte of 300), keeping the low eight bits.
    const std::uint8_t key =
        std::uint8_t(SplashKeyTable[i % 64] + header[i % kSplashHeaderSize] + std::uint8_t(i >> 8) + std::uint8_t(i));
    data[i] ^= key;
  }
}

std::optional<std::vector<std::uint8_t>> PackedDibFromBmp(std::span<const std::uint8_t> bmp) {
  if (bmp.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize) return std::nullopt;
  // 0x4D42 is BM read low byte first. The stored size must match exactly, so a file cut short or
  // with bytes added is refused.
  if (U16(bmp, 0) != 0x4D42 || U32(bmp, 2) != bmp.size() || U16(bmp, 6) != 0 || U16(bmp, 8) != 0) return std::nullopt;
  const auto dib = bmp.subspan(kBmpFileHeaderSize);
  if (!CheckDib(dib)) return std::nullopt;
  return std::vector<std::uint8_t>(dib.begin(), dib.end());
}

std::optional<std::vector<std::uint8_t>> DecodeSplashFile(std::span<const std::uint8_t> file) {
  if (file.size() < kSplashHeaderSize) return std::nullopt;
  std::vector<std::uint8_t> plain(file.begin() + kSplashHeaderSize, file.end());
  ScrambleSplash(plain, file.first<kSplashHeaderSize>());
  return PackedDibFromBmp(plain);
}

std::optional<std::vector<std::uint8_t>> EncodeSplashFile(std::span<const std::uint8_t> bmp,
                                                          std::span<const std::uint8_t, kSplashHeaderSize> header) {
  // The returned DIB is dropped; the call is made for its checks, the same ones DecodeSplashFile
  // applies on loading.
  if (!PackedDibFromBmp(bmp)) return std::nullopt;
  std::vector<std::uint8_t> file(header.begin(), header.end());
  file.insert(file.end(), bmp.begin(), bmp.end());
  ScrambleSplash(std::span(file).subspan(kSplashHeaderSize), header);
  return file;
}

std::optional<std::vector<std::uint8_t>> LoadSplashPicture(const std::filesystem::path& file) {
  const auto data = ReadFile(file);
  if (!data) return std::nullopt;
  return DecodeSplashFile(*data);
}

std::optional<std::vector<std::uint8_t>> LoadSplashPicture() {
  std::filesystem::path path;
  if (!GetProgramFilePath(path, ".dis")) return std::nullopt;
  return LoadSplashPicture(path);
}

std::optional<SplashImage> DibToRgb(std::span<const std::uint8_t> dib) {
  const auto layout = CheckDib(dib);
  if (!layout) return std::nullopt;
  const DibLayout& l = *layout;
  SplashImage image;
  image.width = l.width;
  image.height = l.height < 0 ? -l.height : l.height;
  image.rgb.resize(std::size_t(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    // A positive height means the last row is stored first: with 3 rows, output row 0 comes from
    // stored row 2.
    const int sourceRow = l.height > 0 ? image.height - 1 - y : y;
    const std::uint8_t* src = dib.data() + l.pixelOffset + std::size_t(sourceRow) * l.stride;
    std::uint8_t* dst = image.rgb.data() + std::size_t(y) * image.width * 3;
    for (int x = 0; x < image.width; ++x, dst += 3) {
      if (l.bits == 16) {
        // BI_RGB at 16 bits is 5-5-5 with the top bit unused.
        const unsigned v = unsigned(src[2 * x]) | unsigned(src[2 * x + 1]) << 8;
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // Repeating the top bits at the bottom spreads 0 to 31 over 0 to 255: 31 gives 248 | 7 =
        // 255, and 16 gives 128 | 4 = 132.
        dst[0] = std::uint8_t(r << 3 | r >> 2);
        dst[1] = std::uint8_t(g << 3 | g >> 2);
        dst[2] = std::uint8_t(b << 3 | b >> 2);
      } else {
        // Pixels are stored blue, green, red, so the order is reversed for RGB. At 32 bits the
        // fourth byte is skipped.
        const std::uint8_t* p = src + std::size_t(x) * (l.bits / 8);
        dst[0] = p[2];
        dst[1] = p[1];
        dst[2] = p[0];
      }
    }
  }
  return image;
}

}  // namespace lumavist::shell
