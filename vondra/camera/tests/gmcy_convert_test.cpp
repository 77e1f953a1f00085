// The complementary-colour conversion against frames worked out from the rule by an
// independent implementation, clamping at both sample depths, and the refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/gmcy_convert.h"

namespace vondra {
namespace {

// Format 9 has one byte per sample, and the result replaces the input. In the expected frame
// column 0 equals column 2, column 7 equals column 5, and rows 0 and 1 equal rows 2 and 3: edges
// repeat cells two away, which keeps the 2 x 2 pattern intact.
TEST(GmcyConvertTest, EightBitFrameMatchesTheWorkedResult) {
  std::vector<std::uint8_t> frame = {
      200, 40,  250, 0,   3,   3,   200, 0,   90,  0,   3,   250, 250, 3,   90,  3,
      250, 0,   3,   90,  0,   250, 0,   90,  0,   40,  128, 250, 40,  3,   128, 40,
      3,   90,  200, 3,   3,   0,   90,  255, 250, 200, 255, 255, 200, 128, 90,  40,
      90,  3,   128, 255, 200, 255, 128, 3,   3,   250, 40,  200, 40,  255, 250, 0};
  const std::vector<std::uint8_t> expected = {
      81,  255, 81,  0,  255, 0,   255, 0,   255, 229, 255, 0,  255, 255, 47,  255,
      81,  255, 81,  0,  255, 0,   255, 0,   255, 229, 255, 0,  255, 255, 47,  255,
      71,  255, 71,  41, 223, 99,  139, 99,  255, 0,   255, 0,  255, 0,   73,  0,
      71,  255, 71,  41, 223, 99,  139, 99,  255, 0,   255, 0,  255, 0,   73,  0};
  std::vector<std::uint8_t> scratch;
  ASSERT_TRUE(ConvertGmcy(frame, 8, 8, 9, scratch));
  EXPECT_EQ(frame, expected);
}

TEST(GmcyConvertTest, TwelveBitSamplesClampAt4095) {
  const std::uint16_t in[6][5] = {{4095, 0, 4000, 4000, 1000}, {1000, 4095, 1000, 4000, 2048},
                                  {4000, 2048, 0, 0, 1000},    {2048, 4095, 4095, 0, 0},
                                  {4095, 4095, 1000, 4095, 4000}, {4095, 2048, 1000, 4095, 2048}};
  // Two rows are enough because at height 6 the result repeats every second row. Samples sit in 16
  // bits, yet the limit is 4095, not 65535.
  const std::uint16_t out[2][5] = {{4095, 4095, 4095, 4095, 4095}, {475, 1011, 475, 4095, 475}};
  std::vector<std::uint8_t> frame(sizeof in);
  std::memcpy(frame.data(), in, sizeof in);
  std::vector<std::uint8_t> scratch;
  ASSERT_TRUE(ConvertGmcy(frame, 5, 6, 10, scratch));
  const auto* got = reinterpret_cast<const std::uint16_t*>(frame.data());
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 5; ++col) EXPECT_EQ(got[row * 5 + col], out[row % 2][col]) << row << "," << col;
}

TEST(GmcyConvertTest, AFlatFrameBecomesTheCheckerOfItsCellValues) {
  // No differences: P = R = A and Q = 2A, Q on the cells where row + column is odd;
  // the edge copies keep that parity.
  std::vector<std::uint8_t> frame(16 * 6, 77);
  // 77 is low enough for 2A = 154 to stay under 255; from 128 upwards clamping would hide the
  // doubling.
  std::vector<std::uint8_t> scratch;
  ASSERT_TRUE(ConvertGmcy(frame, 16, 6, 9, scratch));
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 16; ++col) ASSERT_EQ(frame[row * 16 + col], (row + col) % 2 ? 154 : 77) << row << "," << col;
}

TEST(GmcyConvertTest, FramesTooSmallOrTooShortAreLeftAlone) {
  std::vector<std::uint8_t> scratch;
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
    std::uint8_t format;
  };
  // In turn: height below 4, width below 3, one byte short of 64, 100 bytes where 64 two-byte
  // samples need 128, and an empty frame. Conversion works in place, so a refusal has to come
  // before the first write.
  const Case refused[] = {{8, 3, 24, 9}, {2, 8, 16, 9}, {8, 8, 63, 9}, {8, 8, 100, 10}, {0, 0, 0, 9}};
  for (const Case& c : refused) {
    std::vector<std::uint8_t> frame(c.bytes, 9);
    EXPECT_FALSE(ConvertGmcy(frame, c.w, c.h, c.format, scratch)) << c.w << "x" << c.h;
    for (std::uint8_t v : frame) ASSERT_EQ(v, 9);
  }
  // 3 x 4 meets both minimums exactly, where 2 x 8 and 8 x 3 above each miss one.
  std::vector<std::uint8_t> smallest(3 * 4, 50);
  EXPECT_TRUE(ConvertGmcy(smallest, 3, 4, 9, scratch));
}

}  // namespace
}  // namespace vondra
