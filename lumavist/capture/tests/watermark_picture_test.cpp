// The watermark picture made from BMP files: the colour key at 0 %, the transparency's
// alpha and premultiplied colours, 32-bit pictures passed as they are, and the refusal of
// files that are not whole uncompressed bottom-up BMPs of 24 or 32 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "capture/watermark_picture.h"
#include "testsupport/temp_dir.h"

namespace lumavist::capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP file of `bits` (24 or 32) from top-down pixels of bits / 8 bytes each.
Bytes Bmp(std::int32_t w, std::int32_t h, int bits, const Bytes& topDown) {
  const std::size_t px = static_cast<std::size_t>(bits / 8);
  const std::size_t row = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  Bytes b(54 + row * static_cast<std::size_t>(h), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
  Put(b, 10, 54, 4);
  Put(b, 14, 40, 4);
  Put(b, 18, static_cast<std::uint32_t>(w), 4);
  Put(b, 22, static_cast<std::uint32_t>(h), 4);
  Put(b, 26, 1, 2);
  Put(b, 28, static_cast<std::uint32_t>(bits), 2);
  Put(b, 34, static_cast<std::uint32_t>(row * static_cast<std::size_t>(h)), 4);
  for (std::int32_t y = 0; y < h; ++y)
    std::memcpy(b.data() + 54 + row * static_cast<std::size_t>(h - 1 - y),
                topDown.data() + px * static_cast<std::size_t>(w) * static_cast<std::size_t>(y),
                px * static_cast<std::size_t>(w));
  return b;
}

// Pixel (x, y) of a prepared block, top-down coordinates.
Bytes PixelOf(const PreparedWatermark& p, int w, int h, int x, int y) {
  const std::uint8_t* q = p.block.data() + 40 + (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) +
                                                 static_cast<std::size_t>(x)) * 4;
  return Bytes(q, q + 4);
}

TEST(WatermarkPicture, TwentyFourBitsTakeTheColourKeyOrTheTransparency) {
  // 3 × 2, top-left white: rows of 9 bytes padded to 12 in the file, unpadded in the block.
  const Bytes pixels = {255, 255, 255, 10, 20, 30, 255, 255, 255,  //
                        100, 120, 140, 255, 255, 254, 0, 0, 0};
  const Bytes file = Bmp(3, 2, 24, pixels);
  const PreparedWatermark keyed = PrepareWatermark(file, 0);
  ASSERT_EQ(WatermarkFault::None, keyed.fault);
  ASSERT_EQ(40u + 3 * 2 * 4, keyed.block.size());
  EXPECT_EQ(32, keyed.block[14]);
  EXPECT_EQ(0, keyed.block[20] | keyed.block[21] | keyed.block[22] | keyed.block[23]);  // image size
  EXPECT_TRUE(std::equal(file.begin() + 14, file.begin() + 28, keyed.block.begin()));  // size, sides, planes
  EXPECT_EQ((Bytes{0, 0, 0, 0}), PixelOf(keyed, 3, 2, 0, 0));
  EXPECT_EQ((Bytes{10, 20, 30, 255}), PixelOf(keyed, 3, 2, 1, 0));
  EXPECT_EQ((Bytes{0, 0, 0, 0}), PixelOf(keyed, 3, 2, 2, 0));
  EXPECT_EQ((Bytes{255, 255, 254, 255}), PixelOf(keyed, 3, 2, 1, 1));  // one step off the key
  EXPECT_EQ((Bytes{0, 0, 0, 255}), PixelOf(keyed, 3, 2, 2, 1));

  // 50 %: alpha 255 - 50 * 255 / 100 = 128, every colour times 128 / 255 (the premultiplied
  // pixel the engine blends as top + under * (255 - alpha) / 255).
  const PreparedWatermark half = PrepareWatermark(file, 50);
  ASSERT_EQ(WatermarkFault::None, half.fault);
  EXPECT_EQ((Bytes{50, 60, 70, 128}), PixelOf(half, 3, 2, 0, 1));
  EXPECT_EQ((Bytes{128, 128, 128, 128}), PixelOf(half, 3, 2, 0, 0));  // white is no key now
  EXPECT_EQ((Bytes{5, 10, 15, 128}), PixelOf(half, 3, 2, 1, 0));
  // 99 % and above: alpha 3.
  for (std::uint32_t t : {99u, 100u, 255u}) EXPECT_EQ((Bytes{1, 1, 1, 3}), PixelOf(PrepareWatermark(file, t), 3, 2, 0, 1)) << t;
}

TEST(WatermarkPicture, ThirtyTwoBitsPassAsStored) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Bytes file = Bmp(1, 3, 32, pixels);
  for (std::uint32_t t : {0u, 50u}) {
    const PreparedWatermark p = PrepareWatermark(file, t);
    ASSERT_EQ(WatermarkFault::None, p.fault);
    EXPECT_EQ(Bytes(file.begin() + 14, file.end()), p.block) << t;
  }
}

TEST(WatermarkPicture, FilesThatAreNotWholeBmpsAreRefused) {
  const Bytes good = Bmp(2, 2, 24, Bytes(12, 7));
  ASSERT_EQ(WatermarkFault::None, PrepareWatermark(good, 10).fault);
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    int bytes;
    WatermarkFault fault;
  };
  const Case cases[] = {
      {"magic", 1, 'X', 1, WatermarkFault::Unreadable},
      {"reserved", 6, 1, 2, WatermarkFault::Unreadable},
      {"second reserved", 8, 1, 2, WatermarkFault::Unreadable},
      {"info header of 108", 14, 108, 4, WatermarkFault::Unreadable},
      {"RLE", 30, 1, 4, WatermarkFault::Unreadable},
      {"top-down", 22, static_cast<std::uint32_t>(-2), 4, WatermarkFault::Unreadable},
      {"no width", 18, 0, 4, WatermarkFault::Unreadable},
      {"huge height", 22, 100000, 4, WatermarkFault::Unreadable},
      {"taller than its pixels", 22, 3, 4, WatermarkFault::Unreadable},
      {"two planes", 26, 2, 2, WatermarkFault::Unreadable},
      {"8 bits", 28, 8, 2, WatermarkFault::BitCount},
      {"16 bits", 28, 16, 2, WatermarkFault::BitCount},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    Put(bad, c.at, c.value, c.bytes);
    const PreparedWatermark p = PrepareWatermark(bad, 10);
    EXPECT_EQ(c.fault, p.fault) << c.what;
    EXPECT_TRUE(p.block.empty()) << c.what;
  }
  for (std::size_t n : {std::size_t{0}, std::size_t{14}, std::size_t{53}, good.size() - 1})
    EXPECT_EQ(WatermarkFault::Unreadable, PrepareWatermark(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), 10).fault) << n;

  // From disk: a missing file, then a damaged one; the messages say which file.
  testsupport::TempDir dir("watermark");
  const auto missing = dir.path() / "none.bmp";
  EXPECT_EQ(WatermarkFault::Unreadable, PrepareWatermarkFile(missing, 0).fault);
  const auto text = [](std::string_view key) { return wxString("<") + wxString(key.data(), key.size()) + ">"; };
  EXPECT_EQ("<ids_erropenfile>: /x/w.bmp", WatermarkFaultText(WatermarkFault::Unreadable, "/x/w.bmp", text));
  EXPECT_EQ("<ids_watermarkdlg24bit>", WatermarkFaultText(WatermarkFault::BitCount, "/x/w.bmp", text));
  EXPECT_TRUE(WatermarkFaultText(WatermarkFault::None, "/x/w.bmp", text).empty());
  const auto saved = dir.path() / "w.bmp";
  {
    std::ofstream out(saved, std::ios::binary);
    out.write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
  }
  EXPECT_EQ(WatermarkFault::None, PrepareWatermarkFile(saved, 0).fault);
}

}  // namespace
}  // namespace lumavist::capture
