// The vertex kind: polygons, open curves, points on one line, the three-corner rectangle,
// ellipses fitted to five or three points, and the two-ring hollowness and nucleus-ratio
// shapes. One class serves all ten geometry categories; the category picks the behaviour.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "measure/ellipse_fit.h"
#include "measure/mobj.h"

namespace lumavist::measure {

// Measurement kinds of the vertex shapes.
inline constexpr std::int32_t kKindPoly = 8;
inline constexpr std::int32_t kKindCurve1 = 24;
inline constexpr std::int32_t kKindCurve2 = 25;
inline constexpr std::int32_t kKindLineMulti = 30;
inline constexpr std::int32_t kKindEllipse5p = 31;
inline constexpr std::int32_t kKindEllipse3p = 32;
inline constexpr std::int32_t kKindRect3 = 33;
inline constexpr std::int32_t kKindPoly2 = 34;
inline constexpr std::int32_t kKindPolyHollowness = 37;
inline constexpr std::int32_t kKindNcr1 = 42;
inline constexpr std::int32_t kKindNcr2 = 43;

// Poly flags.
inline constexpr std::int32_t kPolyConnectionPoints = 1;
inline constexpr std::int32_t kPolyThreePointEllipse = 2;
inline constexpr std::int32_t kPolyCentreCross = 4;

// A stored ring holds at most this many vertices.
inline constexpr std::int32_t kMaxPolyVertices = 32768;

// Property row types of this kind beyond the shared ones.
inline constexpr std::int32_t kRowPolyConnection = 31;
inline constexpr std::int32_t kRowPolyCross = 36;
// List rows the property grid fills from the object: segment lengths and vertex angles.
inline constexpr std::int32_t kListSegmentLengths = 15;
inline constexpr std::int32_t kListVertexAngles = 16;

// What a new object takes from its style group.
struct PolyDefaults {
  LogPen pen;
  bool brushOn = false;
  LogBrush brush;
  std::uint64_t labelMix = 0;
  std::int32_t flags = 0;  // connection points and centre cross
  std::uint8_t labelPos = 0;
  std::int32_t freehandSpacing = 4;  // "POLY_Random_Connection"
  std::uint32_t labelColor = 255;
};

bool IsPolyCategory(std::int32_t category);
bool IsTwoRingCategory(std::int32_t category);
bool IsFreehandCategory(std::int32_t category);

// The shared geometry of vertex lists: the area of a closed ring (square pixels), the length
// of a polyline (the ellipse perimeter is in geometry.h).
double PolygonArea(std::span<const IPoint> ring);
double PolylineLength(std::span<const IPoint> points, bool closed);
// The angle at `b` between `a` and `c`, 0..pi; 0 when two points coincide.
double VertexAngle(const IPoint& a, const IPoint& b, const IPoint& c);
// p moved onto the line through a and b (keeping the coordinate along the steeper axis), and
// onto the perpendicular to a-b through b; both rounded half up.
IPoint ProjectOnSegmentLine(const IPoint& p, const IPoint& a, const IPoint& b);
IPoint ProjectOnPerpendicular(const IPoint& p, const IPoint& a, const IPoint& b);

class Poly final : public Mobj {
 public:
  // For records: no style defaults.
  explicit Poly(std::int32_t category);
  // For the drawing tool: both corners of `first` at the first point.
  Poly(const IRect& first, std::int32_t category, std::int32_t flags, const PolyDefaults& defaults);
  ~Poly() override;

  std::vector<IPoint> outer;
  std::vector<IPoint> inner;  // two-ring categories only
  bool drawingInner = false;
  bool fitValid = false;
  EllipseFit fit;
  std::int32_t polyFlags = 0;
  std::int32_t freehandSpacing = 4;

  // Creation.
  void ClearCache() override;
  std::int32_t GetMeasureKind() const override;
  void GetShapeInfo(ShapeInfo& shape) const override;
  void TrackCreate(const IPoint& p, std::uint32_t flags) override;
  bool AddPoint(const IPoint& p, std::uint32_t flags) override;
  bool IsComplete() const override;
  // Drops the rubber vertex or the last placed one; false when the ring would keep too few.
  bool RemoveLastPoint();
  // Removes vertex `index` of a ring that keeps at least 3.
  bool RemoveVertexAt(std::size_t index, bool innerRing);
  // Inserts `p` before vertex `index` of a ring (the tool's Control-press); false when the
  // index lies beyond the ring or the ring is full.
  bool InsertVertex(std::size_t index, bool innerRing, const IPoint& p);
  // Room for one more vertex: capacity + 16 (+ 64 for freehand curves) when full.
  void GrowVertexBuffer(std::vector<IPoint>& ring) const;
  // `rect` to the box of every vertex; false when it did not change (or no vertex).
  bool UpdateBounds();
  // The ring that drawing extends.
  std::vector<IPoint>& ActiveRing() { return IsTwoRingCategory(category) && drawingInner ? inner : outer; }
  // Fits the ellipse again after a vertex change (category 5).
  void Refit();

  // Records.
  std::uint32_t RecordSize() const override;
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  // Values (lengths in the current unit, angles in radians).
  bool GetAreaPair(double& outerArea, double& innerArea) const override;
  bool GetArea(double& out) const override;
  bool GetLength(double& out) const override;
  bool GetAngle(double& out) const override;
  bool GetCenter(DPoint& out) const override;
  bool GetRadiusPair(double& a, double& b) const override;
  bool GetWidth(double& out) const override;
  bool GetHeight(double& out) const override;
  bool GetEccentricity(double& out) const override;
  std::uint32_t GetSegmentCount() const override;
  bool GetSegmentLength(std::int32_t index, double& out) const override;
  std::uint32_t GetVertexAngleCount() const override;
  bool GetVertexAngle(std::uint32_t index, double& out) const override;
  bool GetMeanIntensity(IntensityStats& out) override;
  std::int32_t GetDefiningPoints(DPoint* out, std::int32_t room) const override;

  // Label and property rows.
  bool FormatLabelText(std::u16string& out) override;
  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;
  // A coordinate typed in the grid: vertex `index`, 'X' or 'Y' (categories 3 and 5).
  bool ApplyVertexEdit(std::int32_t index, char16_t axis, std::int32_t value);
  // Every vertex of a polygon replaced at once (category 6, same count).
  bool ApplyVertexList(std::span<const IPoint> vertices);
  // The script's table; false for RECT3, POLY2, an unfitted ellipse and too few vertices.
  bool PushLua(LuaTable& table) const override;
  // The grid's point row of vertex `index` (categories 3, 5 and 6).
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;

  // Drawing, hit tests and editing.
  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;
  std::int32_t GetHandleCount() const override;
  bool GetHandlePos(std::int32_t handle, DPoint& out) const override;
  std::int32_t GetHandleCursor(std::int32_t) const override { return kPointCursorSlot; }
  bool HitTest(const IPoint& p) const override;
  bool IsInRect(const IRect& r) const override;
  std::int32_t HitPart(const IPoint& p) const override;
  bool ClampOffset(IPoint& delta) const override;
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override;
  void Offset(const IPoint& delta, std::uint32_t flags) override;
  void MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) override;
  void Translate(std::int32_t dx, std::int32_t dy) override;
  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  IPoint GetLabelAnchor() const override { return outer.empty() ? IPoint{rect.left, rect.top} : outer[0]; }
  // The segment-length texts of an open polyline, then the common label.
  bool DrawLabelD2D(DrawTarget& target, bool noFrame) override;
  bool DrawLabelGdi(DrawTarget& target, bool noFrame) override;
  // The segment-length texts with their view anchors (label offset added on the device-context path).
  std::vector<std::pair<std::u16string, IPoint>> SegmentLabels(bool gdi) const;

 private:
  void ApplyDefaults(const PolyDefaults& d);
  void DrawShape(DrawTarget& target, const StrokePen& pen, bool gdi);
  void NotifyEdit(std::uint32_t flags);
};

// Builds vertex objects for records of the ten categories (and category 3 with the tag).
void RegisterPolyKind(MeasureSession& session);

}  // namespace lumavist::measure
