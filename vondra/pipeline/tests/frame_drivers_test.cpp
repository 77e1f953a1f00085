// The frame drivers: geometry, hook order, output layout in every output kind, the
// small stages (histograms, white-balance timing, AE marker) and the finishing kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "pipeline/frame_drivers.h"
#include "pipeline/frame_stages.h"
#include "pipeline/post_stage.h"
#include "pipeline/rotate_mirror.h"
#include "pipeline/white_balance.h"
#include "platform/clock.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace frame_drivers_test {
namespace {

using test::FakeServices;

// Fills 8-bit output buffers before a call, so a byte the pipeline leaves alone can be told from
// one it wrote. The 16-bit buffers use 0xABAB, the same byte twice.
constexpr std::uint8_t kSentinel = 0xAB;

// Shortens the test-support factory for the tests that need no further options. T has to match the
// format: the callers here pair formats 0 and 8 with uint8_t and format 2 with uint16_t.
template <class T>
PipelinePtr<T> MakePipeline(FakeServices& services, const PipelineModel& model, std::uint8_t format,
                            std::uint32_t outputKind, std::int32_t w, std::int32_t h) {
  return test::MakePipeline<T>(services, model, {format, outputKind, w, h});
}

// One call of the frame hook as RecordHook saw it. The data pointer and the second byte argument
// are dropped, since no test looks at them.
struct HookCall {
  std::uint8_t code;
  bool still;
  std::uint32_t fourcc;
  std::int32_t w, h;
};

// Matches the pipeline's hook signature, so its address can be stored in frameHook. The context
// must point to a vector of HookCall that outlives the calls; the cast is unchecked.
void RecordHook(std::uint8_t code, bool still, std::uint32_t fourcc, std::int32_t w, std::int32_t h, const void*,
                std::uint8_t, void* context) {
  static_cast<std::vector<HookCall>*>(context)->push_back({code, still, fourcc, w, h});
}

// ------------------------------------------------------------------ geometry and phase

TEST(FrameGeometry, RegionPhaseFollowsTheOddEdges) {
  // `sensor` is the phase at the sensor's own corner, `left` and `top` the corner of the region
  // and `phase` the label expected there.
  struct Case {
    std::uint8_t sensor;
    std::int32_t left, top;
    std::uint8_t phase;
  };
  // GBRG 0, RGGB 1, BGGR 2, GRBG 3: an odd column exchanges 0/2 and 1/3, an odd row 0/1
  // and 2/3, as raw delivery labels the same region.
  for (const Case c : {Case{1, 3, 0, 3}, Case{1, 0, 5, 0}, Case{1, 1, 1, 2}, Case{1, 2, 4, 1}, Case{0, 1, 0, 2},
                       Case{0, 0, 1, 1}, Case{0, 1, 1, 3}, Case{2, 1, 0, 0}, Case{3, 0, 1, 2}}) {
    // Only the parity of the corner counts, and the two exchanges combine. Phase 1 at (1, 1) goes
    // to 3 for the odd column and then to 2 for the odd row, while (2, 4) leaves it at 1.
    EXPECT_EQ(BayerOrderAt(c.sensor, c.left, c.top), c.phase)
        << "sensor " << int(c.sensor) << " at " << c.left << "," << c.top;
  }
}

// The output size is read from the first hook call, which reports the size after region, bin and
// evening. The division truncates and the result is then rounded down to even: 1001 / 3 is 333 and
// becomes 332, 750 / 2 is 375 and becomes 374.
TEST(FrameGeometry, BinDividesAndMakesEven) {
  struct Case {
    std::int32_t width, height;
    std::uint8_t bin;
    std::int32_t w, h;
  };
  FakeServices services;
  // The last case pins that bin 0 behaves as bin 1 and does not divide by zero.
  for (const Case c : {Case{1001, 1001, 3, 332, 332}, Case{1000, 750, 2, 500, 374}, Case{10, 6, 1, 10, 6},
                       Case{10, 6, 0, 10, 6}}) {
    auto p = MakePipeline<std::uint8_t>(services, test::MonoModel(), 0, kOutputGrey8, c.width, c.height);
    ASSERT_TRUE(p);
    std::vector<HookCall> calls;
    p->frameHook = RecordHook;
    p->frameHookContext = &calls;
    std::vector<std::uint8_t> raw(std::size_t(c.width) * c.height, 9);
    // No output, region or frame info is passed. The hook has to run all the same, because the
    // size check depends on it.
    PL_ProcessMono(*p, raw.data(), nullptr, nullptr, c.bin, false, nullptr);
    // Must be fatal, since the next lines index the first element.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].w, c.w) << c.width << " / " << int(c.bin);
    EXPECT_EQ(calls[0].h, c.h) << c.height << " / " << int(c.bin);
  }
  // A region of interest gives its own size, then the bin factor.
  auto p = MakePipeline<std::uint8_t>(services, test::MonoModel(), 0, kOutputGrey8, 64, 64);
  std::vector<HookCall> calls;
  p->frameHook = RecordHook;
  p->frameHookContext = &calls;
  std::vector<std::uint8_t> raw(64 * 64);
  // Rect32 holds left, top, right and bottom with the last two exclusive, so this region is 30 x
  // 22.
  const Rect32 roi{3, 5, 3 + 30, 5 + 22};
  PL_ProcessMono(*p, raw.data(), nullptr, &roi, 2, false, nullptr);
  ASSERT_FALSE(calls.empty());
  // Bin 2 makes 15 x 11 of the 30 x 22 region, and rounding down to even gives 14 x 10. The odd
  // corner (3, 5) does not change the size.
  EXPECT_EQ(calls[0].w, 14);
  EXPECT_EQ(calls[0].h, 10);
}

// ------------------------------------------------------------------ hooks

TEST(FrameHooks, GreyAndBayerFramesCallFThenBThenD) {
  // Declared before the pipelines so that it is destroyed after them; the same order holds
  // wherever a test makes both.
  FakeServices services;
  const PipelineFrameInfo info{};
  {
    auto p = MakePipeline<std::uint8_t>(services, test::MonoModel(), 0, kOutputGrey8, 6, 4);
    std::vector<HookCall> calls;
    p->frameHook = RecordHook;
    p->frameHookContext = &calls;
    std::vector<std::uint8_t> raw(24, 1), out(OutputRowPitch<std::uint8_t>(6, 1) * 4);
    // `still` is true here and false in the Bayer block, so the two together show that the flag
    // reaches the hook from the caller and is not a constant.
    PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, true, &info);
    ASSERT_EQ(calls.size(), 3u);
    // The codes are the ASCII letters of the test's name: 0x46 is F, 0x42 is B and 0x44 is D.
    EXPECT_EQ(calls[0].code, 0x46);
    EXPECT_EQ(calls[1].code, 0x42);
    EXPECT_EQ(calls[2].code, 0x44);
    for (const HookCall& c : calls) {
      EXPECT_TRUE(c.still);
      // The grey frame reports the same fourcc and size at all three stages.
      EXPECT_EQ(c.fourcc, 0x59595959u);
      EXPECT_EQ(c.w, 6);
      EXPECT_EQ(c.h, 4);
    }
  }
  {
    auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48, 6, 4);
    std::vector<HookCall> calls;
    p->frameHook = RecordHook;
    p->frameHookContext = &calls;
    std::vector<std::uint16_t> raw(24, 1), out(OutputRowPitch<std::uint16_t>(6, 3) * 4);
    // The 16-bit overloads take one pointer argument more than the 8-bit ones; the calls in this
    // file leave it null.
    PL_ProcessBayer(*p, raw.data(), out.data(), nullptr, nullptr, 1, false, &info);
    // A colour frame fixes the first two codes but not how many calls follow. Fatal, because the
    // next lines read elements 0 and 1.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, 0x46);
    EXPECT_EQ(calls[1].code, 0x42);
    for (std::size_t i = 2; i < calls.size(); ++i) EXPECT_EQ(calls[i].code, 0x44) << "only 'D' follows";
    EXPECT_FALSE(calls[0].still);
  }
  {
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 8, kOutputRgb24, 6, 4);
    std::vector<HookCall> calls;
    p->frameHook = RecordHook;
    p->frameHookContext = &calls;
    std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(6, 3) * 4, 7);
    // The same buffer is passed for both image arguments, so the frame is processed in place. The
    // recorder is installed as in the other blocks, which is what makes an empty list meaningful.
    PL_ProcessRgb(*p, image.data(), nullptr, 1, image.data(), &info);
    EXPECT_TRUE(calls.empty()) << "RGB frames have no frame hook";
  }
}

// ------------------------------------------------------------------ output layout

struct LayoutCase {
  // Selects the uint16_t pipeline with format 2, whose samples have 12 bits, instead of the
  // uint8_t pipeline with format 0.
  bool deep;
  std::uint32_t kind;
};

class GreyLayout : public ::testing::TestWithParam<LayoutCase> {};

// A grey frame in every output kind, both byte orders and both row orders: rows land
// bottom-up unless upsideDown is set, colour samples repeat the grey value, the fourth
// sample is 0 and the padding keeps what it held.
TEST_P(GreyLayout, GreyFrameLandsInTheOutputLayout) {
  const LayoutCase c = GetParam();
  const std::int32_t w = 5, h = 3;
  const std::uint32_t channels = ChannelsOfOutputKind(c.kind);
  // Decides which of the two output buffers is passed and checked, and whether the expected value
  // stays on the 12-bit scale.
  const bool wideSamples = c.kind == kOutputRgb48 || c.kind == kOutputGrey16 || c.kind == kOutputRgb64;
  // The expected values do not depend on `bgr`: a grey pixel has equal colour samples, so
  // exchanging the first and third must not show.
  for (int bgr = 0; bgr < 2; ++bgr) {
    for (int upside = 0; upside < 2; ++upside) {
      FakeServices services;
      // The parameters are filled in by hand because `bgr` and `upsideDown` have to be set before
      // PL_New, and the local MakePipeline has no argument for them.
      test::ParamsFixture f(test::MonoModel(), &services, nullptr);
      f.params.pixelFormat = c.deep ? 2 : 0;
      f.params.outputKind = c.kind;
      f.params.width = w;
      f.params.height = h;
      f.params.bgr = static_cast<std::uint8_t>(bgr);
      f.params.upsideDown = static_cast<std::uint8_t>(upside);
      // Gives each pixel of the 5 x 3 frame its own value from 1 to 25, for example 13 at row 1,
      // column 2. None is 0 or the sentinel, so a misplaced pixel cannot pass for a fourth sample
      // or for padding.
      auto value = [](int row, int col) { return 10 * row + col + 1; };
      const std::size_t pitch8 = OutputRowPitch<std::uint8_t>(w, channels);
      const std::size_t pitch16 = OutputRowPitch<std::uint16_t>(w, channels);
      std::vector<std::uint8_t> out8(pitch8 * h, kSentinel);
      std::vector<std::uint16_t> out16(pitch16 * h, 0xABAB);
      if (c.deep) {
        PipelinePtr<std::uint16_t> p(PL_New<std::uint16_t>(f.params));
        ASSERT_TRUE(p);
        std::vector<std::uint16_t> raw(std::size_t(w) * h);
        // Shifting by 4 puts the value on the 12-bit scale: 13 becomes 208. A 16-bit output keeps
        // 208, and an 8-bit output drops the four low bits and shows 13 again.
        for (int i = 0; i < h; ++i)
          for (int j = 0; j < w; ++j) raw[std::size_t(i) * w + j] = static_cast<std::uint16_t>(value(i, j) << 4);
        // The cast gives both branches of the conditional a common type, void*, to which the
        // uint8_t pointer then converts.
        PL_ProcessMono(*p, raw.data(), wideSamples ? static_cast<void*>(out16.data()) : out8.data(), nullptr,
                       nullptr, 1, false, nullptr);
      } else {
        PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
        ASSERT_TRUE(p);
        std::vector<std::uint8_t> raw(std::size_t(w) * h);
        for (int i = 0; i < h; ++i)
          for (int j = 0; j < w; ++j) raw[std::size_t(i) * w + j] = static_cast<std::uint8_t>(value(i, j));
        // Always the 8-bit buffer: the shallow cases of the suite use 8-bit output kinds. A
        // shallow case with a 16-bit kind would need the choice made in the deep branch.
        PL_ProcessMono(*p, raw.data(), out8.data(), nullptr, 1, false, nullptr);
      }
      for (int i = 0; i < h; ++i) {
        // Without upsideDown the first source row is stored last: source row 0 lands in row 2 of
        // 3.
        const int row = upside ? i : h - 1 - i;
        for (int j = 0; j < w; ++j) {
          for (std::uint32_t k = 0; k < channels; ++k) {
            // The fourth sample of a grey frame is written as 0, unlike the mosaic frames below,
            // where it is not written.
            const int expect = k == 3 ? 0 : (wideSamples ? value(i, j) << 4 : value(i, j));
            const int got = wideSamples ? out16[pitch16 * row + j * channels + k] : out8[pitch8 * row + j * channels + k];
            EXPECT_EQ(got, expect) << "kind " << c.kind << " bgr " << bgr << " upside " << upside << " source row "
                                   << i << " col " << j << " sample " << k;
          }
        }
        // The padding runs from the last sample of the row to the pitch, counted in samples of the
        // output type. A writer that clears or copies whole pitches would fail here.
        for (std::size_t pad = std::size_t(w) * channels; pad < (wideSamples ? pitch16 : pitch8); ++pad) {
          if (wideSamples) {
            EXPECT_EQ(out16[pitch16 * row + pad], 0xABAB) << "padding of kind " << c.kind;
          } else {
            EXPECT_EQ(out8[pitch8 * row + pad], kSentinel) << "padding of kind " << c.kind;
          }
        }
      }
    }
  }
}

// Shallow frames are paired with the 8-bit kinds and deep frames with both widths, so the
// reduction from 12 to 8 bits is covered as well as the direct layouts.
INSTANTIATE_TEST_SUITE_P(EveryOutputKind, GreyLayout,
                         ::testing::Values(LayoutCase{false, kOutputRgb24}, LayoutCase{false, kOutputRgb32},
                                           LayoutCase{false, kOutputGrey8}, LayoutCase{true, kOutputRgb24},
                                           LayoutCase{true, kOutputRgb48}, LayoutCase{true, kOutputRgb32},
                                           LayoutCase{true, kOutputGrey8}, LayoutCase{true, kOutputGrey16},
                                           LayoutCase{true, kOutputRgb64}));

class UniformMosaic : public ::testing::TestWithParam<LayoutCase> {};

// A mosaic of one value demosaics to that value in every colour sample; the fourth
// sample and the padding keep what they held.
TEST_P(UniformMosaic, GivesAUniformImage) {
  const LayoutCase c = GetParam();
  const std::int32_t w = 7 * 2, h = 6;  // 14 x 3 samples: padded rows for RGB24
  const std::uint32_t channels = ChannelsOfOutputKind(c.kind);
  // kOutputGrey16 is absent, as the suite below has colour kinds only. Adding it there means
  // adding it here, or the wrong buffer is passed.
  const bool wideSamples = c.kind == kOutputRgb48 || c.kind == kOutputRgb64;
  FakeServices services;
  const std::size_t pitch8 = OutputRowPitch<std::uint8_t>(w, channels);
  const std::size_t pitch16 = OutputRowPitch<std::uint16_t>(w, channels);
  std::vector<std::uint8_t> out8(pitch8 * h, kSentinel);
  std::vector<std::uint16_t> out16(pitch16 * h, 0xABAB);
  if (c.deep) {
    auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, c.kind, w, h);
    ASSERT_TRUE(p);
    // 100 << 4 is 1600 on the 12-bit scale: a 16-bit output holds 1600, and an 8-bit output holds
    // 100.
    std::vector<std::uint16_t> raw(std::size_t(w) * h, 100 << 4);
    PL_ProcessBayer(*p, raw.data(), wideSamples ? static_cast<void*>(out16.data()) : out8.data(), nullptr, nullptr,
                    1, false, nullptr);
  } else {
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, c.kind, w, h);
    ASSERT_TRUE(p);
    std::vector<std::uint8_t> raw(std::size_t(w) * h, 100);
    PL_ProcessBayer(*p, raw.data(), out8.data(), nullptr, 1, false, nullptr);
  }
  // No mapping between source and stored rows is needed, because all pixels are equal. Edge pixels
  // are checked like the others, so interpolation at the border must not mix in values from
  // outside the frame.
  for (int row = 0; row < h; ++row) {
    for (int j = 0; j < w; ++j) {
      for (std::uint32_t k = 0; k < channels; ++k) {
        // The fourth sample is left as it was: the caller's in a 16-bit output, the
        // (zeroed) work buffer's when a deep frame is converted to 8 bits.
        const int fourth = wideSamples ? 0xABAB : c.deep ? 0 : kSentinel;
        const int expect = k == 3 ? fourth : (wideSamples ? 100 << 4 : 100);
        const int got = wideSamples ? out16[pitch16 * row + j * channels + k] : out8[pitch8 * row + j * channels + k];
        // Fatal, so a wrong kernel stops at its first bad sample and does not report each one.
        ASSERT_EQ(got, expect) << "kind " << c.kind << " row " << row << " col " << j << " sample " << k;
      }
    }
    const std::size_t end = wideSamples ? pitch16 : pitch8;
    for (std::size_t pad = std::size_t(w) * channels; pad < end; ++pad) {
      if (wideSamples) {
        EXPECT_EQ(out16[pitch16 * row + pad], 0xABAB);
      } else {
        EXPECT_EQ(out8[pitch8 * row + pad], kSentinel);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ColourKinds, UniformMosaic,
                         ::testing::Values(LayoutCase{false, kOutputRgb24}, LayoutCase{false, kOutputRgb32},
                                           LayoutCase{true, kOutputRgb24}, LayoutCase{true, kOutputRgb32},
                                           LayoutCase{true, kOutputRgb48}, LayoutCase{true, kOutputRgb64}));

// ------------------------------------------------------------------ finishing kernels

std::vector<std::uint8_t> Numbered(std::uint32_t w, std::uint32_t rows, std::uint32_t channels) {
  // The padding starts as the sentinel and the samples as i * 40 + j * 4 + k, so row 1, column 2,
  // sample 1 is 49. Values are distinct as long as the width is at most 10 and the channels at
  // most 4. With up to 3 rows of 5 pixels they reach 99, below the sentinel.
  std::vector<std::uint8_t> image(ImageRowPitch<std::uint8_t>(w, channels) * rows, kSentinel);
  const std::size_t pitch = ImageRowPitch<std::uint8_t>(w, channels);
  for (std::uint32_t i = 0; i < rows; ++i)
    for (std::uint32_t j = 0; j < w; ++j)
      for (std::uint32_t k = 0; k < channels; ++k) image[pitch * i + j * channels + k] = std::uint8_t(i * 40 + j * 4 + k);
  return image;
}

// `w` is the width of the image as it lies in the buffer, since it fixes the pitch. After a
// quarter turn that is the former row count.
std::uint8_t PixelAt(const std::vector<std::uint8_t>& image, std::uint32_t w, std::uint32_t channels, std::uint32_t i,
                     std::uint32_t j, std::uint32_t k) {
  return image[ImageRowPitch<std::uint8_t>(w, channels) * i + j * channels + k];
}

// A copy of `image` (w x rows) in a buffer that also holds it turned by 90 degrees, as the
// library's own output blocks do.
std::vector<std::uint8_t> Turnable(const std::vector<std::uint8_t>& image, std::uint32_t w, std::uint32_t rows,
                                   std::uint32_t channels) {
  auto out = image;
  // Padding makes the two layouts differ in size: 5 x 2 RGB takes 16 * 2 = 32 bytes, and turned it
  // takes 8 * 5 = 40. Without the extra room an in-place turn would write past the end. The added
  // bytes are zero.
  out.resize(std::max(ImageRowPitch<std::uint8_t>(w, channels) * rows, ImageRowPitch<std::uint8_t>(rows, channels) * w));
  return out;
}

TEST(RotateMirror, QuarterTurnsMapEveryPixel) {
  const std::uint32_t w = 5, rows = 2, ch = 3;
  // The pitches the rest of the test relies on: 15 bytes of samples are padded to 16, and 6 to 8.
  ASSERT_EQ(ImageRowPitch<std::uint8_t>(5, 3), 16u);
  ASSERT_EQ(ImageRowPitch<std::uint8_t>(2, 3), 8u);
  const auto source = Numbered(w, rows, ch);
  for (int turn : {90, 270}) {
    auto image = Turnable(source, w, rows, ch);
    // The caller provides the scratch, sized by the library's own helper for the dimensions before
    // the turn.
    std::vector<std::uint8_t> scratch(RotateScratchBytes<std::uint8_t>(w, rows, ch));
    if (turn == 90) {
      Rotate90(image.data(), scratch.data(), w, rows, ch);
    } else {
      Rotate270(image.data(), scratch.data(), w, rows, ch);
    }
    // The result is 2 pixels wide (pitch 8) and 5 rows tall.
    for (std::uint32_t i = 0; i < rows; ++i) {
      for (std::uint32_t j = 0; j < w; ++j) {
        // In stored row order 90 is a counter-clockwise turn: source (0, 4), the end of the first
        // row, moves to (0, 0). For 270 source (0, 0) moves to (0, 1), the end of the first result
        // row.
        const std::uint32_t oi = turn == 90 ? w - 1 - j : j;
        const std::uint32_t oj = turn == 90 ? i : rows - 1 - i;
        for (std::uint32_t k = 0; k < ch; ++k) {
          // The result is read with `rows` as its width, because the turn has exchanged the
          // dimensions and with them the pitch.
          EXPECT_EQ(PixelAt(image, rows, ch, oi, oj, k), PixelAt(source, w, ch, i, j, k)) << turn;
        }
      }
    }
  }
  // Width 1: a 1 x 4 grey column turns into a 4 x 1 row.
  std::vector<std::uint8_t> column = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  std::vector<std::uint8_t> scratch(column.size());
  // The column has three padding bytes after each pixel and the result has none between its
  // pixels, so the turn must read with one pitch and write with another.
  Rotate90(column.data(), scratch.data(), 1, 4, 1);
  // The result is one row of four bytes; what remains in the buffer behind it is not checked.
  EXPECT_EQ((std::vector<std::uint8_t>(column.begin(), column.begin() + 4)), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(RotateMirror, HalfTurnReversesTheMiddleRowAndEqualsBothMirrors) {
  for (std::uint32_t ch : {1u, 3u, 4u}) {
    // With an odd row count the middle row is its own partner in a half turn, so it has to be
    // reversed within itself and not swapped with another row.
    const std::uint32_t w = 5, rows = 3;
    const auto source = Numbered(w, rows, ch);
    auto half = source;
    Rotate180(half.data(), w, rows, ch);
    for (std::uint32_t i = 0; i < rows; ++i)
      for (std::uint32_t j = 0; j < w; ++j)
        for (std::uint32_t k = 0; k < ch; ++k)
          EXPECT_EQ(PixelAt(half, w, ch, i, j, k), PixelAt(source, w, ch, rows - 1 - i, w - 1 - j, k));
    // Whole buffers are compared from here on, so the padding must come out the same too,
    // whichever value the last argument has.
    auto both = source;
    MirrorIpp<std::uint8_t>(3, w, rows, both.data(), ch, false);
    EXPECT_EQ(both, half) << "direction 3 is a half turn, channels " << ch;
    auto ipp = source;
    MirrorIpp<std::uint8_t>(3, w, rows, ipp.data(), ch, true);
    EXPECT_EQ(ipp, half);
  }
  // Width 1: the horizontal mirror changes nothing.
  auto narrow = Numbered(1, 3, 3);
  const auto before = narrow;
  // Direction 1 is the horizontal mirror. With one pixel per row there is nothing to exchange, and
  // the padding byte must not be drawn into the row.
  MirrorIpp<std::uint8_t>(1, 1, 3, narrow.data(), 3, false);
  EXPECT_EQ(narrow, before);
  // 16-bit samples follow the same rule.
  std::vector<std::uint16_t> deep = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};  // 3 x 3 grey, pitch 4
  // The padding sample stays at the end of its row: a reversal over the full pitch would put the 0
  // in front.
  Rotate180<std::uint16_t>(deep.data(), 3, 3, 1);
  EXPECT_EQ(deep, (std::vector<std::uint16_t>{9, 8, 7, 0, 6, 5, 4, 0, 3, 2, 1, 0}));
}

TEST(PostStage, MirrorComesFirstAndOneRotationOnly) {
  FakeServices services;
  PipelineModel model = test::ColourModel();
  model.maxWidth = 2;  // smaller than the frame: the scratch must still fit it
  model.maxHeight = 2;
  auto p = MakePipeline<std::uint8_t>(services, model, 0, kOutputRgb24, 5, 2);
  ASSERT_TRUE(p);
  // The temporary lives until the end of the statement, so each such line makes its own access to
  // the settings.
  LockedSettings{*p}->mirrorDirection = 1;
  // Both turns are requested; the expected image below contains the 90-degree one alone.
  LockedSettings{*p}->flags |= settings_flags::kRotate90 | settings_flags::kRotate270;
  p->frame = TakeFrameTables(*p);  // the stages read the frame's copy of the settings
  const auto source = Numbered(5, 2, 3);
  auto image = Turnable(source, 5, 2, 3);
  PL_PostStage(*p, image.data(), nullptr, 5, 2, false);

  // The order matters, because a mirror and a quarter turn do not commute. Pixel (0, 0) is
  // mirrored to (0, 4) and turned to (0, 0); turned first it would go to (4, 0) and then be
  // mirrored to (4, 1).
  auto expect = Turnable(source, 5, 2, 3);
  MirrorIpp<std::uint8_t>(1, 5, 2, expect.data(), 3, false);
  std::vector<std::uint8_t> scratch(expect.size());
  Rotate90(expect.data(), scratch.data(), 5, 2, 3);
  // Compares padding and spare room as well, which works because both buffers come from Turnable
  // and pass through the same steps.
  EXPECT_EQ(image, expect);

  // Negative after the turn's mirror, on every colour sample.
  LockedSettings{*p}->mirrorDirection = 0;
  {
    // One named object covers the whole change of `flags`, and the block ends its life before
    // TakeFrameTables is called.
    LockedSettings locked(*p);
    locked->flags = (locked->flags & ~settings_flags::kRotateMask) | settings_flags::kNegative;
  }
  p->frame = TakeFrameTables(*p);
  // Brings the buffer back to the untouched 32-byte source. No turn follows, so the extra room is
  // not needed.
  image = source;
  PL_PostStage(*p, image.data(), nullptr, 5, 2, false);
  for (std::uint32_t i = 0; i < 2; ++i)
    for (std::uint32_t j = 0; j < 5; ++j)
      for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(PixelAt(image, 5, 3, i, j, k), 255 - PixelAt(source, 5, 3, i, j, k));
}

// ------------------------------------------------------------------ histograms

struct OutputHistogramSpy {
  // Holds what the output-histogram callback received. In these tests the code is the bit depth
  // for colour, 12 or 8, and the bit depth with 0x8000 added for grey, 0x8008 or 0x800C.
  std::uint32_t code = 0;
  std::vector<std::uint32_t> counts;
  std::size_t size = 0;
  int calls = 0;
};

TEST(Histograms, OutputHistogramCodesAndBins) {
  FakeServices services;
  {
    // 12-bit colour: three histograms of 4,096 counters, code 12.
    auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb48, 2, 2);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->bitDepth, 12);
    const std::size_t pitch = OutputRowPitch<std::uint16_t>(2, 3);
    std::vector<std::uint16_t> image(pitch * 2);
    // The second pixel holds the highest 12-bit value and the third starts with a sample above it,
    // so both must meet in bin 4095 of the first histogram.
    const std::uint16_t px[4][3] = {{1, 2, 3}, {4095, 4095, 4095}, {0xFFFF, 7, 8}, {10, 11, 12}};
    for (int n = 0; n < 4; ++n)
      for (int k = 0; k < 3; ++k) image[pitch * (n / 2) + (n % 2) * 3 + k] = px[n][k];
    OutputHistogramSpy spy;
    OutputHistogram(*p, image.data(), 2, 2, false,
                    [](const std::uint32_t* counts, std::uint32_t code, void* ctx) {
                      auto* s = static_cast<OutputHistogramSpy*>(ctx);
                      s->code = code;
                      // The callback is given no length, so it has to know it from the format:
                      // three blocks of 4,096 counters one after the other. Asking for more than
                      // the format has would read past them.
                      s->counts.assign(counts, counts + 3 * 4096);
                      ++s->calls;
                    },
                    &spy);
    ASSERT_EQ(spy.calls, 1);
    EXPECT_EQ(spy.code, 12u);
    // The first histogram sums to 4, one count per pixel; the out-of-range sample is counted and
    // not dropped.
    EXPECT_EQ(std::accumulate(spy.counts.begin(), spy.counts.begin() + 4096, 0u), 4u);
    EXPECT_EQ(spy.counts[1], 1u);
    EXPECT_EQ(spy.counts[4095], 2u) << "a sample above the bit depth counts in the top bin";
    // The block is chosen by the sample's position in the pixel: 7 is the second sample of the
    // third pixel, and 12 is the third sample of the fourth.
    EXPECT_EQ(spy.counts[4096 + 7], 1u);
    EXPECT_EQ(spy.counts[2 * 4096 + 12], 1u);
  }
  {
    // With bgr the first sample is blue.
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24, 1, 1);
    PL_SetByteOrder(p.get(), true);
    std::vector<std::uint8_t> image = {5, 6, 7, 0};
    OutputHistogramSpy spy;
    OutputHistogram(*p, image.data(), 1, 1, false,
                    [](const std::uint32_t* counts, std::uint32_t code, void* ctx) {
                      auto* s = static_cast<OutputHistogramSpy*>(ctx);
                      s->code = code;
                      s->counts.assign(counts, counts + 3 * 256);
                    },
                    &spy);
    EXPECT_EQ(spy.code, 8u);
    // The histograms stay in the order red, green, blue whatever the byte order, so the pixel's
    // third sample, 7, is counted in the first block.
    EXPECT_EQ(spy.counts[7], 1u) << "red";
    EXPECT_EQ(spy.counts[256 + 6], 1u);
    EXPECT_EQ(spy.counts[512 + 5], 1u) << "blue";
  }
  {
    // 8-bit grey through the driver: 256 counters, code 0x8008.
    auto p = MakePipeline<std::uint8_t>(services, test::MonoModel(), 0, kOutputGrey8, 4, 2);
    OutputHistogramSpy spy;
    // Unlike histogramCallback, this one runs without a histogramRequest being set.
    p->outputHistogramCallback = [](const std::uint32_t* counts, std::uint32_t code, void* ctx) {
      auto* s = static_cast<OutputHistogramSpy*>(ctx);
      s->code = code;
      s->counts.assign(counts, counts + 256);
      ++s->calls;
    };
    p->outputHistogramContext = &spy;
    std::vector<std::uint8_t> raw = {0, 0, 9, 9, 9, 255, 255, 1}, out(8);
    PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
    ASSERT_EQ(spy.calls, 1);
    EXPECT_EQ(spy.code, 0x8008u);
    EXPECT_EQ(spy.counts[0], 2u);
    EXPECT_EQ(spy.counts[9], 3u);
    EXPECT_EQ(spy.counts[255], 2u);
    EXPECT_EQ(spy.counts[1], 1u);
  }
}

// `calls` is never reset, so one spy can follow several frames and even two pipelines.
struct FrameHistogramSpy {
  int calls = 0;
  std::vector<float> luminance, red;
};

// Copies 256 bins each of luminance and red; the other two channels are ignored. The context must
// point to a FrameHistogramSpy.
void RecordFrameHistogram(const float* y, const float* r, const float*, const float*, void* ctx) {
  auto* s = static_cast<FrameHistogramSpy*>(ctx);
  ++s->calls;
  s->luminance.assign(y, y + 256);
  s->red.assign(r, r + 256);
}

TEST(Histograms, HardwareBlockOnlyAtBinOneAndOnlyWhenValid) {
  FakeServices services;
  PipelineModel model = test::MonoModel();
  model.flags |= model_flags::kHardwareLevelRange;
  const std::int32_t w = 4, h = 2;
  auto p = MakePipeline<std::uint8_t>(services, model, 0, kOutputGrey8, w, h);
  ASSERT_TRUE(p);
  FrameHistogramSpy spy;
  p->histogramCallback = RecordFrameHistogram;
  p->histogramContext = &spy;
  // The driver looks for the hardware block behind the image: w * h pixels, then the gap, then the
  // block.
  std::vector<std::uint8_t> frame(w * h + kHardwareBlockGap + kHardwareBlockSize, 0);
  // All pixels are 3, so a software histogram would put 8 in bin 3. The empty bin 3 further down
  // thus proves that the block was the source.
  std::fill(frame.begin(), frame.begin() + w * h, 3);
  std::uint8_t* block = frame.data() + w * h + kHardwareBlockGap;
  // 2^32 does not fit 32 bits, so reading half of a counter would give 0, and it converts to float
  // exactly.
  const std::uint64_t count = 0x100000000ull;
  // Counters are 8 bytes wide, so bin 17 starts at byte 136. memcpy is used because the block's
  // address need not be aligned for a 64-bit store.
  std::memcpy(block + 8 * 17, &count, 8);
  block[kHardwareHistogramValid] = 1;
  std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(w, 1) * h);

  p->histogramRequest = 1;
  PL_ProcessMono(*p, frame.data(), out.data(), nullptr, 1, false, nullptr);
  ASSERT_EQ(spy.calls, 1);
  EXPECT_EQ(spy.luminance[17], 4294967296.0f);
  EXPECT_EQ(spy.red[17], 4294967296.0f);
  EXPECT_EQ(spy.luminance[3], 0.0f);
  // The request is cleared by the frame that serves it, which is why it is set again before each
  // later frame.
  EXPECT_EQ(p->histogramRequest.load(), 0);

  // Clear valid bit: the previous histogram stays published, the callback still runs.
  block[kHardwareHistogramValid] = 0;
  p->histogramRequest = 1;
  PL_ProcessMono(*p, frame.data(), out.data(), nullptr, 1, false, nullptr);
  ASSERT_EQ(spy.calls, 2);
  EXPECT_EQ(spy.luminance[17], 4294967296.0f);

  // Bin 2: the software histogram of the output (a 2 x 0 image is empty; use 4 x 2 -> 2 x 0).
  auto big = MakePipeline<std::uint8_t>(services, model, 0, kOutputGrey8, 8, 4);
  big->histogramCallback = RecordFrameHistogram;
  big->histogramContext = &spy;
  big->histogramRequest = 1;
  // The buffer has the binned size, 4 x 2 for the 8 x 4 pipeline, and the block follows those 8
  // pixels. The block is marked valid here, so the bin factor alone makes the driver ignore it.
  std::vector<std::uint8_t> binned(4 * 2 + kHardwareBlockGap + kHardwareBlockSize, 0);
  std::fill(binned.begin(), binned.begin() + 8, 3);
  std::memcpy(binned.data() + 8 + kHardwareBlockGap + 8 * 17, &count, 8);
  binned[8 + kHardwareBlockGap + kHardwareHistogramValid] = 1;
  std::vector<std::uint8_t> out2(OutputRowPitch<std::uint8_t>(4, 1) * 2);
  PL_ProcessMono(*big, binned.data(), out2.data(), nullptr, 2, false, nullptr);
  ASSERT_EQ(spy.calls, 3);
  // All 8 output pixels are 3 and land in bin 3, while the block's count for bin 17 is absent.
  EXPECT_EQ(spy.luminance[3], 8.0f);
  EXPECT_EQ(spy.luminance[17], 0.0f);
}

TEST(Histograms, BayerFrameWithoutOutputConsumesTheRequestSilently) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24, 4, 2);
  FrameHistogramSpy spy;
  p->histogramCallback = RecordFrameHistogram;
  p->histogramContext = &spy;
  p->histogramRequest = 1;
  std::vector<std::uint8_t> raw(8, 5);
  PL_ProcessBayer(*p, raw.data(), nullptr, nullptr, 1, false, nullptr);
  // With no output and no work buffer to fill there is no image to count. The request must still
  // be cleared, or it would stay pending for a later frame.
  EXPECT_EQ(spy.calls, 0);
  EXPECT_EQ(p->histogramRequest.load(), 0);
  EXPECT_EQ(p->histogramNow, 0);
}

TEST(Histograms, DeepFrameWithoutOutputsStillRunsInTheWorkBuffer) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::ColourModel(), 2, kOutputRgb24, 4, 2);
  // The precondition of this test: a deep frame with an 8-bit output kind goes through a work
  // buffer, and that is what the histogram is taken from when the caller gives no output.
  ASSERT_FALSE(p->workBuffer.empty());
  FrameHistogramSpy spy;
  p->histogramCallback = RecordFrameHistogram;
  p->histogramContext = &spy;
  p->histogramRequest = 1;
  std::vector<std::uint16_t> raw(8, 80 << 4);
  PL_ProcessBayer(*p, raw.data(), nullptr, nullptr, nullptr, 1, false, nullptr);
  ASSERT_EQ(spy.calls, 1);
  // One count for each of the 4 x 2 pixels.
  EXPECT_EQ(std::accumulate(spy.luminance.begin(), spy.luminance.end(), 0.0f), 8.0f);
}

// Samples above the bit depth reach no table or histogram beyond its end: the frame is
// clamped to the bit depth on entry.
TEST(Histograms, SamplesAboveTheBitDepthAreClamped) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::MonoModel(), 2, kOutputGrey16, 4, 1);
  ASSERT_TRUE(p);
  std::vector<std::uint16_t> lut(4096);
  // An inverting table shows whether clamping comes before the lookup: 0xFFFF and 4096 both become
  // 4095 and then 0, and 0 becomes 4095.
  for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<std::uint16_t>(4095 - i);
  // The pipeline is handed a bare pointer, so the table must live until the frame is done.
  p->hostLut = lut.data();  // exactly 2^bitDepth entries
  FrameHistogramSpy spy;
  p->histogramCallback = RecordFrameHistogram;
  p->histogramContext = &spy;
  p->histogramRequest = 1;
  OutputHistogramSpy out;
  p->outputHistogramCallback = [](const std::uint32_t* counts, std::uint32_t code, void* ctx) {
    auto* s = static_cast<OutputHistogramSpy*>(ctx);
    s->code = code;
    s->counts.assign(counts, counts + 4096);
  };
  p->outputHistogramContext = &out;
  std::vector<std::uint16_t> raw = {0xFFFF, 4096, 4095, 0}, image(4, 0xABAB);
  PL_ProcessMono(*p, raw.data(), image.data(), nullptr, nullptr, 1, false, nullptr);
  // Clamping and lookup are done in the caller's input buffer, so the raw frame is changed by the
  // call.
  EXPECT_EQ(raw, (std::vector<std::uint16_t>{0, 0, 0, 4095}));
  EXPECT_EQ(image, raw);
  EXPECT_EQ(out.code, 0x800Cu);
  EXPECT_EQ(out.counts[0], 3u);
  EXPECT_EQ(spy.luminance[0], 3.0f);
  // The frame histogram has 256 bins, so a 12-bit sample is reduced by 4 bits: 4095 goes to bin
  // 255.
  EXPECT_EQ(spy.luminance[255], 1.0f);
}

// ------------------------------------------------------------------ bands

// The same frame with 0, 1 and 3 band threads gives the same bytes and histograms.
TEST(Bands, EqualTheSingleThreadOutput) {
  const std::int32_t w = 22, h = 15;  // 15 rows: bands of 7 + 8 and 3 x 3 + 6
  std::vector<std::uint8_t> raw(std::size_t(w) * h);
  // The pattern changes along the row and from row to row, so a band that starts at the wrong row
  // gives different bytes.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>((i * 37 + i / w * 11) & 0xFF);
  std::vector<std::vector<std::uint8_t>> outputs;
  std::vector<std::vector<float>> histograms;
  for (std::uint32_t processors : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    FakeServices services;
    // Set before the pipeline is made and started, as the number of bands is derived from it: one
    // fewer than the processors, hence none with a single one.
    services.processors = processors;
    auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb32, w, h);
    ASSERT_TRUE(p);
    PL_Start(p.get());
    EXPECT_EQ(p->bands.count, processors - 1);
    LockedSettings{*p}->saturation = 200;
    LockedSettings{*p}->hue = 20;
    p->histogramRequest = 1;
    FrameHistogramSpy spy;
    p->histogramCallback = RecordFrameHistogram;
    p->histogramContext = &spy;
    // Each run gets its own copy, because a driver may change its input and the next run must
    // start from the same frame.
    auto input = raw;
    std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(w, 4) * h, kSentinel);
    PL_ProcessBayer(*p, input.data(), out.data(), nullptr, 1, false, nullptr);
    ASSERT_EQ(spy.calls, 1);
    // Reads the four histograms of 256 bins as one contiguous block, so all channels are compared
    // and not just the two the spy keeps.
    std::vector<float> all(&p->histograms[0][0], &p->histograms[0][0] + 4 * 256);
    // The sum is 22 * 15 = 330: no row is lost or counted twice where the bands meet.
    EXPECT_EQ(std::accumulate(spy.luminance.begin(), spy.luminance.end(), 0.0f), float(w * h));
    outputs.push_back(out);
    histograms.push_back(all);
    // Pairs with PL_Start, while the pipeline and its services still exist.
    PL_Stop(p.get());
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
  // Exact comparison of floats is sound here, as the bins are whole counts far below the limit of
  // float precision.
  EXPECT_EQ(histograms[1], histograms[0]);
  EXPECT_EQ(histograms[2], histograms[0]);
}

// ------------------------------------------------------------------ white balance timing

TEST(AwbDue, IntervalFrameCountAndOneShot) {
  // The clock stands still unless the test advances it, so the limits can be hit to the
  // millisecond.
  platform::VirtualClock clock(10000);
  platform::ScopedClock scoped(clock);
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24, 4, 2);
  // The stage reads the interval from the frame's copy of the settings.
  auto interval = [&p](std::int32_t n) {
    LockedSettings{*p}->awbContinuous = n;
    p->frame = TakeFrameTables(*p);
  };
  interval(500);
  p->awbMark = 10000;
  clock.Advance(500);
  // The interval has to be exceeded: 500 ms is not due, 501 ms is.
  EXPECT_FALSE(AwbDue(*p)) << "exactly 500 ms later";
  clock.Advance(1);
  EXPECT_TRUE(AwbDue(*p));
  clock.Advance(400);
  // Being due moves the mark to 10501, so only 400 ms have passed. Against the old mark it would
  // be 901 ms and due.
  EXPECT_FALSE(AwbDue(*p));

  interval(-1);
  // A negative interval -n counts calls: in these sequences the stage is due on all but the last
  // of n calls. With n = 1 that is no call at all, with 2 it is every other one, and with 3 two of
  // three.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(AwbDue(*p));
  interval(-2);
  // In this mode awbMark is a call counter and no longer a time, so it is set to 0 for a known
  // start.
  p->awbMark = 0;
  std::vector<bool> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(AwbDue(*p));
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
  interval(-3);
  p->awbRequest = 1;
  // A request is served whatever the interval says. It is cleared and leaves the counter at 0, so
  // the sequence after it starts from the beginning.
  EXPECT_TRUE(AwbDue(*p)) << "one shot";
  EXPECT_EQ(p->awbRequest, 0);
  EXPECT_EQ(p->awbMark, 0u);
  seen.clear();
  for (int i = 0; i < 3; ++i) seen.push_back(AwbDue(*p));
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
  interval(0);
  // Interval 0 is not due by itself; only a request would make it so.
  EXPECT_FALSE(AwbDue(*p));
}

TEST(AwbDue, OneShotReportsThroughTheModesHook) {
  FakeServices services;
  test::ParamsFixture f(test::ColourModel(), &services, nullptr);
  f.params.width = 4;
  f.params.height = 2;
  int tempTint = 0, gains = 0;
  // The hooks are set in the parameters before PL_New. They capture local counters by reference,
  // and these are declared before the pipeline and so outlive it.
  f.params.hooks.onTempTint = [&](std::uint32_t, std::uint32_t) { ++tempTint; };
  f.params.hooks.onWbGains = [&](const std::int32_t*) { ++gains; };
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  p->awbRequest = 1;
  std::vector<std::uint8_t> raw(8, 50), out(OutputRowPitch<std::uint8_t>(4, 3) * 2);
  PL_ProcessBayer(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
  // Which of the two hooks reports depends on the mode, so the test checks the sum: exactly one
  // report in total.
  EXPECT_EQ(tempTint + gains, 1);
  EXPECT_EQ(p->awbRequest, 0);
  PL_ProcessBayer(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
  EXPECT_EQ(tempTint + gains, 1) << "consumed once";
}

// The gain tables on the band threads: every sample of a raw Bayer frame (phase 1, R G /
// G B) and of an output image is its colour's gain times the sample, cut at the maximum,
// whatever the band threads. Red gain 2, blue 1.5, green 1; the odd width leaves the last
// column of every row out of the column pairs.
template <class T>
void ExpectWbInBands(std::uint8_t format, std::uint32_t outputKind) {
  constexpr std::int32_t w = 37, h = 203;
  for (const std::uint32_t processors : {1u, 4u, 8u}) {
    FakeServices services;
    services.processors = processors;
    auto p = test::MakePipeline<T>(services, test::ColourModel(), {format, outputKind, w, h, false, 1, true});
    ASSERT_TRUE(p);
    PL_Start(p.get());
    // 256 stands for a gain of 1, in the order red, green, blue. The gains take effect in steps:
    // PL_UpdateWhiteBalance works them into the tables and TakeFrameTables hands those to the
    // frame, so neither call can be left out or moved ahead.
    p->wbGain[0] = 512, p->wbGain[1] = 256, p->wbGain[2] = 384;
    PL_UpdateWhiteBalance(*p);
    p->frame = TakeFrameTables(*p);
    // With inactive tables the kernels would have nothing to apply, so this is checked before any
    // result.
    ASSERT_TRUE(p->frame.wb->wbActive);
    const std::uint32_t top = sizeof(T) == 1 ? 255u : (1u << p->bitDepth) - 1u;
    auto scaled = [top](std::uint32_t v, int colour) {
      // Integer arithmetic that truncates: blue 101 becomes 303 / 2 = 151. Red 200 becomes 400,
      // which is cut to 255 in 8 bits.
      const std::uint32_t s = colour == 0 ? 2 * v : colour == 2 ? v * 3 / 2 : v;
      return static_cast<T>(std::min(s, top));
    };
    // Runs over the whole range up to `top`, so the data has samples that are cut as well as
    // samples that are not.
    auto sample = [=](std::size_t i) { return static_cast<T>((i * 37 + i / 5) % (top + 1)); };

    std::vector<T> raw(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = sample(i);
    WbLutBayer(*p, 1, w, h, raw.data(), true);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        // Phase 1 has red where both coordinates are even, blue where both are odd and green
        // elsewhere.
        const int colour = (x % 2 == 0 && y % 2 == 0) ? 0 : (x % 2 == 1 && y % 2 == 1) ? 2 : 1;
        ASSERT_EQ(raw[i], scaled(sample(i), colour)) << x << "," << y << " processors " << processors;
      }
    }

    const std::uint8_t ch = p->channels;
    const std::size_t pitch = OutputRowPitch<T>(w, ch);
    std::vector<T> image(pitch * h);
    // The padding is filled like the samples, so a change to it would show.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = sample(i);
    WbLutRgb(*p, w, h, image.data(), true);
    for (std::size_t i = 0; i < image.size(); ++i) {
      const std::size_t column = i % pitch;
      // Colour 3 stands for whatever must stay as it was: the fourth sample of a pixel and the
      // padding behind the row.
      const int colour = column < static_cast<std::size_t>(w) * ch ? static_cast<int>(column % ch) : 3;
      ASSERT_EQ(image[i], colour < 3 ? scaled(sample(i), colour) : sample(i))
          << "sample " << i << " processors " << processors;
    }
    PL_Stop(p.get());
  }
}

TEST(WhiteBalanceBands, EverySampleTakesItsColoursGainOnEveryThreadCount) {
  ExpectWbInBands<std::uint8_t>(0, kOutputRgb32);
  ExpectWbInBands<std::uint16_t>(2, kOutputRgb48);
}

// ------------------------------------------------------------------ AE marker

TEST(BlinkAeRect, InvertsTheRectangleBottomUpOnThreeOfFourFrames) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb32, 6, 5);
  // Right and bottom are exclusive, and rows count from the top of the picture, while the output
  // is stored bottom-up.
  p->aeRect = Rect32{1, 1, 3, 2};  // columns 1..2 of row 1
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(6, 4);
  const std::vector<std::uint8_t> source(pitch * 5, 10);
  std::vector<std::uint8_t> image = source;
  BlinkAeRect(*p, image.data(), 6, 5);
  EXPECT_EQ(image, source) << "call 0 draws nothing";
  BlinkAeRect(*p, image.data(), 6, 5);
  for (std::size_t i = 0; i < image.size(); ++i) {
    const std::size_t row = i / pitch, col = (i % pitch) / 4, k = i % 4;
    // Row 1 from the top of 5 is stored row 3. The inversion turns 10 into 245 in the colour
    // samples and spares the fourth.
    const bool inside = row == 5 - 1 - 1 && (col == 1 || col == 2) && k < 3;
    EXPECT_EQ(image[i], inside ? 245 : 10) << "row " << row << " col " << col << " sample " << k;
  }
  // The next two calls advance the counter past calls 2 and 3. The image is then restored, so that
  // call 4 starts from a clean copy and must leave it unchanged.
  image = source;
  BlinkAeRect(*p, image.data(), 6, 5);
  BlinkAeRect(*p, image.data(), 6, 5);
  image = source;
  BlinkAeRect(*p, image.data(), 6, 5);
  EXPECT_EQ(image, source) << "call 4 draws nothing";
}

// The rectangle is in full-frame pixels; a cropped output is smaller and gets only the
// part inside it.
TEST(BlinkAeRect, ClipsToTheCroppedOutput) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::MonoModel(), 2, kOutputGrey16, 100, 80);
  // Reaches past all four sides of the 8 x 4 output except the top, so what remains is columns 0
  // to 7 of rows 2 and 3.
  p->aeRect = Rect32{-5, 2, 90, 70};
  // Starts at a call that draws; with the counter at 0 nothing would be drawn.
  p->blinkCount = 1;
  const std::int32_t w = 8, h = 4;
  const std::size_t pitch = OutputRowPitch<std::uint16_t>(w, 1);
  // The 64 samples behind the image are a guard area that shows a write past its end.
  std::vector<std::uint16_t> buffer(pitch * h + 64, 7);
  BlinkAeRect(*p, buffer.data(), w, h);
  for (std::size_t i = pitch * h; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 7) << "written past the image";
  for (std::int32_t row = 0; row < h; ++row) {
    // Rows 2 and 3 from the top are stored rows 1 and 0. The inversion uses the 12-bit maximum, so
    // 7 becomes 4088.
    const bool inside = h - 1 - row >= 2;
    for (std::int32_t x = 0; x < w; ++x) EXPECT_EQ(buffer[pitch * row + x], inside ? 4095 - 7 : 7);
  }
}

}  // namespace
}  // namespace frame_drivers_test
}  // namespace vondra
