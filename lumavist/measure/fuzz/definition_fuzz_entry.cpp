/*
 * Fuzzes the readers of user definitions, first as single files and then as a bundled measure
 * table. Both entry points use the first byte for options and the rest as content, and both stop
 * quietly when the reader refuses it. Accepted content is checked against the rules for kept
 * entries or for the column layout, then written, read again and compared. A failed comparison
 * aborts the process.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/file_fuzz_entries.h"
#include "measure/definition_files.h"
#include "measure/measure_table_bundle.h"

namespace lumavist::measure::fuzz {
namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

void FuzzDefinitionFiles(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  // The first byte picks the reader and whether its marker is put in front of the rest,
  // so the JSON reading is reached.
  const auto file = static_cast<DefinitionFile>(data[0] % kDefinitionFileCount);
  std::string content;
  if (data[0] & 0x80) {
    const FileMarker& m = DefinitionFileMarker(file);
    content.assign(m.begin(), m.end());
  }
  content.append(reinterpret_cast<const char*>(data + 1), size - 1);

  // References resolve against lists that exist, as at start-up.
  MeasureDefinitions defs;
  // The identifiers c, o and r are the ones the checks on Lua measures below expect, so these
  // lists and those checks must change together.
  defs.columns = std::vector<UserColumn>{{"c", "C", false}};
  defs.objectTypes = std::vector<ObjectType>{ObjectType{"o", {}, "O", {5}, true}};
  defs.rowTypes = std::vector<StatisticRow>{{"r", "R"}};
  if (!ParseDefinitionFile(file, content, defs)) return;

  // What was kept obeys the dropping rules.
  if (file == DefinitionFile::LuaMeasures) {
    for (const UserMeasure& m : defs.measures) {
      Check(!m.guid.empty() && !m.code.empty());
      // A measure must name either an overridable built-in column or, with column 0, the seeded
      // user column c.
      Check(IsLuaOverridableColumn(m.column) || (m.column == 0 && m.columnType == "c"));
      // The same holds for the target: a Lua measure kind, kind 44 with object type o, or kind 0
      // with row type r.
      Check(IsLuaMeasureKind(m.drawKind) || (m.drawKind == 44 && m.objectType == "o") ||
            (m.drawKind == 0 && m.rowType == "r"));
    }
  }
  if (file == DefinitionFile::ColumnPresets) {
    for (const ColumnPreset& p : *defs.columnPresets) {
      Check(!p.name.empty() && !p.columns.empty());
      // A column number above 128 is accepted only with a guid: 200 with an empty guid aborts.
      for (const ColumnPresetColumn& c : p.columns) Check(c.width >= 0 && (c.column <= 128 || !c.guid.empty()));
    }
  }

  // A list that was read survives writing and reading again unchanged.
  const std::optional<std::string> written = SerializeDefinitionFile(file, defs);
  // A list that the serializer declines to write ends the run without counting as a failure.
  if (!written) return;
  MeasureDefinitions again;
  again.columns = defs.columns;
  again.objectTypes = std::vector<ObjectType>{ObjectType{"o", {}, "O", {5}, true}};
  again.rowTypes = defs.rowTypes;
  // For these three files the preloaded lists are what is being tested. Starting from empty
  // definitions makes the comparison depend on the second read rather than on values copied in
  // above.
  if (file == DefinitionFile::ObjectTypes || file == DefinitionFile::ColumnTypes || file == DefinitionFile::RowTypes)
    again = MeasureDefinitions{};
  Check(ParseDefinitionFile(file, *written, again));
  switch (file) {
    case DefinitionFile::LabelDefaults: Check(again.labelDefaults == defs.labelDefaults); break;
    case DefinitionFile::ObjectTypes: Check(again.objectTypes == defs.objectTypes); break;
    // Columns are compared by count alone, while the other lists are compared by value.
    case DefinitionFile::ColumnTypes: Check(again.columns->size() == defs.columns->size()); break;
    case DefinitionFile::RowTypes: Check(again.rowTypes == defs.rowTypes); break;
    case DefinitionFile::LuaMeasures: Check(again.measures == defs.measures); break;
    case DefinitionFile::ColumnPresets: Check(again.columnPresets == defs.columnPresets); break;
  }
}

void FuzzMeasureTableBundle(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  std::string bytes;
  if (data[0] & 1) bytes.assign(kMeasureTableMarker.begin(), kMeasureTableMarker.end());
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<MeasureTableBundle> table = ReadMeasureTable(bytes);
  if (!table) return;

  // Importing keeps every layout slot pointing at a column that exists.
  MeasureDefinitions defs;
  ColumnLayout layout = DefaultColumnLayout(96);
  // Taken before the table is moved into the import, since the export below needs the definitions
  // as they were read.
  const MeasureDefinitions read = table->defs;
  // The callback returns each key as its own text, so no translations are needed.
  ApplyMeasureTable(defs, layout, std::move(*table), 96, [](std::string_view key) { return std::string(key); });
  // Built-in columns are skipped; a user column in the layout must match the identity of a column
  // now in defs.
  for (const ColumnId& id : layout.id) {
    if (!id.IsUser()) continue;
    Check(defs.columns && std::any_of(defs.columns->begin(), defs.columns->end(),
                                      [&](const UserColumn& c) { return c.identity == id.user; }));
  }

  // What was read survives exporting and reading again unchanged.
  std::optional<MeasureTableBundle> again = ReadMeasureTable(ExportMeasureTable(read, layout));
  Check(again.has_value());
  Check(again->defs.objectTypes == read.objectTypes);
  Check(again->defs.rowTypes == read.rowTypes);
  Check(again->defs.measures == read.measures);
  Check(again->defs.columnPresets == read.columnPresets);
  // Presence is compared first, which makes the dereference in the size check valid for both
  // sides.
  Check(again->defs.columns.has_value() == read.columns.has_value());
  if (read.columns) Check(again->defs.columns->size() == read.columns->size());
}

}  // namespace lumavist::measure::fuzz
