// The measurement list's column layout: 128 slots, each showing one of the 27 built-in
// columns or a user column, with its width, visibility and title; its three stored
// values in the settings key and the checks a stored layout passes before it is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace lumavist::measure {

class SettingsKey;

inline constexpr std::size_t kColumnSlots = 128;
inline constexpr std::int32_t kBuiltinColumnCount = 27;
inline constexpr std::int32_t kVisibleBuiltinColumns = 13;
inline constexpr std::uint32_t kUserColumnBit = 0x80000000u;
inline constexpr std::size_t kColumnValueSize = kColumnSlots * 4;  // bytes of each stored value

// A user column definition as the layout uses it: the identity a slot refers to, its
// display name and whether the list shows it.
struct UserColumn {
  std::string identity;
  std::string displayName;
  bool shown = false;
};
// The user column definitions; absent when there are none.
using UserColumnList = std::optional<std::vector<UserColumn>>;

// What a slot shows: a built-in column (0..26; 0 in a slot above 0 marks it empty), or
// the user column of that identity.
struct ColumnId {
  std::int32_t builtin = 0;
  std::string user;
  bool IsUser() const { return !user.empty(); }
  bool operator==(const ColumnId&) const = default;
};

struct ColumnLayout {
  std::array<std::int32_t, kColumnSlots> width{};
  std::array<std::int32_t, kColumnSlots> visible{};
  std::array<std::string, kColumnSlots> title{};
  std::array<ColumnId, kColumnSlots> id{};
  bool operator==(const ColumnLayout&) const = default;
};

// Title key of a built-in column.
std::string_view BuiltinColumnTitleKey(std::int32_t column);

// Built-in columns 0..26 in order, 0..12 visible, each 96 pixels at 96 dpi; the rest empty.
ColumnLayout DefaultColumnLayout(std::int32_t dpiX);
// Appends every shown user column after the used slots (as many as there is room for).
void AppendShownUserColumns(ColumnLayout& layout, const UserColumnList& users, std::int32_t dpiX);

using ColumnArray = std::array<std::int32_t, kColumnSlots>;
// Checks an order in stored form and fills `layout`'s ids, widths and visible flags while
// it checks, so a failed check leaves it partly filled: pass a copy.
bool ValidateColumnLayout(ColumnLayout& layout, const ColumnArray& order, const ColumnArray& widths,
                          const ColumnArray& visible, const UserColumnList& users, std::int32_t dpiX);
// Reads the three stored values (older shorter orders accepted) into `copy` and checks it.
bool ReadColumnLayout(const SettingsKey& key, ColumnLayout& copy, const UserColumnList& users, std::int32_t dpiX);
// Titles of the built-in columns from their keys, user columns from their display names;
// each user column in the layout gets its shown flag from its slot's visibility.
void UpdateColumnTitles(ColumnLayout& layout, UserColumnList& users,
                        const std::function<std::string(std::string_view key)>& text);
// The three stored values, 512 bytes each: order, visible, width.
std::vector<std::pair<std::string, platform::RegValue>> ColumnLayoutValues(const ColumnLayout& layout,
                                                                           const UserColumnList& users);

}  // namespace lumavist::measure
