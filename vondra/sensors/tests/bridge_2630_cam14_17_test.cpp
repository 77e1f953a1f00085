// The 2630-bridge families 14 and 17 against their register-level simulated cameras: the
// sensor start of each resolution, the chip-id checks, the exposure, gain and speed
// conversions at their worked values and range ends, the region rules, the window write
// with a chip that stops answering, the still switch, and a stream through the camera
// object whose brightness follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "api/camera_open.h"
#include "base/log.h"
#include "base/tests/test_support.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "platform/utf16.h"
#include "sensors/tests/frame_means.h"
#include "sensors/tests/sensor_requests.h"
#include "sim/sim_smia_sensor.h"
#include "sim/sim_usb_device.h"

namespace vondra {
namespace {

using ::testing::ElementsAreArray;
using test::Join;
using test::Op;
using test::OnlyKind;
using test::Ops;
using test::OpsOf;
using test::Table;

// These product ids serve to look up the CameraModel through ModelFor. The simulated camera is
// chosen separately, by the persona name given to Attach, so a test must pair kPid14 with usb-2630
// and kPid17 with usb-2630-17.
constexpr std::uint16_t kPid14 = 0x151B, kPid17 = 0x137B;

// Hex register:value pairs that both families are expected to send in exactly this order, because
// the logs are compared element by element. Repeats such as 2660:01 2660:00 are therefore separate
// writes that must stay. 0x2725 gets 0A here and is overwritten later by the high byte of the
// width in BridgeWindow.
constexpr std::string_view kBridge =
    "2708:F1 2709:FF 270A:02 2705:00 2706:03 276A:00 2780:00 2781:00 2782:00 2784:00 2785:08 2786:00 2790:B0 "
    "27B4:11 20B1:F0 2758:00 275B:00 275E:05 2700:00 2740:00 27D1:02 2600:34 2003:BF 2725:0A 260F:10 2728:01 "
    "2729:00 2660:01 2660:00 276C:01 276C:00 27D0:23 27D1:02 2707:0C 27D2:0C 27D3:B8 27D4:00 27D5:00 27D6:00 "
    "27D7:00 27D8:00 27D9:2B 27DA:00 27DB:00 27DC:00 27DD:01 27DE:00 27DF:0B 27E3:C6 27E4:0C 27E5:AD 27E6:07 "
    "20F0:03 2008:07 27EF:00 27ED:C9 27EE:D2 27F5:20 2704:01 2702:00 275A:03 2759:00 2604:03 2007:09 20F0:03 "
    "27EF:00 276C:01 276C:00 376C:01 376C:00";
// Written after a separate 0x0103 = 1, so a start logs that register twice. The rows 3208:07
// 3209:80 and 320A:04 320B:38 spell 0x0780 = 1920 and 0x0438 = 1080, the readout the smaller
// resolutions are cropped from. 3E08:03 3E09:20 is the same code pair as 100 percent in the gain
// test, so running this table puts the gain back to 1x.
constexpr std::string_view kSensor14 =
    "0103:01 0100:00 36E9:80 36F9:80 301C:78 3208:07 3209:80 320A:04 320B:38 320E:04 320F:65 3214:11 3215:11 "
    "3253:0C 3274:09 3301:05 3304:68 3306:40 330B:CC 330E:38 331C:01 331E:61 3333:10 3364:17 3391:18 3392:38 "
    "3393:0A 3394:10 3395:50 3620:88 3622:06 3630:D8 3634:44 3637:16 363A:1F 3670:1C 3677:84 3678:86 3679:8B "
    "367E:18 367F:38 3690:53 3691:63 3692:63 369C:08 369D:38 36A4:08 36A5:18 36A8:08 36A9:28 36AA:2A 36EA:1F "
    "36FC:11 36FD:34 391D:0C 3E01:8C 3E03:0B 3E08:03 3E09:20 3E1B:15 3F03:02 4509:20 578A:30 578B:30 5793:18 "
    "5794:10 36E9:59 36F9:21";
// Despite the name these rows go to the sensor: the tests expand them with the kind 'S', and they
// come straight after the reset through 0x0103 and before table B.
constexpr std::string_view kBridgeTableA =
    "0300:0005 0302:0001 0304:0303 0306:785D 0308:000A 030A:0001";
constexpr std::string_view kTableBHead =
    "301A:0210 3042:0000 3044:4580 30EE:1136 3120:0001 3F2C:442E 30D2:0000 30D4:0000 30D6:2FFF 30DA:0FFF "
    "30DC:0FFF 30DE:0000 31E0:0000 3180:9434 3172:0206 3F00:0017 3F02:02DD 3F04:0020 3F08:0070 3F0A:0101 "
    "3F0C:0302 3F1E:0022 3F1A:01FF 3F14:0505 3F44:0707 3F18:01FF 3F12:0505 3F42:1511 3F16:01FF 3F10:0505 "
    "3F40:1511";
// Every second register from 0x3D00.
constexpr std::string_view kSequencer =
    "043E 4760 FFFF FFFF 8000 0510 AF08 0252 486F 5D5D 8056 8313 0087 6A48 6982 0280 8359 8D02 8020 4882 4269 "
    "6A95 5988 5A83 5885 6280 6289 6097 5782 605C BF18 0961 5080 2090 4390 4382 5F8A 5D5D 9C63 8063 A960 9757 "
    "8260 5CFF BF10 1681 0802 8000 141C 6000 6022 4D80 5C97 6A69 AC6F 4645 4400 0513 8069 6AC6 5F95 5F70 8040 "
    "4A81 0300 E703 0088 4A83 40FF FFFF FD70 8040 4A85 4FA8 4F8C 0070 BE47 8847 BC78 6B89 6A80 6986 6B8E 6B80 "
    "6980 6A88 7C9F 866B 8765 46FF E365 A679 4A40 4580 44BC 7000 8040 0802 10EF 0104 3860 5D5D 5682 1300 8648 "
    "8202 8082 598A 0280 2048 3060 8042 9259 865A 8258 8562 8062 8560 9257 8221 10FF B757 9361 1019 8020 9043 "
    "8E43 845F 835D 805D 8163 8063 A060 9157 8260 5CFF FFFF FFE5 1016 2048 0802 1C60 0014 0060 2205 8120 908F "
    "6A80 6982 5F9F 6F46 4544 0005 8013 8069 6A80 7000";
// The last write of 0x301A here is 0218. The start ends with 021C, which adds bit 2, and it does
// so only after the window has been written. The repeated 301A and 301E rows depend on their order
// and cannot be merged.
constexpr std::string_view kTableBTail =
    "3EB6:004C 3EBA:AAAD 3EBC:0086 3EC0:1E00 3EC2:100A 3EC4:3300 3EC6:EA44 3EC8:6F6F 3ECA:2F4A 3ECC:0506 "
    "3ECE:203B 3ED0:13F0 3ED2:A53D 3ED4:862F 3ED6:4081 3ED8:8003 3EDA:A580 3EDC:C000 3EDE:C403 31B0:0052 "
    "31B2:0029 31B4:2352 31B6:1389 31B8:2012 31BA:1863 31BC:858A 3220:002B 0110:0000 0112:0A0A 31AE:0202 "
    "3016:0101 317A:416E 3F3C:0003 301A:0210 301E:00A8 301A:0218 30EE:1136 3F2C:442E 301A:0210 301E:001A "
    "301A:0218 3120:0005";
// Table B: its head, the sequencer, the 62 cleared registers up to 0x3EB4, its tail.
Ops TableB() {
  // The sequencer holds values without addresses, so the address is counted up by 2 for each
  // 16-bit word: 043E goes to 0x3D00, 4760 to 0x3D02. Its 157 words end at 0x3E38, and the cleared
  // block continues at 0x3E3A without a gap. Adding or dropping a word would make the two blocks
  // overlap or part.
  Ops seq;
  std::string_view values = kSequencer;
  for (std::uint16_t reg = 0x3D00; !values.empty(); reg += 2) {
    // After the last word find returns npos, and the min turns that into the length of what is
    // left, so the final word is parsed like the others.
    const std::size_t end = std::min(values.find(' '), values.size());
    std::uint16_t v = 0;
    std::from_chars(values.data(), values.data() + end, v, 16);
    seq.push_back({'S', reg, v});
    // Skips the word and its space. The last word has no space after it, so the count is capped at
    // the remaining size; remove_prefix beyond the end is undefined.
    values.remove_prefix(std::min(end + 1, values.size()));
  }
  Ops cleared;
  for (std::uint16_t reg = 0x3E3A; reg <= 0x3EB4; reg += 2) cleared.push_back({'S', reg, 0});
  return Join({Table('S', kTableBHead), seq, cleared, Table('S', kTableBTail)});
}

// The bridge's window: 2710:73, the offsets and the size, low byte first.
Ops BridgeWindow(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  // Splits each 16-bit value over two byte registers. For BridgeWindow(320, 60, 1280, 960) the
  // column 0x0140 gives 2720:40 2721:01, the row 2722:3C 2723:00, the width 0x0500 gives 2724:00
  // 2725:05 and the height 0x03C0 gives 2726:C0 2727:03.
  const auto lo = [](std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFF); };
  const auto hi = [](std::uint32_t v) { return static_cast<std::uint16_t>(v >> 8); };
  return {{'B', 0x2710, 0x73}, {'B', 0x2720, lo(x)}, {'B', 0x2721, hi(x)}, {'B', 0x2722, lo(y)}, {'B', 0x2723, hi(y)},
          {'B', 0x2724, lo(w)}, {'B', 0x2725, hi(w)}, {'B', 0x2726, lo(h)}, {'B', 0x2727, hi(h)}};
}

// Family 17's window step: the sensor's window under the parameter hold, then the bridge's.
struct Window17 {
  // The start and end addresses are inclusive: at full resolution 4 to 2603 is 2600 columns, which
  // is ow. The sensor puts out a border that the bridge cuts off again, `offset` pixels on each
  // side: 2600 - 2 x 4 = 2592 = w, and at the first reduced resolution 1300 - 2 x 2 = 1296.
  std::uint16_t xs, xe, ys, ye, ow, oh, mode, frame, offset, w, h;
};
Ops WindowOps(const Window17& v) {
  // The hold is raised by the first write to 0x0104 and released by the last, so the rows between
  // them take effect together rather than one at a time. The same offset serves as the bridge's
  // column and row, since the border is equally wide on both axes.
  return Join({Ops{{'S', 0x0104, 0x0100}, {'S', 0x0344, v.xs}, {'S', 0x0348, v.xe}, {'S', 0x0346, v.ys},
                   {'S', 0x034A, v.ye}, {'S', 0x034C, v.ow}, {'S', 0x034E, v.oh}, {'S', 0x3040, v.mode},
                   {'S', 0x300A, v.frame}, {'S', 0x0104, 0}},
               BridgeWindow(v.offset, v.offset, v.w, v.h)});
}

// Fixture that drives the device classes directly, without a camera object. It owns the resolution
// and format bytes the opened device points at, and it resets the process-wide trace flags and log
// around each test.
class Bridge2630Cam14And17Test : public test::UsbSimTest {
 protected:
  // The trace flags are global to the process, and one of them, kTraceSkipChecks, changes how
  // family 14 treats a wrong chip id. A value left by another test would alter the poll counts
  // here.
  Bridge2630Cam14And17Test() { TraceFlags.store(0); }
  ~Bridge2630Cam14And17Test() override {
    // Runs even when an ASSERT has left the test early, so a log file opened by one test is not
    // still in use in the next.
    ProcessLog().CloseForTests();
    TraceFlags.store(0);
  }

  // Opens a device class on the simulated camera and returns it with an empty log, so that a test
  // sees just the transfers it causes itself. Set resolution_ before a start. The device holds
  // pointers to the fixture's bytes, so later changes to them also count, as the region test shows
  // by switching to resolution 2 after the open. The checks use EXPECT because a function that
  // returns a value cannot contain ASSERT.
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t pid) {
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), ModelFor(pid), nullptr, dev->Path().c_str());
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }
  // The downcast is unchecked, so it may be used only with a persona whose sensor model is a
  // BridgeSensor, as with the two used in this test.
  static sim::BridgeSensor& SensorOf(sim::SensorModel& s) { return static_cast<sim::BridgeSensor&>(s); }
  // Reads exposure time and gain back from the simulated sensor's own state, which makes it a
  // check on the conversion that does not go through the driver's arithmetic. The result is copied
  // out inside the callback.
  static sim::SensorExposure Programmed(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    sim::SensorExposure e;
    dev->WithSensorModel([&](sim::SensorModel& s) { e = s.Exposure({}); });
    return e;
  }

  // The device keeps the addresses of these two bytes. They are fixture members rather than locals
  // of Opened so that they outlive the camera object a test holds.
  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = 0;
};

// ---------------------------------------------------------------- sensor start

TEST_F(Bridge2630Cam14And17Test, Family14StartsTheSensorAndCutsTheSmallerResolutionsOnTheBridge) {
  struct Case {
    std::uint8_t resolution;
    std::uint16_t w, h;
    Ops window;
  };
  // The crops are centred: (1920 - 1280) / 2 = 320, (1080 - 960) / 2 = 60 and (1080 - 720) / 2 =
  // 180. Only resolution 0 rewrites the sensor's window, to 0x0784 x 0x043C = 1924 x 1084; the
  // others leave it as kSensor14 set it and differ in the bridge's nine writes.
  const Case cases[] = {
      // The sensor's own window: (W + 4) x (H + 4) at (2, 2); the bridge from row 2.
      {0, 1920, 1080,
       Join({Table('S', "3213:02 3212:00 3209:84 3208:07 3211:02 3210:00 320B:3C 320A:04"),
             BridgeWindow(0, 2, 1920, 1080)})},
      // Centred crops of the 1,920 x 1,080 readout: column 320, row 60 or 180.
      {1, 1280, 960, BridgeWindow(320, 60, 1280, 960)},
      {2, 1280, 720, BridgeWindow(320, 180, 1280, 720)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.resolution));
    auto dev = Attach("usb-2630");
    resolution_ = c.resolution;
    auto cam = Opened<C2630Cam14>(dev, kPid14);
    ASSERT_EQ(cam->ModelStart({c.resolution, c.w, c.h, 0, 100}), S_OK);
    // The order is part of the check: frame size, bridge table, both chip-id reads, sensor reset,
    // sensor table, window, and last 0x0100 = 1. The sensor table itself writes 0 to 0x0100, so
    // the 1 must follow it. OpsOf is called with true here because the expected list contains the
    // 'R' reads.
    const Ops expected = Join({Ops{{'F', c.w, c.h}, {'L', 2, 0}}, Table('B', kBridge),
                               Ops{{'R', 0x3107, 0}, {'R', 0x3108, 0}, {'S', 0x0103, 1}}, Table('S', kSensor14),
                               c.window, Ops{{'S', 0x3908, 0}, {'S', 0x0100, 1}}});
    EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(expected));
    EXPECT_EQ(cam->W, c.w);
    EXPECT_EQ(cam->H, c.h);
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, c.w);
    EXPECT_EQ(shape->height, c.h);
  }
}

// Each resolution runs on a fresh device, and the start must also leave the base line length
// behind, from which SetStreamSpeed later derives the real one. The bases 5880, 3000 and 1636
// checked here are the inputs of the speed test.
TEST_F(Bridge2630Cam14And17Test, Family17ResetsTheSensorWritesTablesAAndBAndItsWindow) {
  struct Case {
    std::uint8_t resolution;
    std::uint16_t w, h;
    Window17 window;
    std::uint16_t base;
  };
  // Binning (bin/skip mode 0) adds 0x0800 to the read mode of the reduced resolutions.
  const Case cases[] = {
      {0, 2592, 1944, {4, 2592 + 11, 4, 1944 + 11, 2600, 1952, 0x4041, 1944 + 148, 4, 2592, 1944}, 2592 + 3288},
      {1, 1296, 972, {4, 2 * 1296 + 9, 4, 2 * 972 + 9, 1300, 976, 0x48C3, 972 + 74, 2, 1296, 972}, 3000},
      {2, 648, 486, {4, 4 * 648 + 13, 4, 4 * 486 + 13, 652, 490, 0x49C7, 486 + 44, 2, 648, 486}, 1636},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.resolution));
    auto dev = Attach("usb-2630-17");
    resolution_ = c.resolution;
    auto cam = Opened<C2630Cam17>(dev, kPid17);
    ASSERT_EQ(cam->ModelStart({c.resolution, c.w, c.h, 0, 100}), S_OK);
    const Ops expected =
        Join({Ops{{'F', c.w, c.h}, {'L', 2, 0}}, Table('B', kBridge), Ops{{'R', 0x0000, 0}, {'S', 0x0103, 1}},
              Table('S', kBridgeTableA), TableB(), WindowOps(c.window), Ops{{'S', 0x301A, 0x021C}}});
    const Ops got = OpsOf(dev->Log(), true);
    // Compared on its own first: with more than 300 operations on each side, a wrong count is
    // easier to read than a mismatch in the array.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_THAT(got, ElementsAreArray(expected));
    EXPECT_EQ(cam->BaseLineLength, c.base);
    EXPECT_EQ(cam->GetLineLength(), c.base);
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, c.w);
    EXPECT_EQ(shape->height, c.h);
    // The bridge table's rows that differ from the SMIA families'.
    dev->WithSensorModel([](sim::SensorModel& s) {
      EXPECT_EQ(SensorOf(s).Bridge(0x27D0), std::optional<std::uint8_t>(0x23));
      EXPECT_EQ(SensorOf(s).Bridge(0x27F5), std::optional<std::uint8_t>(0x20));
      EXPECT_EQ(SensorOf(s).Bridge(0x275A), std::optional<std::uint8_t>(0x03));
    });
  }
  // 31 rows in the head, 157 sequencer words, 62 cleared registers and 42 rows in the tail make
  // 292. This guards the test's own table, which is typed in by hand, against a lost or doubled
  // row.
  EXPECT_EQ(TableB().size(), 292u);
}

// ---------------------------------------------------------------- chip id

TEST_F(Bridge2630Cam14And17Test, ChipIdPollsOfBothFamilies) {
  // Sleeping is measured through the fixture's clock, and each start is timed from a value taken
  // after the open, so waits during the open do not count. The three cameras share one log file,
  // which is checked at the end.
  test::TempDir dir;
  const std::string path = dir / "chipid.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceError | kTraceDebug);
  std::string error;

  // Family 14 answers on the fourth poll: 100 ms before each, a mismatch line each.
  sim::Persona p14 = Persona("usb-2630");
  // chipid=3 makes the first three polls read a wrong id. Family 14's id takes two reads, so four
  // polls give 8 reads and 4 x 100 ms = 400 ms of sleep.
  ASSERT_TRUE(sim::ApplyPersonaOption(p14, "chipid=3", &error)) << error;
  auto dev14 = Attach(p14);
  auto cam14 = Opened<C2630Cam14>(dev14, kPid14);
  std::uint64_t before = clock_.SleptMs();
  ASSERT_EQ(cam14->ModelStart({}), S_OK);
  EXPECT_EQ(OnlyKind(OpsOf(dev14->Log(), true), 'R').size(), 8u);
  EXPECT_GE(clock_.SleptMs() - before, 400u);

  // Family 17 never answers: 0x8007001F once more than 2 s have passed, nothing written
  // to the sensor; the checks cannot be skipped.
  sim::Persona p17 = Persona("usb-2630-17");
  ASSERT_TRUE(sim::ApplyPersonaOption(p17, "chipid=never", &error)) << error;
  auto dev17 = Attach(p17);
  auto cam17 = Opened<C2630Cam17>(dev17, kPid17);
  before = clock_.SleptMs();
  EXPECT_EQ(cam17->ModelStart({}), kDeviceNotAnswering);
  EXPECT_GT(clock_.SleptMs() - before, 2000u);
  // The upper bound leaves room for two further polls of 100 ms past the 2 s limit; a loop that
  // kept polling for longer would fail here.
  EXPECT_LE(clock_.SleptMs() - before, 2200u);
  EXPECT_TRUE(OnlyKind(OpsOf(dev17->Log()), 'S').empty());
  TraceFlags.store(kTraceError | kTraceDebug | kTraceSkipChecks);
  EXPECT_EQ(cam17->ModelStart({}), kDeviceNotAnswering);

  // Family 14 with the checks skipped: the first answer passes.
  sim::Persona gone14 = Persona("usb-2630");
  ASSERT_TRUE(sim::ApplyPersonaOption(gone14, "chipid=never", &error)) << error;
  auto devGone = Attach(gone14);
  auto camGone = Opened<C2630Cam14>(devGone, kPid14);
  // kTraceSkipChecks is still set from the family 17 step above. One poll, that is 2 reads, is
  // enough although the id is wrong. Clearing the flag makes the same camera fail again, which
  // shows that the flag alone made the difference.
  EXPECT_EQ(camGone->ModelStart({}), S_OK);
  EXPECT_EQ(OnlyKind(OpsOf(devGone->Log(), true), 'R').size(), 2u);
  TraceFlags.store(kTraceError | kTraceDebug);
  EXPECT_EQ(camGone->ModelStart({}), kDeviceNotAnswering);

  // The log is closed before the file is read back.
  ProcessLog().CloseForTests();
  const std::vector<std::string> lines = test::LogTexts(path);
  EXPECT_TRUE(test::Contains(lines, "InitSensor: chipid mismatch, chipid = 0x1234, id = 0xcb17"));
  EXPECT_TRUE(test::Contains(lines, "InitSensor: chipid timeout, chipid = 0x1234, id = 0xcb17"));
  // Family 17's time-out line names only what it read, and it logs no mismatch.
  EXPECT_TRUE(test::Contains(lines, "InitSensor: chipid timeout, chipid = 0x1234"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("id = 0x0457"), std::string::npos) << line;
}

// ---------------------------------------------------------------- exposure, gain, speed

TEST_F(Bridge2630Cam14And17Test, Family14ExposureStretchesTheLineBeyondTheLongestAndKeepsTheFrameInRange) {
  // The step column equals (us - longest) / 1734 rounded away from zero, 1734 being the whole
  // microseconds in 64,406 / 37.125. For 10 s that is 1,325,792 / 1734 = 764.6, so 765; for 0 us
  // it is -5002.4, so -5003. A positive step is added to the line length, a negative one is
  // ignored. Lines are us x 37.125 / line length, rounded down, and the frame is kept between 1125
  // and 0xFFFB.
  struct Case {
    std::uint16_t lineLength;
    std::uint32_t us;
    std::uint64_t longest;
    std::int64_t step;
    std::uint32_t stretched, lines;
    std::uint16_t frame;
    std::uint32_t field;  // twice the lines in the exposure registers
  };
  const Case cases[] = {
      // Speed 0 (5,000): the longest is 5,000 x 64,406 / 37.125 us; 10 s needs 765 steps,
      // 5,765 raised to even. Its 64,386 lines pass the exposure field: it holds its most.
      {5000, 10'000'000, 8'674'208, 765, 5766, 64'386, 64'386, 0xFFFE},
      // 1 ms: a negative step leaves the line; 7 lines, the shortest frame.
      {5000, 1000, 8'674'208, -5002, 5000, 7, 1125, 14},
      {5000, 0, 8'674'208, -5003, 5000, 0, 1125, 0},
      // Speed 2 (2,200) at the record's longest exposure, 1.9 s: 32,062 lines.
      {2200, 1'900'000, 3'816'651, -1106, 2200, 32'062, 32'062, 64'124},
      // The longest time: the line stops at the register's 0xFFFE, the frame at 0xFFFB.
      {5000, 0xFFFFFFFF, 8'674'208, 2'471'911, 0xFFFE, 2'433'098, 0xFFFB, 0xFFFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lineLength << " " << c.us);
    const cam14::Exposure e = cam14::ExposureFor(c.us, c.lineLength);
    EXPECT_EQ(e.longest, c.longest);
    EXPECT_EQ(e.step, c.step);
    EXPECT_EQ(e.lineLength, c.stretched);
    EXPECT_EQ(e.lines, c.lines);
    EXPECT_EQ(e.frame, c.frame);
    auto dev = Attach("usb-2630");
    auto cam = Opened<C2630Cam14>(dev, kPid14);
    cam->LineLength = c.lineLength;
    ASSERT_EQ(cam->SetExpoTime(c.us), S_OK);
    const auto b = [](std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFF); };
    const std::uint32_t l = c.stretched, v = c.frame;
    // The frame ceiling of 0xFFFB exists for the v + 4 written to 0x320E and 0x320F: 0xFFFB + 4 =
    // 0xFFFF still fits 16 bits. The exposure field is spread over three registers with its low
    // four bits in the upper half of the last one: 64,124 = 0xFA7C becomes 0F, A7, C0.
    const Ops expected{{'S', 0x320C, b(l >> 8)},          {'S', 0x320D, b(l)},      {'S', 0x322E, b(v >> 8)},
                       {'S', 0x322F, b(v)},               {'S', 0x3230, 0},         {'S', 0x3231, 4},
                       {'S', 0x320E, b((v + 4) >> 8)},    {'S', 0x320F, b(v + 4)},  {'S', 0x3E00, b(c.field >> 12)},
                       {'S', 0x3E01, b(c.field >> 4)},    {'S', 0x3E02, b((c.field & 0xF) << 4)}};
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(expected));
  }
}

TEST_F(Bridge2630Cam14And17Test, Family17ExposureDoublesTheLineUntilTheCountFits16Bits) {
  // Lines are us x 191.325 / line length, rounded down. While the count exceeds 16 bits the line
  // is doubled and the count taken again: 2 s at 3599 gives 106,321, and at 7198 it gives 53,160.
  // From 51,744 a further doubling would be 103,488 and overflow the register, so the count is
  // capped instead.
  struct Case {
    std::uint16_t lineLength;
    std::uint32_t us;
    std::uint16_t lines, newLineLength;
  };
  const Case cases[] = {
      {16464, 10000, 116, 16464},          // 10,000 x 191.325 / 16,464 = 116.2
      {16464, 0, 0, 16464},
      {3599, 2'000'000, 53'160, 7198},     // 106,321 lines: doubled once
      {12936, 5'000'000, 36'975, 25872},   // 73,950 lines
      // The longest time: the line stops doubling below 16 bits, the count at its most.
      {12936, 0xFFFFFFFF, 0xFFFF, 51744},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lineLength << " " << c.us);
    auto dev = Attach("usb-2630-17");
    auto cam = Opened<C2630Cam17>(dev, kPid17);
    cam->LineLength = c.lineLength;
    ASSERT_EQ(cam->SetExpoTime(c.us), S_OK);
    Ops expected;
    // The line length is written only when it changed, and before the count, because the count is
    // expressed in the new, longer lines.
    if (c.newLineLength != c.lineLength) expected.push_back({'S', 0x300C, c.newLineLength});
    expected.push_back({'S', 0x3012, c.lines});
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(expected));
    EXPECT_EQ(cam->LineLength, c.newLineLength);
  }
  // The longer line stays in force for the next short exposure, until the next speed.
  auto dev = Attach("usb-2630-17");
  auto cam = Opened<C2630Cam17>(dev, kPid17);
  // Walks through the state that persists between calls. 1636 x 2.2 gives 3599, and the 2 s
  // exposure doubles it to 7198. The following 1 ms is counted in those lines, giving 26 where
  // 3599 would give 53. BaseLineLength is not touched by the doubling, which is why setting the
  // speed again returns to 3599.
  cam->BaseLineLength = 1636;
  ASSERT_EQ(cam->SetStreamSpeed(2), S_OK);
  ASSERT_EQ(cam->SetExpoTime(2'000'000), S_OK);
  dev->ClearLog();
  ASSERT_EQ(cam->SetExpoTime(1000), S_OK);
  EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Ops{{'S', 0x3012, 26}}));  // 1,000 x 191.325 / 7,198
  ASSERT_EQ(cam->SetStreamSpeed(2), S_OK);
  EXPECT_EQ(cam->LineLength, 3599);
}

TEST_F(Bridge2630Cam14And17Test, GainCodesOfBothFamilies) {
  struct Case14 {
    std::uint16_t percent;
    std::uint16_t coarse, fine;
  };
  // The coarse code advances at 200, 400 and 800 percent, and the fine code starts again at 32
  // each time, so both sides of every boundary are listed. Below 100 percent the coarse code stays
  // 0x03 and the fine code drops under 32.
  const Case14 cases14[] = {
      {100, 0x03, 32}, {199, 0x03, 63}, {200, 0x07, 32}, {399, 0x07, 63}, {400, 0x0F, 32}, {799, 0x0F, 62},
      {800, 0x1F, 32}, {1599, 0x1F, 63}, {50, 0x03, 15}, {0, 0x03, 0},
      {65535, 0x1F, 0xFF},  // past the fine range: its top, not a wrapped low code
  };
  auto dev14 = Attach("usb-2630");
  auto cam14 = Opened<C2630Cam14>(dev14, kPid14);
  for (const Case14& c : cases14) {
    dev14->ClearLog();
    ASSERT_EQ(cam14->SetExpoGain(c.percent), S_OK);
    EXPECT_THAT(OpsOf(dev14->Log()), ElementsAreArray(Ops{{'S', 0x3E08, c.coarse}, {'S', 0x3E09, c.fine}}))
        << c.percent;
  }
  struct Case17 {
    std::uint16_t percent;
    std::uint16_t code;
  };
  // The low bits hold the analogue part in sixteenths above 1x, up to 16 for 2x; the rest is a
  // digital factor in units of 1/64, shifted by 7 bits. 500 percent is therefore 2 x 160 / 64 = 5,
  // and the digital part moves only once the analogue part has reached its top.
  const Case17 cases17[] = {
      {100, 64 * 128},       {150, 8 + 64 * 128},   {200, 16 + 64 * 128}, {400, 16 + 128 * 128},
      {500, 16 + 160 * 128}, {50, 64 * 128},        // below 1x: 1x, not a negative coarse step
      {65535, 16 + 511 * 128},                      // the digital field's 9 bits at their most
  };
  auto dev17 = Attach("usb-2630-17");
  auto cam17 = Opened<C2630Cam17>(dev17, kPid17);
  for (const Case17& c : cases17) {
    dev17->ClearLog();
    ASSERT_EQ(cam17->SetExpoGain(c.percent), S_OK);
    EXPECT_THAT(OpsOf(dev17->Log()), ElementsAreArray(Ops{{'S', 0x305E, c.code}})) << c.percent;
  }
}

TEST_F(Bridge2630Cam14And17Test, SpeedSetsTheLineLengthOfBothFamilies) {
  // Family 14: only the exposure conversion's line length; nothing is written.
  auto dev14 = Attach("usb-2630");
  auto cam14 = Opened<C2630Cam14>(dev14, kPid14);
  EXPECT_EQ(cam14->LineLength, 2000);
  // Levels above 2 behave as level 2: 5 gives the same 2200 here, and family 17's level 3 gives
  // 1636 x 2.2 = 3599 below. The 2000 checked first is the value in force until a speed is set.
  for (const auto& [level, length] : {std::pair{0u, 5000}, {1u, 3000}, {2u, 2200}, {5u, 2200}}) {
    ASSERT_EQ(cam14->SetStreamSpeed(level), S_OK);
    EXPECT_EQ(cam14->LineLength, length) << level;
    EXPECT_EQ(cam14->GetLineLength(), static_cast<std::uint32_t>(length));
  }
  EXPECT_TRUE(dev14->Log().empty());

  // Family 17: the base line length x 4.4, 2.8 or 2.2, written to 0x300C.
  struct Case {
    std::uint16_t base;
    std::uint32_t level;
    std::uint16_t length;
  };
  // Products are rounded down: 5880 x 4.4 = 25,872 exactly, while 1636 x 4.4 = 7198.4 becomes
  // 7198.
  const Case cases[] = {{5880, 0, 25872}, {5880, 1, 16464}, {5880, 2, 12936}, {3000, 1, 8400},
                        {1636, 0, 7198},  {1636, 3, 3599}};
  auto dev17 = Attach("usb-2630-17");
  auto cam17 = Opened<C2630Cam17>(dev17, kPid17);
  for (const Case& c : cases) {
    dev17->ClearLog();
    cam17->BaseLineLength = c.base;
    ASSERT_EQ(cam17->SetStreamSpeed(c.level), S_OK);
    EXPECT_EQ(cam17->LineLength, c.length);
    EXPECT_THAT(OpsOf(dev17->Log()), ElementsAreArray(Ops{{'S', 0x300C, c.length}}));
  }
}

// ---------------------------------------------------------------- region, window write, still

TEST_F(Bridge2630Cam14And17Test, Family17RegionsAreAlignedAndGrownTo320By32) {
  auto dev = Attach("usb-2630-17");
  auto cam = Opened<C2630Cam17>(dev, kPid17);
  EXPECT_EQ(cam->AlignRoi({0, 0, 100, 10}), (RoiRect{0, 0, 320, 32}));
  EXPECT_EQ(cam->AlignRoi({}), (RoiRect{0, 0, 2592, 1944}));
  // A 90 x 9 request near the lower right corner. Its right edge moves to 2592 and its bottom to
  // 1940, and the missing size is taken from the left and top: 2592 - 320 = 2272 and 1940 - 32 =
  // 1908.
  EXPECT_EQ(cam->AlignRoi({2500, 1930, 2590, 1939}), (RoiRect{2272, 1908, 2592, 1940}));
  resolution_ = 2;
  EXPECT_EQ(cam->AlignRoi({}), (RoiRect{0, 0, 648, 486}));
  // A bin/skip change sends nothing now: the window is rewritten, with the new read mode,
  // at the next start.
  dev->ClearLog();
  EXPECT_FALSE(cam->Region().pending);
  EXPECT_EQ(cam->SetBinSkipMode(1), S_OK);
  EXPECT_TRUE(cam->Region().pending);
  EXPECT_TRUE(dev->Log().empty());
  // Family 14 has no region of its own on the sensor.
  auto dev14 = Attach("usb-2630");
  auto cam14 = Opened<C2630Cam14>(dev14, kPid14);
  EXPECT_EQ(cam14->AlignRoi({0, 0, 100, 10}), RoiRect{});
}

TEST_F(Bridge2630Cam14And17Test, Family17WindowWriteReprogramsTheSensorAndReportsAChipThatIsGone) {
  auto dev = Attach("usb-2630-17");
  auto cam = Opened<C2630Cam17>(dev, kPid17);
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  dev->ClearLog();
  // Columns count from the right edge: 2,592 - 1,320 = 1,272.
  EXPECT_EQ(cam->WriteWindow(RoiRect{1000, 500, 1320, 542}), S_OK);
  const Ops expected = Join({Ops{{'L', 4, 0}, {'F', 320, 42}, {'L', 2, 0}}, Table('B', kBridge),
                             Ops{{'R', 0x0000, 0}, {'S', 0x0103, 1}}, Table('S', kBridgeTableA), TableB(),
                             WindowOps({1276, 1272 + 320 + 11, 504, 500 + 42 + 11, 328, 50, 0x4041, 42 + 148, 4,
                                        320, 42}),
                             Ops{{'S', 0x301A, 0x021C}, {'L', 3, 0}}});
  EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(expected));
  EXPECT_EQ(cam->BaseLineLength, 320 + 3288);
  const auto shape = dev->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->width, 320u);
  EXPECT_EQ(shape->height, 42u);

  // A chip that stops answering: the stream stays halted, nothing reaches the sensor, and
  // the write says so (0x8007001F and a log line) instead of passing for done.
  test::TempDir dir;
  const std::string path = dir / "window.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceError);
  // Changes the id on a camera that has already started, so the first window write succeeds and
  // the next one fails.
  dev->WithSensorModel([](sim::SensorModel& s) { SensorOf(s).chipIdAfterReads = sim::BridgeSensor::kNever; });
  dev->ClearLog();
  EXPECT_EQ(cam->WriteWindow(RoiRect{}), kDeviceNotAnswering);
  const Ops halted = OpsOf(dev->Log());
  ASSERT_FALSE(halted.empty());
  EXPECT_EQ(halted.front(), (Op{'L', 4, 0}));
  // Transfers up to the chip-id check still happen, so the new frame size is already set when the
  // check fails. What must not appear is any sensor write or the closing 'L' 3.
  EXPECT_EQ(halted[1], (Op{'F', 2592, 1944}));  // all zero: the full frame
  EXPECT_TRUE(OnlyKind(halted, 'S').empty());
  EXPECT_EQ(std::count(halted.begin(), halted.end(), Op{'L', 3, 0}), 0);
  ProcessLog().CloseForTests();
  const std::vector<std::string> lines = test::LogTexts(path);
  EXPECT_TRUE(test::Contains(lines, "InitSensor: chipid timeout, chipid = 0x1234"));
  EXPECT_TRUE(test::Contains(
      lines, "WriteWindow: the sensor does not answer, the stream stays halted; reconnect the camera"));
}

TEST_F(Bridge2630Cam14And17Test, AStillSwitchRerunsTheWholeSensorStartBetweenHaltAndRestart) {
  auto dev14 = Attach("usb-2630");
  auto cam14 = Opened<C2630Cam14>(dev14, kPid14);
  ASSERT_EQ(cam14->ModelStart({}), S_OK);
  dev14->ClearLog();
  cam14->ModelStill(1, true, false);
  EXPECT_THAT(OpsOf(dev14->Log(), true),
              ElementsAreArray(Join({Ops{{'L', 4, 0}, {'F', 1280, 960}, {'L', 2, 0}}, Table('B', kBridge),
                                     Ops{{'R', 0x3107, 0}, {'R', 0x3108, 0}, {'S', 0x0103, 1}},
                                     Table('S', kSensor14), BridgeWindow(320, 60, 1280, 960),
                                     Ops{{'S', 0x3908, 0}, {'S', 0x0100, 1}, {'L', 3, 0}}})));
  EXPECT_EQ(cam14->CurrentResolution, 1);
  dev14->ClearLog();
  // With enter false the resolution argument 1 is not used: the size comes from resolution_, still
  // 0, hence 1920 x 1080.
  cam14->ModelStill(1, false, false);  // back to the preview's resolution
  const Ops back = OpsOf(dev14->Log());
  ASSERT_GE(back.size(), 2u);
  EXPECT_EQ(back[1], (Op{'F', 1920, 1080}));

  auto dev17 = Attach("usb-2630-17");
  auto cam17 = Opened<C2630Cam17>(dev17, kPid17);
  ASSERT_EQ(cam17->ModelStart({}), S_OK);
  dev17->ClearLog();
  cam17->ModelStill(2, true, false);
  EXPECT_THAT(OpsOf(dev17->Log(), true),
              ElementsAreArray(Join({Ops{{'L', 4, 0}, {'F', 648, 486}, {'L', 2, 0}}, Table('B', kBridge),
                                     Ops{{'R', 0x0000, 0}, {'S', 0x0103, 1}}, Table('S', kBridgeTableA), TableB(),
                                     WindowOps({4, 4 * 648 + 13, 4, 4 * 486 + 13, 652, 490, 0x49C7, 486 + 44, 2,
                                                648, 486}),
                                     Ops{{'S', 0x301A, 0x021C}, {'L', 3, 0}}})));
}

// ---------------------------------------------------------------- through the camera object

TEST_F(Bridge2630Cam14And17Test, EachFamilysCameraStreamsAndItsBrightnessDoublesWithTheExposure) {
  struct Case {
    const char* persona;
    std::uint32_t width, height;
    int family;
  };
  const Case cases[] = {{"usb-2630", 1920, 1080, 14}, {"usb-2630-17", 2592, 1944, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persona);
    auto dev = Attach(c.persona);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    // Confirms that opening by device path built the class of the right family, before any
    // streaming result is judged.
    EXPECT_TRUE(c.family == 14 ? dynamic_cast<Impl2630Cam14*>(cam) != nullptr
                               : dynamic_cast<Impl2630Cam17*>(cam) != nullptr);
    cam->Store()->rawOn = true;
    // Automatic exposure must be off, otherwise it could counteract the doubled time and the
    // brightness ratio would prove nothing.
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(10000), S_OK);
    FrameMeans<std::uint8_t> frames;
    ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                         nullptr, nullptr, 0),
              S_OK);
    const double once = frames.Settled(1);
    // Guards the division below. A black picture would otherwise give a meaningless ratio.
    ASSERT_GT(once, 0.0);
    ASSERT_EQ(cam->put_ExpoTime(20000), S_OK);
    const double twice = frames.Settled(1, once);
    EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, c.width);
    EXPECT_EQ(shape->height, c.height);
    cam->close();
  }
}

TEST_F(Bridge2630Cam14And17Test, AStillSwitchKeepsTheGainTheSensorResetCleared) {
  // The sensor start resets the sensor to its table's 1x; the switch sets the gain again.
  for (const char* persona : {"usb-2630", "usb-2630-17"}) {
    SCOPED_TRACE(persona);
    auto dev = Attach(persona);
    dev->SetFrameSource({});
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              S_OK);
    ASSERT_EQ(cam->put_ExpoTime(20000), S_OK);
    ASSERT_EQ(cam->put_ExpoAGain(400), S_OK);
    EXPECT_NEAR(Programmed(dev).gainPercent, 400, 400 * 0.03);
    cam->StillCapture(1, 1, 0);
    EXPECT_NEAR(Programmed(dev).gainPercent, 400, 400 * 0.03);
    EXPECT_NEAR(Programmed(dev).timeUs, 20000, 200);
    cam->close();
  }
}

TEST_F(Bridge2630Cam14And17Test, ExposureAndGainRoundTripAtTheRangeEnds) {
  struct Case {
    const char* persona;
    std::uint16_t pid;
  };
  for (const Case c : {Case{"usb-2630", kPid14}, Case{"usb-2630-17", kPid17}}) {
    SCOPED_TRACE(c.persona);
    auto dev = Attach(c.persona);
    dev->SetFrameSource({});
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              S_OK);
    const CameraModel* model = ModelFor(c.pid);
    // The ends come from the camera model, so the test follows any change of its ranges.
    for (const std::uint32_t us : {model->expoMin, 100000u, model->expoMax}) {
      ASSERT_EQ(cam->put_ExpoTime(us), S_OK) << us;
      // Within a line of the request (a line is under 200 us at every speed).
      EXPECT_NEAR(Programmed(dev).timeUs, us, 200) << us;
    }
    for (const std::uint16_t gain : {model->gainMin, std::uint16_t(250), model->gainMax}) {
      ASSERT_EQ(cam->put_ExpoAGain(gain), S_OK) << gain;
      // Gain codes are rounded down, and 4 percent covers one step: family 14's fine code starts
      // at 32 in each range, where a step is 1/32, about 3.1 percent.
      EXPECT_NEAR(Programmed(dev).gainPercent, gain, gain * 0.04) << gain;
    }
    cam->close();
  }
}

}  // namespace
}  // namespace vondra
