// Dyeing: each colour component times the dye's over 255, on palettes, byte pixels, deep
// colour and live frames; 16-bit grey has nothing to tint.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel_fixtures.h"
#include "processing/dye_kernels.h"
#include "ui/ui_text.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

constexpr std::int32_t Colour(int r, int g, int b) { return r | g << 8 | b << 16; }

TEST(Dye, EveryDepthByItsRule) {
  const std::int32_t dye = Colour(255, 128, 0);
  // 24 and 32 bits: (200, 100, 50) becomes (200, 50, 0).
  for (std::uint16_t bits : {24, 32}) {
    PackedDib image = ColourImage(2, 1, bits, {{200, 100, 50}, {255, 255, 255}});
    ASSERT_TRUE(DibDye(image, dye));
    EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{200, 50, 0}));
    EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{255, 128, 0}));
  }
  // A 1-bit image tints its two palette entries only; the indices stay.
  PackedDib one = PaletteImage(3, 1, 1, {{10, 20, 30}, {255, 255, 255}}, {1, 0, 1});
  const auto pixels = PixelBytes(one, 0, 0);
  ASSERT_TRUE(DibDye(one, dye));
  EXPECT_EQ(ColourAt(one, 0, 0), (Rgb{255, 128, 0}));
  EXPECT_EQ(ColourAt(one, 1, 0), (Rgb{10, 10, 0}));
  EXPECT_EQ(PixelBytes(one, 0, 0), pixels);
  // Deep colour: 12-bit samples times the factor, clipped to 4095.
  PackedDib deep = DeepColourImage(1, 1, 36, {{{4095, 4095, 1000}}});
  ASSERT_TRUE(DibDye(deep, dye));
  EXPECT_EQ(SampleAt(deep, 0, 0, 2), 4095);
  EXPECT_EQ(SampleAt(deep, 0, 0, 1), 4095 * 128 / 255);
  EXPECT_EQ(SampleAt(deep, 0, 0, 0), 0);
  // 16-bit grey: refused, unchanged.
  PackedDib grey = DeepGreyImage(1, 1, 16, {500});
  const auto before = BlockBytes(grey);
  EXPECT_FALSE(DibDye(grey, dye));
  EXPECT_EQ(BlockBytes(grey), before);
  EXPECT_EQ(DyeUndoName(Colour(1, 2, 3)), ui::UiText("ids_dyv") + ": 1, 2, 3");
}

TEST(Dye, FrameHookTintsWhileOnAndLeavesFramesWhenOff) {
  std::atomic<std::int32_t> colour{Colour(255, 255, 255)};
  std::vector<std::uint8_t> frame = {10, 20, 30, 40, 50, 60};  // two BGR pixels
  // White leaves the frame unchanged.
  DyeFrameHook(&colour, frame.data(), 2, 1, 8);
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
  colour = Colour(0, 255, 51);  // blue x 51 / 255 = a fifth
  DyeFrameHook(&colour, frame.data(), 2, 1, 8);
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{2, 20, 0, 8, 50, 0}));
  colour = kNoDye;
  DyeFrameHook(&colour, frame.data(), 2, 1, 8);
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{2, 20, 0, 8, 50, 0}));
}

// The engine's thread reads the colour while the window's thread switches it: the atomic
// makes that a defined read (run under TSan).
TEST(Dye, ColourSwitchedWhileFramesAreTinted) {
  std::atomic<std::int32_t> colour{Colour(255, 0, 0)};
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    std::vector<std::uint8_t> frame(3 * 64 * 4, 200);
    for (int i = 0; i < 2000 && !stop.load(); ++i) DyeFrameHook(&colour, frame.data(), 64, 4, 8);
  });
  for (int i = 0; i < 2000; ++i) colour.store(i % 2 ? kNoDye : Colour(i & 255, 0, 0));
  stop = true;
  engine.join();
  SUCCEED();
}

}  // namespace
