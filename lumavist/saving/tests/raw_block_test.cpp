#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "saving/raw_block.h"
#include "saving/raw_image.h"

namespace lumavist::saving {
// Named apart: the tests of one program share a unity batch.
namespace raw_block_test {
namespace {

std::uint32_t Code(const char* s) {
  std::uint32_t c = 0;
  std::memcpy(&c, s, 4);
  return c;
}
std::string Text(std::uint32_t c) { return std::string(reinterpret_cast<const char*>(&c), 4); }

// A grab as the engine gives it: header, then rows padded to 4 bytes; sample (x, row) holds
// row * 16 + x (+ 0x100 per row for 16-bit samples, so both bytes differ).
image::PackedDib Grab(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  const std::size_t sample = bitCount / 8;
  const std::size_t stride = ((width * sample + 3) / 4) * 4;
  const std::int32_t rows = std::abs(height);
  image::PackedDib dib = image::PackedDib::Allocate(image::kInfoHeaderSize + stride * rows);
  image::BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bitCount;
  dib.SetHeader(h);
  std::uint8_t* p = dib.data() + image::kInfoHeaderSize;
  std::memset(p, 0xEE, stride * rows);  // fill bytes must not reach the block
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int32_t x = 0; x < width; ++x) {
      // Little-endian bytes of the value, as many as the sample has (three for 24-bit).
      const std::uint32_t v = static_cast<std::uint32_t>(r * 16 + x + (sample == 2 ? 0x100 * (r + 1) : 0));
      for (std::size_t b = 0; b < sample; ++b) p[stride * r + x * sample + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
  return dib;
}

TEST(RawBlock, BottomUpCodeOfEveryBayerOrder) {
  struct Case {
    const char* top;
    std::int32_t height;
    const char* first;
  } cases[] = {
      {"RGGB", 4, "GBRG"}, {"GRBG", 4, "BGGR"}, {"GBRG", 4, "RGGB"}, {"BGGR", 4, "GRBG"},
      {"RGGB", 5, "RGGB"}, {"GRBG", 5, "GRBG"}, {"GBRG", 3, "GBRG"}, {"BGGR", 1, "BGGR"},
      {"YYYY", 4, "YYYY"}, {"YUY2", 4, "YUY2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(BottomUpBayerCode(Code(c.top), c.height)), c.first) << c.top << " height " << c.height;
}

TEST(RawBlock, RowsWithoutFillAndTheHeaderTheWritersRead) {
  struct Case {
    std::int32_t width, height;
    std::uint16_t sampleBits;
    std::uint32_t significant;
    const char* top;
    std::uint16_t wantBits;
    const char* wantCode;
  } cases[] = {
      {3, 4, 8, 0, "RGGB", 8, "GBRG"},     // 3 bytes used of 4 per row
      {5, 3, 8, 8, "BGGR", 8, "BGGR"},     // odd height keeps the order
      {3, 2, 16, 12, "GRBG", 12, "BGGR"},  // 6 bytes used of 8; 12 significant bits
      {2, 2, 16, 0, "YYYY", 16, "YYYY"},
      {4, 2, 8, 0, nullptr, 8, "YYYY"},    // no code: monochrome
  };
  for (const Case& c : cases) {
    const image::PackedDib grab = Grab(c.width, c.height, c.sampleBits);
    const image::PackedDib block = RawBlockFromGrab(grab, c.top ? Code(c.top) : 0, c.significant);
    ASSERT_TRUE(block) << c.width << "x" << c.height;
    const std::size_t sample = c.sampleBits / 8;
    ASSERT_EQ(block.size(), image::kInfoHeaderSize + c.width * sample * c.height);
    const std::optional<RawImageView> view = ViewRawBlock(block.data(), block.size());
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->width, c.width);
    EXPECT_EQ(view->height, c.height);
    EXPECT_EQ(view->bitCount, c.wantBits);
    EXPECT_EQ(Text(view->code), c.wantCode);
    for (std::int32_t r = 0; r < c.height; ++r)
      for (std::int32_t x = 0; x < c.width; ++x) {
        std::uint16_t v = 0;
        std::memcpy(&v, view->Row(r) + x * sample, sample);
        EXPECT_EQ(v, static_cast<std::uint16_t>(r * 16 + x + (sample == 2 ? 0x100 * (r + 1) : 0))) << x << "," << r;
      }
  }
}

// A grab whose header names another header size (the engine's or a caller's mistake)
// still gives a block with the 40-byte header the writers read.
TEST(RawBlock, TheBlockHeaderIsAlwaysTheWritersSize) {
  for (const std::uint32_t size : {0u, 12u, 108u, 124u}) {
    image::PackedDib grab = Grab(4, 2, 8);
    image::BitmapInfoHeader h = grab.Header();
    h.biSize = size;
    grab.SetHeader(h);
    const image::PackedDib block = RawBlockFromGrab(grab, Code("RGGB"), 0);
    ASSERT_TRUE(block) << size;
    EXPECT_EQ(block.Header().biSize, image::kInfoHeaderSize) << size;
    EXPECT_TRUE(ViewRawBlock(block.data(), block.size()).has_value()) << size;
  }
}

TEST(RawBlock, TopDownGrabBecomesBottomUp) {
  const image::PackedDib grab = Grab(2, -3, 8);  // memory row 0 is the top row
  const image::PackedDib block = RawBlockFromGrab(grab, Code("RGGB"), 0);
  ASSERT_TRUE(block);
  const auto view = ViewRawBlock(block.data(), block.size());
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->height, 3);
  // The bottom row (memory row 2 of the grab) comes first.
  EXPECT_EQ(view->Row(0)[0], 2 * 16);
  EXPECT_EQ(view->Row(2)[1], 1);
  EXPECT_EQ(Text(view->code), "RGGB");  // three rows: the bottom row starts as the top row
}

TEST(RawBlock, RefusesWhatIsNotOneSamplePerPixel) {
  struct Case {
    const char* name;
    image::PackedDib grab;
    std::uint32_t significant;
  };
  image::PackedDib compressed = Grab(2, 2, 8);
  image::BitmapInfoHeader h = compressed.Header();
  h.biCompression = Code("RGGB");
  compressed.SetHeader(h);
  image::PackedDib shortBlock = Grab(4, 4, 8);
  h = shortBlock.Header();
  h.biHeight = 400;
  shortBlock.SetHeader(h);
  // A height whose magnitude does not exist as a 32-bit number.
  image::PackedDib lowest = Grab(4, 4, 8);
  h = lowest.Header();
  h.biHeight = INT32_MIN;
  lowest.SetHeader(h);
  Case cases[] = {
      {"24-bit colour", Grab(2, 2, 24), 0},
      {"more bits than the samples", Grab(2, 2, 16), 17},
      {"8 significant bits in 16-bit samples", Grab(2, 2, 16), 8},
      {"16 significant bits in 8-bit samples", Grab(2, 2, 8), 16},
      {"already a mosaic block", std::move(compressed), 0},
      {"rows missing", std::move(shortBlock), 0},
      {"the lowest height", std::move(lowest), 0},
      {"nothing", image::PackedDib(), 0},
  };
  for (const Case& c : cases) EXPECT_FALSE(RawBlockFromGrab(c.grab, Code("RGGB"), c.significant)) << c.name;
}

}  // namespace
}  // namespace raw_block_test
}  // namespace lumavist::saving
