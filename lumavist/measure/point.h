// The point kind: a marked image position drawn as an upright cross, measuring its
// coordinates. `rect` holds the position twice.
#pragma once

#include <cstdint>

#include "measure/mobj.h"

namespace lumavist::measure {

inline constexpr std::int32_t kKindPoint = 2;
inline constexpr std::int32_t kMinPointSize = 2;
inline constexpr std::int32_t kMaxPointSize = 16;

class Point final : public Mobj {
 public:
  Point();
  Point(const IPoint& at, std::int32_t size);

  IPoint Position() const { return {rect.left, rect.top}; }

  std::int32_t GetMeasureKind() const override { return kKindPoint; }
  std::int32_t GetHandleCount() const override { return 1; }
  bool GetHandlePos(std::int32_t handle, DPoint& out) const override;
  // The square round handle 1, image pixels.
  bool GetHandleRect(std::int32_t handle, DPoint& topLeft, DPoint& bottomRight) const override;
  // The one cursor of point handles.
  std::int32_t GetHandleCursor(std::int32_t) const override { return kPointCursorSlot; }
  // Within `size` of the position on both axes, edges included; the zoom does not widen it.
  bool HitTest(const IPoint& p) const override;
  std::int32_t HitPart(const IPoint& p) const override { return HitTest(p) ? 1 : -1; }
  bool IsInRect(const IRect& r) const override;
  bool IsComplete() const override { return true; }
  void GetShapeInfo(ShapeInfo& shape) const override;

  // Moves the point, kept inside the image; false (and nobody told) when it stays put.
  bool MoveHandle(std::int32_t handle, const IPoint& p, std::uint32_t flags) override;
  // The position typed in the property grid; false when it is the present one.
  bool ApplyPointEdit(std::int32_t index, const IPoint& p) override;

  void DrawD2D(DrawTarget& target, bool noFrame) override;
  void DrawGdi(DrawTarget& target, bool noFrame) override;
  // Above the top end of the cross (code 4).
  std::int32_t GetLabelAnchorView(IPoint& out) const override;
  IPoint GetLabelAnchor() const override { return Position(); }
  // The coordinates in the length unit, then the user measurements.
  bool FormatLabelText(std::u16string& out) override;

  // The position in units.
  std::int32_t GetDefiningPoints(DPoint* out, std::int32_t room) const override;
  bool GetCenter(DPoint& out) const override;
  // Appearance rows (name, label items, label colour, cross size, pen colour), the position
  // and the user measurements, the editable point.
  bool FillProperties(ResultSheet& sheet, bool useCache) override;
  bool ApplyProperty(const ResultRow& row) override;

  // "type" "point" and "pt" the one position in a point list.
  bool PushLua(LuaTable& table) const override;

  std::uint32_t RecordSize() const override { return Mobj::RecordSize() + 4; }
  bool WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const override;
  bool ReadRecord(RecordReader& in, std::uint32_t size, std::int32_t version) override;

  std::int32_t size = 8;  // half the arm of the cross, image pixels

 private:
  // The cross's end points in view pixels: vertical arm, then horizontal arm.
  void CrossLines(DPoint (&lines)[4]) const;
};

// Builds points for records of category 0.
void RegisterPointKind(MeasureSession& session);

}  // namespace lumavist::measure
