/*
 * Converts the column layout to and from three arrays of 32-bit numbers kept as binary settings.
 * Slot 0 is fixed, the used slots follow without a gap, and the first zero in the order ends them.
 * In memory a slot names a user column by identity, but the stored order names it by its position
 * in the user list, so reading needs that list in the order it had on writing. Reading does not
 * fill in titles: UpdateColumnTitles has to run afterwards.
 */
#include "measure/column_layout.h"

#include <algorithm>
#include <set>

#include "measure/settings_key.h"
#include "settings/mul_div.h"

namespace lumavist::measure {

using platform::RegType;
using platform::RegValue;


namespace {

// Counts of entries, not bytes: a 13-entry value is 52 bytes long.
constexpr std::size_t kOlderEntryCounts[] = {13, 20, 24, 25, 26, 27};

bool IsOlderLength(std::size_t bytes) {
  return std::any_of(std::begin(kOlderEntryCounts), std::end(kOlderEntryCounts),
                     [&](std::size_t n) { return n * 4 == bytes; });
}

std::int32_t LittleEndian32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
  // overflow a signed number. The bytes 05 00 00 80 give 0x80000005, the user column at position
  // 5.
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                   std::uint32_t{p[3]} << 24);
}

// Copies the first bytes/4 entries of a binary value over `out`.
void CopyEntries(const std::vector<std::uint8_t>& bytes, ColumnArray& out) {
  // Entries beyond the stored length keep what out already held, which is how a shorter value
  // leaves the caller's defaults in place. The length must be a multiple of 4, as the callers'
  // size checks ensure.
  for (std::size_t i = 0; i * 4 < bytes.size() && i < kColumnSlots; ++i) out[i] = LittleEndian32(&bytes[i * 4]);
}

std::vector<std::uint8_t> Bytes(const ColumnArray& a) {
  std::vector<std::uint8_t> out(kColumnValueSize);
  for (std::size_t i = 0; i < kColumnSlots; ++i) {
    const auto v = static_cast<std::uint32_t>(a[i]);
    out[i * 4] = static_cast<std::uint8_t>(v);
    out[i * 4 + 1] = static_cast<std::uint8_t>(v >> 8);
    out[i * 4 + 2] = static_cast<std::uint8_t>(v >> 16);
    out[i * 4 + 3] = static_cast<std::uint8_t>(v >> 24);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> ReadBinary(const SettingsKey& key, std::string_view name) {
  auto v = key.Read(name);
  if (!v || v->type != RegType::Binary) return std::nullopt;
  return std::move(v->bytes);
}

// Scales 96 pixels from 96 dpi to the given one: 144 dpi gives 144 pixels.
std::int32_t DefaultWidth(std::int32_t dpiX) { return settings::MulDiv(96, dpiX, 96); }

std::size_t FirstFreeSlot(const ColumnLayout& layout) {
  // Starts at 1 because built-in 0 means empty in any slot but the first. A full layout returns
  // kColumnSlots, which is no valid index, so the caller must test for it.
  std::size_t k = 1;
  while (k < kColumnSlots && (layout.id[k].IsUser() || layout.id[k].builtin != 0)) ++k;
  return k;
}

}  // namespace

std::string_view BuiltinColumnTitleKey(std::int32_t column) {
  static constexpr std::array<std::string_view, kBuiltinColumnCount> kKeys = {
      "ids_index",  "ids_name",     "ids_sheet2",     "ids_sheet3",      "ids_sheet4",        "ids_sheet5",
      "ids_angle",  "ids_sheet7",   "ids_sheet8",     "ids_sheet9",      "ids_width",         "ids_height",
      "ids_ecce",   "ids_avgang",   "ids_avglength",  "ids_starddev",    "ids_radius",        "ids_hollowness",
      "ids_pdegree", "ids_fratio",  "ids_perimeter",  "ids_ttllength",   "ids_segts",         "ids_edges",
      "ids_meanintensity", "ids_ncr", "ids_type"};
  if (column < 0 || column >= kBuiltinColumnCount) return {};
  return kKeys[static_cast<std::size_t>(column)];
}

ColumnLayout DefaultColumnLayout(std::int32_t dpiX) {
  ColumnLayout layout;
  for (std::int32_t k = 0; k < kBuiltinColumnCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    layout.id[i].builtin = k;
    layout.width[i] = DefaultWidth(dpiX);
    layout.visible[i] = k < kVisibleBuiltinColumns ? 1 : 0;
  }
  return layout;
}

void AppendShownUserColumns(ColumnLayout& layout, const UserColumnList& users, std::int32_t dpiX) {
  if (!users) return;
  // The search runs once and the columns then go into consecutive slots, which relies on nothing
  // being used after the first free one. Columns already in the layout are not looked for, so a
  // second call would add them again.
  std::size_t k = FirstFreeSlot(layout);
  for (const UserColumn& c : *users) {
    if (!c.shown) continue;
    if (k >= kColumnSlots) break;  // no room left: later shown columns stay off the list
    layout.title[k] = c.displayName;
    layout.id[k] = ColumnId{0, c.identity};
    layout.width[k] = DefaultWidth(dpiX);
    layout.visible[k] = 1;
    ++k;
  }
}

bool ValidateColumnLayout(ColumnLayout& layout, const ColumnArray& order, const ColumnArray& widths,
                          const ColumnArray& visible, const UserColumnList& users, std::int32_t dpiX) {
  // The first two columns cannot be moved. An order that was never stored arrives as all zeros and
  // is refused here.
  if (order[0] != 0 || order[1] != 1) return false;
  std::set<std::int32_t> seen;
  for (std::size_t k = 1; k < kColumnSlots; ++k) {
    // Zeros mark empty slots and may repeat; any other value may appear once.
    if (order[k] != 0 && !seen.insert(order[k]).second) return false;
  }
  for (std::size_t k = 1; k + 1 < kColumnSlots; ++k) {
    // An order such as 0, 1, 2, 0, 5 is refused, since the 5 would lie behind the end of the list.
    if (order[k] == 0 && order[k + 1] != 0) return false;
  }
  const auto maxWidth = static_cast<std::uint32_t>(settings::MulDiv(512, dpiX, 96));
  std::size_t end = kColumnSlots;
  for (std::size_t k = 0; k < kColumnSlots; ++k) {
    layout.visible[k] = visible[k];
    std::int32_t w = widths[k];
    if (w == 0) w = DefaultWidth(dpiX);
    // The unsigned comparison also catches negative widths: -1 becomes a huge number and ends at
    // the maximum, 512 pixels at 96 dpi, not at the minimum of 16. A zero was already replaced by
    // the default width.
    if (static_cast<std::uint32_t>(w) > maxWidth) w = static_cast<std::int32_t>(maxWidth);
    if (w < 16) w = 16;
    layout.width[k] = w;
    if (k == 0) {
      layout.id[0] = ColumnId{};
      continue;
    }
    const auto value = static_cast<std::uint32_t>(order[k]);
    if (value == 0) {
      end = k;
      break;
    }
    if (value & kUserColumnBit) {
      // The remaining bits are an index into users: 0x80000002 is the third user column.
      const std::size_t position = value & ~kUserColumnBit;
      if (!users || position >= users->size()) return false;
      layout.id[k] = ColumnId{0, (*users)[position].identity};
    } else if (value >= static_cast<std::uint32_t>(kBuiltinColumnCount)) {
      return false;
    } else {
      layout.id[k] = ColumnId{static_cast<std::int32_t>(value), {}};
    }
  }
  // Every defined user column, shown or not, must have a slot, so an order stored before a column
  // was defined is refused.
  if (users) {
    for (const UserColumn& c : *users) {
      bool found = false;
      for (std::size_t k = 1; k < end && !found; ++k) found = layout.id[k].user == c.identity;
      if (!found) return false;
    }
  }
  // Slots after the stored order are empty, so no column the copy held before shows twice.
  for (std::size_t k = end; k < kColumnSlots; ++k) {
    layout.id[k] = ColumnId{};
    layout.title[k].clear();
    layout.width[k] = layout.visible[k] = 0;
  }
  return true;
}

bool ReadColumnLayout(const SettingsKey& key, ColumnLayout& copy, const UserColumnList& users, std::int32_t dpiX) {
  ColumnArray order{};
  const auto storedOrder = ReadBinary(key, "MeasureListOrder");
  if (storedOrder) {
    if (storedOrder->size() == kColumnValueSize || IsOlderLength(storedOrder->size())) CopyEntries(*storedOrder, order);
    if (storedOrder->size() != kColumnValueSize) {
      // Fills the zero slots with the built-in column of the same number. A 13-entry order keeps
      // its slots 1 to 12 and gets columns 13 to 26 behind them; a value of unknown length was not
      // copied and becomes the plain order 1 to 26.
      for (std::size_t k = 1; k < static_cast<std::size_t>(kBuiltinColumnCount); ++k)
        if (order[k] == 0) order[k] = static_cast<std::int32_t>(k);
    }
  }
  ColumnArray visible{};
  // These flags hold for slots the stored value does not cover; from slot 13 on the default is
  // hidden.
  for (std::size_t k = 0; k <= 12; ++k) visible[k] = (k == 7 || k == 8) ? 0 : 1;
  if (const auto v = ReadBinary(key, "MeasureListVisible");
      v && (v->size() == kColumnValueSize || IsOlderLength(v->size())))
    CopyEntries(*v, visible);
  // Widths left at zero get the default width during validation.
  ColumnArray widths{};
  if (const auto v = ReadBinary(key, "MeasureListWidth");
      v && (v->size() == kColumnValueSize || IsOlderLength(v->size())))
    CopyEntries(*v, widths);
  return ValidateColumnLayout(copy, order, widths, visible, users, dpiX);
}

void UpdateColumnTitles(ColumnLayout& layout, UserColumnList& users,
                        const std::function<std::string(std::string_view key)>& text) {
  for (std::size_t i = 0; i < kColumnSlots; ++i) {
    const ColumnId& id = layout.id[i];
    if (!id.IsUser()) {
      // Built-in 0 is a real column in slot 0 only; elsewhere it marks an empty slot, whose title
      // is left alone.
      if (i == 0 || id.builtin != 0) layout.title[i] = text(BuiltinColumnTitleKey(id.builtin));
      continue;
    }
    if (!users) continue;
    for (UserColumn& c : *users) {
      if (c.identity != id.user) continue;
      layout.title[i] = c.displayName;
      // Writes back into the caller's list. A user column without a slot keeps its flag.
      c.shown = layout.visible[i] != 0;
      break;
    }
  }
}

std::vector<std::pair<std::string, RegValue>> ColumnLayoutValues(const ColumnLayout& layout,
                                                                 const UserColumnList& users) {
  // Entry 0 stays zero, as validation requires on the way back.
  ColumnArray order{};
  for (std::size_t k = 1; k < kColumnSlots; ++k) {
    const ColumnId& id = layout.id[k];
    if (!id.IsUser()) {
      order[k] = id.builtin;
      continue;
    }
    if (!users) continue;
    for (std::size_t p = 0; p < users->size(); ++p) {
      if ((*users)[p].identity == id.user) {
        // Position 2 is stored as 0x80000002; the high bit keeps it apart from built-in column 2.
        order[k] = static_cast<std::int32_t>(kUserColumnBit + static_cast<std::uint32_t>(p));
        break;
      }
    }
  }
  return {{"MeasureListOrder", RegValue::Binary(Bytes(order))},
          {"MeasureListVisible", RegValue::Binary(Bytes(layout.visible))},
          {"MeasureListWidth", RegValue::Binary(Bytes(layout.width))}};
}

}  // namespace lumavist::measure
