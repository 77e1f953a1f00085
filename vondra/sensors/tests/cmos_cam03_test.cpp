// The CMOS families 03 and 05 against their register-level simulated cameras: the gain
// ladder and its clamp, the start sequence and windows, the exposure with its stretched
// line (kept by 03, dropped by 05), the speed step, bin/skip, the still switch at the
// slowest clock, the frame byte counts, and streams whose brightness follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/tests/usb_test_support.h"
#include "sensors/tests/frame_means.h"
#include "sensors/tests/sensor_requests.h"
#include "sim/sim_cmos_smia_sensor.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_device.h"

namespace vondra {
namespace {

using ::testing::ElementsAreArray;
using test::Join;
using test::Ops;
using test::OpsOf;
using test::Table;
using cmos0305::Family;

// Register and value pairs in hex, which Table turns into the write operations a start is expected
// to log. Order counts, because the start test compares the list element by element. The 0306:0040
// pair sets the multiplier to 64, the value ClockMultiplier gives for level 3.
constexpr std::string_view kCam03StartTable =
    "0100:0000 0104:0100 0300:0004 0302:0001 0308:0008 030A:0001 0304:0004 0306:0040 0104:0000 316C:0429 "
    "3174:8000 3E40:DC05 3E42:6E22 3E44:DC22 3E46:FF00 3ED4:F998 3ED6:9789 3EDE:E424 3EE0:A43F 3EE2:A4B7 "
    "3EEC:1C21 31AE:0301 301A:0010 3064:0805 301E:00A8";

TEST(Cmos0305Tables, TheGainLadderStepsAndClampsAtItsTop) {
  struct Case {
    std::uint32_t x;
    std::uint16_t code;
  };
  // Here p is x times 1.05, cut to a whole number: 158 gives 165. The expected codes fit 0x1000 +
  // p, then 0x1080 + p / 2 from p = 127, 0x1180 + p / 4 on the third step and 0x2980 + p / 8 on
  // the last. So 474 gives p = 497, 497 / 4 = 124 = 0x7C, and the code 0x11FC. The rows sit on
  // both sides of the first step change and of the clamp, where an off-by-one would show.
  const Case cases[] = {
      {100, 0x1069},   // p = 105: greens at gain 100
      {115, 0x1078},   // p = 120: blue at gain 100
      {158, 0x10D2},   // p = 165, the second step: 0x1080 + 82 (red at gain 100)
      {120, 0x107E},   // p = 126, the last of the first step
      {121, 0x10BF},   // p = 127, the first of the second
      {474, 0x11FC},   // p = 497: red at gain 300 reaches the third step
      {1000, 0x2A03},  // p = 1,050, the last step
      {1934, 0x2A7D},  // p = 2,030
      {1935, 0x2A7D},  // p = 2,031, the ladder's top
      {1936, 0x2A7D},  // p = 2,032 and beyond: the top, not a code of the first step
      {65535, 0x2A7D},
  };
  for (const Case& c : cases) EXPECT_EQ(cmos0305::GainCode(c.x), c.code) << c.x;
}

TEST(Cmos0305Tables, TheToneCurveAndTheClocks) {
  const auto tone = cmos0305::ToneCurve();
  // Fatal on a wrong size, because the checks below index up to 255.
  ASSERT_EQ(tone.size(), 256u);
  // The sum pins the whole table without listing it: a straight 0 to 255 ramp would add up to
  // 32,640, so this curve lies 317 below it in total. Together with the ordering check and the
  // sampled entries, a single changed entry shows up here.
  EXPECT_EQ(std::accumulate(tone.begin(), tone.end(), 0u), 32323u);
  EXPECT_TRUE(std::is_sorted(tone.begin(), tone.end()));
  const std::uint8_t head[] = {0, 0, 0, 0, 1, 1, 1, 2, 3, 4, 5};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), tone.begin()));
  EXPECT_EQ(tone[255], 255);
  EXPECT_EQ(tone[128], 127);
  EXPECT_EQ(tone[100], 99);
  EXPECT_EQ(tone[200], 199);
  for (std::uint32_t level = 0; level < 4; ++level) {
    EXPECT_EQ(cmos0305::ClockMhz(level), 50 + 10 * level);
    EXPECT_EQ(cmos0305::ClockMultiplier(level), 40 + 8 * level);
  }
  // A level past the last one yields 0 and not a multiplier. The speed test below relies on this:
  // at level 4 the write to 0306 is left out.
  EXPECT_EQ(cmos0305::ClockMultiplier(4), 0);
}

TEST(Cmos0305Tables, TheFrameBytesOfEachRecord) {
  struct Case {
    Family family;
    bool usb3;
    std::uint32_t w, h;
    bool revision;
    std::uint64_t bytes;
  };
  // Width times height, plus the extra rows of family 05 on USB 2, plus one byte when the revision
  // flag is set. The four rows at width 1,664 are 4 x 1,664 = 6,656 bytes. Family 03 on USB 2 gets
  // no extra rows, which the last case holds fixed.
  const Case cases[] = {
      {Family::Cam05, false, 1664, 1272, false, 1664ull * 1272 + 6656},  // USB 2 at 1,664: four rows more
      {Family::Cam05, false, 1664, 1272, true, 1664ull * 1272 + 6657},   // newer hardware: one byte more
      {Family::Cam05, false, 3328, 2548, false, 3328ull * 2550},         // USB 2, other widths: two rows more
      {Family::Cam05, true, 3328, 2548, true, 3328ull * 2548 + 1},
      {Family::Cam03, true, 3584, 2746, true, 3584ull * 2746 + 1},
      {Family::Cam03, false, 896, 680, false, 896ull * 680},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmos0305::FrameBytes(c.family, c.usb3, c.w, c.h, c.revision), c.bytes) << c.w << " " << c.usb3;
}

// The line count is (us x MHz - 1,010) / line length, rounded down and at least 1. Two places
// could wrap. Below 1,010 clocks an unsigned subtraction would go negative, and 0xFFFFFFFF us x 80
// needs more than 32 bits. When the count passes 16 bits the line is doubled and the count halved:
// 134,408 becomes 67,204, still too many, then 33,602 at 4 x 3,720 = 14,880. A fifth doubling of
// 3,720 would give 119,040, so the line stops at 59,520.
TEST(Cmos0305Tables, IntegrationLinesWrapNeither) {
  struct Case {
    std::uint32_t us, mhz, line;
    std::uint32_t lines, lineLength;
  };
  const Case cases[] = {
      {10000, 50, 3720, 134, 3720},            // (500,000 - 1,010) / 3,720
      {10000, 80, 3720, 214, 3720},            // level 3
      {20, 50, 3720, 1, 3720},                 // 1,000 clocks: shorter than the overhead, one line
      {0, 50, 3720, 1, 3720},
      {10000000, 50, 3720, 33602, 14880},      // 134,408 lines: halved twice, the line doubled twice
      {0xFFFFFFFF, 80, 3720, 0xFFFF, 59520},   // the line stops at 16 bits, the count saturates
  };
  for (const Case& c : cases) {
    const auto n = cmos0305::IntegrationFor(c.us, c.mhz, c.line);
    EXPECT_EQ(n.lines, c.lines) << c.us;
    EXPECT_EQ(n.lineLength, c.lineLength) << c.us;
  }
}

TEST(Cmos0305Tables, LineLengthsAndReadModesByModeAndConnection) {
  struct Case {
    Family family;
    int resolution;
    bool skip, usb3;
    std::uint32_t line;
  };
  // Skipping has a shorter line than binning on USB 3, and USB 2 needs a longer line than USB 3
  // for the same mode. Family 05 at index 2 expects 3,470, the same as at index 0.
  const Case cases[] = {
      {Family::Cam03, 0, false, true, 3720}, {Family::Cam03, 1, true, true, 2040}, {Family::Cam03, 1, false, true, 3400},
      {Family::Cam03, 2, true, true, 1200},  {Family::Cam03, 2, false, true, 1700}, {Family::Cam03, 0, false, false, 8000},
      {Family::Cam03, 1, true, false, 4200}, {Family::Cam03, 2, false, false, 2100}, {Family::Cam05, 0, false, true, 3470},
      {Family::Cam05, 1, true, true, 2040},  {Family::Cam05, 1, false, true, 3400}, {Family::Cam05, 2, false, true, 3470},
      {Family::Cam05, 0, false, false, 7800}, {Family::Cam05, 1, true, false, 4000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmos0305::LineLengthFor(c.family, c.resolution, c.skip, c.usb3), c.line)
        << static_cast<int>(c.family) << " " << c.resolution << c.skip << c.usb3;
  const auto w03r1 = cmos0305::WindowFor(Family::Cam03, 1, true, 0, 0);
  // The base is the window's c times 65, which puts c in the low bits and again six bits higher;
  // 0x200 is always added in these cases and 0x400 only for binning. With c = 3 that is 0xC3 +
  // 0x200 + 0x400 = 0x6C3.
  EXPECT_EQ(cmos0305::ReadMode(w03r1, 1, true), 0x06C3);   // 3 x 65 + 0x200 + 0x400
  EXPECT_EQ(cmos0305::ReadMode(w03r1, 1, false), 0x02C3);  // skipping: no 0x400
  const auto w03r0 = cmos0305::WindowFor(Family::Cam03, 0, true, 0, 0);
  EXPECT_EQ(cmos0305::ReadMode(w03r0, 0, true), 0x0241);   // never at resolution 0
  // An index the family has no row for: the record's size, frame height + 160.
  const auto other = cmos0305::WindowFor(Family::Cam05, 2, true, 800, 600);
  EXPECT_EQ(other.xStart, 0);
  // The end equals the width itself, unlike the table windows, whose end registers hold the last
  // address read.
  EXPECT_EQ(other.xEnd, 800);
  EXPECT_EQ(other.yEnd, 600);
  EXPECT_EQ(other.frameLength, 760);
  EXPECT_EQ(other.c, 1);
}

// Gives the tests a simulated camera and a family object opened directly on it, without the public
// camera object, so that the logged register writes come from the one method under test.
class Cmos0305Test : public test::UsbSimTest {
 protected:
  Cmos0305Test() { TraceFlags.store(0); }
  // Changes the product id on a copy of the persona, so the same simulated sensor can appear as
  // another model. The ids 0x4010 and 0x4850 are expected to get the USB 2 line lengths, 2,100 and
  // 4,000.
  std::shared_ptr<sim::SimUsbDevice> AttachAs(const char* persona, std::uint16_t productId) {
    sim::Persona p = Persona(persona);
    p.productId = productId;
    return Attach(p);
  }
  // Does by hand what the owning camera would do: it points Owner and OwnerFormat at the fixture's
  // members, runs ModelOpen and records the result in OpenState. The camera must not outlive the
  // fixture, since it keeps those pointers. The log is cleared last, so tests see only writes made
  // after opening. The checks are EXPECT because a fatal assertion cannot be used in a function
  // that returns a value.
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t productId) {
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), ModelFor(productId), nullptr, dev->Path().c_str());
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

// Pads to the four digits used in the table strings, so 3,720 becomes 0E88. The buffer has room
// for seven digits, which is ample for 16-bit register values.
std::string Hex(std::uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

TEST_F(Cmos0305Test, StartWritesTheTableTheWindowAndTheLineLength) {
  struct Case {
    Family family;
    std::uint16_t productId;
    std::uint8_t resolution;
    // The window registers and the frame size must agree. With c taken from the read mode, the
    // size is (end - start + c) / ((c + 1) / 2). For family 03 at resolution 1, c = 3 and the
    // width is (0x0E45 - 0x0048 + 3) / 2 = 3,584 / 2 = 1,792 = 0x0700. At resolution 2, c = 7 and
    // the width is (0x0E41 - 0x0048 + 7) / 4 = 896.
    std::string_view window;
    std::uint32_t line;
    std::uint32_t w, h;
  };
  // Binning (bin/skip mode 0): 0x400 in the read mode at resolutions 1 and 2.
  const Case cases[] = {
      {Family::Cam03, 0x3010, 0, "0344:0048 0348:0E47 0346:0008 034A:0AC1 0400:0000 0404:0010 034C:0E00 034E:0ABA "
                                 "3040:0241 300A:0BB8", 3720, 3584, 2746},
      {Family::Cam03, 0x3010, 1, "0344:0048 0348:0E45 0346:0008 034A:0ABD 0400:0000 0404:0010 034C:0700 034E:055C "
                                 "3040:06C3 300A:0640", 3400, 1792, 1372},
      {Family::Cam03, 0x4010, 2, "0344:0048 0348:0E41 0346:0008 034A:0AA1 0400:0000 0404:0010 034C:0380 034E:02A8 "
                                 "3040:07C7 300A:03E8", 2100, 896, 680},
      {Family::Cam05, 0x3850, 0, "0344:0048 0348:0D47 0346:0008 034A:09FB 0400:0000 0404:0010 034C:0D00 034E:09F4 "
                                 "3040:0241 300A:0AF0", 3470, 3328, 2548},
      {Family::Cam05, 0x4850, 1, "0344:0048 0348:0D45 0346:0008 034A:09FD 0400:0000 0404:0010 034C:0680 034E:04FC "
                                 "3040:06C3 300A:05DC", 4000, 1664, 1276},
  };
  for (const Case& c : cases) {
    auto dev = AttachAs(c.family == Family::Cam03 ? "usb-cmos03" : "usb-cmos05", c.productId);
    std::unique_ptr<CCmosSmiaCam> cam;
    if (c.family == Family::Cam03)
      cam = Opened<CCmosCam03>(dev, c.productId);
    else
      cam = Opened<CCmosCam05>(dev, c.productId);
    // The clock runs on through all cases, so the sleep is measured as a difference.
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(cam->ModelStart({c.resolution, 0, 0, 0, 100}), S_OK);
    // The window goes out between 0104:0100 and 0104:0000, the sensor's group hold, so its
    // registers take effect together and no frame is read with half a window.
    const std::string window = "0104:0100 " + std::string(c.window) + " 3170:0071 0104:0000";
    // The sequence is fixed: reset, start table, window, line length, and last the 301A write. The
    // reset has to come first because it would undo anything programmed before it.
    EXPECT_THAT(OpsOf(dev->Log(), true),
                ElementsAreArray(Join({Table('S', "0103:0100"), Table('S', kCam03StartTable), Table('S', window),
                                       Table('S', "300C:" + Hex(c.line)), Table('S', "301A:50DC")})))
        << c.productId << " " << int{c.resolution};
    EXPECT_EQ(clock_.SleptMs() - slept, 30u) << "the software reset's 30 ms";
    EXPECT_EQ(cam->GetLineLength(), c.line);
    EXPECT_TRUE(cam->RevisionByte) << "the simulated device's revision is above 2";
    // Asks the simulated sensor what frame it would send with the registers it received, which
    // checks the window independently of the expected strings.
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, c.w);
    EXPECT_EQ(shape->height, c.h);

    dev->ClearLog();
    cam->ModelStop();
    // Stopping logs the 'L' operation first and the software reset after it.
    EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(Join({Ops{{'L', 0, 0}}, Table('S', "0103:0100")})));
  }
}

TEST_F(Cmos0305Test, AFailedStartTableWriteEndsTheStartWithItsError) {
  auto dev = Attach("usb-cmos03");
  auto cam = Opened<CCmosCam03>(dev, 0x3010);
  sim::Fault f;
  f.kind = sim::FaultKind::Stall;
  f.target = sim::FaultTarget::Control;
  // Aims the fault at the request that carries the register writes.
  f.request = 0x0B;
  f.skip = 5;  // the reset and four table rows pass
  f.times = 0;
  dev->InjectFault(f);
  EXPECT_TRUE(FAILED(cam->ModelStart({0, 0, 0, 0, 100})));
  // Six writes are logged, not five, because the stalled one counts too: the reset, the first four
  // table rows and the failing 0308:0008.
  EXPECT_EQ(OnlyKind(OpsOf(dev->Log()), 'S').size(), 6u) << "nothing after the failed row";
}

// Both families lengthen the line when the line count no longer fits 16 bits, but differ in where
// the next exposure starts. Family 03 goes on from the stretched line, so 10 ms becomes 498,990 /
// 14,880 = 33 lines instead of 134. Family 05 starts from its base again and gets 143. When both
// registers change, the line length in 300C is written before the count in 3012.
TEST_F(Cmos0305Test, ALongExposureStretchesTheLineWhichFamily03KeepsAndFamily05Drops) {
  struct Step {
    std::uint32_t us;
    std::string_view writes;
  };
  // Level 0 (50 MHz). Family 03 at resolution 0 on USB 3: line 3,720; family 05: 3,470.
  const Step family03[] = {
      {10000, "3012:0086"},             // 134 lines
      {10000000, "300C:3A20 3012:8342"},  // 134,408 lines: 33,602 at 14,880
      {10000, "3012:0021"},             // keeps 14,880: 33 lines
  };
  const Step family05[] = {
      {10000, "300C:0D8E 3012:008F"},   // 143 lines; the programmed line is still the start value
      {10000000, "300C:3638 3012:8CB6"},  // 144,091 lines: 36,022 at 13,880
      {10000, "300C:0D8E 3012:008F"},   // back to its base 3,470
  };
  for (const bool is03 : {true, false}) {
    auto dev = Attach(is03 ? "usb-cmos03" : "usb-cmos05");
    std::unique_ptr<CCmosSmiaCam> cam;
    if (is03)
      cam = Opened<CCmosCam03>(dev, 0x3010);
    else
      cam = Opened<CCmosCam05>(dev, 0x3850);
    ASSERT_EQ(cam->ModelStart({0, 0, 0, 0, 100}), S_OK);
    for (const Step& s : is03 ? std::span<const Step>(family03) : std::span<const Step>(family05)) {
      dev->ClearLog();
      ASSERT_EQ(cam->SetExpoTime(s.us), S_OK);
      EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', s.writes))) << is03 << " " << s.us;
    }
    EXPECT_EQ(cam->GetLineLength(), is03 ? 14880u : 3470u);
    // The next line-length step ends family 03's stretched line.
    dev->ClearLog();
    // The mode is already 0 here, yet setting it again must still recompute the line length.
    ASSERT_EQ(cam->SetBinSkipMode(0), S_OK);
    EXPECT_EQ(cam->GetLineLength(), is03 ? 3720u : 3470u);
  }
}

TEST_F(Cmos0305Test, GainWritesFourChannelsUnderTheHoldAndSpeedProgramsTheMultiplier) {
  auto dev = Attach("usb-cmos05");
  auto cam = Opened<CCmosCam05>(dev, 0x3850);
  // Registers 3056 and 305C are the greens, 3058 blue and 305A red. Each channel scales the gain
  // before GainCode: blue by 1.15 and red by 1.58. At gain 300, blue is 345, so p = 362, 362 / 4 =
  // 90 = 0x5A and the code is 0x11DA. The hold around the four writes keeps a frame from mixing
  // old and new channel gains.
  const std::pair<std::uint16_t, std::string_view> gains[] = {
      {100, "0104:0100 3056:1069 3058:1078 305A:10D2 305C:1069 0104:0000"},
      {300, "0104:0100 3056:11CE 3058:11DA 305A:11FC 305C:11CE 0104:0000"},
  };
  for (const auto& [gain, writes] : gains) {
    dev->ClearLog();
    ASSERT_EQ(cam->SetExpoGain(gain), S_OK);
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', writes))) << gain;
  }
  // The multiplier is changed only while streaming is off, between 0100:0000 and 0100:0100. Level
  // 4 has no multiplier, so the stop and restart remain, the call still succeeds and the 50 ms are
  // still slept.
  const std::pair<std::uint32_t, std::string_view> speeds[] = {
      {0, "0100:0000 0306:0028 0100:0100"}, {1, "0100:0000 0306:0030 0100:0100"},
      {2, "0100:0000 0306:0038 0100:0100"}, {3, "0100:0000 0306:0040 0100:0100"},
      {4, "0100:0000 0100:0100"}};
  for (const auto& [level, writes] : speeds) {
    dev->ClearLog();
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(cam->SetStreamSpeed(level), S_OK);
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', writes))) << level;
    EXPECT_EQ(clock_.SleptMs() - slept, 50u);
    EXPECT_EQ(cam->GetLineLength(), 14880u) << "the speed leaves the line length";
  }
  // The exposure at level 3's clock: (10,000 x 80 - 1,010) / 14,880 = 53 lines.
  dev->ClearLog();
  // Expose takes the speed level as an argument instead of relying on the last SetStreamSpeed. No
  // 300C write is expected, since the line length is still the 14,880 it had before any start.
  ASSERT_EQ(cam->Expose(10000, 3), S_OK);
  EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', "3012:0035")));
}

// The camera object: stream, still switch, brightness, bin/skip.
class Cmos0305CameraTest : public Cmos0305Test {
 protected:
  // Opens the camera through the internal entry point and starts it with fixed settings. Automatic
  // exposure is switched off, otherwise it would counter the changes whose effect the tests
  // measure. The result is null when opening fails, so callers check it first. They must also call
  // close() before frames goes out of scope, because the callback writes into it.
  BaseImpl* OpenStreaming(const std::shared_ptr<sim::SimUsbDevice>& dev, unsigned resolution,
                          FrameMeans<std::uint8_t>& frames) {
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    if (cam == nullptr) return nullptr;
    EXPECT_EQ(cam->OpenResult(), S_OK);
    cam->Store()->rawOn = true;
    EXPECT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    EXPECT_EQ(cam->put_ExpoAGain(100), S_OK);
    EXPECT_EQ(cam->put_eSize(resolution), S_OK);
    EXPECT_EQ(cam->put_ExpoTime(40000), S_OK);  // bright enough that level steps do not matter
    EXPECT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr,
                         nullptr, nullptr, nullptr, 0),
              S_OK);
    return cam;
  }
};

TEST_F(Cmos0305CameraTest, Family03StreamsWithItsOwnClassAndItsBrightnessFollowsTheExposure) {
  auto dev = Attach("usb-cmos03");
  FrameMeans<std::uint8_t> frames;
  BaseImpl* cam = OpenStreaming(dev, 2, frames);
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(dynamic_cast<ImplCmosCam03*>(cam), nullptr);
  const double once = frames.Settled(1);
  ASSERT_GT(once, 0.0);
  ASSERT_EQ(cam->put_ExpoTime(80000), S_OK);
  const double twice = frames.Settled(1, once);
  // Rounding to whole lines barely disturbs the ratio: at 50 MHz and a line of 1,700, 40 ms is
  // 1,175 lines and 80 ms is 2,352, about 2.002 times as many. The tolerance is there for the rest
  // of the path to the frame mean.
  EXPECT_NEAR(twice / once, 2.0, 0.06) << once << " " << twice;

  // The family's tone curve is the 8-bit pipeline's output table.
  PlBase& layer = *dynamic_cast<ImplCmosCam03*>(cam);
  // Compares addresses, not contents, so ToneCurve() has to return the same storage on each call.
  EXPECT_EQ(layer.defaultTone8, cmos0305::ToneCurve().data());
  EXPECT_EQ(layer.userCurve8, nullptr);  // the host has set no table of its own
  EXPECT_EQ(layer.userCurve16, nullptr);
  ASSERT_TRUE(layer.pipe8);
  // With no host table set, the pipeline falls back to the family's default curve.
  EXPECT_EQ(layer.pipe8->hostLut, cmos0305::ToneCurve().data());

  // The range ends, within a line.
  const CameraModel* model = ModelFor(0x3010);
  // Reads the exposure back from the simulated sensor's state, so the checks below see what was
  // really programmed and not a value remembered by the camera object.
  const auto programmed = [&] {
    sim::SensorExposure e;
    dev->WithSensorModel([&](sim::SensorModel& s) { e = s.Exposure({}); });
    return e;
  };
  for (const std::uint32_t us : {model->expoMin, model->expoMax}) {
    ASSERT_EQ(cam->put_ExpoTime(us), S_OK) << us;
    // One line lasts 1,700 / 50 = 34 us, the largest error from rounding down to whole lines; the
    // extra 1 covers the rounding of the time itself.
    EXPECT_NEAR(programmed().timeUs, us, 1700 / 50.0 + 1) << us;
  }
  for (const std::uint16_t gain : {model->gainMin, model->gainMax}) {
    ASSERT_EQ(cam->put_ExpoAGain(gain), S_OK) << gain;
    EXPECT_NEAR(programmed().gainPercent, gain, 4) << gain;  // the ladder steps by 4 above 254
  }
  cam->close();
}

// A still changes the line length and the clock at once, so the old line count would give the
// wrong time. The preview's 10 ms at 80 MHz and a line of 1,700 is 469 lines; kept at 50 MHz and
// 3,720 it would expose for about 35 ms. The count is therefore rewritten after the speed change
// and before the window.
TEST_F(Cmos0305CameraTest, Family03StillAtResolution0RunsAtSpeed0AndReappliesTheExposureAt50MHz) {
  auto dev = Attach("usb-cmos03");
  FrameMeans<std::uint8_t> frames;
  BaseImpl* cam = OpenStreaming(dev, 2, frames);
  ASSERT_NE(cam, nullptr);
  ASSERT_EQ(cam->put_Speed(3), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(10000), S_OK);
  ASSERT_GT(frames.Settled(1), 0.0);
  // Cleared once frames have settled, so the preview's own start and exposure writes stay out of
  // the exact comparison.
  dev->ClearLog();
  cam->StillCapture(0, 1, 0);
  // Line 3,720 at resolution 0; (10,000 x 50 - 1,010) / 3,720 = 134 lines.
  const Ops expected = Join({Table('S', "300C:0E88 0100:0000 0306:0028 0100:0100 3012:0086 0104:0100 0344:0048 "
                                        "0348:0E47 0346:0008 034A:0AC1 0400:0000 0404:0010 034C:0E00 034E:0ABA "
                                        "3040:0241 300A:0BB8 3170:0071 0104:0000 301A:10DE")});
  EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(expected));
  // Leaving: the preview's line length and window, the user's speed again.
  dev->ClearLog();
  // The second argument, 1 above, is 0 here to leave the still mode.
  cam->StillCapture(0, 0, 0);
  const Ops back = OpsOf(dev->Log());
  // Fatal when empty, because front() and back() below need at least one element.
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.front().reg, 0x300C) << "resolution 2's line length first";
  // The value 64 is level 3's multiplier, the speed set before the still. Its position is left
  // open; only the first and last writes are pinned.
  EXPECT_NE(std::find(back.begin(), back.end(), test::Op{'S', 0x0306, 64}), back.end());
  EXPECT_EQ(back.back(), (test::Op{'S', 0x301A, 0x10DE}));
  cam->close();
}

TEST_F(Cmos0305CameraTest, AUsb2Family05CameraReadsItsFourExtraRowsAndStreams) {
  auto dev = AttachAs("usb-cmos05", 0x4850);
  FrameMeans<std::uint8_t> frames;
  BaseImpl* cam = OpenStreaming(dev, 1, frames);
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(dynamic_cast<ImplCmosCam05*>(cam), nullptr);
  // Ties the frame byte count to the simulated sensor. Its 1,664 x 1,276 pixels and one trailing
  // byte make 2,123,265 bytes, the same total as the newer-hardware row for this width in the
  // frame-bytes test.
  const auto shape = dev->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  // 1,664 x 1,272 + 6,656 + 1 bytes a frame: the sensor's 1,664 x 1,276 and its revision byte.
  EXPECT_EQ(std::uint64_t{shape->width} * shape->height + shape->trailerBytes, 1664ull * 1272 + 6656 + 1);
  const double once = frames.Settled(1);
  ASSERT_GT(once, 0.0);
  ASSERT_EQ(cam->put_ExpoTime(80000), S_OK);
  const double twice = frames.Settled(1, once);
  // At 50 MHz and this mode's line of 4,000, the two exposures are 499 and 999 lines, so rounding
  // again leaves the ratio close to 2.
  EXPECT_NEAR(twice / once, 2.0, 0.06) << once << " " << twice;
  cam->close();
}

}  // namespace
}  // namespace vondra
