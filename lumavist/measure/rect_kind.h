// The two-point kind: rectangles, ellipses, lines (free, vertical, horizontal), the arrow
// and the three-point dimension lines. The base rectangle holds the first point (left,
// top) and the second point (right, bottom) as drawn, never normalised.
#pragma once

#include <cstdint>

#include "measure/mobj.h"
#include "measure/rect_labels.h"

namespace lumavist::measure {

// Measurement kinds of the subtypes.
inline constexpr std::int32_t kKindLine = 5;
inline constexpr std::int32_t kKindRectangle = 6;
inline constexpr std::int32_t kKindEllipse = 7;
inline constexpr std::int32_t kKindVLine = 19;
inline constexpr std::int32_t kKindHLine = 20;
inline constexpr std::int32_t kKindArrow = 26;
inline constexpr std::int32_t kKindLine3p = 27;
inline constexpr std::int32_t kKindVLine3p = 28;
inline constexpr std::int32_t kKindHLine3p = 29;
// Every record of the kind stores this category; the subtype decides the reported one.
inline constexpr std::int32_t kCategoryRectRecord = 3;

// `shapeFlags` bits.
inline constexpr std::uint32_t kShapeMidpoint = 0x1;
inline constexpr std::uint32_t kShapeAuxiliary = 0x2;
inline constexpr std::uint32_t kShapeCentreCross = 0x4;

// Property row types of the kind (beyond the shared ones).
inline constexpr std::int32_t kRowArrowFirst = 6;
inline constexpr std::int32_t kRowArrowSecond = 7;
inline constexpr std::int32_t kRowAuxiliary = 12;
inline constexpr std::int32_t kRowArrowHead = 24;
inline constexpr std::int32_t kRowDimensionEnds = 25;
inline constexpr std::int32_t kRowMidpoint = 33;
inline constexpr std::int32_t kRowCentreCross = 36;

// The subtype a measurement kind builds, -1 for a kind of another class.
std::int32_t RectSubtypeForKind(std::int32_t kind);

// The style a new object takes from its family's settings (only the fields its subtype
// uses are read).
struct RectDefaults {
  std::uint64_t labelMix = 0;
  LogPen pen;
  bool fill = false;
  std::uint32_t fillColour = 0xC0C0C0;
  bool cross = false;
  std::uint8_t labelpos = 0;
  std::int32_t arrow1 = 0;  // lines; the arrow's and dimension lines' one value
  std::int32_t arrow2 = 0;
  bool midpoint = false;
  bool auxiliary = false;
};

// The dimension line's ends derived from P1, P2 and T, image pixels.
struct DimensionEnds {
  DPoint d1, d2;
};
DimensionEnds DimensionLinePoints(const IPoint& p1, const IPoint& p2, const IPoint& t);

class Rect final : public Mobj {
 public:
  // The bare object the record factory reads into.
  Rect();
  // A new object of `subtype` at `r` (the tool gives both points at the press), styled by
  // its family's defaults.
  Rect(std::int32_t subtype, const IRect& r, const RectDefaults& defaults);
  ~Rect() override;

  IPoint P1() const { return {rect.left, rect.top}; }
  IPoint P2() const { return {rect.right, rect.bottom}; }
  bool IsDimension() const { return subtype >= kRectLine3p && subtype <= kRectHLine3p; }
  // The measured lines: LINE, VLINE, HLINE and the dimension lines (not the arrow).
  bool IsLine() const { return subtype >= kRectLine && subtype <= kRectHLine3p && subtype != kRectArrow; }
  bool IsBoxOrEllipse() const { return subtype == kRectBox || subtype == kRectEllipse; }
  // The dimension line's ends; false before the third point is placed.
  bool DimensionPoints(DimensionEnds& out) const;
  // The dimension's extension-line overhang, image pixels: 7 screen pixels at 96 DPI.
  double ExtensionOverhang() const;

  std::int32_t GetCategory() const override;
  std::int32_t GetMeasureKind() const override;
  void GetShapeInfo(ShapeInfo& shape) const override;
  // The mean-intensity cache is dropped by the change path.
  void ClearCache() override {}
  bool IsComplete() const override { return subtype != kRectArrow; }

  std::int32_t GetHandleCount() const override;
  bool GetHandlePos(std::int32_t handle, DPoint& out) const override;
  std::int32_t GetHandleCursor(std::int32_t handle) const override;
  bool HitTest(const IPoint& p) const override;
  bool IsInRect(const IRect& r) const override;
  bool ClampOffset(IPoint& delta) const override;
  void Offset(const IPoint& delta, std::uint32_t flags) override;
  void Translate(std::int32_t dx, std::int32_t dy) override;
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override;
  void TrackCreate(const IPoint& p, std::uint32_t flags) override;
  bool AddPoint(const IPoint& p, std::uint32_t flags) override;
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;

  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

  std::int32_t GetDefiningPoints(DPoint* out, std::int32_t room) const override;
  bool GetArea(double& out) const override;
  bool GetLength(double& out) const override;
  bool GetAngle(double& out) const override;
  bool GetStartPoint(DPoint& out) const override;
  bool GetEndPoint(DPoint& out) const override;
  bool GetCenter(DPoint& out) const override;
  bool GetWidth(double& out) const override;
  bool GetHeight(double& out) const override;
  bool GetRadiusPair(double& a, double& b) const override;
  bool GetEccentricity(double& out) const override;
  // Rectangles: every pixel of the box; ellipses: those inside the inscribed ellipse.
  bool GetMeanIntensity(IntensityStats& out) override;

  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  IPoint GetLabelAnchor() const override { return P1(); }
  bool HasValueLabel() const override { return RectHasValueLabel(subtype); }
  bool FormatLabelText(std::u16string& out) override;

  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;
  bool PushLua(LuaTable& table) const override;

  std::uint32_t RecordSize() const override;
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  std::int32_t subtype = kRectBox;
  std::int32_t arrow1 = 0;
  std::int32_t arrow2 = 0;
  IPoint thirdPoint;
  std::int32_t pointCount = 0;
  std::uint32_t shapeFlags = 0;

 private:
  void Draw(DrawTarget& target, bool gdi);
  void DrawLine(DrawTarget& target, bool gdi, const StrokePen& pen);
  void DrawDimension(DrawTarget& target, bool gdi, const StrokePen& pen);
  void Changed(std::uint32_t flags);
};

// A segment with terminators (styles 0..5) at both ends, drawn as the device-context path
// does: each end with a terminator pulls the shaft in by a 16-pixel vector, whose tip stays
// at the true end; a segment shorter than one pixel draws nothing. `headPen` strokes the
// terminators.
void DrawArrowLineGdi(DrawTarget& target, const IPoint& p1, const IPoint& p2, const StrokePen& pen,
                      const StrokePen& headPen, std::uint32_t colour, std::int32_t first, std::int32_t second);

// Builds rectangles and lines for records of category 3 without the polygon tail.
void RegisterRectKind(MeasureSession& session);

}  // namespace lumavist::measure
