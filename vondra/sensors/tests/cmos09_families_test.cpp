// Families 09 and 10 (the large colour CMOS sensor behind the Sony bridge) against their
// register-level simulated cameras: the chip-id check, the start sequences, the exposure,
// gain and speed conversions, family 10's window and its alignment, the still switches,
// and a stream whose brightness follows the exposure.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/tests/usb_test_support.h"
#include "frame_means.h"
#include "sim/sim_sony_bridge_sensor.h"

namespace vondra {
namespace cmos09_families_test {

constexpr std::uint16_t kProduct09 = 0x107C, kProduct09Usb2 = 0x107E;
constexpr std::uint16_t kProduct10 = 0x11C8, kProduct10Usb2 = 0x11C9;

// One write as the bridge sees it: 'B' a bridge register, 'S' a sensor register (the
// two-step write joined), 'R' the hardware reset, 'L' a legacy-mode request.
struct Op {
  char kind;
  std::uint16_t reg;
  std::uint16_t value;
  friend bool operator==(const Op&, const Op&) = default;
};
// gtest prints an Op through this when a comparison fails. It ends by going back to decimal, or
// later numbers in the same message would come out in hex.
std::ostream& operator<<(std::ostream& os, const Op& o) {
  return os << o.kind << "(0x" << std::hex << o.reg << ", 0x" << o.value << std::dec << ")";
}
using Ops = std::vector<Op>;
Op B(std::uint16_t reg, std::uint16_t value) { return {'B', reg, value}; }
// Takes the joined 16-bit sensor address that Writes() rebuilds from two bus writes: S(0x0218,
// 3534) stands for 0x1018 and then 0x1102, both carrying 3534.
Op S(std::uint16_t reg, std::uint16_t value) { return {'S', reg, value}; }

Ops Writes(const std::vector<sim::RequestRecord>& log) {
  Ops out;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto& r = log[i];
    if (r.request == 0x25) out.push_back({'R', 0, 0});
    if (r.request == 0x01) out.push_back({'L', 0, r.value});
    if (r.request != 0x0B) continue;
    // Two writes are joined only when the second half follows at once and repeats the value. A
    // half without its partner falls through and is listed as a 'B' on 0x10xx or 0x11xx, so a
    // broken pair fails the comparison instead of being hidden. The size check has to stand before
    // the look at log[i + 1].
    if ((r.plainIndex & 0xFF00) == 0x1000 && i + 1 < log.size() && log[i + 1].request == 0x0B &&
        (log[i + 1].plainIndex & 0xFF00) == 0x1100 && log[i + 1].plainValue == r.plainValue) {
      out.push_back(S(static_cast<std::uint16_t>((log[i + 1].plainIndex & 0xFF) << 8 | (r.plainIndex & 0xFF)),
                      r.plainValue));
      ++i;
      continue;
    }
    out.push_back(B(r.plainIndex, r.plainValue));
  }
  return out;
}
// The latest write wins, as it does in a register. An empty result means that there was no write
// at all, which differs from a written 0; the check after a failed start depends on that.
std::optional<std::uint16_t> Last(const Ops& all, char kind, std::uint16_t reg) {
  std::optional<std::uint16_t> v;
  for (const Op& o : all)
    if (o.kind == kind && o.reg == reg) v = o.value;
  return v;
}
// Looks for run as one unbroken block and returns its index, or all.size() when there is none, so
// callers test for less than size(). Adding run.size() to i, instead of subtracting it from
// all.size(), avoids unsigned wrap-around when run is the longer list.
std::size_t Find(const Ops& all, const Ops& run, std::size_t from = 0) {
  for (std::size_t i = from; i + run.size() <= all.size(); ++i)
    if (std::equal(run.begin(), run.end(), all.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return all.size();
}

// Drives the camera classes without the camera object. Each camera reads its resolution and pixel
// format through pointers to the two bytes below, so a test changes the readout by assigning a
// member, even on an open camera, and the next call picks it up.
class Cmos09Test : public test::UsbSimTest {
 protected:
  Cmos09Test() { TraceFlags.store(0); }

  static sim::SonyBridgeSensor& Sensor(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    return static_cast<sim::SonyBridgeSensor&>(*dev->GetPersona().sensorModel);
  }
  template <class C>
  std::unique_ptr<C> Device(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t productId) {
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), ModelFor(productId), nullptr, dev->Path().c_str());
    // The camera gets pointers, not copies, so the fixture has to outlive it. Cameras held in
    // local variables of a test body are gone before the fixture is destroyed.
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    return cam;
  }
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t productId) {
    auto cam = Device<C>(dev, productId);
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    // Drops the requests of the open, so that a test can compare the log with exactly the writes
    // of the step it calls.
    dev->ClearLog();
    return cam;
  }
  // A simulated camera that answers to the given record's product id.
  std::shared_ptr<sim::SimUsbDevice> AttachAs(const char* persona, std::uint16_t productId) {
    sim::Persona p = Persona(persona);
    p.productId = productId;
    return Attach(p);
  }

  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = kFormatRaw8;
};

// The polling pace is read from the ticks in the request log. With 6 wrong answers, polls 1 to 3
// use up reads 1 to 6, and poll 4 finds the id in reads 7 and 8.
TEST_F(Cmos09Test, OpenWaitsForChipId0x1200AtEachFamilysPace) {
  struct Case {
    const char* persona;
    std::uint32_t after;  // register reads answered with a wrong id
    HRESULT expected;
    std::size_t polls;    // 0: until the time-out
  };
  const Case cases[] = {
      {"usb-cmos09", 0, S_OK, 1},
      {"usb-cmos09", 6, S_OK, 4},  // each poll reads twice and keeps the second answer
      {"usb-cmos09", sim::SonyBridgeSensor::kNever, kDeviceNotAnswering, 0},
      {"usb-cmos10", 0, S_OK, 1},
      {"usb-cmos10", 6, S_OK, 4},
      {"usb-cmos10", sim::SonyBridgeSensor::kNever, kDeviceNotAnswering, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.persona) + " " + std::to_string(c.after));
    auto dev = Attach(c.persona);
    Sensor(dev).chipIdAfterReads = c.after;
    const bool ten = std::string(c.persona) == "usb-cmos10";
    std::uint64_t opened = 0;  // when the bridge's open was done
    HRESULT hr = S_OK;
    if (ten)
      hr = Device<CSonyCmosCam10>(dev, kProduct10)->ModelOpen();
    else
      hr = Device<CSonyCmosCam09>(dev, kProduct09)->ModelOpen();
    EXPECT_EQ(hr, c.expected);
    std::vector<std::uint64_t> at;  // the first read of each poll
    std::size_t reads = 0;
    for (const auto& r : dev->Log()) {
      if (r.request == 0x0A && r.plainIndex == 0xFFFF && reads++ % 2 == 0) at.push_back(r.tick);
      // Runs after the count above, so the first id read already stops it: opened keeps the tick
      // of the last request before the check.
      if (reads == 0) opened = r.tick;
    }
    ASSERT_FALSE(at.empty());
    // Family 09 reads at once and waits 30 ms after a mismatch; family 10 waits 100 ms
    // before every read (the read itself takes 1 ms).
    EXPECT_EQ(at[0] - opened, ten ? 100u : 0u);
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], ten ? 101u : 31u) << i;
    if (c.polls != 0) {
      EXPECT_EQ(at.size(), c.polls);
    } else {
      // The last poll is the first more than 1,999 ms after the check began.
      const std::uint64_t began = ten ? at[0] - 100 : at[0];
      // The + 1 is the millisecond the reading takes. At 31 ms a poll, family 09 ends poll 65 at
      // 1,985 ms and poll 66 at 2,016. At 101 ms, its first wait included, family 10 ends poll 19
      // at 1,919 ms and poll 20 at 2,020. In both, just the last one lies past 1,999.
      EXPECT_GT(at.back() + 1 - began, 1999u);
      EXPECT_LE(at[at.size() - 2] + 1 - began, 1999u);
    }
    bus_.DetachAll();
  }
}

// The expected numbers follow one rule. lines is the time in clocks divided by the line length,
// rounded, and at least 1; frame is the larger of frameLength and lines + 10; shutter is frame
// minus lines. For 100,000 us, 2,295 lines need a frame of 2,305, more than the 2,300 given, so
// the frame grows and the shutter comes out at 10.
TEST_F(Cmos09Test, ExposureProgramsShutterAndFrameLength) {
  struct Case {
    std::uint32_t us;
    double clocks;
    std::uint32_t line, frameLength;
    std::uint32_t lines, frame, shutter;
  };
  const Case cases[] = {
      {0, cmos09::kClocks09, 2600, 3710, 1, 3710, 3709},           // one line at least
      {10000, cmos09::kClocks09, 2600, 3710, 229, 3710, 3481},     // 10 ms: 229.46 lines
      {10000, cmos09::kClocks10, 6440, 3607, 83, 3607, 3524},      // 83.13 lines
      {100000, cmos09::kClocks09, 2600, 2300, 2295, 2305, 10},     // within 10 of the frame: it stretches
      {5000000, cmos09::kClocks09, 2600, 3710, 114728, 114738, 10},  // past 65,535 lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    const cmos09::ExposureProgram p = cmos09::Exposure(c.us, c.clocks, c.line, c.frameLength);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.shutter, c.shutter);
  }
  // The frame length of each readout.
  EXPECT_EQ(cmos09::FrameLength09(0), 3710u);
  EXPECT_EQ(cmos09::FrameLength09(1), 2051u);
  EXPECT_EQ(cmos09::FrameLength09(2), 1540u);
  EXPECT_EQ(cmos09::FrameLength10(0, false, 3506), 3607u);
  EXPECT_EQ(cmos09::FrameLength10(1, true, 2160), 3710u);
  EXPECT_EQ(cmos09::FrameLength10(3, false, 1080), 2051u);
  EXPECT_EQ(cmos09::FrameLength10(4, true, 1168), 1540u);

  // On the wire: sensor 0x56 and 0x57, then the frame length's two halves.
  auto dev = Attach("usb-cmos09");
  auto cam = Opened<CSonyCmosCam09>(dev, kProduct09);
  ASSERT_EQ(cam->SetExpoTime(5000000), S_OK);
  // 114,738 does not fit in 16 bits, so 1 goes to 0x4000 and the remaining 49,202 to 0x5000.
  EXPECT_EQ(Writes(dev->Log()), (Ops{S(0x56, 0), S(0x57, 10), B(0x4000, 1), B(0x5000, 114738 - 65536)}));
  EXPECT_EQ(Sensor(dev).SensorRegister(0x57), 10);
  dev->ClearLog();
  // The open camera sees the new resolution through Owner. Its frame is now 1,540 lines, and a
  // time of 0 still counts as one line, which leaves a shutter of 1,539.
  resolution_ = 2;
  ASSERT_EQ(cam->SetExpoTime(0), S_OK);
  EXPECT_EQ(Writes(dev->Log()), (Ops{S(0x56, 0), S(0x57, 1539), B(0x4000, 0), B(0x5000, 1540)}));
}

// The code is 256 + (gain in dB + offset) / 0.09375, cut to a whole number and held within 160 to
// 576. Gain 200 is 6.02 dB, or 64.2 steps, giving 320; gain 2,000 is 26.02 dB, or 277.5 steps,
// giving 533. An offset of -9 dB takes off 96 steps, which puts gain 100 exactly on the bottom
// code, and 3 dB adds 32.
TEST_F(Cmos09Test, GainIsInSteps0f0_09375DbWithinItsRangeAndFamily10sOffset) {
  struct Case {
    std::uint16_t percent;
    double offset;
    std::uint16_t code;
  };
  const Case cases[] = {
      {100, 0, 256},   {200, 0, 320},  {2000, 0, 533},
      {10000, 0, 576},                   // 40 dB is past the top
      {1, 0, 160},                       // -40 dB: the bottom, not a code wrapped round to the top
      {0, 0, 160},                       // no gain at all: the bottom too
      {100, -9, 160},                    // family 10, full size at 8 bits
      {100, 3, 288},                     // family 10, full size with more than 8 bits
      {2000, -9, 437},
  };
  for (const Case& c : cases) EXPECT_EQ(cmos09::GainCode(c.percent, c.offset), c.code) << c.percent << " " << c.offset;
  EXPECT_EQ(cmos09::GainOffset10(0, false), -9.0);
  EXPECT_EQ(cmos09::GainOffset10(1, true), 3.0);
  EXPECT_EQ(cmos09::GainOffset10(2, true), -9.0);

  auto dev09 = Attach("usb-cmos09");
  auto cam09 = Opened<CSonyCmosCam09>(dev09, kProduct09);
  ASSERT_EQ(cam09->SetExpoGain(200), S_OK);
  EXPECT_EQ(Writes(dev09->Log()), (Ops{S(0x52, 320)}));

  // Family 10 at resolution 0 with 8-bit output: gain 100 is code 160, then 0x54 := 0x100.
  auto dev10 = Attach("usb-cmos10");
  auto cam10 = Opened<CSonyCmosCam10>(dev10, kProduct10);
  ASSERT_EQ(cam10->SetExpoGain(100), S_OK);
  EXPECT_EQ(Writes(dev10->Log()), (Ops{S(0x52, 160), S(0x54, 0x100)}));
  dev10->ClearLog();
  // Changes the depth on the open camera: the same gain 100 now gets the 3 dB offset instead of
  // the -9 dB one.
  format_ = kFormatRaw16;
  ASSERT_EQ(cam10->SetExpoGain(100), S_OK);
  EXPECT_EQ(Last(Writes(dev10->Log()), 'S', 0x52), std::optional<std::uint16_t>(288));
}

TEST_F(Cmos09Test, SpeedSetsTheLineLengthOfTheLevelReadoutAndLink) {
  struct Case {
    int family;
    std::uint16_t productId;
    std::uint32_t level;
    std::uint8_t index;
    std::uint8_t format;
    // In clocks. The longest one here, 44,400, still fits the 16-bit register, so the cast in the
    // comparison loses nothing.
    std::uint32_t line;
  };
  const Case cases[] = {
      {9, kProduct09, 0, 0, kFormatRaw8, 7800},
      {9, kProduct09, 1, 1, kFormatRaw8, 2280},
      {9, kProduct09, 2, 2, kFormatRaw8, 1280},
      {9, kProduct09, 3, 0, kFormatRaw8, 2600},
      {9, kProduct09Usb2, 1, 1, kFormatRaw8, 4720},
      {9, kProduct09Usb2, 1, 1, kFormatRaw16, 9440},  // USB 2 at more than 8 bits: twice as long
      {9, kProduct09, 1, 1, kFormatRaw16, 2280},      // USB 3 keeps the table's
      {10, kProduct10, 0, 0, kFormatRaw8, 7800},
      {10, kProduct10, 0, 1, kFormatRaw16, 6440},
      {10, kProduct10, 3, 2, kFormatRaw8, 600},
      {10, kProduct10, 3, 3, kFormatRaw16, 810},
      {10, kProduct10, 2, 4, kFormatRaw8, 960},
      {10, kProduct10, 4, 0, kFormatRaw8, 6440},
      {10, kProduct10Usb2, 0, 0, kFormatRaw16, 44400},
      {10, kProduct10Usb2, 3, 4, kFormatRaw8, 2580},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << " " << std::hex << c.productId << std::dec << " level " << c.level
                                    << " res " << int(c.index) << " format " << int(c.format));
    auto dev = AttachAs(c.family == 9 ? "usb-cmos09" : "usb-cmos10", c.productId);
    resolution_ = c.index;
    format_ = c.format;
    std::unique_ptr<CSonyCmosBridge0910> cam;
    if (c.family == 9)
      cam = Opened<CSonyCmosCam09>(dev, c.productId);
    else
      cam = Opened<CSonyCmosCam10>(dev, c.productId);
    ASSERT_EQ(cam->SetStreamSpeed(c.level), S_OK);
    EXPECT_EQ(Writes(dev->Log()), (Ops{B(0x8000, static_cast<std::uint16_t>(c.line))}));
    EXPECT_EQ(cam->GetLineLength(), c.line);
    format_ = kFormatRaw8;
    bus_.DetachAll();
  }
}

// Order counts as much as the values: sensor, mode and depth are set first, and 0x0A00 opens the
// gate last. In these cases the mode equals the resolution index, and the readout number is one
// more.
TEST_F(Cmos09Test, Family09StartsTheSensorThenItsModeAndOpensTheGate) {
  struct Case {
    std::uint8_t index;
    std::uint8_t format;
    std::uint16_t mode, readout;
  };
  for (const Case c : {Case{0, kFormatRaw8, 0, 1}, Case{1, kFormatRaw16, 1, 2}, Case{2, kFormatRaw8, 2, 3}}) {
    SCOPED_TRACE(int(c.index));
    auto dev = Attach("usb-cmos09");
    resolution_ = c.index;
    format_ = c.format;
    auto cam = Opened<CSonyCmosCam09>(dev, kProduct09);
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    // Without a control layer the speed is not re-applied here (the camera object does).
    EXPECT_EQ(Writes(dev->Log()),
              (Ops{S(0x11, 0x3C40), S(0x11, 0x3C43), B(0x2000, c.mode), B(0x1200, c.readout), S(0x54, 0x100),
                   B(0x0200, c.format == kFormatRaw16 ? 1 : 0), S(0x2D, 0x1041), B(0x0A00, 0xFFFF)}));
    dev->ClearLog();
    cam->ModelStop();
    // A stop shuts the gate before it touches the sensor.
    EXPECT_EQ(Writes(dev->Log()), (Ops{B(0x0A00, 0), S(0x00, 0)}));
    bus_.DetachAll();
  }
  // A start whose first sensor write fails stops there with its error.
  sim::Persona p = Persona("usb-cmos09");
  auto dev = Attach(p);
  auto cam = Opened<CSonyCmosCam09>(dev, kProduct09);
  // Set after the open, whose own writes have to succeed. Request 0x0B carries bridge and sensor
  // writes alike, so the very first write of the start is hit.
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .target = sim::FaultTarget::Control, .request = 0x0B});
  EXPECT_TRUE(FAILED(cam->ModelStart({})));
  dev->ClearFaults();
  EXPECT_EQ(Last(Writes(dev->Log()), 'B', 0x0A00), std::nullopt) << "the gate stays shut";
}

// ModelStill takes the still's index and whether the still begins or ends. At the end it goes back
// to the resolution behind Owner, 2 here, and not to the index passed in, which is 0 both times.
// Either way the gate is shut first and opened last, with mode and readout written in between.
TEST_F(Cmos09Test, Family09StillSwitchesTheModeBehindAClosedGate) {
  auto dev = Attach("usb-cmos09");
  auto cam = Opened<CSonyCmosCam09>(dev, kProduct09);
  resolution_ = 2;  // the preview
  cam->ModelStill(0, true, false);
  EXPECT_EQ(Writes(dev->Log()), (Ops{B(0x0A00, 0), B(0x2000, 0), B(0x1200, 1), B(0x0A00, 0xFFFF)}));
  EXPECT_EQ(Sensor(dev).Shape({}).width, 4648u);
  dev->ClearLog();
  cam->ModelStill(0, false, false);
  EXPECT_EQ(Writes(dev->Log()), (Ops{B(0x0A00, 0), B(0x2000, 2), B(0x1200, 3), B(0x0A00, 0xFFFF)}));
  EXPECT_EQ(Sensor(dev).Shape({}).width, 1536u);
}

TEST_F(Cmos09Test, Family10StartWritesTablesModeAndWindowThenRestartsTheStream) {
  struct Case {
    std::uint8_t index;
    std::uint8_t format;
    std::uint16_t mode, readout;
    // At 8 bits, indices 0 and 1 get six sensor rows before the bridge's four. For height h and
    // first row t they are h + 28, h + 29, h + 28, t + 35, t + h + 50 and h + 80; index 1, with h
    // = 2160 and t = 672, gives 2188, 2189, 2188, 707, 2882 and 2240. There the sensor skips the
    // top rows and 0xA800 stays at 19. At 16 bits the bridge skips them instead: 19 + 672 = 691.
    Ops window;
  };
  const Case cases[] = {
      {0, kFormatRaw8, 0, 1,
       {S(0x0218, 3534), S(0x021C, 3535), S(0x021E, 3534), S(0x02DC, 35), S(0x02DD, 3556), S(0x0209, 3586),
        B(0xA200, 580), B(0xA400, 3506), B(0xA600, 10), B(0xA800, 19)}},
      {0, kFormatRaw16, 0, 4, {B(0xA200, 580), B(0xA400, 3506), B(0xA600, 10), B(0xA800, 19)}},
      {1, kFormatRaw8, 0, 1,
       {S(0x0218, 2188), S(0x021C, 2189), S(0x021E, 2188), S(0x02DC, 707), S(0x02DD, 2882), S(0x0209, 2240),
        B(0xA200, 480), B(0xA400, 2160), B(0xA600, 60), B(0xA800, 19)}},
      {1, kFormatRaw16, 0, 4, {B(0xA200, 480), B(0xA400, 2160), B(0xA600, 60), B(0xA800, 691)}},
      {2, kFormatRaw8, 1, 2, {B(0xA200, 384), B(0xA400, 1750), B(0xA600, 12), B(0xA800, 12)}},
      {3, kFormatRaw8, 1, 2, {B(0xA200, 320), B(0xA400, 1080), B(0xA600, 44), B(0xA800, 346)}},
      {4, kFormatRaw16, 2, 3, {B(0xA200, 256), B(0xA400, 1168), B(0xA600, 12), B(0xA800, 8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.index) * 10 + c.format);
    auto dev = Attach("usb-cmos10");
    resolution_ = c.index;
    format_ = c.format;
    auto cam = Opened<CSonyCmosCam10>(dev, kProduct10);
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    // Head, window and tail are joined and compared as a whole, so a missing, extra or misplaced
    // write fails the case.
    Ops expected = {S(0x11, 0x3C40), S(0x11, 0x3C43), B(0x2000, c.mode), B(0x1200, c.readout)};
    expected.insert(expected.end(), c.window.begin(), c.window.end());
    const Ops tail = {S(0x2D, 0x1041), S(0x01CC, 5),     S(0x02CC, 5),        B(0x0200, c.format == kFormatRaw16 ? 1 : 0),
                      S(0x0A, 1),      B(0x0A00, 0),     B(0x0A00, 0xFFFF)};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Writes(dev->Log()), expected);
    const auto size = cmos09::ResolutionSize10(c.index);
    // The members hold pixels, while 0xA200 counts groups of them: 580 x 8 = 4,640 at index 0, but
    // 256 x 6 = 1,536 at index 4.
    EXPECT_EQ(cam->WindowWidth, size.width);
    EXPECT_EQ(cam->WindowHeight, size.height);
    // The simulated sensor reads the window the bridge was given.
    const sim::SensorFrameShape shape = Sensor(dev).Shape({});
    EXPECT_EQ(shape.width, size.width);
    EXPECT_EQ(shape.height, size.height);
    bus_.DetachAll();
  }
}

// Left moves down and right moves up to a multiple of 24, though not past 4,640, which is no
// multiple itself; top and bottom move outward to even rows. At index 0 a side shorter than 240 is
// then brought to 240, into the larger margin: rows 3400 to 3500 have 6 rows below them and 3,400
// above, so the top goes to 3260.
TEST_F(Cmos09Test, Family10AlignsTheWindowAndGrowsANarrowOneTowardTheRoomierSide) {
  struct Case {
    std::uint8_t index;
    RoiRect in, out;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}, {0, 0, 4640, 3506}},
      {0, {0, 0, 100, 3506}, {0, 0, 240, 3506}},             // at the left edge: grows right
      {0, {4540, 0, 4640, 3506}, {4400, 0, 4640, 3506}},     // at the right edge: grows left
      {0, {30, 101, 1000, 1001}, {24, 100, 1008, 1002}},     // aligned only
      {0, {1000, 3400, 2000, 3500}, {984, 3260, 2016, 3500}},  // low near the bottom: grows up
      {2, {10, 11, 50, 21}, {0, 10, 72, 22}},                // other resolutions: aligned only
      {1, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const RoiRect r = cmos09::AlignWindow10(c.in, c.index);
    EXPECT_EQ(r, c.out) << int(c.index) << ": " << c.in.left << "," << c.in.top << "," << c.in.right << ","
                        << c.in.bottom << " -> " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }

  // The window step: at resolution 0 (8 bits) the sensor rows, then the bridge's window.
  auto dev = Attach("usb-cmos10");
  auto cam = Opened<CSonyCmosCam10>(dev, kProduct10);
  cam->WriteRoi(RoiRect{4400, 500, 4640, 1000});
  // Width 240 is 30 groups of 8, and left 4400 gives 10 + 4400 / 8 = 560. The top row, 500, goes
  // into the sensor's 0x02DC (35 + 500) and 0x02DD (50 + 500 + 500), which is why 0xA800 stays at
  // 19.
  EXPECT_EQ(Writes(dev->Log()),
            (Ops{S(0x0218, 528), S(0x021C, 529), S(0x021E, 528), S(0x02DC, 535), S(0x02DD, 1050), S(0x0209, 580),
                 B(0xA200, 30), B(0xA400, 500), B(0xA600, 560), B(0xA800, 19)}));
  EXPECT_EQ(Sensor(dev).Shape({}).width, 240u);
  EXPECT_EQ(Sensor(dev).Shape({}).height, 500u);
  // An empty rectangle is the whole readout.
  dev->ClearLog();
  cam->WriteRoi(RoiRect{});
  EXPECT_EQ(Last(Writes(dev->Log()), 'B', 0xA200), std::optional<std::uint16_t>(580));
  EXPECT_EQ(cam->WindowHeight, 3506u);
}

// After the reset the opening writes of a start are expected again, this time for the still's
// index 0 and not for the preview's 4. Legacy-mode requests 0 and 3 enclose the whole switch.
TEST_F(Cmos09Test, Family10StillIsAHardwareResetIntoTheNewReadout) {
  auto dev = Attach("usb-cmos10");
  auto cam = Opened<CSonyCmosCam10>(dev, kProduct10);
  resolution_ = 4;
  cam->ModelStill(0, true, false);
  const Ops w = Writes(dev->Log());
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ((Ops{w[0], w[1]}), (Ops{{'L', 0, 0}, {'R', 0, 0}}));
  EXPECT_EQ(w.back(), (Op{'L', 0, 3}));
  EXPECT_LT(Find(w, {S(0x11, 0x3C40), S(0x11, 0x3C43), B(0x2000, 0), B(0x1200, 1)}), w.size());
  EXPECT_EQ(Last(w, 'B', 0xA200), std::optional<std::uint16_t>(580));
  EXPECT_EQ(Sensor(dev).Resets(), 1u);
  EXPECT_EQ(Sensor(dev).Shape({}).width, 4640u);
  // A pixel-format switch at full size re-issues the window it had.
  cam->WriteRoi(RoiRect{0, 0, 240, 240});
  dev->ClearLog();
  format_ = kFormatRaw16;
  cam->PresetPixelFormat(1);
  const Ops p = Writes(dev->Log());
  // At 16 bits mode 0 uses readout 4 and the window needs no sensor rows, so the bridge's four
  // writes are enough. A start puts 5 into 0x01CC and 0x02CC, but this switch puts 0 there.
  EXPECT_LT(Find(p, {{'L', 0, 0}, B(0x1200, 4), S(0x2D, 0x1041), S(0x01CC, 0), S(0x02CC, 0), B(0xA200, 30),
                     B(0xA400, 240), B(0xA600, 10), B(0xA800, 19)}),
            p.size());
  // Here the depth bit 0x0200 is written after the gate has opened again, whereas a start writes
  // it before.
  EXPECT_EQ(Ops(p.end() - 5, p.end()), (Ops{S(0x0A, 1), B(0x0A00, 0), B(0x0A00, 0xFFFF), B(0x0200, 1), {'L', 0, 3}}));
}

// ---------------------------------------------------------------- through the camera object

TEST_F(Cmos09Test, EachRecordOpensItsFamilysClassAndTheStreamFollowsTheExposure) {
  struct Case {
    const char* persona;
    std::uint16_t productId;
    bool stream;
  };
  const Case cases[] = {{"usb-cmos09", kProduct09, true},
                        {"usb-cmos09", kProduct09Usb2, false},
                        {"usb-cmos10", kProduct10, true},
                        {"usb-cmos10", kProduct10Usb2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.productId);
    auto dev = AttachAs(c.persona, c.productId);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    const bool nine = std::string(c.persona) == "usb-cmos09";
    EXPECT_TRUE(nine ? dynamic_cast<ImplSonyCmosCam09*>(cam) != nullptr
                     : dynamic_cast<ImplSonyCmosCam10*>(cam) != nullptr);
    if (c.stream) {
      cam->Store()->rawOn = true;
      // The smallest readout: 1536 x 1168 in both families.
      ASSERT_EQ(cam->put_eSize(nine ? 2 : 4), S_OK);
      // Auto exposure would pick its own times, but the ratio below rests on the two set by hand.
      ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
      ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
      ASSERT_EQ(cam->put_ExpoTime(5000), S_OK);
      FrameMeans<std::uint8_t> frames;
      ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr,
                           nullptr, nullptr, nullptr, 0),
                S_OK);
      const double once = frames.Settled(1);
      ASSERT_GT(once, 0.0);
      ASSERT_EQ(cam->put_ExpoTime(10000), S_OK);
      const double twice = frames.Settled(1, once);
      // Twice the time has to give twice the mean. A constant offset in the pixels, or clipping at
      // the top, would pull the ratio below 2, and anything under 1.95 fails.
      EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;
      const auto shape = dev->CurrentSensorShape();
      ASSERT_TRUE(shape.has_value());
      EXPECT_EQ(shape->width, 1536u);
      EXPECT_EQ(shape->height, 1168u);
      cam->stop();
      EXPECT_EQ(dev->Register16(0x0A00), 0u) << "stopping closes the gate";
    }
    cam->close();
    bus_.DetachAll();
  }
}

}  // namespace cmos09_families_test
}  // namespace vondra
