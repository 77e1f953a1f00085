/*
 * Turns one measured object into the cell texts of a list row. BuildListRowTexts walks the
 * layout's slots, asks the built-in formatter first, falls back to a user measurement when that
 * gives nothing, and cuts the cell to its fixed room; segment lengths are joined in a separate
 * cell. A user cell comes from the session's own formatter when one is set, otherwise from the
 * object's attributes or a new evaluation. GroupUserCell follows the same steps for a group, with
 * the group's value cache in place of the attributes.
 */
#include "measure/list_row_texts.h"

#include <cmath>

#include "measure/measurement_set.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// NaN and infinity count as no value. On false `out` is left as it was, and BuildListRowTexts goes
// on to the user measurement.
bool Number(std::u16string& out, bool ok, double v, std::int32_t decimals) {
  if (!ok || !std::isfinite(v)) return false;
  out = Utf16FromUtf8(FormatSingle(v, decimals));
  return true;
}

bool InCategories(std::int32_t c, std::initializer_list<std::int32_t> list) {
  for (const std::int32_t v : list)
    if (v == c) return true;
  return false;
}

// The text of built-in column `id`; false when the object cannot give it.
bool BuiltinText(Mobj& o, std::int32_t id, std::int32_t rowIndex, std::u16string& out) {
  const std::int32_t d = o.Decimals();
  const double angle = AngleFactor(o.AngleUnit());
  double v = 0;
  switch (id) {
    case 0: {
      // Widened to 64 bits before the addition, so the largest row index cannot overflow; row 0
      // shows "1".
      const std::string s = std::to_string(std::int64_t{rowIndex} + 1);
      out.assign(s.begin(), s.end());
      return true;
    }
    case 1: return o.FormatName(out);
    case 2: return o.FormatCentre(out);
    case 3: return o.FormatDiameter(out);
    case 4: return o.FormatArea(out);
    case 5: return o.FormatLength(out);
    case 6: return o.FormatAngle(out);
    case 7: return o.FormatStartPoint(out);
    case 8: return o.FormatEndPoint(out);
    // The getter runs in its own statement: inside the call to Number, `v` could be copied before
    // the getter has filled it, as the order of argument evaluation is not fixed.
    case 9: { const bool ok = o.GetDistance(v); return Number(out, ok, v, d); }
    case 10: { const bool ok = o.GetWidth(v); return Number(out, ok, v, d); }
    case 11: { const bool ok = o.GetHeight(v); return Number(out, ok, v, d); }
    case 12: { const bool ok = o.GetEccentricity(v); return Number(out, ok, v, d); }
    case 13: { const bool ok = o.GetMeanSegmentAngle(v); return Number(out, ok, v * angle, d); }
    case 14: { const bool ok = o.GetMeanSegmentLength(v); return Number(out, ok, v, d); }
    case 15:
      // The deviation of the lengths wins. The angle deviation is tried only when the object has
      // no length deviation, and it alone is scaled by the angle factor.
      if (o.GetSegmentLengthStdDev(v)) return Number(out, true, v, d);
      { const bool ok = o.GetSegmentAngleStdDev(v); return Number(out, ok, v * angle, d); }
    case 16: return o.FormatRadius(out);
    case 17: return o.FormatHollowness(out);
    case 18: return o.FormatProfileDegree(out);
    case 19: return o.FormatFlatnessRatio(out);
    case 20:
      // The same text as column 5, but only for these categories; for others the false result
      // sends the cell to the user measurement.
      return InCategories(o.GetCategory(), {3, 5, 6, 10, 12, 13, 21, 22, 26, 29, 30}) && o.FormatLength(out);
    case 21: return InCategories(o.GetCategory(), {16, 17, 19}) && o.FormatLength(out);
    case 22: return o.FormatSegmentCount(out);
    case 23: return o.FormatEdgeCount(out);
    case 24: return o.FormatMeanIntensity(out, true);
    case 25: return o.FormatNcr(out);
    case 26: return o.CopyKindName(out);
    default: return false;
  }
}

// Clears the cell first, since a built-in formatter that failed may have written to it. A session
// formatter replaces the lookup entirely, even when it returns an empty text.
void UserCell(Mobj& o, const ColumnId& id, std::u16string& out, bool useCache) {
  out.clear();
  const MeasurementSet* set = o.Set();
  if (set && set->Session().formatUserColumn) {
    out = set->Session().formatUserColumn(o, id.builtin, id.user);
    return;
  }
  // With no measurement registered for this column and kind the cell stays empty.
  if (auto text = ObjectUserCell(o, id, useCache)) out = std::move(*text);
}

// The first registered measurement filed under `key` that `accepts`.
template <typename Accept>
const UserMeasureEntry* FindMeasure(const MeasureSession& session, const std::string& key, Accept accepts) {
  if (!session.userMeasures) return nullptr;
  for (const UserMeasureEntry& e : *session.userMeasures)
    if (e.key == key && accepts(e)) return &e;
  return nullptr;
}

}  // namespace

std::string ColumnMeasureKey(const ColumnId& id) {
  return id.IsUser() ? id.user : "column" + std::to_string(id.builtin);
}

std::optional<std::u16string> ObjectUserCell(Mobj& object, const ColumnId& id, bool useCache) {
  MeasurementSet* set = object.Set();
  if (!set) return std::nullopt;
  MeasureSession& session = set->Session();
  const std::string key = ColumnMeasureKey(id);
  const std::int32_t kind = object.GetMeasureKind();
  // Registration is tested before the cache, so a value left in the attributes is not shown once
  // its measurement is gone. Entries with an objectType belong to groups and are passed over.
  if (!FindMeasure(session, key, [&](const UserMeasureEntry& e) { return !e.objectType && e.kind == kind; }))
    return std::nullopt;
  if (useCache)
    if (auto it = object.attributes.find(key); it != object.attributes.end()) return Utf16FromUtf8(it->second);
  if (!object.EvaluateMeasure(key)) return session.Translate("ids_na");
  // The result is dereferenced unchecked: a successful EvaluateMeasure must have stored it in the
  // attributes under `key`.
  return Utf16FromUtf8(*object.FindAttribute(key));
}

std::optional<std::u16string> GroupUserCell(ObjectGroup& group, const MeasureSession& session, const ColumnId& id,
                                            bool useCache) {
  // Without this test a group that has no type would match the entries for single objects, whose
  // objectType is unset as well.
  if (!group.type) return std::nullopt;
  const std::string key = ColumnMeasureKey(id);
  if (!FindMeasure(session, key, [&](const UserMeasureEntry& e) { return e.objectType == group.type; }))
    return std::nullopt;
  if (useCache)
    if (auto it = group.valueCache.find(key); it != group.valueCache.end()) return Utf16FromUtf8(it->second);
  if (!group.EvaluateMeasure(session, key)) return session.Translate("ids_na");
  return Utf16FromUtf8(group.valueCache.at(key));
}

bool BuildListRowTexts(Mobj& object, std::int32_t rowIndex, const std::array<std::int32_t, kColumnSlots>& enabled,
                       const std::array<ColumnId, kColumnSlots>& ids, ListRowTexts& row, bool useCache) {
  // Starts from empty cells, so a reused `row` keeps no text in slots that are now disabled.
  row = ListRowTexts{};
  for (std::size_t i = 0; i < kColumnSlots; ++i) {
    const ColumnId& id = ids[i];
    if (!enabled[i]) continue;
    if (!id.IsUser() && id.builtin == 0 && i != 0) continue;  // the row number only in the first slot
    std::u16string& cell = row.cells[i];
    // A built-in id outside the known range is treated like a user column, and its key becomes
    // "column" plus that number.
    if (id.IsUser() || id.builtin < 0 || id.builtin >= kBuiltinColumnCount) {
      UserCell(object, id, cell, useCache);
    } else if (!BuiltinText(object, id.builtin, rowIndex, cell)) {
      UserCell(object, id, cell, useCache);
    }
    if (cell.size() > kListCellUnits) cell.resize(kListCellUnits);
  }
  if (InCategories(object.GetCategory(), {6, 17, 19})) {
    const std::int32_t decimals = object.Decimals();
    const std::uint32_t count = object.GetSegmentCount();
    for (std::uint32_t s = 0; s < count; ++s) {
      double length = 0;
      // The first length that cannot be read ends the list; the lengths already joined are kept.
      if (!object.GetSegmentLength(static_cast<std::int32_t>(s), length)) break;
      std::u16string text = Utf16FromUtf8(FormatSingle(length, decimals));
      // The separator counts towards the room. With 1018 units held, ";12.5" gives 1018 + 5 + 1 =
      // 1024 and is left out, while ";12" gives 1022 and is added.
      if (!row.segments.empty()) text.insert(text.begin(), u';');
      // A text that does not fit is left out; a shorter later one may still fit.
      if (row.segments.size() + text.size() + 1 < kListSegmentCellUnits + 1) row.segments += text;
    }
  }
  return true;
}

}  // namespace lumavist::measure
