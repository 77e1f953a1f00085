// The label items each geometry category offers, the mask, and when a label has several lines.
#include <gtest/gtest.h>

#include <vector>

#include "measure/label_items.h"

namespace lumavist::measure {
namespace {

// Copies the offered items into a vector, which compares element by element, so the order is
// checked as well as the content.
std::vector<std::int32_t> Items(std::int32_t category) {
  const auto s = LabelItemsForCategory(category);
  return {s.begin(), s.end()};
}

TEST(LabelItems, AllowedItemsPerCategoryInDisplayOrder) {
  using V = std::vector<std::int32_t>;
  // Every list that is not empty starts with item 11. Categories 4, 7, 15, 24 and 31 offer
  // nothing, and neither does the negative category -1.
  const std::pair<std::int32_t, V> cases[] = {
      {0, {11, 1}},           {1, {11, 8}},          {2, {11, 2}},           {9, {11, 2}},
      {16, {11, 2}},          {3, {11, 9, 3, 10, 19}}, {5, {11, 9, 3, 5, 12, 19}}, {6, {11, 9, 3, 19}},
      {26, {11, 9, 3, 19}},   {8, {11, 4}},          {14, {11, 4}},          {27, {11, 4}},
      {10, {11, 9, 3, 7, 6, 19}}, {12, {11, 9, 3, 7, 6, 19}}, {11, {11, 2, 7, 6, 8}}, {13, {11, 4, 19}},
      {17, {11, 14, 13, 15}}, {19, {11, 14, 13, 15}}, {18, {11}},             {20, {11, 16}},
      {21, {11, 17}},         {22, {11, 17}},        {23, {11, 18}},         {25, {11, 21, 22, 20}},
      {28, {11, 2, 21, 22, 20}}, {29, {11, 23}},     {30, {11, 23}},         {4, {}},
      {7, {}},                {15, {}},              {24, {}},               {31, {}},
      {-1, {}},
  };
  for (const auto& [category, items] : cases) EXPECT_EQ(Items(category), items) << category;
}

TEST(LabelItems, MaskKeepsOnlyOfferedItems) {
  struct Case {
    std::uint64_t mix;
    std::int32_t category;
    std::uint64_t expected;
  };
  // Bit n of the mask stands for item n. Category 3 offers 11, 9, 3, 10 and 19, so of bits 9, 2
  // and 11 the mask drops bit 2. With all bits set, category 0 keeps just 11 and 1, and bit 40
  // matches no item.
  const Case cases[] = {
      {0, 3, 0},
      {(1u << 9) | (1u << 2) | (1u << 11), 3, (1u << 9) | (1u << 11)},
      {~std::uint64_t{0}, 0, (1u << 11) | (1u << 1)},
      {1u << 9, 7, 0},
      {std::uint64_t{1} << 40, 3, 0},
  };
  for (const Case& c : cases) {
    // MaskLabelFlags changes its argument in place; the copy keeps the original mask for the
    // failure message.
    std::uint64_t mix = c.mix;
    MaskLabelFlags(mix, c.category);
    EXPECT_EQ(mix, c.expected) << c.mix << " " << c.category;
  }
}

TEST(LabelItems, SeveralItems) {
  const std::vector<std::string> none;
  const std::vector<std::string> one{"x"};
  // Item 10 counts as several by itself.
  EXPECT_TRUE(LabelHasSeveralItems(1u << 10, none));
  // Items 11, 13 and 20 add nothing to the count, not even together.
  EXPECT_FALSE(LabelHasSeveralItems((1u << 11) | (1u << 13) | (1u << 20), none));
  // Each extra string counts like one item: one bit and one string make two, and so do two strings
  // with no bit set.
  EXPECT_TRUE(LabelHasSeveralItems(1u << 9, one));
  EXPECT_FALSE(LabelHasSeveralItems(1u << 9, none));
  EXPECT_TRUE(LabelHasSeveralItems((1u << 9) | (1u << 3), none));
  EXPECT_FALSE(LabelHasSeveralItems(0, one));
  EXPECT_TRUE(LabelHasSeveralItems(0, {"x", "y"}));
  EXPECT_FALSE(LabelHasSeveralItems(1u << 0, none));  // item 0 is not looked at
}

TEST(LabelItems, CaptionKeysAndStringLookups) {
  EXPECT_EQ(LabelItemCaptionKey(0), "ids_none");
  EXPECT_EQ(LabelItemCaptionKey(9), "ids_sheet4");
  EXPECT_EQ(LabelItemCaptionKey(23), "ids_ncr");
  // 23 is the last item with a caption; a number past it gives an empty key.
  EXPECT_EQ(LabelItemCaptionKey(24), "");
  EXPECT_TRUE(ContainsString("ab", {"a", "ab"}));
  // The whole string must match; being the start of "abc" is not enough.
  EXPECT_FALSE(ContainsString("ab", {"a", "abc"}));
  // The first of two equal keys wins, so the answer is 2 and not 3. A key that is not in the list
  // gives 0.
  EXPECT_EQ(LookupStringFlag("b", {{"a", 1}, {"b", 2}, {"b", 3}}), 2);
  EXPECT_EQ(LookupStringFlag("c", {{"a", 1}}), 0);
}

}  // namespace
}  // namespace lumavist::measure
