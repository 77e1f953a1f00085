// The filter sheet's kernels against their rules: convolution with the built-in kernels,
// the gradient operators, histogram remapping, the rank filter, flat and grey morphology,
// the distance map and thinning, and the three page dispatches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_fixtures.h"
#include "processing/enhance_filters.h"
#include "processing/filter_kernels.h"
#include "processing/morphology.h"

namespace {

using namespace kerneltest;
using namespace lumavist::processing;

// Grey values of an 8-bit image, rows from the top.
std::vector<std::uint8_t> Values(const PackedDib& image) {
  std::vector<std::uint8_t> v;
  const auto h = image.Header();
  for (std::int32_t y = 0; y < std::abs(h.biHeight); ++y)
    for (std::int32_t x = 0; x < h.biWidth; ++x) v.push_back(static_cast<std::uint8_t>(IndexAt(image, x, y)));
  return v;
}
PackedDib Grey(std::int32_t w, std::int32_t h, std::uint8_t fill) {
  return GreyImage(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), fill));
}
void Set(std::vector<std::uint8_t>& v, std::int32_t w, std::int32_t x, std::int32_t y, std::uint8_t value) {
  v[static_cast<std::size_t>(y * w + x)] = value;
}

TEST(BuiltInKernels, CellCountsWeightSumsAnchorsAndBoosts) {
  struct Row {
    const char16_t* name;
    std::int32_t width, height, count, weightSum, boost;
  };
  const Row table[] = {
      {u"lopass 3x3", 3, 3, 8, 8, 0},        {u"lopass 7x7", 7, 7, 49, 49, 0},     {u"hipass 3x3", 3, 3, 9, 1, 0},
      {u"hipass 5x5", 5, 5, 21, 1, 0},       {u"hipass 7x7", 7, 7, 37, 1, 0},      {u"gauss 3x3", 3, 3, 9, 16, 0},
      {u"gauss 5x5", 5, 5, 25, 52, 0},       {u"gauss 7x7", 7, 7, 49, 140, 0},     {u"higauss 5x5", 5, 5, 17, 1, 0},
      {u"higauss 7x7", 7, 7, 33, 10, 0},     {u"higauss 9x9", 9, 9, 73, 50, 0},     {u"unsharp 3x3", 3, 3, 9, 9, 0},
      {u"unsharp 5x5", 5, 5, 25, 25, 0},     {u"unsharp 7x7", 7, 7, 49, 49, 0},    {u"laplace 3x3", 3, 3, 9, 0, 0},
      {u"laplace 5x5", 5, 5, 17, 0, 0},      {u"laplace 7x7", 7, 7, 49, 0, 0},     {u"horzedge 3x3", 3, 3, 6, 0, 0},
      {u"horzedge 5x5", 5, 5, 20, 0, 0},     {u"vertedge 7x7", 7, 7, 42, 0, 0},    {u"sculpt ", 3, 3, 2, 0, 128},
      {u"tophat 3x3", 3, 3, 9, 0, 0},        {u"tophat 5x5", 5, 5, 21, 0, 0},      {u"tophat 7x7", 7, 7, 37, 0, 0},
      {u"well 5x5", 5, 5, 21, 0, 0},         {u"Square 2x2", 2, 2, 4, 0, 0},       {u"Row 3x1", 3, 1, 3, 0, 0},
      {u"Colomn 1x3", 1, 3, 3, 0, 0},        {u"Cross 3x3", 3, 3, 5, 0, 0},        {u"Circle 5x5", 5, 5, 21, 0, 0},
      {u"Circle 7x7", 7, 7, 37, 0, 0},       {u"Circle 11x11", 11, 11, 97, 0, 0}, {u"Square 7x7", 7, 7, 49, 0, 0},
      {u"Ring 5x5", 5, 5, 16, 0, 0},         {u"Ring 7x7", 7, 7, 28, 0, 0},
  };
  for (const Row& r : table) {
    const KERNAL* k = BuiltInKernel(r.name);
    ASSERT_NE(k, nullptr);
    const std::string name(r.name, r.name + std::char_traits<char16_t>::length(r.name));
    EXPECT_EQ(k->width, r.width) << name;
    EXPECT_EQ(k->height, r.height) << name;
    EXPECT_EQ(k->count, r.count) << name;
    ASSERT_EQ(k->offsets.size(), static_cast<std::size_t>(k->count)) << name;
    std::int32_t sum = 0;
    for (std::int32_t w : k->weights) sum += w;
    EXPECT_EQ(sum, r.weightSum) << name;
    EXPECT_EQ(k->boost, r.boost) << name;
  }
  // The anchor of the 2 x 2 square is its top-left cell; the others sit in the centre.
  EXPECT_EQ(BuiltInKernel(u"Square 2x2")->anchorX, 0);
  EXPECT_EQ(BuiltInKernel(u"Square 2x2")->anchorY, 0);
  EXPECT_EQ(BuiltInKernel(u"higauss 9x9")->anchorX, 4);
  // "sculpt " reads the pixel up-left with -1 and down-right with +1 (dy counts upwards).
  const KERNAL& sculpt = *BuiltInKernel(u"sculpt ");
  EXPECT_EQ(sculpt.offsets, (std::vector<KernelOffset>{{-1, 1}, {1, -1}}));
  EXPECT_EQ(sculpt.weights, (std::vector<std::int32_t>{-1, 1}));
  EXPECT_EQ(BuiltInKernel(u"nothing"), nullptr);
  EXPECT_EQ(BuiltInElementNames().size(), 9u);
  EXPECT_EQ(BuiltInConvolutionNames().size(), 25u);
}

TEST(Convolution, LowPassAveragesTheEightNeighboursAndKeepsTheBand) {
  std::vector<std::uint8_t> v(25, 0);
  Set(v, 5, 2, 2, 240);
  Set(v, 5, 0, 0, 77);  // in the band: not computed, kept; it joins (1, 1)'s eight: 317 / 8
  PackedDib image = GreyImage(5, 5, v);
  ASSERT_EQ(DibConvolve(image, *BuiltInKernel(u"lopass 3x3"), 1, 10), 1);
  const std::vector<std::uint8_t> expected{77, 0,  0,  0,  0,   //
                                           0,  39, 30, 30, 0,   //
                                           0,  30, 0,  30, 0,   //
                                           0,  30, 30, 30, 0,   //
                                           0,  0,  0,  0,  0};
  EXPECT_EQ(Values(image), expected);
}

TEST(Convolution, StrengthBoostPassesAndSizes) {
  // A 3 x 3 box on a 3 x 3 image computes the centre only: mean of 10..90 is 50.
  const std::vector<std::uint8_t> ramp{10, 20, 30, 40, 90, 60, 70, 80, 50};
  KERNAL box = *BuiltInKernel(u"lopass 3x3");
  box.offsets.push_back({0, 0});
  box.weights.push_back(1);
  box.count = 9;
  struct Row {
    int strength, passes;
    std::uint8_t centre;
  } table[] = {
      {10, 1, 50},  // the plain integer mean 450 / 9
      {0, 1, 90},   // the pixel itself
      {5, 1, 70},   // 90 + (50 - 90) * 5 / 10
      {13, 1, 38},  // 90 + (-40 * 13) / 10 = 38: above 10 exaggerates
      {10, 0, 90},  // no pass
      {10, 3, 45},  // the centre joins its neighbours' sum: 410 / 9, then 405 / 9
  };
  for (const Row& r : table) {
    PackedDib image = GreyImage(3, 3, ramp);
    EXPECT_EQ(DibConvolve(image, box, r.passes, r.strength), 1);
    EXPECT_EQ(IndexAt(image, 1, 1), r.centre) << r.strength << " " << r.passes;
    EXPECT_EQ(IndexAt(image, 0, 0), 10u);
  }
  // Sculpt on a uniform area: 0 plus the boost; Laplace: the raw sum 0.
  PackedDib flat = Grey(4, 4, 90);
  DibConvolve(flat, *BuiltInKernel(u"sculpt "), 1, 10);
  EXPECT_EQ(IndexAt(flat, 1, 1), 128u);
  EXPECT_EQ(IndexAt(flat, 2, 2), 128u);
  EXPECT_EQ(IndexAt(flat, 0, 0), 90u);
  PackedDib flat2 = Grey(4, 4, 90);
  DibConvolve(flat2, *BuiltInKernel(u"laplace 3x3"), 1, 10);
  EXPECT_EQ(IndexAt(flat2, 1, 2), 0u);
  // A kernel larger than the image computes nothing.
  PackedDib small = GreyImage(3, 3, ramp);
  EXPECT_EQ(DibConvolve(small, *BuiltInKernel(u"gauss 5x5"), 1, 10), 1);
  EXPECT_EQ(Values(small), ramp);
  // A hand-made record whose cell lies beyond its own 1 x 1 frame reads only inside the image:
  // the pixels it can reach take the neighbour's value, the rest stay.
  KERNAL far;
  far.width = far.height = 1;
  far.count = 1;
  far.offsets = {{2, -2}};
  far.weights = {1};
  PackedDib reach = GreyImage(3, 3, ramp);
  EXPECT_EQ(DibConvolve(reach, far, 1, 10), 1);
  EXPECT_EQ(IndexAt(reach, 0, 0), 50u);  // (2, 2)
  EXPECT_EQ(IndexAt(reach, 1, 0), 20u);  // (1, 0) cannot reach (3, 2): kept
  // Records from a file may hold any 32-bit values: huge weights still average a flat area
  // to itself, and a negative anchor with no cells reaches no pixel outside the image.
  KERNAL heavy;
  heavy.width = 3;
  heavy.height = 1;
  heavy.anchorX = 1;
  heavy.count = 3;
  heavy.offsets = {{-1, 0}, {0, 0}, {1, 0}};
  heavy.weights = {1'000'000'000, 1'000'000'000, 1'000'000'000};
  PackedDib level = Grey(4, 2, 200);
  EXPECT_EQ(DibConvolve(level, heavy, 1, 10), 1);
  EXPECT_EQ(IndexAt(level, 1, 0), 200u);
  EXPECT_EQ(IndexAt(level, 2, 1), 200u);
  KERNAL empty;
  empty.anchorX = empty.anchorY = -5;
  PackedDib untouched = GreyImage(3, 3, ramp);
  EXPECT_EQ(DibConvolve(untouched, empty, 1, 10), 1);
  // Other depths are refused untouched.
  PackedDib deep = DeepGreyImage(3, 3, 16, std::vector<std::uint16_t>(9, 500));
  const auto before = BlockBytes(deep);
  EXPECT_EQ(DibConvolve(deep, box, 1, 10), 0);
  EXPECT_EQ(BlockBytes(deep), before);
}

// A step on a picture the undo history shares writes its result from the picture into a new
// block: every byte of that block (header, palette, rows, row padding, what follows the rows)
// is what the convolution in place leaves on a copy, for every built-in record on 8 and 24
// bits (a width whose rows are padded), other strengths and several passes, and for records
// the bands do not take (far rows, no cells); the source stays as it was.
TEST(Convolution, IntoANewBlockGivesTheBytesOfTheConvolutionInPlace) {
  constexpr std::int32_t kW = 151, kH = 203;  // rows padded on 8 and 24 bits; several bands
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(kW * kH));
  std::vector<Rgb> colour(grey.size());
  for (std::size_t i = 0; i < grey.size(); ++i) {
    grey[i] = static_cast<std::uint8_t>((i * 37 + i / kW * 11) % 256);
    colour[i] = Rgb{static_cast<std::uint8_t>(i * 13 % 251), static_cast<std::uint8_t>(i / kW * 7 + i % 5),
                    static_cast<std::uint8_t>((i * i) % 253)};
  }
  std::vector<KERNAL> records;
  for (const char16_t* name : BuiltInConvolutionNames()) records.push_back(*BuiltInKernel(name));
  KERNAL far = *BuiltInKernel(u"lopass 3x3");  // rows too far for the bands
  far.offsets.push_back({0, 70});
  far.weights.push_back(1);
  far.count += 1;
  records.push_back(far);
  KERNAL none;  // no cells: the picture as it was
  records.push_back(none);
  struct Run {
    int strength, passes;
  } const runs[] = {{10, 1}, {7, 1}, {10, 2}};
  for (const bool eight : {true, false}) {
    const PackedDib source = eight ? GreyImage(kW, kH, grey) : ColourImage(kW, kH, 24, colour);
    // A block with a few bytes after the rows, as some readers leave them.
    PackedDib longer = PackedDib::Allocate(source.size() + 7);
    std::memcpy(longer.data(), source.data(), source.size());
    for (std::size_t i = source.size(); i < longer.size(); ++i) longer.data()[i] = static_cast<std::uint8_t>(i);
    const auto before = BlockBytes(longer);
    for (std::size_t r = 0; r < records.size(); ++r)
      for (const Run& run : runs) {
        SCOPED_TRACE(::testing::Message() << (eight ? "8" : "24") << " bits, record " << r << ", strength "
                                          << run.strength << ", passes " << run.passes);
        PackedDib inPlace = PackedDib::CopyOf(longer.data(), longer.size());
        ASSERT_EQ(DibConvolve(inPlace, records[r], run.passes, run.strength), 1);
        PackedDib into = PackedDib::AllocateForOverwrite(longer.size());
        std::memset(into.data(), 0xA5, into.size());  // whatever a fresh block holds
        ASSERT_EQ(DibConvolveInto(longer, into, records[r], run.passes, run.strength), 1);
        EXPECT_EQ(BlockBytes(into), BlockBytes(inPlace));
        EXPECT_EQ(BlockBytes(longer), before);
      }
    PackedDib shorter = PackedDib::AllocateForOverwrite(longer.size() - 1);
    EXPECT_EQ(DibConvolveInto(longer, shorter, records[0], 1, 10), 0);  // not a block of its size
  }
}

TEST(Convolution, RowsCountUpwardsOnScreenAndChannelsStayApart) {
  // Horizontal edge kernel: -1 -2 -1 above, 1 2 1 below. A step from dark (top) to bright
  // (bottom) answers on the row above the step, a step the other way is clamped to 0.
  std::vector<std::uint8_t> v(5 * 6, 0);
  for (std::int32_t x = 0; x < 5; ++x)
    for (std::int32_t y = 3; y < 6; ++y) Set(v, 5, x, y, 40);
  PackedDib image = GreyImage(5, 6, v);
  DibConvolve(image, *BuiltInKernel(u"horzedge 3x3"), 1, 10);
  EXPECT_EQ(IndexAt(image, 2, 1), 0u);
  EXPECT_EQ(IndexAt(image, 2, 2), 160u);  // (1 + 2 + 1) * 40 below, 0 above
  EXPECT_EQ(IndexAt(image, 2, 3), 160u);
  EXPECT_EQ(IndexAt(image, 2, 4), 0u);
  // 24 bits: each channel on its own through the Gaussian.
  std::vector<Rgb> px(9, Rgb{0, 0, 0});
  px[4] = Rgb{160, 80, 16};
  px[1] = Rgb{0, 64, 0};
  PackedDib colour = ColourImage(3, 3, 24, px);
  DibConvolve(colour, *BuiltInKernel(u"gauss 3x3"), 1, 10);
  // Centre weight 4 and the upper neighbour weight 2, over 16.
  EXPECT_EQ(ColourAt(colour, 1, 1), (Rgb{40, 28, 4}));
}

TEST(EdgeOperators, SobelAndRobertsOnAStepAndOnAUniformImage) {
  std::vector<std::uint8_t> step(6 * 4, 0);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 3; x < 6; ++x) Set(step, 6, x, y, 255);
  const std::vector<std::uint8_t> sobel{0, 0, 255, 255, 0, 0};
  const std::vector<std::uint8_t> roberts{0, 0, 255, 0, 0, 0};
  PackedDib a = GreyImage(6, 4, step);
  ASSERT_EQ(DibSobel(a), 1);
  PackedDib b = GreyImage(6, 4, step);
  ASSERT_EQ(DibRoberts(b), 1);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 0; x < 6; ++x) {
      EXPECT_EQ(IndexAt(a, x, y), sobel[static_cast<std::size_t>(x)]) << x << "," << y;
      EXPECT_EQ(IndexAt(b, x, y), roberts[static_cast<std::size_t>(x)]) << x << "," << y;
    }
  for (int op = 0; op < 2; ++op) {
    PackedDib flat = Grey(5, 5, 120);
    EXPECT_EQ(op == 0 ? DibSobel(flat) : DibRoberts(flat), 1);
    EXPECT_EQ(Values(flat), std::vector<std::uint8_t>(25, 0));
  }
  // Other depths come back unchanged with 1.
  PackedDib deep = DeepColourImage(4, 4, 48, std::vector<std::array<std::uint16_t, 3>>(16, {1, 2, 3}));
  const auto before = BlockBytes(deep);
  EXPECT_EQ(DibSobel(deep), 1);
  EXPECT_EQ(DibRoberts(deep), 1);
  EXPECT_EQ(BlockBytes(deep), before);
}

TEST(EdgeOperators, DispatchByFilterType) {
  std::vector<std::uint8_t> step(6 * 4, 0);
  for (std::int32_t y = 0; y < 4; ++y)
    for (std::int32_t x = 3; x < 6; ++x) Set(step, 6, x, y, 255);
  PackedDib variance = GreyImage(6, 4, step);
  EXPECT_EQ(DibEdgeEnhance(variance, 0, 1, 10, 4), 0);
  EXPECT_EQ(Values(variance), step);
  // Sobel ignores passes and strength.
  PackedDib sobel = GreyImage(6, 4, step);
  EXPECT_EQ(DibEdgeEnhance(sobel, 2, 0, 0, 0), 1);
  EXPECT_EQ(IndexAt(sobel, 2, 1), 255u);
  // Vertical edges 5 x 5 through the dispatch equal the kernel called directly.
  PackedDib direct = GreyImage(6, 4, step), viaPage = GreyImage(6, 4, step);
  DibConvolve(direct, *BuiltInKernel(u"vertedge 5x5"), 2, 7);
  EXPECT_EQ(DibEdgeEnhance(viaPage, 1, 2, 7, 6), 1);
  EXPECT_EQ(BlockBytes(viaPage), BlockBytes(direct));
  PackedDib bad = GreyImage(6, 4, step);
  EXPECT_EQ(DibEdgeEnhance(bad, 3, 1, 10, 3), 0);
  EXPECT_EQ(DibEdgeEnhance(bad, 0, 1, 10, 7), 0);
}

TEST(HistogramEnhance, MappingsOfATwoLevelImage) {
  // Half 0, half 200: cdf(0) = 0.5, cdf(200) = 1.
  std::vector<std::uint8_t> v(8, 0);
  for (std::size_t i = 4; i < 8; ++i) v[i] = 200;
  struct Row {
    int (*kernel)(PackedDib&);
    std::uint8_t dark, bright;
  } table[] = {
      {DibHistogramEqualize, 127, 255},  // 0.5 * 255
      {DibHistogramExp, 220, 255},       // 50 ln(163.3133 * 0.5 + 1) = 220.73
      {DibHistogramLog, 13, 255},        // exp(ln(255 + e) / 2) - e = 13.34
  };
  for (const Row& r : table) {
    PackedDib image = GreyImage(4, 2, v);
    EXPECT_EQ(r.kernel(image), 1);
    EXPECT_EQ(IndexAt(image, 0, 0), r.dark);
    EXPECT_EQ(IndexAt(image, 3, 1), r.bright);
  }
  // All pixels at 100: equalization and stretch both give 255.
  for (auto kernel : {DibHistogramEqualize, DibHistogramStretch}) {
    PackedDib flat = Grey(4, 4, 100);
    EXPECT_EQ(kernel(flat), 1);
    EXPECT_EQ(Values(flat), std::vector<std::uint8_t>(16, 255));
  }
  // Stretch of a 0..69 ramp: cdf(k) = (k + 1) / 70, low = 2 (first above 0.03), high = 66
  // (last below 0.97).
  std::vector<std::uint8_t> ramp(70);
  for (std::size_t i = 0; i < 70; ++i) ramp[i] = static_cast<std::uint8_t>(i);
  PackedDib stretched = GreyImage(10, 7, ramp);
  EXPECT_EQ(DibHistogramStretch(stretched), 1);
  EXPECT_EQ(IndexAt(stretched, 1, 0), 0u);
  EXPECT_EQ(IndexAt(stretched, 2, 0), 0u);
  EXPECT_EQ(IndexAt(stretched, 4, 3), 127u);  // (34 - 2) * 255 / 64
  EXPECT_EQ(IndexAt(stretched, 5, 6), 251u);  // (65 - 2) * 255 / 64
  EXPECT_EQ(IndexAt(stretched, 6, 6), 255u);
  EXPECT_EQ(IndexAt(stretched, 9, 6), 255u);
  // 24 bits map each channel through the luminance cdf: black among brighter pixels turns grey.
  std::vector<Rgb> px(4, Rgb{200, 200, 200});
  px[0] = Rgb{0, 0, 0};
  PackedDib colour = ColourImage(2, 2, 24, px);
  EXPECT_EQ(DibHistogramEqualize(colour), 1);
  EXPECT_EQ(ColourAt(colour, 0, 0), (Rgb{63, 63, 63}));  // cdf(0) = 0.25
  // Other depths: whole-image kernels refuse, tile kernels answer 1; both leave the image.
  PackedDib four = PaletteImage(4, 4, 4, {{0, 0, 0}, {255, 255, 255}}, std::vector<std::uint32_t>(16, 1));
  const auto before = BlockBytes(four);
  EXPECT_EQ(DibHistogramEqualize(four), 0);
  EXPECT_EQ(DibLocalHistogramEqualize(four, 2), 1);
  EXPECT_EQ(BlockBytes(four), before);
}

TEST(HistogramEnhance, TilesTakeTheRemaindersAndNarrowTilesStay) {
  std::vector<std::uint8_t> v(100 * 60);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 7) % 200);
  // Tile 56 on 100 x 60: one tile of the whole picture, the same as the whole-image form.
  PackedDib tiled = GreyImage(100, 60, v), whole = GreyImage(100, 60, v);
  EXPECT_EQ(DibLocalHistogramEqualize(tiled, 56), 1);
  DibHistogramEqualize(whole);
  EXPECT_EQ(BlockBytes(tiled), BlockBytes(whole));
  // On 50 x 60 there is no whole tile: nothing changes.
  std::vector<std::uint8_t> half(v.begin(), v.begin() + 50 * 60);
  PackedDib narrow = GreyImage(50, 60, half);
  EXPECT_EQ(DibLocalHistogramEqualize(narrow, 56), 1);
  EXPECT_EQ(Values(narrow), half);
  // Two tiles side by side are equalized each by its own histogram.
  std::vector<std::uint8_t> pair(4 * 2, 10);
  Set(pair, 4, 2, 0, 50);
  Set(pair, 4, 3, 0, 50);
  Set(pair, 4, 2, 1, 60);
  Set(pair, 4, 3, 1, 60);
  PackedDib two = GreyImage(4, 2, pair);
  DibLocalHistogramEqualize(two, 2);
  EXPECT_EQ(Values(two), (std::vector<std::uint8_t>{255, 255, 127, 127, 255, 255, 255, 255}));
  // A tile whose 3 % and 97 % points lie 4 or fewer levels apart is left alone by the stretch.
  std::vector<std::uint8_t> close(16);
  for (std::size_t i = 0; i < 16; ++i) close[i] = static_cast<std::uint8_t>(100 + i % 4);
  PackedDib flat = GreyImage(4, 4, close);
  EXPECT_EQ(DibLocalHistogramStretch(flat, 4), 1);
  EXPECT_EQ(Values(flat), close);
  // 24 bits tile by tile: one ratio for the three channels, black kept black.
  std::vector<Rgb> px{{0, 0, 0}, {100, 50, 20}, {100, 50, 20}, {100, 50, 20}};
  PackedDib colour = ColourImage(2, 2, 24, px);
  DibLocalHistogramEqualize(colour, 2);
  EXPECT_EQ(ColourAt(colour, 0, 0), (Rgb{0, 0, 0}));
  // L = 61.53, bin 61, cdf 1: r = 255 / 61.53; red reaches the limit.
  EXPECT_EQ(ColourAt(colour, 1, 0), (Rgb{255, 207, 82}));
}

TEST(RankFilter, MedianMinimumMaximumAndChannels) {
  std::vector<std::uint8_t> dot(25, 0);
  Set(dot, 5, 2, 2, 255);
  PackedDib median = GreyImage(5, 5, dot);
  EXPECT_EQ(DibRankFilter(median, 3, 1, 50), 1);
  EXPECT_EQ(Values(median), std::vector<std::uint8_t>(25, 0));
  PackedDib grown = GreyImage(5, 5, dot);
  DibRankFilter(grown, 3, 1, 100);
  for (std::int32_t y = 0; y < 5; ++y)
    for (std::int32_t x = 0; x < 5; ++x) {
      // Only pixels a radius from the edges are ranked: the 3 x 3 square around the dot.
      const bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(IndexAt(grown, x, y), inner ? 255u : 0u) << x << "," << y;
    }
  std::vector<std::uint8_t> ramp(25);
  for (std::size_t i = 0; i < 25; ++i) ramp[i] = static_cast<std::uint8_t>(200 - i);
  PackedDib darkest = GreyImage(5, 5, ramp);
  DibRankFilter(darkest, 5, 1, 0);
  EXPECT_EQ(IndexAt(darkest, 2, 2), 176u);
  EXPECT_EQ(IndexAt(darkest, 0, 0), 200u);
  // Channels ranked apart: the result mixes values of different source pixels.
  std::vector<Rgb> px(9, Rgb{10, 200, 10});
  px[0] = Rgb{90, 0, 0};
  px[1] = Rgb{90, 0, 0};
  px[2] = Rgb{90, 0, 0};
  px[3] = Rgb{90, 0, 0};
  px[5] = Rgb{0, 0, 250};
  px[6] = Rgb{0, 0, 250};
  px[7] = Rgb{0, 0, 250};
  px[8] = Rgb{0, 0, 250};
  PackedDib colour = ColourImage(3, 3, 24, px);
  DibRankFilter(colour, 3, 1, 50);
  EXPECT_EQ(ColourAt(colour, 1, 1), (Rgb{10, 0, 10}));
  PackedDib none = GreyImage(5, 5, dot);
  EXPECT_EQ(DibRankFilter(none, 3, 0, 50), 1);
  EXPECT_EQ(Values(none), dot);
}

TEST(EnhanceDispatch, ChoicesReachTheirKernels) {
  std::vector<std::uint8_t> v(12 * 12);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 37) % 251);
  PackedDib flatten = GreyImage(12, 12, v);
  EXPECT_EQ(DibImageEnhance(flatten, 0, 1, 10, 56, 50, 6, 0, 0), 0);
  EXPECT_EQ(Values(flatten), v);
  PackedDib viaPage = GreyImage(12, 12, v), direct = GreyImage(12, 12, v);
  EXPECT_EQ(DibImageEnhance(viaPage, 2, 1, 10, 56, 50, 3, 0, 0), 1);
  DibConvolve(direct, *BuiltInKernel(u"higauss 9x9"), 1, 10);
  EXPECT_EQ(BlockBytes(viaPage), BlockBytes(direct));
  PackedDib rank = GreyImage(12, 12, v), rankDirect = GreyImage(12, 12, v);
  DibImageEnhance(rank, 1, 2, 10, 56, 30, 8, 0, 0);
  DibRankFilter(rankDirect, 5, 2, 30);
  EXPECT_EQ(BlockBytes(rank), BlockBytes(rankDirect));
  PackedDib tiles = GreyImage(12, 12, v);
  EXPECT_EQ(DibImageEnhance(tiles, 0, 1, 10, 56, 50, 4, 1, 0), 1);  // tile larger than the image
  EXPECT_EQ(Values(tiles), v);
  PackedDib log = GreyImage(12, 12, v), logDirect = GreyImage(12, 12, v);
  DibImageEnhance(log, 0, 1, 10, 56, 50, 4, 0, 2);
  DibHistogramLog(logDirect);
  EXPECT_EQ(BlockBytes(log), BlockBytes(logDirect));
  PackedDib unknown = GreyImage(12, 12, v);
  EXPECT_EQ(DibImageEnhance(unknown, 3, 1, 10, 56, 50, 0, 0, 0), 0);
  EXPECT_EQ(DibImageEnhance(unknown, 0, 1, 10, 56, 50, 4, 0, 4), 0);
  EXPECT_EQ(Values(unknown), v);
}

std::int32_t CountWhite(const PackedDib& image) {
  std::int32_t n = 0;
  for (std::uint8_t b : Values(image)) n += b == 255;
  return n;
}

TEST(FlatMorphology, ElementsShapesAndPasses) {
  std::vector<std::uint8_t> dot(9 * 9, 0);
  Set(dot, 9, 4, 4, 255);
  const KERNAL& cross = *BuiltInKernel(u"Cross 3x3");
  PackedDib once = GreyImage(9, 9, dot);
  EXPECT_EQ(DibDilate8(once, cross.offsets, cross.count, 1), 1);
  EXPECT_EQ(CountWhite(once), 5);
  EXPECT_EQ(IndexAt(once, 4, 3), 255u);
  EXPECT_EQ(IndexAt(once, 3, 3), 0u);
  PackedDib twice = GreyImage(9, 9, dot);
  DibDilate8(twice, cross.offsets, cross.count, 2);
  EXPECT_EQ(CountWhite(twice), 13);
  EXPECT_EQ(IndexAt(twice, 4, 2), 255u);
  EXPECT_EQ(IndexAt(twice, 3, 3), 255u);
  // A bright rectangle eroded by the 2 x 2 square: the right and bottom edges move in.
  std::vector<std::uint8_t> rect(10 * 8, 0);
  for (std::int32_t y = 2; y <= 5; ++y)
    for (std::int32_t x = 2; x <= 7; ++x) Set(rect, 10, x, y, 200);
  PackedDib eroded = GreyImage(10, 8, rect);
  const KERNAL& square = *BuiltInKernel(u"Square 2x2");
  DibErode8(eroded, square.offsets, square.count, 2);
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 3;
      EXPECT_EQ(IndexAt(eroded, x, y), inside ? 200u : 0u) << x << "," << y;
    }
  // A dilation at the corner reads only cells inside the picture.
  std::vector<std::uint8_t> corner(4 * 4, 0);
  Set(corner, 4, 0, 0, 99);
  PackedDib edge = GreyImage(4, 4, corner);
  const KERNAL& circle = *BuiltInKernel(u"Circle 11x11");
  EXPECT_EQ(DibDilate8(edge, circle.offsets, circle.count, 1), 1);
  EXPECT_EQ(IndexAt(edge, 3, 3), 99u);
  // Uniform images do not change under any of the four.
  for (int op = 0; op < 4; ++op) {
    PackedDib flat = Grey(6, 6, 77);
    const int r = op == 0   ? DibErode8(flat, cross.offsets, cross.count, 2)
                  : op == 1 ? DibDilate8(flat, cross.offsets, cross.count, 2)
                  : op == 2 ? DibOpen8(flat, cross, 2)
                            : DibClose8(flat, cross, 2);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Values(flat), std::vector<std::uint8_t>(36, 77));
  }
  // 24 bits: channels apart; the wrong depth is refused.
  std::vector<Rgb> px(9, Rgb{0, 0, 0});
  px[4] = Rgb{200, 0, 0};
  px[0] = Rgb{0, 0, 90};
  PackedDib colour = ColourImage(3, 3, 24, px);
  EXPECT_EQ(DibDilate24(colour, cross.offsets, cross.count, 1), 1);
  EXPECT_EQ(ColourAt(colour, 1, 0), (Rgb{200, 0, 90}));
  EXPECT_EQ(ColourAt(colour, 2, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(DibDilate8(colour, cross.offsets, cross.count, 1), 0);
  // Opening removes a dot smaller than the element; closing fills a hole.
  PackedDib opened = GreyImage(9, 9, dot);
  DibOpen8(opened, cross, 1);
  EXPECT_EQ(CountWhite(opened), 0);
  std::vector<std::uint8_t> hole(9 * 9, 255);
  Set(hole, 9, 4, 4, 0);
  PackedDib closed = GreyImage(9, 9, hole);
  DibClose8(closed, cross, 1);
  EXPECT_EQ(IndexAt(closed, 4, 4), 255u);
}

TEST(GreyMorphology, ThresholdGradientDistanceAndThinning) {
  PackedDib levels = GreyImage(4, 1, {0, 127, 128, 255});
  DibThreshold(levels, 50);
  EXPECT_EQ(Values(levels), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  PackedDib all = GreyImage(4, 1, {0, 127, 128, 255});
  DibThreshold(all, 100);
  EXPECT_EQ(Values(all), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  // Gradient: the local range over the square.
  std::vector<std::uint8_t> step(8 * 5, 0);
  for (std::int32_t y = 0; y < 5; ++y)
    for (std::int32_t x = 4; x < 8; ++x) Set(step, 8, x, y, 200);
  PackedDib gradient = GreyImage(8, 5, step);
  EXPECT_EQ(DibMorphGradient(gradient, *BuiltInKernel(u"Square 3x3")), 1);
  for (std::int32_t x = 0; x < 8; ++x) EXPECT_EQ(IndexAt(gradient, x, 2), x == 3 || x == 4 ? 200u : 0u) << x;
  PackedDib uniform = Grey(5, 5, 60);
  DibMorphGradient(uniform, *BuiltInKernel(u"Square 5x5"));
  EXPECT_EQ(Values(uniform), std::vector<std::uint8_t>(25, 0));
  // A 5-row bar across the width: 10, 20, 30, 20, 10 from its edge rows inward.
  std::vector<std::uint8_t> bar(40 * 20, 0);
  for (std::int32_t y = 6; y <= 10; ++y)
    for (std::int32_t x = 0; x < 40; ++x) Set(bar, 40, x, y, 230);
  PackedDib distance = GreyImage(40, 20, bar);
  EXPECT_EQ(DibDistanceMap(distance, 50), 1);
  const std::uint8_t expected[] = {0, 10, 20, 30, 20, 10, 0};
  for (std::int32_t y = 5; y <= 11; ++y) EXPECT_EQ(IndexAt(distance, 20, y), expected[y - 5]) << y;
  PackedDib empty = Grey(6, 6, 20);
  DibDistanceMap(empty, 50);
  EXPECT_EQ(Values(empty), std::vector<std::uint8_t>(36, 0));
  // Thinning keeps a one-pixel line and a lone pixel, and thins a thick bar to one pixel.
  std::vector<std::uint8_t> shapes(20 * 16, 0);
  for (std::int32_t x = 3; x <= 16; ++x) Set(shapes, 20, x, 3, 255);  // a line
  Set(shapes, 20, 10, 7, 255);                                         // a lone pixel
  for (std::int32_t y = 10; y <= 12; ++y)
    for (std::int32_t x = 4; x <= 15; ++x) Set(shapes, 20, x, y, 255);  // a bar 3 high
  PackedDib thin = GreyImage(20, 16, shapes);
  EXPECT_EQ(DibThinning(thin, 50), 1);
  for (std::int32_t x = 3; x <= 16; ++x) EXPECT_EQ(IndexAt(thin, x, 3), 255u) << x;
  EXPECT_EQ(IndexAt(thin, 10, 7), 255u);
  std::int32_t barPixels = 0;
  for (std::int32_t x = 6; x <= 13; ++x) {
    std::int32_t column = 0;
    for (std::int32_t y = 9; y <= 13; ++y) column += IndexAt(thin, x, y) == 255;
    EXPECT_EQ(column, 1) << x;
    barPixels += column;
  }
  EXPECT_GT(barPixels, 0);
  // Objects within two pixels of an edge are never deleted.
  std::vector<std::uint8_t> rim(8 * 8, 0);
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 2; ++x) Set(rim, 8, x, y, 255);
  PackedDib edge = GreyImage(8, 8, rim);
  DibThinning(edge, 50);
  EXPECT_EQ(Values(edge), rim);
}

TEST(MorphologyDispatch, DepthRulesAndChoices) {
  std::vector<std::uint8_t> v(10 * 10);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 53) % 256);
  PackedDib watershed = GreyImage(10, 10, v);
  EXPECT_EQ(DibMorphology(watershed, 8, 1, 10, 0, 0, 9, 50), 1);
  EXPECT_EQ(Values(watershed), v);
  std::vector<Rgb> px(100, Rgb{1, 2, 3});
  for (int filter = 6; filter <= 9; ++filter) {
    PackedDib colour = ColourImage(10, 10, 24, px);
    const auto before = BlockBytes(colour);
    EXPECT_EQ(DibMorphology(colour, 24, 1, 10, 0, 0, filter, 50), 0) << filter;
    EXPECT_EQ(BlockBytes(colour), before);
  }
  // Each choice against its kernel called directly.
  struct Row {
    int filter, one, two;
  } table[] = {{0, 3, 0}, {1, 6, 0}, {2, 4, 0}, {3, 1, 0}, {4, 0, 1}, {5, 0, 2}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}};
  for (const Row& r : table) {
    PackedDib page = GreyImage(10, 10, v), direct = GreyImage(10, 10, v);
    EXPECT_EQ(DibMorphology(page, 8, 2, 6, r.one, r.two, r.filter, 40), 1) << r.filter;
    static const char16_t* const one[] = {u"Square 2x2", u"Row 3x1",    u"Colomn 1x3",  u"Cross 3x3",
                                          u"Circle 5x5", u"Circle 7x7", u"Circle 11x11"};
    const KERNAL& e = *BuiltInKernel(one[r.one]);
    static const char16_t* const top[] = {u"tophat 3x3", u"tophat 5x5", u"tophat 7x7"};
    static const char16_t* const well[] = {u"well 3x3", u"well 5x5", u"well 7x7"};
    switch (r.filter) {
      case 0: DibErode8(direct, e.offsets, e.count, 2); break;
      case 1: DibDilate8(direct, e.offsets, e.count, 2); break;
      case 2: DibOpen8(direct, e, 2); break;
      case 3: DibClose8(direct, e, 2); break;
      case 4: DibConvolve(direct, *BuiltInKernel(top[r.two]), 2, 6); break;
      case 5: DibConvolve(direct, *BuiltInKernel(well[r.two]), 2, 6); break;
      case 6: DibMorphGradient(direct, *BuiltInKernel(u"Square 3x3")); break;
      case 7: DibDistanceMap(direct, 40); break;
      case 8: DibThinning(direct, 40); break;
    }
    EXPECT_EQ(BlockBytes(page), BlockBytes(direct)) << r.filter;
  }
  PackedDib grey = GreyImage(10, 10, v);
  EXPECT_EQ(DibMorphology(grey, 24, 1, 10, 0, 0, 0, 50), 0);  // the stated depth must be the image's
  EXPECT_EQ(DibMorphology(grey, 8, 1, 10, 7, 0, 0, 50), 0);
  EXPECT_EQ(DibMorphology(grey, 8, 1, 10, 0, 3, 4, 50), 0);
  EXPECT_EQ(DibMorphology(grey, 8, 1, 10, 0, 0, 10, 50), 0);
  EXPECT_EQ(Values(grey), v);
}

}  // namespace
