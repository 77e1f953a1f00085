// Tone tables and curves: the contrast/brightness/gamma table, the built-in and computed
// curves, the curve in force and its publication, the camera-processor path and the
// look-up kernels, alone and through real frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "pipeline/frame_drivers.h"
#include "pipeline/tone.h"
#include "test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace tone_test {
namespace {

using test::FakeServices;

// Runs CalcLut at the sample width the depth calls for, bytes up to 8 bits and 16-bit words above,
// and widens the result to 32 bits so that one set of checks serves every depth. No curve is
// passed, so entries show contrast, brightness and gamma alone.
std::vector<std::uint32_t> Table(std::uint8_t depth, std::uint8_t variant, std::int32_t contrast,
                                 std::int32_t brightness, std::int32_t gamma) {
  // A table has one entry for each sample value: 256 at 8 bits, 4096 at 12, 65536 at 16.
  const std::size_t n = std::size_t{1} << depth;
  std::vector<std::uint32_t> out(n);
  if (depth <= 8) {
    std::vector<std::uint8_t> t(n);
    CalcLut(t.data(), depth, variant, contrast, brightness, gamma, nullptr);
    std::copy(t.begin(), t.end(), out.begin());
  } else {
    std::vector<std::uint16_t> t(n);
    CalcLut(t.data(), depth, variant, contrast, brightness, gamma, nullptr);
    std::copy(t.begin(), t.end(), out.begin());
  }
  return out;
}

// ------------------------------------------------------------------ CalcLut

TEST(CalcLut, NeutralSettingsGiveTheIdentityAtEveryDepth) {
  // ASSERT rather than EXPECT stops at the first wrong entry; a broken 16-bit table would
  // otherwise report up to 65536 failures.
  for (std::uint8_t depth : {8, 10, 12, 14, 16}) {
    for (std::uint8_t variant : {0, 1}) {
      const auto t = Table(depth, variant, 0, 0, 100);
      for (std::size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], i) << "depth " << int(depth) << " entry " << i;
    }
  }
}

TEST(CalcLut, WorkedEntries) {
  // One expected entry of one table; value is what CalcLut must store at index entry for these
  // settings.
  struct Case {
    std::uint8_t depth, variant;
    std::int32_t contrast, brightness, gamma;
    std::size_t entry;
    std::uint32_t value;
  };
  // Results are truncated, not rounded: brightness 128 takes 100 to 100 x 255 / 127 = 200.8,
  // stored as 200, and gamma 50 takes 1 at 12 bits to the square root of 4095, 63.99, stored as
  // 63. The combined 8-bit row goes 100 to 89 by contrast, to 110 by brightness and to 72 by
  // gamma, so it also pins the order of the three steps.
  const Case cases[] = {
      // brightness 255: 0 stays 0, everything else is max
      {8, 0, 0, 255, 100, 0, 0},
      {8, 0, 0, 255, 100, 1, 255},
      {8, 0, 0, 255, 100, 128, 255},
      {12, 0, 0, 255, 100, 1, 4095},
      // brightness 128: i x 255 / 127; brightness -100: i + trunc(i x -100 / 255)
      {8, 0, 0, 128, 100, 100, 200},
      {8, 0, 0, -100, 100, 200, 122},
      // gamma 20 lifts, gamma 180 darkens
      {8, 0, 0, 0, 20, 1, 84},
      {8, 0, 0, 0, 180, 128, 73},
      {12, 0, 0, 0, 50, 2048, 2895},
      {12, 0, 0, 0, 50, 1, 63},
      // contrast 255, first formula: i + (i - 128) x 255 / 255 clamped
      {8, 0, 255, 0, 100, 0, 0},
      {8, 0, 255, 0, 100, 128, 128},
      {8, 0, 255, 0, 100, 200, 255},
      // second formula: i + (i - 128 x contrast) / 255 clamped
      {8, 1, 255, 0, 100, 0, 0},
      {8, 1, 255, 0, 100, 128, 0},
      {8, 1, 255, 0, 100, 200, 72},
      {8, 1, 255, 0, 100, 255, 128},
      {12, 1, -200, 0, 100, 0, 1606},
      {12, 1, -200, 0, 100, 2048, 3662},
      // contrast, then brightness, then gamma
      {8, 0, 100, 50, 150, 100, 72},
      {16, 0, 60, -30, 70, 1000, 0},
      {16, 0, 60, -30, 70, 40000, 43751},
  };
  // The whole table is built again for each case and one entry is read, so cases do not depend on
  // each other or on their order.
  for (const Case& c : cases) {
    EXPECT_EQ(Table(c.depth, c.variant, c.contrast, c.brightness, c.gamma)[c.entry], c.value)
        << "depth " << int(c.depth) << " variant " << int(c.variant) << " con " << c.contrast << " bri "
        << c.brightness << " gmm " << c.gamma << " entry " << c.entry;
  }
}

TEST(CalcLut, BrightnessMinus255BlacksOutEverything) {
  // At -255 the darkening formula gives i + i x -255 / 255 = 0 for every i. Entries are unsigned,
  // so a sum of zero proves that each one is zero.
  for (std::uint8_t depth : {8, 12}) {
    const auto t = Table(depth, 0, 0, -255, 100);
    EXPECT_EQ(std::accumulate(t.begin(), t.end(), std::uint64_t{0}), 0u) << int(depth);
  }
}

TEST(CalcLut, TheCurveIsAppliedLast) {
  std::vector<std::uint8_t> curve(256);
  // An inverting curve makes the order visible. Gamma 180 takes 128 to 73 and the curve then takes
  // 73 to 182; with the curve first, 128 would become 127 before gamma and end up dark.
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<std::uint8_t>(255 - i);
  std::vector<std::uint8_t> t(256);
  CalcLut(t.data(), 8, 0, 0, 0, 100, curve.data());
  EXPECT_EQ(t, curve);
  CalcLut(t.data(), 8, 0, 0, 0, 180, curve.data());
  EXPECT_EQ(t[128], 255 - 73);

  std::vector<std::uint16_t> wide(4096), t12(4096);
  // Brightness 255 sends entry 7 to 4095 and the curve halves that to 2047. In the other order 7
  // would become 3 and then 4095. Entry 0 stays 0 through both steps.
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint16_t>(i / 2);
  CalcLut(t12.data(), 12, 0, 0, 255, 100, wide.data());
  EXPECT_EQ(t12[0], 0);
  EXPECT_EQ(t12[7], 2047);
}

TEST(CalcLut, BadDepthWritesNothing) {
  // The buffer has only four entries, each holding a marker value. Depths 0 and 17 lie just
  // outside the accepted range, and the final comparison shows that neither call touched the
  // buffer.
  std::vector<std::uint16_t> t(4, 0xABCD);
  CalcLut(t.data(), 0, 0, 0, 0, 100, nullptr);
  CalcLut(t.data(), 17, 0, 0, 0, 100, nullptr);
  CalcLut(nullptr, 8, 0, 0, 0, 100, nullptr);
  EXPECT_EQ(t, std::vector<std::uint16_t>(4, 0xABCD));
}

TEST(CalcLut, LogsItsParametersAndTheTableByTraceFlags) {
  std::vector<std::uint8_t> t(256);
  {
    FakeServices log;
    // With all these bits set the log holds one parameter line and then the table at 16 entries a
    // line: 1 + 256 / 16 = 17.
    log.flags = kTraceDebug | kTraceRequest | kTraceLut | kTraceVerbose;
    CalcLut(t.data(), 8, 0, 255, 0, 100, nullptr, &log);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "CalcLut: bitdepth = 8, con = 255, bri = 0, gmm = 100, curve = 0, max = 255");
    EXPECT_EQ(lines[1], "CalcLut: 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
    EXPECT_EQ(lines[9], "CalcLut: 128, 130, 132, 134, 136, 138, 140, 142, 144, 146, 148, 150, 152, 154, 156, 158");
    EXPECT_EQ(lines[16], "CalcLut: 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255");
  }
  {
    FakeServices log;  // no request bit: no parameter line; no verbose bit: no table lines
    log.flags = kTraceDebug | kTraceLut;
    // Passing the table as its own curve only serves to have a non-null curve; the log prints that
    // as curve = 1. The entries are not checked here.
    CalcLut(t.data(), 8, 0, 0, 0, 100, t.data(), &log);
    EXPECT_TRUE(log.Lines().empty());
    log.flags = kTraceDebug | kTraceRequest;
    CalcLut(t.data(), 8, 0, 0, 0, 100, t.data(), &log);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"CalcLut: bitdepth = 8, con = 0, bri = 0, gmm = 100, curve = 1, max = 255"});
  }
  {
    FakeServices log;
    log.flags = kTraceLut | kTraceVerbose;
    std::vector<std::uint16_t> wide(4096);
    CalcLut(wide.data(), 12, 0, 0, 0, 100, nullptr, &log);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[255], "CalcLut: 4080, 4081, 4082, 4083, 4084, 4085, 4086, 4087, 4088, 4089, 4090, 4091, 4092, "
                          "4093, 4094, 4095");
  }
}

// ------------------------------------------------------------------ built-in and computed curves

TEST(BuiltinCurve, PassesThroughBothSampleSetsAndNeverFalls) {
  // Samples of the 16-bit curve at every 4096th entry and of the 8-bit curve at every 16th. The
  // last entries, 65535 and 255, fall outside this spacing and are checked on their own.
  const std::uint16_t wide[16] = {0,     6907,  15356, 22777, 29483, 35373, 40754, 45634,
                                  49730, 53312, 56540, 59110, 61207, 62965, 64250, 65021};
  const std::uint8_t narrow[16] = {0, 27, 60, 89, 115, 138, 159, 178, 194, 208, 220, 230, 239, 245, 250, 253};
  const std::uint16_t* c16 = BuiltinCurve16();
  const std::uint8_t* c8 = BuiltinCurve8();
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(c16[k * 4096], wide[k]) << "entry " << k * 4096;
    EXPECT_EQ(c8[k * 16], narrow[k]) << "8-bit entry " << k * 16;
  }
  EXPECT_EQ(c16[65535], 65535);
  EXPECT_EQ(c8[255], 255);
  for (int i = 0; i < 65535; ++i) ASSERT_LE(c16[i], c16[i + 1]) << i;
  // Index i is scaled by 257 so that 255 reaches 65535 exactly. This is why narrow[1] is 27
  // although 6907 >> 8 is 26: the 8-bit entry 16 reads the wide curve at 4112, not at 4096.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(c8[i], c16[i * 257] >> 8) << i;
  // The shadows are lifted: every entry lies on or above the identity.
  for (int i = 0; i < 65536; ++i) ASSERT_GE(c16[i], i) << i;
}

TEST(ToneMapCurve, EndsAndMidpointsAtEveryWidth) {
  std::uint8_t c8[256];
  ToneMapCurve8(c8);
  EXPECT_EQ(c8[0], 1);  // the curve's floor is 1/255 of full scale
  EXPECT_EQ(c8[1], 2);
  EXPECT_EQ(c8[16], 43);
  EXPECT_EQ(c8[80], 154);
  EXPECT_EQ(c8[128], 199);
  EXPECT_EQ(c8[254], 254);
  EXPECT_EQ(c8[255], 255);
  // The loop stops one short of the last index because each step reads its right-hand neighbour.
  for (int i = 0; i < 255; ++i) ASSERT_LE(c8[i], c8[i + 1]) << i;

  struct Case {
    std::uint8_t depth;
    std::size_t entry;
    std::uint16_t value;
  };
  // The floor of 1/255 scales with the depth: 4095 / 255 gives 16 at 12 bits and 65535 / 255 gives
  // 257 at 16 bits. The top entry stays at full scale at both depths.
  for (const Case c : {Case{12, 0, 16}, Case{12, 2048, 3193}, Case{12, 4095, 4095}, Case{16, 0, 257},
                       Case{16, 32768, 51109}, Case{16, 65535, 65535}}) {
    std::vector<std::uint16_t> t(std::size_t{1} << c.depth);
    ToneMapCurve16(c.depth, t.data());
    EXPECT_EQ(t[c.entry], c.value) << int(c.depth) << " entry " << c.entry;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) ASSERT_LE(t[i], t[i + 1]) << i;
  }
}

// ------------------------------------------------------------------ the pipeline's tables

template <class T>
PipelinePtr<T> MakePipeline(FakeServices& services, PipelineModel model, std::uint8_t format,
                            std::uint32_t outputKind, std::int32_t w = 8, std::int32_t h = 4) {
  // The braces fill the first four fields of PipelineShape by position, so reordering that struct
  // would change what these tests build. The order of the colours, the Bayer phase and band
  // threads keep their defaults.
  return test::MakePipeline<T>(services, model, {format, outputKind, w, h});
}

// The colour model with the tone-curve capability switched on. Without toneCurve the pipeline
// publishes no curve, whatever mode or table is set. Extra flags are added to those of the base
// model.
PipelineModel CurveModel(std::uint64_t flags = 0) {
  PipelineModel m = test::ColourModel();
  m.flags |= flags;
  m.toneCurve = 1;
  return m;
}

// Cuts a 65536-entry curve down to a given depth by taking every (1 << shift)-th entry and
// dropping the low bits of its value. At 12 bits the shift is 4, so entry 4095 is wide[65520] >>
// 4. The depth must not exceed 16, or the shift turns negative.
std::vector<std::uint16_t> Reduced(const std::uint16_t* wide, int depth) {
  std::vector<std::uint16_t> out(std::size_t{1} << depth);
  const int shift = 16 - depth;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>(wide[i << shift] >> shift);
  return out;
}

// Returns the curve of the current set by value, so the result stays as it was when a later call
// publishes another set. An empty vector means that no curve is in force.
template <class T>
std::vector<T> PublishedCurve(const Pipeline<T>& p) {
  return p.curveTables.Load()->curve;
}

TEST(ToneTables, EachRebuildPublishesANewGenerationAndLeavesSnapshotsAlone) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  ASSERT_TRUE(p);
  // The snapshot is held across the next rebuild on purpose: a rebuild has to publish a new set
  // and leave the one that a running frame may hold as it is.
  const auto before = p->toneTables.Load();
  EXPECT_FALSE(before->active);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(before->toneLut[i], i);

  // The setter returns 0 when it changed something and 1 when the values were already in force.
  EXPECT_EQ(PL_SetContrastGamma(*p, 0, 180), 0);
  const auto after = p->toneTables.Load();
  EXPECT_EQ(after->toneGeneration, before->toneGeneration + 1);
  EXPECT_TRUE(after->active);
  EXPECT_EQ(after->toneLut[128], 73);
  EXPECT_EQ(before->toneLut[128], 128);  // a frame's earlier snapshot is untouched

  EXPECT_EQ(PL_SetContrastGamma(*p, 0, 180), 1);  // unchanged: no rebuild
  EXPECT_EQ(p->toneTables.Load(), after);
  EXPECT_EQ(PL_SetContrastGamma(*p, 999, 5), 0);  // clamped to 255 and 20
  EXPECT_EQ(p->SettingsCopy().contrast, 255);
  EXPECT_EQ(p->SettingsCopy().gamma, 20);
  EXPECT_EQ(p->toneTables.Load()->toneGeneration, after->toneGeneration + 1);
  // Neutral settings still rebuild the table, but the new set is marked inactive.
  EXPECT_EQ(PL_SetContrastGamma(*p, 0, 100), 0);
  EXPECT_FALSE(p->toneTables.Load()->active);
}

TEST(ToneTables, SixteenBitTableFollowsTheBitDepthAndTheContrastVariant) {
  FakeServices services;
  PipelineModel model = test::MonoModel();
  model.contrastVariant = 1;
  auto p = MakePipeline<std::uint16_t>(services, model, 2, kOutputGrey16);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->bitDepth, 12);
  // The second contrast formula at 12 bits gives entry 0 the value 2048 x 200 / 255 = 1606. Entry
  // 4095 would come to about 5717 and is clamped to 4095.
  PL_SetContrastGamma(*p, -200, 100);
  const auto t = p->toneTables.Load();
  EXPECT_EQ(t->toneLut[0], 1606);
  EXPECT_EQ(t->toneLut[2048], 3662);
  EXPECT_EQ(t->toneLut[4095], 4095);
  // The table covers every 16-bit sample value even at a lower depth, so a stray sample above 4095
  // still finds an entry.
  EXPECT_EQ(t->toneLut[65535], 4095);  // beyond the depth: the top entry
}

TEST(CurveTables, ModesGiveTheCurveInForceAndModeZeroGivesNone) {
  FakeServices services;
  auto p8 = MakePipeline<std::uint8_t>(services, CurveModel(), 0, kOutputRgb24);
  auto p12 = MakePipeline<std::uint16_t>(services, CurveModel(), 2, kOutputRgb48);
  ASSERT_TRUE(p8 && p12);
  ASSERT_EQ(p12->bitDepth, 12);
  std::uint8_t computed8[256];
  ToneMapCurve8(computed8);
  std::vector<std::uint16_t> computed12(4096);
  ToneMapCurve16(12, computed12.data());

  // Mode 2 comes up twice, once after another curve and once after none, so that leaving mode 0 is
  // covered too. The loop ends in mode 2, which the repeat check below relies on.
  for (std::uint32_t mode : {1u, 2u, 0u, 2u}) {
    PL_SetCurve(*p8, mode);
    PL_SetCurve(*p12, mode);
    EXPECT_EQ(PL_GetCurve(*p8), mode);
    const auto c8 = PublishedCurve(*p8);
    const auto c12 = PublishedCurve(*p12);
    if (mode == 0) {
      EXPECT_TRUE(c8.empty());
      EXPECT_TRUE(c12.empty());
      EXPECT_EQ(PL_CurveLut(*p8, 8), nullptr);
      EXPECT_EQ(PL_CurveLut(*p12, 12), nullptr);
    } else if (mode == 1) {
      EXPECT_EQ(c8, std::vector<std::uint8_t>(BuiltinCurve8(), BuiltinCurve8() + 256));
      EXPECT_EQ(c12, Reduced(BuiltinCurve16(), 12));
      EXPECT_EQ(PL_CurveLut(*p8, 8), BuiltinCurve8());
      // What PL_CurveLut returns depends on the depth asked for, not only on that of the pipeline.
      // The 12-bit pipeline gives the built-in table itself for 16 bits and its own published
      // reduction for 12.
      EXPECT_EQ(PL_CurveLut(*p12, 16), BuiltinCurve16());
      EXPECT_EQ(PL_CurveLut(*p12, 12), p12->curveTables.Load()->curve.data());
    } else {
      EXPECT_EQ(c8, std::vector<std::uint8_t>(computed8, computed8 + 256));
      EXPECT_EQ(c12, computed12);
      EXPECT_EQ(PL_CurveLut(*p8, 8), p8->curveTables.Load()->curve.data());
    }
  }
  // Same mode again: 1, nothing republished.
  const auto set = p8->curveTables.Load();
  EXPECT_EQ(PL_SetCurve(*p8, 2), 1);
  EXPECT_EQ(p8->curveTables.Load(), set);
}

TEST(CurveTables, CallersTablesTakePrecedenceAndAreCopied) {
  FakeServices services;
  auto p8 = MakePipeline<std::uint8_t>(services, CurveModel(), 0, kOutputRgb24);
  auto p12 = MakePipeline<std::uint16_t>(services, CurveModel(), 2, kOutputRgb48);
  ASSERT_TRUE(p8 && p12);
  // The tables live on the heap so that the test can free one halfway, as a host might.
  auto user8 = std::make_unique<std::uint8_t[]>(256);
  auto user16 = std::make_unique<std::uint16_t[]>(65536);
  for (int i = 0; i < 256; ++i) user8[i] = static_cast<std::uint8_t>(255 - i);
  for (int i = 0; i < 65536; ++i) user16[i] = static_cast<std::uint16_t>(65535 - i);

  const std::uint32_t generation = p12->curveTables.Load()->curveGeneration;
  // Both widths are handed to both pipelines, and each uses the one that fits it. The generation
  // check shows that setting two tables in one call publishes a single new set.
  EXPECT_EQ(PL_SetCurveTable(*p8, user8.get(), user16.get()), 0);
  EXPECT_EQ(PL_SetCurveTable(*p12, user8.get(), user16.get()), 0);
  EXPECT_EQ(p12->curveTables.Load()->curveGeneration, generation + 1);
  // 8 bits: the caller's 8-bit table itself; 16 bits: the 16-bit table itself; between:
  // its reduction, in every mode.
  for (std::uint32_t mode : {0u, 1u, 2u}) {
    PL_SetCurve(*p8, mode);
    PL_SetCurve(*p12, mode);
    EXPECT_EQ(PL_CurveLut(*p8, 8), user8.get());
    EXPECT_EQ(PL_CurveLut(*p12, 16), user16.get());
    EXPECT_EQ(PublishedCurve(*p8), std::vector<std::uint8_t>(user8.get(), user8.get() + 256));
    EXPECT_EQ(PublishedCurve(*p12), Reduced(user16.get(), 12));
    // The caller's table runs backwards, so the reduction does too: entry 4095 is (65535 - 65520)
    // >> 4 = 0 and entry 0 is 65535 >> 4 = 4095.
    EXPECT_EQ(PublishedCurve(*p12)[4095], 0);
    EXPECT_EQ(PublishedCurve(*p12)[0], 4095);
  }
  // The frame's curve is a copy: a host that changes or frees its table afterwards does
  // not reach a frame's snapshot.
  const auto snapshot = p12->curveTables.Load();
  const std::vector<std::uint16_t> expected = Reduced(user16.get(), 12);
  // The expected curve is computed before the overwrite; reducing the table afterwards would
  // compare against the new contents.
  std::fill(user16.get(), user16.get() + 65536, 7);
  EXPECT_EQ(snapshot->curve, expected);

  // Null pointers return to the modes.
  PL_SetCurve(*p12, 1);
  // The tables are withdrawn before user16 is freed. While they are set, PL_CurveLut returns the
  // caller's own pointer, so the order of these two lines matters.
  PL_SetCurveTable(*p12, nullptr, nullptr);
  user16.reset();
  EXPECT_EQ(PublishedCurve(*p12), Reduced(BuiltinCurve16(), 12));
  EXPECT_EQ(PL_CurveLut(*p12, 16), BuiltinCurve16());
}

TEST(CurveTables, ModelsWithoutTheCapabilityPublishNoCurve) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, test::ColourModel(), 0, kOutputRgb24);
  ASSERT_TRUE(p);
  // Both ways of asking for a curve are tried. The model lacks the capability, so the mode still
  // reads back as 0 and the published curve stays empty.
  std::uint8_t user[256] = {};
  PL_SetCurveTable(*p, user, nullptr);
  PL_SetCurve(*p, 1);
  EXPECT_TRUE(PublishedCurve(*p).empty());
  EXPECT_EQ(PL_GetCurve(*p), 0u);
}

// A settings apply sets the mode bits directly and then rebuilds the tone table; the
// curve of the frames follows it.
TEST(CurveTables, ToneRebuildPicksUpAModeSetByTheSettings) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, CurveModel(), 0, kOutputRgb24);
  ASSERT_TRUE(p);
  {
    // Writing the flags directly bypasses PL_SetCurve, so nothing is published at this point. The
    // inner braces end the lifetime of the locked settings before the rebuild.
    LockedSettings locked(*p);
    locked->flags = (locked->flags & ~settings_flags::kToneMask) | settings_flags::kToneBuiltinCurve;
  }
  // Read after the flags were written and before the rebuild, so the step of one can only come
  // from PL_UpdateLut.
  const std::uint32_t generation = p->curveTables.Load()->curveGeneration;
  PL_UpdateLut(*p);
  EXPECT_EQ(PublishedCurve(*p), std::vector<std::uint8_t>(BuiltinCurve8(), BuiltinCurve8() + 256));
  EXPECT_EQ(p->curveTables.Load()->curveGeneration, generation + 1);
  PL_UpdateLut(*p);  // nothing changed: the same set stays
  EXPECT_EQ(p->curveTables.Load()->curveGeneration, generation + 1);
}

// ------------------------------------------------------------------ camera-processor path

struct IspRecorder {
  // What the camera hook last received, widened to 16 bits so that 8-bit and wider tables are
  // compared alike; calls counts how often the hook ran.
  std::vector<std::uint16_t> table;
  int calls = 0;
};

// Installs a hook that copies each table the pipeline sends to the camera. The hook keeps a
// reference to r, so r must be alive whenever it runs. The table arrives as an untyped pointer, so
// depth must match the pipeline: 8 reads 256 bytes, 12 reads 4096 words.
template <class T>
void RecordIsp(Pipeline<T>& p, IspRecorder& r, std::uint8_t depth) {
  p.hooks.ispGamma = [&r, depth](const void* table) {
    ++r.calls;
    const std::size_t n = std::size_t{1} << depth;
    r.table.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      r.table[i] = depth == 8 ? static_cast<const std::uint8_t*>(table)[i] : static_cast<const std::uint16_t*>(table)[i];
    }
  };
}

TEST(IspPath, TheCameraGetsTheCurveAtNeutralSettings) {
  FakeServices services;
  std::uint8_t computed8[256];
  ToneMapCurve8(computed8);
  {
    PipelineModel model = CurveModel(model_flags::kIsp);
    model.maxBitDepth = 8;
    auto p = MakePipeline<std::uint8_t>(services, model, 0, kOutputRgb24);
    ASSERT_TRUE(p);
    IspRecorder r;
    RecordIsp(*p, r, 8);
    const auto tone = p->toneTables.Load();
    // Setting a mode that is already in force does nothing, so the explicit rebuild makes sure
    // that the camera is sent a table whatever the mode was before.
    PL_SetCurve(*p, 2);
    PL_UpdateLut(*p);
    EXPECT_EQ(r.table, std::vector<std::uint16_t>(computed8, computed8 + 256));
    PL_SetCurve(*p, 1);
    EXPECT_EQ(r.table, std::vector<std::uint16_t>(BuiltinCurve8(), BuiltinCurve8() + 256));
    PL_SetCurve(*p, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(r.table[i], i);
    // Contrast, brightness and gamma go to the camera too; the software table stays.
    PL_SetContrastGamma(*p, 0, 180);
    EXPECT_EQ(r.table[128], 73);
    // Compares the published set itself, not its contents: the software side was not even rebuilt
    // with equal values.
    EXPECT_EQ(p->toneTables.Load(), tone);
    EXPECT_TRUE(PublishedCurve(*p).empty());
  }
  {
    PipelineModel model = CurveModel(model_flags::kIsp);  // 12 bits
    auto p = MakePipeline<std::uint16_t>(services, model, 2, kOutputRgb48);
    ASSERT_TRUE(p);
    IspRecorder r;
    RecordIsp(*p, r, 12);
    // Going through mode 0 makes mode 1 a real change, so a new table is sent to the recorder.
    PL_SetCurve(*p, 0);
    PL_SetCurve(*p, 1);
    EXPECT_EQ(r.table, Reduced(BuiltinCurve16(), 12));
    std::vector<std::uint16_t> user16(65536);
    std::vector<std::uint8_t> user8(256);
    // Dividing by 3 gives a curve unlike both the built-in one and the identity, so a match can
    // only come from the caller's 16-bit table.
    for (int i = 0; i < 65536; ++i) user16[i] = static_cast<std::uint16_t>(i / 3);
    const int calls = r.calls;
    EXPECT_EQ(PL_SetCurveTable(*p, user8.data(), user16.data()), 0);
    EXPECT_EQ(r.calls, calls + 1);
    EXPECT_EQ(r.table, Reduced(user16.data(), 12));
  }
}

TEST(IspPath, CurveOnlyWithTheCapabilityOrTheCameraCurveBit) {
  FakeServices services;
  PipelineModel model = test::ColourModel();
  model.flags |= model_flags::kIsp;
  model.maxBitDepth = 8;
  auto p = MakePipeline<std::uint8_t>(services, model, 0, kOutputRgb24);
  ASSERT_TRUE(p);
  {
    LockedSettings locked(*p);
    locked->flags = (locked->flags & ~settings_flags::kToneMask) | settings_flags::kToneBuiltinCurve;
  }
  IspRecorder r;
  RecordIsp(*p, r, 8);
  PL_UpdateLut(*p);
  // The mode bits ask for the built-in curve, but the model has neither the capability nor
  // ispCurve set, so the camera gets the plain identity table.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(r.table[i], i);
  p->ispCurve = 1;
  PL_UpdateLut(*p);
  EXPECT_EQ(r.table, std::vector<std::uint16_t>(BuiltinCurve8(), BuiltinCurve8() + 256));
  // forceSoftIsp: the software path, and the camera hears nothing.
  p->forceSoftIsp = 1;
  // The count is taken just before the change, so an equal count afterwards shows that the gamma
  // went to the software table alone.
  const int calls = r.calls;
  PL_SetContrastGamma(*p, 0, 180);
  EXPECT_EQ(r.calls, calls);
  EXPECT_EQ(p->toneTables.Load()->toneLut[128], 73);
}

// ------------------------------------------------------------------ kernels

TEST(LutKernels, PlainKernelsOnPaddedRows) {
  std::vector<std::uint8_t> table(256);
  // XOR with 0x5A changes every value and maps no two to the same result, so a skipped or doubled
  // look-up shows: 10 becomes 80, and a second look-up would give 10 again.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  std::vector<std::uint8_t> red(256), green(256), blue(256);
  for (int i = 0; i < 256; ++i) {
    red[i] = static_cast<std::uint8_t>(i + 1);
    green[i] = static_cast<std::uint8_t>(i + 2);
    blue[i] = static_cast<std::uint8_t>(i + 3);
  }
  // Three pixels of three samples: 9 bytes, rows padded to 12; the padding is kept.
  const std::vector<std::uint8_t> image = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0xEE, 0xEE, 0xEE,
                                           11, 21, 31, 41, 51, 61, 71, 81, 91, 0xEE, 0xEE, 0xEE};
  auto grey = image;
  // LutGrey looks up the first sample of a pixel and writes the result to all three. The pixel 10,
  // 20, 30 becomes 80, 80, 80; its second and third samples are never used.
  LutGrey(table.data(), table.size(), grey.data(), 3, 2, 3);
  EXPECT_EQ(grey, (std::vector<std::uint8_t>{80, 80, 80, 114, 114, 114, 28, 28, 28, 0xEE, 0xEE, 0xEE,
                                             81, 81, 81, 115, 115, 115, 29, 29, 29, 0xEE, 0xEE, 0xEE}));
  auto all = image;
  LutAll(table.data(), table.size(), all.data(), 3, 2, 3);
  EXPECT_EQ(all[1], 20 ^ 0x5A);
  EXPECT_EQ(all[8], 90 ^ 0x5A);
  EXPECT_EQ(all[9], 0xEE);
  auto rgb = image;
  // The tables add 1, 2 and 3, so the result names the table used. In RGB order 10, 20, 30 becomes
  // 11, 22, 33; with the bgr argument set, blue comes first and gives 13, 22, 31.
  LutPerChannel(red.data(), green.data(), blue.data(), 256, false, rgb.data(), 3, 2, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3), (std::vector<std::uint8_t>{11, 22, 33}));
  auto bgr = image;
  LutPerChannel(red.data(), green.data(), blue.data(), 256, true, bgr.data(), 3, 2, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(bgr.begin(), bgr.begin() + 3), (std::vector<std::uint8_t>{13, 22, 31}));
  EXPECT_EQ(bgr[11], 0xEE);

  // Four samples: the fourth is kept; one sample: grey only.
  std::vector<std::uint8_t> four = {1, 2, 3, 4};
  LutAll(table.data(), 256, four.data(), 1, 1, 4);
  EXPECT_EQ(four, (std::vector<std::uint8_t>{1 ^ 0x5A, 2 ^ 0x5A, 3 ^ 0x5A, 4}));
  std::vector<std::uint8_t> one = {1, 2, 3, 0xEE};
  LutGrey(table.data(), 256, one.data(), 3, 1, 1);
  EXPECT_EQ(one, (std::vector<std::uint8_t>{1 ^ 0x5A, 2 ^ 0x5A, 3 ^ 0x5A, 0xEE}));
}

TEST(LutKernels, WideSamplesBeyondTheTableTakeItsLastEntry) {
  std::vector<std::uint16_t> table(4096);
  // The table falls, so its last entry is 0. Samples 4096 and 65535 must therefore become 0; a
  // kernel that left them alone or clamped them to 4095 would be caught.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(4095 - i);
  std::vector<std::uint16_t> image = {0, 4095, 4096, 65535, 9, 10};  // two pixels, 6 samples: no padding
  LutAll(table.data(), table.size(), image.data(), 2, 1, 3);
  EXPECT_EQ(image, (std::vector<std::uint16_t>{4095, 0, 0, 0, 4086, 4085}));
}

// ------------------------------------------------------------------ through frames

TEST(ToneFrames, MonoEightBitFrameFollowsTheTable) {
  FakeServices services;
  // Two equal rows of every sample value, so that the row order of the output does not
  // matter.
  auto p = MakePipeline<std::uint8_t>(services, test::MonoModel(), 0, kOutputGrey8, 256, 2);
  ASSERT_TRUE(p);
  PL_SetContrastGamma(*p, 0, 180);
  std::vector<std::uint8_t> raw(512), out(512, 0xEE);
  // The cast wraps at 256, which gives the two equal rows; v & 255 below undoes the same wrap.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i);
  PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
  for (int v = 0; v < 512; ++v) {
    ASSERT_EQ(out[v], static_cast<int>(std::pow((v & 255) / 255.0, 1.8) * 255)) << v;
  }
  EXPECT_EQ(out[128], 73);
}

TEST(ToneFrames, MonoSixteenBitFrameFollowsTheTable) {
  FakeServices services;
  auto p = MakePipeline<std::uint16_t>(services, test::MonoModel(), 2, kOutputGrey16, 4096, 2);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->bitDepth, 12);
  PL_SetContrastGamma(*p, 100, 100);
  std::vector<std::uint16_t> raw(8192), out(8192, 0xEEEE);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint16_t>(i & 4095);
  PL_ProcessMono(*p, raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
  for (int i = 0; i < 8192; ++i) {
    const int v = i & 4095;
    // The first contrast formula around the 12-bit midpoint, clamped and then truncated. Sample
    // 3000 becomes 3000 + 952 x 100 / 255 = 3373, 500 falls below zero and gives 0, and 4095 stays
    // at the top.
    const double c = v + (v - 2048.0) * 100 / 255;
    const int expected = c > 4095 ? 4095 : c < 0 ? 0 : static_cast<int>(c);
    ASSERT_EQ(out[i], expected) << i;
  }
  // Back to neutral: the frame passes unchanged.
  PL_SetContrastGamma(*p, 0, 100);
  // The input is filled again so that the second pass does not depend on what the first one left
  // in raw.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint16_t>(i & 4095);
  PL_ProcessMono(*p, raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
  EXPECT_EQ(out, raw);
}

TEST(ToneFrames, CameraProcessorModelRunsNoToneOrCurveStage) {
  FakeServices services;
  PipelineModel mono = test::MonoModel();
  mono.flags |= model_flags::kIsp;
  mono.toneCurve = 1;
  auto p = MakePipeline<std::uint8_t>(services, mono, 0, kOutputGrey8, 256, 1);
  ASSERT_TRUE(p);
  // Gamma 180 would turn 128 into 73 in software. The output equals the input, so this setting did
  // not reach the pixels here.
  PL_SetContrastGamma(*p, 0, 180);
  std::vector<std::uint8_t> raw(256), out(256);
  std::iota(raw.begin(), raw.end(), 0);
  PL_ProcessMono(*p, raw.data(), out.data(), nullptr, 1, false, nullptr);
  EXPECT_EQ(out, raw);

  auto c = MakePipeline<std::uint8_t>(services, CurveModel(model_flags::kIsp), 8, kOutputRgb24, 4, 2);
  ASSERT_TRUE(c);
  PL_SetCurve(*c, 1);
  // OutputRowPitch allows for row padding, so the buffer is sized by pitch, not by width x 3. The
  // samples start at 100, where the built-in curve gives at least 138; had it run, every sample
  // would have changed.
  std::vector<std::uint8_t> image(OutputRowPitch<std::uint8_t>(4, 3) * 2);
  std::iota(image.begin(), image.end(), 100);
  const auto before = image;
  PL_ProcessRgb(*c, image.data(), nullptr, 1, image.data(), nullptr);
  EXPECT_EQ(image, before);
}

TEST(ToneFrames, ColourFrameGoesThroughTheCurveInForce) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, CurveModel(), 8, kOutputRgb32, 4, 2);
  ASSERT_TRUE(p);
  std::vector<std::uint8_t> input(4 * 4 * 2);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::uint8_t computed[256];
  ToneMapCurve8(computed);
  // Mode 0 comes last, after two curves were in force, to show that a curve can also be taken away
  // again. Processing is in place, so each mode starts from a fresh copy of the input.
  for (std::uint32_t mode : {1u, 2u, 0u}) {
    PL_SetCurve(*p, mode);
    auto image = input;
    PL_ProcessRgb(*p, image.data(), nullptr, 1, image.data(), nullptr);
    for (std::size_t i = 0; i < image.size(); ++i) {
      const std::uint8_t v = input[i];
      // Every fourth sample of the 32-bit pixel is expected unchanged in all modes; only the first
      // three go through the curve.
      const std::uint8_t expected = i % 4 == 3 ? v : mode == 1 ? BuiltinCurve8()[v] : mode == 2 ? computed[v] : v;
      ASSERT_EQ(image[i], expected) << "mode " << mode << " sample " << i;
    }
  }
}

TEST(ToneFrames, CurveStageSkipsOneSampleOutput) {
  FakeServices services;
  auto p = MakePipeline<std::uint8_t>(services, CurveModel(), 0, kOutputGrey8, 8, 2);
  ASSERT_TRUE(p);
  PL_SetCurve(*p, 1);
  // ToneStage is called directly and not through a frame driver, so the test fills p->frame
  // itself, after the mode is set. The assertion that follows proves that a curve is in force,
  // without which an unchanged band would mean nothing.
  p->frame = TakeFrameTables(*p);
  ASSERT_FALSE(p->frame.curve->curve.empty());
  // The built-in curve takes 40 to at least 60, so a band still full of 40 shows that the stage
  // left one-sample output alone.
  std::vector<std::uint8_t> band(16, 40);
  ToneStage(*p, band.data(), 8, 2, 0, true);
  EXPECT_EQ(band, std::vector<std::uint8_t>(16, 40));
}

}  // namespace
}  // namespace tone_test
}  // namespace vondra
