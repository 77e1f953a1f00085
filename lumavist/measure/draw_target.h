// What measurement objects draw on: the same few primitives on both drawing paths of the
// view (the graphics-context path and the device-context path, which exports use too).
// Coordinates are view pixels of the zoomed image, before the scroll offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/geometry.h"

namespace lumavist::measure {

struct DPoint {
  double x = 0, y = 0;
  bool operator==(const DPoint&) const = default;
};

struct TextSize {
  std::int32_t width = 0, height = 0;
  bool operator==(const TextSize&) const = default;
};

// Pen styles 0..4: solid, dash, dot, dash-dot, dash-dot-dot.
enum PenStyle : std::uint32_t { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4 };

struct StrokePen {
  std::uint32_t colour = 0;  // 0x00BBGGRR
  std::uint32_t style = kPenSolid;
  double width = 0;  // view pixels; 0 draws the thinnest line
  bool flatCaps = false;  // wide pens end flat at the end points
  bool operator==(const StrokePen&) const = default;
};

// The label font of an export: a character height in pixels (negative) and a weight.
struct ExportLabelFont {
  std::int32_t height = 0;
  std::int32_t weight = 400;
  bool operator==(const ExportLabelFont&) const = default;
};

// A font of an object's own (a text object's): face (empty: the system's), character height
// in drawing pixels, weight and style.
struct ObjectFont {
  std::u16string face;
  std::int32_t height = 0;
  std::int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  // Quarter turns clockwise on the screen: DrawText then puts the text's own top-left
  // corner at the box's top-left corner and runs the text turned; MeasureText gives the
  // unturned extent.
  std::int32_t quarterTurns = 0;
  bool operator==(const ObjectFont&) const = default;
};

// Label colour of a selected label's frame (blue).
inline constexpr std::uint32_t kLabelFrameColour = 0xFF0000;

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
  // Whether a label font is at hand (the export font, else the application's).
  virtual bool HasLabelFont() const = 0;
  // Size of `text` (lines split at '\n') in the label font; zero for an empty text.
  virtual TextSize MeasureText(std::u16string_view text) = 0;
  // Draws `text` from the box's top-left corner in the label font.
  virtual void DrawText(std::u16string_view text, const IRect& box, std::uint32_t colour) = 0;
  virtual void StrokeLine(const DPoint& a, const DPoint& b, const StrokePen& pen) = 0;
  // An outline that stays visible over any picture (the device-context path inverts, which
  // the display servers here cannot, so it draws a two-tone outline there).
  // Fills a polygon of drawing points (arrowheads); targets that cannot fill draw nothing.
  virtual void FillPolygon(const std::vector<DPoint>& /*points*/, std::uint32_t /*colour*/) {}
  // Circles and arcs, drawing pixels. The defaults flatten them into lines and polygons;
  // the toolkit targets draw true curves. Angles grow clockwise on screen (y down).
  virtual void StrokeEllipse(const DPoint& centre, double rx, double ry, const StrokePen& pen);
  virtual void FillEllipse(const DPoint& centre, double rx, double ry, std::uint32_t colour);
  // From angle `start` clockwise by `sweep` radians (0..2 pi).
  virtual void StrokeArc(const DPoint& centre, double radius, double start, double sweep, const StrokePen& pen);
  // The ring between two concentric circles; the inner disc stays as it was.
  virtual void FillRing(const DPoint& centre, double inner, double outer, std::uint32_t colour);
  virtual void StrokeHandle(const DPoint& topLeft, const DPoint& bottomRight, std::uint32_t colour) = 0;
  // The export label font while an export draws; nothing for the screen font.
  virtual void SetExportFont(const std::optional<ExportLabelFont>& font) = 0;
  // MeasureText and DrawText use `font` until it is reset (nothing: the label font again),
  // and DrawText keeps inside `clip` when one is given. Targets that cannot choose fonts
  // keep the label font.
  virtual void SetObjectFont(const std::optional<ObjectFont>& /*font*/, const std::optional<IRect>& /*clip*/) {}
  // Pixels per inch of the device (point sizes are scaled by it).
  virtual std::int32_t PixelsPerInch() const { return 96; }
};

}  // namespace lumavist::measure
