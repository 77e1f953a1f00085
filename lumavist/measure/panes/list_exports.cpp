/*
 * Writes measurement lists as CSV, HTML and spreadsheets, and logs deleted objects as CSV rows.
 * BuildLayerListTable turns a layer into rows of UTF-16 cells indexed by column slot;
 * ReduceToFilledColumns then hides the slots that no row fills, and ExportedSlots lists the ones
 * left to write. Slots keep their index throughout, so a layout and the rows built with it belong
 * together. Wide CSV fields are quoted first and then narrowed to the output encoding, and a
 * failed write comes back as false. DeletedObjectsLog uses the same row writer but assembles the
 * whole file in memory before replacing the old one.
 */
#include "measure/panes/list_exports.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/panes/measure_table.h"
#include "office/new_workbook.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"

namespace lumavist::measure {
namespace {

// Slot 0 counts as present although its built-in id is 0; in the other slots that id marks an
// unused slot.
bool HasColumn(const ColumnLayout& layout, std::size_t slot) {
  return slot == 0 || layout.id[slot].IsUser() || layout.id[slot].builtin != 0;
}

// These are the columns CsvWriteRows leaves out when skipIdentity is set.
bool IsIdentity(const ColumnId& id) { return !id.IsUser() && (id.builtin == 0 || id.builtin == 1); }

std::u16string Number(std::size_t n) { return Utf16FromUtf8(std::to_string(n)); }

void Cut(std::u16string& cell) {
  if (cell.size() > kListCellUnits) cell.resize(kListCellUnits);
}

// Without a translate function the key itself is the text, widened byte by byte, which is exact
// for ASCII keys.
std::u16string Translate(const ListExportTexts& texts, std::string_view key) {
  return texts.translate ? texts.translate(key) : std::u16string(key.begin(), key.end());
}

constexpr std::string_view kAngleUnitNames[] = {"ids_angle0", "ids_angle1", "ids_angle2"};
constexpr std::string_view kAngleUnitSymbols[] = {"ids_anglesym0", "ids_anglesym1", "ids_anglesym2"};

bool WriteBytes(std::FILE* file, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Spellings such as UTF-8, utf_8 and UTF8 all reduce to utf8.
bool IsUtf8Name(const char* set) {
  std::string s;
  for (const char* p = set; *p; ++p)
    if (*p != '-' && *p != '_') s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s == "utf8";
}

// Length of the UTF-8 sequence starting with `lead`.
std::size_t SequenceLength(unsigned char lead) {
  // Expects a true lead byte: 0xC3 gives 2 and 0xE2 gives 3, but a continuation byte such as 0x82
  // would fall through to 4.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

// --- tables ------------------------------------------------------------------------------

void BuildLayerListTable(CLayer& layer, const ColumnLayout& columns,
                         const std::optional<std::vector<StatisticRow>>& statistics, ListTable& table) {
  // Rows are appended to what the table already holds, so several layers can share one. A layer
  // without an owner adds nothing.
  MeasurementSet* set = layer.Owner();
  if (!set) return;
  MeasureSession& session = set->Session();
  std::array<std::int32_t, kColumnSlots> enabled{};
  // One mask serves object, group and statistic rows; for the latter two, a slot left at 0 is
  // never computed.
  for (std::size_t s = 0; s < kColumnSlots; ++s) enabled[s] = columns.visible[s] != 0 && HasColumn(columns, s);
  const std::vector<ListRowItem> items = CollectRowItems(layer, session.showSubobj);
  for (std::size_t i = 0; i < items.size(); ++i) {
    ListRowTexts row;
    if (items[i].object) {
      BuildListRowTexts(*items[i].object, static_cast<std::int32_t>(i), enabled, columns.id, row, false);
    } else {
      // The index counts from 0 and the shown number from 1, so the first group row of a list that
      // starts with one shows 1.
      row.cells[0] = Number(i + 1);
      for (std::size_t s = 1; s < kColumnSlots; ++s) {
        if (!enabled[s]) continue;
        row.cells[s] = GroupRowCell(*items[i].group, static_cast<std::int32_t>(i + 1), columns.id[s], session, false);
        Cut(row.cells[s]);
      }
    }
    table.rows.push_back(std::move(row));
  }
  if (!statistics || items.empty()) return;
  // Statistics go on counting after the items: with 5 items, the first statistic row is number 6.
  std::size_t number = items.size();
  for (const StatisticRow& type : *statistics) {
    ListRowTexts row;
    row.cells[0] = Number(++number);
    row.cells[1] = Utf16FromUtf8(type.name);
    for (std::size_t s = 1; s < kColumnSlots; ++s) {
      if (!enabled[s]) continue;
      // A statistic without a value leaves the cell as it is (the name stays in slot 1).
      std::u16string text = StatisticRowCell(layer, items, type, columns.id[s], session, false);
      if (text.empty()) continue;
      Cut(text);
      row.cells[s] = std::move(text);
    }
    table.rows.push_back(std::move(row));
  }
}

void BuildSetListTable(MeasurementSet& set, const ColumnLayout& columns,
                       const std::optional<std::vector<StatisticRow>>& statistics, ListTable& table) {
  // All layers land in one table, and the row index starts again with each layer.
  for (const auto& layer : set.Layers()) BuildLayerListTable(*layer, columns, statistics, table);
  table.calibrated = set.IsCalibrated();
}

ColumnLayout ReduceToFilledColumns(ColumnLayout layout, std::span<const ListTable> tables) {
  // Slot 0 keeps its flag unchecked. One non-empty cell in one table keeps a column, so tables
  // that share a header must be passed together. With no tables, every slot from 1 on is hidden.
  for (std::size_t s = 1; s < kColumnSlots; ++s) {
    if (!layout.visible[s]) continue;
    bool filled = false;
    if (HasColumn(layout, s))
      for (const ListTable& t : tables)
        for (const ListRowTexts& r : t.rows)
          if (!r.cells[s].empty()) filled = true;
    if (!filled) layout.visible[s] = 0;
  }
  return layout;
}

// Callers pass 0 as `first` to include the number column and 1 to leave it out.
std::vector<std::size_t> ExportedSlots(const ColumnLayout& reduced, std::size_t first) {
  std::vector<std::size_t> slots;
  for (std::size_t s = first; s < kColumnSlots; ++s)
    if (reduced.visible[s] && HasColumn(reduced, s)) slots.push_back(s);
  return slots;
}

std::u16string ColumnTitle(const ColumnLayout& layout, std::size_t slot, const ListExportTexts& texts) {
  // A title stored in the layout wins over the translated one. A user column without a title stays
  // blank, as it has no built-in key to look up.
  if (!layout.title[slot].empty()) return Utf16FromUtf8(layout.title[slot]);
  if (layout.id[slot].IsUser()) return {};
  return Translate(texts, BuiltinColumnTitleKey(layout.id[slot].builtin));
}

std::u16string SpreadsheetHeader(const ColumnLayout& layout, std::size_t slot, bool calibrated,
                                 const ListExportTexts& texts) {
  std::u16string title = ColumnTitle(layout, slot, texts);
  const ColumnId& id = layout.id[slot];
  if (!texts.unitsInHeader || id.IsUser()) return title;
  // Length and area suffixes need calibrated data, while the angle suffix does not. For example,
  // the title Length with the suffix mm becomes Length(mm).
  switch (id.builtin) {
    case 3: case 5: case 9: case 10: case 11: case 14: case 16: case 21:
      if (calibrated) title += u"(" + texts.lengthSuffix + u")";
      break;
    case 4:
      if (calibrated) title += u"(" + texts.areaSuffix + u")";
      break;
    case 6: case 13:
      if (texts.angleUnit >= 0 && texts.angleUnit <= 2)
        title += u"(" + Translate(texts, kAngleUnitSymbols[texts.angleUnit]) + u")";
      break;
    default:
      break;
  }
  return title;
}

// --- CSV ---------------------------------------------------------------------------------

std::u16string CsvQuote(std::u16string_view field) {
  // A line break is quoted as well: unquoted it would split the row in two for any reader.
  if (field.find_first_of(u",\"\r\n") == std::u16string_view::npos) return std::u16string(field);
  // A quote inside the field is doubled, so a"b is written as "a""b".
  std::u16string out = u"\"";
  for (char16_t c : field) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// Working on bytes is enough for UTF-8: the bytes of a longer sequence are 0x80 or above and
// cannot be taken for a comma, quote or line break.
std::string CsvQuote8(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string NarrowText(std::u16string_view text, bool utf8, const char* codeset) {
  std::string bytes = platform::Utf16ToUtf8(text);
  // Pure ASCII goes out without a converter, which relies on the target set keeping ASCII bytes
  // unchanged.
  if (utf8 || std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return bytes;
  // Without an explicit codeset the locale's own is used, so the result depends on the locale in
  // force.
  const char* target = codeset ? codeset : nl_langinfo(CODESET);
  if (IsUtf8Name(target)) return bytes;
  iconv_t cd = iconv_open(target, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes.size(), '?');
  std::string out;
  // Converting one character at a time means that a character the target lacks costs one question
  // mark and the text after it is still converted.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = std::min(SequenceLength(static_cast<unsigned char>(bytes[i])), bytes.size() - i);
    char in[4];
    std::memcpy(in, bytes.data() + i, n);
    char converted[16];
    char* inp = in;
    char* outp = converted;
    std::size_t inLeft = n, outLeft = sizeof converted;
    // Puts the converter back in its initial state, so a failed character leaves nothing behind
    // for the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
      out += '?';  // the character set has no such character
    else
      out.append(converted, static_cast<std::size_t>(outp - converted));
    i += n;
  }
  iconv_close(cd);
  return out;
}

bool CsvWriteField(std::FILE* file, std::string_view text) { return WriteBytes(file, CsvQuote8(text)); }

// Quoting runs on the UTF-16 text, before the conversion, so it tests characters and not the bytes
// of whatever set the output uses.
bool CsvWriteFieldW(std::FILE* file, bool utf8, std::u16string_view text) {
  return WriteBytes(file, NarrowText(CsvQuote(text), utf8));
}

// The formatted result is one field: the format %d,%d with 1 and 2 gives "1,2" in quotes, not two
// cells.
bool CsvWriteFormatted(std::FILE* file, const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  platform::FormatInto(buffer, format, args);
  va_end(args);
  return CsvWriteField(file, buffer);
}

// Writes no heading and stops at the first failed write, so a false result can leave part of a row
// in the file.
bool CsvWriteRows(std::FILE* file, const ColumnLayout& layout, std::span<const ListRowTexts> rows, bool utf8,
                  bool skipIdentity) {
  std::vector<std::size_t> slots;
  for (std::size_t s = 0; s < kColumnSlots; ++s) {
    if (!layout.visible[s]) continue;
    if (skipIdentity && (!HasColumn(layout, s) || IsIdentity(layout.id[s]))) continue;
    if (s > 0 && !HasColumn(layout, s)) continue;
    slots.push_back(s);
  }
  for (const ListRowTexts& row : rows) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (k > 0 && !WriteBytes(file, ",")) return false;
      // An empty cell still has its comma, which keeps later cells in their columns: A, nothing, C
      // becomes A,,C.
      const std::u16string& cell = row.cells[slots[k]];
      if (!cell.empty() && !CsvWriteFieldW(file, utf8, cell)) return false;
    }
    if (!WriteBytes(file, "\r\n")) return false;
  }
  return true;
}

bool CsvAppendObjectRows(std::FILE* file, bool utf8, std::span<Mobj* const> objects, const ColumnLayout& layout) {
  std::array<std::int32_t, kColumnSlots> enabled{};
  for (std::size_t s = 0; s < kColumnSlots; ++s) enabled[s] = layout.visible[s] != 0 && HasColumn(layout, s);
  std::vector<ListRowTexts> rows;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    ListRowTexts row;
    // An object whose row cannot be built is dropped here, whereas BuildLayerListTable keeps a row
    // for each item.
    if (BuildListRowTexts(*objects[i], static_cast<std::int32_t>(i), enabled, layout.id, row, false))
      rows.push_back(std::move(row));
  }
  return CsvWriteRows(file, layout, rows, utf8, true);
}

bool WriteListCsv(std::FILE* file, const ColumnLayout& reduced, const ListTable& table, bool utf8,
                  const ListExportTexts& texts) {
  // The mark has to be the first bytes of the file, so the stream must still be at its start.
  if (utf8 && !WriteBytes(file, std::string_view(reinterpret_cast<const char*>(kUtf8Mark), 3))) return false;
  // CsvWriteRows without skipIdentity picks the same slots by its own test. The two tests must
  // stay in step, or the headings no longer stand over their cells.
  const std::vector<std::size_t> slots = ExportedSlots(reduced, 0);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (k > 0 && !WriteBytes(file, ",")) return false;
    if (!CsvWriteFieldW(file, utf8, ColumnTitle(reduced, slots[k], texts))) return false;
  }
  if (!WriteBytes(file, "\r\n")) return false;
  return CsvWriteRows(file, reduced, table.rows, utf8, false);
}

// --- HTML --------------------------------------------------------------------------------

std::string HtmlEscape(std::u16string_view text) {
  // A single pass over the input, so the ampersands of the added entities are not escaped a second
  // time.
  std::string out;
  for (char c : platform::Utf16ToUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string ListHtml(MeasurementSet& set, const ColumnLayout& columns,
                     const std::optional<std::vector<StatisticRow>>& statistics, const ListExportTexts& texts) {
  // Each layer gets its own table for the row spans, but the columns are reduced over all of them
  // at once, so every data row has the same cells under the one header.
  std::vector<ListTable> layers(set.Layers().size());
  for (std::size_t i = 0; i < layers.size(); ++i) BuildLayerListTable(*set.Layers()[i], columns, statistics, layers[i]);
  const ColumnLayout reduced = ReduceToFilledColumns(columns, layers);
  const std::vector<std::size_t> slots = ExportedSlots(reduced, 0);
  const std::string row = "<tr align=\"center\">";
  std::string html =
      "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
      "</head><body><br>\r\n<table border=\"1\" align=\"center\" width=\"100%\">\r\n";
  html += row + "<th>" + HtmlEscape(Translate(texts, "ids_layername")) + "</th>";
  for (std::size_t s : slots) html += "<th>" + HtmlEscape(ColumnTitle(reduced, s, texts)) + "</th>";
  html += "</tr>\r\n";
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const ListTable& t = layers[i];
    // A layer without rows is left out with its name, because the row opened for the name is only
    // closed in the loop over its rows.
    if (t.rows.empty()) continue;
    std::u16string name = set.Layers()[i]->Name();
    if (name.empty()) name = Translate(texts, "ids_noname");
    html += row + "<th rowspan=" + std::to_string(t.rows.size()) + ">" + HtmlEscape(name) + "</th>";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      // The first row was already opened together with the layer name, whose cell spans the rows
      // that follow.
      if (r > 0) html += row;
      for (std::size_t s : slots) {
        const std::u16string& cell = t.rows[r].cells[s];
        html += "<td>" + (cell.empty() ? std::string("&nbsp;") : HtmlEscape(cell)) + "</td>";
      }
      html += "</tr>\r\n";
    }
  }
  // The footer covers the slots and the layer name column, so 4 slots give a colspan of 5.
  html += "<tr><td align=\"right\" colspan=" + std::to_string(slots.size() + 1) + "><font size=-2>";
  html += HtmlEscape(Translate(texts, "ids_lengthunit")) + ":" + HtmlEscape(texts.lengthUnitName) + ", ";
  html += HtmlEscape(Translate(texts, "ids_angleunit")) + ":";
  // An angle unit outside 0 to 2 has no entry in the name array, so nothing follows the colon.
  if (texts.angleUnit >= 0 && texts.angleUnit <= 2)
    html += HtmlEscape(Translate(texts, kAngleUnitNames[texts.angleUnit]));
  html += "</font></td></tr>\r\n</table></body></html>";
  return html;
}

// --- spreadsheet -------------------------------------------------------------------------

void WriteListWorkbook(const std::string& path, std::span<const ListTable> tables, const ColumnLayout& columns,
                       const ListExportTexts& texts) {
  const ColumnLayout reduced = ReduceToFilledColumns(columns, tables);
  // The number column is the spreadsheet's own.
  const std::vector<std::size_t> slots = ExportedSlots(reduced, 1);
  office::NewWorkbook book(path);
  const int sheet = book.AddSheet("Sheet1");
  // The header is shared, so the first table decides on its units. BuildSetListTable sets this
  // flag, while BuildLayerListTable leaves it alone.
  const bool calibrated = !tables.empty() && tables.front().calibrated;
  for (std::size_t n = 0; n < slots.size(); ++n)
    book.Put(sheet, {static_cast<int>(n), 0}, platform::Utf16ToUtf8(SpreadsheetHeader(reduced, slots[n], calibrated, texts)));
  int line = 1;
  for (const ListTable& t : tables) {
    for (const ListRowTexts& r : t.rows) {
      for (std::size_t n = 0; n < slots.size(); ++n)
        if (!r.cells[slots[n]].empty())
          book.Put(sheet, {static_cast<int>(n), line}, platform::Utf16ToUtf8(r.cells[slots[n]]));
      // Segments go into the columns after the last slot: with 3 slots, 12;7 puts 12 in column 3
      // and 7 in column 4, counted from 0. An empty piece between two separators still uses up its
      // column.
      if (!r.segments.empty()) {
        std::size_t k = 0, from = 0;
        while (true) {
          const std::size_t to = r.segments.find(u';', from);
          const std::u16string piece = r.segments.substr(from, to == std::u16string::npos ? to : to - from);
          const int column = static_cast<int>(slots.size() + k);
          if (column < office::kMaxColumns) book.Put(sheet, {column, line}, platform::Utf16ToUtf8(piece));
          ++k;
          if (to == std::u16string::npos) break;
          from = to + 1;
        }
      }
      if (++line >= office::kMaxRows) break;
    }
  }
  book.Close();
}

// --- the deleted-objects log ---------------------------------------------------------------

DeletedObjectsLog::DeletedObjectsLog(MeasureSession& session, std::function<const ColumnLayout&()> columns,
                                     std::function<bool()> csvUtf8, std::function<void(int)> reportError)
    : session_(session),
      columns_(std::move(columns)),
      csvUtf8_(std::move(csvUtf8)),
      reportError_(std::move(reportError)) {}

void DeletedObjectsLog::AppendObjects(std::span<Mobj* const> objects) {
  // An empty path switches the log off.
  if (path.empty()) return;
  auto fail = [this](int error) {
    if (reportError_) reportError_(error);
  };
  // The whole file is written anew beside the old one and replaces it: a full disk or a
  // kill part way leaves the rows logged before as they were.
  std::string content;
  if (const int error = platform::ReadRegularFile(path, kMaxDeletionLogBytes, content); error != 0 && error != ENOENT)
    return fail(error);
  // The mark in an existing log decides its encoding, and the setting counts only for a new or
  // empty one; otherwise one file could mix two encodings.
  bool utf8 = false;
  if (!content.empty()) {
    utf8 = content.size() >= 3 && std::memcmp(content.data(), kUtf8Mark, 3) == 0;
  } else if (csvUtf8_ && csvUtf8_()) {
    utf8 = true;
    content.assign(reinterpret_cast<const char*>(kUtf8Mark), 3);
  }
  // -1 stands for nothing to report. Without a current set or a column source no rows are added,
  // yet the content is still written back and 0 goes to reportError_ at the end.
  int error = -1;
  if (!session_.CurrentSet() || !columns_) {
    error = 0;
  } else {
    char* rows = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&rows, &size);
    if (!memory) return fail(errno);
    // Cleared so that an older errno is not taken for the cause; a failed write that sets none is
    // reported as EIO.
    errno = 0;
    const bool written = CsvAppendObjectRows(memory, utf8, objects, columns_());
    const int rowsError = written ? 0 : (errno != 0 ? errno : EIO);
    // open_memstream makes rows and size valid only on a flush or close, so the close must precede
    // the append. The buffer then has to be freed here, also when writing failed.
    std::fclose(memory);
    if (written) content.append(rows, size);
    std::free(rows);
    // Leaving before the replacement keeps the log on disk as it was.
    if (!written) return fail(rowsError);
  }
  if (const int replaced = platform::ReplaceFileAtomically(
          path, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
      replaced != 0)
    return fail(replaced);
  if (error >= 0) fail(error);
}

}  // namespace lumavist::measure
