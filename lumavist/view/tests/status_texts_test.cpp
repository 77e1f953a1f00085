/*
 * Passes ViewStatus values through ViewStatusTexts and compares the returned strings by index. The
 * labels are plain ids rather than translated words, so an expected text shows where a label
 * lands.
 */
#include "view/status_texts.h"

#include <gtest/gtest.h>

namespace lumavist::view {
namespace {

const StatusLabels kLabels{"ids_zoom", "ids_mul", "ids_selection", "ids_bpp", "ids_na", "ids_notcal"};

TEST(ViewStatusTextsTest, PanesOfAnImage) {
  ViewStatus s;
  s.hasImage = true;
  s.path = "/data/a.tif";
  s.zoom = {2, 3};
  s.size = {640, 480};
  s.roi = FloatRect{10.4f, 20.6f, 110.5f, 70.2f};
  s.bitCount = 24;
  const auto t = ViewStatusTexts(s, kLabels);
  EXPECT_EQ(t[0], "/data/a.tif");
  EXPECT_EQ(t[1], "ids_zoom: 67%");
  EXPECT_EQ(t[2], "640 ids_mul 480");
  EXPECT_EQ(t[3], "ids_selection: 101 ids_mul 49");  // 111 - 10, 70 - 21
  EXPECT_EQ(t[4], "ids_na (ids_notcal)");
  EXPECT_EQ(t[5], "ids_bpp: 24");
}

TEST(ViewStatusTextsTest, ResolutionPane) {
  ViewStatus s;
  s.hasImage = true;
  s.resolution = 2'000'000;
  s.pixelAbbreviation = "px";
  s.unit = {false, 1e6, "um"};
  s.decimals = 2;
  // 2,000,000 pixels per metre over 1e6 units per metre is 2, written with two decimals.
  EXPECT_EQ(ViewStatusTexts(s, kLabels)[4], "2.00 px/um");
  s.magnificationName = "10x";
  EXPECT_EQ(ViewStatusTexts(s, kLabels)[4], "10x: 2.00 px/um");
  // A unit abbreviation holding a conversion is text, not format.
  s.unit = {true, 0, ""};
  s.pixelAbbreviation = "%s%n";
  s.magnificationName.clear();
  s.decimals = 0;
  // The resolution stays per metre here, so the unit's ratio of 0 must not be used as a divisor.
  EXPECT_EQ(ViewStatusTexts(s, kLabels)[4], "2000000 %s%n/m");
}

TEST(ViewStatusTextsTest, NoImageLeavesEveryPaneEmpty) {
  // hasImage stays unset while path and resolution are filled, so the empty panes follow from that
  // flag and not from a lack of data.
  ViewStatus s;
  s.path = "x";
  s.resolution = 5;
  for (const std::string& t : ViewStatusTexts(s, kLabels)) EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace lumavist::view
