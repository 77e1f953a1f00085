// Line objects on the screen and under the select tool: the segments, parallels and feet of
// each subtype with the dimension segments of the distances, hits, handles, moves, typed
// points and the property rows.
#include <algorithm>
#include <cmath>
#include <string>

#include "measure/hit_geometry.h"
#include "measure/label_items.h"
#include "measure/label_layout.h"
#include "measure/line2.h"
#include "measure/measurement_set.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

namespace {

DPoint LD(const IPoint& p) { return {double(p.x), double(p.y)}; }

// All four edges count as inside, unlike the label rectangles in HitTestLabel, which leave out
// their right and bottom edges.
bool Within(const IPoint& p, const IRect& b) { return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom; }

}  // namespace

// ---- segments

std::vector<std::array<DPoint, 2>> Line2::Segments() const {
  // The order is fixed: index 0 is the base, and for PARALLEL4 segment k joins points 2k and 2k+1.
  // HitPart returns these indices and MovePart turns them back into points.
  std::vector<std::array<DPoint, 2>> out;
  if (IsList()) {
    // Without both ends of the base there is nothing to run parallel to or drop a perpendicular
    // on, so a shorter list yields no segments.
    if (ListCount() < 2) return out;
    const DPoint a = LD(anyPoints[0]), b = LD(anyPoints[1]);
    out.push_back({a, b});
    for (std::size_t j = 2; j < anyPoints.size(); ++j) {
      const DPoint q = LD(anyPoints[j]);
      if (subtype == kLine2ParallelAny) out.push_back(ParallelThroughPoint(q));
      else out.push_back({q, FootOfPerpendicular(a, b, q)});
    }
    return out;
  }
  if (pointCount < 2) return out;
  out.push_back({LD(points[0]), LD(points[1])});
  if (subtype == kLine2Parallel3) {
    // Until the third point is placed only the base exists. After that the parallel through it and
    // its perpendicular to the base are both derived here and are not stored as points.
    if (pointCount == 3) {
      out.push_back(ParallelThroughPoint(LD(points[2])));
      out.push_back({LD(points[2]), FootOfPerpendicular(LD(points[0]), LD(points[1]), LD(points[2]))});
    }
    return out;
  }
  if (subtype == kLine2Parallel4) {
    // A pair counts only once both ends are placed. With pointCount 5, k = 1 passes (3 < 5) and k
    // = 2 fails (5 < 5), so the lone fifth point draws nothing; 8 points give pairs 2-3, 4-5 and
    // 6-7.
    for (std::int32_t k = 1; 2 * k + 1 < std::min(pointCount, 8); ++k) out.push_back({LD(P(2 * k)), LD(P(2 * k + 1))});
    return out;
  }
  // VERTICAL3 can show its perpendicular from three points on, because the fourth is the computed
  // foot; while the foot equals the third point the segment would have no length. The other
  // subtypes need all four points.
  const bool second = subtype == kLine2Vertical3 ? pointCount >= 3 && points[3] != points[2] : pointCount == 4;
  if (second) out.push_back({LD(points[2]), LD(points[3])});
  return out;
}

// Without a measurement set a tolerance of 3.2 is used. The zoom ratio n/d goes in as well,
// because the hit tests compare image coordinates.
double Line2::HitTolerance() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const MeasurementSet* set = Set();
  return ImageTolerance(set ? set->Session().hitTolerance : 3.2, n, d);
}

bool Line2::HitTest(const IPoint& p) const {
  const double tol = HitTolerance();
  for (const auto& s : Segments())
    if (PointNearSegmentD(s[0], s[1], p, logpen.width, tol)) return true;
  // Midlines can be hit only while the auxiliary pen is on, which is also the condition for
  // drawing them in Draw.
  if (subtype == kLine2Parallel4 && blogpenx)
    for (std::int32_t first : {0, 4}) {
      // Each midline needs its whole group of four points: points 0-3 for the first, 4-7 for the
      // second. DoubledMidline returns twice the coordinates, hence the halving below.
      if (pointCount < first + 4) break;
      const auto m = DoubledMidline(first);
      if (PointNearSegmentD({m[0].x / 2, m[0].y / 2}, {m[1].x / 2, m[1].y / 2}, p, logpen.width, tol)) return true;
    }
  return false;
}

// Returns -1 for a miss, 0 for the base, 1 to 3 for a further segment, and 10 or 11 for the
// midlines of PARALLEL4. MovePart takes the same codes, so the two must change together.
std::int32_t Line2::HitPart(const IPoint& p) const {
  const double tol = HitTolerance();
  const auto segments = Segments();
  if (segments.empty()) return -1;
  // The base is tested first and wins wherever it crosses or touches another line.
  if (PointNearSegmentD(segments[0][0], segments[0][1], p, logpen.width, tol)) return 0;
  if (subtype == kLine2Parallel4) {
    for (std::size_t k = 1; k < segments.size(); ++k)
      if (PointNearSegmentD(segments[k][0], segments[k][1], p, logpen.width, tol)) return static_cast<std::int32_t>(k);
    if (blogpenx)
      for (std::int32_t first : {0, 4}) {
        if (pointCount < first + 4) break;
        const auto m = DoubledMidline(first);
        if (PointNearSegmentD({m[0].x / 2, m[0].y / 2}, {m[1].x / 2, m[1].y / 2}, p, logpen.width, tol))
          return first == 0 ? 10 : 11;
      }
    return -1;
  }
  // Lists, VERTICAL3 and PARALLEL3 offer only the base as a part. For the remaining subtypes four
  // points guarantee that Segments has returned a second entry, so segments[1] exists below.
  if (IsList() || subtype == kLine2Vertical3 || subtype == kLine2Parallel3 || pointCount != 4) return -1;
  return PointNearSegmentD(segments[1][0], segments[1][1], p, logpen.width, tol) ? 1 : -1;
}

bool Line2::IsInRect(const IRect& r) const {
  // The selection rectangle may have been dragged up or to the left, so its edges are put in order
  // before they are compared.
  const IRect o = r.Normalized();
  if (IsList()) return std::all_of(anyPoints.begin(), anyPoints.end(), [&o](const IPoint& q) { return Within(q, o); });
  std::int32_t n = std::min(pointCount, subtype == kLine2Parallel4 ? 8 : 3);
  // Picks how many leading points must lie inside. VERTICAL4 with four points tests all four;
  // VERTICAL3 with four tests three and leaves out the computed foot; with fewer than four points
  // at most the two base ends count.
  if (subtype != kLine2Parallel4 && subtype != kLine2Parallel3) n = pointCount >= 4 ? (subtype == kLine2Vertical4 ? 4 : 3) : std::min(n, 2);
  for (std::int32_t i = 0; i < n; ++i)
    if (!Within(P(i), o)) return false;
  return true;
}

// Tries the dimension line, then the second label, then the base class. Both of the first two
// report part 1, which MoveLabel turns into a change of secondOffset.
bool Line2::HitTestLabel(const IPoint& viewPoint, std::int32_t& part) const {
  const bool dimension = (subtype == kLine2Parallel2 || subtype == kLine2Parallel4) &&
                         (labelMix & (std::uint64_t{1} << kLabelDistance));
  if (dimension) {
    std::int32_t n = 1, d = 1;
    Zoom(n, d);
    const IPoint scroll = ScrollOffset();
    // Undoes scroll, then zoom. At n/d = 2/1 with a scroll of 10, view x 110 becomes (110 - 10) *
    // 1 / 2 = image x 50.
    const IPoint image{MulDiv(viewPoint.x - scroll.x, d, n), MulDiv(viewPoint.y - scroll.y, d, n)};
    if (const auto dim = DimensionSegment(); dim && PointNearSegmentD((*dim)[0], (*dim)[1], image, logpenx.width, HitTolerance())) {
      part = 1;
      return true;
    }
  }
  // With right and bottom excluded, an empty rectangle can never be hit, so a label that was never
  // measured does not catch the mouse.
  auto inside = [&viewPoint](const IRect& r) {
    return viewPoint.x >= r.left && viewPoint.x < r.right && viewPoint.y >= r.top && viewPoint.y < r.bottom;
  };
  if (inside(secondLabelRect)) {
    part = 1;
    return true;
  }
  return Mobj::HitTestLabel(viewPoint, part);
}

// A negative part resets one component of the dimension offset, 0 is the main label handled by the
// base class, and 1 is the dimension line or second label. Other values do nothing.
void Line2::MoveLabel(const IPoint& delta, std::int32_t part) {
  const bool dimension = subtype == kLine2Parallel2 || subtype == kLine2Parallel4;
  if (part < 0) {
    if (!dimension) return;
    const std::int32_t dx = points[1].x - points[0].x, dy = points[1].y - points[0].y;
    // The steeper direction of the base decides which component is cleared. A base from (0,0) to
    // (100,20) clears y and keeps x; an upright one, or one at exactly 45 degrees, clears x.
    if (dx == 0 || (dy != 0 && std::abs(dy) >= std::abs(dx))) secondOffset.x = 0;
    else secondOffset.y = 0;
    return;
  }
  if (part == 0) {
    Mobj::MoveLabel(delta, part);
    return;
  }
  if (part != 1) return;
  auto add = [this](const IPoint& by) {
    // The sum is formed in 64 bits and then saturated, so a long drag stops at the integer limit
    // instead of overflowing.
    secondOffset = {Saturate(std::int64_t{secondOffset.x} + by.x), Saturate(std::int64_t{secondOffset.y} + by.y)};
    RequestRedraw();
  };
  // The dimension line moves by the full delta; only the label rectangle below is held within the
  // image.
  if (dimension && (labelMix & (std::uint64_t{1} << kLabelDistance))) add(delta);
  MeasurementSet* set = Set();
  // DrawExtra does not measure this rectangle for the dimension subtypes, so it matters for those
  // that label a second length.
  if (secondLabelRect.IsEmpty() || !set) return;
  IRect bounds = set->ImageBounds();
  // The label rectangle is kept in view coordinates, so the image bounds must be converted before
  // the two are compared.
  set->ImageRectToView(bounds);
  IPoint d = delta;
  if (ClampLabelOffset(d, secondLabelRect, bounds)) add(d);
}

// ---- handles and moves

bool Line2::GetHandlePos(std::int32_t handle, DPoint& out) const {
  if (handle < 1 || handle > GetHandleCount()) return false;
  // Objects with fixed points store eight at most. A higher handle gets (-1, -1) and still
  // succeeds, so P() is not called past its last index.
  if (!IsList() && handle > 8) {
    out = {-1, -1};
    return true;
  }
  out = LD(IsList() ? anyPoints[static_cast<std::size_t>(handle - 1)] : P(handle - 1));
  return true;
}

// Returns pointers into the live points, valid only until anyPoints is resized. The points that
// limit a move and the points that are shifted can differ, which is what forClamp selects.
std::vector<IPoint*> Line2::MovedPoints(bool forClamp) {
  std::vector<IPoint*> out;
  if (IsList()) {
    for (IPoint& q : anyPoints) out.push_back(&q);
    return out;
  }
  std::int32_t n = std::clamp(pointCount, 0, subtype == kLine2Parallel4 ? 8 : 4);
  // With four points VERTICAL3 shifts all of them but lets only the first three limit the move,
  // since Offset recomputes the foot afterwards. With three points both cases use just the base.
  if (subtype == kLine2Vertical3) n = forClamp && n == 4 ? 3 : (n == 3 ? 2 : n);
  else if (subtype != kLine2Parallel4 && subtype != kLine2Parallel3 && n == 3 && forClamp) n = 2;
  for (std::int32_t i = 0; i < n; ++i) out.push_back(&P(i));
  return out;
}

namespace {
// The move clamp: points already off the image leave the offset alone.
bool ClampPoints(const std::vector<const IPoint*>& pts, const MeasurementSet* set, IPoint& delta) {
  if (!set || pts.empty()) return delta.x != 0 || delta.y != 0;
  const IRect b = set->ImageBounds().Normalized();
  for (const IPoint* q : pts)
    if (!Within(*q, b)) return delta.x != 0 || delta.y != 0;
  // All points are inside at this stage, so each lower limit is at most 0 and each upper one at
  // least 0, as std::clamp requires. With bounds 0 to 100 and points at x 20 and 90 the range is
  // -20 to 10, and a delta of 30 becomes 10.
  std::int64_t loX = INT64_MIN, hiX = INT64_MAX, loY = INT64_MIN, hiY = INT64_MAX;
  for (const IPoint* q : pts) {
    loX = std::max(loX, std::int64_t{b.left} - q->x);
    hiX = std::min(hiX, std::int64_t{b.right} - q->x);
    loY = std::max(loY, std::int64_t{b.top} - q->y);
    hiY = std::min(hiY, std::int64_t{b.bottom} - q->y);
  }
  delta.x = Saturate(std::clamp<std::int64_t>(delta.x, loX, hiX));
  delta.y = Saturate(std::clamp<std::int64_t>(delta.y, loY, hiY));
  return delta.x != 0 || delta.y != 0;
}

void Shift(const std::vector<IPoint*>& pts, const IPoint& d) {
  for (IPoint* q : pts) *q = {Saturate(std::int64_t{q->x} + d.x), Saturate(std::int64_t{q->y} + d.y)};
}
}  // namespace

bool Line2::ClampOffset(IPoint& delta) const {
  // The cast only lets a const method share MovedPoints; the pointers are read and never written
  // through.
  auto moved = const_cast<Line2*>(this)->MovedPoints(true);
  return ClampPoints({moved.begin(), moved.end()}, Set(), delta);
}

void Line2::Offset(const IPoint& delta, std::uint32_t flags) {
  if (delta.x == 0 && delta.y == 0) return;
  IPoint d = delta;
  // False means nothing is left of the move, for instance when the object already touches the
  // border, so neither points nor notifications change.
  if (!ClampOffset(d)) return;
  Shift(MovedPoints(false), d);
  // Rounding and clamping can leave the shifted foot slightly off, so it is computed afresh from
  // the three placed points.
  if (subtype == kLine2Vertical3 && pointCount == 4) UpdateFoot();
  Changed(flags);
}

// Subtracts the offset, as when the image origin moves to (dx, dy). All eight slots are shifted
// whether placed or not, and there is neither clamping nor a change notice.
void Line2::Translate(std::int32_t dx, std::int32_t dy) {
  const IPoint d{-dx, -dy};
  for (std::int32_t i = 0; i < 8; ++i) Shift({&P(i)}, d);
  for (IPoint& q : anyPoints) Shift({&q}, d);
}

void Line2::MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) {
  if (delta.x == 0 && delta.y == 0) return;
  std::vector<IPoint*> moved;
  if (IsList()) {
    // In a list only the base moves as a part. The other points stay where they are, and Segments
    // derives their parallels or feet from the new base.
    if (part != 0 || ListCount() < 2) return;
    Shift({&anyPoints[0], &anyPoints[1]}, delta);
    Changed(flags);
    return;
  }
  if (subtype == kLine2Parallel4) {
    // The test keeps a half-placed pair still: part 2 uses points 4 and 5 and so needs pointCount
    // of at least 6.
    if (part >= 0 && part <= 3 && 2 * part + 1 < pointCount) moved = {&P(2 * part), &P(2 * part + 1)};
    else if (part == 10 && pointCount >= 4) moved = {&P(0), &P(1), &P(2), &P(3)};
    else if (part == 11 && pointCount == 8) moved = {&P(4), &P(5), &P(6), &P(7)};
  } else if (part == 0 && pointCount >= 2) {
    moved = {&points[0], &points[1]};
  } else if (part != 0 && pointCount > 3) {
    // Any part other than 0 means the second segment here, and it moves only once all four points
    // exist.
    for (std::int32_t i = 2; i < std::min(pointCount, 4); ++i) moved.push_back(&points[static_cast<std::size_t>(i)]);
  }
  if (moved.empty()) return;
  IPoint d = delta;
  if (!ClampPoints({moved.begin(), moved.end()}, Set(), d)) return;
  Shift(moved, d);
  // Shifting a whole segment keeps its direction, so parallel and perpendicular pairs need no new
  // alignment. The foot of VERTICAL3 depends on position as well and must be recomputed.
  if (subtype == kLine2Vertical3) UpdateFoot();
  Changed(flags);
}

// Must run with Ctrl held before MoveHandle is called with Ctrl, because MoveHandle restores
// points from snapshot_ or remembered_, which are filled here.
void Line2::ConstrainHandle(std::int32_t handle, std::uint32_t flags) {
  if (!(flags & kLine2KeyCtrl) || IsList()) return;
  if (subtype == kLine2Parallel4) {
    for (std::int32_t i = 0; i < 8; ++i) snapshot_[static_cast<std::size_t>(i)] = P(i);
    return;
  }
  if (handle < 1 || handle > 4) return;
  // Maps a one-based handle to the zero-based index of the matching end on the other segment:
  // handle 1 to point 2, handle 4 to point 1. MoveHandle holds the same table and must agree with
  // it.
  static constexpr std::int32_t kOther[4] = {2, 3, 0, 1};
  remembered_ = points[static_cast<std::size_t>(kOther[handle - 1])];
}

// Returns true only if a point really changed, so callers can skip work for a drag that stands
// still. The position is first brought inside the image when there is a set.
bool Line2::MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) {
  if (handle < 1 || handle > GetHandleCount()) return false;
  IPoint at = p;
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    // std::clamp needs its upper limit to be no lower than its lower one; std::max keeps that true
    // even for a degenerate rectangle.
    at.x = std::clamp(at.x, b.left, std::max(b.left, b.right));
    at.y = std::clamp(at.y, b.top, std::max(b.top, b.bottom));
  }
  if (IsList()) {
    IPoint& q = anyPoints[static_cast<std::size_t>(handle - 1)];
    // The first two list points form the base. Ctrl makes it horizontal by copying the other end's
    // y, Shift makes it upright by copying x, and Ctrl wins if both are held.
    if (handle <= 2) {
      const IPoint& other = anyPoints[handle == 1 ? 1 : 0];
      if (flags & kLine2KeyCtrl) at.y = other.y;
      else if (flags & kLine2KeyShift) at.x = other.x;
    }
    if (q == at) return false;
    q = at;
  } else if (subtype == kLine2Parallel4) {
    if (handle > 8 || P(handle - 1) == at) return false;
    if (flags & kLine2KeyCtrl) {
      // The dragged segment turns freely from where the drag began; every segment follows.
      for (std::int32_t i = 0; i < 8; ++i) P(i) = snapshot_[static_cast<std::size_t>(i)];
      // The dragged point is set after the restore, which would otherwise overwrite it. Starting
      // each step from the snapshot also keeps rounding errors from adding up during a drag.
      P(handle - 1) = at;
      RotateParallelSet(handle - 1);
    } else {
      P(handle - 1) = at;
      ProjectOntoParallel(handle - 1);
    }
  } else if (subtype == kLine2Vertical3) {
    if (handle > 4) return false;
    if (handle < 4) {
      if (points[static_cast<std::size_t>(handle - 1)] == at) return false;
      points[static_cast<std::size_t>(handle - 1)] = at;
      UpdateFoot();
    } else {
      // The foot slides along the base and takes the perpendicular with it.
      const IPoint before = points[3];
      // Upright and level bases are treated apart so that the foot lands exactly on them without
      // any rounding.
      if (points[0].x == points[1].x) points[3] = {points[0].x, at.y};
      else if (points[0].y == points[1].y) points[3] = {at.x, points[0].y};
      else {
        const DPoint f = FootOfPerpendicular(LD(points[0]), LD(points[1]), LD(at));
        points[3] = {SaturateDouble(f.x), SaturateDouble(f.y)};
      }
      // Dragging straight away from the base projects to the same foot, which counts as no change.
      if (points[3] == before) return false;
      // P2 moves by the same amount as the foot, so the perpendicular keeps its length. With base
      // (0,0)-(100,0), foot (20,0) and P2 (20,50), a drag to (35,7) gives foot (35,0) and P2
      // (35,50).
      points[2] = {Saturate(std::int64_t{points[2].x} + points[3].x - before.x),
                   Saturate(std::int64_t{points[2].y} + points[3].y - before.y)};
    }
  } else {
    if (handle > 4) return false;
    IPoint& q = points[static_cast<std::size_t>(handle - 1)];
    if (q == at) return false;
    q = at;
    // t is the point that gets realigned. Normally that is the dragged one. With Ctrl the dragged
    // end stays free, and the matching end of the other segment returns to its remembered place
    // and is aligned instead.
    std::int32_t t = handle - 1;
    if (flags & kLine2KeyCtrl) {
      static constexpr std::int32_t kOther[4] = {2, 3, 0, 1};
      t = kOther[handle - 1];
      points[static_cast<std::size_t>(t)] = remembered_;
    }
    // Only these two subtypes tie their segments together, and the tie needs both segments
    // complete.
    if (pointCount == 4 && (subtype == kLine2Parallel2 || subtype == kLine2Vertical4)) SnapToPartner(t);
  }
  Changed(flags);
  return true;
}

// Returns true for an accepted point even if nothing changed, and false for a bad index or an
// object that takes no typed points. Typed values are not clamped to the image.
bool Line2::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  if (index < 0) return false;
  if (IsList()) {
    if (index >= ListCount()) return false;
    if (anyPoints[static_cast<std::size_t>(index)] == p) return true;
    anyPoints[static_cast<std::size_t>(index)] = p;
  } else {
    // PARALLEL3 and unfinished objects take no typed points.
    if (index >= pointCount || pointCount != (subtype == kLine2Parallel4 ? 8 : 4)) return false;
    if (P(index) == p) return true;
    // The sheet edits one coordinate at a time; a whole new point is taken as x, then y.
    const IPoint old = P(index);
    // Both comparisons use the point from before the edit. Setting x can slide y along a slanted
    // line; comparing with the live y would then start a second edit that pulls the typed x away
    // again.
    if (old.x != p.x) EditCoordinate(index, 'X', p.x);
    if (old.y != p.y) EditCoordinate(index, 'Y', p.y);
  }
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

void Line2::EditCoordinate(std::int32_t index, char axis, std::int32_t v) {
  const bool x = axis == 'X';
  IPoint& q = P(index);
  // The segments of these two subtypes are independent, so the value is stored as typed and no
  // other point follows.
  if (subtype == kLine2ProfileDegree || subtype == kLine2FlatnessRatio) {
    (x ? q.x : q.y) = v;
    return;
  }
  if (subtype == kLine2Vertical3) {
    if (index < 3) {
      (x ? q.x : q.y) = v;
      UpdateFoot();
      return;
    }
    // The foot slides along the base and takes P2 with it.
    const IPoint &a = points[0], &b = points[1];
    const IPoint before = points[3];
    // On an upright base the foot's x is fixed. With the base at x 10, typing y 40 gives foot
    // (10,40) and sets P2's y to 40; typing x only puts the foot back level with P2.
    if (a.x == b.x) {
      points[3] = {a.x, x ? points[2].y : v};
      if (!x) points[2].y = v;
      return;
    }
    if (a.y == b.y) {
      points[3] = {x ? v : points[2].x, a.y};
      if (x) points[2].x = v;
      return;
    }
    // Both divisions are defined because upright and level bases have returned already. For a base
    // (0,0)-(100,50), u is 0.5 and c is 0: typing x 40 puts the foot at (40,20), typing y 30 at
    // (60,30).
    const double u = (double(b.y) - a.y) / (double(b.x) - a.x), c = a.y - a.x * u;
    points[3] = x ? IPoint{v, RoundHalfUp(c + v * u)} : IPoint{RoundHalfUp((v - c) / u), v};
    points[2] = {Saturate(std::int64_t{points[2].x} + points[3].x - before.x),
                 Saturate(std::int64_t{points[2].y} + points[3].y - before.y)};
    return;
  }
  // PARALLEL2, VERTICAL4, PARALLEL4: the point moves along the line through its partner that is
  // parallel (or, for VERTICAL4, perpendicular) to the other segment.
  const std::int32_t r = index < 2 ? 2 : 0;
  // Flipping the lowest bit gives the other end of the same segment: 0 and 1, 2 and 3, 6 and 7.
  // Points 0 and 1 take their direction from segment 2-3, all later points from segment 0-1.
  IPoint& partner = P(index ^ 1);
  double dx = double(P(r + 1).x) - P(r).x, dy = double(P(r + 1).y) - P(r).y;
  // A quarter turn of the direction, (dx, dy) to (-dy, dx), makes the line perpendicular to the
  // other segment.
  if (subtype == kLine2Vertical4) {
    const double t = dx;
    dx = -dy;
    dy = t;
  }
  // The permitted line is upright, so a typed x has to move both ends while a typed y moves this
  // one alone. A reference segment of no length also ends up here. The level case below mirrors
  // this.
  if (dx == 0) {
    if (x) q.x = partner.x = v;
    else q.y = v;
  } else if (dy == 0) {
    if (x) q.x = v;
    else q.y = partner.y = v;
  } else {
    // The partner stays fixed and the other coordinate follows from the line. With slope 0.5 and
    // partner (10,10), c is 5, so typing x 30 gives y 20.
    const double l = dy / dx, c = partner.y - partner.x * l;
    if (x) q = {v, RoundHalfUp(v * l + c)};
    else q = {RoundHalfUp((v - c) / l), v};
  }
}

// ---- drawing

void Line2::DrawD2D(DrawTarget& target, bool noFrame) {
  // Lines come first so that the label is painted over them; DrawGdi keeps the same order.
  Draw(target, false, noFrame);
  DrawLabelD2D(target, noFrame);
}

void Line2::DrawGdi(DrawTarget& target, bool noFrame) {
  Draw(target, true, noFrame);
  DrawLabelGdi(target, noFrame);
}

namespace {

// Whether X lies between A and B, along x unless AB is upright.
bool Between(const DPoint& x, const DPoint& a, const DPoint& b) {
  // Inside AB both differences have the same sign. For a = 0 and b = 10, x = 4 gives 6 and 4,
  // while x = 12 gives -2 and 12. For an upright AB x says nothing, so y is compared.
  if (std::fabs(a.x - b.x) < 0x1p-52) return (b.y - x.y >= 0) == (x.y - a.y >= 0);
  return (b.x - x.x >= 0) == (x.x - a.x >= 0);
}

// The end of AB nearer to X (A on a tie).
DPoint Nearer(const DPoint& x, const DPoint& a, const DPoint& b) {
  // Squared distances rank the same as real ones, so no square root is needed.
  auto d2 = [&x](const DPoint& p) { return (p.x - x.x) * (p.x - x.x) + (p.y - x.y) * (p.y - x.y); };
  return d2(a) > d2(b) ? b : a;
}

}  // namespace

void Line2::Draw(DrawTarget& target, bool gdi, bool noFrame) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  // Only zoom is applied here. Everything is computed in unrounded image coordinates and scaled at
  // the last moment, so lines meet exactly at any zoom.
  auto z = [n, d](const DPoint& q) { return DPoint{q.x * n / d, q.y * n / d}; };
  const StrokePen pen = CreatePen();
  for (const auto& s : Segments()) target.StrokeLine(z(s[0]), z(s[1]), pen);
  const StrokePen aux = ZoomedPen(logpenx, n, d);
  if (subtype == kLine2Parallel4 && blogpenx)
    for (std::int32_t first : {0, 4}) {
      if (pointCount < first + 4) break;
      const auto m = DoubledMidline(first);
      target.StrokeLine(z({m[0].x / 2, m[0].y / 2}), z({m[1].x / 2, m[1].y / 2}), aux);
    }
  if (blogpenx) DrawPerpendicularExtensions(target, aux);
  // A line from the nearer end of AB to X, when X lies beyond the segment.
  auto extension = [&](const DPoint& x, const std::array<DPoint, 2>& ab, const StrokePen& p) {
    if (!Between(x, ab[0], ab[1])) target.StrokeLine(z(Nearer(x, ab[0], ab[1])), z(x), p);
  };
  if (subtype == kLine2Parallel3 && pointCount == 3) {
    // Its perpendicular is drawn with the segments; a foot beyond the base gets a dotted guide.
    const std::array<DPoint, 2> base{LD(points[0]), LD(points[1])};
    extension(FootOfPerpendicular(base[0], base[1], LD(points[2])), base, ZoomedDotPen(logpen, n, d));
  }
  double distance = 0;
  // No dimension line is drawn without a valid distance, even if its geometry could be found.
  if (blogpenx && GetDistance(distance))
    if (const auto dim = DimensionGeometry()) {
      target.StrokeLine(z(dim->r), z(dim->f), aux);
      // A dimension line can meet the line of the target beyond its drawn end, so that gap is
      // bridged. The starting side needs the same only when the dimension has been slid.
      extension(dim->f, dim->target, aux);
      if (dim->slid) extension(dim->r, dim->first, aux);
    }
  if (IsList()) DrawPointDimensions(target, aux, gdi, noFrame);
}

void Line2::DrawPerpendicularExtensions(DrawTarget& target, const StrokePen& aux) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  auto z = [n, d](const DPoint& q) { return DPoint{q.x * n / d, q.y * n / d}; };
  // A line from X to the nearer end of AB, when X lies beyond the segment.
  auto extension = [&](const DPoint& x, const DPoint& a, const DPoint& b) {
    if (!Between(x, a, b)) target.StrokeLine(z(x), z(Nearer(x, a, b)), aux);
  };
  const DPoint p0 = LD(points[0]), p1 = LD(points[1]), p2 = LD(points[2]), p3 = LD(points[3]);
  if (subtype == kLine2Vertical3) {
    // The same condition as in Segments: a foot still equal to the third point means there is no
    // perpendicular to extend.
    if (pointCount < 3 || (pointCount == 3 && points[3] == points[2])) return;
    extension(p3, p0, p1);
    if (const auto e = CentredParallelSegment()) {
      target.StrokeLine(z(p2), z((*e)[0]), aux);
      target.StrokeLine(z(p2), z((*e)[1]), aux);
    }
  } else if (subtype == kLine2Vertical4) {
    // Where the lines of both segments meet. It may lie off either one or both, so each segment is
    // extended to it separately.
    const auto f = PerpendicularFoot();
    if (!f) return;
    extension(*f, p0, p1);
    extension(*f, p2, p3);
  }
}

void Line2::DrawPointDimensions(DrawTarget& target, const StrokePen& aux, bool gdi, bool noFrame) {
  // Lines and values are switched separately: the auxiliary pen controls the lines, the label bit
  // the numbers. Either one is enough to go on.
  const bool values = (labelMix >> kLabelSegmentDistances) & 1u;
  if (!blogpenx && !values) return;
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  auto z = [n, d](const DPoint& q) { return DPoint{q.x * n / d, q.y * n / d}; };
  const bool labels = values && IsLabelShown() && target.HasLabelFont();
  const MeasurementSet* set = Set();
  for (std::int32_t i = 2; i < ListCount(); ++i) {
    // Lengths are counted from 0 but measured points start at index 2, hence i - 2. A point
    // without a length is skipped and the others still appear.
    double length = 0;
    if (!GetSegmentLength(i - 2, length)) continue;
    const PointDim dim = PointDimension(i);
    if (blogpenx) {
      // VERTICALANY's segment to the foot is one of its own lines already.
      if (subtype == kLine2ParallelAny) target.StrokeLine(z(dim.q), z(dim.f), aux);
      if (!Between(dim.f, dim.reference[0], dim.reference[1]))
        target.StrokeLine(z(Nearer(dim.f, dim.reference[0], dim.reference[1])), z(dim.f), aux);
    }
    if (!labels) continue;
    std::u16string text = Utf16FromUtf8(FormatSingle(length, Decimals()));
    if (set && set->Session().appendLengthUnit) set->Session().appendLengthUnit(text, IsCalibrated());
    // PARALLELANY puts the value in the middle of its dimension line, VERTICALANY beside the
    // measured point.
    const DPoint at = subtype == kLine2ParallelAny ? DPoint{(dim.q.x + dim.f.x) / 2, (dim.q.y + dim.f.y) / 2} : dim.q;
    // The offset is in image pixels and is added before zooming, then rounded half up. For x 10,
    // offset 4 and zoom 3/2 this gives 14 * 3 / 2 = 21.
    const IPoint view{SaturateDouble(std::floor((at.x + labelOffset.x) * n / d + 0.5)),
                      SaturateDouble(std::floor((at.y + labelOffset.y) * n / d + 0.5))};
    if (gdi) DrawLabelTextGdi(target, text, view, kAnchorMiddleLeft, noFrame);
    else DrawLabelTextD2D(target, text, view, kAnchorMiddleLeft, noFrame);
  }
}

// ---- extra labels

void Line2::DrawExtraD2D(DrawTarget* target, bool measureOnly, bool noFrame) { DrawExtra(target, measureOnly, noFrame, false); }

void Line2::DrawExtraGdi(DrawTarget* target, bool measureOnly, bool noFrame) { DrawExtra(target, measureOnly, noFrame, true); }

// Either measures or draws, from the same text and position, so the rectangles used for hits match
// what is painted. With measureOnly set nothing is drawn.
void Line2::DrawExtra(DrawTarget* target, bool measureOnly, bool noFrame, bool gdi) {
  if (HasValueLabel()) return;
  const MeasurementSet* set = Set();
  auto bit = [this](std::int32_t b) { return (labelMix & (std::uint64_t{1} << b)) != 0; };
  std::u16string name;
  if (bit(kLabelName)) FormatName(name);
  auto withUnit = [this, set](std::u16string v) {
    if (set && set->Session().appendLengthUnit) set->Session().appendLengthUnit(v, IsCalibrated());
    return v;
  };
  // Name and value become "name=value"; if one of them is empty the other stands alone without the
  // equals sign.
  auto joined = [&name](const std::u16string& value) {
    if (name.empty() || value.empty()) return name.empty() ? value : name;
    return name + u"=" + value;
  };
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  auto view = [n, d, this](const DPoint& p) {
    return IPoint{SaturateDouble(std::floor((p.x + labelOffset.x) * n / d + 0.5)),
                  SaturateDouble(std::floor((p.y + labelOffset.y) * n / d + 0.5))};
  };
  const IPoint scroll = ScrollOffset();
  // An empty text or a null target leaves the rectangle as it was.
  auto show = [&](const std::u16string& text, const IPoint& at, std::int32_t code, IRect& rect) {
    if (text.empty() || !target) return;
    if (measureOnly) {
      const IRect box = LabelBoxAt(at, target->MeasureText(text), code);
      // Scroll is added because HitTestLabel compares these rectangles with an unconverted view
      // point.
      rect = {box.left + scroll.x, box.top + scroll.y, box.right + scroll.x, box.bottom + scroll.y};
    } else if (gdi) {
      DrawLabelTextGdi(*target, text, at, code, noFrame);
    } else {
      DrawLabelTextD2D(*target, text, at, code, noFrame);
    }
  };
  if (subtype == kLine2Parallel2 || subtype == kLine2Parallel4 || subtype == kLine2Parallel3) {
    std::optional<std::array<DPoint, 2>> dim;
    if (subtype == kLine2Parallel3) {
      if (pointCount == 3)
        dim = std::array<DPoint, 2>{LD(points[2]), FootOfPerpendicular(LD(points[0]), LD(points[1]), LD(points[2]))};
    } else {
      dim = DimensionSegment();
    }
    // PARALLEL2, PARALLEL3 and PARALLEL4 all end inside this block, so they never reach the length
    // labels further down.
    if (!dim) return;
    std::u16string value;
    if (bit(kLabelDistance) && FormatDistance(value)) value = withUnit(value);
    else value.clear();
    // The screen draws a distance label only with its value; the device context also a name alone.
    if (!gdi && value.empty()) return;
    const DPoint mid{((*dim)[0].x + (*dim)[1].x) / 2, ((*dim)[0].y + (*dim)[1].y) / 2};
    show(joined(value), view(mid), kAnchorMiddleLeft, labelRect);
    return;
  }
  double length = 0;
  if (GetLength(length)) {
    std::u16string value;
    if (bit(kLabelLength)) {
      value = withUnit(Utf16FromUtf8(FormatSingle(length, Decimals())));
    }
    if (subtype == kLine2Vertical3) {
      // The halving is done on integers, so an odd sum loses its half pixel: 10 and 13 give 11.
      const DPoint mid{double((points[2].x + points[3].x) / 2), double((points[2].y + points[3].y) / 2)};
      show(joined(value), view(mid), kAnchorMiddleLeft, labelRect);
    } else {
      show(joined(value), view(LD(points[0])), kAnchorBottomLeft, labelRect);
    }
  }
  double second = 0;
  if (bit(kLabelLength) && GetSecondLength(second)) {
    std::u16string value = Utf16FromUtf8(FormatSingle(second, Decimals()));
    // view() adds labelOffset to every position, so it is taken off here first. The second label
    // then follows secondOffset alone and stays put when the main label is moved.
    const DPoint at{double(points[2].x) + secondOffset.x - labelOffset.x, double(points[2].y) + secondOffset.y - labelOffset.y};
    show(withUnit(value), view(at), kAnchorBottomLeft, secondLabelRect);
  }
}

// ---- property rows

bool Line2::FillProperties(ResultSheet& sheet, bool useCache) {
  // The set may be null, so each use of the session is guarded and the defaults fall back to the
  // object's own colours.
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  const bool auxRows = subtype != kLine2Parallel3 && subtype != kLine2ProfileDegree && subtype != kLine2FlatnessRatio;
  if (sheet.mask & kSheetAppearance) {
    AddNameRow(sheet);
    AddLabelItemsRow(sheet);
    AddLabelColourRow(sheet);
    AddStyleRows(sheet, session && session->defaultPenColour ? session->defaultPenColour(GetMeasureKind()) : logpen.color);
    if (auxRows) {
      sheet.AddIntRow(kRowAuxPenOn, blogpenx ? 1 : 0);
      // The ranges 0 to 8 here and 0 to 4 for the style are the ones ApplyProperty clamps to.
      sheet.AddIntRangeRow(kRowAuxPenWidth, logpenx.width, 0, 8);
      std::optional<std::uint32_t> auxDefault;
      if (session && session->defaultRowColour) auxDefault = session->defaultRowColour(GetMeasureKind(), kRowAuxPenColour);
      sheet.AddIntPairRow(kRowAuxPenColour, static_cast<std::int32_t>(logpenx.color),
                          static_cast<std::int32_t>(auxDefault.value_or(logpenx.color)));
      sheet.AddIntRangeRow(kRowAuxPenStyle, static_cast<std::int32_t>(logpenx.style), 0, 4);
    }
    if (subtype == kLine2ParallelAny) sheet.AddIntRow(kRowCumulative, (options & kLine2Cumulative) ? 1 : 0);
  }
  if (sheet.mask & kSheetValues) {
    const std::u16string length = ObjectText(*this, "ids_sheet5");
    switch (subtype) {
      case kLine2Vertical4:
        AddLengthRow(sheet, length);
        if (const auto foot = PerpendicularFoot()) {
          // The foot is shown in measuring units, so its pixel coordinates are divided by the
          // pixels per unit.
          const double ppu = PixelsPerUnit();
          AddPointPairRow(sheet, ObjectText(*this, "ids_foot"), {foot->x / ppu, foot->y / ppu});
        }
        break;
      // PARALLEL4 has no length row; its distance is added after the switch, together with that of
      // PARALLEL2.
      case kLine2Parallel4: break;
      case kLine2Parallel3: AddDistanceRow(sheet, ObjectText(*this, "ids_sheet9")); break;
      case kLine2VerticalAny:
        AddLengthRow(sheet, length);
        AddDistanceRow(sheet, ObjectText(*this, "ids_ttldistance"));
        break;
      case kLine2ParallelAny: AddDistanceRow(sheet, ObjectText(*this, "ids_ttldistance")); break;
      default: AddLengthRow(sheet, length);
    }
    std::u16string v;
    if (subtype == kLine2FlatnessRatio)
      sheet.AddTextRow(ObjectText(*this, "ids_fratio"), FormatFlatnessRatio(v) ? v : ObjectText(*this, "ids_na"), 27);
    if (subtype == kLine2ProfileDegree)
      sheet.AddTextRow(ObjectText(*this, "ids_pdegree"), FormatProfileDegree(v) ? v : ObjectText(*this, "ids_na"), 25);
    if (subtype == kLine2Parallel2 || subtype == kLine2Parallel4) AddDistanceRow(sheet, ObjectText(*this, "ids_sheet9"));
    if (IsList()) {
      AddMeanSegmentLengthRow(sheet, ObjectText(*this, "ids_avgdistance"));
      AddSegmentLengthStdDevRow(sheet);
      sheet.AddObjectRow(this, ObjectText(*this, "ids_segdistance"), 15);
    }
    if (subtype != kLine2ProfileDegree && subtype != kLine2FlatnessRatio) {
      AddAngleValueRows(sheet);
      // A list with fewer than two points yields zero points here rather than an index out of
      // range; the slope row below is then left out.
      const IPoint a = IsList() ? (anyPoints.size() >= 2 ? anyPoints[0] : IPoint{}) : points[0];
      const IPoint b = IsList() ? (anyPoints.size() >= 2 ? anyPoints[1] : IPoint{}) : points[1];
      // Two slopes are shown only when the second segment is complete; otherwise the base alone
      // supplies one.
      if ((subtype == kLine2Vertical4 || subtype == kLine2Vertical3) && pointCount >= 4) {
        AddSlopePairRow(sheet);
      } else if ((IsList() && anyPoints.size() >= 2) || (!IsList() && pointCount >= 2)) {
        AddSlopeRow(sheet, {a.x - b.x, a.y - b.y});
      }
    }
    Mobj::FillProperties(sheet, useCache);
  }
  if (sheet.mask & kSheetPoints) {
    auto numbered = [this](const char* key, std::int32_t k) {
      std::u16string s = ObjectText(*this, key);
      s += u'.';
      for (char c : std::to_string(k)) s += static_cast<char16_t>(c);
      return s;
    };
    if (IsList()) {
      const std::u16string base = ObjectText(*this, "ids_pointname");
      for (std::size_t i = 0; i < anyPoints.size(); ++i) {
        std::u16string caption = base;
        for (char c : std::to_string(i + 1)) caption += static_cast<char16_t>(c);
        sheet.AddPointRow(caption, anyPoints[i]);
      }
    } else {
      const std::int32_t n = std::min(pointCount, subtype == kLine2Parallel4 ? 8 : 4);
      for (std::int32_t i = 0; i < n; ++i) {
        // Even points take one caption and odd ones the other, followed by the segment number: i =
        // 2 and i = 3 both end in ".2". The fourth point of VERTICAL3 is captioned as the foot.
        if (subtype == kLine2Vertical3 && i == 3) sheet.AddPointRow(ObjectText(*this, "ids_foot"), P(i));
        else sheet.AddPointRow(numbered(i % 2 ? "ids_sheet8" : "ids_sheet7", i / 2 + 1), P(i));
      }
    }
  }
  return true;
}

// Shows the slopes of both segments in one row. From (0,10) to (20,0) the line rises on the
// screen, and -(10 - 0) / (0 - 20) gives 0.5.
void Line2::AddSlopePairRow(ResultSheet& sheet) const {
  // y grows downwards in the image; slopes are shown for y growing upwards (+ 0.0: no "-0").
  auto slope = [](const IPoint& a, const IPoint& b) { return -(double(a.y) - b.y) / (double(a.x) - b.x) + 0.0; };
  // Equal x values would divide by zero, so an upright segment shows a text in place of a number.
  std::u16string text = points[0].x == points[1].x ? u"NA" : Utf16FromUtf8(FormatSingle(slope(points[0], points[1]), Decimals()));
  text += u", ";
  text += points[2].x == points[3].x ? ObjectText(*this, "ids_na")
                                     : Utf16FromUtf8(FormatSingle(slope(points[2], points[3]), Decimals()));
  sheet.AddTextRow(ObjectText(*this, "ids_slope"), text, 3);
}

// The shared handlers get the row first, and the first one to accept it ends the search. False
// means that nobody here knows the row type.
bool Line2::ApplyProperty(const ResultRow& row) {
  if (ApplyLabelItems(row)) return true;
  if (ApplyPenProperty(row)) return true;
  if ((row.type == kRowLabelPos) &&
      (subtype == kLine2Parallel2 || subtype == kLine2Parallel4 || IsList()))
    return ApplyLabelPos(row);
  bool changed = false, cumulativeChanged = false;
  // Notes whether any value differs before storing it, so that applying the same value again
  // causes no redraw and no event.
  auto set = [&changed](auto& field, auto value) {
    changed = changed || field != value;
    field = value;
  };
  switch (row.type) {
    case kRowLabelColour: set(labelColor, static_cast<std::uint32_t>(row.value)); break;
    // Reduced to 0 or 1 before comparing, so another nonzero value does not count as a change when
    // the pen is already on.
    case kRowAuxPenOn: set(blogpenx, row.value ? 1 : 0); break;
    case kRowAuxPenWidth: set(logpenx.width, std::clamp(row.value, 0, 8)); break;
    case kRowAuxPenColour: set(logpenx.color, static_cast<std::uint32_t>(row.value)); break;
    case kRowAuxPenStyle: set(logpenx.style, static_cast<std::uint32_t>(std::clamp(row.value, 0, 4))); break;
    case kRowCumulative:
      // Other subtypes accept this row without effect; the method still returns true for them.
      if (subtype == kLine2ParallelAny) {
        set(options, row.value ? (options | kLine2Cumulative) : (options & ~kLine2Cumulative));
        cumulativeChanged = changed;
      }
      break;
    default: return false;
  }
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
    if (cumulativeChanged) NotifyLayerEvent(kEventDecimals);
  }
  return true;
}

}  // namespace lumavist::measure
