// The CMOS family 13 against its register-level simulated camera: the register sequences
// of the sensor start, an exposure, a gain and a speed change, the stop, the range ends,
// and a stream through the camera object whose brightness follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/tests/usb_test_support.h"
#include "sensors/tests/frame_means.h"
#include "sensors/tests/sensor_requests.h"
#include "sim/sim_cmos13_sensor.h"
#include "sim/sim_usb_device.h"

namespace vondra {
namespace {

using ::testing::ElementsAreArray;
using test::Join;
using test::Ops;
using test::OpsOf;
using test::Table;

// Register and value pairs in hex, compared in order and with repeats: 3622 and 330B are written
// several times with different values, so sorting or merging entries would change the expected
// start. Each literal piece but the last ends in a space, because adjacent literals join directly
// and two pairs would otherwise run together.
constexpr std::string_view kCmosTableA =
    "0103:01 0100:00 3621:28 3622:02 3633:B5 3634:A4 3635:A0 3305:00 3306:60 3638:B8 3639:0C 363A:1F 363B:09 "
    "363C:05 3E08:7F 3E09:1F 33B5:10 4500:59 3211:08 335C:57 333A:AA 3D08:00 3621:28 330B:D6 3303:28 3309:28 "
    "333A:0A 3633:33 3634:42 3622:06 3637:0F 3908:11 337F:03 3368:03 3369:00 336A:00 336B:00 3367:08 330E:30 "
    "3366:7C 3E08:03 3E09:10 3638:38 3636:25 3625:01 320C:07 320D:08 391E:00 330B:B8 3034:05 3301:0F 3306:78 "
    "3638:28 330A:01 330B:80 3633:22 3634:21 3630:C8 3631:86 3E01:3E 3364:05 3630:D8 363C:06 3637:0E 330B:90 "
    "3638:2F 3306:B8 330B:A8 3309:38 331F:1D 3321:1F 335E:01 335F:03 337C:04 337D:06 33A0:05 3301:05 3302:FF "
    "3633:2F 3306:58 330B:6C 3630:A8 3622:02 3638:0F 3306:68 366E:08 366F:2F 3E23:07 3E24:10 331D:0A 333B:00 "
    "3357:5A 3309:A8 331F:8D 3321:8F 3631:84 3038:FF 3213:00 391B:4D 337F:03 3368:02 3369:00 336A:00 336B:00 "
    "3367:08 330E:30 3213:02 3802:01 3235:03 3236:E6 3F00:07 3F04:06 3F05:E4 5780:FF 5781:04 5785:18 3622:06 "
    "3630:28 3313:05 3639:09 0100:01";
// Table B without its 10 ms pause.
constexpr std::string_view kTableB =
    "3039:45 303A:60 3D01:01 3D08:03 3640:00 3641:00 3E03:03 3221:00 3900:D5 3902:45 3907:00 3908:00";

// Drives CCmosCam13 directly against a simulated device. The camera keeps raw pointers to
// resolution_ and format_, so it must be destroyed before the fixture, as the tests' local
// unique_ptr ensures.
class Cmos13Test : public test::UsbSimTest {
 protected:
  Cmos13Test() { TraceFlags.store(0); }
  // Opens the model by hand, sets OpenState itself, and clears the log last, so that a test
  // compares just the requests made after the open.
  std::unique_ptr<CCmosCam13> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    auto cam = std::make_unique<CCmosCam13>(ProcessLibrary().Host(), ModelFor(0x11FC), nullptr, dev->Path().c_str());
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }
  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = 0;
};

// The window must follow both tables: table A leaves 3211 at 08 and 3213 at 02, and the window
// then sets both to 03. Sizes are split high byte first, so 320A:03 320B:C0 is 0x03C0 = 960 rows.
TEST_F(Cmos13Test, StartResetsWritesBothTablesAndTheWindowWithoutAChipCheck) {
  struct Case {
    std::uint8_t resolution;
    std::string_view window;
  };
  const Case cases[] = {{0, "3208:05 3209:00 320A:03 320B:C0 3210:00 3211:03 3212:00 3213:03"},   // 1280 x 960
                        {1, "3208:05 3209:00 320A:02 320B:D0 3210:00 3211:03 3212:00 3213:03"}};  // 1280 x 720
  for (const Case& c : cases) {
    auto dev = Attach("usb-cmos13");
    auto cam = Opened(dev);
    // The clock keeps counting across the open and both cases, so the pause is measured as a
    // difference.
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(cam->ModelStart({c.resolution, 0, 0, 0, 100}), S_OK);
    EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(Join({Table('S', "0103:01"), Table('S', kCmosTableA),
                                                                 Table('S', kTableB), Table('S', c.window),
                                                                 Table('S', "3228:00")})));
    EXPECT_EQ(clock_.SleptMs() - slept, 20u) << "10 ms after the reset, 10 ms inside table B";
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, 1280u);
    EXPECT_EQ(shape->height, c.resolution == 0 ? 960u : 720u);
    dev->ClearLog();
    cam->ModelStop();
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', "0103:01")));
  }
}

// The line count is us * 48 / line length, at least 6, and is stored shifted left by four: 10,000
// us gives 80 lines, 0x500, hence 05 and 00. The frame is the larger of 1,000 and lines + 6. The
// cases share one camera and depend on their order: 320C and 320D are written just when the length
// changes, so the second 10,000 us case must follow the stretched one to show the way back.
TEST_F(Cmos13Test, ExposureIsA12BitLineCountThatStretchesTheLineWhenLong) {
  struct Case {
    std::uint32_t us;
    std::string_view writes;
  };
  // Line length 6,000 clocks at 48 a microsecond (speed level 0).
  const Case cases[] = {
      {0, "3E01:00 3E02:60 320E:03 320F:E8"},                              // 6 lines, frame 1,000
      {10000, "3E01:05 3E02:00 320E:03 320F:E8"},                          // 80 lines
      {125000, "3E01:3E 3E02:80 320E:03 320F:EE"},                         // 1,000 lines: frame 1,006
      {1000000, "320C:2E 320D:E0 3E01:FA 3E02:00 320E:0F 320F:A6"},        // 8,000 -> 4,000 at 12,000 clocks
      {10000, "320C:17 320D:70 3E01:05 3E02:00 320E:03 320F:E8"},          // back to 6,000 clocks
      {0xFFFFFFFF, "320C:BB 320D:80 3E01:FF 3E02:F0 320E:10 320F:05"},     // saturates: 4,095 at 48,000
  };
  auto dev = Attach("usb-cmos13");
  auto cam = Opened(dev);
  ASSERT_EQ(cam->SetStreamSpeed(0), S_OK);
  for (const Case& c : cases) {
    dev->ClearLog();
    ASSERT_EQ(cam->SetExpoTime(c.us), S_OK);
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', c.writes))) << c.us;
    EXPECT_EQ(cam->LineLength, 6000u) << "a long exposure leaves the speed's line length";
  }
}

// The gain code is percent * 16 / 100: 500 gives 80 = 0x50, and 1,600 gives 256, which carries
// into 3E08. Level 5 is outside the known levels and falls back to level 0's 6,000 clocks.
TEST_F(Cmos13Test, GainIsInSixteenthsAndSpeedPicksTheLineLength) {
  auto dev = Attach("usb-cmos13");
  auto cam = Opened(dev);
  const std::pair<std::uint16_t, std::string_view> gains[] = {
      {100, "3E08:00 3E09:10"}, {500, "3E08:00 3E09:50"}, {1600, "3E08:01 3E09:00"}};
  for (const auto& [gain, writes] : gains) {
    dev->ClearLog();
    ASSERT_EQ(cam->SetExpoGain(gain), S_OK);
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', writes))) << gain;
  }
  const std::pair<std::uint32_t, std::string_view> speeds[] = {
      {0, "320C:17 320D:70"}, {1, "320C:10 320D:68"}, {2, "320C:0B 320D:B8"}, {5, "320C:17 320D:70"}};
  for (const auto& [level, writes] : speeds) {
    dev->ClearLog();
    ASSERT_EQ(cam->SetStreamSpeed(level), S_OK);
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', writes))) << level;
    EXPECT_EQ(cam->GetLineLength(), level == 1 ? 4200u : level == 2 ? 3000u : 6000u);
  }
}

// Opens through the factory path, unlike the tests above, so it also proves that the product id
// leads to the family's own class. Automatic exposure is switched off first, since it could
// otherwise change the time and gain the test sets.
TEST_F(Cmos13Test, TheCameraStreamsWithItsOwnClassAndItsBrightnessFollowsTheExposure) {
  auto dev = Attach("usb-cmos13");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  EXPECT_NE(dynamic_cast<ImplCmosCam13*>(cam), nullptr);
  cam->Store()->rawOn = true;
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(5000), S_OK);
  FrameMeans<std::uint8_t> frames;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  const double once = frames.Settled(1);
  ASSERT_GT(once, 0.0);
  ASSERT_EQ(cam->put_ExpoTime(10000), S_OK);
  const double twice = frames.Settled(1, once);
  EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;

  // The range ends: the shortest time is 6 lines, the others within one line.
  const CameraModel* model = ModelFor(0x11FC);
  int lineLength = 0;
  ASSERT_EQ(cam->get_Option(VONDRA_OPTION_LINE_LENGTH, &lineLength), S_OK);
  ASSERT_GT(lineLength, 0);
  // Reads the exposure back from the simulated sensor's registers rather than from the camera's
  // cached settings. The result is filled inside the callback, so it has to run before
  // WithSensorModel returns.
  const auto programmed = [&] {
    sim::SensorExposure e;
    dev->WithSensorModel([&](sim::SensorModel& s) { e = s.Exposure({}); });
    return e;
  };
  for (const std::uint32_t us : {model->expoMin, model->expoMax}) {
    ASSERT_EQ(cam->put_ExpoTime(us), S_OK) << us;
    const double line = lineLength / 48.0;
    // The tolerance is eight lines because the longest exposures may run at eight times the
    // speed's line length, where dropping a fraction of a line costs up to eight normal lines. At
    // 6,000 clocks a line is 125 us, so the shortest time is 750 us.
    EXPECT_NEAR(programmed().timeUs, std::max(static_cast<double>(us), 6 * line), line * 8 + 1) << us;
  }
  for (const std::uint16_t gain : {model->gainMin, model->gainMax}) {
    ASSERT_EQ(cam->put_ExpoAGain(gain), S_OK) << gain;
    // One gain step is 6.25 percent, so rounding down to a sixteenth stays within 7.
    EXPECT_NEAR(programmed().gainPercent, gain, 7) << gain;
  }
  cam->close();
}

}  // namespace
}  // namespace vondra
