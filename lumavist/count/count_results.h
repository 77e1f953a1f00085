// The count results as the result pane shows them and exports them: class statistics,
// sorting, the table texts with calibrated units, area shares that add up to 100, and the
// CSV file bytes. No windows here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/count_classes.h"

namespace lumavist::count {

#pragma pack(push, 1)
struct CountClassStats {
  std::int32_t classIndex = 0;
  std::int32_t count = 0;
  double perimeterMean = 0, perimeterDeviation = 0;
  double intensityMean = 0, intensityDeviation = 0;
  double areaMean = 0, areaDeviation = 0;
};
#pragma pack(pop)
static_assert(sizeof(CountClassStats) == 56);

// Means and population deviations per class; records of a class outside 0..classCount-1
// are left out.
std::vector<CountClassStats> ComputeClassStats(const std::vector<CountObjectRecord>& objects, std::int32_t classCount);

// Percentages at N decimals whose parts and remainder add up to exactly 100.
class PercentDistributor {
 public:
  // Decimals outside 0..6 count as 2.
  explicit PercentDistributor(std::int32_t decimals);
  std::string Take(double percent);
  std::string Rest() const { return Text(rest_); }

 private:
  std::string Text(std::int64_t fixed) const;
  std::int32_t decimals_;
  std::int64_t scale_;
  std::int64_t rest_;
};

enum class CountTableKind { Scenario2, ByObject, ByCategory };

// Sorts by the key of `column` (ascending); columns without a key leave the order.
void SortCountObjects(std::vector<CountObjectRecord>& objects, CountTableKind kind, std::int32_t column);
void SortCountClasses(std::vector<CountClassStats>& classes, std::int32_t column);

struct CountTableInput {
  CountTableKind kind = CountTableKind::ByObject;
  std::vector<CountObjectRecord> objects;  // shown order
  std::vector<CountClassStats> classes;    // shown order
  bool ascending = true;
  std::vector<std::string> classNames;     // by class index
  double total = 0;                        // reference area, pixels
  double unitFactor = 1;                   // units per pixel
  std::int32_t decimals = 2;
  std::string remainderName, totalName, averageName;
};

struct CountRow {
  std::vector<std::string> cells;
  std::int64_t itemData = 0;
};

// Units per pixel: the unit's ratio over the resolution (both per metre); 1 when either
// is not above 0.
double CountUnitFactor(double unitsPerMetre, double pixelsPerMetre);
// Column widths from stored fractions (doubles, one per column): each lround(available x
// fraction), at least `minWidth`; a stored value of another length than 8 bytes a column
// gives equal shares, and so does a fraction below 0.001 for its column.
std::vector<int> CountColumnWidths(int available, int columns, const std::vector<std::uint8_t>* stored, int minWidth);
// The fractions to store: each width over the client width.
std::vector<std::uint8_t> CountColumnFractions(const std::vector<int>& widths, int clientWidth);

// The rows of the list, totals included; none without objects.
std::vector<CountRow> BuildCountRows(const CountTableInput& in);
// The CSV file: no heading and no total rows, CR LF between lines and none at the end,
// the UTF-8 byte-order mark first when asked.
std::string CountCsv(const CountTableInput& in, bool byteOrderMark);

// One cell of the spreadsheet export (row and column from 0).
struct CountSheetCell {
  int row = 0, column = 0;
  bool isNumber = false;
  double number = 0;
  std::string text;
  bool operator==(const CountSheetCell&) const = default;
};
// The spreadsheet export: `headings` in the first row, the table's rows below in shown
// order as the CSV has them (no id, no total rows); texts as the list shows them, except
// the by-category count, which is a number. Empty cells are left out.
std::vector<CountSheetCell> CountSheetCells(const CountTableInput& in, const std::vector<std::string>& headings);
// The clipboard text: the headings and the same rows, cells split by tabs, lines ended by
// CR LF.
std::string CountClipboardText(const CountTableInput& in, const std::vector<std::string>& headings);

}  // namespace lumavist::count
