/*
 * Builds packed pictures in memory from a formula and turns them into encoded files through the
 * library's own save. The picture is a 40-byte header, a grey palette for 8 bits, then padded
 * rows, so tests can compute any pixel's place and value. Files are written to a temporary
 * directory and read back whole; a failed save gives an empty result, which callers have to check.
 */
#include "quessel_fixtures.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "quessel/quessel.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {

Bytes MakeDib(std::uint16_t bitCount, std::int32_t width, std::int32_t height) {
  const std::uint32_t storage = bitCount == 16 ? 16 : bitCount == 48 ? 48 : bitCount;
  const std::uint32_t palette = bitCount == 8 ? 1024 : 0;
  // Rounds a row up to whole 32-bit words: 13 colour pixels are 312 bits, which makes 10 words or
  // 40 bytes.
  const std::uint32_t stride = (storage * static_cast<std::uint32_t>(width) + 31) / 32 * 4;
  Bytes b(40 + palette + std::size_t{stride} * static_cast<std::uint32_t>(height), 0);
  // Other header fields, the resolution among them, stay 0 from the fill above.
  const std::int32_t h[] = {40, width, height};
  std::memcpy(b.data(), h, sizeof h);
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bitCount);
  for (std::uint32_t i = 0; i < palette / 4; ++i) b[40 + i * 4] = b[41 + i * 4] = b[42 + i * 4] = static_cast<std::uint8_t>(i);
  std::uint8_t* px = b.data() + 40 + palette;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = px + std::size_t{stride} * static_cast<std::uint32_t>(y);
      const auto v = static_cast<std::uint32_t>(x * 37 + y * 11);
      switch (bitCount) {
        case 8: p[x] = static_cast<std::uint8_t>(v); break;
        case 24:
          p[x * 3] = static_cast<std::uint8_t>(v);            // blue
          p[x * 3 + 1] = static_cast<std::uint8_t>(v * 3 + 50);  // green
          p[x * 3 + 2] = static_cast<std::uint8_t>(255 - v);  // red
          break;
        case 16: {
          // Multiplying by 257 repeats the byte and adding 3 makes the halves differ: 37 gives
          // 0x2528, so swapped bytes show.
          const auto s = static_cast<std::uint16_t>(v * 257 + 3);
          std::memcpy(p + x * 2, &s, 2);
          break;
        }
        default:
          for (int c = 0; c < 3; ++c) {
            const auto s = static_cast<std::uint16_t>(v * 300 + c * 20000 + 1);
            std::memcpy(p + x * 6 + c * 2, &s, 2);
          }
      }
    }
  }
  return b;
}

Bytes EncodedFile(std::uint32_t id, std::uint16_t bitCount, std::int32_t width, std::int32_t height) {
  testsupport::TempDir dir("quessel");
  const auto path = dir / "seed.img";
  const Bytes dib = MakeDib(bitCount, width, height);
  QuesselOptions o{};
  // The format has to be named here, as the path's extension does not tell it.
  o.formatId = id;
  if (!Quessel_Save(path.c_str(), dib.data(), &o)) return {};
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace quessel::test
