// The edits of the definition dialogs and the measure table bundle: what each OK puts in
// place and what follows it by GUID, and the bundle's bytes, round trip and refusals.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "measure/definition_edits.h"
#include "measure/measure_table_bundle.h"

namespace lumavist::measure {
namespace {

// The prefix makes text that went through the title callback tell itself apart from raw keys and
// old titles: "ids_count" has to come out as "T:ids_count" in the row test, and the import test
// expects the same prefix on a built-in column's title.
std::string Key(std::string_view key) { return "T:" + std::string(key); }

// Whether the measurement is linked to a user column follows from columnType alone, so a caller
// passes column 0 plus a GUID for a user column, or a built-in number plus an empty text. The code
// is never empty, because the readers drop a measurement without code.
UserMeasure Measure(std::string guid, std::int32_t column, std::string columnType, std::int32_t kind,
                    std::string objectType = {}, std::string rowType = {}) {
  UserMeasure m;
  m.guid = std::move(guid);
  m.column = column;
  m.columnType = std::move(columnType);
  m.hasLinkedColumn = !m.columnType.empty();
  m.drawKind = kind;
  m.objectType = std::move(objectType);
  m.rowType = std::move(rowType);
  m.valueType = 1;
  m.code = "function main(o) return 1 end";
  return m;
}

// Two object types, three user columns, a built-in and a user row, and a measurement on each.
MeasureDefinitions Sample() {
  // The references are spread so that deleting one definition costs exactly one measurement: m-1
  // needs c-1 and t-1, m-2 needs c-2, m-3 sits on built-in column 3 but needs row r-1, and m-4
  // needs c-3 and t-2. The sync comes last since the object types' labels refer to the measures,
  // which must already be in place.
  MeasureDefinitions d;
  d.objectTypes = std::vector<ObjectType>{{"t-1", {}, "Pair", {2, 2}, true}, {"t-2", {}, "Cross", {5, 5}, true}};
  d.columns = std::vector<UserColumn>{{"c-1", "Width", true}, {"c-2", "Depth", true}, {"c-3", "Gap", true}};
  d.rowTypes = std::vector<StatisticRow>{{std::string(kBuiltinRowTypes[0].guid), "Count"}, {"r-1", "Sum"}};
  d.measures = {Measure("m-1", 0, "c-1", kObjectTypeKind, "t-1"), Measure("m-2", 0, "c-2", 5),
                Measure("m-3", 3, "", 0, "", "r-1"), Measure("m-4", 0, "c-3", kObjectTypeKind, "t-2")};
  d.columnPresets = std::vector<ColumnPreset>{{"Mine", {{1, 80, 1, ""}, {128, 60, 1, "c-2"}}}};
  SyncObjectTypesWithMeasures(d);
  return d;
}

// Built-in columns 0..5, then the three user columns in slots 6..8.
ColumnLayout SampleLayout() {
  // Widths 70 to 75 differ per slot, so a mix-up of slots shows: slot 3 must export 73. The user
  // slots get the title "old" to prove that a rename or a new column really rewrites the title.
  // Slots from 9 on keep their default id, which the tests read as an unused slot.
  ColumnLayout l;
  for (std::int32_t c = 0; c < 6; ++c) {
    l.id[static_cast<std::size_t>(c)].builtin = c;
    l.width[static_cast<std::size_t>(c)] = 70 + c;
    l.visible[static_cast<std::size_t>(c)] = 1;
  }
  const char* users[] = {"c-1", "c-2", "c-3"};
  for (std::size_t i = 0; i < 3; ++i) {
    // A user column is identified by its GUID with the built-in number left at 0; a built-in
    // column has the number and no GUID.
    l.id[6 + i] = ColumnId{0, users[i]};
    l.title[6 + i] = "old";
    l.width[6 + i] = 90;
    l.visible[6 + i] = 1;
  }
  return l;
}

// The order of the list is kept, so comparing the result checks both which measurements survived
// and that the survivors were not reordered.
std::vector<std::string> Guids(const std::vector<UserMeasure>& list) {
  std::vector<std::string> out;
  for (const UserMeasure& m : list) out.push_back(m.guid);
  return out;
}

TEST(DefinitionEdits, GuidsNamesAndTheirChecks) {
  const std::string a = NewDefinitionGuid(), b = NewDefinitionGuid();
  // regex_match has to cover the whole string, so extra braces or upper-case digits would fail.
  // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
  EXPECT_NE(a, b);

  struct Case {
    std::string in, out;
  } cases[] = {{"  Width \t", "Width"},
               {"\n", ""},
               {std::string(130, 'x'), std::string(127, 'x')},
               // 126 ASCII then two 2-byte characters: the cut keeps whole characters.
               {std::string(126, 'a') + "\xc3\xa9\xc3\xa9", std::string(126, 'a') + "\xc3\xa9"}};
  // The limit counts characters, not bytes: 126 letters and two accented ones are 128 characters
  // in 130 bytes, and the result keeps 127 characters in 128 bytes. A name made of white space
  // alone trims to an empty one.
  for (const Case& c : cases) EXPECT_EQ(TrimDefinitionName(c.in), c.out) << c.in;

  const std::vector<std::string> taken = {"Width", "Length"};
  EXPECT_FALSE(NameIsFree("Width", taken));
  EXPECT_TRUE(NameIsFree("width", taken)) << "case counts";
  EXPECT_TRUE(NameIsFree("Gap", taken));
}

TEST(DefinitionEdits, ObjectTypesDeletedRenamedOrUnchanged) {
  // The dialog edits a copy of the list, and ApplyObjectTypes compares that copy with the
  // definitions by GUID. This is how a missing t-1 reads as a deletion while a t-2 with another
  // name reads as a rename.
  MeasureDefinitions d = Sample();
  std::vector<ObjectType> working = *d.objectTypes;
  EXPECT_TRUE(ApplyObjectTypes(d, working).empty()) << "OK without changes writes nothing";

  working.erase(working.begin());  // "Pair" goes, and its measurement with it
  working.push_back(ObjectType{"t-3", {}, "Triple", {2, 2, 2}, true});
  const ChangedFiles files = ApplyObjectTypes(d, working);
  // m-1 was drawn on t-1 and goes with it. m-4 uses t-2, which stays, and the other two refer to
  // no object type.
  EXPECT_EQ(Guids(d.measures), (std::vector<std::string>{"m-2", "m-3", "m-4"}));
  ASSERT_TRUE(d.objectTypes);
  ASSERT_EQ(d.objectTypes->size(), 2u);
  EXPECT_EQ((*d.objectTypes)[1].measures, (std::vector<MeasureReference>{{"name", 1}})) << "a new type labels its name";
  // The comparison includes the order: the measures and label defaults affected by the deletion
  // are listed ahead of the object types themselves.
  EXPECT_EQ(files, (ChangedFiles{DefinitionFile::LuaMeasures, DefinitionFile::LabelDefaults, DefinitionFile::ObjectTypes}));

  working = *d.objectTypes;
  working[0].name = "Crosses";
  EXPECT_EQ(ApplyObjectTypes(d, working), ChangedFiles{DefinitionFile::ObjectTypes}) << "a rename keeps the measures";
  EXPECT_EQ(d.measures.size(), 3u);

  // An empty list deletes t-2 and t-3 together. That takes m-4 along, and the optional list is
  // reset instead of being left as an empty vector.
  EXPECT_EQ(ApplyObjectTypes(d, {}).back(), DefinitionFile::ObjectTypes);
  EXPECT_FALSE(d.objectTypes) << "no types left: the list is absent";
  EXPECT_EQ(Guids(d.measures), (std::vector<std::string>{"m-2", "m-3"}));
}

TEST(DefinitionEdits, ColumnsFollowIntoEveryLayout) {
  // Two layouts stand for the one in use and the one being edited on the page. ApplyColumnTypes
  // changes both in place through the pointers, so they must outlive the call, and each keeps its
  // own widths and visibility for the columns that stay.
  MeasureDefinitions d = Sample();
  ColumnLayout applied = SampleLayout(), page = SampleLayout();
  page.visible[8] = 0;  // an edit on the page not applied yet
  ColumnLayout* layouts[] = {&applied, &page};
  EXPECT_TRUE(ApplyColumnTypes(d, *d.columns, layouts, 96).empty()) << "unchanged";
  EXPECT_EQ(applied, SampleLayout());

  // "Width" is deleted, "Gap" renamed, "Area" added.
  std::vector<UserColumn> working = {(*d.columns)[1], {"c-3", "Gap 2", false}, {"c-4", "Area", false}};
  // Slots 6, 7 and 8 go from c-1, c-2, c-3 to c-2, c-3, c-4: the deleted column closes its gap
  // first, then the new one takes the slot behind the last used one. The last argument is the
  // width given to a new column, hence 120 in slot 8.
  const ChangedFiles files = ApplyColumnTypes(d, working, layouts, 120);
  EXPECT_EQ(files.front(), DefinitionFile::ColumnTypes);
  EXPECT_EQ(Guids(d.measures), (std::vector<std::string>{"m-2", "m-3", "m-4"})) << "m-1 filled the deleted column";
  for (ColumnLayout* l : layouts) {
    EXPECT_EQ(l->id[6], (ColumnId{0, "c-2"})) << "the later slots moved up";
    EXPECT_EQ(l->id[7], (ColumnId{0, "c-3"}));
    EXPECT_EQ(l->title[7], "Gap 2");
    EXPECT_EQ(l->id[8], (ColumnId{0, "c-4"})) << "the new column after the last used slot";
    EXPECT_EQ(l->title[8], "Area");
    EXPECT_EQ(l->visible[8], 1);
    EXPECT_EQ(l->width[8], 120);
    EXPECT_EQ(l->id[9], ColumnId{});
  }
  // The hidden flag was set on slot 8, where c-3 stood. It has to be found in slot 7 now, since
  // id, title, width and visibility of a slot belong together and must move as one.
  EXPECT_EQ(page.visible[7], 0) << "the page's own edit moved with its column";
  // The edited list passes false for c-3, so the true found here can only come from the definition
  // that was there before.
  EXPECT_TRUE((*d.columns)[1].shown) << "a kept column keeps its shown flag";
}

TEST(DefinitionEdits, RowsKeepTheBuiltinOnesFirst) {
  // The six switches turn on the first and the last built-in statistic. The dialog's list holds
  // user rows alone, and the built-in ones are put in front of it from the switches.
  MeasureDefinitions d = Sample();
  const std::array<bool, 6> stats = {true, false, false, false, false, true};
  // Sample has one built-in row named "Count", while the switches ask for two rows with translated
  // names. The result is still empty, so a difference in the built-in rows does not count as a
  // change; the user rows do.
  EXPECT_TRUE(ApplyRowTypes(d, UserRowTypes(d), stats, Key).empty()) << "re-opened and OK: nothing written";

  const ChangedFiles files = ApplyRowTypes(d, {{"r-2", "Median"}}, stats, Key);
  ASSERT_TRUE(d.rowTypes);
  // Two switched-on built-in rows and one user row make three. r-1 is missing from the new list,
  // which deletes it and takes m-3, the measurement filling that row, with it.
  ASSERT_EQ(d.rowTypes->size(), 3u);
  EXPECT_EQ((*d.rowTypes)[0].name, "T:ids_count");
  EXPECT_EQ((*d.rowTypes)[1].name, "T:ids_samstarddev");
  EXPECT_EQ((*d.rowTypes)[2], (StatisticRow{"r-2", "Median"}));
  EXPECT_EQ(Guids(d.measures), (std::vector<std::string>{"m-1", "m-2", "m-4"})) << "the row of m-3 is gone";
  EXPECT_EQ(files.front(), DefinitionFile::RowTypes);
  EXPECT_EQ(UserRowTypes(d), (std::vector<StatisticRow>{{"r-2", "Median"}}));
}

TEST(DefinitionEdits, LuaMeasureDraftsAreRefusedInOrder) {
  const MeasureDefinitions d = Sample();
  // The script check answers with an empty text when the script is fine and with the message to
  // show otherwise; that message must reach the result unchanged.
  const auto okScript = [](std::string_view) { return std::string(); };
  const auto badScript = [](std::string_view) { return std::string("script:2: unexpected symbol"); };
  // The draw kind is left at its default, which has to match the kind 5 of m-2 for the duplicate
  // case below to hold. Changing that default would turn the duplicate into an accepted draft.
  LuaMeasureDraft lineOnWidth;
  lineOnWidth.column = 0;
  lineOnWidth.columnType = "c-2";
  lineOnWidth.code = "x";
  struct Case {
    const char* what;
    LuaMeasureDraft draft;
    std::function<std::string(std::string_view)> check;
    LuaDraftProblem problem;
  } cases[] = {
      {"no column", [] { LuaMeasureDraft x; x.code = "x"; return x; }(), okScript, LuaDraftProblem::NoColumn},
      {"a column no script may fill", [] { LuaMeasureDraft x; x.column = 1; x.code = "x"; return x; }(), okScript,
       LuaDraftProblem::NoColumn},
      {"no code", [] { LuaMeasureDraft x; x.column = 3; return x; }(), okScript, LuaDraftProblem::NoCode},
      {"script error", [] { LuaMeasureDraft x; x.column = 3; x.code = "x"; return x; }(), badScript,
       LuaDraftProblem::Script},
      {"same column and object as m-2", lineOnWidth, okScript, LuaDraftProblem::Duplicate},
      {"another kind on that column", [&] { LuaMeasureDraft x = lineOnWidth; x.drawKind = 2; return x; }(), okScript,
       LuaDraftProblem::None},
  };
  // Each refused draft has a single thing wrong, so the problem reported can have no other cause.
  // The third argument is empty here because a new draft replaces no existing measurement.
  for (const Case& c : cases) {
    const LuaDraftCheck r = CheckLuaMeasureDraft(c.draft, d.measures, {}, c.check);
    EXPECT_EQ(r.problem, c.problem) << c.what;
    if (c.problem == LuaDraftProblem::Script) {
      EXPECT_EQ(r.message, "script:2: unexpected symbol");
    }
  }
  // The GUID names the measurement being edited, which is left out of the duplicate search.
  // Without that, pressing OK on an unchanged measurement would be refused as a copy of itself.
  EXPECT_EQ(CheckLuaMeasureDraft(lineOnWidth, d.measures, "m-2", okScript).problem, LuaDraftProblem::None)
      << "editing m-2 itself is no duplicate";

  // A draft and back must lose nothing, object type and linked column included; the GUID is handed
  // in separately.
  const UserMeasure back = MeasureFromDraft(DraftFromMeasure(d.measures[0]), "m-1");
  EXPECT_EQ(back, d.measures[0]);

  struct TypeCase {
    std::int32_t column, type;
  } types[] = {{3, 1}, {4, 3}, {6, 2}, {13, 2}, {17, 4}, {12, 0}, {0, 0}};
  // Columns without a value type of their own fall back to 0, as 12 and 0 show, while column 3
  // gives 1.
  for (const TypeCase& t : types) EXPECT_EQ(DefaultValueTypeForColumn(t.column), t.type) << t.column;
}

TEST(DefinitionEdits, LuaMeasuresPutInPlaceUpdateTheLabels) {
  MeasureDefinitions d = Sample();
  EXPECT_TRUE(ApplyLuaMeasures(d, d.measures).empty());
  // Dropping m-1 here involves no change to the object types, yet t-1 listed it in its label. The
  // reference has to go as well, leaving just the "name" entry.
  std::vector<UserMeasure> working = d.measures;
  working.erase(working.begin());
  const ChangedFiles files = ApplyLuaMeasures(d, working);
  EXPECT_EQ(files.front(), DefinitionFile::LuaMeasures);
  EXPECT_EQ((*d.objectTypes)[0].measures, (std::vector<MeasureReference>{{"name", 1}})) << "m-1 left the label";
}

// The bundle.

nlohmann::json BundleJson(const std::string& bytes) {
  // A bundle is a 16-byte marker followed by JSON text. The check is an EXPECT because fatal
  // assertions need a void function; for fewer than 16 bytes, substr would then throw.
  EXPECT_GE(bytes.size(), 16u);
  return nlohmann::json::parse(bytes.substr(16));
}

// The marker is carried over untouched and the JSON is written again after the edit, so a refusal
// seen by a test comes from the edited member and not from the wrapping.
std::string Rewrite(const std::string& bytes, const std::function<void(nlohmann::json&)>& edit) {
  nlohmann::json j = BundleJson(bytes);
  edit(j);
  return bytes.substr(0, 16) + j.dump();
}

TEST(MeasureTableBundle, EmptyExportIsCompactAndClearsOnImport) {
  const std::string bytes = ExportMeasureTable(MeasureDefinitions{}, ColumnLayout{});
  EXPECT_EQ(bytes.substr(0, 16), std::string("\x80\xa5\x90\x16\x2d\xb6\xcc\x43\x9a\x64\x6f\x2b\x53\x30\xf7\x66", 16));
  const std::string zeros = [] {
    std::string s = "[";
    for (int i = 0; i < 128; ++i) s += i ? ",0" : "0";
    return s + "]";
  }();
  // Members come in alphabetical order without spaces, lists without entries are written as empty
  // arrays, and the layout arrays have all 128 entries even when nothing is used.
  EXPECT_EQ(bytes.substr(16), "{\"colpreset\":[],\"coltype\":[],\"luaobj\":[],\"meatype\":[],\"order\":" + zeros +
                                  ",\"rowtype\":[],\"visible\":" + zeros + ",\"width\":" + zeros + "}");

  MeasureDefinitions d = Sample();
  ColumnLayout layout = SampleLayout();
  auto table = ReadMeasureTable(bytes);
  ASSERT_TRUE(table);
  // The question about what gets lost has to be asked before applying, because ApplyMeasureTable
  // takes the bundle by move and overwrites the definitions it was compared with.
  EXPECT_FALSE(DefinitionsReplacedBy(d, *table).empty());
  ApplyMeasureTable(d, layout, std::move(*table), 96, Key);
  EXPECT_FALSE(d.objectTypes);
  EXPECT_FALSE(d.columns);
  EXPECT_FALSE(d.rowTypes);
  EXPECT_TRUE(d.measures.empty());
  EXPECT_FALSE(d.columnPresets);
}

TEST(MeasureTableBundle, RoundTripCarriesEveryDefinitionAndTheLayout) {
  const MeasureDefinitions d = Sample();
  ColumnLayout page = SampleLayout();
  // The third user column in slot 30 (the slots between stay empty on purpose: only the
  // key matters here).
  page.id[30] = ColumnId{0, "c-3"};
  const std::string bytes = ExportMeasureTable(d, page);
  const nlohmann::json j = BundleJson(bytes);
  // A user column's key is 2147483648 plus its position in the column list: c-3 is at position 2,
  // giving 2147483650, and c-1 at position 0 gives 2147483648 in slot 6. Built-in columns use
  // their plain number.
  EXPECT_EQ(j["order"][30], 2147483650u);
  EXPECT_EQ(j["order"][6], 2147483648u);
  EXPECT_EQ(j["width"][3], 73);
  // Each definition list travels as an array of byte values, so it is joined into a text before
  // searching. A row file on disk leaves the built-in rows out; the bundle must not.
  const std::vector<std::uint8_t> rowBytes = j["rowtype"].get<std::vector<std::uint8_t>>();
  EXPECT_NE(std::string(rowBytes.begin(), rowBytes.end()).find(kBuiltinRowTypes[0].guid), std::string::npos)
      << "the switched-on built-in rows travel too";

  auto table = ReadMeasureTable(bytes);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->defs.objectTypes, d.objectTypes);
  EXPECT_EQ(table->defs.columns->size(), 3u);
  EXPECT_EQ(table->defs.rowTypes, d.rowTypes);
  EXPECT_EQ(table->defs.measures, d.measures);
  EXPECT_EQ(table->defs.columnPresets, d.columnPresets);
  EXPECT_TRUE(DefinitionsReplacedBy(d, *table).empty()) << "the same definitions: nothing to ask about";

  MeasureDefinitions other;
  other.columns = std::vector<UserColumn>{{"c-9", "Other", true}};
  // What comes back are the names of present definitions the bundle would remove. The three
  // columns the bundle brings along are not listed.
  const std::vector<std::string> replaced = DefinitionsReplacedBy(other, *table);
  EXPECT_EQ(replaced, std::vector<std::string>{"Other"});
}

TEST(MeasureTableBundle, ImportedLayoutSlotsAndRefusals) {
  const MeasureDefinitions d = Sample();
  const std::string bytes = ExportMeasureTable(d, SampleLayout());

  // Zero keys in slots 1..26 become those built-in columns.
  {
    MeasureDefinitions defs;
    ColumnLayout layout = SampleLayout();
    const std::string noUsers = Rewrite(bytes, [](nlohmann::json& j) {
      j["coltype"] = nlohmann::json::array();
      for (auto& v : j["order"]) v = 0;
    });
    auto table = ReadMeasureTable(noUsers);
    ASSERT_TRUE(table);
    // With the column list emptied, m-1, m-2 and m-4 lose the user column they fill. m-3 fills
    // built-in column 3 and stays.
    EXPECT_EQ(Guids(table->defs.measures), std::vector<std::string>{"m-3"}) << "measurements on missing columns are dropped";
    EXPECT_TRUE(ApplyMeasureTable(defs, layout, std::move(*table), 96, Key));
    for (std::int32_t k = 1; k < 27; ++k) EXPECT_EQ(layout.id[static_cast<std::size_t>(k)], (ColumnId{k, {}})) << k;
    EXPECT_EQ(layout.title[4], "T:" + std::string(BuiltinColumnTitleKey(4)));
  }
  // A layout the check refuses keeps the old one, but its slots follow the new columns.
  {
    MeasureDefinitions defs = Sample();
    ColumnLayout layout = SampleLayout();
    // Column 5 now stands in slot 1 as well as in slot 5, and slots 6 to 8 still carry user keys
    // although the column list is empty. Reading succeeds all the same; it is ApplyMeasureTable
    // that turns the layout down and returns false.
    const std::string refused = Rewrite(bytes, [](nlohmann::json& j) {
      j["order"][1] = 5;
      j["coltype"] = nlohmann::json::array();
    });
    auto table = ReadMeasureTable(refused);
    ASSERT_TRUE(table);
    EXPECT_FALSE(ApplyMeasureTable(defs, layout, std::move(*table), 96, Key));
    EXPECT_FALSE(defs.columns) << "the definitions are replaced all the same";
    // Slot 5 is as it was before the import, while slot 6 is emptied because c-1 went with the
    // replaced columns.
    EXPECT_EQ(layout.id[5], (ColumnId{5, {}}));
    EXPECT_EQ(layout.id[6], ColumnId{}) << "no slot refers to a column that is gone";
  }
  // A measurement whose object type the bundle lacks is dropped.
  {
    const std::string noTypes = Rewrite(bytes, [](nlohmann::json& j) { j["meatype"] = nlohmann::json::array(); });
    auto table = ReadMeasureTable(noTypes);
    ASSERT_TRUE(table);
    // m-1 and m-4 are drawn on object types and lose them; their columns are still there, so this
    // is the object type rule alone.
    EXPECT_EQ(Guids(table->defs.measures), (std::vector<std::string>{"m-2", "m-3"}));
  }
}

TEST(MeasureTableBundle, DamagedOrForeignFilesAreNotBundles) {
  const std::string bytes = ExportMeasureTable(Sample(), SampleLayout());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"marker only", bytes.substr(0, 16)},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"another marker", "\x81" + bytes.substr(1)},
      {"a definition file", *SerializeDefinitionFile(DefinitionFile::ColumnTypes, Sample())},
      {"not an object", bytes.substr(0, 16) + "[1,2]"},
      {"127 visible entries", Rewrite(bytes, [](nlohmann::json& j) { j["visible"].erase(0); })},
      {"a member missing", Rewrite(bytes, [](nlohmann::json& j) { j.erase("colpreset"); })},
      {"visible not an array", Rewrite(bytes, [](nlohmann::json& j) { j["visible"] = 1; })},
      {"a byte out of range", Rewrite(bytes, [](nlohmann::json& j) { j["coltype"][20] = 300; })},
      {"a text in a byte array", Rewrite(bytes, [](nlohmann::json& j) { j["luaobj"][0] = "x"; })},
      {"a negative width", Rewrite(bytes, [](nlohmann::json& j) { j["width"][0] = -1; })},
  };
  // Every refusal has to come back as an empty result, not as an exception, including wrong
  // element types and values such as 300 that do not fit a byte.
  for (const Case& c : cases) EXPECT_FALSE(ReadMeasureTable(c.bytes)) << c.what;
  // The length 8 is given explicitly, since a plain C string would end at its leading NUL and
  // nothing would be appended.
  EXPECT_TRUE(ReadMeasureTable(bytes + std::string("\0garbage", 8))) << "the text ends at a NUL";
}

// Each of the three layout arrays holds exactly one entry a column slot: a longer one is
// refused as a whole, not cut to the slots it fits.
TEST(MeasureTableBundle, ALayoutArrayOfOtherThan128EntriesIsRefused) {
  const std::string bytes = ExportMeasureTable(Sample(), SampleLayout());
  const struct {
    std::size_t entries;
    bool read;
  } sizes[] = {{0, false}, {127, false}, {128, true}, {129, false}, {256, false}};
  for (const char* member : {"order", "width", "visible"}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(member) + " with " + std::to_string(size.entries) + " entries");
      const std::string edited = Rewrite(bytes, [&](nlohmann::json& j) {
        // Growing copies entries from the front: 129 repeats entry 0 and 256 repeats the whole
        // array. The values are therefore fine one by one, and the count is what must cause the
        // refusal.
        nlohmann::json& a = j[member];
        while (a.size() > size.entries) a.erase(a.size() - 1);
        // Entries past the slots are the first ones again, each valid on its own.
        for (std::size_t k = 0; a.size() < size.entries; ++k) a.push_back(a.at(k % kColumnSlots));
      });
      const std::optional<MeasureTableBundle> table = ReadMeasureTable(edited);
      EXPECT_EQ(table.has_value(), size.read);
      if (table) {
        // Reached for 128 entries alone, where the edit changes nothing; slot 6 must still read
        // its width of 90.
        EXPECT_EQ(table->width[6], SampleLayout().width[6]);
      }
    }
  }
}

}  // namespace
}  // namespace lumavist::measure
