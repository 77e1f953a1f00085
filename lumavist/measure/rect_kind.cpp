/*
 * Implements the measurement object that is held as two points in `rect`, with `subtype` deciding
 * whether they mean a box, an ellipse, a line, an arrow or a dimension line. A dimension line also
 * needs `thirdPoint`, and `pointCount` records whether it has been placed; from the three points
 * DimensionLinePoints derives the two ends of the offset line, which hit testing, values, label
 * and drawing share. Coordinates stay in image pixels: value getters divide by the pixels per
 * unit, drawing multiplies by the zoom. `rect` keeps the order in which it was drawn, so code that
 * needs sorted edges normalizes a copy first. Edits store the new points and then ask for a redraw
 * and send a change notice.
 */
#include "measure/rect_kind.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measure/hit_geometry.h"
#include "measure/label_items.h"
#include "measure/label_layout.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/object_helpers.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

// Lengths below this count as zero. HitTest and DrawDimension compare against it before they
// divide by the length of an extension line.
constexpr double kDegenerate = 1.0 / (1 << 23);  // 2^-23

// One row of kSubtypes, which is indexed directly by subtype number: `kind` is what GetMeasureKind
// returns, `category` what GetCategory returns. The rows must therefore stay in subtype order, and
// the unused slot for subtype 1 must stay to keep the later rows in place.
struct SubtypeInfo {
  std::int32_t kind;
  std::int32_t category;
};

// Subtype 1 is stored by the polygon kind; it has no entry.
constexpr SubtypeInfo kSubtypes[] = {{6, 3}, {-1, -1}, {7, 5}, {5, 2}, {19, 2}, {20, 2}, {26, 18}, {27, 2}, {28, 2}, {29, 2}};

// Guards the indexing of kSubtypes, and also decides which stored subtypes ReadRecord accepts. A
// new subtype past kRectHLine3p needs both a table row and a new upper limit here.
bool KnownSubtype(std::int32_t s) { return s >= 0 && s <= kRectHLine3p && s != kRectBox3; }

// Tells a finished step from one still in progress. Changed passes the negated answer to
// NotifyChanged, so a plain mouse drag reports true there, and a placed point or a keyboard nudge
// reports false.
bool CompletesChange(std::uint32_t flags) { return (flags & (kEditCreatePoint | kEditKeyboardNudge)) != 0; }

// The screen's pixels per inch: the hit tolerance is 3.2 pixels scaled by it.
std::int32_t ScreenDpi(const Mobj& o) {
  // The tolerance is converted back to a resolution: 3.2 gives 96, 4.8 gives 144. An object
  // outside a set counts as 96, and the lower limit of 1 keeps the result positive for a tiny or
  // zero tolerance.
  const MeasurementSet* set = o.Set();
  if (!set) return 96;
  return std::max(1, static_cast<std::int32_t>(std::lround(set->Session().hitTolerance * 96.0 / 3.2)));
}

// Gives the hit tolerance for zoom n/d. The fallback 3.2 matches the 96 that ScreenDpi assumes
// without a set.
double Tolerance(const Mobj& o, std::int32_t n, std::int32_t d) {
  const MeasurementSet* set = o.Set();
  return ImageTolerance(set ? set->Session().hitTolerance : 3.2, n, d);
}

// Widens to double, so that later differences and sums of extreme coordinates cannot overflow an
// int.
DPoint D(const IPoint& p) { return {double(p.x), double(p.y)}; }

double Length(const DPoint& a, const DPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

// Chooses the stored subtype for a measure kind. The result -1 means the kind is not handled by
// this class, and KnownSubtype rejects it as well.
std::int32_t RectSubtypeForKind(std::int32_t kind) {
  switch (kind) {
    case kKindLine: return kRectLine;
    case kKindRectangle: return kRectBox;
    case kKindEllipse: return kRectEllipse;
    case kKindVLine: return kRectVLine;
    case kKindHLine: return kRectHLine;
    case kKindArrow: return kRectArrow;
    case kKindLine3p: return kRectLine3p;
    case kKindVLine3p: return kRectVLine3p;
    case kKindHLine3p: return kRectHLine3p;
    default: return -1;
  }
}

// Projects p1 and p2 at right angles onto the line through t that runs parallel to p1-p2. For p1
// (0,0), p2 (30,40) and t (50,0) the direction is (0.6, 0.8) and the ends are (32,-24) and
// (62,16), again (30,40) apart. Vertical and horizontal pairs are answered exactly, without a
// square root. Coinciding points take the vertical branch, so `len` is not zero at the division.
DimensionEnds DimensionLinePoints(const IPoint& p1, const IPoint& p2, const IPoint& t) {
  if (p1.x == p2.x) return {{double(t.x), double(p1.y)}, {double(t.x), double(p2.y)}};
  if (p1.y == p2.y) return {{double(p1.x), double(t.y)}, {double(p2.x), double(t.y)}};
  const double ux0 = double(p2.x) - p1.x, uy0 = double(p2.y) - p1.y;
  const double len = std::hypot(ux0, uy0);
  const double ux = ux0 / len, uy = uy0 / len;
  // `s` is the signed distance from t along the line to the foot of p. In the example above it is
  // -30 for p1 and 20 for p2.
  auto foot = [&](const IPoint& p) {
    const double s = (double(p.x) - t.x) * ux + (double(p.y) - t.y) * uy;
    return DPoint{t.x + s * ux, t.y + s * uy};
  };
  return {foot(p1), foot(p2)};
}

// The registered factory creates objects this way; ReadRecord then supplies the subtype and the
// other stored fields.
Rect::Rect() : Mobj(kCategoryRectRecord) {}

// Copies from the defaults just the settings that the subtype uses. Arrow styles are clamped to
// the range of the subtype, because defaults may hold a value meant for another one.
Rect::Rect(std::int32_t st, const IRect& r, const RectDefaults& d) : Mobj(kCategoryRectRecord, r), subtype(st) {
  switch (st) {
    case kRectBox:
    case kRectEllipse:
      labelMix = d.labelMix;
      logpen = d.pen;
      bBrush = d.fill ? 1 : 0;
      logbrush = LogBrush{0, d.fillColour, 0};
      if (d.cross) shapeFlags |= kShapeCentreCross;
      break;
    case kRectLine:
    case kRectVLine:
    case kRectHLine:
      labelMix = d.labelMix;
      logpen = d.pen;
      labelpos = d.labelpos;
      arrow1 = std::clamp(d.arrow1, 0, 5);
      arrow2 = std::clamp(d.arrow2, 0, 5);
      if (d.midpoint) shapeFlags |= kShapeMidpoint;
      if (d.auxiliary) shapeFlags |= kShapeAuxiliary;
      break;
    case kRectArrow:
      labelMix = 11;
      // An arrow takes width and colour from the default pen, but its style is forced to solid.
      logpen = LogPen{kPenSolid, d.pen.width, d.pen.color};
      // The head sits at the second end, so the default for the first arrow is stored in arrow2.
      // Draw adds 1 to it, hence 0 still draws a head.
      arrow2 = std::clamp(d.arrow1, 0, 1);
      break;
    default:  // the dimension lines
      labelMix = d.labelMix;
      logpen = d.pen;
      // Both ends of a dimension line share one style; ApplyProperty and ReadRecord keep the two
      // fields equal too.
      arrow1 = arrow2 = std::clamp(d.arrow1, 0, 2);
      // Two points means the third is still to be placed. AddPoint raises the count to 3, and
      // until then DimensionPoints fails.
      pointCount = 2;
      break;
  }
}

Rect::~Rect() = default;

// The check comes before the table access; an unknown subtype falls back to the category given to
// the base constructor.
std::int32_t Rect::GetCategory() const {
  return KnownSubtype(subtype) ? kSubtypes[subtype].category : kCategoryRectRecord;
}

std::int32_t Rect::GetMeasureKind() const { return KnownSubtype(subtype) ? kSubtypes[subtype].kind : 0; }

// Reports the two stored points for every subtype. For a dimension line these are the measured
// points, not the ends of the offset line.
void Rect::GetShapeInfo(ShapeInfo& shape) const {
  shape.code = GetCategory();
  shape.pointCount = 2;
  shape.points[0] = P1();
  shape.points[1] = P2();
  FormatName(shape.name);
}

// Fails for other subtypes and while the third point is missing, leaving `out` untouched. Callers
// rely on the result to detect an unfinished dimension line.
bool Rect::DimensionPoints(DimensionEnds& out) const {
  if (!IsDimension() || pointCount < 3) return false;
  out = DimensionLinePoints(P1(), P2(), thirdPoint);
  return true;
}

// How far an extension line runs past the dimension line: 7 at 96 dpi, 10.5 at 144. Callers add it
// to image coordinates before zooming, so on screen it grows with the zoom.
double Rect::ExtensionOverhang() const { return 7.0 * ScreenDpi(*this) / 96.0; }

// ---- handles and editing

std::int32_t Rect::GetHandleCount() const {
  // Box and ellipse use the eight handles of the base class. A dimension line shows its third
  // handle as soon as pointCount reaches 3.
  if (IsBoxOrEllipse()) return 8;
  if (IsDimension()) return pointCount;
  return 2;
}

// Handles are numbered from 1, in the order of the points. When the handle does not exist, `out`
// is left as it was.
bool Rect::GetHandlePos(std::int32_t handle, DPoint& out) const {
  if (IsBoxOrEllipse()) return Mobj::GetHandlePos(handle, out);
  if (handle == 1) out = D(P1());
  else if (handle == 2) out = D(P2());
  else if (handle == 3 && IsDimension() && pointCount >= 3) out = D(thirdPoint);
  else return false;
  return true;
}

// Box, ellipse and arrow use the handle number itself as the cursor slot; the other lines share
// one point cursor for all their handles.
std::int32_t Rect::GetHandleCursor(std::int32_t handle) const {
  if (IsBoxOrEllipse() || subtype == kRectArrow) return handle;
  return kPointCursorSlot;
}

// Common ending of the interactive edits. Call it after the coordinates are stored, since the
// notice announces the new state.
void Rect::Changed(std::uint32_t flags) {
  RequestRedraw();
  NotifyChanged(!CompletesChange(flags), true);
}

// Box and ellipse go to the base class, handle 3 moves the third point, and the one-axis lines are
// handled here so that they stay on their axis. An unknown handle, or a third point that does not
// move, returns false with no notice.
bool Rect::MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) {
  if (IsBoxOrEllipse()) return Mobj::MoveHandle(handle, p, flags);
  if (handle == 3) {
    if (!IsDimension() || pointCount < 3 || p == thirdPoint) return false;
    thirdPoint = p;
    Changed(flags);
    return true;
  }
  if (handle != 1 && handle != 2) return false;
  if (subtype == kRectVLine || subtype == kRectHLine) {
    // The dragged end takes the point unclamped; without Ctrl it slides along the line,
    // with Ctrl the other end follows across.
    const IRect before = rect;
    IPoint end = p;
    IPoint other = handle == 1 ? P2() : P1();
    const bool ctrl = (flags & 0x8) != 0;
    // Take a horizontal line from (0,5) to (10,5) whose second end is dragged to (12,9). Without
    // Ctrl the end becomes (12,5); with Ctrl the first end moves to (0,9) and the line ends at
    // (12,9). Either way both ends share one y.
    if (subtype == kRectHLine) {
      if (ctrl) other.y = end.y;
      else end.y = other.y;
    } else {
      if (ctrl) other.x = end.x;
      else end.x = other.x;
    }
    // Puts the ends back in their own order, so P1 stays P1 even when one end is dragged past the
    // other. `rect` is deliberately not normalized: start, end and angle depend on the direction.
    const IPoint a = handle == 1 ? end : other, b = handle == 1 ? other : end;
    rect = {a.x, a.y, b.x, b.y};
    // The redraw and the notice go out even when the constraint cancelled the whole movement; the
    // return value tells whether the line really changed.
    Changed(flags);
    return rect != before;
  }
  // The base class numbers handles for a box with eight of them, so the second end of a line has
  // to be passed on as handle 5, not 2.
  return Mobj::MoveHandle(handle == 1 ? 1 : 5, p, flags);
}

// Follows the pointer while the object is being created: it moves the second point first, and the
// third one after AddPoint has placed it.
void Rect::TrackCreate(const IPoint& p, std::uint32_t flags) {
  if (IsDimension() && pointCount >= 3) {
    if (p == thirdPoint) return;
    thirdPoint = p;
    Changed(flags);
    return;
  }
  // A repeated position is ignored, except when it places the point: that click must still reach
  // Changed, which reports the step as finished.
  if (p == P2() && !(flags & kEditCreatePoint)) return;
  rect.right = p.x;
  rect.bottom = p.y;
  // The axis constraint copies a coordinate of the first point. With a start at (5,5) and the
  // pointer at (20,9), a horizontal line gets (20,5) as its second point.
  if (subtype == kRectHLine || subtype == kRectHLine3p || (flags & 0x8)) {
    rect.bottom = rect.top;
  } else if (subtype == kRectVLine || subtype == kRectVLine3p || (flags & 0x4)) {
    rect.right = rect.left;
  }
  Changed(flags);
}

// Takes a dimension line from two points to three and refuses any other state. It sends no notice
// itself; from here on TrackCreate moves the third point instead of the second.
bool Rect::AddPoint(const IPoint& p, std::uint32_t) {
  if (!IsDimension() || pointCount != 2) return false;
  thirdPoint = p;
  pointCount = 3;
  return true;
}

// Applies a typed coordinate. The index counts from 0, unlike handles, so index 2 is the point of
// handle 3. An unchanged value returns false before any redraw or notice.
bool Rect::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  if (index == 2) {
    if (!IsDimension() || pointCount < 3 || p == thirdPoint) return false;
    thirdPoint = p;
  } else if ((subtype == kRectVLine || subtype == kRectHLine) && (index == 0 || index == 1)) {
    // Only the coordinate along the line can be typed: x of a horizontal, y of a vertical line.
    std::int32_t& along = subtype == kRectHLine ? (index == 0 ? rect.left : rect.right)
                                                : (index == 0 ? rect.top : rect.bottom);
    // The other coordinate of the typed point is dropped, because taking it would tilt the line.
    const std::int32_t value = subtype == kRectHLine ? p.x : p.y;
    if (along == value) return false;
    along = value;
  } else {
    return Mobj::ApplyPointEdit(index, p);
  }
  RequestRedraw();
  // A typed value is a finished change, so the first argument is false, as Changed passes it for a
  // completed step.
  NotifyChanged(false, true);
  return true;
}

// Limits a move so that the third point stays inside the image, then lets the base class apply its
// own limit to what is left. The offset is changed in place, and false means there is nothing to
// move.
bool Rect::ClampOffset(IPoint& delta) const {
  const MeasurementSet* set = Set();
  if (set && IsDimension() && pointCount >= 3) {
    const IRect b = set->ImageBounds().Normalized();
    const IPoint t = thirdPoint;
    // A third point already outside would give the clamp a range that forces a jump back into the
    // image. The offset is therefore left as it is, and the base limit is skipped too.
    if (t.x < b.left || t.x > b.right || t.y < b.top || t.y > b.bottom) return delta.x != 0 || delta.y != 0;
    // With image bounds 0 to 100, a third point at x = 90 and an offset of 25, the allowed range
    // is -90 to 10 and the offset becomes 10. The limits are computed in 64 bits, as the
    // difference of two 32-bit values may not fit in 32.
    delta.x = Saturate(std::clamp<std::int64_t>(delta.x, std::int64_t{b.left} - t.x, std::int64_t{b.right} - t.x));
    delta.y = Saturate(std::clamp<std::int64_t>(delta.y, std::int64_t{b.top} - t.y, std::int64_t{b.bottom} - t.y));
  }
  return Mobj::ClampOffset(delta);
}

// Moves all placed points by the same clamped offset, which keeps the shape. The clamp works on a
// copy, and if nothing remains of the offset the object is left alone and no notice is sent.
void Rect::Offset(const IPoint& delta, std::uint32_t flags) {
  if (delta.x == 0 && delta.y == 0) return;
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  // The sums are formed in 64 bits and saturated, so a coordinate near the int limit stops there
  // instead of wrapping round.
  rect = {Saturate(std::int64_t{rect.left} + d.x), Saturate(std::int64_t{rect.top} + d.y),
          Saturate(std::int64_t{rect.right} + d.x), Saturate(std::int64_t{rect.bottom} + d.y)};
  if (IsDimension() && pointCount >= 3)
    thirdPoint = {Saturate(std::int64_t{thirdPoint.x} + d.x), Saturate(std::int64_t{thirdPoint.y} + d.y)};
  Changed(flags);
}

// Subtracts the offset from the third point, the opposite sign to Offset. A third point not yet
// placed is shifted as well, which has no effect since AddPoint overwrites it.
void Rect::Translate(std::int32_t dx, std::int32_t dy) {
  Mobj::Translate(dx, dy);
  if (IsDimension())
    thirdPoint = {Saturate(std::int64_t{thirdPoint.x} - dx), Saturate(std::int64_t{thirdPoint.y} - dy)};
}

// ---- hit testing

bool Rect::HitTest(const IPoint& p) const {
  // The zoom is needed to turn the screen tolerance into image pixels, the unit of p and of the
  // stored points.
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const double tol = Tolerance(*this, n, d);
  // Stored coordinates may lie anywhere in the int range: the tests run on doubles.
  const double halfPen = logpen.width / 2;
  const IRect box = rect.Normalized();
  const double left = box.left, top = box.top, right = box.right, bottom = box.bottom;
  const double x = p.x, y = p.y;
  auto inside = [&](double l, double t, double rr, double b) { return x >= l && x <= rr && y >= t && y <= b; };
  switch (subtype) {
    case kRectBox: {
      // A filled box is hit anywhere up to the outer edge of its pen; the tolerance is not added.
      if (bBrush) return inside(left - halfPen, top - halfPen, right + halfPen, bottom + halfPen);
      // An unfilled box is hit in a band around its border. With edges at 0 and 100 and t = 4, x =
      // -4 and x = 4 are hits at mid height, while x = 5 is not. In a box narrower than the band
      // no inner area is left, so all of it is hit.
      const double t = std::max(halfPen, tol);
      const bool outer = inside(left - t, top - t, right + t, bottom + t);
      const bool inner = x > left + t && x < right - t && y > top + t && y < bottom - t;
      return outer && !inner;
    }
    case kRectEllipse: {
      if (bBrush) {
        // The fill reaches to the outer edge of the pen, so the radii include half the pen width.
        // The sum of the squared, scaled distances is at most 1 inside the ellipse.
        const double l = left - halfPen, t = top - halfPen, rr = right + halfPen, b = bottom + halfPen;
        const double rx = (rr - l) / 2, ry = (b - t) / 2;
        if (rx <= 0 || ry <= 0) return false;
        const double cx = (l + rr) / 2, cy = (t + b) / 2;
        return ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry) <= 1;
      }
      if (box.IsEmpty()) return false;
      // An outline is hit between an ellipse grown by g and one shrunk by g. With rx = 50 and g =
      // 4, a point level with the centre is hit at a distance of 46 to 54 from it.
      const double g = std::max(tol, halfPen);
      const double rx = (right - left) / 2, ry = (bottom - top) / 2;
      const double cx = (left + right) / 2, cy = (top + bottom) / 2;
      const double ox = (x - cx) / (rx + g), oy = (y - cy) / (ry + g);
      if (ox * ox + oy * oy > 1) return false;
      // A ring thinner than twice the tolerance is hit anywhere inside.
      if (rx - g <= 0 || ry - g <= 0) return true;
      const double ix = (x - cx) / (rx - g), iy = (y - cy) / (ry - g);
      return ix * ix + iy * iy >= 1;
    }
    default:
      break;
  }
  // Lines and arrows are a single segment between the stored points.
  if (!IsDimension()) return PointNearSegment(P1(), P2(), p, logpen.width, tol);
  DimensionEnds e;
  // Without its third point a dimension line cannot be hit.
  if (!DimensionPoints(e)) return false;
  const double dist = Length(e.d1, D(P1()));
  // The third point lies on the measured line, so the extension lines have no length and no
  // direction. What remains is the segment itself, as DrawDimension draws it.
  if (dist < kDegenerate) return PointNearSegment(P1(), P2(), p, logpen.width, tol);
  const double over = ExtensionOverhang();
  const DPoint a1 = D(P1()), a2 = D(P2());
  const double dist2 = Length(e.d2, a2);
  // Lengthens the extension line beyond the dimension line by the overhang, in the direction from
  // the measured point to its foot, so the hit area matches the drawing.
  const DPoint x1{e.d1.x + over * (e.d1.x - a1.x) / dist, e.d1.y + over * (e.d1.y - a1.y) / dist};
  const DPoint x2 = dist2 < kDegenerate ? e.d2 : DPoint{e.d2.x + over * (e.d2.x - a2.x) / dist2,
                                                         e.d2.y + over * (e.d2.y - a2.y) / dist2};
  return PointNearSegmentD(a1, x1, p, logpen.width, tol) || PointNearSegmentD(a2, x2, p, logpen.width, tol) ||
         PointNearSegmentD(e.d1, e.d2, p, logpen.width, tol);
}

// The third point must lie inside too, borders included. The derived ends of the dimension line
// are not tested and may fall outside `outer`.
bool Rect::IsInRect(const IRect& outer) const {
  if (!Mobj::IsInRect(outer)) return false;
  if (!IsDimension() || pointCount < 3) return true;
  const IRect o = outer.Normalized();
  return thirdPoint.x >= o.left && thirdPoint.x <= o.right && thirdPoint.y >= o.top && thirdPoint.y <= o.bottom;
}

// ---- values

std::int32_t Rect::GetDefiningPoints(DPoint* out, std::int32_t room) const {
  // Gives the two points in calibrated units; a dimension line supplies its derived ends and
  // returns 0 until it is complete. The count 2 is returned whatever `room` is, so a caller can
  // pass null to ask for it, and must not read more entries than it made room for.
  const double ppu = PixelsPerUnit();
  DPoint a = D(P1()), b = D(P2());
  if (IsDimension()) {
    DimensionEnds e;
    if (!DimensionPoints(e)) return 0;
    a = e.d1;
    b = e.d2;
  }
  if (out && room >= 1) out[0] = {a.x / ppu, a.y / ppu};
  if (out && room >= 2) out[1] = {b.x / ppu, b.y / ppu};
  return 2;
}

// `rect` may run right to left or bottom to top, hence the absolute values. An ellipse with axes 4
// and 2 at one pixel per unit has the area 2 pi, about 6.28. Other subtypes return false.
bool Rect::GetArea(double& out) const {
  const double ppu = PixelsPerUnit();
  const double w = double(rect.right) - rect.left, h = double(rect.bottom) - rect.top;
  if (subtype == kRectBox) out = std::fabs(w) * std::fabs(h) / (ppu * ppu);
  else if (subtype == kRectEllipse) out = std::fabs(w * h) * std::numbers::pi / 4 / (ppu * ppu);
  else return false;
  return true;
}

// Gives the perimeter of a closed shape or the length of a line. An ellipse flattened to a segment
// counts that segment twice, there and back, instead of going through EllipsePerimeter, which
// receives half axes.
bool Rect::GetLength(double& out) const {
  const double ppu = PixelsPerUnit();
  const double w = double(rect.right) - rect.left, h = double(rect.bottom) - rect.top;
  switch (subtype) {
    case kRectBox: out = 2 * (std::fabs(w) + std::fabs(h)) / ppu; return true;
    case kRectEllipse:
      if (w == 0) out = 2 * std::fabs(h) / ppu;
      else if (h == 0) out = 2 * std::fabs(w) / ppu;
      else out = EllipsePerimeter(std::fabs(w) / (2 * ppu), std::fabs(h) / (2 * ppu));
      return true;
    case kRectArrow: return false;
    default:
      if (!IsLine()) return false;
      // The signs of w and h do not matter here, so the drawing direction has no influence on the
      // length.
      out = std::hypot(w, h) / ppu;
      return true;
  }
}

// Uses the points in drawn order, so the direction of the line is available to LineInclination.
bool Rect::GetAngle(double& out) const {
  if (!IsLine()) return false;
  out = LineInclination(P1(), P2());
  return true;
}

// A dimension line answers with the first end of the offset line, and fails while that is
// undefined. An ellipse has no start point.
bool Rect::GetStartPoint(DPoint& out) const {
  const double ppu = PixelsPerUnit();
  if (subtype == kRectEllipse || !KnownSubtype(subtype)) return false;
  if (IsDimension()) {
    DimensionEnds e;
    if (!DimensionPoints(e)) return false;
    out = {e.d1.x / ppu, e.d1.y / ppu};
    return true;
  }
  // A line starts where it was drawn from; a box starts at its second corner.
  const IPoint p = subtype == kRectBox ? P2() : P1();
  out = {p.x / ppu, p.y / ppu};
  return true;
}

// The mirror image of GetStartPoint, with the box corners swapped in the same way; a change to one
// must be made in the other.
bool Rect::GetEndPoint(DPoint& out) const {
  const double ppu = PixelsPerUnit();
  if (subtype == kRectEllipse || !KnownSubtype(subtype)) return false;
  if (IsDimension()) {
    DimensionEnds e;
    if (!DimensionPoints(e)) return false;
    out = {e.d2.x / ppu, e.d2.y / ppu};
    return true;
  }
  const IPoint p = subtype == kRectBox ? P1() : P2();
  out = {p.x / ppu, p.y / ppu};
  return true;
}

// For a dimension line this is the middle of the offset line, not of the measured points.
// Otherwise the edges are added as doubles, then halved and scaled: left 10 and right 20 at 5
// pixels per unit give 3.
bool Rect::GetCenter(DPoint& out) const {
  if (!KnownSubtype(subtype)) return false;
  const double ppu = PixelsPerUnit();
  if (IsDimension()) {
    DimensionEnds e;
    if (!DimensionPoints(e)) return false;
    out = {(e.d1.x + e.d2.x) / (2 * ppu), (e.d1.y + e.d2.y) / (2 * ppu)};
    return true;
  }
  out = {(double(rect.left) + rect.right) / (2 * ppu), (double(rect.top) + rect.bottom) / (2 * ppu)};
  return true;
}

bool Rect::GetWidth(double& out) const {
  if (subtype != kRectBox) return false;
  out = std::fabs(double(rect.right) - rect.left) / PixelsPerUnit();
  return true;
}

bool Rect::GetHeight(double& out) const {
  if (subtype != kRectBox) return false;
  out = std::fabs(double(rect.bottom) - rect.top) / PixelsPerUnit();
  return true;
}

// Half axes, `a` horizontal and `b` vertical. They are not sorted by size, so `a` may be the
// smaller.
bool Rect::GetRadiusPair(double& a, double& b) const {
  if (subtype != kRectEllipse) return false;
  const double ppu = PixelsPerUnit();
  a = std::fabs(double(rect.right) - rect.left) / (2 * ppu);
  b = std::fabs(double(rect.bottom) - rect.top) / (2 * ppu);
  return true;
}

// Works on the squared axis ratio, inverted when above 1 so that the root gets no negative number
// and the orientation does not matter. Axes 10 and 6 give 2.78, inverted 0.36, and the result 0.8.
// A flat ellipse returns false.
bool Rect::GetEccentricity(double& out) const {
  if (subtype != kRectEllipse) return false;
  const double w = double(rect.right) - rect.left, h = double(rect.bottom) - rect.top;
  if (w == 0 || h == 0) return false;
  double r = (w / h) * (w / h);
  if (r > 1) r = 1 / r;
  out = std::sqrt(1 - r);
  return true;
}

// The scan needs sorted edges, so it runs on a normalized copy; an empty area returns false before
// the image is touched.
bool Rect::GetMeanIntensity(IntensityStats& out) {
  if (!IsBoxOrEllipse()) return false;
  const IRect r = rect.Normalized();
  if (r.IsEmpty()) return false;
  return ScanRect(IntensityImage(), r, subtype == kRectEllipse, out);
}

// ---- label

std::int32_t Rect::GetLabelAnchorView(IPoint& out) const {
  // Collects the geometry and leaves the placement to RectLabelAnchorView. Points go in as image
  // coordinates, together with the zoom.
  RectLabelInput in;
  in.subtype = subtype;
  in.rect = rect;
  in.labelpos = labelpos;
  in.labelOffset = labelOffset;
  Zoom(in.numerator, in.denominator);
  in.dpi = ScreenDpi(*this);
  // Just a dimension line reports its progress; the other subtypes are complete with two points.
  in.placedPoints = IsDimension() ? pointCount : 2;
  DimensionEnds e;
  // Left at its default until the third point is placed, which placedPoints makes visible to the
  // layout.
  if (DimensionPoints(e)) in.segmentMiddle = {(e.d1.x + e.d2.x) / 2, (e.d1.y + e.d2.y) / 2};
  return RectLabelAnchorView(in, out);
}

// Appends one value for each item switched on in labelMix, in the fixed order of the code, not of
// the bits. A value that cannot be computed is left out. Arrows add nothing of their own.
bool Rect::FormatLabelText(std::u16string& out) {
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  const bool calibrated = IsCalibrated();
  // The shift is done in 64 bits, so item numbers of 32 and above work.
  auto on = [this](std::int32_t item) { return (labelMix & (std::uint64_t{1} << item)) != 0; };
  // Takes the text by value, so the unit is added to a copy and `v` stays bare. The unit hook is
  // optional: without a session or a hook the number appears alone.
  auto withLength = [&](std::u16string v) {
    if (session && session->appendLengthUnit) session->appendLengthUnit(v, calibrated);
    return v;
  };
  std::u16string v;
  if (IsBoxOrEllipse()) {
    if (on(kLabelArea) && FormatArea(v)) {
      if (session && session->appendAreaUnit) session->appendAreaUnit(v, calibrated);
      AppendLabelValue(out, v, "ids_sheet4");
    }
    if (on(kLabelPerimeter) && FormatLength(v)) AppendLabelValue(out, withLength(v), "ids_perimeter");
    if (subtype == kRectBox) {
      if (on(kLabelWidthHeight)) {
        if (FormatWidth(v)) AppendLabelValue(out, withLength(v), "ids_width");
        if (FormatHeight(v)) AppendLabelValue(out, withLength(v), "ids_height");
      }
    } else {
      if (on(kLabelAxes) && FormatDiameter(v)) AppendLabelValue(out, withLength(v), "ids_labelaxis");
      if (on(kLabelEccentricity) && FormatEccentricity(v)) AppendLabelValue(out, v, "ids_ecce");
    }
    // `v` may still hold the text of an earlier item, so it is emptied before the next formatter
    // gets it.
    v.clear();
    if (on(kLabelMeanIntensity) && FormatMeanIntensity(v, true)) AppendLabelValue(out, v, "ids_meanintensity");
  } else if (IsLine()) {
    if (on(kLabelLength) && FormatLength(v)) AppendLabelValue(out, withLength(v), "ids_sheet5");
  }
  // Called last, so that anything the base class appends follows the values above.
  return Mobj::FormatLabelText(out);
}

// ---- property rows

bool Rect::FillProperties(ResultSheet& sheet, bool useCache) {
  // Adds rows for each section requested in the mask: appearance, values and points are
  // independent of one another. The order of the calls is the order of the rows.
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  const std::int32_t kind = GetMeasureKind();
  // Without a session hook the current colour also serves as its own default.
  const std::uint32_t penDefault = session && session->defaultPenColour ? session->defaultPenColour(kind) : logpen.color;
  // The hook may return no colour for a row type; then the caller's fallback is used.
  auto rowDefault = [&](std::int32_t type, std::uint32_t fallback) {
    if (session && session->defaultRowColour)
      if (const auto c = session->defaultRowColour(kind, type)) return *c;
    return fallback;
  };
  const std::uint32_t labelDefault = session ? session->labelColor : 255;
  if (sheet.mask & kSheetAppearance) {
    AddNameRow(sheet);
    // An arrow gets no rows for label items or label colour, just pen and head.
    if (subtype == kRectArrow) {
      sheet.AddIntRangeRow(kRowPenWidth, logpen.width, 0, 8);
      sheet.AddIntPairRow(kRowPenColour, static_cast<std::int32_t>(logpen.color), static_cast<std::int32_t>(penDefault));
      sheet.AddIntRangeRow(kRowArrowHead, arrow2, 0, 1);
    } else {
      AddLabelItemsRow(sheet);
      sheet.AddIntPairRow(kRowLabelColour, static_cast<std::int32_t>(labelColor), static_cast<std::int32_t>(labelDefault));
      if (IsBoxOrEllipse()) {
        AddStyleRows(sheet, penDefault);
        AddFillRows(sheet, rowDefault(kRowFillColour, logbrush.color));
        sheet.AddIntRow(kRowCentreCross, (shapeFlags & kShapeCentreCross) ? 1 : 0);
      } else if (IsDimension()) {
        AddStyleRows(sheet, penDefault);
        sheet.AddIntRangeRow(kRowDimensionEnds, arrow1, 0, 2);
      } else {
        sheet.AddIntRow(kRowLabelPos, labelpos);
        AddStyleRows(sheet, penDefault);
        sheet.AddIntRangeRow(kRowArrowFirst, arrow1, 0, 5);
        sheet.AddIntRangeRow(kRowArrowSecond, arrow2, 0, 5);
        sheet.AddIntRow(kRowMidpoint, (shapeFlags & kShapeMidpoint) ? 1 : 0);
        sheet.AddIntRow(kRowAuxiliary, (shapeFlags & kShapeAuxiliary) ? 1 : 0);
      }
    }
  }
  if (sheet.mask & kSheetValues) {
    if (subtype == kRectBox) {
      AddWidthRow(sheet);
      AddHeightRow(sheet);
      AddLengthRow(sheet, ObjectText(*this, "ids_perimeter"));
      AddAreaRow(sheet);
    } else if (subtype == kRectEllipse) {
      AddCentreRow(sheet, ObjectText(*this, "ids_sheet2"));
      std::u16string axes;
      sheet.AddTextRow(ObjectText(*this, "ids_axes"), FormatDiameter(axes) ? axes : ObjectText(*this, "ids_na"), 11);
      AddLengthRow(sheet, ObjectText(*this, "ids_perimeter"));
      AddAreaRow(sheet);
      AddEccentricityRow(sheet);
    } else if (IsLine()) {
      AddCoordinateRow(sheet, ObjectText(*this, "ids_sheet7"), P1());
      AddCoordinateRow(sheet, ObjectText(*this, "ids_sheet8"), P2());
      AddLengthRow(sheet, ObjectText(*this, "ids_sheet5"));
      // The difference runs from the second point to the first, computed in 64 bits and saturated
      // because the row takes ints.
      AddSlopeRow(sheet, {Saturate(std::int64_t{rect.left} - rect.right), Saturate(std::int64_t{rect.top} - rect.bottom)});
      AddAngleValueRows(sheet);
    }
    // The base rows come after those of the subtype, and the intensity row for box and ellipse
    // comes last.
    Mobj::FillProperties(sheet, useCache);
    if (IsBoxOrEllipse()) AddIntensityRow(sheet);
  }
  if (sheet.mask & kSheetPoints) {
    if (IsDimension()) {
      const std::u16string base = ObjectText(*this, "ids_pointname");
      // Builds the numbered captions. The decimal digits are ASCII, so each char can be widened to
      // UTF-16 as it is.
      auto caption = [&base](int i) {
        const std::string n = std::to_string(i);
        return base + std::u16string(n.begin(), n.end());
      };
      sheet.AddPointRow(caption(1), P1());
      sheet.AddPointRow(caption(2), P2());
      if (pointCount >= 3) sheet.AddPointRow(caption(3), thirdPoint);
    } else {
      sheet.AddPointRow(ObjectText(*this, "ids_sheet7"), P1());
      sheet.AddPointRow(ObjectText(*this, "ids_sheet8"), P2());
    }
  }
  return true;
}

// Takes over one edited row. True means the row was recognised, even if its value was the same as
// before. The order matters: label items and label colour are tried first for all subtypes, then
// the rows of the subtype.
bool Rect::ApplyProperty(const ResultRow& row) {
  if (ApplyLabelItems(row)) return true;
  bool changed = false;
  // Records whether the value differs before it is overwritten; the notice at the end depends on
  // it.
  auto setInt = [&changed](std::int32_t& field, std::int32_t value) {
    changed = field != value;
    field = value;
  };
  auto setFlag = [&](std::uint32_t bit) {
    const std::uint32_t next = row.value ? (shapeFlags | bit) : (shapeFlags & ~bit);
    changed = next != shapeFlags;
    shapeFlags = next;
  };
  if (row.type == kRowLabelColour) {
    changed = labelColor != static_cast<std::uint32_t>(row.value);
    labelColor = static_cast<std::uint32_t>(row.value);
  } else if (IsBoxOrEllipse()) {
    // Rows taken by these helpers return at once, so the redraw and notice at the end of this
    // method are not reached for them.
    if (ApplyPenProperty(row) || ApplyFillProperty(row)) return true;
    if (row.type != kRowCentreCross) return false;
    setFlag(kShapeCentreCross);
  } else if (subtype == kRectArrow) {
    if (row.type != kRowArrowHead) return ApplyPenProperty(row);
    setInt(arrow2, std::clamp(row.value, 0, 2));
  } else if (IsDimension()) {
    if (row.type != kRowDimensionEnds) return ApplyPenProperty(row);
    const std::int32_t v = std::clamp(row.value, 0, 2);
    // Both fields are compared, so a pair that had drifted apart is reported as changed when it is
    // made equal.
    changed = arrow1 != v || arrow2 != v;
    arrow1 = arrow2 = v;
  } else {
    if (ApplyLabelPos(row)) return true;
    switch (row.type) {
      case kRowMidpoint: setFlag(kShapeMidpoint); break;
      case kRowAuxiliary: setFlag(kShapeAuxiliary); break;
      case kRowArrowFirst: setInt(arrow1, std::clamp(row.value, 0, 5)); break;
      case kRowArrowSecond: setInt(arrow2, std::clamp(row.value, 0, 5)); break;
      default: return ApplyPenProperty(row);
    }
  }
  // Sent just for a real change, so confirming an unchanged value causes no event.
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
  }
  return true;
}

// Type name and value flags are chosen first, so an unsupported subtype returns before anything is
// written to the table.
bool Rect::PushLua(LuaTable& table) const {
  const char* type = nullptr;
  std::uint32_t entries = 0;
  if (subtype == kRectBox) {
    type = "rect";
    entries = kLuaArea | kLuaLength;
  } else if (subtype == kRectEllipse) {
    type = "ellipse2p";
    entries = kLuaArea | kLuaLength | kLuaEccentricity | kLuaRadiusPair;
  } else if (IsLine()) {
    type = "line";
    entries = kLuaLength;
  } else {
    return false;  // arrows cannot be passed
  }
  if (!Mobj::PushLua(table)) return false;
  const IPoint pts[2] = {P1(), P2()};
  table.Set("type", std::string(type)).Set("pt", LuaPointList(pts));
  if (subtype == kRectBox) {
    double w = 0, h = 0;
    // The results need no check: both getters succeed for a box, the one subtype that gets here.
    GetWidth(w);
    GetHeight(h);
    table.Set("width", w).Set("height", h);
  }
  AddLuaValueEntries(*this, table, entries);
  return true;
}

// ---- drawing

namespace {

// Applies the zoom n/d. Integer points stay integers, double points keep their fraction: at 3/2, a
// double 5 becomes 7.5.
struct Zoomer {
  std::int32_t n = 1, d = 1;
  IPoint operator()(const IPoint& p) const { return {MulDiv(p.x, n, d), MulDiv(p.y, n, d)}; }
  DPoint operator()(const DPoint& p) const { return {p.x * n / d, p.y * n / d}; }
  double Scale(double v) const { return v * n / d; }
};

// Halves go up on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2. Values beyond the int
// range are saturated.
IPoint Round(const DPoint& p) { return {SaturateDouble(std::floor(p.x + 0.5)), SaturateDouble(std::floor(p.y + 0.5))}; }

// Draws one arrow head, and for styles 2 and 5 also the triangle around it. Its two back corners
// lie half of (ux, uy) to either side of the base, turned by a right angle: tip (100,50), base
// (84,50) and direction (16,0) give (84,42) and (84,58).
void StrokeTerminator(DrawTarget& target, std::int32_t style, const IPoint& tip, const IPoint& base, std::int32_t ux,
                      std::int32_t uy, const StrokePen& pen, std::uint32_t colour) {
  DrawArrowHeadD2D(target, style, tip, base, ux, uy, pen, colour);
  if (style != 2 && style != 5) return;
  // The filled head is outlined as well.
  const DPoint t = D(tip), w1{double(base.x) + uy / 2, double(base.y) - ux / 2};
  const DPoint w2{double(base.x) - uy / 2, double(base.y) + ux / 2};
  target.StrokeLine(t, w1, pen);
  target.StrokeLine(w1, w2, pen);
  target.StrokeLine(w2, t, pen);
}

}  // namespace

// Draws the shaft first and the heads over its ends. Ends with a head are shortened by about 16
// pixels, so the shaft stops at the back of the head. The points are already zoomed, hence heads
// keep their size at every zoom.
void DrawArrowLineGdi(DrawTarget& target, const IPoint& p1, const IPoint& p2, const StrokePen& pen,
                      const StrokePen& headPen, std::uint32_t colour, std::int32_t first, std::int32_t second) {
  const std::int64_t ex = std::int64_t{p1.x} - p2.x, ey = std::int64_t{p1.y} - p2.y;
  // The squares are formed as doubles to avoid overflow. Coinciding points give 0 and draw
  // nothing, which also prevents the division by zero below. For (30,40) and (0,0) the length is
  // 50 and the direction is cut to (9,12).
  const auto len = static_cast<std::int64_t>(std::sqrt(static_cast<double>(ex) * ex + static_cast<double>(ey) * ey));
  if (len == 0) return;
  // 16 pixels pointing from the second end to the first.
  const auto ux = static_cast<std::int32_t>(ex * 16 / len), uy = static_cast<std::int32_t>(ey * 16 / len);
  const IPoint s1 = first ? IPoint{Saturate(std::int64_t{p1.x} - ux), Saturate(std::int64_t{p1.y} - uy)} : p1;
  const IPoint s2 = second ? IPoint{Saturate(std::int64_t{p2.x} + ux), Saturate(std::int64_t{p2.y} + uy)} : p2;
  target.StrokeLine(D(s1), D(s2), pen);
  StrokeTerminator(target, second, p2, s2, ux, uy, headPen, colour);
  StrokeTerminator(target, first, p1, s1, ux, uy, headPen, colour);
}

// The shape goes first, so the label lies on top of it.
void Rect::DrawD2D(DrawTarget& target, bool noFrame) {
  Draw(target, false);
  DrawLabelD2D(target, noFrame);
}

void Rect::DrawGdi(DrawTarget& target, bool noFrame) {
  Draw(target, true);
  DrawLabelGdi(target, noFrame);
}

// Picks the drawing routine by subtype; box and ellipse are turned into a polygon here, so one
// pair of fill and stroke calls serves both.
void Rect::Draw(DrawTarget& target, bool gdi) {
  Zoomer z;
  Zoom(z.n, z.d);
  const StrokePen pen = gdi ? CreatePen()
                            : StrokePen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot),
                                        GetLineWidthD2D()};
  if (!IsBoxOrEllipse()) {
    if (subtype == kRectArrow) {
      // In the device-context path a dashed or dotted pen gets a separate pen for the heads;
      // DrawLine and DrawDimension choose theirs the same way.
      const StrokePen head = gdi && logpen.style != kPenSolid ? ZoomedDotPen(logpen, z.n, z.d) : pen;
      if (gdi) DrawArrowLineGdi(target, z(P1()), z(P2()), pen, head, logpen.color, 0, arrow2 + 1);
      else DrawArrowLineD2D(target, z(P1()), z(P2()), pen, logpen.color, 0, arrow2 + 1);
    } else if (IsDimension()) {
      DrawDimension(target, gdi, pen);
    } else {
      DrawLine(target, gdi, pen);
    }
    return;
  }
  const IPoint a = z(P1()), b = z(P2());
  std::vector<DPoint> outline;
  if (subtype == kRectBox) {
    outline = {D(a), {double(b.x), double(a.y)}, D(b), {double(a.x), double(b.y)}};
  } else {
    // The device-context path inscribes the ellipse in the box, the graphics path centres it
    // with integer halves.
    const double cx = gdi ? (double(a.x) + b.x) / 2 : double((std::int64_t{a.x} + b.x) / 2);
    // With edges at 0 and 5 the device-context path centres at 2.5, the graphics path at 2.
    const double cy = gdi ? (double(a.y) + b.y) / 2 : double((std::int64_t{a.y} + b.y) / 2);
    const double rx = std::fabs(gdi ? (double(b.x) - a.x) / 2 : double((std::int64_t{b.x} - a.x) / 2));
    const double ry = std::fabs(gdi ? (double(b.y) - a.y) / 2 : double((std::int64_t{b.y} - a.y) / 2));
    // The number of segments grows with the size, within limits: radii of 100 and 60 give 80
    // sides, small ellipses still get 24.
    const int steps = std::clamp(static_cast<int>((rx + ry) / 2), 24, 360);
    for (int i = 0; i < steps; ++i) {
      const double t = 2 * std::numbers::pi * i / steps;
      outline.push_back({cx + rx * std::cos(t), cy + ry * std::sin(t)});
    }
  }
  // Filled before the outline is stroked, otherwise the fill would cover the inner half of the
  // pen.
  if (bBrush) target.FillPolygon(outline, logbrush.color);
  for (std::size_t i = 0; i < outline.size(); ++i) target.StrokeLine(outline[i], outline[(i + 1) % outline.size()], pen);
  if (shapeFlags & kShapeCentreCross) {
    // Here the rounding is the other way round from the ellipse: integer halves for the device
    // context, exact ones for the graphics path. Edges 0 and 5 put the cross at 2 or at 2.5.
    const double xm = gdi ? double((std::int64_t{a.x} + b.x) / 2) : (double(a.x) + b.x) / 2;
    const double ym = gdi ? double((std::int64_t{a.y} + b.y) / 2) : (double(a.y) + b.y) / 2;
    target.StrokeLine({double(a.x), ym}, {double(b.x), ym}, pen);
    target.StrokeLine({xm, double(a.y)}, {xm, double(b.y)}, pen);
  }
}

// Draws the line with its ends, then the optional midpoint mark, then the guide lines that appear
// just while the object is being edited.
void Rect::DrawLine(DrawTarget& target, bool gdi, const StrokePen& pen) {
  Zoomer z;
  Zoom(z.n, z.d);
  const IPoint a = z(P1()), b = z(P2());
  const StrokePen head = gdi && logpen.style != kPenSolid ? ZoomedDotPen(logpen, z.n, z.d) : pen;
  if (gdi) DrawArrowLineGdi(target, a, b, pen, head, logpen.color, arrow1, arrow2);
  else DrawArrowLineD2D(target, a, b, pen, logpen.color, arrow1, arrow2);
  if (shapeFlags & kShapeMidpoint) {
    const MeasurementSet* set = Set();
    // The mark has the size of a handle in screen pixels and is not zoomed.
    const double h = set ? set->Session().handleHalfSize : 3;
    const double mx = double((std::int64_t{a.x} + b.x) / 2), my = double((std::int64_t{a.y} + b.y) / 2);
    const StrokePen mark{logpen.color, kPenSolid, gdi ? 0.0 : 1.0};
    target.StrokeLine({mx - h, my - h}, {mx + h + 1, my + h + 1}, mark);
    target.StrokeLine({mx + h, my - h}, {mx - h - 1, my + h + 1}, mark);
  }
  const MeasurementSet* set = Set();
  if (!(shapeFlags & kShapeAuxiliary) || !set || !IsBeingEdited()) return;
  const IRect bounds = set->ImageBounds().Normalized();
  const IRect ib{z(IPoint{bounds.left, bounds.top}).x, z(IPoint{bounds.left, bounds.top}).y,
                 z(IPoint{bounds.right, bounds.bottom}).x, z(IPoint{bounds.right, bounds.bottom}).y};
  const StrokePen dotted{logpen.color, kPenDot, gdi ? 0.0 : 1.0};
  // The comparison of the zoomed points also catches a slightly slanted line whose ends fall on
  // one column. The guides then cross the image at right angles to the line, one through each end.
  if (subtype == kRectVLine || a.x == b.x) {
    for (const std::int32_t y : {a.y, b.y}) target.StrokeLine({double(ib.left), double(y)}, {double(ib.right), double(y)}, dotted);
  } else if (subtype == kRectHLine || a.y == b.y) {
    for (const std::int32_t x : {a.x, b.x}) target.StrokeLine({double(x), double(ib.top)}, {double(x), double(ib.bottom)}, dotted);
  } else {
    for (std::int32_t end : {0, 1}) {
      if (gdi) DrawClippedLineGdi(target, dotted, ib, a, b, end);
      else DrawClippedLineD2D(target, logpen.color, ib, D(a), D(b), end);
    }
  }
}

// Draws a preview while the third point is missing, and afterwards two extension lines and the
// dimension line between them.
void Rect::DrawDimension(DrawTarget& target, bool gdi, const StrokePen& pen) {
  Zoomer z;
  Zoom(z.n, z.d);
  const IPoint a = z(P1()), b = z(P2());
  const StrokePen head = gdi && logpen.style != kPenSolid ? ZoomedDotPen(logpen, z.n, z.d) : pen;
  auto arrowLine = [&](const IPoint& p, const IPoint& q) {
    if (gdi) DrawArrowLineGdi(target, p, q, pen, head, logpen.color, arrow1, arrow2);
    else DrawArrowLineD2D(target, p, q, pen, logpen.color, arrow1, arrow2);
  };
  if (pointCount < 3) {
    // While the third point is placed: the perpendiculars through both ends across the image.
    const MeasurementSet* set = Set();
    if (set) {
      const IRect bounds = set->ImageBounds().Normalized();
      const IPoint tl = z(IPoint{bounds.left, bounds.top}), br = z(IPoint{bounds.right, bounds.bottom});
      for (const IPoint& p : {a, b}) {
        if (a.x == b.x) {
          target.StrokeLine({double(tl.x), double(p.y)}, {double(br.x), double(p.y)}, pen);
        } else if (a.y == b.y) {
          target.StrokeLine({double(p.x), double(tl.y)}, {double(p.x), double(br.y)}, pen);
        } else {
          // Slope of the perpendicular. The division is allowed because equal y values were
          // handled above. For a (0,0) and b (10,5) it is -2, and the line through b meets x = 0
          // at y = 25.
          const double slope = -(double(b.x) - a.x) / (double(b.y) - a.y);
          target.StrokeLine({0.0, p.y - p.x * slope}, {double(br.x), p.y + (br.x - p.x) * slope}, pen);
        }
      }
    }
    arrowLine(a, b);
    return;
  }
  const double e = ExtensionOverhang();
  const DPoint p1 = D(P1()), p2 = D(P2()), t = D(thirdPoint);
  if (P1().x == P2().x) {
    for (const DPoint& p : {p1, p2}) {
      // The overhang points away from the measured point: p.x = 10, t.x = 50 and an overhang of 7
      // reach to 57. The sum is formed in image pixels and zoomed afterwards.
      const double to = p.x < t.x ? t.x + e : t.x - e;
      target.StrokeLine(z(p), z(DPoint{to, p.y}), pen);
    }
    arrowLine(Round(z(DPoint{t.x, p1.y})), Round(z(DPoint{t.x, p2.y})));
    return;
  }
  if (P1().y == P2().y) {
    for (const DPoint& p : {p1, p2}) {
      const double to = p.y < t.y ? t.y + e : t.y - e;
      target.StrokeLine(z(p), z(DPoint{p.x, to}), pen);
    }
    arrowLine(Round(z(DPoint{p1.x, t.y})), Round(z(DPoint{p2.x, t.y})));
    return;
  }
  DimensionEnds ends;
  // The result can be ignored, since the third point is known to be placed here.
  DimensionPoints(ends);
  const double d = Length(ends.d1, p1);
  // The third point lies on the measured line: there is no direction for extension lines, so the
  // line is drawn between the points themselves.
  if (d < kDegenerate) {
    arrowLine(a, b);
    return;
  }
  // The lower limit keeps the division below defined if the second distance rounds to zero.
  const double d2 = std::max(Length(ends.d2, p2), kDegenerate);
  target.StrokeLine(z(p1), z(DPoint{ends.d1.x + e * (ends.d1.x - p1.x) / d, ends.d1.y + e * (ends.d1.y - p1.y) / d}), pen);
  target.StrokeLine(z(p2), z(DPoint{ends.d2.x + e * (ends.d2.x - p2.x) / d2, ends.d2.y + e * (ends.d2.y - p2.y) / d2}),
                    pen);
  arrowLine(Round(z(ends.d1)), Round(z(ends.d2)));
}

// ---- record

std::uint32_t Rect::RecordSize() const { return Mobj::RecordSize() + (IsDimension() ? 24 : 16); }

// The fields written here must add up to RecordSize: four values of 4 bytes make 16, and the third
// point brings a dimension line to 24. ReadRecord expects the same order.
bool Rect::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  PutI32(c, subtype);
  PutI32(c, arrow1);
  PutI32(c, arrow2);
  if (IsDimension()) {
    // Every writer uses the origin (0, 0); the third point is stored as it is.
    PutI32(c, thirdPoint.x);
    PutI32(c, thirdPoint.y);
  }
  PutU32(c, shapeFlags);
  return true;
}

bool Rect::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  // Resets everything the record may leave out, so nothing survives from the object's earlier
  // state.
  arrow1 = arrow2 = 0;
  thirdPoint = {};
  pointCount = 0;
  shapeFlags = 0;
  // The subtype must be read first, because it decides how the arrow values are understood and
  // whether a third point follows.
  if (!in.I32(subtype)) return false;
  // Subtype 1 belongs to the polygon kind; other values were never written.
  if (!KnownSubtype(subtype)) return false;
  // Records up to version 3 have 8 more bytes at this place; without the skip the arrow values
  // would be read from them.
  if (version <= 3) in.Skip(8);
  // Read into locals because the two values are present for every subtype, yet each subtype uses
  // and limits them differently; box and ellipse ignore them.
  std::int32_t first = 0, second = 0;
  in.I32(first);
  in.I32(second);
  if (subtype == kRectLine || subtype == kRectVLine || subtype == kRectHLine) {
    arrow1 = std::clamp(first, 0, 5);
    arrow2 = std::clamp(second, 0, 5);
  } else if (IsDimension()) {
    // The first value serves both ends, which restores the rule that they are equal.
    arrow1 = arrow2 = std::clamp(first, 0, 2);
  } else if (subtype == kRectArrow) {
    arrow2 = std::clamp(second, 0, 2);
  }
  // Versions 4 to 14 hold 16 bytes between the arrow values and the third point. They must be
  // passed over for all subtypes, not just dimension lines.
  if (version >= 4 && version <= 14) in.Skip(16);
  if (IsDimension()) {
    in.I32(thirdPoint.x);
    in.I32(thirdPoint.y);
    // The record does not store how many points were placed, so a dimension line counts as
    // complete once loaded.
    pointCount = 3;
  }
  // Older records end without flags, and the zero set above stays in force.
  if (version >= 16) in.U32(shapeFlags);
  // The reads above are not checked one by one; a record that is too short is reported here.
  return in.ok();
}

// Registers the factory for this class. The new object has no subtype of its own choice until
// ReadRecord fills it, so the factory can ignore its arguments.
void RegisterRectKind(MeasureSession& session) {
  session.RegisterKind(KindClass::Rect, [](std::int32_t, MeasureSession&) { return std::make_unique<Rect>(); });
}

}  // namespace lumavist::measure
