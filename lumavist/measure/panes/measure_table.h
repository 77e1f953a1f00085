// The measurement table of the current layer as the measurement list shows it: which
// objects and user-defined objects become rows, the shown columns, the cell texts and the
// statistic rows under the object rows. The list asks for one cell at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/column_layout.h"
#include "measure/measure_definitions.h"

namespace lumavist::measure {

class CLayer;
class MeasureSession;
class Mobj;
struct ObjectGroup;

// Texts, scale bars and arrows never have rows.
bool SkippedFromTable(std::int32_t category);

// One row of a layer: an object, or a user-defined object (a group with a type).
struct ListRowItem {
  Mobj* object = nullptr;
  ObjectGroup* group = nullptr;
  bool operator==(const ListRowItem&) const = default;
};

// The rows of a layer in drawing order. With sub-objects shown every object has a row and a
// typed group's row follows its last member; without, the members of a typed group have
// none and the group's row stands where its last member would be.
std::vector<ListRowItem> CollectRowItems(const CLayer& layer, bool showSubobj);

// The row of the qualifying typed group that holds the object at `index` of the layer, in
// `rows` (the layer's `CollectRowItems`); -1 when it is in none that has a row, and for texts,
// scale bars and arrows.
std::int32_t RowForObjectIndex(const CLayer& layer, const std::vector<ListRowItem>& rows, std::int32_t index);

// A shown list column: the slot it comes from, what it shows, its title and width.
struct ListColumn {
  std::int32_t slot = 0;
  ColumnId id;
  std::string title;
  std::int32_t width = 0;
};
// The visible slots that have a column (slot 0 whenever visible), widths kept in 16..512 at 96 dpi.
std::vector<ListColumn> ShownColumns(const ColumnLayout& layout, std::int32_t dpiX);

// The six built-in statistics, by their switch index.
enum class Statistic : std::int32_t { Count = 0, Mean = 1, Population = 2, Maximum = 3, Minimum = 4, Sample = 5 };
// The text of a statistic over the values; nothing when it has no value.
std::optional<std::string> FormatStatistic(Statistic statistic, const std::vector<double>& values,
                                           std::int32_t decimals);
// The number a row's object gives a built-in column for the statistics; nothing when it
// gives none (user columns, texts and values the object does not have).
std::optional<double> StatisticValue(Mobj& object, std::int32_t column, bool setHasImage, std::int32_t angleUnit);
// The number a row item gives a column's statistics: an object's built-in value, else (and
// for user columns and text columns) its user value; a group's user value. The length,
// perimeter, total-length and intensity columns leave some objects out entirely.
std::optional<double> RowItemValue(const ListRowItem& item, const ColumnId& column, bool setHasImage,
                                   std::int32_t angleUnit, const MeasureSession& session, bool useCache);

// Whether the list shows built-in column `column` of an object of `category`: hollowness,
// profile degree, flatness ratio and NCR only for the kinds that have them, the mean
// intensity only on a set with an image.
bool ListShowsBuiltin(std::int32_t column, std::int32_t category, bool setHasImage);
// A cell of a user-defined object's row: its number, its name or a user measurement of its
// type; built-in values are not computed for groups.
std::u16string GroupRowCell(ObjectGroup& group, std::int32_t number, const ColumnId& column,
                            const MeasureSession& session, bool useCache);
// A cell of a statistic row under the layer's rows (not the number column): the row's name,
// a built-in statistic over the rows' values, or a user row's measurement over the layer.
// `useCache`: user values from the objects' caches (the list) or evaluated afresh (exports).
std::u16string StatisticRowCell(const CLayer& layer, const std::vector<ListRowItem>& rows, const StatisticRow& row,
                                const ColumnId& column, MeasureSession& session, bool useCache);

class MeasureTable {
 public:
  explicit MeasureTable(MeasureSession& session) : session_(session) {}

  // Takes the rows of the current set's current layer again (none without one).
  void Collect(std::optional<std::vector<StatisticRow>> statisticRows);
  const std::vector<ListRowItem>& Rows() const { return rows_; }
  // Object rows plus, when there is at least one, the statistic rows.
  std::int32_t ItemCount() const;
  bool IsStatisticItem(std::int32_t item) const;
  // The text of one cell of list item `item` in column `column`.
  std::u16string CellText(std::int32_t item, const ListColumn& column) const;
  // The item of an object's own row, else of its typed group's row; -1 when it has neither.
  std::int32_t ItemOfObject(const Mobj* object) const;
  // The position of an object row's object in the current layer; -1 for any other row.
  std::int32_t LayerPosition(std::int32_t item) const;
  CLayer* Layer() const { return layer_; }

 private:
  MeasureSession& session_;
  CLayer* layer_ = nullptr;
  std::vector<ListRowItem> rows_;
  std::vector<StatisticRow> statistics_;
};

}  // namespace lumavist::measure
