// The print mosaic's arithmetic: the automatic grid, the pages and their cells, the fit of a
// picture in its cell, and the page size a paper gives with the printer-size choices.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumavist::compose {

struct MosaicRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const MosaicRect&, const MosaicRect&) = default;
};

struct MosaicGrid {
  int columns = 1;
  int rows = 1;
  friend bool operator==(const MosaicGrid&, const MosaicGrid&) = default;
};

// n pictures: floor(sqrt(n)) + 1 columns and as many rows as they fill.
MosaicGrid AutoGrid(std::size_t count);

struct MosaicParams {
  int width = 1024;
  int height = 1280;
  int columnSpacing = 10;
  int rowSpacing = 10;
  MosaicGrid grid;
  bool autoGrid = true;
};

struct MosaicPage {
  std::vector<std::size_t> pictures;  // indices into the chosen pictures
  std::vector<MosaicRect> cells;      // one per picture
};

// The pages for `count` chosen pictures; `titleHeight` is the page font's text height. The
// automatic grid makes one page; none without pictures or with a grid below 1 x 1.
std::vector<MosaicPage> LayoutMosaic(std::size_t count, const MosaicParams& params, int titleHeight);

// A picture of w x h fitted into `dest` keeping its aspect ratio, centred along the other axis.
MosaicRect FitInCell(int w, int h, const MosaicRect& dest);

// "Pg.   3/3"
std::string PageNumberText(std::size_t page, std::size_t pages);

struct MosaicPageSize {
  int width = 0;
  int height = 0;
};
// The page in pixels of a paper of w x h thousandths of an inch at the given dots per inch, a
// quarter of it in each direction when `quarter`.
MosaicPageSize PaperPageSize(int paperWidth, int paperHeight, int dpiX, int dpiY, bool quarter);

// The printer side of the page size: the page a chosen paper makes (printer page), whether a
// quarter of it is used, whether the page follows it or the default size, and the paper in
// thousandths of an inch. Each step changes `params`' page size as the parameters page does.
struct MosaicPrinterPage {
  MosaicPageSize printer;
  bool quarter = true;
  bool usePrinter = true;
  int paperWidth = 8267;  // A4
  int paperHeight = 11692;

  // Starts from the current page: that is the printer page until a paper is chosen.
  explicit MosaicPrinterPage(const MosaicParams& params) : printer{params.width, params.height} {}
  // "Default size": 1024 x 1280.
  void UseDefault(MosaicParams& params);
  // "Use printer's size": the printer page.
  void UsePrinter(MosaicParams& params);
  // "Use 1/4 Size" toggled: the printer page four times larger or smaller, as the page.
  void ToggleQuarter(MosaicParams& params);
  // A paper of w x h thousandths of an inch chosen for a printer of the given dots per inch:
  // its page (a quarter when quarter size is on) becomes the printer page and the page.
  void PaperChosen(MosaicParams& params, int w, int h, int dpiX, int dpiY);
  // "8267 x 11692"
  std::string PaperText() const;
};

// Thousandths of an inch from tenths of a millimetre, truncated (A4's 2100 gives 8267).
int ThousandthsOfInch(int tenthsOfMillimetre);
// The dots per inch of a print quality as the toolkit's printer device counts them: a positive
// quality is the resolution itself; high, medium, low and draft (-1 .. -4) are 1200, 600, 300
// and 150; anything else is taken as medium.
int PrintQualityDpi(int quality);
// "DejaVu Sans  12": the face and the size in whole points, a fraction counting as the next one.
std::string FontDescription(const std::string& face, double points);

}  // namespace lumavist::compose
