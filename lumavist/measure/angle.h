// The angle kind: ANGLE3 (two arms meeting at a vertex, three clicks) and ANGLE4 (two
// separately drawn lines whose directed angle is measured where they meet, four clicks).
// Points past `count` are meaningless: never drawn, hit or measured.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "measure/mobj.h"

namespace lumavist::measure {

inline constexpr std::int32_t kKindAngle3 = 3;
inline constexpr std::int32_t kKindAngle4 = 4;
inline constexpr std::int32_t kCategoryAngle = 1;
inline constexpr std::uint8_t kAngle3 = 0;
inline constexpr std::uint8_t kAngle4 = 1;
// `markerFlags`: the arc (or the square of a right angle) between the arms.
inline constexpr std::uint32_t kAngleMarker = 0x1;
// Property rows of the kind beyond the shared ones: the ANGLE4 terminator and the marker.
inline constexpr std::int32_t kRowAngleArrow = 25;
inline constexpr std::int32_t kRowAngleMarker = 35;
// The tail after the base record.
inline constexpr std::uint32_t kAngle3TailSize = 29;
inline constexpr std::uint32_t kAngle4TailSize = 38;
// No marker below this angle (radians, 10 degrees).
inline constexpr double kMinMarkerAngle = 0.17453292519943295;

// What a new angle takes from its family's settings ("ANGLE_" or "ANGLE4P_").
struct AngleDefaults {
  LogPen pen{kPenSolid, 1, 0x00FFFF};
  std::uint64_t labelMix = 0x100;
  std::int32_t arrow = 0;  // ANGLE4: 0 none, 1 open, 2 filled arrowhead
  bool marker = false;
  std::uint32_t labelColor = 255;
};

// The point at distance `r` from `from` towards `towards`; straight down or up when both
// share their x (a zero difference counts as down).
DPoint PointAtDistance(const DPoint& from, const DPoint& towards, double r);

class Angle final : public Mobj {
 public:
  // The bare ANGLE3 the record factory reads into: count 3, every point 0.
  explicit Angle(const AngleDefaults& defaults = {});
  // A new angle at its first click: p1 and p2 there, count 2.
  Angle(const IPoint& first, bool fourPoint, const AngleDefaults& defaults);
  ~Angle() override;

  bool IsFourPoint() const { return subtype == kAngle4; }

  std::int32_t GetMeasureKind() const override { return IsFourPoint() ? kKindAngle4 : kKindAngle3; }
  void GetShapeInfo(ShapeInfo& shape) const override;
  bool IsComplete() const override { return count == (IsFourPoint() ? 4 : 3); }

  std::int32_t GetHandleCount() const override { return count; }
  bool GetHandlePos(std::int32_t handle, DPoint& out) const override;
  std::int32_t GetHandleCursor(std::int32_t) const override { return kPointCursorSlot; }
  bool HitTest(const IPoint& p) const override;
  bool IsInRect(const IRect& r) const override;
  // ANGLE4: 0 the first line, 1 the second; -1 otherwise.
  std::int32_t HitPart(const IPoint& p) const override;
  bool ClampOffset(IPoint& delta) const override;
  void Offset(const IPoint& delta, std::uint32_t flags) override;
  void Translate(std::int32_t dx, std::int32_t dy) override;
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override;
  void TrackCreate(const IPoint& p, std::uint32_t flags) override;
  bool AddPoint(const IPoint& p, std::uint32_t flags) override;
  void MovePart(const IPoint& delta, std::int32_t part, std::uint32_t flags) override;
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;

  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;

  std::int32_t GetDefiningPoints(DPoint* out, std::int32_t room) const override;
  // Radians in [0, pi]; false while incomplete.
  bool GetAngle(double& out) const override;
  bool GetStartPoint(DPoint& out) const override;
  bool GetEndPoint(DPoint& out) const override;
  bool GetCenter(DPoint& out) const override;
  // The crossing of the two ANGLE4 lines (image pixels); false when incomplete or parallel.
  bool Intersection(DPoint& out) const;

  // ANGLE3: the vertex (code 1); ANGLE4: the crossing inside the image, else the end of the
  // first line nearer to it, else p1 (code 4).
  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  IPoint GetLabelAnchor() const override { return IsFourPoint() ? pts[0] : pts[1]; }
  bool FormatLabelText(std::u16string& out) override;

  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;
  // "type" "angle", the points and "angle"; false while incomplete.
  bool PushLua(LuaTable& table) const override;

  std::uint32_t RecordSize() const override;
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  std::array<IPoint, 4> pts{};  // p1..p4
  std::int32_t count = 3;
  std::uint8_t subtype = kAngle3;
  std::int32_t arrow = 0;
  std::uint32_t markerFlags = 0;

 private:
  void Changed(std::uint32_t flags);
  // 0 the first arm or line, 1 the second, -1 none (incomplete angles are never hit).
  std::int32_t SegmentAt(const IPoint& p) const;
  // The point `TrackCreate` and `AddPoint` place for the point being defined (index `count`).
  IPoint Constrained(const IPoint& p, std::int32_t index, std::uint32_t flags) const;
  void Draw(DrawTarget& target, bool gdi);
  void DrawAngle3(DrawTarget& target, bool gdi, const StrokePen& pen);
  void DrawAngle4(DrawTarget& target, bool gdi, const StrokePen& pen);
  // The marker radius in view pixels: the zoomed pen width plus 13 pixels at 96 DPI.
  double MarkerRadius() const;
  void StrokeMarkerArc(DrawTarget& target, const DPoint& centre, double r, double startDeg, double endDeg,
                       const StrokePen& pen) const;
};

// Builds angles for records of category 1; `style` gives the ANGLE3 family's defaults.
void RegisterAngleKind(MeasureSession& session, std::function<AngleDefaults()> style);

}  // namespace lumavist::measure
