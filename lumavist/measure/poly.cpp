/*
 * Implements the shapes built from vertex lists: polygons, polylines, rectangles, fitted ellipses,
 * freehand strokes and shapes with two rings, told apart by `category`. While drawing, the last
 * vertex of the active ring follows the pointer through TrackCreate, and AddPoint fixes a position
 * and appends the next vertex. Edits work on the shared rings, from which the bounding box and the
 * ellipse fit are derived, and then notify. Records store a capped vertex count with 16-bit or
 * 32-bit coordinates depending on the category, so size calculation, writer and reader must agree
 * on that choice.
 */
#include "measure/poly.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "measure/measurement_set.h"
#include "measure/object_record.h"

namespace lumavist::measure {

namespace {

// An edit carrying either flag makes NotifyEdit pass false as the first argument of NotifyChanged.
constexpr std::uint32_t kKeepCachesMask = kEditCreatePoint | kEditKeyboardNudge;
constexpr std::uint32_t kShift = 0x4;
constexpr std::uint32_t kControl = 0x8;
// Lets TrackCreate handle an unchanged position and lets AddPoint take a freehand vertex closer
// than the spacing.
constexpr std::uint32_t kForced = 0x1000;

std::int32_t RoundHalfUp(double v) { return SaturateDouble(v + 0.5); }

bool Narrow(std::int32_t category) { return IsFreehandCategory(category); }

}  // namespace

bool IsPolyCategory(std::int32_t c) {
  switch (c) {
    case 3: case 5: case 6: case 16: case 17: case 19: case 22: case 26: case 29: case 30: return true;
    default: return false;
  }
}

bool IsTwoRingCategory(std::int32_t c) { return c == 22 || c == 29 || c == 30; }
// These categories drop vertices that lie too close together and store their outer ring in 16 bits
// per coordinate.
bool IsFreehandCategory(std::int32_t c) { return c == 16 || c == 26 || c == 30; }

// Sums signed trapezoids under the edges, the last edge running back to the first vertex; fabs
// makes the result independent of the drawing direction. For (0,0), (4,0), (4,3) the terms are 0,
// 0 and 12, giving 6. Working in double keeps large coordinates from overflowing.
double PolygonArea(std::span<const IPoint> r) {
  const std::size_t n = r.size();
  if (n < 3) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const IPoint& a = r[i];
    const IPoint& b = r[(i + 1) % n];
    sum += (double(a.x) - b.x) * (double(b.y) + a.y);
  }
  return std::fabs(sum / 2);
}

double PolylineLength(std::span<const IPoint> p, bool closed) {
  const std::size_t n = p.size();
  if (n < 2) return 0;
  double sum = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) sum += std::hypot(double(p[i + 1].x) - p[i].x, double(p[i + 1].y) - p[i].y);
  if (closed) sum += std::hypot(double(p[0].x) - p[n - 1].x, double(p[0].y) - p[n - 1].y);
  return sum;
}

// The angle at p2 in radians, by the law of cosines on squared distances. The quotient is the
// negated cosine, so subtracting its arc cosine from pi gives the inner angle: (1,0), (0,0), (0,1)
// has squares 1, 1 and 2, quotient 0 and angle pi/2. Coinciding points return 0 before a zero
// length can reach the division.
double VertexAngle(const IPoint& p1, const IPoint& p2, const IPoint& p3) {
  if (p1 == p2 || p2 == p3 || p1 == p3) return 0;
  auto sq = [](const IPoint& a, const IPoint& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return dx * dx + dy * dy;
  };
  const double a = sq(p1, p2), b = sq(p2, p3), c = sq(p1, p3);
  // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
  const double cosine = std::clamp((c - a - b) / (2 * std::sqrt(a) * std::sqrt(b)), -1.0, 1.0);
  return 3.141592653589793 - std::acos(cosine);
}

// Not the nearest point on the line: p keeps its coordinate on the line's longer axis and the
// other one is computed. With a (0,0), b (10,5) and p (4,9), x stays 4 and y becomes 4 * 5 / 10 =
// 2. The two early returns handle level and upright lines, so neither division meets a zero.
IPoint ProjectOnSegmentLine(const IPoint& p, const IPoint& a, const IPoint& b) {
  if (a.y == b.y) return {p.x, a.y};
  if (a.x == b.x) return {a.x, p.y};
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  if (std::fabs(dy) > std::fabs(dx)) return {RoundHalfUp(a.x + (double(p.y) - a.y) * dx / dy), p.y};
  return {p.x, RoundHalfUp(a.y + (double(p.x) - a.x) * dy / dx)};
}

// Puts p on the line through b at a right angle to a-b. With a (0,0), b (10,5) and p (4,9), y
// stays 9 and x becomes 10 + (5 - 9) * 5 / 10 = 8; the step (-2,4) from b is square to (10,5).
IPoint ProjectOnPerpendicular(const IPoint& p, const IPoint& a, const IPoint& b) {
  if (a.x == b.x) return {p.x, b.y};
  if (a.y == b.y) return {b.x, p.y};
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  if (std::fabs(dx) > std::fabs(dy)) return {RoundHalfUp(b.x + (double(b.y) - p.y) * dy / dx), p.y};
  return {p.x, RoundHalfUp(b.y + (double(b.x) - p.x) * dx / dy)};
}

Poly::Poly(std::int32_t cat) : Mobj(cat) {}

Poly::Poly(const IRect& first, std::int32_t cat, std::int32_t flags, const PolyDefaults& d) : Mobj(cat, first) {
  // Set before ApplyDefaults, which adds flags to this value.
  polyFlags = flags;
  ApplyDefaults(d);
}

Poly::~Poly() = default;  // the base tells the tools

void Poly::ApplyDefaults(const PolyDefaults& d) {
  logpen = d.pen;
  labelMix = d.labelMix;
  labelColor = d.labelColor;
  // Held to 3 to 10 pixels whatever the style says, as AddPoint compares distances against it.
  freehandSpacing = std::clamp(d.freehandSpacing, 3, 10);
  // Only the categories that offer a fill take the style's brush.
  const bool fills = category == 3 || category == 5 || category == 6;
  bBrush = fills && d.brushOn ? 1 : 0;
  logbrush = fills ? d.brush : LogBrush{};
  // Style flags are only added, and only for the categories listed; a flag passed to the
  // constructor survives a style without it.
  if (d.flags & kPolyConnectionPoints && (category == 6 || category == 16 || category == 17))
    polyFlags |= kPolyConnectionPoints;
  if (d.flags & kPolyCentreCross && (category == 3 || category == 5)) polyFlags |= kPolyCentreCross;
  if (category == 17 || category == 19) labelpos = d.labelPos;
}

// Empties the vertex rings themselves along with the fit, so afterwards the shape has no points
// until they are added or read again.
void Poly::ClearCache() {
  outer = {};
  inner = {};
  drawingInner = false;
  fitValid = false;
  Mobj::ClearCache();
}

std::int32_t Poly::GetMeasureKind() const {
  switch (category) {
    case 3: return kKindRect3;
    case 5: return polyFlags & kPolyThreePointEllipse ? kKindEllipse3p : kKindEllipse5p;
    case 16: return kKindCurve1;
    case 17: return kKindCurve2;
    case 19: return kKindLineMulti;
    case 22: return kKindPolyHollowness;
    case 26: return kKindPoly2;
    case 29: return kKindNcr1;
    case 30: return kKindNcr2;
    default: return kKindPoly;
  }
}

void Poly::GetShapeInfo(ShapeInfo& shape) const {
  FormatName(shape.name);
  shape.code = category;
  // Counts the outer ring alone, also for shapes with two rings.
  shape.pointCount = static_cast<std::int32_t>(outer.size());
  shape.outer = outer;
  if (IsTwoRingCategory(category)) shape.inner = inner;
}

// An ellipse depends on a successful fit and not on its number of points. Closed shapes need three
// vertices, in both rings where there are two, and the remaining line shapes need two.
bool Poly::IsComplete() const {
  const std::size_t n = outer.size();
  switch (category) {
    case 5: return fitValid;
    case 3: case 6: case 26: return n >= 3;
    case 22: case 29: case 30: return n >= 3 && inner.size() >= 3;
    default: return n >= 2;
  }
}

// Reserves a fixed block only when the ring is full, so most additions do not reallocate; category
// 16 takes larger blocks because its strokes gather many vertices.
void Poly::GrowVertexBuffer(std::vector<IPoint>& ring) const {
  if (ring.size() != ring.capacity()) return;
  ring.reserve(ring.size() + (category == 16 ? 64 : 16));
}

// Recomputes the box from both rings. True means it changed and a redraw was already requested, so
// AddPoint and InsertVertex request one themselves only on false. An empty outer ring leaves the
// box as it was.
bool Poly::UpdateBounds() {
  if (outer.empty()) return false;
  IRect box{outer[0].x, outer[0].y, outer[0].x, outer[0].y};
  for (const auto* ring : {&outer, &inner})
    for (const IPoint& p : *ring) {
      box.left = std::min(box.left, p.x);
      box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x);
      box.bottom = std::max(box.bottom, p.y);
    }
  if (box == rect) return false;
  rect = box;
  RequestRedraw();
  return true;
}

// With too few points the old fit and fitValid stay untouched, which is why RemoveLastPoint clears
// fitValid itself.
void Poly::Refit() {
  if (category != 5) return;
  if (polyFlags & kPolyThreePointEllipse) {
    if (outer.size() >= 3) fitValid = FitEllipse3(outer, fit);
  } else if (outer.size() >= 5) {
    fitValid = FitConic5(outer, fit);
  }
}

void Poly::NotifyEdit(std::uint32_t flags) {
  RequestRedraw();
  NotifyChanged((flags & kKeepCachesMask) == 0, true);
}

// Moves the last vertex of the active ring, so n includes the moving one: at n == 2 there is one
// fixed vertex, and from n == 3 the last fixed edge is ring[n - 3] to ring[n - 2].
void Poly::TrackCreate(const IPoint& p, std::uint32_t flags) {
  std::vector<IPoint>& ring = ActiveRing();
  if (ring.empty()) return;
  if (ring.back() == p && !(flags & kForced)) return;
  const std::size_t n = ring.size();
  const bool shift = flags & kShift;
  // Shift wins when both keys are held.
  const bool control = !shift && (flags & kControl);
  IPoint q = p;
  switch (category) {
    case 19:
      // The second vertex sets the direction freely, or upright with Shift and level with Control;
      // later ones are held on the line through the first two without any key.
      if (n == 2) q = shift ? IPoint{ring[0].x, p.y} : control ? IPoint{p.x, ring[0].y} : p;
      else if (n > 2) q = ProjectOnSegmentLine(p, ring[0], ring[1]);
      break;
    case 6:
    case 17:
      if (n == 2 && shift) q = {ring[0].x, p.y};
      else if (n == 2 && control) q = {p.x, ring[0].y};
      else if (n >= 3 && shift) q = ProjectOnPerpendicular(p, ring[n - 3], ring[n - 2]);
      else if (n >= 3 && control) q = ProjectOnSegmentLine(p, ring[n - 3], ring[n - 2]);
      break;
    case 3:
      // The third corner is always held square to the first side, so the sides cannot slant.
      if (n >= 3) q = ProjectOnPerpendicular(p, ring[0], ring[1]);
      break;
    case 5:
      if ((polyFlags & kPolyThreePointEllipse) && n >= 3) q = ProjectOnPerpendicular(p, ring[0], ring[1]);
      break;
    case 22:
    case 29:
      if (control && n >= 3) q = ProjectOnSegmentLine(p, ring[n - 3], ring[n - 2]);
      break;
    default:
      break;
  }
  ring.back() = q;
  if (q.x < rect.left || q.x > rect.right || q.y < rect.top || q.y > rect.bottom) {
    // Widened to the pointer, as the rubber vertex only ever grows the box while drawing.
    rect.left = std::min(rect.left, p.x);
    rect.top = std::min(rect.top, p.y);
    rect.right = std::max(rect.right, p.x);
    rect.bottom = std::max(rect.bottom, p.y);
  } else {
    // Inside the present box, the bounds are recomputed from all vertices and may shrink.
    UpdateBounds();
  }
  // Refitted before notifying, so listeners find a fit that matches the moved vertex.
  Refit();
  NotifyEdit(flags);
}

// Snaps the position as TrackCreate does, then appends a vertex. False comes back for a full ring,
// for a freehand vertex within the spacing, and for category 19 once it has two vertices; in that
// last case the vertex is still appended and the steps at the end are skipped.
bool Poly::AddPoint(const IPoint& p, std::uint32_t flags) {
  std::vector<IPoint>& ring = ActiveRing();
  // A record holds at most this many vertices per ring: a longer stroke stops growing.
  if (ring.size() >= static_cast<std::size_t>(kMaxPolyVertices)) return false;
  GrowVertexBuffer(ring);
  const std::size_t n = ring.size();
  const bool shift = flags & kShift;
  const bool control = !shift && (flags & kControl);
  IPoint q = p;
  if (category == 19 && n == 2) {
    q = shift ? IPoint{ring[0].x, p.y} : control ? IPoint{p.x, ring[0].y} : p;
    ring.back() = q;
  } else if (category == 19 && n > 2) {
    q = ProjectOnSegmentLine(p, ring[0], ring[1]);
    ring.back() = q;
  } else if (category == 6 || category == 17) {
    if (n == 2 && shift) q = {ring[0].x, p.y};
    else if (n == 2 && control) q = {p.x, ring[0].y};
    else if (n >= 3 && shift) q = ProjectOnPerpendicular(p, ring[n - 3], ring[n - 2]);
    else if (n >= 3 && control) q = ProjectOnSegmentLine(p, ring[n - 3], ring[n - 2]);
  } else if ((category == 22 || category == 29) && n == 2 && shift) {
    q = {ring[0].x, p.y};
  }
  if (category == 19) {
    if (n < 2) {
      ring.push_back(q);
    } else {
      // Read after the last vertex was snapped above, so at n == 2 v1 is already the new end. They
      // are copies because push_back may move the ring's storage.
      const IPoint v0 = ring[0], v1 = ring[1];
      ring.push_back(v0.y == v1.y ? IPoint{q.x, v0.y} : v0.x == v1.x ? IPoint{v0.x, q.y}
                                                                     : ProjectOnSegmentLine(q, v0, v1));
      return false;
    }
  } else if (IsFreehandCategory(category)) {
    if (!(flags & kForced) && !ring.empty()) {
      const double d = std::hypot(double(p.x) - ring.back().x, double(p.y) - ring.back().y);
      // With spacing 5 and the last vertex at (0,0), a position at (3,3) is 4.24 away and is
      // dropped. The first vertex of a ring skips this test.
      if (d < freehandSpacing) return false;
    }
    ring.push_back(p);
  } else {
    ring.push_back(q);
  }
  if (!UpdateBounds()) RequestRedraw();
  Refit();
  if (MeasurementSet* set = Set()) set->RunChangeCallback();
  NotifyChanged(false, true);
  return true;
}

// Steps back by one vertex while drawing; false means the ring was too short for that. The minimum
// left differs: two vertices for categories 3 and 5, three for the others. A three-point ellipse
// reports true and keeps its points.
bool Poly::RemoveLastPoint() {
  if (IsTwoRingCategory(category) && drawingInner) {
    // An inner ring of three or fewer vertices is discarded whole, and false tells the caller that
    // the ring is gone.
    if (inner.size() < 4) {
      inner.clear();
      UpdateBounds();
      RequestRedraw();
      NotifyChanged(false, true);
      return false;
    }
    inner.pop_back();
    RequestRedraw();
    NotifyChanged(false, true);
    return true;
  }
  if (category == 5 && (polyFlags & kPolyThreePointEllipse)) return true;
  if (category == 5 || category == 3) {
    if (outer.size() < 3) return false;
    outer.pop_back();
    // The old fit included the removed point; IsComplete is false until enough points allow a new
    // one.
    if (category == 5) fitValid = false;
    RequestRedraw();
    NotifyChanged(false, true);
    return true;
  }
  if (outer.size() < 4) return false;
  outer.pop_back();
  RequestRedraw();
  NotifyChanged(false, true);
  if (IsTwoRingCategory(category)) drawingInner = true;
  return true;
}

bool Poly::RemoveVertexAt(std::size_t index, bool innerRing) {
  std::vector<IPoint>& ring = innerRing ? inner : outer;
  // At least three vertices must remain, and an index past the end is refused.
  if (index >= ring.size() || ring.size() <= 3) return false;
  ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(index));
  Refit();
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

bool Poly::InsertVertex(std::size_t index, bool innerRing, const IPoint& p) {
  std::vector<IPoint>& ring = innerRing ? inner : outer;
  // An index equal to the size is allowed and appends. The limit is the one AddPoint keeps, so
  // each vertex still fits in a record.
  if (index > ring.size() || ring.size() >= static_cast<std::size_t>(kMaxPolyVertices)) return false;
  GrowVertexBuffer(ring);
  ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(index), p);
  if (!UpdateBounds()) RequestRedraw();
  if (MeasurementSet* set = Set()) set->RunChangeCallback();
  NotifyChanged(false, true);
  return true;
}

// ---- record

namespace {

// Bytes per vertex: two 16-bit or two 32-bit coordinates. An inner ring is narrow only in category
// 30.
std::uint32_t VertexWidth(std::int32_t category, bool innerRing) {
  if (innerRing) return category == 30 ? 4 : 8;
  return Narrow(category) ? 4 : 8;
}

// Freehand vertices are stored as 16 bits; a coordinate beyond that range is held at the
// nearest storable value instead of wrapping across the image.
std::vector<IPoint> Storable(std::span<const IPoint> ring, std::int32_t dx, std::int32_t dy) {
  std::vector<IPoint> out;
  out.reserve(ring.size());
  for (const IPoint& p : ring) {
    // The offset is subtracted in 64 bits, so the difference cannot overflow before the clamp.
    // With offset 0, 40000 is stored as 32767; with offset 10000 it fits as 30000.
    const std::int64_t x = std::clamp<std::int64_t>(std::int64_t{p.x} - dx, -32768, 32767);
    const std::int64_t y = std::clamp<std::int64_t>(std::int64_t{p.y} - dy, -32768, 32767);
    out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
  }
  return out;
}

// Shared by RecordSize and WriteRecord, so the announced size and the bytes written stay equal for
// an overlong ring.
std::size_t StoredCount(std::size_t n) { return std::min<std::size_t>(n, kMaxPolyVertices); }

bool ReadRing(RecordReader& in, std::vector<IPoint>& ring, bool narrow) {
  std::int32_t n = 0;
  // A negative count is refused here, before the cast below could turn it into a huge size.
  if (!in.I32(n) || n < 0 || n > kMaxPolyVertices) return false;
  // The vertices must lie inside the record before anything is allocated for them.
  if (in.Remaining() < static_cast<std::size_t>(n) * (narrow ? 4u : 8u)) return false;
  ring.clear();
  ring.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    IPoint p;
    if (narrow) {
      std::uint16_t x = 0, y = 0;
      in.U16(x);
      in.U16(y);
      // The cast through int16_t restores the sign: a stored 65535 becomes -1.
      p = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    } else {
      in.I32(p.x);
      in.I32(p.y);
    }
    ring.push_back(p);
  }
  return in.ok();
}

}  // namespace

// Has to match WriteRecord byte for byte. Category 3 with four vertices adds 4 for the count, 32
// for the vertices, 4 for the flags and 4 for the tag, 44 beyond the base part.
std::uint32_t Poly::RecordSize() const {
  std::uint32_t size = Mobj::RecordSize() + 4 + static_cast<std::uint32_t>(StoredCount(outer.size())) * VertexWidth(category, false) + 4;
  if (category == 3) size += 4;
  if (IsTwoRingCategory(category))
    size += 4 + static_cast<std::uint32_t>(StoredCount(inner.size())) * VertexWidth(category, true);
  return size;
}

bool Poly::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  auto ring = [&](const std::vector<IPoint>& r, bool innerRing) {
    const std::span<const IPoint> stored(r.data(), StoredCount(r.size()));
    PutI32(c, static_cast<std::int32_t>(stored.size()));
    if (VertexWidth(category, innerRing) == 4) {
      const std::vector<IPoint> clamped = Storable(stored, dx, dy);
      // The offset was already taken off by Storable, so zero is passed here; passing dx and dy
      // again would shift the vertices twice.
      c += WritePointsRelative(c, clamped, 0, 0, true);
    } else {
      c += WritePointsRelative(c, stored, dx, dy, false);
    }
  };
  ring(outer, false);
  if (IsTwoRingCategory(category)) ring(inner, true);
  PutI32(c, polyFlags);
  if (category == 3) {
    // Four tag bytes, without a terminator; ReadRecord skips them without comparing.
    std::memcpy(c, "POLY", 4);
    c += 4;
  }
  return true;
}

bool Poly::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  // Versions before 6 hold the outer ring in 32 bits for every category. The inner ring of
  // category 30 is read as 16 bits in all versions.
  const bool narrowOuter = version >= 6 && Narrow(category);
  if (!ReadRing(in, outer, narrowOuter)) return false;
  if (IsTwoRingCategory(category) && !ReadRing(in, inner, category == 30)) return false;
  // Records before version 14 carry no flags and read as 0, so a category 5 shape in them is
  // fitted through five points.
  polyFlags = 0;
  if (version >= 14 && !in.I32(polyFlags)) return false;
  // Needs both the vertices and the flags, because the flags choose between the three-point and
  // the five-point fit.
  Refit();
  if (category == 3 && !in.Skip(4)) return false;
  return in.ok();
}

void RegisterPolyKind(MeasureSession& session) {
  // The category is passed on because it decides ring count, vertex width and snapping; ReadRecord
  // then fills the empty shape.
  session.RegisterKind(KindClass::Poly, [](std::int32_t category, MeasureSession&) {
    return std::make_unique<Poly>(category);
  });
}

}  // namespace lumavist::measure
