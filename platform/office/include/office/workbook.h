// Spreadsheet (.xlsx) templates edited in place: cells and ranges read and written by
// their A1 names, sheets and rows added, texts replaced, the file saved atomically.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "office/package.h"

namespace office {

// Zero-based cell position; the A1 name "A1" is {0, 0}.
struct CellRef {
  int column = 0;
  int row = 0;
  bool operator==(const CellRef&) const = default;
};
inline constexpr int kMaxColumns = 16384;  // A .. XFD
inline constexpr int kMaxRows = 1048576;

std::optional<CellRef> ParseCellName(const std::string& name);  // "$A$1" accepted
std::string CellName(CellRef ref);                              // "A1"
std::string ColumnLetters(int column);                          // 0 -> "A", 26 -> "AA"

// A rectangle given by two corners in any order.
struct CellRange {
  CellRef first;  // top left
  CellRef last;   // bottom right
  static CellRange FromCorners(CellRef a, CellRef b);
  int Columns() const { return last.column - first.column + 1; }
  int Rows() const { return last.row - first.row + 1; }
};
// "A1", "C3:A1" or two corner names; throws DocumentError on a bad name.
CellRange ParseRange(const std::string& first, const std::string& second = {});

// What a cell holds: nothing, a number or a text.
using CellValue = std::variant<std::monostate, double, std::string>;

class Workbook {
 public:
  // Throws DocumentError with a clear text when the file is not a readable workbook.
  static Workbook Open(const std::string& path);
  static Workbook FromPackage(Package package);
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  std::vector<std::string> SheetNames() const;
  // Sheet index by name; throws DocumentError when there is none of that name.
  int SheetIndex(const std::string& name) const;

  // The cell's text as shown without formatting: shared and inline texts, numbers as
  // stored, booleans "TRUE"/"FALSE", the cached result of a formula; "" when empty.
  std::string GetCell(int sheet, CellRef ref) const;
  std::vector<std::vector<std::string>> GetRange(int sheet, const CellRange& range) const;
  // Replaces the value (and any formula) of the cell, keeping its style.
  void PutCell(int sheet, CellRef ref, const CellValue& value);
  // Fills the range row by row; `values` must have the range's shape.
  void PutRange(int sheet, const CellRange& range, const std::vector<std::vector<CellValue>>& values);
  // A new empty sheet after the others; returns its index. Names are 1-31 characters,
  // none of []:*?/\, unique regardless of case.
  int AddSheet(const std::string& name);
  // Writes `values` from column A into the row after the last used one; returns its
  // zero-based index.
  int AddRow(int sheet, const std::vector<CellValue>& values);
  // Replaces every occurrence of `find` in the text cells of all sheets; returns the count.
  int ReplaceText(const std::string& find, const std::string& replacement);

  void SaveAs(const std::string& path);

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace office
