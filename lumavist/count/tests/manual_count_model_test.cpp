// The manual count's plain logic: default colours, the category table, clipboard text and workbook,
// the preset blob (pinned bytes, both versions, damaged blobs), the preset file and the
// mark geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "view/manual_count_marks.h"
#include "count/manual_count_model.h"
#include "office/workbook.h"
#include "platform/md5.h"
#include "testsupport/temp_dir.h"

namespace lumavist::count {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one category for each name and number, with that many identical marks at (1, 1). The
// positions carry no meaning: the table tests look only at how many marks a category has, so {"b",
// 2} stands for two marks in "b".
std::vector<view::CountCategory> Categories(std::initializer_list<std::pair<const char*, std::size_t>> spec) {
  std::vector<view::CountCategory> out;
  for (const auto& [name, marks] : spec) {
    view::CountCategory c;
    c.name = name;
    c.marks.assign(marks, view::IntPoint{1, 1});
    out.push_back(c);
  }
  return out;
}

// Reads two hex digits per byte up to the terminator; a single digit left at the end is dropped.
// Testing hex[i] before hex[i + 1] keeps the loop from reading beyond the terminator. Adjacent
// literals are joined by the compiler, so callers can split the bytes by field without changing
// the result.
Bytes FromHex(const char* hex) {
  Bytes out;
  for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

TEST(ManualCountModel, DefaultColoursFollowThePaletteThenStay) {
  EXPECT_EQ(DefaultMarkColour(0), 0x0000FFu);
  EXPECT_EQ(DefaultMarkColour(13), 0xF0CAA6u);
  EXPECT_EQ(DefaultMarkColour(19), 0x00C0A8u);
  // 49320 is 0x00C0A8 in decimal, the value index 19 already gives. Positions past the palette
  // therefore repeat that one colour and do not wrap round to index 0.
  EXPECT_EQ(DefaultMarkColour(20), 49320u) << "the 21st and later categories";
  EXPECT_EQ(DefaultMarkColour(500), 49320u);
}

TEST(ManualCountModel, TableClipboardTextAndWorkbook) {
  const std::array<std::string, 3> header = {"Type", "Count", "Percent"};
  const testsupport::TempDir folder;
  // One table checked in three forms: the rows in memory, the clipboard text and the exported
  // sheet. An empty totalCount means the table has no total row at all, while "0" means the row
  // exists although neither the text nor the sheet shows it.
  struct Case {
    const char* what;
    std::vector<view::CountCategory> categories;
    std::vector<std::string> shares;
    std::optional<std::string> totalCount;
    std::string clipboard;
    // Always four rows of three, with "" for a cell that was not written, so a total row exported
    // by mistake shows up as a difference.
    std::vector<std::vector<std::string>> sheet;  // A1:C4 of the exported workbook
  };
  const Case cases[] = {
      {"no marks yet: no shares, a zero total row but no total line",
       Categories({{"a", 0}, {"", 0}}),
       {"", ""},
       "0",
       "Type\tCount\tPercent\r\na\t0\t\r\n(none)\t0\t\r\n",
       {{"Type", "Count", "Percent"}, {"a", "0", ""}, {"(none)", "0", ""}, {"", "", ""}}},
      {"one category: 100% and no total",
       Categories({{"cells", 5}}),
       {"100.00%"},
       std::nullopt,
       "Type\tCount\tPercent\r\ncells\t5\t100.00%\r\n",
       {{"Type", "Count", "Percent"}, {"cells", "5", "100.00%"}, {"", "", ""}, {"", "", ""}}},
      {"two categories: shares and a total line without a line break",
       Categories({{"a", 1}, {"b", 2}}),
       {"33.33%", "66.67%"},
       "3",
       "Type\tCount\tPercent\r\na\t1\t33.33%\r\nb\t2\t66.67%\r\nTotal\t3\t100%",
       {{"Type", "Count", "Percent"}, {"a", "1", "33.33%"}, {"b", "2", "66.67%"}, {"Total", "3", "100%"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CountTable table = BuildCountTable(c.categories, "(none)", "Total");
    // Must stop the test on a mismatch, because the loop below indexes the rows by the expected
    // shares.
    ASSERT_EQ(table.rows.size(), c.shares.size());
    for (std::size_t i = 0; i < c.shares.size(); ++i) EXPECT_EQ(table.rows[i].share, c.shares[i]) << i;
    EXPECT_EQ(table.total.has_value(), c.totalCount.has_value());
    if (table.total) {
      EXPECT_EQ(table.total->count, *c.totalCount);
    }
    // Category lines end in CR LF even when they come last; the total line alone has no line
    // break, so the text's ending depends on whether a total is shown.
    EXPECT_EQ(CountClipboardText(table, header), c.clipboard);

    // The workbook holds the same table on its one sheet, every written cell a text.
    const std::filesystem::path file = folder.path() / "count.xlsx";
    // Each case writes to the same path, so from the second case on the export also has to replace
    // an existing workbook.
    WriteCountWorkbook(table, header, file.string());
    const office::Workbook book = office::Workbook::Open(file.string());
    ASSERT_EQ(book.SheetNames().size(), 1u);
    EXPECT_EQ(book.GetRange(0, office::ParseRange("A1", "C4")), c.sheet);
    // GetRange hands back strings, which cannot tell a number cell from a text cell, so the cell
    // types are read from the raw sheet XML.
    const std::string xml = office::Package::FromFile(file.string()).Get("xl/worksheets/sheet1.xml");
    std::size_t cells = 0, texts = 0;
    // The space after "<c" matters: it matches cell elements but not others that begin with the
    // same letter, such as "<cols>" or "<col ".
    for (std::size_t at = xml.find("<c "); at != std::string::npos; at = xml.find("<c ", at + 1)) {
      ++cells;
      // Takes the opening tag only, so an attribute of a later cell is not credited to this one.
      // In the sheet XML t="s" marks a shared string.
      const std::string cell = xml.substr(at, xml.find('>', at) - at);
      texts += cell.find("t=\"s\"") != std::string::npos ? 1 : 0;
    }
    std::size_t filled = 0;
    for (const auto& row : c.sheet)
      for (const std::string& v : row) filled += v.empty() ? 0 : 1;
    // In the first case this is 3 header cells plus 2 in each category row, 7 of the 12 in A1:C4.
    EXPECT_EQ(cells, filled) << "no cell is written for a missing share";
    EXPECT_EQ(texts, cells);
  }
  // An unwritable place throws and leaves nothing behind.
  const std::string bad = (folder.path() / "missing" / "count.xlsx").string();
  EXPECT_THROW(WriteCountWorkbook(BuildCountTable(Categories({{"a", 1}}), "-", "T"), header, bad),
               office::DocumentError);
  EXPECT_FALSE(std::filesystem::exists(bad));
}

// Pins the stored layout: 16 bytes of magic, 16 bytes of MD5 over everything from offset 32, then
// the little-endian preset count. A change that alters these bytes makes presets already saved
// unreadable, even if writer and reader still agree with each other.
TEST(ManualCountPresets, BlobBytesArePinned) {
  // An empty list: the magic, the MD5 of the four count bytes, and N = 0.
  const Bytes empty = CountManualPresetsToBlob({});
  EXPECT_EQ(empty, FromHex("644241BF90BBBA43BC33A19A2B4B3D8F"
                           "f1d3ff8443297732862df21dc4e57262"
                           "00000000"));
  EXPECT_TRUE(CountManualPresetsFromBlob(empty).empty());
  // One preset "A" with one category "ab", colour 0x00FF00, size 2, diamond.
  CountManualPresets one = {{u"A", {{u"ab", 0x00FF00, 2, kShapeDiamond}}}};
  const Bytes blob = CountManualPresetsToBlob(one);
  // After the preset count come the name length, the name in UTF-16LE and the category count. A
  // category is colour, size, shape, name length, name. Lengths count UTF-16 units, not bytes:
  // "ab" has length 2 and takes four bytes.
  EXPECT_EQ(blob, FromHex("644241BF90BBBA43BC33A19A2B4B3D8F"
                          "aac7210ee41d4c9c1e9d52da9698e5d4"
                          "01000000" "01000000" "4100" "01000000"
                          "00FF0000" "02" "06" "02000000" "61006200"));
  const CountManualPresets back = CountManualPresetsFromBlob(blob);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, u"A");
  ASSERT_EQ(back[0].categories.size(), 1u);
  EXPECT_EQ(back[0].categories[0].name, u"ab");
  EXPECT_EQ(back[0].categories[0].colour, 0x00FF00u);
  EXPECT_EQ(back[0].categories[0].size, 2);
  EXPECT_EQ(back[0].categories[0].shape, kShapeDiamond);
}

// Empty names and a preset without categories write zero lengths and counts; the records after
// them come back right only if the reader steps over exactly those fields. The é checks a
// character outside ASCII.
TEST(ManualCountPresets, RoundTripOfSeveralWithEmptyNames) {
  CountManualPresets presets = {
      {u"", {{u"", 0x123456, 7, 0}, {u"long name \u00e9", 0xFFFFFF, 1, 5}}},
      {u"second", {}},
      {u"third & more", {{u"x", 0, 3, 1}}},
  };
  const CountManualPresets back = CountManualPresetsFromBlob(CountManualPresetsToBlob(presets));
  ASSERT_EQ(back.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i].name, presets[i].name);
    ASSERT_EQ(back[i].categories.size(), presets[i].categories.size());
    for (std::size_t k = 0; k < presets[i].categories.size(); ++k) {
      EXPECT_EQ(back[i].categories[k].name, presets[i].categories[k].name);
      EXPECT_EQ(back[i].categories[k].colour, presets[i].categories[k].colour);
      EXPECT_EQ(back[i].categories[k].size, presets[i].categories[k].size);
      EXPECT_EQ(back[i].categories[k].shape, presets[i].categories[k].shape);
    }
  }
}

TEST(ManualCountPresets, VersionOneReadsWithSmallSquaresAndIsWrittenAsVersionTwo) {
  // A version 1 category holds only colour and name, with no size or shape byte between them, so
  // the magic has to select the layout. Here FF000000 is the colour 0x0000FF and the name length
  // follows at once.
  const Bytes v1 = FromHex("0EBED7CB99961E4A9F58F5A19C059866"
                           "6731a73a8a9447e998c83432bc5bf3d6"
                           "01000000" "01000000" "5000" "01000000" "FF000000" "01000000" "7800");
  const CountManualPresets read = CountManualPresetsFromBlob(v1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, u"P");
  ASSERT_EQ(read[0].categories.size(), 1u);
  EXPECT_EQ(read[0].categories[0].name, u"x");
  EXPECT_EQ(read[0].categories[0].colour, 0x0000FFu);
  EXPECT_EQ(read[0].categories[0].size, 3);
  EXPECT_EQ(read[0].categories[0].shape, kShapeSquare);
  const Bytes again = CountManualPresetsToBlob(read);
  EXPECT_EQ(again[0], 0x64) << "saved again as version 2";
}

TEST(ManualCountPresets, DamagedBlobs) {
  CountManualPresets presets = {{u"A", {{u"ab", 1, 2, 3}}}, {u"B", {{u"cd", 4, 5, 6}}}};
  const Bytes blob = CountManualPresetsToBlob(presets);
  // Any byte after offset 32 changed: the digest fails.
  for (std::size_t at = 32; at < blob.size(); ++at) {
    Bytes bad = blob;
    bad[at] ^= 0x01;
    EXPECT_TRUE(CountManualPresetsFromBlob(bad).empty()) << at;
  }
  Bytes badMagic = blob;
  badMagic[3] ^= 0xFF;
  EXPECT_TRUE(CountManualPresetsFromBlob(badMagic).empty());
  // The shortest valid blob is 36 bytes (16 + 16 + 4), the empty list, so 35 is one byte too few.
  EXPECT_TRUE(CountManualPresetsFromBlob(std::span(blob).first(35)).empty());

  // A record that runs past the end (digest made to match): what was read stays, the rest
  // keeps empty defaults.
  Bytes cut = blob;
  // Each preset here takes 24 bytes, so the blob is 84 long and 81 remain. The last name announces
  // two units but a single byte of it is left.
  cut.resize(blob.size() - 3);  // into the last category's name
  const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(cut).subspan(32));
  // The digest sits at offset 16 and has to be renewed after the cut; otherwise the blob would be
  // refused as damaged and the short record never reached.
  std::copy(d.begin(), d.end(), cut.begin() + 16);
  const CountManualPresets partial = CountManualPresetsFromBlob(cut);
  ASSERT_EQ(partial.size(), 2u);
  EXPECT_EQ(partial[0].categories[0].name, u"ab");
  EXPECT_EQ(partial[1].name, u"B");
  ASSERT_EQ(partial[1].categories.size(), 1u);
  // The colour survives because it is stored ahead of the name.
  EXPECT_EQ(partial[1].categories[0].colour, 4u);
  EXPECT_EQ(partial[1].categories[0].name, u"") << "its name did not fit";

  // A count no bytes could hold is not believed: no huge allocation, no read past the end.
  Bytes huge = CountManualPresetsToBlob({});
  huge[32] = huge[33] = huge[34] = huge[35] = 0xFF;
  const platform::MD5Digest hd = platform::Md5Of(std::span<const std::uint8_t>(huge).subspan(32));
  std::copy(hd.begin(), hd.end(), huge.begin() + 16);
  // Allows either an empty list or a single default preset; what matters is that the announced
  // 4,294,967,295 presets are not created.
  EXPECT_LE(CountManualPresetsFromBlob(huge).size(), 1u);
}

TEST(ManualCountPresets, PresetFiles) {
  CountManualPresets presets = {{u"A", {{u"ab", 1, 2, 3}}}};
  const Bytes file = CountManualPresetFile(presets);
  // The extension text in UTF-16LE, then the blob.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), FromHex("2E0063006D00700073007400"));
  CountManualPresets read;
  EXPECT_EQ(ReadCountManualPresetFile(file, read), PresetFileResult::Ok);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, u"A");

  CountManualPresets untouched = {{u"keep", {}}};
  // 28 bytes (the prefix and 16 more) are ignored without a word; 29 with a wrong digest
  // are refused.
  EXPECT_EQ(ReadCountManualPresetFile(std::span(file).first(28), untouched), PresetFileResult::Ignored);
  EXPECT_EQ(ReadCountManualPresetFile(std::span(file).first(29), untouched), PresetFileResult::BadFormat);
  Bytes wrongPrefix = file;
  // Offset 2 is the low byte of the second prefix character. The blob behind it is intact, so the
  // prefix alone causes the refusal.
  wrongPrefix[2] = 'x';
  EXPECT_EQ(ReadCountManualPresetFile(wrongPrefix, untouched), PresetFileResult::BadFormat);
  // A file holding no preset is refused too.
  EXPECT_EQ(ReadCountManualPresetFile(CountManualPresetFile({}), untouched), PresetFileResult::BadFormat);
  // The same list was passed to all four calls that did not return Ok, so it also shows that the
  // output stays as it was unless a file is accepted.
  ASSERT_EQ(untouched.size(), 1u);
  EXPECT_EQ(untouched[0].name, u"keep");
}

// The arguments are left, top, right and bottom, with y growing downwards, so the upward triangle
// has its apex at y = 20. An empty polygon means the shape is not drawn from corner points, as for
// squares and circles.
TEST(ManualCountMarks, ShapeGeometry) {
  // Rectangle (10, 20, 20, 30): mid (15, 25).
  using P = std::vector<view::IntPoint>;
  EXPECT_TRUE(MarkShapePolygon(kShapeSquare, 10, 20, 20, 30).empty());
  EXPECT_TRUE(MarkShapePolygon(kShapeCircle, 10, 20, 20, 30).empty());
  EXPECT_TRUE(MarkShapePolygon(9, 10, 20, 20, 30).empty()) << "unknown shapes are circles";
  EXPECT_EQ(MarkShapePolygon(kShapeTriangleUp, 10, 20, 20, 30), (P{{15, 20}, {10, 30}, {20, 30}}));
  EXPECT_EQ(MarkShapePolygon(kShapeTriangleDown, 10, 20, 20, 30), (P{{15, 30}, {10, 20}, {20, 20}}));
  EXPECT_EQ(MarkShapePolygon(kShapeTriangleRight, 10, 20, 20, 30), (P{{10, 20}, {10, 30}, {20, 25}}));
  EXPECT_EQ(MarkShapePolygon(kShapeTriangleLeft, 10, 20, 20, 30), (P{{20, 30}, {20, 20}, {10, 25}}));
  EXPECT_EQ(MarkShapePolygon(kShapeDiamond, 10, 20, 20, 30), (P{{10, 25}, {15, 20}, {20, 25}, {15, 30}}));
}

TEST(ManualCountMarks, SizesAndExportScale) {
  EXPECT_EQ(MarkHalfSize(1, 100, 96), 1) << "a 2 x 2 rectangle";
  EXPECT_EQ(MarkHalfSize(7, 100, 144), 11);  // 7 x 1.5 rounded
  EXPECT_EQ(MarkHalfSize(4, 200, 96), 2 * MarkHalfSize(4, 100, 96));
  EXPECT_EQ(MarkLabelHeight(3, 100, 96), 11);  // 8 x 96 / 72 rounded
  // The scale is applied before rounding: 21.33 gives 21, whereas doubling the rounded 11 would
  // give 22.
  EXPECT_EQ(MarkLabelHeight(3, 200, 96), 21);  // 16 x 96 / 72 rounded
  // The export scale grows with the image height relative to 1024 rows, in integers.
  EXPECT_EQ(ExportMarkScale(100, 1024), 100);
  EXPECT_EQ(ExportMarkScale(100, 2048), 200);
  EXPECT_EQ(ExportMarkScale(200, 512), 100);
  // 100 x 100 / 1024 is 9.77 and the fraction is cut off, unlike the mark and label sizes above,
  // which are rounded.
  EXPECT_EQ(ExportMarkScale(100, 100), 9);
}

}  // namespace
}  // namespace lumavist::count
