#include <gtest/gtest.h>

#include "compose/mosaic_layout.h"

namespace {

using lumavist::compose::AutoGrid;
using lumavist::compose::FitInCell;
using lumavist::compose::LayoutMosaic;
using lumavist::compose::MosaicGrid;
using lumavist::compose::MosaicParams;
using lumavist::compose::MosaicRect;

TEST(MosaicLayout, AutomaticGridAndPages) {
  EXPECT_EQ(AutoGrid(1), (MosaicGrid{2, 1}));
  EXPECT_EQ(AutoGrid(4), (MosaicGrid{3, 2}));
  EXPECT_EQ(AutoGrid(9), (MosaicGrid{4, 3}));
  MosaicParams auto9;
  ASSERT_EQ(LayoutMosaic(9, auto9, 16).size(), 1u) << "the automatic grid makes one page";
  EXPECT_TRUE(LayoutMosaic(0, auto9, 16).empty());

  // 2 x 2 by hand, 9 pictures: three pages, the last with one picture.
  MosaicParams fixed;
  fixed.autoGrid = false;
  fixed.grid = {2, 2};
  const auto pages = LayoutMosaic(9, fixed, 16);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].pictures, std::vector<std::size_t>{8});
  EXPECT_EQ(lumavist::compose::PageNumberText(3, pages.size()), "Pg.   3/3");

  // 1024 wide, three columns, spacing 10: cells 328 wide at 10, 348 and 686; rows by the
  // title height: (1280 - 32 - 40 - 20) / 3 = 396 high, the first at 16 + 10 + 10.
  MosaicParams three;
  three.autoGrid = false;
  three.grid = {3, 3};
  const auto one = LayoutMosaic(4, three, 16);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].cells.size(), 4u);
  EXPECT_EQ(one[0].cells[0], (MosaicRect{10, 36, 338, 432}));
  EXPECT_EQ(one[0].cells[1].left, 348);
  EXPECT_EQ(one[0].cells[2].left, 686);
  EXPECT_EQ(one[0].cells[3], (MosaicRect{10, 442, 338, 838}));
  // The same picture chosen twice is placed twice.
  EXPECT_EQ(LayoutMosaic(2, three, 16)[0].pictures, (std::vector<std::size_t>{0, 1}));
}

TEST(MosaicLayout, FitKeepsTheAspectAndCentres) {
  const MosaicRect cell{10, 20, 210, 120};  // 200 x 100
  EXPECT_EQ(FitInCell(400, 100, cell), (MosaicRect{10, 45, 210, 95}));   // wide: 200 x 50, centred down
  EXPECT_EQ(FitInCell(100, 100, cell), (MosaicRect{60, 20, 160, 120}));  // square: 100 x 100, centred across
  // A4 (8267 x 11692 thousandths) at 600 dpi, a quarter: 1240 x 1753.
  const auto page = lumavist::compose::PaperPageSize(8267, 11692, 600, 600, true);
  EXPECT_EQ(page.width, 1240);
  EXPECT_EQ(page.height, 1753);
}

}  // namespace
