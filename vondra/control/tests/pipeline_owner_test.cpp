// Pipeline ownership: which pipeline a format gets, replacement only when a build
// parameter changed, settings and black balance carried across, pixel-format switches
// told to the device, and the two stream-preparation steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control_test_support.h"
#include "pipeline/auto_exposure.h"

namespace vondra {
namespace {

using test::Call;
using test::Rig;
using ::testing::Contains;
using ::testing::ElementsAre;

TEST(ControlPipeline, TheFormatAndModelDepthChooseTheEightOrSixteenBitPipeline) {
  struct Case {
    std::uint8_t modelDepth;
    std::uint8_t format;
    bool sixteen;
  };
  // Both the model's depth and the format must be deep for the 16-bit pipeline: depth 12 with
  // format 0 stays at 8 bits, and so does depth 8 with format 2. Format 8 gets the 8-bit pipeline
  // although its number is higher than 2 or 4, so format numbers must not be compared as if they
  // were ordered by depth.
  for (const Case c : {Case{12, 0, false}, Case{12, 2, true}, Case{8, 2, false}, Case{12, 8, false},
                       Case{16, 4, true}}) {
    CameraModel m = test::ColourModel();
    // The flags are the same for every case, so only the model depth and the chosen format can
    // change the outcome.
    m.flags = model_flag::kCmos | model_flag::kRaw8 | model_flag::kRaw12 | model_flag::kRaw16 | model_flag::kRgb888;
    m.maxBitDepth = c.modelDepth;
    m.defaultPixelFormat = c.format;
    Rig rig(m);
    rig.Open();
    EXPECT_EQ(rig.layer->pipe16 != nullptr, c.sixteen) << int{c.modelDepth} << "/" << int{c.format};
    // Exactly one of the two pipelines exists after opening, which code that picks whichever
    // pointer is set relies on.
    EXPECT_EQ(rig.layer->pipe8 != nullptr, !c.sixteen);
  }
}

TEST(ControlPipeline, AnUnchangedInitKeepsThePipelineAndItsState) {
  Rig rig(test::ColourModel());
  rig.Open();
  Pipeline<std::uint8_t>* before = rig.layer->pipe8.get();
  ASSERT_NE(before, nullptr);
  // Marks written straight into the pipeline. The address alone would not prove that it was kept,
  // since a rebuilt object could be allocated at the same place.
  before->histograms[1][7] = 0.25f;
  before->aeRect = Rect32{10, 20, 30, 40};
  // PlbInit returns false when it keeps the running pipeline and true when it builds another one.
  EXPECT_FALSE(rig.layer->PlbInit(rig.layer->pixelFormat, false));
  EXPECT_EQ(rig.layer->pipe8.get(), before);
  EXPECT_EQ(before->histograms[1][7], 0.25f);
  rig.layer->InitPipeLineStep1(0);
  EXPECT_EQ(rig.layer->pipe8.get(), before);
  // Another resolution is another frame size: a new pipeline.
  rig.layer->InitPipeLineStep1(1);
  // From here on the pipeline is reached through the layer again: the pointer taken earlier
  // belonged to the one just replaced.
  ASSERT_TRUE(rig.layer->pipe8);
  EXPECT_EQ(rig.layer->pipe8->width, 640);
}

TEST(ControlPipeline, ARebuildCarriesTheSettingsAndTheSetRectangles) {
  Rig rig(test::ColourModel());
  rig.Open();
  ASSERT_EQ(rig.layer->SetAutoExpoTarget(77), S_OK);
  ASSERT_EQ(rig.layer->SetAEAuxRect(RoiRect{128, 96, 256, 192}), S_OK);
  // The pixel format stays 0, so the output kind is the only build parameter that differs and must
  // by itself cause the rebuild.
  rig.layer->rgbBits = 32;  // another output kind
  ASSERT_TRUE(rig.layer->PlbInit(0, false));
  rig.OnPipeline([](auto& p) {
    EXPECT_EQ(p.outputKind, kOutputRgb32);
    EXPECT_EQ(PL_Settings(p).aeTarget, 77);
    EXPECT_EQ(p.aeRect, (Rect32{128, 96, 256, 192}));
  });
}

TEST(ControlPipeline, SwitchingDepthsConvertsOrReloadsTheBlackBalance) {
  Rig rig(test::ColourModel());
  rig.store->PutUShort("PixelFormat", 2);
  // The stored format has to be in place before Open, which then starts directly on the 16-bit
  // pipeline.
  rig.Open();
  ASSERT_TRUE(rig.layer->pipe16);
  const std::uint16_t deep[3] = {400, 800, 1200};
  ASSERT_EQ(rig.layer->PutBlackBalance(deep), S_OK);
  // 16-bit (RAW12) to 8-bit: shifted right by 12 - 8; the old values are stored under RAW12.
  ASSERT_TRUE(rig.layer->PlbInit(0, false));
  ASSERT_TRUE(rig.layer->pipe8);
  // 400 >> 4 = 25, 800 >> 4 = 50 and 1200 >> 4 = 75.
  rig.OnPipeline([](auto& p) { EXPECT_THAT(PL_Settings(p).blackLevel, ElementsAre(25, 50, 75)); });
  // The key ends in the number of the format being left, and it holds the unshifted middle value.
  // A stored 50 would mean that the conversion ran before the save.
  EXPECT_EQ(test::StoredText(*rig.store, "BBG2"), "800");

  // Back to RAW12 with the stored values loaded instead of converted.
  ASSERT_TRUE(rig.layer->PlbInit(2, true));
  ASSERT_TRUE(rig.layer->pipe16);
  rig.OnPipeline([](auto& p) { EXPECT_THAT(PL_Settings(p).blackLevel, ElementsAre(400, 800, 1200)); });

  // 8-bit to 16-bit without stored values: shifted left by 12 - 8.
  const std::uint16_t shallow[3] = {1, 2, 3};
  // Going through the 8-bit format once more gives the small values a pipeline in which they are
  // plain 8-bit levels.
  ASSERT_TRUE(rig.layer->PlbInit(0, false));
  ASSERT_EQ(rig.layer->PutBlackBalance(shallow), S_OK);
  ASSERT_TRUE(rig.layer->PlbInit(2, false));
  // 1, 2 and 3 become 16, 32 and 48. RAW12 values were stored earlier in this test, so this also
  // shows that a false second argument does not load them.
  rig.OnPipeline([](auto& p) { EXPECT_THAT(PL_Settings(p).blackLevel, ElementsAre(16, 32, 48)); });
}

TEST(ControlPipeline, BetweenTwoDeepFormatsTheBlackBalanceKeepsItsMeaning) {
  CameraModel m = test::ColourModel();
  m.flags = model_flag::kCmos | model_flag::kRaw10 | model_flag::kRaw12;
  m.defaultPixelFormat = 2;
  Rig rig(m);
  rig.Open();
  const std::uint16_t levels[3] = {256, 256, 256};  // RAW12: 16 in 8-bit terms
  ASSERT_EQ(rig.layer->PutBlackBalance(levels), S_OK);
  ASSERT_TRUE(rig.layer->PlbInit(1, false));  // RAW10
  // The shift is the difference between the two depths, 12 - 10 = 2: 256 >> 2 = 64, which is still
  // 16 in 8-bit terms (64 >> 2).
  rig.OnPipeline([](auto& p) { EXPECT_THAT(PL_Settings(p).blackLevel, ElementsAre(64, 64, 64)); });
}

TEST(ControlPipeline, PixelFormatSwitchesTellTheDeviceByTheNumberOfFormats) {
  Rig two(test::ColourModel());  // RAW8 and RAW12
  two.Open();
  two.Start();
  // Opening and starting make device calls of their own. Clearing the log leaves only those that
  // the switch causes.
  two.cam.Clear();
  two.layer->PutPixelFormat(2, true);
  EXPECT_EQ(two.layer->pixelFormat, 2);
  EXPECT_TRUE(two.layer->pipe16);
  EXPECT_THAT(two.cam.Named("PresetPixelFormat"), ElementsAre(Call{"PresetPixelFormat", {1}}));
  EXPECT_EQ(test::StoredText(*two.store, "PixelFormat"), "2");
  // Unsupported or unchanged formats are ignored.
  two.cam.Clear();
  two.layer->PutPixelFormat(2, true);
  two.layer->PutPixelFormat(4, true);
  EXPECT_TRUE(two.cam.calls.empty());

  CameraModel m = test::ColourModel();
  // A third raw format is the only change to the model, and it moves the switch from
  // PresetPixelFormat to PutPixelFormat.
  m.flags |= model_flag::kRaw16;
  Rig three(m);
  three.Open();
  three.Start();
  three.cam.Clear();
  three.layer->PutPixelFormat(4, true);
  EXPECT_THAT(three.cam.Named("PutPixelFormat"), ElementsAre(Call{"PutPixelFormat", {0, 1}}));
  // Not streaming: only the format changes, the pipeline waits for the next start.
  three.layer->started = false;
  three.layer->PutPixelFormat(2, false);
  EXPECT_EQ(three.layer->pixelFormat, 2);
  // The log was not cleared after the switch to format 4, so a count of 1 is that earlier call and
  // the stopped layer added none.
  EXPECT_EQ(three.cam.Count("PutPixelFormat"), 1u);
}

TEST(ControlPipeline, EpfPixelFormatFallsBackWhenTheStoredFormatIsExcluded) {
  Rig rig(test::ColourModel());
  rig.Open();
  // The key's suffix is the argument given to EpfPixelFormat. Writing it after Open works because
  // the store is read at the time of the call.
  rig.store->PutUChar("PixelFormat1", 2);
  rig.layer->EpfPixelFormat(1);
  EXPECT_EQ(rig.layer->pixelFormat, 2);
  rig.cam.excludedFormats = {2};
  rig.layer->EpfPixelFormat(1);
  EXPECT_EQ(rig.layer->pixelFormat, 0);
  rig.store->PutUChar("PixelFormat1", 9);  // unsupported
  // With the exclusion lifted, only the unsupported number 9 can cause the fallback to 0.
  rig.cam.excludedFormats.clear();
  rig.layer->EpfPixelFormat(1);
  EXPECT_EQ(rig.layer->pixelFormat, 0);
}

TEST(ControlPipeline, HooksReachTheEventSinkAndOneShotCallbacksFireOnce) {
  Rig rig(test::ColourModel());
  rig.Open();
  std::vector<std::uint32_t> events;
  // The sink is attached after Open, so the list holds only what the hooks below report.
  rig.layer->eventSink = [&](std::uint32_t code) { events.push_back(code); };
  int tempTintCalls = 0;
  rig.layer->onTempTintDone = [&](std::int32_t t, std::int32_t n) {
    ++tempTintCalls;
    EXPECT_EQ(t, 5000);
    EXPECT_EQ(n, 900);
  };
  int ffc = 0;
  rig.layer->passThrough[0] = [&] { ++ffc; };
  rig.OnPipeline([](auto& p) {
    p.hooks.onEvent(13);
    p.hooks.onTempTint(5000, 900);
    p.hooks.onTempTint(5000, 900);
    p.hooks.onFfc();
    const std::int32_t gains[3] = {1, 2, 3};
    p.hooks.onWbGains(gains);
    EXPECT_EQ(p.hooks.realExpoTime(1234), 1234u);
  });
  // Code 13 passes through unchanged. Both temperature-and-tint calls report a 2, although the
  // callback is dropped after the first, and just one of the two remaining calls, onFfc and
  // onWbGains, adds the 6.
  EXPECT_THAT(events, ElementsAre(13, 2, 2, 6));
  EXPECT_EQ(tempTintCalls, 1);
  EXPECT_EQ(ffc, 1);
}

TEST(ControlPipeline, StepOneMarksStartedAndSendsAntiShutterAndHardwareDefects) {
  Rig rig(test::ColourModel());
  rig.cam.caps = 0x100 | 0x10000;
  rig.Open();
  // Step one runs alone here, so neither device call checked below may depend on step two.
  rig.layer->InitPipeLineStep1(0);
  EXPECT_TRUE(rig.layer->started);
  EXPECT_EQ(rig.cam.Count("SetAntiShutter"), 1u);
  // Static defect correction is on in a fresh settings record.
  EXPECT_THAT(rig.cam.Named("SetHwDefect"), ElementsAre(Call{"SetHwDefect", {1}}));
}

TEST(ControlPipeline, StepTwoPushesTheWholeStateAndReappliesStoredLimits) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kFan | model_flag::kBlackLevel | model_flag::kPreciseFrameRate | model_flag::kTecOnOff |
             model_flag::kTecTarget;
  m.maxFanSpeed = 3;
  m.fanSpeedDefault = 2;
  m.tecTargetDefault = -100;
  auto store = test::MemoryStore();
  store->PutUInt("AeMaxTime", 120000);
  // This is rejected, not clamped: the limit checked at the end is 500, where clamping would have
  // given 5000.
  store->PutUInt("AeMaxGain", 9000);  // outside 100..5000: ignored
  Rig rig(m, std::move(store));
  rig.cam.caps = 0x2000 | 0x4000 | 0x400 | 0x80;
  rig.cam.preciseMax = 300;
  rig.Open();
  rig.layer->testPattern = 3;
  rig.Start();
  // The names are checked for presence only; their order is not fixed by this test.
  const auto names = rig.cam.Names();
  for (const char* n : {"SetReadoutMode", "SetBandwidth", "SetHdrKb", "SetHdrThreshold", "SetGlobalReset",
                        "SetExpoTime", "SetExpoGain", "SetBlackLevel", "SetFan", "SetTec", "SetTecTarget", "SetTestPattern",
                        "SetHwPercent"}) {
    EXPECT_THAT(names, Contains(std::string(n)));
  }
  // Precise mode: the stored bandwidth, and a precise rate of 0 becomes 90 % of the maximum.
  EXPECT_THAT(rig.cam.Named("SetBandwidth"), ElementsAre(Call{"SetBandwidth", {100, 0}}));
  // 300 * 90 / 100 = 270, from the maximum the fake camera was given above.
  EXPECT_EQ(rig.layer->preciseFrameRate, 270u);
  // Out of precise mode the bandwidth follows the speed (0 of 3: 25 %) and the rate the maximum.
  rig.layer->preciseMode = false;
  rig.layer->speed = 0;
  // Without clearing, the log would still hold the first bandwidth call of 100 and the exact match
  // below would fail.
  rig.cam.Clear();
  rig.layer->InitPipeLineStep2();
  EXPECT_THAT(rig.cam.Named("SetBandwidth"), ElementsAre(Call{"SetBandwidth", {25, 0}}));
  EXPECT_EQ(rig.layer->preciseFrameRate, 300u);
  EXPECT_EQ(rig.layer->aeMaxTime, 120000u);
  EXPECT_EQ(rig.layer->aeMaxGain, 500);
  // The limit must reach the pipeline as well as the layer's own field.
  rig.OnPipeline([](auto& p) { EXPECT_EQ(p.aeTimeMax, 120000u); });
}

TEST(ControlPipeline, BandThreadsFollowTheProcessorCount) {
  // A pipeline's band threads: one per processor past the first, at most 15.
  struct Case {
    std::uint32_t processors;
    std::uint32_t threads;
  };
  // The count is min(processors - 1, 15): 1 processor gives 0, 8 give 7, and both 16 and 64 give
  // 15.
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 3}, Case{7, 6}, Case{8, 7}, Case{16, 15}, Case{64, 15}}) {
    Rig rig(test::ColourModel());
    rig.Open();
    rig.OnPipeline([&](auto& p) { EXPECT_EQ(BandThreadCount(p, c.processors), c.threads) << c.processors; });
  }
  // A mono pipeline gets no band threads however many processors there are, both in the computed
  // count and once it has been started.
  Rig mono(test::MonoModel());
  mono.Open();
  mono.OnPipeline([](auto& p) { EXPECT_EQ(BandThreadCount(p, 16), 0u); });
  mono.Start();
  mono.OnPipeline([](auto& p) { EXPECT_EQ(p.bands.count, 0u); });
  mono.layer->StopPipeline();
}

}  // namespace
}  // namespace vondra
