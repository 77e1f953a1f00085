// Automatic name prefixes in the settings key, and the upkeep of the label-default records
// and object types against the user measurements.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "measure/measure_definitions.h"
#include "measure/name_prefixes.h"
#include "settings_store.h"

using namespace lumavist::measure;
using platform::RegValue;

TEST(NamePrefixes, DefaultsAndKindSlots) {
  NamePrefixes p;  // no key: the defaults
  // The table holds slots 0 to 28 and the loop includes its upper bound, so a new slot needs a new
  // text here or the loop reads past the end. Slot 29, just beyond, must give an empty text.
  const char* expected[] = {"",  "Pt", "A",  "L",  "R",  "E",  "Py", "P",  "V", "C",  "Ar", "An", "Tc", "Cv", "Pd",
                            "Ch", "Ph", "Fr", "L", "P",  "P",  "A",  "Cv", "Py", "L", "P",  "V",  "Nc", "Nc"};
  for (std::int32_t slot = 0; slot <= kNamePrefixSlots; ++slot)
    EXPECT_EQ(p.GetNamePrefix(slot), expected[slot]) << slot;
  EXPECT_EQ(p.GetNamePrefix(29), "");
  struct KindSlot {
    std::int32_t kind, slot;
  };
  // Several kinds may share a slot: 5, 19 and 20 all lead to slot 3, whose default is "L". Kinds
  // without a prefix, among them 26, 44 and -1, lead to slot 0, whose text is empty.
  for (const KindSlot& k : {KindSlot{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 21}, {5, 3}, {19, 3}, {20, 3}, {6, 4},
                            {33, 4}, {7, 5}, {31, 5}, {32, 5}, {8, 6}, {9, 0}, {10, 7}, {11, 8}, {18, 8}, {12, 10},
                            {13, 9}, {15, 9}, {16, 11}, {17, 11}, {21, 12}, {22, 12}, {23, 19}, {24, 13}, {25, 22},
                            {26, 0}, {27, 18}, {29, 18}, {30, 24}, {34, 23}, {35, 14}, {36, 15}, {37, 16}, {38, 17},
                            {39, 20}, {40, 25}, {41, 26}, {42, 27}, {43, 28}, {44, 0}, {45, 0}, {46, 0}, {-1, 0}})
    EXPECT_EQ(NamePrefixSlot(k.kind), k.slot) << k.kind;
}

TEST(NamePrefixes, StoredOnlyWhileTheyDifferFromTheDefault) {
  measuretest::SettingsStore store;
  {
    NamePrefixes p(&store.key);
    // Setting the text already in force returns false and leaves the store without a value, so a
    // default never gets pinned in the settings.
    EXPECT_FALSE(p.SetNamePrefix(1, "Pt")) << "the current text";
    EXPECT_FALSE(store.Get("NamePrefix1"));
    EXPECT_TRUE(p.SetNamePrefix(1, "Punkt"));
    EXPECT_EQ(store.Get("NamePrefix1"), RegValue::String("Punkt"));
    // The limit of eight counts characters: this text takes nine bytes in UTF-8 because of the
    // umlaut, and must still be accepted.
    EXPECT_TRUE(p.SetNamePrefix(3, wxString::FromUTF8("Längen12")));  // eight characters, not eight bytes
  }
  {
    // A second object on the same key has none of the first one's memory, so what it returns must
    // have come from the store.
    NamePrefixes next(&store.key);  // the next start
    EXPECT_EQ(next.GetNamePrefix(1), "Punkt");
    EXPECT_EQ(next.GetNamePrefix(3), wxString::FromUTF8("Längen12"));
    EXPECT_TRUE(next.SetNamePrefix(1, "Pt"));
    EXPECT_FALSE(store.Get("NamePrefix1")) << "back to the default: the value is removed";
  }
  struct Case {
    RegValue stored;
    const char* reads;
  };
  // Slot 9 falls back to its default "C" when the stored value is empty, is a number instead of a
  // string, or is too long. "Kreis123" has eight characters and is taken; "Kreis1234" has nine and
  // is ignored as a whole, not cut.
  for (const Case& c : {Case{RegValue::String(""), "C"}, Case{RegValue::Dword(4), "C"},
                        Case{RegValue::String("Kreis123"), "Kreis123"}, Case{RegValue::String("Kreis1234"), "C"}}) {
    store.Set("NamePrefix9", c.stored);
    // Made anew for each case, after the value is stored, so no text loaded for an earlier case
    // can answer.
    NamePrefixes p(&store.key);
    EXPECT_EQ(p.GetNamePrefix(9), c.reads);
  }
}

TEST(NamePrefixes, FirstUseLoadsOnceAcrossThreads) {
  measuretest::SettingsStore store;
  store.Set("NamePrefix2", RegValue::String("Ang"));
  NamePrefixes p(&store.key);
  std::vector<wxString> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of a vector that no longer grows, so the prefix object
  // is the only thing they contend for. The index is captured by value because the loop goes on
  // changing it.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = p.GetNamePrefix(2); });
  // All threads must have ended before their results are read.
  for (auto& t : threads) t.join();
  for (const wxString& s : seen) EXPECT_EQ(s, "Ang");
}

namespace {
// The draw kind comes before the value type here, but after it in the structure. Measure("u1", 0,
// 2, "T1") therefore means draw kind 0 and value type 2.
UserMeasure Measure(std::string guid, std::int32_t drawKind, std::int32_t valueType = 1, std::string type = {},
                    bool linked = false) {
  return UserMeasure{std::move(guid), valueType, drawKind, linked, std::move(type), 0, {}, {}, {}};
}
// Needs a record list to be present. The result points into that list, so it is lost once the list
// grows; null means that no record has the name.
const LabelSetting* Record(const MeasureDefinitions& d, std::string_view name) {
  for (const LabelSetting& r : *d.labelDefaults)
    if (r.typeName == name) return &r;
  return nullptr;
}
}  // namespace

TEST(LabelDefaults, RecordsForEveryTypeWithTheirKinds) {
  MeasureDefinitions d;
  d.labelDefaults = std::vector<LabelSetting>{{"circle", {}, {{"x", false}}}, {"mine", {}, {}}};
  EnsureLabelDefaultRecords(d);
  EnsureLabelDefaultRecords(d);  // a second run adds nothing
  ASSERT_EQ(d.labelDefaults->size(), 28u);  // the user's own record and the 27 type names
  EXPECT_EQ((*d.labelDefaults)[0].typeName, "circle");
  EXPECT_EQ((*d.labelDefaults)[0].kinds, (std::vector<std::int32_t>{13, 14, 15}));
  EXPECT_EQ((*d.labelDefaults)[0].entries.size(), 1u);
  // Missing type names are appended behind the records already there. "circle" and "mine" keep
  // places 0 and 1, so the first one added stands at 2.
  EXPECT_EQ((*d.labelDefaults)[2].typeName, "point");
  // The comparison includes the order: 20 comes before 19.
  EXPECT_EQ(Record(d, "line")->kinds, (std::vector<std::int32_t>{5, 20, 19}));
  EXPECT_EQ(Record(d, "ncr")->kinds, (std::vector<std::int32_t>{42, 43}));
  EXPECT_TRUE(Record(d, "mine")->kinds.empty());

  MeasureDefinitions none;
  EnsureLabelDefaultRecords(none);
  EXPECT_EQ(none.labelDefaults->size(), 27u);
}

TEST(LabelDefaults, EntriesFollowTheMeasurements) {
  MeasureDefinitions d;
  EnsureLabelDefaultRecords(d);
  // Kind 13 is among the kinds of "circle" and kind 5 among those of "line", so each gets one
  // entry, enabled from the start.
  d.measures = {Measure("m13", 13), Measure("m0", 0), Measure("m5", 5)};
  SyncLabelDefaultsWithMeasures(d);
  EXPECT_EQ(Record(d, "circle")->entries, (std::vector<LabelEntry>{{"m13", true}}));
  EXPECT_EQ(Record(d, "line")->entries, (std::vector<LabelEntry>{{"m5", true}}));
  for (const LabelSetting& r : *d.labelDefaults)
    for (const LabelEntry& e : r.entries) EXPECT_NE(e.guid, "m0") << "kind 0 never gets an entry";

  // A disabled entry keeps its flag; a deleted measurement loses its entry; an entry of
  // a measurement drawn for another kind goes.
  LabelSetting& circle = const_cast<LabelSetting&>(*Record(d, "circle"));
  // Writing through the cast is allowed because the definitions object itself is not const; only
  // the lookup returns it that way.
  circle.entries[0].enabled = false;
  circle.entries.push_back({"m5", true});
  d.measures = {Measure("m13", 13), Measure("m14", 14)};
  SyncLabelDefaultsWithMeasures(d);
  // "m13" keeps its place and its cleared flag, "m14" is added behind it as enabled, and "m5" is
  // gone.
  EXPECT_EQ(Record(d, "circle")->entries, (std::vector<LabelEntry>{{"m13", false}, {"m14", true}}));
  EXPECT_TRUE(Record(d, "line")->entries.empty());
}

TEST(LabelDefaults, ObjectTypesKeepNameAndTheirUsableMeasures) {
  MeasureDefinitions d;
  d.objectTypes = std::vector<ObjectType>{
      {"T1", {{"gone", 1}, {"u1", 0}, {"unusable", 1}}, {}, {}, true},
      {"T2", {{"name", 0}}, {}, {}, true},
  };
  // "u2" and "unusable" differ only in the linked flag: with value type 0, a measure is kept only
  // when it is linked.
  d.measures = {Measure("u1", 0, 2, "T1"), Measure("u2", 0, 0, "T1", true), Measure("unusable", 0, 0, "T1"),
                Measure("u3", 0, 3, "T2")};
  SyncObjectTypesWithMeasures(d);
  ASSERT_TRUE(d.objectTypes);
  // "gone" has no measure and "unusable" does not qualify, so only "u1" survives, with its flag 0.
  // The missing "name" follows with flag 1, then the new "u2". In the second type "name" is
  // already there and keeps its 0.
  EXPECT_EQ((*d.objectTypes)[0].measures,
            (std::vector<MeasureReference>{{"u1", 0}, {"name", 1}, {"u2", 1}}));
  EXPECT_EQ((*d.objectTypes)[1].measures, (std::vector<MeasureReference>{{"name", 0}, {"u3", 1}}));

  d.objectTypes = std::vector<ObjectType>{};
  SyncObjectTypesWithMeasures(d);
  EXPECT_FALSE(d.objectTypes) << "an empty list is dropped";
}
