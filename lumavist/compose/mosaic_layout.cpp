/*
 * Works out print pages without a window or a printer: a grid is chosen, the page is cut into
 * equal cells, and each picture index gets a cell on some page. FitInCell later places the picture
 * itself inside its cell. MosaicPrinterPage keeps the printer's page apart from the size in
 * MosaicParams, so that a switch to the default size can be taken back; its steps write the
 * resulting size into the params passed in.
 */
#include "compose/mosaic_layout.h"

#include <algorithm>
#include <cmath>

namespace lumavist::compose {

MosaicGrid AutoGrid(std::size_t count) {
  MosaicGrid g;
  // 9 pictures give 3 + 1 = 4 columns and (9 + 3) / 4 = 3 rows. No pictures give one column, and
  // the max below keeps one row.
  g.columns = static_cast<int>(std::floor(std::sqrt(static_cast<double>(count)))) + 1;
  g.rows = std::max(1, static_cast<int>((count + static_cast<std::size_t>(g.columns) - 1) / static_cast<std::size_t>(g.columns)));
  return g;
}

std::vector<MosaicPage> LayoutMosaic(std::size_t count, const MosaicParams& params, int titleHeight) {
  std::vector<MosaicPage> pages;
  const MosaicGrid grid = params.autoGrid ? AutoGrid(count) : params.grid;
  if (count == 0 || grid.columns < 1 || grid.rows < 1) return pages;
  const std::size_t perPage = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
  // The automatic grid holds all the pictures, so one page is enough. A fixed grid rounds up: 10
  // pictures on 2 x 2 make (10 + 3) / 4 = 3 pages, the last with two cells.
  const std::size_t pageCount = params.autoGrid ? 1 : (count + perPage - 1) / perPage;
  // Gaps stand outside the first and last cells too, hence columns + 1: (1024 - 5 * 10) / 4 = 243.
  // The height also gives up a text line and 10 pixels at both top and bottom.
  const int cellW = (params.width - (grid.columns + 1) * params.columnSpacing) / grid.columns;
  const int cellH = (params.height - 2 * titleHeight - (grid.rows + 1) * params.rowSpacing - 20) / grid.rows;
  for (std::size_t p = 0; p < pageCount; ++p) {
    MosaicPage page;
    for (std::size_t j = 0; j < perPage && p * perPage + j < count; ++j) {
      const int col = static_cast<int>(j % static_cast<std::size_t>(grid.columns));
      const int row = static_cast<int>(j / static_cast<std::size_t>(grid.columns));
      MosaicRect r;
      r.left = params.columnSpacing * (col + 1) + cellW * col;
      r.right = r.left + cellW;
      r.top = titleHeight + 10 + params.rowSpacing * (row + 1) + cellH * row;
      r.bottom = r.top + cellH;
      page.pictures.push_back(p * perPage + j);
      page.cells.push_back(r);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

MosaicRect FitInCell(int w, int h, const MosaicRect& dest) {
  MosaicRect out = dest;
  if (w <= 0 || h <= 0 || dest.Width() <= 0 || dest.Height() <= 0) return out;
  const double sx = static_cast<double>(w) / dest.Width(), sy = static_cast<double>(h) / dest.Height();
  // The side with the larger ratio fills the cell. 800 x 400 in a 243 x 300 cell becomes 243 x
  // 121, starting (300 - 121) / 2 = 89 below the cell's top.
  if (sx > sy) {
    const int fitted = static_cast<int>(static_cast<long long>(dest.Width()) * h / w);
    out.top = dest.top + (dest.Height() - fitted) / 2;
    out.bottom = out.top + fitted;
  } else {
    const int fitted = static_cast<int>(static_cast<long long>(dest.Height()) * w / h);
    out.left = dest.left + (dest.Width() - fitted) / 2;
    out.right = out.left + fitted;
  }
  return out;
}

std::string PageNumberText(std::size_t page, std::size_t pages) {
  return "Pg.   " + std::to_string(page) + "/" + std::to_string(pages);
}

MosaicPageSize PaperPageSize(int paperWidth, int paperHeight, int dpiX, int dpiY, bool quarter) {
  const double q = quarter ? 4.0 : 1.0;
  return {static_cast<int>(paperWidth / 1000.0 * dpiX / q), static_cast<int>(paperHeight / 1000.0 * dpiY / q)};
}

void MosaicPrinterPage::UseDefault(MosaicParams& params) {
  usePrinter = false;
  params.width = MosaicParams{}.width;
  params.height = MosaicParams{}.height;
}

void MosaicPrinterPage::UsePrinter(MosaicParams& params) {
  usePrinter = true;
  params.width = printer.width;
  params.height = printer.height;
}

void MosaicPrinterPage::ToggleQuarter(MosaicParams& params) {
  if (quarter) {
    printer.width *= 4;
    printer.height *= 4;
  } else {
    printer.width /= 4;
    printer.height /= 4;
  }
  quarter = !quarter;
  params.width = printer.width;
  params.height = printer.height;
}

void MosaicPrinterPage::PaperChosen(MosaicParams& params, int w, int h, int dpiX, int dpiY) {
  printer = PaperPageSize(w, h, dpiX, dpiY, quarter);
  paperWidth = w;
  paperHeight = h;
  params.width = printer.width;
  params.height = printer.height;
}

std::string MosaicPrinterPage::PaperText() const {
  std::string text = std::to_string(paperWidth);
  text.append(" x ").append(std::to_string(paperHeight));
  return text;
}

int ThousandthsOfInch(int tenthsOfMillimetre) {
  return static_cast<int>(static_cast<long long>(tenthsOfMillimetre) * 1000 / 254);
}

int PrintQualityDpi(int quality) {
  if (quality > 0) return quality;
  if (quality >= -4 && quality <= -1) return (1 << (quality + 4)) * 150;
  return 600;
}

std::string FontDescription(const std::string& face, double points) {
  std::string text = face;
  // The small subtraction keeps rounding noise just above 12 from showing as 13, while 12.5 still
  // does.
  text.append("  ").append(std::to_string(static_cast<int>(std::ceil(points - 1e-9))));
  return text;
}

}  // namespace lumavist::compose
