// The FPGA-timed CCD families 01, 20 and 21 against their register-level simulated camera:
// the register sequences of the sensor start, an exposure, a gain and a speed change, the
// FPGA and chip-id checks, trigger modes, the thermometer, failures inside the start, and
// a stream through the camera object whose brightness follows the exposure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <string_view>
#include <thread>
#include <chrono>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "control/pl_base.h"
#include "device/front_buffer.h"
#include "device/tests/usb_test_support.h"
#include "frame_means.h"
#include "sim/sim_ccd_sensor.h"
#include "testsupport/wait.h"

namespace vondra {
namespace ccd_families_test {

using P = std::pair<std::uint16_t, std::uint32_t>;
using Pairs = std::vector<P>;
using test::HwWrites;
using ::testing::ElementsAreArray;


// "(reg, value) (reg, value) ..." with numbers in C notation and thousands commas.
Pairs ParsePairs(std::string_view text) {
  // Walks from one opening bracket to the next, so text between the pairs is skipped and text
  // without a bracket gives an empty list. Order and duplicates are kept, because the tests
  // compare whole write sequences.
  Pairs out;
  // Reads one number of either notation: separators are dropped first, so "1,055" becomes 1055,
  // and "0x5000F" is read as hexadecimal.
  const auto number = [](std::string_view t) {
    std::string digits;
    for (char c : t)
      if (c != ',' && c != ' ') digits += c;
    std::uint32_t v = 0;
    // More than two characters are needed before the second is looked at, so a plain "0" or "20"
    // stays decimal.
    const bool hex = digits.size() > 2 && digits[1] == 'x';
    // std::from_chars does not accept a 0x prefix, so the two prefix characters are stepped over
    // by hand.
    std::from_chars(digits.data() + (hex ? 2 : 0), digits.data() + digits.size(), v, hex ? 16 : 10);
    return v;
  };
  for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
    const std::size_t close = text.find(')', open);
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    // The pair is split at comma plus space, not at a bare comma, which may be a thousands
    // separator inside a number. In "(0x50A, 0x5000F)" the halves are 0x50A and 0x5000F.
    const std::size_t comma = inner.find(", ");
    out.emplace_back(static_cast<std::uint16_t>(number(inner.substr(0, comma))), number(inner.substr(comma + 2)));
  }
  return out;
}
// Concatenates in argument order. The result is compared element by element with the register log,
// so the order of the parts is the order in which the start must write them.
Pairs Join(std::initializer_list<Pairs> parts) {
  Pairs out;
  for (const Pairs& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Keeps the log order and repeated writes. An empty result means the register was not written at
// all, which the failure tests use to show that no frames were released.
Pairs Filtered(const Pairs& all, std::uint16_t reg) {
  Pairs out;
  for (const P& p : all)
    if (p.first == reg) out.push_back(p);
  return out;
}
// Returns the value that finally stands in the register when it is written several times, or
// nullopt when it is not written, so a missing write cannot pass for a written 0.
std::optional<std::uint32_t> Last(const Pairs& all, std::uint16_t reg) {
  std::optional<std::uint32_t> v;
  for (const P& p : all)
    if (p.first == reg) v = p.second;
  return v;
}

// The chip variants' timing tables of family 01.
constexpr std::string_view kVariant1 =
    "(0x4E2, 0x5000F) (0x50A, 0x5000F) (0x4E3, 0x33C010) (0x560, 0x401) (0x561, 0) (0x562, 0x6FE) (0x563, 0xE001) "
    "(0x564, 8) (0x565, 0x3FFFFFF) (0x566, 0x3FFFFFF) (0x567, 0x83E000) (0x568, 0x2007) (0x569, 0) (0x56A, 0x1FFF) "
    "(0x56B, 0x1FFF) (0x56C, 0x1FFF) (0x56D, 0x1FFF) (0x56E, 0x1FFF) (0x56F, 0x1FFF)";
// Variant 0 additionally programs 0x1C, 0x138 and the block from 0x4C0 to 0x4E1. In the registers
// both variants share, the values differ at 0x560, 0x563, 0x564 and from 0x567 to 0x569.
constexpr std::string_view kVariant0 =
    "(0x1C, 0xFF8000) (0x138, 0xA2A03) (0x4C0, 3) (0x4C3, 0) (0x4C4, 0x6FE) (0x4C5, 0) (0x4C6, 0xB68009) (0x4C7, 0) "
    "(0x4C8, 0) (0x4C9, 0) (0x4CA, 0xDFC000) (0x4CB, 0x2001) (0x4CC, 0x2001) (0x4CD, 0x1FFF) (0x4CE, 0) "
    "(0x4CF, 0x1FFF) (0x4D0, 0) (0x4D1, 0x1FFF) (0x4D2, 0) (0x4D3, 0x3FFFFFF) (0x4D4, 0x3FFFFFF) (0x4D5, 0x3FFFFFF) "
    "(0x4D6, 0x3FFFFFF) (0x4D9, 0x3FFFFFF) (0x4DA, 0x3FFFFFF) (0x4DB, 0x3FFFFFF) (0x4DC, 0x3FFFFFF) "
    "(0x4DD, 0x3FFFFFF) (0x4DE, 0x3FFFFFF) (0x4DF, 0) (0x4E0, 0) (0x4E1, 0) (0x4E2, 0x5000F) (0x50A, 0x5000F) "
    "(0x4E3, 0x33C010) (0x4E4, 0) (0x4E5, 0) (0x4E6, 0) (0x4E7, 0) (0x560, 0x20) (0x561, 0) (0x562, 0x6FE) "
    "(0x563, 0xA000) (0x564, 0x3FFE006) (0x565, 0x3FFFFFF) (0x566, 0x3FFFFFF) (0x567, 0x83DFFF) (0x568, 0xA005) "
    "(0x569, 0xF9FFFF) (0x56A, 0x1FFF) (0x56B, 0x1FFF) (0x56C, 0x1FFF) (0x56D, 0x1FFF) (0x56E, 0x1FFF) "
    "(0x56F, 0x1FFF)";
// The same six pairs close both family 01 tables. Families 20 and 21 write them after the table of
// whichever readout is chosen, so they are kept apart from those tables.
constexpr std::string_view kIdleRows = "(0x56A, 0x1FFF) (0x56B, 0x1FFF) (0x56C, 0x1FFF) (0x56D, 0x1FFF) (0x56E, 0x1FFF) (0x56F, 0x1FFF)";
// Families 20 and 21: the timing-generator tables by readout, then the basic timing.
constexpr std::string_view k20Index0 =
    "(0x0560, 0x1) (0x0561, 0x100000) (0x0562, 0x940) (0x0563, 0xA000) (0x0564, 0x3FFFFFF) (0x0565, 0x3FFFFFF) "
    "(0x0566, 0x3FFFFFF) (0x0567, 0x5F1) (0x0568, 0x2002) (0x0569, 0x0)";
// The smaller readouts of family 20 have 14 pairs against the 10 of the full one, as they also set
// 0x051B, 0x051C, 0x0543 and 0x0544.
constexpr std::string_view k20Index1 =
    "(0x051B, 0xF807C) (0x051C, 0xF807C) (0x0543, 0xD2069) (0x0544, 0xD2069) (0x0560, 0x300801) "
    "(0x0561, 0x1100000) (0x0562, 0x893E) (0x0563, 0xA000) (0x0564, 0x3800D) (0x0565, 0xA5E529) "
    "(0x0566, 0x3FFFFFF) (0x0567, 0x9E6000) (0x0568, 0x2002) (0x0569, 0x0)";
// Differs from readout 1 in the four leading registers and in 0x0564 and 0x0565; the other eight
// pairs are equal.
constexpr std::string_view k20Index2 =
    "(0x051B, 0x1700B8) (0x051C, 0x1700B8) (0x0543, 0x60030) (0x0544, 0x60030) (0x0560, 0x300801) "
    "(0x0561, 0x1100000) (0x0562, 0x893E) (0x0563, 0xA000) (0x0564, 0x4600D) (0x0565, 0x9E64EF) "
    "(0x0566, 0x3FFFFFF) (0x0567, 0x9E6000) (0x0568, 0x2002) (0x0569, 0x0)";
// The value 0x46000 at 0x0563 is the edge that the USB 2 record overwrites with 0x46001 after the
// table.
constexpr std::string_view k21Index0 =
    "(0x0560, 0x1) (0x0561, 0x100000) (0x0562, 0xC70) (0x0563, 0x46000) (0x0564, 0x3FFFFFF) (0x0565, 0x3FFFFFF) "
    "(0x0566, 0x3FFFFFF) (0x0567, 0x8D5) (0x0568, 0x2002) (0x0569, 0x0)";
// Unlike family 20, the smaller readout here uses the same ten registers as the full one.
constexpr std::string_view k21Index1 =
    "(0x0560, 0x300801) (0x0561, 0x1100000) (0x0562, 0x8C70) (0x0563, 0x4601E) (0x0564, 0xB402B) "
    "(0x0565, 0x9CC4D0) (0x0566, 0x3FFFFFF) (0x0567, 0x4BB) (0x0568, 0x2002) (0x0569, 0x0)";
// Takes the horizontal start, clocks per line, vertical start, lines per frame, width and height,
// and returns them in the order the start writes them.
Pairs Basic(std::uint32_t h, std::uint32_t t, std::uint32_t v, std::uint32_t f, std::uint32_t w, std::uint32_t ht) {
  return {{0x1000, h}, {0x2000, t}, {0x3000, v}, {0x4000, f}, {0x1300, w}, {0x1400, ht}};
}
// Frames released, 800 ms, stopped, released again (video).
const Pairs kRelease = {{0x1500, 0}, {0x1500, 0xFFFF}, {0x1500, 0}, {0x1500, 0}, {0x1500, 0}, {0x1500, 0xFFFF}};

// Runs the camera classes directly on a simulated USB device and compares their logged register
// writes. A test sets resolution_ and format_, builds the camera with Device or Opened, calls one
// operation and reads Writes; the last tests go through OpenInternal and the full camera object
// instead.
class CcdFamilyTest : public test::UsbSimTest {
 protected:
  // Some tests switch on kTraceSkipChecks and may leave it set. GoogleTest builds a new fixture
  // for each test, so clearing the flags here gives each one its checks back.
  CcdFamilyTest() { TraceFlags.store(0); }

  // The cast is unchecked: the persona must carry a CcdSensor model, as the CCD personas used here
  // do.
  static sim::CcdSensor& Sensor(sim::Persona& p) { return static_cast<sim::CcdSensor&>(*p.sensorModel); }
  template <class C>
  std::unique_ptr<C> Device(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model) {
    // Leaves the camera unopened, for tests that examine ModelOpen itself.
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), model, nullptr, dev->Path().c_str());
    // The camera holds pointers to the fixture's two fields, not copies made here. The fixture
    // must therefore outlive the camera, which holds because the tests keep the camera in a local
    // variable.
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    return cam;
  }
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, const CameraModel* model) {
    // Opens the camera and then marks it open by hand, since no camera object is there to record
    // the result.
    auto cam = Device<C>(dev, model);
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    // Drops the traffic of the open, so that Writes begins with the operation under test.
    dev->ClearLog();
    return cam;
  }
  // Holds the register writes since the last ClearLog; call ClearLog before each operation that is
  // to be compared alone.
  Pairs Writes(const std::shared_ptr<sim::SimUsbDevice>& dev) { return HwWrites(dev->Log()); }

  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = kFormatRaw8;
};

// ---------------------------------------------------------------- start sequences

TEST_F(CcdFamilyTest, Family01StartWritesTheVariantTableOfTheChipThatAnswers) {
  // The two chip ids differ in bit 12 alone, and that bit decides which table is expected: 0x1285
  // gives variant 1 and 0x0285 gives variant 0. The first write carries the shared part 0x285 in
  // both cases.
  struct Case {
    std::uint32_t chipId;
    std::string_view table;
    std::uint8_t format;
    std::uint16_t variant;
  };
  // Pairing one variant with 8 bits and the other with high bit depth covers both values of 0x5000
  // in two runs.
  for (const Case c : {Case{0x99281285, kVariant1, kFormatRaw8, 1}, Case{0x99280285, kVariant0, kFormatRaw14, 0}}) {
    sim::Persona p = Persona("usb-mono");
    Sensor(p).spec.chipId = c.chipId;
    auto dev = Attach(p);
    format_ = c.format;
    auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(0x101A));
    // Taken after the open, so the 800 ms checked below belong to the start alone, between the
    // release of the frames and the stop.
    const std::uint64_t slept = clock_.SleptMs();
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    EXPECT_EQ(cam->ChipVariant, c.variant);
    // 10,000 us at 1,790 clocks a line of 30 MHz: 168 lines of the 1,055-line frame.
    const Pairs expected = Join({{{0xFFFA, 0x285}, {0x0000, 20}, {0x5000, c.format == kFormatRaw14 ? 1u : 0u}},
                                 ParsePairs(c.table),
                                 {{0x1000, 430}, {0x2000, 1790}, {0x3000, 30}, {0x4000, 1055}, {0x1300, 1360},
                                  {0x1400, 1024}},
                                 {{0x0075, (1055 - 168) << 14}, {0x4000, 1055}},
                                 kRelease});
    // Compares the complete sequence, so an extra, missing or reordered write fails. The shutter
    // value is worked out as 10,000 * 30 / 1790 = 167.6, rounded to 168 lines, and (1055 - 168) <<
    // 14 = 14,532,608.
    EXPECT_THAT(Writes(dev), ElementsAreArray(expected)) << std::hex << c.chipId;
    EXPECT_EQ(clock_.SleptMs() - slept, 800u);
    // The log shows the writes; this shows that the simulated device is left with the frames
    // released.
    EXPECT_EQ(dev->Register32(0x1500), 0xFFFFu);
  }
}

TEST_F(CcdFamilyTest, Families20And21StartWriteTheReadoutsTimingTables) {
  // The product id picks both the camera class and the model record; the resolution picks the
  // readout table, the basic timing and the frame length used by the shutter.
  struct Case {
    const char* persona;
    std::uint16_t productId;
    std::uint8_t resolution;
    Pairs expected;
  };
  // The start begins by writing the low half of the expected chip id to a register of the family's
  // own: 0xFFFE for family 20, 0xFFFB for family 21.
  const Pairs chip20 = {{0xFFFE, 0x0674}}, chip21 = {{0xFFFB, 0x0694}};
  // These three writes precede the readout table. 0x0138 has a value per family, while 0x5000 is 0
  // because all cases run at 8 bits.
  const auto common = [](std::uint32_t r138) { return Pairs{{0x0000, 20}, {0x0138, r138}, {0x5000, 0}}; };
  const Pairs idle = ParsePairs(kIdleRows);
  // 10,000 us at 53.846 clocks a microsecond and 3,184 clocks a line: 169 lines.
  const auto shutter = [](std::uint32_t frame) { return Pairs{{0x0075, (frame - 169) << 14}, {0x4000, frame}}; };
  // Each sequence runs chip id, common writes, readout table, idle rows, basic timing, shutter,
  // release. For the USB 2 record the changed 0x0563 comes after the table and so replaces its
  // 0x46000.
  const Case cases[] = {
      {"usb-ccd20", 0x1016, 0,
       Join({chip20, common(0xA2505), ParsePairs(k20Index0), idle, Basic(397, 2366, 24, 1521, 1938, 1460),
             shutter(1521), kRelease})},
      {"usb-ccd20", 0x1016, 1,
       Join({chip20, common(0xA2505), ParsePairs(k20Index1), idle, Basic(397, 2366, 105, 1327, 1610, 1212),
             shutter(1327), kRelease})},
      {"usb-ccd20", 0x1016, 2,
       Join({chip20, common(0xA2505), ParsePairs(k20Index2), idle, Basic(397, 2366, 154, 1267, 1930, 1092),
             shutter(1267), kRelease})},
      {"usb-ccd21", 0x1012, 0,
       Join({chip21, common(0xA2003), ParsePairs(k21Index0), idle, Basic(436, 3184, 61, 2261, 2748, 2200),
             shutter(2261), kRelease})},
      {"usb-ccd21", 0x1012, 1,
       Join({chip21, common(0xA2003), ParsePairs(k21Index1), idle, Basic(436, 3184, 119, 1211, 2748, 1092),
             shutter(1211), kRelease})},
      // The USB 2 record of family 21 moves one edge of the full readout.
      {"usb-ccd21", 0x1026, 0,
       Join({chip21, common(0xA2003), ParsePairs(k21Index0), idle, {{0x0563, 0x46001}},
             Basic(436, 3184, 61, 2261, 2748, 2200), shutter(2261), kRelease})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.persona) + " " + std::to_string(c.resolution) + " " + std::to_string(c.productId));
    auto dev = Attach(c.persona);
    // Set before the camera is built, which is given a pointer to this field.
    resolution_ = c.resolution;
    // The common base of families 20 and 21 is enough here, as both are started through the same
    // ModelStart.
    std::unique_ptr<CCcdTimingCam> cam;
    if (c.productId == 0x1016) cam = Opened<CSonyCcdCam20>(dev, ModelFor(c.productId));
    else cam = Opened<CSonyCcdCam21>(dev, ModelFor(c.productId));
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    EXPECT_THAT(Writes(dev), ElementsAreArray(c.expected));
  }
}

// ---------------------------------------------------------------- exposure and gain

TEST_F(CcdFamilyTest, ExposureProgramsTheShutterAndStretchesTheFrameForLongExposures) {
  auto dev01 = Attach("usb-mono");
  auto cam01 = Opened<CSonyCcdCam01>(dev01, ModelFor(0x101A));
  auto dev20 = Attach("usb-ccd20");
  auto cam20 = Opened<CSonyCcdCam20>(dev20, ModelFor(0x1016));
  // No start runs in this test, so the lines of the full readout are set by hand for families 20
  // and 21. Family 01 is expected to use 1,055 lines without that.
  cam20->FrameLines = 1521;
  auto dev21 = Attach("usb-ccd21");
  auto cam21 = Opened<CSonyCcdCam21>(dev21, ModelFor(0x1012));
  cam21->FrameLines = 2261;
  // The line length and FPGA version are inputs put into the camera; shutter and frame are the
  // values expected in 0x0075 and 0x4000.
  struct Case {
    const char* what;
    CFpgaCcd* cam;
    std::shared_ptr<sim::SimUsbDevice> dev;
    std::uint32_t lineLength, fpgaVersion, us;
    std::uint32_t shutter, frame;
  };
  // Lines are microseconds times clocks per microsecond over the line length, rounded to the
  // nearest and at least one. Family 20 gives 538,460 / 2366 = 227.6, so 228; family 21 at 50
  // clocks gives 500,000 / 3184 = 157.04, so 157. The 60 s case depends on the clock being exactly
  // 53.846: 3,230,760,000 / 3184 rounds to 1,014,686, while 700/13 would give three lines more.
  const Case cases[] = {
      {"01, 0 us: one line", cam01.get(), dev01, 1790, 0, 0, (1055 - 1) << 14, 1055},
      {"01, line length 0: one line", cam01.get(), dev01, 0, 0, 10000, (1055 - 1) << 14, 1055},
      {"01, 10 ms: 168 lines", cam01.get(), dev01, 1790, 0, 10000, (1055 - 168) << 14, 1055},
      // 10 s = 167,598 lines, past the frame: the frame stretches to lines + 1.
      {"01, 10 s", cam01.get(), dev01, 1790, 0, 10000000, 1 << 14, 167599},
      {"20, 10 ms: 228 lines", cam20.get(), dev20, 2366, 0, 10000, (1521 - 228) << 14, 1521},
      {"20, 0 us: one line", cam20.get(), dev20, 2366, 0, 0, (1521 - 1) << 14, 1521},
      {"20, line length 0: one line", cam20.get(), dev20, 0, 0, 10000, (1521 - 1) << 14, 1521},
      {"21, FPGA 0x500, 10 ms: 157 lines", cam21.get(), dev21, 3184, 0x500, 10000, (2261 - 157) << 14, 2261},
      {"21, FPGA 0x500, line length 0", cam21.get(), dev21, 0, 0x500, 10000, (2261 - 1) << 14, 2261},
      {"21, older FPGA, 10 ms: 169 lines", cam21.get(), dev21, 3184, 0x400, 10000, (2261 - 169) << 14, 2261},
      {"21, 60 s", cam21.get(), dev21, 3184, 0x400, 60000000, 1 << 14, 1014686 + 1},
  };
  for (const Case& c : cases) {
    // Replaces the length kept from the open. The zero cases show that it is not divided by: the
    // exposure falls back to one line.
    c.cam->LineLength = c.lineLength;
    // The version decides the exposure clock of family 21: 50 clocks a microsecond at 0x500 and
    // 53.846 at 0x400.
    if (c.cam == cam21.get()) cam21->FpgaVersion = c.fpgaVersion;
    c.dev->ClearLog();
    ASSERT_EQ(c.cam->SetExpoTime(c.us), S_OK) << c.what;
    // The shutter is written before the frame length, and both are written even when the frame
    // length stays the same. In a stretched frame the shutter is 1 << 14, as the frame is one line
    // longer than the exposure.
    EXPECT_THAT(Writes(c.dev), ElementsAreArray(Pairs{{0x0075, c.shutter}, {0x4000, c.frame}})) << c.what;
  }
}

TEST_F(CcdFamilyTest, GainBecomesTheDecibelCodeOfEachFamily) {
  auto dev01 = Attach("usb-mono");
  auto cam01 = Opened<CSonyCcdCam01>(dev01, ModelFor(0x101A));
  auto dev20 = Attach("usb-ccd20");
  auto cam20 = Opened<CSonyCcdCam20>(dev20, ModelFor(0x1016));
  auto dev21 = Attach("usb-ccd21");
  auto cam21 = Opened<CSonyCcdCam21>(dev21, ModelFor(0x1012));
  // Gain is given in percent, so 100 is unity; code is the value expected in 0x0105.
  struct Case {
    CFpgaCcd* cam;
    std::shared_ptr<sim::SimUsbDevice> dev;
    std::uint16_t percent;
    std::uint32_t code;
  };
  // In family 01 ten times the gain is 20 dB and adds 610 - 51 = 559 codes, about 28 per decibel.
  // 4,700 percent is 33.44 dB and adds 934 codes, which gives 985 from the base of 51 and 1023
  // from the base of 89 in the other two families.
  const Case cases[] = {
      {cam01.get(), dev01, 100, 51}, {cam01.get(), dev01, 1000, 610}, {cam01.get(), dev01, 4700, 985},
      {cam20.get(), dev20, 100, 89}, {cam20.get(), dev20, 4700, 1023}, {cam21.get(), dev21, 100, 89},
  };
  for (const Case& c : cases) {
    c.dev->ClearLog();
    ASSERT_EQ(c.cam->SetExpoGain(c.percent), S_OK);
    // A gain change is a single register write and leaves the shutter and the frame length alone.
    EXPECT_THAT(Writes(c.dev), ElementsAreArray(Pairs{{0x0105, c.code}})) << c.percent;
  }
}

// ---------------------------------------------------------------- speed

TEST_F(CcdFamilyTest, Family01SpeedAddsItsSurchargeToEveryLineRegister) {
  // The surcharge is the number of clocks added to the 1,790 of a line; it depends on the record,
  // the bit depth and the level together.
  struct Case {
    std::uint16_t productId;  // 0x101A USB 3, 0x102E USB 2
    std::uint8_t format;
    std::uint32_t level, surcharge;
  };
  const Case cases[] = {
      {0x101A, kFormatRaw8, 0, 900}, {0x101A, kFormatRaw14, 1, 0}, {0x102E, kFormatRaw8, 1, 0}, {0x102E, kFormatRaw14, 1, 900},
      {0x102E, kFormatRaw14, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.productId) + " level " + std::to_string(c.level));
    auto dev = Attach("usb-mono");
    format_ = c.format;
    auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(c.productId));
    ASSERT_EQ(cam->SetStreamSpeed(c.level), S_OK);
    // The factor 8192 moves the surcharge up by 13 bits, into the upper part of the register. For
    // 900 clocks l is 2690, a is 0x312038 + 0x708000 = 0xA1A038 and b is 0x1402151 + 0x384 =
    // 0x14024D5.
    const std::uint32_t s = c.surcharge, l = 1790 + s, a = s * 8192 + 0x312038, b = s + 0x1402151;
    // The exposure is converted to lines with this field, so it has to follow the registers; a
    // length left at 1,790 would give wrong exposure times after a speed change.
    EXPECT_EQ(cam->LineLength, l);
    EXPECT_EQ(cam->GetLineLength(), l);
    // 0x1800, 0x1900, 0x2100 and 0x2200 repeat the horizontal start, line length, vertical start
    // and frame length. The vertical values carry no surcharge, and 0x3000 and 0x4000 are not
    // written again.
    const Pairs expected = {{0x1800, s + 430}, {0x1900, s + 1790}, {0x2100, 30}, {0x2200, 1055}, {0x1000, s + 430},
                            {0x2000, l},       {0x4C1, l},         {0x4C2, l},   {0x4E9, l},     {0x4EA, l},
                            {0x562, l},        {0x003A, a},        {0x4D7, a},   {0x4D8, b},     {0x4FF, a},
                            {0x500, b},        {0x54F, a},         {0x550, b}};
    EXPECT_THAT(Writes(dev), ElementsAreArray(expected));
  }
}

TEST_F(CcdFamilyTest, Families20And21SpeedShiftsTheHorizontalTiming) {
  // The extra clocks are added to the family's own line of 2,366 or 3,184 clocks.
  struct Case {
    int family;
    std::uint16_t productId;
    std::uint8_t format, resolution;
    std::uint32_t level, extra;
  };
  const Case cases[] = {
      {20, 0x102A, kFormatRaw8, 0, 0, 2040},   // USB 2, 8 bits, level 0
      {20, 0x1016, kFormatRaw14, 0, 0, 1020},  // USB 3
      {20, 0x102A, kFormatRaw14, 1, 1, 3060},  // USB 2, high bit depth, level 1
      {21, 0x1026, kFormatRaw14, 0, 0, 5000},
      {21, 0x1026, kFormatRaw8, 0, 1, 900},
      {21, 0x1026, kFormatRaw14, 1, 2, 0},  // level 2: no extra clocks on any record
      {21, 0x1012, kFormatRaw8, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.family) + " " + std::to_string(c.productId) + " level " + std::to_string(c.level));
    auto dev = Attach(c.family == 20 ? "usb-ccd20" : "usb-ccd21");
    format_ = c.format;
    // The readout changes the expected vertical start and frame length but not the extra clocks.
    resolution_ = c.resolution;
    std::unique_ptr<CCcdTimingCam> cam;
    if (c.family == 20) cam = Opened<CSonyCcdCam20>(dev, ModelFor(c.productId));
    else cam = Opened<CSonyCcdCam21>(dev, ModelFor(c.productId));
    ASSERT_EQ(cam->SetStreamSpeed(c.level), S_OK);
    const std::uint32_t e = c.extra;
    const bool f20 = c.family == 20;
    const std::uint32_t hStart = f20 ? 397 : 436, hTotal = f20 ? 2366 : 3184, l = hTotal + e;
    EXPECT_EQ(cam->LineLength, l);
    // As in family 01, the extra clocks go into the upper part of one value and the lower part of
    // the other, each on a base of the family's own.
    const std::uint32_t a = e * 8192 + (f20 ? 0x2B0000 : 0x2EE000);
    const std::uint32_t b = e + (f20 ? 0x1A02158 : 0x1A02177);
    // 8193 is 8192 + 1, so the extra clocks are added to both halves of the register. The base
    // 0x2EE15C is 375 * 8192 + 348; with 2,040 extra clocks it becomes 2,415 * 8192 + 2,388 =
    // 19,786,068.
    const std::uint32_t edge = e * 8193 + (f20 ? 0x2EE15C : 0x32C17B);
    // The vertical start and the frame length below are the values that the start writes to 0x3000
    // and 0x4000 for the same readout.
    const std::uint32_t vStart = f20 ? (c.resolution == 0 ? 24 : c.resolution == 1 ? 105 : 154)
                                     : (c.resolution == 0 ? 61 : 119);
    const std::uint32_t frame = f20 ? (c.resolution == 0 ? 1521 : c.resolution == 1 ? 1327 : 1267)
                                    : (c.resolution == 0 ? 2261 : 1211);
    Pairs expected = {{0x1800, e + hStart}, {0x1900, e + hTotal}, {0x2100, vStart}, {0x2200, frame},
                      {0x1000, hStart + e}, {0x2000, l},          {0x04C1, l},      {0x04C2, l},
                      {0x04E9, l},          {0x04EA, l},          {0x0562, l},      {0x003A, a},
                      {0x04D7, a},          {0x04D8, b},          {0x04FF, a},      {0x0500, b},
                      {0x04E2, edge},       {0x050A, edge}};
    // Family 20 repeats the edge in two further registers at the end of the sequence; family 21
    // stops at 0x050A.
    if (f20) expected.insert(expected.end(), {{0x0532, edge}, {0x055A, edge}});
    EXPECT_THAT(Writes(dev), ElementsAreArray(expected));
  }
  // The worked case: level 0 on a USB 2 record at 8 bits.
  EXPECT_EQ(2040u * 8193 + 0x2EE15C, 19786068u);
}

// ---------------------------------------------------------------- chip detection

TEST_F(CcdFamilyTest, OpenWaitsForTheFpgaIdUpToTwoSeconds) {
  // afterReads is how many reads the simulated FPGA leaves without its id, so an id held back for
  // four reads is seen on the fifth.
  struct Case {
    const char* what;
    std::uint32_t afterReads;
    std::uint32_t trace;
    HRESULT expected;
    std::uint32_t reads;
  };
  // The 68 reads over two seconds come to about 30 ms a read. With the checks skipped the id is
  // still read once, but the open succeeds whatever the answer.
  const Case cases[] = {
      {"first read", 0, 0, S_OK, 1},
      {"fifth read", 4, 0, S_OK, 5},
      {"never", sim::CcdSensor::kNever, 0, kDeviceNotAnswering, 68},
      {"never, checks skipped", sim::CcdSensor::kNever, kTraceSkipChecks, S_OK, 1},
  };
  for (const Case& c : cases) {
    // Has to be set before ModelOpen, which looks at it. The last case leaves it set, and the
    // constructor of the next fixture clears it.
    TraceFlags.store(c.trace);
    sim::Persona p = Persona("usb-ccd20");
    Sensor(p).fpgaIdAfterReads = c.afterReads;
    auto dev = Attach(p);
    // Device is used instead of Opened because Opened expects success and clears the log that is
    // counted here.
    auto cam = Device<CSonyCcdCam20>(dev, ModelFor(0x1016));
    const std::uint64_t start = clock_.TickCount64();
    EXPECT_EQ(cam->ModelOpen(), c.expected) << c.what;
    // 0x0C is the register read request, so the size of this log is the number of attempts at the
    // id.
    EXPECT_EQ(dev->Log(0x0C).size(), c.reads) << c.what;
    if (c.expected != S_OK) {
      EXPECT_GT(clock_.TickCount64() - start, 1999u) << c.what;
    }
  }
}

TEST_F(CcdFamilyTest, SensorStartFailsWhenTheChipNeverAnswersEvenWithChecksSkipped) {
  // The chip id is the answer of the simulated sensor and afterReads the number of reads it is
  // held back; a wrong id counts as no answer just as silence does.
  struct Case {
    const char* persona;
    std::uint16_t productId;
    std::uint32_t chipId;
    std::uint32_t afterReads;
    HRESULT expected;
  };
  const Case cases[] = {
      {"usb-mono", 0x101A, 0x99281285, 3, S_OK},
      {"usb-mono", 0x101A, 0x99280285, 0, S_OK},
      {"usb-mono", 0x101A, 0x99281285, sim::CcdSensor::kNever, kDeviceNotAnswering},
      {"usb-mono", 0x101A, 0x99280674, 0, kDeviceNotAnswering},  // another family's chip
      {"usb-ccd20", 0x1016, 0x99280674, 2, S_OK},
      {"usb-ccd20", 0x1016, 0x99280694, 0, kDeviceNotAnswering},
      {"usb-ccd21", 0x1012, 0x99280694, 0, S_OK},
      {"usb-ccd21", 0x1012, 0x99280694, sim::CcdSensor::kNever, kDeviceNotAnswering},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.persona) + " " + std::to_string(c.chipId));
    sim::Persona p = Persona(c.persona);
    // Both settings go into the persona before Attach, so the device has them from its first
    // request.
    Sensor(p).spec.chipId = c.chipId;
    Sensor(p).chipIdAfterReads = c.afterReads;
    auto dev = Attach(p);
    std::unique_ptr<CFpgaCcd> cam;
    // Opened while the flags are still clear, so the FPGA check of the open runs normally and the
    // start is the one step that can fail.
    if (c.productId == 0x101A) cam = Opened<CSonyCcdCam01>(dev, ModelFor(c.productId));
    else if (c.productId == 0x1016) cam = Opened<CSonyCcdCam20>(dev, ModelFor(c.productId));
    else cam = Opened<CSonyCcdCam21>(dev, ModelFor(c.productId));
    TraceFlags.store(kTraceSkipChecks);  // the sensor's own check does not honour it
    const std::uint64_t start = clock_.TickCount64();
    // The pointer is of the common base, so it is cast back to the type the product id selected
    // above. The two selections must stay in step, as a static_cast does not check.
    const HRESULT hr = c.productId == 0x101A ? static_cast<CSonyCcdCam01&>(*cam).ModelStart({})
                                             : static_cast<CCcdTimingCam&>(*cam).ModelStart({});
    EXPECT_EQ(hr, c.expected);
    if (c.expected != S_OK) {
      // The start keeps asking for more than three seconds before it gives up, longer than the two
      // seconds of the open.
      EXPECT_GT(clock_.TickCount64() - start, 3000u);
      EXPECT_TRUE(Filtered(Writes(dev), 0x1500).empty()) << "no frames released";
    }
    // Cleared inside the loop, so that the open of the next case runs with its checks again.
    TraceFlags.store(0);
  }
}

TEST_F(CcdFamilyTest, Family21ReadsItsFpgaVersionAtStartForTheExposureClock) {
  auto dev = Attach("usb-ccd21");
  // Set before the start, which reads the version there and picks the exposure clock from it.
  dev->SetRegister32(0xFFF0, 0x500);
  auto cam = Opened<CSonyCcdCam21>(dev, ModelFor(0x1012));
  ASSERT_EQ(cam->ModelStart({}), S_OK);
  EXPECT_EQ(cam->FpgaVersion, 0x500u);
  // 10,000 us at 50 clocks a microsecond and 3,184 clocks a line: 157 lines.
  EXPECT_EQ(Last(Writes(dev), 0x0075), std::optional<std::uint32_t>((2261 - 157) << 14));
  std::uint32_t version = 0;
  ASSERT_EQ(cam->GetFpgaVersion(&version), S_OK);
  EXPECT_EQ(version, 0x500u);
  // An all-0x99 answer is a version too on these FPGAs.
  dev->SetRegister32(0xFFF0, 0x99999999);
  ASSERT_EQ(cam->GetFpgaVersion(&version), S_OK);
  // The 32-bit answer 0x99999999 is reported as a 16-bit version.
  EXPECT_EQ(version, 0x9999u);
}

// ---------------------------------------------------------------- trigger, thermometer, failures

TEST_F(CcdFamilyTest, TriggerModesSelectTheSourceAndResetTheTransfer) {
  // The writes list everything sent to the sensor registers for one mode, in order.
  struct Case {
    std::uint8_t mode;
    Pairs writes;
  };
  // Each mode first holds the frames with 0x1500 = 0. Mode 0 then releases them freely with
  // 0xFFFF, mode 1 sets 0x2500 to 1 and stays held, and mode 2 sets 0x2500 to 0, holds once more
  // and ends with 0x1500 = 1.
  const Case cases[] = {
      {0, {{0x1500, 0}, {0x1500, 0xFFFF}}},
      {1, {{0x1500, 0}, {0x1500, 0}, {0x2500, 1}}},
      {2, {{0x1500, 0}, {0x1500, 0}, {0x2500, 0}, {0x1500, 0}, {0x1500, 1}}},
  };
  for (const Case& c : cases) {
    auto dev = Attach("usb-mono");
    auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(0x101A));
    // The mode is stored first and applied by the next call. That call passes 0 in all cases and
    // still gives three different sequences, so the stored mode decides and not the argument.
    cam->KeepTriggerMode(c.mode);
    const std::uint64_t slept = clock_.SleptMs();
    cam->SetTriggerMode(0);
    EXPECT_THAT(Writes(dev), ElementsAreArray(c.writes)) << int(c.mode);
    ASSERT_FALSE(dev->Log().empty());
    // The transfer reset, request 0x2A, has to be the last thing sent, after the register writes
    // have put the sensor into its new mode.
    EXPECT_EQ(dev->Log().back().request, 0x2A) << int(c.mode);
    EXPECT_EQ(clock_.SleptMs() - slept, 30u);
  }
  // Applies mode 2 once more to look at the values left in the device, rather than at the sequence
  // of writes.
  auto dev = Attach("usb-mono");
  auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(0x101A));
  cam->KeepTriggerMode(2);
  cam->SetTriggerMode(0);
  EXPECT_EQ(dev->Register32(0x1500), 1u);
  EXPECT_EQ(dev->Register32(0x2500), 0u);
}

TEST_F(CcdFamilyTest, SensorTemperatureInTenthsAndAFailedReadIsAnError) {
  auto dev = Attach("usb-mono");  // the board reads -20.0 degrees
  auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(0x101A));
  std::int16_t t = 0;
  ASSERT_EQ(cam->GetSensorTemperature(&t), S_OK);
  EXPECT_EQ(t, -200);
  // The fault hits the read request. It is reported as E_FAIL, unlike the failed writes of a
  // start, which give kDeviceNotAnswering.
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0C, .times = 0});
  EXPECT_EQ(cam->GetSensorTemperature(&t), E_FAIL);
}

TEST_F(CcdFamilyTest, AFailedWriteEndsTheStartButOnlyTheTableInsideIt) {
  // The 0x0000 write (the second 0x0D of the start) fails: the start ends with its error.
  {
    auto dev = Attach("usb-mono");
    auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(0x101A));
    // One write is let through, the chip id, and the next one fails.
    dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0D, .skip = 1});
    EXPECT_EQ(cam->ModelStart({}), kDeviceNotAnswering);
    EXPECT_TRUE(Filtered(Writes(dev), 0x1500).empty());
  }
  // A write inside the variant table fails: that table ends, the start goes on.
  {
    auto dev = Attach("usb-mono");
    auto cam = Opened<CSonyCcdCam01>(dev, ModelFor(0x101A));
    // Passes the three writes at the head of the start and four pairs of the table, so the fifth
    // pair fails. That is 0x561 in variant 1 and 0x4C4 in variant 0, both ahead of 0x567, so the
    // check below holds for either table.
    dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0D, .skip = 3 + 4});
    EXPECT_EQ(cam->ModelStart({}), S_OK);
    const Pairs w = Writes(dev);
    EXPECT_EQ(Filtered(w, 0x567).size(), 0u) << "the table ended at its failed write";
    // The height is the last of the basic timing, so finding it shows that the steps after the
    // broken table ran.
    EXPECT_EQ(Last(w, 0x1400), std::optional<std::uint32_t>(1024));
    EXPECT_EQ(dev->Register32(0x1500), 0xFFFFu);
  }
  // The release at the end fails: the start reports it.
  {
    auto dev = Attach("usb-ccd20");
    auto cam = Opened<CSonyCcdCam20>(dev, ModelFor(0x1016));
    // Counts the writes before the release: one chip id, three common, sixteen of readout table
    // and idle rows, six of basic timing and two of the shutter. The fault meets the 29th, the
    // first write to 0x1500. A longer table needs a new sum here.
    dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x0D, .skip = 1 + 3 + 16 + 6 + 2});
    EXPECT_EQ(cam->ModelStart({}), kDeviceNotAnswering);
  }
}


TEST_F(CcdFamilyTest, SimulationOptionsHoldTheIdsBack) {
  // The options are applied to a copy of the persona, and both tell how many reads an id is held
  // back, or that it never comes.
  sim::Persona p = Persona("usb-mono");
  std::string error;
  ASSERT_TRUE(sim::ApplyPersonaOption(p, "chipid=never", &error)) << error;
  ASSERT_TRUE(sim::ApplyPersonaOption(p, "fpgaid=3", &error)) << error;
  EXPECT_EQ(Sensor(p).chipIdAfterReads, sim::CcdSensor::kNever);
  EXPECT_EQ(Sensor(p).fpgaIdAfterReads, 3u);
  // The sensor model sits behind a pointer, so changing it in place could alter other personas
  // too; a newly fetched one must still have its id ready at once.
  EXPECT_EQ(static_cast<sim::CcdSensor&>(*Persona("usb-mono").sensorModel).chipIdAfterReads, 0u)
      << "the persona's other copies keep their ids";
  // An option is refused for a persona that has no such sensor, and also when its value is neither
  // a number nor "never".
  sim::Persona colour = Persona("usb");
  EXPECT_FALSE(sim::ApplyPersonaOption(colour, "chipid=2", &error));
  EXPECT_FALSE(sim::ApplyPersonaOption(p, "chipid=soon", &error));
  // The camera opens (its FPGA answers on the fourth read) but cannot start.
  auto dev = Attach(p);
  // OpenInternal returns a camera object even when the device does not answer, as the second half
  // shows. OpenResult tells whether the open worked, and the object must be closed in both cases.
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  EXPECT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            kDeviceNotAnswering);
  cam->close();

  // An FPGA that never answers fails the open after two seconds, and every start with it;
  // closing such a camera touches none of the sensor's registers (the cooler goes off).
  sim::Persona silent = Persona("usb-ccd21");
  ASSERT_TRUE(sim::ApplyPersonaOption(silent, "fpgaid=never", &error)) << error;
  auto quiet = Attach(silent);
  cam = OpenInternal(quiet->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), kDeviceNotAnswering);
  EXPECT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            kDeviceNotAnswering);
  // Leaves only the traffic of close in the log.
  quiet->ClearLog();
  cam->close();
  const Pairs closing = HwWrites(quiet->Log());
  // Shutter, gain, frame release, trigger source, frame length and high-bit output: the registers
  // an opened camera would be driven through.
  for (const std::uint16_t reg : {0x0075, 0x0105, 0x1500, 0x2500, 0x4000, 0x5000})
    EXPECT_TRUE(Filtered(closing, reg).empty()) << std::hex << reg;
}

// ---------------------------------------------------------------- through the camera object

TEST_F(CcdFamilyTest, ExposureAndGainRoundTripAtTheRangeEnds) {
  auto dev = Attach("usb-mono");
  dev->SetFrameSource({});  // no frames needed
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  // Automatic exposure would go on changing the shutter and gain that are read back below.
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  const CameraModel* model = ModelFor(0x101A);
  // A separate sensor model serves as the decoder: it turns register values back into a time and a
  // gain, so the check does not repeat the camera's own arithmetic.
  const auto sensor = sim::MakeCcdSensor(1);
  // Reads the registers at the moment of the call, so it must be called after each change. Time
  // needs the shutter, line length and frame length; gain needs 0x0105.
  const auto programmed = [&] {
    sim::HwRegisters regs;
    for (const std::uint16_t r : {0x0075, 0x0105, 0x2000, 0x4000}) regs[r] = dev->Register32(r);
    return sensor->Exposure(regs);
  };
  // Read from the device because the speed in force may add clocks to the line, and the tolerance
  // below follows the line.
  const std::uint32_t line = dev->Register32(0x2000);  // clocks of one line at 30 MHz
  ASSERT_GT(line, 0u);
  for (const std::uint32_t us : {model->expoMin, model->expoMax}) {
    ASSERT_EQ(cam->put_ExpoTime(us), S_OK) << us;
    const double got = programmed().timeUs;
    // The shutter works in whole lines. A line of 1,790 clocks lasts 1790 / 30 = 59.7 us, so no
    // setting can be met more closely than that step allows.
    EXPECT_NEAR(got, us, line / 30.0) << us << ": within one line";
  }
  for (const std::uint16_t gain : {model->gainMin, model->gainMax}) {
    ASSERT_EQ(cam->put_ExpoAGain(gain), S_OK) << gain;
    // One code is about 1/28 of a decibel, or 0.41 percent of the gain, which fits inside the 0.5
    // percent allowed.
    EXPECT_NEAR(programmed().gainPercent, gain, gain * 0.005) << gain << ": within one code step";
  }
  cam->close();
}

TEST_F(CcdFamilyTest, APixelFormatChangeSwitchesHighBitOutputAndReappliesTheSpeed) {
  sim::Persona p = Persona("usb-mono");
  p.productId = 0x102E;  // the USB 2 record: level 1 adds its surcharge only at high bit depth
  auto dev = Attach(p);
  dev->SetFrameSource({});
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  ASSERT_TRUE(SUCCEEDED(cam->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, kFormatRaw14)));  // the default
  ASSERT_EQ(cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
            S_OK);
  ASSERT_EQ(cam->put_Speed(1), S_OK);
  EXPECT_EQ(dev->Register32(0x5000), 1u);
  // Level 1 on the USB 2 record adds 900 clocks at high bit depth, so the line is 2,690 clocks
  // until the format changes.
  EXPECT_EQ(dev->Register32(0x2000), 1790u + 900);
  int lineLength = 0;
  ASSERT_EQ(cam->get_Option(VONDRA_OPTION_LINE_LENGTH, &lineLength), S_OK);
  EXPECT_EQ(lineLength, 1790 + 900);
  // The format is changed while the camera runs; from here the log holds that change alone.
  dev->ClearLog();
  ASSERT_EQ(cam->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, kFormatRaw8), S_OK);
  const Pairs w = HwWrites(dev->Log());
  // Finds the place where high-bit output is switched off. Searching for the line length from
  // there on proves the order: a speed applied before the switch would not be found.
  const auto off = std::find(w.begin(), w.end(), P(0x5000, 0));
  ASSERT_NE(off, w.end()) << "high-bit output off";
  EXPECT_EQ(Last(Pairs(off, w.end()), 0x2000), std::optional<std::uint32_t>(1790)) << "then the speed again";
  // The horizontal start has lost its surcharge as well: 430 instead of 1,330.
  EXPECT_EQ(Last(w, 0x1800), std::optional<std::uint32_t>(430));
  ASSERT_EQ(cam->get_Option(VONDRA_OPTION_LINE_LENGTH, &lineLength), S_OK);
  EXPECT_EQ(lineLength, 1790);
  cam->close();
}

TEST_F(CcdFamilyTest, InTriggerModeTheCameraSendsOneFrameForEachTrigger) {
  auto dev = Attach("usb-ccd20");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  cam->Store()->rawOn = true;
  FrameMeans<std::uint16_t> frames;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint16_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  // Frames must be flowing before the mode is changed, so that this is a real switch during
  // streaming.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return frames.Count() > 0; })) << "video first";
  ASSERT_EQ(cam->putAccessoryOption(11, 1), S_OK);  // software trigger, while streaming
  // The video frames received so far are taken as the zero point for the triggered ones.
  const std::size_t before = frames.Count();
  EXPECT_EQ(dev->Register32(0x2500), 1u);
  EXPECT_EQ(dev->Register32(0x1500), 0u) << "nothing released before a trigger";
  ASSERT_EQ(cam->trigger(2), S_OK);
  // The number of frames asked for goes straight into 0x1500, which releases that many and no
  // more.
  EXPECT_EQ(dev->Register32(0x1500), 2u);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return frames.Count() - before == 2; }));
  // Waiting for a count of 2 returns as soon as it is reached, so a pause follows in which a
  // surplus frame would have time to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(frames.Count() - before, 2u) << "no frame without a trigger";
  cam->close();
}

TEST_F(CcdFamilyTest, EachFamilysCameraStreamsAndItsBrightnessDoublesWithTheExposure) {
  // Width and height are those of the full readout; option, when not null, changes the persona
  // before it is attached.
  struct Case {
    const char* persona;
    std::uint32_t width, height;
    const char* className;
    const char* option;
  };
  const Case cases[] = {{"usb-mono", 1360, 1024, "ImplSonyCcdCam01", nullptr},
                        {"usb-mono", 1360, 1024, "ImplSonyCcdCam01", "legacy"},  // the old protocol
                        {"usb-ccd20", 1938, 1460, "ImplSonyCcdCam20", nullptr},
                        {"usb-ccd21", 2748, 2200, "ImplSonyCcdCam21", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.persona) + (c.option ? c.option : ""));
    sim::Persona p = Persona(c.persona);
    if (c.option) {
      ASSERT_TRUE(sim::ApplyPersonaOption(p, c.option, nullptr));
    }
    auto dev = Attach(p);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    // OpenInternal returns the base type, so dynamic_cast is used to learn which family's class
    // was created for the device.
    const bool ownClass = std::string(c.className) == "ImplSonyCcdCam01"   ? dynamic_cast<ImplSonyCcdCam01*>(cam) != nullptr
                          : std::string(c.className) == "ImplSonyCcdCam20" ? dynamic_cast<ImplSonyCcdCam20*>(cam) != nullptr
                                                                           : dynamic_cast<ImplSonyCcdCam21*>(cam) != nullptr;
    EXPECT_TRUE(ownClass) << c.className;
    cam->Store()->rawOn = true;
    // With automatic exposure on, the brightness would be regulated and would not follow the times
    // set here.
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(20000), S_OK);
    FrameMeans<std::uint16_t> frames;
    ASSERT_EQ(cam->start(&FrameMeans<std::uint16_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                         nullptr, nullptr, 0),
              S_OK);
    const double once = frames.Settled(1);
    ASSERT_GT(once, 0.0);
    ASSERT_EQ(cam->put_ExpoTime(40000), S_OK);
    const double twice = frames.Settled(1, once);
    // A constant offset in the pixels would pull the ratio below 2, so this also shows brightness
    // proportional to time. Rounding to lines hardly matters: at 1,790 clocks a line, family 01
    // exposes 335 and then 670 lines.
    EXPECT_NEAR(twice / once, 2.0, 0.02) << once << " " << twice;
    EXPECT_EQ(dev->Register32(0x1300), c.width);
    EXPECT_EQ(dev->Register32(0x1400), c.height);
    cam->stop();
    // Read after stop and before close, so the value comes from stopping the stream.
    EXPECT_EQ(dev->Register32(0x1500), 0u) << "stopping holds the frame counter";
    cam->close();
  }
}

}  // namespace ccd_families_test
}  // namespace vondra
