// The pixel kernels on small images of every depth they take: geometry by the rule that
// maps each destination pixel to its source pixel, values by the arithmetic of each kernel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "kernel_fixtures.h"
#include "processing/depth_classes.h"
#include "processing/image_kernels.h"

namespace {

using namespace kerneltest;
using lumavist::image::BitmapInfoHeader;
using namespace lumavist::processing;

// Bit counts of the geometry kernels: sub-byte palettes, bytes, 16-bit grey, colour, deep colour.
const std::uint16_t kGeometryDepths[] = {1, 4, 8, 12, 16, 24, 32, 36, 48};

struct GeometryCase {
  std::string name;
  std::function<bool(PackedDib&)> kernel;
  bool swapsSize;
  // The source pixel of destination (x, y) in a w x h source.
  std::function<std::pair<int, int>(int x, int y, int w, int h)> source;
};

std::vector<GeometryCase> GeometryCases() {
  return {
      {"flip horizontal", DibFlipHorizontal, false, [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }},
      {"flip vertical", DibFlipVertical, false, [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }},
      {"rotate 90", [](PackedDib& i) { return DibRotate(i, 90, 3); }, true,
       [](int x, int y, int, int h) { return std::pair{y, h - 1 - x}; }},
      {"rotate 180", [](PackedDib& i) { return DibRotate(i, 180, 3); }, false,
       [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
      {"rotate 270", [](PackedDib& i) { return DibRotate(i, 270, 3); }, true,
       [](int x, int y, int w, int) { return std::pair{w - 1 - y, x}; }},
  };
}

TEST(GeometryKernels, EveryDestinationPixelComesFromItsSourcePixel) {
  const std::vector<GeometryCase> cases = GeometryCases();
  // 9 x 3: an odd width crosses byte boundaries of 1- and 4-bit rows.
  const int w = 9, h = 3;
  for (const GeometryCase& c : cases) {
    for (std::uint16_t bits : kGeometryDepths) {
      SCOPED_TRACE(c.name + ", " + std::to_string(bits) + " bits");
      const PackedDib source = NumberedImage(w, h, bits);
      PackedDib image = NumberedImage(w, h, bits);
      ASSERT_TRUE(c.kernel(image));
      const BitmapInfoHeader out = image.Header();
      EXPECT_EQ(out.biBitCount, bits);
      EXPECT_EQ(out.biWidth, c.swapsSize ? h : w);
      EXPECT_EQ(out.biHeight, c.swapsSize ? w : h);
      EXPECT_EQ(out.biXPelsPerMeter, c.swapsSize ? 2000 : 1000);
      EXPECT_EQ(out.biYPelsPerMeter, c.swapsSize ? 1000 : 2000);
      EXPECT_TRUE(lumavist::image::IsValidPackedDib(image));
      for (int y = 0; y < out.biHeight; ++y)
        for (int x = 0; x < out.biWidth; ++x) {
          const auto [sx, sy] = c.source(x, y, w, h);
          ASSERT_EQ(PixelBytes(image, x, y), PixelBytes(source, sx, sy)) << "at " << x << "," << y;
        }
    }
  }
}

// Whole-byte pixels on larger images (past the turns' 32-pixel tiles) and single rows and
// columns: the same rule, and a turned image's row padding is zero.
TEST(GeometryKernels, LargerImagesAndSingleRowsOrColumns) {
  const struct {
    int w, h;
  } sizes[] = {{70, 37}, {37, 70}, {33, 1}, {1, 5}};
  for (const GeometryCase& c : GeometryCases()) {
    for (std::uint16_t bits : {8, 16, 24, 32, 48}) {
      for (const auto& z : sizes) {
        {
          SCOPED_TRACE(c.name + ", " + std::to_string(bits) + " bits, " + std::to_string(z.w) + "x" +
                       std::to_string(z.h));
          const PackedDib source = NumberedImage(z.w, z.h, bits);
          PackedDib image = NumberedImage(z.w, z.h, bits);
          ASSERT_TRUE(c.kernel(image));
          const BitmapInfoHeader out = image.Header();
          ASSERT_EQ(out.biWidth, c.swapsSize ? z.h : z.w);
          ASSERT_EQ(out.biHeight, c.swapsSize ? z.w : z.h);
          const int outHeight = out.biHeight;
          for (int y = 0; y < outHeight; ++y)
            for (int x = 0; x < out.biWidth; ++x) {
              const auto [sx, sy] = c.source(x, y, z.w, z.h);
              ASSERT_EQ(PixelBytes(image, x, y), PixelBytes(source, sx, sy)) << "at " << x << "," << y;
            }
          if (c.swapsSize) {
            const std::size_t used = static_cast<std::size_t>(out.biWidth) * lumavist::image::StorageBitsPerPixel(bits) / 8;
            for (int r = 0; r < outHeight; ++r)
              for (std::size_t b = used; b < image.Stride(); ++b)
                ASSERT_EQ(image.Pixels()[image.Stride() * static_cast<std::size_t>(r) + b], 0);
          }
        }
      }
    }
  }
}

TEST(GeometryKernels, RotateRefusesAnglesOtherThanQuarterTurns) {
  for (int angle : {0, 45, 50, 360, -90}) {
    PackedDib image = NumberedImage(3, 2, 24);
    const auto before = BlockBytes(image);
    EXPECT_FALSE(DibRotate(image, angle, 3)) << angle;
    EXPECT_EQ(BlockBytes(image), before);
  }
}

TEST(GeometryKernels, RotationKeepsThePalette) {
  PackedDib image = PaletteImage(3, 2, 4, {{10, 20, 30}, {200, 100, 50}}, {0, 1, 1, 1, 0, 0});
  ASSERT_TRUE(DibRotate(image, 90, 3));
  EXPECT_EQ(ColourAt(image, 0, 0), (Rgb{200, 100, 50}));  // source (0, 1)
  EXPECT_EQ(ColourAt(image, 1, 0), (Rgb{10, 20, 30}));    // source (0, 0)
}

struct CropCase {
  std::string name;
  InclusiveRect rect;
  bool ok;
  int width, height;
};

TEST(CropKernel, InclusiveCornersClippedToTheImage) {
  const CropCase cases[] = {
      {"inner", {2, 1, 5, 2}, true, 4, 2},
      {"one pixel", {3, 1, 3, 1}, true, 1, 1},
      {"past the right and bottom", {6, 1, 40, 40}, true, 3, 2},
      {"left of the image", {-1, 0, 3, 2}, false, 0, 0},
      {"above the image", {0, -1, 3, 2}, false, 0, 0},
      {"right before left", {5, 0, 4, 2}, false, 0, 0},
      {"starts outside", {9, 0, 12, 2}, false, 0, 0},
  };
  for (std::uint16_t bits : kGeometryDepths) {
    for (const CropCase& c : cases) {
      SCOPED_TRACE(c.name + ", " + std::to_string(bits) + " bits");
      const PackedDib source = NumberedImage(9, 3, bits);
      PackedDib image = NumberedImage(9, 3, bits);
      const auto before = BlockBytes(image);
      ASSERT_EQ(DibCrop(image, c.rect), c.ok);
      if (!c.ok) {
        EXPECT_EQ(BlockBytes(image), before);
        continue;
      }
      EXPECT_EQ(image.Header().biWidth, c.width);
      EXPECT_EQ(image.Header().biHeight, c.height);
      EXPECT_EQ(image.Header().biXPelsPerMeter, 1000);
      EXPECT_TRUE(lumavist::image::IsValidPackedDib(image));
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          ASSERT_EQ(PixelBytes(image, x, y), PixelBytes(source, c.rect.left + x, c.rect.top + y));
    }
  }
}

TEST(InvertKernel, EachDepthAgainstItsMaximum) {
  // Grey palette: the palette turns, the indices stay.
  PackedDib grey = GreyImage(3, 1, {0, 100, 255});
  ASSERT_TRUE(DibInvert(grey));
  EXPECT_EQ(IndexAt(grey, 1, 0), 100u);
  EXPECT_EQ(ColourAt(grey, 0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(ColourAt(grey, 1, 0), (Rgb{155, 155, 155}));
  EXPECT_EQ(ColourAt(grey, 2, 0), (Rgb{0, 0, 0}));

  // Colour palette: the palette turns, the indices stay.
  PackedDib palette = PaletteImage(2, 1, 8, {{10, 20, 30}, {200, 100, 0}}, {1, 0});
  ASSERT_TRUE(DibInvert(palette));
  EXPECT_EQ(IndexAt(palette, 0, 0), 1u);
  EXPECT_EQ(ColourAt(palette, 0, 0), (Rgb{55, 155, 255}));
  EXPECT_EQ(ColourAt(palette, 1, 0), (Rgb{245, 235, 225}));

  for (std::uint16_t bits : {24, 32}) {
    PackedDib colour = ColourImage(2, 1, bits, {{0, 128, 255}, {1, 2, 3}});
    ASSERT_TRUE(DibInvert(colour));
    EXPECT_EQ(ColourAt(colour, 0, 0), (Rgb{255, 127, 0}));
    EXPECT_EQ(ColourAt(colour, 1, 0), (Rgb{254, 253, 252}));
    if (bits == 32) {
      EXPECT_EQ(PixelBytes(colour, 1, 0)[3], 0x5A);
    }
  }

  // 12-bit grey: 4095 less the sample; a sample above the maximum counts as the maximum.
  PackedDib deepGrey = DeepGreyImage(3, 1, 12, {0, 1000, 5000});
  ASSERT_TRUE(DibInvert(deepGrey));
  EXPECT_EQ(SampleAt(deepGrey, 0, 0), 4095);
  EXPECT_EQ(SampleAt(deepGrey, 1, 0), 3095);
  EXPECT_EQ(SampleAt(deepGrey, 2, 0), 0);

  PackedDib deep = DeepColourImage(1, 1, 48, {{{1, 30000, 65535}}});
  ASSERT_TRUE(DibInvert(deep));
  EXPECT_EQ(SampleAt(deep, 0, 0, 2), 65534);
  EXPECT_EQ(SampleAt(deep, 0, 0, 1), 35535);
  EXPECT_EQ(SampleAt(deep, 0, 0, 0), 0);
}

TEST(GrayScaleKernel, LuminanceOfColourImagesAndRefusalOfGreyOnes) {
  // (30 R + 59 G + 11 B) / 100, truncated: 124 for (200, 100, 50), 28 for (0, 0, 255).
  for (std::uint16_t bits : {24, 32}) {
    PackedDib colour = ColourImage(2, 1, bits, {{200, 100, 50}, {0, 0, 255}});
    ASSERT_TRUE(DibGrayScale(colour));
    EXPECT_EQ(colour.Header().biBitCount, 8);
    EXPECT_TRUE(IsGreyPalette(colour));
    EXPECT_EQ(IndexAt(colour, 0, 0), 124u);
    EXPECT_EQ(IndexAt(colour, 1, 0), 28u);
  }
  // Palette images keep their indices and get a grey palette.
  PackedDib palette = PaletteImage(2, 1, 4, {{200, 100, 50}, {255, 255, 255}}, {0, 1});
  ASSERT_TRUE(DibGrayScale(palette));
  EXPECT_EQ(palette.Header().biBitCount, 4);
  EXPECT_EQ(IndexAt(palette, 1, 0), 1u);
  EXPECT_EQ(ColourAt(palette, 0, 0), (Rgb{124, 124, 124}));
  EXPECT_EQ(ColourAt(palette, 1, 0), (Rgb{255, 255, 255}));
  EXPECT_FALSE(DibIsColor(palette));

  // Deep colour is greyed in place: three equal samples.
  PackedDib deep = DeepColourImage(1, 1, 36, {{{4000, 2000, 1000}}});
  ASSERT_TRUE(DibGrayScale(deep));
  EXPECT_EQ(deep.Header().biBitCount, 36);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(SampleAt(deep, 0, 0, c), 2490);  // (120000 + 118000 + 11000) / 100

  PackedDib grey = GreyImage(2, 1, {1, 2});
  PackedDib deepGrey = DeepGreyImage(2, 1, 16, {1, 2});
  // A palette whose entries are all grey but out of index order is not colour either.
  PackedDib greyShuffled = PaletteImage(2, 1, 8, {{9, 9, 9}, {3, 3, 3}}, {0, 1});
  for (PackedDib* image : {&grey, &deepGrey, &greyShuffled}) {
    const auto before = BlockBytes(*image);
    EXPECT_FALSE(DibGrayScale(*image));
    EXPECT_EQ(BlockBytes(*image), before);
  }
}

// Rows wide enough for the vector steps (16 and 32 pixels) with every remainder: each grey
// byte follows the rule, and the row padding of the new block is zero.
TEST(GrayScaleKernel, WideRowsFollowTheRuleAtEveryWidth) {
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  for (std::int32_t w : {1, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 97, 130}) {
    std::vector<Rgb> px(static_cast<std::size_t>(w) * 3);
    for (Rgb& p : px) p = {next(), next(), next()};
    px[0] = {255, 255, 255};
    if (w > 1) px[1] = {0, 0, 0};
    PackedDib image = ColourImage(w, 3, 24, px);
    ASSERT_TRUE(DibGrayScale(image));
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        const Rgb& p = px[static_cast<std::size_t>(y * w + x)];
        EXPECT_EQ(IndexAt(image, x, y), (30u * p[0] + 59u * p[1] + 11u * p[2]) / 100u) << w << ": " << x << "," << y;
      }
    const std::size_t stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::size_t b = static_cast<std::size_t>(w); b < stride; ++b)
        EXPECT_EQ(image.Pixels()[stride * static_cast<std::size_t>(y) + b], 0) << w;
  }
}

TEST(ChannelKernels, ExtractAndFilterEachChannel) {
  const Rgb scene = {200, 100, 50};
  const struct {
    Channel channel;
    std::uint8_t value;
    Rgb extracted;  // the extracted value through the black-to-channel palette
    Rgb filtered;   // the channel zeroed
    int gone;       // its sample (0 blue, 1 green, 2 red)
  } cases[] = {{Channel::Red, 200, {200, 0, 0}, {0, 100, 50}, 2},
               {Channel::Green, 100, {0, 100, 0}, {200, 0, 50}, 1},
               {Channel::Blue, 50, {0, 0, 50}, {200, 100, 0}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.channel));
    for (std::uint16_t bits : {24, 32}) {
      PackedDib extract = ColourImage(1, 1, bits, {scene});
      ASSERT_TRUE(DibExtractColor(extract, c.channel));
      EXPECT_EQ(extract.Header().biBitCount, 8);
      EXPECT_EQ(IndexAt(extract, 0, 0), c.value);
      EXPECT_EQ(ColourAt(extract, 0, 0), c.extracted);
      PackedDib filter = ColourImage(1, 1, bits, {scene});
      ASSERT_TRUE(DibFilterColor(filter, c.channel));
      EXPECT_EQ(ColourAt(filter, 0, 0), c.filtered);
      if (bits == 32) {
        EXPECT_EQ(PixelBytes(filter, 0, 0)[3], 0x5A);
      }
    }
    PackedDib palette = PaletteImage(2, 1, 4, {scene, {1, 2, 3}}, {1, 0});
    ASSERT_TRUE(DibExtractColor(palette, c.channel));
    EXPECT_EQ(palette.Header().biBitCount, 8);
    EXPECT_EQ(IndexAt(palette, 1, 0), c.value);
    EXPECT_EQ(ColourAt(palette, 1, 0), c.extracted);
    PackedDib paletteFilter = PaletteImage(1, 1, 1, {scene}, {0});
    ASSERT_TRUE(DibFilterColor(paletteFilter, c.channel));
    EXPECT_EQ(ColourAt(paletteFilter, 0, 0), c.filtered);

    PackedDib deep = DeepColourImage(1, 1, 48, {{{20000, 10000, 5000}}});
    ASSERT_TRUE(DibFilterColor(deep, c.channel));
    for (int s = 0; s < 3; ++s) EXPECT_EQ(SampleAt(deep, 0, 0, s) == 0, s == c.gone);
  }
  // Deep grey has no channels; deep colour is not extracted; a channel outside 1..3 is refused.
  PackedDib deepGrey = DeepGreyImage(1, 1, 16, {7});
  EXPECT_FALSE(DibExtractColor(deepGrey, Channel::Red));
  EXPECT_FALSE(DibFilterColor(deepGrey, Channel::Red));
  PackedDib deep = DeepColourImage(1, 1, 48, {{{1, 2, 3}}});
  EXPECT_FALSE(DibExtractColor(deep, Channel::Red));
  PackedDib colour = ColourImage(1, 1, 24, {scene});
  EXPECT_FALSE(DibFilterColor(colour, static_cast<Channel>(4)));
  EXPECT_FALSE(DibExtractColor(colour, static_cast<Channel>(0)));
  EXPECT_EQ(ColourAt(colour, 0, 0), scene);
}

TEST(AutoKernels, StretchBetweenTheFractions) {
  // 200 grey pixels: one at 0, 198 spread 100..199, one at 255. With 0.005 and 0.995 the
  // single outliers fall outside, so 100..199 are stretched to 0..255.
  std::vector<std::uint8_t> values;
  values.push_back(0);
  for (int i = 0; i < 198; ++i) values.push_back(static_cast<std::uint8_t>(100 + i / 2));
  values.push_back(255);
  PackedDib grey = GreyImage(20, 10, values);
  ASSERT_TRUE(DibAutoLevel(grey, 0.005, 0.995));
  EXPECT_TRUE(IsGreyPalette(grey));
  EXPECT_EQ(IndexAt(grey, 0, 0), 0u);
  EXPECT_EQ(IndexAt(grey, 1, 0), 0u);        // 100, the low end
  EXPECT_EQ(IndexAt(grey, 19, 9), 255u);     // 255 beyond the high end
  EXPECT_EQ(IndexAt(grey, 18, 9), 255u);     // 198, the high end
  // Pixel 101 (x 1, y 5) holds 150, which maps to round(50 * 255 / 98) = 130.
  EXPECT_EQ(IndexAt(grey, 1, 5), 130u);

  // 16-bit grey of 12 bits: the stretch reaches 4095.
  PackedDib deepGrey = DeepGreyImage(2, 1, 12, {1000, 2000});
  ASSERT_TRUE(DibAutoContrast(deepGrey, 0.005, 0.995));
  EXPECT_EQ(SampleAt(deepGrey, 0, 0), 0);
  EXPECT_EQ(SampleAt(deepGrey, 1, 0), 4095);

  // Per channel (level) against one stretch for all (contrast) on channels that differ.
  const std::vector<Rgb> scene = {{100, 10, 50}, {200, 20, 60}};
  PackedDib level = ColourImage(2, 1, 24, scene);
  ASSERT_TRUE(DibAutoLevel(level, 0.005, 0.995));
  EXPECT_EQ(ColourAt(level, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(ColourAt(level, 1, 0), (Rgb{255, 255, 255}));
  PackedDib contrast = ColourImage(2, 1, 32, scene);
  ASSERT_TRUE(DibAutoContrast(contrast, 0.005, 0.995));
  // One stretch 10..200: 100 -> round(90 * 255 / 190) = 121, 50 -> 54, 60 -> 67, 20 -> 13.
  EXPECT_EQ(ColourAt(contrast, 0, 0), (Rgb{121, 0, 54}));
  EXPECT_EQ(ColourAt(contrast, 1, 0), (Rgb{255, 13, 67}));
  EXPECT_EQ(PixelBytes(contrast, 0, 0)[3], 0x5A);

  // A colour palette is stretched in its palette, weighted by how many pixels use an entry.
  PackedDib palette = PaletteImage(2, 1, 4, {{40, 40, 40}, {80, 80, 80}, {0, 255, 0}}, {0, 1});
  ASSERT_TRUE(DibAutoContrast(palette, 0.005, 0.995));
  EXPECT_EQ(ColourAt(palette, 0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(ColourAt(palette, 1, 0), (Rgb{255, 255, 255}));
}

TEST(AutoKernels, FlatImagesAndOtherDepthsAreRefusedUntouched) {
  PackedDib flat = GreyImage(3, 1, {7, 7, 7});
  PackedDib deep = DeepColourImage(2, 1, 48, {{{1, 2, 3}}, {{4, 5, 6}}});
  PackedDib ramp = GreyImage(2, 1, {1, 9});
  PackedDib full = GreyImage(3, 1, {0, 90, 255});  // already spans 0..255
  for (auto [image, low, high] : {std::tuple{&flat, 0.005, 0.995}, std::tuple{&deep, 0.005, 0.995},
                                  std::tuple{&full, 0.005, 0.995},
                                  std::tuple{&ramp, 0.6, 0.4}, std::tuple{&ramp, -0.1, 0.9}}) {
    const auto before = BlockBytes(*image);
    EXPECT_FALSE(DibAutoLevel(*image, low, high));
    EXPECT_FALSE(DibAutoContrast(*image, low, high));
    EXPECT_EQ(BlockBytes(*image), before);
  }
}

TEST(DepthClasses, ColourAndGreyPalette) {
  EXPECT_TRUE(IsGreyPalette(GreyImage(1, 1, {0})));
  EXPECT_FALSE(IsGreyPalette(PaletteImage(1, 1, 8, {{0, 0, 0}, {2, 2, 2}}, {0})));
  EXPECT_FALSE(IsGreyPalette(PaletteImage(1, 1, 4, {{0, 0, 0}, {1, 1, 1}}, {0})));
  EXPECT_FALSE(DibIsColor(PaletteImage(1, 1, 4, {{0, 0, 0}, {1, 1, 1}}, {0})));
  EXPECT_TRUE(DibIsColor(PaletteImage(1, 1, 1, {{0, 0, 0}, {1, 1, 2}}, {0})));
  EXPECT_FALSE(DibIsColor(DeepGreyImage(1, 1, 16, {0})));
  for (std::uint16_t bits : {24, 32}) EXPECT_TRUE(DibIsColor(ColourImage(1, 1, bits, {{0, 0, 0}})));
  for (std::uint16_t bits : {30, 33, 36, 42, 48}) {
    EXPECT_TRUE(IsDeepColourBits(bits));
    EXPECT_TRUE(DibIsColor(DeepColourImage(1, 1, bits, {{{0, 0, 0}}})));
  }
  for (std::uint16_t bits : {1, 4, 8, 16, 24, 32}) EXPECT_FALSE(IsDeepColourBits(bits)) << bits;
}

}  // namespace

namespace {

// Every red and green level with a blue that varies against both: each grey is
// (30 R + 59 G + 11 B) / 100 with integer division, for 24 and 32 bits. The 253-pixel rows
// end in a part step of the 16-pixel loop and are padded.
TEST(GreyKernel, EveryLevelByTheIntegerRule) {
  for (std::uint16_t bits : {24, 32})
    for (int width : {256, 253}) {
    SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
    const int height = 65536 / width + 1;
    std::vector<Rgb> pixels;
    for (int i = 0; i < width * height; ++i) {
      const int r = i & 255, g = (i >> 8) & 255;
      pixels.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                        static_cast<std::uint8_t>((r * 7 + g * 3 + (r ^ g)) & 255)});
    }
    PackedDib image = ColourImage(width, height, bits, pixels);
    ASSERT_TRUE(DibGrayScale(image));
    ASSERT_EQ(image.Header().biBitCount, 8);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
        ASSERT_EQ(IndexAt(image, x, y), (30u * p[0] + 59u * p[1] + 11u * p[2]) / 100) << x << "," << y;
      }
  }
}

// Invert on rows whose padding and fourth bytes must stay: widths 1 to 5 at 24 and 32 bits.
TEST(InvertKernel, SamplesComplementedPaddingAndFourthByteKept) {
  for (std::uint16_t bits : {24, 32})
    for (std::int32_t w = 1; w <= 5; ++w) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(w));
      std::vector<Rgb> pixels;
      for (int k = 0; k < w * 2; ++k) pixels.push_back({static_cast<std::uint8_t>(k), 100, static_cast<std::uint8_t>(250 - k)});
      PackedDib image = ColourImage(w, 2, bits, pixels);
      // Mark the padding and the fourth bytes.
      const std::size_t stride = image.Stride(), used = static_cast<std::size_t>(w) * (bits / 8);
      for (int y = 0; y < 2; ++y) {
        std::uint8_t* row = image.Pixels() + stride * static_cast<std::size_t>(y);
        for (std::size_t i = used; i < stride; ++i) row[i] = 0x5A;
        if (bits == 32)
          for (int x = 0; x < w; ++x) row[4 * x + 3] = 0x33;
      }
      const auto before = BlockBytes(image);
      ASSERT_TRUE(DibInvert(image));
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < w; ++x) {
          const Rgb& p = pixels[static_cast<std::size_t>(y * w + x)];
          EXPECT_EQ(ColourAt(image, x, y), (Rgb{static_cast<std::uint8_t>(255 - p[0]), 155, static_cast<std::uint8_t>(5 + p[0])}));
        }
      for (int y = 0; y < 2; ++y) {
        const std::uint8_t* row = image.Pixels() + stride * static_cast<std::size_t>(y);
        for (std::size_t i = used; i < stride; ++i) EXPECT_EQ(row[i], 0x5A);
        if (bits == 32) {
          for (int x = 0; x < w; ++x) EXPECT_EQ(row[4 * x + 3], 0x33);
        }
      }
      ASSERT_TRUE(DibInvert(image));
      EXPECT_EQ(BlockBytes(image), before);
    }
}

}  // namespace
