// Colour quantization: expansion of palette images, palettes learned from the pixels for
// 1, 4 and 8 bits, and the command's start choice, deep-colour path and entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel_fixtures.h"
#include "processing/color_quantize.h"
#include "ui/ui_text.h"
#include "undo/undo_history.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

// 64 x 48 in four colour blocks whose channels all differ.
const std::array<Rgb, 4> kBlocks = {Rgb{200, 40, 10}, Rgb{20, 180, 60}, Rgb{30, 50, 220}, Rgb{240, 230, 120}};
PackedDib Blocks() {
  std::vector<Rgb> pixels;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) pixels.push_back(kBlocks[static_cast<std::size_t>((y / 24) * 2 + x / 32)]);
  return ColourImage(64, 48, 24, pixels);
}
int Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST(ColorQuantize, PalettesLearnedFromThePixels) {
  for (std::uint32_t bits : {8u, 4u}) {
    SCOPED_TRACE(bits);
    PackedDib image = Blocks();
    ASSERT_TRUE(DibColorQuantize(image, bits));
    EXPECT_EQ(image.Header().biBitCount, bits);
    EXPECT_EQ(image.Header().biClrUsed, 1u << bits);
    for (int y : {0, 30})
      for (int x : {0, 40}) {
        const Rgb want = kBlocks[static_cast<std::size_t>((y / 24) * 2 + x / 32)];
        EXPECT_LE(Distance(ColourAt(image, x, y), want), 12) << x << "," << y;
        // One colour, one index.
        EXPECT_EQ(IndexAt(image, x, y), IndexAt(image, x + 5, y + 3));
      }
  }
  // One bit: two entries learned from the image, not black and white.
  std::vector<Rgb> two;
  for (int i = 0; i < 40 * 40; ++i) two.push_back(i % 40 < 20 ? Rgb{200, 60, 20} : Rgb{30, 90, 210});
  PackedDib image = ColourImage(40, 40, 24, two);
  ASSERT_TRUE(DibColorQuantize(image, 1));
  EXPECT_EQ(image.Header().biBitCount, 1);
  EXPECT_LE(Distance(ColourAt(image, 0, 0), {200, 60, 20}), 40);
  EXPECT_LE(Distance(ColourAt(image, 30, 0), {30, 90, 210}), 40);
  EXPECT_NE(IndexAt(image, 0, 0), IndexAt(image, 30, 0));
}

TEST(ColorQuantize, ExpansionRefusalsAndTinyImages) {
  PackedDib colour = Blocks();
  const auto before = BlockBytes(colour);
  EXPECT_FALSE(DibColorQuantize(colour, 24));
  EXPECT_EQ(BlockBytes(colour), before);
  PackedDib palette = PaletteImage(3, 1, 8, {{9, 8, 7}, {200, 100, 50}}, {1, 0, 1});
  ASSERT_TRUE(DibColorQuantize(palette, 24));
  EXPECT_EQ(palette.Header().biBitCount, 24);
  EXPECT_EQ(ColourAt(palette, 0, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(ColourAt(palette, 1, 0), (Rgb{9, 8, 7}));
  // A picture of a few bytes learns without dividing by zero.
  PackedDib tiny = ColourImage(2, 2, 24, {{1, 2, 3}, {250, 0, 0}, {0, 250, 0}, {0, 0, 250}});
  ASSERT_TRUE(DibColorQuantize(tiny, 4));
  PackedDib deepGrey = DeepGreyImage(1, 1, 16, {5});
  EXPECT_FALSE(DibColorQuantize(deepGrey, 8));
}

TEST(ColorQuantize, CommandChoiceDeepColourAndEntry) {
  EXPECT_EQ(QuantizeStartBits(4), 24u);
  EXPECT_EQ(QuantizeStartBits(1), 1u);
  EXPECT_EQ(QuantizeStartBits(8), 8u);
  EXPECT_EQ(QuantizeStartBits(48), 24u);

  undo::UndoHistories histories;
  int key = 0;
  const auto owner = reinterpret_cast<undo::UndoOwner>(&key);
  PackedDib image = DeepColourImage(2, 1, 48, {{{65535, 0, 32768}}, {{0, 65535, 0}}});
  undo::UndoCallbacks cb;
  cb.snapshot = [&image](undo::UndoOwner) { return PackedDib::CopyOf(image.data(), image.size()); };
  histories.CreateUndoHistory("deep.tif", owner, cb);
  histories.AddUndoEntry(owner, "Open", &image, undo::UndoEntryType::Image, 0);
  int edits = 0;
  CommandTarget target{histories, owner, image, {}, [&] { ++edits; }, {}};
  ASSERT_TRUE(RunColorQuantizeCommand(target, [](std::uint32_t& bits) { return bits == 24; }));
  EXPECT_EQ(image.Header().biBitCount, 24);
  EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{255, 0, 128}));
  EXPECT_EQ(histories.FindUndoList(owner)->entries().back().name,
            wxString::Format(ui::UiText("ids_pdcolorquantize"), 24));
  EXPECT_EQ(edits, 1);
  // The image's own bit count: nothing changes, nothing is recorded.
  EXPECT_FALSE(RunColorQuantizeCommand(target, [](std::uint32_t&) { return true; }));
  EXPECT_EQ(histories.FindUndoList(owner)->entries().size(), 2u);
  EXPECT_FALSE(RunColorQuantizeCommand(target, [](std::uint32_t& bits) { return bits = 8, false; }));
  EXPECT_EQ(image.Header().biBitCount, 24);
}

}  // namespace
