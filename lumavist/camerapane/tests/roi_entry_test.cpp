// The region-of-interest group's arithmetic: the size text in binned pixels, the typing
// dialog's starting values, its validation table in checking order, and a typed region
// pushed back inside the picture.
#include <gtest/gtest.h>

#include "camerapane/roi_entry.h"

namespace lumavist::camerapane {
namespace {

TEST(RoiEntry, SizeTextAndStartingValuesInBinnedPixels) {
  // Binning 2, 101 to 300: 300 / 2 = 150 stays, 101 / 2 = 50 stays: 100 wide.
  const RoiEdges r{101, 40, 300, 163};
  EXPECT_EQ(RoiShownSize(r, 2), std::make_pair(std::int64_t{100}, std::int64_t{62}));  // 82 - 20
  EXPECT_EQ(RoiSizeText(r, 2, "x"), "100 x 62");
  EXPECT_EQ(RoiSizeText({0, 0, 1280, 960}, 1, wxString::FromUTF8("\xC3\x97")), wxString::FromUTF8("1280 \xC3\x97 960"));
  // Odd quotients: offsets go down, far edges up.
  EXPECT_EQ(BinnedDown(7, 1), 6);
  EXPECT_EQ(BinnedUp(7, 1), 8);
  EXPECT_EQ(BinnedDown(7.9f, 1), 6);
  EXPECT_EQ(InitialRoiEntry(RoiEdges{101, 40, 300, 163}, 2), (RoiEntry{50, 20, 100, 62}));
  EXPECT_EQ(InitialRoiEntry(RoiEdges{3, 5, 17, 19}, 1), (RoiEntry{2, 4, 16, 16}));
  EXPECT_EQ(InitialRoiEntry(std::nullopt, 2), (RoiEntry{}));
}

TEST(RoiEntry, ValidationTableInCheckingOrder) {
  using P = RoiEntryCheck::Problem;
  struct Case {
    std::array<wxString, 4> texts;  // x, y, width, height
    P problem;
    RoiField field;
  };
  // Maximum 640 x 480.
  const Case cases[] = {
      {{"0", "0", "640", "480"}, P::None, RoiField::X},
      {{"0", "0", "8", "8"}, P::None, RoiField::X},  // 8 passes although the arrows start at 32
      {{" 16", "32 ", "320", "240"}, P::None, RoiField::X},
      {{"3", "0", "64", "64"}, P::Even, RoiField::X},  // odd
      {{"-2", "0", "64", "64"}, P::Even, RoiField::X},  // negative does not read as unsigned
      {{"", "0", "64", "64"}, P::Even, RoiField::X},
      {{"0x10", "0", "64", "64"}, P::Even, RoiField::X},
      {{"0", "7", "64", "64"}, P::Even, RoiField::Y},
      {{"0", "0", "65", "64"}, P::Even, RoiField::Width},
      {{"0", "0", "64", "abc"}, P::Even, RoiField::Height},
      {{"642", "0", "64", "64"}, P::OutOfRange, RoiField::X},
      {{"0", "482", "64", "64"}, P::OutOfRange, RoiField::Y},
      {{"0", "0", "6", "64"}, P::OutOfRange, RoiField::Width},
      {{"0", "0", "642", "64"}, P::OutOfRange, RoiField::Width},
      {{"0", "0", "64", "4"}, P::OutOfRange, RoiField::Height},
      {{"3", "0", "6", "4"}, P::Even, RoiField::X},  // the first failing field wins
      {{"600", "0", "64", "64"}, P::SumTooLarge, RoiField::X},
      {{"0", "420", "64", "64"}, P::SumTooLarge, RoiField::Y},
      {{"600", "420", "64", "64"}, P::SumTooLarge, RoiField::X},  // horizontal first
  };
  for (const Case& c : cases) {
    const RoiEntryCheck r = CheckRoiEntry(c.texts, 640, 480);
    SCOPED_TRACE(testing::Message() << c.texts[0] << "," << c.texts[1] << "," << c.texts[2] << "," << c.texts[3]);
    EXPECT_EQ(r.problem, c.problem);
    if (c.problem != P::None) {
      EXPECT_EQ(r.field, c.field);
    }
  }
  EXPECT_EQ(CheckRoiEntry({"16", "32", "320", "240"}, 640, 480).values, (RoiEntry{16, 32, 320, 240}));
  // The messages, with the keys as the texts.
  const auto key = [](const char* k) { return wxString(k); };
  EXPECT_EQ(RoiEntryMessage(CheckRoiEntry({"3", "0", "64", "64"}, 640, 480), key), "ids_even");
  EXPECT_EQ(RoiEntryMessage(CheckRoiEntry({"0", "0", "6", "64"}, 640, 480), key), "ids_outofrange");
  EXPECT_EQ(RoiEntryMessage(CheckRoiEntry({"600", "0", "64", "64"}, 640, 480), key),
            "ids_outofrange\r\nids_xoff + ids_width = 664 > 640");
  EXPECT_EQ(RoiEntryMessage(CheckRoiEntry({"0", "420", "64", "64"}, 640, 480), key),
            "ids_outofrange\r\nids_yoff + ids_height = 484 > 480");
  EXPECT_EQ(RoiEntryMessage(CheckRoiEntry({"0", "0", "64", "64"}, 640, 480), key), "");
}

TEST(RoiEntry, TypedRegionIsScaledAndPushedBackInside) {
  // In range: offsets and sizes times the binning.
  RoiEdges r = PlaceTypedRoi({16, 8, 100, 50}, 2, 1280, 960);
  EXPECT_EQ(r.left, 32);
  EXPECT_EQ(r.right, 232);
  EXPECT_EQ(r.top, 16);
  EXPECT_EQ(r.bottom, 116);
  // Beyond the right and bottom bounds: the far edge at the bound, the near edge moved.
  r = PlaceTypedRoi({600, 400, 100, 100}, 2, 1280, 960);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.left, 1080);
  EXPECT_EQ(r.bottom, 960);
  EXPECT_EQ(r.top, 760);
  // Wider than the picture: never below 0.
  r = PlaceTypedRoi({0, 0, 800, 600}, 2, 1280, 960);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 960);
}

}  // namespace
}  // namespace lumavist::camerapane
