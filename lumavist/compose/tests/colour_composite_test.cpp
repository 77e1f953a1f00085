// The colour composite's core: source rules, the levels table, additive mixing with
// colours and offsets, best fit and export, on 8-bit, 24-bit and deep sources.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "compose/colour_composite.h"

namespace lumavist::compose {
namespace {

using image::PackedDib;

PackedDib MakeImage(std::int32_t w, std::int32_t h, std::uint16_t bits) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = bits;
  return image::NewPackedDib(header);
}

struct Bgr16 {
  std::uint16_t b, g, r;
};

// Pixel (x, y) in storage order (bottom row first).
std::uint8_t* At(PackedDib& image, std::int32_t x, std::int32_t y) {
  const std::uint16_t bits = image.Header().biBitCount;
  const std::size_t step = bits == 8 ? 1 : bits == 24 ? 3 : 6;
  return image.Pixels() + image.Stride() * static_cast<std::size_t>(y) + step * static_cast<std::size_t>(x);
}
void Put16(PackedDib& image, std::int32_t x, std::int32_t y, Bgr16 v) {
  std::memcpy(At(image, x, y), &v, 6);
}
Bgr16 Get16(PackedDib& image, std::int32_t x, std::int32_t y) {
  Bgr16 v;
  std::memcpy(&v, At(image, x, y), 6);
  return v;
}
std::array<int, 3> Rgb(PackedDib& image, std::int32_t x, std::int32_t y) {
  const std::uint8_t* p = At(image, x, y);
  return {p[2], p[1], p[0]};
}
void Fill(PackedDib& image, const std::function<void(std::uint8_t*, std::int32_t, std::int32_t)>& f) {
  const auto h = image.Header();
  for (std::int32_t y = 0; y < h.biHeight; ++y)
    for (std::int32_t x = 0; x < h.biWidth; ++x) f(At(image, x, y), x, y);
}

CompositeChannel& List(ColourComposite& c, std::size_t i, std::uint32_t colour) {
  c.channels[i].listed = true;
  c.channels[i].colour = colour;
  return c.channels[i];
}

TEST(ColourComposite, SourceImagesAndTheirCombinations) {
  PackedDib grey = MakeImage(4, 3, 8);  // identity grey palette
  PackedDib pseudo = MakeImage(4, 3, 8);
  pseudo.Palette()[4 * 7 + 2] = 99;  // entry 7's red differs
  PackedDib reservedByte = MakeImage(4, 3, 8);
  reservedByte.Palette()[4 * 7 + 3] = 99;  // the fourth byte is not looked at
  const struct {
    const char* what;
    PackedDib image;
    bool usable;
  } cases[] = {{"grey 8", MakeImage(4, 3, 8), true},  {"24", MakeImage(4, 3, 24), true},
               {"30", MakeImage(4, 3, 30), true},     {"36", MakeImage(4, 3, 36), true},
               {"48", MakeImage(4, 3, 48), true},     {"32", MakeImage(4, 3, 32), false},
               {"16 grey", MakeImage(4, 3, 16), false}, {"4-bit", MakeImage(4, 3, 4), false}};
  for (const auto& c : cases) EXPECT_EQ(IsCompositeSourceImage(&c.image), c.usable) << c.what;
  EXPECT_FALSE(IsCompositeSourceImage(&pseudo));
  EXPECT_TRUE(IsCompositeSourceImage(&reservedByte));
  EXPECT_FALSE(IsCompositeSourceImage(nullptr));

  // 8-bit grey and 24-bit mix freely; deep sources need the same bit count and size.
  const PackedDib rgb = MakeImage(4, 3, 24), deep12 = MakeImage(4, 3, 36), deep16 = MakeImage(4, 3, 48),
                  other = MakeImage(5, 3, 8);
  ColourComposite narrow;
  EXPECT_TRUE(narrow.AddSource("a", &grey, 0));
  EXPECT_TRUE(narrow.AddSource("b", &rgb, 0));
  EXPECT_FALSE(narrow.AddSource("c", &deep12, 0));
  EXPECT_FALSE(narrow.AddSource("d", &other, 0));
  EXPECT_EQ(narrow.BitsPerSample(), 8);
  ColourComposite deep;
  EXPECT_TRUE(deep.AddSource("a", &deep12, 0));
  EXPECT_FALSE(deep.AddSource("b", &deep16, 0));
  EXPECT_FALSE(deep.AddSource("c", &grey, 0));
  EXPECT_EQ(deep.BitsPerSample(), 12);
  ASSERT_TRUE(deep.AllocateOutput());
  const auto h = deep.output.Header();
  EXPECT_EQ(h.biBitCount, 36);
  EXPECT_EQ(h.biSizeImage, 3u * ((48 * 4 + 31) / 32 * 4));
}

TEST(ColourComposite, LevelsTablePinsShiftStretchAndGamma) {
  // Neutral levels are the identity at every depth.
  for (std::int32_t bits : {8, 12, 16}) {
    const auto table = LevelsTable({}, bits);
    ASSERT_EQ(table.size(), std::size_t{1} << bits);
    for (std::size_t i = 0; i < table.size(); i += 7) ASSERT_EQ(table[i], i) << bits;
  }
  // Contrast 100 stretches 96..159 over the range (divisor 63); contrast 0 compresses (447).
  const auto steep = LevelsTable({50, 100, 50}, 8);
  EXPECT_EQ(steep[96], 0);
  EXPECT_EQ(steep[127], 125);  // (127 - 96) x 255 / 63 = 125.48
  EXPECT_EQ(steep[159], 255);
  const auto flat = LevelsTable({50, 0, 50}, 8);
  EXPECT_EQ(flat[0], 54);    // 96 x 255 / 447
  EXPECT_EQ(flat[255], 200);  // 351 x 255 / 447
  // Brightness 100 shifts by 128; gamma 0 is the exponent 5, gamma 100 is 0.1.
  EXPECT_EQ(LevelsTable({100, 50, 50}, 8)[100], 228);
  EXPECT_EQ(LevelsTable({50, 50, 0}, 8)[128], 8);     // 255 x (128/255)^5 = 8.08
  EXPECT_EQ(LevelsTable({50, 50, 100}, 8)[128], 238);  // 255 x (128/255)^0.1 = 238.0
  // Deep: the shift scales with the range (12 bits: 128 x 4095 / 255 = 2055.5).
  const auto deep = LevelsTable({100, 50, 50}, 12);
  EXPECT_EQ(deep[0], 2055);
  EXPECT_EQ(deep[4095], 4095);
}

// A 24-bit scene whose three channels differ, two colours added from it, then a white channel.
TEST(ColourComposite, MixesColoursAdditivelyWithSaturation8Bit) {
  PackedDib scene = MakeImage(3, 2, 24);
  Fill(scene, [](std::uint8_t* p, std::int32_t x, std::int32_t y) {
    p[0] = static_cast<std::uint8_t>(40 + x);   // blue
    p[1] = static_cast<std::uint8_t>(100 + y);  // green
    p[2] = 200;                                 // red
  });
  PackedDib grey = MakeImage(3, 2, 8);
  Fill(grey, [](std::uint8_t* p, std::int32_t x, std::int32_t) { *p = static_cast<std::uint8_t>(60 * x + 10); });
  const PackedDib sceneBefore = PackedDib::CopyOf(scene.data(), scene.size());

  ColourComposite c;
  ASSERT_TRUE(c.AddSource("scene", &scene, 1000));
  ASSERT_TRUE(c.AddSource("grey", &grey, 2000));
  ASSERT_TRUE(c.AddSource("again", &scene, 3000));
  ASSERT_TRUE(c.AllocateOutput());
  List(c, 0, 0x80FF40);  // red 64, green 255, blue 128
  c.Recompute();
  EXPECT_EQ(c.resolution, 1000);
  // R 200 x 64 / 255 = 50, G 100 x 255 / 255, B 40 x 128 / 255 = 20.
  EXPECT_EQ(Rgb(c.output, 0, 0), (std::array<int, 3>{50, 100, 20}));
  EXPECT_EQ(Rgb(c.output, 2, 1), (std::array<int, 3>{50, 101, 21}));

  // Red and green of one grey image give yellow; a white background saturates.
  c.channels[0].listed = false;
  List(c, 1, 0x0000FF);
  c.channels.push_back(c.channels[1]);
  c.channels.back().colour = 0x00FF00;
  c.Recompute();
  EXPECT_EQ(c.resolution, 2000);
  EXPECT_EQ(Rgb(c.output, 1, 0), (std::array<int, 3>{70, 70, 0}));
  List(c, 2, kWhite).background = true;
  c.Recompute();
  EXPECT_EQ(Rgb(c.output, 1, 0), (std::array<int, 3>{255, 170, 41}));  // red 70 + 200 saturates
  EXPECT_EQ(Rgb(c.output, 0, 0), (std::array<int, 3>{210, 110, 40}));
  // An invisible channel adds nothing; the sources never change.
  c.channels[2].visible = false;
  c.Recompute();
  EXPECT_EQ(Rgb(c.output, 1, 0), (std::array<int, 3>{70, 70, 0}));
  EXPECT_EQ(0, std::memcmp(scene.data(), sceneBefore.data(), scene.size()));
}

TEST(ColourComposite, MixesDeepSamplesClampedToTheirDepth) {
  for (std::uint16_t bits : {std::uint16_t{36}, std::uint16_t{48}}) {
    const std::uint16_t top = bits == 36 ? 4095 : 65535;
    PackedDib scene = MakeImage(2, 2, bits);
    for (std::int32_t y = 0; y < 2; ++y)
      for (std::int32_t x = 0; x < 2; ++x)
        Put16(scene, x, y, {static_cast<std::uint16_t>(100 + x), static_cast<std::uint16_t>(top / 2),
                            static_cast<std::uint16_t>(top - 100)});
    ColourComposite c;
    ASSERT_TRUE(c.AddSource("a", &scene, 0));
    ASSERT_TRUE(c.AllocateOutput());
    ASSERT_EQ(c.output.Header().biBitCount, bits);
    c.channels.push_back(c.channels[0]);
    List(c, 0, 0x0000FF);
    List(c, 1, 0x8000FF);  // red 255 and blue 128
    c.Recompute();
    const Bgr16 p = Get16(c.output, 1, 0);
    EXPECT_EQ(p.r, top) << bits;  // (top - 100) x 2 clamps at the depth's largest value
    EXPECT_EQ(p.g, 0) << bits;
    EXPECT_EQ(p.b, 101 * 128 / 255) << bits;
  }
}

TEST(ColourComposite, OffsetsMoveRightAndDownLeavingEdgesEmpty) {
  PackedDib grey = MakeImage(6, 5, 8);
  Fill(grey, [](std::uint8_t* p, std::int32_t x, std::int32_t y) { *p = static_cast<std::uint8_t>(10 * y + x + 1); });
  ColourComposite c;
  ASSERT_TRUE(c.AddSource("a", &grey, 0));
  ASSERT_TRUE(c.AllocateOutput());
  List(c, 0, kWhite);
  // Channel (1, -1) plus global (2, -1): three right, two down on screen (two rows lower
  // in storage); the three left columns and the two top rows on screen stay black.
  c.channels[0].offsetX = 1;
  c.channels[0].offsetY = -1;
  c.globalOffsetX = 2;
  c.globalOffsetY = -1;
  c.Recompute();
  for (std::int32_t y = 0; y < 5; ++y)
    for (std::int32_t x = 0; x < 6; ++x) {
      const int expected = (x >= 3 && y <= 2) ? 10 * (y + 2) + (x - 3) + 1 : 0;
      EXPECT_EQ(Rgb(c.output, x, y)[1], expected) << x << "," << y;
    }
}

TEST(ColourComposite, ChannelAndGlobalLevelsApplyToCopiesOnly) {
  PackedDib grey = MakeImage(2, 1, 8);
  At(grey, 0, 0)[0] = 127;
  At(grey, 1, 0)[0] = 200;
  ColourComposite c;
  ASSERT_TRUE(c.AddSource("a", &grey, 0));
  ASSERT_TRUE(c.AllocateOutput());
  List(c, 0, 0x00FF00).levels = {50, 100, 50};
  c.Recompute();
  EXPECT_EQ(Rgb(c.output, 0, 0), (std::array<int, 3>{0, 125, 0}));
  EXPECT_EQ(Rgb(c.output, 1, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(At(grey, 0, 0)[0], 127);  // the source is untouched
  // Export: the channel's levels without its colour or offsets.
  PackedDib exported = c.ExportChannel(0);
  ASSERT_TRUE(exported);
  EXPECT_EQ(At(exported, 0, 0)[0], 125);
  // Global levels act on the finished mix.
  c.channels[0].levels = {};
  c.global = {50, 0, 50};
  c.Recompute();
  EXPECT_EQ(Rgb(c.output, 0, 0), (std::array<int, 3>{54, (127 + 96) * 255 / 447, 54}));
}

TEST(ColourComposite, BestFitFindsTheOnePercentPoints) {
  // 100 pixels: 2 at 20, 96 at 100, 2 at 200; the threshold is one pixel.
  PackedDib grey = MakeImage(100, 1, 8);
  Fill(grey, [](std::uint8_t* p, std::int32_t x, std::int32_t) { *p = x < 2 ? 20 : x >= 98 ? 200 : 100; });
  // ((255 - 20 - 200) / 2) x 50 / 128 + 50 = 56.6; ((20 - 200 + 255) / 2) x 50 / 96 + 50 = 69.3.
  EXPECT_EQ(BestFitLevels(&grey), (Levels{56, 69, 50}));
  // A spread under ten levels takes the full range: 50, 50.
  Fill(grey, [](std::uint8_t* p, std::int32_t x, std::int32_t) { *p = static_cast<std::uint8_t>(120 + x % 5); });
  EXPECT_EQ(BestFitLevels(&grey), (Levels{}));
  // Luminance weights on a 24-bit scene: (R 255, G 0, B 0) is 76, (0, 255, 0) is 149.
  PackedDib rgb = MakeImage(1, 2, 24);
  At(rgb, 0, 0)[2] = 255;
  At(rgb, 0, 1)[1] = 255;
  std::array<std::uint32_t, 256> bins{};
  ASSERT_TRUE(LumaHistogram(&rgb, bins));
  EXPECT_EQ(bins[76], 1u);
  EXPECT_EQ(bins[149], 1u);
  // Deep: 12-bit samples shift down by four.
  PackedDib deep = MakeImage(1, 1, 36);
  Put16(deep, 0, 0, {4095, 4095, 4095});
  ASSERT_TRUE(LumaHistogram(&deep, bins));
  EXPECT_EQ(bins[255], 1u);
  PackedDib wrong = MakeImage(1, 1, 16);
  EXPECT_FALSE(LumaHistogram(&wrong, bins));
}

TEST(ColourComposite, BestFitOfTheWholeMeasuresThePlainMix) {
  PackedDib grey = MakeImage(100, 1, 8);
  Fill(grey, [](std::uint8_t* p, std::int32_t x, std::int32_t) { *p = x < 2 ? 20 : x >= 98 ? 200 : 100; });
  ColourComposite c;
  ASSERT_TRUE(c.AddSource("a", &grey, 0));
  ASSERT_TRUE(c.AllocateOutput());
  // The channel's own levels would darken everything; the fit ignores them while it measures.
  List(c, 0, kWhite).levels = {0, 50, 50};
  c.global = {90, 90, 90};
  c.BestFitAll();
  EXPECT_EQ(c.global, (Levels{56, 69, 50}));
  EXPECT_FALSE(c.bestFitPending);
}

TEST(ColourComposite, ASourceThatChangedUnderTheCompositeIsLeftOut) {
  PackedDib grey = MakeImage(4, 4, 8);
  Fill(grey, [](std::uint8_t* p, std::int32_t, std::int32_t) { *p = 77; });
  ColourComposite c;
  ASSERT_TRUE(c.AddSource("a", &grey, 0));
  ASSERT_TRUE(c.AllocateOutput());
  List(c, 0, kWhite);
  grey = MakeImage(8, 2, 8);  // the window's image was replaced by one of another size
  EXPECT_FALSE(c.MixChannel(c.channels[0]));
  c.Recompute();
  EXPECT_EQ(Rgb(c.output, 3, 3), (std::array<int, 3>{0, 0, 0}));
  EXPECT_FALSE(c.ExportChannel(7));
}

}  // namespace
}  // namespace lumavist::compose
