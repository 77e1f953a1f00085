// Families 24 and 25 (the 4K-class CMOS cameras) against their register-level simulated
// cameras: the chip-id check with both of family 24's ids, the FPGA version and capability
// byte, the start sequences, exposure, gain and speed by FPGA version, the mirrored window,
// the trailers by FPGA version, and a stream whose brightness follows the exposure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "base/log.h"
#include "base/tests/test_support.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/front_buffer.h"
#include "device/tests/usb_test_support.h"
#include "frame_means.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "sim/sim_cmos4k_sensor.h"
#include "testsupport/wait.h"

namespace vondra {
namespace cmos24_families_test {

using P = std::pair<std::uint16_t, std::uint16_t>;
using Pairs = std::vector<P>;

// The family is the same behind both ids of a pair, but the line lengths differ by link: family 24
// at level 0 and 8 bits takes 3,000 clocks with the first id and 30,000 with the USB 2 one.
constexpr std::uint16_t kProduct24 = 0x12CB, kProduct24Usb2 = 0x12CC;
constexpr std::uint16_t kProduct25 = 0x116A, kProduct25Usb2 = 0x116B;

// The writes of a log: request 0x26 (the sensor's own registers) and 0x0B (the FPGA's).
Pairs Writes(const std::vector<sim::RequestRecord>& log, std::uint8_t request) {
  Pairs out;
  for (const auto& r : log)
    if (r.request == request) out.emplace_back(r.plainIndex, r.plainValue);
  return out;
}
// Family 24's sensor is written this way. Family 25's sensor is reached through registers such as
// 0x1002 and 0x1004 with request 0x0B, so its tests look at Fpga instead.
Pairs Sensor(const std::vector<sim::RequestRecord>& log) { return Writes(log, 0x26); }
Pairs Fpga(const std::vector<sim::RequestRecord>& log) { return Writes(log, 0x0B); }
// Both kinds in order: (request << 16 | register, value).
std::vector<std::pair<std::uint32_t, std::uint16_t>> Both(const std::vector<sim::RequestRecord>& log) {
  // Keeps the order between the two kinds of write, which Sensor and Fpga lose by filtering. The
  // key 0x0B2000 means register 0x2000 written with request 0x0B.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
  for (const auto& r : log)
    if (r.request == 0x26 || r.request == 0x0B)
      out.emplace_back(std::uint32_t{r.request} << 16 | r.plainIndex, r.plainValue);
  return out;
}
// Empty when the register was never written, so a missing write and a written 0 stay distinct.
std::optional<std::uint16_t> Last(const Pairs& all, std::uint16_t reg) {
  std::optional<std::uint16_t> v;
  for (const P& p : all)
    if (p.first == reg) v = p.second;
  return v;
}
// Gives the index of the first unbroken match at or after from, or all.size() when there is none,
// so callers test for a result below the size.
std::size_t Find(const Pairs& all, const Pairs& run, std::size_t from = 0) {
  // Adding on the left avoids the unsigned wrap that all.size() - run.size() would give for a run
  // longer than the log.
  for (std::size_t i = from; i + run.size() <= all.size(); ++i)
    if (std::equal(run.begin(), run.end(), all.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return all.size();
}

class Cmos24Test : public test::UsbSimTest {
 protected:
  // One test below turns tracing on, so every test starts by turning it off.
  Cmos24Test() { TraceFlags.store(0); }

  // Reaches the model of a camera that is already attached, both to change its behaviour and to
  // ask what it would deliver. The cast is unchecked and needs a persona with a Cmos4kSensor.
  static sim::Cmos4kSensor& Model(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    return static_cast<sim::Cmos4kSensor&>(*dev->GetPersona().sensorModel);
  }
  // A simulated camera of the persona with its own FPGA version and product id.
  std::shared_ptr<sim::SimUsbDevice> AttachWith(const char* persona, std::uint16_t fpgaVersion,
                                                std::uint16_t productId = 0) {
    sim::Persona p = Persona(persona);
    // A product id of 0 means the persona keeps its own.
    if (productId) p.productId = productId;
    // The persona holds its model by pointer, so the model is copied before it is changed.
    // Otherwise the new FPGA version would show in whatever else shares that model.
    auto own = std::make_shared<sim::Cmos4kSensor>(static_cast<const sim::Cmos4kSensor&>(*p.sensorModel));
    own->fpgaVersion = fpgaVersion;
    p.sensorModel = own;
    return Attach(p);
  }
  template <class C>
  std::unique_ptr<C> Device(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t productId) {
    // Builds the camera without opening it, for tests that expect the open to fail or that look at
    // the requests the open makes.
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), ModelFor(productId), nullptr, dev->Path().c_str());
    // The camera follows these two fixture fields through pointers, so a test can change the
    // resolution or the format after the open without telling the camera.
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    return cam;
  }
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t productId) {
    auto cam = Device<C>(dev, productId);
    // A failed open is reported but does not stop the helper, which still returns a camera with an
    // empty log.
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }

  // Index 0 is the full-resolution readout and index 1 the binned one. Several tests change this
  // field in the middle of their run.
  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = kFormatRaw8;
};

TEST_F(Cmos24Test, OpenTakesEitherOfFamily24sIdsThenReadsCapabilityAndFpgaVersion) {
  struct Case {
    const char* persona;
    std::uint16_t chipId;
    HRESULT expected;
  };
  const Case cases[] = {{"usb-cmos24", 0x334B, S_OK},
                        {"usb-cmos24", 0x334C, S_OK},
                        {"usb-cmos24", 0x250A, kDeviceNotAnswering},
                        {"usb-cmos25", 0x250A, S_OK},
                        {"usb-cmos25", 0x334B, kDeviceNotAnswering}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.persona << std::hex << " 0x" << c.chipId);
    sim::Persona p = Persona(c.persona);
    // The lowest level that still brings the ISP rectangles checked below.
    p.firmwareLevel = 56;
    auto own = std::make_shared<sim::Cmos4kSensor>(static_cast<const sim::Cmos4kSensor&>(*p.sensorModel));
    own->chipId = c.chipId;
    own->fpgaVersion = 0x0433;
    own->chipIdAfterReads = 4;  // two polls see a wrong id first
    p.sensorModel = own;
    auto dev = Attach(p);
    const bool family24 = std::string(c.persona) == "usb-cmos24";
    // Held by the common base class, so one set of checks serves both families.
    std::unique_ptr<CSonyCmos4k> cam;
    if (family24)
      cam = Device<CSonyCmosCam24>(dev, kProduct24);
    else
      cam = Device<CSonyCmosCam25>(dev, kProduct25);
    EXPECT_EQ(cam->ModelOpen(), c.expected);
    std::vector<std::uint64_t> polls;
    std::size_t reads = 0;
    bool capability = false;
    for (const auto& r : dev->Log()) {
      // Each poll reads the id register twice, so every second read is kept as the start of a
      // poll. The counter moves only on id reads, because the conditions before it are tested
      // first.
      if (r.request == 0x0A && r.plainIndex == 0xFFFF && reads++ % 2 == 0) polls.push_back(r.tick);
      if (r.request == 0x10 && r.IsIn()) capability = true;
    }
    ASSERT_GE(polls.size(), 3u);
    // The ticks are those the simulated camera logged, so the spacing of the polls can be checked
    // exactly.
    EXPECT_EQ(polls[1] - polls[0], 101u) << "100 ms before each read";
    if (c.expected == S_OK) {
      // Four reads, or two polls, give a wrong id and the third poll the right one, after which
      // polling must end. A camera with a foreign id is polled at least as often, but its
      // capability byte is never read.
      EXPECT_EQ(polls.size(), 3u);
      EXPECT_TRUE(capability);
      EXPECT_EQ(cam->FirmwareLevel, 56);
      EXPECT_NE(cam->GetCaps() & device_cap::kIspRectangles, 0u) << "a capability byte of 56 or more";
      std::uint32_t version = 0;
      ASSERT_EQ(cam->GetFpgaVersion(&version), S_OK);
      EXPECT_EQ(version, 0x0433u);
    } else {
      EXPECT_FALSE(capability);
    }
    // Each case attaches its own camera, so the last one is taken off the bus first.
    bus_.DetachAll();
  }
}

TEST_F(Cmos24Test, Family24sChipIdLinesNameBothIds) {
  test::TempDir dir;
  const std::string path = dir / "chipid24.log";
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceError | kTraceDebug);
  auto dev = Attach("usb-cmos24");
  // The model is changed after attaching but before the open, so that no poll ever sees a valid id
  // and the open runs into its timeout.
  Model(dev).chipIdAfterReads = sim::Cmos4kSensor::kNever;
  auto cam = Device<CSonyCmosCam24>(dev, kProduct24);
  EXPECT_EQ(cam->ModelOpen(), kDeviceNotAnswering);
  // The log is closed before its file is read back and before the temporary directory goes away.
  ProcessLog().CloseForTests();
  const std::vector<std::string> lines = test::LogTexts(path);
  // 0x5a5a is what the simulated camera answers in place of its id. The expected ids are both
  // listed, as either would have been accepted.
  EXPECT_TRUE(test::Contains(lines, "OpenUSB: chipid mismatch, chipid = 0x5a5a, id = 0x334b, 0x334c"));
  EXPECT_TRUE(test::Contains(lines, "OpenUSB: chipid timeout, chipid = 0x5a5a, id = 0x334b, 0x334c"));
}

TEST_F(Cmos24Test, Family24ExposureHalvesLongLineCountsAndDoublesTheLine) {
  struct Case {
    std::uint32_t us;
    double clocks;
    std::uint32_t line;
    std::uint8_t index;
    std::uint32_t lines, frame, shutter;
    std::uint16_t lineWritten;
  };
  // Lines are the time times the clocks per microsecond over the line length, at least 1: 10,000 x
  // 69.518 / 1,000 gives 695. The shutter is what is left of the frame, 2,250 - 695 = 1,555. It
  // never drops below 6, so 2,245 lines stretch the frame to 2,251.
  const Case cases[] = {
      {28769527, 69.518, 1000, 0, 1000000, 1000006, 6, 2000},  // 2,000,000 lines: halved once
      {10000, 60.0, 1000, 1, 600, 2250, 1650, 1000},           // the binned frame is 2,250 lines
      {10000, 69.518, 1000, 0, 695, 2250, 1555, 1000},         // window 2,160 + 90
      {0, 69.518, 1000, 0, 1, 2250, 2249, 1000},
      {31000, 69.518, 1000, 0, 2155, 2250, 95, 1000},
      {32294, 69.518, 1000, 0, 2245, 2251, 6, 1000},  // within 6 of the frame: it stretches
      // Far past the range: the line stops doubling before it passes 16 bits, the count
      // stays within the shutter register's 20 bits.
      {0xFFFFFFFFu, 69.518, 1000, 0, 0xFFFF8, 0xFFFFE, 6, 64000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    // For the last case the line doubles six times, from 1,000 to 64,000. The halved count is
    // still too large then and is held at 0xFFFF8, which with the margin of 6 makes a frame of
    // 0xFFFFE.
    const cmos24::ExposureProgram p = cmos24::Exposure24(c.us, c.clocks, c.line, c.index, 2160);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.shutter, c.shutter);
    EXPECT_EQ(p.lineLength, c.lineWritten);
  }
  // On the wire, held between 0x3001 = 1 and 0; the FPGA below 0x500 counts 69.518 clocks.
  auto dev = AttachWith("usb-cmos24", 0x0400);
  auto cam = Opened<CSonyCmosCam24>(dev, kProduct24);
  ASSERT_EQ(cam->LineLength, 1000u);
  // No start has run to set the height, so the test gives the window that the frame length is
  // built on.
  cam->WindowHeight = 2160;
  ASSERT_EQ(cam->SetExpoTime(28769527), S_OK);
  // The frame of 1,000,006 lines is 0x0F4246 and goes out low byte first in three registers. The
  // doubled line of 2,000 clocks is 0x07D0, in two.
  EXPECT_EQ(Sensor(dev->Log()), (Pairs{{0x3001, 1},
                                       {0x3050, 6},
                                       {0x3051, 0},
                                       {0x3052, 0},
                                       {0x3024, 0x46},
                                       {0x3025, 0x42},
                                       {0x3026, 0x0F},
                                       {0x3028, 0xD0},
                                       {0x3029, 0x07},
                                       {0x3001, 0}}));
  EXPECT_EQ(Fpga(dev->Log()), Pairs{});
  // The next exposure must begin from 1,000 again. If the doubled length were kept, each long
  // exposure would start from a longer line than the last.
  EXPECT_EQ(cam->LineLength, 1000u) << "the stretch is the exposure's own";
}

TEST_F(Cmos24Test, Family25ExposureUsesTheBinnedFrameWhateverTheWindow) {
  struct Case {
    std::uint32_t us;
    std::uint8_t index;
    std::uint32_t window;
    std::uint32_t lines, frame, shutter;
  };
  // The frame is the window plus 54 lines at index 0 and 1,080 + 54 = 1,134 at index 1. The
  // shutter is the rest, 1,134 - 671 = 463. When fewer than 20 lines would be left, the frame
  // grows: 1,342 + 20 = 1,362.
  const Case cases[] = {
      {10000, 0, 2160, 671, 2214, 1543},
      {10000, 1, 2160, 671, 1134, 463},
      {10000, 1, 500, 671, 1134, 463},      // the window does not count at index 1
      {20000, 1, 2160, 1342, 1362, 20},     // past the frame: it stretches
      {0, 0, 100, 1, 154, 153},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number for the failure message: 100001 is 10,000 microseconds at
    // index 1.
    SCOPED_TRACE(c.us * 10 + c.index);
    const cmos24::ExposureProgram p = cmos24::Exposure25(c.us, 736, c.index, c.window);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.shutter, c.shutter);
  }
  auto dev = Attach("usb-cmos25");
  auto cam = Opened<CSonyCmosCam25>(dev, kProduct25);
  // Set after the open. The camera sees it through its pointer, and the speed and the exposure
  // below both depend on it.
  resolution_ = 1;
  ASSERT_EQ(cam->SetStreamSpeed(3), S_OK);  // 736 clocks a line
  dev->ClearLog();
  ASSERT_EQ(cam->SetExpoTime(10000), S_OK);
  // The shutter 463 is 0x01CF, sent as the low bytes of 0x8DCF, 0x8E01 and 0x8F00. The frame goes
  // to 0x4000 and 0x5000, and the 0x0801 and 0x0800 writes bracket it all.
  EXPECT_EQ(Fpga(dev->Log()), (Pairs{{0x1002, 0x0801},
                                     {0x1002, 0x8D00 + (463 & 0xFF)},
                                     {0x1002, 0x8E01},
                                     {0x1002, 0x8F00},
                                     {0x4000, 0},
                                     {0x5000, 1134},
                                     {0x1002, 0x0800}}));
  const sim::SensorExposure e = Model(dev).Exposure({});
  // 671 lines in 10 ms are about 14.9 microseconds each, so the tolerance is roughly one line.
  EXPECT_NEAR(e.timeUs, 10000, 15);
}

TEST_F(Cmos24Test, GainCodesInTheirDecibelSteps) {
  struct Case {
    std::uint16_t percent;
    std::uint16_t code24, code25;
  };
  // A code is the gain in decibels over the step, cut to a whole number. 5000 percent is 33.98 dB:
  // 113.3 steps of 0.3 dB become 113, and 339.8 steps of 0.1 dB become 339.
  const Case cases[] = {{100, 0, 0}, {200, 20, 60}, {5000, 113, 339}, {1000, 66, 200},
                        {50, 0, 0}};  // below 1x is 1x, not a code wrapped to a large gain
  for (const Case& c : cases) {
    EXPECT_EQ(cmos24::GainCode24(c.percent), c.code24) << c.percent;
    EXPECT_EQ(cmos24::GainCode25(c.percent), c.code25) << c.percent;
  }
  auto dev24 = Attach("usb-cmos24");
  auto cam24 = Opened<CSonyCmosCam24>(dev24, kProduct24);
  ASSERT_EQ(cam24->SetExpoGain(5000), S_OK);
  EXPECT_EQ(Sensor(dev24->Log()), (Pairs{{0x3001, 1}, {0x3084, 113}, {0x3085, 0}, {0x3001, 0}}));
  // 113 steps make 33.9 dB, a factor of 49.55, so the gain reached lies a little under the 5000
  // percent asked for. Family 25 lands on the same value with its finer steps.
  EXPECT_EQ(Model(dev24).Exposure({}).gainPercent, 4955u) << "113 steps of 0.3 dB";
  auto dev25 = Attach("usb-cmos25");
  auto cam25 = Opened<CSonyCmosCam25>(dev25, kProduct25);
  ASSERT_EQ(cam25->SetExpoGain(5000), S_OK);
  // 339 is 0x0153: its low byte travels in 0x0453 and its high byte in 0x0501.
  EXPECT_EQ(Fpga(dev25->Log()), (Pairs{{0x1002, 0x0801}, {0x1004, 0x0453}, {0x1004, 0x0501}, {0x1002, 0x0800}}));
  EXPECT_EQ(Model(dev25).Exposure({}).gainPercent, 4955u) << "339 steps of 0.1 dB";
}

TEST_F(Cmos24Test, SpeedTablesByFpgaVersionReadoutDepthAndLink) {
  struct Case {
    int family;
    std::uint16_t fpga;
    std::uint16_t productId;
    std::uint32_t level;
    std::uint8_t index;
    std::uint8_t format;
    std::uint32_t line;
  };
  // The line gets shorter as the level rises, and at level 0 of family 24 the 16-bit format takes
  // twice the 8-bit line. The newer FPGA has its own shorter lines, 2,660 clocks where the older
  // one needs 3,000.
  const Case cases[] = {
      {24, 0x0400, kProduct24, 0, 0, kFormatRaw8, 3000},
      {24, 0x0400, kProduct24, 0, 0, kFormatRaw16, 6000},
      {24, 0x0400, kProduct24, 2, 1, kFormatRaw8, 770},
      {24, 0x0400, kProduct24, 4, 0, kFormatRaw16, 1384},
      {24, 0x0400, kProduct24, 5, 0, kFormatRaw8, 500},
      {24, 0x0501, kProduct24, 0, 0, kFormatRaw8, 2660},
      {24, 0x0501, kProduct24, 3, 1, kFormatRaw8, 530},
      {24, 0x0501, kProduct24, 4, 0, kFormatRaw16, 1200},
      {24, 0x0400, kProduct24Usb2, 0, 0, kFormatRaw8, 30000},
      {24, 0x0400, kProduct24Usb2, 0, 0, kFormatRaw16, 60000},  // USB 2 at more than 8 bits: doubled
      {24, 0x0501, kProduct24Usb2, 4, 1, kFormatRaw8, 1556},
      {25, 0x0502, kProduct25, 0, 0, kFormatRaw8, 1280},
      {25, 0x0502, kProduct25, 1, 0, kFormatRaw16, 1728},
      {25, 0x0502, kProduct25, 2, 1, kFormatRaw8, 720},
      {25, 0x0502, kProduct25, 3, 0, kFormatRaw8, 736},
      {25, 0x0502, kProduct25Usb2, 0, 1, kFormatRaw16, 12240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.family << std::hex << " fpga 0x" << c.fpga << " pid 0x" << c.productId
                                    << std::dec << " level " << c.level << " res " << int(c.index) << " format "
                                    << int(c.format));
    auto dev = AttachWith(c.family == 24 ? "usb-cmos24" : "usb-cmos25", c.fpga, c.productId);
    // Both fields are set before the open, so they already hold when the camera opens and when
    // SetStreamSpeed picks its line length.
    resolution_ = c.index;
    format_ = c.format;
    std::unique_ptr<CSonyCmos4k> cam;
    if (c.family == 24)
      cam = Opened<CSonyCmosCam24>(dev, c.productId);
    else
      cam = Opened<CSonyCmosCam25>(dev, c.productId);
    ASSERT_EQ(cam->SetStreamSpeed(c.level), S_OK);
    EXPECT_EQ(cam->GetLineLength(), c.line);
    // Family 24 sends the length to the sensor as two bytes between the hold writes: 770 is
    // 0x0302, so 0x02 and then 0x03. Family 25 sends the whole value in one FPGA write.
    if (c.family == 24)
      EXPECT_EQ(Sensor(dev->Log()), (Pairs{{0x3001, 1},
                                           {0x3028, static_cast<std::uint16_t>(c.line & 0xFF)},
                                           {0x3029, static_cast<std::uint16_t>(c.line >> 8)},
                                           {0x3001, 0}}));
    else
      EXPECT_EQ(Fpga(dev->Log()), (Pairs{{0x8000, static_cast<std::uint16_t>(c.line)}}));
    format_ = kFormatRaw8;
    bus_.DetachAll();
  }
}

TEST_F(Cmos24Test, Family24StartWritesItsTablesModeWindowAndReleasesTheSensor) {
  for (const std::uint16_t fpga : {std::uint16_t{0x0400}, std::uint16_t{0x0501}}) {
    for (const std::uint8_t index : {std::uint8_t{0}, std::uint8_t{1}}) {
      SCOPED_TRACE(testing::Message() << std::hex << fpga << " " << int(index));
      auto dev = AttachWith("usb-cmos24", fpga);
      resolution_ = index;
      auto cam = Opened<CSonyCmosCam24>(dev, kProduct24);
      ASSERT_EQ(cam->ModelStart({}), S_OK);
      const auto log = dev->Log();
      // The readout must be held before anything reaches the sensor. That order between FPGA and
      // sensor writes shows only in the combined log.
      const auto both = Both(log);
      ASSERT_FALSE(both.empty());
      EXPECT_EQ(both[0], (std::pair<std::uint32_t, std::uint16_t>{0x0B2000, 0})) << "the readout held first";
      const Pairs s = Sensor(log);
      Pairs base = cmos24::BaseTable24(index);
      // The table's last entry is a pause and not a register write, so it never shows up in the
      // log.
      base.pop_back();  // its closing sleep
      // The sizes are checked first because the offsets below rest on them: 13 base entries and 27
      // analogue ones put the single write at index 40 and the mode table at 41.
      ASSERT_EQ(base.size(), 13u);
      const Pairs analogue = cmos24::AnalogueTable24();
      ASSERT_EQ(analogue.size(), 27u);
      const Pairs mode = cmos24::ModeTable24(index);
      EXPECT_EQ(mode.size(), index == 0 ? 37u : 40u);
      EXPECT_EQ(Pairs(s.begin(), s.begin() + 13), base);
      EXPECT_EQ(Pairs(s.begin() + 13, s.begin() + 40), analogue);
      EXPECT_EQ(s[40], P(0x30DC, 0x04));
      EXPECT_EQ(Pairs(s.begin() + 41, s.begin() + 41 + static_cast<std::ptrdiff_t>(mode.size())), mode);
      // The window at full resolution is cut in the sensor, binned in the FPGA.
      const std::size_t window = 41 + mode.size();
      if (index == 0) {
        const auto at = s.begin() + static_cast<std::ptrdiff_t>(window);
        // The sensor window carries a margin of 48 each way: 3,840 + 48 = 0x0F30 and 2,160 + 48 =
        // 0x08A0, low byte first.
        EXPECT_EQ(Pairs(at, at + 8),
                  (Pairs{{0x303C, 0}, {0x303D, 0}, {0x303E, 0x30}, {0x303F, 0x0F},
                         {0x3044, 0}, {0x3045, 0}, {0x3046, 0xA0}, {0x3047, 0x08}}));
      }
      EXPECT_EQ(Pairs(s.end() - 2, s.end()), (Pairs{{0x3000, 0}, {0x3002, 0}})) << "standby and master released";
      const Pairs f = Fpga(log);
      const bool newer = fpga >= 0x500;
      // The readout held at the start, then the mode register set again on the newer FPGA.
      EXPECT_EQ(std::count(f.begin(), f.end(), P(0x2000, 0)) + std::count(f.begin(), f.end(), P(0x2000, 1)),
                newer ? 2 : 1);
      if (newer) {
        EXPECT_EQ(Last(f, 0x2000), std::optional<std::uint16_t>(index));
      }
      // The width is in units of four pixels, 3,840 / 4 = 960 or 1,920 / 4 = 480, while the height
      // is in plain rows.
      EXPECT_EQ(Last(f, 0xA200), std::optional<std::uint16_t>(index == 0 ? 960 : 480));
      EXPECT_EQ(Last(f, 0xA400), std::optional<std::uint16_t>(index == 0 ? 2160 : 1080));
      EXPECT_EQ(Last(f, 0xF400), std::optional<std::uint16_t>(2)) << "the ISP's Bayer pattern";
      // Streaming is switched on by the last FPGA write, once everything before it is set up.
      EXPECT_EQ(f.back(), P(0xEE00, 1));
      EXPECT_TRUE(Model(dev).TakeFrame({}));
      dev->ClearLog();
      cam->ModelStop();
      // The stop undoes the release in reverse order, 0x3002 before 0x3000, and the model then
      // gives no more frames.
      EXPECT_EQ(Sensor(dev->Log()), (Pairs{{0x3002, 1}, {0x3000, 1}}));
      EXPECT_FALSE(Model(dev).TakeFrame({}));
      bus_.DetachAll();
    }
  }
}

TEST_F(Cmos24Test, Family25StartWritesItsPortTablesAndStartsTheFpgaOnlyWhereItHasTheRegister) {
  struct Case {
    std::uint16_t fpga;
    bool start;
    std::uint16_t widthDivisor;
  };
  // 0x0201 and 0x0202 lie on the two sides of the version that brings the start register, and
  // 0x0502 is one that counts the width in fours instead of eights.
  for (const Case c : {Case{0x0201, false, 8}, Case{0x0202, true, 8}, Case{0x0502, true, 4}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.fpga);
    auto dev = AttachWith("usb-cmos25", c.fpga);
    auto cam = Opened<CSonyCmosCam25>(dev, kProduct25);
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    const Pairs f = Fpga(dev->Log());
    // The start's opening writes are put together as one list: table 1, table 2, one single write
    // and table 3, which must come first and in that order.
    Pairs head = cmos24::PortTable25(1);
    const Pairs t2 = cmos24::PortTable25(2), t3 = cmos24::PortTable25(3);
    ASSERT_EQ(t2.size(), 22u);
    ASSERT_EQ(t3.size(), 8u);
    head.insert(head.end(), t2.begin(), t2.end());
    head.push_back({0x0200, 0});
    head.insert(head.end(), t3.begin(), t3.end());
    ASSERT_GE(f.size(), head.size());
    EXPECT_EQ(Pairs(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    EXPECT_LT(Find(f, {{0x1002, 0x0D00}, {0x1005, 0x0003}}), f.size());
    // The same 4,096 columns are written as 512 in units of eight or as 1,024 in units of four.
    EXPECT_EQ(Last(f, 0xA200), std::optional<std::uint16_t>(4096 / c.widthDivisor));
    EXPECT_EQ(Last(f, 0xA600), std::optional<std::uint16_t>(c.widthDivisor == 4 ? 2 : 1));
    EXPECT_LT(Find(f, {{0x1002, 0x0000}, {0x0A00, 0}, {0x0A00, 0xFFFF}}), f.size());
    // The older FPGA must not be sent this register at all, which is why an empty result is
    // expected there and not a 0.
    EXPECT_EQ(Last(f, 0xEE00), c.start ? std::optional<std::uint16_t>(1) : std::nullopt);
    EXPECT_EQ(Model(dev).Shape({}).width, 4096u);
    // The FPGA version also decides the trailer length, so a reader that assumed 60 bytes
    // everywhere would expect 8 too many from version 0x0201.
    EXPECT_EQ(Model(dev).Shape({}).trailerBytes, c.start ? 60u : 52u);
    dev->ClearLog();
    cam->ModelStop();
    EXPECT_EQ(Fpga(dev->Log()), (Pairs{{0x0A00, 0}, {0x1002, 0x0001}}));
    bus_.DetachAll();
  }
}

TEST_F(Cmos24Test, WindowsAreAlignedAndMirroredAtFullResolution) {
  struct Case {
    int family;
    std::uint8_t index;
    RoiRect in, out;
  };
  // An empty rectangle means the whole frame. A window that is too small grows to a minimum, 312 x
  // 372 for family 24 and 320 x 16 for family 25 at full resolution. Near the far edge it moves
  // back instead of passing it: 3,840 - 312 gives the left edge 3,528.
  const Case cases[] = {
      {24, 0, {0, 0, 0, 0}, {0, 0, 3840, 2160}},
      {24, 0, {0, 0, 100, 100}, {0, 0, 312, 372}},
      {24, 0, {3800, 2100, 3840, 2160}, {3528, 1788, 3840, 2160}},
      {24, 0, {25, 5, 1000, 1001}, {24, 4, 1008, 1004}},
      {24, 1, {25, 5, 30, 7}, {24, 4, 48, 8}},  // binned: aligned only
      {25, 0, {0, 0, 0, 0}, {0, 0, 4096, 2160}},
      {25, 0, {4000, 2150, 4090, 2156}, {3776, 2140, 4096, 2156}},
      {25, 0, {9, 9, 100, 11}, {8, 8, 328, 24}},
      {25, 1, {9, 9, 100, 11}, {8, 8, 104, 12}},
  };
  for (const Case& c : cases) {
    const RoiRect r = cmos24::AlignWindow(c.family, c.in, c.index);
    EXPECT_EQ(r, c.out) << c.family << "/" << int(c.index) << ": " << c.in.left << "," << c.in.top << ","
                        << c.in.right << "," << c.in.bottom << " -> " << r.left << "," << r.top << "," << r.right
                        << "," << r.bottom;
  }

  // Family 24 at index 0 mirrors the columns: left 0, right 1,920 starts at column 1,920.
  auto dev24 = Attach("usb-cmos24");
  auto cam24 = Opened<CSonyCmosCam24>(dev24, kProduct24);
  cam24->WriteRoi(RoiRect{0, 100, 1920, 1180});
  // The start column is 3,840 - 1,920 = 1,920 = 0x0780. The sizes carry the margin of 48: 1,968 =
  // 0x07B0 and 1,128 = 0x0468. The top row 100 is written as it is.
  EXPECT_EQ(Sensor(dev24->Log()), (Pairs{{0x303C, 0x80}, {0x303D, 0x07}, {0x303E, 0xB0}, {0x303F, 0x07},
                                         {0x3044, 100}, {0x3045, 0}, {0x3046, 0x68}, {0x3047, 0x04}}));
  EXPECT_EQ(Last(Fpga(dev24->Log()), 0xA200), std::optional<std::uint16_t>(480));
  EXPECT_EQ(cam24->WindowHeight, 1080u);
  // Binned, the FPGA crops from the left.
  dev24->ClearLog();
  resolution_ = 1;
  cam24->WriteRoi(RoiRect{96, 40, 960, 540});
  // The width is (960 - 96) / 4 = 216 and the height 540 - 40 = 500. The offsets come out slightly
  // above the plain ones, 25 against 96 / 4 = 24 and 44 against 40.
  EXPECT_EQ(Fpga(dev24->Log()), (Pairs{{0xA200, 216}, {0xA400, 500}, {0xA600, 25}, {0xA800, 44}}));
  EXPECT_EQ(Sensor(dev24->Log()), Pairs{});

  // Family 25 at index 0 mirrors the rows.
  resolution_ = 0;
  auto dev25 = Attach("usb-cmos25");
  auto cam25 = Opened<CSonyCmosCam25>(dev25, kProduct25);
  cam25->WriteRoi(RoiRect{320, 0, 2368, 1080});
  const Pairs f = Fpga(dev25->Log());
  // Each value holds one data byte in its low half: column 320 = 0x0140 gives 0x1040 and 0x1101,
  // and row 1,080 = 0x0438 gives 0x1238 and 0x1304. The columns are not mirrored here.
  EXPECT_EQ(Pairs(f.begin(), f.begin() + 4), (Pairs{{0x1005, 0x1040}, {0x1005, 0x1101}, {0x1005, 0x1238},
                                                      {0x1005, 0x1304}}))
      << "column 320, row 2,160 - 1,080";
  EXPECT_EQ(Last(f, 0xA200), std::optional<std::uint16_t>(2048 / 4));
  EXPECT_EQ(cam25->WindowHeight, 1080u);
}

TEST_F(Cmos24Test, StillsSwitchTheReadoutBehindStandby) {
  auto dev24 = Attach("usb-cmos24");
  auto cam24 = Opened<CSonyCmosCam24>(dev24, kProduct24);
  resolution_ = 1;
  // The still asks for index 0 while the owner's resolution is still 1, so the full-resolution
  // table and width checked below show that the argument decides.
  cam24->ModelStill(0, true, false);
  Pairs s = Sensor(dev24->Log());
  ASSERT_GE(s.size(), 4u);
  // The sensor goes into standby before the first change and comes out after the last, so the
  // readout is never switched while it runs.
  EXPECT_EQ(Pairs(s.begin(), s.begin() + 2), (Pairs{{0x3002, 1}, {0x3000, 1}}));
  EXPECT_EQ(Pairs(s.end() - 2, s.end()), (Pairs{{0x3000, 0}, {0x3002, 0}}));
  EXPECT_EQ(Last(s, 0x311C), std::optional<std::uint16_t>(0xC0)) << "the full-resolution table";
  EXPECT_EQ(Last(Fpga(dev24->Log()), 0xA200), std::optional<std::uint16_t>(960));

  auto dev25 = Attach("usb-cmos25");
  auto cam25 = Opened<CSonyCmosCam25>(dev25, kProduct25);
  cam25->ModelStill(0, true, false);
  const Pairs f = Fpga(dev25->Log());
  ASSERT_GE(f.size(), 6u);
  // The readout is held and the sensor put into standby first, and the closing writes take both
  // back in the opposite order.
  EXPECT_EQ(Pairs(f.begin(), f.begin() + 3), (Pairs{{0x0A00, 0}, {0x0A00, 0}, {0x1002, 0x0001}}));
  EXPECT_EQ(Pairs(f.end() - 3, f.end()), (Pairs{{0x1002, 0x0000}, {0x0A00, 0}, {0x0A00, 0xFFFF}}));
  EXPECT_EQ(Last(f, 0xA200), std::optional<std::uint16_t>(1024));
}

TEST_F(Cmos24Test, BlackLevelConversionGainAndTemperature) {
  auto dev25 = Attach("usb-cmos25");
  auto cam25 = Opened<CSonyCmosCam25>(dev25, kProduct25);
  ASSERT_EQ(cam25->SetBlackLevel(20), S_OK);  // 8 bits: 16 times the level
  format_ = kFormatRaw16;
  ASSERT_EQ(cam25->SetBlackLevel(300), S_OK);
  // At 8 bits level 20 becomes 320 = 0x0140, and at 16 bits level 300 = 0x012C goes out unscaled.
  // The low byte goes into 0x54xx and the high byte into 0x55xx.
  EXPECT_EQ(Fpga(dev25->Log()), (Pairs{{0x1004, 0x5440}, {0x1004, 0x5501}, {0x1004, 0x542C}, {0x1004, 0x5501}}));
  auto dev24 = Attach("usb-cmos24");
  auto cam24 = Opened<CSonyCmosCam24>(dev24, kProduct24);
  ASSERT_EQ(cam24->SetConversionGain(1), S_OK);
  ASSERT_EQ(cam24->SetConversionGain(0), S_OK);
  EXPECT_EQ(Sensor(dev24->Log()), (Pairs{{0x3034, 1}, {0x3034, 0}}));
  // Family 24 reads the board's thermometer; no answer is a failure, not a reading.
  std::int16_t tenths = 0;
  ASSERT_EQ(cam24->GetSensorTemperature(&tenths), S_OK);
  EXPECT_EQ(tenths, 250);
  dev24->InjectFault(
      {.kind = sim::FaultKind::Timeout, .target = sim::FaultTarget::Control, .request = 0x28, .times = 0});
  EXPECT_EQ(cam24->GetSensorTemperature(&tenths), E_FAIL);
  // The earlier reading must still be there: a failed call leaves the caller's variable as it was.
  EXPECT_EQ(tenths, 250);
}

TEST_F(Cmos24Test, TrailersGiveSequenceAndTimeStampInEachFamilysClock) {
  struct Case {
    FrameTrailer trailer;
    double clocks;
  };
  for (const Case& c : {Case{cmos24::kTrailer24, 100.802}, Case{cmos24::kTrailer25, 86.401}}) {
    std::vector<std::uint8_t> block(128 + c.trailer.bytes, 0);
    const std::uint32_t seq = 77;
    // 10^9 microseconds and half a microsecond's clocks more (the division truncates).
    const auto clocks =
        static_cast<std::uint64_t>(c.clocks * 1'000'000) * 1000 + static_cast<std::uint64_t>(c.clocks / 2);
    std::uint8_t* end = block.data() + block.size();
    // The trailer is read back from its end: the last four bytes are the sequence number, and the
    // eight before them the clock count.
    std::memcpy(end - 4, &seq, 4);
    std::memcpy(end - 12, &clocks, 8);
    FrontBuffer frame;
    ApplyFrameTrailer(frame, end, c.trailer);
    EXPECT_EQ(frame.info.v4.seq, seq);
    EXPECT_EQ(frame.info.v4.timestamp, 1'000'000'000u);
    EXPECT_EQ(frame.info.v4.flag, 0x3u);
  }
  EXPECT_EQ(cmos24::kTrailer24.bytes, 60u);
  EXPECT_EQ(cmos24::kTrailer25.bytes, 60u);
  // The trailer with a time stamp belongs to a version range with both ends closed: 0x202 to 0xFFF
  // are in, while 0x201 and 0x1000 are out.
  EXPECT_FALSE(cmos24::TimestampFpga25(0x201));
  EXPECT_TRUE(cmos24::TimestampFpga25(0x202));
  EXPECT_TRUE(cmos24::TimestampFpga25(0xFFF));
  EXPECT_FALSE(cmos24::TimestampFpga25(0x1000));
}

TEST_F(Cmos24Test, OnlyACompleteFrameTakesTheTrailersSequenceAndTimeStamp) {
  auto dev = AttachWith("usb-cmos24", 0x0400);
  // The binned readout is chosen before the open and the start, to match the 1920 x 1080 frames
  // grabbed below.
  resolution_ = 1;
  auto cam = Opened<CSonyCmosCam24>(dev, kProduct24);
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  ASSERT_EQ(cam->BeginStreaming(), S_OK);
  // Room for the image, the 60-byte trailer and 4,096 bytes more.
  std::vector<std::uint8_t> block(1920 * 1080 + 60 + 4096);
  FrontBuffer frame;
  frame.pixelFormat = kFormatRaw8;
  frame.base = frame.data = block.data();
  frame.blockSize = static_cast<std::uint32_t>(block.size());
  platform::Event stop(platform::Event::Kind::Manual);
  ASSERT_EQ(cam->ModelGrabFrame(frame, 1920, 1080, &stop, 3000), 1);
  EXPECT_EQ(frame.info.v4.flag & 0x3u, 0x3u);
  // Every block of the next frame comes short: no frame, and what the record held stays.
  dev->InjectFault({.kind = sim::FaultKind::ShortRead, .target = sim::FaultTarget::BulkRead, .times = 0,
                    .shortBy = 512});
  // Marker values that a trailer would replace. The flag 0x100 has neither of the two bits that
  // report a sequence number and a time stamp, so setting either would show.
  frame.info.v4.flag = 0x100;
  frame.info.v4.seq = 4711;
  frame.info.v4.timestamp = 99;
  EXPECT_NE(cam->ModelGrabFrame(frame, 1920, 1080, &stop, 3000), 1);
  EXPECT_EQ(frame.info.v4.flag, 0x100u);
  EXPECT_EQ(frame.info.v4.seq, 4711u);
  EXPECT_EQ(frame.info.v4.timestamp, 99u);
  // The fault was injected without a limit on its count, so it is removed before the stream is
  // shut down.
  dev->ClearFaults();
  cam->EndStreaming();
}

// ---------------------------------------------------------------- through the camera object

// The frame information each streamed frame comes with.
struct FrameInfos {
  static void V4(const void* image, const VondraFrameInfo* info, int, void* ctx) {
    if (!image || !info) return;
    auto* self = static_cast<FrameInfos*>(ctx);
    // Frames arrive while the test waits in Taken, so both lists are guarded. One lock covers both
    // pushes, which keeps entry i of the one matched to entry i of the other.
    std::lock_guard lock(self->m);
    self->infos.push_back(info->v4);
    // The tick count is in milliseconds and is scaled to microseconds, the unit of the trailer's
    // time stamp.
    self->arrivedUs.push_back(platform::CurrentClock().TickCount64() * 1000);
  }
  // Waits for the wanted number of frames and returns a copy. After a timeout the copy may hold
  // fewer, so the caller checks its size before using it.
  std::vector<FrameInfoV4> Taken(std::size_t count) {
    // The lock is taken afresh for each check, so V4 can add frames between two of them.
    testsupport::WaitUntil([&] {
      std::lock_guard lock(m);
      return infos.size() >= count;
    });
    std::lock_guard lock(m);
    return infos;
  }
  std::mutex m;
  std::vector<FrameInfoV4> infos;
  std::vector<std::uint64_t> arrivedUs;  // the device clock when each frame came
};

TEST_F(Cmos24Test, StreamedFramesCarryTheTrailersSequenceAndTimeStampWhereTheFpgaSendsThem) {
  struct Case {
    const char* persona;
    std::uint16_t fpga;
    bool stamped;
  };
  for (const Case c : {Case{"usb-cmos24", 0x0400, true}, Case{"usb-cmos25", 0x0502, true},
                       Case{"usb-cmos25", 0x0201, false}}) {
    SCOPED_TRACE(testing::Message() << c.persona << std::hex << " 0x" << c.fpga);
    auto dev = AttachWith(c.persona, c.fpga);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->OpenResult(), S_OK);
    cam->Store()->rawOn = true;
    ASSERT_EQ(cam->put_eSize(1), S_OK);
    FrameInfos frames;
    ASSERT_EQ(cam->start(nullptr, nullptr, &FrameInfos::V4, nullptr, nullptr, &frames, nullptr, nullptr, nullptr,
                         nullptr, 0),
              S_OK);
    // The FPGA 0x201 sends 52 trailer bytes: frames of that size come through too.
    const std::vector<FrameInfoV4> infos = frames.Taken(4);
    cam->stop();
    ASSERT_GE(infos.size(), 4u);
    for (std::size_t i = 0; i < infos.size(); ++i) {
      SCOPED_TRACE(i);
      // Without a time-stamping trailer both flag bits must be clear and both fields zero, rather
      // than filled from the shorter trailer.
      EXPECT_EQ(infos[i].flag & 0x3u, c.stamped ? 0x3u : 0u);
      if (!c.stamped) {
        EXPECT_EQ(infos[i].seq, 0u);
        EXPECT_EQ(infos[i].timestamp, 0u);
      } else {
        // The time stamp is the device clock when the frame was made, in microseconds.
        std::uint64_t arrived = 0;
        {
          std::lock_guard lock(frames.m);
          // Read under the lock like any other access to the list. The index is valid because V4
          // adds to both lists together and infos was copied earlier.
          arrived = frames.arrivedUs[i];
        }
        EXPECT_LE(infos[i].timestamp, arrived);
        // Allows 50 ms between the making of the frame and its arrival in the callback.
        EXPECT_GE(infos[i].timestamp + 50'000, arrived);
        if (i > 0) {
          // Greater, not exactly one more, so a frame dropped on the way does not fail the test.
          EXPECT_GT(infos[i].seq, infos[i - 1].seq) << "the camera's frame counter";
          EXPECT_GE(infos[i].timestamp, infos[i - 1].timestamp);
        }
      }
    }
    cam->close();
    bus_.DetachAll();
  }
}

TEST_F(Cmos24Test, EachRecordOpensItsFamilysClassAndTheStreamFollowsTheExposure) {
  struct Case {
    const char* persona;
    std::uint16_t productId;
    bool stream;
  };
  // All four product ids are opened and checked for their class, but each family streams just
  // once, with its first id.
  const Case cases[] = {{"usb-cmos24", kProduct24, true},
                        {"usb-cmos24", kProduct24Usb2, false},
                        {"usb-cmos25", kProduct25, true},
                        {"usb-cmos25", kProduct25Usb2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.productId);
    sim::Persona p = Persona(c.persona);
    p.productId = c.productId;
    auto dev = Attach(p);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    const bool family24 = std::string(c.persona) == "usb-cmos24";
    EXPECT_TRUE(family24 ? dynamic_cast<ImplSonyCmosCam24*>(cam) != nullptr
                         : dynamic_cast<ImplSonyCmosCam25*>(cam) != nullptr);
    if (c.stream) {
      cam->Store()->rawOn = true;
      ASSERT_EQ(cam->put_eSize(1), S_OK);  // the binned readout keeps the frames small
      ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
      // Automatic exposure is off and the gain fixed, so the doubled exposure time alone accounts
      // for the doubled brightness.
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
      EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;
      const auto shape = dev->CurrentSensorShape();
      ASSERT_TRUE(shape.has_value());
      // The binned widths are half of each family's full 3,840 and 4,096 columns, and both
      // families give 1,080 rows.
      EXPECT_EQ(shape->width, family24 ? 1920u : 2048u);
      EXPECT_EQ(shape->height, 1080u);
      cam->stop();
    }
    cam->close();
    bus_.DetachAll();
  }
}

}  // namespace cmos24_families_test
}  // namespace vondra
