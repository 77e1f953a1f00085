// The measurement list's column layout: defaults, the stored form, older shorter orders,
// the validation cases and the titles.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/column_layout.h"
#include "settings_store.h"

using namespace lumavist::measure;
using platform::RegValue;

namespace {

RegValue Blob(const std::vector<std::int32_t>& entries) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t v : entries)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  return RegValue::Binary(bytes);
}

std::vector<std::int32_t> Iota(std::int32_t n) {
  std::vector<std::int32_t> v(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
  return v;
}

std::vector<std::int32_t> Padded(std::vector<std::int32_t> v, std::size_t n = kColumnSlots) {
  v.resize(n, 0);
  return v;
}

UserColumnList Users(std::initializer_list<UserColumn> list) { return std::vector<UserColumn>(list); }

std::string Title(std::string_view key) { return "T:" + std::string(key); }

}  // namespace

TEST(ColumnLayout, DefaultsAndShownUserColumns) {
  for (const std::int32_t dpi : {96, 144}) {
    const ColumnLayout d = DefaultColumnLayout(dpi);
    for (std::size_t k = 0; k < kColumnSlots; ++k) {
      const bool used = k < 27;
      EXPECT_EQ(d.id[k], (ColumnId{used ? static_cast<std::int32_t>(k) : 0, {}})) << k;
      EXPECT_EQ(d.visible[k], k < 13 ? 1 : 0) << k;
      EXPECT_EQ(d.width[k], used ? 96 * dpi / 96 : 0) << k;
    }
  }
  ColumnLayout layout = DefaultColumnLayout(96);
  AppendShownUserColumns(layout, Users({{"u0", "Zero", true}, {"u1", "One", false}, {"u2", "Two", true}}), 96);
  EXPECT_EQ(layout.id[27], (ColumnId{0, "u0"}));
  EXPECT_EQ(layout.title[27], "Zero");
  EXPECT_EQ(layout.id[28], (ColumnId{0, "u2"}));
  EXPECT_EQ(layout.visible[28], 1);
  EXPECT_EQ(layout.width[28], 96);
  EXPECT_EQ(layout.id[29], ColumnId{});

  // More shown columns than free slots: the layout keeps what fits.
  std::vector<UserColumn> many;
  for (int i = 0; i < 120; ++i) many.push_back({"c" + std::to_string(i), "C", true});
  ColumnLayout full = DefaultColumnLayout(96);
  AppendShownUserColumns(full, many, 96);
  EXPECT_EQ(full.id[127], (ColumnId{0, "c100"}));
}

TEST(ColumnLayout, ValidationCases) {
  const UserColumnList users = Users({{"a", "A", true}, {"b", "B", false}});
  const std::vector<std::int32_t> good = {0, 1, 2, 3, static_cast<std::int32_t>(0x80000001u),
                                          static_cast<std::int32_t>(0x80000000u)};
  struct Case {
    const char* what;
    std::vector<std::int32_t> order;
    UserColumnList users;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"built-in only, no user list", {0, 1, 5, 4}, std::nullopt, true},
      {"user columns by position", good, users, true},
      {"slot 0 not 0", {3, 1, 2}, std::nullopt, false},
      {"slot 1 not 1", {0, 2, 1}, std::nullopt, false},
      {"duplicate id", {0, 1, 2, 2}, std::nullopt, false},
      {"duplicate user column", {0, 1, int(0x80000000u), int(0x80000001u), int(0x80000000u)}, users, false},
      {"a gap", {0, 1, 2, 0, 3}, std::nullopt, false},
      {"id above 26", {0, 1, 27}, std::nullopt, false},
      {"id 26", {0, 1, 26}, std::nullopt, true},
      {"unknown user position", {0, 1, int(0x80000002u), int(0x80000000u), int(0x80000001u)}, users, false},
      {"user column without a list", {0, 1, int(0x80000000u)}, std::nullopt, false},
      {"a user column missing from the order", {0, 1, int(0x80000000u)}, users, false},
  };
  for (const Case& c : cases) {
    ColumnLayout layout = DefaultColumnLayout(96);
    EXPECT_EQ(ValidateColumnLayout(layout, [&] {
                ColumnArray a{};
                for (std::size_t i = 0; i < c.order.size(); ++i) a[i] = c.order[i];
                return a;
              }(), ColumnArray{}, ColumnArray{}, c.users, 96),
              c.valid)
        << c.what;
  }

  // What a valid order gives: ids, widths adjusted, the rest empty.
  ColumnLayout layout = DefaultColumnLayout(96);
  AppendShownUserColumns(layout, users, 96);
  ColumnArray order{}, widths{}, visible{};
  for (std::size_t i = 0; i < good.size(); ++i) order[i] = good[i];
  widths = {5, 0, 600, 16, -1, 100};
  visible = {1, 0, 1, 0, 1, 1};
  ASSERT_TRUE(ValidateColumnLayout(layout, order, widths, visible, users, 96));
  EXPECT_EQ(layout.id[4], (ColumnId{0, "b"}));
  EXPECT_EQ(layout.id[5], (ColumnId{0, "a"}));
  EXPECT_EQ(layout.id[6], ColumnId{});
  EXPECT_EQ(layout.id[27], ColumnId{}) << "no column the copy held before shows twice";
  EXPECT_EQ(layout.width[0], 16);   // 5 reads 16
  EXPECT_EQ(layout.width[1], 96);   // 0 reads the default
  EXPECT_EQ(layout.width[2], 512);  // above the maximum reads it
  EXPECT_EQ(layout.width[3], 16);
  EXPECT_EQ(layout.width[4], 512);  // compared unsigned
  EXPECT_EQ(layout.width[5], 100);
  EXPECT_EQ(layout.visible[1], 0);
}

TEST(ColumnLayout, StoredValuesOfEveryLength) {
  measuretest::SettingsStore store;
  const ColumnLayout defaults = DefaultColumnLayout(96);
  auto read = [&](ColumnLayout& copy) { return ReadColumnLayout(store.key, copy, std::nullopt, 96); };

  // Nothing stored: refused, the defaults stay.
  ColumnLayout copy = defaults;
  EXPECT_FALSE(read(copy));

  // 27 entries with 0 in slot 20: slot 20 gets built-in column 20.
  std::vector<std::int32_t> order = Iota(27);
  order[20] = 0;
  store.Set("MeasureListOrder", Blob(order));
  copy = defaults;
  ASSERT_TRUE(read(copy));
  EXPECT_EQ(copy.id[20].builtin, 20);
  // The fallback visibility: columns 0..6 and 9..12 shown, 7 and 8 hidden.
  for (std::size_t k = 0; k < 27; ++k) EXPECT_EQ(copy.visible[k], (k <= 12 && k != 7 && k != 8) ? 1 : 0) << k;
  EXPECT_EQ(copy.width[3], 96);

  // 13 entries with a matching 13-entry visibility: stored flags for 0..12, the fallback after.
  store.Clear();
  std::vector<std::int32_t> shown(13, 0);
  shown[0] = shown[7] = 1;
  store.Set("MeasureListOrder", Blob(Iota(13)));
  store.Set("MeasureListVisible", Blob(shown));
  store.Set("MeasureListWidth", Blob(std::vector<std::int32_t>(13, 50)));
  copy = defaults;
  ASSERT_TRUE(read(copy));
  for (std::size_t k = 1; k < 27; ++k) EXPECT_EQ(copy.id[k].builtin, static_cast<std::int32_t>(k));
  EXPECT_EQ(copy.visible[0], 1);
  EXPECT_EQ(copy.visible[1], 0);
  EXPECT_EQ(copy.visible[7], 1);
  EXPECT_EQ(copy.visible[13], 0);
  EXPECT_EQ(copy.width[12], 50);
  EXPECT_EQ(copy.width[13], 96);  // 0 after the stored entries

  // A length no version wrote: the order falls back to built-in columns 0..26, and the
  // other two values to their fallbacks.
  store.Clear();
  store.Set("MeasureListOrder", Blob(Iota(30)));
  store.Set("MeasureListVisible", Blob(std::vector<std::int32_t>(7, 0)));
  copy = defaults;
  ASSERT_TRUE(read(copy));
  EXPECT_EQ(copy.id[26].builtin, 26);
  EXPECT_EQ(copy.id[27], ColumnId{});
  EXPECT_EQ(copy.visible[0], 1);

  // A full 512-byte order is taken as it is: slot 1 not 1 refuses it.
  store.Clear();
  std::vector<std::int32_t> bad = Padded({0, 2, 1});
  store.Set("MeasureListOrder", Blob(bad));
  copy = defaults;
  EXPECT_FALSE(read(copy));
  // A value of another type counts as absent.
  store.Clear();
  store.Set("MeasureListOrder", RegValue::String("0 1 2"));
  copy = defaults;
  EXPECT_FALSE(read(copy));
}

TEST(ColumnLayout, UserColumnsRoundTripAndTitles) {
  measuretest::SettingsStore store;
  UserColumnList users = Users({{"a", "Alpha", false}, {"b", "Beta", true}, {"c", "Gamma", true}, {"d", "Delta", true}});
  ColumnLayout layout = DefaultColumnLayout(96);
  AppendShownUserColumns(layout, users, 96);
  layout.id[30] = ColumnId{0, "a"};  // the unshown one, placed by the user
  layout.visible[30] = 0;
  layout.width[30] = 40;
  const auto values = ColumnLayoutValues(layout, users);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].first, "MeasureListOrder");
  // The user column at position 3 is stored as 0x80000003.
  const auto& bytes = values[0].second.bytes;
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 29 * 4, bytes.begin() + 31 * 4),
            (std::vector<std::uint8_t>{3, 0, 0, 0x80, 0, 0, 0, 0x80}));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
  for (const auto& [name, v] : values) store.Set(name, v);

  ColumnLayout copy = DefaultColumnLayout(96);
  ASSERT_TRUE(ReadColumnLayout(store.key, copy, users, 96));
  EXPECT_EQ(copy.id, layout.id);
  EXPECT_EQ(copy.width[30], 40);

  // A user column added after saving: the stored order is dropped as a whole.
  UserColumnList more = users;
  more->push_back({"e", "Epsilon", true});
  copy = DefaultColumnLayout(96);
  EXPECT_FALSE(ReadColumnLayout(store.key, copy, more, 96));

  // Titles: built-in columns by key, user columns by name; shown follows the slot.
  UpdateColumnTitles(layout, users, Title);
  EXPECT_EQ(layout.title[0], "T:ids_index");
  EXPECT_EQ(layout.title[26], "T:ids_type");
  EXPECT_EQ(layout.title[27], "Beta");
  EXPECT_EQ(layout.title[30], "Alpha");
  EXPECT_EQ(layout.title[31], "");
  EXPECT_FALSE((*users)[0].shown);
  layout.visible[30] = 1;
  UpdateColumnTitles(layout, users, Title);
  EXPECT_TRUE((*users)[0].shown);

  // A column no longer in the list is written as 0.
  UserColumnList fewer = Users({{"b", "Beta", true}});
  const auto written = ColumnLayoutValues(layout, fewer);
  EXPECT_EQ(written[0].second.bytes[27 * 4 + 3], 0x80);
  EXPECT_EQ(written[0].second.bytes[28 * 4 + 3], 0);
}
