// The CMOS family 11 against its register-level simulated camera: the hardware generation
// from the FPGA version, the chip-id poll without bypass, the start sequences of both
// generations, the gain code, the speed table with its limit and doubling, the exposure
// with its stretched line, the temperature, and a stream whose brightness follows the
// exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using test::Op;
using test::Ops;
using test::OpsOf;
using test::Table;

// The product id goes to both AttachWith and Opened, so that the simulated device and the model
// entry agree. kUsb2 also changes the simulated sensor model.
constexpr std::uint16_t kUsb3 = 0x3018, kUsb2 = 0x4018;
// Register:value pairs in hex, written in this order. Both generations send this block between
// their clock setup and their window. 30B4 appears twice, and its final 0011 is the value the
// temperature read writes again.
constexpr std::string_view kCam11StartTable =
    "0100:0000 31BE:000B 31AE:0304 31C6:8002 31C0:06DB 0112:0C0C 3F3C:0001 3ED2:449D 31E0:0741 31E6:1000 "
    "3EDE:40E0 30B4:0001 30B4:0011";
// Closes both start sequences, once clocks and window are in place. 301A is written twice with
// different values, so the order matters.
constexpr std::string_view kStream = "301A:0010 301E:0000 301A:001E";

// The family's requests: FPGA writes (0x0D) as D, FPGA reads (0x0C) as C, the rest as OpsOf.
Ops Ops11(const std::vector<sim::RequestRecord>& log) {
  // Records are converted one at a time, which keeps FPGA and sensor requests in log order; the
  // start sequences are compared by that order.
  Ops out;
  for (const auto& r : log) {
    if (r.request == 0x0D) {
      out.push_back({'D', r.plainIndex, r.plainValue});
    } else if (r.request == 0x0C) {
      // A read carries no value to compare, so it is expected as {'C', register, 0}.
      out.push_back({'C', r.index, 0});
    } else {
      // The true flag keeps the sensor reads, which the start and chip-id tests expect as 'R' ops.
      const Ops one = OpsOf({r}, true);
      out.insert(out.end(), one.begin(), one.end());
    }
  }
  return out;
}

// The newer generation is a closed range, 0x0501 to 0x0FFF, and the cases sit on both edges and
// just outside them. 0x1000 is a higher number yet counts as older, as does 0, so a lower bound
// alone would not do.
TEST(Cmos11Tables, TheHardwareGenerationComesFromTheFpgaVersion) {
  const std::pair<std::uint32_t, bool> cases[] = {{0, false},       {0x0500, false}, {0x0501, true},
                                                  {0x0600, true},   {0x0FFF, true},  {0x1000, false},
                                                  {0xFFFF, false}};
  for (const auto& [version, newer] : cases) EXPECT_EQ(cmos11::NewerHardware(version), newer) << version;
}

TEST(Cmos11Tables, GainCodesByRange) {
  struct Case {
    std::uint16_t gain;
    std::uint8_t resolution;
    std::uint16_t code;
  };
  // The values of b fit gain x 1.1 + 30, halved at resolutions 1 and 2: 100 gives 140, or 70 when
  // binned. The code is fine x 128 + coarse. The fine parts fit b x 64 / 100, divided by 1, 2, 3
  // or 4 for coarse 9, 10, 14 or 122 and cut down: 360 x 0.64 = 230.4, a third of that is 76.8, so
  // fine 76 with coarse 14.
  const Case cases[] = {
      {100, 0, 11401},            // b = 140: fine 89, coarse 9
      {100, 1, 44 * 128 + 9},     // b halved to 70 at a binned resolution
      {200, 0, 80 * 128 + 10},    // b = 250
      {300, 0, 76 * 128 + 14},    // b = 360
      {500, 0, 92 * 128 + 122},   // b = 580
      {500, 2, 92 * 128 + 10},    // b = 290
  };
  for (const Case& c : cases) EXPECT_EQ(cmos11::GainCode(c.gain, c.resolution), c.code) << c.gain;
}

TEST(Cmos11Tables, SpeedLineLengthsWithTheLimitAndTheDoubling) {
  struct Case {
    std::uint32_t level;
    std::uint8_t r;
    bool newer, usb3, variant;
    std::uint16_t line;
  };
  // USB 2 stretches the base line by 32, 26 or 14 tenths for resolution 0, 1 or 2. On newer
  // hardware the 30,000 limit comes before the doubling, so the result still fits 16 bits: 76,800
  // would not, 60,000 does. Older hardware has no such limit, as 18,000 x 3.2 = 57,600 shows. A
  // level or resolution outside the table gives 9,000.
  const Case cases[] = {
      {0, 0, true, false, false, 60000},   // 24,000 x 32 / 10 = 76,800: limited to 30,000, doubled
      {0, 0, true, false, true, 30000},    // the variant keeps it
      {0, 0, true, true, false, 48000},
      {3, 2, true, true, true, 8000},
      {1, 1, true, false, false, 60000},   // 12,000 x 26 / 10 = 31,200: limited, doubled
      {3, 2, true, false, true, 11200},    // 8,000 x 14 / 10
      {0, 0, false, true, false, 36000},   // older USB 3: doubled
      {0, 0, false, false, false, 57600},  // older USB 2: x 3.2, not doubled
      {3, 2, false, false, false, 6440},
      {2, 1, false, true, true, 6500},
      {4, 0, true, true, false, 9000},     // beyond the table
      {0, 3, false, true, false, 9000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cmos11::SpeedLineLength(c.level, c.r, c.newer, c.usb3, c.variant), c.line)
        << c.level << " " << int{c.r} << " " << c.newer << c.usb3 << c.variant;
  // Clocks per microsecond. The factor is halved for the variant, whose line is not doubled
  // either, so the time of a line stays the same: 16,000 clocks at 534 and 8,000 at 267 are both
  // about 30 microseconds.
  EXPECT_EQ(cmos11::ClockFactor(true, true, false), 534u);
  EXPECT_EQ(cmos11::ClockFactor(true, false, true), 267u);
  EXPECT_EQ(cmos11::ClockFactor(false, true, false), 420u);
  EXPECT_EQ(cmos11::ClockFactor(false, false, false), 210u);
  EXPECT_EQ(cmos11::ClockFactor(false, true, true), 210u);
  // The result is signed tenths of a degree: 555 is 55.5 and -260 is 26 below zero. The two points
  // lie 815 tenths apart over 100 counts.
  EXPECT_EQ(cmos11::TemperatureTenths(400), 555);
  EXPECT_EQ(cmos11::TemperatureTenths(300), -260);
}

// Tests of single calls use a bare CCmosCam11 from Opened, with the fixture standing in for its
// owner. The still and streaming tests go through OpenInternal and the whole camera instead.
class Cmos11Test : public test::UsbSimTest {
 protected:
  // The flags are global and the chip-id test sets one of them, so a new fixture clears them
  // before its camera opens.
  Cmos11Test() { TraceFlags.store(0); }
  std::shared_ptr<sim::SimUsbDevice> AttachWith(std::uint16_t fpga, std::uint16_t productId = kUsb3,
                                                const char* option = nullptr) {
    sim::Persona p = Persona("usb-cmos11");
    p.productId = productId;
    // The register ModelOpen reads for the FPGA version; the value put here picks the generation
    // under test.
    p.registers16[0xFEFF] = fpga;
    if (productId == kUsb2) p.sensorModel = std::make_shared<sim::Cmos11Sensor>(false);
    std::string error;
    // Applied after the product and sensor model are set, so that the option acts on the persona
    // as it will be attached.
    if (option) {
      EXPECT_TRUE(sim::ApplyPersonaOption(p, option, &error)) << error;
    }
    return Attach(p);
  }
  std::unique_ptr<CCmosCam11> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t productId = kUsb3) {
    auto cam = std::make_unique<CCmosCam11>(ProcessLibrary().Host(), ModelFor(productId), nullptr, dev->Path().c_str());
    // The camera keeps pointers to the fixture's members, not copies. They are set before
    // ModelOpen, and the fixture outlives the cameras, which are locals of the tests.
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    // Drops the requests of the open, so that a test sees only what its own calls send.
    dev->ClearLog();
    return cam;
  }
  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = 0;
};

TEST_F(Cmos11Test, TheOpenReadsTheFpgaVersionTwiceAndItDecidesTheGeneration) {
  const std::pair<std::uint16_t, HRESULT> cases[] = {
      {0x0500, E_NOTIMPL}, {0x0501, S_OK}, {0x0FFF, S_OK}, {0x1000, E_NOTIMPL}};
  for (const auto& [version, answer] : cases) {
    auto dev = AttachWith(version);
    // Built by hand because Opened would clear the log that holds the two version reads.
    auto cam = std::make_unique<CCmosCam11>(ProcessLibrary().Host(), ModelFor(kUsb3), nullptr, dev->Path().c_str());
    ASSERT_EQ(cam->ModelOpen(), S_OK);
    Ops reads;
    for (const Op& o : Ops11(dev->Log()))
      if (o.kind == 'C') reads.push_back(o);
    EXPECT_THAT(reads, ElementsAreArray(Ops{{'C', 0xFEFF, 0}, {'C', 0xFEFF, 0}}));
    // The version is stored on both generations; only the getter answers E_NOTIMPL on the older
    // one.
    EXPECT_EQ(cam->FpgaVersion, version);
    EXPECT_EQ(cam->Newer(), answer == S_OK);
    std::uint32_t reported = 0;
    EXPECT_EQ(cam->GetFpgaVersion(&reported), answer) << version;
    if (answer == S_OK) {
      EXPECT_EQ(reported, version);
    }
  }
}

TEST_F(Cmos11Test, StartOnEitherGeneration) {
  struct Case {
    std::uint16_t fpga;
    Ops expected;
    std::uint64_t sleptMs;
  };
  // Both cases program the same 4,912 x 3,684 image with different margins. The newer sensor
  // window runs from 0 to 4,915 and 0 to 3,691, hence 4,916 x 3,692; the older one starts at 8 and
  // gives 4,916 x 3,686. The FPGA takes the width in groups of four: 4,912 / 4 = 1,228, less 2 on
  // older hardware, hence 1,226. There the frame length 0340 is the height plus 500, 4,184.
  const Case cases[] = {
      {0x0600,
       Join({Ops{{'R', 0x0000, 0}, {'D', 0x4000, 1}, {'R', 0x3064, 0}},
             Table('S', "0100:0000 0104:0100 0304:0006 0306:0064 0302:0001 0300:0006 030A:0001 0308:000C 0104:0000 "
                        "0104:0000"),
             Table('S', kCam11StartTable),
             Ops{{'D', 0x2000, 0}, {'D', 0xA200, 1228}, {'D', 0xA400, 3684}, {'D', 0xA600, 1}, {'D', 0xA800, 2}},
             Table('S', "0104:0100 0344:0000 0348:1333 0346:0000 034A:0E6B 034C:1334 034E:0E6C 0104:0000 3040:4041"),
             Table('S', kStream)}),
       90},
      {0x0500,
       Join({Ops{{'R', 0x0000, 0}, {'R', 0x3064, 0}},
             Table('S', "0100:0000 0104:0100 0304:0008 0306:0046 0302:0001 030A:0001 0300:0004 0308:000C 0104:0000"),
             Table('S', kCam11StartTable), Ops{{'D', 0x0000, 1226}, {'D', 0x0001, 3684}},
             Table('S', "0104:0100 0344:0008 0348:133B 0346:0008 034A:0E6D 0400:0000 0404:0010 034C:1334 034E:0E66 "
                        "3040:0041 0340:1058 0104:0000"),
             Table('S', kStream)}),
       60},
  };
  for (const Case& c : cases) {
    auto dev = AttachWith(c.fpga);
    auto cam = Opened(dev);
    // The simulated clock may already have advanced, so only the difference belongs to the start.
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(cam->ModelStart({0, 0, 0, 0, 100}), S_OK);
    EXPECT_THAT(Ops11(dev->Log()), ElementsAreArray(c.expected)) << c.fpga;
    EXPECT_EQ(clock_.SleptMs() - slept, c.sleptMs);
    EXPECT_EQ(cam->ChipVariant, 0u);
    const auto shape = dev->CurrentSensorShape();
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->width, 4912u);
    EXPECT_EQ(shape->height, 3684u);
    EXPECT_EQ(shape->trailerBytes, c.fpga == 0x0600 ? 52u : 4u);
    dev->ClearLog();
    cam->ModelStop();
    EXPECT_THAT(Ops11(dev->Log()), ElementsAreArray(Join({Table('S', "0100:0000"), Ops{{'L', 0, 0}}})));
  }
}

TEST_F(Cmos11Test, TheChipIdIsPolledEvery50MsForThreeSecondsWithoutBypass) {
  auto dev = AttachWith(0x0600, kUsb3, "chipid=2");
  auto cam = Opened(dev);
  std::uint64_t before = clock_.SleptMs();
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  EXPECT_EQ(clock_.SleptMs() - before, 100u + 90u) << "two 50 ms polls, then the start's own pauses";

  // Never: 0x8007001F once 3 s have passed, even with the checks skipped; nothing written.
  TraceFlags.store(kTraceSkipChecks);
  // Attached after the flag is set: skipping checks must not turn a silent chip into a successful
  // start.
  auto quiet = AttachWith(0x0600, kUsb3, "chipid=never");
  auto silent = Opened(quiet);
  before = clock_.SleptMs();
  EXPECT_EQ(silent->ModelStart({}), kDeviceNotAnswering);
  // Waits made of 50 ms steps can only total 3,050 or 3,100 to fit both bounds.
  EXPECT_GT(clock_.SleptMs() - before, 3000u);
  EXPECT_LE(clock_.SleptMs() - before, 3100u);
  // A successful start writes FPGA register 0x4000 right after the id read, so a log of id reads
  // alone shows that it stopped before that step.
  const Ops ops = Ops11(quiet->Log());
  EXPECT_TRUE(std::all_of(ops.begin(), ops.end(), [](const Op& o) { return o.kind == 'R' && o.reg == 0; }));
}

// Lines = time x clocks / line length, rounded. Above 65,535 lines the line is doubled once,
// provided it still fits 16 bits: 50,000 does, 96,000 does not. Ten seconds at 534 clocks is
// 5,340,000,000, more than 32 bits hold. 0340 gets the window height plus 100, 3,784. The steps
// share one camera, so the second must also undo the first one's stretch through 300C.
TEST_F(Cmos11Test, ExposureStretchesTheLineOnceAndSaturatesAtSixteenBits) {
  struct Step {
    std::uint32_t speed;  // 0xFF: no speed change
    std::uint32_t us;
    std::string_view writes;
  };
  // Newer hardware, USB 3, no chip variant: 534 clocks a microsecond; window height 3,684.
  const Step steps[] = {
      {3, 5000000, "0340:0EC8 300C:C350 3012:D098"},  // 106,800 lines: 53,400 at 50,000
      {0xFF, 10000, "0340:0EC8 300C:61A8 3012:00D6"},  // 213.6 rounds to 214 at 25,000
      {0, 10000000, "0340:0EC8 3012:FFFF"},           // 48,000 cannot double: the count saturates
  };
  auto dev = AttachWith(0x0600);
  auto cam = Opened(dev);
  ASSERT_EQ(cam->ModelStart({0, 0, 0, 0, 100}), S_OK);
  for (const Step& s : steps) {
    if (s.speed != 0xFF) {
      dev->ClearLog();
      ASSERT_EQ(cam->SetStreamSpeed(s.speed), S_OK);
      const std::uint32_t line = s.speed == 3 ? 25000 : 48000;
      EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Join({Table('S', "0104:0100"), Ops{{'S', 0x0342, static_cast<std::uint16_t>(line)}},
                                                             Table('S', "0104:0000")})));
      // The level's own line goes to 0342, while a stretched line goes to 300C. This keeps the
      // base at hand for the next, shorter exposure.
      EXPECT_EQ(cam->GetLineLength(), line);
    }
    dev->ClearLog();
    ASSERT_EQ(cam->SetExpoTime(s.us), S_OK);
    EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', s.writes))) << s.us;
  }

  // Older hardware on USB 2: 210 clocks, line 57,600 at level 0, no height register.
  auto old = AttachWith(0x0500, kUsb2);
  auto cam2 = Opened(old, kUsb2);
  ASSERT_EQ(cam2->ModelStart({0, 0, 0, 0, 100}), S_OK);
  ASSERT_EQ(cam2->SetStreamSpeed(0), S_OK);
  EXPECT_EQ(cam2->GetLineLength(), 57600u);
  old->ClearLog();
  ASSERT_EQ(cam2->SetExpoTime(10000), S_OK);
  // 10,000 x 210 / 57,600 = 36.5, just under the half, so 36 lines, 0x24.
  EXPECT_THAT(OpsOf(old->Log()), ElementsAreArray(Table('S', "3012:0024")));
}

TEST_F(Cmos11Test, GainAndTemperature) {
  auto dev = AttachWith(0x0600);
  auto cam = Opened(dev);
  ASSERT_EQ(cam->SetExpoGain(100), S_OK);
  // The gain 100 at resolution 0 gives 11,401, 0x2C89, written between the opening and closing
  // writes of 0104.
  EXPECT_THAT(OpsOf(dev->Log()), ElementsAreArray(Table('S', "0104:0100 305E:2C89 0104:0000")));
  dev->ClearLog();
  std::int16_t tenths = 0;
  ASSERT_EQ(cam->GetSensorTemperature(&tenths), S_OK);
  EXPECT_EQ(tenths, 555);
  // 30B4 is written before 30B2 is read, so the order is part of the check.
  EXPECT_THAT(OpsOf(dev->Log(), true), ElementsAreArray(Ops{{'S', 0x30B4, 0x11}, {'R', 0x30B2, 0}}));
}

TEST_F(Cmos11Test, AFailedFpgaVersionReadFailsTheOpen) {
  auto dev = AttachWith(0x0600);
  sim::Fault f;
  f.kind = sim::FaultKind::Stall;
  f.target = sim::FaultTarget::Control;
  f.request = 0x0C;
  f.skip = 1;   // the second of the two reads
  f.times = 0;  // and every one after it (a retry)
  // Injected before the open, because the version reads happen inside ModelOpen. With no reliable
  // version the generation is unknown, so the open has to fail.
  dev->InjectFault(f);
  auto cam = std::make_unique<CCmosCam11>(ProcessLibrary().Host(), ModelFor(kUsb3), nullptr, dev->Path().c_str());
  EXPECT_TRUE(FAILED(cam->ModelOpen()));
}

TEST_F(Cmos11Test, TheModeStepFollowsTheBinSkipModeOnTheOlderHardware) {
  auto dev = AttachWith(0x0500);
  auto cam = Opened(dev);
  cam->CurrentResolution = 1;  // 2,456 x 1,842, binning (no control layer: bin/skip mode 0)
  ASSERT_EQ(cam->SetBinSkipMode(0), S_OK);
  // The window is rewritten at once, FPGA first. The rules of the start apply to the smaller
  // image: 2,456 / 4 - 2 = 612, and 1,842 + 500 = 2,342 for 0340. The sensor still reads 3,684
  // rows, two for each output row.
  EXPECT_THAT(Ops11(dev->Log()),
              ElementsAreArray(Join({Ops{{'D', 0x0000, 612}, {'D', 0x0001, 1842}},
                                     Table('S', "0104:0100 0344:0008 0348:1339 0346:0008 034A:0E6B 0400:0000 "
                                                "0404:0010 034C:099C 034E:0734 3040:28C3 0340:0926 0104:0000")})));
}

// The index of the last request matching `pred`, or -1.
template <class Pred>
long LastIndex(const Ops& ops, Pred pred) {
  // The index is signed so that the loop can pass 0 and end; an empty list starts at -1 and is
  // never indexed.
  for (long i = static_cast<long>(ops.size()) - 1; i >= 0; --i)
    if (pred(ops[static_cast<std::size_t>(i)])) return i;
  return -1;
}

TEST_F(Cmos11Test, AStillRerunsTheSensorStartAtTheSlowestLineAndLeavingRestoresTheSpeed) {
  auto dev = Attach("usb-cmos11");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  cam->Store()->rawOn = true;
  // Automatic exposure would change gain and exposure by itself and disturb the values checked
  // below.
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
  ASSERT_EQ(cam->put_eSize(2), S_OK);
  FrameMeans<std::uint8_t> frames;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  ASSERT_EQ(cam->put_Speed(3), S_OK);
  // Waits for frames at the new speed before the still begins, so that level 3 is the speed to
  // come back to.
  ASSERT_GT(frames.Settled(1), 0.0);
  const auto line = [](std::uint16_t v) { return [v](const Op& o) { return o.kind == 'S' && o.reg == 0x0342 && o.value == v; }; };
  const auto reg = [](std::uint16_t r) { return [r](const Op& o) { return o.kind == 'S' && o.reg == r; }; };
  struct Case {
    int enter;
    std::uint8_t resolution;
    std::uint16_t line, gainCode;
  };
  // Entering at resolution 0: level 0's 48,000 and the gain at resolution 0. Leaving for
  // resolution 2: level 3's 16,000 and the halved gain of a binned resolution.
  const Case cases[] = {{1, 0, 48000, 0x2C89}, {0, 0, 16000, 0x1609}};
  // The last write of a register decides what the sensor is left with, so the checks use last
  // positions, not the whole log. Leaving passes resolution 0, yet the values expected are those
  // of the streaming resolution 2.
  for (const Case& c : cases) {
    dev->ClearLog();
    cam->StillCapture(c.resolution, c.enter, 0);
    const Ops ops = Ops11(dev->Log());
    ASSERT_FALSE(ops.empty());
    const long reset = LastIndex(ops, [](const Op& o) { return o.kind == 'S' && o.reg == 0x0103 && o.value == 0x0100; });
    const long chip = LastIndex(ops, [](const Op& o) { return o.kind == 'R' && o.reg == 0x0000; });
    const long lastLine = LastIndex(ops, reg(0x0342));
    ASSERT_GE(reset, 0) << c.enter;
    EXPECT_GT(chip, reset) << "the whole sensor start follows the reset";
    ASSERT_GE(lastLine, 0);
    EXPECT_TRUE(line(c.line)(ops[static_cast<std::size_t>(lastLine)])) << ops[static_cast<std::size_t>(lastLine)];
    const long gain = LastIndex(ops, reg(0x305E));
    // Gain and exposure must follow the line length, since the reset has dropped their registers
    // and the exposure is counted in lines.
    ASSERT_GT(gain, lastLine) << c.enter;
    EXPECT_EQ(ops[static_cast<std::size_t>(gain)].value, c.gainCode);
    EXPECT_GT(LastIndex(ops, reg(0x3012)), lastLine) << "the exposure again at the new line";
  }
  // The frame sink is a local of the test, so the camera is closed before it goes out of scope.
  cam->close();
}

TEST_F(Cmos11Test, TheCameraStreamsWithItsOwnClassAndItsBrightnessFollowsTheExposure) {
  auto dev = Attach("usb-cmos11");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  EXPECT_NE(dynamic_cast<ImplCmosCam11*>(cam), nullptr);
  cam->Store()->rawOn = true;
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
  ASSERT_EQ(cam->put_eSize(2), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(5000), S_OK);
  FrameMeans<std::uint8_t> frames;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  const double once = frames.Settled(1);
  ASSERT_GT(once, 0.0);
  ASSERT_EQ(cam->put_ExpoTime(10000), S_OK);
  // The first mean is handed over so that the new one can be told from it. The tolerance of 0.06
  // allows the ratio to be 3 percent off.
  const double twice = frames.Settled(1, once);
  EXPECT_NEAR(twice / once, 2.0, 0.06) << once << " " << twice;
  const auto shape = dev->CurrentSensorShape();
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(shape->width, 1228u);
  // One row more than 3,684 / 4 = 921, while the width is exactly 4,912 / 4.
  EXPECT_EQ(shape->height, 922u);
  cam->close();
}

}  // namespace
}  // namespace vondra
