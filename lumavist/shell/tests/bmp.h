// Builds small BMP files for the splash tests.
#pragma once

#include <cstdint>
#include <vector>

namespace shell_test {

// MakeBmp draws pixels for 16 bits and for 24 or more; at other depths the pixel bytes stay zero.
// `compression` goes only into the header, and `colorsUsed` reserves a zeroed palette.
struct BmpShape {
  int width = 4;
  int height = 3;  // negative: top-down
  int bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colorsUsed = 0;
};

// Little-endian, as BMP headers require. The buffer must already reach past the last byte written.
inline void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
inline void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// Pixel (x, y) of the picture as displayed has red x*40, green y*60, blue 200.
inline std::vector<std::uint8_t> MakeBmp(const BmpShape& s) {
  const int rows = s.height < 0 ? -s.height : s.height;
  // Rows are padded to four bytes: three pixels of 24 bits take 9 bytes but occupy 12.
  const std::size_t stride = ((std::size_t(s.width) * s.bits + 31) / 32) * 4;
  // 14 bytes of file header and 40 of info header, then four bytes per palette colour.
  const std::size_t offset = 54 + std::size_t(s.colorsUsed) * 4;
  std::vector<std::uint8_t> b(offset + stride * rows, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, std::uint32_t(b.size()));
  Put32(b, 10, std::uint32_t(offset));
  Put32(b, 14, 40);
  Put32(b, 18, std::uint32_t(s.width));
  Put32(b, 22, std::uint32_t(s.height));
  Put16(b, 26, 1);
  Put16(b, 28, std::uint32_t(s.bits));
  Put32(b, 30, s.compression);
  Put32(b, 46, s.colorsUsed);
  for (int y = 0; y < rows; ++y) {
    // A positive height stores the bottom row first: of three rows, displayed row 0 is file row 2.
    const int fileRow = s.height > 0 ? rows - 1 - y : y;
    std::uint8_t* row = b.data() + offset + std::size_t(fileRow) * stride;
    for (int x = 0; x < s.width; ++x) {
      const unsigned r = unsigned(x * 40) & 0xff, g = unsigned(y * 60) & 0xff, bl = 200;
      if (s.bits == 16) {
        // Five bits per channel with red highest; blue 200 becomes 25.
        const unsigned v = (r >> 3) << 10 | (g >> 3) << 5 | (bl >> 3);
        row[2 * x] = std::uint8_t(v);
        row[2 * x + 1] = std::uint8_t(v >> 8);
      } else if (s.bits >= 24) {
        std::uint8_t* p = row + std::size_t(x) * (s.bits / 8);
        p[0] = std::uint8_t(bl);
        p[1] = std::uint8_t(g);
        p[2] = std::uint8_t(r);
      }
    }
  }
  return b;
}

}  // namespace shell_test
