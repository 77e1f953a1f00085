// Family 22 (the large cooled CMOS camera behind a 16-bit FPGA register file) against its
// register-level simulated camera: the FPGA id check, the sensor start, exposure, gain,
// speed and transfer geometry as register sequences, the long-exposure trigger, the window
// alignment, the frame trailer, and a stream whose brightness follows the exposure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/front_buffer.h"
#include "device/tests/usb_test_support.h"
#include "frame_means.h"
#include "sim/sim_cmos_sensor.h"
#include "testsupport/wait.h"

namespace vondra {
namespace cmos22_family_test {

using P = std::pair<std::uint16_t, std::uint16_t>;
using Pairs = std::vector<P>;
using cmos22::Sensor;

constexpr std::uint16_t kProductId = 0x12C1;

// Every 16-bit register write of a log in order: single masked writes and the entries of
// bulk lists.
Pairs Writes16(const std::vector<sim::RequestRecord>& log) {
  Pairs out;
  for (const auto& r : log) {
    if (r.request == 0x0B) out.emplace_back(r.plainIndex, r.plainValue);
    // A bulk list is a run of four-byte entries, register before value and low byte first: 00 10
    // 14 18 is {0x1000, 0x1814}. IsIn() leaves out the transfers that read, and a tail shorter
    // than four bytes is ignored.
    if (r.request == 0xDA && !r.IsIn())
      for (std::size_t i = 0; i + 4 <= r.data.size(); i += 4)
        out.emplace_back(static_cast<std::uint16_t>(r.data[i] | r.data[i + 1] << 8),
                         static_cast<std::uint16_t>(r.data[i + 2] | r.data[i + 3] << 8));
  }
  return out;
}
// Keeps one list per transfer, where Writes16 would run them together. The exposure and gain tests
// need this to show that their registers go out in a single transfer.
std::vector<Pairs> BulkLists(const std::vector<sim::RequestRecord>& log) {
  std::vector<Pairs> out;
  for (const auto& r : log)
    if (r.request == 0xDA && !r.IsIn()) out.push_back(Writes16({r}));
  return out;
}
std::optional<std::uint16_t> Last(const Pairs& all, std::uint16_t reg) {
  std::optional<std::uint16_t> v;
  for (const P& p : all)
    if (p.first == reg) v = p.second;
  return v;
}
// Returns all.size() when the run is not there. The from argument lets a caller demand that one
// run comes after another.
std::size_t Find(const Pairs& all, const Pairs& run, std::size_t from = 0) {
  for (std::size_t i = from; i + run.size() <= all.size(); ++i)
    if (std::equal(run.begin(), run.end(), all.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return all.size();
}

// The camera under test reads its resolution and pixel format from the fixture's two bytes through
// pointers, so a test sets the readout by assigning them. The fixture has to outlive the camera,
// which a local variable in the test body ensures.
class Cmos22Test : public test::UsbSimTest {
 protected:
  Cmos22Test() { TraceFlags.store(0); }

  static sim::CmosFpgaSensor& Sensor22(const sim::Persona& p) {
    return static_cast<sim::CmosFpgaSensor&>(*p.sensorModel);
  }
  std::unique_ptr<CSonyCmosCam22> Device(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    auto cam = std::make_unique<CSonyCmosCam22>(ProcessLibrary().Host(), ModelFor(kProductId), nullptr,
                                                dev->Path().c_str());
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    return cam;
  }
  std::unique_ptr<CSonyCmosCam22> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev) {
    auto cam = Device(dev);
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }

  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = kFormatRaw8;
};

// 0x0400 may be written only after the id has matched. Ten wrong reads merely delay that write,
// while a camera that stays silent must show no write to the register at all, hence the empty
// expectation.
TEST_F(Cmos22Test, OpenWaitsForTheFpgaIdThenEnablesTheFpga) {
  struct Case {
    std::uint32_t after;
    HRESULT expected;
  };
  for (const Case c : {Case{0, S_OK}, Case{10, S_OK}, Case{sim::CmosFpgaSensor::kNever, kDeviceNotAnswering}}) {
    SCOPED_TRACE(c.after);
    sim::Persona p = Persona("usb-cmos22");
    Sensor22(p).fpgaIdAfterReads = c.after;
    auto dev = Attach(p);
    auto cam = Device(dev);
    EXPECT_EQ(cam->ModelOpen(), c.expected);
    const Pairs w = Writes16(dev->Log());
    EXPECT_EQ(Last(w, 0x0400), c.expected == S_OK ? std::optional<std::uint16_t>(1) : std::nullopt);
    bus_.DetachAll();
  }
  // The simulation option that holds the id back, for both FPGA cameras.
  for (const char* persona : {"usb-cmos22", "usb-cmos23"}) {
    SCOPED_TRACE(persona);
    sim::Persona p = Persona(persona);
    std::string error;
    EXPECT_FALSE(sim::ApplyPersonaOption(p, "chipid=3", &error));
    ASSERT_TRUE(sim::ApplyPersonaOption(p, "fpgaid=never", &error)) << error;
    EXPECT_EQ(Sensor22(Persona(persona)).fpgaIdAfterReads, 0u) << "the persona list keeps its own";
    auto dev = Attach(p);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    // An object comes back even when the camera does not answer. The failure is found in
    // OpenResult(), and the object still has to be closed.
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), kDeviceNotAnswering);
    cam->close();
    bus_.DetachAll();
  }
}

// Walks the complete write log with a cursor: twelve initial writes, the readout index, an extra
// depth write at index 0, the mode table, three transfer registers and the window. Each block is
// compared where the one before it ended, and the last runs to the end of the log, so a missing,
// extra or misplaced write fails.
TEST_F(Cmos22Test, SensorStartWritesTheInitialTableTheModeTableAndTheWindow) {
  struct Case {
    std::uint8_t index;
    std::uint8_t format;
    std::uint16_t variant;  // sensor 0x01
    std::uint16_t depth;    // sensor 0x02
    std::uint32_t width, height;
    std::uint16_t vStart, column, readout;
  };
  const Case cases[] = {{0, kFormatRaw8, 0x0100, 0x0254, 6224, 4168, 25, 6, 45},
                        {0, kFormatRaw16, 0x0100, 0x0280, 6224, 4168, 25, 6, 45},
                        {1, kFormatRaw8, 0x0105, 0x0254, 3104, 2084, 25, 8, 23},
                        {2, kFormatRaw8, 0x0107, 0x0254, 2064, 1386, 27, 6, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.index) * 10 + c.format);
    auto dev = Attach("usb-cmos22");
    resolution_ = c.index;
    format_ = c.format;
    auto cam = Opened(dev);
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    const Pairs w = Writes16(dev->Log());
    const bool high = c.format == kFormatRaw16;
    const Pairs initial = {Sensor(0x42, 0), Sensor(0x43, 0),    Sensor(0x44, 0),    Sensor(0x45, 0),
                           {0x1001, 0xEE01}, Sensor(0x00, 0x04), Sensor(0x03, 0x10), Sensor(0x07, 0x01),
                           Sensor(0x51, 0x08), {0x1001, 0x1300}, {0xBF00, 0xEE},     {0x0200, high ? 1 : 0}};
    ASSERT_GE(w.size(), initial.size());
    EXPECT_EQ(Pairs(w.begin(), w.begin() + 12), initial);
    std::size_t at = 12;
    EXPECT_EQ(w[at++], P(0x2000, c.index));
    if (c.index == 0) {
      EXPECT_EQ(w[at++], P(0x0300, high ? 3 : 1));
    }
    // Comparing with ModeTable's own result proves the table's place and completeness, not its
    // values; the fixed entries checked below pin down some of those.
    const Pairs table = cmos22::ModeTable(c.index, high, false);
    EXPECT_EQ(table.size(), c.index == 2 ? 126u : 125u);
    EXPECT_EQ(Pairs(w.begin() + at, w.begin() + at + table.size()), table);
    // The table for index 2 has an additional entry ahead of these two, so variant and depth lie
    // one row further down.
    const std::size_t row = c.index == 2 ? 1 : 0;
    EXPECT_EQ(table[row], P(0x1000, c.variant));
    EXPECT_EQ(table[row + 1], P(0x1000, c.depth));
    EXPECT_EQ(table.back(), P(0x100A, 0x7B00));
    EXPECT_EQ(table[table.size() - 7], P(0x100A, 0x7500));
    at += table.size();
    const Pairs transfer = cmos22::TransferPairs(c.width, c.height, high);
    EXPECT_EQ(Pairs(w.begin() + at, w.begin() + at + 3), transfer);
    at += 3;
    // The sensor is given 40 rows more than the bridge: 4,168 becomes 4,208, or 0x1070, sent as
    // 0x70 and then 0x10, while 0xA400 still gets 4,168.
    const std::uint32_t rows = c.height + 40;
    const Pairs window = {Sensor(0x08, static_cast<std::uint8_t>(c.vStart)),
                          Sensor(0x09, 0),
                          Sensor(0x0A, static_cast<std::uint8_t>(rows & 0xFF)),
                          Sensor(0x0B, static_cast<std::uint8_t>(rows >> 8)),
                          {0xA200, static_cast<std::uint16_t>(c.width / 4)},
                          {0xA400, static_cast<std::uint16_t>(c.height)},
                          {0xA600, c.column},
                          {0xA800, c.readout},
                          {0x0A00, 0xFFFF},
                          {0xEE00, 1}};
    EXPECT_EQ(Pairs(w.begin() + at, w.end()), window);
    bus_.DetachAll();
  }
}

// The switch holds the counter and puts the sensor in standby before the new table goes out, then
// wakes the sensor and releases the counter at the very end. Leaving passes the same index 1, yet
// 0x2000 gets 0, because the readout to return to is the one behind Owner.
TEST_F(Cmos22Test, AStillSwitchesToItsReadoutAndLeavingReturnsToThePreviews) {
  auto dev = Attach("usb-cmos22");
  auto cam = Opened(dev);  // the preview runs at index 0
  cam->ModelStill(1, true, false);
  Pairs w = Writes16(dev->Log());
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(Pairs(w.begin(), w.begin() + 3), (Pairs{{0x0A00, 0}, Sensor(0x00, 0x01), {0x2000, 1}}));
  EXPECT_EQ(w[3], cmos22::ModeTable(1, false, false)[0]);
  EXPECT_EQ(Last(w, 0xA200), std::optional<std::uint16_t>(3104 / 4));
  EXPECT_EQ(Last(w, 0xA400), std::optional<std::uint16_t>(2084));
  EXPECT_EQ(Pairs(w.end() - 2, w.end()), (Pairs{Sensor(0x00, 0x00), {0x0A00, 0xFFFF}})) << "readout restarted";
  dev->ClearLog();
  cam->ModelStill(1, false, false);
  w = Writes16(dev->Log());
  EXPECT_EQ(Last(w, 0x2000), std::optional<std::uint16_t>(0));
  EXPECT_EQ(Last(w, 0xA200), std::optional<std::uint16_t>(6224 / 4));
  EXPECT_EQ(Last(w, 0x0A00), std::optional<std::uint16_t>(0xFFFF));
}

TEST_F(Cmos22Test, IndexZeroTablesDifferByDepthAndLowNoiseInTheirOwnRows) {
  const auto differing = [](const Pairs& a, const Pairs& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  };
  EXPECT_EQ(differing(cmos22::ModeTable(0, true, false), cmos22::ModeTable(0, false, false)), 48u);
  const Pairs normal = cmos22::ModeTable(0, false, false), quiet = cmos22::ModeTable(0, false, true);
  EXPECT_EQ(differing(normal, quiet), 9u);
  // Collects the names of the changed registers without their settings. In each pair the high byte
  // of the value is the sensor register and the low byte its setting, so the shift by 8 turns
  // 0x0100 into register 0x01.
  Pairs changed;
  for (std::size_t i = 0; i < normal.size(); ++i)
    if (normal[i] != quiet[i]) changed.emplace_back(quiet[i].first, quiet[i].second >> 8);
  const Pairs named = {{0x1000, 0x01}, {0x1002, 0xD3}, {0x1006, 0x77}, {0x100A, 0x2F}, {0x100A, 0x30},
                       {0x100A, 0x31}, {0x100A, 0x32}, {0x100A, 0x36}, {0x100A, 0x37}};
  EXPECT_EQ(changed, named);
}

// The numbers follow from 72 clocks a microsecond: 10,000 us is 720,000 clocks, or 600 lines of
// 1,200. The frame is the window plus 56 lines, or longer when the exposure needs it. The shutter
// is frame minus lines, 3,624 in fine mode, and half of that, 1,812, in coarse mode. At 6,000
// lines the frame grows just enough to leave a shutter of 1: two lines more in coarse mode, one in
// fine mode.
TEST_F(Cmos22Test, ExposureGoesOutAsOneBulkListOfSevenPairs) {
  // Line length 1200 clocks (72 MHz), window 4168 lines: frame 4224.
  struct Case {
    std::uint32_t us;
    bool fine;
    std::uint32_t lines, frame, shutter;
  };
  const Case cases[] = {
      {10000, false, 600, 4224, 1812},     // coarse: the shutter counts pairs of lines
      {10000, true, 600, 4224, 3624},      // fine: single lines
      {1, false, 2, 4224, 2111},           // one line is raised to two in coarse mode
      {1, true, 1, 4224, 4223},            // and stays one in fine mode
      {100000, false, 6000, 6002, 1},      // past the frame: the frame stretches
      {100000, true, 6000, 6001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us * 10 + c.fine);
    const cmos22::ExposureProgram p = cmos22::Exposure(c.us, 1200, 4168, c.fine);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.shutter, c.shutter);
    // The 21,600,000 clocks are 300 ms at 72 MHz. The period is therefore negative for frames
    // under 18,000 lines of 1,200 clocks and needs signed 64-bit arithmetic.
    EXPECT_EQ(p.period, std::int64_t{1200} * c.frame - 21'600'000);
  }
  // A frame shorter than 300 ms: the period goes out as a 48-bit two's complement.
  const Pairs pairs = cmos22::ExposurePairs(cmos22::Exposure(10000, 1200, 4168, false));
  // 4,224 x 1,200 - 21,600,000 is -16,531,200, or 0xFFFFFF03C100 in 48 bits, sent from the top 16
  // bits down. The shutter, 1,812 or 0x0714, goes the other way, low byte first, to sensor 0x18
  // and 0x19.
  EXPECT_EQ(pairs, (Pairs{{0x1000, 0x1814}, {0x1000, 0x1907}, {0x4000, 0}, {0x5000, 0x1080}, {0x4400, 0xFFFF},
                          {0x4500, 0xFF03}, {0x4600, 0xC100}}));
  // A lines count at the top of 32 bits keeps the frame at 0xFFFFFFFD.
  EXPECT_EQ(cmos22::Exposure(0xFFFFFFFFu, 72, 4168, true).frame, 0xFFFFFFFDu);

  auto dev = Attach("usb-cmos22");
  auto cam = Opened(dev);
  cam->WindowHeight = 4168;
  ASSERT_EQ(cam->SetExpoTime(10000), S_OK);
  const auto lists = BulkLists(dev->Log());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0], pairs);
}

// The code is 4096 - 4096 / gain, with the gain as a factor and the result cut to a whole number:
// 10x gives 4096 - 409.6, so 3686, 2x gives 2048 and 100x gives 4055. Without the lower limit a
// gain of 0 would have no quotient at all.
TEST_F(Cmos22Test, GainCodeRangeAndModeGoOutAsOneBulkList) {
  EXPECT_EQ(cmos22::GainCode(100), 0);
  EXPECT_EQ(cmos22::GainRange(0), 0);
  EXPECT_EQ(cmos22::GainCode(1000), 3686);
  EXPECT_EQ(cmos22::GainRange(3686), 4);
  EXPECT_EQ(cmos22::GainMode(3686, false), 0x10);
  EXPECT_EQ(cmos22::GainRange(cmos22::GainCode(200)), 2);  // 2048
  EXPECT_EQ(cmos22::GainMode(0, true), 0x01);
  EXPECT_EQ(cmos22::GainCode(0), 0) << "below 1x is 1x, not a wrapped code";
  EXPECT_EQ(cmos22::GainCode(10000), 4095 - 40);

  auto dev = Attach("usb-cmos22");
  auto cam = Opened(dev);
  ASSERT_EQ(cam->SetExpoGain(1000), S_OK);
  const auto lists = BulkLists(dev->Log());
  ASSERT_EQ(lists.size(), 1u);
  // 3686 is 0x0E66. The register pairs 0x30/0x31 and 0x32/0x33 both get the code, low byte first,
  // and the mode and the range follow in the same transfer.
  EXPECT_EQ(lists[0], (Pairs{Sensor(0x30, 0x66), Sensor(0x31, 0x0E), Sensor(0x32, 0x66), Sensor(0x33, 0x0E),
                             Sensor(0x2F, 0x10), Sensor(0x4F, 0x04)}));
}

TEST_F(Cmos22Test, SpeedSetsTheLineLengthOfTheReadoutDepthAndLink) {
  struct Case {
    std::uint32_t level;
    std::uint16_t productId;  // 0x12C1 the USB 3 record, 0x12C2 ... the USB 2 one
    std::uint8_t index;
    std::uint8_t format;
    std::uint32_t line;
  };
  const Case cases[] = {{0, kProductId, 0, kFormatRaw8, 2400}, {0, kProductId, 0, kFormatRaw16, 5000},
                        {1, kProductId, 1, kFormatRaw16, 1606}, {2, kProductId, 2, kFormatRaw8, 454},
                        {5, kProductId, 2, kFormatRaw16, 790}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100 + c.index * 10 + c.format);
    auto dev = Attach("usb-cmos22");
    resolution_ = c.index;
    format_ = c.format;
    auto cam = Opened(dev);
    ASSERT_EQ(cam->SetStreamSpeed(c.level), S_OK);
    // A speed change also writes 0x1D00, whose value depends on the depth alone in these cases:
    // 400 at 8 bits and 2,000 above.
    EXPECT_EQ(Writes16(dev->Log()), (Pairs{{0x8000, static_cast<std::uint16_t>(c.line)},
                                           {0x1D00, static_cast<std::uint16_t>(c.format == kFormatRaw16 ? 2000 : 400)}}));
    EXPECT_EQ(cam->GetLineLength(), c.line);
    bus_.DetachAll();
  }
  // The USB 2 record's rows and the low-noise column of the full readout.
  EXPECT_EQ(cmos22::LineLength(0, false, 0, true, false), 59000u);
  EXPECT_EQ(cmos22::LineLength(1, false, 1, false, false), 6400u);
  // The last argument selects low noise and the second is false for USB 2. At level 0, low noise
  // takes 10,000 clocks where the normal 16-bit readout in the table above takes 5,000.
  EXPECT_EQ(cmos22::LineLength(0, true, 0, true, true), 10000u);
  EXPECT_EQ(cmos22::LineLength(2, true, 0, true, true), 5000u);
  EXPECT_EQ(cmos22::LineLength(2, false, 2, true, false), 5904u);
}

TEST_F(Cmos22Test, TransferSizeCountsKilobyteBlocksOfEachLine) {
  // 6,224 bytes are 6 blocks of 1,024 and 80 bytes over, or 5 units of 16: hence 5 in the high
  // byte and 6 in the low one. The partial block counts as a whole one, so the total is 7 x 4,168
  // = 29,176. A line of exactly 2,048 bytes needs no such extra block.
  EXPECT_EQ(cmos22::TransferPairs(6224, 4168, false), (Pairs{{0x5A00, 0x0506}, {0x5C00, 29176}, {0x5E00, 0}}));
  // 12,448 bytes a line: 12 whole blocks and 10 sixteenths; 13 x 4168 = 54,184 blocks.
  EXPECT_EQ(cmos22::TransferPairs(6224, 4168, true), (Pairs{{0x5A00, 0x0A0C}, {0x5C00, 54184}, {0x5E00, 0}}));
  EXPECT_EQ(cmos22::TransferPairs(2048, 100, false), (Pairs{{0x5A00, 0x0002}, {0x5C00, 200}, {0x5E00, 0}}));
}

// Left and right move outward to multiples of 16, and a window under 96 x 32 is enlarged to that
// size. Columns 100 to 140 become 96 to 144 and then 96 to 192, since there is more room on the
// right. At the far corner the left edge goes back to 6224 - 96 = 6128 and the top to 4168 - 32 =
// 4136.
TEST_F(Cmos22Test, WindowIsAlignedAndWidenedTowardTheLargerMargin) {
  const cmos22::Size full{6224, 4168};
  struct Case {
    RoiRect in, out;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 6224, 4168}},
      {{17, 5, 1001, 499}, {16, 4, 1008, 500}},
      {{100, 100, 140, 110}, {96, 100, 192, 132}},           // narrow and low: grown right and down
      {{6200, 4150, 6224, 4168}, {6128, 4136, 6224, 4168}},  // at the far corner: grown left and up
  };
  for (const Case& c : cases) {
    const RoiRect r = cmos22::AlignWindow(c.in, full);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

TEST_F(Cmos22Test, TrailerGivesSequenceAndTimeStampAt180ClocksAMicrosecond) {
  std::vector<std::uint8_t> block(256 + 68, 0);
  const std::uint32_t seq = 4711;
  const std::uint64_t clocks = 180ull * 123456789;
  std::uint8_t* end = block.data() + block.size();
  std::memcpy(end - 20, &seq, 4);
  std::memcpy(end - 12, &clocks, 8);
  FrontBuffer frame;
  // A flag set beforehand has to survive: the trailer adds bit 0 for the sequence and bit 1 for
  // the time stamp, which makes 0x103.
  frame.info.v4.flag = 0x100;
  ApplyFrameTrailer(frame, end, cmos22::kTrailer);
  EXPECT_EQ(frame.info.v4.seq, seq);
  EXPECT_EQ(frame.info.v4.timestamp, 123456789u);
  EXPECT_EQ(frame.info.v4.flag, 0x103u);
  // A trailer without a time stamp sets only the sequence.
  FrontBuffer plain;
  // The 20 is the distance of the sequence from the end of the block, and the 0 after it says that
  // there is no time stamp, so bit 1 stays clear.
  ApplyFrameTrailer(plain, end, FrameTrailer{60, 20, 0, 1.0});
  EXPECT_EQ(plain.info.v4.seq, seq);
  EXPECT_EQ(plain.info.v4.flag, 0x1u);
  EXPECT_EQ(plain.info.v4.timestamp, 0u);
}

TEST_F(Cmos22Test, ThermometerInTenthsAndTheBoardProbeWokenWhileTheCoolerIsOff) {
  sim::Persona p = Persona("usb-cmos22");
  Sensor22(p).spec.temperatureTenths = -153;
  auto dev = Attach(p);
  auto cam = Opened(dev);
  std::int16_t t = 0;
  ASSERT_EQ(cam->GetSensorTemperature(&t), S_OK);
  EXPECT_EQ(t, -153);
  EXPECT_EQ(Writes16(dev->Log()), (Pairs{{0x8800, 0}, {0x8800, 0}}));
}

TEST_F(Cmos22Test, StopHoldsTheCounterPutsTheSensorInStandbyAndSwitchesTheCoolerOff) {
  auto dev = Attach("usb-cmos22");
  auto cam = Opened(dev);
  cam->ModelStop();
  // Order is part of the check: the counter is held before the sensor goes into standby, and
  // 0x4700, which SetTec(true) sets to 1, is cleared after both.
  EXPECT_EQ(Writes16(dev->Log()),
            (Pairs{{0x0A00, 0}, Sensor(0x00, 0x01), {0x4700, 0}, {0xE000, 0}, {0xF000, 0}}));
}

// A higher level writes a smaller number to 0x2700, and it does so before 0x2500 is set to 1, so
// the heater comes on with its new setting. Level 0 clears 0x2500 and leaves the other register
// alone.
TEST_F(Cmos22Test, HeatLevelsAndCooler) {
  struct Case {
    std::uint32_t level;
    Pairs writes;
  };
  const Case cases[] = {{0, {{0x2500, 0}}},
                        {1, {{0x2700, 350}, {0x2500, 1}}},
                        {2, {{0x2700, 250}, {0x2500, 1}}},
                        {3, {{0x2700, 150}, {0x2500, 1}}},
                        {4, {{0x2700, 0}, {0x2500, 1}}}};
  auto dev = Attach("usb-cmos22");
  auto cam = Opened(dev);
  for (const Case& c : cases) {
    dev->ClearLog();
    ASSERT_EQ(cam->SetHeat(c.level), S_OK);
    EXPECT_EQ(Writes16(dev->Log()), c.writes) << c.level;
  }
  dev->ClearLog();
  ASSERT_EQ(cam->SetTec(true), S_OK);
  // 0x4700 is held at 0 while the other cooler registers are written and goes to 1 at the end.
  EXPECT_EQ(Writes16(dev->Log()), (Pairs{{0x4700, 0}, {0xB100, 0}, {0xD000, 0}, {0xA000, 48}, {0x4700, 1}}));
  dev->ClearLog();
  ASSERT_EQ(cam->SetTecTarget(-100), S_OK);
  EXPECT_EQ(Writes16(dev->Log()), (Pairs{{0x4800, 0xFF9C}}));
}

// ---------------------------------------------------------------- through the camera object

TEST_F(Cmos22Test, TheCameraStreamsAndItsBrightnessDoublesWithTheExposure) {
  auto dev = Attach("usb-cmos22");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), S_OK);
  EXPECT_NE(dynamic_cast<ImplSonyCmosCam22*>(cam), nullptr);
  cam->Store()->rawOn = true;
  ASSERT_EQ(cam->put_eSize(2), S_OK);  // the 3x3 readout keeps the frames small
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(4000), S_OK);
  FrameMeans<std::uint8_t> frames;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  const double once = frames.Settled(1);
  ASSERT_GT(once, 0.0);
  ASSERT_EQ(cam->put_ExpoTime(8000), S_OK);
  const double twice = frames.Settled(1, once);
  EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;
  // The register counts groups of four pixels: 516 x 4 = 2,064.
  EXPECT_EQ(dev->Register16(0xA200) * 4u, 2064u);
  EXPECT_EQ(dev->Register16(0xA400), 1386u);
  cam->stop();
  EXPECT_EQ(dev->Register16(0x0A00), 0u) << "stopping holds the frame counter";
  cam->close();
}

// The limit itself still belongs to the short sequence: 6 s takes the long one, exactly 5 s the
// other. The long case runs first and ends with 0xB600 at 1, so the short sequence that follows
// also has to show that it begins by clearing that register.
TEST_F(Cmos22Test, ASoftwareTriggerAboveFiveSecondsTakesTheLongExposureSequence) {
  auto dev = Attach("usb-cmos22");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  cam->Store()->rawOn = true;
  ASSERT_EQ(cam->put_eSize(2), S_OK);
  ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
  ASSERT_EQ(cam->putAccessoryOption(11, 1), S_OK);  // software trigger
  FrameMeans<std::uint8_t> frames;
  ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                       nullptr, nullptr, 0),
            S_OK);
  const Pairs longStart = {Sensor(0x03, 0x10), {0x0A00, 0}, {0x0A00, 1}, {0x0A00, 0}, Sensor(0x03, 0x11), {0xB600, 1}};
  const Pairs shortStart = {{0xB600, 0}, Sensor(0x03, 0x10), {0x1001, 0xEE01}, {0x0A00, 0}};
  struct Case {
    std::uint32_t us;
    bool longSequence;
  };
  for (const Case c : {Case{6'000'000, true}, Case{5'000'000, false}}) {
    SCOPED_TRACE(c.us);
    ASSERT_EQ(cam->put_ExpoTime(c.us), S_OK);
    dev->ClearLog();
    ASSERT_EQ(cam->trigger(1), S_OK);
    const Pairs w = Writes16(dev->Log());
    if (c.longSequence) {
      const std::size_t at = Find(w, longStart);
      ASSERT_LT(at, w.size());
      // Searched from at, so the flush has to come after the start of the exposure and cannot be
      // matched by earlier writes.
      const std::size_t tail = Find(w, {{0xB200, 1}, {0xB200, 0}, {0x0A00, 1}, {0x1001, 0xEE05}, {0xB600, 1}}, at);
      EXPECT_LT(tail, w.size()) << "flush, then armed again";
    } else {
      EXPECT_EQ(Find(w, longStart), w.size());
      const std::size_t at = Find(w, shortStart);
      ASSERT_LT(at, w.size());
      EXPECT_EQ(Last(w, 0x0A00), std::optional<std::uint16_t>(1));
    }
  }
  cam->close();
}

}  // namespace cmos22_family_test
}  // namespace vondra
