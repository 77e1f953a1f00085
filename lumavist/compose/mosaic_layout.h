// The print mosaic's arithmetic: the automatic grid, the pages and their cells, the fit of a
// picture in its cell, and the page size a paper gives.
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

}  // namespace lumavist::compose
