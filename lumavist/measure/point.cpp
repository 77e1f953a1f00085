#include "measure/point.h"

#include <algorithm>

#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

Point::Point() : Mobj(0) {}

Point::Point(const IPoint& at, std::int32_t s) : Mobj(0, IRect{at.x, at.y, at.x, at.y}), size(s) { finished = true; }

bool Point::GetHandlePos(std::int32_t handle, DPoint& out) const {
  if (handle != 1) return false;
  out = {static_cast<double>(rect.left), static_cast<double>(rect.top)};
  return true;
}

bool Point::GetHandleRect(std::int32_t handle, DPoint& topLeft, DPoint& bottomRight) const {
  if (handle != 1) return false;
  const double x = rect.left, y = rect.top;
  topLeft = {x - size, y - size};
  bottomRight = {x + size, y + size};
  return true;
}

bool Point::HitTest(const IPoint& p) const {
  const IRect r = rect.Normalized();
  return p.x >= r.left - size && p.x <= r.right + size && p.y >= r.top - size && p.y <= r.bottom + size;
}

bool Point::IsInRect(const IRect& outer) const {
  const IRect r = rect.Normalized();
  const IRect o = outer.Normalized();
  return r.left - size >= o.left && r.right + size <= o.right && r.top - size >= o.top && r.bottom + size <= o.bottom;
}

void Point::GetShapeInfo(ShapeInfo& shape) const {
  shape.code = 0;
  shape.pointCount = 1;
  shape.points[0] = Position();
  FormatName(shape.name);
}

bool Point::MoveHandle(std::int32_t, const IPoint& p, std::uint32_t flags) {
  IPoint at = p;
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    at.x = std::clamp(at.x, b.left, std::max(b.left, b.right));
    at.y = std::clamp(at.y, b.top, std::max(b.top, b.bottom));
  }
  if (at == Position()) return false;
  rect = IRect{at.x, at.y, at.x, at.y};
  RequestRedraw();
  NotifyChanged((flags & (kEditCreatePoint | kEditKeyboardNudge)) == 0, true);
  return true;
}

bool Point::ApplyPointEdit(std::int32_t, const IPoint& p) {
  if (p == Position()) return false;
  rect = IRect{p.x, p.y, p.x, p.y};
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

void Point::CrossLines(DPoint (&lines)[4]) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const std::int32_t x = rect.left, y = rect.top;
  const std::int32_t left = MulDiv(x - size, n, d), right = MulDiv(x + size, n, d);
  const std::int32_t top = MulDiv(y - size, n, d), bottom = MulDiv(y + size, n, d);
  const std::int32_t cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;
  lines[0] = {double(cx), double(top)};
  lines[1] = {double(cx), double(bottom)};
  lines[2] = {double(left), double(cy)};
  lines[3] = {double(right), double(cy)};
}

void Point::DrawGdi(DrawTarget& target, bool noFrame) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  // The pen's width follows the zoom; 0 stays the thinnest line.
  const StrokePen pen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot),
                      static_cast<double>(MulDiv(logpen.width, n, d))};
  DPoint l[4];
  CrossLines(l);
  target.StrokeLine(l[0], l[1], pen);
  target.StrokeLine(l[2], l[3], pen);
  DrawLabelGdi(target, noFrame);
}

void Point::DrawD2D(DrawTarget& target, bool noFrame) {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const double width = logpen.width < 1 ? 1.0 : std::max(1.0, double(n) * logpen.width / d);
  const StrokePen pen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot), width};
  DPoint l[4];
  CrossLines(l);
  target.StrokeLine(l[0], l[1], pen);
  target.StrokeLine(l[2], l[3], pen);
  DrawLabelD2D(target, noFrame);
}

std::int32_t Point::GetLabelAnchorView(IPoint& out) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  out = {MulDiv(rect.left + labelOffset.x, n, d), MulDiv(rect.top + labelOffset.y - size, n, d)};
  return 4;
}

bool Point::FormatLabelText(std::u16string& out) {
  if (labelMix & (std::uint64_t{1} << kLabelCoordinates)) {
    const double ppu = PixelsPerUnit();
    const MeasurementSet* set = Set();
    const MeasureSession* session = set ? &set->Session() : nullptr;
    const std::int32_t decimals = session && session->decimals ? session->decimals() : 2;
    std::u16string line = Utf16FromUtf8(FormatPoint(rect.left / ppu, rect.top / ppu, decimals));
    const bool calibrated = set && set->Resolution() > kResolutionEpsilon;
    if (session && session->appendLengthUnit) session->appendLengthUnit(line, calibrated);
    if (!out.empty()) out += u'\n';
    out += line;
  }
  return Mobj::FormatLabelText(out);
}

bool Point::WriteRecord(std::uint8_t*& cursor, std::int32_t dx, std::int32_t dy) const {
  if (!Mobj::WriteRecord(cursor, dx, dy)) return false;
  PutI32(cursor, size);
  return true;
}

bool Point::ReadRecord(RecordReader& in, std::uint32_t recordSize, std::int32_t version) {
  if (!Mobj::ReadRecord(in, recordSize, version)) return false;
  in.I32(size);
  return in.ok();
}

void RegisterPointKind(MeasureSession& session) {
  session.RegisterKind(KindClass::Point, [](std::int32_t, MeasureSession&) { return std::make_unique<Point>(); });
}

}  // namespace lumavist::measure
