#include <functional>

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

// The page-size steps of the parameters page, one after another from the first page size.
TEST(MosaicLayout, PrinterPageStepsSetThePageSize) {
  using lumavist::compose::MosaicPrinterPage;
  MosaicParams params;
  MosaicPrinterPage printer(params);
  EXPECT_TRUE(printer.usePrinter);
  EXPECT_TRUE(printer.quarter);
  EXPECT_EQ(printer.PaperText(), "8267 x 11692");
  struct Step {
    const char* name;
    std::function<void()> act;
    int width, height;
    bool quarter;
  } steps[] = {
      {"printer's size is the first page", [&] { printer.UsePrinter(params); }, 1024, 1280, true},
      {"quarter off: four times", [&] { printer.ToggleQuarter(params); }, 4096, 5120, false},
      {"quarter on: a quarter", [&] { printer.ToggleQuarter(params); }, 1024, 1280, true},
      // A4 at 1200 dpi, a quarter: 8.267 x 1200 / 4 = 2480.1, 11.692 x 1200 / 4 = 3507.6.
      {"A4 at 1200 dpi", [&] { printer.PaperChosen(params, 8267, 11692, 1200, 1200); }, 2480, 3507, true},
      {"quarter off from the truncated quarter", [&] { printer.ToggleQuarter(params); }, 9920, 14028, false},
      // Letter at 300 x 600 dpi, whole: 8.5 x 300, 11 x 600.
      {"Letter at 300 x 600 dpi", [&] { printer.PaperChosen(params, 8500, 11000, 300, 600); }, 2550, 6600, false},
      {"default size", [&] { printer.UseDefault(params); }, 1024, 1280, false},
      {"back to the printer's", [&] { printer.UsePrinter(params); }, 2550, 6600, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(params.width, step.width);
    EXPECT_EQ(params.height, step.height);
    EXPECT_EQ(printer.quarter, step.quarter);
  }
  EXPECT_TRUE(printer.usePrinter);
  EXPECT_EQ(printer.PaperText(), "8500 x 11000");
}

TEST(MosaicLayout, PaperUnitsPrintQualitiesAndFontText) {
  using namespace lumavist::compose;
  // Tenths of a millimetre: A4 210 x 297 mm, Letter 215.9 x 279.4 mm, A5 148 mm.
  for (const auto& [tenths, thousandths] : {std::pair{2100, 8267}, {2970, 11692}, {2159, 8500}, {2794, 11000},
                                            {1480, 5826}})
    EXPECT_EQ(ThousandthsOfInch(tenths), thousandths) << tenths;
  for (const auto& [quality, dpi] : {std::pair{300, 300}, {-1, 1200}, {-2, 600}, {-3, 300}, {-4, 150}, {0, 600},
                                     {-7, 600}})
    EXPECT_EQ(PrintQualityDpi(quality), dpi) << quality;
  EXPECT_EQ(FontDescription("DejaVu Sans", 12.0), "DejaVu Sans  12");
  EXPECT_EQ(FontDescription("DejaVu Sans", 10.25), "DejaVu Sans  11") << "a fraction counts as the next point";
}

}  // namespace
