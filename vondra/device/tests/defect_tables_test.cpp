// The defect block: its byte layout read through the simulated camera's data port, one
// bad fixture per format rule (each leaves no table at all), coordinates from the
// device checked against the frame before the pipeline can use them, the per-frame
// table choice with its offset copies, and the serial-number check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstring>
#include <string>

#include "api/library.h"
#include "device/cusb.h"
#include "device/defect_tables.h"
#include "device/serial_number.h"
#include "usb_test_support.h"

namespace vondra {
namespace {

using ::testing::ElementsAre;

// ---------------------------------------------------------------- fixtures

class Body {
 public:
  // Every body opens with these three bytes: the version character, then the table count low byte
  // first. The tables follow without separators, so a test must append them in slot order and in
  // the layout of this version.
  Body(char version, std::uint16_t tables) {
    bytes.push_back(static_cast<std::uint8_t>(version));
    U16(tables);
  }
  Body& U8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // The low byte goes first, so 300 (0x012C) is stored as 0x2C, 0x01. U32 builds on this by
  // sending its low half first, which makes the 32-bit values little-endian too.
  Body& U16(std::uint16_t v) { return U8(static_cast<std::uint8_t>(v)).U8(static_cast<std::uint8_t>(v >> 8)); }
  Body& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16)); }
  // A group of the first section: y-low bytes, then x-low bytes.
  Body& Group(std::uint8_t xHigh, std::uint8_t yHigh, const std::vector<std::uint8_t>& yLow,
              const std::vector<std::uint8_t>& xLow) {
    // One length is written for both arrays, so yLow and xLow must have the same size. The section
    // count written before a group counts points, not groups.
    U8(xHigh).U8(yHigh).U16(static_cast<std::uint16_t>(yLow.size()));
    bytes.insert(bytes.end(), yLow.begin(), yLow.end());
    bytes.insert(bytes.end(), xLow.begin(), xLow.end());
    return *this;
  }
  // Takes 13 bytes: two 16-bit coordinates, four x offsets, four y offsets and the kind. All four
  // offset pairs are written whatever the kind says, so the entry size is fixed.
  Body& Listed(std::uint16_t x, std::uint16_t y, std::array<std::int8_t, 4> dx, std::array<std::int8_t, 4> dy,
               std::uint8_t kind) {
    U16(x).U16(y);
    // The cast keeps the bit pattern of a negative offset, so -1 travels as 0xFF.
    for (auto v : dx) U8(static_cast<std::uint8_t>(v));
    for (auto v : dy) U8(static_cast<std::uint8_t>(v));
    return U8(kind);
  }
  // Takes 7 bytes. The parameter is the fixed row (kind byte 0) or column (kind byte 1), while x
  // and y are the start and end along it, not a point.
  Body& Segment(std::int16_t parameter, std::int16_t x, std::int16_t y, std::uint8_t kindByte) {
    return U16(static_cast<std::uint16_t>(parameter)).U16(static_cast<std::uint16_t>(x)).U16(
        static_cast<std::uint16_t>(y)).U8(kindByte);
  }
  // An empty table of this body's version.
  Body& Empty(char version) {
    // One zero count is written per section the version has, so an empty table takes 4 bytes in
    // version 2, 8 in version 3 and 12 in version 4. The argument must match the version given to
    // the constructor.
    U32(0);
    if (version >= '3') U32(0);
    if (version == '4') U32(0);
    return *this;
  }
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& plain) {
  // bzip2 asks for room of the input size plus 1% plus 600 bytes. The spare 700 also covers the
  // division rounding down on small inputs.
  std::vector<char> out(plain.size() + plain.size() / 100 + 700);
  unsigned n = static_cast<unsigned>(out.size());
  // n carries the buffer capacity in and the compressed size out. The const_cast is there because
  // the bzip2 call takes a non-const source pointer, though it does not write through it.
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &n, reinterpret_cast<char*>(const_cast<std::uint8_t*>(plain.data())),
                                     static_cast<unsigned>(plain.size()), 9, 0, 30),
            BZ_OK);
  return {out.begin(), out.begin() + n};
}

// Overwrites four existing bytes, low byte first, and does not grow the vector, so at + 4 must not
// exceed its size. The refusal cases use it to falsify a header field after the block is built.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The whole block: header, stream, then the 32-byte serial record (when `serial` is given).
std::vector<std::uint8_t> Block(const std::vector<std::uint8_t>& body, const char* serial = nullptr) {
  const std::vector<std::uint8_t> stream = Compress(body);
  // Sized once and filled in place: GCC 12 warns falsely about inserts after a small vector.
  std::vector<std::uint8_t> b(9 + stream.size() + (serial ? 32 : 0), 0);
  // The length field covers the 9 header bytes and the stream but not the serial record, which is
  // how a reader finds the record: it starts at this offset.
  Put32(b, 0, static_cast<std::uint32_t>(9 + stream.size()));
  b[4] = '2';
  // The size of the plain body sits at offset 5, straight after the one-byte container version,
  // and is therefore not aligned.
  Put32(b, 5, static_cast<std::uint32_t>(body.size()));
  std::copy(stream.begin(), stream.end(), b.begin() + 9);
  // The buffer is already zeroed, so a serial shorter than 32 characters is followed by zeros: a
  // 10-character one leaves 22. Anything longer is cut at 32.
  if (serial) std::memcpy(b.data() + 9 + stream.size(), serial, std::min<std::size_t>(32, std::strlen(serial)));
  return b;
}

struct Xy {
  std::int16_t x, y;
  friend bool operator==(const Xy&, const Xy&) = default;
};
// Lets GoogleTest print the coordinates when an ElementsAre match fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Xy& p) { return os << "(" << p.x << ", " << p.y << ")"; }
// Keeps the order of the entries, so the tests that compare with ElementsAre also check that the
// sections are read one after another and that survivors are not reordered.
std::vector<Xy> Points(const LoadedDefectTable& t) {
  std::vector<Xy> out;
  for (const DefectEntry& e : t.entries) out.push_back({e.x, e.y});
  return out;
}

class DefectTest : public test::UsbSimTest {
 protected:
  const CameraModel* colour_ = ModelFor(0x6130);   // 3 tables: 1280x1024, 640x512, 320x256
  const CameraModel* binSkip_ = ModelFor(0x6510);  // bin/skip: 5 tables for 3 resolutions
};

// ---------------------------------------------------------------- layout

TEST_F(DefectTest, BlockLayoutReadThroughTheDataPort) {
  ASSERT_EQ(colour_->resolutionCount, 3u);
  Body body('4', 3);
  // The count of 3 is met by two groups, of two points and one. The second group gives x = 0 x 255
  // + 9 = 9 and y = 2 x 255 + 0 = 510.
  body.U32(3).Group(1, 0, {5, 6}, {0, 1}).Group(0, 2, {0}, {9});    // table 0, first section
  body.U32(1).Listed(100, 200, {1, -1, 0, 0}, {0, 0, 1, -1}, 4);     // second section
  body.U32(1).Segment(300, 10, 20, 0);                               // third: a row segment
  body.Empty('4');                                                    // table 1
  body.U32(1).Group(0, 0, {7}, {8}).U32(0).U32(0);                   // table 2
  const auto block = Block(body.bytes, "VD12345678");

  auto dev = Attach("usb");
  CUsb cam(ProcessLibrary().Host(), nullptr, dev->Path().c_str());
  ASSERT_EQ(cam.NewHandle(), S_OK);
  dev->SetDataPort(0, block);
  DefectTables tables(colour_);
  SerialNumber serial;
  std::uint32_t handed = 0;
  // The callback receives the raw block as read from the device. Its length is compared with the
  // full block size, serial record included.
  ASSERT_EQ(PlbInitDefect(cam, tables, serial, [&](const std::uint8_t*, std::uint32_t n) { handed = n; }), S_OK);
  EXPECT_EQ(handed, block.size());
  EXPECT_TRUE(tables.Loaded());
  EXPECT_STREQ(serial.text, "VD12345678");
  EXPECT_EQ(serial.length, 10);

  const auto t0 = tables.Table(0);
  ASSERT_NE(t0, nullptr);
  // x = x-high x 255 + x-low: x-high 1 with x-low 0 is 255, with x-low 1 it is 256.
  EXPECT_THAT(Points(*t0), ElementsAre(Xy{255, 5}, Xy{256, 6}, Xy{9, 510}, Xy{100, 200}, Xy{10, 20}));
  EXPECT_EQ(t0->entries[0].kind, 0);
  const DefectEntry& listed = t0->entries[3];
  EXPECT_EQ(listed.kind, 4);
  EXPECT_THAT(listed.dx, ElementsAre(1, -1, 0, 0));
  EXPECT_THAT(listed.dy, ElementsAre(0, 0, 1, -1));
  const DefectEntry& segment = t0->entries[4];
  // A third-section entry gets its kind byte plus 6, so the row segment written with 0 comes out
  // as 6.
  EXPECT_EQ(segment.kind, 6);
  // The segment's parameter has no field of its own in the entry: it is split over dx[0] and
  // dx[1], low byte first. For 300 these are 44 and 1, and 44 + 256 = 300. The casts to unsigned
  // stop a low byte above 127 from being sign-extended.
  EXPECT_EQ(static_cast<std::uint8_t>(segment.dx[0]) | (static_cast<std::uint8_t>(segment.dx[1]) << 8), 300);
  EXPECT_TRUE(tables.Table(1)->entries.empty());
  EXPECT_THAT(Points(*tables.Table(2)), ElementsAre(Xy{8, 7}));
  // Table 0 has three grouped points, one listed entry and one segment, which makes 5.
  EXPECT_THAT(tables.Counts(), ElementsAre(5, 0, 1));

  const DefectTable view = tables.Table(2)->View();
  EXPECT_EQ(view.idx, 2);
  EXPECT_EQ(view.res, 2);
  EXPECT_EQ(view.count, 1);
  EXPECT_EQ(view.raw, 0);

  // Loaded once.
  dev->ClearLog();
  // With tables already loaded the call returns S_FALSE, and the empty log shows that it sent
  // nothing to the device.
  EXPECT_EQ(PlbInitDefect(cam, tables, serial, {}), S_FALSE);
  EXPECT_TRUE(dev->Log().empty());
}

TEST_F(DefectTest, VersionsTwoAndThreeStopAfterTheirSections) {
  Body v2('2', 3);
  // In version 2 a table ends after its first section, so the two zeros are the counts of tables 1
  // and 2. A reader that expected further sections here would take them for table 0's and run out
  // of bytes.
  v2.U32(1).Group(0, 0, {1}, {2}).U32(0).U32(0);
  DefectTables tables(colour_);
  auto block = Block(v2.bytes);
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size()), nullptr));
  EXPECT_THAT(tables.Counts(), ElementsAre(1, 0, 0));

  Body v3('3', 3);
  // The first count is 0, so the single entry comes from the second section. The next bytes
  // already belong to table 1, since version 3 has no third count.
  v3.U32(0).U32(1).Listed(4, 4, {1, 0, 0, 0}, {0, 0, 0, 0}, 1).Empty('3').Empty('3');
  block = Block(v3.bytes);
  // The same object is loaded a second time: OnReadDefect replaces the tables it holds, unlike
  // PlbInitDefect, which returns early once they are loaded.
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size()), nullptr));
  EXPECT_THAT(tables.Counts(), ElementsAre(1, 0, 0));
}

TEST_F(DefectTest, AnEepromShorterThanTheRecordGivesTablesButNoSerialNumber) {
  Body body('2', 3);
  body.U32(1).Group(0, 0, {1}, {2}).Empty('2').Empty('2');
  const auto block = Block(body.bytes, "VD12345678");
  DefectTables tables(colour_);
  SerialNumber serial;
  // One byte less leaves 31 of the record's 32 bytes, while the length field still lies within
  // what was read. The tables therefore load and the serial stays empty; a missing record is not a
  // format error.
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size() - 1), &serial));
  EXPECT_EQ(serial.length, 0);
  EXPECT_THAT(tables.Counts(), ElementsAre(1, 0, 0));
}

// ---------------------------------------------------------------- refusals

struct BadBlock {
  const char* what;
  // A function rather than the bytes, so the block is built and compressed inside the running test
  // and not while the parameters are being registered.
  std::function<std::vector<std::uint8_t>()> make;
  std::int32_t lengthDelta = 0;  // the EEPROM length handed in, relative to the block
};

// The accepted baseline with a single point at (2, 1) in table 0. Most refusal cases change one
// thing in it or in its block, so that a refusal can be traced to that change.
std::vector<std::uint8_t> GoodBody() {
  Body b('4', 3);
  b.U32(1).Group(0, 0, {1}, {2}).U32(0).U32(0).Empty('4').Empty('4');
  return b.bytes;
}

class DefectRefusalTest : public DefectTest, public ::testing::WithParamInterface<BadBlock> {};

TEST_P(DefectRefusalTest, EveryFormatErrorLeavesNoTable) {
  auto dev = Attach("usb");
  CUsb cam(ProcessLibrary().Host(), nullptr, dev->Path().c_str());
  ASSERT_EQ(cam.NewHandle(), S_OK);
  DefectTables tables(colour_);
  SerialNumber serial;
  const auto good = Block(GoodBody());
  // A good block is loaded first so that there is something to lose. Without it the null checks
  // below would hold even if a refused block left the earlier tables in place.
  ASSERT_TRUE(tables.OnReadDefect(good.data(), static_cast<std::uint32_t>(good.size()), &serial));
  ASSERT_NE(tables.Table(0), nullptr);

  const std::vector<std::uint8_t> bad = GetParam().make();
  // The sum is done in signed 64 bits because the delta may be negative.
  const auto length = static_cast<std::uint32_t>(static_cast<std::int64_t>(bad.size()) + GetParam().lengthDelta);
  EXPECT_FALSE(tables.OnReadDefect(bad.data(), length, &serial)) << GetParam().what;
  for (std::size_t slot = 0; slot < kDefectSlots; ++slot) EXPECT_EQ(tables.Table(slot), nullptr) << GetParam().what;
  EXPECT_FALSE(tables.Loaded());

  // Through the device: E_FAIL and still nothing.
  if (GetParam().lengthDelta == 0) {
    // Cases with a length delta are skipped here, because that delta exists only in the argument
    // of the direct call and the block itself is well formed. The refusal above left nothing
    // loaded, so PlbInitDefect reads the device again instead of returning S_FALSE.
    dev->SetDataPort(0, bad);
    EXPECT_EQ(PlbInitDefect(cam, tables, serial, {}), E_FAIL) << GetParam().what;
    EXPECT_EQ(tables.Table(0), nullptr);
  }
}

// The header promises three tables and fill must supply the bytes of all of them. A fill that
// stops early is how the cases with missing data are made.
std::vector<std::uint8_t> WithBody(const std::function<void(Body&)>& fill, char version = '4') {
  Body b(version, 3);
  fill(b);
  return Block(b.bytes);
}

// Each case breaks one rule of the container, the stream or the inner layout. Counts are tested
// just past their limit: 0xFFFFF is the largest, so 0x100000 is refused, and 0x80000000 is
// negative when read as a signed number. In the overflowing group the section announces one point
// but the group carries two. The case with a length delta of -1 keeps a good block and shortens
// what is said to have been read, so the length field points one byte past it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DefectRefusalTest,
    ::testing::Values(
        BadBlock{"L below 9",
                 [] {
                   auto b = Block(GoodBody());
                   // The header alone takes 9 bytes, so 8 could not even cover itself.
                   Put32(b, 0, 8);
                   return b;
                 }},
        BadBlock{"container version",
                 [] {
                   auto b = Block(GoodBody());
                   b[4] = '3';
                   return b;
                 }},
        BadBlock{"L past what was read", [] { return Block(GoodBody()); }, -1},
        BadBlock{"uncompressed length above 32 x the EEPROM length",
                 [] {
                   auto b = Block(GoodBody());
                   // One above the limit. For a block of 60 bytes the limit would be 1920 and the
                   // header would state 1921.
                   Put32(b, 5, static_cast<std::uint32_t>(32 * b.size() + 1));
                   return b;
                 }},
        BadBlock{"corrupt stream",
                 [] {
                   auto b = Block(GoodBody());
                   // The stream starts at offset 9, so offset 20 is past the bzip2 signature and
                   // block marker and the damage falls on the block checksum and data. XOR with a
                   // non-zero value changes every byte it touches.
                   for (std::size_t i = 20; i < 30 && i < b.size(); ++i) b[i] ^= 0xA5;
                   return b;
                 }},
        BadBlock{"decompressed length shorter than stated",
                 [] {
                   auto b = Block(GoodBody());
                   // The stream itself is intact; the header claims one byte more than it yields.
                   // The next case claims one byte less, so the stated size must match exactly.
                   Put32(b, 5, static_cast<std::uint32_t>(GoodBody().size() + 1));
                   return b;
                 }},
        BadBlock{"decompressed length longer than stated",
                 [] {
                   auto b = Block(GoodBody());
                   Put32(b, 5, static_cast<std::uint32_t>(GoodBody().size() - 1));
                   return b;
                 }},
        BadBlock{"inner version 5",
                 [] {
                   auto body = GoodBody();
                   body[0] = '5';
                   return Block(body);
                 }},
        BadBlock{"inner version 1",
                 [] {
                   auto body = GoodBody();
                   body[0] = '1';
                   return Block(body);
                 }},
        BadBlock{"table count differs from the model",
                 [] {
                   // The body is consistent in itself, with two tables announced and two present,
                   // but this model has three.
                   Body b('2', 2);
                   b.Empty('2').Empty('2');
                   return Block(b.bytes);
                 }},
        BadBlock{"first count above 0xFFFFF", [] { return WithBody([](Body& b) { b.U32(0x100000); }); }},
        BadBlock{"negative first count", [] { return WithBody([](Body& b) { b.U32(0x80000000u); }); }},
        BadBlock{"a group overflowing N",
                 [] { return WithBody([](Body& b) { b.U32(1).Group(0, 0, {1, 2}, {3, 4}).U32(0).U32(0); }); }},
        BadBlock{"group bytes missing", [] { return WithBody([](Body& b) { b.U32(2).U8(0).U8(0).U16(2).U8(1); }); }},
        BadBlock{"version 3 without its second count",
                 [] { return WithBody([](Body& b) { b.U32(1).Group(0, 0, {1}, {2}); }, '3'); }},
        BadBlock{"second count above 0xFFFFF",
                 [] { return WithBody([](Body& b) { b.U32(0).U32(0x100000); }, '3'); }},
        BadBlock{"second-section entries missing",
                 [] { return WithBody([](Body& b) { b.U32(0).U32(2).Listed(1, 1, {}, {}, 0); }, '3'); }},
        BadBlock{"third count of 0x100000",
                 [] { return WithBody([](Body& b) { b.U32(0).U32(0).U32(0x100000); }); }},
        BadBlock{"a later table missing", [] { return WithBody([](Body& b) { b.Empty('4').Empty('4'); }); }}));

TEST(ParseDefectV2, ThirdSectionCountLimit) {
  LoadedDefectTable table;
  // A version 4 table with three 4-byte counts and room for 0xFFFFF segments of 7 bytes: 12 +
  // 7340025 = 7340037 bytes. The first two counts stay zero, so the third one sits at offset 8.
  std::vector<std::uint8_t> section(12 + 7ull * 0xFFFFF, 0);
  section[8] = 0xFF;
  section[9] = 0xFF;
  section[10] = 0x0F;  // K = 0xFFFFF: accepted
  // On success the return value is the number of bytes consumed, which tells a caller where the
  // next table starts. A refusal gives -1.
  EXPECT_EQ(ParseDefectV2(table, section.data(), static_cast<std::uint32_t>(section.size()), '4', {1280, 1024}),
            static_cast<std::int32_t>(section.size()));
  section[8] = section[9] = 0;
  section[10] = 0x10;  // K = 0x100000: refused
  EXPECT_EQ(ParseDefectV2(table, section.data(), static_cast<std::uint32_t>(section.size()), '4', {1280, 1024}), -1);
}

// ---------------------------------------------------------------- coordinates from the device

TEST_F(DefectTest, CoordinatesOutsideTheFrameAreDroppedOrClampedWhileReading) {
  Body body('4', 3);
  // Table 0 is 1280 x 1024.
  // x = 59925, then y = 4 x 255 + 5 = 1025: both outside; then (1279, 3).
  body.U32(3).Group(235, 0, {1}, {0}).Group(0, 4, {5}, {6}).Group(5, 0, {3}, {4});
  // Two of these six survive. A listed defect is judged first by its own position and then by its
  // neighbours, given as offsets from it.
  body.U32(6)
      .Listed(0, 0, {-1, 1, 0, 0}, {0, 0, 0, 0}, 2)   // the left neighbour is outside: one is left
      .Listed(0, 0, {-2, 0, 0, 0}, {0, 0, 0, 0}, 1)   // no neighbour inside: dropped
      .Listed(65535, 3, {1, 0, 0, 0}, {0, 0, 0, 0}, 1)  // x outside
      .Listed(1279, 1023, {}, {}, 0)                  // the last pixel: kept
      .Listed(1280, 0, {}, {}, 0)                     // one past the edge: dropped
      .Listed(5, 1024, {}, {}, 5);                    // y outside
  // The end of a segment is clamped to the frame, but a segment whose row or column lies outside
  // is dropped, as there is nothing in the frame to repair. The first runs from column 1200 to
  // 2000 in row 10 and ends at 1279; the third runs from row 5 to 3000 in column 100 and ends at
  // 1023.
  body.U32(5)
      .Segment(10, 1200, 2000, 0)   // row segment running past the right edge: clamped
      .Segment(5000, 0, 10, 0)      // its row is outside: dropped
      .Segment(100, 5, 3000, 1)     // column segment: clamped to the last row
      .Segment(10, -5, 4, 250)      // kind byte 250 + 6 does not fit a kind: dropped
      .Segment(-1, 3, 9, 1);        // column -1: dropped
  body.Empty('4').Empty('4');
  const auto block = Block(body.bytes);
  DefectTables tables(colour_);
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size()), nullptr));
  const auto t = tables.Table(0);
  ASSERT_NE(t, nullptr);
  EXPECT_THAT(Points(*t), ElementsAre(Xy{1279, 3}, Xy{0, 0}, Xy{1279, 1023}, Xy{1200, 1279}, Xy{5, 1023}));
  // The kind went from 2 to 1 with the lost neighbour, and the remaining one, at x + 1, moved to
  // the first place. The kind and the leading offsets have to change together.
  EXPECT_EQ(t->entries[1].kind, 1);
  EXPECT_EQ(t->entries[1].dx[0], 1);
  EXPECT_EQ(t->entries[3].kind, 6);
  EXPECT_EQ(t->entries[4].kind, 7);
  for (const DefectEntry& e : t->entries) {
    EXPECT_GE(e.x, 0);
    EXPECT_GE(e.y, 0);
    EXPECT_LT(e.x, 1280);
    // The limit is the width and not the height of 1024, because a row segment keeps its last
    // column in y, here 1279.
    EXPECT_LT(e.y, 1280);
  }
}

// ---------------------------------------------------------------- table choice and offsets

// A device whose offset list the test sets, counting how often it is asked.
class BiasCam : public CUsb {
 public:
  using CUsb::CUsb;
  // Answers from the test's own list, so the tests using this class can name a path that is never
  // opened.
  std::vector<std::uint16_t> GetVoltageBiasList() override {
    ++asked;
    return bias;
  }
  std::vector<std::uint16_t> bias;
  int asked = 0;
};

std::vector<std::uint8_t> CountedTables(std::uint16_t tables) {
  // Table i holds i + 1 entries in one column (x = 1275 in table 0, 510 in the others,
  // inside every frame), at rows 2, 3, ...
  Body body('2', tables);
  // Giving table i exactly i + 1 entries lets a test tell from the entry count alone which slot
  // was chosen.
  for (std::uint16_t i = 0; i < tables; ++i) {
    std::vector<std::uint8_t> low;
    for (std::size_t k = 0; k <= i; ++k) low.push_back(static_cast<std::uint8_t>(k + 2));
    std::vector<std::uint8_t> xLow(low.size(), 0);
    // The low x bytes are all zero, so x is 5 x 255 = 1275 or 2 x 255 = 510. Table 0 lies close to
    // the right edge so that an offset can push its points over it.
    body.U32(i + 1u).Group(i == 0 ? 5 : 2, 0, low, xLow);
  }
  return Block(body.bytes);
}

TEST_F(DefectTest, BinSkipModelsKeepABinAndASkipTablePerResolution) {
  ASSERT_EQ(binSkip_->resolutionCount, 5u);
  const auto block = CountedTables(5);
  DefectTables tables(binSkip_);
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size()), nullptr));
  BiasCam cam(ProcessLibrary().Host(), nullptr, u"x");
  struct Pick {
    std::uint8_t resolution;
    std::uint32_t mode;
    std::size_t count;  // = slot + 1
  };
  // Resolution 0 has one table for both modes; each later one has two, at slot 2 x resolution - 1
  // + mode. Resolution 2 with mode 1 gives slot 4, the table with 5 entries.
  for (const Pick p : {Pick{0, 0, 1}, Pick{0, 1, 1}, Pick{1, 0, 2}, Pick{1, 1, 3}, Pick{2, 0, 4}, Pick{2, 1, 5}}) {
    const auto t = tables.DefectTableFor(p.resolution, false, false, p.mode, cam);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->entries.size(), p.count) << int(p.resolution) << " " << p.mode;
  }
  EXPECT_EQ(tables.Table(2)->tag, 0);  // tags of bin/skip tables: (slot - 1) >> 1
  EXPECT_EQ(tables.Table(3)->tag, 1);
  // The five tables serve resolutions 0 to 2, so 3 has none and the result is null, even though
  // resolutionCount is 5 for this model.
  EXPECT_EQ(tables.DefectTableFor(3, false, false, 0, cam), nullptr);
}

struct OffsetCase {
  const char* what;
  bool binSkip;
  std::vector<std::uint16_t> bias;
  std::uint8_t resolution;
  bool copied;
  // The shift expected in the copy. The device list is unsigned 16-bit, so -5 arrives as 65531 and
  // has to be read back as signed.
  std::int16_t dx, dy;
};

class OffsetCopyTest : public DefectTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(OffsetCopyTest, TheOffsetListDecidesTheCopy) {
  const OffsetCase& c = GetParam();
  const CameraModel* model = c.binSkip ? binSkip_ : colour_;
  const auto block = CountedTables(static_cast<std::uint16_t>(model->resolutionCount));
  DefectTables tables(model);
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size()), nullptr));
  BiasCam cam(ProcessLibrary().Host(), nullptr, u"x");
  cam.bias = c.bias;
  // The two flags are the device's own processing (off) and the use of offsets (on). Only this
  // combination leads to a copy.
  const auto t = tables.DefectTableFor(c.resolution, false, true, 0, cam);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->copy, c.copied) << c.what;
  if (!c.copied) return;
  const DefectBounds b = tables.BoundsOf(c.resolution);
  // A copy keeps the index of the table it was made from, so the original can be fetched for
  // comparison. It stays unshifted in its slot.
  const auto own = tables.Table(t->index);
  ASSERT_EQ(t->entries.size(), own->entries.size());
  for (std::size_t k = 0; k < own->entries.size(); ++k) {
    // Shifted points are clamped, not dropped, which keeps the two lists the same length. In the
    // first case x = 1275 + 10 = 1285 becomes 1279, and y = 2 - 5 = -3 becomes 0.
    EXPECT_EQ(t->entries[k].x, std::clamp(own->entries[k].x + c.dx, 0, b.width - 1)) << c.what;
    EXPECT_EQ(t->entries[k].y, std::clamp(own->entries[k].y + c.dy, 0, b.height - 1)) << c.what;
  }
  EXPECT_EQ(t->View().raw, 1);
  // Built once; later frames get the same copy without asking the device again.
  EXPECT_EQ(tables.DefectTableFor(c.resolution, false, true, 0, cam), t);
  EXPECT_EQ(cam.asked, 1);
}

// The length of the list decides its meaning: 2 values are one pair for all tables, twice the
// table count is a pair per slot, and on a bin/skip model twice the number of resolutions is a
// pair per resolution. With 5 tables and 3 resolutions, 6 values mean resolution 1 takes the
// second pair (7, 8), while 10 values are indexed by slot. Four values fit none of these for 3
// tables, so the table is used as it is, as with a zero pair or an empty list.
INSTANTIATE_TEST_SUITE_P(
    Lists, OffsetCopyTest,
    ::testing::Values(
        OffsetCase{"one pair for every table", false, {10, static_cast<std::uint16_t>(-5)}, 0, true, 10, -5},
        OffsetCase{"one pair per table", false, {0, 0, 3, 4, 0, 0}, 1, true, 3, 4},
        OffsetCase{"one pair per resolution on a bin/skip model", true, {1, 1, 7, 8, 2, 2}, 1, true, 7, 8},
        OffsetCase{"one pair per table on a bin/skip model", true, {0, 0, 9, 9, 1, 1, 0, 0, 0, 0}, 1, true, 9, 9},
        OffsetCase{"a zero pair", false, {0, 0, 3, 4, 0, 0}, 0, false, 0, 0},
        OffsetCase{"an unfitting count", false, {1, 2, 3, 4}, 0, false, 0, 0},
        OffsetCase{"no list", false, {}, 0, false, 0, 0}));

TEST_F(DefectTest, OffsetsApplyOnlyWithTheFlagAndWithoutTheDevicesProcessor) {
  const auto block = CountedTables(3);
  DefectTables tables(colour_);
  ASSERT_TRUE(tables.OnReadDefect(block.data(), static_cast<std::uint32_t>(block.size()), nullptr));
  BiasCam cam(ProcessLibrary().Host(), nullptr, u"x");
  cam.bias = {4, 4};
  EXPECT_FALSE(tables.DefectTableFor(0, true, true, 0, cam)->copy);
  EXPECT_FALSE(tables.DefectTableFor(0, false, false, 0, cam)->copy);
  // Neither call needed the offsets, so the device was not asked for its list.
  EXPECT_EQ(cam.asked, 0);
  const auto copy = tables.DefectTableFor(0, false, true, 0, cam);
  EXPECT_TRUE(copy->copy);
  // A table in use outlives a reload.
  tables.Clear();
  EXPECT_EQ(tables.DefectTableFor(0, false, true, 0, cam), nullptr);
  EXPECT_EQ(copy->entries.size(), 1u);
  // The shift gives 1275 + 4 = 1279, exactly the last column, so it is reached here without
  // clamping.
  EXPECT_EQ(copy->entries[0].x, 1279);
}

// ---------------------------------------------------------------- serial number

struct SnCase {
  const char* what;
  std::string text;  // bytes handed in (32, or fewer for the short-buffer case)
  // The length ValidateSN should return; 0 means the text is not accepted.
  std::int32_t length;
};

class ValidateSnTest : public ::testing::TestWithParam<SnCase> {};

TEST_P(ValidateSnTest, Checks) {
  // A local copy, because the parameter is const and the call is given a writable pointer. The
  // size is passed separately, so the text need not end in a zero.
  std::string buffer = GetParam().text;
  EXPECT_EQ(ValidateSN(buffer.data(), buffer.size()), GetParam().length) << GetParam().what;
}

// Fills up to the 32 bytes of a serial record with zeros, the same form Block gives it.
std::string Padded(std::string s) {
  s.resize(32, '\0');
  return s;
}

// The short form needs digits in places 3 to 8 and at least 9 characters, ended by a zero inside
// the buffer; the last case has 10 good characters but no end. The long form is 31 characters: two
// capitals, six date digits, six time digits, and a tail. Its first case puts a non-zero byte in
// place 32 and still gives 31, so that byte is not part of the number. The control-character
// literal is split in two because the hex escape would otherwise swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValidateSnTest,
    ::testing::Values(SnCase{"short form, 9 characters", Padded("XY1234567"), 9},
                      SnCase{"short form, 30 characters", Padded("XY123456" + std::string(22, 'q')), 30},
                      SnCase{"short form without its numbers", Padded("XY12A4567"), 0},
                      SnCase{"8 characters", Padded("XY123456"), 0},
                      SnCase{"long form", "AB2405171230590123456789ABCDEFG\x01", 31},
                      SnCase{"long form, month 13", Padded("AB2413171230590123456789ABCDEFG"), 0},
                      SnCase{"long form, year 10", Padded("AB1005171230590123456789ABCDEFG"), 0},
                      SnCase{"long form, second 60", Padded("AB2405171230600123456789ABCDEFG"), 0},
                      SnCase{"long form, lower-case tail", Padded("AB2405171230590123456789ABCDEFg"), 0},
                      SnCase{"long form, lower-case start", Padded("aB2405171230590123456789ABCDEFG"), 0},
                      SnCase{"a control character", Padded("XY12\x01" "4567"), 0},
                      SnCase{"short form running off a short buffer", "XY12345678", 0}));

}  // namespace
}  // namespace vondra
