// The measurement list as whole tables of cell texts, and what is made of them: the CSV,
// HTML and spreadsheet exports, the CSV field writers and the log of deleted objects.
// Exports build every row again with user measurements evaluated afresh, not from caches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/column_layout.h"
#include "measure/list_row_texts.h"
#include "measure/measure_definitions.h"
#include "measure/set_events.h"

namespace lumavist::measure {

class CLayer;
class MeasurementSet;
class MeasureSession;
class Mobj;

// Rows of one layer or of a whole set, and whether the set was calibrated.
struct ListTable {
  std::vector<ListRowTexts> rows;
  bool calibrated = false;
};

// Appends a layer's object and group rows, then (when there is at least one) its
// statistic rows, numbered on from the object rows.
void BuildLayerListTable(CLayer& layer, const ColumnLayout& columns,
                         const std::optional<std::vector<StatisticRow>>& statistics, ListTable& table);
// Every layer in order, and the calibrated flag.
void BuildSetListTable(MeasurementSet& set, const ColumnLayout& columns,
                       const std::optional<std::vector<StatisticRow>>& statistics, ListTable& table);

// A copy of the layout in which a slot from 1 on stays visible only when it is visible, has
// a column and some row has text in it; slot 0 keeps its flag.
ColumnLayout ReduceToFilledColumns(ColumnLayout layout, std::span<const ListTable> tables);
// The slots the reduced layout exports, from slot `first` on.
std::vector<std::size_t> ExportedSlots(const ColumnLayout& reduced, std::size_t first);

// Texts the exports write besides the cells.
struct ListExportTexts {
  std::function<std::u16string(std::string_view key)> translate;
  bool unitsInHeader = false;    // "DrawSize_Unit"
  std::u16string lengthSuffix;   // what follows a length of the current unit
  std::u16string areaSuffix;     // what follows an area of the current unit
  std::int32_t angleUnit = 1;
  std::u16string lengthUnitName;  // of the current unit when calibrated, else of the pixel
};
// A column's title: the layout's, else the translated title key of its built-in column.
std::u16string ColumnTitle(const ColumnLayout& layout, std::size_t slot, const ListExportTexts& texts);
// The spreadsheet header of a column: with units on, length and area columns of a
// calibrated table get "(unit)", angle columns always get the angle unit's symbol.
std::u16string SpreadsheetHeader(const ColumnLayout& layout, std::size_t slot, bool calibrated,
                                 const ListExportTexts& texts);

// --- CSV ---------------------------------------------------------------------------------

inline constexpr unsigned char kUtf8Mark[3] = {0xEF, 0xBB, 0xBF};

// A field between double quotes (inner ones doubled) when it holds a comma, a double quote
// or a line break; else as it is.
std::u16string CsvQuote(std::u16string_view field);
std::string CsvQuote8(std::string_view field);
// Wide text as UTF-8, or in the 8-bit character set of the locale (`codeset` overrides it)
// with '?' for every character that set cannot hold.
std::string NarrowText(std::u16string_view text, bool utf8, const char* codeset = nullptr);

// One field, quoted when needed; false when the write failed.
bool CsvWriteField(std::FILE* file, std::string_view text);
bool CsvWriteFieldW(std::FILE* file, bool utf8, std::u16string_view text);
// A printf-formatted field (below 4,096 bytes; numbers in the "C" locale).
bool CsvWriteFormatted(std::FILE* file, const char* format, ...);
// Each row as one line of its visible columns; `skipIdentity` leaves out the number and
// name columns and slots without a column. Lines end in CR LF.
bool CsvWriteRows(std::FILE* file, const ColumnLayout& layout, std::span<const ListRowTexts> rows, bool utf8,
                  bool skipIdentity);
// The objects' rows (by the list's row texts, user measurements evaluated afresh) without
// the number and name columns.
bool CsvAppendObjectRows(std::FILE* file, bool utf8, std::span<Mobj* const> objects, const ColumnLayout& layout);
// The whole CSV export: the mark (utf8 only), the header line and the rows of the exported
// columns of `reduced`. False when a write failed.
bool WriteListCsv(std::FILE* file, const ColumnLayout& reduced, const ListTable& table, bool utf8,
                  const ListExportTexts& texts);

// --- HTML --------------------------------------------------------------------------------

// Markup characters of a text as entities, so names from files show as text.
std::string HtmlEscape(std::u16string_view text);
// The page: a header row, each layer with rows as a block whose first cell spans them, and
// a footer with the length and angle units.
std::string ListHtml(MeasurementSet& set, const ColumnLayout& columns,
                     const std::optional<std::vector<StatisticRow>>& statistics, const ListExportTexts& texts);

// --- spreadsheet -------------------------------------------------------------------------

// Writes the tables into a new workbook at `path`: the headers of the exported columns from
// slot 1 in row 1, the rows from row 2 on (each row's segment lengths after its last
// column). Throws office::DocumentError when the file cannot be written.
void WriteListWorkbook(const std::string& path, std::span<const ListTable> tables, const ColumnLayout& columns,
                       const ListExportTexts& texts);

// --- the deleted-objects log ---------------------------------------------------------------

// Appends the rows of deleted objects to a CSV file, in the encoding the file already has
// (UTF-8 after a byte-order mark) or, for a new file, UTF-8 with the mark when "CSVUTF8" is set.
// The file is replaced whole each time, so a failed write keeps the rows logged before; a
// log past kMaxDeletionLogBytes is refused (EFBIG) rather than held in memory.
inline constexpr std::size_t kMaxDeletionLogBytes = std::size_t{1} << 30;
class DeletedObjectsLog final : public DeletionLog {
 public:
  DeletedObjectsLog(MeasureSession& session, std::function<const ColumnLayout&()> columns,
                    std::function<bool()> csvUtf8, std::function<void(int error)> reportError);
  void AppendObjects(std::span<Mobj* const> objects) override;
  std::string path;  // empty: nothing is written

 private:
  MeasureSession& session_;
  std::function<const ColumnLayout&()> columns_;
  std::function<bool()> csvUtf8_;
  std::function<void(int)> reportError_;
};

}  // namespace lumavist::measure
