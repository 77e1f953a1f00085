// The row mirror on every target: pixel j and pixel width - 1 - j change places with
// their samples in order, for widths around and between the vector sizes, rows that
// start at any byte, and the bytes beside the row untouched.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_test_util.h"
#include "kernels/mirror_row.h"

namespace vondra::kernels {
namespace {

TEST(ReverseRowPixels8, PixelsChangePlacesOnEveryTarget) {
  const std::uint32_t widths[] = {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200, 1001};
  test::Rng rng(11);
  for (const std::uint32_t channels : {1u, 3u, 4u}) {
    for (const std::uint32_t width : widths) {
      for (const std::size_t offset : {0u, 1u, 3u}) {
        std::vector<std::uint8_t> source(offset + std::size_t{width} * channels + 8);
        rng.Fill(source.data(), source.size());
        std::vector<std::uint8_t> want = source;
        for (std::uint32_t j = 0; j < width; ++j) {
          for (std::uint32_t c = 0; c < channels; ++c) {
            want[offset + std::size_t{j} * channels + c] = source[offset + std::size_t{width - 1 - j} * channels + c];
          }
        }
        test::ForEachTarget([&] {
          std::vector<std::uint8_t> got = source;
          ASSERT_TRUE(ReverseRowPixels8(got.data() + offset, width, channels));
          ASSERT_EQ(got, want) << "channels " << channels << " width " << width << " offset " << offset;
        });
      }
    }
  }
}

TEST(ReverseRowPixels8, OtherChannelCountsAreRefused) {
  std::uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(ReverseRowPixels8(row, 4, 2));
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[7], 8);
}

}  // namespace
}  // namespace vondra::kernels
