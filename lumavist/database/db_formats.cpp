/*
 * Converts column values between their stored text and the text shown or typed. For dates and
 * times, DbDisplayText parses the stored form into a Stamp and writes it in the chosen format, and
 * DbStoredFromTyped goes the other way. Both take the field order from MonthFirst, so what is
 * shown can be typed back in the same order. Text that does not parse is shown unchanged, but
 * refused when typed. DbCopyText stands apart and joins ready cell texts into tab-separated lines.
 */
#include "database/db_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lumavist::database {
namespace {

// ClampedDisplayFormat lets 8 through; here it becomes 7, so both give the same date text.
int FormatIndex(int dateFormat) { return std::clamp(dateFormat, 0, 7); }
// These three helpers define the layouts. For 7 March 2024, format 0 gives "2024-03-07", 2 gives
// "24-03-07", 4 gives "03/07/2024" and 7 gives "24.03.07".
bool FourDigitYear(int f) { return f == 0 || f == 1 || f == 4 || f == 6; }
bool MonthFirst(int f) { return f == 4 || f == 5; }
char Separator(int f) {
  switch (f) {
    case 1:
    case 3:
    case 4:
    case 5: return '/';
    case 6:
    case 7: return '.';
    default: return '-';
  }
}

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool hasTime = false;
};

bool ValidDay(int y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first, so `kDays[m - 1]` is not read out of range. February passes with 29
  // here, and the leap test below settles it: 2000 has that day, 1900 does not.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || y < 1 || y > 9999) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d <= 28 || leap;
}

// "YYYY-MM-DD[ HH:MM:SS[.fff]]" as drivers deliver dates and times.
std::optional<Stamp> ParseStored(const std::string& text) {
  Stamp s;
  int used = 0;
  // `used` must be 10, which demands full width: "2024-3-7" yields three numbers but ends at 8 and
  // is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &s.year, &s.month, &s.day, &used) != 3 || used != 10) return {};
  if (text.size() > 10) {
    int used2 = 0;
    if (std::sscanf(text.c_str() + 10, " %2d:%2d:%2d%n", &s.hour, &s.minute, &s.second, &used2) != 3) return {};
    // In "2024-03-07 09:05:00.123" the time takes 9 characters, leaving ".123"; a fraction is
    // checked for digits and then dropped.
    const std::string rest = text.substr(10 + static_cast<std::size_t>(used2));
    if (!rest.empty() && (rest[0] != '.' || rest.find_first_not_of("0123456789", 1) != std::string::npos)) return {};
    s.hasTime = true;
  }
  if (!ValidDay(s.year, s.month, s.day) || s.hour > 23 || s.minute > 59 || s.second > 59) return {};
  return s;
}

// Formats with fewer than three fields work too, as printf ignores surplus arguments; callers pass
// 0 for those.
std::string Digits(const char* format, int a, int b, int c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

DbDisplayFormat ClampedDisplayFormat(int dateFormat, int decimals) {
  return {std::clamp(dateFormat, 0, 8), std::clamp(decimals, 0, kDbMaxDecimals)};
}

std::string DbDateText(int year, int month, int day, int dateFormat) {
  const int f = FormatIndex(dateFormat);
  const int y = FourDigitYear(f) ? year : year % 100;
  const char sep = Separator(f);
  const std::string yearText = Digits(FourDigitYear(f) ? "%04d" : "%02d", y, 0, 0);
  const std::string m = Digits("%02d", month, 0, 0), d = Digits("%02d", day, 0, 0);
  return MonthFirst(f) ? m + sep + d + sep + yearText : yearText + sep + m + sep + d;
}

std::string DbTimestampText(int year, int month, int day, int hour, int minute, int second, int dateFormat) {
  return DbDateText(year, month, day, dateFormat) + Digits(" %02d:%02d:%02d", hour, minute, second);
}

std::string DbDisplayText(const std::string& stored, DbColumnKind kind, const DbDisplayFormat& format,
                          const std::string& trueText, const std::string& falseText) {
  switch (kind) {
    case DbColumnKind::Date:
    case DbColumnKind::Timestamp: {
      const std::optional<Stamp> s = ParseStored(stored);
      if (!s) return stored;
      if (kind == DbColumnKind::Date) return DbDateText(s->year, s->month, s->day, format.dateFormat);
      // A stored date without a time shows 00:00:00, the values a Stamp starts with.
      return DbTimestampText(s->year, s->month, s->day, s->hour, s->minute, s->second, format.dateFormat);
    }
    case DbColumnKind::Float: {
      if (stored.empty()) return stored;
      char* end = nullptr;
      const double v = std::strtod(stored.c_str(), &end);
      // The whole text must be a number: "12abc" is shown as stored, while "3.14159" with 2
      // decimals becomes "3.14".
      if (end == stored.c_str() || *end != '\0') return stored;
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(format.decimals, 0, kDbMaxDecimals), v);
      return buffer;
    }
    case DbColumnKind::Bool:
      if (stored.empty()) return stored;
      return stored[0] == '1' || stored == "true" || stored == "TRUE" ? trueText : falseText;
    default: return stored;
  }
}

std::optional<std::string> DbStoredFromTyped(const std::string& typed, DbColumnKind kind, int dateFormat) {
  if (kind != DbColumnKind::Date && kind != DbColumnKind::Timestamp) return typed;
  std::string t = typed;
  t.erase(0, t.find_first_not_of(" \t"));
  t.erase(t.find_last_not_of(" \t") + 1);
  Stamp s;
  // The stored form is tried first under any `dateFormat`, so "2024-03-07" is accepted even where
  // the month leads.
  if (const std::optional<Stamp> stored = ParseStored(t)) {
    s = *stored;
  } else {
    const int f = FormatIndex(dateFormat);
    int a = 0, b = 0, c = 0, used = 0;
    char s1 = 0, s2 = 0;
    // Any of the three separators will do, whatever the format's own, as long as both are the
    // same. In format 4, "3/7/24" is read as month 3, day 7, year 24.
    if (std::sscanf(t.c_str(), "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &used) != 5 || s1 != s2 ||
        std::string("-/.").find(s1) == std::string::npos)
      return std::nullopt;
    if (MonthFirst(f)) {
      s.month = a, s.day = b, s.year = c;
    } else {
      s.year = a, s.month = b, s.day = c;
    }
    // Two-digit years fall in 2000 to 2099: 24 becomes 2024 and 99 becomes 2099.
    if (s.year < 100) s.year += 2000;
    const std::string rest = t.substr(static_cast<std::size_t>(used));
    if (!rest.empty()) {
      int used2 = 0;
      // `used2` is set after the minutes and again after the seconds if there are any: 5 for "
      // 9:05", 8 for " 9:05:30". Comparing it with the length refuses leftovers, such as the last
      // colon in " 9:05:".
      const int n = std::sscanf(rest.c_str(), " %d:%d%n:%d%n", &s.hour, &s.minute, &used2, &s.second, &used2);
      if (n < 2 || static_cast<std::size_t>(used2) != rest.size()) return std::nullopt;
      s.hasTime = true;
    }
    if (!ValidDay(s.year, s.month, s.day) || s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 ||
        s.second < 0 || s.second > 59)
      return std::nullopt;
  }
  const std::string day = Digits("%04d-%02d-%02d", s.year, s.month, s.day);
  if (kind == DbColumnKind::Date) return day;
  // A timestamp typed without a time is stored as midnight.
  return day + Digits(" %02d:%02d:%02d", s.hour, s.minute, s.second);
}

namespace {

void AppendCopyLine(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += '\t';
    // A tab or line break inside a cell would start a new column or row where the text is pasted,
    // so it becomes a space.
    for (const char c : cells[i]) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
  }
  out += '\n';
}

}  // namespace

std::string DbCopyText(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  AppendCopyLine(out, headers);
  for (const std::vector<std::string>& row : rows) AppendCopyLine(out, row);
  return out;
}

}  // namespace lumavist::database
