// Families 02 and 07 (the colour CMOS cameras with an on-camera ISP) against their
// register-level simulated cameras: chip ids, the sensor start tables, window, packet
// layout, exposure, gain and speed as register sequences, the frame trailers, the still
// readouts, and a stream whose brightness follows the exposure. Also the simulator's
// reading of bulk lists split into pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "base/trace.h"
#include "camera/base_impl.h"
#include "camera/family_factories.h"
#include "device/front_buffer.h"
#include "device/tests/usb_test_support.h"
#include "frame_means.h"
#include "sim/sim_isp_cmos_sensor.h"
#include "testsupport/wait.h"

namespace vondra {
namespace cmos_isp_families_test {

using P = std::pair<std::uint16_t, std::uint16_t>;
using Pairs = std::vector<P>;

// Product ids handed to ModelFor to pick the model record. The speed tests use 0x13AE and 0x132C
// for the USB 2 records of the same two families.
constexpr std::uint16_t kPid02 = 0x13AD, kPid07 = 0x132B;

// One request of a log as the tests compare them: S a masked bridge write (0x0B), I a
// single sensor write (0x26), A a bulk bridge list (0xDA), D a bulk sensor list (0xDB).
struct Req {
  char kind;
  // One entry for S and I, the whole list in sending order for A and D. Equality compares kind and
  // order too, so a list sent as single writes does not match.
  Pairs pairs;
  friend bool operator==(const Req&, const Req&) = default;
};

// Reads the payload as little-endian 16-bit words, address then value: the bytes 1F 10 02 06
// become {0x101F, 0x0602}. The loop condition drops a tail shorter than four bytes. No mask is
// removed here, as list payloads are compared just as they were recorded.
Pairs Entries(const sim::RequestRecord& r) {
  Pairs out;
  for (std::size_t i = 0; i + 4 <= r.data.size(); i += 4)
    out.emplace_back(static_cast<std::uint16_t>(r.data[i] | r.data[i + 1] << 8),
                     static_cast<std::uint16_t>(r.data[i + 2] | r.data[i + 3] << 8));
  return out;
}

// Turns a log into comparable requests. Bridge writes already carry their plain index and value in
// the record, while single sensor writes are unmasked here by XOR with the camera's ScramblerWord,
// so a wrong mask shows up as wrong addresses. Reads and other request codes are dropped without
// notice, and a list sent in two pieces yields two entries.
std::vector<Req> Requests(const std::vector<sim::RequestRecord>& log, std::uint16_t mask) {
  std::vector<Req> out;
  for (const auto& r : log) {
    if (r.request == 0x0B) out.push_back({'S', {{r.plainIndex, r.plainValue}}});
    if (r.request == 0x26)
      out.push_back({'I', {{static_cast<std::uint16_t>(r.index ^ mask), static_cast<std::uint16_t>(r.value ^ mask)}}});
    if (r.request == 0xDA && !r.IsIn()) out.push_back({'A', Entries(r)});
    if (r.request == 0xDB && !r.IsIn()) out.push_back({'D', Entries(r)});
  }
  return out;
}

// Every bridge write in order: single writes and the entries of 0xDA lists.
Pairs BridgeWrites(const std::vector<sim::RequestRecord>& log) {
  Pairs out;
  for (const auto& r : log) {
    if (r.request == 0x0B) out.emplace_back(r.plainIndex, r.plainValue);
    if (r.request == 0xDA && !r.IsIn())
      for (const P& p : Entries(r)) out.push_back(p);
  }
  return out;
}

// Builds either family's camera class directly on a simulated device. The camera holds the
// addresses of resolution_ and format_, so tests set these two before the call that reads them,
// and the fixture must outlive the camera.
class IspFamiliesTest : public test::UsbSimTest {
 protected:
  IspFamiliesTest() { TraceFlags.store(0); }

  // Creates the camera without opening it, for tests that examine ModelOpen itself.
  template <class C>
  std::unique_ptr<C> Device(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t pid) {
    auto cam = std::make_unique<C>(ProcessLibrary().Host(), ModelFor(pid), nullptr, dev->Path().c_str());
    cam->Owner = &resolution_;
    cam->OwnerFormat = &format_;
    return cam;
  }
  // Device followed by a successful open. The check is an EXPECT because gtest's ASSERT macros
  // return without a value and cannot be used in a function that returns one. Clearing the log
  // last keeps the open's own requests out of later comparisons.
  template <class C>
  std::unique_ptr<C> Opened(const std::shared_ptr<sim::SimUsbDevice>& dev, std::uint16_t pid) {
    auto cam = Device<C>(dev, pid);
    EXPECT_EQ(cam->ModelOpen(), S_OK);
    cam->OpenState = S_OK;
    dev->ClearLog();
    return cam;
  }

  std::uint8_t resolution_ = 0;
  std::uint8_t format_ = kFormatRaw8;
};

// ---------------------------------------------------------------- both families

TEST_F(IspFamiliesTest, OpenWaitsForTheChipIdThenReadsTheFirmwareByte) {
  struct Case {
    const char* persona;
    std::uint16_t chipId;
    std::uint32_t after;
    HRESULT expected;
  };
  const Case cases[] = {{"usb-cmos02", 0x511A, 0, S_OK},
                        {"usb-cmos02", 0x511A, 5, S_OK},
                        {"usb-cmos02", 0x511A, sim::IspCmosSensor::kNever, kDeviceNotAnswering},
                        {"usb-cmos07", 0x577B, 0, S_OK},
                        {"usb-cmos07", 0x577B, sim::IspCmosSensor::kNever, kDeviceNotAnswering}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.persona) + " " + std::to_string(c.after));
    sim::Persona p = Persona(c.persona);
    // Refers to the sensor model inside the persona, so its settings have to be made before Attach
    // puts the device on the bus.
    auto& sensor = static_cast<sim::IspCmosSensor&>(*p.sensorModel);
    EXPECT_EQ(sensor.spec.chipId, c.chipId);
    sensor.chipIdAfterReads = c.after;
    // A value other than 0, so that a firmware byte that was read can be told from the untouched 0
    // expected after a failed open.
    p.firmwareLevel = 57;
    auto dev = Attach(p);
    HRESULT hr = E_FAIL;
    std::uint8_t firmware = 0;
    if (std::string(c.persona) == "usb-cmos02") {
      auto cam = Device<CSonyCmosCam02>(dev, kPid02);
      hr = cam->ModelOpen();
      firmware = cam->FirmwareLevel;
    } else {
      auto cam = Device<CSonyCmosCam07>(dev, kPid07);
      hr = cam->ModelOpen();
      firmware = cam->FirmwareLevel;
      std::uint32_t version = 0;
      if (hr == S_OK) {
        dev->ClearLog();
        EXPECT_EQ(cam->GetFpgaVersion(&version), S_OK);
        EXPECT_EQ(version, sensor.spec.fpgaVersion);
        EXPECT_TRUE(dev->Log().empty()) << "family 07 answers its version from the open's reading";
      }
    }
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(firmware, c.expected == S_OK ? 57 : 0);
    // Both cases of a family use the same persona, so the device is removed before the next one is
    // attached. The camera is already gone, its scope having ended above.
    bus_.DetachAll();
  }
  // The simulation option that holds the id back.
  sim::Persona p = Persona("usb-cmos07");
  std::string error;
  ASSERT_TRUE(sim::ApplyPersonaOption(p, "chipid=never", &error)) << error;
  auto dev = Attach(p);
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  // A failed open still returns an object: the error is in OpenResult, and the object has to be
  // closed like a working one.
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->OpenResult(), kDeviceNotAnswering);
  cam->close();
}

// Offsets count back from the end of the frame block. In family 02 the sequence starts 20 bytes
// before the end; in family 07 it is the last four bytes, directly after the time stamp. Both put
// a 64-bit clock count 12 bytes before the end, which is divided by the clocks per microsecond.
TEST_F(IspFamiliesTest, TrailersGiveSequenceAndTimeStampAtEachFamilysClock) {
  struct Case {
    const char* name;
    FrameTrailer trailer;
    std::uint32_t bytes, sequenceAt;
    double clock;
  };
  const Case cases[] = {{"02", cmos02::kTrailer, 68, 20, 115.2}, {"07", cmos07::kTrailer, 60, 4, 100.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.trailer.bytes, c.bytes);
    std::vector<std::uint8_t> block(64 + c.bytes, 0);
    std::uint8_t* end = block.data() + block.size();
    const std::uint32_t seq = 0x01020304;
    // The count is larger than 32 bits can hold, 98,765,432,100 for family 07, so reading just
    // half of the field would fail the test. The cast drops a fraction of a clock, which the
    // tolerance of 1 us covers.
    const auto clocks = static_cast<std::uint64_t>(987654321.0 * c.clock);
    std::memcpy(end - c.sequenceAt, &seq, 4);
    std::memcpy(end - 12, &clocks, 8);
    FrontBuffer frame;
    frame.info.v4.flag = 0x40;
    ApplyFrameTrailer(frame, end, c.trailer);
    EXPECT_EQ(frame.info.v4.seq, seq);
    EXPECT_NEAR(static_cast<double>(frame.info.v4.timestamp), 987654321.0, 1.0);
    // The trailer adds bits 0 and 1 to the flag and must keep what was there: 0x40 becomes 0x43.
    EXPECT_EQ(frame.info.v4.flag, 0x43u);
  }
}

// The frame starts with recognisable values in sequence, time stamp and flag. If the trailer were
// applied to a block that was not completely read, the zeros at its end would replace them.
TEST_F(IspFamiliesTest, AReadThatIsNotCompleteLeavesSequenceAndTimeStampAlone) {
  for (const char* persona : {"usb-cmos02", "usb-cmos07"}) {
    SCOPED_TRACE(persona);
    auto dev = Attach(persona);
    resolution_ = 2;
    std::unique_ptr<CUsb> holder;
    // Starts at 1, the value of a complete read, so the check below passes just when
    // ModelGrabFrame reports something else.
    int result = 1;
    std::vector<std::uint8_t> block(1012 * 760 + 256, 0);
    FrontBuffer frame;
    frame.base = frame.data = block.data();
    frame.blockSize = static_cast<std::uint32_t>(block.size());
    frame.info.v4.seq = 77;
    frame.info.v4.timestamp = 5555;
    frame.info.v4.flag = 0x40;
    // No stream was started: the read times out.
    if (std::string(persona) == "usb-cmos02") {
      auto cam = Opened<CSonyCmosCam02>(dev, kPid02);
      result = cam->ModelGrabFrame(frame, 1648, 16, nullptr, 200);
    } else {
      auto cam = Opened<CSonyCmosCam07>(dev, kPid07);
      result = cam->ModelGrabFrame(frame, 1012, 16, nullptr, 200);
    }
    EXPECT_NE(result, 1);
    EXPECT_EQ(frame.info.v4.seq, 77u);
    EXPECT_EQ(frame.info.v4.timestamp, 5555u);
    EXPECT_EQ(frame.info.v4.flag, 0x40u);
    bus_.DetachAll();
  }
}

// A piece must end on a whole entry. 4,096 bytes hold exactly 1,024 pairs, but a triple is six
// bytes, so the triples split at 4,092 = 682 * 6 instead. Cutting a triple in half would make the
// receiver read the second piece shifted.
TEST_F(IspFamiliesTest, TheSimulatorReadsBulkListsSplitIntoPieces) {
  // 1,100 pairs are 4,400 bytes: a piece of 4,096 and one of 304; 800 triples are 4,800
  // bytes: 4,092 and 708.
  auto dev = Attach("usb-cmos07");
  auto cam = Opened<CSonyCmosCam07>(dev, kPid07);
  std::vector<std::uint16_t> pairs, triples;
  for (std::uint16_t i = 0; i < 1100; ++i) {
    pairs.push_back(static_cast<std::uint16_t>(0x4000 + i));
    pairs.push_back(static_cast<std::uint16_t>(i * 3));
  }
  for (std::uint16_t i = 0; i < 800; ++i) triples.insert(triples.end(), {0x02BA, static_cast<std::uint16_t>(0x6000 + i), i});
  // The length is in bytes, hence twice the number of 16-bit elements.
  ASSERT_EQ(cam->bWriteRegBulk(static_cast<std::uint32_t>(pairs.size() * 2), pairs.data()), S_OK);
  ASSERT_EQ(cam->bWriteSonyI2CBulk(static_cast<std::uint32_t>(pairs.size() * 2), pairs.data()), S_OK);
  ASSERT_EQ(cam->bWriteHwBulk(static_cast<std::uint32_t>(triples.size() * 2), triples.data()), S_OK);
  std::vector<std::size_t> pieces;
  for (const auto& r : dev->Log()) pieces.push_back(r.data.size());
  EXPECT_EQ(pieces, (std::vector<std::size_t>{4096, 304, 4096, 304, 4092, 708}));
  // The first and last entries and the two on either side of the split: 1023 ends the first piece
  // and 1024 begins the second. The same list went to the bridge and to the sensor, whose
  // registers are read separately.
  for (const std::uint16_t i : {0, 1023, 1024, 1099}) {
    EXPECT_EQ(dev->Register16(static_cast<std::uint16_t>(0x4000 + i)), i * 3) << i;
    EXPECT_EQ(dev->SensorRegister(static_cast<std::uint16_t>(0x4000 + i)), i * 3) << i;
  }
  // The split between triples lies between 681 and 682.
  for (const std::uint16_t i : {0, 681, 682, 799}) EXPECT_EQ(dev->Register16(static_cast<std::uint16_t>(0x6000 + i)), i);
}

// ---------------------------------------------------------------- family 02

TEST_F(IspFamiliesTest, Family02StartRunsItsTablesModeWindowAndIspThenOpensTheGate) {
  for (const std::uint8_t index : {0, 1, 2}) {
    SCOPED_TRACE(int(index));
    auto dev = Attach("usb-cmos02");
    resolution_ = index;
    auto cam = Opened<CSonyCmosCam02>(dev, kPid02);
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    const std::vector<Req> got = Requests(dev->Log(), cam->ScramblerWord());
    const cmos02::Size size = cmos02::ResolutionSize(index);
    const std::vector<Req> expected = {
        {'A', cmos02::StartTable()},
        {'S', {{0x101F, 1}}},
        {'A', cmos02::StartTableTail()},
        {'S', {{0x2000, index}}},
        {'A', cmos02::ModeTable(index)},
        {'A', cmos02::WindowPairs(index, static_cast<std::uint16_t>(size.width),
                                  static_cast<std::uint16_t>(size.height), 0, 0)},
        {'S', {{0x0200, 0}}},
        {'S', {{0xF000, 1}}},  // the ISP on, gamma, Bayer pattern 4, demosaic 4
        {'S', {{0xFA00, 1}}},
        {'S', {{0xF400, 4}}},
        {'S', {{0xF600, 4}}},
        {'S', {{0x0A00, 0}}},
        {'S', {{0x0A00, 0xFFFF}}},
        {'S', {{0xEE00, 1}}}};
    // Must stop the test on a mismatch, since the loop indexes both vectors by the size of one.
    // The skipped 0xF000 entry still counts here, so exactly one request has to stand in its
    // place.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (expected[i].pairs[0].first == 0xF000) continue;  // how the ISP switch is written is the bridge's
      EXPECT_EQ(got[i], expected[i]) << i;
    }
    // The expected sequence above is built from these same table functions, so a changed table
    // would appear on both sides. The sizes and end entries pin the tables on their own.
    EXPECT_EQ(cmos02::StartTable().size(), 38u);
    EXPECT_EQ(cmos02::StartTableTail().size(), 10u);
    EXPECT_EQ(cmos02::StartTable().front(), P(0x1000, 0x5001));
    EXPECT_EQ(cmos02::StartTable().back(), P(0x1000, 0x0C01));
    EXPECT_EQ(cmos02::StartTableTail().back(), P(0x1000, 0x1500));
    bus_.DetachAll();
  }
}

// Compares the binned tables with the full one, entry by entry. An unknown index, here 7, gives
// the full-size table.
TEST_F(IspFamiliesTest, Family02ModeTablesDifferInTheirNamedEntries) {
  const Pairs full = cmos02::ModeTable(0), two = cmos02::ModeTable(1), three = cmos02::ModeTable(2);
  ASSERT_EQ(full.size(), 53u);
  EXPECT_EQ(full.front(), P(0x1000, 0x0500));
  EXPECT_EQ(full.back(), P(0x101F, 0x0602));
  EXPECT_EQ(cmos02::ModeTable(7), full);
  // Returns entry numbers counted from 1, while the checks below index from 0: entry 27 of the
  // list is two[26]. It reads full at the positions of t, so t must not be longer than full.
  const auto changed = [&full](const Pairs& t) {
    std::vector<std::size_t> n;
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i] != full[i]) n.push_back(i + 1);
    return n;
  };
  EXPECT_EQ(changed(two), (std::vector<std::size_t>{1, 12, 13, 14, 15, 16, 17, 19, 21, 22, 24, 25, 26, 27, 44, 45, 46,
                                                    47, 49, 51, 52}));
  EXPECT_EQ(two[0], P(0x1000, 0x0506));
  EXPECT_EQ(two[26], P(0x1007, 0x892B));
  EXPECT_EQ(two[50], P(0x101C, 0x08DC));
  EXPECT_EQ(three[0], P(0x1000, 0x0509));
  EXPECT_EQ(three[44], P(0x101C, 0x02D8));
  EXPECT_EQ(three[45], P(0x101C, 0x0301));
  EXPECT_EQ(three[46], two[46]);
}

// In the 0x10xx entries the low byte of the address selects a sensor page, the high byte of the
// value a register and the low byte its data. A 16-bit quantity therefore takes two entries, low
// byte first: u = 2600 = 0x0A28 is sent as 0x8D28 and 0x8E0A. The bridge gets the width in units
// of four pixels, 4928 / 4 = 1232 at 0xA200.
TEST_F(IspFamiliesTest, Family02WindowPacketLayoutAndBlackLevel) {
  // Full readout, no margin: s = 128, u = (4928 + 272) / 2 = 2600, t = 44, v = 2464 + 13.
  EXPECT_EQ(cmos02::WindowPairs(0, 4928, 4928, 0, 0),
            (Pairs{{0x1000, 0x3601}, {0x1000, 0x8601}, {0x1000, 0x8908}, {0x1000, 0x8A00}, {0x1000, 0x8B80},
                   {0x1000, 0x8C00}, {0x1000, 0x8D28}, {0x1000, 0x8E0A}, {0x1000, 0x372C}, {0x1000, 0x3800},
                   {0x1000, 0x39AD}, {0x1000, 0x3A09}, {0xA200, 1232}, {0xA400, 4928}, {0xA600, 4}, {0xA800, 0x59}}));
  // 2x2, a 512 x 256 window 400 columns from the right and 100 rows down: s = 204,
  // u = 392, t = 94, v = 136.
  const Pairs binned = cmos02::WindowPairs(1, 512, 256, 400, 100);
  EXPECT_EQ(binned[2], P(0x1000, 0x8904));
  // With 2x2 binning the top offset counts half: t = 44 + 100 / 2 = 94 = 0x5E. The rows do as
  // well, v = 256 / 2 + 8 = 136 = 0x88.
  EXPECT_EQ(Pairs(binned.begin() + 4, binned.end()),
            (Pairs{{0x1000, 0x8BCC}, {0x1000, 0x8C00}, {0x1000, 0x8D88}, {0x1000, 0x8E01}, {0x1000, 0x375E},
                   {0x1000, 0x3800}, {0x1000, 0x3988}, {0x1000, 0x3A00}, {0xA200, 128}, {0xA400, 256}, {0xA600, 4},
                   {0xA800, 0x36}}));
  // 3x3: top 3/4 of the rows, K 31, X 120, V 6.
  const Pairs three = cmos02::WindowPairs(2, 1648, 1648, 0, 10);
  EXPECT_EQ(three[2], P(0x1000, 0x8906));
  EXPECT_EQ(three[4], P(0x1000, 0x8B1F));
  EXPECT_EQ(three[6], P(0x1000, 0x8D74));  // (1648 + 120) / 2 = 884 = 0x374
  EXPECT_EQ(three[7], P(0x1000, 0x8E03));
  // Ten rows down count as 10 * 3 / 4 = 7 after truncation, added to the fixed 44.
  EXPECT_EQ(three[8], P(0x1000, 0x3700 + 7 + 44));
  EXPECT_EQ(three[15], P(0xA800, 0x2B));

  struct Packet {
    std::uint32_t width, height;
    bool high;
    Pairs out;
  };
  // A row is counted in 8-byte words and a packet holds 64 of them. 4928 / 8 = 616 = 9 * 64 + 40
  // puts 40 = 0x28 in the high byte and 9 in the low byte. The started tenth packet counts too, so
  // the frame has 4928 * 10 = 49,280 packets. High-bit rows are twice as long: 20 packets each
  // make 98,560 = 65,536 + 33,024, split over 0x5C00 and 0x5E00.
  const Packet packets[] = {
      {4928, 4928, false, {{0x5A00, 0x2809}, {0x5C00, 49280}, {0x5E00, 0}}},  // 616 words: 9 packets and 40
      {4928, 4928, true, {{0x5A00, 0x1013}, {0x5C00, 33024}, {0x5E00, 1}}},   // 98,560 packets
      {512, 100, false, {{0x5A00, 0x0001}, {0x5C00, 100}, {0x5E00, 0}}},      // whole packets only
  };
  for (const Packet& p : packets) EXPECT_EQ(cmos02::PacketPairs(p.width, p.height, p.high), p.out) << p.width;

  // The level is multiplied by 4 in 8-bit mode, 100 to 400 = 0x190, and divided by 4 in high-bit
  // mode, 1000 to 250 = 0xFA. The result goes to two register pairs, 0x80/0x81 and 0x82/0x83.
  EXPECT_EQ(cmos02::BlackLevelPairs(100, false), (Pairs{{0x1000, 0x8090}, {0x1000, 0x8101}, {0x1000, 0x8290},
                                                        {0x1000, 0x8301}}));
  EXPECT_EQ(cmos02::BlackLevelPairs(1000, true), (Pairs{{0x1000, 0x80FA}, {0x1000, 0x8100}, {0x1000, 0x82FA},
                                                        {0x1000, 0x8300}}));
}

// Lines are us * 72 / line length, rounded to nearest and at least 1: 1000 * 72 / 840 = 85.7 gives
// 86. The shutter is the total minus the lines, so a longer exposure means a smaller shutter
// value: 2519 - 151 = 2368. A line length of 0 also gives one line instead of a division by zero.
TEST_F(IspFamiliesTest, Family02ExposureShutterAndTotal) {
  struct Case {
    const char* name;
    std::uint32_t us, line;
    std::uint8_t index;
    std::uint32_t height;
    std::uint32_t lines, total, shutter;
  };
  // The total is half the height plus a constant for each readout: 55 at full size, 35 for 2x2 and
  // 27 for 3x3. When the exposure no longer fits, the total becomes lines + 12, as in 2941 + 12 =
  // 2953.
  const Case cases[] = {
      {"inside the frame", 10000, 4760, 0, 4928, 151, 2519, 2368},
      {"zero is one line", 0, 4760, 0, 4928, 1, 2519, 2518},
      {"no line length", 10000, 0, 0, 4928, 1, 2519, 2518},
      {"2x2 longer than the frame", 100000, 2448, 1, 2464, 2941, 2953, 12},
      {"last line inside", 17228, 2448, 1, 2464, 507, 1267, 760},
      {"3x3", 1000, 840, 2, 1648, 86, 851, 765},
      {"past the 32-bit total", 0xFFFFFFFFu, 72, 1, 2464, 0xFFFFFFFFu, 0xFFFFFFF3u, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cmos02::ExposureProgram p = cmos02::Exposure(c.us, c.line, c.index, c.height);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(p.total, c.total);
    EXPECT_EQ(p.shutter, c.shutter);
  }
  // The boundary: nine lines short of the base stretches the frame.
  const std::uint32_t base = 2464 / 2 + 35;
  EXPECT_EQ(cmos02::Exposure(0, 2, 1, 2464).total, base);
  const std::uint32_t line = 72;  // one microsecond a line
  // With base = 1267, an exposure of 1257 lines still fits and leaves a shutter of 10. One line
  // more would leave 9, so the frame grows to 1258 + 12 = 1270 and the shutter jumps to 12.
  EXPECT_EQ(cmos02::Exposure(base - 10, line, 1, 2464).shutter, 10u);
  EXPECT_EQ(cmos02::Exposure(base - 9, line, 1, 2464).total, base - 9 + 12);
  EXPECT_EQ(cmos02::Exposure(base - 9, line, 1, 2464).shutter, 12u);

  // The shutter 2368 = 0x0940 is written to two register pairs, 0x10/0x11 and 0x18/0x19, low byte
  // first. The total follows in bridge registers.
  EXPECT_EQ(cmos02::ExposurePairs(cmos02::Exposure(10000, 4760, 0, 4928)),
            (Pairs{{0x1000, 0x1040}, {0x1000, 0x1109}, {0x1000, 0x1840}, {0x1000, 0x1909}, {0x4000, 0}, {0x5000, 2519}}));

  auto dev = Attach("usb-cmos02");
  auto cam = Opened<CSonyCmosCam02>(dev, kPid02);
  // Set by hand because no speed was chosen in this test; with a length of 0 the exposure would
  // come out as a single line.
  cam->LineLength = 4760;
  ASSERT_EQ(cam->SetExpoTime(10000), S_OK);
  const auto got = Requests(dev->Log(), cam->ScramblerWord());
  // The whole exposure must travel as one bulk list, not as separate writes.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, 'A');
  EXPECT_EQ(got[0].pairs, cmos02::ExposurePairs(cmos02::Exposure(10000, 4760, 0, 4928)));
}

// The code is 1024 - 102400 / percent, with the quotient truncated first: 102400 / 2200 = 46 gives
// 978. Values below 100 percent, 0 included, give code 0.
TEST_F(IspFamiliesTest, Family02GainCodes) {
  struct Case {
    std::uint16_t percent, code;
  };
  for (const Case c : {Case{100, 0}, Case{200, 512}, Case{1000, 922}, Case{2200, 978}, Case{0, 0}, Case{50, 0}})
    EXPECT_EQ(cmos02::GainCode(c.percent), c.code) << c.percent;
  // The ten-bit code is written low byte first, to registers 0 and 1 and again to 2 and 3: 922 =
  // 0x39A becomes 9A and 03.
  EXPECT_EQ(cmos02::GainPairs(512), (Pairs{{0x1006, 0x0000}, {0x1006, 0x0102}, {0x1006, 0x0200}, {0x1006, 0x0302}}));
  EXPECT_EQ(cmos02::GainPairs(922), (Pairs{{0x1006, 0x009A}, {0x1006, 0x0103}, {0x1006, 0x029A}, {0x1006, 0x0303}}));
}

// LineLength gives the bridge's line, SensorLine the sensor's own, and the two can differ: 4760
// against 2380 at full size. High-bit mode doubles the USB 3 length, 4760 to 9520. On USB 2 at
// full size, twice 40,000 would not fit the 16-bit register value, and 65,530 is used. A level or
// index beyond 2 acts as 2.
TEST_F(IspFamiliesTest, Family02SpeedSetsPacketsLineLengthAndTheSensorsLine) {
  struct Case {
    std::uint32_t level;
    std::uint8_t index;
    bool usb3, high;
    std::uint32_t line;
    std::uint16_t sensor;
  };
  const Case cases[] = {
      {0, 0, true, true, 9520, 4000},   {0, 0, true, false, 4760, 2380}, {0, 0, false, true, 65530, 4000},
      {0, 0, false, false, 40000, 2380}, {0, 1, true, false, 2448, 1500}, {1, 1, false, false, 13300, 1500},
      {2, 1, true, false, 1224, 1224},  {2, 1, true, true, 2448, 2480},  {1, 2, true, false, 1118, 900},
      {2, 2, true, false, 840, 840},    {2, 2, false, true, 14000, 1600}, {9, 5, true, false, 840, 840},
  };
  for (const Case& c : cases) {
    // Packs the case into one number for the failure message: level 2, index 1, USB 3 and high-bit
    // reads 213.
    SCOPED_TRACE(c.level * 100 + c.index * 10 + c.usb3 * 2 + c.high);
    const std::uint32_t line = cmos02::LineLength(c.level, c.index, c.usb3, c.high);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(cmos02::SensorLine(c.index, c.high, line), c.sensor);
  }
  // The sensor's line, 2380 = 0x094C, is sent low byte first to page 0x1C, while 0x8000 receives
  // the bridge's line unsplit.
  EXPECT_EQ(cmos02::SpeedPairs(0, false, 4760),
            (Pairs{{0x101C, 0x024C}, {0x101C, 0x0309}, {0x1E00, 0x1770}, {0x8000, 4760}}));

  // On the USB 2 record in high-bit mode at full size, level 0 programs 65,530.
  for (const auto& [pid, format, line] : {std::tuple{kPid02, kFormatRaw8, 4760}, std::tuple{std::uint16_t(0x13AE), kFormatRaw16,
                                                                                      65530}}) {
    SCOPED_TRACE(line);
    sim::Persona p = Persona("usb-cmos02");
    // The simulated device and the record from ModelFor must carry the same product id, so it is
    // changed before Attach.
    p.productId = pid;
    auto dev = Attach(p);
    format_ = format;
    auto cam = Opened<CSonyCmosCam02>(dev, pid);
    ASSERT_EQ(cam->SetStreamSpeed(0), S_OK);
    const auto got = Requests(dev->Log(), cam->ScramblerWord());
    const Pairs packet = cmos02::PacketPairs(4928, 4928, format == kFormatRaw16);
    // Three single writes for the packet layout come first, then one list with both line lengths.
    ASSERT_EQ(got.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], (Req{'S', {packet[i]}}));
    EXPECT_EQ(got[3], (Req{'A', cmos02::SpeedPairs(0, format == kFormatRaw16, static_cast<std::uint32_t>(line))}));
    EXPECT_EQ(cam->GetLineLength(), static_cast<std::uint32_t>(line));
    bus_.DetachAll();
  }
}

// An empty rectangle selects the full frame. Otherwise the edges move outward, 17 to 16 and 1001
// to 1008, and a window that is still too small grows to 32 by 32, toward the side with room left.
TEST_F(IspFamiliesTest, Family02WindowAlignment) {
  const cmos02::Size full{4928, 4928};
  struct Case {
    RoiRect in, out;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 4928, 4928}},
      {{17, 9, 1001, 499}, {16, 8, 1008, 504}},
      {{100, 100, 110, 110}, {96, 96, 128, 128}},            // narrow and low: grown right and down
      {{4920, 4920, 4928, 4928}, {4896, 4896, 4928, 4928}},  // at the far corner: grown left and up
      {{0, 40, 0, 400}, {0, 40, 32, 400}},                   // no columns at all
  };
  for (const Case& c : cases) {
    const RoiRect r = cmos02::AlignWindow(c.in, full);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
  // The hardware window counts its margin from the right edge.
  auto dev = Attach("usb-cmos02");
  resolution_ = 1;
  auto cam = Opened<CSonyCmosCam02>(dev, kPid02);
  // 512 columns by 256 rows. The margin is measured from the right edge of the 2464-column
  // readout, 2464 - 2064 = 400, which gives the same arguments as the binned window checked
  // earlier.
  cam->WriteRoi(RoiRect{1552, 100, 2064, 356});
  const auto got = Requests(dev->Log(), cam->ScramblerWord());
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], (Req{'A', cmos02::WindowPairs(1, 512, 256, 400, 100)}));
  EXPECT_EQ(cam->WindowWidth, 512);
  EXPECT_EQ(cam->WindowHeight, 256);
}

// The gate is expected to be written 0 twice before the sensor's page 0, register 0 is set to 1
// for standby. The order matters to the comparison, so a standby ahead of the gate would fail.
TEST_F(IspFamiliesTest, Family02StopShutsTheGateAndStandsTheSensorBy) {
  auto dev = Attach("usb-cmos02");
  auto cam = Opened<CSonyCmosCam02>(dev, kPid02);
  cam->ModelStop();
  EXPECT_EQ(BridgeWrites(dev->Log()), (Pairs{{0x0A00, 0}, {0x0A00, 0}, {0x1000, 1}}));
}

// StillExposure takes the time, the preview index and the still index. What counts is whether 2x2
// is involved: leaving it doubles the time, entering it halves the time, and between full size and
// 3x3 nothing changes.
TEST_F(IspFamiliesTest, Family02StillCarriesTheExposureAcrossTheBinnedReadout) {
  EXPECT_EQ(cmos02::StillExposure(10000, 1, 0), 20000u);
  EXPECT_EQ(cmos02::StillExposure(10000, 0, 1), 5000u);
  EXPECT_EQ(cmos02::StillExposure(10000, 0, 2), 10000u);
  EXPECT_EQ(cmos02::StillExposure(10001, 0, 1), 5000u);  // truncated

  struct Case {
    std::uint8_t preview, still;
    double stillUs;
  };
  // From the 2x2 preview into a full-size still: twice the time; from the full-size preview
  // into a 2x2 still: half. Leaving the still gives the preview its own exposure back.
  for (const Case c : {Case{1, 0, 40000.0}, Case{0, 1, 10000.0}, Case{1, 2, 40000.0}, Case{0, 2, 20000.0}}) {
    SCOPED_TRACE(int(c.preview) * 10 + c.still);
    auto dev = Attach("usb-cmos02");
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->OpenResult(), S_OK);
    auto* host = dynamic_cast<ImplSonyCmosCam02*>(cam);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_eSize(c.preview), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(20000), S_OK);
    // The model inside the attached device, so later reads show what the camera has really
    // programmed.
    auto& sensor = static_cast<sim::IspCmosSensor&>(*dev->GetPersona().sensorModel);
    // A second argument of 1 enters the still readout; the call with 0 further down returns to the
    // preview.
    host->StillCapture(c.still, 1, 0);
    EXPECT_EQ(dev->Register16(0x2000), c.still);
    EXPECT_EQ(dev->Register16(0xA200) * 4u, cmos02::ResolutionSize(c.still).width);
    // Read again after each switch, since the line length may change with the readout and the line
    // count means nothing without it. Lines * length / 72 gives microseconds, accurate to one
    // line.
    double line = host->GetLineLength();
    EXPECT_NEAR(sensor.ExposureLines() * line / 72.0, c.stillUs, line / 72.0);
    EXPECT_EQ(dev->Register16(0x0A00), 0xFFFF) << "the gate opens again";
    EXPECT_EQ(sensor.PageRegister(0, 0x00), 0) << "out of standby";
    host->StillCapture(c.preview, 0, 0);
    EXPECT_EQ(dev->Register16(0x2000), c.preview);
    line = host->GetLineLength();
    EXPECT_NEAR(sensor.ExposureLines() * line / 72.0, 20000.0, line / 72.0);
    cam->close();
    bus_.DetachAll();
  }
}

// ---------------------------------------------------------------- family 07

TEST_F(IspFamiliesTest, Family07StartWritesItsSensorTablesAndStartsStreaming) {
  for (const std::uint8_t index : {0, 1, 2}) {
    SCOPED_TRACE(int(index));
    auto dev = Attach("usb-cmos07");
    resolution_ = index;
    // Gives index 0 the 16-bit format so that both values of the mode register 0x0200 are covered.
    format_ = index == 0 ? kFormatRaw16 : kFormatRaw8;
    auto cam = Opened<CSonyCmosCam07>(dev, kPid07);
    ASSERT_EQ(cam->ModelStart({}), S_OK);
    const auto got = Requests(dev->Log(), cam->ScramblerWord());
    const cmos07::Size size = cmos07::ResolutionSize(index);
    const std::vector<Req> expected = {
        {'I', {{0x0103, 1}}},
        {'S', {{0x0200, index == 0 ? 1 : 0}}},
        {'D', cmos07::ClockTable()},
        {'D', cmos07::SensorTable()},
        {'D', cmos07::ImageQualityTable()},
        {'S', {{0x2000, index}}},
        {'D', cmos07::ModeTable(index)},
        {'D', cmos07::WindowPairs(cmos07::SensorWindow(index, size.width, size.height, 0, 0), size.width, size.height)},
        {'A', cmos07::OutputPairs(size.width, size.height)},
        {'I', {{0x0100, 1}}},
        {'S', {{0xF000, 1}}},
        {'S', {{0xFA00, 1}}},
        {'S', {{0xF400, 4}}},
        {'S', {{0xF600, 4}}},
        {'S', {{0xEE00, 1}}}};
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (expected[i].pairs[0].first == 0xF000) continue;
      EXPECT_EQ(got[i], expected[i]) << i;
    }
    // The simulated sensor holds what the lists programmed.
    auto& sensor = static_cast<sim::IspCmosSensor&>(*dev->GetPersona().sensorModel);
    EXPECT_EQ(sensor.SensorRegister(0x0901), index == 0 ? 0x11 : index == 1 ? 0x22 : 0x42);
    // The sensor puts out eight columns more than the window asks for; register pairs hold the
    // high byte at the lower address.
    EXPECT_EQ((sensor.SensorRegister(0x034C) << 8 | sensor.SensorRegister(0x034D)), size.width + 8);
    EXPECT_EQ(sensor.SensorRegister(0x0114), 0x03);
    bus_.DetachAll();
  }
}

// The start test takes its expected lists from these same functions, so sizes, end rows and chosen
// entries are pinned here separately.
TEST_F(IspFamiliesTest, Family07TablesHaveTheirNamedRows) {
  EXPECT_EQ(cmos07::ClockTable().size(), 17u);
  EXPECT_EQ(cmos07::ClockTable()[6], P(0x0307, 0x96));
  const Pairs sensor = cmos07::SensorTable();
  ASSERT_EQ(sensor.size(), 164u);
  EXPECT_EQ(Pairs(sensor.begin(), sensor.begin() + 6),
            (Pairs{{0x3C7E, 0x01}, {0x3C7F, 0x02}, {0x38A8, 0x1F}, {0x38A9, 0xFF}, {0x38AA, 0x1F}, {0x38AB, 0xFF}}));
  EXPECT_EQ(Pairs(sensor.end() - 4, sensor.end()), (Pairs{{0x3F26, 0x00}, {0x3030, 0x01}, {0x3032, 0x00}, {0x3033, 0x00}}));
  const auto has = [&sensor](P p) { return std::find(sensor.begin(), sensor.end(), p) != sensor.end(); };
  for (const P& p : {P{0x0112, 0x0C}, P{0x0113, 0x0C}, P{0x0114, 0x03}, P{0x0220, 0x00}, P{0x0221, 0x11}})
    EXPECT_TRUE(has(p)) << std::hex << p.first;
  // Checks that both end addresses of a block are present; it does not look at the addresses
  // between them.
  const auto covers = [](const Pairs& t, std::uint16_t first, std::uint16_t last) {
    bool a = false, b = false;
    for (const P& p : t) a |= p.first == first, b |= p.first == last;
    return a && b;
  };
  EXPECT_TRUE(covers(sensor, 0x55D4, 0x5F5C));
  EXPECT_TRUE(covers(sensor, 0x9214, 0x9247));
  EXPECT_TRUE(covers(sensor, 0x9380, 0x938D));
  EXPECT_TRUE(covers(sensor, 0x3C0A, 0x3C23));
  const Pairs quality = cmos07::ImageQualityTable();
  ASSERT_EQ(quality.size(), 64u);
  // Each row must hold a value from 0x01 to 0x3F and an address in one of five blocks, which
  // catches a mistyped digit without repeating the table.
  for (const P& p : quality) {
    EXPECT_GE(p.second, 0x01);
    EXPECT_LE(p.second, 0x3F);
    const bool inside = (p.first >= 0x9827 && p.first <= 0x994F) || (p.first >= 0x9A48 && p.first <= 0x9A67) ||
                        (p.first >= 0xA2C9 && p.first <= 0xA2CD) || (p.first >= 0xB249 && p.first <= 0xB2FB) ||
                        (p.first >= 0xB759 && p.first <= 0xB7F9);
    EXPECT_TRUE(inside) << std::hex << p.first;
  }
  EXPECT_TRUE(covers(quality, 0xB759, 0xB7F9));
  EXPECT_EQ(cmos07::ModeTable(1)[1], P(0x0901, 0x22));
  EXPECT_EQ(cmos07::ModeTable(2)[9], P(0x0387, 0x03));
  // An unknown index takes the 4x4 table here, whereas family 02 falls back to full size.
  EXPECT_EQ(cmos07::ModeTable(5), cmos07::ModeTable(2));
}

// Lines are (us * 480 - 1936) / line length, truncated and at least 8; the frame is the larger of
// rows + 90 and lines + 22. While the frame is above 65,000, lines and frame are both halved. At
// 15 s that is 1,211,305 lines, and five halvings leave 37,853. The product of 7,200,000,000
// clocks needs more than 32 bits.
TEST_F(IspFamiliesTest, Family07ExposureHalvesLongFramesAndCountsTheHalvings) {
  struct Case {
    std::uint32_t us;
    std::uint32_t lines, frame, halvings;
  };
  // Line length 5,944, window 3,040 rows.
  const Case cases[] = {
      {0, 8, 3130, 0},             // a zero exposure is the sensor's least: 8 lines, frame H + 90
      {1, 8, 3130, 0},
      {10000, 807, 3130, 0},
      {1000000, 40376, 40387, 1},  // 80,753 lines: frame 80,775 halved once
      {15000000, 37853, 37853, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.us);
    const cmos07::ExposureProgram p = cmos07::Exposure(c.us, 5944, 3040);
    EXPECT_EQ(p.lines, c.lines);
    EXPECT_EQ(p.frame, c.frame);
    EXPECT_EQ(p.halvings, c.halvings);
    EXPECT_LE(p.frame, 65000u);
  }
  EXPECT_EQ(cmos07::Exposure(10000, 0, 3040).lines, 8u);
  // Just past the frame: lines + 22.
  EXPECT_EQ(cmos07::Exposure(40000, 5944, 3040).frame, (40000u * 480 - 1936) / 5944 + 22);

  auto dev = Attach("usb-cmos07");
  auto cam = Opened<CSonyCmosCam07>(dev, kPid07);
  cam->LineLength = 5944;
  ASSERT_EQ(cam->SetExpoTime(1000000), S_OK);
  const auto got = Requests(dev->Log(), cam->ScramblerWord());
  ASSERT_EQ(got.size(), 1u);
  // Both counts are split high byte first: 40376 = 0x9DB8 and 40387 = 0x9DC3. The list opens with
  // 0x0104 = 1 and closes with 0x0104 = 0, so the values between them belong to one group.
  EXPECT_EQ(got[0], (Req{'D', {{0x0104, 1}, {0x0202, 0x9D}, {0x0203, 0xB8}, {0x0340, 0x9D}, {0x0341, 0xC3},
                               {0x3100, 1}, {0x3210, 1}, {0x0104, 0}}}));
  auto& sensor = static_cast<sim::IspCmosSensor&>(*dev->GetPersona().sensorModel);
  // One line less than the 80,753 asked for, because the halving truncated: 40,376 * 2.
  EXPECT_DOUBLE_EQ(sensor.ExposureLines(), 80752.0);
}

TEST_F(IspFamiliesTest, Family07GainCodes) {
  struct Case {
    std::uint16_t percent, code;
  };
  // Here the final result is truncated, not the quotient as in family 02: 1024 - 20.48 = 1003.52
  // gives 1003, where the other order would give 1004.
  for (const Case c : {Case{100, 0}, Case{200, 512}, Case{5000, 1003}, Case{0, 0}}) EXPECT_EQ(cmos07::GainCode(c.percent), c.code);
  EXPECT_EQ(cmos07::GainPairs(1003), (Pairs{{0x0104, 1}, {0x0204, 0x03}, {0x0205, 0xEB}, {0x0104, 0}}));
}

// High-bit mode doubles the line, 11,856 to 23,712, and the doubled value is held at 0xFFFF: 2 *
// 53,344 = 106,688 does not fit the register. Levels from 3 up give the shortest line, 5,944, or
// 11,856 for full-size high-bit.
TEST_F(IspFamiliesTest, Family07SpeedIn16BitsWithTheUsb2HighBitValueClamped) {
  struct Case {
    const char* name;
    std::uint32_t level;
    std::uint8_t index;
    bool usb3, high;
    std::uint16_t width;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"USB 3 full", 0, 0, true, false, 4048, 11856},
      {"USB 3 full high bit", 0, 0, true, true, 4048, 23712},
      {"USB 3 2x2", 1, 1, true, false, 2024, 7924},
      {"USB 3 4x4 at the floor", 2, 2, true, false, 1012, 5944},
      {"USB 2 full", 1, 0, false, false, 4048, 15384},
      {"USB 2 2x2 wraps in 16 bits", 0, 1, false, false, 2024, 53344},
      {"USB 2 2x2 high bit: clamped, not wrapped", 0, 1, false, true, 2024, 0xFFFF},
      {"USB 2 full high bit: clamped", 0, 0, false, true, 4048, 0xFFFF},
      {"USB 2 4x4 high bit doubled", 1, 2, false, true, 1012, 2 * 13784},
      {"level 3: the floor", 3, 1, true, false, 2024, 5944},
      {"level 3 full high bit: its floor", 7, 0, false, true, 4048, 11856},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cmos07::LineLength(c.level, c.index, c.usb3, c.high, c.width), c.line);
  }
  EXPECT_EQ(cmos07::SpeedPairs(0xFFFF), (Pairs{{0x0104, 1}, {0x0342, 0xFF}, {0x0343, 0xFF}, {0x0104, 0}}));

  sim::Persona p = Persona("usb-cmos07");
  p.productId = 0x132C;  // the USB 2 record
  auto dev = Attach(p);
  resolution_ = 1;
  format_ = kFormatRaw16;
  auto cam = Opened<CSonyCmosCam07>(dev, 0x132C);
  // Set by hand because no start has run, and the line length depends on the window's width.
  cam->WindowWidth = 2024;
  ASSERT_EQ(cam->SetStreamSpeed(0), S_OK);
  auto& sensor = static_cast<sim::IspCmosSensor&>(*dev->GetPersona().sensorModel);
  EXPECT_EQ(sensor.SensorRegister(0x0342) << 8 | sensor.SensorRegister(0x0343), 0xFFFF);
  EXPECT_EQ(cam->GetLineLength(), 0xFFFFu);
}

// The window is converted to full sensor coordinates with eight extra columns and rows and
// inclusive ends. For 512 x 400 in 2x2 the width is 2 * 520 = 1040, so x1 = 192 + 1040 - 1 = 1231.
// The left edge is rounded down, 200 to 192. An unknown index gives an all-zero window.
TEST_F(IspFamiliesTest, Family07WindowAndItsAlignment) {
  struct Win {
    std::uint8_t index;
    std::uint32_t w, h, x, y;
    cmos07::Window out;
  };
  const Win wins[] = {
      {0, 4048, 3040, 0, 0, {0, 0, 4055, 3047}},
      {1, 512, 400, 100, 50, {192, 100, 1231, 915}},
      {1, 512, 400, 0, 0, {0, 0, 1039, 815}},
      {2, 256, 376, 4, 8, {0, 32, 1055, 1567}},
      {2, 256, 376, 12, 0, {16, 0, 1071, 1535}},
      {3, 256, 376, 12, 0, {0, 0, 0, 0}},
  };
  for (const Win& w : wins) {
    SCOPED_TRACE(w.index * 1000 + w.x);
    const cmos07::Window got = cmos07::SensorWindow(w.index, w.w, w.h, w.x, w.y);
    EXPECT_EQ(got.x0, w.out.x0);
    EXPECT_EQ(got.y0, w.out.y0);
    EXPECT_EQ(got.x1, w.out.x1);
    EXPECT_EQ(got.y1, w.out.y1);
  }
  const Pairs pairs = cmos07::WindowPairs({192, 100, 1231, 915}, 512, 400);
  ASSERT_EQ(pairs.size(), 23u);
  EXPECT_EQ(Pairs(pairs.begin(), pairs.begin() + 4), (Pairs{{0x0344, 0x00}, {0x0345, 0xC0}, {0x0346, 0x00}, {0x0347, 0x64}}));
  EXPECT_EQ(pairs[8], P(0x034C, 0x02));
  EXPECT_EQ(pairs[9], P(0x034D, 0x08));
  EXPECT_EQ(pairs[14], P(0x0405, 0x10));
  // The output size repeats the eight extra columns and rows: 520 = 0x0208 and 408 = 0x0198.
  EXPECT_EQ(Pairs(pairs.end() - 4, pairs.end()), (Pairs{{0x040C, 0x02}, {0x040D, 0x08}, {0x040E, 0x01}, {0x040F, 0x98}}));
  EXPECT_EQ(cmos07::OutputPairs(512, 400), (Pairs{{0xA200, 128}, {0xA400, 400}, {0xA600, 0}, {0xA800, 2}}));

  const cmos07::Size full{4048, 3040};
  struct Case {
    std::uint8_t index;
    RoiRect in, out;
  };
  // Edges go outward to multiples of four, 2001 to 2004. The least size is 256 columns, and 1,840
  // rows at full size: 2000 to 2100 has more room above, so its top moves to 2100 - 1840 = 260.
  const Case cases[] = {
      {0, {0, 0, 0, 0}, {0, 0, 4048, 3040}},
      {0, {100, 0, 100, 3040}, {100, 0, 356, 3040}},     // zero width: 256 columns toward the room
      {0, {4000, 0, 4000, 3040}, {3744, 0, 4000, 3040}},  // at the right edge: to the left
      {0, {1, 2, 1023, 2001}, {0, 0, 1024, 2004}},
      {0, {0, 2000, 512, 2100}, {0, 260, 512, 2100}},     // too few rows, more room above: grown up
      {1, {0, 100, 512, 200}, {0, 100, 512, 476}},        // binned: 376 rows
  };
  for (const Case& c : cases) {
    const RoiRect r = cmos07::AlignWindow(c.in, c.index == 0 ? full : cmos07::Size{2024, 1520}, c.index);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

// The stop resembles family 02's but ends with 3 instead of 1 at 0x1000. The still switches the
// sensor's streaming off before the mode table and on again as the last request, so the readout
// changes while the sensor is stopped.
TEST_F(IspFamiliesTest, Family07StopAndStill) {
  auto dev = Attach("usb-cmos07");
  auto cam = Opened<CSonyCmosCam07>(dev, kPid07);
  cam->ModelStop();
  EXPECT_EQ(BridgeWrites(dev->Log()), (Pairs{{0x0A00, 0}, {0x0A00, 0}, {0x1000, 3}}));
  dev->ClearLog();
  cam->ModelStill(2, true, false);
  const auto got = Requests(dev->Log(), cam->ScramblerWord());
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.front(), (Req{'I', {{0x0100, 0}}}));
  EXPECT_EQ(got[1], (Req{'S', {{0x2000, 2}}}));
  EXPECT_EQ(got[2], (Req{'D', cmos07::ModeTable(2)}));
  EXPECT_EQ(got.back(), (Req{'I', {{0x0100, 1}}}));
  EXPECT_EQ(cam->WindowWidth, 1012);
  EXPECT_EQ(cam->WindowHeight, 760);
}

TEST_F(IspFamiliesTest, Family07TemperatureInTenthsOrFailure) {
  auto dev = Attach("usb-cmos07");
  auto cam = Opened<CSonyCmosCam07>(dev, kPid07);
  // The two bytes form 0x1920, whose top eleven bits are 201. In tenths, 25.125 degrees is
  // truncated to 251.
  dev->SetBoardTemperature(0x19, 0x20);  // 201 eighths: 25.125 degrees
  std::int16_t t = 0;
  ASSERT_EQ(cam->GetSensorTemperature(&t), S_OK);
  EXPECT_EQ(t, 251);
  dev->InjectFault({.kind = sim::FaultKind::Timeout, .request = 0x28, .times = 0});  // the thermometer is silent
  // A marker value: a failed read must leave the caller's variable untouched.
  t = 7;
  EXPECT_EQ(cam->GetSensorTemperature(&t), E_FAIL);
  EXPECT_EQ(t, 7);
}

// ---------------------------------------------------------------- through the camera object

struct TrailerSeen {
  std::mutex m;
  std::vector<FrameInfoV4> infos;
  static void V4(const void* image, const VondraFrameInfo* info, int, void* ctx) {
    if (!image || !info) return;
    auto* self = static_cast<TrailerSeen*>(ctx);
    std::lock_guard lock(self->m);
    self->infos.push_back(info->v4);
  }
};

// Sequence and time stamp are both computed from the frame number, so each frame can be checked
// alone: sequence 1003 must carry 5,120,000 us. Dropped frames do no harm, but a stamp paired with
// another frame's sequence would fail.
TEST_F(IspFamiliesTest, FramesCarryTheTrailersSequenceAndTimeStamp) {
  struct Case {
    const char* persona;
    std::uint32_t trailer, sequenceAt;
    double clock;
  };
  for (const Case c : {Case{"usb-cmos02", 68, 20, 115.2}, Case{"usb-cmos07", 60, 4, 100.0}}) {
    SCOPED_TRACE(c.persona);
    auto dev = Attach(c.persona);
    // Captures the case by value, because the device keeps the function and calls it later for
    // each frame.
    dev->SetFrameSource([c](std::uint64_t number, std::uint32_t bytes) {
      std::vector<std::uint8_t> f(bytes, 0x40);
      const auto seq = static_cast<std::uint32_t>(1000 + number);
      const auto clocks = static_cast<std::uint64_t>((5000000.0 + 40000.0 * static_cast<double>(number)) * c.clock);
      std::memcpy(f.data() + bytes - c.sequenceAt, &seq, 4);
      std::memcpy(f.data() + bytes - 12, &clocks, 8);
      return f;
    });
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->OpenResult(), S_OK);
    cam->Store()->rawOn = true;
    ASSERT_EQ(cam->put_eSize(2), S_OK);
    TrailerSeen seen;
    ASSERT_EQ(cam->start(nullptr, nullptr, &TrailerSeen::V4, nullptr, nullptr, &seen, nullptr, nullptr, nullptr,
                         nullptr, 0),
              S_OK);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      std::lock_guard lock(seen.m);
      return seen.infos.size() >= 3;
    }));
    // Stops before taking the lock, since the callback needs the same mutex to finish.
    cam->stop();
    std::lock_guard lock(seen.m);
    for (const FrameInfoV4& info : seen.infos) {
      EXPECT_EQ(info.flag & 0x3u, 0x3u);
      // Guards the subtraction below: the sequence is unsigned, so a value under 1000 would wrap
      // to a huge expected time.
      ASSERT_GE(info.seq, 1000u);
      const double expected = 5000000.0 + 40000.0 * (info.seq - 1000);
      EXPECT_NEAR(static_cast<double>(info.timestamp), expected, 1.0) << info.seq;
    }
    cam->close();
    bus_.DetachAll();
  }
}

// Runs the full path through OpenInternal, with automatic exposure off and the gain fixed, so that
// the exposure time is the one setting that changes between the two means.
TEST_F(IspFamiliesTest, BothFamiliesStreamAndTheirBrightnessDoublesWithTheExposure) {
  for (const auto& [persona, pid] : {std::pair{"usb-cmos02", kPid02}, std::pair{"usb-cmos07", kPid07}}) {
    SCOPED_TRACE(persona);
    auto dev = Attach(persona);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->OpenResult(), S_OK);
    if (pid == kPid02)
      EXPECT_NE(dynamic_cast<ImplSonyCmosCam02*>(cam), nullptr);
    else
      EXPECT_NE(dynamic_cast<ImplSonyCmosCam07*>(cam), nullptr);
    cam->Store()->rawOn = true;
    ASSERT_EQ(cam->put_eSize(2), S_OK);  // the smallest readout keeps the frames small
    ASSERT_EQ(cam->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(cam->put_ExpoAGain(100), S_OK);
    ASSERT_EQ(cam->put_ExpoTime(4000), S_OK);
    FrameMeans<std::uint8_t> frames;
    ASSERT_EQ(cam->start(&FrameMeans<std::uint8_t>::V1, nullptr, nullptr, nullptr, nullptr, &frames, nullptr, nullptr,
                         nullptr, nullptr, 0),
              S_OK);
    const double once = frames.Settled(1);
    // Keeps a black image from passing as a baseline, and the ratio below from dividing by zero.
    ASSERT_GT(once, 0.0);
    ASSERT_EQ(cam->put_ExpoTime(8000), S_OK);
    const double twice = frames.Settled(1, once);
    EXPECT_NEAR(twice / once, 2.0, 0.05) << once << " " << twice;
    // The camera's own processor: Bayer pattern and demosaic method 4, gamma on.
    EXPECT_EQ(dev->Register16(0xF400), 4);
    EXPECT_EQ(dev->Register16(0xF600), 4);
    EXPECT_EQ(dev->Register16(0xFA00), 1);
    // The bridge counts the width in units of four pixels, so this confirms that put_eSize(2)
    // reached the hardware.
    EXPECT_EQ(dev->Register16(0xA200) * 4u, pid == kPid02 ? 1648u : 1012u);
    cam->stop();
    cam->close();
    bus_.DetachAll();
  }
}

}  // namespace cmos_isp_families_test
}  // namespace vondra
