// Where the picture sits in a view and the rectangle arithmetic the mouse code and the
// overlays use: image rectangle, handle hits, moves and resizes clamped to the picture,
// the calibration line, and the source and destination rectangles of a paint.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <optional>

#include "view/zoom.h"

namespace lumavist::view {

// Integer rectangle, right and bottom exclusive.
struct IntRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(std::int32_t x, std::int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// ROI and overlay rectangles in picture pixels.
struct FloatRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

struct CalibrationLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const CalibrationLine&, const CalibrationLine&) = default;
};

// The line through (x, y) perpendicular to the direction (dx, dy), clipped to `clip`:
// vertical for a horizontal direction, horizontal for a vertical one. Nothing when the
// direction is zero or the line misses the rectangle.
std::optional<std::array<std::int32_t, 4>> PerpendicularInRect(std::int32_t x, std::int32_t y, std::int32_t dx,
                                                               std::int32_t dy, const IntRect& clip);

// The picture centred in a client area larger than it, at the corner otherwise; empty
// without a picture (display size 0).
// The scroll bars' steps for a visible page of `visible` pixels: a page is half of it, a
// line a twentieth; 0 below 20 pixels, where the toolkit's own steps stay.
std::int32_t ScrollStep(std::int32_t visible, bool page);

IntRect ImageRect(PixelSize client, PixelSize display);

// Client point (plus scroll) to image pixel.
struct IntPoint {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const IntPoint&, const IntPoint&) = default;
};
IntPoint ClientToImage(IntPoint client, IntPoint scroll, const IntRect& imageRect, ZoomFraction z);

// The ROI in client coordinates of the unscrolled view.
IntRect RoiClientRect(const FloatRect& roi, const IntRect& imageRect, ZoomFraction z);

// Handles of a rectangle: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom,
// 7 bottom-left, 8 left; 0 inside (move); -1 no hit or nothing can move.
using RectHandle = std::int32_t;
RectHandle HitTestRectHandles(IntPoint point, const IntRect& rect, const IntRect& image, std::int32_t hitHalfSize,
                              bool overlayCoversPicture);

// Moves the rectangle by (dx, dy) limited to 0..width x 0..height; false when nothing moved
// or the picture is empty.
bool MoveRectInImage(float dx, float dy, FloatRect& rect, PixelSize picture);

// Moves the edges the handle names, clamped to the picture, keeping a minimum width and a
// minimum height of 32. False for an empty picture.
inline constexpr float kMinRectHeight = 32;
bool ResizeRectMin(float dx, float dy, RectHandle handle, FloatRect& rect, float minWidth, PixelSize picture);

// Moves the edges the handle names, clamped to the picture; an edge passing its opposite is
// exchanged with it and the handle mirrored. False for an empty picture.
bool ResizeRectByHandle(float dx, float dy, RectHandle& handle, FloatRect& rect, PixelSize picture);

// The line a calibration starts with, in picture pixels: horizontal through the middle of
// the visible part of the picture, from a tenth to nine tenths of the visible width.
// `imageRect` is the displayed picture in client pixels, `scroll` the scroll position.
CalibrationLine InitialCalibrationLine(const IntRect& imageRect, IntPoint scroll, PixelSize client, ZoomFraction z);

// Index 0 or 1 moves one end, 2 or more the whole line, inside 0..W x 0..H.
bool MoveCalibrationLine(std::int32_t index, double dx, double dy, CalibrationLine& line, PixelSize picture);

// Source alignment of a visible part to whole zoom periods p with a margin of at least 128
// source pixels, so neighbouring paints reuse the same display copy.
std::int32_t AlignSourceStart(std::int32_t v, std::int32_t p);
std::int32_t AlignSourceEnd(std::int32_t v, std::int32_t p, std::int32_t limit);

// Destination (display pixels, relative to the image rectangle) and source (image pixels,
// rows counted bottom-up as in the packed image) of one paint: a direction the client holds
// whole is drawn whole, the other only in its visible part, aligned as above.
struct DrawRects {
  IntRect destination;
  IntRect source;
  friend bool operator==(const DrawRects&, const DrawRects&) = default;
};
DrawRects ComputeDrawRects(PixelSize picture, const IntRect& display, PixelSize client, IntPoint scroll,
                           ZoomFraction z);

// `outer` without `inner`, in at most four pieces (the band above, below, left and right
// of it, empty pieces left out); the whole of `outer` when `inner` does not lie inside it.
std::vector<IntRect> FillRectExcept(const IntRect& outer, const IntRect& inner);
// What the background of a paint fills around the picture (client coordinates): the left,
// top, right and bottom bands of the client rectangle outside the image rectangle, each
// without `live` (the part a capture engine draws itself); the whole client without
// `live` when the image rectangle is empty. The picture's own area is never filled.
std::vector<IntRect> BackgroundBands(const IntRect& client, const IntRect& image, const IntRect& live);

}  // namespace lumavist::view
