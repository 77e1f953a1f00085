/*
 * Checks burning grid lines into a picture's pixels, from single lines through guide lists to the
 * automatic grid. Blank makes a small image, the drawing call under test paints it, and Picture
 * turns it into rows of '#' and '.' by asking IsGrid about each pixel, so an expected result reads
 * as a drawing with its top row first.
 */
#include "view/grid_merge.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

// Three different channel values, so that swapped channels fail the comparison.
constexpr std::uint32_t kColour = 0x00FF8040;  // red 0x40, green 0x80, blue 0xFF

image::PackedDib Blank(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  return image::NewPackedDib(h);
}

// Whether pixel (x, y from the top) holds the grid colour, for 24 bits or deep samples.
bool IsGrid(const image::PackedDib& img, std::int32_t x, std::int32_t y) {
  const image::BitmapInfoHeader h = img.Header();
  // Rows are stored bottom-up: in a picture 4 high, y 0 is stored row 3.
  const std::uint8_t* row = img.Pixels() + static_cast<std::size_t>(h.biHeight - 1 - y) * img.Stride();
  if (h.biBitCount == 24) {
    const std::uint8_t* p = row + x * 3;
    return p[0] == 0xFF && p[1] == 0x80 && p[2] == 0x40;
  }
  const std::uint8_t* p = row + x * 6;
  // Deep samples sit in 16-bit words, low byte first, with a third of the bit count in use. At 36
  // bits that is 12 per sample, so the shift is 4 and 0x80 is expected as 0x800.
  const int shift = h.biBitCount / 3 - 8;
  auto sample = [&](int i) { return p[2 * i] | p[2 * i + 1] << 8; };
  return sample(0) == 0xFF << shift && sample(1) == 0x80 << shift && sample(2) == 0x40 << shift;
}

std::string Picture(const image::PackedDib& img) {
  std::string s;
  const image::BitmapInfoHeader h = img.Header();
  for (std::int32_t y = 0; y < h.biHeight; ++y) {
    for (std::int32_t x = 0; x < h.biWidth; ++x) s += IsGrid(img, x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(GridMerge, LinesOnEveryDepth) {
  // The sample width runs from 8 to 16 bits here, so both branches of IsGrid are used.
  for (std::uint16_t bits : {24, 30, 33, 36, 42, 48}) {
    SCOPED_TRACE(bits);
    image::PackedDib img = Blank(5, 4, bits);
    EXPECT_TRUE(DrawImageLine(img, 2, true, kColour));
    EXPECT_TRUE(DrawImageLine(img, 1, false, kColour));  // second row from the top
    EXPECT_EQ(Picture(img),
              "..#..\n"
              "#####\n"
              "..#..\n"
              "..#..\n");
  }
}

// Position 0 is refused like a negative one, so the first column and row stay clear. The upper
// limit is the width for vertical lines and the height for horizontal ones: 5 and 4 here.
TEST(GridMerge, PositionsOutsideAndOtherDepthsPaintNothing) {
  image::PackedDib img = Blank(5, 4, 24);
  for (const auto& [position, vertical] : std::vector<std::pair<int, bool>>{
           {0, true}, {-3, true}, {5, true}, {0, false}, {4, false}, {100, false}})
    EXPECT_FALSE(DrawImageLine(img, position, vertical, kColour)) << position << vertical;
  EXPECT_EQ(Picture(img), ".....\n.....\n.....\n.....\n");
  for (std::uint16_t bits : {1, 4, 8, 16, 32}) {
    image::PackedDib other = Blank(5, 4, bits);
    EXPECT_FALSE(CanMergeGridInto(bits));
    EXPECT_FALSE(DrawImageLine(other, 1, true, kColour)) << bits;
  }
  image::PackedDib none;
  EXPECT_FALSE(DrawImageLine(none, 1, true, kColour));
}

// Each guide gives its flags, a position or spacing in pixels, and a spacing in metres that counts
// with kBySpacing. A divided guide draws both directions at multiples of its spacing: 3 on a 7 x 5
// picture gives columns 3 and 6 and row 3. 2e-3 m at 1000 pixels per metre is 2 pixels, so columns
// 2, 4, 6 and rows 2, 4.
TEST(GridMerge, GuideLinesAtImagePositions) {
  struct Case {
    const char* name;
    std::vector<GuideLine> lines;
    double pixelsPerMetre;
    bool painted;
    const char* picture;
  } cases[] = {
      {"single lines", {{GuideLine::kVertical, 1, 0}, {0, 2, 0}}, 0, true,
       ".#.....\n.#.....\n#######\n.#.....\n.#.....\n"},
      {"every 3 pixels", {{GuideLine::kDivided, 3, 0}}, 0, true,
       "...#..#\n...#..#\n...#..#\n#######\n...#..#\n"},
      {"every 2 mm at 1000 px/m", {{GuideLine::kDivided | GuideLine::kBySpacing, 0, 2e-3}}, 1000, true,
       "..#.#.#\n..#.#.#\n#######\n..#.#.#\n#######\n"},
      {"calibrated without a calibration", {{GuideLine::kDivided | GuideLine::kBySpacing, 0, 2e-3}}, 0, false,
       ".......\n.......\n.......\n.......\n.......\n"},
      {"spacing below 2", {{GuideLine::kDivided, 1, 0}}, 0, false,
       ".......\n.......\n.......\n.......\n.......\n"},
      {"beyond the picture", {{GuideLine::kVertical, 7, 0}, {0, 5, 0}}, 0, false,
       ".......\n.......\n.......\n.......\n.......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image::PackedDib img = Blank(7, 5, 24);
    // The result tells whether anything was painted, so guides that all fall outside give false.
    EXPECT_EQ(DrawGridLines(img, c.lines, c.pixelsPerMetre, kColour), c.painted);
    EXPECT_EQ(Picture(img), c.picture);
  }
}

TEST(GridMerge, AutomaticGridAtItsScreenSpacing) {
  // Uncalibrated at 3/2 and 96 DPI the ruler step is 10 image pixels, the grid every 100,
  // 150 on the screen: the merge takes those 150 as image pixels. Rows from the top.
  image::PackedDib img = Blank(320, 170, 24);
  EXPECT_TRUE(BurnGridOffsets(img, AutoGridOffsets({320, 170}, {3, 2}, 0, 0, 96), kColour));
  // Row 3 and column 3 lie on no grid line themselves, so each scan meets only the lines crossing
  // it. The width of 320 has room for 150 and 300, the height of 170 for 150 alone.
  for (std::int32_t x = 0; x < 320; ++x) EXPECT_EQ(IsGrid(img, x, 3), x == 150 || x == 300) << x;
  for (std::int32_t y = 0; y < 170; ++y) EXPECT_EQ(IsGrid(img, 3, y), y == 150) << y;
}

}  // namespace
}  // namespace lumavist::view
