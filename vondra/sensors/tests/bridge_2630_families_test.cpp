// The 2630-bridge families 04, 06, 08 and 19 against their register-level simulated camera:
// the request sequences of the sensor start, an exposure, a gain, a speed and a window
// change, the chip-id check, the region rules, a still switch, and a stream through the
// camera object whose brightness follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "sensors/tests/frame_means.h"
#include "sensors/tests/sensor_requests.h"
#include "sim/sim_smia_sensor.h"
#include "sim/sim_usb_device.h"
#include "testsupport/wait.h"

namespace vondra {
namespace {

using ::testing::ElementsAreArray;
using test::Join;
using test::Op;
using test::OnlyKind;
using test::Ops;
using test::OpsOf;
using test::Table;

// A 16-bit value as its register pair, high byte first.
Ops Pair16(std::uint16_t reg, std::uint32_t v) {
  // The value comes in as 32 bits so that callers can pass plain sums; bits above the low 16 are
  // masked away. For example, 3,672 is 0x0E58 and becomes reg = 0x0E, reg + 1 = 0x58.
  return {{'S', reg, static_cast<std::uint16_t>((v >> 8) & 0xFF)},
          {'S', static_cast<std::uint16_t>(reg + 1), static_cast<std::uint16_t>(v & 0xFF)}};
}

// The whole bridge table as text, in the order the camera must write it, since the tests compare
// element by element. The one entry that varies is 275A, whose two hex digits are passed as link.
// Repeated entries such as 2660:01 followed by 2660:00 are separate writes and must stay in place.
std::string Bridge(std::string_view link) {
  return std::string(
             "2708:F1 2709:FF 270A:02 2705:00 2706:03 276A:00 2780:00 2781:00 2782:00 2784:00 2785:08 2786:00 "
             "2790:B0 27B4:11 20B1:F0 2758:00 275B:00 275E:05 2700:00 2740:00 27D1:02 2600:34 2003:BF 2725:0A "
             "260F:10 2728:01 2729:00 2660:01 2660:00 276C:01 276C:00 27D0:A3 27D1:02 2707:0C 27D2:0C 27D3:B8 "
             "27D4:00 27D5:00 27D6:00 27D7:00 27D8:00 27D9:2B 27DA:00 27DB:00 27DC:00 27DD:01 27DE:00 27DF:0B "
             "27E3:C6 27E4:0C 27E5:AD 27E6:07 20F0:03 2008:07 27EF:00 27ED:C9 27EE:D2 27F5:00 2704:01 2702:00 "
             "275A:") +
         std::string(link) + " 2759:00 2604:03 2007:09 20F0:03 27EF:00 276C:01 276C:00 376C:01 376C:00";
}
constexpr std::string_view kClock =
    "0136:18 0137:00 0301:05 0303:02 0305:04 0306:01 0307:5E 0309:0A 030B:02 030D:04 030E:00 030F:EC 0310:01 "
    "0820:0B 0821:10 0822:00 0823:00";
// Head and tail form one settings table; SensorTables joins them and expects them between the
// clock and the interface tables.
constexpr std::string_view kSettingsHead = "3C7E:02 3C7F:02 38A8:1F 38A9:FF 38AA:1F 38AB:FF 5078:01 55D4:00";
constexpr std::string_view kSettingsTail = "3C22:3F 3C23:0A 3E35:01 3F4A:03 3F4B:BF 3F26:00";
constexpr std::string_view kInterface =
    "3030:01 3032:00 3033:00 0112:0A 0113:0A 0114:03 00E3:00 00E4:00 00E5:01 00FC:0A 00FD:0A 00FE:0A 00FF:0A "
    "E013:00 0220:00 0221:11 3140:02 3241:11 3E10:00 3E11:00 3F0D:00 3E20:01 3E37:00 3F50:00";
// The three arguments fill 0900, 0901 and 0387; the rest is the same in every mode. Full frame
// passes 00, 11, 01, the 2x2 mode 01, 22, 01 and the 4x4 mode 01, 42, 03.
std::string Mode(std::string_view bin, std::string_view mode, std::string_view skip) {
  return "0900:" + std::string(bin) + " 0901:" + std::string(mode) + " 0902:00 3250:00 3F42:00 3F43:00 0381:01 " +
         "0383:01 0385:01 0387:" + std::string(skip);
}
// The window step's writes for start (xs, ys), end (xe, ye) and output w x h.
Ops Window(std::uint32_t xs, std::uint32_t ys, std::uint32_t xe, std::uint32_t ye, std::uint32_t w, std::uint32_t h) {
  // The sensor is told an output 8 pixels larger in both directions than the picture, while the
  // bridge gets the bare w and h. The byte order differs too: sensor pairs go high byte first, the
  // bridge's size registers low byte first. For w = 3,664 the sensor gets 3,672 as 0E 58 at 034C
  // and 034D, the bridge gets 50 at 2724 and 0E at 2725.
  return Join({Pair16(0x0344, xs), Pair16(0x0346, ys), Pair16(0x0348, xe), Pair16(0x034A, ye),
               Pair16(0x034C, w + 8), Pair16(0x034E, h + 8),
               Table('S', "0401:00 0404:00 0405:10 0408:00 0409:00 040A:00 040B:00"), Pair16(0x040C, w + 8),
               Pair16(0x040E, h + 8), Table('B', "27E5:E9 27E6:0B 2710:73 2720:04 2721:00 2722:04 2723:00"),
               Ops{{'B', 0x2724, static_cast<std::uint16_t>(w & 0xFF)}, {'B', 0x2725, static_cast<std::uint16_t>(w >> 8)},
                   {'B', 0x2726, static_cast<std::uint16_t>(h & 0xFF)}, {'B', 0x2727, static_cast<std::uint16_t>(h >> 8)}}});
}
// Everything between the chip check and the window: the sensor tables of a start.
Ops SensorTables() {
  // Appended, not concatenated: GCC 12 at -O1 warns falsely of bounds on the moved temporary.
  std::string text(kSettingsHead);
  // The entries are separated by spaces, so without this one the last entry of the head and the
  // first of the tail would run together.
  text.append(" ").append(kSettingsTail);
  const Ops settings = Table('S', text);
  return Join({Table('S', kClock), settings, Table('S', kInterface)});
}

// Builds the low-level camera classes directly on a simulated device, without the camera object
// around them, so that a test can call one step and compare the requests it caused. The last two
// tests go through OpenInternal instead.
class Bridge2630FamilyTest : public test::UsbSimTest {
 protected:
  // The flags are global and the chip-id test leaves the skip-checks flag set. Googletest builds a
  // new fixture for each test, so clearing them here keeps that setting from reaching the next
  // one.
  Bridge2630FamilyTest() { TraceFlags.store(0); }

  // Picks the class by family number and hands it back through the common base, so table-driven
  // tests can mix families. A number other than 4, 6 or 8 yields family 19.
  std::unique_ptr<CSmia2630Cam> OpenedFamily(int family, const std::shared_ptr<sim::SimUsbDevice>& dev,
                                             const CameraModel* model) {
    if (family == 4) return Opened<C2630Cam04>(dev, model);
    if (family == 6) return Opened<C2630Cam06>(dev, model);
    if (family == 8) return Opened<C2630Cam08>(dev, model);
    return Opened<C2630Cam19>(dev, model);
  }
  static const char* PersonaOf(int family) {
    return family == 4 ? "usb-2630-04" : family == 6 ? "usb-2630-06" : family == 8 ? "usb-2630-08" : "usb-2630-19";
  }
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model) {
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), model, nullptr, dev->Path().c_str());
    // The camera keeps the addresses of fixture members, so it must be destroyed before the
    // fixture; the tests do this by holding it in a local variable.
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    // Drops the requests made while opening, so the log a test reads begins with its own first
    // call.
    dev->ClearLog();
    return cam;
  }

  // The resolution index that an opened camera sees through its Owner pointer. It stays 0, full
  // resolution, unless a test sets it.
  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = 0;
};

// ---------------------------------------------------------------- start sequences

TEST_F(Bridge2630FamilyTest, SensorStartFormatsTheBridgeChecksTheChipAndWritesTheTablesAndWindow) {
  // One start to check. link is hex text because it is used twice: as the digits in the expected
  // bridge table and, parsed, as the number expected in the simulated register.
  struct Case {
    const char* persona;
    std::uint16_t productId;
    int family;
    std::uint8_t resolution;
    std::string link;
    std::string mode;
    Ops window;
    std::uint16_t w, h;
  };
  // The window spans the output plus its 8 extra pixels, times the binning factor, and the end
  // address is inclusive, hence the minus 1. Family 06 at 2x2: 2 x (1,664 + 8) = 3,344 columns
  // from 360 end at 3,703. Family 08 at 4x4: 4 x (960 + 8) = 3,872 columns from 104 end at 3,975.
  const Case cases[] = {
      // Family 04, full frame: start (192, 144), span w + 7.
      {"usb-2630-04", 0x139B, 4, 0, "03", Mode("00", "11", "01"), Window(192, 144, 192 + 3664 + 7, 144 + 2748 + 7, 3664, 2748), 3664, 2748},
      // Family 06 at its 2x2 mode: start (360, 244), span 2(w + 8) - 1.
      {"usb-2630-06", 0x13A1, 6, 1, "03", Mode("01", "22", "01"), Window(360, 244, 360 + 2 * 1672 - 1, 244 + 2 * 1280 - 1, 1664, 1272), 1664, 1272},
      // Family 08 at 4x4: start (104, 0), span 4(w + 8) - 1.
      {"usb-2630-08", 0x1390, 8, 2, "03", Mode("01", "42", "03"), Window(104, 0, 104 + 4 * 968 - 1, 4 * 766 - 1, 960, 758), 960, 758},
      // The USB 2 record of family 04: its bridge table's link row says 09.
      {"usb-2630-04", 0x139C, 4, 0, "09", Mode("00", "11", "01"), Window(192, 144, 192 + 3664 + 7, 144 + 2748 + 7, 3664, 2748), 3664, 2748},
      // Family 19 (a USB 3 record) says 09 too; its window starts at (392, 294), binned at (424, 318).
      {"usb-2630-19", 0x13A5, 19, 0, "09", Mode("00", "11", "01"), Window(392, 294, 392 + 3264 + 7, 294 + 2448 + 7, 3264, 2448), 3264, 2448},
      {"usb-2630-19", 0x13A5, 19, 1, "09", Mode("01", "22", "01"), Window(424, 318, 424 + 2 * 1608 - 1, 318 + 2 * 1208 - 1, 1600, 1200), 1600, 1200},
      {"usb-2630-19", 0x13A5, 19, 2, "09", Mode("01", "42", "03"), Window(424, 318, 424 + 4 * 808 - 1, 318 + 4 * 608 - 1, 800, 600), 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productId);
    sim::Persona p = Persona(c.persona);
    p.productId = c.productId;
    auto dev = Attach(p);
    // Set before the camera is opened, so the value behind its Owner pointer already agrees with
    // the resolution passed to ModelStart.
    resolution_ = c.resolution;
    const CameraModel* model = ModelFor(c.productId);
    ASSERT_NE(model, nullptr);
    // Family 19's record as a USB 3 one: its link row still says 09.
    CameraModel usb3 = *model;
    // A copy is changed rather than the shared model record, which other tests use as well. It is
    // declared ahead of the camera that gets its address, so it is destroyed after it.
    usb3.flags |= model_flag::kUsb30;
    if (c.family == 19) model = &usb3;
    // For families 04 to 08 the link value follows the USB speed, 03 for USB 3 and 09 for USB 2.
    // Family 19 breaks that rule, so its speed class is checked by family and not by link.
    EXPECT_EQ(UsbSpeedClass(model), c.link == "03" || c.family == 19);
    std::unique_ptr<CSmia2630Cam> cam = OpenedFamily(c.family, dev, model);
    ASSERT_EQ(cam->ModelStart({c.resolution, c.w, c.h, 0, 100}), S_OK);
    // The order is part of the contract: frame format, bridge table, chip id as two one-register
    // reads, sensor tables, mode, window, and last the write of 1 to 0x0100. A plain start has no
    // {'L', 4} or {'L', 3}; those belong to the window and still changes that wrap it.
    const Ops expected = Join({Ops{{'F', c.w, c.h}, {'L', 2, 0}}, Table('B', Bridge(c.link)),
                               Ops{{'R', 0x16, 0}, {'R', 0x17, 0}}, SensorTables(), Table('S', c.mode), c.window,
                               Ops{{'S', 0x0100, 1}}});
    // The second argument is set wherever the expected list contains 'R' entries.
    EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(expected));
    EXPECT_EQ(cam->W, c.w);
    EXPECT_EQ(cam->H, c.h);
    std::optional<std::uint8_t> link;
    // Reads the register back from the simulated chip, which shows that the write arrived there
    // and not just that it was logged. Base 16 turns the text 09 into 9.
    dev->WithSensorModel([&](sim::SensorModel& s) { link = static_cast<sim::SmiaSensor&>(s).Bridge(0x275A); });
    EXPECT_EQ(link, std::optional<std::uint8_t>(std::stoi(c.link, nullptr, 16)));
  }
}

TEST_F(Bridge2630FamilyTest, TheChipIdIsPolledEvery100MsForTwoSeconds) {
  // Answers on the fourth poll: three mismatches, 400 ms.
  sim::Persona p = Persona("usb-2630-04");
  std::string error;
  ASSERT_TRUE(sim::ApplyPersonaOption(p, "chipid=3", &error)) << error;
  auto dev = Attach(p);
  auto cam = Opened<C2630Cam04>(dev, ModelFor(0x139B));
  // The time is measured as a difference because the simulated clock keeps a running total that
  // may already include sleeps from opening.
  std::uint64_t before = clock_.SleptMs();
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  // A poll reads two registers, so four polls make eight reads.
  EXPECT_EQ(OnlyKind(OpsOf(dev->Log(), true), 'R').size(), 8u);
  EXPECT_GE(clock_.SleptMs() - before, 400u);

  // Never: 0x8007001F after 2 s, and nothing past the bridge table is written.
  sim::Persona silent = Persona("usb-2630-06");
  ASSERT_TRUE(sim::ApplyPersonaOption(silent, "chipid=never", &error)) << error;
  auto quiet = Attach(silent);
  auto cam6 = Opened<C2630Cam06>(quiet, ModelFor(0x13A1));
  before = clock_.SleptMs();
  EXPECT_EQ(cam6->ModelStart({}), kDeviceNotAnswering);
  EXPECT_GE(clock_.SleptMs() - before, 2000u);
  // Twenty polls of 100 ms give the 2,000 ms; the upper bound leaves 200 ms for other waits in the
  // start and would catch a poll loop that runs on.
  EXPECT_LE(clock_.SleptMs() - before, 2200u);
  // Bridge writes are expected here, since the bridge table goes out before the check. Sensor
  // writes are not: they may follow only after the chip id has matched.
  EXPECT_TRUE(OnlyKind(OpsOf(quiet->Log()), 'S').empty());

  // With the checks skipped the first answer passes whatever it is.
  TraceFlags.store(kTraceSkipChecks);
  // The same camera and the same silent device are started again, so the flag is the one thing
  // that differs. Two reads mean a single poll.
  quiet->ClearLog();
  EXPECT_EQ(cam6->ModelStart({}), S_OK);
  EXPECT_EQ(OnlyKind(OpsOf(quiet->Log(), true), 'R').size(), 2u);
}

// ---------------------------------------------------------------- exposure, gain, speed

TEST_F(Bridge2630FamilyTest, ExposureProgramsLinesAndFrameAndHalvesAFrameAbove65000Lines) {
  // lines and frame are the register values after halving, and halvings is how often both were
  // divided by two. Example for 979,692 us: x 420 / 5,880 gives 69,978 lines, + 22 a frame of
  // 70,000; that is above 65,000, so one halving leaves 34,989 and 35,000. At 2,000,000 us the
  // frame of 142,879 is still 71,439 after one halving, so a second follows.
  struct Case {
    int family;
    std::uint16_t productId;
    std::uint32_t us;
    std::uint32_t lines, frame, halvings;
  };
  // Line length 5,880 clocks. Families 04-08: K = 420 (USB 3) or 168 (USB 2), truncated,
  // window height 2,748. Family 19: K = 168 on every record, rounded, height 2,448.
  const Case cases[] = {
      {4, 0x139B, 0, 8, 2748 + 60, 0},             // at least 8 lines, the frame H + 60
      {4, 0x139B, 10000, 714, 2748 + 60, 0},       // 10,000 x 420 / 5,880 = 714.3
      {4, 0x139C, 10000, 285, 2748 + 60, 0},       // USB 2: 10,000 x 168 / 5,880 = 285.7
      {4, 0x139B, 100000, 7142, 7142 + 22, 0},     // past the frame: lines + 22
      {4, 0x139B, 979692, 34989, 35000, 1},        // frame 70,000 halves once
      {4, 0x139B, 2000000, 35714, 35719, 2},       // 142,857 lines: twice
      {19, 0x13A5, 0, 8, 2448 + 60, 0},
      {19, 0x13A5, 35, 8, 2448 + 60, 0},           // 1.5 lines rounds to 1: at least 8
      {19, 0x13A5, 10000, 286, 2448 + 60, 0},      // 285.7 rounds up
      {19, 0x13A5, 7000000, 50000, 50005, 2},      // 200,000 lines: frame 200,022, two halvings
      {19, 0x13A5, 0xFFFFFFFF, 59918, 59918, 11},  // the longest time: 122,713,351 lines, 11 halvings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << ": " << c.us);
    sim::Persona p = Persona(PersonaOf(c.family));
    p.productId = c.productId;
    auto dev = Attach(p);
    auto cam = OpenedFamily(c.family, dev, ModelFor(c.productId));
    // Neither a start nor a speed change comes first, so the calculation uses the line length left
    // by opening, the 5,880 clocks of the table above.
    ASSERT_EQ(cam->SetExpoTime(c.us), S_OK);
    // 0x0104 is the group hold of SMIA sensors: set to 1 before and back to 0 after, it lets
    // lines, frame length and halvings take effect together. Otherwise a frame could be exposed
    // with a new line count and an old frame length. The halving count goes to two registers, and
    // both must agree.
    const Ops expected = Join({Ops{{'S', 0x0104, 1}}, Pair16(0x0202, c.lines), Pair16(0x0340, c.frame),
                               Ops{{'S', 0x3100, static_cast<std::uint16_t>(c.halvings)},
                                   {'S', 0x3210, static_cast<std::uint16_t>(c.halvings)},
                                   {'S', 0x0104, 0}}});
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(expected));
  }
}

TEST_F(Bridge2630FamilyTest, GainIsTheFractionOfThe1024CodeAboveUnity) {
  struct Case {
    // high and low are the two bytes of the code. 400 % gives 1,024 x 0.75 = 768 = 0x300, so 3 and
    // 0; 5,000 % gives 1,003 = 0x3EB, so 3 and 0xEB.
    std::uint16_t percent;
    std::uint16_t high, low;
  };
  // code = 1,024 x (1 - 100 / g): 200 % is 512, 5,000 % is 1,003; below 100 % it stays 0.
  const Case cases[] = {{100, 0, 0}, {200, 2, 0}, {400, 3, 0}, {5000, 3, 0xEB}, {50, 0, 0}, {0, 0, 0}};
  for (const int family : {8, 19}) {
    auto dev = Attach(PersonaOf(family));
    auto cam = OpenedFamily(family, dev, ModelFor(family == 8 ? 0x1390 : 0x13A5));
    for (const Case& c : cases) {
      // One camera serves the whole gain table, so the log is emptied before each value to leave
      // just the four writes of that call.
      dev->ClearLog();
      ASSERT_EQ(cam->SetExpoGain(c.percent), S_OK);
      EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Ops{{'S', 0x0104, 1}, {'S', 0x0204, c.high},
                                                          {'S', 0x0205, c.low}, {'S', 0x0104, 0}}))
          << family << ": " << c.percent;
    }
  }
}

TEST_F(Bridge2630FamilyTest, SpeedSetsTheLineLengthOfTheResolutionAndLink) {
  // The expected line length depends on link, family, resolution, width and level together. Levels
  // 2 and 3 can share a formula. The largest entry, 9 x 3,824 = 34,416, still fits an unsigned
  // 16-bit register but would not fit a signed one.
  struct Case {
    std::uint16_t productId;
    int family;
    std::uint8_t resolution;
    std::uint16_t width;
    std::uint32_t level;
    std::uint16_t lineLength;
  };
  // Where the formula falls below the floor, the floor wins: at width 320 and level 2, 4 x (320 +
  // 660) = 3,920 is raised to 4,600. Family 19 at the same width computes 4,880 and keeps it.
  const Case cases[] = {
      {0x139B, 4, 0, 3664, 0, 9 * (3664 + 160)},
      {0x139B, 4, 0, 3664, 1, 6 * (3664 + 160)},
      {0x139C, 4, 0, 3664, 1, 6 * (3664 + 600)},
      {0x139B, 4, 0, 3664, 2, 4 * (3664 + 660)},
      {0x139C, 4, 0, 3664, 3, 4 * (3664 + 900)},
      {0x139B, 4, 0, 320, 2, 4600},  // a narrow window: the floor of resolution 0
      {0x139B, 4, 1, 1832, 0, 6 * 1832 + 680},
      {0x139C, 4, 1, 1832, 2, 4 * (1832 + 625)},
      {0x139B, 8, 2, 960, 1, 4 * (960 + 130)},
      {0x139C, 8, 2, 960, 0, 10 * 960 + 680},
      {0x139C, 8, 2, 960, 2, 2 * 960 + 2500},
      {0x13A2, 6, 1, 1664, 0, 2 * 1664 + 2280},  // 5,608
      {0x13A1, 6, 2, 320, 1, 3000},              // family 06 has no 4x4 column: the 2x2 one, its floor
      {0x13A5, 19, 0, 3264, 0, 9 * 3264 + 1440},  // 30,816
      {0x13A5, 19, 0, 3264, 1, 6 * 3264 + 3600},
      {0x13A5, 19, 0, 320, 2, 4 * 320 + 3600},    // 4,880: above the floor
      {0x13A5, 19, 1, 1600, 0, 9 * 1600 + 2500},
      {0x13A5, 19, 1, 1600, 1, 6 * 1600 + 2500},
      {0x13A5, 19, 1, 1600, 3, 4 * 1600 + 2500},
      {0x13A5, 19, 2, 800, 0, 10 * 800 + 680},
      {0x13A5, 19, 2, 800, 1, 6 * 800 + 680},
      {0x13A5, 19, 2, 800, 2, 4100},               // 2 x 800 + 2,500
      {0x13A5, 19, 2, 200, 2, 3000},               // 2,900: the floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.productId << " res " << int(c.resolution) << " level " << c.level);
    sim::Persona p = Persona(PersonaOf(c.family));
    p.productId = c.productId;
    auto dev = Attach(p);
    std::unique_ptr<CSmia2630Cam> cam = OpenedFamily(c.family, dev, ModelFor(c.productId));
    // Resolution and width are set by hand instead of through a start, so the log holds the speed
    // change alone and widths such as 320 can be tried without programming a window.
    cam->CurrentResolution = c.resolution;
    cam->W = c.width;
    ASSERT_EQ(cam->SetStreamSpeed(c.level), S_OK);
    EXPECT_EQ(cam->LineLength, c.lineLength);
    EXPECT_THAT(OpsOf(dev->Log()),
                ElementsAreArray(Join({Ops{{'S', 0x0104, 1}}, Pair16(0x0342, c.lineLength), Ops{{'S', 0x0104, 0}}})));
    // The getter must agree with both the field and the value written, since exposure times are
    // converted with the line length.
    EXPECT_EQ(cam->GetLineLength(), c.lineLength);
  }
}

// ---------------------------------------------------------------- region of interest, still

TEST_F(Bridge2630FamilyTest, RegionsAreAlignedAndGrownTo320By32TowardTheRoomierSide) {
  // Rectangles are left, top, right, bottom, with right and bottom exclusive. Alignment goes
  // outward, so no requested pixel is lost: 13 to 1,021 becomes 8 to 1,024. Growing comes after
  // it: 3,500 to 3,600 aligns to 3,496 to 3,600, is 104 wide, and gains the remaining 216 columns
  // on the left.
  struct Case {
    RoiRect in, out;
  };
  // Family 04 at full resolution, 3,664 x 2,748.
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 3664, 2748}},
      {{1000, 501, 1100, 541}, {1000, 500, 1320, 542}},   // 100 wide in the middle: grows right
      {{3500, 0, 3600, 10}, {3280, 0, 3600, 32}},         // near the right edge: grows left
      {{8, 2700, 1000, 2710}, {8, 2678, 1000, 2710}},     // near the bottom: grows up
      {{13, 3, 1021, 99}, {8, 2, 1024, 100}},             // columns on multiples of 8, even rows
      {{0, 100, 0, 200}, {0, 100, 320, 200}},             // no columns at all
  };
  auto dev = Attach("usb-2630-04");
  auto cam = Opened<C2630Cam04>(dev, ModelFor(0x139B));
  // Family 19 at full resolution (3,264 x 2,448): aligned to (0, 2, 104, 12), then grown.
  auto dev19 = Attach("usb-2630-19");
  auto cam19 = Opened<C2630Cam19>(dev19, ModelFor(0x13A5));
  // 104 columns grow to 320 and 10 rows to 32, which from row 2 ends at 34.
  EXPECT_EQ(cam19->AlignRoi({5, 3, 100, 11}), (RoiRect{0, 2, 320, 34}));
  // An all-zero rectangle selects the full frame. An empty width with a real height does not: it
  // is grown to 320 columns like other narrow regions.
  EXPECT_EQ(cam19->AlignRoi({}), (RoiRect{0, 0, 3264, 2448}));
  for (const Case& c : cases) {
    const RoiRect got = cam->AlignRoi(c.in);
    EXPECT_EQ(got, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom << " -> "
                          << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST_F(Bridge2630FamilyTest, AWindowChangeHaltsReprogramsAndRestartsTheStream) {
  auto dev = Attach("usb-2630-04");
  auto cam = Opened<C2630Cam04>(dev, ModelFor(0x139B));
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  dev->ClearLog();
  cam->WriteRoi(RoiRect{1000, 500, 1320, 542});
  // A window change repeats the complete start between halt and restart. The region is in picture
  // coordinates, so family 04's origin (192, 144) is added: left 1,000 becomes 1,192, and the end
  // is 1,192 + 320 + 7 = 1,519. Vertically, 644 + 42 + 7 = 693.
  const Ops expected = Join({Ops{{'L', 4, 0}, {'F', 320, 42}, {'L', 2, 0}}, Table('B', Bridge("03")),
                             Ops{{'R', 0x16, 0}, {'R', 0x17, 0}}, SensorTables(), Table('S', Mode("00", "11", "01")),
                             Window(1000 + 192, 500 + 144, 1192 + 327, 644 + 49, 320, 42),
                             Ops{{'S', 0x0100, 1}, {'L', 3, 0}}});
  EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(expected));
  EXPECT_EQ(cam->W, 320);
  EXPECT_EQ(cam->H, 42);
  const auto shape = dev->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  // The simulator reports the picture size without the 8 extra pixels.
  EXPECT_EQ(shape->width, 320u);
  EXPECT_EQ(shape->height, 42u);

  // A chip that stops answering leaves the stream halted: no sensor writes, no restart.
  dev->WithSensorModel(
      [](sim::SensorModel& s) { static_cast<sim::SmiaSensor&>(s).chipIdAfterReads = sim::SmiaSensor::kNever; });
  dev->ClearLog();
  cam->WriteRoi(RoiRect{0, 0, 640, 480});
  const Ops halted = OpsOf(dev->Log());
  EXPECT_EQ(halted.front(), (Op{'L', 4, 0}));
  EXPECT_TRUE(OnlyKind(halted, 'S').empty());
  EXPECT_EQ(std::count(halted.begin(), halted.end(), Op{'L', 3, 0}), 0);
}

TEST_F(Bridge2630FamilyTest, AStillSwitchRerunsTheWholeSensorStartBetweenHaltAndRestart) {
  auto dev = Attach("usb-2630-08");
  auto cam = Opened<C2630Cam08>(dev, ModelFor(0x1390));
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  dev->ClearLog();
  cam->ModelStill(2, true, false);
  // The log is copied out before the second switch, because it is cleared for that one.
  Ops got = OpsOf(dev->Log(), true);
  const Ops expected = Join({Ops{{'L', 4, 0}, {'F', 960, 758}, {'L', 2, 0}}, Table('B', Bridge("03")),
                             Ops{{'R', 0x16, 0}, {'R', 0x17, 0}}, SensorTables(), Table('S', Mode("01", "42", "03")),
                             Window(104, 0, 104 + 4 * 968 - 1, 4 * 766 - 1, 960, 758),
                             Ops{{'S', 0x0100, 1}, {'L', 3, 0}}});
  EXPECT_THAT(got, ElementsAreArray(expected));
  EXPECT_EQ(cam->CurrentResolution, 2);
  // Leaving goes back to the preview's resolution.
  dev->ClearLog();
  cam->ModelStill(2, false, false);
  got = OpsOf(dev->Log());
  ASSERT_GE(got.size(), 3u);
  // Index 0 is the halt, so the new frame format comes second. resolution_ was left at 0, and the
  // format is that of full resolution, 3,840 x 3,040.
  EXPECT_EQ(got[1], (Op{'F', 3840, 3040}));
  EXPECT_EQ(cam->CurrentResolution, 0);
}

// ---------------------------------------------------------------- through the camera object


TEST_F(Bridge2630FamilyTest, EachFamilysCameraStreamsAndItsBrightnessDoublesWithTheExposure) {
  struct Case {
    const char* persona;
    std::uint32_t width, height;
    int family;
  };
  const Case cases[] = {{"usb-2630-04", 3664, 2748, 4},
                        {"usb-2630-06", 3328, 2548, 6},
                        {"usb-2630-08", 3840, 3040, 8},
                        {"usb-2630-19", 3264, 2448, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.persona);
    auto dev = Attach(c.persona);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    // All four families share a base, so opening by path could succeed with the wrong class; the
    // cast checks that each product gets its own.
    const bool ownClass = c.family == 4   ? dynamic_cast<Impl2630Cam04*>(cam) != nullptr
                          : c.family == 6 ? dynamic_cast<Impl2630Cam06*>(cam) != nullptr
                          : c.family == 8 ? dynamic_cast<Impl2630Cam08*>(cam) != nullptr
                                          : dynamic_cast<Impl2630Cam19*>(cam) != nullptr;
    EXPECT_TRUE(ownClass);
    cam->Store()->rawOn = true;
    // Auto exposure has to be off, or it could change the exposure while the two brightness levels
    // are being compared.
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(10000), S_OK);
    FrameMeans<std::uint8_t> frames;
    ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                         nullptr, nullptr, 0),
              S_OK);
    const double once = frames.Settled(1);
    // Guards the division below: an all-black picture would make the ratio meaningless.
    ASSERT_GT(once, 0.0);
    ASSERT_EQ(cam->put_ExpoTime(20000), S_OK);
    // Frames already made or in the pipeline keep the old exposure.
    const double twice = frames.Settled(1, once);
    EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, c.width);
    EXPECT_EQ(shape->height, c.height);
    // frames was handed to start as the callback context and lives in this loop body, so the
    // stream is closed before it goes out of scope.
    cam->close();
  }
}

TEST_F(Bridge2630FamilyTest, ExposureAndGainRoundTripAtTheRangeEnds) {
  auto dev = Attach("usb-2630-04");
  dev->SetFrameSource({});
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  const CameraModel* model = ModelFor(0x139B);
  // Asks the simulated sensor what its registers amount to, so the check covers the conversion to
  // lines and gain codes, not just a value echoed by a getter.
  const auto programmed = [&] {
    sim::SensorExposure e;
    dev->WithSensorModel([&](sim::SensorModel& s) { e = s.Exposure({}); });
    return e;
  };
  int lineLength = 0;
  ASSERT_EQ(cam->get_Option(VONDRA_OPTION_LINE_LENGTH, &lineLength), S_OK);
  ASSERT_GT(lineLength, 0);
  for (const std::uint32_t us : {model->expoMin, model->expoMax}) {
    ASSERT_EQ(cam->put_ExpoTime(us), S_OK) << us;
    // The shortest exposure is 8 lines; otherwise within one line of the request.
    const double least = 8.0 * lineLength / 420.0;
    EXPECT_NEAR(programmed().timeUs, std::max<double>(us, least), lineLength / 420.0 + 1) << us;
  }
  for (const std::uint16_t gain : {model->gainMin, model->gainMax}) {
    ASSERT_EQ(cam->put_ExpoAGain(gain), S_OK) << gain;
    // Code steps grow coarse at high gain, hence a relative tolerance. A request of 5,000 %
    // truncates to code 1,003, which is really 102,400 / 21 = 4,876 %, about 2.5 % low.
    EXPECT_NEAR(programmed().gainPercent, gain, gain * 0.06) << gain << ": within one code step";
  }
  cam->close();
}

}  // namespace
}  // namespace vondra
