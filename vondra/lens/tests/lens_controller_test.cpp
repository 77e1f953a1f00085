// The lens controller on a simulated lens: identification, the aperture list, manual
// focus, and the auto-focus search on focus curves whose sharpest position is known (in
// the middle, at either end, flat), with a stuck motor, a mode change and a lens that
// goes away mid-search. The worker runs on the real clock; every test waits for a state
// with a generous limit, never for a fixed time.
#include "lens/lens_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "sim/sim_lens.h"

namespace vondra {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(60);

// A sharp peak of 4000 over a floor of 500.
std::function<double(std::int32_t)> PeakAt(std::int32_t peak, double width = 300) {
  return [=](std::int32_t p) {
    const double x = (p - peak) / width;
    return 500.0 + 4000.0 * std::exp(-x * x);
  };
}

class LensRig {
 public:
  explicit LensRig(sim::SimLens::Config config, bool gige = false) : lens_(std::move(config)), controller_(lens_, gige) {
    lens_.Attach(&controller_);
  }
  ~LensRig() {
    controller_.Stop();
    lens_.Attach(nullptr);
  }
  sim::SimLens& Lens() { return lens_; }
  LensAfController& Controller() { return controller_; }

  // Waits until `done` holds; false after the limit.
  template <class F>
  bool WaitFor(F done) {
    const auto end = Clock::now() + kLimit;
    while (!done()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  bool Identify() {
    EXPECT_EQ(controller_.SetMode(af::kIdentify, false, 0, 0), S_OK);
    return WaitFor([&] { return controller_.State().ready && controller_.State().mode == af::kManual; });
  }
  // Runs a one-shot search to its end; the result code.
  std::int32_t OneShot() {
    EXPECT_EQ(controller_.SetMode(af::kOneShot, false, 0, 0), S_OK);
    // The worker takes the request, runs the search and returns to manual mode.
    EXPECT_TRUE(WaitFor([&] {
      const AfStateRecord s = controller_.State();
      return s.mode == af::kManual && s.result != af::kRunning && s.result != 0;
    }));
    return controller_.State().result;
  }

 private:
  sim::SimLens lens_;
  LensAfController controller_;
};

sim::SimLens::Config Config(std::function<double(std::int32_t)> sharpness) {
  sim::SimLens::Config c;
  c.sharpness = std::move(sharpness);
  return c;
}

TEST(LensController, IdentifiesTheLensAndCalibratesItsTravel) {
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.id = 241;
  c.focalMin = c.focalMax = c.focal = 50;
  c.widest = 13;
  c.narrowest = 91;
  c.status = 0x00;
  LensRig rig(c);
  EXPECT_EQ(rig.Controller().State().mode, af::kIdle);
  ASSERT_TRUE(rig.Identify());

  // Start-up, identification, calibration toward both end stops, and the end.
  const auto writes = rig.Lens().Writes();
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> startup = {
      {0x3001, 0x0900}, {0x3002, 0x0B00}, {0x3004, 0x0D00}, {0x3005, 0x0E00},
      {0x3006, 0x0F00}, {0x3007, 0x800A}, {0x300F, 0x500F}, {0x3014, 0x0500},
      {0x3013, 0x0600}, {0x3003, 0x0C00}, {0x300C, 0xB000}, {0x3010, 0x1380}};
  ASSERT_GE(writes.size(), startup.size());
  EXPECT_EQ(std::vector(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(startup.size())), startup);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), std::pair<std::uint16_t, std::uint16_t>{0x3016, 0xF000}), 1);

  const LensInfoRecord info = rig.Controller().Info();
  EXPECT_EQ(info.id, 241);
  EXPECT_EQ(info.focal, 50);
  EXPECT_EQ(info.highEnd, c.travel);
  EXPECT_EQ(info.lowEnd, 0);
  EXPECT_EQ(info.position, 0);  // calibration ends at the low end stop
  EXPECT_EQ(info.valueA, 0x1234);
  EXPECT_EQ(info.valueB, 0x5678);
  EXPECT_EQ(info.widest, 13);
  EXPECT_EQ(info.narrowest, 91);
  EXPECT_EQ(info.aperture, 13);  // opened fully
  EXPECT_EQ(info.apertureCount, 30u);
  EXPECT_STREQ(info.apertureNames[0], "1.2");
  EXPECT_STREQ(info.lensName, "Canon EF 50mm f/1.2L USM");
}

TEST(LensController, AnUnknownLensWorksWithoutANameOrCurve) {
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.id = 7;
  LensRig rig(c);
  ASSERT_TRUE(rig.Identify());
  EXPECT_EQ(rig.Controller().Info().lensName, nullptr);
  EXPECT_EQ(rig.Controller().Info().id, 7);
  EXPECT_EQ(rig.OneShot(), af::kFocused);
}

TEST(LensController, ModesAboveFourAreRefused) {
  LensRig rig(Config(PeakAt(1500)));
  EXPECT_EQ(rig.Controller().SetMode(5, false, 0, 0), E_INVALIDARG);
  EXPECT_EQ(rig.Controller().State().mode, af::kIdle);
}

TEST(LensController, ManualModeMovesFocusAndApertureToTheTargets) {
  LensRig rig(Config(PeakAt(1500)));
  ASSERT_TRUE(rig.Identify());
  LensAfController& lc = rig.Controller();
  // The manual loop takes the lens's position as its target when it starts: the host
  // sets its target again until the lens gets there.
  ASSERT_TRUE(rig.WaitFor([&] {
    lc.SetTargetPosition(700);
    return rig.Lens().Position() == 700;
  }));
  EXPECT_TRUE(rig.WaitFor([&] { return lc.Info().position == 700; }));
  // Aperture list of the default lens: 2.5 (code 29) to 32 (88); index 3 is code 37.
  lc.SetApertureIndex(3);
  EXPECT_TRUE(rig.WaitFor([&] { return rig.Lens().Aperture() == 37; }));
  lc.SetApertureIndex(0);
  EXPECT_TRUE(rig.WaitFor([&] { return rig.Lens().Aperture() == 29; }));
  // A target past the high end drives to the end stop.
  lc.SetTargetPosition(99999);
  EXPECT_TRUE(rig.WaitFor([&] { return rig.Lens().Position() == 3000; }));
}

// The search finds the sharpest position of a curve whose peak the test placed.
TEST(LensAutoFocus, FindsTheKnownPeak) {
  for (std::int32_t peak : {700, 1500, 2300}) {
    for (std::int32_t start : {200, 2800}) {
      SCOPED_TRACE(testing::Message() << "peak " << peak << " start " << start);
      sim::SimLens::Config c = Config(PeakAt(peak));
      c.startAt = start;
      LensRig rig(c);
      ASSERT_TRUE(rig.Identify());
      EXPECT_EQ(rig.OneShot(), af::kFocused);
      // Within one fine step of the 3000-step travel (20 steps).
      EXPECT_LE(std::abs(rig.Lens().Position() - peak), 20);
      EXPECT_EQ(rig.Controller().Info().position, rig.Lens().Position());
    }
  }
}

TEST(LensAutoFocus, APeakAtEitherEndStopsAtThatGuard) {
  struct Case {
    std::int32_t peak;
    std::int32_t result;
    std::int32_t end;  // the lens ends between this end and its guard, a fine step beyond at most
  };
  for (const Case& k : {Case{0, af::kLowGuard, 0}, Case{3000, af::kHighGuard, 3000}}) {
    SCOPED_TRACE(k.peak);
    LensRig rig(Config(PeakAt(k.peak)));
    ASSERT_TRUE(rig.Identify());
    EXPECT_EQ(rig.OneShot(), k.result);
    EXPECT_LE(std::abs(rig.Lens().Position() - k.end), 40 + 20);
  }
}

TEST(LensAutoFocus, AFlatMeasureGivesUp) {
  LensRig rig(Config([](std::int32_t) { return 1000.0; }));
  ASSERT_TRUE(rig.Identify());
  EXPECT_EQ(rig.OneShot(), af::kNoPeak);
}

TEST(LensAutoFocus, AStuckMotorGivesUp) {
  LensRig rig(Config(PeakAt(1500)));
  ASSERT_TRUE(rig.Identify());
  rig.Lens().Jam();  // identification needed a moving motor; it jams afterwards
  EXPECT_EQ(rig.OneShot(), af::kNoPeak);
}

TEST(LensAutoFocus, SamplesWithoutWeightAreIgnored) {
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.zeroWeightNoise = true;
  LensRig rig(c);
  ASSERT_TRUE(rig.Identify());
  EXPECT_EQ(rig.OneShot(), af::kFocused);
  EXPECT_LE(std::abs(rig.Lens().Position() - 1500), 20);
}

TEST(LensAutoFocus, Lens241StepsByItsOwnFormula) {
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.id = 241;
  c.focalMin = c.focalMax = c.focal = 50;
  c.widest = 13;
  c.narrowest = 91;
  LensRig rig(c);
  ASSERT_TRUE(rig.Identify());
  EXPECT_EQ(rig.OneShot(), af::kFocused);
  // At f/1.2 around position 1500 the formula asks for steps of about 50 to 60, not the
  // table's 20: the moves after the coarse scan show them.
  bool formulaStep = false;
  for (const auto& [reg, value] : rig.Lens().Writes()) {
    if (reg != 0x3015) continue;
    const int steps = std::abs(static_cast<std::int16_t>(value));
    if (steps > 20 && steps <= 60) formulaStep = true;
  }
  EXPECT_TRUE(formulaStep);
  EXPECT_LE(std::abs(rig.Lens().Position() - 1500), 60);
}

TEST(LensAutoFocus, AModeChangeEndsTheSearch) {
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.sampleEveryMs = 5;
  LensRig rig(c);
  ASSERT_TRUE(rig.Identify());
  LensAfController& lc = rig.Controller();
  ASSERT_EQ(lc.SetMode(af::kOneShot, false, 0, 0), S_OK);
  ASSERT_TRUE(rig.WaitFor([&] { return lc.State().result == af::kRunning; }));
  ASSERT_EQ(lc.SetMode(af::kManual, false, 0, 0), S_OK);
  EXPECT_TRUE(rig.WaitFor([&] { return lc.State().result == af::kModeChanged; }));
}

TEST(LensAutoFocus, ALensGoneMidSearchLetsTheControllerStop) {
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.unplugAfterMoves = 8;  // two calibration drives, then a few search moves
  LensRig rig(c);
  ASSERT_TRUE(rig.Identify());
  ASSERT_EQ(rig.Controller().SetMode(af::kOneShot, false, 0, 0), S_OK);
  ASSERT_TRUE(rig.WaitFor([&] { return rig.Lens().Unplugged(); }));
  EXPECT_EQ(rig.Controller().State().result, af::kRunning);
  const auto before = Clock::now();
  rig.Controller().Stop();  // ends within one wait period, not never
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
}

TEST(LensAutoFocus, ContinuousModeFocusesAgainWhenTheSceneChanges) {
  LensRig rig(Config(PeakAt(900)));
  ASSERT_TRUE(rig.Identify());
  LensAfController& lc = rig.Controller();
  ASSERT_EQ(lc.SetMode(af::kContinuous, false, 0, 0), S_OK);
  // Focused, and the reference of the focused scene taken.
  ASSERT_TRUE(rig.WaitFor([&] { return lc.State().result == af::kFocused && lc.MonitorState() == 1; }));
  EXPECT_LE(std::abs(rig.Lens().Position() - 900), 20);
  EXPECT_EQ(lc.State().mode, af::kContinuous);
  // The subject moves: the measure at the focused position collapses and stays so; the
  // monitor sees a changed scene and searches again.
  rig.Lens().SetSharpness(PeakAt(2100));
  EXPECT_TRUE(rig.WaitFor([&] {
    return lc.State().result == af::kFocused && std::abs(rig.Lens().Position() - 2100) <= 20;
  })) << "result " << lc.State().result << " mode " << lc.State().mode << " at " << rig.Lens().Position();
  ASSERT_EQ(lc.SetMode(af::kManual, false, 0, 0), S_OK);
  EXPECT_TRUE(rig.WaitFor([&] { return lc.State().mode == af::kManual; }));
}

TEST(LensController, StopsWhileIdentifying) {
  LensRig rig(Config(PeakAt(1500)));
  ASSERT_EQ(rig.Controller().SetMode(af::kIdentify, false, 0, 0), S_OK);
  rig.Controller().Stop();
  rig.Controller().Stop();  // twice is harmless
}

TEST(LensAutoFocus, FixedWorkingDistanceSearchesInsideTheCurveWindow) {
  // Lens 241's curve maps working distances 45 to 255 onto motor positions; with near
  // below the domain the window starts at the low travel end.
  sim::SimLens::Config c = Config(PeakAt(1500));
  c.id = 241;
  c.focalMin = c.focalMax = c.focal = 50;
  c.widest = 13;
  c.narrowest = 91;
  LensRig rig(c);
  ASSERT_TRUE(rig.Identify());
  ASSERT_EQ(rig.Controller().SetMode(af::kOneShot, true, 10, 20), S_OK);
  EXPECT_TRUE(rig.WaitFor([&] {
    const AfStateRecord s = rig.Controller().State();
    return s.mode == af::kManual && s.result != af::kRunning && s.result != 0;
  }));
  EXPECT_NE(rig.Controller().State().result, af::kModeChanged);
}

// A lens layer that throws on the worker's thread ends that worker, not the process: the
// lens is no longer ready and every later request answers the failure.
TEST(LensAutoFocus, ALensThatThrowsEndsTheWorkerAndFailsLaterRequests) {
  LensRig rig(Config(PeakAt(900)));
  ASSERT_TRUE(rig.Identify());
  rig.Lens().ThrowOnAccess();
  LensAfController& lc = rig.Controller();
  ASSERT_EQ(lc.SetMode(af::kOneShot, false, 0, 0), S_OK);
  ASSERT_TRUE(rig.WaitFor([&] { return lc.SetMode(af::kManual, false, 0, 0) == E_FAIL; }))
      << "the worker's fault never reached the host";
  EXPECT_FALSE(lc.State().ready);
  const auto before = Clock::now();
  lc.Stop();
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(5));
}

}  // namespace
}  // namespace vondra
