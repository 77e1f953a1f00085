/*
 * Turns the definition lists into file contents and back: a file is a 16-byte marker followed by a
 * JSON array of records. On reading, a list is built apart and replaces the one in the definitions
 * only when at least one record was kept. ParseLuaMeasures looks up references in the object
 * types, rows and columns already loaded, so those three have to be read before it. On writing, a
 * list with nothing to store yields no content, and Write then removes the file. Built-in rows are
 * not stored; RefreshBuiltinRowTypes puts them in again after a read.
 */
#include "measure/definition_files.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace lumavist::measure {

namespace {

using nlohmann::json;

// Indexed by the DefinitionFile value, as is `kExtensions`, so both tables have to keep the
// enumerators' order. ParseArray refuses a file whose first 16 bytes differ, so a changed entry
// makes existing files of that kind unreadable.
constexpr FileMarker kMarkers[kDefinitionFileCount] = {
    {0x6f, 0x30, 0x3c, 0x67, 0x47, 0x3a, 0x81, 0x42, 0x84, 0x52, 0x3e, 0xe1, 0x5c, 0x81, 0x32, 0x35},
    {0x05, 0xeb, 0x09, 0xc3, 0x92, 0x80, 0x7c, 0x47, 0xa2, 0xd5, 0xe7, 0xd1, 0x94, 0x79, 0xa2, 0x88},
    {0xdd, 0x40, 0x2b, 0x07, 0x32, 0x5c, 0x7e, 0x4e, 0x9b, 0xcb, 0x3a, 0x78, 0x9d, 0xab, 0x8b, 0xb8},
    {0x00, 0x31, 0xcb, 0xd1, 0x11, 0x38, 0x9d, 0x4e, 0x88, 0xb7, 0xae, 0xcf, 0xc8, 0x49, 0xa9, 0xf0},
    {0x71, 0x6f, 0x42, 0x97, 0xaf, 0x4d, 0x24, 0x40, 0xa8, 0x9f, 0xce, 0x8b, 0xfd, 0xae, 0xcd, 0x08},
    {0xf9, 0xc9, 0xe3, 0x60, 0xe3, 0x31, 0x18, 0x46, 0xbf, 0x43, 0x8d, 0x65, 0x62, 0xf2, 0xf2, 0xd6},
};
constexpr std::string_view kExtensions[kDefinitionFileCount] = {".jdw", ".joj", ".jco", ".jro", ".jlu", ".jct"};

// The position is the value type number, as DefaultValueTypeForColumn answers it: 2 is "angle".
// Files store the name, so after a renaming the old name in an existing file reads back as 0,
// "real".
constexpr std::string_view kValueTypeNames[] = {"real", "length", "angle", "area", "percent", "bool", "string"};

struct KindName {
  std::int32_t kind;
  std::string_view name;
};
// Searched by number when writing and by name when reading. The numbers are neither in order nor
// without gaps (1, 9 and 26 have no entry), so a kind cannot serve as an index.
constexpr KindName kKindNames[] = {
    {0, "NONE"},          {2, "POINT"},          {3, "ANGLE3"},           {4, "ANGLE4"},          {5, "LINE"},
    {6, "RECT2"},         {33, "RECT3"},         {7, "ELLIPSE2P"},        {31, "ELLIPSE5P"},      {32, "ELLIPSE3P"},
    {8, "POLY"},          {34, "POLY2"},         {10, "PARALLEL2"},       {11, "VERTICAL4"},      {12, "ARC"},
    {13, "CIRCLE1"},      {14, "CIRCLE2"},       {15, "CIRCLE3"},         {16, "ANNULUS"},        {17, "ANNULUS3"},
    {18, "VERTICAL3"},    {19, "VLINE"},         {20, "HLINE"},           {21, "TWOCIRCLE3"},     {22, "TWOCIRCLE1"},
    {23, "PARALLEL4"},    {24, "CURVE1"},        {25, "CURVE2"},          {27, "LINE3P"},         {28, "VLINE3P"},
    {29, "HLINE3P"},      {30, "LINEMULTI"},     {35, "PROFILEDEGREE"},   {36, "CIRCLEHOLLOWNESS"},
    {37, "POLYHOLLOWNESS"}, {38, "FLATNESSRATIO"}, {44, "MEAOBJ"},        {39, "PARALLELANY"},    {40, "PARALLEL3"},
    {41, "VERTICALANY"},  {42, "NCR1"},          {43, "NCR2"},
};

// Between 3 and 21 only 7 and 8 are left out. Column 0 is not listed either; callers test for a
// user column on their own.
constexpr std::int32_t kOverridableColumns[] = {3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
// Of the kinds named above, 0, 39, 41 and 44 are missing. ParseLuaMeasures accepts 0 and
// `kObjectTypeKind` by their row or object type reference instead.
constexpr std::int32_t kLuaMeasureKinds[] = {2,  3,  4,  5,  19, 20, 27, 28, 29, 30, 6,  33, 7,  32, 31, 8,  34, 40, 10,
                                             23, 11, 18, 12, 13, 14, 15, 16, 17, 21, 22, 24, 25, 35, 36, 37, 38, 42, 43};
constexpr std::int32_t kKindObjectType = kObjectTypeKind;
constexpr std::int32_t kUserColumnPresetId = 128;

// Strings and references. A missing reference is the text "null".
std::string Str(const json& o, const char* key) { return o.at(key).get<std::string>(); }
// An empty reference is written as a text rather than left out because Str throws on a missing
// key.
std::string Ref(const std::string& guid) { return guid.empty() ? std::string("null") : guid; }

// The JSON array behind a matching marker; throws on anything else. A NUL ends the text.
json ParseArray(std::string_view content, DefinitionFile file) {
  const FileMarker& marker = DefinitionFileMarker(file);
  // The size test comes first so that memcmp does not read past a short content; a marker with
  // nothing behind it is refused as well.
  if (content.size() <= marker.size() || std::memcmp(content.data(), marker.data(), marker.size()) != 0)
    throw std::runtime_error("marker");
  std::string_view text = content.substr(marker.size());
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  json array = json::parse(text.begin(), text.end());
  // A JSON object can be iterated too, so without this test its values would be taken for records.
  if (!array.is_array()) throw std::runtime_error("not an array");
  return array;
}

// Runs `parse` and keeps its list only when it read and kept records.
template <typename List, typename Fn>
bool ParseInto(std::string_view content, DefinitionFile file, std::optional<List>& target, Fn&& parse) {
  // A record can fail in two ways: an exception, such as for a missing key, refuses the whole
  // file, while a parser that returns without adding leaves out just that record. Records go into
  // a local list, so a fault in the tenth does not leave nine in `target`.
  List list;
  try {
    const json array = ParseArray(content, file);
    for (const json& item : array) parse(item, list);
  } catch (const std::exception&) {
    return false;
  }
  if (list.empty()) return false;
  target = std::move(list);
  return true;
}

LabelEntry LabelEntryFromJson(const json& o) { return LabelEntry{Str(o, "guid"), o.at("enable").get<bool>()}; }
json LabelEntryToJson(const std::string& guid, bool enabled) { return json{{"guid", guid}, {"enable", enabled}}; }

// Takes whole numbers, fractions and booleans: 3.9 gives 3, true gives 1. A number outside 32 bits
// throws instead of wrapping, which makes ParseInto refuse the file.
std::int32_t Int(const json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (!v.is_number()) throw std::runtime_error("number");
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Written as a negation so that a NaN, which fails both comparisons, is refused too. The test
    // has to precede the cast, as converting a double out of range is undefined.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) throw std::runtime_error("range");
    return static_cast<std::int32_t>(d);
  }
  // The JSON parser keeps non-negative integers as unsigned and negative ones as signed, so each
  // is checked in its own 64-bit type: 2147483648 is refused here and does not become -2147483648.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > 0x7FFFFFFFu) throw std::runtime_error("range");
    return static_cast<std::int32_t>(u);
  }
  const auto i = v.get<std::int64_t>();
  if (i < INT32_MIN || i > INT32_MAX) throw std::runtime_error("range");
  return static_cast<std::int32_t>(i);
}
std::int32_t KindFromJson(const json& v) { return v.is_string() ? MeasureKindFromName(v.get_ref<const std::string&>()) : 0; }

template <typename T, typename Pred>
bool Has(const std::optional<std::vector<T>>& list, Pred pred) {
  return list && std::any_of(list->begin(), list->end(), pred);
}

}  // namespace

const FileMarker& DefinitionFileMarker(DefinitionFile file) { return kMarkers[static_cast<std::int32_t>(file)]; }
std::string_view DefinitionFileExtension(DefinitionFile file) { return kExtensions[static_cast<std::int32_t>(file)]; }

std::string_view ColumnValueTypeName(std::int32_t valueType) {
  return valueType >= 0 && valueType < static_cast<std::int32_t>(std::size(kValueTypeNames))
             ? kValueTypeNames[valueType]
             : kValueTypeNames[0];
}
std::int32_t ColumnValueTypeFromName(std::string_view name) {
  const auto it = std::find(std::begin(kValueTypeNames), std::end(kValueTypeNames), name);
  return it == std::end(kValueTypeNames) ? 0 : static_cast<std::int32_t>(it - std::begin(kValueTypeNames));
}
// A kind without an entry is written as "NONE" and reads back as 0, so 26 would not survive a
// save.
std::string_view MeasureKindName(std::int32_t kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "NONE";
}
std::int32_t MeasureKindFromName(std::string_view name) {
  for (const KindName& k : kKindNames)
    if (k.name == name) return k.kind;
  return 0;
}
bool IsLuaOverridableColumn(std::int32_t column) {
  return std::find(std::begin(kOverridableColumns), std::end(kOverridableColumns), column) != std::end(kOverridableColumns);
}
std::span<const std::int32_t> LuaOverridableColumns() { return kOverridableColumns; }
std::span<const std::int32_t> LuaMeasureKinds() { return kLuaMeasureKinds; }

bool IsLuaMeasureKind(std::int32_t kind) {
  return std::find(std::begin(kLuaMeasureKinds), std::end(kLuaMeasureKinds), kind) != std::end(kLuaMeasureKinds);
}

// The one test that separates built-in rows from the user's: the refresh, the writer and
// UserRowTypes all go by it.
bool IsBuiltinRowType(std::string_view guid) {
  return std::any_of(std::begin(kBuiltinRowTypes), std::end(kBuiltinRowTypes),
                     [&](const BuiltinRowType& r) { return r.guid == guid; });
}

// Builds the list anew: switched-on built-in rows in table order, then the user's rows in the
// order they had. Old built-in rows are dropped on the way, so repeated calls do not double them,
// and a switched-off statistic or a changed name takes effect.
void RefreshBuiltinRowTypes(MeasureDefinitions& defs, const std::array<bool, 6>& statistics,
                            const std::function<std::string(std::string_view key)>& text) {
  std::vector<StatisticRow> rows;
  for (const BuiltinRowType& b : kBuiltinRowTypes) {
    if (!statistics[static_cast<std::size_t>(b.statistic)]) continue;
    rows.push_back(StatisticRow{std::string(b.guid), text ? text(b.nameKey) : std::string(b.nameKey)});
  }
  if (defs.rowTypes) {
    for (const StatisticRow& r : *defs.rowTypes)
      if (!IsBuiltinRowType(r.guid)) rows.push_back(r);
  }
  if (rows.empty())
    defs.rowTypes.reset();
  else
    defs.rowTypes = std::move(rows);
}

bool ParseLabelDefaults(std::string_view content, MeasureDefinitions& defs) {
  return ParseInto(content, DefinitionFile::LabelDefaults, defs.labelDefaults,
                   [](const json& o, std::vector<LabelSetting>& list) {
                     LabelSetting s;
                     s.typeName = Str(o, "type");
                     for (const json& e : o.at("label").get_ref<const json::array_t&>())
                       s.entries.push_back(LabelEntryFromJson(e));
                     list.push_back(std::move(s));
                   });
}

bool ParseObjectTypes(std::string_view content, MeasureDefinitions& defs) {
  const bool ok = ParseInto(content, DefinitionFile::ObjectTypes, defs.objectTypes,
                            [](const json& o, std::vector<ObjectType>& list) {
                              ObjectType t;
                              t.guid = Str(o, "guid");
                              t.name = Str(o, "name");
                              // Unknown kind names are not skipped but added as 0, so a type with
                              // only such names still has kinds and passes the test at the end.
                              for (const json& k : o.at("vec").get_ref<const json::array_t&>())
                                t.kinds.push_back(KindFromJson(k));
                              // The label and the sub-label switch are optional: a fault
                              // keeps what was read before it.
                              try {
                                for (const json& e : o.at("label").get_ref<const json::array_t&>()) {
                                  const LabelEntry entry = LabelEntryFromJson(e);
                                  t.measures.push_back(MeasureReference{entry.guid, entry.enabled ? std::uint8_t{1} : std::uint8_t{0}});
                                }
                                // Read after the labels, so a fault in a label entry also leaves
                                // this switch at its initial value.
                                t.showSubLabel = o.at("showsublabel").get<bool>();
                              } catch (const std::exception&) {
                              }
                              if (t.guid.empty() || t.name.empty() || t.kinds.empty()) return;
                              list.push_back(std::move(t));
                            });
  return ok;
}

bool ParseColumnTypes(std::string_view content, MeasureDefinitions& defs) {
  return ParseInto(content, DefinitionFile::ColumnTypes, defs.columns, [](const json& o, std::vector<UserColumn>& list) {
    UserColumn c{Str(o, "guid"), Str(o, "name"), false};
    if (!c.identity.empty() && !c.displayName.empty()) list.push_back(std::move(c));
  });
}

bool ParseRowTypes(std::string_view content, MeasureDefinitions& defs) {
  return ParseInto(content, DefinitionFile::RowTypes, defs.rowTypes, [](const json& o, std::vector<StatisticRow>& list) {
    StatisticRow r{Str(o, "guid"), Str(o, "name")};
    if (!r.guid.empty() && !r.name.empty()) list.push_back(std::move(r));
  });
}

bool ParseLuaMeasures(std::string_view content, MeasureDefinitions& defs) {
  std::optional<std::vector<UserMeasure>> read;
  const bool ok = ParseInto(content, DefinitionFile::LuaMeasures, read, [&defs](const json& o, std::vector<UserMeasure>& list) {
    UserMeasure m;
    m.guid = Str(o, "guid");
    m.column = Int(o.at("mtype"));
    const json& e = o.at("e");
    m.valueType = e.is_string() ? ColumnValueTypeFromName(e.get_ref<const std::string&>()) : 0;
    m.drawKind = KindFromJson(o.at("draw"));
    // A draw kind outside the table needs a reference that resolves: kind 0 with the "rguid" of a
    // loaded row is kept, with another text it stays unresolved and the record is left out below.
    bool kindResolved = IsLuaMeasureKind(m.drawKind);
    if (m.drawKind == kKindObjectType) {
      const std::string ref = Str(o, "mguid");
      if (Has(defs.objectTypes, [&](const ObjectType& t) { return t.guid == ref; })) m.objectType = ref;
      kindResolved = !m.objectType.empty();
    } else if (m.drawKind == 0) {
      const std::string ref = Str(o, "rguid");
      if (Has(defs.rowTypes, [&](const StatisticRow& r) { return r.guid == ref; })) m.rowType = ref;
      kindResolved = !m.rowType.empty();
    }
    bool columnResolved = IsLuaOverridableColumn(m.column);
    if (m.column == 0) {
      const std::string ref = Str(o, "cguid");
      if (Has(defs.columns, [&](const UserColumn& c) { return c.identity == ref; })) m.columnType = ref;
      columnResolved = !m.columnType.empty();
    }
    m.hasLinkedColumn = !m.columnType.empty();
    m.code = Str(o, "code");
    // An unresolved record is left out while the others are still read. It is then gone from the
    // list, so the next write of this file loses it too, which is why the lists it refers to have
    // to be loaded first.
    if (!m.guid.empty() && !m.code.empty() && columnResolved && kindResolved) list.push_back(std::move(m));
  });
  if (ok) defs.measures = std::move(*read);
  return ok;
}

bool ParseColumnPresets(std::string_view content, MeasureDefinitions& defs) {
  return ParseInto(content, DefinitionFile::ColumnPresets, defs.columnPresets,
                   [](const json& o, std::vector<ColumnPreset>& list) {
                     ColumnPreset p;
                     p.name = Str(o, "name");
                     for (const json& c : o.at("vec").get_ref<const json::array_t&>()) {
                       ColumnPresetColumn col{Int(c.at("mtype")), Int(c.at("width")), Int(c.at("visible")), Str(c, "guid")};
                       // Drops just this column; the preset stays as long as another column is
                       // left.
                       if (col.width < 0 || (col.column > kUserColumnPresetId && col.guid.empty())) continue;
                       p.columns.push_back(std::move(col));
                     }
                     if (!p.name.empty() && !p.columns.empty()) list.push_back(std::move(p));
                   });
}

bool ParseDefinitionFile(DefinitionFile file, std::string_view content, MeasureDefinitions& defs) {
  // Without a default case the compiler can point out an enumerator that has no parser; the return
  // below is reached only by a value that is none of them.
  switch (file) {
    case DefinitionFile::LabelDefaults: return ParseLabelDefaults(content, defs);
    case DefinitionFile::ObjectTypes: return ParseObjectTypes(content, defs);
    case DefinitionFile::ColumnTypes: return ParseColumnTypes(content, defs);
    case DefinitionFile::RowTypes: return ParseRowTypes(content, defs);
    case DefinitionFile::LuaMeasures: return ParseLuaMeasures(content, defs);
    case DefinitionFile::ColumnPresets: return ParseColumnPresets(content, defs);
  }
  return false;
}

std::optional<std::string> SerializeDefinitionFile(DefinitionFile file, const MeasureDefinitions& defs) {
  json array = json::array();
  switch (file) {
    case DefinitionFile::LabelDefaults:
      if (!defs.labelDefaults) return std::nullopt;
      // Sets that all lack entries count as nothing to store. Once one set has an entry, the empty
      // ones are written along with it.
      if (std::none_of(defs.labelDefaults->begin(), defs.labelDefaults->end(),
                       [](const LabelSetting& s) { return !s.entries.empty(); }))
        return std::nullopt;
      for (const LabelSetting& s : *defs.labelDefaults) {
        json label = json::array();
        for (const LabelEntry& e : s.entries) label.push_back(LabelEntryToJson(e.guid, e.enabled));
        array.push_back(json{{"type", s.typeName}, {"label", label}});
      }
      break;
    case DefinitionFile::ObjectTypes:
      if (!defs.objectTypes) return std::nullopt;
      for (const ObjectType& t : *defs.objectTypes) {
        json kinds = json::array();
        for (std::int32_t k : t.kinds) kinds.push_back(MeasureKindName(k));
        json label = json::array();
        for (const MeasureReference& r : t.measures) label.push_back(LabelEntryToJson(r.text, r.flag != 0));
        array.push_back(json{{"guid", t.guid}, {"name", t.name}, {"vec", kinds}, {"label", label},
                             {"showsublabel", t.showSubLabel}});
      }
      break;
    case DefinitionFile::ColumnTypes:
      if (!defs.columns) return std::nullopt;
      for (const UserColumn& c : *defs.columns) array.push_back(json{{"guid", c.identity}, {"name", c.displayName}});
      break;
    case DefinitionFile::RowTypes:
      if (!defs.rowTypes) return std::nullopt;
      // A list of built-in rows alone leaves the array empty, so no content results.
      for (const StatisticRow& r : *defs.rowTypes)
        if (!IsBuiltinRowType(r.guid)) array.push_back(json{{"guid", r.guid}, {"name", r.name}});
      break;
    case DefinitionFile::LuaMeasures:
      // The three references are written whatever the kind is; the reader looks only at the ones
      // that the column and the draw kind call for.
      for (const UserMeasure& m : defs.measures) {
        array.push_back(json{{"guid", m.guid},
                             {"mtype", m.column},
                             {"e", ColumnValueTypeName(m.valueType)},
                             {"draw", MeasureKindName(m.drawKind)},
                             {"cguid", Ref(m.columnType)},
                             {"mguid", Ref(m.objectType)},
                             {"rguid", Ref(m.rowType)},
                             {"code", m.code}});
      }
      break;
    case DefinitionFile::ColumnPresets:
      if (!defs.columnPresets) return std::nullopt;
      for (const ColumnPreset& p : *defs.columnPresets) {
        json columns = json::array();
        for (const ColumnPresetColumn& c : p.columns)
          columns.push_back(json{{"mtype", c.column}, {"width", c.width}, {"visible", c.visible}, {"guid", c.guid}});
        array.push_back(json{{"name", p.name}, {"vec", columns}});
      }
      break;
  }
  if (array.empty()) return std::nullopt;
  const FileMarker& marker = DefinitionFileMarker(file);
  std::string out(marker.begin(), marker.end());
  // Text that is not UTF-8 cannot be stored; such a list is not written.
  try {
    // Indented by four spaces, with non-ASCII text kept as UTF-8 rather than escaped; `strict`
    // makes invalid UTF-8 throw.
    out += array.dump(4, ' ', false, json::error_handler_t::strict);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return out;
}

int ReadMeasureCodeFile(const std::filesystem::path& path, std::string& text) {
  // 16 << 20 is 16777216 bytes, or 16 MiB.
  constexpr std::size_t kMaxCodeBytes = 16 << 20;
  return platform::ReadRegularFile(path, kMaxCodeBytes, text);
}

// The array behind `statistics` is pointed to, not copied: it has to outlive this object, and
// switches changed later count at the next ReadRowTypesFile.
DefinitionFiles::DefinitionFiles(PathFor path, const std::array<bool, 6>* statistics,
                                 std::function<std::string(std::string_view key)> text)
    : path_(std::move(path)), statistics_(statistics), text_(std::move(text)) {}

void DefinitionFiles::Read(DefinitionFile file, MeasureDefinitions& defs) const {
  const std::filesystem::path p = path_ ? path_(DefinitionFileExtension(file)) : std::filesystem::path();
  if (p.empty()) return;
  // These files hold a few records; anything far larger is not one of them.
  constexpr std::size_t kMaxSize = 64 << 20;
  std::string content;
  if (platform::ReadRegularFile(p, kMaxSize, content) != 0 || content.size() <= sizeof(FileMarker)) return;
  ParseDefinitionFile(file, content, defs);
}

void DefinitionFiles::ReadRowTypesFile(MeasureDefinitions& defs) {
  Read(DefinitionFile::RowTypes, defs);
  // Runs even when the file is missing or unusable, so switched-on built-in rows are there
  // regardless. Without `statistics_` the six switches are false and no built-in row is added.
  RefreshBuiltinRowTypes(defs, statistics_ ? *statistics_ : std::array<bool, 6>{}, text_);
}

bool DefinitionFiles::Write(DefinitionFile file, const MeasureDefinitions& defs) const {
  const std::filesystem::path p = path_ ? path_(DefinitionFileExtension(file)) : std::filesystem::path();
  if (p.empty()) return false;
  const std::optional<std::string> content = SerializeDefinitionFile(file, defs);
  if (!content) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so this counts as success.
    std::filesystem::remove(p, ec);
    return !ec;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content->data());
  return platform::ReplaceFileAtomically(p.string(), std::span<const std::uint8_t>(bytes, content->size())) == 0;
}

}  // namespace lumavist::measure
