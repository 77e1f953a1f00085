/*
 * Tests the logic behind the metadata page and its dialogs without opening a window. The check
 * functions return the key of a message, or an empty string when the entry is accepted, so no
 * translation is involved. The page functions turn a MetadataModel into rows, columns and cell
 * texts, and change the model through a row again. A row names its field by key or its keyword by
 * a number that starts at 1.
 */
#include <gtest/gtest.h>

#include "capture/metadata_entry.h"

namespace lumavist::capture {
namespace {

// Text that cannot be read gives ids_inputv, a readable number outside the limits gives
// ids_outofrange. The empty text passes even with limits, so a value can be cleared. "8.5E" fails
// as a latitude because E belongs to longitudes, and " 42" fails because a leading blank is not
// skipped. A null type means no check at all.
TEST(MetadataEntry, EditDialogChecksByType) {
  const struct {
    const char* text;
    const char* type;
    const char* min;
    const char* max;
    const char* message;
  } cases[] = {
      {"", "latitude", "-90", "90", ""},
      {"91", "latitude", "-90", "90", "ids_outofrange"},
      {"47.5Q", "latitude", "-90", "90", "ids_inputv"},
      {"47.5S", "latitude", "-90", "90", ""},
      {"N47.12.30", "latitude", "-90", "90", ""},
      {"-180.5", "longitude", "-180", "180", "ids_outofrange"},
      {"8.5W", "longitude", "-180", "180", ""},
      {"8.5E", "latitude", "-90", "90", "ids_inputv"},
      {"1.5e3", "real", nullptr, nullptr, ""},
      {"12mm", "real", nullptr, nullptr, "ids_inputv"},
      {"42", "int", nullptr, nullptr, ""},
      {"4.2", "int", nullptr, nullptr, "ids_inputv"},
      {" 42", "int", nullptr, nullptr, "ids_inputv"},
      {"anything; at=all", "str", nullptr, nullptr, ""},
      {"anything", nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(CheckMetadataEntry(wxString::FromUTF8(c.text), c.type, c.min, c.max), c.message) << c.text;
  }
}

TEST(MetadataEntry, AddDialogChecksTheKeyword) {
  MetadataModel m(true);
  m.BuildFields();
  // Has to be in the model before the table runs, since the row that repeats FOCUS depends on it.
  ASSERT_TRUE(m.AddFitsKeyword("FOCUS", "1", "int", true));
  using Focus = FitsKeywordCheck::Focus;
  // The type is a position in the dialog's list: 0 is str, 1 is real, 2 is int, and a number
  // outside the list, such as 7, falls back to str. NINECHARS is one character over the limit of
  // eight. The focus tells the dialog which box to return to.
  const struct {
    const char* keyword;
    int type;
    const char* value;
    const char* message;
    Focus focus;
    const char* resultType;
  } cases[] = {
      {"EXPTIME", 0, "x", "", Focus::None, "str"},  // accepted here; AddFitsKeyword drops it
      {"NINECHARS", 0, "", "ids_inputv", Focus::Keyword, "str"},
      {"CCD-T", 0, "", "ids_inputv", Focus::Keyword, "str"},
      {"", 0, "", "ids_inputv", Focus::Keyword, "str"},
      {"FOCUS", 2, "3", "ids_fitssame", Focus::Keyword, "str"},
      {"TEMP2", 1, "-4.5", "", Focus::None, "real"},
      {"COUNT", 2, "4.5", "ids_inputv", Focus::Value, "int"},
      {"COUNT", 2, "", "", Focus::None, "int"},
      {"NOTE", 7, "a=b", "", Focus::None, "str"},
  };
  for (const auto& c : cases) {
    const FitsKeywordCheck r = CheckFitsKeywordEntry(m, c.keyword, c.type, c.value);
    EXPECT_STREQ(r.message, c.message) << c.keyword;
    EXPECT_EQ(r.focus, c.focus) << c.keyword;
    // The type is compared just for accepted entries; in the refused rows of the table it has no
    // meaning.
    if (*c.message == '\0') {
      EXPECT_STREQ(r.type, c.resultType) << c.keyword;
    }
  }
  // The keyword check passed this name, but the model refuses it, so a caller has to look at the
  // result of AddFitsKeyword too.
  EXPECT_FALSE(m.AddFitsKeyword("EXPTIME", "x", "str", true));
}

TEST(MetadataEntry, RowsPerEditionAndDelete) {
  MetadataModel micro(false);
  micro.BuildFields();
  const auto microRows = MetadataPageRows(micro);
  // The microscope edition has no keyword rows and no add row: the 13 fields are the whole list.
  ASSERT_EQ(microRows.size(), 13u);
  EXPECT_EQ(microRows.front().key, "model");
  EXPECT_EQ(microRows.back().key, "timestamp");
  EXPECT_FALSE(DeleteKeywordRow(micro, microRows.front()));

  MetadataModel astro(true);
  astro.BuildFields();
  astro.AddFitsKeyword("A1", "", "str", true);
  astro.AddFitsKeyword("B2", "", "str", true);
  auto rows = MetadataPageRows(astro);
  // 61 fields, two keywords and the add row make 64, which puts the keywords at 61 and 62 and the
  // add row at 63.
  ASSERT_EQ(rows.size(), 64u);
  EXPECT_EQ(rows[61].kind, MetadataRow::Kind::Keyword);
  EXPECT_EQ(rows[63].kind, MetadataRow::Kind::Add);
  EXPECT_FALSE(DeleteKeywordRow(astro, rows[63]));
  EXPECT_FALSE(DeleteKeywordRow(astro, rows[0]));
  // The rows are a snapshot. After this, B2 is the first keyword and the old rows no longer match
  // the model, so they would have to be built again before another delete.
  EXPECT_TRUE(DeleteKeywordRow(astro, rows[61]));
  ASSERT_EQ(astro.Keywords().size(), 1u);
  EXPECT_EQ(astro.Keywords()[0].keyword, "B2");
  // An automatic field shows the given word in brackets; an ordinary field without a value shows
  // nothing.
  EXPECT_EQ(FieldValueText(astro.FindField("model"), "Auto"), "[Auto]");
  EXPECT_EQ(FieldValueText(astro.FindField("copyright"), "Auto"), "");
}

TEST(MetadataPageLayout, ColumnsAndWidthsPerEdition) {
  using C = MetadataColumn;
  const auto astro = MetadataColumns(true);
  ASSERT_EQ(astro.size(), 5u);
  EXPECT_EQ(astro[0].column, C::Fits);
  EXPECT_EQ(astro[2].column, C::Enable);  // third column in astronomy
  EXPECT_TRUE(astro[2].centred);
  const auto micro = MetadataColumns(false);
  ASSERT_EQ(micro.size(), 4u);
  EXPECT_EQ(micro[1].column, C::Enable);  // second column in microscope
  EXPECT_STREQ(micro[2].titleKey, "ids_value");
  // 606 pixels less 3 on each side leave 600.
  EXPECT_EQ(MetadataColumnWidths(true, 606, 3), (std::vector<int>{90, 120, 60, 300, 480}));
  EXPECT_EQ(MetadataColumnWidths(false, 606, 3), (std::vector<int>{120, 60, 360, 480}));
  // 4 less 6 is negative, and the widths stop at 0.
  EXPECT_EQ(MetadataColumnWidths(false, 4, 3), (std::vector<int>{0, 0, 0, 0}));
}

TEST(MetadataPageLayout, CellTextsOfEveryRowKind) {
  MetadataModel m(true);
  m.BuildFields();
  m.FindFieldForEdit("copyright")->value = "(c) Lab";
  ASSERT_TRUE(m.AddFitsKeyword("FOCUS", "1200", "int", true));
  // Written straight into the model, past the checks of AddFitsKeyword.
  m.Keywords()[0].keyword = "FOC  ";  // trailing blanks are not shown
  // Stands in for the string table and puts the key in angle brackets, so "[<ids_auto>]" shows
  // both which text was looked up and that the cell added the square brackets. The size is passed
  // because a string_view need not end in a zero.
  const auto text = [](std::string_view key) { return "<" + wxString::FromUTF8(key.data(), key.size()) + ">"; };
  using C = MetadataColumn;
  using K = MetadataRow::Kind;
  const MetadataRow model{K::Field, "model", 0}, copyright{K::Field, "copyright", 0}, keyword{K::Keyword, {}, 1},
      add{K::Add, {}, 0}, datetimedig{K::Field, "datetimedig", 0};
  const struct {
    MetadataRow row;
    C column;
    const char* expected;
  } cases[] = {
      {model, C::Fits, "INSTRUME"},        {model, C::Exif, "Model"},
      {model, C::Value, "[<ids_auto>]"},   {model, C::Description, "<ids_model>"},
      {model, C::Enable, ""},              {copyright, C::Fits, ""},
      {copyright, C::Value, "(c) Lab"},    {datetimedig, C::Description, ""},
      {keyword, C::Fits, "FOC"},           {keyword, C::Value, "1200"},
      {keyword, C::Exif, ""},              {keyword, C::Description, ""},
      {add, C::Fits, "[<ids_add>]"},       {add, C::Description, "<ids_fitsadd>"},
      {add, C::Value, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetadataCellText(m, c.row, c.column, text), wxString::FromUTF8(c.expected))
        << c.row.key << " " << static_cast<int>(c.column);
  }
}

TEST(MetadataPageLayout, ToggleFieldsAndKeywordsButNotTheAddRow) {
  MetadataModel m(true);
  m.BuildFields();
  ASSERT_TRUE(m.AddFitsKeyword("FOCUS", "", "str", true));
  using K = MetadataRow::Kind;
  // With one keyword in the model, number 1 is valid and number 2 lies past the end, like a row
  // kept after a delete. Such rows and unknown keys must be refused, not looked up.
  const MetadataRow field{K::Field, "timestamp", 0}, keyword{K::Keyword, {}, 1}, add{K::Add, {}, 0},
      gone{K::Keyword, {}, 2}, unknown{K::Field, "nosuch", 0};
  EXPECT_EQ(RowEnabled(m, field), true);
  EXPECT_TRUE(ToggleRowEnabled(m, field));
  EXPECT_EQ(RowEnabled(m, field), false);
  EXPECT_FALSE(m.FindField("timestamp").enabled);
  EXPECT_TRUE(ToggleRowEnabled(m, keyword));
  EXPECT_FALSE(m.Keywords()[0].enabled);
  for (const MetadataRow& r : {add, gone, unknown}) {
    EXPECT_FALSE(RowEnabled(m, r));
    EXPECT_FALSE(ToggleRowEnabled(m, r));
  }
}

}  // namespace
}  // namespace lumavist::capture
