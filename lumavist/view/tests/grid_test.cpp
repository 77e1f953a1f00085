/*
 * Covers guide line records and their byte form, the grid state's mode change, and the rules for
 * adding named presets. Records are 16 bytes, and a block with a partial record yields no lines at
 * all. The divided flag on a list's lines decides whether it suits Manual or Divided mode.
 */
#include "viewstate/grid.h"

#include <cstring>

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<GuideLine> lines) { return GuideLineBytes(lines); }

TEST(GuideLines, RecordLayoutIsPinned) {
  const auto bytes = Bytes({{GuideLine::kDivided | GuideLine::kBySpacing, 3, 2.5}});
  ASSERT_EQ(bytes.size(), 16u);
  // Flags 2 | 4 give 6, then count 3, then 2.5 as a little-endian double, 0x4004000000000000,
  // which ends in 04 40.
  const std::uint8_t expected[16] = {6, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x40};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 16), 0);
}

TEST(GuideLines, WrongSizesAreIgnored) {
  auto two = Bytes({{0, 0, 10}, {0, 0, 20}});
  EXPECT_EQ(ParseGuideLines(two).size(), 2u);  // 32 bytes
  EXPECT_EQ(ParseGuideLines(two)[1].value, 20);
  // 24 bytes hold one whole record and half of another; the whole one is not salvaged.
  two.resize(24);
  EXPECT_TRUE(ParseGuideLines(two).empty());
  two.resize(17);
  EXPECT_TRUE(ParseGuideLines(two).empty());
  EXPECT_TRUE(ParseGuideLines({}).empty());
}

TEST(GridStateTest, ManualModeDropsADividedList) {
  GridState grid;
  grid.SetLines({{GuideLine::kDivided, 4, 0}});
  // Entering Manual mode drops a list that starts with a divided record, while the single line set
  // below survives the same call.
  grid.SetMode(GridMode::Manual, nullptr);
  EXPECT_TRUE(grid.Lines().empty());
  grid.SetLines({{0, 0, 12}});
  grid.SetMode(GridMode::Manual, nullptr);
  EXPECT_EQ(grid.Lines().size(), 1u);
}

TEST(GridPresetsTest, NamesTrimmedUniqueAndAtMostTwenty) {
  GridPresets presets;
  const std::vector<GuideLine> lines{{0, 0, 5}};
  EXPECT_EQ(presets.Add(L"  first \t", lines), GridPresets::AddResult::Added);
  EXPECT_EQ(presets.At(0)->name, L"first");
  EXPECT_EQ(presets.Add(L"first", lines), GridPresets::AddResult::DuplicateName);
  EXPECT_EQ(presets.Add(L"First", lines), GridPresets::AddResult::Added);  // case-sensitive
  EXPECT_EQ(presets.Add(L"   ", lines), GridPresets::AddResult::EmptyName);
  EXPECT_EQ(presets.Add(std::wstring(300, L'x'), lines), GridPresets::AddResult::Added);
  EXPECT_EQ(presets.At(2)->name.size(), 255u);
  // Three presets are in by now (first, First and the 255 x's), so 3 to 19 add 17 more and reach
  // the limit of 20.
  for (int i = 3; i < 20; ++i) EXPECT_EQ(presets.Add(std::to_wstring(i), lines), GridPresets::AddResult::Added);
  EXPECT_EQ(presets.Size(), 20u);
  // Mode and lines would qualify here, so the full list alone makes this false.
  EXPECT_FALSE(presets.CanAdd(GridMode::Manual, lines));  // a 21st is not offered
  EXPECT_EQ(presets.Add(L"21", lines), GridPresets::AddResult::Full);
  EXPECT_EQ(presets.At(20), nullptr);
}

TEST(GridPresetsTest, SaveOfferedOnlyForGuideModesWithLines) {
  GridPresets presets;
  const std::vector<GuideLine> lines{{0, 0, 5}};
  EXPECT_TRUE(presets.CanAdd(GridMode::Manual, lines));
  EXPECT_TRUE(presets.CanAdd(GridMode::Divided, lines));
  EXPECT_FALSE(presets.CanAdd(GridMode::Auto, lines));
  EXPECT_FALSE(presets.CanAdd(GridMode::Manual, {}));
  // A preset stores no mode of its own; it is derived from the lines, Divided for a repeating
  // record and Manual for a single guide.
  EXPECT_EQ(ModeForPreset({L"d", {{GuideLine::kDivided, 3, 0}}}), GridMode::Divided);
  EXPECT_EQ(ModeForPreset({L"m", {{0, 0, 3}}}), GridMode::Manual);
}

}  // namespace
}  // namespace lumavist::view
