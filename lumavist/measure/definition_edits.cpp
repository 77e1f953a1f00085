/*
 * Puts edited copies of the definition lists in place and carries the result on to user
 * measurements, label lists, column slots and groups. An Apply function first compares the working
 * copy with the list in use and answers no files when they match; otherwise it stores the copy and
 * names the files to write. Measurements that lose what they refer to are deleted while the copy
 * is still at hand, since moving it into the definitions empties it. UpdateGroupTypes needs the
 * object types from before the edit, so a caller has to copy them before ApplyObjectTypes runs.
 */
#include "measure/definition_edits.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "measure/measurement_set.h"

namespace lumavist::measure {

namespace {

// An absent list counts as an empty one, so leaving a list without records as it was is no change.
// Records are compared position by position, so a mere reordering is a change.
template <class T, class Key>
bool SameKeys(const std::optional<std::vector<T>>& list, const std::vector<T>& working, Key key) {
  const std::size_t n = list ? list->size() : 0;
  if (n != working.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (key((*list)[i]) != key(working[i])) return false;
  return true;
}

template <class T>
std::optional<std::vector<T>> AbsentWhenEmpty(std::vector<T> list) {
  if (list.empty()) return std::nullopt;
  return std::optional<std::vector<T>>(std::move(list));
}

template <class T, class Pred>
bool AnyOf(const std::vector<T>& list, Pred pred) {
  return std::any_of(list.begin(), list.end(), pred);
}

// Deletes the measurements `gone` picks; whether any went.
template <class Pred>
bool DropMeasures(MeasureDefinitions& defs, Pred gone) {
  return std::erase_if(defs.measures, gone) > 0;
}

void AppendUnique(ChangedFiles& files, DefinitionFile f) {
  if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
}

// The measurement lists changed: the label lists follow and are written with them.
void MeasuresChanged(MeasureDefinitions& defs, ChangedFiles& files) {
  SyncLabelDefaultsWithMeasures(defs);
  SyncObjectTypesWithMeasures(defs);
  AppendUnique(files, DefinitionFile::LuaMeasures);
  AppendUnique(files, DefinitionFile::LabelDefaults);
  if (defs.objectTypes) AppendUnique(files, DefinitionFile::ObjectTypes);
}

// Removes slot `k`: the later ones move up, the last is cleared.
void RemoveSlot(ColumnLayout& layout, std::size_t k) {
  // Slots are copied in rising order, so each is read before it is overwritten. With `k` the last
  // slot the loop does not run and only the clearing below takes effect.
  for (std::size_t i = k; i + 1 < kColumnSlots; ++i) {
    layout.width[i] = layout.width[i + 1];
    layout.visible[i] = layout.visible[i + 1];
    layout.title[i] = std::move(layout.title[i + 1]);
    layout.id[i] = std::move(layout.id[i + 1]);
  }
  const std::size_t last = kColumnSlots - 1;
  layout.width[last] = 0;
  layout.visible[last] = 0;
  layout.title[last].clear();
  layout.id[last] = ColumnId{};
}

// Both tests are needed: a user column is stored with a built-in id of 0 too, so the id alone
// would make its slot look free.
bool SlotIsFree(const ColumnLayout& layout, std::size_t k) { return !layout.id[k].IsUser() && layout.id[k].builtin == 0; }

}  // namespace

void FollowUserColumns(ColumnLayout& layout, const std::vector<UserColumn>& columns, std::int32_t dpiX) {
  // Runs from the last slot down because RemoveSlot moves later slots up by one: those have been
  // handled already, so none is skipped. Slot 0 is not touched.
  for (std::size_t k = kColumnSlots - 1; k >= 1; --k) {
    if (!layout.id[k].IsUser()) continue;
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const UserColumn& c) { return c.identity == layout.id[k].user; });
    if (it == columns.end())
      RemoveSlot(layout, k);
    else
      layout.title[k] = it->displayName;
  }
  // Runs after the removals, so a new column can take a slot that a deleted one has just given up.
  // When no slot is free the column stays without one.
  for (const UserColumn& c : columns) {
    bool placed = false;
    for (std::size_t k = 1; k < kColumnSlots && !placed; ++k) placed = layout.id[k].user == c.identity;
    if (placed) continue;
    for (std::size_t k = 1; k < kColumnSlots; ++k) {
      if (!SlotIsFree(layout, k)) continue;
      layout.id[k] = ColumnId{0, c.identity};
      layout.title[k] = c.displayName;
      layout.visible[k] = 1;
      // The width equals the dpi value: at 144 dpi, 96 * 144 / 96 gives 144 pixels.
      layout.width[k] = 96 * dpiX / 96;
      break;
    }
  }
}

std::string NewDefinitionGuid() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::uint8_t b[16];
  for (int i = 0; i < 16; i += 8) {
    const std::uint64_t r = random();
    for (int j = 0; j < 8; ++j) b[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  // The top four bits of byte 6 become the version 4 and the top two bits of byte 8 the variant
  // 10: 0xab turns into 0x4b, 0xff into 0xbf.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return std::string(text, 36);
}

std::string TrimDefinitionName(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // `end` counts bytes and `chars` characters: after a lead byte the inner loop takes its
  // continuation bytes, which have the form 10xxxxxx. A two-byte character moves `end` by 2 and
  // `chars` by 1.
  std::size_t chars = 0, end = 0;
  while (end < text.size() && chars < kDefinitionNameLimit) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
    ++chars;
  }
  return std::string(text.substr(0, end));
}

bool NameIsFree(std::string_view name, std::span<const std::string> taken) {
  return std::find(taken.begin(), taken.end(), name) == taken.end();
}

ChangedFiles ApplyObjectTypes(MeasureDefinitions& defs, std::vector<ObjectType> working) {
  ChangedFiles files;
  const auto sameRecord = [](const ObjectType& t) { return t.guid + '\n' + t.name; };
  if (SameKeys(defs.objectTypes, working, sameRecord)) return files;
  const bool dropped = DropMeasures(defs, [&](const UserMeasure& m) {
    return m.drawKind == kObjectTypeKind &&
           !AnyOf(working, [&](const ObjectType& t) { return t.guid == m.objectType; });
  });
  defs.objectTypes = AbsentWhenEmpty(std::move(working));
  SyncObjectTypesWithMeasures(defs);
  if (dropped) MeasuresChanged(defs, files);
  AppendUnique(files, DefinitionFile::ObjectTypes);
  return files;
}

std::size_t UpdateGroupTypes(MeasureSession& session, const std::optional<std::vector<ObjectType>>& before,
                             const MeasureDefinitions& defs) {
  const auto knownBefore = [&](const std::string& guid) {
    return before && AnyOf(*before, [&](const ObjectType& t) { return t.guid == guid; });
  };
  // The type a group named before the edit: followed by GUID first, so a type renamed to the
  // name of one deleted in the same edit does not take over the deleted type's groups. A
  // type new to the list (a bundle's) may take over the name of one that went.
  const auto current = [&](const std::string& name) -> std::optional<std::string> {
    if (!defs.objectTypes) return std::nullopt;
    const ObjectType* old = nullptr;
    if (before)
      for (const ObjectType& t : *before)
        if (t.name == name) old = &t;
    if (old)
      for (const ObjectType& t : *defs.objectTypes)
        if (t.guid == old->guid) return t.name;
    // Say A (g1) is deleted and B (g2) renamed to A. A group of A finds g1 gone, and the A now
    // listed is g2, known before, so the group is dissolved; a group of B follows g2 and becomes
    // A.
    for (const ObjectType& t : *defs.objectTypes)
      if (t.name == name && (!old || !knownBefore(t.guid))) return t.name;
    return std::nullopt;
  };
  std::size_t dissolved = 0;
  for (MeasurementSet* set : session.Sets()) {
    for (const std::unique_ptr<CLayer>& layer : set->Layers()) {
      // Collected first and dissolved after the walk, so the layer's group list does not change
      // under the loop. The pointers are borrowed; the layer owns the groups.
      std::vector<const ObjectGroup*> gone;
      for (const std::unique_ptr<ObjectGroup>& g : layer->Groups()) {
        if (!g->type) continue;
        if (auto name = current(*g->type))
          g->type = std::move(*name);
        else
          gone.push_back(g.get());
      }
      for (const ObjectGroup* g : gone) layer->DissolveGroup(g);
      dissolved += gone.size();
    }
  }
  return dissolved;
}

ChangedFiles ApplyColumnTypes(MeasureDefinitions& defs, std::vector<UserColumn> working,
                              std::span<ColumnLayout* const> layouts, std::int32_t dpiX) {
  ChangedFiles files;
  // `shown` is not compared; the loop below takes it over from the list in use by identity,
  // whatever the copy says. A column new to the list keeps the value it came with.
  const auto record = [](const UserColumn& c) { return c.identity + '\n' + c.displayName; };
  if (SameKeys(defs.columns, working, record)) return files;
  for (UserColumn& c : working) {
    if (!defs.columns) break;
    for (const UserColumn& old : *defs.columns)
      if (old.identity == c.identity) c.shown = old.shown;
  }
  const bool dropped = DropMeasures(defs, [&](const UserMeasure& m) {
    return m.column == 0 && !AnyOf(working, [&](const UserColumn& c) { return c.identity == m.columnType; });
  });
  for (ColumnLayout* layout : layouts) FollowUserColumns(*layout, working, dpiX);
  defs.columns = AbsentWhenEmpty(std::move(working));
  AppendUnique(files, DefinitionFile::ColumnTypes);
  if (dropped) MeasuresChanged(defs, files);
  return files;
}

std::vector<StatisticRow> UserRowTypes(const MeasureDefinitions& defs) {
  std::vector<StatisticRow> rows;
  if (defs.rowTypes)
    for (const StatisticRow& r : *defs.rowTypes)
      if (!IsBuiltinRowType(r.guid)) rows.push_back(r);
  return rows;
}

ChangedFiles ApplyRowTypes(MeasureDefinitions& defs, std::vector<StatisticRow> working,
                           const std::array<bool, 6>& statistics,
                           const std::function<std::string(std::string_view key)>& text) {
  ChangedFiles files;
  const auto record = [](const StatisticRow& r) { return r.guid + '\n' + r.name; };
  // The stored list can begin with built-in rows that the working copy does not have, so only the
  // user's rows are compared.
  if (SameKeys(std::optional(UserRowTypes(defs)), working, record)) return files;
  const bool dropped = DropMeasures(defs, [&](const UserMeasure& m) {
    return m.drawKind == 0 && !AnyOf(working, [&](const StatisticRow& r) { return r.guid == m.rowType; });
  });
  defs.rowTypes = AbsentWhenEmpty(std::move(working));
  // The list holds only the working rows at this point; the refresh puts the switched-on built-in
  // rows in front and can make an absent list present again.
  RefreshBuiltinRowTypes(defs, statistics, text);
  AppendUnique(files, DefinitionFile::RowTypes);
  if (dropped) MeasuresChanged(defs, files);
  return files;
}

ChangedFiles ApplyLuaMeasures(MeasureDefinitions& defs, std::vector<UserMeasure> working) {
  ChangedFiles files;
  if (defs.measures == working) return files;
  defs.measures = std::move(working);
  MeasuresChanged(defs, files);
  return files;
}

std::int32_t DefaultValueTypeForColumn(std::int32_t column) {
  switch (column) {
    case 3: case 5: case 9: case 10: case 11: case 14: case 16: case 20: case 21: return 1;
    case 4: return 3;
    case 6: case 13: return 2;
    case 17: return 4;
    default: return 0;
  }
}

LuaDraftCheck CheckLuaMeasureDraft(const LuaMeasureDraft& draft, std::span<const UserMeasure> working,
                                   std::string_view editing,
                                   const std::function<std::string(std::string_view script)>& checkScript) {
  // Column 0 without a type is no user column, and 0 is not overridable either, so it is refused
  // just like the -1 of a fresh draft.
  const bool userColumn = draft.column == 0 && !draft.columnType.empty();
  if (!userColumn && !IsLuaOverridableColumn(draft.column)) return {LuaDraftProblem::NoColumn, {}};
  if (draft.code.empty()) return {LuaDraftProblem::NoCode, {}};
  if (checkScript) {
    std::string error = checkScript(draft.code);
    if (!error.empty()) return {LuaDraftProblem::Script, std::move(error)};
  }
  // Built the way it would be stored, because a draft can keep references of a kind no longer
  // chosen. With draw kind 5 and a leftover `rowType`, the candidate's row is empty and so matches
  // a stored measurement of kind 5 on the same column.
  const UserMeasure candidate = MeasureFromDraft(draft, {});
  for (const UserMeasure& m : working) {
    if (m.guid == editing) continue;
    if (m.column == candidate.column && m.columnType == candidate.columnType && m.drawKind == candidate.drawKind &&
        m.objectType == candidate.objectType && m.rowType == candidate.rowType)
      return {LuaDraftProblem::Duplicate, {}};
  }
  return {};
}

UserMeasure MeasureFromDraft(const LuaMeasureDraft& draft, std::string guid) {
  UserMeasure m;
  m.guid = std::move(guid);
  m.valueType = draft.valueType;
  const bool userColumn = draft.column == 0 && !draft.columnType.empty();
  m.column = userColumn ? 0 : draft.column;
  m.columnType = userColumn ? draft.columnType : std::string();
  m.hasLinkedColumn = userColumn;
  // Copies only the reference that belongs to the kind; the others stay empty, which the duplicate
  // check counts on.
  if (draft.drawKind == kObjectTypeKind) {
    m.drawKind = kObjectTypeKind;
    m.objectType = draft.objectType;
  } else if (draft.drawKind == 0) {
    m.rowType = draft.rowType;
  } else {
    m.drawKind = draft.drawKind;
  }
  m.code = draft.code;
  return m;
}

// The GUID and `hasLinkedColumn` are not carried: the one is passed to MeasureFromDraft
// separately, the other is worked out again from the column.
LuaMeasureDraft DraftFromMeasure(const UserMeasure& m) {
  return LuaMeasureDraft{m.column, m.columnType, m.valueType, m.drawKind, m.objectType, m.rowType, m.code};
}

}  // namespace lumavist::measure
