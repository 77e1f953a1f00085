/*
 * Plain coordinate arithmetic with no state kept between calls: rectangles, scroll position and
 * zoom come in as arguments, and results are returned or written back through a reference.
 * ImageRect places the scaled picture in unscrolled client coordinates, and the other mappings
 * build on that corner. Going to image pixels adds the scroll, subtracts the corner and multiplies
 * by denominator/numerator; going back uses the inverse fraction. The drag functions share one
 * pattern: reject an empty picture, limit the movement to it, then repair the rectangle or line.
 * The paint functions split a window into the picture part to draw and the background pieces to
 * fill.
 */
#include "view/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "settings/mul_div.h"

namespace lumavist::view {

using settings::MulDiv;

// The limit of 20 keeps the line step from becoming zero by division: 20 visible pixels give a
// line of 1 and a page of 10, while 19 give 0 for both.
std::int32_t ScrollStep(std::int32_t visible, bool page) {
  if (visible < 20) return 0;
  return page ? visible / 2 : visible / 20;
}

// Each axis is decided alone. A display width of 500 in a client of 800 gives left 150 and right
// 650; a width of 1000 gives left 0 and right 1000, past the client edge, because scrolling is not
// applied here.
IntRect ImageRect(PixelSize client, PixelSize display) {
  if (display.width <= 0 || display.height <= 0) return {};
  IntRect r;
  r.left = display.width < client.width ? (client.width - display.width) / 2 : 0;
  r.top = display.height < client.height ? (client.height - display.height) / 2 : 0;
  r.right = r.left + display.width;
  r.bottom = r.top + display.height;
  return r;
}

IntPoint ClientToImage(IntPoint client, IntPoint scroll, const IntRect& imageRect, ZoomFraction z) {
  // Guards the divisions below; the answer is then (0, 0), which cannot be told from the first
  // pixel.
  if (z.numerator == 0) return {};
  // The product is formed in 64 bits so a large offset times the denominator cannot overflow. At
  // zoom 2/1 with the image at 100, client 110 gives 10 * 1 / 2 = 5. The result is not limited to
  // the picture.
  const std::int64_t x = std::int64_t{client.x + scroll.x - imageRect.left} * z.denominator / z.numerator;
  const std::int64_t y = std::int64_t{client.y + scroll.y - imageRect.top} * z.denominator / z.numerator;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// Edges are rounded to whole picture pixels before scaling, so the drawn frame follows pixel
// borders: at zoom 3/1 an edge at 10.4 becomes 10 and lands 30 pixels from the image corner.
IntRect RoiClientRect(const FloatRect& roi, const IntRect& imageRect, ZoomFraction z) {
  auto map = [&](float v, std::int32_t origin) {
    return MulDiv(static_cast<std::int32_t>(v + 0.5f), z.numerator, z.denominator) + origin;
  };
  return {map(roi.left, imageRect.left), map(roi.top, imageRect.top), map(roi.right, imageRect.left),
          map(roi.bottom, imageRect.top)};
}

RectHandle HitTestRectHandles(IntPoint p, const IntRect& r, const IntRect& image, std::int32_t h,
                              bool overlayCoversPicture) {
  const std::int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const IntPoint handles[8] = {{r.left, r.top},     {cx, r.top},         {r.right, r.top}, {r.right, cy},
                               {r.right, r.bottom}, {cx, r.bottom},      {r.left, r.bottom}, {r.left, cy}};
  // Handles go before the interior test, and the first match wins, so where the squares of a small
  // rectangle overlap the lower number is returned.
  for (int i = 0; i < 8; ++i) {
    const IntRect square{handles[i].x - h, handles[i].y - h, handles[i].x + h, handles[i].y + h};
    if (square.Contains(p.x, p.y)) return i + 1;
  }
  // A rectangle covering the picture both ways has no room to move, so its interior is no hit; its
  // handles were already tested and still work.
  if (r.Width() >= image.Width() && r.Height() >= image.Height()) return -1;
  // The interior is inset by the handle size, so the strip along an edge between two handles hits
  // nothing. With h = 4, a side from 100 to 200 leaves 104 to 195 for moving.
  const IntRect inner{r.left + h, r.top + h, r.right - h, r.bottom - h};
  if (!inner.Contains(p.x, p.y)) return -1;
  if (overlayCoversPicture) return -1;
  return 0;
}

namespace {

// The part of `d` that keeps low..high inside 0..size. A span wider than the picture (one
// that shrank under it) has no such move: it stays.
template <typename T>
T LimitDelta(T d, T low, T high, T size) {
  // For a span 10..60 in a size of 100 the move may run from -10 to 40, so 50 becomes 40. In a
  // size of 40 the limits would be -10 and -20, and std::clamp requires its lower bound not to
  // exceed the upper one.
  const T least = -low, most = size - high;
  return least > most ? T{0} : std::clamp(d, least, most);
}

}  // namespace

// The axes are limited separately, so a rectangle stopped at one border can still slide along it.
// Both edges of an axis get the same delta, which keeps the size.
bool MoveRectInImage(float dx, float dy, FloatRect& rect, PixelSize picture) {
  if (picture.width < 1 || picture.height < 1) return false;
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  dx = LimitDelta(dx, rect.left, rect.right, w);
  dy = LimitDelta(dy, rect.top, rect.bottom, h);
  if (dx == 0 && dy == 0) return false;
  rect.left += dx;
  rect.right += dx;
  rect.top += dy;
  rect.bottom += dy;
  return true;
}

namespace {

struct MovedEdges {
  bool left = false, top = false, right = false, bottom = false;
};

// A corner names two edges and a side one. Handles 0 and -1 fall to the default and move nothing.
MovedEdges EdgesOf(RectHandle handle) {
  switch (handle) {
    case 1: return {true, true, false, false};
    case 2: return {false, true, false, false};
    case 3: return {false, true, true, false};
    case 4: return {false, false, true, false};
    case 5: return {false, false, true, true};
    case 6: return {false, false, false, true};
    case 7: return {true, false, false, true};
    case 8: return {true, false, false, false};
    default: return {};
  }
}

// Keeps each moved edge inside the picture but not left before right or top before bottom; the two
// callers restore that order in different ways. The returned flags tell which edges were allowed
// to move.
MovedEdges MoveEdges(float dx, float dy, RectHandle handle, FloatRect& rect, PixelSize picture) {
  const MovedEdges e = EdgesOf(handle);
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  if (e.left) rect.left = std::clamp(rect.left + dx, 0.f, w);
  if (e.right) rect.right = std::clamp(rect.right + dx, 0.f, w);
  if (e.top) rect.top = std::clamp(rect.top + dy, 0.f, h);
  if (e.bottom) rect.bottom = std::clamp(rect.bottom + dy, 0.f, h);
  return e;
}

}  // namespace

bool ResizeRectMin(float dx, float dy, RectHandle handle, FloatRect& rect, float minWidth, PixelSize picture) {
  if (picture.width < 1 || picture.height < 1) return false;
  const MovedEdges e = MoveEdges(dx, dy, handle, rect, picture);
  // Only the dragged edge gives way; the opposite one stays fixed. With right at 100 and a minimum
  // of 32, a left edge dragged to 90 goes back to 68. A crossed edge gives a negative width and is
  // caught by the same test.
  if (rect.right - rect.left < minWidth) {
    if (e.left) rect.left = rect.right - minWidth;
    if (e.right) rect.right = rect.left + minWidth;
  }
  if (rect.bottom - rect.top < kMinRectHeight) {
    if (e.top) rect.top = rect.bottom - kMinRectHeight;
    if (e.bottom) rect.bottom = rect.top + kMinRectHeight;
  }
  return true;
}

// The handle is updated in place, and the caller must pass it back on the next step. If right is
// dragged to 20 past a left of 50, the span becomes 20..50 and handle 4 becomes 8, so the drag
// goes on with the left edge.
bool ResizeRectByHandle(float dx, float dy, RectHandle& handle, FloatRect& rect, PixelSize picture) {
  if (picture.width < 1 || picture.height < 1) return false;
  MoveEdges(dx, dy, handle, rect, picture);
  const bool crossedX = rect.left > rect.right;
  const bool crossedY = rect.top > rect.bottom;
  if (crossedX) std::swap(rect.left, rect.right);
  if (crossedY) std::swap(rect.top, rect.bottom);
  // Mirror tables: across the vertical axis (left/right exchanged) and across the horizontal one.
  static constexpr RectHandle kMirrorX[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};
  static constexpr RectHandle kMirrorY[9] = {0, 7, 6, 5, 4, 3, 2, 1, 8};
  // The range check keeps 0 and -1 out of the tables. Crossing both ways applies both mirrors in
  // turn: 1 becomes 3, then 5, the opposite corner.
  if (handle >= 1 && handle <= 8) {
    if (crossedX) handle = kMirrorX[handle];
    if (crossedY) handle = kMirrorY[handle];
  }
  return true;
}

CalibrationLine InitialCalibrationLine(const IntRect& imageRect, IntPoint scroll, PixelSize client, ZoomFraction z) {
  if (z.numerator <= 0 || z.denominator <= 0) return {};
  // Factor from display pixels back to picture pixels, so the values below are worked out on the
  // display and converted at the end.
  const double back = static_cast<double>(z.denominator) / z.numerator;
  const double w = imageRect.Width(), h = imageRect.Height();
  const double y = (client.height < h ? scroll.y + client.height * 0.5 : client.height * 0.5 - imageRect.top) * back;
  // With a client of 500 over a display width of 1000 scrolled to 200, the ends are 250 and 650 at
  // zoom 1/1. A picture that fits is measured by its own width, without scroll.
  const double x1 = (client.width < w ? client.width * 0.1 + scroll.x : w * 0.1) * back;
  const double x2 = (client.width < w ? client.width * 0.9 + scroll.x : w * 0.9) * back;
  return {x1, y, x2, y};
}

bool MoveCalibrationLine(std::int32_t index, double dx, double dy, CalibrationLine& line, PixelSize picture) {
  if (picture.width < 1 || picture.height < 1) return false;
  const double w = picture.width, h = picture.height;
  auto clampAll = [&] {
    line.x1 = std::clamp(line.x1, 0.0, w);
    line.x2 = std::clamp(line.x2, 0.0, w);
    line.y1 = std::clamp(line.y1, 0.0, h);
    line.y2 = std::clamp(line.y2, 0.0, h);
  };
  if (index == 0) {
    line.x1 = std::clamp(line.x1 + dx, 0.0, w);
    line.y1 = std::clamp(line.y1 + dy, 0.0, h);
  } else if (index == 1) {
    line.x2 = std::clamp(line.x2 + dx, 0.0, w);
    line.y2 = std::clamp(line.y2 + dy, 0.0, h);
  } else {
    // The ends may lie in either order, so the smaller and larger coordinate bound the move. Both
    // ends then shift equally, keeping length and slope.
    dx = LimitDelta(dx, std::min(line.x1, line.x2), std::max(line.x1, line.x2), w);
    dy = LimitDelta(dy, std::min(line.y1, line.y2), std::max(line.y1, line.y2), h);
    line.x1 += dx;
    line.x2 += dx;
    line.y1 += dy;
    line.y2 += dy;
    // A line longer than a shrunken picture gets no move from LimitDelta, so its ends are pulled
    // inside here.
    clampAll();
  }
  return true;
}

std::int32_t AlignSourceStart(std::int32_t v, std::int32_t p) {
  if (p <= 0 || v <= p) return 0;
  const std::int32_t r = v % p;
  std::int32_t out;
  // Goes back to a multiple of p, then up to two periods further while the margin is below 128.
  // With p = 100, 1050 has remainder 50, and one more period gives 900; 1000 has remainder 0 and
  // goes to 800.
  if (r >= 128)
    out = v - r;
  else if (r + p >= 128)
    out = v - r - p;
  else
    out = v - r - 2 * p;
  return std::max(out, 0);
}

std::int32_t AlignSourceEnd(std::int32_t v, std::int32_t p, std::int32_t limit) {
  if (p <= 0) return std::min(v, limit);
  const std::int32_t r = v % p;
  // A value already on a multiple gets a full period, not zero. With p = 100, 950 first gets 50,
  // then 150, giving 1100; the limit may cut that to an end that is no multiple.
  std::int32_t add = p - r;
  if (add < 128) add = 2 * p - r;
  if (add < 128) add = 3 * p - r;
  return std::min(v + add, limit);
}

DrawRects ComputeDrawRects(PixelSize picture, const IntRect& display, PixelSize client, IntPoint scroll,
                           ZoomFraction z) {
  const std::int32_t W = picture.width, H = picture.height;
  const std::int32_t dw = display.Width(), dh = display.Height();
  const bool identity = (z.numerator == 1 && z.denominator == 1) || (dw == W && dh == H);
  const std::int32_t p = identity ? 0 : z.numerator / std::gcd(z.numerator, z.denominator);
  struct Span {
    std::int32_t dest0, dest1, src0, src1;
  };
  // Each direction on its own: one the client holds is drawn whole, the other only in its
  // visible part. Deciding for both at once would render a thin strip at a high zoom whole,
  // hundreds of millions of pixels for a window's worth on the screen.
  const auto axis = [&](std::int32_t clientLength, std::int32_t displayLength, std::int32_t from,
                        std::int32_t length) -> Span {
    if (clientLength >= displayLength) return {0, displayLength, 0, length};
    std::int32_t d0 = from, d1 = from + clientLength;
    // A scroll position too close to the end shifts the window back instead of shortening it: from
    // 900 with a client of 200 and a display of 1000, the span becomes 800..1000.
    if (d1 > displayLength) {
      d0 -= d1 - displayLength;
      d1 = displayLength;
    }
    d0 = std::max(d0, 0);
    if (identity) return {d0, d1, d0, d1};
    const std::int32_t s0 = AlignSourceStart(MulDiv(d0, z.denominator, z.numerator), p);
    const std::int32_t s1 = AlignSourceEnd(MulDiv(d1, z.denominator, z.numerator), p, length);
    // The destination is computed again from the aligned source rather than taken from d0 and d1,
    // so both rectangles describe the same pixels, including the margin outside the visible part.
    return {MulDiv(s0, z.numerator, z.denominator), MulDiv(s1, z.numerator, z.denominator), s0, s1};
  };
  const Span x = axis(client.width, dw, scroll.x, W);
  const Span y = axis(client.height, dh, scroll.y, H);
  // Rows of the packed image count from the bottom.
  return {{x.dest0, y.dest0, x.dest1, y.dest1}, {x.src0, H - y.src1, x.src1, H - y.src0}};
}

std::optional<std::array<std::int32_t, 4>> PerpendicularInRect(std::int32_t x, std::int32_t y, std::int32_t dx,
                                                               std::int32_t dy, const IntRect& clip) {
  if ((dx == 0 && dy == 0) || clip.IsEmpty()) return std::nullopt;
  // The clip excludes its right and bottom, while the returned end points are pixels to be drawn,
  // so the last ones inside are used.
  const std::int32_t right = clip.right - 1, bottom = clip.bottom - 1;
  if (dy == 0) {
    if (x < clip.left || x > right) return std::nullopt;
    return std::array<std::int32_t, 4>{x, clip.top, x, bottom};
  }
  if (dx == 0) {
    if (y < clip.top || y > bottom) return std::nullopt;
    return std::array<std::int32_t, 4>{clip.left, y, right, y};
  }
  // Points (x - dy t, y + dx t); keep the t for which both lie inside the rectangle.
  const double ux = -static_cast<double>(dy), uy = static_cast<double>(dx);
  double lo = -1e300, hi = 1e300;
  const auto limit = [&](double from, double step, double low, double high) {
    // Neither step is zero, as the axis-parallel cases returned above. From (50, 50) with
    // direction (1, 1) and limits 0..100, both axes allow t from -50 to 50, giving the ends (100,
    // 0) and (0, 100). A negative step reverses the bounds, hence the swap.
    double a = (low - from) / step, b = (high - from) / step;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  };
  limit(x, ux, clip.left, right);
  limit(y, uy, clip.top, bottom);
  if (lo > hi) return std::nullopt;
  return std::array<std::int32_t, 4>{static_cast<std::int32_t>(std::lround(x + ux * lo)),
                                     static_cast<std::int32_t>(std::lround(y + uy * lo)),
                                     static_cast<std::int32_t>(std::lround(x + ux * hi)),
                                     static_cast<std::int32_t>(std::lround(y + uy * hi))};
}

std::vector<IntRect> FillRectExcept(const IntRect& outer, const IntRect& inner) {
  if (outer.IsEmpty()) return {};
  // An inner rectangle that sticks out is ignored rather than clipped, so a caller must cut it to
  // the outer one first, as BackgroundBands does.
  const bool inside = !inner.IsEmpty() && inner.left >= outer.left && inner.top >= outer.top &&
                      inner.right <= outer.right && inner.bottom <= outer.bottom;
  if (!inside) return {outer};
  std::vector<IntRect> pieces;
  const auto add = [&pieces](const IntRect& r) {
    if (!r.IsEmpty()) pieces.push_back(r);
  };
  // The upper and lower pieces take the full width and the side pieces only the inner height, so
  // no two overlap. Equal rectangles leave no piece.
  add({outer.left, outer.top, outer.right, inner.top});
  add({outer.left, inner.bottom, outer.right, outer.bottom});
  add({outer.left, inner.top, inner.left, inner.bottom});
  add({inner.right, inner.top, outer.right, inner.bottom});
  return pieces;
}

std::vector<IntRect> BackgroundBands(const IntRect& client, const IntRect& image, const IntRect& live) {
  const auto without = [&live](const IntRect& band, std::vector<IntRect>& out) {
    if (band.IsEmpty()) return;
    // The live part is cut out only where it lies inside the band; a band it crosses is
    // cut to its overlap first.
    const IntRect overlap{std::max(band.left, live.left), std::max(band.top, live.top), std::min(band.right, live.right),
                          std::min(band.bottom, live.bottom)};
    for (const IntRect& piece : FillRectExcept(band, overlap.IsEmpty() ? IntRect{} : overlap)) out.push_back(piece);
  };
  std::vector<IntRect> out;
  if (image.IsEmpty()) {
    without(client, out);
    return out;
  }
  // Side bands span the full client height and the upper and lower ones the full width, so corners
  // can be returned twice. Where the image reaches or passes a client edge, that band is empty and
  // drops out.
  without({client.left, client.top, image.left, client.bottom}, out);
  without({client.left, client.top, client.right, image.top}, out);
  without({image.right, client.top, client.right, client.bottom}, out);
  without({client.left, image.bottom, client.right, client.bottom}, out);
  return out;
}

}  // namespace lumavist::view
