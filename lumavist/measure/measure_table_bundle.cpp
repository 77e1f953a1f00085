/*
 * Packs the measurement definitions and the column layout into one marked JSON file, and reads
 * such a file back. `ReadMeasureTable` builds a separate bundle and leaves the current definitions
 * alone, so `DefinitionsReplacedBy` can first list what the bundle would displace.
 * `ApplyMeasureTable` then moves the bundle in, repairs the label lists that refer to measurements
 * and tries the new layout. Label defaults are not part of the file; the current ones are kept and
 * adjusted.
 */
#include "measure/measure_table_bundle.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "measure/definition_edits.h"
#include "platform/regular_file.h"

namespace lumavist::measure {

namespace {

using nlohmann::json;

// `ReadMeasureTable` picks its sections by position in this list, so a change of order here must
// be matched in its Parse calls.
constexpr const char* kSectionKeys[] = {"meatype", "coltype", "rowtype", "luaobj", "colpreset"};

// Turns a section into an array of numbers, so its bytes need not be valid UTF-8. The cast matters
// where char is signed: byte 0xE9 would otherwise be written as -23, which `ReadBytes` refuses,
// instead of 233.
json Bytes(std::string_view bytes) {
  json array = json::array();
  for (char c : bytes) array.push_back(static_cast<unsigned char>(c));
  return array;
}

// The statistic rows with the built-in ones, which their own file leaves out.
std::string RowTypesWithBuiltins(const MeasureDefinitions& defs) {
  if (!defs.rowTypes || defs.rowTypes->empty()) return {};
  json array = json::array();
  for (const StatisticRow& r : *defs.rowTypes) array.push_back(json{{"guid", r.guid}, {"name", r.name}});
  const FileMarker& marker = DefinitionFileMarker(DefinitionFile::RowTypes);
  std::string out(marker.begin(), marker.end());
  try {
    // The strict handler throws when a name is not valid UTF-8; the section is then left empty and
    // the export goes on.
    out += array.dump(4, ' ', false, json::error_handler_t::strict);
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

// A section that has nothing to serialize becomes an empty string and so an empty array; its key
// is still written, as the reader demands every key.
std::string Section(const MeasureDefinitions& defs, DefinitionFile file) {
  if (file == DefinitionFile::RowTypes) return RowTypesWithBuiltins(defs);
  return SerializeDefinitionFile(file, defs).value_or(std::string());
}

// A member's bytes; nothing when it is not an array of integers 0..255.
std::optional<std::string> ReadBytes(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::string out;
  out.reserve(v.size());
  for (const json& b : v) {
    if (!b.is_number_integer()) return std::nullopt;
    // An unsigned number too large for int64 turns negative here and fails the range check too.
    const auto x = b.get<std::int64_t>();
    if (x < 0 || x > 255) return std::nullopt;
    out.push_back(static_cast<char>(static_cast<unsigned char>(x)));
  }
  return out;
}

// A layout array of exactly 128 integers that fit a stored slot value.
bool ReadColumns(const json& v, ColumnArray& out) {
  if (!v.is_array() || v.size() != kColumnSlots) return false;
  for (std::size_t k = 0; k < kColumnSlots; ++k) {
    const json& x = v[k];
    if (!x.is_number_integer()) return false;
    const auto n = x.get<std::int64_t>();
    if (n < 0 || n > 0xffffffffLL) return false;
    // Going through uint32 keeps all 32 bits: 0x80000001 is stored as the int32 -2147483647 and
    // gives the same key when cast back.
    out[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
  }
  return true;
}

// Builds "column / target" for a measurement. The column part starts as the guid, gives way to the
// user column's name when that is found, and to the built-in title key when `column` is not 0. The
// target is the name of the object type or statistic row, or else of the drawing kind; an unknown
// guid leaves it empty.
std::string MeasureLabel(const UserMeasure& m, const MeasureDefinitions& defs) {
  std::string text = m.columnType;
  if (defs.columns)
    for (const UserColumn& c : *defs.columns)
      if (c.identity == m.columnType) text = c.displayName;
  if (m.column != 0) text = std::string(BuiltinColumnTitleKey(m.column));
  text += " / ";
  if (m.drawKind == kObjectTypeKind && defs.objectTypes) {
    for (const ObjectType& t : *defs.objectTypes)
      if (t.guid == m.objectType) text += t.name;
  } else if (m.drawKind == 0 && defs.rowTypes) {
    for (const StatisticRow& r : *defs.rowTypes)
      if (r.guid == m.rowType) text += r.name;
  } else {
    text += MeasureKindName(m.drawKind);
  }
  return text;
}

// Adds the name of each item in `now` that has no equal in `bundle`, with `same` deciding what
// equal means. An absent bundle list matches nothing, so every current item is reported.
template <class T, class Same, class Name>
void Collect(std::vector<std::string>& out, const std::optional<std::vector<T>>& now,
             const std::optional<std::vector<T>>& bundle, Same same, Name name) {
  if (!now) return;
  for (const T& a : *now) {
    const bool kept = bundle && std::any_of(bundle->begin(), bundle->end(), [&](const T& b) { return same(a, b); });
    if (!kept) out.push_back(name(a));
  }
}

}  // namespace

std::string ExportMeasureTable(const MeasureDefinitions& defs, const ColumnLayout& layout) {
  // nlohmann's object keeps its keys sorted, which is the order the file needs.
  json root = json::object();
  root["meatype"] = Bytes(Section(defs, DefinitionFile::ObjectTypes));
  root["coltype"] = Bytes(Section(defs, DefinitionFile::ColumnTypes));
  root["rowtype"] = Bytes(Section(defs, DefinitionFile::RowTypes));
  root["luaobj"] = Bytes(Section(defs, DefinitionFile::LuaMeasures));
  root["colpreset"] = Bytes(Section(defs, DefinitionFile::ColumnPresets));
  json order = json::array(), width = json::array(), visible = json::array();
  for (std::size_t k = 0; k < kColumnSlots; ++k) {
    // `ReadColumns` refuses a whole file over one negative number, so negative widths are written
    // as 0.
    width.push_back(std::max<std::int32_t>(layout.width[k], 0));
    visible.push_back(layout.visible[k] != 0 ? 1 : 0);
    const ColumnId& id = layout.id[k];
    // The layout knows a user column by its identity, the file by its position in `defs.columns`:
    // the third one gets kUserColumnBit + 2. A built-in column is written as its id. Key 0 stands
    // for an empty slot, an unknown user column or an id out of range.
    std::uint32_t key = 0;
    if (id.IsUser()) {
      if (defs.columns) {
        const auto it = std::find_if(defs.columns->begin(), defs.columns->end(),
                                     [&](const UserColumn& c) { return c.identity == id.user; });
        if (it != defs.columns->end())
          key = kUserColumnBit + static_cast<std::uint32_t>(it - defs.columns->begin());
      }
    } else if (id.builtin > 0 && id.builtin < kBuiltinColumnCount) {
      key = static_cast<std::uint32_t>(id.builtin);
    }
    order.push_back(key);
  }
  root["order"] = std::move(order);
  root["visible"] = std::move(visible);
  root["width"] = std::move(width);
  std::string out(kMeasureTableMarker.begin(), kMeasureTableMarker.end());
  // The tree holds only numbers and fixed keys, so the text is plain ASCII without a zero byte,
  // which the reader takes as the end.
  out += root.dump();
  return out;
}

std::optional<MeasureTableBundle> ReadMeasureTable(std::string_view bytes) {
  // A file of just the marker has no JSON to parse. Checking the size first also keeps the memcmp
  // inside the buffer.
  if (bytes.size() <= kMeasureTableMarker.size() || bytes.size() > kMaxMeasureTableBytes) return std::nullopt;
  if (std::memcmp(bytes.data(), kMeasureTableMarker.data(), kMeasureTableMarker.size()) != 0) return std::nullopt;
  std::string_view text = bytes.substr(kMeasureTableMarker.size());
  // Without a zero byte find() gives npos and the whole text is kept.
  text = text.substr(0, text.find('\0'));
  // The last argument turns exceptions off; bad JSON comes back as a discarded value.
  const json root = json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  // With every key known to be present, the at() calls below cannot throw.
  for (const char* key : {"meatype", "coltype", "rowtype", "luaobj", "colpreset", "width", "visible", "order"})
    if (!root.contains(key)) return std::nullopt;
  std::string sections[5];
  for (int i = 0; i < 5; ++i) {
    auto b = ReadBytes(root.at(kSectionKeys[i]));
    if (!b) return std::nullopt;
    sections[i] = std::move(*b);
  }
  MeasureTableBundle table;
  if (!ReadColumns(root.at("width"), table.width) || !ReadColumns(root.at("visible"), table.visible) ||
      !ReadColumns(root.at("order"), table.order))
    return std::nullopt;
  // The measurements resolve their references against the three lists before them.
  ParseRowTypes(sections[2], table.defs);
  ParseObjectTypes(sections[0], table.defs);
  ParseColumnTypes(sections[1], table.defs);
  ParseLuaMeasures(sections[3], table.defs);
  ParseColumnPresets(sections[4], table.defs);
  // Any value other than 0 counts as visible and is brought to the 1 that the export writes.
  for (std::int32_t& v : table.visible) v = v != 0 ? 1 : 0;
  return table;
}

// Names what applying `table` would lose. An item that differs in any compared field counts as
// lost, so a measurement with the same guid but another script is listed.
std::vector<std::string> DefinitionsReplacedBy(const MeasureDefinitions& current, const MeasureTableBundle& table) {
  std::vector<std::string> out;
  const MeasureDefinitions& b = table.defs;
  Collect(out, current.objectTypes, b.objectTypes, [](const ObjectType& x, const ObjectType& y) { return x == y; },
          [](const ObjectType& t) { return t.name; });
  Collect(out, current.columns, b.columns,
          [](const UserColumn& x, const UserColumn& y) {
            // Columns are compared by identity and name alone; other differences are not reported.
            return x.identity == y.identity && x.displayName == y.displayName;
          },
          [](const UserColumn& c) { return c.displayName; });
  // Built-in rows are left out, as they are not the user's to lose. With no user rows the list
  // stays absent and `Collect` adds nothing.
  std::optional<std::vector<StatisticRow>> rows;
  for (const StatisticRow& r : current.rowTypes.value_or(std::vector<StatisticRow>{}))
    if (!IsBuiltinRowType(r.guid)) rows.emplace().push_back(r);
  Collect(out, rows, b.rowTypes, [](const StatisticRow& x, const StatisticRow& y) { return x == y; },
          [](const StatisticRow& r) { return r.name; });
  for (const UserMeasure& m : current.measures) {
    if (std::none_of(b.measures.begin(), b.measures.end(), [&](const UserMeasure& n) { return n == m; }))
      out.push_back(MeasureLabel(m, current));
  }
  Collect(out, current.columnPresets, b.columnPresets, [](const ColumnPreset& x, const ColumnPreset& y) { return x == y; },
          [](const ColumnPreset& p) { return p.name; });
  return out;
}

// Replaces the definitions in every case; the result only tells whether the bundle's column layout
// was accepted as well.
bool ApplyMeasureTable(MeasureDefinitions& defs, ColumnLayout& layout, MeasureTableBundle table, std::int32_t dpiX,
                       const std::function<std::string(std::string_view key)>& text) {
  defs.objectTypes = std::move(table.defs.objectTypes);
  defs.columns = std::move(table.defs.columns);
  defs.rowTypes = std::move(table.defs.rowTypes);
  defs.measures = std::move(table.defs.measures);
  defs.columnPresets = std::move(table.defs.columnPresets);
  // Both calls compare against `defs.measures`, so they must follow the moves above.
  SyncLabelDefaultsWithMeasures(defs);
  SyncObjectTypesWithMeasures(defs);

  // Slots 1..26 without a key show their own built-in column.
  for (std::size_t k = 1; k < static_cast<std::size_t>(kBuiltinColumnCount); ++k)
    if (table.order[k] == 0) table.order[k] = static_cast<std::int32_t>(k);
  // Validation works on a copy, so a refused layout leaves the current one as it was.
  ColumnLayout candidate = layout;
  if (ValidateColumnLayout(candidate, table.order, table.width, table.visible, defs.columns, dpiX)) {
    layout = std::move(candidate);
    UpdateColumnTitles(layout, defs.columns, text);
    return true;
  }
  // The old layout stays; it must not keep showing columns that are gone.
  FollowUserColumns(layout, defs.columns.value_or(std::vector<UserColumn>{}), dpiX);
  UpdateColumnTitles(layout, defs.columns, text);
  return false;
}

// Applies the same size limit as `ReadMeasureTable`, which still has to check and parse the bytes.
// The result of the platform call is passed on unchanged.
int ReadMeasureTableFile(const std::filesystem::path& path, std::string& bytes) {
  return platform::ReadRegularFile(path, kMaxMeasureTableBytes, bytes);
}

}  // namespace lumavist::measure
