// Filling report templates: the placeholders of a .docx or .xlsx package replaced by the
// date, the units, measurement tables and pictures of the images a report is made of. The
// documents are edited as XML; the template's package is changed in memory only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "office/package.h"

namespace lumavist::database {

// One image of a report: its picture (the measurement objects drawn in) as PNG bytes.
struct ReportPicture {
  std::int32_t width = 0;   // pixels
  std::int32_t height = 0;  // pixels
  std::string png;
};

// The measurement-list rows of one image: each row holds the cells of the report columns,
// in report-column order (UTF-8).
struct ReportTable {
  std::vector<std::vector<std::string>> rows;
  bool calibrated = false;
};

struct ReportUnit {
  std::string name;
  std::string abbreviation;
};

// Texts the placeholders take besides the tables. Dates are local time, read once.
struct ReportTexts {
  std::int32_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::string shortDate, longDate;  // the locale's short and long forms of the date
  ReportUnit pixelUnit;             // used unless the first table is calibrated
  ReportUnit currentUnit;
  std::string square;               // follows a unit for areas
  std::int32_t angleUnit = 1;       // 0 radian, 1 degree, 2 multiples of pi
  std::array<std::string, 3> angleNames, angleSymbols;
};

struct ReportContent {
  std::vector<std::string> headers;  // the report columns' header texts
  std::vector<ReportPicture> pictures;
  std::vector<ReportTable> tables;   // one per picture, in the same order
  ReportTexts texts;
};

// The text of a text or cell placeholder's keyword (what stands between "{{" and "}}"):
// the date, time and unit keywords, and "MT.t.r.c" (r may count from the end: -1 is the
// last row). Nothing for any other keyword or a cell that does not exist.
std::optional<std::string> PlaceholderText(std::string_view keyword, const ReportContent& content);

// Where a text placeholder stands in a text, and what replaces it.
struct PlaceholderMatch {
  std::size_t at = 0;
  std::size_t length = 0;
  std::string text;
};
// The placeholders of `text` that PlaceholderText knows, left to right, not overlapping.
// `wholeWord`: one glued to a letter or digit on either side is no match.
std::vector<PlaceholderMatch> FindTextPlaceholders(std::string_view text, const ReportContent& content,
                                                   bool wholeWord);

// The image number of a picture placeholder's title: 0 for "{{IP}}", n for "{{IPn}}".
std::optional<std::int32_t> PicturePlaceholderNumber(std::string_view title);
// Which picture each placeholder receives (its index, or nothing): when every placeholder
// is numbered from 1, number n takes picture n, otherwise they take them by position.
std::vector<std::optional<std::size_t>> ChoosePictures(const std::vector<std::int32_t>& numbers,
                                                       std::size_t pictureCount);

// The package of a word-processor or spreadsheet template, filled in place. Throws
// office::DocumentError with a clear text when the template is damaged.
void FillWordReport(office::Package& package, const ReportContent& content);
void FillExcelReport(office::Package& package, const ReportContent& content);

}  // namespace lumavist::database
