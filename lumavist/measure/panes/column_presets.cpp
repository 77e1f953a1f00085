/*
 * Turns a column layout into a named preset, checks a preset against the user columns that exist,
 * and writes it back into a layout. A user column carries the marker kPresetUserColumn and its
 * guid instead of a built-in number, and the check and the apply step tell the two apart by that
 * marker. NormalizeColumnPreset belongs before ApplyColumnPreset, with the same users list,
 * because applying looks user columns up again and gives no id or title to one it cannot find.
 */
#include "measure/panes/column_presets.h"

#include <algorithm>
#include <set>

#include "measure/mobj.h"
#include "platform/utf16.h"

namespace lumavist::measure {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

const UserColumn* FindUser(const UserColumnList& users, std::string_view guid) {
  if (!users) return nullptr;
  for (const UserColumn& c : *users)
    if (c.identity == guid) return &c;
  return nullptr;
}

}  // namespace

// The limit counts UTF-16 units, hence the detour through UTF-16. With units 255 and a high
// surrogate at index 254, the result has 254 units.
std::string CleanPresetName(std::string_view typed, std::size_t units) {
  std::u16string name = Utf16FromUtf8(typed);
  const auto first = std::find_if_not(name.begin(), name.end(), IsSpace);
  // In a name of nothing but white space, first is the end and last the beginning, so the test
  // below yields an empty name.
  const auto last = std::find_if_not(name.rbegin(), name.rend(), IsSpace).base();
  name = first < last ? std::u16string(first, last) : std::u16string();
  // Never half a surrogate pair.
  if (name.size() > units) name.resize(units > 0 && name[units - 1] >= 0xD800 && name[units - 1] < 0xDC00 ? units - 1 : units);
  return platform::Utf16ToUtf8(name);
}

bool PresetNameTaken(const std::vector<ColumnPreset>& presets, std::string_view name, std::optional<std::size_t> except) {
  for (std::size_t i = 0; i < presets.size(); ++i)
    if ((!except || *except != i) && presets[i].name == name) return true;
  return false;
}

ColumnPreset PresetFromLayout(const ColumnLayout& layout, std::string name, std::int32_t dpiX) {
  ColumnPreset preset;
  preset.name = std::move(name);
  // The upper limit grows with the resolution, 512 * 144 / 96 = 768 at 144 dpi, while the lower
  // one stays 16.
  const std::int32_t widest = 512 * std::max(dpiX, 1) / 96;
  for (std::size_t s = 0; s < kColumnSlots; ++s) {
    const ColumnId& id = layout.id[s];
    // Built-in 0 is a real column in slot 0 only; in a later slot it marks the slot as unused.
    if (s != 0 && !id.IsUser() && id.builtin == 0) continue;
    ColumnPresetColumn c;
    c.width = layout.width[s] > 15 ? std::min(layout.width[s], widest) : 16;
    c.visible = layout.visible[s] != 0;
    if (id.IsUser()) {
      c.column = kPresetUserColumn;
      c.guid = id.user;
    } else {
      c.column = s == 0 ? 0 : id.builtin;
    }
    preset.columns.push_back(std::move(c));
  }
  return preset;
}

bool NormalizeColumnPreset(ColumnPreset& preset, const UserColumnList& users, std::int32_t dpiX) {
  // Dropping comes before the checks, so a preset can lose a vanished column and still pass. When
  // the result is false, the preset has already been filtered.
  std::erase_if(preset.columns, [&](const ColumnPresetColumn& c) {
    if (c.column >= kBuiltinColumnCount && c.column < kPresetUserColumn) return true;
    if (c.column >= kPresetUserColumn) return FindUser(users, c.guid) == nullptr;
    return c.column < 0;
  });
  std::set<std::int32_t> builtins;
  std::set<std::string> guids;
  for (const ColumnPresetColumn& c : preset.columns) {
    const bool fresh = c.column >= kPresetUserColumn ? guids.insert(c.guid).second : builtins.insert(c.column).second;
    if (!fresh) return false;
  }
  if (preset.columns.size() < 2 || preset.columns[0].column != 0 || preset.columns[1].column != 1) return false;
  if (users)
    for (const UserColumn& u : *users)
      if (!guids.contains(u.identity))
        preset.columns.push_back({kPresetUserColumn, 96 * std::max(dpiX, 1) / 96, 0, u.identity});
  return true;
}

void ApplyColumnPreset(const ColumnPreset& preset, ColumnLayout& layout, const UserColumnList& users,
                       const std::function<std::string(std::string_view key)>& text) {
  // Starting from an empty layout keeps the old columns from surviving in slots past the preset's
  // last one.
  layout = ColumnLayout{};
  // Columns beyond the 128 slots have no place in the layout.
  const std::size_t n = std::min(preset.columns.size(), kColumnSlots);
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnPresetColumn& c = preset.columns[i];
    layout.width[i] = c.width;
    layout.visible[i] = c.visible != 0;
    if (c.column < kPresetUserColumn) {
      layout.id[i] = ColumnId{c.column, {}};
      layout.title[i] = text ? text(BuiltinColumnTitleKey(c.column)) : std::string(BuiltinColumnTitleKey(c.column));
    } else if (const UserColumn* u = FindUser(users, c.guid)) {
      layout.id[i] = ColumnId{0, u->identity};
      layout.title[i] = u->displayName;
    }
  }
}

}  // namespace lumavist::measure
