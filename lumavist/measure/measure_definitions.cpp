/*
 * Fixes the order in which the definition files are read and keeps the lists that refer to user
 * measurements in step with them. The three repair functions edit `MeasureDefinitions` in place
 * and find measurements by guid. `EnsureLabelDefaultRecords` has to run before
 * `SyncLabelDefaultsWithMeasures`, because a record whose kinds are still empty matches no
 * measurement and would lose all its entries.
 */
#include "measure/measure_definitions.h"

#include <algorithm>

namespace lumavist::measure {

void ReadDefinitionFiles(DefinitionFileReaders& readers, MeasureDefinitions& defs) {
  readers.ReadLabelDefaultsFile(defs);
  readers.ReadObjectTypesFile(defs);
  readers.ReadColumnTypesFile(defs);
  readers.ReadRowTypesFile(defs);
  readers.ReadLuaMeasuresFile(defs);  // refers to the three before it
  readers.ReadColumnPresetsFile(defs);
}

namespace {
bool Contains(const std::vector<std::int32_t>& v, std::int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }
// With value type 0 the value comes from a linked column, so without that link there is nothing to
// show.
bool Usable(const UserMeasure& m) { return m.valueType != 0 || m.hasLinkedColumn; }
}  // namespace

void EnsureLabelDefaultRecords(MeasureDefinitions& defs) {
  if (!defs.labelDefaults) defs.labelDefaults.emplace();
  auto& list = *defs.labelDefaults;
  // The table repeats a name for each of its kinds: the first "line" row creates the record if
  // needed, and the three rows together give it 5, 20 and 19.
  for (const LabelTypeKind& row : kLabelTypeKinds) {
    auto it = std::find_if(list.begin(), list.end(), [&](const LabelSetting& r) { return r.typeName == row.typeName; });
    if (it == list.end()) {
      list.push_back(LabelSetting{std::string(row.typeName), {}, {}});
      // push_back may reallocate the list, so the iterator is taken anew.
      it = list.end() - 1;
    }
    if (!Contains(it->kinds, row.kind)) it->kinds.push_back(row.kind);
  }
}

void SyncLabelDefaultsWithMeasures(MeasureDefinitions& defs) {
  if (!defs.labelDefaults) return;
  for (LabelSetting& r : *defs.labelDefaults) {
    // Entries that stay keep their `enabled` flag and their order.
    std::erase_if(r.entries, [&](const LabelEntry& e) {
      return std::none_of(defs.measures.begin(), defs.measures.end(), [&](const UserMeasure& m) {
        return m.guid == e.guid && Contains(r.kinds, m.drawKind);
      });
    });
    for (const UserMeasure& m : defs.measures) {
      if (m.drawKind == 0 || !Contains(r.kinds, m.drawKind)) continue;
      const bool listed =
          std::any_of(r.entries.begin(), r.entries.end(), [&](const LabelEntry& e) { return e.guid == m.guid; });
      if (!listed) r.entries.push_back(LabelEntry{m.guid, true});
    }
  }
}

void SyncObjectTypesWithMeasures(MeasureDefinitions& defs) {
  if (!defs.objectTypes) return;
  for (ObjectType& t : *defs.objectTypes) {
    std::erase_if(t.measures, [&](const MeasureReference& ref) {
      // "name" is no guid, so the search below would drop it.
      if (ref.text == "name") return false;
      return std::none_of(defs.measures.begin(), defs.measures.end(),
                          [&](const UserMeasure& m) { return Usable(m) && m.guid == ref.text; });
    });
    const auto has = [&](const std::string& text) {
      return std::any_of(t.measures.begin(), t.measures.end(), [&](const MeasureReference& r) { return r.text == text; });
    };
    if (!has("name")) t.measures.push_back(MeasureReference{"name", 1});
    for (const UserMeasure& m : defs.measures) {
      // Only the type's own measurements are added, whereas the erase above also keeps a usable
      // one that belongs to another type.
      if (Usable(m) && m.objectType == t.guid && !has(m.guid)) t.measures.push_back(MeasureReference{m.guid, 1});
    }
  }
  if (defs.objectTypes->empty()) defs.objectTypes.reset();
}

}  // namespace lumavist::measure
