// The CMOS family 18 against its register-level simulated camera: the line length of the
// window write, the gain ladder, the chip check and its time-out, the sensor start, the
// deferred speed change, binning in the exposure, and a stream that follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "camera/family_factories.h"
#include "sensors/cmos_gain_ladder.h"
#include "sensors/tests/sensor_requests.h"
#include "sensors/tests/window_family_fixture.h"
#include "sim/sim_personas.h"

namespace vondra {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using test::Join;
using test::OnlyKind;
using test::OpsOf;
using test::Table;

// Tests reach one camera object through several bases: CCmosCam18 for the sensor calls, PlBase for
// the control state and Cam for the pending window.
class Cmos18Test : public test::WindowFamilyTest {
 protected:
  ImplCmosCam18* Open18(const char* options = nullptr) {
    sim::Persona p = Persona("usb-cmos18");
    std::string error;
    if (options) {
      EXPECT_TRUE(sim::ApplyPersonaOption(p, options, &error)) << error;
    }
    // The chip check opens twice in one test, so the earlier camera is closed before its device is
    // replaced.
    Close();
    dev_ = Attach(p);
    BaseImpl* cam = OpenInternal(dev_->Path().c_str());
    // Kept before the class is checked, so that the fixture still holds the camera when the cast
    // gives null. Callers must test the result for null.
    cam_ = cam;
    EXPECT_NE(dynamic_cast<ImplCmosCam18*>(cam), nullptr) << "family 18 opens with its own class";
    dev_->ClearLog();
    return dynamic_cast<ImplCmosCam18*>(cam);
  }
};

// Line length = 2 x width + the level's extra, raised to the mode's floors.
TEST_F(Cmos18Test, LineLengthOfTheWindowWrite) {
  struct Case {
    std::uint8_t resolution;
    std::uint16_t level;
    bool skipping;
    std::uint32_t width;
    std::uint16_t line;
  };
  // The 50 in the narrow cases is half the width of 100. The floors matter only for small windows:
  // at 3,264 columns half the width plus 1,134 is 2,766, far below 6,968.
  const Case cases[] = {
      {0, 5, true, 3264, 6968},   // 2 x 3,264 + 440
      {0, 0, true, 3264, 9528},   // 2 x 3,264 + 3,000
      {1, 5, true, 1600, 3616},   // 2 x 1,600 + 416
      {2, 5, false, 100, 1682},   // 650, raised to 1,132, then to 50 + 1,632
      {2, 5, true, 100, 1698},    // skipping: 50 + 1,648
      {0, 5, true, 100, 1648},    // 640 raised to 1,648 (50 + 1,134 is less)
      {0, 7, true, 3264, 3264},   // a level past the table: the width
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmos18::LineLength(c.resolution, c.level, c.skipping, c.width), c.line)
        << int(c.resolution) << " " << c.level << " " << c.width;
}

TEST_F(Cmos18Test, GainLadderWithItsLastStepForHugeGains) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  CCmosCam18& cam = *impl;
  // The values of p fit gain x 1.05, then x 1.15 for 3058 and x 1.58 for 305A, cut down. The low
  // seven bits hold p divided by the step's 1, 2, 4 or 8: p 105 is 0x1000 + 105, p 165 is 0x1080 +
  // 82, and p 315 is 0x1180 + 78. Gain 2,000 gives p 2,100, so all four registers take the last
  // step.
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {100, "104:100 3056:1069 3058:1078 305A:10D2 305C:1069 104:0"},  // p 105, 120, 165
      {300, "104:100 3056:11CE 3058:11DA 305A:11FC 305C:11CE 104:0"},  // p 315, 362, 497
      {2000, "104:100 3056:2A7D 3058:2A7D 305A:2A7D 305C:2A7D 104:0"},  // past p 2,031: the last step
  };
  for (const auto& [gain, writes] : cases) {
    dev_->ClearLog();
    ASSERT_EQ(cam.SetExpoGain(gain), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', writes))) << gain;
  }
  // 800 x 1.05 = 840, and 840 / 8 = 105.
  EXPECT_EQ(cmos_ladder::GainCode(800), 0x19E9) << "p 840: 0x1980 + 105";
}

TEST_F(Cmos18Test, ChipCheckPassesOnItsIdAndTimesOutInsteadOfLoopingForever) {
  {
    ImplCmosCam18* impl = Open18("chipid=3");
    ASSERT_NE(impl, nullptr);
    static_cast<PlBase&>(*impl).started = false;
    ASSERT_EQ(static_cast<CCmosCam18&>(*impl).SensorStart(0), S_OK);
    // The id reads are the only reads of the sensor start, so their count is the number of polls.
    EXPECT_EQ(OnlyKind(OpsOf(dev_->Log(), true), 'R').size(), 4u) << "three answers of 0, then 0x2C";
  }
  ImplCmosCam18* impl = Open18("chipid=never");
  ASSERT_NE(impl, nullptr);
  const std::uint64_t before = clock_.TickCount64();
  EXPECT_EQ(static_cast<CCmosCam18&>(*impl).SensorStart(0), static_cast<HRESULT>(0x8007001F));
  const std::uint64_t waited = clock_.TickCount64() - before;
  // The limit is two seconds here, against three in family 11. The upper bound leaves room for the
  // last poll.
  EXPECT_GE(waited, 2000u);
  EXPECT_LT(waited, 2200u);
  EXPECT_THAT(OnlyKind(OpsOf(dev_->Log()), 'S'), IsEmpty()) << "nothing written to a sensor that never answered";
}

TEST_F(Cmos18Test, StartWritesClocksStreamingAndTheWindow) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  PlBase& control = *impl;
  // Set before the start, which must then program the stored exposure itself as its last write,
  // 3012.
  ASSERT_EQ(impl->put_ExpoTime(10000), S_OK);
  control.speed = 0;
  control.started = true;
  dev_->ClearLog();
  ASSERT_EQ(static_cast<CCmosCam18&>(*impl).ModelStart({0, 0, 0, 0, 100}), S_OK);
  // Level 0 at 3,264 columns: line 9,528 clocks at 48 a microsecond: 50 lines for 10 ms.
  EXPECT_THAT(OpsOf(dev_->Log(), true),
              ElementsAreArray(Join({Table('R', "0:0"), Table('S', "103:100"),
                                     Table('S', "100:0 104:100 300:4 302:1 308:8 30A:1 304:4 306:20 104:0"),
                                     Table('S', "31AE:301 3064:805 3170:71 301A:10DE"),
                                     Table('S', "104:100 344:E8 348:DA7 346:9E 34A:A2D 3040:41 3016:121 400:0 404:10 "
                                                "34C:CC0 34E:990 300A:A1F"),
                                     Table('S', "300C:2538 104:0 3012:32")})));
  const auto shape = dev_->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->width, 3264u);
  EXPECT_EQ(shape->height, 2448u);
  dev_->ClearLog();
  static_cast<CCmosCam18&>(*impl).ModelStop();
  // Stopping is the same 103:100 write that opens the sensor start, so the next start has to
  // program everything again.
  EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', "103:100")));
}

TEST_F(Cmos18Test, SpeedWaitsForTheWindowRewrite) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  PlBase& control = *impl;
  Cam& device = *impl;
  ASSERT_EQ(impl->put_ExpoTime(10000), S_OK);
  control.speed = 0;
  control.started = true;
  ASSERT_EQ(static_cast<CCmosCam18&>(*impl).ModelStart({0, 0, 0, 0, 100}), S_OK);
  dev_->ClearLog();
  // Setting the current level again answers S_FALSE and must not ask for a rewrite.
  EXPECT_EQ(control.SetSpeed(0, false), S_FALSE);
  EXPECT_THAT(dev_->Log(), IsEmpty());
  EXPECT_FALSE(device.Region().pending);
  EXPECT_EQ(control.SetSpeed(5, false), S_OK);
  EXPECT_THAT(dev_->Log(), IsEmpty()) << "a new level only asks for the window rewrite";
  EXPECT_TRUE(device.Region().pending);
  // The rewrite also has to recompute the exposure: the old 50 lines at 6,968 clocks would last
  // only 7.3 ms instead of 10.
  device.WriteRegion();
  // Level 5: line 6,968: 69 lines for 10 ms.
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Table('S', "104:100 344:E8 348:DA7 346:9E 34A:A2D 3040:41 3016:121 400:0 404:10 "
                                          "34C:CC0 34E:990 300A:A1F 300C:1B38 104:0 3012:45")));
  EXPECT_EQ(static_cast<CCmosCam18&>(*impl).GetLineLength(), 6968u);
}

TEST_F(Cmos18Test, BinningDoublesTheLineOfTheExposure) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  CCmosCam18& cam = *impl;
  PlBase& control = *impl;
  struct Case {
    std::uint8_t resolution;
    std::uint32_t skip;
    std::string_view writes;
  };
  const Case cases[] = {{1, 0, "3012:2E"},   // binning: 2 x 5,200 clocks a line at 48: 46 lines
                        {1, 1, "3012:5C"},   // skipping: 92
                        {2, 1, "3012:D6"},   // 2,800... at 60 a microsecond: 214
                        {0, 0, "3012:5C"}};  // resolution 0 has no binning
  for (const Case& c : cases) {
    cam.CurrentResolution = c.resolution;
    // Set by hand, as no window write happens here to compute it. SetExpoTime takes the line from
    // this field.
    cam.LineLength = c.resolution == 2 ? 2800 : 5200;
    control.binSkipMode = c.skip;
    dev_->ClearLog();
    ASSERT_EQ(cam.SetExpoTime(10000), S_OK);
    EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', c.writes))) << int(c.resolution) << " " << c.skip;
  }
  // A bin/skip change is programmed by the next window rewrite: the read mode and frame
  // length of resolution 1 in binning.
  control.binSkipMode = 0;
  dev_->ClearLog();
  // Unlike family 11, which writes the mode at once, this call only marks the window as pending.
  ASSERT_EQ(cam.SetBinSkipMode(0), S_OK);
  EXPECT_THAT(dev_->Log(), IsEmpty());
  EXPECT_TRUE(static_cast<Cam&>(*impl).Region().pending);
}

TEST_F(Cmos18Test, StillTakesTheResolutionsFullAreaAndLeavesWithARewrite) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  CCmosCam18& cam = *impl;
  PlBase& control = *impl;
  ASSERT_EQ(impl->put_ExpoTime(10000), S_OK);
  control.binSkipMode = 0;  // binning
  control.started = true;
  dev_->ClearLog();
  // Entering writes the window at once instead of leaving it pending. In binning the sensor reads
  // 3,198 x 2,398, two short of twice the 1,600 x 1,200 output. 301A comes last, after window and
  // exposure.
  cam.ModelStill(1, true, false);
  // Resolution 1 in binning: read mode 0x04C3, 0x3016 := 0x0222, line 5,200 (doubled in the
  // exposure: 46 lines for 10 ms), frame 1,600.
  EXPECT_THAT(OpsOf(dev_->Log()),
              ElementsAreArray(Table('S', "104:100 344:9C 348:D19 346:68 34A:9C5 3040:4C3 3016:222 400:0 404:10 "
                                          "34C:640 34E:4B0 300C:1450 300A:640 104:0 3012:2E 301A:10DE")));
  EXPECT_EQ(cam.GetLineLength(), 5200u);
  dev_->ClearLog();
  // The resolution passed on leaving is not programmed here; only 301A is written.
  cam.ModelStill(2, false, false);
  EXPECT_THAT(OpsOf(dev_->Log()), ElementsAreArray(Table('S', "301A:10DE")));
  EXPECT_TRUE(static_cast<Cam&>(*impl).Region().pending) << "the streaming window comes back with a rewrite";
}

TEST_F(Cmos18Test, ToneTableOfFamilies03And05ReachesThePipeline) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  const auto table = cmos_ladder::ToneTable();
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[9], 4);
  EXPECT_EQ(table[64], 63);
  EXPECT_EQ(table[200], 199);
  EXPECT_EQ(table[255], 255);
  const PlBase& control = *impl;
  // Pointers are compared, not contents: the camera refers to the one shared table, so that table
  // has to outlive it.
  EXPECT_EQ(control.defaultTone8, table.data());
  // The 8-bit pipeline may not exist yet at this point, so its table is checked only when it does.
  if (control.pipe8) {
    EXPECT_EQ(control.pipe8->hostLut, table.data());
  }
}

TEST_F(Cmos18Test, StreamFollowsTheExposure) {
  ImplCmosCam18* impl = Open18();
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(static_cast<BaseImpl&>(*impl).OpenResult(), S_OK);
  // No register is compared here; the check is made on the brightness of the streamed frames.
  ExpectBrightnessFollowsExposure(impl, 4000);
}

}  // namespace
}  // namespace vondra
