// Process-wide objects and their initial contents.
#include "settings/global_objects.h"

#include <gtest/gtest.h>

namespace {

using namespace lumavist::settings;

// The nth key gets texture n, so '0' has 1 and 'Z' has 13. Looking up a character without a row
// inserts an empty one: '-' takes the table from 13 rows to 14. The size is therefore checked once
// before that lookup, to show that the thirteen known keys added nothing.
TEST(AxisGlyphs, ThirteenRowsAndEmptyRowsForOtherCharacters) {
  AxisGlyphTable table;
  EXPECT_EQ(table.size(), 13u);
  const std::u32string keys = U"0123456789XYZ";
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(table[keys[i]].texture, static_cast<std::int32_t>(i + 1));
  EXPECT_EQ(table[U'0'], (AxisGlyph{1, 15, 33, 1, 32, 1152}));
  EXPECT_EQ(table[U'1'], (AxisGlyph{2, 5, 32, 6, 32, 1152}));
  EXPECT_EQ(table[U'9'], (AxisGlyph{10, 14, 32, 2, 32, 1152}));
  EXPECT_EQ(table[U'X'], (AxisGlyph{11, 17, 32, 0, 32, 1088}));
  EXPECT_EQ(table[U'Y'], (AxisGlyph{12, 15, 32, 0, 32, 960}));
  EXPECT_EQ(table[U'Z'], (AxisGlyph{13, 14, 32, 0, 32, 896}));
  EXPECT_EQ(table.size(), 13u);
  EXPECT_EQ(table[U'-'], AxisGlyph{});
  EXPECT_EQ(table.size(), 14u);
}

TEST(Thumbnails, CellSizesFollowTheDpi) {
  ThumbnailMetrics m;
  EXPECT_EQ(m.largeCellWidth, 112);
  EXPECT_EQ(m.largeCellHeight, 136);
  EXPECT_EQ(m.smallCellHeight, 44);
  EXPECT_EQ(m.smallCellWidth, 164);

  // 144 DPI scales by 1.5. A large cell is the thumbnail with a margin on both sides, 144 + 2 * 12
  // = 168 wide, and the caption adds 36 to the height, giving 204.
  m.ScaleForDpi(144);
  EXPECT_EQ(m.largeThumb, 144);
  EXPECT_EQ(m.largeMargin, 12);
  EXPECT_EQ(m.captionHeight, 36);
  EXPECT_EQ(m.largeCellWidth, 168);
  EXPECT_EQ(m.largeCellHeight, 204);
  EXPECT_EQ(m.smallCellHeight, 48 + 18);
  EXPECT_EQ(m.smallCellWidth, 216 + 18 + 12);

  m.ScaleForDpi(96);  // always from the 96-DPI bases
  EXPECT_EQ(m.largeCellHeight, 136);
  // At a scale of 1.25 the small margin of 6 comes to 7.5, the case that shows how halves round.
  m.ScaleForDpi(120);
  EXPECT_EQ(m.largeThumb, 120);
  EXPECT_EQ(m.smallMargin, 8);  // 7.5 rounds up
}

// Add reports false for an id that already has a text and leaves that text alone; Find gives null
// for an unknown id.
TEST(ToolTips, FirstTextOfAnIdStays) {
  ToolTipKeyMap map;
  EXPECT_EQ(map.Find(30001), nullptr);
  EXPECT_TRUE(map.Add(30001, "Open"));
  EXPECT_FALSE(map.Add(30001, "Other"));
  ASSERT_NE(map.Find(30001), nullptr);
  EXPECT_EQ(*map.Find(30001), "Open");
}

// Names are compared without regard to case, and numbers start at 0xC000, where Windows puts
// registered messages.
TEST(RegisteredMessages, OneNumberPerName) {
  const std::uint32_t a = RegisterMessageName("SETTINGS_TEST_A");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterMessageName("settings_test_a"), a);
  EXPECT_NE(RegisterMessageName("SETTINGS_TEST_B"), a);
  const GlobalObjects g;
  EXPECT_EQ(g.msgPropertyEditDlg, RegisterMessageName(kMsgPropertyEditDlg));
  EXPECT_NE(g.msgPropertyEditDlg, g.msgPropertyEditName);
}

// The colours hold red in the lowest byte, so 0x0000FF is red and not blue.
TEST(GlobalObjects, InitialContents) {
  GlobalObjects g;
  EXPECT_EQ(g.namePrefixes.size(), 29u);
  for (const wxString& p : g.namePrefixes) EXPECT_TRUE(p.empty());
  EXPECT_EQ(g.thumbnails.largeCellWidth, 112);
  EXPECT_EQ(g.toolTips.size(), 0u);
  EXPECT_EQ(g.axisGlyphs[U'7'].texture, 8);
  EXPECT_EQ(StockColours::kBrushRed, 0x0000FFu);
  EXPECT_EQ(StockColours::kPenGrey, 0x808080u);
}

}  // namespace
