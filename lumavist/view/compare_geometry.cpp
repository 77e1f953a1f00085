/*
 * Turns a client size, one zoom fraction and one scroll position into cell, image and source
 * rectangles for a side-by-side view. Rectangles are computed on demand, so nothing needs
 * refreshing after a change, but each change of client size, zoom or scroll ends in Clamp to keep
 * the scroll in range. The scroll counts zoomed pixels; SourceRect converts it back to image
 * pixels. The client size starts at zero, so SetClient has to come before fitting or drawing. The
 * free functions hold no state and only translate scroll requests, command ids and keys into
 * values for the layout.
 */
#include "view/compare_geometry.h"

#include <algorithm>
#include <cmath>

#include <wx/defs.h>

#include "settings/mul_div.h"

namespace lumavist::view {

using settings::MulDiv;

// Any image count other than 4 becomes 2, so later code tests only for those two.
CompareLayout::CompareLayout(std::int32_t images, PixelSize imageSize, std::int32_t bar)
    : images_(images == 4 ? 4 : 2), image_(imageSize), bar_(std::max(0, bar)) {}

void CompareLayout::SetClient(std::int32_t width, std::int32_t height) {
  clientW_ = std::max(0, width);
  clientH_ = std::max(0, height);
  Clamp();
}

IntRect CompareLayout::Cell(std::int32_t i) const {
  // Halving rounds down and the right cell takes the spare pixel: a client 801 wide with a bar of
  // 4 gives cells 0 to 398 and 402 to 801.
  const std::int32_t cw = CellWidth();
  const std::int32_t ch = (clientH_ - bar_) / 2;
  const bool right = (i % 2) == 1;
  IntRect r;
  r.left = right ? cw + bar_ : 0;
  r.right = right ? clientW_ : cw;
  if (images_ == 2) {
    r.top = 0;
    r.bottom = clientH_;
  } else {
    const bool bottom = i >= 2;
    r.top = bottom ? ch + bar_ : 0;
    r.bottom = bottom ? clientH_ : ch;
  }
  return r;
}

IntRect CompareLayout::ImageRect(std::int32_t i) const {
  const IntRect cell = Cell(i);
  const PixelSize z = Zoomed();
  IntRect r = cell;
  // Measured against this cell rather than CellWidth, because the right or bottom cell can be one
  // pixel larger.
  if (z.width < cell.Width()) {
    r.left = cell.left + (cell.Width() - z.width) / 2;
    r.right = r.left + z.width;
  }
  if (z.height < cell.Height()) {
    r.top = cell.top + (cell.Height() - z.height) / 2;
    r.bottom = r.top + z.height;
  }
  return r;
}

IntRect CompareLayout::VerticalBar() const {
  const std::int32_t cw = CellWidth();
  return {cw, 0, cw + bar_, clientH_};
}

std::optional<IntRect> CompareLayout::HorizontalBar() const {
  if (images_ != 4) return std::nullopt;
  // Must stay the same split as in Cell, or the bar would overlap a cell or leave a gap.
  const std::int32_t ch = (clientH_ - bar_) / 2;
  return IntRect{0, ch, clientW_, ch + bar_};
}

IntRect CompareLayout::SourceRect(std::int32_t dw, std::int32_t dh) const {
  const std::int32_t n = zoom_.numerator, d = zoom_.denominator;
  IntRect r;
  if (n == d) {
    r = {scrollX_, scrollY_, scrollX_ + dw, scrollY_ + dh};
  } else {
    // At zoom 50/100, scrollX_ 30 and dw 200 give left 60 and right 460.
    r.left = MulDiv(scrollX_, d, n);
    r.top = MulDiv(scrollY_, d, n);
    r.right = r.left + MulDiv(dw, d, n);
    r.bottom = r.top + MulDiv(dh, d, n);
  }
  // Clamp works with the smaller cell, so the larger one can reach past the image: 1000 pixels at
  // 1:1 in cells of 398 and 399 allow scroll 602, and 602 + 399 is cut from 1001 to 1000.
  r.right = std::min(r.right, image_.width);
  r.bottom = std::min(r.bottom, image_.height);
  return r;
}

bool CompareLayout::AllFit() const {
  const PixelSize z = Zoomed();
  const bool wide = clientW_ >= bar_ + 2 * z.width;
  const bool high = images_ == 4 ? clientH_ >= bar_ + 2 * z.height : clientH_ >= z.height;
  return wide && high;
}

void CompareLayout::Clamp() {
  const PixelSize z = Zoomed();
  // A client narrower than the bar makes CellWidth negative; counting it as 0 keeps the scroll
  // position instead of pushing the limit past the image.
  const std::int32_t vw = std::min(z.width, std::max(0, CellWidth()));
  const std::int32_t vh = std::min(z.height, std::max(0, CellHeight()));
  if (scrollX_ + vw > z.width) scrollX_ = z.width - vw;
  if (scrollY_ + vh > z.height) scrollY_ = z.height - vh;
  // Comes after the upper limit. An image that fits has vw equal to its width, so its scroll
  // always ends at 0.
  scrollX_ = std::max(0, scrollX_);
  scrollY_ = std::max(0, scrollY_);
}

bool CompareLayout::SetZoom(ZoomFraction zoom) {
  zoom = ClampZoom(zoom);
  // Cross-multiplied in 64 bits, so 1/1 equals 100/100 and the products cannot overflow.
  if (std::int64_t{zoom.numerator} * zoom_.denominator == std::int64_t{zoom_.numerator} * zoom.denominator) return false;
  const PixelSize before = Zoomed();
  const std::int32_t cw = std::max(0, CellWidth()), ch = std::max(0, CellHeight());
  // The centre is taken in image pixels while zoom_ is still the old one. With a 1000 pixel image,
  // a 400 pixel cell and scroll 100 at 1:1, cx is 300; at 200/100 the new scroll is 600 - 200 =
  // 400.
  const std::int32_t cx = MulDiv(std::min(before.width, cw) / 2 + scrollX_, zoom_.denominator, zoom_.numerator);
  const std::int32_t cy = MulDiv(std::min(before.height, ch) / 2 + scrollY_, zoom_.denominator, zoom_.numerator);
  zoom_ = zoom;
  const PixelSize after = Zoomed();
  scrollX_ = std::max(0, MulDiv(cx, zoom.numerator, zoom.denominator) - std::min(after.width, cw) / 2);
  scrollY_ = std::max(0, MulDiv(cy, zoom.numerator, zoom.denominator) - std::min(after.height, ch) / 2);
  // Near an edge the limit wins over the centre: going from 1:1 at scroll 600 to 50/100 yields
  // 200, which is cut to 100.
  Clamp();
  return true;
}

bool CompareLayout::ZoomToFit(CompareFit mode) {
  if (image_.width <= 0 || image_.height <= 0) return false;
  const float fx = static_cast<float>(CellWidth()) / static_cast<float>(image_.width);
  const float fy = static_cast<float>(CellHeight()) / static_cast<float>(image_.height);
  float f = std::min(fx, fy);
  if (mode == CompareFit::Width) f = fx;
  if (mode == CompareFit::Height) f = fy;
  // Rounding down keeps the image inside the cell: 398 / 1000 gives 39 percent, not 40.
  const auto percent = static_cast<std::int32_t>(std::trunc(f * 100.0f));
  if (mode == CompareFit::BothNotAbove100 && percent > 100) return false;
  // A tiny or negative cell gives 0 or less, which must not become a zoom numerator.
  if (percent <= 0) return SetZoom(kMinZoom);
  return SetZoom({percent, 100});
}

bool CompareLayout::ZoomStep(bool zoomIn) {
  const std::optional<ZoomFraction> next = NextZoomStep(zoom_, zoomIn);
  return next && SetZoom(*next);
}

bool CompareLayout::ScrollBy(std::int32_t dx, std::int32_t dy) {
  // The scroll is the hidden part at the left and top, so moving the image right by 10 lowers 100
  // to 90.
  return ScrollTo(std::max(0, scrollX_ - dx), std::max(0, scrollY_ - dy));
}

bool CompareLayout::ScrollTo(std::int32_t x, std::int32_t y) {
  const std::int32_t oldX = scrollX_, oldY = scrollY_;
  scrollX_ = std::max(0, x);
  scrollY_ = std::max(0, y);
  Clamp();
  // Compared after clamping, so a request beyond the end reports no movement when already there.
  return scrollX_ != oldX || scrollY_ != oldY;
}

CompareScrollBars CompareLayout::ScrollBars(std::int32_t fullWidth, std::int32_t fullHeight,
                                            std::int32_t horizontalBar, std::int32_t verticalBar) const {
  const PixelSize z = Zoomed();
  CompareScrollBars bars;
  const bool fitsWide = fullWidth >= bar_ + 2 * z.width;
  if (images_ == 2) {
    bars.horizontal = !fitsWide;
    // The horizontal bar takes height and can itself force the vertical one: a 590 pixel image
    // fits in 600, but not beside a bar of 17.
    bars.vertical = fullHeight < z.height || (bars.horizontal && fullHeight < z.height + horizontalBar);
  } else {
    const bool fitsHigh = fullHeight >= bar_ + 2 * z.height;
    bars.horizontal = !fitsWide;
    bars.vertical = fitsWide ? !fitsHigh : !fitsHigh || fullHeight < 2 * z.height + bar_ + horizontalBar;
  }
  if (bars.vertical) {
    const std::int32_t available = fullHeight - (bars.horizontal ? horizontalBar : 0);
    bars.verticalRange = z.height;
    // The same split as CellHeight on the height left over, so range - page equals the largest
    // scroll Clamp allows.
    bars.verticalPage = std::max(0, images_ == 4 ? (available - bar_) / 2 : available);
  }
  if (bars.horizontal) {
    bars.horizontalRange = z.width;
    bars.horizontalPage = std::max(0, (fullWidth - bar_ - (bars.vertical ? verticalBar : 0)) / 2);
  }
  return bars;
}

std::int32_t CompareScrollPosition(std::int32_t position, std::int32_t page, std::int32_t range,
                                   CompareScrollRequest request, std::int32_t track) {
  std::int32_t p = position;
  switch (request) {
    case CompareScrollRequest::LineUp: p -= page / 20; break;
    case CompareScrollRequest::LineDown: p += page / 20; break;
    case CompareScrollRequest::PageUp: p -= page / 2; break;
    case CompareScrollRequest::PageDown: p += page / 2; break;
    case CompareScrollRequest::Track: p = track; break;
    case CompareScrollRequest::Top: p = 0; break;
    case CompareScrollRequest::Bottom: p = range - 1; break;
  }
  // Also brings Bottom back from range - 1: range 1000 and page 398 give 602. A page larger than
  // the range goes negative here and ends at 0.
  if (page > 1) p = std::min(p, range - page);
  return std::max(0, p);
}

std::int32_t CompareLayout::ZoomPercent() const { return MulDiv(zoom_.numerator, 100, zoom_.denominator); }

std::optional<CompareZoomCommand> CompareCommandZoom(std::int32_t id) {
  if (id == kCmdZoomIn) return CompareZoomCommand{std::nullopt, std::nullopt, 1};
  if (id == kCmdZoomOut) return CompareZoomCommand{std::nullopt, std::nullopt, -1};
  const std::optional<std::int32_t> percent = ZoomCommandPercent(id);
  if (!percent) return std::nullopt;
  CompareZoomCommand c;
  // Positive values are percents, so the fit codes are compared only for zero and below; an
  // unmatched one falls back to Both.
  if (*percent > 0) c.zoom = ZoomFraction{*percent, 100};
  else if (*percent == static_cast<std::int32_t>(FitMode::Width)) c.fit = CompareFit::Width;
  else if (*percent == static_cast<std::int32_t>(FitMode::Height)) c.fit = CompareFit::Height;
  else c.fit = CompareFit::Both;
  return c;
}

std::optional<CompareZoomCommand> CompareKeyZoom(std::int32_t key) {
  CompareZoomCommand c;
  switch (key) {
    case '0':
    case WXK_NUMPAD_MULTIPLY: c.fit = CompareFit::Both; return c;
    case '1':
    case WXK_NUMPAD_DIVIDE: c.zoom = ZoomFraction{100, 100}; return c;
    case '2': c.zoom = ZoomFraction{50, 100}; return c;
    case '3': c.zoom = ZoomFraction{33, 100}; return c;
    case '4': c.zoom = ZoomFraction{25, 100}; return c;
    case '5': c.zoom = ZoomFraction{20, 100}; return c;
    case '+':
    // On a US keyboard this is the plus key without Shift.
    case '=':
    case WXK_NUMPAD_ADD: c.step = 1; return c;
    case '-':
    case WXK_NUMPAD_SUBTRACT: c.step = -1; return c;
    default: return std::nullopt;
  }
}

}  // namespace lumavist::view
