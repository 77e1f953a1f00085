// The records of the image database as the database window works with them: the WHERE
// text of a search (every typed value a bound parameter), counting and paging, editing a
// cell and deleting records with their blobs. No window here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/image_database.h"

namespace lumavist::database {

// What the window's find boxes and date range ask for.
struct DbSearch {
  std::string column{};    // id of the column searched (a built-in or a user column); empty: none
  std::string text{};      // as typed
  bool likePattern = false;  // the "Search" option: the text is a LIKE pattern as it stands
  std::string from{};      // "YYYY-MM-DD HH:MM:SS" bounds of the record time; empty: open
  std::string to{};        // a "to" of 23:59:59 counts up to the next midnight
  int dateFormat = 0;      // the date format setting: 4 and 5 read typed dates month first
};

// A WHERE text with "?" for every value and the values in order.
struct DbWhere {
  std::string sql{};
  std::vector<std::string> params{};
};

// The WHERE text of a search; nothing with `error` set when the typed text is not a value
// of the column's type (the message says what to type).
std::optional<DbWhere> BuildWhereClause(const DbSearch& search, const std::vector<DbColumn>& userColumns, DbKind kind,
                                        std::string& error);

// A typed date: one day ("2024.5.6"), a month ("24-2") or a year ("2024"): the first and
// last day as "YYYY-MM-DD" (one text for a day); nothing when a part is not a number.
std::vector<std::string> ParseSearchDate(const std::string& text, int dateFormat);
// A typed date and time for a timestamp column ("2024-5-6 14:30"): the first and last
// instant as "YYYY-MM-DD HH:MM:SS" (one text for an exact instant); a date-only column
// gives dates. Nothing when the text cannot be read.
std::vector<std::string> ParseSearchDateTime(const std::string& text, DbColumnKind kind, int dateFormat);

// Paging: the number of pages for `count` records (0 records: 0 pages) and the page text
// "current/pages" (1-based; "1/0" when there is nothing).
std::int64_t PageCount(std::int64_t count, int pageSize);
std::string PageText(std::int64_t page, std::int64_t count, int pageSize);

// The find history: newest on top, at most ten; a text already there keeps its place.
inline constexpr std::size_t kFindHistorySize = 10;
void AddToFindHistory(std::vector<std::string>& history, const std::string& text);

// A click on a column header: the same column again reverses the direction, another one
// sorts ascending. Pictures and file cells are not sortable (false: nothing changes).
struct DbSortOrder {
  std::string column;  // empty: unsorted (newest first)
  bool descending = false;
};
bool SortOnHeaderClick(DbSortOrder& order, const std::string& column, DbColumnKind kind);

// A file cell's value "<blob id>*<file name>": the blob id and the name; nothing for an
// empty cell or one without a blob id.
struct DbFileCell {
  std::string blob;
  std::string name;
};
std::optional<DbFileCell> ParseFileCell(const std::string& value);
// A name from the database or a dialog as a bare file name: the last component of a "/"
// or "\\" path without control characters; "file" when nothing usable is left ("", ".", "..").
std::string BareFileName(const std::string& name);

class RecordStore {
 public:
  explicit RecordStore(ImageDatabase& db) : db_(db) {}

  // Reads the user columns again (after a column change).
  bool Reload(std::string& error);
  const std::vector<DbColumn>& Columns() const { return columns_; }
  DbKind Kind() const { return db_.Kind(); }

  std::optional<std::int64_t> Count(const DbWhere& where, std::string& error);
  // Records `offset` to `offset + limit - 1` in the order of `sortColumn` (a built-in or
  // user column id; empty: the capture time), then of CID; newest first when `descending`.
  std::optional<std::vector<DbRecord>> Page(const DbWhere& where, const std::string& sortColumn, bool descending,
                                            std::int64_t offset, int limit, std::string& error);
  // Writes one cell: `column` is a user column id, `text` is checked for its type first.
  bool UpdateValue(std::int64_t id, const std::string& column, const std::string& text, std::string& error);
  // Deletes the records and every blob they name (images and file cells), in one transaction.
  bool DeleteRecords(const std::vector<std::int64_t>& ids, std::string& error);

  // File cells (`column` a file column id). The file a cell holds: its bytes, and the name
  // the cell shows as the file name; nothing (error empty) when the cell holds none.
  std::optional<DbBlob> LoadFile(std::int64_t id, const std::string& column, std::string& error);
  // Stores `bytes` under a new blob id, removes the blob the cell held and writes "<blob
  // id>*<name>" into the cell (the name reduced to a bare file name), in one transaction.
  // Returns the new cell value.
  std::optional<std::string> ReplaceFile(std::int64_t id, const std::string& column,
                                         const std::vector<std::uint8_t>& bytes, const std::string& fileName,
                                         std::string& error);
  // Removes the cell's file: its blob and the cell's value, in one transaction. True when
  // the cell holds no file (any more).
  bool DeleteFile(std::int64_t id, const std::string& column, std::string& error);

  // Whether an error means the server went away (the connection must be made again).
  bool ConnectionLost(const std::string& error) const;

 private:
  const DbColumn* Find(const std::string& id) const;
  const DbColumn* FileColumn(const std::string& column, std::string& error) const;
  ImageDatabase& db_;
  std::vector<DbColumn> columns_;
};

}  // namespace lumavist::database
