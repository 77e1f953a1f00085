// The auto-exposure search on a simulated scene: the device exposes each frame with the
// time and gain the last step handed to hook 1, and the scene's brightness is
// proportional to their product. Convergence under every policy with and without
// anti-flicker, once mode, the hysteresis of the two thresholds, the over-exposure
// rules and the flicker rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/auto_exposure.h"
#include "pipeline/settings_access.h"
#include "pipeline/tests/test_support.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace auto_exposure_test {
namespace {

using test::FakeServices;

constexpr std::int32_t kW = 40, kH = 20;

PipelineModel AeModel(std::uint16_t gainMax = 1600, std::uint32_t interval = 0) {
  PipelineModel m = test::MonoModel();
  m.gainMax = gainMax;
  m.aeInterval = interval;
  return m;
}

class SceneRig {
 public:
  explicit SceneRig(const PipelineModel& model = AeModel()) {
    services.flags = kTraceDebugClass;
    p = test::MakePipeline<std::uint8_t>(services, model, {.format = 0, .outputKind = kOutputGrey8, .width = kW,
                                                           .height = kH, .bandThreads = false});
    p->hooks.onEvent = [this](std::uint32_t code) { events.push_back(code); };
    p->hooks.applyExposure = [this](std::uint16_t gain) {
      time = PL_Settings(*p).expoTime;
      this->gain = gain;
      ++applied;
      return S_OK;
    };
    p->hooks.realExpoTime = [this](std::uint32_t t) {
      ++realCalls;
      return t;
    };
  }

  // Exposure product (time x gain / 100, microseconds) at which the scene shows the
  // target 120; 0 makes the scene show `fixedLevel` whatever the exposure.
  double product = 100000;
  std::uint8_t fixedLevel = 0;

  std::uint8_t Level() const {
    if (product == 0) return fixedLevel;
    const double v = 120.0 * (static_cast<double>(time) * gain / 100.0) / product;
    return static_cast<std::uint8_t>(std::min(255.0, std::floor(v)));
  }

  // One frame exposed with the device's current values (or `info` when given).
  std::uint8_t Frame(const PipelineFrameInfo* info = nullptr, const Rect32* roi = nullptr) {
    const std::uint8_t level = Level();
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kW) * kH, level);
    PipelineFrameInfo own;
    own.expoTime = time;
    own.expoGain = gain;
    PL_AutoExposure(*p, frame.data(), roi, info != nullptr ? info : &own);
    return level;
  }

  void Start(std::uint32_t t, std::uint16_t g) {
    PL_SetExpoTime(*p, t);
    PL_SetExpoGain(*p, g);
    time = PL_Settings(*p).expoTime;
    gain = PL_Settings(*p).expoGain;
  }

  // Frames until a result code arrives (or `limit` frames): the number of frames.
  int RunUntilEvent(int limit) {
    events.clear();
    for (int n = 1; n <= limit; ++n) {
      if (getenv("AE_TRACE")) printf("frame %d: %u us x %u %% -> %d (status %u)\n", n, time, gain, Level(), p->aeStatus);
      Frame();
      if (!events.empty()) return n;
    }
    return limit + 1;
  }

  FakeServices services;
  PipelinePtr<std::uint8_t> p;
  std::vector<std::uint32_t> events;
  std::uint32_t time = 0;
  std::uint16_t gain = 100;
  int applied = 0;
  int realCalls = 0;
};

// ------------------------------------------------------------------ convergence

struct Converge {
  std::uint8_t policy;
  std::uint8_t flicker;  // 0 60 Hz, 1 50 Hz, 2 off
  std::uint32_t time;    // start
  std::uint16_t gain;
  double product;        // exposure that shows the target
};

std::string Name(const Converge& c) {
  return "policy " + std::to_string(c.policy) + ", flicker " + std::to_string(c.flicker) + ", from " +
         std::to_string(c.time) + " us x " + std::to_string(c.gain) + " %, scene " + std::to_string(c.product);
}

class AeConvergence : public testing::TestWithParam<Converge> {};

TEST_P(AeConvergence, ReachesTheTargetThenHoldsStill) {
  const Converge c = GetParam();
  SCOPED_TRACE(Name(c));
  SceneRig rig;
  ASSERT_EQ(PL_SetLightFrquency(*rig.p, c.flicker), c.flicker == 2 ? S_FALSE : S_OK);
  PL_SetAePolicy(*rig.p, c.policy);
  rig.Start(c.time, c.gain);
  rig.product = c.product;
  ASSERT_EQ(PL_SetAutoExpoEnable(*rig.p, 1), S_OK);
  const int frames = rig.RunUntilEvent(60);
  ASSERT_LE(frames, 60) << "no convergence";
  EXPECT_EQ(rig.events, std::vector<std::uint32_t>{13});
  EXPECT_LT(std::abs(rig.Level() - 120), 5);
  EXPECT_EQ(rig.p->aeStable, 1);
  // Time and gain stay inside the search range, times on the flicker grid.
  EXPECT_GE(rig.gain, 100);
  EXPECT_LE(rig.gain, 1600);
  // (Gain-only searches leave the time to the control layer's rounding.)
  if (c.flicker == 1 && c.policy != 2) {
    EXPECT_EQ(rig.time % 10000, 0u) << rig.time;
  }
  if (c.flicker == 0 && c.policy != 2) {
    EXPECT_EQ(rig.time, (rig.time * 3 + 12500) / 25000 * 25000 / 3) << rig.time;
  }
  // Converged: further frames of the same scene change nothing and keep reporting it.
  const int applied = rig.applied;
  for (int i = 0; i < 20; ++i) rig.Frame();
  EXPECT_EQ(rig.applied, applied);
  EXPECT_EQ(rig.events.size(), 21u);
}

std::vector<Converge> ConvergeCases() {
  std::vector<Converge> cases;
  for (const std::uint8_t f : {2, 1, 0}) {
    // Dark and very dark starts, then a saturated one.
    cases.push_back({0, f, 40000, 100, 100000});
    cases.push_back({0, f, 1000, 100, 100000});
    cases.push_back({0, f, 200000, 100, 50000});
    cases.push_back({1, f, 40000, 100, 100000});
    cases.push_back({1, f, 40000, 800, 300000});  // gain moved into time first
    cases.push_back({1, f, 200000, 100, 50000});
    cases.push_back({2, f, 40000, 100, 100000});
    cases.push_back({2, f, 40000, 1600, 50000});
    cases.push_back({3, f, 40000, 100, 100000});
    cases.push_back({3, f, 200000, 1600, 50000});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PoliciesAndFlicker, AeConvergence, testing::ValuesIn(ConvergeCases()));

TEST(AutoExposure, PolicyOneUsesGainPastTheTimeLimit) {
  for (const std::uint8_t flicker : {2, 1}) {
    SceneRig rig;
    PL_SetLightFrquency(*rig.p, flicker);
    PL_SetAePolicy(*rig.p, 1);
    PL_SetAutoExpoRange(*rig.p, 100000, 0, 0, 0);
    rig.Start(40000, 100);
    rig.product = 400000;  // four times the time limit at unity gain
    PL_SetAutoExpoEnable(*rig.p, 1);
    ASSERT_LE(rig.RunUntilEvent(80), 80) << int{flicker};
    EXPECT_EQ(rig.time, 100000u);
    EXPECT_NEAR(rig.gain, 400, 20);
  }
}

// ------------------------------------------------------------------ once mode

TEST(AutoExposure, OnceModeReportsConvergenceOnceAndSwitchesOff) {
  SceneRig rig;
  PL_SetAePolicy(*rig.p, 1);
  rig.Start(40000, 100);
  PL_SetAutoExpoEnable(*rig.p, 2);
  ASSERT_LE(rig.RunUntilEvent(60), 60);
  EXPECT_EQ(rig.events, std::vector<std::uint32_t>{13});
  EXPECT_EQ(PL_Settings(*rig.p).aeEnable, 0u);
  // Off now: a new scene brings no step and no report.
  const int applied = rig.applied;
  rig.product = 20000;
  for (int i = 0; i < 10; ++i) rig.Frame();
  EXPECT_EQ(rig.applied, applied);
  EXPECT_EQ(rig.events.size(), 1u);
}

TEST(AutoExposure, OnceModeStuckAtABoundReportsFailure) {
  struct Case {
    std::uint8_t policy;
    double product;
    const char* line;
  };
  for (const Case c : {Case{0, 1e7, "too dark"}, Case{2, 1e7, "too dark"}, Case{1, 1e8, "too dark"},
                       Case{0, 10, "over exposure"}, Case{3, 10, "over exposure"}}) {
    SCOPED_TRACE(testing::Message() << int{c.policy} << " " << c.line);
    SceneRig rig;
    PL_SetAePolicy(*rig.p, c.policy);
    PL_SetAutoExpoRange(*rig.p, 100000, 1000, 0, 0);
    rig.Start(40000, 100);
    rig.product = c.product;
    PL_SetAutoExpoEnable(*rig.p, 2);
    ASSERT_LE(rig.RunUntilEvent(60), 60);
    EXPECT_EQ(rig.events, std::vector<std::uint32_t>{14});
    EXPECT_EQ(PL_Settings(*rig.p).aeEnable, 0u);
    bool logged = false;
    for (const auto& line : rig.services.Lines()) logged |= line.find(std::string("once exit without stable, ") + c.line) != std::string::npos;
    EXPECT_TRUE(logged);
  }
}

TEST(AutoExposure, OnceModeEndsWhenAStepWouldRepeatTheCurrentValues) {
  // 20 us and a scene 3 below the target with threshold 2: the proposal 20 x 120 / 117
  // truncates to 20 again.
  SceneRig rig;
  rig.p->expoTimeMin = 10;
  PL_SetAutoExpoRange(*rig.p, 0, 10, 0, 0);
  PL_SetAePolicy(*rig.p, 0);
  PL_SetAeThreshold(*rig.p, 2);
  rig.Start(20, 100);
  rig.product = 0;
  rig.fixedLevel = 117;
  PL_SetAutoExpoEnable(*rig.p, 2);
  rig.Frame();
  EXPECT_EQ(rig.events, std::vector<std::uint32_t>{14});
  EXPECT_EQ(rig.applied, 0);
  EXPECT_TRUE(rig.services.Logged(
      "AutoExposure: once exit without stable, step is too big and result is the same as the last one, nBri = 117, "
      "threshold = 2"));
}

TEST(AutoExposure, SettersAnswerSFalseForTheValueInForceAndZeroKeepsARangeBound) {
  SceneRig rig;
  auto& p = *rig.p;
  EXPECT_EQ(PL_SetAutoExpoTarget(p, 120), S_FALSE);
  EXPECT_EQ(PL_SetAutoExpoTarget(p, 100), S_OK);
  EXPECT_EQ(PL_SetAeThreshold(p, 5), S_FALSE);  // threshold and trigger both 5
  EXPECT_EQ(PL_SetAeThldTrigger(p, 20), S_OK);
  EXPECT_EQ(PL_SetAeThreshold(p, 5), S_OK);     // the trigger differed
  EXPECT_EQ(PL_Settings(p).aeThldTrigger, 5u);
  EXPECT_EQ(PL_SetAeThreshold(p, 7), S_OK);
  EXPECT_EQ(p.aeCurThreshold, 7u);
  EXPECT_EQ(PL_SetExpoTimeDamp(p, 0), S_FALSE);
  EXPECT_EQ(PL_SetExpoGainDamp(p, 300), S_OK);
  EXPECT_EQ(PL_SetOverPolicy(p, 0), S_FALSE);
  EXPECT_EQ(PL_SetOverPolicy(p, 2), S_OK);

  // Device range 100 .. 2,000,000 us, model gains 100 .. 1600.
  PL_SetAutoExpoRange(p, 500000, 1000, 800, 200);
  PL_SetAutoExpoRange(p, 0, 0, 0, 0);
  EXPECT_EQ(p.aeTimeMax, 500000u);
  EXPECT_EQ(p.aeTimeMin, 1000u);
  EXPECT_EQ(p.aeGainMax, 800);
  EXPECT_EQ(p.aeGainMin, 200);
  PL_SetAutoExpoRange(p, 9000000, 50, 9000, 50);  // cut and raised to the device and model
  EXPECT_EQ(p.aeTimeMax, 2000000u);
  EXPECT_EQ(p.aeTimeMin, 100u);
  EXPECT_EQ(p.aeGainMax, 1600);
  EXPECT_EQ(p.aeGainMin, 100);
}

// ------------------------------------------------------------------ thresholds

TEST(AutoExposure, StabilityEdgeAndHysteresisOfTheTwoThresholds) {
  SceneRig rig;
  rig.product = 0;  // the scene ignores the exposure: each frame shows fixedLevel
  rig.Start(40000, 100);
  ASSERT_EQ(PL_SetAeThldTrigger(*rig.p, 10), S_OK);
  PL_SetAutoExpoEnable(*rig.p, 1);
  struct Step {
    std::uint8_t level;
    bool stable;
    std::uint32_t threshold;  // in force afterwards
  };
  // Target 120, threshold 5, trigger threshold 10.
  const Step steps[] = {
      {116, true, 10},   // |4| < 5: converged, the wider trigger threshold takes over
      {129, true, 10},   // inside the trigger threshold: no restart
      {111, true, 10},
      {130, false, 5},   // outside it: the search restarts with the narrow threshold
      {125, false, 5},   // |5| is not below 5
      {124, true, 10},
      {110, false, 5},
      {115, false, 5},
      {116, true, 10},
      {231, false, 5},   // over-exposed: the narrow threshold again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int{s.level});
    rig.fixedLevel = s.level;
    const int applied = rig.applied;
    rig.events.clear();
    rig.Frame();
    EXPECT_EQ(rig.events.size(), s.stable ? 1u : 0u);
    EXPECT_EQ(rig.applied == applied, s.stable) << "a stable frame changes nothing, an unstable one steps";
    EXPECT_EQ(rig.p->aeCurThreshold, s.threshold);
    EXPECT_EQ(rig.p->aeStable, s.stable ? 1 : 0);
    // Undo the step so that each frame starts from the same exposure.
    rig.Start(40000, 100);
  }
}

TEST(AutoExposure, NoOscillationAroundTheEdgesOfAConvergedScene) {
  // A scene right at the edge of the narrow threshold: converges, then stays.
  for (const double product : {100000 * 120.0 / 116.0, 100000 * 120.0 / 124.5}) {
    SceneRig rig;
    rig.product = product;
    PL_SetAePolicy(*rig.p, 0);
    rig.Start(100000, 100);
    PL_SetAutoExpoEnable(*rig.p, 1);
    ASSERT_LE(rig.RunUntilEvent(30), 30);
    const int applied = rig.applied;
    for (int i = 0; i < 30; ++i) rig.Frame();
    EXPECT_EQ(rig.applied, applied) << product;
  }
}

// ------------------------------------------------------------------ frames and rectangles

TEST(AutoExposure, OverExposureJumpsToTheMinimumEvenOnAFrameOfOldSettings) {
  SceneRig rig;
  rig.product = 0;
  PL_SetAePolicy(*rig.p, 1);
  PL_SetAutoExpoRange(*rig.p, 0, 500, 0, 0);
  rig.Start(40000, 800);
  PL_SetAutoExpoEnable(*rig.p, 1);
  PipelineFrameInfo old;
  old.expoTime = 30000;  // taken before the current settings
  old.expoGain = 800;
  rig.fixedLevel = 230;  // not over-exposed: the old frame is skipped
  rig.Frame(&old);
  EXPECT_EQ(rig.applied, 0);
  rig.fixedLevel = 231;
  rig.Frame(&old);
  EXPECT_EQ(rig.applied, 1);
  EXPECT_EQ(rig.time, 500u);
  EXPECT_EQ(rig.gain, 100);
}

TEST(AutoExposure, FramesOfOldSettingsCountOnlyEveryNth) {
  SceneRig rig(AeModel(1600, 3));
  rig.product = 0;
  rig.fixedLevel = 60;
  rig.Start(40000, 100);
  PL_SetAutoExpoEnable(*rig.p, 1);  // the next frame is judged at once
  PipelineFrameInfo old;
  old.expoTime = 1234;
  old.expoGain = 100;
  rig.Frame(&old);
  EXPECT_EQ(rig.applied, 1);
  for (int i = 1; i <= 6; ++i) {
    rig.Frame(&old);
    EXPECT_EQ(rig.applied, 1 + i / 3) << i;
  }
}

TEST(AutoExposure, PercentHundredIsThePlainMeanAndABadRoiStepsNothing) {
  SceneRig rig;
  rig.Start(40000, 100);
  PL_SetAutoExpoTarget(*rig.p, 125);
  PL_SetAutoExpoEnable(*rig.p, 1);
  // Half the AE rectangle at 200, half at 50: mean 125, brightest tenth 200.
  const Rect32 ae = PL_AuxRect(*rig.p, AuxRect::Ae);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(kW) * kH, 50);
  for (std::int32_t y = 0; y < kH; ++y)
    for (std::int32_t x = ae.left; x < (ae.left + ae.right) / 2; ++x) frame[static_cast<std::size_t>(y) * kW + x] = 200;
  PipelineFrameInfo info;
  info.expoTime = 40000;
  info.expoGain = 100;
  for (const std::uint8_t percent : {0, 100, 10}) {
    PL_SetAePercent(*rig.p, percent);
    rig.events.clear();
    PL_AutoExposure(*rig.p, frame.data(), nullptr, &info);
    EXPECT_EQ(rig.events.size(), percent == 10 ? 0u : 1u) << int{percent};
    rig.Start(40000, 100);
  }
  // A region of interest that leaves out part of the AE rectangle: logged, no step.
  rig.product = 1e7;
  rig.services.ClearLines();
  const Rect32 roi{ae.left + 1, 0, kW, kH};
  const int applied = rig.applied;
  rig.Frame(nullptr, &roi);
  EXPECT_EQ(rig.applied, applied);
  EXPECT_FALSE(rig.services.Lines().empty());
  EXPECT_EQ(rig.services.Lines().back().rfind("AutoExposure: bad roi, ae = [", 0), 0u);
}

// ------------------------------------------------------------------ overflow-free caps

TEST(AutoExposure, LongExposureAtHighGainCapsWithoutWrapping) {
  // 100 s at 5000 %: the products reach 5e11, far beyond 32 bits.
  struct Case {
    std::uint32_t over;
    std::uint16_t gain;
  };
  for (const Case c : {Case{500, 5000 * 120 / 255}, Case{200, 1000}}) {
    SceneRig rig(AeModel(5000));
    rig.p->expoTimeMax = 100000000;
    PL_SetAutoExpoRange(*rig.p, 100000000, 0, 5000, 0);
    PL_SetOverPolicy(*rig.p, c.over);
    PL_SetAePolicy(*rig.p, 1);
    rig.Start(100000000, 5000);
    rig.product = 1;  // saturated
    PL_SetAutoExpoEnable(*rig.p, 1);
    rig.Frame();
    EXPECT_EQ(rig.time, 100000000u) << c.over;
    EXPECT_EQ(rig.gain, c.gain) << c.over;
  }
}

// ------------------------------------------------------------------ flicker rounding

TEST(AntiFlicker, RoundsToWholeMainsPeriodsBeforeTheDevice) {
  SceneRig rig;
  rig.p->hooks.realExpoTime = [&](std::uint32_t t) {
    ++rig.realCalls;
    return t + 1;  // marks what went through the device hook
  };
  rig.p->expoTimeMax = 1995000;
  struct Case {
    std::uint8_t mode;
    std::uint32_t in, out;
  };
  const Case cases[] = {
      {1, 14999, 10001}, {1, 15000, 20001}, {1, 3000, 10001}, {1, 4999, 10001}, {1, 1994000, 1990001},
      {1, 1995000, 1990001},  // 200 periods would pass the device maximum: one fewer
      {0, 12500, 16667},       // 16,666 us, then the device hook
      {0, 4166, 8334},         {0, 100000, 100001},
      {1, 1, 10000},           // time 1 asks for one period, without the hook
      {0, 1, 8333},            {2, 14999, 15000},
      {2, 1, 2},
  };
  for (const Case& c : cases) {
    rig.realCalls = 0;
    EXPECT_EQ(AntiFlickerExpoTime(*rig.p, c.mode, rig.p->hooks, c.in), c.out) << int{c.mode} << " " << c.in;
    EXPECT_EQ(rig.realCalls, (c.in == 1 && c.mode != 2) ? 0 : 1);
  }
}

TEST(AntiFlicker, SearchStepsLandOnPeriodsAt50And60Hz) {
  for (const std::uint8_t mode : {1, 0}) {
    SceneRig rig;
    PL_SetLightFrquency(*rig.p, mode);
    PL_SetAePolicy(*rig.p, 0);
    rig.Start(40000, 100);
    rig.product = 100000;
    PL_SetAutoExpoEnable(*rig.p, 1);
    std::vector<std::uint32_t> times;
    for (int i = 0; i < 30; ++i) {
      const int before = rig.applied;
      rig.Frame();
      if (rig.applied != before) times.push_back(rig.time);
    }
    ASSERT_FALSE(times.empty());
    for (const std::uint32_t t : times) {
      if (mode == 1) {
        EXPECT_EQ(t % 10000, 0u) << t;
      }
      if (mode == 0) {
        EXPECT_EQ(t, (std::uint64_t{t} * 3 + 12500) / 25000 * 25000 / 3) << t;
      }
    }
    EXPECT_EQ(times.back(), 100000u);  // 10 periods at 50 Hz, 12 at 60 Hz
  }
}

}  // namespace
}  // namespace auto_exposure_test
}  // namespace vondra
