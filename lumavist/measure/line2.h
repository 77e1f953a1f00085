// The line-family kind: constructions of straight segments whose mutual relation is measured.
// One class serves nine subtypes, fixed when the object is made: two parallels and their
// distance (PARALLEL2), two perpendiculars (VERTICAL4), a point's perpendicular onto a base
// (VERTICAL3), the centre lines of two strips (PARALLEL4), two free segments compared as a
// profile degree or a flatness ratio, a point's parallel to a base (PARALLEL3), and the list
// forms: any number of parallels (PARALLELANY) or perpendiculars (VERTICALANY) to one base.
// Points are image pixels; the list subtypes keep theirs in `anyPoints`, the others in P0..P7.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "measure/mobj.h"

namespace lumavist::measure {

enum Line2Subtype : std::int32_t {
  kLine2Parallel2 = 0,
  kLine2Vertical4 = 1,
  kLine2Vertical3 = 2,
  kLine2Parallel4 = 3,
  kLine2ProfileDegree = 4,
  kLine2FlatnessRatio = 5,
  kLine2ParallelAny = 6,
  kLine2Parallel3 = 7,
  kLine2VerticalAny = 8,
};
inline constexpr std::int32_t kLine2SubtypeCount = 9;
// `options` bit: PARALLELANY measures every point from the base, not from the previous one.
inline constexpr std::int32_t kLine2Cumulative = 0x1;
// Key flags of presses and drags.
inline constexpr std::uint32_t kLine2KeyShift = 0x4;
inline constexpr std::uint32_t kLine2KeyCtrl = 0x8;
// Property rows of the auxiliary pen and the cumulative switch.
inline constexpr std::int32_t kRowAuxPenOn = 12;
inline constexpr std::int32_t kRowAuxPenWidth = 13;
inline constexpr std::int32_t kRowAuxPenColour = 14;
inline constexpr std::int32_t kRowAuxPenStyle = 15;
inline constexpr std::int32_t kRowCumulative = 34;
// The tail after the base record, without the list.
inline constexpr std::uint32_t kLine2TailSize = 104;

// The measurement kind (10 outside 0..8) and geometry category (-1 outside) of a subtype.
std::int32_t Line2MeasureKind(std::int32_t subtype);
std::int32_t Line2Category(std::int32_t subtype);
// The subtype a measurement kind builds; nothing for kinds of other classes.
std::optional<std::int32_t> Line2SubtypeForKind(std::int32_t kind);

// What a new object takes from its family's settings.
struct Line2Defaults {
  LogPen pen{kPenSolid, 1, 0xC000FF};
  std::uint64_t labelMix = 0x10;
  bool auxOn = true;
  LogPen auxPen{kPenSolid, 2, 0xC000FF};
  bool cumulative = false;
  std::uint32_t labelColor = 255;
};

// The constructions the values, drawing and editing rest on (image pixels).
// Not negative when R and S lie on the same side of line AB, or on it.
double SideProduct(const DPoint& a, const DPoint& b, const DPoint& r, const DPoint& s);
// The foot of the perpendicular from P onto line AB; rounded unless the line is upright or level.
DPoint FootOfPerpendicular(const DPoint& a, const DPoint& b, const DPoint& p);
// The distance of line CD from line AB: only C enters unless a line is upright or level.
double ParallelLineDistance(const DPoint& a, const DPoint& b, const DPoint& c, const DPoint& d);
// Add 0.5 and truncate toward zero.
std::int32_t RoundHalfUp(double v);

class Line2 final : public Mobj {
 public:
  // The empty object the record factory reads into: subtype 0, no points.
  explicit Line2(const Line2Defaults& defaults = {});
  // A new object at its first click.
  Line2(std::int32_t subtype, const IPoint& first, const Line2Defaults& defaults);
  ~Line2() override;

  bool IsList() const { return subtype == kLine2ParallelAny || subtype == kLine2VerticalAny; }
  // P0..P7.
  IPoint& P(std::int32_t i) { return i < 4 ? points[static_cast<std::size_t>(i)] : points2[static_cast<std::size_t>(i - 4)]; }
  const IPoint& P(std::int32_t i) const {
    return i < 4 ? points[static_cast<std::size_t>(i)] : points2[static_cast<std::size_t>(i - 4)];
  }
  std::int32_t ListCount() const { return static_cast<std::int32_t>(anyPoints.size()); }

  std::int32_t GetCategory() const override { return Line2Category(subtype); }
  std::int32_t GetMeasureKind() const override { return Line2MeasureKind(subtype); }
  void GetShapeInfo(ShapeInfo& shape) const override;
  bool IsComplete() const override;

  std::int32_t GetHandleCount() const override { return IsList() ? ListCount() : pointCount; }
  bool GetHandlePos(std::int32_t handle, DPoint& out) const override;
  std::int32_t GetHandleCursor(std::int32_t) const override { return kPointCursorSlot; }
  bool HitTest(const IPoint& p) const override;
  bool IsInRect(const IRect& r) const override;
  std::int32_t HitPart(const IPoint& p) const override;
  // Part 1: the dimension segment of PARALLEL2 and PARALLEL4 showing the distance, or the second
  // length label; part 0: the main label.
  bool HitTestLabel(const IPoint& viewPoint, std::int32_t& part) const override;
  // Part 1 slides the dimension segment along the first line, or moves the second label;
  // part -1 (a drag begins) keeps the offset to one component along the first line.
  void MoveLabel(const IPoint& delta, std::int32_t part) override;
  bool ClampOffset(IPoint& delta) const override;
  void Offset(const IPoint& delta, std::uint32_t flags) override;
  void Translate(std::int32_t dx, std::int32_t dy) override;
  void ConstrainHandle(std::int32_t handle, std::uint32_t flags) override;
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override;
  void TrackCreate(const IPoint& p, std::uint32_t flags) override;
  bool AddPoint(const IPoint& p, std::uint32_t flags) override;
  void MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) override;
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;
  // The tool's cancel of a list object: drops the tracked point; false when fewer than three
  // points remain (the object is then to be removed).
  bool DropTrackedPoint();

  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

  std::int32_t GetDefiningPoints(DPoint* out, std::int32_t room) const override;
  bool GetLength(double& out) const override;
  bool GetSecondLength(double& out) const override;
  bool GetAngle(double& out) const override;
  bool GetSecondAngle(double& out) const override;
  bool GetDistance(double& out) const override;
  bool GetStartPoint(DPoint& out) const override;
  bool GetEndPoint(DPoint& out) const override;
  std::uint32_t GetSegmentCount() const override;
  // -1 the last further point.
  bool GetSegmentLength(std::int32_t index, double& out) const override;
  bool GetMeanSegmentLength(double& out) const override;

  // Constructions in image pixels.
  // The base segment moved so that its midpoint lies on `p`.
  std::array<DPoint, 2> ParallelThroughPoint(const DPoint& p) const;
  // The midline of the PARALLEL4 pair from P(first)..P(first + 3), with doubled coordinates.
  std::array<DPoint, 2> DoubledMidline(std::int32_t first) const;
  // VERTICAL4's foot of P2 on line P0P1 (four points only).
  std::optional<DPoint> PerpendicularFoot() const;
  // PARALLEL2 (four points) and PARALLEL4 (eight): the segment from the reference point on the
  // first line to its foot on the second.
  std::optional<std::array<DPoint, 2>> DimensionSegment() const;
  // The same with the lines it joins: R on `first`, F on `target`; `slid` when the dimension
  // offset moved R along the first line.
  struct Dimension {
    DPoint r, f;
    std::array<DPoint, 2> first, target;
    bool slid = false;
  };
  std::optional<Dimension> DimensionGeometry() const;
  // VERTICAL3: the parallel to the base through P2, as long as the base and centred on P2;
  // nothing for a degenerate base.
  std::optional<std::array<DPoint, 2>> CentredParallelSegment() const;
  // List point i (from 2) with its foot F on the segment it is measured from.
  struct PointDim {
    DPoint q, f;
    std::array<DPoint, 2> reference;
  };
  PointDim PointDimension(std::int32_t i) const;

  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  IPoint GetLabelAnchor() const override;
  bool HasValueLabel() const override;
  bool FormatLabelText(std::u16string& out) override;
  void ResetExtraRects() override { secondLabelRect = {}; }
  // The distance beside the dimension segment (PARALLEL2, PARALLEL4, PARALLEL3), the lengths of
  // both segments (VERTICAL4, VERTICAL3); with `measureOnly` their rectangles only.
  void DrawExtraD2D(DrawTarget* target, bool measureOnly, bool noFrame) override;
  void DrawExtraGdi(DrawTarget* target, bool measureOnly, bool noFrame) override;

  // "type" (by subtype), the points and the subtype's values; false while the object lacks
  // the points its values need.
  bool PushLua(LuaTable& table) const override;

  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;

  std::uint32_t RecordSize() const override;
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  std::array<IPoint, 4> points{};   // P0..P3
  std::int32_t pointCount = 0;      // 0 for the list subtypes
  std::int32_t subtype = kLine2Parallel2;
  std::array<IPoint, 4> points2{};  // P4..P7 (PARALLEL4)
  std::vector<IPoint> anyPoints;    // the list subtypes: the base, then the further points
  std::int32_t options = 0;
  std::int32_t blogpenx = 0;
  LogPen logpenx;
  std::int32_t logpenxHeight = 0;   // stored and written back, never used
  IPoint secondOffset;
  IRect secondLabelRect;

 private:
  void Changed(std::uint32_t flags);
  // The key constraint of the second point: Control levels it with `first`, else Shift uprights it.
  static IPoint KeyConstrained(const IPoint& p, const IPoint& first, std::uint32_t flags);
  // The foot of P2 on line P0P1, truncated (VERTICAL3's P3).
  void UpdateFoot();
  void ConstrainFourthPoint();
  // PARALLEL4: Pi onto the parallel through its partner.
  void ProjectOntoParallel(std::int32_t i);
  // PARALLEL2 / VERTICAL4 editing: Pt onto the parallel or perpendicular through its partner.
  void SnapToPartner(std::int32_t t);
  // PARALLEL4 Control-drag of Pm: every other point of m's parity onto the line through its
  // partner parallel to the dragged segment.
  void RotateParallelSet(std::int32_t m);
  // A typed coordinate ('X' or 'Y') of point `index`, kept to the subtype's constraint.
  void EditCoordinate(std::int32_t index, char axis, std::int32_t v);
  // The points a move checks and moves.
  std::vector<IPoint*> MovedPoints(bool forClamp);
  // The segments hits and drawing use, in drawing order.
  std::vector<std::array<DPoint, 2>> Segments() const;
  double HitTolerance() const;
  void Draw(DrawTarget& target, bool gdi, bool noFrame);
  // The extension lines of VERTICAL4 and VERTICAL3 in the auxiliary pen.
  void DrawPerpendicularExtensions(DrawTarget& target, const StrokePen& aux);
  // The list subtypes' segments to each further point's foot and their value labels.
  void DrawPointDimensions(DrawTarget& target, const StrokePen& aux, bool gdi, bool noFrame);
  void DrawExtra(DrawTarget* target, bool measureOnly, bool noFrame, bool gdi);
  // VERTICAL4 and VERTICAL3: the slopes of both segments in one row.
  void AddSlopePairRow(ResultSheet& sheet) const;
  IPoint remembered_{};
  std::array<IPoint, 8> snapshot_{};  // P0..P7 when a Control-drag of a PARALLEL4 handle began
};

// Builds empty line objects for the categories 8, 9, 14, 20, 23, 25, 27 and 28; `style` gives
// the PARALLEL family's defaults (the factory's auxiliary pen).
void RegisterLine2Kind(MeasureSession& session, std::function<Line2Defaults()> style);

}  // namespace lumavist::measure
