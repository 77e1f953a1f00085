// The magnification file in its four layouts, the table's rules and the names typed in
// the magnification combos.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/magnification_file.h"
#include "platform/md5.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;
using namespace lumavist::measure;
using lumavist::settings::MagnificationEntry;

namespace {

// Writes the low byte first. The value goes through an unsigned type so that negative numbers
// shift by their bit pattern: -3 becomes FD FF FF FF. The buffer must already reach at + 4.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}
// Writes each UTF-16 unit low byte first and adds no terminator. The name ends only because the
// buffers here start out filled with zeros.
void Put16Text(std::vector<std::uint8_t>& out, std::size_t at, std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    out[at + 2 * i] = static_cast<std::uint8_t>(s[i] & 0xFF);
    out[at + 2 * i + 1] = static_cast<std::uint8_t>(s[i] >> 8);
  }
}
void PutF64(std::vector<std::uint8_t>& out, std::size_t at, double v) { std::memcpy(out.data() + at, &v, 8); }
// Sets the index and the digest of a file built by hand.
void Seal(std::vector<std::uint8_t>& out, std::int32_t index) {
  // A file ends with a 4-byte index and a 16-byte digest, hence 20. The index must be written
  // before hashing because the digest covers it: for 740 bytes it lands at 720 and the first 724
  // bytes are hashed. Any change made to the buffer after this call breaks the digest.
  const std::size_t at = out.size() - 20;
  Put32(out, at, index);
  const auto d = platform::Md5Of(std::span(out.data(), at + 4));
  std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Fills the slots from the front and stores the index unclamped, so a test can also write one that
// is out of range.
MagnificationTable TableOf(std::initializer_list<MagnificationEntry> entries, std::int32_t current) {
  MagnificationTable t;
  std::size_t k = 0;
  for (const auto& e : entries) t.entries[k++] = e;
  t.current = current;
  return t;
}

// Pins the byte positions: 1024 records of 104 bytes make 106496, followed by the index and the
// digest at 106500, for 106516 in all. Within a record the name starts at 0, the resolution, a
// double, at 64 and the unit at 72.
TEST(MagnificationFile, CurrentLayoutIsPinned) {
  const MagnificationTable t = TableOf({{"10X", 1.5e6, "um"}, {"40X", 6e6, "mm"}}, 1);
  const auto bytes = EncodeMagnificationFile(t);
  ASSERT_EQ(bytes.size(), 106516u);
  // Text takes two bytes a character with the low byte first, so the letters of "10X" sit at 0, 2
  // and 4 and the zero at 6 ends the name.
  EXPECT_EQ(bytes[0], '1');
  EXPECT_EQ(bytes[2], '0');
  EXPECT_EQ(bytes[4], 'X');
  EXPECT_EQ(bytes[6], 0);
  double r = 0;
  std::memcpy(&r, bytes.data() + 64, 8);
  EXPECT_EQ(r, 1.5e6);
  EXPECT_EQ(bytes[72], 'u');
  EXPECT_EQ(bytes[74], 'm');
  EXPECT_EQ(bytes[104], '4');
  std::memcpy(&r, bytes.data() + 104 + 64, 8);
  EXPECT_EQ(r, 6e6);
  EXPECT_EQ(bytes[104 + 72], 'm');
  EXPECT_EQ(bytes[106496], 1);
  EXPECT_EQ(bytes[106499], 0);
  const auto d = platform::Md5Of(std::span(bytes.data(), 106500));
  EXPECT_TRUE(std::equal(d.begin(), d.end(), bytes.begin() + 106500));
}

TEST(MagnificationFile, RoundTripAndIndexRules) {
  // The index is clamped on reading against the three entries below: 900 becomes 2, the last one,
  // and -5 becomes -1.
  const struct {
    std::int32_t written, read;
  } cases[] = {{1, 1}, {900, 2}, {-5, -1}, {-1, -1}, {0, 0}};
  for (const auto& c : cases) {
    // The middle entry has a name outside ASCII, a zero resolution and no unit. Only an empty name
    // ends the run, so 100X behind it still counts, and 900 can clamp to 2.
    const MagnificationTable t =
        TableOf({{"10X", 1.5e6, "um"}, {wxString::FromUTF8("Objektiv \xC3\xA4"), 0, ""}, {"100X", 2e7, "nm"}},
                c.written);
    MagnificationTable back;
    ASSERT_TRUE(DecodeMagnificationFile(EncodeMagnificationFile(t), back));
    EXPECT_EQ(back.entries, t.entries);
    EXPECT_EQ(back.current, c.read) << c.written;
  }
  MagnificationTable empty;
  empty.current = 900;  // with no entries the index stays as read
  MagnificationTable back;
  ASSERT_TRUE(DecodeMagnificationFile(EncodeMagnificationFile(empty), back));
  EXPECT_EQ(back.current, 900);
  EXPECT_EQ(MagnificationCount(back), 0);
}

TEST(MagnificationFile, OlderLayoutsAreRead) {
  // 72-byte records: names and float resolutions, the table emptied first.
  std::vector<std::uint8_t> noUnit(73748, 0);
  // 1024 records of 72 bytes plus the 20 closing bytes make 73748. A record is the 64-byte name
  // and an 8-byte double, with no unit.
  Put16Text(noUnit, 0, u"5X");
  PutF64(noUnit, 64, 2.5e5);
  Put16Text(noUnit, 72, u"20X");
  PutF64(noUnit, 72 + 64, 1e6);
  // Index 12 lies past the two names in the file and comes back as 1, the last used slot.
  Seal(noUnit, 12);
  // Starts with three entries that have units, so a count of 2 and empty units prove that the old
  // contents were cleared.
  MagnificationTable t = TableOf({{"a", 1, "u1"}, {"b", 2, "u2"}, {"c", 3, "u3"}}, 0);
  ASSERT_TRUE(DecodeMagnificationFile(noUnit, t));
  EXPECT_EQ(MagnificationCount(t), 2);
  EXPECT_EQ(t.entries[0], (MagnificationEntry{"5X", 2.5e5, ""}));
  EXPECT_EQ(t.entries[1], (MagnificationEntry{"20X", 1e6, ""}));
  EXPECT_EQ(t.current, 1);

  // 68-byte records: integer resolutions, copied over the table up to the first empty name;
  // units and later entries keep what they held.
  std::vector<std::uint8_t> ints(69652, 0);
  // Here a record is 68 bytes, the name and a signed 32-bit resolution, so 1024 of them and the
  // closing 20 bytes make 69652.
  Put16Text(ints, 0, u"4X");
  Put32(ints, 64, 400000);
  Put16Text(ints, 68, u"8X");
  Put32(ints, 68 + 64, -3);
  // Slot 2 at byte 136 has no name, so copying stops there and this name in slot 3 is not reached.
  // That is why "c" and "d" survive below.
  Put16Text(ints, 68 * 3, u"never");  // behind the empty third name
  Seal(ints, 1);
  t = TableOf({{"a", 1, "u1"}, {"b", 2, "u2"}, {"c", 3, "u3"}, {"d", 4, "u4"}}, 0);
  ASSERT_TRUE(DecodeMagnificationFile(ints, t));
  EXPECT_EQ(t.entries[0], (MagnificationEntry{"4X", 400000, "u1"}));
  EXPECT_EQ(t.entries[1], (MagnificationEntry{"8X", -3, "u2"}));
  EXPECT_EQ(t.entries[2], (MagnificationEntry{"c", 3, "u3"}));
  EXPECT_EQ(t.entries[3].name, "d");
  EXPECT_EQ(t.current, 1);
}

TEST(MagnificationFile, ShortLayoutReplacesOnlyTheFirstEntries) {
  // 20 records of 36 bytes plus the closing 20 make 740. Each holds a name of one byte a character
  // in 32 bytes, then a 32-bit resolution.
  std::vector<std::uint8_t> small(740, 0);
  for (int k = 0; k < 20; ++k) {
    const std::string name = "M" + std::to_string(k);
    std::memcpy(small.data() + 36 * k, name.data(), name.size());
    Put32(small, 36 * k + 32, 1000 + k);
  }
  const char latin[] = "\xB5m-\xE9";  // Western 8-bit text
  // Leaves out the terminator. The four bytes cover all three of "M19", so nothing of the old name
  // remains.
  std::memcpy(small.data() + 36 * 19, latin, sizeof latin - 1);
  // Index 25 lies beyond the 20 records in the file but within the 30 entries of the merged table,
  // so it must come back unchanged.
  Seal(small, 25);
  MagnificationTable t;
  for (int k = 0; k < 30; ++k) t.entries[k] = {wxString::Format("old%d", k), double(k), "um"};
  ASSERT_TRUE(DecodeMagnificationFile(small, t));
  EXPECT_EQ(MagnificationCount(t), 30);
  EXPECT_EQ(t.entries[0], (MagnificationEntry{"M0", 1000, "um"}));
  EXPECT_EQ(t.entries[19].name, wxString::FromUTF8("\xC2\xB5m-\xC3\xA9"));
  EXPECT_EQ(t.entries[19].resolution, 1019);
  EXPECT_EQ(t.entries[20].name, "old20");
  EXPECT_EQ(t.current, 25);
}

TEST(MagnificationFile, DamagedOrUnknownFilesGiveAnEmptyTable) {
  const auto good = EncodeMagnificationFile(TableOf({{"10X", 1.5e6, "um"}}, 0));
  std::vector<std::vector<std::uint8_t>> bad;
  // One flipped bit each in the first entry's name, resolution and unit, in an unused record, in
  // the index and in the last digest byte. Damage must be noticed even where no entry is stored.
  for (std::size_t at : {std::size_t{0}, std::size_t{64}, std::size_t{77}, std::size_t{50000}, std::size_t{106496},
                         std::size_t{106515}}) {
    auto b = good;
    b[at] ^= 0x40;
    bad.push_back(b);
  }
  bad.emplace_back(good.begin(), good.end() - 1);  // truncated
  auto longer = good;
  longer.push_back(0);
  bad.push_back(longer);
  bad.emplace_back();
  bad.emplace_back(740, 0);  // right size, wrong digest
  for (std::size_t i = 0; i < bad.size(); ++i) {
    // Begins with an entry and index 0, so the checks show that a failed decode resets the table
    // to no entries and index -1 while keeping its 1024 slots.
    MagnificationTable t = TableOf({{"keep?", 1, "u"}}, 0);
    EXPECT_FALSE(DecodeMagnificationFile(bad[i], t)) << i;
    EXPECT_EQ(MagnificationCount(t), 0) << i;
    EXPECT_EQ(t.current, -1) << i;
    EXPECT_EQ(t.entries.size(), 1024u);
  }
}

TEST(MagnificationFile, DiskReadAndWrite) {
  testsupport::TempDir dir("magn-test");
  const MagnificationTable t = TableOf({{"10X", 1.5e6, "um"}}, 0);
  const fs::path file = dir / "lumavist.magn";
  ASSERT_TRUE(WriteMagnificationTable(t, file));
  EXPECT_EQ(fs::file_size(file), 106516u);
  MagnificationTable back;
  EXPECT_TRUE(ReadMagnificationTable(back, file));
  EXPECT_EQ(back.entries, t.entries);
  EXPECT_EQ(back.current, 0);
  // The table still holds the entry read just before, so this also checks that a missing file
  // empties it.
  EXPECT_FALSE(ReadMagnificationTable(back, dir / "missing.magn"));
  EXPECT_EQ(MagnificationCount(back), 0);
  EXPECT_EQ(back.current, -1);
}

TEST(MagnificationTable, NamesAndLookups) {
  // Outer blanks go, and an X is added or capitalised only when the rest is a plain number: "1e2"
  // becomes "1e2X", while "inf", a lone "x" and "10 x" with its inner blank stay as typed.
  const struct {
    const char* typed;
    const char* stored;
  } names[] = {{"10", "10X"}, {"10x", "10X"}, {" 40x ", "40X"}, {"2.5", "2.5X"}, {"10 x", "10 x"},
               {"x", "x"},    {"10X", "10X"}, {"Zeiss 10", "Zeiss 10"}, {"", ""}, {"1e2", "1e2X"}, {"inf", "inf"}};
  for (const auto& n : names) EXPECT_EQ(NormalizeMagnificationName(n.typed), n.stored) << n.typed;

  MagnificationTable t = TableOf({{"10X", 1, ""}, {"Oil 100X", 2, ""}}, 0);
  // Slot 2 stays empty and ends the run, so neither the count nor the lookup gets to slot 3.
  t.entries[3].name = "behind a gap";
  EXPECT_TRUE(MagnificationExists(t, "oil 100x"));
  EXPECT_FALSE(MagnificationExists(t, "behind a gap"));
  EXPECT_EQ(MagnificationCount(t), 2);
}

}  // namespace
