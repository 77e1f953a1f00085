// Circle drawing on both paths: the graphics path scales exactly, the device-context path
// truncates every scaled coordinate as the device does, so both give the same picture.
#include <algorithm>
#include <cmath>

#include "measure/circle.h"
#include "measure/hit_geometry.h"
#include "measure/measurement_set.h"

namespace lumavist::measure {

namespace {

// One paint: the zoom, the pen and the fill of the object, and the path's rounding.
struct Painter {
  DrawTarget& target;
  bool gdi;
  std::int32_t n, d;
  StrokePen pen;
  bool fill;
  std::uint32_t fillColour;

  // Truncation is toward zero, not down: at zoom 1/2 a device coordinate of 7 becomes 3 and -7
  // becomes -3. The graphics path keeps 3.5.
  double Scale(double v) const {
    const double s = v * n / d;
    return gdi ? std::trunc(s) : s;
  }
  DPoint Scale(const DPoint& p) const { return {Scale(p.x), Scale(p.y)}; }
  DPoint ScalePoint(const IPoint& p) const {
    if (gdi) return {double(MulDiv(p.x, n, d)), double(MulDiv(p.y, n, d))};
    return {double(p.x) * n / d, double(p.y) * n / d};
  }

  // The circle's box on the device path (truncated, so not always square), its exact
  // circle on the graphics path.
  void Geometry(const Disc& c, DPoint& centre, double& rx, double& ry) const {
    if (!gdi) {
      centre = {c.centre.x * n / d, c.centre.y * n / d};
      rx = ry = c.radius * n / d;
      return;
    }
    // The four edges are truncated one by one and the centre and radii derived from them. Centre
    // (4, 5) with radius 2 at zoom 1/3 gives x edges 0 and 2 but y edges 1 and 2, so rx is 1 and
    // ry 0.5.
    const double l = Scale(c.centre.x - c.radius), t = Scale(c.centre.y - c.radius);
    const double r = Scale(c.centre.x + c.radius), b = Scale(c.centre.y + c.radius);
    centre = {(l + r) / 2, (t + b) / 2};
    rx = (r - l) / 2;
    ry = (b - t) / 2;
  }

  void Circle(const Disc& c, bool filled) const {
    DPoint centre;
    double rx = 0, ry = 0;
    Geometry(c, centre, rx, ry);
    // The fill goes first so that the outline stays visible on top of it.
    if (filled) target.FillEllipse(centre, rx, ry, fillColour);
    target.StrokeEllipse(centre, rx, ry, pen);
  }

  void Polyline(const IPoint* points, std::int32_t count) const {
    // Draws an open chain; with zero or one point the loop does not run and nothing is drawn.
    for (std::int32_t i = 1; i < count; ++i) target.StrokeLine(ScalePoint(points[i - 1]), ScalePoint(points[i]), pen);
  }

  void Line(const DPoint& a, const DPoint& b) const { target.StrokeLine(Scale(a), Scale(b), pen); }
};

DPoint D(const IPoint& p) { return {double(p.x), double(p.y)}; }

}  // namespace

// Shared by both paths: `gdi` selects the pen and the rounding, and the subtype selects the shape.
// While points are still missing or define no circle, the three-point shapes fall back to lines
// through the points set so far.
void Circle::Draw(DrawTarget& target, bool gdi) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  // The zoom is used as a factor and a divisor below, so a ratio that is not positive is replaced
  // by 1:1.
  if (n <= 0 || d <= 0) n = d = 1;
  const StrokePen pen = gdi ? CreatePen()
                            : StrokePen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot),
                                        GetLineWidthD2D()};
  // An arc or a hollowness is never filled, even when the object has a brush.
  const bool fillable = subtype != kCircleArc && subtype != kCircleHollowness;
  const Painter p{target, gdi, n, d, pen, fillable && bBrush != 0, logbrush.color};
  switch (subtype) {
    case kCircleCentre:
    case kCircleDiameter:
    case kCircle3: {
      const auto disc = GetFirstCircle();
      if (!disc) {
        p.Polyline(pts.data(), std::min(count, 3));
        break;
      }
      p.Circle(*disc, p.fill);
      if (circleFlags & kCircleDiameterLine) {
        DPoint a, b;
        if (subtype == kCircleCentre) {
          // The far end of the diameter is p1 mirrored through the centre: centre (10, 10) and p1
          // (13, 14) give (7, 6).
          a = {2.0 * pts[0].x - pts[1].x, 2.0 * pts[0].y - pts[1].y};
          b = D(pts[1]);
        } else if (subtype == kCircleDiameter) {
          a = D(pts[0]);
          b = D(pts[1]);
        } else {
          // The same mirroring for p2, but through the computed centre, which need not lie on
          // whole pixels.
          a = {2 * disc->centre.x - pts[2].x, 2 * disc->centre.y - pts[2].y};
          b = D(pts[2]);
        }
        p.Line(a, b);
      }
      if (circleFlags & kCircleCentreMark) {
        const MeasurementSet* set = Set();
        const std::int32_t s = set ? set->Session().handleHalfSize : 3;
        DPoint c;
        std::int32_t m = 0;
        StrokePen markPen = pen;
        if (gdi) {
          // The mark's centre is rounded by adding 0.5 and truncating, unlike the other device
          // coordinates: 12.6 becomes 13, where Scale gives 12.
          c = {std::trunc(disc->centre.x * n / d + 0.5), std::trunc(disc->centre.y * n / d + 0.5)};
          m = s + MulDiv(logpen.width, n, d);
        } else {
          c = {disc->centre.x * n / d, disc->centre.y * n / d};
          // The product is taken in 64 bits so that a large zoom times the pen width cannot
          // overflow before the division.
          m = s + static_cast<std::int32_t>(std::int64_t{n} * logpen.width / d);
          markPen = StrokePen{logpen.color, kPenSolid, 1.0};
        }
        // The arms grow with the scaled pen width so they show beyond a thick line. The far end
        // goes one further, from c.x - 4 to c.x + 5 for m = 4.
        target.StrokeLine({c.x - m, c.y}, {c.x + m + 1, c.y}, markPen);
        target.StrokeLine({c.x, c.y - m}, {c.x, c.y + m + 1}, markPen);
      }
      break;
    }
    case kCircleArc: {
      const auto arc = GetArc();
      if (!arc) {
        p.Polyline(pts.data(), std::min(count, 3));
        break;
      }
      DPoint centre;
      double rx = 0, ry = 0;
      p.Geometry(arc->disc, centre, rx, ry);
      target.StrokeArc(centre, rx, arc->start, arc->sweep, pen);
      break;
    }
    case kAnnulus:
    case kAnnulus3: {
      // These stay empty until the points define them, so during creation only the rings known so
      // far are drawn.
      std::optional<DPoint> centre;
      std::optional<double> r1, r2;
      if (subtype == kAnnulus) {
        centre = D(pts[0]);
        r1 = GetFirstRingRadius();
        r2 = GetSecondRingRadius();
      } else if (count >= 3) {
        centre = GetAnnulusCentrePoint();
        if (centre) {
          r1 = GetFirstRingRadius();
          if (count >= 4) r2 = GetSecondRingRadius();
        }
      } else if (gdi && count == 2) {
        p.Polyline(pts.data(), 2);
      }
      if (!centre) break;
      if (p.fill && r1 && r2) {
        // The second ring may lie inside or outside the first, so the radii are ordered before
        // filling.
        const Disc outer{*centre, std::max(*r1, *r2)}, inner{*centre, std::min(*r1, *r2)};
        DPoint c;
        double ro = 0, ri = 0, unused = 0;
        p.Geometry(outer, c, ro, unused);
        p.Geometry(inner, c, ri, unused);
        target.FillRing(c, ri, ro, logbrush.color);
      }
      // The outlines are drawn unfilled after the ring fill; filling them as discs would cover the
      // hole.
      if (r2) p.Circle({*centre, *r2}, false);
      if (r1) p.Circle({*centre, *r1}, false);
      break;
    }
    case kTwoCircle1: {
      if (const auto a = GetTwoCircleFirst()) p.Circle(*a, p.fill);
      if (const auto b = GetTwoCircleSecond()) {
        p.Circle(*b, p.fill);
        // With coinciding centres there is no distance to show, so the line is left out.
        if (pts[0] != pts[3]) p.Line(D(pts[0]), D(pts[3]));
      }
      break;
    }
    // Handles the two subtypes built from three points per circle, p0 to p2 and p3 to p5.
    default: {
      const auto a = GetTwoCircleFirst();
      const auto b = GetTwoCircleSecond();
      if (a) {
        p.Circle(*a, p.fill);
      } else {
        p.Polyline(pts.data(), std::min(count, 3));
      }
      if (count == 6 && b) {
        p.Circle(*b, p.fill);
      } else if (count >= 4) {
        // Counts only the points from p3 on: four points draw nothing yet, five draw one segment,
        // and six that define no circle draw two.
        p.Polyline(pts.data() + 3, std::min(count, 6) - 3);
      }
      // Only the two-circle subtype joins the centres; a hollowness shows just its circles.
      if (subtype == kTwoCircle3 && a && b) p.Line(a->centre, b->centre);
      break;
    }
  }
}

void Circle::DrawD2D(DrawTarget& target, bool noFrame) {
  Draw(target, false);
  // The label comes after the shape so that fills and strokes do not cover it.
  DrawLabelD2D(target, noFrame);
}

void Circle::DrawGdi(DrawTarget& target, bool noFrame) {
  Draw(target, true);
  DrawLabelGdi(target, noFrame);
}

}  // namespace lumavist::measure
