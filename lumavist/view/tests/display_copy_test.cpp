#include "view/display_copy.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

using image::PackedDib;

PackedDib MakeImage(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  image::BitmapInfoHeader hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biBitCount = bits;
  return image::NewPackedDib(hdr);
}

constexpr std::uint64_t kBudget = 1ull << 30;

TEST(DisplayCopyChoice, TableOfCases) {
  struct Case {
    std::uint16_t bits;
    PixelSize source, display;
    std::int32_t interp;
    std::uint64_t budget;
    DisplayCopyPlan plan;
  } cases[] = {
      // Deep colour at 1/1: a whole 24-bit copy, not resampled.
      {48, {300, 200}, {300, 200}, -1, kBudget, {DisplayCopyKind::WholeConverted, 24}},
      {48, {300, 200}, {150, 100}, -1, kBudget, {DisplayCopyKind::Resampled, 24}},
      {48, {300, 200}, {150, 100}, 0, kBudget, {DisplayCopyKind::WholeConverted, 24}},
      {48, {300, 200}, {150, 100}, -1, 1000, {DisplayCopyKind::WholeConverted, 24}},  // over budget
      // Grey above 8 bits: resampled even at the same size.
      {16, {300, 200}, {300, 200}, -1, kBudget, {DisplayCopyKind::Resampled, 8}},
      {12, {300, 200}, {150, 100}, 0, kBudget, {DisplayCopyKind::WholeConverted, 8}},
      // Same size otherwise: drawn directly.
      {24, {300, 200}, {300, 200}, -1, kBudget, {}},
      {8, {300, 200}, {300, 200}, 3, kBudget, {}},
      // Interpolation off: 24 bits at 50 % drawn directly.
      {24, {300, 200}, {150, 100}, 0, kBudget, {}},
      {24, {300, 200}, {150, 100}, -1, kBudget, {DisplayCopyKind::Resampled, 24}},
      {24, {300, 200}, {150, 100}, -1, 45199, {}},  // rows of 452 bytes x 100: 45,200 bytes
      {8, {300, 200}, {150, 100}, 2, kBudget, {DisplayCopyKind::Resampled, 8}},
      {32, {300, 200}, {150, 100}, 2, kBudget, {}},
      {4, {300, 200}, {150, 100}, 2, kBudget, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseDisplayCopy(c.bits, c.source, c.display, c.interp, c.budget), c.plan)
        << c.bits << " bits " << c.display.width << " interp " << c.interp << " budget " << c.budget;
}

TEST(DisplayCopyChoice, InterpolationClamped) {
  EXPECT_EQ(ClampInterpolation(9), 4);
  EXPECT_EQ(ClampInterpolation(-7), -1);
}

TEST(DisplayCopyBuild, DeepColourAtOneToOneIsAWhole24BitCopy) {
  PackedDib deep = MakeImage(3, 2, 48);
  ASSERT_TRUE(deep);
  auto* px = reinterpret_cast<std::uint16_t*>(deep.Pixels());
  px[0] = 0x1000;  // B of the first pixel of the bottom row
  px[1] = 0x8000;  // G
  px[2] = 0xFF00;  // R
  DisplayCopy copy;
  PrepareDisplayCopy(copy, deep, {0, 0, 3, 2}, {3, 2}, -1, kBudget);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy.resampled);
  EXPECT_EQ(copy.source, (IntRect{0, 0, 3, 2}));
  EXPECT_EQ(copy.image.Header().biBitCount, 24);
  EXPECT_EQ(copy.image.Pixels()[0], 0x10);
  EXPECT_EQ(copy.image.Pixels()[1], 0x80);
  EXPECT_EQ(copy.image.Pixels()[2], 0xFF);
}

TEST(DisplayCopyBuild, AreaResampleKeepsEachChannel) {
  // 4 x 4, four 2 x 2 blocks of colours whose channels differ.
  PackedDib img = MakeImage(4, 4, 24);
  const std::uint8_t colours[4][3] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}, {77, 1, 250}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* c = colours[(y / 2) * 2 + x / 2];
      std::memcpy(img.Pixels() + y * img.Stride() + x * 3, c, 3);
    }
  DisplayCopy copy;
  PrepareDisplayCopy(copy, img, {0, 0, 4, 4}, {2, 2}, 4, kBudget);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy.resampled);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(copy.image.Pixels()[y * copy.image.Stride() + x * 3 + ch], colours[y * 2 + x][ch]);
  // The same source and size reuses the copy; another source rebuilds it.
  const std::uint8_t* before = copy.image.data();
  PrepareDisplayCopy(copy, img, {0, 0, 4, 4}, {2, 2}, 4, kBudget);
  EXPECT_EQ(copy.image.data(), before);
  PrepareDisplayCopy(copy, img, {2, 2, 4, 4}, {1, 1}, 4, kBudget);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.image.Pixels()[0], colours[3][0]);
  // Interpolation off: no copy.
  PrepareDisplayCopy(copy, img, {0, 0, 4, 4}, {2, 2}, 0, kBudget);
  EXPECT_FALSE(copy);
}

TEST(DisplayCopyBuild, VeryWideImageResamplesOnlyTheVisiblePart) {
  // 20,000 x 300 at 1/2 in a 1000 x 200 client scrolled to 3000: the source is the visible
  // part with aligned margins, and the copy has the destination's size, not the image's.
  const ZoomFraction half{1, 2};
  const DrawRects r = ComputeDrawRects({20000, 300}, {0, 0, 10000, 150}, {1000, 100}, {3000, 0}, half);
  EXPECT_EQ(r.source.left, 6000 - 2);  // p 1: r 0, two periods back
  EXPECT_EQ(r.source.right, 8000 + 3);
  EXPECT_LT(r.source.Width(), 2100);
  PackedDib wide = MakeImage(20000, 300, 24);
  ASSERT_TRUE(wide);
  DisplayCopy copy;
  const PixelSize dest{r.destination.Width(), r.destination.Height()};
  PrepareDisplayCopy(copy, wide, r.source, dest, -1, kBudget);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy.resampled);
  EXPECT_EQ(copy.image.Header().biWidth, dest.width);
  EXPECT_EQ(copy.source, r.source);
}

}  // namespace
}  // namespace lumavist::view
