// The unit table and the unit file: built-in units, the pinned version-2 layout, version 1
// still read, the reading rules for user records, and damaged files refused.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/unit_file.h"
#include "platform/md5.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace lumavist::measure;

namespace {

// One record in file form, made by hand so the layout is tested apart from the writer.
struct RawUnit {
  // A built-in unit has kind 1 and a user unit kind 0. The reader skips a record of kind 1 when it
  // finds one among the user records.
  std::int32_t kind = 0;
  std::int32_t inUse = 1;
  double ratio = 1;
  std::u16string name;
  std::u16string symbol;
};

// Puts the low byte first. The cast to unsigned comes before the shift so that negative values
// have defined bytes: -3 becomes FD FF FF FF.
void Put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
// Writes exactly `units` UTF-16 code units, low byte first, padding a short text with zeros and
// cutting a long one. A text that fills the field exactly gets no terminator, which the test of
// the reading rules relies on.
void PutField(std::vector<std::uint8_t>& out, const std::u16string& s, std::size_t units) {
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = i < s.size() ? s[i] : u'\0';
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}
// The record is 176 bytes: kind at 0, in-use flag at 4, ratio at 8, name at 16 (64 units, 128
// bytes) and symbol at 144 (16 units, 32 bytes). With the 39-byte marker before it, one block
// takes 215 bytes.
std::vector<std::uint8_t> Record(const RawUnit& u) {
  std::vector<std::uint8_t> r;
  Put32(r, u.kind);
  Put32(r, u.inUse);
  std::uint8_t d[8];
  // The ratio's eight bytes are taken as they lie in memory, unlike the integers, which are
  // shifted out one by one.
  std::memcpy(d, &u.ratio, 8);
  r.insert(r.end(), d, d + 8);
  PutField(r, u.name, 64);
  PutField(r, u.symbol, 16);
  return r;
}

// A whole file: `blocks` records (missing ones empty), the angle and current unit, digest.
std::vector<std::uint8_t> File(const char* marker, std::size_t blocks, const std::vector<RawUnit>& units,
                               std::int32_t angle, std::int32_t current) {
  // `out` is the file itself; `hashed` gathers the same payload without the markers, because the
  // digest does not cover them. Anything added to the payload must go into both, in the same
  // order.
  std::vector<std::uint8_t> out, hashed;
  // The marker size counts the terminating zero as well: 38 characters and one zero byte.
  auto addMarker = [&] { out.insert(out.end(), marker, marker + kUnitMarkerSize); };
  for (std::size_t i = 0; i < blocks; ++i) {
    addMarker();
    // Blocks beyond the given units are still written in full, as all-zero records marked not in
    // use, so the file size depends only on `blocks`.
    const auto r = Record(i < units.size() ? units[i] : RawUnit{0, 0, 0, u"", u""});
    out.insert(out.end(), r.begin(), r.end());
    hashed.insert(hashed.end(), r.begin(), r.end());
  }
  std::vector<std::uint8_t> v;
  Put32(v, angle);
  // Each value follows its own marker in the file, so the marker goes to `out` before the bytes
  // already prepared in `v`.
  addMarker();
  out.insert(out.end(), v.begin(), v.end());
  hashed.insert(hashed.end(), v.begin(), v.end());
  v.clear();
  Put32(v, current);
  addMarker();
  out.insert(out.end(), v.begin(), v.end());
  hashed.insert(hashed.end(), v.begin(), v.end());
  // The 16 digest bytes end the file and have no marker of their own.
  const auto digest = platform::Md5Of(hashed);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

// Ten built-in records as the program writes them, then the given user records.
std::vector<RawUnit> WithBuiltins(std::vector<RawUnit> user) {
  std::vector<RawUnit> all;
  // These records fill slots 0 to 9, so the first user record falls on slot 10. Only the pixel in
  // slot 0 has the ratio -1.
  for (int i = 0; i < 10; ++i) all.push_back({1, 1, i == 0 ? -1.0 : 1.0, u"builtin", u"b"});
  all.insert(all.end(), user.begin(), user.end());
  return all;
}

// The default table has no names yet. Filling it with an empty lookup gives the built-ins their
// own untranslated texts, which comparisons of whole tables depend on.
LengthUnitTable FreshTable() {
  LengthUnitTable t = DefaultLengthUnits();
  FillBuiltinUnitTexts(t, {});
  return t;
}

// Takes slots 10 to 12, so 13 units are in use and 12 is the highest valid current unit. Two of
// the ratios sit exactly on the accepted limits.
std::vector<RawUnit> ThreeUserUnits() {
  return {{0, 1, 0.5, u"furlong-ish", u"fl"}, {0, 1, 1e-36, u"tiny", u"ty"}, {0, 1, 1e36, u"huge", u"hg"}};
}

TEST(UnitTable, BuiltinUnitsHaveFixedRatiosAndTextsFromKeys) {
  LengthUnitTable t = DefaultLengthUnits();
  // A ratio says how many of the unit make one metre, such as 1e6 for the micrometre in slot 4.
  // The pixel has no fixed length and carries -1.
  const double ratios[] = {-1, 1, 100, 1e3, 1e6, 1e9, 1e12, 39.37007874015748, 39370.07874015748, 1e10};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(t.units[i].kind, 1) << i;
    EXPECT_TRUE(t.units[i].defined) << i;
    EXPECT_EQ(t.units[i].ratio, ratios[i]) << i;
    EXPECT_TRUE(t.units[i].name.empty()) << "texts come with reading the unit file";
  }
  EXPECT_FALSE(t.units[10].defined);
  EXPECT_EQ(UnitCount(t), 10);
  EXPECT_EQ(t.current, 0);

  // The lookup answers only some keys, so one call shows translated, overlong and missing texts.
  // The 80 and 20 character answers must come back as 63 and 15, which leaves room for a
  // terminator in the 64 and 16 unit fields.
  FillBuiltinUnitTexts(t, [](std::string_view key) -> wxString {
    if (key == "ids_um") return "micrometre";
    if (key == "ids_abbrum") return wxString::FromUTF8("\xC2\xB5m");
    if (key == "ids_m") return wxString('n', 80);
    if (key == "ids_abbrmm") return wxString('s', 20);
    return {};
  });
  EXPECT_EQ(t.units[4].name, "micrometre");
  // A translation changes only the symbol shown; the stored one keeps its plain form.
  EXPECT_EQ(t.units[4].storedAbbreviation, "um");
  EXPECT_EQ(t.units[4].abbreviation, wxString::FromUTF8("\xC2\xB5m"));
  EXPECT_EQ(t.units[1].name.length(), 63u);
  EXPECT_EQ(t.units[3].abbreviation.length(), 15u);
  EXPECT_EQ(t.units[9].abbreviation, "ang") << "a missing translation leaves the symbol";
  EXPECT_EQ(t.units[0].storedAbbreviation, "px");
}

TEST(UnitTable, SymbolFallsBackToStoredThenName) {
  LengthUnit u{.kind = 0, .defined = true, .ratio = 1, .name = "N", .abbreviation = "", .storedAbbreviation = "S"};
  EXPECT_EQ(UnitSymbol(u), "S");
  u.storedAbbreviation.clear();
  EXPECT_EQ(UnitSymbol(u), "N");
  u.abbreviation = "A";
  EXPECT_EQ(UnitSymbol(u), "A");
}

// The offsets are written out as numbers rather than taken from the helpers above, so a change of
// layout in the writer cannot pass by moving both sides together.
TEST(UnitFile, Version2LayoutIsPinned) {
  LengthUnitTable t = FreshTable();
  t.units[10] = {0, true, 2.5, "league", "lg", "lg"};
  t.current = 10;
  const auto bytes = EncodeUnitFile(t, 2);
  ASSERT_EQ(bytes.size(), kUnitFileSizeV2);
  ASSERT_EQ(bytes.size(), 5262u);
  const std::string marker = "{D67AA8E2-D559-4B75-9C1B-D03F58D42DE7}";
  // Blocks 0, 10 and 23 stand for the records. The angle marker follows the last block at 24 * 215
  // = 5160, and the current-unit marker comes 39 + 4 bytes later, at 5203.
  for (std::size_t at : {std::size_t{0}, std::size_t{215 * 10}, std::size_t{215 * 23}, std::size_t{5160},
                         std::size_t{5203}}) {
    EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 38), marker) << at;
    EXPECT_EQ(bytes[at + 38], 0) << at;
  }
  // Steps over the 39 marker bytes, so the indexes into `r` are offsets within the record.
  // Characters take two bytes each, hence 'l' at 16 and 'e' at 18.
  const std::uint8_t* r = bytes.data() + 215 * 10 + 39;
  EXPECT_EQ(r[0], 0);  // kind
  EXPECT_EQ(r[4], 1);  // in use
  double ratio = 0;
  std::memcpy(&ratio, r + 8, 8);
  EXPECT_EQ(ratio, 2.5);
  EXPECT_EQ(r[16], 'l');
  EXPECT_EQ(r[18], 'e');
  EXPECT_EQ(r[144], 'l');
  EXPECT_EQ(r[146], 'g');
  EXPECT_EQ(r[148], 0);
  const std::uint8_t* builtin = bytes.data() + 39;
  EXPECT_EQ(builtin[0], 1);
  std::memcpy(&ratio, builtin + 8, 8);
  EXPECT_EQ(ratio, -1.0) << "the pixel unit";
  EXPECT_EQ(builtin[144], 'p');
  // The low bytes of the two settings, each 39 bytes past its marker: 5160 + 39 and 5203 + 39.
  EXPECT_EQ(bytes[5199], 2);
  EXPECT_EQ(bytes[5242], 10);

  // Rebuilds the digest input from the finished file: 24 records of 176 bytes and two 4-byte
  // settings, 4232 bytes in all, with every marker left out.
  std::vector<std::uint8_t> covered;
  for (int i = 0; i < 24; ++i) covered.insert(covered.end(), bytes.begin() + 215 * i + 39, bytes.begin() + 215 * i + 215);
  covered.insert(covered.end(), bytes.begin() + 5199, bytes.begin() + 5203);
  covered.insert(covered.end(), bytes.begin() + 5242, bytes.begin() + 5246);
  const auto digest = platform::Md5Of(covered);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), bytes.begin() + 5246));
}

TEST(UnitFile, RoundTripKeepsUserUnitsAngleAndCurrent) {
  LengthUnitTable t = FreshTable();
  // The file has one symbol field per record, so both abbreviations must be equal for the table to
  // compare equal after reading.
  t.units[10] = {0, true, 0.25, "quarter", "qt", "qt"};
  t.units[11] = {0, true, 3e5, wxString::FromUTF8("\xC3\xA9tendue"), wxString::FromUTF8("\xC3\xA9t"),
                 wxString::FromUTF8("\xC3\xA9t")};
  t.current = 11;
  LengthUnitTable back = FreshTable();
  // Starts at a value other than the one written, so that the 0 found afterwards must have come
  // from the file.
  std::int32_t angle = 1;
  ASSERT_TRUE(DecodeUnitFile(EncodeUnitFile(t, 0), back, angle));
  EXPECT_EQ(back, t);
  EXPECT_EQ(angle, 0);
}

TEST(UnitFile, Version1IsReadAndTheNextWriteIsVersion2) {
  // Version 1 has 12 blocks instead of 24, which leaves two user slots: 12 * 215 + 2 * 43 + 16 =
  // 2682 bytes.
  const auto v1 = File(kUnitMarkerV1, 12, WithBuiltins({{0, 1, 12.0, u"old unit", u"ou"}}), 0, 10);
  ASSERT_EQ(v1.size(), kUnitFileSizeV1);
  ASSERT_EQ(v1.size(), 2682u);
  LengthUnitTable t = FreshTable();
  std::int32_t angle = 1;
  ASSERT_TRUE(DecodeUnitFile(v1, t, angle));
  EXPECT_EQ(UnitCount(t), 11);
  EXPECT_EQ(t.units[10].name, "old unit");
  EXPECT_EQ(t.units[10].abbreviation, "ou");
  EXPECT_EQ(t.units[10].storedAbbreviation, "ou");
  EXPECT_EQ(t.units[10].ratio, 12.0);
  EXPECT_EQ(t.current, 10);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(EncodeUnitFile(t, angle).size(), 5262u);
}

// Settings out of range do not make a file invalid. Decoding still succeeds and brings the angle
// into 0 to 2 and the current unit into 0 to the last unit in use.
TEST(UnitFile, ClampsAngleAndCurrentUnit) {
  const struct {
    std::int32_t angle, current, wantAngle, wantCurrent;
  } cases[] = {
      {7, 12, 2, 12},   // angle above 2
      {-3, 0, 0, 0},    // angle below 0
      {1, 15, 1, 12},   // 13 units in use: the last one
      {1, -4, 1, 0},    // negative current
      {2, 999, 2, 12},
  };
  for (const auto& c : cases) {
    LengthUnitTable t = FreshTable();
    std::int32_t angle = 1;
    ASSERT_TRUE(DecodeUnitFile(File(kUnitMarkerV2, 24, WithBuiltins(ThreeUserUnits()), c.angle, c.current), t, angle));
    EXPECT_EQ(angle, c.wantAngle) << c.angle;
    EXPECT_EQ(t.current, c.wantCurrent) << c.current;
  }
}

// The digest is computed over the bad records too, so the file as a whole is valid and each record
// is judged alone. The accepted ones are packed from slot 10 without gaps: three of nine remain,
// giving 13 units.
TEST(UnitFile, UserRecordsOutsideTheRulesAreSkippedAndTheRestCounts) {
  const double nan = std::nan("");
  std::vector<RawUnit> user = {
      {0, 1, 1e36, u"top end", u"te"},     // both range ends are accepted from a file
      {0, 1, 1.1e36, u"too big", u"tb"},   // outside
      {0, 1, 1e-37, u"too small", u"ts"},  // outside
      {0, 1, nan, u"nan", u"nn"},
      {0, 1, 5, u"", u"en"},               // no name
      {1, 1, 5, u"built", u"bu"},          // not a user record
      {0, 0, 5, u"unused", u"un"},         // not in use
      {0, 1, 1e-36, u"low end", u"le"},
      {0, 1, 7, std::u16string(64, u'x'), std::u16string(16, u'y')},  // unterminated fields are cut
  };
  LengthUnitTable t = FreshTable();
  std::int32_t angle = 1;
  ASSERT_TRUE(DecodeUnitFile(File(kUnitMarkerV2, 24, WithBuiltins(user), 1, 0), t, angle));
  ASSERT_EQ(UnitCount(t), 13);
  EXPECT_EQ(t.units[10].name, "top end");
  EXPECT_EQ(t.units[11].name, "low end");
  EXPECT_EQ(t.units[12].name, wxString('x', 63));
  EXPECT_EQ(t.units[12].abbreviation, wxString('y', 15));
  for (int i = 10; i < 13; ++i) EXPECT_EQ(t.units[i].kind, 0);
}

TEST(UnitFile, DamagedFilesKeepOnlyTheBuiltins) {
  // Angle 2 and current unit 11 both differ from the values expected after a failure, so a setting
  // taken over from a damaged file would show.
  const auto good = File(kUnitMarkerV2, 24, WithBuiltins(ThreeUserUnits()), 2, 11);
  struct Damage {
    const char* what;
    std::size_t offset;  // byte flipped; SIZE_MAX for none
    std::size_t keep;    // bytes kept
  };
  const std::size_t all = good.size();
  // The offsets add block start, 39 marker bytes and the place in the record. Markers need cases
  // of their own because the digest does not cover them. A cut at 5244 ends halfway through the
  // current unit, which takes bytes 5242 to 5245.
  const Damage cases[] = {
      {"record byte", 215 * 10 + 39 + 20, all},
      {"zero tail of a name", 215 * 11 + 39 + 16 + 100, all},
      {"built-in record", 215 * 2 + 39 + 9, all},
      {"angle unit", 5199, all},
      {"current unit", 5243, all},
      {"first marker", 3, all},
      {"angle marker", 5160 + 10, all},
      {"current marker", 5203 + 38, all},
      {"digest", 5261, all},
      {"empty", SIZE_MAX, 0},
      {"inside the first marker", SIZE_MAX, 20},
      {"after the user records", SIZE_MAX, 215 * 13},
      {"before the current unit", SIZE_MAX, 5244},
      {"digest cut short", SIZE_MAX, 5261},
  };
  for (const Damage& d : cases) {
    std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(d.keep));
    if (d.offset != SIZE_MAX) bytes[d.offset] ^= 0x01;
    LengthUnitTable t = FreshTable();
    const LengthUnitTable builtins = t;
    std::int32_t angle = 2;
    EXPECT_FALSE(DecodeUnitFile(bytes, t, angle)) << d.what;
    EXPECT_EQ(UnitCount(t), 10) << d.what;
    // Records that were sound before the damaged place must not stay behind. The cut after 13
    // blocks leaves all three user records whole, yet none may be kept.
    for (std::size_t i = 10; i < 24; ++i) {
      EXPECT_FALSE(t.units[i].defined) << d.what;
      EXPECT_TRUE(t.units[i].name.empty()) << d.what;
    }
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(t.units[i], builtins.units[i]) << d.what;
    // A damaged file resets the angle to 1 and the current unit to 0, whereas a missing file
    // leaves both as they were.
    EXPECT_EQ(angle, 1) << d.what;
    EXPECT_EQ(t.current, 0) << d.what;
  }
}

class UnitFileOnDisk : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{"unit-file-test"};
};

TEST_F(UnitFileOnDisk, MissingFileKeepsAngleAndCurrentAndWriteReadsBack) {
  LengthUnitTable t = DefaultLengthUnits();
  t.units[12] = {0, true, 4, "stale", "st", "st"};  // user slots are cleared before reading
  t.current = 3;
  std::int32_t angle = 2;
  // Even without a file the call clears the user slots and fills in the built-in texts; the "px"
  // below shows the latter.
  ReadUnitFile(t, angle, dir_.path() / "missing.unit", {});
  EXPECT_EQ(angle, 2);
  EXPECT_EQ(t.current, 3);
  EXPECT_FALSE(t.units[12].defined);
  EXPECT_EQ(t.units[0].storedAbbreviation, "px");

  t.units[10] = {0, true, 4, "span", "sp", "sp"};
  t.current = 10;
  const fs::path file = dir_.path() / "lumavist.unit";
  ASSERT_TRUE(WriteUnitFile(t, 0, file));
  EXPECT_EQ(fs::file_size(file), 5262u);
  // This table starts without texts, so it can equal `t` only if reading fills in the built-ins as
  // well as the user unit.
  LengthUnitTable back = DefaultLengthUnits();
  std::int32_t backAngle = 1;
  ReadUnitFile(back, backAngle, file, {});
  EXPECT_EQ(back, t);
  EXPECT_EQ(backAngle, 0);

  // Writing does not create missing folders, and an empty path is refused; both are reported by
  // the return value.
  EXPECT_FALSE(WriteUnitFile(t, 0, dir_.path() / "no" / "such" / "folder.unit"));
  EXPECT_FALSE(WriteUnitFile(t, 0, {}));
}

}  // namespace
