// The circle kind: one class for every circular measurement. A circle by its centre and a
// point, by a diameter or through three points; an arc through three points; an annulus
// by its centre and a point on each ring, or through three points and a point on the
// second ring; two circles (by centre and point, or three points each) with the distance
// of their centres; and the hollowness of two circles through three points each.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "measure/mobj.h"

namespace lumavist::measure {

enum CircleSubtype : std::int32_t {
  kCircleCentre = 0,    // CIRCLE1: p0 centre, p1 on the circle
  kCircleDiameter = 1,  // CIRCLE2: p0, p1 ends of a diameter
  kCircle3 = 2,         // CIRCLE3: through p0, p1, p2
  kCircleArc = 3,       // ARC: from p0 through p1 to p2
  kAnnulus = 4,         // p0 centre, p1 on the first ring, p2 on the second
  kTwoCircle1 = 5,      // p0 centre, p1; p3 centre, p4
  kTwoCircle3 = 6,      // through p0..p2 and through p3..p5
  kCircleHollowness = 7,
  kAnnulus3 = 8,  // first ring through p0..p2, p3 on the second
};
inline constexpr std::int32_t kCircleSubtypeCount = 9;
inline constexpr std::int32_t kCategoryCircle = 10;
// The kind's tail after the base record.
inline constexpr std::uint32_t kCircleTailSize = 76;
// circleFlags.
inline constexpr std::uint32_t kCircleDiameterLine = 0x1;
inline constexpr std::uint32_t kCircleCentreMark = 0x2;

// The measurement kind of a subtype, and the subtype a kind's tool builds (none for other kinds).
std::int32_t CircleMeasureKind(std::int32_t subtype);
std::optional<std::int32_t> CircleSubtypeForKind(std::int32_t kind);
// The geometry category of a subtype: 10 circles, 11 arc, 12 annuli, 13 two circles, 21 hollowness.
std::int32_t CircleCategory(std::int32_t subtype);

// The circle through three integer points; false when they are collinear or coincide, or a
// result is not finite.
bool CircleFrom3Points(const IPoint& a, const IPoint& b, const IPoint& c, DPoint& centre, double& radius);

// Moves `m` onto the line through `p1` and `p2`, and onto the perpendicular to p1-p2
// through `p2`; computed coordinates are rounded by adding 0.5 and truncating.
IPoint SnapToArmLine(const IPoint& p1, const IPoint& p2, const IPoint& m);
IPoint SnapToArmPerpendicular(const IPoint& p1, const IPoint& p2, const IPoint& m);

// The style a new circle of one subtype takes from its group's settings.
struct CircleStyle {
  LogPen pen{0, 0, 0x00C0C0};
  bool fill = false;
  std::uint32_t fillColour = 0xC0C0C0;
  std::uint64_t labelMix = 0x80;
  std::uint8_t labelpos = 0;    // CIRCLE1..3 only
  bool diameterLine = true;     // CIRCLE1..3 only
  bool centreMark = false;      // CIRCLE1..3 only
};
using CircleStyleSource = std::function<CircleStyle(std::int32_t subtype)>;
// The style before any setting is read: the initial pen colours and label mixes of the groups.
CircleStyle InitialCircleStyle(std::int32_t subtype);

struct Disc {
  DPoint centre;
  double radius = 0;
};

class Circle final : public Mobj {
 public:
  // The bare object the record factory reads into.
  Circle();
  // A new circle at the first press: p0 = p1 = `first`.
  Circle(const IPoint& first, std::int32_t subtype, const CircleStyle& style);
  // No tool keeps a circle that is gone.
  ~Circle() override;

  std::int32_t GetCategory() const override { return CircleCategory(subtype); }
  std::int32_t GetMeasureKind() const override { return CircleMeasureKind(subtype); }
  bool IsComplete() const override;
  void GetShapeInfo(ShapeInfo& shape) const override;
  IPoint GetLabelAnchor() const override { return pts[0]; }
  bool PushLua(LuaTable& table) const override;
  bool GetMeanIntensity(IntensityStats& out) override;

  // Values in the current unit (areas in its square, angles in radians).
  bool GetAreaPair(double& a, double& b) const override;
  bool GetArea(double& out) const override;
  bool GetLength(double& out) const override;
  bool GetSecondLength(double& out) const override;
  bool GetRadius(double& out) const override;
  bool GetRadiusPair(double& a, double& b) const override;
  bool GetCenter(DPoint& out) const override;
  bool GetCenterPair(DPoint& a, DPoint& b) const override;
  bool GetDistance(double& out) const override;
  bool GetStartPoint(DPoint& out) const override;
  bool GetEndPoint(DPoint& out) const override;
  bool GetAngle(double& out) const override;

  // The circles, image pixels; nothing when the circle is not defined.
  std::optional<Disc> GetFirstCircle() const;
  std::optional<Disc> GetTwoCircleFirst() const;
  std::optional<Disc> GetTwoCircleSecond() const;
  bool GetBothCircles(Disc& first, Disc& second) const;
  std::optional<DPoint> GetAnnulusCentrePoint() const;
  std::optional<double> GetFirstRingRadius() const;
  std::optional<double> GetSecondRingRadius() const;
  // Centre, first-ring and second-ring radius together.
  bool GetAnnulusCentre(DPoint& centre, double& r1, double& r2) const;
  // The arc's start and end angles, sweep and end points (image pixels).
  struct ArcSpan {
    Disc disc;
    double start = 0, end = 0, sweep = 0;
    IPoint startPoint, endPoint;
  };
  std::optional<ArcSpan> GetArc() const;
  // The set is calibrated and the current unit has a ratio: values carry the unit's symbol.
  bool IsCalibratedUnit() const;

  // Creation, handles, hit testing and moves.
  void TrackCreate(const IPoint& p, std::uint32_t flags) override;
  bool AddPoint(const IPoint& p, std::uint32_t flags) override;
  std::int32_t GetHandleCount() const override;
  bool GetHandlePos(std::int32_t handle, DPoint& out) const override;
  std::int32_t GetHandleCursor(std::int32_t handle) const override;
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override;
  bool HitTest(const IPoint& p) const override;
  bool IsInRect(const IRect& r) const override;
  std::int32_t HitPart(const IPoint& p) const override;
  bool ClampOffset(IPoint& delta) const override;
  void Offset(const IPoint& delta, std::uint32_t flags) override;
  void MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) override;
  void MoveFirstCircle(const IPoint& delta, std::uint32_t flags);
  void MoveSecondCircle(const IPoint& delta, std::uint32_t flags);
  void Translate(std::int32_t dx, std::int32_t dy) override;
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;
  bool HitTestLabel(const IPoint& viewPoint, std::int32_t& part) const override;
  void MoveLabel(const IPoint& delta, std::int32_t part) override;
  void ResetExtraRects() override { extraLabelRect = {}; }

  // Drawing on both paths, then the label.
  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

  // Labels, the result sheet and edited rows.
  bool FormatLabelText(std::u16string& out) override;
  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;

  std::uint32_t RecordSize() const override { return Mobj::RecordSize() + kCircleTailSize; }
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  // Defined point k (from 0) in the object's numbering: p0, p1, p2, then p3.. (TWOCIRCLE1
  // numbers p0, p1, p3, p4).
  IPoint& DefinedPoint(std::int32_t k);
  const IPoint& DefinedPoint(std::int32_t k) const;

  std::int32_t subtype = kCircleCentre;
  std::array<IPoint, 6> pts{};  // p0..p5
  std::int32_t count = 0;
  std::array<IPoint, 2> extraLabelOffset{};
  std::array<IRect, 2> extraLabelRect{};  // view pixels, never stored
  std::uint32_t circleFlags = 0;

 private:
  // Whole-circle values before the division by the unit.
  bool Radii(double& r1, double& r2, bool& hasSecond) const;
  double HitTolerance() const;
  bool CircleHit(const Disc& d, const IPoint& p, double tol) const;
  bool HitPolyline(const IPoint* points, std::int32_t n, const IPoint& p) const;
  bool HitCentreLine(const DPoint& c1, const DPoint& c2, const IPoint& p) const;
  // The points a whole-object move considers and the points it moves.
  std::vector<IPoint*> ClampPoints();
  std::vector<const IPoint*> ClampPoints() const;
  std::vector<IPoint*> FirstCirclePoints(bool forPart);
  std::vector<IPoint*> SecondCirclePoints(bool forPart);
  bool ClampPartOffset(IPoint& delta, const std::vector<IPoint*>& moved) const;
  void MovePoints(const std::vector<IPoint*>& points, const IPoint& delta, std::uint32_t flags);
  void Changed(std::uint32_t flags);
  void Draw(DrawTarget& target, bool gdi);
};

// Builds circles for records of categories 10 to 13 and 21 with the style of `style`.
void RegisterCircleKind(MeasureSession& session, CircleStyleSource style);

}  // namespace lumavist::measure
