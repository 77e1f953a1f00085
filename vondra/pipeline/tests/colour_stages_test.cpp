// The colour of a frame from mosaic to output: every Bayer order in every colour output
// kind gives the scene's colours back, and each colour setting (white and black balance,
// hue, saturation, colour matrix, grey output) changes the output the way its rule says.
// Mosaics here are written from the FourCC text itself (row-major letters), not from the
// library's own Bayer tables, so a red/blue swap anywhere shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pipeline/color.h"
#include "pipeline/frame_drivers.h"
#include "pipeline/pipeline_config.h"
#include "pipeline/settings_access.h"
#include "pipeline/white_balance.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace colour_stages_test {
namespace {

using test::FakeServices;

// The index is the pipeline's phase code, so the order of these four strings matters: tests pass
// `phase` to the pipeline and `kOrders[phase]` to Mosaic. The letters run along the top row first:
// code 0 has G B above R G.
const char* const kOrders[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};

// Gives the colour index used throughout these tests: 0 red, 1 green, 2 blue. Any letter other
// than R or G counts as blue, so a mistyped order is not caught here.
int ColourOfLetter(char c) { return c == 'R' ? 0 : c == 'G' ? 1 : 2; }

// The mosaic of a flat scene (red, green, blue) under the tile named by `fourcc`,
// starting `dx`, `dy` pixels into the tile.
template <class T>
std::vector<T> Mosaic(const char* fourcc, int w, int h, const int scene[3], int dx = 0, int dy = 0) {
  std::vector<T> raw(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The offset shifts the tile, not the scene. "GBRG" with `dx` 1 and `dy` 0 reads letters 1,
      // 0, 3, 2 for the first 2 x 2 pixels, which is the tile BGGR.
      const char letter = fourcc[2 * ((y + dy) & 1) + ((x + dx) & 1)];
      raw[static_cast<std::size_t>(y) * w + x] = static_cast<T>(scene[ColourOfLetter(letter)]);
    }
  }
  return raw;
}

// Input depth and output depth are separate because a 12-bit pipeline can also write 8-bit output;
// the expected values depend on both.
struct Kind {
  std::uint32_t outputKind;
  bool deep;  // 16-bit pipeline (RAW12)
  int samplesBits;  // bits of an output sample
};

// The sample type picks the pixel format code, 0 for 8-bit and 2 for 16-bit samples, the same
// codes MakeMeasuring uses. `T` must therefore fit `outputKind`: the 48 and 64-bit kinds are used
// here with 16-bit samples.
template <class T>
PipelinePtr<T> MakeColour(FakeServices& services, std::uint8_t phase, std::uint32_t outputKind, bool bgr, int w,
                          int h, const PipelineModel& model = test::ColourModel()) {
  return test::MakePipeline<T>(services, model, {sizeof(T) == 1 ? 0 : 2, outputKind, w, h, bgr, phase, false});
}

// Every pixel of an output image, as red, green, blue.
struct Image {
  std::vector<std::uint16_t> samples;  // whatever the sample size
  int w = 0, h = 0, channels = 3;
  bool bgr = false;
  // Counted in samples, not bytes. It can be more than `w * channels`, because rows of 3-sample
  // pixels may end in padding.
  std::size_t pitch = 0;
  int At(int x, int y, int colour) const {
    // Callers always ask by colour, whatever the byte order. In a BGR image red (0) is read from
    // sample 2 and blue (2) from sample 0, while green stays at 1. The fourth sample of a pixel
    // can't be reached this way.
    const int index = bgr && colour != 1 ? 2 - colour : colour;
    return samples[pitch * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * channels + index];
  }
  // On a flat image the result is exact, since the sum is a whole multiple of the pixel count;
  // that is why tests may compare it with EXPECT_EQ. A mean alone does not prove the image flat,
  // which is what ExpectFlat is for.
  double Mean(int colour) const {
    double sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) sum += At(x, y, colour);
    return sum / (static_cast<double>(w) * h);
  }
};

template <class S>
Image ToImage(const std::vector<S>& out, int w, int h, int channels, bool bgr) {
  Image image;
  // Widens 8-bit samples to 16 bits, so that one Image type and one set of checks serve both
  // output depths.
  image.samples.assign(out.begin(), out.end());
  image.w = w;
  image.h = h;
  image.channels = channels;
  image.bgr = bgr;
  image.pitch = OutputRowPitch<S>(w, static_cast<std::uint32_t>(channels));
  return image;
}

// Runs one Bayer frame through the driver of its pipeline and returns the output.
Image RunFrame(Pipeline<std::uint8_t>& p, std::vector<std::uint8_t> raw, int w, int h, const Rect32* roi = nullptr) {
  // With a region, `w` and `h` are the region's size, and both buffers hold just that region. The
  // fill is not zero, so a sample the driver leaves unwritten does not pass for black.
  std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(w, p.channels) * h, 0x5A);
  PL_ProcessBayer(p, raw.data(), out.data(), roi, 1, false, nullptr);
  return ToImage(out, w, h, p.channels, p.bgr != 0);
}

Image RunFrame(Pipeline<std::uint16_t>& p, std::vector<std::uint16_t> raw, int w, int h, const Rect32* roi = nullptr) {
  // For 16-bit input the output sample size follows the output kind, not `T`. The buffer type and
  // its row pitch must match it, hence the two branches.
  const bool wide = p.outputKind == kOutputRgb48 || p.outputKind == kOutputRgb64;
  if (wide) {
    std::vector<std::uint16_t> out(OutputRowPitch<std::uint16_t>(w, p.channels) * h, 0x5A5A);
    PL_ProcessBayer(p, raw.data(), out.data(), nullptr, roi, 1, false, nullptr);
    return ToImage(out, w, h, p.channels, p.bgr != 0);
  }
  std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(w, p.channels) * h, 0x5A);
  PL_ProcessBayer(p, raw.data(), out.data(), nullptr, roi, 1, false, nullptr);
  return ToImage(out, w, h, p.channels, p.bgr != 0);
}

void ExpectFlat(const Image& image, const int expect[3], const std::string& what) {
  for (int y = 0; y < image.h; ++y) {
    for (int x = 0; x < image.w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // ASSERT leaves this function at the first wrong sample, so a broken image gives one
        // message and not hundreds. It does not stop the calling test, which goes on to its next
        // case.
        ASSERT_EQ(image.At(x, y, c), expect[c]) << what << " at " << x << "," << y << " colour " << c;
      }
    }
  }
}

// ------------------------------------------------------------------ Bayer orders

TEST(TrueColours, PhaseCodesAreTheOrdersNamedRowMajor) {
  for (std::uint8_t phase = 0; phase < 4; ++phase) {
    const std::uint32_t code = BayerFourcc(phase);
    // The first letter sits in the lowest byte of the code, so the text is built from the low byte
    // upwards.
    const std::string text{static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
                           static_cast<char>(code >> 24)};
    EXPECT_EQ(text, kOrders[phase]);
    // Checks the per-pixel lookup against the same text, so the two library functions cannot drift
    // apart. For phase 0, x 0 and y 1 give letter 2 of "GBRG", R, so colour 0 is expected.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        EXPECT_EQ(BayerColourAt(phase, x, y), ColourOfLetter(kOrders[phase][2 * y + x])) << text << x << y;
  }
}

// Runs 6 output kinds, 4 orders and 2 byte orders, 48 frames in all. The scene is flat, so
// interpolation between neighbours must give the exact colour at every pixel, borders included,
// and its three values differ, so an exchange of two colours shows.
TEST(TrueColours, FlatSceneKeepsItsColoursInEveryOrderAndOutputKind) {
  const Kind kinds[] = {{kOutputRgb24, false, 8}, {kOutputRgb32, false, 8}, {kOutputRgb48, true, 16},
                        {kOutputRgb64, true, 16}, {kOutputRgb24, true, 8},  {kOutputRgb32, true, 8}};
  const int scene8[3] = {200, 100, 30};
  // Each value is 16 times its 8-bit counterpart, so taking the top 8 of 12 bits is exact: 3200 >>
  // 4 is 200, 1600 >> 4 is 100 and 480 >> 4 is 30.
  const int scene12[3] = {3200, 1600, 480};  // the same colour at 12 bits
  FakeServices services;
  constexpr int w = 16, h = 12;
  for (const Kind& k : kinds) {
    for (std::uint8_t phase = 0; phase < 4; ++phase) {
      for (bool bgr : {false, true}) {
        const std::string what = std::string(kOrders[phase]) + " kind " + std::to_string(k.outputKind) +
                                 (k.deep ? " deep" : "") + (bgr ? " bgr" : " rgb");
        Image image;
        if (k.deep) {
          auto p = MakeColour<std::uint16_t>(services, phase, k.outputKind, bgr, w, h);
          ASSERT_TRUE(p);
          image = RunFrame(*p, Mosaic<std::uint16_t>(kOrders[phase], w, h, scene12), w, h);
        } else {
          auto p = MakeColour<std::uint8_t>(services, phase, k.outputKind, bgr, w, h);
          ASSERT_TRUE(p);
          image = RunFrame(*p, Mosaic<std::uint8_t>(kOrders[phase], w, h, scene8), w, h);
        }
        // 8-bit output of 12-bit samples keeps their top 8 bits.
        const int* expect = k.deep && k.samplesBits == 16 ? scene12 : scene8;
        ExpectFlat(image, expect, what);
      }
    }
  }
}

TEST(TrueColours, OddRegionOriginsFollowTheSensorsTile) {
  // The sensor is GBRG; a region starting one column or row in begins with another tile.
  const int scene[3] = {200, 100, 30};
  FakeServices services;
  constexpr int fullW = 40, fullH = 30, w = 16, h = 12;
  // The origins make the region begin with BGGR, RGGB, GRBG and, for the even origin (2, 2), GBRG
  // again. Together they cover all four tiles while the pipeline's own phase stays 0.
  for (const auto& [left, top] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{2, 2}}) {
    auto p = MakeColour<std::uint8_t>(services, 0, kOutputRgb24, true, fullW, fullH);
    const Rect32 roi{left, top, left + w, top + h};
    // The raw buffer holds the region's 16 x 12 samples and not the 40 x 30 sensor. The driver has
    // to work out the tile from the region's origin, as the buffer itself starts at index 0.
    const Image image = RunFrame(*p, Mosaic<std::uint8_t>("GBRG", w, h, scene, left, top), w, h, &roi);
    ExpectFlat(image, scene, "region at " + std::to_string(left) + "," + std::to_string(top));
  }
}

// ------------------------------------------------------------------ settings table

// A setting applied to a pipeline the way the control layer does.
template <class T>
using Apply = void (*)(Pipeline<T>&);

// The plain function pointers fix `T` for each field, so naming a setter template twice in a table
// row picks its 8-bit and its 16-bit form. Expected values are in the order red, green, blue.
struct SettingCase {
  const char* name;
  void (*apply8)(Pipeline<std::uint8_t>&);
  void (*apply16)(Pipeline<std::uint16_t>&);
  int expect8[3];
  int expect12[3];
};

template <class T>
void SetTempTint3000(Pipeline<T>& p) {
  TempTintToRgbGain(3000, 1000, p.wbGain);
  // The gains reach a frame through the white balance tables, so they have to be rebuilt after the
  // gains are written. SetRedGain300 follows the same order.
  PL_UpdateWhiteBalance(p);
}
template <class T>
void SetRedGain300(Pipeline<T>& p) {
  // 256 beside it is the smallest gain and acts as a factor of 1. Red becomes 200 * 300 / 256 =
  // 234.4, cut to 234, and at 12 bits 3200 * 300 / 256 = 3750 exactly.
  p.wbGain[0] = 300, p.wbGain[1] = 256, p.wbGain[2] = 256;
  PL_UpdateWhiteBalance(p);
}
template <class T>
void SetBlackLevels(Pipeline<T>& p) {
  // Levels are in units of the pipeline's own samples, so the 12-bit ones are 16 times the 8-bit
  // ones. Each is subtracted from its colour: 200 - 20 = 180 and 3200 - 320 = 2880.
  const std::uint16_t levels[3] = {static_cast<std::uint16_t>(sizeof(T) == 1 ? 20 : 320),
                                   static_cast<std::uint16_t>(sizeof(T) == 1 ? 10 : 160),
                                   static_cast<std::uint16_t>(sizeof(T) == 1 ? 5 : 80)};
  // The temporary LockedSettings lives until the end of the statement, so all three levels are
  // copied while it is held. No table rebuild follows, unlike for the gains and the matrix.
  std::copy(levels, levels + 3, LockedSettings{p}->blackLevel);
}
template <class T>
void SetSaturation0(Pipeline<T>& p) {
  PL_SetHSB(p, 0, 0, 0);
}
template <class T>
void SetHue180(Pipeline<T>& p) {
  // A half turn of the hue mirrors each colour about the luma Y, giving 2Y - C. With Y = 121.92
  // red becomes 243.84 - 200 = 43.84, cut to 43, and blue becomes 213.
  PL_SetHSB(p, 180, 128, 0);
}
template <class T>
void SetHue90(Pipeline<T>& p) {
  PL_SetHSB(p, 90, 128, 0);
}
template <class T>
void SetSaturation255(Pipeline<T>& p) {
  // Saturation 128 is a factor of 1, so 255 nearly doubles the distance from the luma. Green goes
  // from 100 to 121.92 - 1.992 * 21.92 = 78; red passes the top and blue passes zero, so both are
  // clamped.
  PL_SetHSB(p, 0, 255, 0);
}
template <class T>
void SetMatrix(Pipeline<T>& p, const double (&m)[9]) {
  // The matrix is row-major: row q gives output colour q from red, green and blue. Both the
  // elements and the active flag are in place before the rebuild that uses them.
  std::copy(m, m + 9, p.colorMatrix);
  p.matrixActive = 1;
  PL_UpdateColorMatrix(p);
}
template <class T>
void SwapRedBlue(Pipeline<T>& p) {
  SetMatrix(p, {0, 0, 1, 0, 1, 0, 1, 0, 0});
}
template <class T>
void NegativeElement(Pipeline<T>& p) {
  // For the test scene red is 200 - 2 * 30 = 140, and blue is 30 - 1000, which must clamp to 0 and
  // not wrap round to a large sample.
  SetMatrix(p, {1, 0, -2, 0, 1, 0, 0, -10, 1});  // blue = B - 10 G goes below zero
}
template <class T>
void GreyOutput(Pipeline<T>& p) {
  LockedSettings{p}->monochrome = 1;
}

// Results are truncated, not rounded. In the first case green is 100 * 532 / 256 = 207.8, expected
// as 207, and blue is 30 * 1737 / 256 = 203.6, expected as 203. The 12-bit results clamp at 4095
// even though the output samples are 16 bits wide.
TEST(TrueColours, EachColourSettingChangesTheOutputByItsRule) {
  // Scene (200, 100, 30) at 8 bits and (3200, 1600, 480) at 12 bits, RGB output.
  const SettingCase cases[] = {
      // Temperature 3000 K: gains 256, 532, 1737; the smallest leaves its channel alone.
      {"temperature 3000", SetTempTint3000, SetTempTint3000, {200, 207, 203}, {3200, 3325, 3256}},
      {"red gain 300/256", SetRedGain300, SetRedGain300, {234, 100, 30}, {3750, 1600, 480}},
      {"black levels", SetBlackLevels, SetBlackLevels, {180, 90, 25}, {2880, 1440, 400}},
      // Saturation 0: every row (4898, 9617, 1867) >> 14.
      {"saturation 0", SetSaturation0, SetSaturation0, {121, 121, 121}, {1950, 1950, 1950}},
      {"hue 180", SetHue180, SetHue180, {43, 143, 213}, {701, 2301, 3421}},
      {"hue 90", SetHue90, SetHue90, {173, 68, 255}, {2775, 1098, 4095}},
      {"saturation 255", SetSaturation255, SetSaturation255, {255, 78, 0}, {4095, 1252, 0}},
      {"matrix swaps red and blue", SwapRedBlue, SwapRedBlue, {30, 100, 200}, {480, 1600, 3200}},
      {"matrix with negative elements", NegativeElement, NegativeElement, {140, 100, 0}, {2240, 1600, 0}},
      // Luma trunc(0.299 R + 0.587 G + 0.114 B) on all three.
      {"grey output", GreyOutput, GreyOutput, {121, 121, 121}, {1950, 1950, 1950}},
  };
  const int scene8[3] = {200, 100, 30};
  const int scene12[3] = {3200, 1600, 480};
  FakeServices services;
  constexpr int w = 12, h = 8;
  for (const SettingCase& c : cases) {
    // Phases 0 and 3 are GBRG and GRBG, which have red and blue in each other's place, so a
    // setting applied to the wrong one of the two shows in at least one run.
    for (std::uint8_t phase : {std::uint8_t{0}, std::uint8_t{3}}) {
      // A new pipeline for each case keeps settings from adding up. The 8-bit run writes BGR and
      // the 12-bit run RGB, so both byte orders pass through the table.
      auto p8 = MakeColour<std::uint8_t>(services, phase, kOutputRgb24, true, w, h);
      c.apply8(*p8);
      const Image a = RunFrame(*p8, Mosaic<std::uint8_t>(kOrders[phase], w, h, scene8), w, h);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(a.Mean(k), c.expect8[k]) << c.name << " 8-bit colour " << k;

      auto p16 = MakeColour<std::uint16_t>(services, phase, kOutputRgb48, false, w, h);
      c.apply16(*p16);
      const Image b = RunFrame(*p16, Mosaic<std::uint16_t>(kOrders[phase], w, h, scene12), w, h);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(b.Mean(k), c.expect12[k]) << c.name << " 12-bit colour " << k;
    }
  }
}

// The colour matrix stage's vector forms (3 and 4 samples a pixel) against its 64-bit
// table form, over noise in both byte orders, odd widths (vector tails), 8 and 12 bits,
// with and without the tone table; the fourth sample stays as it was; and one worked
// pixel of saturation 0 against its rule, (4898 R + 9617 G + 1867 B) >> 14 on all three
// samples.
template <class T>
void ExpectColourMixVectorMatchesTables(const std::function<void(Pipeline<T>&)>& apply, const char* name) {
  FakeServices services;
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const std::uint32_t channels : {3u, 4u}) {
    const std::uint32_t kind = sizeof(T) == 1 ? (channels == 3 ? kOutputRgb24 : kOutputRgb32)
                                              : (channels == 3 ? kOutputRgb48 : kOutputRgb64);
    for (const bool bgr : {false, true}) {
      for (const int w : {1, 37, 101}) {
        constexpr int rows = 3;
        auto p = MakeColour<T>(services, 0, kind, bgr, w, rows);
        // The buffer size and the check of the fourth sample below both rest on this count.
        ASSERT_EQ(p->channels, channels);
        apply(*p);
        // ColorStage works from `p->frame`, so the snapshot has to be taken after the setting is
        // applied; an earlier one would still hold the neutral tables.
        p->frame = TakeFrameTables(*p);
        const std::uint32_t top = sizeof(T) == 1 ? 255u : 4095u;
        std::vector<T> image(OutputRowPitch<T>(w, channels) * rows);
        // The noise fills the row padding as well. As whole buffers are compared below, the two
        // forms must also agree on what they do with the padding.
        for (T& v : image) v = static_cast<T>(rng() % (top + 1));
        // The stage works in place, so each form gets its own copy and `image` stays as the input
        // to compare with.
        auto plain = image, vector = image;
        p->useSimd = 0;
        ColorStage(*p, plain.data(), w, rows);
        p->useSimd = 1;
        ColorStage(*p, vector.data(), w, rows);
        ASSERT_EQ(vector, plain) << name << " channels " << channels << " bgr " << bgr << " width " << w
                                 << " bits " << 8 * sizeof(T);
        // Guards against an empty pass: if the stage did nothing, both copies would be equal
        // without proving anything.
        EXPECT_NE(plain, image) << name;
        if (channels == 4) {
          for (std::size_t i = 3; i < image.size(); i += 4) {  // rows of 4-sample pixels have no padding
            ASSERT_EQ(vector[i], image[i]) << name << " fourth sample of pixel " << i / 4;
          }
        }
      }
    }
  }
}

TEST(TrueColours, ColourMatrixVectorFormGivesTheTableFormsSamples) {
  const auto run = [](auto apply8, auto apply16, const char* name) {
    ExpectColourMixVectorMatchesTables<std::uint8_t>(apply8, name);
    ExpectColourMixVectorMatchesTables<std::uint16_t>(apply16, name);
  };
  run(SetHue90<std::uint8_t>, SetHue90<std::uint16_t>, "hue 90");
  run(SetSaturation255<std::uint8_t>, SetSaturation255<std::uint16_t>, "saturation 255");
  run(NegativeElement<std::uint8_t>, NegativeElement<std::uint16_t>, "negative elements");
  // The one case here with a brightness other than 0, and also the one with a negative hue.
  run([](Pipeline<std::uint8_t>& p) { PL_SetHSB(p, -60, 40, 30); },
      [](Pipeline<std::uint16_t>& p) { PL_SetHSB(p, -60, 40, 30); }, "hue, saturation and brightness");

  FakeServices services;
  auto p = MakeColour<std::uint8_t>(services, 0, kOutputRgb24, false, 17, 1);
  p->useSimd = 1;
  SetSaturation0(*p);
  p->frame = TakeFrameTables(*p);
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(17, 3));
  // Samples 48 to 50 are the last of the 17 pixels. They wrap to 56, 67 and 78, and the rule gives
  // (274288 + 644339 + 145626) >> 14 = 64.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(40 + 11 * i);
  // Read before the stage runs, since it overwrites them. The pipeline is RGB, so red comes first.
  const int r = image[48], g = image[49], b = image[50];
  ColorStage(*p, image.data(), 17, 1);
  const int grey = (4898 * r + 9617 * g + 1867 * b) >> 14;
  EXPECT_EQ(image[48], grey);
  EXPECT_EQ(image[49], grey);
  EXPECT_EQ(image[50], grey);
}

TEST(TrueColours, NeutralSettingsRunNoKernelAndKeepTheFourthSample) {
  FakeServices services;
  auto p = MakeColour<std::uint8_t>(services, 1, kOutputRgb32, false, 4, 2);
  p->frame = TakeFrameTables(*p);
  std::vector<std::uint8_t> image(16 * 2);
  // The 32 values run from 3 to 220 without wrapping, so all differ and a moved or exchanged
  // sample would show.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const auto before = image;
  ColorStage(*p, image.data(), 4, 2);
  EXPECT_EQ(image, before);

  PL_SetHSB(*p, 0, 0, 0);
  // Needed again: the snapshot taken above still holds the neutral tables, and with it the stage
  // would go on leaving the image alone.
  p->frame = TakeFrameTables(*p);
  ColorStage(*p, image.data(), 4, 2);
  for (std::size_t px = 0; px < 8; ++px) {
    EXPECT_EQ(image[px * 4 + 3], before[px * 4 + 3]) << "the fourth sample is never written";
    EXPECT_EQ(image[px * 4], image[px * 4 + 1]);
  }
}

// The weights 0.299, 0.587 and 0.114 add up to 1 but have no exact binary form. For a grey pixel v
// the sum can therefore land just below v, and truncation then gives v - 1.
TEST(TrueColours, GreyOutputOfGreyPixelsDropsByOneWhereTheLumaSumFallsShort) {
  FakeServices services;
  auto p = MakeColour<std::uint8_t>(services, 1, kOutputRgb24, false, 256, 1);
  LockedSettings{*p}->monochrome = 1;
  p->frame = TakeFrameTables(*p);
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(256, 3));
  for (int v = 0; v < 256; ++v) image[3 * v] = image[3 * v + 1] = image[3 * v + 2] = static_cast<std::uint8_t>(v);
  ColorStage(*p, image.data(), 256, 1);
  int lower = 0;
  for (int v = 0; v < 256; ++v) {
    const int got = image[3 * v];
    ASSERT_TRUE(got == v || got == v - 1) << v;
    lower += got == v - 1;
  }
  // Pins the exact number of values that drop. A change to the rounding, the precision or the
  // order of the additions can alter it even where each result stays within one.
  EXPECT_EQ(lower, 65);
  for (int v : {1, 2, 4, 8, 11, 13, 16, 254}) EXPECT_EQ(image[3 * v], v - 1) << v;
  EXPECT_EQ(image[3 * 255], 255);

  // With the colour stage switched off for the library, no grey output is made.
  services.values.pipelineMatrix = false;
  // Made after the library option was changed, so this pipeline is set up with the stage off.
  auto q = MakeColour<std::uint8_t>(services, 1, kOutputRgb24, false, 2, 1);
  LockedSettings{*q}->monochrome = 1;
  q->frame = TakeFrameTables(*q);
  // The two pixels take six of the eight bytes. Had the first been turned grey, its samples would
  // read 121 and not 200 and 30.
  std::uint8_t px[8] = {200, 100, 30, 10, 20, 30};
  ColorStage(*q, px, 2, 1);
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[2], 30);
}

// The weights are held as 14-bit fractions and truncated: 0.299 * 16384 = 4898.8 gives 4898, and
// likewise 9617 and 1867. They add up to 16382, two short of one, so the result is never above the
// true luma.
TEST(TrueColours, MixMatrixPinsTheWorkedRows) {
  FakeServices services;
  auto p = MakeColour<std::uint8_t>(services, 1, kOutputRgb24, false, 2, 2);
  PL_SetHSB(*p, 0, 0, 0);
  for (int q = 0; q < 3; ++q) {
    const auto c = p->colourTables.Load();
    EXPECT_EQ(c->mixMatrix[3 * q], 4898);
    EXPECT_EQ(c->mixMatrix[3 * q + 1], 9617);
    EXPECT_EQ(c->mixMatrix[3 * q + 2], 1867);
  }
  // The first row is now 2 * 0.299 - 1, 2 * 0.587 and 2 * 0.114 in the same units. Truncation
  // comes after the doubling: 2 * 0.114 * 16384 is 3735.6, giving 3735 and not twice 1867.
  PL_SetHSB(*p, 180, 128, 0);
  // Loaded again after the change, because a result loaded earlier keeps showing the old tables.
  const auto c = p->colourTables.Load();
  EXPECT_EQ(c->mixMatrix[0], -6586);
  EXPECT_EQ(c->mixMatrix[1], 19234);
  EXPECT_EQ(c->mixMatrix[2], 3735);
}

TEST(TrueColours, ARebuildNeverChangesASnapshotAFrameHolds) {
  FakeServices services;
  auto p = MakeColour<std::uint16_t>(services, 1, kOutputRgb48, false, 2, 2);
  // Taken while every setting is neutral. The checks below need it to stay that way while the
  // pipeline's own tables move on.
  const FrameTables<std::uint16_t> held = TakeFrameTables(*p);
  const auto wbBefore = held.wb->wbLut;
  p->wbGain[0] = 512;
  PL_UpdateWhiteBalance(*p);
  PL_SetHSB(*p, 90, 200, 0);
  EXPECT_EQ(held.wb->wbLut, wbBefore);
  EXPECT_FALSE(held.wb->wbActive);
  EXPECT_FALSE(held.colour->hueSaturation);
  EXPECT_TRUE(p->wbTables.Load()->wbActive);
  // A red gain of 512 against 256 doubles the sample, so entry 1000 of the new red table is 2000.
  EXPECT_EQ(p->wbTables.Load()->wbLut[0][1000], 2000);
  EXPECT_TRUE(p->colourTables.Load()->hueSaturation);
}

// A setter called while a frame runs (here from the frame's first hook, after the frame
// took its snapshot) changes nothing in that frame: every stage of it reads the copy of
// the settings taken at its start. The next frame runs with the new settings.
template <class T>
void ChangeGreyAndBlackMidFrame(std::uint8_t code, bool, std::uint32_t, std::int32_t, std::int32_t, const void*,
                                std::uint8_t, void* context) {
  // The hook gets other codes too; without this test the settings would be changed at those points
  // as well.
  if (code != kFrameHookFirst) return;
  // The cast is unchecked, so the context must be the pipeline itself and `T` its sample type.
  auto& p = *static_cast<Pipeline<T>*>(context);
  const std::uint16_t levels[3] = {50, 20, 10};
  PL_SetMonochrome(p, true);
  PL_SetBlackLevels(p, levels);
}

TEST(TrueColours, SettingsChangedDuringAFrameApplyFromTheNextFrameOn) {
  const int scene[3] = {200, 100, 30};
  const int less[3] = {150, 80, 20};  // the scene less the black levels the hook sets
  constexpr int w = 16, h = 12;
  FakeServices services;
  for (std::uint8_t phase = 0; phase < 4; ++phase) {
    const std::string what = kOrders[phase];
    auto p = MakeColour<std::uint8_t>(services, phase, kOutputRgb24, false, w, h);
    ASSERT_TRUE(p);
    p->frameHook = &ChangeGreyAndBlackMidFrame<std::uint8_t>;
    p->frameHookContext = p.get();
    const std::vector<std::uint8_t> raw = Mosaic<std::uint8_t>(kOrders[phase], w, h, scene);
    ExpectFlat(RunFrame(*p, raw, w, h), scene, what + " frame in progress");

    // The next frame is grey, of the scene less the black levels: the same image as a
    // pipeline that had those settings before its frame started.
    p->frameHook = nullptr;
    const Image next = RunFrame(*p, raw, w, h);
    auto q = MakeColour<std::uint8_t>(services, phase, kOutputRgb24, false, w, h);
    ASSERT_TRUE(q);
    const std::uint16_t levels[3] = {50, 20, 10};
    PL_SetMonochrome(*q, true);
    PL_SetBlackLevels(*q, levels);
    const Image reference = RunFrame(*q, raw, w, h);
    auto r = MakeColour<std::uint8_t>(services, phase, kOutputRgb24, false, w, h);
    ASSERT_TRUE(r);
    PL_SetMonochrome(*r, true);
    // Shows the order of the two steps: the black levels come off the colours first and grey is
    // made from the rest. (150, 80, 20) gives a luma of 94, whereas subtracting from the finished
    // grey 121 would leave three different values.
    const Image greyOfLess = RunFrame(*r, Mosaic<std::uint8_t>(kOrders[phase], w, h, less), w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(next.At(x, y, 0), next.At(x, y, 1)) << what << " grey at " << x << "," << y;
        ASSERT_EQ(next.At(x, y, 1), next.At(x, y, 2)) << what << " grey at " << x << "," << y;
        ASSERT_EQ(next.At(x, y, 0), reference.At(x, y, 0)) << what << " at " << x << "," << y;
        ASSERT_EQ(next.At(x, y, 0), greyOfLess.At(x, y, 0)) << what << " at " << x << "," << y;
      }
    }
  }
}

// ------------------------------------------------------------------ measurements

struct BalanceLog {
  // Each list stays empty until its hook is called, so its size tells whether a result was
  // reported. A later report replaces the earlier one.
  std::vector<std::uint16_t> black;
  std::vector<std::int32_t> gains;
  std::vector<std::uint32_t> tempTint;
};

template <class T>
PipelinePtr<T> MakeMeasuring(FakeServices& services, BalanceLog& log, std::uint8_t phase, int w, int h) {
  test::ParamsFixture f(test::ColourModel(), &services, nullptr);
  f.params.pixelFormat = sizeof(T) == 1 ? 0 : 2;
  f.params.bayerPhase = phase;
  f.params.width = w;
  f.params.height = h;
  f.params.bandThreadsAllowed = 0;
  f.params.outputKind = sizeof(T) == 1 ? kOutputRgb24 : kOutputRgb48;
  // The hooks hold `log` by reference, so it must outlive the pipeline. The tests declare it
  // first, and it is therefore destroyed last.
  f.params.hooks.onBlackBalance = [&log](const std::uint16_t* l) { log.black.assign(l, l + 3); };
  f.params.hooks.onWbGains = [&log](const std::int32_t* g) { log.gains.assign(g, g + 3); };
  f.params.hooks.onTempTint = [&log](std::uint32_t t, std::uint32_t n) { log.tempTint = {t, n}; };
  auto p = PipelinePtr<T>(PL_New<T>(f.params));
  // The whole frame is the measuring rectangle.
  p->awbRect = p->abbRect = Rect32{0, 0, w, h};
  return p;
}

TEST(Balance, OneShotWhiteBalanceInRgbModeMakesAColouredLightGrey) {
  FakeServices services;
  services.values.tempTint = false;
  for (std::uint8_t phase = 0; phase < 4; ++phase) {
    BalanceLog log;
    constexpr int w = 16, h = 12;
    auto p = MakeMeasuring<std::uint8_t>(services, log, phase, w, h);
    const int scene[3] = {200, 100, 30};
    p->awbRequest = 1;
    // This frame is run for its measurement and its image is dropped; the gains are judged on the
    // next frame.
    RunFrame(*p, Mosaic<std::uint8_t>(kOrders[phase], w, h, scene), w, h);
    ASSERT_EQ(log.gains.size(), 3u) << kOrders[phase];
    const Image out = RunFrame(*p, Mosaic<std::uint8_t>(kOrders[phase], w, h, scene), w, h);
    // gains (128, 256, 853) scaled to 128 at most: 19, 38, 128.
    EXPECT_EQ(log.gains, (std::vector<std::int32_t>{19 - 128, 38 - 128, 0})) << kOrders[phase];
    // The stored gains 19, 38 and 128 act relative to the smallest: 200, then 100 * 38 / 19 = 200,
    // then 30 * 128 / 19 = 202. Rounding to such small gains is why the tolerance is 3.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.Mean(c), 200.0, 3.0) << kOrders[phase] << " colour " << c;
  }
}

TEST(Balance, ContinuousWhiteBalanceInTemperatureModeFindsADaylightCast) {
  FakeServices services;
  services.values.tempTint = true;
  // A grey card under 4000 K light: the camera sees the daylight white of 4000 K.
  double r, g, b;
  TempToWhiteRgb(4000, r, g, b);
  const int scene[3] = {static_cast<int>(3000 * r), static_cast<int>(3000 * g), static_cast<int>(3000 * b)};
  BalanceLog log;
  constexpr int w = 16, h = 12;
  auto p = MakeMeasuring<std::uint16_t>(services, log, 0, w, h);
  LockedSettings{*p}->awbContinuous = -2;  // every other frame
  Image out;
  // Several frames are run because only every other one measures. Just the last image is kept,
  // made after the gains had time to take effect.
  for (int n = 0; n < 5; ++n) out = RunFrame(*p, Mosaic<std::uint16_t>("GBRG", w, h, scene), w, h);
  ASSERT_EQ(log.tempTint.size(), 2u);
  EXPECT_NEAR(static_cast<double>(log.tempTint[0]), 4000.0, 60.0);
  EXPECT_NEAR(static_cast<double>(log.tempTint[1]), 1000.0, 20.0);
  const double grey = out.Mean(1);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.Mean(c) / grey, 1.0, 0.02) << "colour " << c;
}

TEST(Balance, MeasurementWindowRules) {
  FakeServices services;
  services.flags |= kTraceDebugClass;
  BalanceLog log;
  constexpr int w = 16, h = 12;
  auto p = MakeMeasuring<std::uint8_t>(services, log, 1, w, h);  // RGGB
  std::vector<std::uint8_t> raw(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) raw[y * w + x] = static_cast<std::uint8_t>("RGGB"[2 * (y & 1) + (x & 1)] == 'R' ? 90 : 40);

  // A rectangle one column wide at an even column sees red and green only: blue gets 0.
  p->abbRect = Rect32{4, 0, 5, h};
  BBInitRaw(*p, raw.data(), nullptr, 1, 1);
  EXPECT_EQ(p->SettingsCopy().blackLevel[0], 90);
  EXPECT_EQ(p->SettingsCopy().blackLevel[1], 40);
  EXPECT_EQ(p->SettingsCopy().blackLevel[2], 0);

  // A rectangle outside the region of interest: logged, nothing changes, and the frame
  // driver still reports the result.
  LockedSettings{*p}->blackLevel[0] = 7;
  const Rect32 roi{8, 0, 16, 12};
  BBInitRaw(*p, raw.data(), &roi, 1, 1);
  EXPECT_EQ(p->SettingsCopy().blackLevel[0], 7);
  EXPECT_TRUE(services.Logged("BBInitRaw: bad rc, ae = [4, 0, 5, 12], roi = [8, 0, 16, 12]"));
  // Cleared so that what is checked below can only come from the frame driver.
  log.black.clear();
  p->abbRequest = 1;
  // A flat 50 differs from all three stored levels, so a measurement made by mistake would show in
  // the report.
  std::vector<std::uint8_t> cropped(8 * 12, 50);
  std::vector<std::uint8_t> out(OutputRowPitch<std::uint8_t>(8, 3) * 12);
  PL_ProcessBayer(*p, cropped.data(), out.data(), &roi, 1, false, nullptr);
  EXPECT_EQ(log.black, (std::vector<std::uint16_t>{7, 40, 0}));
}

TEST(Balance, BinTwoMeasuresTheScaledRectangle) {
  FakeServices services;
  services.flags |= kTraceDebugClass;
  BalanceLog log;
  auto p = MakeMeasuring<std::uint8_t>(services, log, 1, 1920, 1080);
  // Given in full-resolution pixels. Binning by two halves it to 350..500 x 200..300, exactly the
  // bright patch; used unscaled, it would start at column 700 and meet only zeros.
  p->abbRect = Rect32{700, 400, 1000, 600};
  // The binned 960 x 540 frame: samples inside 350..500 x 200..300 are 100, others 0.
  std::vector<std::uint8_t> raw(960 * 540, 0);
  for (int y = 200; y < 300; ++y)
    for (int x = 350; x < 500; ++x) raw[y * 960 + x] = 100;
  BBInitRaw(*p, raw.data(), nullptr, 2, 1);
  EXPECT_EQ(p->SettingsCopy().blackLevel[0], 100);
  EXPECT_EQ(p->SettingsCopy().blackLevel[1], 100);
  EXPECT_EQ(p->SettingsCopy().blackLevel[2], 100);
}

TEST(Balance, RgbModeStoresTheMeasuredGainsScaledTo128) {
  FakeServices services;
  services.values.tempTint = false;
  BalanceLog log;
  auto p = MakeMeasuring<std::uint8_t>(services, log, 1, 8, 8);
  // Means 192, 300, 256 give gains 400, 256, 300.
  const std::int64_t sums[3] = {192, 300, 256}, counts[3] = {1, 1, 1};
  // The counts are 1, so the sums are the means. Green is the reference: red gets 256 * 300 / 192
  // = 400. Scaling the largest to 128 rounds to nearest, as 256 * 128 / 400 = 81.9 is stored as
  // 82.
  PL_ApplyWBMeans(*p, sums, counts);
  EXPECT_EQ(p->wbGain[0], 128);
  EXPECT_EQ(p->wbGain[1], 82);
  EXPECT_EQ(p->wbGain[2], 96);

  // A red mean of zero cannot be balanced: neutral gains.
  const std::int64_t dark[3] = {0, 300, 256};
  // Runs after a successful call on purpose: the 128s show that neutral gains are written, not
  // that the earlier ones are kept.
  PL_ApplyWBMeans(*p, dark, counts);
  EXPECT_EQ(p->wbGain[0], 128);
  EXPECT_EQ(p->wbGain[1], 128);
  EXPECT_EQ(p->wbGain[2], 128);
}

TEST(Balance, DeviceSumsBelowZeroGiveNoOffset) {
  FakeServices services;
  BalanceLog log;
  auto p = MakeMeasuring<std::uint16_t>(services, log, 1, 8, 8);
  // The means are -10, 10 and 2^30. The first clamps to 0 and the last to 4095, the top of a
  // 12-bit sample, before being stored in 16 bits.
  const std::int64_t sums[3] = {-640, 640, 1 << 30}, counts[3] = {64, 64, 1};
  PL_ApplyBBMeans(*p, sums, counts);
  EXPECT_EQ(p->SettingsCopy().blackLevel[0], 0);
  EXPECT_EQ(p->SettingsCopy().blackLevel[1], 10);
  EXPECT_EQ(p->SettingsCopy().blackLevel[2], 4095);  // at most the largest sample
}

// ------------------------------------------------------------------ DllAwbOnce

// A bottom-up B, G, R image of one colour, rows padded to 4 bytes.
template <class S>
std::vector<S> BgrImage(int w, int h, int b, int g, int r) {
  // Pads in bytes, then converts to samples. Five 8-bit pixels take 15 bytes, padded to 16
  // samples; three 16-bit pixels take 18 bytes, padded to 20, which is 10 samples.
  const std::size_t pitch = (static_cast<std::size_t>(w) * 3 * sizeof(S) + 3) / 4 * 4 / sizeof(S);
  std::vector<S> image(pitch * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      S* px = image.data() + pitch * y + 3 * x;
      px[0] = static_cast<S>(b), px[1] = static_cast<S>(g), px[2] = static_cast<S>(r);
    }
  return image;
}

TEST(DllAwbOnceTest, BalancesACastAndLeavesNeutralOrBadInputAlone) {
  auto grey = BgrImage<std::uint8_t>(5, 3, 80, 80, 80);
  const auto before = grey;
  // The return value is 1 when the image is left alone and 0 when it was balanced.
  EXPECT_EQ(DllAwbOnce(grey.data(), 5, 3, 0, 0, 5, 3, 8), 1);
  EXPECT_EQ(grey, before);

  auto cast = BgrImage<std::uint8_t>(5, 3, 40, 100, 200);  // reddish
  // The rectangle reaches past the image on all sides and must be cut to it, not refused.
  EXPECT_EQ(DllAwbOnce(cast.data(), 5, 3, -10, -10, 50, 50, 8), 0);
  // gR = 128, gB = 640: factors relative to 128 are 1, 2, 5.
  EXPECT_EQ(cast[0], 200);
  EXPECT_EQ(cast[1], 200);
  EXPECT_EQ(cast[2], 200);

  auto deep = BgrImage<std::uint16_t>(3, 2, 500, 1000, 2000);
  // Here the gains are 128, 256 and 512, so blue is multiplied by 4 and green by 2, bringing both
  // to red's 2000.
  EXPECT_EQ(DllAwbOnce(deep.data(), 3, 2, 0, 0, 3, 2, 12), 0);
  EXPECT_EQ(deep[0], 2000);
  EXPECT_EQ(deep[1], 2000);
  EXPECT_EQ(deep[2], 2000);

  auto same = BgrImage<std::uint8_t>(4, 4, 40, 100, 200);
  const auto untouched = same;
  // Every refused call gets the same image, so the one comparison at the end covers them all.
  for (int bits : {0, 17, 32, 40, -1}) EXPECT_EQ(DllAwbOnce(same.data(), 4, 4, 0, 0, 4, 4, bits), 1) << bits;
  EXPECT_EQ(DllAwbOnce(same.data(), 4, 4, 2, 2, 2, 4, 8), 1);  // empty rectangle
  EXPECT_EQ(DllAwbOnce(nullptr, 4, 4, 0, 0, 4, 4, 8), 1);
  EXPECT_EQ(same, untouched);
}

}  // namespace
}  // namespace colour_stages_test
}  // namespace vondra
