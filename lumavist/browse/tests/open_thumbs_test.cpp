// The open-images thumbnail grid: cells, hit areas and picture fitting, and its selection
// by clicks, Ctrl-clicks, bands and right clicks.
#include <gtest/gtest.h>

#include "browse/open_thumbs.h"

namespace lumavist::browse {
namespace {

const OpenThumbMetrics kMetrics{128, 4, 20};  // cell 136 x 156

TEST(OpenThumbs, GridGeometryAndPictureFitting) {
  EXPECT_EQ(OpenThumbColumns(kMetrics, 100), 1);  // narrower than a cell: still one column
  EXPECT_EQ(OpenThumbColumns(kMetrics, 3 * 136 + 135), 3);
  EXPECT_EQ(OpenThumbCell(kMetrics, 4, 3), wxRect(136, 156, 136, 156));
  EXPECT_EQ(OpenThumbHitArea(kMetrics, 4, 3), wxRect(140, 160, 128, 148));
  EXPECT_EQ(OpenThumbGridSize(kMetrics, 4, 3), wxSize(408, 312));
  EXPECT_EQ(OpenThumbCaptionRect(kMetrics, wxRect(0, 0, 136, 156)), wxRect(4, 132, 128, 20));
  struct Case { int w, h; wxRect want; };
  const Case cases[] = {
      {1000, 500, {4, 36, 128, 64}},    // shrunk to the box, centred vertically
      {100, 50, {18, 43, 100, 50}},     // small pictures keep their size, centred
      {500, 1000, {36, 4, 64, 128}},
      {128, 128, {4, 4, 128, 128}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenThumbPictureRect(kMetrics, wxRect(0, 0, 136, 156), c.w, c.h), c.want) << c.w << "x" << c.h;
  EXPECT_TRUE(OpenThumbPictureRect(kMetrics, wxRect(0, 0, 136, 156), 0, 10).IsEmpty());
}

class OpenThumbSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    list.SetMetrics(kMetrics);
    list.SetColumns(3);
    for (const int& k : keys) ASSERT_TRUE(list.Append(&k));
  }
  // The centre of record i's picture box.
  static wxPoint At(std::size_t i) {
    const wxRect r = OpenThumbHitArea(kMetrics, i, 3);
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  std::vector<bool> State() const {
    std::vector<bool> s;
    for (const OpenThumbRecord& r : list.Records()) s.push_back(r.selected);
    return s;
  }
  int keys[5] = {0, 1, 2, 3, 4};
  OpenThumbList list;
};

TEST_F(OpenThumbSelection, ListKeepsOrderOnAppendRemoveAndMove) {
  EXPECT_FALSE(list.Append(&keys[2]));  // listed already
  EXPECT_TRUE(list.Remove(&keys[1]));
  EXPECT_FALSE(list.Remove(&keys[1]));
  EXPECT_EQ(list.Find(&keys[2]), 1u);
  ASSERT_TRUE(list.Move(0, 3));  // 2 3 4 0
  EXPECT_EQ(list.Records()[3].key, &keys[0]);
  EXPECT_EQ(list.Records()[0].key, &keys[2]);
  EXPECT_FALSE(list.Move(0, 4));
  EXPECT_EQ(list.StatusText(), "0/4");
}

TEST_F(OpenThumbSelection, ClicksAndCtrlClicks) {
  // A margin between two pictures hits nothing: nothing changes.
  EXPECT_EQ(list.HitTest({136, 50}), OpenThumbList::npos);
  EXPECT_TRUE(list.ClickSelect({136, 50}, false).changed.empty());

  EXPECT_EQ(list.ClickSelect(At(1), false).changed, std::vector<std::size_t>{1});
  auto click = list.ClickSelect(At(3), true);  // Ctrl adds, and a band may start
  EXPECT_FALSE(click.consumed);
  EXPECT_EQ(State(), (std::vector<bool>{false, true, false, true, false}));
  click = list.ClickSelect(At(1), true);  // Ctrl on a selected one takes it out, no band
  EXPECT_TRUE(click.consumed);
  EXPECT_EQ(State(), (std::vector<bool>{false, false, false, true, false}));
  list.ClickSelect(At(4), false);  // a plain click selects that one only
  EXPECT_EQ(State(), (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(list.StatusText(), "1/5");
  // A click without a drag in the margin clears the selection on release.
  EXPECT_EQ(list.Release({136, 50}, {136, 50}, false), std::vector<std::size_t>{4});
  EXPECT_EQ(list.SelectedCount(), 0u);
}

TEST_F(OpenThumbSelection, BandsReplaceOrAddAndOrderFollowsSelection) {
  list.ClickSelect(At(4), false);
  // A band over the first row's two left pictures replaces the selection (a band without
  // height touches what its corner point holds only).
  list.Band(At(0), At(1), false);
  EXPECT_EQ(State(), (std::vector<bool>{true, false, false, false, false}));
  list.Band(At(0), At(1) + wxPoint(0, 5), false);
  EXPECT_EQ(State(), (std::vector<bool>{true, true, false, false, false}));
  // With Ctrl a band adds what it touches.
  list.Release(At(3), At(3) + wxPoint(5, 5), true);
  EXPECT_EQ(State(), (std::vector<bool>{true, true, false, true, false}));
  list.ClickSelect(At(1), true);
  list.ClickSelect(At(2), true);
  list.ClickSelect(At(1), true);
  // Selection order: 0 and 3 from the bands, then 2, then 1 again.
  const std::vector<const void*> ordered = list.Selected(true);
  EXPECT_EQ(ordered, (std::vector<const void*>{&keys[0], &keys[3], &keys[2], &keys[1]}));
  EXPECT_EQ(list.Selected(false), (std::vector<const void*>{&keys[0], &keys[1], &keys[2], &keys[3]}));
  EXPECT_EQ(list.Unselected(), std::vector<const void*>{&keys[4]});
}

TEST_F(OpenThumbSelection, RightClickKeepsOrMovesTheSelection) {
  list.SelectAll();
  EXPECT_TRUE(list.RightClick(At(2)).empty());  // on a selected one: all stay
  list.SelectNone();
  list.ClickSelect(At(0), false);
  list.RightClick(At(3));  // elsewhere: the one under the point alone
  EXPECT_EQ(State(), (std::vector<bool>{false, false, false, true, false}));
  list.SelectNone();
  list.RightClick(At(2));  // nothing selected: a plain click
  EXPECT_EQ(State(), (std::vector<bool>{false, false, true, false, false}));
  EXPECT_EQ(list.SelectAll().size(), 4u);
  EXPECT_EQ(list.SelectNone().size(), 5u);
}

// The drag block of open images: process, count and ids as 64-bit words; a block of
// another process or too short for its head names nothing; a count beyond the end is cut.
TEST(OpenThumbs, DragBlockBytesAndDamagedBlocks) {
  const std::vector<std::uint8_t> block = EncodeOpenImagesBlock(0x1122, {0x0102030405060708u, 9});
  const std::vector<std::uint8_t> want = {
      0x22, 0x11, 0, 0, 0, 0, 0, 0,  // process
      2,    0,    0, 0, 0, 0, 0, 0,  // count
      8,    7,    6, 5, 4, 3, 2, 1,  // first id
      9,    0,    0, 0, 0, 0, 0, 0,
  };
  ASSERT_EQ(block, want);
  EXPECT_EQ(DecodeOpenImagesBlock(block, 0x1122), (std::vector<std::uint64_t>{0x0102030405060708u, 9}));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t process;
    std::vector<std::uint64_t> ids;
  };
  std::vector<std::uint8_t> cut(block.begin(), block.end() - 3);  // the second id torn off
  std::vector<std::uint8_t> huge = block;
  huge[15] = 0xFF;  // a count of nearly 2^64
  const Case cases[] = {
      {"another process", block, 0x1123, {}},
      {"empty", {}, 0x1122, {}},
      {"head cut", std::vector<std::uint8_t>(block.begin(), block.begin() + 15), 0x1122, {}},
      {"id torn off", cut, 0x1122, {0x0102030405060708u}},
      {"count beyond the end", huge, 0x1122, {0x0102030405060708u, 9}},
      {"no views", EncodeOpenImagesBlock(7, {}), 7, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeOpenImagesBlock(c.bytes, c.process), c.ids) << c.name;
}

}  // namespace
}  // namespace lumavist::browse
