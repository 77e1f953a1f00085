/*
 * Turns typed searches and edits into parameterized SQL and runs it on the image database's
 * connection: counting, paging, changing and deleting records and the files their cells name. The
 * parsers make literals from the typed text, BuildWhereClause joins them into a DbWhere, and Count
 * and Page append that clause to their statements and bind its params in order. Reload has to fill
 * columns_ first, because the user columns are looked up there. Most database work runs as a
 * lambda inside RunReconnecting that reports success as a bool and the reason of a failure in
 * error. Records are rows of TBMAINZY, blobs are rows of TBIMGTX, and changes that touch both
 * share one Transaction.
 */
#include "database/record_store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "database/db_odbc.h"
#include "platform/utf16.h"

namespace lumavist::database {
namespace {

using odbc::Statement;
using odbc::Transaction;

// The casts keep bytes above 127, as in UTF-8 text, from reaching isspace as negative values,
// which is undefined. A text of blanks only ends with a == b and gives an empty string.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Splits at any of `separators`, keeping empty parts; empty parts at the end dropped.
std::vector<std::string> Split(const std::string& text, const char* separators, bool dropTrailingEmpty) {
  // Starting with one empty part means an empty text gives one empty part, or none when trailing
  // ones are dropped. "5;" gives "5" and "" when they are kept, and just "5" when they are
  // dropped.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (std::strchr(separators, c))
      parts.emplace_back();
    else
      parts.back() += c;
  }
  while (dropTrailingEmpty && !parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

// Accepts a text only if all of it is one decimal number that fits. strtoll itself allows leading
// blanks and a sign, so callers that need a range check it themselves.
std::optional<long long> WholeNumber(const std::string& text, bool emptyIsZero) {
  if (text.empty()) return emptyIsZero ? std::optional<long long>(0) : std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return std::nullopt;
  return v;
}

// The buffer has room for three ints of any size with the separators used here; snprintf would cut
// a longer text, not write past the end.
std::string Format(const char* format, int a, int b, int c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// February follows the Gregorian rule: 2024 and 2000 give 29, 1900 and 2023 give 28.
int LastDay(int year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default: return 31;
  }
}

// The built-ins as columns, so the search and the sort treat every column alike.
std::vector<DbColumn> AllColumns(const std::vector<DbColumn>& user) {
  std::vector<DbColumn> all = BuiltInColumns();
  all.insert(all.end(), user.begin(), user.end());
  return all;
}

// Compares names without regard to ASCII case. The sizes are compared first because std::equal
// reads as many characters of id as the name has. The result points into the given vector, so it
// is valid only while that vector lives unchanged.
const DbColumn* FindColumn(const std::vector<DbColumn>& columns, const std::string& id) {
  for (const DbColumn& c : columns)
    if (c.name.size() == id.size() && std::equal(c.name.begin(), c.name.end(), id.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return &c;
  return nullptr;
}

// A column in a statement: the built-ins bare (as the schema made them), others quoted.
std::string ColumnSql(const std::string& name, DbKind kind) {
  if (name == "CID" || name == "CTIME" || name == "CIMAGE") return name;
  return QuoteColumnName(name, kind);
}

// "<=", ">=", "<>", "<", ">" or "=" at the start of a text, and the value after it.
std::optional<std::pair<std::string, std::string>> Comparison(const std::string& text) {
  // The two-character signs must be tried first: otherwise "<=5" would be read as "<" with the
  // value "=5".
  for (const char* op : {"<=", ">=", "<>", "<", ">", "="})
    if (text.rfind(op, 0) == 0) return std::make_pair(std::string(op), Trim(text.substr(std::strlen(op))));
  return std::nullopt;
}

const char* kNotValid = "The entry is not valid: type a value of the column's type (a number, or a date as 2024-5-6).";

// The literals of one typed value for a column (one for an exact value, two for a span).
std::vector<std::string> Values(const DbColumn& c, const std::string& text, int dateFormat, std::string& error) {
  // An empty result means the text was refused. Dates and timestamps may give two literals, the
  // first and last moment of a span; the other kinds give one, as CheckedValue returns it.
  if (c.kind == DbColumnKind::Date || c.kind == DbColumnKind::Timestamp) {
    std::vector<std::string> v = ParseSearchDateTime(text, c.kind, dateFormat);
    if (v.empty()) error = kNotValid;
    return v;
  }
  // A sign typed without a value, such as ">", arrives here with an empty text and is refused.
  if (text.empty()) {
    error = kNotValid;
    return {};
  }
  const std::optional<std::string> checked = CheckedValue(c.kind, text, error);
  if (!checked) return {};
  return {*checked};
}

}  // namespace

// Gives one literal for a full date, the first and last day for a month or a year alone, and
// nothing when the text is not understood. The parts may be separated by "-", "/" or ".".
std::vector<std::string> ParseSearchDate(const std::string& text, int dateFormat) {
  const std::vector<std::string> parts = Split(Trim(text), "-/.", true);
  if (parts.empty() || parts.size() > 3) return {};
  std::vector<long long> n;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto v = WholeNumber(parts[i], i > 0);
    // The upper limit keeps the later casts to int from losing digits.
    if (!v || *v < 0 || *v > 99999) return {};
    n.push_back(*v);
  }
  int year = static_cast<int>(n[0]), month = 0, day = 0;
  if (n.size() == 3) {
    // Formats 4 and 5 put the month first: "5/6/2024" becomes 2024-05-06. With the other formats
    // three parts are year, month and day.
    if (dateFormat == 4 || dateFormat == 5) {
      month = static_cast<int>(n[0]);
      day = static_cast<int>(n[1]);
      year = static_cast<int>(n[2]);
    } else {
      month = static_cast<int>(n[1]);
      day = static_cast<int>(n[2]);
    }
  } else if (n.size() == 2) {
    month = static_cast<int>(n[1]);
  }
  // Short years belong to this century: 24 becomes 2024 and 99 becomes 2099.
  if (year < 100) year += 2000;
  if (n.size() == 3) return {Format("%04d-%02d-%02d", year, month, day)};
  // "2024-2" gives 2024-02-01 and 2024-02-29; "2024" alone gives 2024-01-01 and 2024-12-31.
  if (n.size() == 2)
    return {Format("%04d-%02d-%02d", year, month, 1), Format("%04d-%02d-%02d", year, month, LastDay(year, month))};
  return {Format("%04d-%02d-%02d", year, 1, 1), Format("%04d-%02d-%02d", year, 12, 31)};
}

// Widens whatever was left out into a span, so callers take front() as the earliest and back() as
// the latest moment. With a single literal both are the same. A date column takes no time part and
// goes straight to ParseSearchDate.
std::vector<std::string> ParseSearchDateTime(const std::string& text, DbColumnKind kind, int dateFormat) {
  if (kind == DbColumnKind::Date) return ParseSearchDate(text, dateFormat);
  const std::vector<std::string> parts = Split(Trim(text), " ", true);
  if (parts.empty() || parts.size() > 2) return {};
  const std::vector<std::string> dates = ParseSearchDate(parts[0], dateFormat);
  if (dates.empty()) return {};
  const std::vector<std::string> fields = parts.size() == 2 ? Split(parts[1], ":", true) : std::vector<std::string>{};
  // Without a time the span covers whole days: "2024-5" runs from 2024-05-01 00:00:00 to
  // 2024-05-31 23:59:59.
  if (fields.empty()) return {dates.front() + " 00:00:00", dates.back() + " 23:59:59"};
  // A time makes sense only on one exact day, so "2024-5 10:30" is refused: its date part already
  // gave two literals.
  if (dates.size() != 1 || fields.size() > 3) return {};
  std::vector<int> t;
  for (const std::string& f : fields) {
    const auto v = WholeNumber(f, false);
    if (!v || *v < 0 || *v > 99) return {};
    t.push_back(static_cast<int>(*v));
  }
  const std::string& d = dates.front();
  if (t.size() == 3) return {d + Format(" %02d:%02d:%02d", t[0], t[1], t[2])};
  // "10:30" covers 10:30:00 to 10:30:59, and "10" alone covers 10:00:00 to 10:59:59.
  if (t.size() == 2) return {d + Format(" %02d:%02d:%02d", t[0], t[1], 0), d + Format(" %02d:%02d:%02d", t[0], t[1], 59)};
  return {d + Format(" %02d:%02d:%02d", t[0], 0, 0), d + Format(" %02d:%02d:%02d", t[0], 59, 59)};
}

// Gathers conditions and their params side by side. Each marker put into a condition needs its
// value pushed in the same order, because the values are later bound by position. Typed values
// never enter the SQL text. On a refused entry nothing is returned and error holds the message.
std::optional<DbWhere> BuildWhereClause(const DbSearch& search, const std::vector<DbColumn>& userColumns, DbKind kind,
                                        std::string& error) {
  std::vector<std::string> conditions;
  DbWhere where;
  const std::string stamp = ValueMarker(DbColumnKind::Timestamp, kind);
  if (!search.from.empty()) {
    conditions.push_back("CTIME >= " + stamp);
    where.params.push_back(search.from);
  }
  if (!search.to.empty()) {
    std::string to = search.to;
    // The end of a day reaches up to the next midnight (fractions of the last second included).
    int y = 0, m = 0, d = 0;
    // Only an end written as a 19-character stamp with the time 23:59:59 is moved; other ends are
    // compared as they were given.
    if (to.size() == 19 && to.compare(11, 8, "23:59:59") == 0 && std::sscanf(to.c_str(), "%d-%d-%d", &y, &m, &d) == 3) {
      std::tm day{};
      // mktime normalizes a day past the end of the month: 2024-12-31 is passed as December 32 and
      // comes back as 2025-01-01. Noon is used so that a daylight-saving shift of an hour cannot
      // change the date.
      day.tm_year = y - 1900;
      day.tm_mon = m - 1;
      day.tm_mday = d + 1;
      day.tm_hour = 12;
      std::mktime(&day);
      to = Format("%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday) + " 00:00:00";
    }
    conditions.push_back("CTIME <= " + stamp);
    where.params.push_back(to);
  }
  const std::vector<DbColumn> all = AllColumns(userColumns);
  const std::string text = Trim(search.text);
  // Without a column, without text or with an unknown column name, no column condition is made and
  // the time range alone decides. The pointer leads into all, which therefore has to stay alive
  // below.
  const DbColumn* column = search.column.empty() || text.empty() ? nullptr : FindColumn(all, search.column);
  if (column) {
    const std::string c = ColumnSql(column->name, kind);
    const std::string marker = ValueMarker(column->kind, kind, column->scale);
    if (column->kind == DbColumnKind::Text || column->kind == DbColumnKind::File) {
      std::string pattern = text;
      bool escaped = false;
      // In a plain search "*" is the wildcard and LIKE's own signs are ordinary characters; with
      // likePattern the text is passed on as typed. A pattern without wildcards has to match the
      // whole value.
      if (!search.likePattern) {
        if (pattern.find_first_of("%_[") != std::string::npos) {
          std::string e;
          for (const char ch : pattern) {
            // The escape sign itself is escaped too, or a typed "/" would swallow the character
            // after it. A text with "/" but none of the other signs needs no ESCAPE clause and
            // stays as it is.
            if (ch == '/' || ch == '%' || ch == '_' || ch == '[') e += '/';
            e += ch;
          }
          pattern = e;
          escaped = true;
        }
        // Done after the escaping so that these new "%" stay wildcards: "50%*" becomes "50/%*" and
        // then "50/%%", which finds values starting with "50%".
        std::replace(pattern.begin(), pattern.end(), '*', '%');
      }
      conditions.push_back(c + " LIKE ?" + (escaped ? " ESCAPE '/'" : ""));
      where.params.push_back(pattern);
    } else {
      // Trailing empty parts are kept so that "5;" counts as a range with a missing end and is
      // refused, not read as the value 5.
      const std::vector<std::string> parts = Split(text, ";,", false);
      if (parts.size() > 2 || (parts.size() == 2 && (Trim(parts[0]).empty() || Trim(parts[1]).empty()))) {
        error = "Type one value, or two values separated by \";\" for a range.";
        return std::nullopt;
      }
      if (parts.size() == 2) {
        const std::string a = Trim(parts[0]), b = Trim(parts[1]);
        const auto ca = Comparison(a), cb = Comparison(b);
        if (ca || cb) {
          if (!ca || !cb) {
            error = "Give both ends of the range a comparison sign (as >1;<5), or neither.";
            return std::nullopt;
          }
          // Each end becomes a condition of its own: ">1;<5" gives "> ?" with 1 and "< ?" with 5,
          // joined by AND at the end.
          for (const auto& [op, value] : {*ca, *cb}) {
            const std::vector<std::string> v = Values(*column, value, search.dateFormat, error);
            if (v.empty()) return std::nullopt;
            // Where a typed date spans several days, ">" and "<=" compare with its last moment,
            // "<" and ">=" with its first. On a date column ">2024-5" therefore starts after
            // 2024-05-31, and "<=2024-5" includes that day.
            conditions.push_back(c + " " + op + " " + marker);
            where.params.push_back(op[0] == '>' && op != ">=" ? v.back() : op == "<=" ? v.back() : v.front());
          }
        } else {
          const bool integer = column->kind == DbColumnKind::SmallInt || column->kind == DbColumnKind::Int32 ||
                               column->kind == DbColumnKind::BigInt;
          std::vector<std::string> va = Values(*column, a, search.dateFormat, error);
          if (va.empty()) return std::nullopt;
          std::vector<std::string> vb = Values(*column, b, search.dateFormat, error);
          if (vb.empty()) return std::nullopt;
          // The range runs from the start of the first value to the end of the second:
          // "2024-1;2024-3" on a date column means 2024-01-01 to 2024-03-31.
          std::string low = va.front(), high = vb.back();
          // Numbers may be typed in either order: "9;3" searches from 3 to 9. They are compared as
          // doubles because as texts "10" would sort before "9". Dates keep the order in which
          // they were typed.
          if (column->kind != DbColumnKind::Date && column->kind != DbColumnKind::Timestamp) {
            const double x = std::strtod(low.c_str(), nullptr), y = std::strtod(high.c_str(), nullptr);
            if (x > y) std::swap(low, high);
          }
          // An integer range with equal ends, such as "4;4", is an exact match and needs one
          // param; otherwise both ends are included and two are bound.
          if (integer && low == high) {
            conditions.push_back(c + " = " + marker);
            where.params.push_back(low);
          } else {
            conditions.push_back(c + " >= " + marker + " AND " + c + " <= " + marker);
            where.params.push_back(low);
            where.params.push_back(high);
          }
        }
      } else if (const auto cmp = Comparison(text)) {
        const std::vector<std::string> v = Values(*column, cmp->second, search.dateFormat, error);
        if (v.empty()) return std::nullopt;
        const std::string& op = cmp->first;
        // A span cannot be compared with one sign, so it is tested as a whole: "=2024-5" on a date
        // column becomes BETWEEN 2024-05-01 AND 2024-05-31, and "<>2024-5" becomes NOT of the same
        // test.
        if ((op == "=" || op == "<>") && v.size() == 2) {
          conditions.push_back(std::string(op == "<>" ? "NOT " : "") + "(" + c + " BETWEEN " + marker + " AND " +
                               marker + ")");
          where.params.push_back(v.front());
          where.params.push_back(v.back());
        } else {
          // The bound is chosen as for a range with signs. On a timestamp column ">2024-5-6"
          // compares with 2024-05-06 23:59:59 and ">=2024-5-6" with 2024-05-06 00:00:00.
          conditions.push_back(c + " " + op + " " + marker);
          where.params.push_back(op == ">" || op == "<=" ? v.back() : v.front());
        }
      } else {
        const std::vector<std::string> v = Values(*column, text, search.dateFormat, error);
        if (v.empty()) return std::nullopt;
        // A number or a complete timestamp is matched exactly. A day typed for a timestamp column
        // gives two literals and finds the records of that whole day.
        if (v.size() == 1) {
          conditions.push_back(c + " = " + marker);
          where.params.push_back(v.front());
        } else {
          conditions.push_back(c + " BETWEEN " + marker + " AND " + marker);
          where.params.push_back(v.front());
          where.params.push_back(v.back());
        }
      }
    }
  }
  // With no conditions the SQL stays empty, so the clause can be appended to a statement either
  // way.
  for (std::size_t i = 0; i < conditions.size(); ++i) where.sql += (i ? " AND " : "WHERE ") + conditions[i];
  return where;
}

// The newest text goes to the front and the oldest fall off the end. A text already in the list
// keeps its place.
void AddToFindHistory(std::vector<std::string>& history, const std::string& text) {
  if (text.empty() || std::find(history.begin(), history.end(), text) != history.end()) return;
  history.insert(history.begin(), text);
  if (history.size() > kFindHistorySize) history.resize(kFindHistorySize);
}

// A click on the current sort column flips the direction; another column starts ascending. False
// means the column cannot be sorted and the order is unchanged.
bool SortOnHeaderClick(DbSortOrder& order, const std::string& column, DbColumnKind kind) {
  if (column.empty() || column == "CIMAGE" || kind == DbColumnKind::File) return false;
  if (order.column == column) {
    order.descending = !order.descending;
  } else {
    order.column = column;
    order.descending = false;
  }
  return true;
}

std::int64_t PageCount(std::int64_t count, int pageSize) {
  if (count <= 0 || pageSize <= 0) return 0;
  // Rounds up so that a partly filled last page counts: 101 records at 50 per page give (101 + 49)
  // / 50 = 3.
  return (count + pageSize - 1) / pageSize;
}

// The page comes in counted from 0 and is shown counted from 1, held within the existing pages:
// page 7 of 3 shows "3/3". Without records the text is "1/0".
std::string PageText(std::int64_t page, std::int64_t count, int pageSize) {
  const std::int64_t pages = PageCount(count, pageSize);
  return std::to_string(pages == 0 ? 1 : std::clamp<std::int64_t>(page, 0, pages - 1) + 1) + "/" +
         std::to_string(pages);
}

// The column list is replaced only after a successful read, so a failure leaves the old one in
// use. Pointers from Find do not survive a successful reload.
bool RecordStore::Reload(std::string& error) {
  const std::optional<std::vector<DbColumn>> columns = db_.UserColumns(error);
  if (!columns) return false;
  columns_ = *columns;
  return true;
}

const DbColumn* RecordStore::Find(const std::string& id) const { return FindColumn(columns_, id); }

std::optional<std::int64_t> RecordStore::Count(const DbWhere& where, std::string& error) {
  std::optional<std::int64_t> result;
  db_.RunReconnecting(error, [&] {
    // The inner lambda allows early returns while result, which outlives it, keeps the value; the
    // outer one turns that into the success flag for RunReconnecting.
    result = [&]() -> std::optional<std::int64_t> {
      Statement select(static_cast<SQLHDBC>(db_.NativeConnection()));
      if (!select.Run("SELECT COUNT(*) FROM TBMAINZY " + where.sql, where.params, error)) return std::nullopt;
      // Fetch returns false both for a failure and for no more rows; an empty error tells that
      // there was no row.
      if (!select.Fetch(error)) {
        if (error.empty()) error = "The record count could not be read.";
        return std::nullopt;
      }
      return std::strtoll(select.Text(1).c_str(), nullptr, 10);
    }();
    return result.has_value();
  });
  return result;
}

std::optional<std::vector<DbRecord>> RecordStore::Page(const DbWhere& where, const std::string& sortColumn,
                                                       bool descending, std::int64_t offset, int limit,
                                                       std::string& error) {
  std::optional<std::vector<DbRecord>> result;
  db_.RunReconnecting(error, [&] {
    result = [&]() -> std::optional<std::vector<DbRecord>> {
      const DbKind kind = db_.Kind();
      const std::vector<DbColumn> all = AllColumns(columns_);
      // Unsorted, the newest capture comes first: the time index then serves the date range and
      // the order at once (by CID alone SQLite sorts every record of the range for each page).
      const DbColumn* sort = FindColumn(all, sortColumn.empty() ? std::string("CTIME") : sortColumn);
      // The sort name becomes part of the SQL text and cannot be bound as a param, so only a
      // column found in the list is accepted.
      if (!sort) {
        error = "The sort column " + sortColumn + " is not in the record table.";
        return std::nullopt;
      }
      std::string sql = "SELECT CID, CTIME, CIMAGE";
      for (const DbColumn& c : columns_) sql += ", " + QuoteColumnName(c.name, kind);
      sql += " FROM TBMAINZY " + where.sql + " ORDER BY " + ColumnSql(sort->name, kind) + (descending ? " DESC" : "");
      // Records with equal sort values would have no fixed order between two queries, and could
      // show up on two pages or on none. CID settles such ties, in the same direction as the main
      // sort.
      if (sort->name != "CID") sql += std::string(", CID") + (descending ? " DESC" : "");
      // The two paging forms take their numbers in opposite order. For offset 100 and limit 50 the
      // first binds 100 then 50, the second 50 then 100; first and second below follow this
      // choice.
      const bool fetchFirst = kind == DbKind::SqlServer || kind == DbKind::Oracle || kind == DbKind::Db2;
      sql += fetchFirst ? " OFFSET ? ROWS FETCH NEXT ? ROWS ONLY" : " LIMIT ? OFFSET ?";
      Statement select(static_cast<SQLHDBC>(db_.NativeConnection()));
      if (!select.Prepare(sql, error)) return std::nullopt;
      // The params of the WHERE clause are bound first because their markers stand before the
      // paging ones in the statement.
      SQLUSMALLINT index = 1;
      for (const std::string& p : where.params)
        if (!select.BindText(index++, p, error)) return std::nullopt;
      const std::int64_t first = fetchFirst ? offset : limit, second = fetchFirst ? limit : offset;
      if (!select.BindInt64(index++, first, error) || !select.BindInt64(index, second, error) || !select.Execute(error))
        return std::nullopt;
      std::vector<DbRecord> out;
      // Cleared so that after the loop a text in error can only mean that fetching failed, not
      // that the rows ended.
      error.clear();
      while (select.Fetch(error)) {
        DbRecord record;
        record.id = std::strtoll(select.Text(1).c_str(), nullptr, 10);
        record.time = select.Text(2);
        record.images = wxString::FromUTF8(select.Text(3));
        // Three built-in columns come first in the SELECT, so columns_[0] is result column 4 and
        // the values keep the order of columns_.
        for (std::size_t i = 0; i < columns_.size(); ++i)
          record.values.push_back(select.Text(static_cast<SQLUSMALLINT>(4 + i)));
        out.push_back(std::move(record));
      }
      if (!error.empty()) return std::nullopt;
      return out;
    }();
    return result.has_value();
  });
  return result;
}

bool RecordStore::UpdateValue(std::int64_t id, const std::string& column, const std::string& text,
                              std::string& error) {
  return db_.RunReconnecting(error, [&] {
    const DbColumn* c = Find(column);
    // File cells are refused because their text names a blob; ReplaceFile and DeleteFile change
    // cell and blob together.
    if (!c || c->kind == DbColumnKind::File) {
      error = "The column " + column + " cannot be edited here.";
      return false;
    }
    const std::optional<std::string> value = CheckedValue(c->kind, text, error);
    if (!value) return false;
    const DbKind kind = db_.Kind();
    // An emptied date or timestamp is stored as NULL. That statement has no marker for the value,
    // so the CID then takes index 1 and not 2.
    const bool null = value->empty() && (c->kind == DbColumnKind::Date || c->kind == DbColumnKind::Timestamp);
    Statement update(static_cast<SQLHDBC>(db_.NativeConnection()));
    if (!update.Prepare("UPDATE TBMAINZY SET " + QuoteColumnName(c->name, kind) + " = " +
                            (null ? std::string("NULL") : ValueMarker(c->kind, kind, c->scale)) + " WHERE CID = ?",
                        error))
      return false;
    SQLUSMALLINT index = 1;
    if (!null && !update.BindText(index++, *value, error)) return false;
    if (!update.BindInt64(index, id, error) || !update.Execute(error)) return false;
    if (update.RowCount() == 0) {
      error = "The record " + std::to_string(id) + " is no longer in the database.";
      return false;
    }
    return true;
  });
}

// Works in two steps: first it reads the blob ids out of the records, which can no longer be asked
// once they are deleted, then it removes blobs and records in one transaction. A failure on the
// way returns before Commit.
bool RecordStore::DeleteRecords(const std::vector<std::int64_t>& ids, std::string& error) {
  return db_.RunReconnecting(error, [&] {
    if (ids.empty()) return true;
    const SQLHDBC dbc = static_cast<SQLHDBC>(db_.NativeConnection());
    const DbKind kind = db_.Kind();
    // Every blob the records name: their images and the blobs of their file cells.
    std::vector<std::string> blobs;
    std::string columns = "CIMAGE";
    std::vector<std::size_t> fileColumns;
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (columns_[i].kind == DbColumnKind::File) columns += ", " + QuoteColumnName(columns_[i].name, kind);
    for (const std::int64_t id : ids) {
      Statement select(dbc);
      if (!select.Prepare("SELECT " + columns + " FROM TBMAINZY WHERE CID = ?", error) ||
          !select.BindInt64(1, id, error) || !select.Execute(error))
        return false;
      // A record that is already gone is passed over, not treated as an error; its id in the later
      // DELETE simply matches nothing.
      if (!select.Fetch(error)) {
        if (!error.empty()) return false;
        continue;
      }
      // CIMAGE lists blob ids separated by ";", and empty entries are skipped: "a;;b;" gives a and
      // b.
      for (const std::string& b : Split(select.Text(1), ";", true))
        if (!b.empty()) blobs.push_back(b);
      // Counts file columns only, in step with the SELECT list built above; other kinds must not
      // advance it.
      SQLUSMALLINT index = 2;
      for (const DbColumn& c : columns_) {
        if (c.kind != DbColumnKind::File) continue;
        const std::string cell = select.Text(index++);
        const std::size_t star = cell.find('*');
        if (star != std::string::npos && star > 0) blobs.push_back(cell.substr(0, star));
      }
    }
    Transaction transaction(dbc);
    // Long lists are deleted in portions because databases limit the markers of one statement: 450
    // ids go as 200, 200 and 50.
    constexpr std::size_t kChunk = 200;
    // Makes the marker list, for 3 "?, ?, ?". Both loops below run only while ids are left, so the
    // list is not empty and the IN clause stays valid.
    const auto marks = [](std::size_t n) {
      std::string m;
      for (std::size_t i = 0; i < n; ++i) m += i ? ", ?" : "?";
      return m;
    };
    for (std::size_t at = 0; at < blobs.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, blobs.size() - at);
      Statement del(dbc);
      if (!del.Run("DELETE FROM TBIMGTX WHERE CID IN (" + marks(n) + ")",
                   std::vector<std::string>(blobs.begin() + static_cast<std::ptrdiff_t>(at),
                                            blobs.begin() + static_cast<std::ptrdiff_t>(at + n)),
                   error))
        return false;
    }
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
      const std::size_t n = std::min(kChunk, ids.size() - at);
      Statement del(dbc);
      if (!del.Prepare("DELETE FROM TBMAINZY WHERE CID IN (" + marks(n) + ")", error)) return false;
      for (std::size_t i = 0; i < n; ++i)
        if (!del.BindInt64(static_cast<SQLUSMALLINT>(i + 1), ids[at + i], error)) return false;
      if (!del.Execute(error)) return false;
    }
    return transaction.Commit(error);
  });
}

// A file cell is a blob id, a "*" and the file name. The first star separates them, so a name may
// hold stars: "ab*c*d" gives the blob "ab" and the name "c*d". Without a star, or with nothing
// before it, the cell holds no file.
std::optional<DbFileCell> ParseFileCell(const std::string& value) {
  const std::size_t star = value.find('*');
  if (star == std::string::npos || star == 0) return std::nullopt;
  return DbFileCell{value.substr(0, star), value.substr(star + 1)};
}

// Drops the folders, with either kind of slash, and the control characters, so that only a plain
// name remains: "C:\x\a.txt" becomes "a.txt". Bytes of UTF-8 letters stay, thanks to the unsigned
// comparison.
std::string BareFileName(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  std::string bare;
  for (const char c : slash == std::string::npos ? name : name.substr(slash + 1))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) bare += c;
  // A path ending in a slash leaves nothing, and the dot names mean folders, so all of these get a
  // neutral name.
  if (bare.empty() || bare == "." || bare == "..") return "file";
  return bare;
}

namespace {

// The value of a file cell as stored now; nothing (error set) when the record is gone.
std::optional<std::string> StoredCell(SQLHDBC dbc, const std::string& quotedColumn, std::int64_t id,
                                      std::string& error) {
  Statement select(dbc);
  if (!select.Prepare("SELECT " + quotedColumn + " FROM TBMAINZY WHERE CID = ?", error) ||
      !select.BindInt64(1, id, error) || !select.Execute(error))
    return std::nullopt;
  if (!select.Fetch(error)) {
    if (error.empty()) error = "The record " + std::to_string(id) + " is no longer in the database.";
    return std::nullopt;
  }
  return select.Text(1);
}

}  // namespace

// The pointer leads into columns_ and is valid until the next successful Reload.
const DbColumn* RecordStore::FileColumn(const std::string& column, std::string& error) const {
  const DbColumn* c = Find(column);
  if (!c || c->kind != DbColumnKind::File) {
    error = "The column " + column + " holds no files.";
    return nullptr;
  }
  return c;
}

// Nothing returned has two meanings: with a text in error the loading failed, with an empty error
// the cell holds no file.
std::optional<DbBlob> RecordStore::LoadFile(std::int64_t id, const std::string& column, std::string& error) {
  std::optional<DbBlob> result;
  db_.RunReconnecting(error, [&] {
    result = [&]() -> std::optional<DbBlob> {
      // A text left over from an earlier call would make an empty cell look like a failure.
      error.clear();
      const DbColumn* c = FileColumn(column, error);
      if (!c) return std::nullopt;
      const std::optional<std::string> value =
          StoredCell(static_cast<SQLHDBC>(db_.NativeConnection()), QuoteColumnName(c->name, db_.Kind()), id, error);
      if (!value) return std::nullopt;
      const std::optional<DbFileCell> cell = ParseFileCell(*value);
      if (!cell) return std::nullopt;
      std::optional<DbBlob> blob = db_.LoadBlob(wxString::FromUTF8(cell->blob), error);
      // The name is taken from the cell, where ReplaceFile keeps it.
      if (blob) blob->fileName = wxString::FromUTF8(cell->name);
      return blob;
    }();
    // A cell without a file counts as success here, since nothing went wrong with the database.
    return result.has_value() || error.empty();
  });
  return result;
}

// Stores the file under a new blob id, removes the blob the cell named before and points the cell
// to the new one, all in one transaction. The new cell text is returned so that the caller can
// show it without reading the record again.
std::optional<std::string> RecordStore::ReplaceFile(std::int64_t id, const std::string& column,
                                                    const std::vector<std::uint8_t>& bytes,
                                                    const std::string& fileName, std::string& error) {
  std::optional<std::string> result;
  db_.RunReconnecting(error, [&] {
    result = [&]() -> std::optional<std::string> {
      const DbColumn* c = FileColumn(column, error);
      if (!c) return std::nullopt;
      if (bytes.empty()) {
        error = "The file is empty; nothing was stored.";
        return std::nullopt;
      }
      const std::string blob = NewBlobId().utf8_string();
      const std::string value = blob + "*" + BareFileName(fileName);
      // The cell is a 256-character text.
      if (platform::Utf8ToUtf16(value).size() > 256) {
        // The 219 is what remains of 256 after the star and an id of 36 characters. Length is
        // counted in UTF-16 units, so a character outside the basic plane, such as an emoji, takes
        // two.
        error = "The file name is too long to be stored (at most 219 characters); rename the file and try again.";
        return std::nullopt;
      }
      const SQLHDBC dbc = static_cast<SQLHDBC>(db_.NativeConnection());
      const std::string quoted = QuoteColumnName(c->name, db_.Kind());
      Transaction transaction(dbc);
      // Read before the cell is overwritten, because afterwards the old blob's id would be lost. A
      // missing record also ends the work here, before a blob is inserted that no cell would name.
      const std::optional<std::string> old = StoredCell(dbc, quoted, id, error);
      if (!old) return std::nullopt;
      Statement insert(dbc);
      const std::string noName;
      if (!insert.Prepare("INSERT INTO TBIMGTX (CID, CFNAME, CVAL) VALUES (?, ?, ?)", error) ||
          !insert.BindText(1, blob, error) || !insert.BindText(2, noName, error) || !insert.BindBytes(3, bytes, error) ||
          !insert.Execute(error))
        return std::nullopt;
      // A cell that held no file has no old blob to remove.
      if (const std::optional<DbFileCell> before = ParseFileCell(*old)) {
        Statement del(dbc);
        if (!del.Run("DELETE FROM TBIMGTX WHERE CID = ?", {before->blob}, error)) return std::nullopt;
      }
      Statement update(dbc);
      if (!update.Prepare("UPDATE TBMAINZY SET " + quoted + " = ? WHERE CID = ?", error) ||
          !update.BindText(1, value, error) || !update.BindInt64(2, id, error) || !update.Execute(error) ||
          !transaction.Commit(error))
        return std::nullopt;
      return value;
    }();
    return result.has_value();
  });
  return result;
}

bool RecordStore::DeleteFile(std::int64_t id, const std::string& column, std::string& error) {
  return db_.RunReconnecting(error, [&] {
    const DbColumn* c = FileColumn(column, error);
    if (!c) return false;
    const SQLHDBC dbc = static_cast<SQLHDBC>(db_.NativeConnection());
    const std::string quoted = QuoteColumnName(c->name, db_.Kind());
    Transaction transaction(dbc);
    const std::optional<std::string> old = StoredCell(dbc, quoted, id, error);
    if (!old) return false;
    const std::optional<DbFileCell> before = ParseFileCell(*old);
    // A cell without a file is already in the wanted state, so this is a success with nothing to
    // commit.
    if (!before) return true;
    Statement del(dbc);
    if (!del.Run("DELETE FROM TBIMGTX WHERE CID = ?", {before->blob}, error)) return false;
    // The cell is cleared together with the blob's deletion; otherwise it would go on naming a
    // blob that no longer exists.
    Statement update(dbc);
    if (!update.Prepare("UPDATE TBMAINZY SET " + quoted + " = '' WHERE CID = ?", error) ||
        !update.BindInt64(1, id, error) || !update.Execute(error))
      return false;
    return transaction.Commit(error);
  });
}

bool RecordStore::ConnectionLost(const std::string& error) const { return db_.ConnectionLost(error); }

}  // namespace lumavist::database
