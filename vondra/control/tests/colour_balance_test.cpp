// White balance in both forms, black balance per format, the colour matrix, the
// statistics rectangles and the set-up of a device's own image processor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control_test_support.h"
#include "pipeline/white_balance.h"

namespace vondra {
namespace {

using test::Call;
using test::Rig;
using ::testing::ElementsAre;

// One row of the worked table: the temperature and tint put in, and the gains expected back. Gains
// are in steps of 1/256, so 256 means a factor of 1.0, and in each row the smallest of the three
// is 256.
struct GainCase {
  std::int32_t temp, tint;
  std::int32_t r, g, b;
};

class ControlTempTintGains : public ::testing::TestWithParam<GainCase> {};

// The worked values of the colour-temperature model.
TEST_P(ControlTempTintGains, WorkedValues) {
  const GainCase c = GetParam();
  std::int32_t gains[3] = {};
  // The function hands its result back twice: the three gains go into the array, and the green
  // gain is also the return value.
  EXPECT_EQ(TempTintToRgbGain(c.temp, c.tint, gains), c.g);
  EXPECT_THAT(gains, ElementsAre(c.r, c.g, c.b)) << c.temp << "/" << c.tint;
}

// 6503 K with tint 1000 is the neutral point, where all gains are 256, and 6502 K still rounds to
// it. Below it blue gets the largest gain, at 10000 K red is raised above blue. Tint scales green
// in thousandths: 2000 at 6503 K gives 256 x 2000 / 1000 = 512.
INSTANTIATE_TEST_SUITE_P(Table, ControlTempTintGains,
                         ::testing::Values(GainCase{6503, 1000, 256, 256, 256}, GainCase{6502, 1000, 256, 256, 256},
                                           GainCase{3000, 1000, 256, 532, 1737}, GainCase{5000, 1000, 256, 308, 417},
                                           GainCase{10000, 1500, 435, 532, 256}, GainCase{6503, 2000, 256, 512, 256}));

// The model pulls a temperature into 2000 to 15000 and a tint into 200 to 2500, so 1000/100 must
// give the same gains as 2000/200. SetTempTint has the same limits but refuses such values instead
// of clamping them.
TEST(ControlWhiteBalance, OutOfRangeInputsAreClampedBeforeTheModel) {
  std::int32_t a[3], b[3];
  TempTintToRgbGain(1000, 100, a);
  TempTintToRgbGain(2000, 200, b);
  EXPECT_THAT(a, ElementsAre(b[0], b[1], b[2]));
  TempTintToRgbGain(20000, 3000, a);
  TempTintToRgbGain(15000, 2500, b);
  EXPECT_THAT(a, ElementsAre(b[0], b[1], b[2]));
}

TEST(ControlWhiteBalance, GainsBackToTemperatureAndTint) {
  std::int32_t temp = 0, tint = 0;
  const std::int32_t warm[3] = {256, 532, 1737};
  EXPECT_TRUE(RgbGainToTempTint(warm, &temp, &tint));
  // The way back is close but not exact: 3000/1000 gave these gains and 2999/996 comes out,
  // because the gains were cut to whole steps and the search stops on a small interval.
  EXPECT_EQ(temp, 2999);
  EXPECT_EQ(tint, 996);
  const std::int32_t cold[3] = {435, 532, 256};
  EXPECT_TRUE(RgbGainToTempTint(cold, &temp, &tint));
  EXPECT_EQ(temp, 9982);
  EXPECT_EQ(tint, 1499);
  // Just the ratios between the gains count, so three equal gains of 300 are as neutral as three
  // of 256.
  const std::int32_t equal[3] = {300, 300, 300};
  EXPECT_TRUE(RgbGainToTempTint(equal, &temp, &tint));
  EXPECT_EQ(temp, 6503);
  EXPECT_EQ(tint, 1000);
  // Far outside the model: both outputs are written and the answer is false.
  const std::int32_t green[3] = {256, 20000, 256};
  // Both variables start at -1 so that the checks after the call can tell a written result from
  // one left alone; -1 would fail both of them.
  temp = tint = -1;
  EXPECT_FALSE(RgbGainToTempTint(green, &temp, &tint));
  EXPECT_GT(tint, 2500);
  EXPECT_GE(temp, 2000);
}

TEST(ControlWhiteBalance, RoundTripsBetweenTheTwoForms) {
  // The grid stays well inside the model's limits, so no clamping hides an error in the round
  // trip.
  for (std::int32_t temp = 2500; temp <= 14000; temp += 500) {
    for (std::int32_t tint : {600, 1000, 1800}) {
      std::int32_t gains[3];
      TempTintToRgbGain(temp, tint, gains);
      std::int32_t t = 0, n = 0;
      // A fatal check, since t and n mean nothing for the comparisons below if the search failed.
      ASSERT_TRUE(RgbGainToTempTint(gains, &t, &n)) << temp << "/" << tint;
      // The search ends on an interval of 13000 / 2^11 K; the gains are whole 1/256 steps.
      EXPECT_NEAR(t, temp, temp / 50 + 10) << temp << "/" << tint;
      // The margin is 2 % plus a fixed part: a tint of 600 may be off by 600 / 50 + 5 = 17.
      EXPECT_NEAR(n, tint, tint / 50 + 5) << temp << "/" << tint;
      std::int32_t again[3];
      TempTintToRgbGain(t, n, again);
      // Small errors in temperature and tint must not grow in the gains. The margin is 2.5 % plus
      // 2, so 256 may move by 8 and 1737 by 45.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(again[c], gains[c], gains[c] / 40 + 2) << temp << "/" << tint;
    }
  }
}

TEST(ControlWhiteBalance, SetTempTintChecksStoresAndAppliesTheGains) {
  Rig rig(test::ColourModel());
  rig.Open();
  // Each refused pair has one value a single step outside its limit while the other is legal, so
  // the four calls test the four limits separately.
  EXPECT_EQ(rig.layer->SetTempTint(1999, 1000), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetTempTint(15001, 1000), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetTempTint(6000, 199), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetTempTint(6000, 2501), E_INVALIDARG);
  // S_FALSE marks an unchanged value. It counts as success for SUCCEEDED, so the tests compare the
  // exact code.
  EXPECT_EQ(rig.layer->SetTempTint(6503, 1000), S_FALSE);  // the default pair
  EXPECT_EQ(rig.layer->SetTempTint(3000, 1000), S_OK);
  // A change has to arrive in three places: the gains the pipeline uses, the pipeline's settings
  // and the store.
  rig.OnPipeline([](auto& p) {
    EXPECT_THAT(p.wbGain, ElementsAre(256, 532, 1737));
    EXPECT_EQ(PL_Settings(p).wbTemp, 3000);
  });
  EXPECT_EQ(test::StoredText(*rig.store, "WhiteBalanceTemp"), "3000");
  EXPECT_EQ(test::StoredText(*rig.store, "WhiteBalanceTint"), "1000");
  EXPECT_EQ(rig.layer->SetTempTint(3000, 1000), S_FALSE);
  std::int32_t t = 0, n = 0;
  EXPECT_EQ(rig.layer->GetTempTint(&t, &n), S_OK);
  EXPECT_EQ(t, 3000);
  EXPECT_EQ(rig.layer->SetTempTint(6503, 1000), S_OK);
  rig.OnPipeline([](auto& p) { EXPECT_THAT(p.wbGain, ElementsAre(256, 256, 256)); });
}

TEST(ControlWhiteBalance, TheWrongModeAndMonochromeModelsAreNotImplemented) {
  // Passing false builds the store with temperature and tint switched off, which puts the layer in
  // the RGB gain form.
  Rig rgb(test::ColourModel(), test::MemoryStore(false));
  rgb.Open();
  EXPECT_EQ(rgb.layer->SetTempTint(5000, 1000), E_NOTIMPL);
  const std::int32_t gains[3] = {10, 0, -200};
  EXPECT_EQ(rgb.layer->PutWhiteBalanceGain(gains), S_OK);
  std::int32_t back[3];
  EXPECT_EQ(rgb.layer->GetWhiteBalanceGain(back), S_OK);
  // Gains in this form are clamped rather than refused: -200 becomes -127, both when read back and
  // in the store.
  EXPECT_THAT(back, ElementsAre(10, 0, -127));
  EXPECT_EQ(test::StoredText(*rgb.store, "WBGainB"), "-127");

  // This store has temperature and tint switched on, so the refusal comes from the model being
  // monochrome.
  Rig mono(test::MonoModel());
  mono.Open();
  EXPECT_EQ(mono.layer->SetTempTint(5000, 1000), E_NOTIMPL);
  Rig tt(test::ColourModel());
  tt.Open();
  EXPECT_EQ(tt.layer->PutWhiteBalanceGain(gains), E_NOTIMPL);
}

TEST(ControlWhiteBalance, InitialGainsFollowTheModelSwitch) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.OnPipeline([](auto& p) { EXPECT_THAT(p.wbGainInit, ElementsAre(300, 256, 400)); });
  rig.layer->useModelWbGains = false;
  // InitWBGain has to run again after the switch changes; it then replaces the model's 300, 256,
  // 400 with neutral gains.
  rig.layer->InitWBGain();
  rig.OnPipeline([](auto& p) { EXPECT_THAT(p.wbGainInit, ElementsAre(256, 256, 256)); });
}

TEST(ControlColour, MatrixRowsAreNormalisedOnlyWhenTheirSumIsOffByMoreThanOnePercent) {
  // Row sums are 2.0, 1.002 and 4.0. The first and last rows are divided by their sum, while the
  // middle one is off by 0.2 % and stays as it is.
  double m[9] = {2.0, 0.0, 0.0, 0.5, 0.502, 0.0, 1.0, 1.0, 2.0};
  PlBase::NormalizeMatrixRows(m);
  EXPECT_THAT(m, ElementsAre(1.0, 0.0, 0.0, 0.5, 0.502, 0.0, 0.25, 0.25, 0.5));

  Rig rig(test::ColourModel());
  rig.Open();
  rig.OnPipeline([](auto& p) {
    // The model's first row, 1.5 - 0.3 - 0.2, sums to 1, so its values reach the pipeline
    // unscaled.
    EXPECT_DOUBLE_EQ(p.colorMatrix[0], 1.5);
    EXPECT_TRUE(p.matrixActive);
  });
  rig.layer->useModelMatrix = false;
  rig.layer->SetColorMatrix();
  rig.OnPipeline([](auto& p) {
    EXPECT_THAT(p.colorMatrix, ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_FALSE(p.matrixActive);
  });
}

TEST(ControlBlackBalance, StoredPerFormatWithTheFormatsRange) {
  Rig rig(test::ColourModel());
  rig.store->PutUInt("BBR0", 300);   // 8-bit format: at most 255
  rig.store->PutUInt("BBG2", 9000);  // 12-bit format: at most 4095
  rig.store->PutUInt("BBB2", 17);
  std::uint16_t v[3];
  rig.layer->LoadBlackBalance(v, 0);
  // The digit in the key is the pixel format index. 300 is cut to 255, and the keys that were not
  // stored read as 0.
  EXPECT_THAT(v, ElementsAre(255, 0, 0));
  rig.layer->LoadBlackBalance(v, 2);
  EXPECT_THAT(v, ElementsAre(0, 4095, 17));

  Rig mono(test::MonoModel());
  mono.store->PutUInt("BBG0", 9);
  mono.store->PutUInt("BBR0", 99);  // not read for grey models
  mono.layer->LoadBlackBalance(v, 0);
  // A grey model reads the green key and copies it to all three channels.
  EXPECT_THAT(v, ElementsAre(9, 9, 9));
  const std::uint16_t in[3] = {1, 2, 3};
  // Saving mirrors this: the middle value goes to the green key and the red key is not created.
  mono.layer->SaveBlackBalance(in, 2);
  EXPECT_EQ(test::StoredText(*mono.store, "BBG2"), "2");
  EXPECT_EQ(test::StoredText(*mono.store, "BBR2"), "<absent>");
}

TEST(ControlRectangles, ValidityAndUnchangedValues) {
  Rig rig(test::ColourModel());
  rig.Open();
  // In order: no width, no height, a negative left edge, a right edge past 1280 and a bottom edge
  // past 960.
  for (const RoiRect bad : {RoiRect{10, 10, 10, 20}, RoiRect{10, 20, 30, 20}, RoiRect{-1, 0, 10, 10},
                            RoiRect{0, 0, 1281, 10}, RoiRect{0, 0, 10, 961}}) {
    EXPECT_EQ(rig.layer->SetAEAuxRect(bad), E_INVALIDARG);
    EXPECT_EQ(rig.layer->SetAWBAuxRect(bad), E_INVALIDARG);
    EXPECT_EQ(rig.layer->SetAuxRectAll(bad), E_INVALIDARG);
  }
  // Right and bottom edges are exclusive, so the full 1280 x 960 frame is still valid.
  const RoiRect r{0, 0, 1280, 960};
  EXPECT_EQ(rig.layer->SetABBAuxRect(r), S_OK);
  EXPECT_EQ(rig.layer->SetABBAuxRect(r), S_FALSE);
  EXPECT_EQ(rig.layer->SetAuxRectAll(RoiRect{2, 4, 6, 8}), S_OK);
  rig.OnPipeline([](auto& p) {
    EXPECT_EQ(p.awbRect, (Rect32{2, 4, 6, 8}));
    EXPECT_TRUE(p.aeRectSet && p.awbRectSet && p.abbRectSet);
  });
}

TEST(ControlRectangles, IspModelsReceiveRectanglesInBottomUpDeviceCoordinates) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kIsp;
  Rig rig(m);
  rig.cam.caps = 0x20000;
  rig.Open();
  // Not yet streaming: the processor is not on, nothing is sent.
  EXPECT_EQ(rig.layer->SetAEAuxRect(RoiRect{100, 200, 300, 260}), S_OK);
  EXPECT_EQ(rig.cam.Count("IspSetAERect"), 0u);
  rig.Start();
  // Drops what the start sent, so the next check sees just the call made by the setter.
  rig.cam.Clear();
  EXPECT_EQ(rig.layer->SetAEAuxRect(RoiRect{100, 100, 300, 160}), S_OK);
  // x = 100, width 200, y = 960 - 160, height 60.
  EXPECT_THAT(rig.cam.Named("IspSetAERect"), ElementsAre(Call{"IspSetAERect", {100, 200, 800, 60}}));
  EXPECT_EQ(rig.layer->SetABBAuxRect(RoiRect{0, 0, 64, 32}), S_OK);
  // Arguments are x, width, y, height. The top 32 rows begin at 960 - 32 = 928 when counted from
  // the bottom.
  EXPECT_THAT(rig.cam.Named("IspSetABBRect"), ElementsAre(Call{"IspSetABBRect", {0, 64, 928, 32}}));
  // A rectangle outside the device's region is not sent.
  rig.cam.CurrentRoi = RoiRect{0, 0, 640, 480};
  rig.cam.Clear();
  // The left edge of 700 lies beyond the region's width of 640. The setter still succeeds; just
  // the device call is left out.
  EXPECT_EQ(rig.layer->SetAWBAuxRect(RoiRect{700, 0, 800, 10}), S_OK);
  EXPECT_EQ(rig.cam.Count("IspSetAWBRect"), 0u);
}

TEST(ControlIsp, SetupNeutralisesTheProcessorWhenTheIspIsNotInUse) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kIsp;
  Rig rig(m);
  rig.store->ispMode = -1;  // the camera id switched the processor off
  rig.Open();
  rig.Start();
  // Neutral means gains of 256, black levels of 0, an identity matrix (recorded in thousandths)
  // and a gamma table running from 0 to 4095. Each is sent once.
  EXPECT_THAT(rig.cam.Named("IspSetWB"), ElementsAre(Call{"IspSetWB", {256, 256, 256}}));
  EXPECT_THAT(rig.cam.Named("IspSetBB"), ElementsAre(Call{"IspSetBB", {0, 0, 0}}));
  EXPECT_THAT(rig.cam.Named("IspSetMatrix"),
              ElementsAre(Call{"IspSetMatrix", {1000, 0, 0, 0, 1000, 0, 0, 0, 1000}}));
  EXPECT_THAT(rig.cam.Named("IspSetGamma"), ElementsAre(Call{"IspSetGamma", {12, 0, 4095}}));

  // With the processor in use the gains go through the pipeline's hook instead.
  Rig used(m);
  used.store->ispMode = 1;
  used.Open();
  used.Start();
  used.cam.Clear();
  ASSERT_EQ(used.layer->SetTempTint(3000, 1000), S_OK);
  // Fatal, because calling back() on an empty list is undefined.
  ASSERT_FALSE(used.cam.Named("IspSetWB").empty());
  const Call wb = used.cam.Named("IspSetWB").back();
  // Effective gains (256 x 300, 532 x 256, 1737 x 400) over the smallest, times 256.
  EXPECT_THAT(wb.args, ElementsAre(256, 453, 2316));
}

}  // namespace
}  // namespace vondra
