// Drawing the manual count's marks: over the view (at its zoom), into an exported image
// (with a size scale and a label weight of its own), the shapes' outlines, and the shape
// items of the add dialog.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/gdicmn.h>

#include "view/mouse_machine.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist::count {

// Mark shapes 0 to 6, in this order.
enum MarkShape : std::uint8_t {
  kShapeSquare = 0,
  kShapeCircle = 1,
  kShapeTriangleUp = 2,
  kShapeTriangleDown = 3,
  kShapeTriangleRight = 4,
  kShapeTriangleLeft = 5,
  kShapeDiamond = 6,
};

// The outline of a mark shape in its rectangle (left, top, right, bottom): the corners of a
// polygon; empty for the square (a filled rectangle) and for the circle (and any unknown
// shape), which is the inscribed ellipse.
std::vector<view::IntPoint> MarkShapePolygon(std::uint8_t shape, std::int32_t left, std::int32_t top,
                                             std::int32_t right, std::int32_t bottom);

struct MarkDrawing {
  std::int32_t zoomNumerator = 1, zoomDenominator = 1;
  std::int32_t weight = 400;        // label font weight
  std::int32_t scalePercent = 100;  // mark and label size
  bool showSequence = false;        // number the marks in placing order
  std::int32_t dpiX = 96, dpiY = 96;
  wxPoint origin;                   // where the image's top-left pixel is drawn
};

// Half the side of a mark of `size` at a scale, in pixels.
std::int32_t MarkHalfSize(std::uint8_t size, std::int32_t scalePercent, std::int32_t dpiX);
// The label font height of a mark of `size` at a scale, in pixels.
std::int32_t MarkLabelHeight(std::uint8_t size, std::int32_t scalePercent, std::int32_t dpiY);

// Every category's marks by its shape, numbered when asked.
void DrawMarksGdi(wxDC& dc, const std::vector<view::CountCategory>& categories, const MarkDrawing& how);
// The vector-drawn view path: every mark a filled square, whatever its category's shape.
void DrawMarksGc(wxGraphicsContext& gc, const std::vector<view::CountCategory>& categories, const MarkDrawing& how);
// One shape in a rectangle, filled and outlined in `colour` (0x00BBGGRR).
void DrawMarkShape(wxDC& dc, std::uint8_t shape, const wxRect& rect, std::uint32_t colour);

}  // namespace lumavist::count
