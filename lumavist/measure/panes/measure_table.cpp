/*
 * Turns the current layer's objects and groups into list items and works out the text of each
 * cell. Collect takes the layer, its rows and the statistic rows from the session, and the other
 * MeasureTable methods read that stored state. The rows hold plain pointers into the layer, so
 * Collect has to run first and again after objects or groups change. CellText sends an item down
 * the statistic, group or object path; a built-in statistic gathers its numbers from the rows
 * through RowItemValue and formats them with FormatStatistic. A missing value travels as an empty
 * optional and ends as an empty cell.
 */
#include "measure/panes/measure_table.h"

#include <algorithm>
#include <cmath>

#include "measure/list_row_texts.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/definition_files.h"
#include "measure/value_texts.h"

namespace lumavist::measure {
namespace {

bool In(std::int32_t v, std::initializer_list<std::int32_t> list) { return std::find(list.begin(), list.end(), v) != list.end(); }

// A group that stands for its members in the list: measured as a user-defined type.
bool Qualifies(const ObjectGroup& g) { return g.type.has_value() && !g.members.empty(); }

std::u16string Number(std::int32_t n) { return Utf16FromUtf8(std::to_string(n)); }

// Drops the infinity or NaN that a ratio gives when its divisor is zero, so that one such object
// cannot spoil a whole mean or maximum.
std::optional<double> Finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

}  // namespace

// Objects of these categories get no row. Row collection, the row lookup and the user statistic
// rows share this test, so that they agree on which objects count.
bool SkippedFromTable(std::int32_t category) { return category == 7 || category == 15 || category == 18; }

// Rows follow the layer's object order, and a group's row stands where its last member is. With
// objects A, B, C and a qualifying group of A and C, showSubobj gives A, B, C, group; without it
// the rows are B, group. A group whose last member is of a skipped category gets no row, because
// the loop passes over that object first.
std::vector<ListRowItem> CollectRowItems(const CLayer& layer, bool showSubobj) {
  std::vector<ListRowItem> rows;
  const auto& groups = layer.Groups();
  for (const auto& owned : layer.Objects()) {
    Mobj* o = owned.get();
    if (SkippedFromTable(o->GetCategory())) continue;
    if (showSubobj) {
      rows.push_back({o, nullptr});
      for (const auto& g : groups)
        if (Qualifies(*g) && g->members.back() == o) rows.push_back({nullptr, g.get()});
      continue;
    }
    // The first qualifying group that holds the object claims it, so the order of the layer's
    // groups decides when an object belongs to several.
    const ObjectGroup* owner = nullptr;
    for (const auto& g : groups) {
      if (Qualifies(*g) && (g->Contains(o) || g->members.back() == o)) {
        owner = g.get();
        break;
      }
    }
    if (!owner) {
      rows.push_back({o, nullptr});
    } else if (owner->members.back() == o && owner->switchFlag) {
      // A claimed member never gets a row of its own here. The group's row is added once, at its
      // last member, and only with switchFlag set; otherwise neither the group nor its members
      // show.
      rows.push_back({nullptr, const_cast<ObjectGroup*>(owner)});
    }
  }
  return rows;
}

// Finds the row of a group that holds the object, going on to the next group when one has no row.
// An object in no qualifying group gives -1 even if it has a row of its own, so -1 does not mean
// that the object is unlisted.
std::int32_t RowForObjectIndex(const CLayer& layer, const std::vector<ListRowItem>& rows, std::int32_t index) {
  const auto& objects = layer.Objects();
  if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return -1;
  const Mobj* o = objects[static_cast<std::size_t>(index)].get();
  if (SkippedFromTable(o->GetCategory())) return -1;
  for (const auto& g : layer.Groups()) {
    if (!Qualifies(*g) || !g->Contains(o)) continue;
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r].group == g.get()) return static_cast<std::int32_t>(r);
  }
  return -1;
}

std::vector<ListColumn> ShownColumns(const ColumnLayout& layout, std::int32_t dpiX) {
  std::vector<ListColumn> columns;
  // The widest column grows with the screen resolution: 512 pixels at 96 dpi, 768 at 144.
  const std::int32_t widest = 512 * std::max(dpiX, 1) / 96;
  for (std::size_t s = 0; s < kColumnSlots; ++s) {
    if (!layout.visible[s]) continue;
    const ColumnId& id = layout.id[s];
    // Built-in id 0 is the row number and counts only in slot 0; in a later slot it marks a slot
    // without a column.
    if (s != 0 && !id.IsUser() && id.builtin == 0) continue;
    columns.push_back({static_cast<std::int32_t>(s), id, layout.title[s], std::clamp(layout.width[s], 16, widest)});
  }
  return columns;
}

// No values give no text, even for Count, so the cell stays empty instead of showing 0.
std::optional<std::string> FormatStatistic(Statistic statistic, const std::vector<double>& values,
                                           std::int32_t decimals) {
  const std::size_t n = values.size();
  if (n == 0) return std::nullopt;
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  // Root of the summed squared deviations over the divisor. For 2, 4, 6 the mean is 4 and the
  // squares sum to 8: Population divides by 3 and gives about 1.63, Sample divides by 2 and gives
  // 2.
  auto spread = [&](double divisor) {
    double squares = 0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / divisor);
  };
  switch (statistic) {
    case Statistic::Count: return std::to_string(n);
    case Statistic::Mean: return FormatSingle(mean, decimals);
    case Statistic::Maximum: return FormatSingle(*std::max_element(values.begin(), values.end()), decimals);
    case Statistic::Minimum: return FormatSingle(*std::min_element(values.begin(), values.end()), decimals);
    case Statistic::Population: return FormatSingle(spread(static_cast<double>(n)), decimals);
    case Statistic::Sample:
      // One value would make the divisor zero.
      if (n < 2) return std::nullopt;
      return FormatSingle(spread(static_cast<double>(n - 1)), decimals);
  }
  return std::nullopt;
}

// The number an object adds to a built-in column, or nothing when its kind does not belong there
// or it has no such value. Columns 5, 20 and 21 all read GetLength and differ only in the
// categories they accept.
std::optional<double> StatisticValue(Mobj& o, std::int32_t column, bool setHasImage, std::int32_t angleUnit) {
  const std::int32_t c = o.GetCategory();
  double v = 0, w = 0;
  switch (column) {
    case 3:
      if (In(c, {12, 13}) || !o.GetRadius(v)) return std::nullopt;
      return 2 * v;
    case 16:
      if (In(c, {12, 13}) || !o.GetRadius(v)) return std::nullopt;
      return v;
    case 4: return o.GetArea(v) ? std::optional<double>(v) : std::nullopt;
    case 5:
      if (In(c, {8, 9, 14}) || !o.GetLength(v)) return std::nullopt;
      return v;
    case 6: return o.GetAngle(v) ? std::optional<double>(v * AngleFactor(angleUnit)) : std::nullopt;
    case 9: return o.GetDistance(v) ? std::optional<double>(v) : std::nullopt;
    case 10: return o.GetWidth(v) ? std::optional<double>(v) : std::nullopt;
    case 11: return o.GetHeight(v) ? std::optional<double>(v) : std::nullopt;
    case 12: return o.GetEccentricity(v) ? std::optional<double>(v) : std::nullopt;
    case 17:
      if (!o.GetAreaPair(v, w)) return std::nullopt;
      // The smaller area as a percentage of the larger: 20 and 50 give 40. Taking min and max
      // makes the order of the pair irrelevant.
      return Finite(std::min(v, w) * 100 / std::max(v, w));
    case 18:
      if (!o.GetSecondLength(w) || !o.GetLength(v)) return std::nullopt;
      // Difference of the two lengths as a percentage of the longer: 8 and 10 give 20.
      return Finite((std::max(v, w) - std::min(v, w)) * 100 / std::max(v, w));
    case 19:
      if (!o.GetLength(v) || !o.GetSecondLength(w)) return std::nullopt;
      return Finite(v / w);
    case 25:
      if (!o.GetAreaPair(v, w)) return std::nullopt;
      // The smaller area over the difference of the two: 20 and 50 give 20 / 30, about 0.67. Equal
      // areas divide by zero and give no value.
      return Finite(std::min(v, w) / (std::max(v, w) - std::min(v, w)));
    case 20:
      if (!In(c, {3, 5, 6, 10, 12, 13, 21, 22, 26, 29, 30}) || !o.GetLength(v)) return std::nullopt;
      return v;
    case 21:
      if (!In(c, {16, 17, 19}) || !o.GetLength(v)) return std::nullopt;
      return v;
    case 24:
      if (!setHasImage || !o.GetMeanIntensityCached(v, true)) return std::nullopt;
      return v;
    default:
      return std::nullopt;
  }
}

std::optional<double> RowItemValue(const ListRowItem& item, const ColumnId& column, bool setHasImage,
                                   std::int32_t angleUnit, const MeasureSession& session, bool useCache) {
  // Built-in columns have a key too, so a user measure can be filed under one and stand in where
  // the built-in value is missing.
  const std::string key = ColumnMeasureKey(column);
  // A user value standing in for the angle column is shown in the angle unit as well.
  const double factor = !column.IsUser() && column.builtin == 6 ? AngleFactor(angleUnit) : 1.0;
  double v = 0;
  if (item.group) {
    if (item.group->GetUserValue(session, key, v, useCache)) return v * factor;
    return std::nullopt;
  }
  if (!item.object) return std::nullopt;
  Mobj& o = *item.object;
  if (!column.IsUser()) {
    const std::int32_t c = o.GetCategory();
    // These returns come before the user value is tried, so an object of an excluded kind stays
    // empty in the column whatever measure is filed there. The category lists repeat those in
    // StatisticValue and have to change together with them.
    switch (column.builtin) {
      case 5:
        if (In(c, {8, 9, 14})) return std::nullopt;
        break;
      case 20:
        if (!In(c, {3, 5, 6, 10, 12, 13, 21, 22, 26, 29, 30})) return std::nullopt;
        break;
      case 21:
        if (!In(c, {16, 17, 19})) return std::nullopt;
        break;
      case 24:
        if (!setHasImage) return std::nullopt;
        break;
      default:
        break;
    }
    // Returned without the factor, because StatisticValue has already converted the angle.
    if (auto builtin = StatisticValue(o, column.builtin, setHasImage, angleUnit)) return builtin;
  }
  if (o.GetUserValue(key, v, useCache)) return v * factor;
  return std::nullopt;
}

void MeasureTable::Collect(std::optional<std::vector<StatisticRow>> statisticRows) {
  rows_.clear();
  statistics_ = statisticRows ? std::move(*statisticRows) : std::vector<StatisticRow>{};
  MeasurementSet* set = session_.CurrentSet();
  layer_ = set ? set->CurrentLayer() : nullptr;
  // Without a current set or layer the rows stay empty, and then ItemCount is 0 and CellText
  // returns before it uses layer_.
  if (layer_) rows_ = CollectRowItems(*layer_, session_.showSubobj);
}

// Items are the rows followed by the statistic rows: 3 rows and 2 statistics make 5. With no rows
// the statistics are left out as well.
std::int32_t MeasureTable::ItemCount() const {
  const auto n = static_cast<std::int32_t>(rows_.size());
  return n > 0 ? n + static_cast<std::int32_t>(statistics_.size()) : 0;
}

bool MeasureTable::IsStatisticItem(std::int32_t item) const {
  return item >= static_cast<std::int32_t>(rows_.size()) && item < ItemCount();
}

// False sends CellText to the object's user value for that column instead of the built-in text.
bool ListShowsBuiltin(std::int32_t column, std::int32_t category, bool setHasImage) {
  switch (column) {
    case 17: return In(category, {21, 22});
    case 18: return category == 20;
    case 19: return category == 23;
    case 24: return setHasImage;
    case 25: return In(category, {29, 30});
    default: return true;
  }
}

std::u16string GroupRowCell(ObjectGroup& group, std::int32_t number, const ColumnId& column,
                            const MeasureSession& session, bool useCache) {
  if (!column.IsUser() && column.builtin == 0) return Number(number);
  if (!column.IsUser() && column.builtin == 1) {
    std::u16string name;
    group.FormatName(name, session);
    return name;
  }
  auto text = GroupUserCell(group, session, column, useCache);
  return text ? *text : std::u16string();
}

std::u16string StatisticRowCell(const CLayer& layer, const std::vector<ListRowItem>& rows, const StatisticRow& row,
                                const ColumnId& column, MeasureSession& session, bool useCache) {
  if (!column.IsUser() && column.builtin == 1) return Utf16FromUtf8(row.name);
  std::optional<Statistic> statistic;
  // A row whose guid matches a built-in type is computed here from the rows; any other guid is
  // looked up among the user measures.
  for (const BuiltinRowType& b : kBuiltinRowTypes)
    if (b.guid == row.guid) statistic = static_cast<Statistic>(b.statistic);
  if (!statistic) {
    // A user row: the first measurement filed under this row and column, over every
    // object of the layer that could have a row, grouped or not.
    if (!session.userMeasures || !session.evaluateRowMeasure) return {};
    const std::string key = ColumnMeasureKey(column);
    // The first entry that matches both row type and key decides. If it yields no value the cell
    // is empty, and later matches are not tried.
    for (const UserMeasureEntry& e : *session.userMeasures) {
      if (e.rowType != row.guid || e.key != key) continue;
      std::vector<Mobj*> objects;
      for (const auto& o : layer.Objects())
        if (!SkippedFromTable(o->GetCategory())) objects.push_back(o.get());
      if (objects.empty()) return {};
      const auto value = session.evaluateRowMeasure(objects, e);
      if (!value) return {};
      std::u16string text = Utf16FromUtf8(*value);
      if (text.size() > kListCellUnits) text.resize(kListCellUnits);
      return text;
    }
    return {};
  }
  const MeasurementSet* set = layer.Owner();
  const bool image = set && set->Image();
  const std::int32_t angleUnit = session.angleUnit ? session.angleUnit() : 1;
  std::vector<double> values;
  // Works on the listed rows, not on the layer's objects: a group that hides its members adds one
  // value in their place, while with showSubobj the members and the group each add their own.
  for (const ListRowItem& r : rows)
    if (auto v = RowItemValue(r, column, image, angleUnit, session, useCache)) values.push_back(*v);
  const std::int32_t decimals = session.decimals ? session.decimals() : 2;
  const auto text = FormatStatistic(*statistic, values, decimals);
  return text ? Utf16FromUtf8(*text) : std::u16string{};
}

std::u16string MeasureTable::CellText(std::int32_t item, const ListColumn& column) const {
  if (item < 0 || item >= ItemCount()) return {};
  const bool number = !column.id.IsUser() && column.id.builtin == 0;
  // Comes before the statistic test, so numbering runs on through the statistic rows: after 3 rows
  // the first statistic shows 4.
  if (number) return Number(item + 1);
  if (IsStatisticItem(item))
    return StatisticRowCell(*layer_, rows_, statistics_[static_cast<std::size_t>(item) - rows_.size()], column.id,
                            session_, true);
  const ListRowItem& row = rows_[static_cast<std::size_t>(item)];
  if (row.group) return GroupRowCell(*row.group, item + 1, column.id, session_, true);
  Mobj& object = *row.object;
  // Some built-in values are shown in the list only for the kinds they are meant for; the
  // exports write whatever the object gives.
  if (!column.id.IsUser()) {
    const MeasurementSet* set = session_.CurrentSet();
    if (!ListShowsBuiltin(column.id.builtin, object.GetCategory(), set && set->Image())) {
      auto text = ObjectUserCell(object, column.id, true);
      return text ? *text : std::u16string();
    }
  }
  // Only the asked slot is enabled, so the shared row builder is asked for this one cell and its
  // text is read back from the same slot.
  std::array<std::int32_t, kColumnSlots> enabled{};
  std::array<ColumnId, kColumnSlots> ids{};
  const auto slot = static_cast<std::size_t>(std::clamp<std::int32_t>(column.slot, 0, kColumnSlots - 1));
  enabled[slot] = 1;
  ids[slot] = column.id;
  ListRowTexts texts;
  BuildListRowTexts(object, item, enabled, ids, texts);
  return texts.cells[slot];
}

// An object's own row wins over a group row. The group pass matters when members are hidden:
// selecting one then leads to the row of its group.
std::int32_t MeasureTable::ItemOfObject(const Mobj* object) const {
  if (!object) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].object == object) return static_cast<std::int32_t>(i);
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].group && rows_[i].group->Contains(object)) return static_cast<std::int32_t>(i);
  return -1;
}

// Row numbers and layer positions drift apart through skipped objects, hidden members and group
// rows, so the object is searched for by pointer. Group and statistic rows have no position and
// give -1.
std::int32_t MeasureTable::LayerPosition(std::int32_t item) const {
  if (!layer_ || item < 0 || item >= static_cast<std::int32_t>(rows_.size())) return -1;
  const Mobj* o = rows_[static_cast<std::size_t>(item)].object;
  if (!o) return -1;
  const auto& objects = layer_->Objects();
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == o) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace lumavist::measure
