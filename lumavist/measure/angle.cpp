/*
 * Implements creation, editing, hit testing, measuring, labels, property rows and record storage
 * for three-point and four-point angles in one class. A new angle starts with two coincident
 * points; TrackCreate moves the last defined one and AddPoint defines the next, until IsComplete
 * holds and the angle can be hit and measured. Points are kept as whole image pixels: the zoom
 * enters for hit tolerances and label anchors, the unit scale when points are reported as values.
 * Interactive edits end in a redraw and a notification, whereas AddPoint, Translate and ReadRecord
 * change the points silently.
 */
#include "measure/angle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "measure/circle.h"
#include "measure/hit_geometry.h"
#include "measure/label_items.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/poly.h"
#include "measure/result_sheet.h"

namespace lumavist::measure {

namespace {

// Modifier bits, carried in the same flags word as the kEdit bits that AngleEditCompletes tests.
constexpr std::uint32_t kAngleShift = 0x4;
constexpr std::uint32_t kAngleCtrl = 0x8;

DPoint AngleD(const IPoint& p) { return {double(p.x), double(p.y)}; }

bool AngleEditCompletes(std::uint32_t flags) { return (flags & (kEditCreatePoint | kEditKeyboardNudge)) != 0; }

// All four edges count as inside; ClampOffset relies on this to get a range that contains 0.
bool InsideBounds(const IPoint& p, const IRect& b) { return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom; }

}  // namespace

// Leaves count at 3 with the subtype of a three-point angle, so the object already counts as
// complete before ReadRecord fills it.
Angle::Angle(const AngleDefaults& d) : Mobj(kCategoryAngle, IRect{}, d.labelColor) {
  logpen = d.pen;
  bPen = 1;
  labelMix = d.labelMix;
}

// Both points start at the click, so the first segment has no length until TrackCreate moves
// pts[1]. A three-point angle ignores the arrow setting.
Angle::Angle(const IPoint& first, bool fourPoint, const AngleDefaults& d) : Angle(d) {
  pts[0] = pts[1] = first;
  count = 2;
  subtype = fourPoint ? kAngle4 : kAngle3;
  arrow = fourPoint ? std::clamp(d.arrow, 0, 2) : 0;
  markerFlags = d.marker ? kAngleMarker : 0;
}

// The base destructor tells the tools to forget the object.
Angle::~Angle() = default;

void Angle::GetShapeInfo(ShapeInfo& shape) const {
  if (!IsComplete()) {
    // For an incomplete angle the code is the one field written; points and name stay as the
    // caller left them.
    shape.code = -1;
    return;
  }
  shape.code = 1;
  shape.pointCount = count;
  for (std::int32_t i = 0; i < count; ++i) shape.points[static_cast<std::size_t>(i)] = pts[static_cast<std::size_t>(i)];
  FormatName(shape.name);
}

// Handles count from 1, so handle 3 is pts[2].
bool Angle::GetHandlePos(std::int32_t handle, DPoint& out) const {
  if (handle < 1 || handle > count) return false;
  out = AngleD(pts[static_cast<std::size_t>(std::min(handle, 4) - 1)]);
  return true;
}

bool Angle::HitTest(const IPoint& p) const { return SegmentAt(p) >= 0; }

// The arms of a three-point angle are no parts of their own, which matches MovePart ignoring such
// angles.
std::int32_t Angle::HitPart(const IPoint& p) const { return IsFourPoint() ? SegmentAt(p) : -1; }

std::int32_t Angle::SegmentAt(const IPoint& p) const {
  if (!IsComplete()) return -1;
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const MeasurementSet* set = Set();
  const double tol = ImageTolerance(set ? set->Session().hitTolerance : 3.2, n, d);
  // The first segment wins when both are within reach, as happens near the shared vertex of a
  // three-point angle.
  if (PointNearSegment(pts[0], pts[1], p, logpen.width, tol)) return 0;
  const IPoint& from = IsFourPoint() ? pts[2] : pts[1];
  const IPoint& to = IsFourPoint() ? pts[3] : pts[2];
  return PointNearSegment(from, to, p, logpen.width, tol) ? 1 : -1;
}

// Testing the defined points is enough: a rectangle that holds both ends of a segment holds the
// whole segment.
bool Angle::IsInRect(const IRect& r) const {
  const IRect o = r.Normalized();
  for (std::int32_t i = 0; i < std::min(count, 4); ++i)
    if (!InsideBounds(pts[static_cast<std::size_t>(i)], o)) return false;
  return true;
}

// Limits a move so that no point leaves the image; false means that nothing is left to move.
bool Angle::ClampOffset(IPoint& delta) const {
  const MeasurementSet* set = Set();
  if (!set) return delta.x != 0 || delta.y != 0;
  const IRect b = set->ImageBounds().Normalized();
  const std::int32_t n = std::min(count, 4);
  // With a point already outside, the limits could cross, which std::clamp does not allow: in an
  // image from 0 to 100, points at 110 and 5 would give at most -10 and at least -5. The offset
  // then passes unlimited.
  for (std::int32_t i = 0; i < n; ++i)
    if (!InsideBounds(pts[static_cast<std::size_t>(i)], b)) return delta.x != 0 || delta.y != 0;
  // The limits are the tightest over all points. With bounds 0 to 100 and points at x 20, 50 and
  // 90 they are -20 and 10, so a move by 25 becomes 10. One offset for all points keeps the shape,
  // and 64 bits keep the differences from overflowing.
  std::int64_t loX = INT64_MIN, hiX = INT64_MAX, loY = INT64_MIN, hiY = INT64_MAX;
  for (std::int32_t i = 0; i < n; ++i) {
    const IPoint& q = pts[static_cast<std::size_t>(i)];
    loX = std::max(loX, std::int64_t{b.left} - q.x);
    hiX = std::min(hiX, std::int64_t{b.right} - q.x);
    loY = std::max(loY, std::int64_t{b.top} - q.y);
    hiY = std::min(hiY, std::int64_t{b.bottom} - q.y);
  }
  delta.x = Saturate(std::clamp<std::int64_t>(delta.x, loX, hiX));
  delta.y = Saturate(std::clamp<std::int64_t>(delta.y, loY, hiY));
  return delta.x != 0 || delta.y != 0;
}

// An edit that is not yet complete passes true as the first argument of NotifyChanged.
void Angle::Changed(std::uint32_t flags) {
  RequestRedraw();
  NotifyChanged(!AngleEditCompletes(flags), true);
}

void Angle::Offset(const IPoint& delta, std::uint32_t flags) {
  if (delta.x == 0 && delta.y == 0) return;
  // The limit is applied here too, so a caller need not have called ClampOffset first.
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  const std::int32_t n = IsFourPoint() && count == 4 ? 4 : std::min(count, 3);
  for (std::int32_t i = 0; i < n; ++i) {
    IPoint& q = pts[static_cast<std::size_t>(i)];
    q = {Saturate(std::int64_t{q.x} + d.x), Saturate(std::int64_t{q.y} + d.y)};
  }
  Changed(flags);
}

// Subtracts, unlike Offset: dx 10 takes a point from x 30 to 20. The image bounds play no part.
void Angle::Translate(std::int32_t dx, std::int32_t dy) {
  const std::int32_t n = IsFourPoint() && count == 4 ? 4 : 3;
  for (std::int32_t i = 0; i < n; ++i) {
    IPoint& q = pts[static_cast<std::size_t>(i)];
    q = {Saturate(std::int64_t{q.x} - dx), Saturate(std::int64_t{q.y} - dy)};
  }
}

bool Angle::MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) {
  if (handle < 1) return false;
  IPoint at = p;
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    at.x = std::clamp(at.x, b.left, std::max(b.left, b.right));
    at.y = std::clamp(at.y, b.top, std::max(b.top, b.bottom));
  }
  IPoint& target = pts[static_cast<std::size_t>(std::min(handle, 4) - 1)];
  // A handle that stays put, for instance one pushed further against the image edge, causes no
  // redraw or notification.
  if (target == at) return false;
  target = at;
  Changed(flags);
  return true;
}

// The index is the point's number from 1. The third point of a four-point angle matches no branch
// and stays free. For the second point, with pts[0] at (10,10) and p at (40,12), Ctrl gives
// (40,10) and Shift gives (10,12).
IPoint Angle::Constrained(const IPoint& p, std::int32_t index, std::uint32_t flags) const {
  IPoint at = p;
  if (index == 2) {
    // The second point of the first arm or line: Shift upright, else Ctrl level.
    if (flags & kAngleShift) at.x = pts[0].x;
    else if (flags & kAngleCtrl) at.y = pts[0].y;
  } else if (index == 3 && !IsFourPoint()) {
    // Both snaps take the first arm as reference, so pts[0] and pts[1] must be placed by now.
    if (flags & kAngleShift) at = SnapToArmPerpendicular(pts[0], pts[1], p);
    else if (flags & kAngleCtrl) at = SnapToArmLine(pts[0], pts[1], p);
  } else if (index == 4) {
    // Ctrl is tested first for the end of the second line.
    if (flags & kAngleCtrl) at.y = pts[2].y;
    else if (flags & kAngleShift) at.x = pts[2].x;
  }
  return at;
}

void Angle::TrackCreate(const IPoint& p, std::uint32_t flags) {
  if (count < 2 || count > 4) return;
  const IPoint at = Constrained(p, count, flags);
  // The last defined point is the one that follows the pointer: pts[1] after the first click,
  // since count is then 2.
  IPoint& target = pts[static_cast<std::size_t>(count - 1)];
  if (target == at) return;
  target = at;
  Changed(flags);
}

// False means that no further point is accepted. True does not mean complete: with three points a
// four-point angle still needs its last one.
bool Angle::AddPoint(const IPoint& p, std::uint32_t flags) {
  if (count == 2) {
    // Unconstrained for the start of the second ANGLE4 line.
    pts[2] = IsFourPoint() ? p : Constrained(p, 3, flags);
    count = 3;
    return true;
  }
  if (count == 3 && IsFourPoint()) {
    // Unlike tracking, Shift wins over Ctrl for the placed end.
    IPoint at = p;
    if (flags & kAngleShift) at.x = pts[2].x;
    else if (flags & kAngleCtrl) at.y = pts[2].y;
    pts[3] = at;
    count = 4;
    return true;
  }
  return false;
}

// Moves one line parallel to itself, so the measured angle stays while the crossing shifts. The
// second line can move once both its ends exist, and the image bounds are not applied.
void Angle::MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) {
  if (!IsFourPoint() || (delta.x == 0 && delta.y == 0)) return;
  std::size_t first = 0;
  if (part == 0 && count >= 2) first = 0;
  else if (part == 1 && count == 4) first = 2;
  else return;
  for (std::size_t i = first; i < first + 2; ++i)
    pts[i] = {Saturate(std::int64_t{pts[i].x} + delta.x), Saturate(std::int64_t{pts[i].y} + delta.y)};
  Changed(flags);
}

// Takes an index from 0, where MoveHandle counts from 1, and stores the point without limiting it
// to the image. The change is reported as a completed edit.
bool Angle::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  if (index < 0 || index > 3 || (index == 3 && !IsFourPoint())) return false;
  IPoint& target = pts[static_cast<std::size_t>(index)];
  if (target == p) return false;
  target = p;
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

// ---- values

std::int32_t Angle::GetDefiningPoints(DPoint* out, std::int32_t room) const {
  const double ppu = PixelsPerUnit();
  // The full number is returned even when out is null or room is smaller: a complete four-point
  // angle with room for 2 writes two points and returns 4.
  const std::int32_t n = std::clamp(count, 0, IsFourPoint() ? 4 : 3);
  for (std::int32_t i = 0; out && i < std::min(n, room); ++i) {
    const IPoint& q = pts[static_cast<std::size_t>(i)];
    out[i] = {q.x / ppu, q.y / ppu};
  }
  return n;
}

bool Angle::GetAngle(double& out) const {
  if (!IsComplete()) return false;
  if (!IsFourPoint()) {
    out = VertexAngle(pts[0], pts[1], pts[2]);
    return true;
  }
  // The drawing direction of both lines counts. (0,0) to (10,0) against (0,0) to (10,10) gives 100
  // / 141.4, so 45 degrees; drawing the second line the other way round gives 135.
  const double x1 = double(pts[1].x) - pts[0].x, y1 = double(pts[1].y) - pts[0].y;
  const double x2 = double(pts[3].x) - pts[2].x, y2 = double(pts[3].y) - pts[2].y;
  const double lengths = std::hypot(x1, y1) * std::hypot(x2, y2);
  // A line without length has no direction and would lead to a division by zero; the angle is then
  // reported as 0, still with true.
  if (lengths < 1.0 / (1 << 23)) {
    out = 0;
    return true;
  }
  // Rounding can push the quotient slightly past 1 or -1, where acos gives NaN.
  out = std::acos(std::clamp((x1 * x2 + y1 * y2) / lengths, -1.0, 1.0));
  return true;
}

bool Angle::GetStartPoint(DPoint& out) const {
  if (IsFourPoint() || !IsComplete()) return false;
  const double ppu = PixelsPerUnit();
  out = {pts[0].x / ppu, pts[0].y / ppu};
  return true;
}

bool Angle::GetEndPoint(DPoint& out) const {
  if (IsFourPoint() || !IsComplete()) return false;
  const double ppu = PixelsPerUnit();
  out = {pts[2].x / ppu, pts[2].y / ppu};
  return true;
}

bool Angle::GetCenter(DPoint& out) const {
  if (IsFourPoint() || !IsComplete()) return false;
  const double ppu = PixelsPerUnit();
  // The mean of the three corners: (0,0), (30,0) and (0,30) give (10,10) before the unit scale is
  // applied.
  const double x = (double(pts[0].x) + pts[1].x + pts[2].x) / 3, y = (double(pts[0].y) + pts[1].y + pts[2].y) / 3;
  out = {x / ppu, y / ppu};
  return true;
}

bool Angle::Intersection(DPoint& out) const {
  if (!IsFourPoint() || count != 4) return false;
  // The result is in image pixels, without the unit scale that GetCenter and the end points apply.
  return IntersectLines(out, AngleD(pts[0]), AngleD(pts[1]), AngleD(pts[2]), AngleD(pts[3]));
}

// ---- label

std::int32_t Angle::GetLabelAnchorView(IPoint& out) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  if (!IsFourPoint() && count == 3) {
    // The label offset is in image pixels and added before the zoom: vertex x 100 with offset 10
    // at zoom 2:1 gives 220.
    out = {MulDiv(Saturate(std::int64_t{pts[1].x} + labelOffset.x), n, d),
           MulDiv(Saturate(std::int64_t{pts[1].y} + labelOffset.y), n, d)};
    return 1;
  }
  if (!IsFourPoint() || count != 4) return 0;
  DPoint x;
  IPoint at = pts[0];
  if (Intersection(x)) {
    const MeasurementSet* set = Set();
    const IRect b = set ? set->ImageBounds().Normalized() : IRect{};
    if (set && x.x >= b.left && x.x <= b.right && x.y >= b.top && x.y <= b.bottom) {
      // The crossing is fractional, so the zoom is computed in doubles and rounded once at the
      // end.
      out = {SaturateDouble(std::floor((x.x + labelOffset.x) * n / d + 0.5)),
             SaturateDouble(std::floor((x.y + labelOffset.y) * n / d + 0.5))};
      return 4;
    }
    // A crossing outside the image is no usable anchor. On a tie, and for parallel lines, pts[0]
    // is kept.
    const double d1 = std::hypot(pts[0].x - x.x, pts[0].y - x.y), d2 = std::hypot(pts[1].x - x.x, pts[1].y - x.y);
    at = d1 > d2 ? pts[1] : pts[0];
  }
  out = {MulDiv(Saturate(std::int64_t{at.x} + labelOffset.x), n, d),
         MulDiv(Saturate(std::int64_t{at.y} + labelOffset.y), n, d)};
  return 4;
}

bool Angle::FormatLabelText(std::u16string& out) {
  std::u16string v;
  // The angle comes before the values the base class appends, and its unit is added only if the
  // session supplies a function for it.
  if ((labelMix & (std::uint64_t{1} << kLabelAngle)) && FormatAngle(v)) {
    const MeasurementSet* set = Set();
    if (set && set->Session().appendAngleUnit) set->Session().appendAngleUnit(v);
    AppendLabelValue(out, v, "ids_angle");
  }
  return Mobj::FormatLabelText(out);
}

// ---- property rows

bool Angle::FillProperties(ResultSheet& sheet, bool useCache) {
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  if (sheet.mask & kSheetAppearance) {
    AddNameRow(sheet);
    AddLabelItemsRow(sheet);
    AddLabelColourRow(sheet);
    AddStyleRows(sheet, session && session->defaultPenColour ? session->defaultPenColour(GetMeasureKind()) : logpen.color);
    if (IsFourPoint()) {
      sheet.AddIntRangeRow(kRowAngleArrow, arrow, 0, 2);
      sheet.AddIntRow(kRowAngleMarker, (markerFlags & kAngleMarker) ? 1 : 0);
    }
  }
  if (sheet.mask & kSheetValues) {
    AddAngleValueRows(sheet);
    if (IsFourPoint() && count == 4) {
      DPoint x;
      const IRect b = set ? set->ImageBounds().Normalized() : IRect{};
      // The row stays in the sheet when the lines are parallel or cross outside the image, and
      // then shows the not-available text.
      if (Intersection(x) && set && x.x >= b.left && x.x <= b.right && x.y >= b.top && x.y <= b.bottom)
        AddPointPairRow(sheet, ObjectText(*this, "ids_intersection"), x);
      else
        sheet.AddTextRow(ObjectText(*this, "ids_intersection"), ObjectText(*this, "ids_na"), 13);
    }
    Mobj::FillProperties(sheet, useCache);
  }
  if (sheet.mask & kSheetPoints) {
    const std::u16string base = ObjectText(*this, "ids_pointname");
    auto caption = [&base](int i) {
      const std::string n = std::to_string(i);
      return base + std::u16string(n.begin(), n.end());
    };
    for (std::int32_t i = 0; i < std::min(count, 3); ++i) sheet.AddPointRow(caption(i + 1), pts[static_cast<std::size_t>(i)]);
    if (IsFourPoint() && count == 4) sheet.AddPointRow(caption(4), pts[3]);
  }
  return true;
}

// True means that the row belongs to this object, even if its value was already set; false leaves
// the row unhandled. A redraw and an event follow here only on a real change.
bool Angle::ApplyProperty(const ResultRow& row) {
  if (ApplyLabelItems(row)) return true;
  bool changed = false;
  if (row.type == kRowLabelColour) {
    changed = labelColor != static_cast<std::uint32_t>(row.value);
    labelColor = static_cast<std::uint32_t>(row.value);
  } else if (ApplyPenProperty(row)) {
    return true;
  } else if (row.type == kRowAngleArrow && IsFourPoint()) {
    const std::int32_t v = std::clamp(row.value, 0, 2);
    changed = arrow != v;
    arrow = v;
  } else if (row.type == kRowAngleMarker && IsFourPoint()) {
    const std::uint32_t next = row.value ? (markerFlags | kAngleMarker) : (markerFlags & ~kAngleMarker);
    changed = next != markerFlags;
    markerFlags = next;
  } else {
    return false;
  }
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
  }
  return true;
}

bool Angle::PushLua(LuaTable& table) const {
  if (!IsComplete() || !Mobj::PushLua(table)) return false;
  table.Set("type", std::string("angle")).Set("pt", LuaPointList(std::span(pts.data(), static_cast<std::size_t>(count))));
  AddLuaValueEntries(*this, table, kLuaAngle);
  return true;
}

// ---- record

std::uint32_t Angle::RecordSize() const { return Mobj::RecordSize() + (IsFourPoint() ? kAngle4TailSize : kAngle3TailSize); }

// The order and sizes must match RecordSize and ReadRecord. After the base record come 1 subtype
// byte, 24 bytes for three points and 4 for the marker, 29 in all; a four-point angle puts 8 bytes
// of point and 1 of arrow before the marker, which makes 38.
bool Angle::WriteRecord(std::uint8_t*& c, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(c, dx, dy)) return false;
  PutU8(c, subtype);
  c += WritePointsRelative(c, std::span(pts.data(), 3), dx, dy, false);
  if (IsFourPoint()) {
    c += WritePointsRelative(c, std::span(pts.data() + 3, 1), dx, dy, false);
    PutU8(c, static_cast<std::uint8_t>(arrow));
  }
  PutU32(c, markerFlags & 0xFF);
  return true;
}

bool Angle::ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) {
  if (!Mobj::ReadRecord(in, size, version)) return false;
  // The results of the single reads are dropped; in.ok() at the end decides whether the record was
  // read.
  auto point = [&in](IPoint& p) { return in.I32(p.x) && in.I32(p.y); };
  pts[3] = {};
  arrow = 0;
  std::uint8_t marker = 0;
  if (version >= 20) {
    if (!in.U8(subtype) || subtype > kAngle4) return false;
    for (std::size_t i = 0; i < 3; ++i) point(pts[i]);
    if (IsFourPoint()) {
      std::uint8_t a = 0;
      point(pts[3]);
      in.U8(a);
      arrow = std::min<std::int32_t>(a, 2);
    }
    // The record stores no count: it follows from the subtype, so an angle that was read is
    // complete.
    count = IsFourPoint() ? 4 : 3;
    in.U8(marker);
    in.Skip(3);
    markerFlags = marker;
    return in.ok();
  }
  // No subtype byte: an ANGLE3 is a record that ends after its points (and the marker word
  // from version 19); anything longer holds a second line.
  for (std::size_t i = 0; i < 3; ++i) point(pts[i]);
  // Must be computed right after the third point. In version 19 a three-point angle has 4 bytes
  // left, a four-point one 8 + 1 + 4 = 13; in version 12 it is 0 against 9.
  const std::size_t markerWord = version >= 19 ? 4 : 0;
  subtype = in.Remaining() == markerWord ? kAngle3 : kAngle4;
  count = IsFourPoint() ? 4 : 3;
  if (IsFourPoint()) {
    point(pts[3]);
    // Records before version 12 hold no arrow byte, so the 0 set above stays.
    if (version >= 12) {
      std::uint8_t a = 0;
      in.U8(a);
      arrow = std::min<std::int32_t>(a, 2);
    }
  }
  // Without a marker word markerFlags is left alone, which is 0 for an object fresh from the
  // factory.
  if (version >= 19) {
    in.U8(marker);
    in.Skip(3);
    markerFlags = marker;
  }
  return in.ok();
}

// The style function is called for every object built, so later changes to the settings take
// effect; an empty function gives the built-in defaults. The objects start as three-point angles,
// and ReadRecord sets the real subtype.
void RegisterAngleKind(MeasureSession& session, std::function<AngleDefaults()> style) {
  session.RegisterKind(KindClass::Angle, [style](std::int32_t, MeasureSession&) -> std::unique_ptr<Mobj> {
    return std::make_unique<Angle>(style ? style() : AngleDefaults{});
  });
}

}  // namespace lumavist::measure
