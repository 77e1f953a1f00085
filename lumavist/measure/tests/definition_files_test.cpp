// The user-definition files: markers, what each reader keeps and drops, the built-in
// statistic rows, the exact text the writer produces and the files on disk.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "measure/definition_files.h"
#include "testsupport/temp_dir.h"

using namespace lumavist::measure;

namespace {

// Builds a file in memory the way it lies on disk, marker first and JSON text directly after it.
// Passing the marker of one kind to the reader of another gives the foreign-file case.
std::string File(DefinitionFile f, std::string_view json) {
  const FileMarker& m = DefinitionFileMarker(f);
  return std::string(m.begin(), m.end()) + std::string(json);
}

// Binary mode keeps the marker bytes and line ends as they are on disk. A file that cannot be
// opened reads as an empty string.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text "null" stands for no reference. "mguid" holds something else on purpose: a LINE
// measurement needs no object type, so the value has to be ignored and must not cause the record
// to be dropped.
const char* kLuaLine =
    R"({"guid":"g1","mtype":3,"e":"length","draw":"LINE","cguid":"null","mguid":"whatever","rguid":"null","code":"x"})";

}  // namespace

TEST(DefinitionFiles, MarkersAndExtensionsArePinned) {
  // The marker is the GUID in memory order: first three fields little-endian.
  const FileMarker jdw = {0x6f, 0x30, 0x3c, 0x67, 0x47, 0x3a, 0x81, 0x42,
                          0x84, 0x52, 0x3e, 0xe1, 0x5c, 0x81, 0x32, 0x35};
  EXPECT_EQ(DefinitionFileMarker(DefinitionFile::LabelDefaults), jdw);
  EXPECT_EQ(DefinitionFileMarker(DefinitionFile::ColumnPresets)[0], 0xf9);
  EXPECT_EQ(DefinitionFileMarker(DefinitionFile::RowTypes)[3], 0xd1);
  // The array is indexed by the enum value, so this pins the order of DefinitionFile as well as
  // the extensions. Reordering the enum would fail here.
  const char* ext[] = {".jdw", ".joj", ".jco", ".jro", ".jlu", ".jct"};
  for (int i = 0; i < kDefinitionFileCount; ++i)
    EXPECT_EQ(DefinitionFileExtension(static_cast<DefinitionFile>(i)), ext[i]);
}

TEST(DefinitionFiles, NamesOfKindsAndValueTypes) {
  // Unknown names read as 0 and kinds without a name write as "NONE", so neither direction fails.
  // A kind such as 9 therefore cannot be recovered from its written name.
  EXPECT_EQ(MeasureKindFromName("MEAOBJ"), 44);
  EXPECT_EQ(MeasureKindFromName("UNKNOWN"), 0);
  EXPECT_EQ(MeasureKindName(9), "NONE");   // text has no name
  EXPECT_EQ(MeasureKindName(45), "NONE");  // nor the scale bar
  EXPECT_EQ(MeasureKindName(43), "NCR2");
  EXPECT_EQ(ColumnValueTypeFromName("percent"), 4);
  // An unknown value type reads as 0, the same number as a plain real value.
  EXPECT_EQ(ColumnValueTypeFromName("volume"), 0);
  // These two predicates decide which records the measure reader accepts: a record for column 7 is
  // dropped further down, while one for column 21 is kept.
  EXPECT_FALSE(IsLuaMeasureKind(39));
  EXPECT_FALSE(IsLuaMeasureKind(41));
  EXPECT_TRUE(IsLuaMeasureKind(43));
  EXPECT_FALSE(IsLuaOverridableColumn(7));
  EXPECT_TRUE(IsLuaOverridableColumn(21));
}

TEST(DefinitionFiles, FilesThatReadAsNoRecords) {
  struct Case {
    const char* what;
    DefinitionFile kind;
    std::string content;
  };
  // Two levels of failure are covered. Broken syntax, a missing key or a wrong type refuses the
  // whole file, even when an earlier record is good, as in the missing key case. A record that is
  // merely incomplete, such as one with an empty GUID, is dropped by itself, and the file reads as
  // nothing because no record is left.
  const Case cases[] = {
      {"marker alone", DefinitionFile::ColumnTypes, File(DefinitionFile::ColumnTypes, "")},
      {"empty array", DefinitionFile::ColumnTypes, File(DefinitionFile::ColumnTypes, "[]")},
      {"other file's marker", DefinitionFile::ObjectTypes,
       File(DefinitionFile::ColumnTypes, R"([{"guid":"a","name":"b","vec":["LINE"]}])")},
      {"not an array", DefinitionFile::ColumnTypes, File(DefinitionFile::ColumnTypes, R"({"guid":"a","name":"b"})")},
      {"syntax", DefinitionFile::ColumnTypes, File(DefinitionFile::ColumnTypes, R"([{"guid":"a","name":)")},
      {"missing key", DefinitionFile::ColumnTypes,
       File(DefinitionFile::ColumnTypes, R"([{"guid":"a","name":"b"},{"guid":"c"}])")},
      {"wrong type", DefinitionFile::ColumnTypes, File(DefinitionFile::ColumnTypes, R"([{"guid":1,"name":"b"}])")},
      {"bad UTF-8", DefinitionFile::ColumnTypes, File(DefinitionFile::ColumnTypes, "[{\"guid\":\"a\",\"name\":\"\xff\"}]")},
      {"vec not an array", DefinitionFile::ObjectTypes,
       File(DefinitionFile::ObjectTypes, R"([{"guid":"a","name":"b","vec":"LINE"}])")},
      {"all incomplete", DefinitionFile::RowTypes, File(DefinitionFile::RowTypes, R"([{"guid":"","name":"b"}])")},
      {"too short", DefinitionFile::RowTypes, std::string("\x00\x31", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lists are filled beforehand so that a reader which clears its list before it has checked
    // the content would be caught.
    MeasureDefinitions defs;
    defs.columns = std::vector<UserColumn>{{"old", "Old", false}};
    defs.objectTypes = std::vector<ObjectType>{ObjectType{"old", {}, "Old", {5}, true}};
    defs.rowTypes = std::vector<StatisticRow>{{"old", "Old"}};
    EXPECT_FALSE(ParseDefinitionFile(c.kind, c.content, defs));
    // The lists stay as they were.
    EXPECT_EQ(defs.columns->at(0).identity, "old");
    EXPECT_EQ(defs.objectTypes->at(0).guid, "old");
    EXPECT_EQ(defs.rowTypes->at(0).guid, "old");
  }
}

TEST(DefinitionFiles, ObjectTypesOptionalMembersAndUnknownKinds) {
  MeasureDefinitions defs;
  // The first three records are kept with differing optional members. t4 has no name and t5 has no
  // kinds, so both are dropped without failing the file.
  ASSERT_TRUE(ParseObjectTypes(File(DefinitionFile::ObjectTypes,
                                    R"([{"guid":"t1","name":"Pair","vec":["LINE","UNKNOWN"]},
                                        {"guid":"t2","name":"Q","vec":["POINT"],"label":[{"guid":"name","enable":false}],
                                         "showsublabel":false},
                                        {"guid":"t3","name":"R","vec":["POINT"],"label":7,"showsublabel":false},
                                        {"guid":"t4","name":"","vec":["POINT"]},
                                        {"guid":"t5","name":"S","vec":[]}])"),
                               defs));
  ASSERT_EQ(defs.objectTypes->size(), 3u);
  const ObjectType& a = (*defs.objectTypes)[0];
  // An unknown kind name is kept as 0 and not removed: LINE and UNKNOWN give 5 and 0, so the type
  // still has two members.
  EXPECT_EQ(a.kinds, (std::vector<std::int32_t>{5, 0}));
  // Both optional members are absent from t1, which leaves an empty label and the sub-label
  // switched on.
  EXPECT_TRUE(a.measures.empty());
  EXPECT_TRUE(a.showSubLabel);
  const ObjectType& b = (*defs.objectTypes)[1];
  // The JSON boolean is stored as a number, false becoming 0.
  EXPECT_EQ(b.measures, (std::vector<MeasureReference>{{"name", 0}}));
  EXPECT_FALSE(b.showSubLabel);
  // A malformed label stops the guard before the switch is read.
  EXPECT_TRUE((*defs.objectTypes)[2].showSubLabel);
}

TEST(DefinitionFiles, LuaMeasuresResolveTheirReferences) {
  MeasureDefinitions defs;
  // The references are looked up in the lists already present in defs, so columns, object types
  // and rows must be there before the measures are parsed. Without them g2, g6 and g7 would be
  // dropped as well.
  defs.columns = std::vector<UserColumn>{{"col", "Col", false}};
  defs.objectTypes = std::vector<ObjectType>{ObjectType{"ot", {}, "Pair", {5}, true}};
  defs.rowTypes = std::vector<StatisticRow>{{"row", "Row"}};
  const std::string body = std::string("[") + kLuaLine + "," +
      // object type that exists / does not
      R"({"guid":"g2","mtype":4,"e":"angle","draw":"MEAOBJ","cguid":"null","mguid":"ot","rguid":"null","code":"x"},)"
      R"({"guid":"g3","mtype":4,"e":"angle","draw":"MEAOBJ","cguid":"null","mguid":"nope","rguid":"null","code":"x"},)"
      // column not overridable; user column missing; user column present
      R"({"guid":"g4","mtype":7,"e":"real","draw":"LINE","cguid":"null","mguid":"null","rguid":"null","code":"x"},)"
      R"({"guid":"g5","mtype":0,"e":"real","draw":"LINE","cguid":"null","mguid":"null","rguid":"null","code":"x"},)"
      R"({"guid":"g6","mtype":0,"e":"real","draw":"LINE","cguid":"col","mguid":"null","rguid":"null","code":"x"},)"
      // statistic row present / missing; no code; kind not offered
      R"({"guid":"g7","mtype":21.0,"e":5,"draw":"NONE","cguid":"null","mguid":"null","rguid":"row","code":"x"},)"
      R"({"guid":"g8","mtype":3,"e":"real","draw":"NONE","cguid":"null","mguid":"null","rguid":"gone","code":"x"},)"
      R"({"guid":"g9","mtype":3,"e":"real","draw":"LINE","cguid":"null","mguid":"null","rguid":"null","code":""},)"
      R"({"guid":"g10","mtype":3,"e":"real","draw":"PARALLELANY","cguid":"null","mguid":"null","rguid":"null","code":"x"}])";
  ASSERT_TRUE(ParseLuaMeasures(File(DefinitionFile::LuaMeasures, body), defs));
  std::vector<std::string> kept;
  for (const UserMeasure& m : defs.measures) kept.push_back(m.guid);
  // Six of the ten records fall out one by one while the parse succeeds: g3 and g8 refer to things
  // that do not exist, g4 and g5 have no column they may fill, g9 has no code and g10 has a kind
  // that is not offered. The order of the rest is the order in the file.
  EXPECT_EQ(kept, (std::vector<std::string>{"g1", "g2", "g6", "g7"}));
  EXPECT_EQ(defs.measures[0].objectType, "");  // LINE keeps no object type whatever "mguid" holds
  EXPECT_EQ(defs.measures[0].valueType, 1);
  EXPECT_EQ(defs.measures[1].objectType, "ot");
  // Column 0 is accepted for g6 because "cguid" names a column that exists; g5 is the same record
  // without that link and is dropped.
  EXPECT_TRUE(defs.measures[2].hasLinkedColumn);
  // The file says 21.0, so a number written with a fraction part is accepted and read as a whole
  // one.
  EXPECT_EQ(defs.measures[3].column, 21);
  EXPECT_EQ(defs.measures[3].valueType, 0);  // a value type that is not a string reads as real
  EXPECT_EQ(defs.measures[3].rowType, "row");
}

TEST(DefinitionFiles, ColumnPresetsDropBadColumnsThenEmptyPresets) {
  MeasureDefinitions defs;
  ASSERT_TRUE(ParseColumnPresets(File(DefinitionFile::ColumnPresets,
                                      R"([{"name":"A","vec":[{"mtype":128,"width":40,"visible":1,"guid":""},
                                                              {"mtype":129,"width":40,"visible":1,"guid":""},
                                                              {"mtype":3,"width":-1,"visible":1,"guid":""}]},
                                          {"name":"B","vec":[{"mtype":3,"width":-1,"visible":1,"guid":""}]},
                                          {"name":"","vec":[{"mtype":3,"width":10,"visible":1,"guid":""}]}])"),
                                 defs));
  // Columns are checked first and presets afterwards. A loses key 129 and the negative width but
  // keeps one column; B loses its single column and is then dropped for being empty; the third has
  // a good column but no name.
  ASSERT_EQ(defs.columnPresets->size(), 1u);
  EXPECT_EQ((*defs.columnPresets)[0].columns, (std::vector<ColumnPresetColumn>{{128, 40, 1, ""}}));
}

TEST(DefinitionFiles, BuiltinRowsFollowTheSwitches) {
  MeasureDefinitions defs;
  // The brackets show which names came through the text callback; the user row "Mine" must stay
  // without them.
  const auto text = [](std::string_view k) { return "<" + std::string(k) + ">"; };
  // With all switches off and no user rows the list stays absent, which is different from present
  // but empty.
  RefreshBuiltinRowTypes(defs, {}, text);
  EXPECT_FALSE(defs.rowTypes.has_value());
  defs.rowTypes = std::vector<StatisticRow>{{"user", "Mine"}};
  // Switches in value order: count, mean, population, max, min, sample.
  RefreshBuiltinRowTypes(defs, {true, false, true, false, true, true}, text);
  std::vector<std::string> names;
  for (const StatisticRow& r : *defs.rowTypes) names.push_back(r.name);
  // The rows do not follow the order of the switches: minimum is switch 4 but comes before the
  // population deviation, which is switch 2. Built-in rows stand ahead of the user's.
  EXPECT_EQ(names, (std::vector<std::string>{"<ids_count>", "<ids_min>", "<ids_starddev>", "<ids_samstarddev>", "Mine"}));
  // The user rows alone are written; none left means nothing to write.
  const auto jro = SerializeDefinitionFile(DefinitionFile::RowTypes, defs);
  ASSERT_TRUE(jro);
  // The first 16 bytes are the marker. The text after it uses four spaces of indent and has no
  // line end after the closing bracket.
  EXPECT_EQ(jro->substr(16), "[\n    {\n        \"guid\": \"user\",\n        \"name\": \"Mine\"\n    }\n]");
  // The user row is last, so this leaves the four built-in rows. They come from the switches and
  // are not stored, hence no file content.
  defs.rowTypes->pop_back();
  EXPECT_FALSE(SerializeDefinitionFile(DefinitionFile::RowTypes, defs));
}

TEST(DefinitionFiles, WriterSortsMembersAndWritesMissingReferencesAsNull) {
  MeasureDefinitions defs;
  // The positional values are the GUID, value type 2 and draw kind 5, which must come out as
  // "angle" and "LINE" below.
  UserMeasure m{"g", 2, 5, false, {}, 0, {}, {}, {}};
  m.column = 3;
  m.code = "function main() return 1 end";
  defs.measures.push_back(m);
  const auto jlu = SerializeDefinitionFile(DefinitionFile::LuaMeasures, defs);
  ASSERT_TRUE(jlu);
  // The two iterators come from separate calls, so DefinitionFileMarker has to return a reference
  // to one lasting array. Returning a copy would pair iterators of two different temporaries.
  EXPECT_EQ(jlu->substr(0, 16), std::string(DefinitionFileMarker(DefinitionFile::LuaMeasures).begin(),
                                            DefinitionFileMarker(DefinitionFile::LuaMeasures).end()));
  // Members are sorted by name whatever order the writer sets them in. A missing reference is the
  // string "null" and not a JSON null, matching what the reader expects in those places.
  EXPECT_EQ(jlu->substr(16),
            "[\n    {\n"
            "        \"cguid\": \"null\",\n"
            "        \"code\": \"function main() return 1 end\",\n"
            "        \"draw\": \"LINE\",\n"
            "        \"e\": \"angle\",\n"
            "        \"guid\": \"g\",\n"
            "        \"mguid\": \"null\",\n"
            "        \"mtype\": 3,\n"
            "        \"rguid\": \"null\"\n"
            "    }\n]");
  // Non-ASCII text is written as UTF-8, not escaped.
  defs.columns = std::vector<UserColumn>{{"c", "Länge µm", false}};
  const auto jco = SerializeDefinitionFile(DefinitionFile::ColumnTypes, defs);
  ASSERT_TRUE(jco);
  EXPECT_NE(jco->find("\"Länge µm\""), std::string::npos);
}

TEST(DefinitionFiles, LabelDefaultsWithoutItemsAreNotWritten) {
  MeasureDefinitions defs;
  defs.labelDefaults = std::vector<LabelSetting>{{"point", {2}, {}}, {"line", {5}, {}}};
  // Two settings exist, but neither has an entry, and that counts as nothing to write.
  EXPECT_FALSE(SerializeDefinitionFile(DefinitionFile::LabelDefaults, defs));
  (*defs.labelDefaults)[1].entries.push_back({"m", false});
  const auto jdw = SerializeDefinitionFile(DefinitionFile::LabelDefaults, defs);
  ASSERT_TRUE(jdw);
  MeasureDefinitions back;
  ASSERT_TRUE(ParseLabelDefaults(*jdw, back));
  // One entry anywhere is enough for the whole list to be written, so the empty "point" setting
  // comes back too.
  ASSERT_EQ(back.labelDefaults->size(), 2u);
  EXPECT_EQ((*back.labelDefaults)[1].entries, (std::vector<LabelEntry>{{"m", false}}));
  EXPECT_TRUE((*back.labelDefaults)[1].kinds.empty());  // kinds are not stored
}

TEST(DefinitionFiles, EveryFileRoundTripsOnDisk) {
  testsupport::TempDir dir("deffiles");
  std::array<bool, 6> stats{true, false, false, false, false, false};
  // The callback turns an extension into a path, such as "prog.jro" in the temporary directory.
  // The switches are passed by address, so the array has to live as long as the object.
  DefinitionFiles files([&](std::string_view ext) { return dir / ("prog" + std::string(ext)); }, &stats, {});
  MeasureDefinitions defs;
  defs.labelDefaults = std::vector<LabelSetting>{{"point", {}, {{"m1", true}}}};
  defs.objectTypes = std::vector<ObjectType>{ObjectType{"ot", {{"name", 1}, {"m2", 0}}, "Pair", {5, 5}, false}};
  defs.columns = std::vector<UserColumn>{{"col", "Col", false}};
  // The count row must equal the one rebuilt from the first switch on reading. No text callback is
  // given, so its name is the bare key "ids_count".
  defs.rowTypes = std::vector<StatisticRow>{{"d03e285c-b110-44b0-b434-d05b24832546", "ids_count"}, {"row", "Row"}};
  // The three measurements each use a different reference: m1 a user column, m2 an object type and
  // m3 a statistic row. A file read in the wrong order would lose one of them.
  UserMeasure m1{"m1", 3, 2, true, {}, 0, {}, {}, {}};
  m1.columnType = "col";
  m1.code = "a";
  UserMeasure m2{"m2", 0, 44, false, "ot", 0, {}, {}, {}};
  m2.column = 9;
  m2.code = "b";
  UserMeasure m3{"m3", 6, 0, false, {}, 0, {}, {}, {}};
  m3.column = 21;
  m3.rowType = "row";
  m3.code = "c";
  defs.measures = {m1, m2, m3};
  defs.columnPresets = std::vector<ColumnPreset>{{"Preset", {{0, 96, 1, ""}, {128, 50, 0, "col"}}}};
  for (int i = 0; i < kDefinitionFileCount; ++i) ASSERT_TRUE(files.Write(static_cast<DefinitionFile>(i), defs)) << i;
  EXPECT_EQ(Slurp(dir / "prog.jro").find("d03e285c"), std::string::npos);  // built-in rows are not stored

  MeasureDefinitions back;
  // The measures have to be read after the columns, object types and rows they refer to; the
  // comparison of defs.measures below depends on it.
  ReadDefinitionFiles(files, back);
  EXPECT_EQ(back.labelDefaults, defs.labelDefaults);
  EXPECT_EQ(back.objectTypes, defs.objectTypes);
  EXPECT_EQ(back.columns->size(), 1u);
  EXPECT_EQ(back.rowTypes, defs.rowTypes);  // the count row comes back from its switch
  EXPECT_EQ(back.measures, defs.measures);
  EXPECT_EQ(back.columnPresets, defs.columnPresets);

  // Nothing to write deletes the file; a missing file is no error.
  defs.columnPresets.reset();
  EXPECT_TRUE(files.Write(DefinitionFile::ColumnPresets, defs));
  EXPECT_FALSE(std::filesystem::exists(dir / "prog.jct"));
  // The file is already gone at this second call, and removing nothing still counts as success.
  EXPECT_TRUE(files.Write(DefinitionFile::ColumnPresets, defs));

  // A user measurement whose column type is gone is dropped; the rest still loads.
  defs.columns.reset();
  ASSERT_TRUE(files.Write(DefinitionFile::ColumnTypes, defs));
  MeasureDefinitions again;
  ReadDefinitionFiles(files, again);
  // The measure file on disk still holds all three records. m1 is dropped while reading, because
  // the column file is gone and its link no longer resolves.
  ASSERT_EQ(again.measures.size(), 2u);
  EXPECT_EQ(again.measures[0].guid, "m2");
}

TEST(DefinitionFiles, ReaderWithoutPathOrFileLeavesListsAlone) {
  std::array<bool, 6> stats{};
  // An empty path means there is nowhere to read or write. Reading then leaves the lists alone
  // without an error, while Write reports false even though there is a column to store.
  DefinitionFiles none([](std::string_view) { return std::filesystem::path(); }, &stats, {});
  MeasureDefinitions defs;
  defs.columns = std::vector<UserColumn>{{"c", "C", false}};
  ReadDefinitionFiles(none, defs);
  EXPECT_TRUE(defs.columns.has_value());
  // All switches are off and there are no user rows, so reading must not create an empty row list.
  EXPECT_FALSE(defs.rowTypes.has_value());
  EXPECT_FALSE(none.Write(DefinitionFile::ColumnTypes, defs));
}
