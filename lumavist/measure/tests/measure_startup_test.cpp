// The start-up of the measurement settings: its order, what it reads from the settings
// key, and that nothing after the clipboard format runs when the key cannot be opened.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/kind_names.h"
#include "measure/measurement.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/point.h"
#include "settings_store.h"
#include "testsupport/temp_dir.h"

using namespace lumavist::measure;
using platform::RegValue;

namespace {

// Runs the measurement start-up against a test settings store and definition readers that log the
// order they are called in, then checks the loaded state, the callbacks put into the session, and
// a save followed by a second load. A further group of tests skips the start-up and hands
// definitions straight to SyncSessionDefinitions, then follows them into the session: registry
// entries, label ids read back from a record, and group names. The kind names are tested apart
// from both, with a lookup that counts its calls.
class RecordingReaders : public DefinitionFileReaders {
 public:
  void ReadLabelDefaultsFile(MeasureDefinitions& d) override {
    order.push_back("jdw");
    // No measurement called "gone" is defined by these readers, so the entry is stale from the
    // start; the upkeep after the files has to remove it.
    d.labelDefaults = std::vector<LabelSetting>{{"circle", {}, {{"gone", true}}}};
  }
  void ReadObjectTypesFile(MeasureDefinitions&) override { order.push_back("joj"); }
  void ReadColumnTypesFile(MeasureDefinitions& d) override {
    order.push_back("jco");
    d.columns = std::vector<UserColumn>{{"col", "My column", true}};
  }
  void ReadRowTypesFile(MeasureDefinitions&) override { order.push_back("jro"); }
  void ReadLuaMeasuresFile(MeasureDefinitions& d) override {
    order.push_back("jlu");
    // The measurement has no label entry in the "circle" record above, which gives the upkeep
    // something to add: that record ends up as {"m", true} alone.
    d.measures = {UserMeasure{"m", 1, 14, false, {}, 0, {}, {}, {}}};
  }
  void ReadColumnPresetsFile(MeasureDefinitions&) override { order.push_back("jct"); }
  std::vector<std::string> order;
};

// The returned start-up keeps both raw pointers, one of them inside the format lambda, so the
// readers and the vector must outlive the load that uses it.
MeasureStartup Startup(RecordingReaders* readers, std::vector<std::string>* formats) {
  MeasureStartup s;
  // 120 dpi instead of 96 makes the scale 1.25, so a value that was left unscaled shows up in the
  // tests as a wrong number.
  s.screen = ScreenMetrics{120, 120, -15, "Menu"};
  // The angle brackets mark a text that went through the lookup: "<ids_name>" cannot be confused
  // with a bare key that was copied unresolved.
  s.lookup = [](std::string_view key) { return wxString::FromUTF8("<" + std::string(key) + ">"); };
  s.settingsKeyPath = measuretest::SettingsStore::kPath;
  s.registerClipboardFormat = [formats](std::string_view name) {
    formats->emplace_back(name);
    return 0xC123u;
  };
  s.definitionReaders = readers;
  s.loadCursors = false;
  return s;
}

}  // namespace

TEST(MeasureStartup, ReadsEverythingInOrder) {
  measuretest::SettingsStore store;
  store.Set("Decimal", RegValue::Dword(4));
  store.Set("NamePrefix1", RegValue::String("Q"));
  store.Set("POLY_labelMix", RegValue::Qword(0x8));  // not an item of its category
  RecordingReaders readers;
  std::vector<std::string> formats;
  MeasureState state;
  // ASSERT rather than EXPECT, since the checks below index arrays and dereference definitions
  // that are filled by a successful load.
  ASSERT_TRUE(LoadMeasurementSettings(state, Startup(&readers, &formats)));

  EXPECT_EQ(formats, (std::vector<std::string>{"{B939DD61-0BE0-45aa-8801-4B731FD1F92C}"}));
  EXPECT_EQ(state.clipboardFormat, 0xC123u);
  EXPECT_DOUBLE_EQ(state.hitTolerance, 4.0);  // 3.2 x 120 / 96
  EXPECT_EQ(state.angleArcMargin, 16);        // 13 x 120 / 96, rounded
  EXPECT_EQ(state.labelItemNames[0], "<ids_none>");
  EXPECT_EQ(state.labelItemNames[23], "<ids_ncr>");
  EXPECT_EQ(state.styles.text.face, "Menu");
  EXPECT_EQ(state.lengthDecimals, 4);
  EXPECT_EQ(state.styles.groups[kStylePoly].labelMix, 0x8u);  // 0x8 keeps item 3 (perimeter)
  EXPECT_EQ(state.namePrefixes.GetNamePrefix(1), "Q");
  // The objects' sessions see the settings: prefixes by kind, the angle unit, the label flags.
  MeasureSession& session = state.session;
  ASSERT_TRUE(session.namePrefix && session.angleUnit && session.appendAngleUnit && session.defaultPenColour);
  // Kind 2 takes its prefix from slot 1, the one stored above as NamePrefix1. Nothing was stored
  // for kind 5, so it answers with the default "L".
  EXPECT_EQ(session.namePrefix(2), u"Q");
  EXPECT_EQ(session.namePrefix(5), u"L");
  // Changed after the load on purpose: the session callback has to read the unit from the state at
  // each call, not a copy taken at start-up.
  state.angleUnit = 2;
  EXPECT_EQ(session.angleUnit(), 2);
  EXPECT_EQ(session.autoName, state.styles.autoName);
  EXPECT_EQ(session.drawSizeUnit, state.styles.drawSizeUnit);
  EXPECT_DOUBLE_EQ(session.hitTolerance, 4.0);
  EXPECT_EQ(session.defaultPenColour(2), state.styles.groups[kStylePoint].pen.color);
  EXPECT_EQ(readers.order, (std::vector<std::string>{"jdw", "joj", "jco", "jro", "jlu", "jct"}));
  // The upkeep ran after the files: the stale entry went, the new measurement came in.
  const auto& records = *state.definitions.labelDefaults;
  EXPECT_EQ(records.front().entries, (std::vector<LabelEntry>{{"m", true}}));
  EXPECT_EQ(records.size(), 27u);
  // The layout: the shown user column after the built-in ones, titled, 120 dpi widths.
  EXPECT_EQ(state.styles.columns.id[27], (ColumnId{0, "col"}));
  EXPECT_EQ(state.styles.columns.title[27], "My column");
  EXPECT_EQ(state.styles.columns.title[1], "<ids_name>");
  EXPECT_EQ(state.styles.columns.width[1], 120);
  // The kinds have their display names (the type column of the list uses them).
  ASSERT_TRUE(state.session.kindDisplayName);
  EXPECT_EQ(state.session.kindDisplayName(5), u"<ids_line>");

  // Exit writes it all back in one go; the next start reads the same layout.
  EXPECT_TRUE(SaveStyleDefaults(state));
  // The store still holds what was just saved. The second load gets fresh readers that supply the
  // same user column again, as the saved layout refers to it by its id "col".
  MeasureState next;
  RecordingReaders again;
  ASSERT_TRUE(LoadMeasurementSettings(next, Startup(&again, &formats)));
  EXPECT_EQ(next.styles, state.styles);
}

TEST(MeasureStartup, WithoutAKeyNothingAfterTheClipboardFormat) {
  testsupport::TempDir dir("measure-nokey");
  // A regular file stands where a directory is needed, so nothing can be created below
  // "plain/hkcu" whatever rights the test runs with. Removing permissions instead would not stop a
  // run as root.
  testsupport::WriteFile(dir / "plain", "x");
  testsupport::ScopedEnv env("VONDRA_HKCU_DIR", (dir / "plain" / "hkcu").string());
  RecordingReaders readers;
  std::vector<std::string> formats;
  MeasureState state;
  // Points the unit file into the temporary directory, so that the last check can tell whether the
  // refused save wrote it anyway.
  state.unitFile = dir / "units.unit";
  EXPECT_FALSE(LoadMeasurementSettings(state, Startup(&readers, &formats)));
  // The format is registered before the key is opened, so it is there once even though the load
  // reports failure.
  EXPECT_EQ(formats.size(), 1u);
  EXPECT_EQ(state.styles.text.height, -30) << "the defaults were set";
  EXPECT_FALSE(state.settingsKey);
  EXPECT_TRUE(readers.order.empty());
  EXPECT_FALSE(state.definitions.labelDefaults);
  EXPECT_EQ(state.styles.columns.title[1], "") << "no titles";
  // Without a key the save has to fail as a whole, which includes leaving the unit file unwritten.
  EXPECT_FALSE(SaveStyleDefaults(state));
  EXPECT_FALSE(std::filesystem::exists(dir / "units.unit"));
}

namespace {

struct NoView : ViewHandle {
  void Invalidate(bool) override {}
};

// Three measurements that cover the ways a name is found: "g1" points to the user column "c1",
// "g2" to built-in column 5 and to the object type "t1", and "g3" to nothing. The label defaults
// switch "g1" on and "g3" off, so both flag values pass through the conversion.
MeasureDefinitions Definitions() {
  MeasureDefinitions d;
  d.columns = std::vector<UserColumn>{{"c1", "Roundness", true}};
  ObjectType cell;
  cell.guid = "t1";
  cell.name = "Cell";
  d.objectTypes = std::vector<ObjectType>{cell};
  UserMeasure own, builtin, loose;
  own.guid = "g1";
  own.drawKind = 2;
  own.columnType = "c1";
  builtin.guid = "g2";
  builtin.column = 5;
  builtin.valueType = 2;
  builtin.objectType = "t1";
  loose.guid = "g3";
  d.measures = {own, builtin, loose};
  d.labelDefaults = std::vector<LabelSetting>{{"point", {2}, {{"g1", true}, {"g3", false}}}};
  return d;
}

// The registry's names: a user column's display name, else the built-in column's title.
TEST(SessionDefinitions, RegistryEntriesTakeTheirColumnsNamesAndTypes) {
  const auto entries =
      UserMeasureEntries(Definitions(), [](std::string_view k) { return u"<" + std::u16string(k.begin(), k.end()) + u">"; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, "g1");
  // The key is the guid of the column, while the id above is the guid of the measurement.
  EXPECT_EQ(entries[0].key, "c1");
  EXPECT_EQ(entries[0].caption, u"Roundness");
  EXPECT_EQ(entries[0].kind, 2);
  EXPECT_FALSE(entries[0].objectType);
  // The title key is made from the column number: column 5 gives "ids_sheet5", which the lookup
  // then wraps.
  EXPECT_EQ(entries[1].caption, u"<ids_sheet5>");
  EXPECT_EQ(entries[1].unitKind, 2) << "an angle";
  // The definition refers to its type by the guid "t1"; the entry carries the resolved name
  // instead.
  EXPECT_EQ(entries[1].objectType, "Cell");
  EXPECT_TRUE(entries[2].key.empty()) << "no column, no place and no name";
  EXPECT_TRUE(entries[2].caption.empty());
}

// Before the registry was filled from the definitions, every user measurement an object's
// label showed was dropped when the object was read back.
TEST(SessionDefinitions, LabelIdsOfRegisteredMeasurementsSurviveARecord) {
  MeasureState state;
  state.definitions = Definitions();
  SyncSessionDefinitions(state, nullptr);
  EXPECT_EQ(state.session.userMeasureKeys, (std::vector<std::string>{"g1", "g2", "g3"}));
  ASSERT_EQ(state.session.rowTypes.size(), 1u);
  EXPECT_EQ(state.session.rowTypes[0].name, "Cell");
  EXPECT_EQ(state.session.rowTypes[0].prefix, u"Cell") << "the type's name names its groups";
  ASSERT_TRUE(state.session.labelDefaults);
  ASSERT_EQ(state.session.labelDefaults->size(), 1u);
  // The definitions' bool flags arrive in the session as bytes, true as 1 and false as 0, in the
  // same order.
  EXPECT_EQ((*state.session.labelDefaults)[0].kinds, std::vector<std::int32_t>{2});
  EXPECT_EQ((*state.session.labelDefaults)[0].enabled,
            (std::vector<std::pair<std::string, std::uint8_t>>{{"g1", 1}, {"g3", 0}}));

  // A record can be turned back into a Point only after a factory for that kind is registered in
  // the session.
  RegisterPointKind(state.session);
  NoView view;
  MeasurementSet set(state.session, &view, [](ViewHandle*) { return 0; });
  CLayer* layer = set.AddLayer(nullptr);
  Point p({5, 6}, 4);
  // "unknown" is in no definition. It is still written to the record and has to be dropped on
  // reading, while "g3" stays although its default is off: being registered counts, not being
  // enabled.
  p.labelItems = {"g1", "unknown", "g3"};
  // Sized after the label ids are set, because they are part of the record.
  std::vector<std::uint8_t> bytes(p.RecordSize());
  std::uint8_t* c = bytes.data();
  ASSERT_TRUE(p.WriteRecord(c, 0, 0));
  std::size_t offset = 0;
  auto back = CreateObjectFromRecord(bytes, offset, kNewestBlobVersion, layer);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->labelItems, (std::vector<std::string>{"g1", "g3"}));
}

TEST(KindNames, PlainCombinedAndNone) {
  int lookups = 0;
  KindNames names([&](std::string_view key) {
    ++lookups;
    // Keys other than these two come back unchanged, so the expected names below show which keys
    // were looked up. Kind 34, for example, joins "Polygon" and "ids_randomcon".
    return Utf16FromUtf8(key == "ids_polygon" ? "Polygon" : key == "ids_multicon" ? "Multiple" : std::string(key));
  });
  struct Case {
    std::int32_t kind;
    std::u16string name;
  } cases[] = {{2, u"ids_point"},   {8, u"Polygon (Multiple)"}, {34, u"Polygon (ids_randomcon)"},
               {43, u"ids_ncr (ids_randomcon)"}, {13, u"ids_circle1"}, {40, u"ids_line3"},
               {0, u""},            {1, u""}, {9, u""}, {26, u""}, {39, u""}, {41, u""}, {44, u""}, {45, u""}, {63, u""},
               {-1, u""},           {1000, u""}};
  for (const Case& c : cases) EXPECT_EQ(names.KindDisplayName(c.kind), c.name) << c.kind;
  // A combined name is built once and kept.
  const int before = lookups;
  EXPECT_EQ(names.KindDisplayName(8), u"Polygon (Multiple)");
  // An unchanged count proves that the second request for kind 8 was answered from the stored
  // name.
  EXPECT_EQ(lookups, before);
}

// Groups of a user object type are named by the type's name and their ordinal among the
// groups of that type, once automatic naming is on.
TEST(SessionDefinitions, GroupsOfATypeAreNamedByItsNameAndOrdinal) {
  MeasureState state;
  state.definitions = Definitions();
  SyncSessionDefinitions(state, nullptr);
  NoView view;
  MeasurementSet set(state.session, &view, [](ViewHandle*) { return 0; });
  CLayer* layer = set.AddLayer(nullptr);
  std::vector<Mobj*> points;
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_unique<Point>(IPoint{i, i}, 2);
    // The raw pointer is taken before the move; the layer owns the point afterwards, and groups
    // refer to their members without owning them.
    points.push_back(p.get());
    layer->AddObject(std::move(p));
  }
  auto group = [&](std::vector<Mobj*> members, std::optional<std::string> type) {
    auto g = std::make_unique<ObjectGroup>();
    g->type = std::move(type);
    g->members = std::move(members);
    return layer->AddGroup(std::move(g));
  };
  ObjectGroup* first = group({points[0]}, "Cell");
  // Sits between the two "Cell" groups so that the ordinal is shown to count within one type: the
  // third group becomes "Cell2", not "Cell3".
  ObjectGroup* other = group({points[1]}, "Unknown");
  ObjectGroup* second = group({points[2]}, "Cell");
  std::u16string name;
  EXPECT_FALSE(second->FormatName(name, state.session)) << "automatic naming is off";
  state.session.autoName = true;
  struct Case {
    ObjectGroup* group;
    bool named;
    std::u16string name;
  } cases[] = {{first, true, u"Cell1"}, {second, true, u"Cell2"}, {other, false, u""}};
  for (const Case& c : cases) {
    // Without the reset, "Cell2" from the round before could remain in the string, and the group
    // of unknown type is expected to leave it empty.
    name.clear();
    EXPECT_EQ(c.group->FormatName(name, state.session), c.named);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
