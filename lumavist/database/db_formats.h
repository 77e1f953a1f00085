// How stored values are shown in the database window and read back from what the user
// types there: the eight date formats of the options, the decimal places of floating
// point columns. Values are stored in one form whatever is shown ("YYYY-MM-DD" and
// "YYYY-MM-DD HH:MM:SS" for dates and times).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "database/db_types.h"

namespace lumavist::database {

// The date formats as the options dialog lists them (index = the "DateFormat" setting;
// 8, as older profiles hold, reads as 7).
inline constexpr std::array<const char*, 8> kDbDateFormatNames = {
    "YYYY-MM-DD", "YYYY/MM/DD", "YY-MM-DD", "YY/MM/DD", "MM/DD/YYYY", "MM/DD/YY", "YYYY.MM.DD", "YY.MM.DD"};
inline constexpr int kDbDefaultDecimals = 2;
inline constexpr int kDbMaxDecimals = 6;

struct DbDisplayFormat {
  int dateFormat = 0;  // 0..8
  int decimals = kDbDefaultDecimals;  // 0..6, for floating point columns
  bool operator==(const DbDisplayFormat&) const = default;
};

// The setting values clamped as the profile may hold anything.
DbDisplayFormat ClampedDisplayFormat(int dateFormat, int decimals);

// A date, or a date and time, in the display form of `dateFormat`.
std::string DbDateText(int year, int month, int day, int dateFormat);
std::string DbTimestampText(int year, int month, int day, int hour, int minute, int second, int dateFormat);

// The cell text of a stored value (as the driver delivers it as text): dates and times in
// the date format, floating point numbers with the decimal places, booleans as
// `trueText`/`falseText`; anything else, and a value that does not read, as it is.
std::string DbDisplayText(const std::string& stored, DbColumnKind kind, const DbDisplayFormat& format,
                          const std::string& trueText = "1", const std::string& falseText = "0");

// What the user typed into a date or time cell, read in the date format (month first under
// formats 4 and 5; two-digit years are 2000-2099) or as stored: the stored form, or nothing
// when it is no date. Seconds may be left out. Other kinds come back as they are.
std::optional<std::string> DbStoredFromTyped(const std::string& typed, DbColumnKind kind, int dateFormat);

// What Copy puts on the clipboard from the database window: a line of the column
// `headers`, then one line per record of its cells as shown, cells separated by tabs (as
// spreadsheets paste them); a tab or line break inside a cell becomes a space. Every line
// ends with "\n".
std::string DbCopyText(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows);

}  // namespace lumavist::database
