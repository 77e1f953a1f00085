// Exposure time, gain and auto exposure through the control layer, checked at the
// device: range checks, what is sent when (not started, started, unchanged), flicker
// rounding, the auto-exposure limits and auto exposure converging on a scene.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "control_test_support.h"
#include "pipeline/auto_exposure.h"
#include "pipeline/corrections.h"
#include "platform/clock.h"

namespace vondra {
namespace {

using test::Call;
using test::Rig;
using ::testing::ElementsAre;

TEST(ControlExposure, TimeOutsideTheModelRangeIsRefusedWithoutADeviceCall) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  rig.cam.Clear();
  EXPECT_EQ(rig.layer->SetExpoTime(99), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetExpoTime(2000001), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetExpoGain(99), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetExpoGain(1601), E_INVALIDARG);
  EXPECT_TRUE(rig.cam.calls.empty());
  // The bounds themselves are accepted.
  EXPECT_EQ(rig.layer->SetExpoTime(100), S_OK);
  EXPECT_EQ(rig.layer->SetExpoTime(2000000), S_OK);
  EXPECT_EQ(rig.layer->SetExpoGain(1600), S_OK);
}

TEST(ControlExposure, BeforeTheStreamStartsOnlyTheStateChangesThenStartSendsIt) {
  Rig rig(test::ColourModel());
  rig.Open();
  ASSERT_EQ(rig.layer->SetExpoTime(25000), S_OK);
  ASSERT_EQ(rig.layer->SetExpoGain(300), S_OK);
  EXPECT_TRUE(rig.cam.Named("SetExpoTime").empty());
  EXPECT_TRUE(rig.cam.Named("SetExpoGain").empty());
  EXPECT_EQ(rig.layer->videoModeTime, 25000u);
  EXPECT_EQ(rig.layer->GetExpoTime(), 25000u);

  rig.Start();
  EXPECT_THAT(rig.cam.Named("SetExpoTime"), ElementsAre(Call{"SetExpoTime", {25000}}));
  EXPECT_THAT(rig.cam.Named("SetExpoGain"), ElementsAre(Call{"SetExpoGain", {300}}));
}

TEST(ControlExposure, StartedSendsOnceAndAnUnchangedTimeSendsNothing) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  int changed = 0;
  rig.layer->exposureChanged = [&] { ++changed; };
  rig.cam.Clear();
  EXPECT_EQ(rig.layer->SetExpoTime(12345), S_OK);
  EXPECT_THAT(rig.cam.calls, ElementsAre(Call{"SetExpoTime", {12345}}));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(rig.layer->SetExpoTime(12345), S_OK);
  EXPECT_EQ(rig.cam.calls.size(), 1u);
  EXPECT_EQ(changed, 1);
  // In trigger mode the time is remembered as the trigger-mode time.
  rig.cam.TriggerModeFlag() = 1;
  EXPECT_EQ(rig.layer->SetExpoTime(5000), S_OK);
  EXPECT_EQ(rig.layer->triggerModeTime, 5000u);
  EXPECT_EQ(rig.layer->videoModeTime, 12345u);
}

TEST(ControlExposure, DeviceFailuresAreReturnedAndTheNewValueIsKept) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  rig.cam.failures["SetExpoTime"] = static_cast<HRESULT>(0x8007001F);
  EXPECT_EQ(rig.layer->SetExpoTime(7000), static_cast<HRESULT>(0x8007001F));
  EXPECT_EQ(rig.layer->lastExpoTime.load(), 7000u);
  rig.cam.failures["SetExpoGain"] = static_cast<HRESULT>(0x800700AA);
  EXPECT_EQ(rig.layer->SetExpoGain(200), static_cast<HRESULT>(0x800700AA));
  EXPECT_EQ(rig.layer->gain.load(), 200);
}

TEST(ControlExposure, ModelsWithoutASensorKindAndPreciseModelsAtRateZeroSendNoTime) {
  CameraModel noKind = test::ColourModel();
  noKind.flags &= ~model_flag::kCmos;
  Rig a(noKind);
  a.Open();
  a.Start();
  a.layer->SetExpoTime(30000);
  a.layer->SetExpoGain(400);
  EXPECT_EQ(a.cam.Count("SetExpoTime"), 0u);
  EXPECT_EQ(a.cam.Count("SetExpoGain"), 0u);

  CameraModel precise = test::ColourModel();
  precise.flags |= model_flag::kPreciseFrameRate;
  Rig b(precise);
  b.cam.preciseMax = 0;  // the device has no precise frame rate: it stays 0
  b.Open();
  b.Start();
  EXPECT_EQ(b.layer->preciseFrameRate, 0u);
  b.cam.Clear();
  EXPECT_EQ(b.layer->PlbSetExpoTime(30000), S_FALSE);
  EXPECT_EQ(b.layer->SetExpoTime(30000), S_OK);
  EXPECT_EQ(b.cam.Count("SetExpoTime"), 0u);
}

TEST(ControlExposure, SequencerModelsMirrorExposureIntoEntryZero) {
  Rig rig(test::ColourModel());
  rig.cam.caps = 0x10000000;
  rig.Open();
  rig.Start();
  rig.cam.Clear();
  rig.layer->SetExpoTime(8000);
  rig.layer->SetExpoGain(250);
  EXPECT_THAT(rig.cam.calls, ElementsAre(Call{"SetExpoTime", {8000}}, Call{"SetSequencerExpoTime", {0, 8000}},
                                         Call{"SetExpoGain", {250}}, Call{"SetSequencerExpoGain", {0, 250}}));
}

struct FlickerCase {
  std::uint8_t mode;
  std::uint32_t time;
  std::uint32_t expected;
};

class ControlAntiFlicker : public ::testing::TestWithParam<FlickerCase> {};

TEST_P(ControlAntiFlicker, RoundsToWholeMainsPeriods) {
  const FlickerCase c = GetParam();
  CameraModel m = test::ColourModel();
  m.expoMax = 45000;  // one period below the rounding of 45000 at 50 Hz (50000)
  Rig rig(m);
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->PL_SetLightFrquency(c.mode), c.mode == 2 ? S_FALSE : S_OK);
  rig.cam.Clear();
  ASSERT_EQ(rig.layer->SetExpoTime(c.time), S_OK);
  EXPECT_EQ(rig.layer->GetExpoTime(), c.expected);
  EXPECT_EQ(rig.cam.lastTime, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ControlAntiFlicker,
                         ::testing::Values(FlickerCase{1, 14999, 10000}, FlickerCase{1, 15000, 20000},
                                           FlickerCase{1, 3000, 10000}, FlickerCase{1, 100, 10000},
                                           FlickerCase{1, 45000, 40000},  // 4.5 periods -> 5, above the maximum -> 4
                                           FlickerCase{0, 12500, 16666}, FlickerCase{0, 12499, 8333},
                                           FlickerCase{0, 41666, 41666}, FlickerCase{2, 14999, 14999}));

TEST(ControlExposure, FlickerRoundingGoesThroughTheDeviceConversionAndTheClamp) {
  Rig rig(test::ColourModel());
  rig.cam.realTimeLines = true;
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->SetExpoTime(12345), S_OK);
  EXPECT_EQ(rig.cam.lastTime, 12340u);
  ASSERT_EQ(rig.layer->PL_SetLightFrquency(0), S_OK);
  EXPECT_EQ(rig.cam.lastTime, 8330u);  // one period of 8333 us, in lines of 10 us
  ASSERT_EQ(rig.layer->SetExpoTime(12500), S_OK);
  EXPECT_EQ(rig.cam.lastTime, 16660u);  // 16666 in lines of 10 us
  EXPECT_EQ(rig.layer->PL_SetLightFrquency(0), S_FALSE);
  EXPECT_EQ(rig.layer->PL_SetLightFrquency(3), E_INVALIDARG);
}

TEST(ControlExposure, ExpoBothAppliesTheAutoExposureStep) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  int changed = 0;
  rig.layer->exposureChanged = [&] { ++changed; };
  rig.cam.Clear();
  // Nothing moved since start.
  EXPECT_EQ(rig.layer->ExpoBoth(rig.layer->gain.load()), S_FALSE);
  EXPECT_TRUE(rig.cam.calls.empty());
  // Only the gain moved: one gain write.
  rig.OnPipeline([](auto& p) { PL_SetExpoGain(p, 800); });
  EXPECT_EQ(rig.layer->ExpoBoth(800), S_OK);
  EXPECT_THAT(rig.cam.calls, ElementsAre(Call{"SetExpoGain", {800}}));
  // The pipeline's time moved: a time write.
  rig.OnPipeline([](auto& p) { PL_SetExpoTime(p, 60000); });
  rig.cam.Clear();
  EXPECT_EQ(rig.layer->ExpoBoth(800), S_OK);
  EXPECT_THAT(rig.cam.calls, ElementsAre(Call{"SetExpoTime", {60000}}));
  EXPECT_EQ(changed, 2);
}

// A step made before the caller set a gain of their own arrives late: the device keeps the
// caller's gain, not the step's.
TEST(ControlExposure, ALateAutoExposureStepDoesNotOverwriteTheCallersGain) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->SetExpoGain(700), S_OK);
  rig.cam.Clear();
  EXPECT_EQ(rig.layer->ExpoBoth(800), S_FALSE);
  EXPECT_TRUE(rig.cam.calls.empty());
  EXPECT_EQ(rig.layer->gain.load(), 700);
  EXPECT_EQ(rig.cam.lastGain, 700);
}

TEST(ControlExposure, ExpoBothUsesOneRequestOnDevicesThatTakeBoth) {
  Rig rig(test::ColourModel());
  rig.cam.caps = 0x80 | 0x10000000;
  rig.Open();
  rig.Start();
  rig.OnPipeline([](auto& p) {
    PL_SetExpoTime(p, 33000);
    PL_SetExpoGain(p, 450);
  });
  rig.cam.Clear();
  EXPECT_EQ(rig.layer->ExpoBoth(450), S_OK);
  EXPECT_THAT(rig.cam.calls, ElementsAre(Call{"SetExpoBoth", {33000, 450}}, Call{"SetSequencerExpoTime", {0, 33000}},
                                         Call{"SetSequencerExpoGain", {0, 450}}));
}

TEST(ControlExposure, AutoExposureTargetRange) {
  Rig rig(test::ColourModel());
  rig.Open();
  EXPECT_EQ(rig.layer->SetAutoExpoTarget(15), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetAutoExpoTarget(221), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetAutoExpoTarget(16), S_OK);
  EXPECT_EQ(rig.layer->SetAutoExpoTarget(220), S_OK);
  EXPECT_EQ(rig.layer->SetAutoExpoTarget(220), S_FALSE);
  rig.OnPipeline([](auto& p) { EXPECT_EQ(PL_Settings(p).aeTarget, 220); });
}

TEST(ControlExposure, AutoExposureRangeDefaultsChecksAndPipelineLimits) {
  Rig rig(test::ColourModel());
  rig.Open();
  EXPECT_EQ(rig.layer->SetAutoExpoRange(0, 0, 0, 0), S_OK);
  EXPECT_EQ(rig.layer->aeMaxTime, 350000u);
  EXPECT_EQ(rig.layer->aeMinTime, 0u);
  EXPECT_EQ(rig.layer->aeMaxGain, 500);
  EXPECT_EQ(rig.layer->aeMinGain, 100);
  rig.OnPipeline([](auto& p) {
    EXPECT_EQ(p.aeTimeMax, 350000u);
    EXPECT_EQ(p.aeTimeMin, 100u);  // raised to the device minimum
    EXPECT_EQ(p.aeGainMax, 500);
    EXPECT_EQ(p.aeGainMin, 100);
  });

  struct Bad {
    std::uint32_t maxTime, minTime;
    std::uint16_t maxGain, minGain;
  };
  for (const Bad b : {Bad{5000001, 0, 0, 0}, Bad{1000, 2000, 0, 0}, Bad{0, 0, 99, 0}, Bad{0, 0, 5001, 0},
                      Bad{0, 0, 0, 99}, Bad{0, 0, 200, 300}}) {
    EXPECT_EQ(rig.layer->SetAutoExpoRange(b.maxTime, b.minTime, b.maxGain, b.minGain), E_INVALIDARG)
        << b.maxTime << " " << b.minTime << " " << b.maxGain << " " << b.minGain;
  }
  EXPECT_EQ(rig.layer->aeMaxTime, 350000u);
  EXPECT_EQ(rig.layer->aeMaxGain, 500);

  EXPECT_EQ(rig.layer->SetMaxAutoExpoTimeGain(5000001, 0), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetMaxAutoExpoTimeGain(100000, 5001), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetMaxAutoExpoTimeGain(200000, 1200), S_OK);
  EXPECT_EQ(test::StoredText(*rig.store, "AeMaxTime"), "200000");
  EXPECT_EQ(test::StoredText(*rig.store, "AeMaxGain"), "1200");
  EXPECT_EQ(rig.layer->SetMaxAutoExpoTimeGain(0, 0), S_OK);
  EXPECT_EQ(rig.layer->aeMaxTime, 350000u);
  EXPECT_EQ(rig.layer->aeMaxGain, 500);

  EXPECT_EQ(rig.layer->SetMinAutoExpoTimeGain(400000, 100), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetMinAutoExpoTimeGain(1000, 600), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetMinAutoExpoTimeGain(1000, 200), S_OK);
  rig.OnPipeline([](auto& p) {
    EXPECT_EQ(p.aeTimeMin, 1000u);
    EXPECT_EQ(p.aeGainMin, 200);
  });
}

TEST(ControlExposure, ModelsWithoutAGainRangeCheckOnlyTimes) {
  CameraModel m = test::ColourModel();
  m.gainMin = m.gainMax = m.gainDefault = 100;
  Rig rig(m);
  rig.Open();
  EXPECT_EQ(rig.layer->aeMaxGain, 100);
  EXPECT_EQ(rig.layer->SetAutoExpoRange(0, 0, 7000, 7000), S_OK);  // gains ignored
  EXPECT_EQ(rig.layer->aeMaxGain, 100);
  EXPECT_EQ(rig.layer->SetAutoExpoRange(1000, 2000, 0, 0), E_INVALIDARG);
  EXPECT_EQ(rig.layer->SetMaxAutoExpoTimeGain(50000, 9000), S_OK);
  EXPECT_EQ(test::StoredText(*rig.store, "AeMaxGain"), "<absent>");
}

TEST(ControlExposure, WithoutAPipelineTheSettersAnswerUnexpected) {
  CameraModel m = test::ColourModel();
  m.previewCount = 0;  // no resolution: no frame size, so no pipeline
  Rig rig(m);
  rig.Open();
  ASSERT_FALSE(rig.layer->HasPipeline());
  EXPECT_EQ(rig.layer->SetExpoTime(1000), E_UNEXPECTED);
  EXPECT_EQ(rig.layer->SetExpoGain(100), E_UNEXPECTED);
  EXPECT_EQ(rig.layer->SetAutoExpoEnable(1), E_UNEXPECTED);
  std::uint32_t t = 0;
  EXPECT_EQ(rig.layer->GetExpoTime(&t), E_UNEXPECTED);
  EXPECT_EQ(rig.layer->GetExpoTime(), rig.layer->expoMin);
  // The members and the store are updated before the pipeline is needed.
  EXPECT_EQ(rig.layer->SetMaxAutoExpoTimeGain(90000, 700), E_UNEXPECTED);
  EXPECT_EQ(rig.layer->aeMaxTime, 90000u);
}

// A scene of fixed brightness: the grey level a frame shows is proportional to the
// exposure time and the gain the device was given, up to saturation.
struct Scene {
  double levelPerMicrosecond;  // at 100 % gain
  std::uint8_t Level(std::uint32_t time, std::uint16_t gainPercent) const {
    const double v = levelPerMicrosecond * time * gainPercent / 100.0;
    return static_cast<std::uint8_t>(std::min(255.0, std::floor(v)));
  }
};

struct AeRun {
  int frames = 0;
  std::uint8_t finalLevel = 0;
  std::vector<std::uint32_t> events;
};

// Streams frames of the scene at 20 frames per second of virtual time until auto
// exposure reports that it converged, or `maxFrames` have passed.
AeRun RunScene(Rig& rig, const Scene& scene, int maxFrames) {
  platform::VirtualClock clock(0);
  platform::ScopedClock scoped(clock);
  AeRun run;
  rig.layer->eventSink = [&](std::uint32_t code) { run.events.push_back(code); };
  const auto [w, h] = rig.layer->FrameSize();
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h);
  for (; run.frames < maxFrames; ++run.frames) {
    const std::uint8_t level = scene.Level(rig.cam.lastTime, rig.cam.lastGain);
    std::fill(frame.begin(), frame.end(), level);
    run.finalLevel = level;
    PipelineFrameInfo info;
    info.expoTime = rig.cam.lastTime;
    info.expoGain = rig.cam.lastGain;
    rig.layer->RunAutoExposure(frame.data(), nullptr, &info);
    clock.Advance(50);
    if (!run.events.empty() && run.events.back() == 13) break;
  }
  return run;
}

TEST(ControlAutoExposure, ConvergesOnADarkSceneWithinTheTimeLimit) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->SetAutoExpoTarget(120), S_FALSE);  // the default target
  ASSERT_EQ(rig.layer->SetAutoExpoEnable(1), S_OK);
  // At the starting 40 ms the scene shows grey 20; it needs 240 ms at unity gain.
  const AeRun run = RunScene(rig, Scene{20.0 / 40000.0}, 60);
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(run.events.back(), 13u);
  EXPECT_LT(std::abs(int{run.finalLevel} - 120), 5);
  EXPECT_LE(rig.cam.lastTime, rig.layer->aeMaxTime);
  EXPECT_GE(rig.cam.lastGain, rig.layer->aeMinGain);
  EXPECT_LE(rig.cam.lastGain, rig.layer->aeMaxGain);
}

TEST(ControlAutoExposure, ABrightSceneComesDownAndADarkOneUsesGainPastTheTimeLimit) {
  Rig bright(test::ColourModel());
  bright.Open();
  bright.Start();
  ASSERT_EQ(bright.layer->SetAutoExpoEnable(1), S_OK);
  const AeRun down = RunScene(bright, Scene{255.0 / 1000.0}, 80);  // saturated at the start
  ASSERT_FALSE(down.events.empty());
  EXPECT_EQ(down.events.back(), 13u);
  EXPECT_LT(bright.cam.lastTime, 40000u);

  Rig dark(test::ColourModel());
  dark.Open();
  dark.Start();
  ASSERT_EQ(dark.layer->SetAutoExpoRange(100000, 0, 1600, 100), S_OK);
  ASSERT_EQ(dark.layer->SetAutoExpoEnable(1), S_OK);
  // Needs 4 x the time limit: the time stops at 100 ms and the gain makes up the rest.
  const AeRun up = RunScene(dark, Scene{120.0 / 400000.0}, 80);
  ASSERT_FALSE(up.events.empty());
  EXPECT_EQ(up.events.back(), 13u);
  EXPECT_EQ(dark.cam.lastTime, 100000u);
  EXPECT_NEAR(dark.cam.lastGain, 400, 20);
}

TEST(ControlAutoExposure, FlickerRoundedStepsStayOnWholePeriods) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->PL_SetLightFrquency(1), S_OK);
  ASSERT_EQ(rig.layer->SetAutoExpoEnable(1), S_OK);
  std::vector<std::uint32_t> times;
  rig.layer->exposureChanged = [&] { times.push_back(rig.cam.lastTime); };
  const AeRun run = RunScene(rig, Scene{120.0 / 130000.0}, 60);
  ASSERT_FALSE(times.empty());
  for (std::uint32_t t : times) EXPECT_EQ(t % 10000, 0u) << t;
  EXPECT_LT(std::abs(int{run.finalLevel} - 120), 12);
}

TEST(ControlAutoExposure, OffOrCalibratingTakesNoStep) {
  Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->SetAutoExpoEnable(0), S_OK);
  rig.cam.Clear();
  RunScene(rig, Scene{1.0 / 40000.0}, 5);
  EXPECT_TRUE(rig.cam.calls.empty());
  ASSERT_EQ(rig.layer->SetAutoExpoEnable(1), S_OK);
  rig.OnPipeline([](auto& p) { EXPECT_EQ(PL_FfcOnce(p), S_OK); });
  rig.cam.Clear();
  RunScene(rig, Scene{1.0 / 40000.0}, 5);
  EXPECT_TRUE(rig.cam.calls.empty());
}

// The pipeline thread applies auto-exposure steps while the caller's thread changes the
// exposure, the target, the flicker mode and the white balance. Every value the two
// threads share goes through the pipeline's settings lock or an atomic; the values in
// force at the end lie inside their ranges.
TEST(ControlConcurrency, AutoExposureOnThePipelineThreadAndSettersOnTheCallersThread) {
  test::Rig rig(test::ColourModel());
  rig.Open();
  rig.Start();
  ASSERT_EQ(rig.layer->SetAutoExpoEnable(1), S_OK);
  std::atomic<bool> stop{false};
  std::thread pipelineThread([&] {
    const auto [w, h] = rig.layer->FrameSize();
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h);
    std::uint8_t level = 0;
    while (!stop.load()) {
      std::fill(frame.begin(), frame.end(), level);
      level = static_cast<std::uint8_t>(level + 37);
      rig.layer->RunAutoExposure(frame.data(), nullptr, nullptr);
    }
  });
  for (int i = 0; i < 300; ++i) {
    rig.layer->SetExpoTime(1000 + 997 * static_cast<std::uint32_t>(i));
    rig.layer->SetAutoExpoTarget(static_cast<std::uint8_t>(16 + i % 200));
    rig.layer->PL_SetLightFrquency(static_cast<std::uint8_t>(i % 3));
    rig.layer->SetTempTint(2000 + 40 * i, 1000);
    rig.layer->SetAePercent(static_cast<std::uint8_t>(i % 100));
  }
  // Auto exposure off and a manual setting while frames still arrive: whatever step was
  // under way, the device ends up with the caller's values.
  ASSERT_EQ(rig.layer->SetAutoExpoEnable(0), S_OK);
  ASSERT_EQ(rig.layer->SetExpoTime(20000), S_OK);
  ASSERT_EQ(rig.layer->SetExpoGain(300), S_OK);
  stop.store(true);
  pipelineThread.join();
  EXPECT_EQ(rig.cam.lastTime, rig.layer->GetExpoTime());
  EXPECT_EQ(rig.cam.lastGain, 300);
  const std::uint32_t t = rig.layer->GetExpoTime();
  EXPECT_GE(t, rig.layer->expoMin);
  EXPECT_LE(t, rig.layer->expoMax);
  EXPECT_GE(rig.layer->gain.load(), rig.model.gainMin);
  EXPECT_LE(rig.layer->gain.load(), rig.model.gainMax);
}

}  // namespace
}  // namespace vondra
