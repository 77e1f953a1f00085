// Display texts of stored values under the eight date formats and the decimal places, and
// typed dates read back into the stored form.
#include "database/db_formats.h"

#include <gtest/gtest.h>

namespace lumavist::database {
namespace {

TEST(DbFormats, TimestampsAndDatesInEveryDateFormat) {
  const std::string stored = "2005-03-07 08:05:09";
  // One text for each format number from 0 to 8; 7 and 8 give the same text here. Day 07 and month
  // 03 differ, so a swapped order would show.
  const char* expected[] = {"2005-03-07 08:05:09", "2005/03/07 08:05:09", "05-03-07 08:05:09",
                            "05/03/07 08:05:09",   "03/07/2005 08:05:09", "03/07/05 08:05:09",
                            "2005.03.07 08:05:09", "05.03.07 08:05:09",   "05.03.07 08:05:09"};
  for (int f = 0; f <= 8; ++f) {
    EXPECT_EQ(DbDisplayText(stored, DbColumnKind::Timestamp, {f, 2}), expected[f]) << "format " << f;
    // Cuts the expected text at its first space: "03/07/05 08:05:09" gives "03/07/05", so a date
    // column must look like the day part of a timestamp.
    const std::string day = std::string(expected[f]).substr(0, std::string(expected[f]).find(' '));
    EXPECT_EQ(DbDisplayText("2005-03-07", DbColumnKind::Date, {f, 2}), day) << "format " << f;
  }
  EXPECT_EQ(DbDisplayText("2024-03-07 08:05:09.250", DbColumnKind::Timestamp, {5, 2}), "03/07/24 08:05:09")
      << "fractions of a second are not shown";
  EXPECT_EQ(DbDisplayText("", DbColumnKind::Timestamp, {0, 2}), "") << "NULL shows an empty cell";
  // A stored text that is no date is shown as it stands and not as an empty cell.
  EXPECT_EQ(DbDisplayText("not a date", DbColumnKind::Date, {3, 2}), "not a date");
}

TEST(DbFormats, FloatsBooleansAndTheRest) {
  struct Case {
    std::string stored;
    DbColumnKind kind;
    int decimals;
    std::string shown;
  } cases[] = {
      {"2.5", DbColumnKind::Float, 2, "2.50"},     {"2.5", DbColumnKind::Float, 0, "2"},
      {"-0.125", DbColumnKind::Float, 6, "-0.125000"}, {"1e3", DbColumnKind::Float, 1, "1000.0"},
      {"abc", DbColumnKind::Float, 2, "abc"},     {"2.5", DbColumnKind::Decimal, 0, "2.5"},
      {"1", DbColumnKind::Bool, 2, "Yes"},        {"0", DbColumnKind::Bool, 2, "No"},
      {"", DbColumnKind::Bool, 2, ""},            {"12", DbColumnKind::Int32, 0, "12"},
      {"a'b", DbColumnKind::Text, 0, "a'b"},
  };
  // The decimal places apply to Float but not to Decimal, where "2.5" stays "2.5" with 0 places.
  // As Float it gives "2", since 2.5 lies exactly halfway and rounds to the even digit. Text that
  // is no number is passed through.
  for (const Case& c : cases)
    EXPECT_EQ(DbDisplayText(c.stored, c.kind, {0, c.decimals}, "Yes", "No"), c.shown) << c.stored;
}

TEST(DbFormats, TypedDatesAreReadInTheDateFormatOrAsStored) {
  struct Case {
    std::string typed;
    DbColumnKind kind;
    int format;
    std::optional<std::string> stored;
  } cases[] = {
      {"03/07/2024 14:30", DbColumnKind::Timestamp, 4, "2024-03-07 14:30:00"},
      {"03/07/24 14:30:05", DbColumnKind::Timestamp, 5, "2024-03-07 14:30:05"},
      {"24.03.07", DbColumnKind::Date, 7, "2024-03-07"},
      {"2024-03-07 08:05:09", DbColumnKind::Timestamp, 4, "2024-03-07 08:05:09"},  // the stored form always reads
      {"2024/3/7", DbColumnKind::Timestamp, 1, "2024-03-07 00:00:00"},
      {"2024-02-30", DbColumnKind::Date, 0, std::nullopt},
      {"2023-02-29", DbColumnKind::Date, 0, std::nullopt},
      {"2024-02-29", DbColumnKind::Date, 0, "2024-02-29"},
      {"03/07/2024 25:00", DbColumnKind::Timestamp, 4, std::nullopt},
      {"03/07/2024 12:30:", DbColumnKind::Timestamp, 4, std::nullopt},
      {"2024-03/07", DbColumnKind::Date, 0, std::nullopt},
      {"tomorrow", DbColumnKind::Date, 0, std::nullopt},
      {"anything", DbColumnKind::Text, 0, "anything"},
  };
  // A missing time becomes 00:00:00 and missing seconds become 00, but "12:30:" with nothing after
  // the colon is refused. Days are checked against the calendar, so February 29 reads for 2024 and
  // not for 2023. Mixed separators such as "2024-03/07" fail.
  for (const Case& c : cases) EXPECT_EQ(DbStoredFromTyped(c.typed, c.kind, c.format), c.stored) << c.typed;
}

// Copy's clipboard text: the header line, then one tab-separated line per record; tabs and
// line breaks inside a cell become spaces, nothing else changes.
TEST(DbFormats, TheCopyTextIsTabSeparatedWithAHeaderLine) {
  // Each tab, carriage return and line feed becomes one space, so "\r\n" leaves two between b and
  // c. A break left in the cell would split the record over two lines.
  EXPECT_EQ(DbCopyText({"ID", "Sample name"}, {{"12", "O'Neil; DROP TABLE TBMAINZY"}, {"7", "a\tb\r\nc"}}),
            "ID\tSample name\n12\tO'Neil; DROP TABLE TBMAINZY\n7\ta b  c\n");
  EXPECT_EQ(DbCopyText({"ID"}, {{""}}), "ID\n\n") << "an empty cell keeps its line";
  // Two empty cells still need their tab, or the line would have one cell fewer than the header.
  EXPECT_EQ(DbCopyText({"A", "B"}, {{"", ""}}), "A\tB\n\t\n");
  EXPECT_EQ(DbCopyText({"Name"}, {{"\xc3\xa9t\xc3\xa9"}}), "Name\n\xc3\xa9t\xc3\xa9\n") << "UTF-8 as it is";
}

}  // namespace
}  // namespace lumavist::database
