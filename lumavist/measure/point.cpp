/*
 * Implements a measured object that is one image position, kept as a rectangle whose corners
 * coincide, with a cross of `size` pixels to each side. Hit tests and records work in image
 * pixels; drawing and the label anchor scale by the zoom fraction, and measured values divide by
 * the pixels per unit. Position edits replace the rectangle, request a redraw and then notify,
 * while an edit that changes nothing returns false and notifies nobody. Label text, properties,
 * script table and records combine the point's own part with that of the base class.
 */
#include "measure/point.h"

#include <algorithm>

#include "measure/label_items.h"
#include "measure/lua_table.h"
#include "measure/measurement_set.h"
#include "measure/object_record.h"
#include "measure/result_sheet.h"
#include "measure/value_texts.h"

namespace lumavist::measure {

Point::Point() : Mobj(0) {}

// Finished from the start, since one position is all the shape needs.
Point::Point(const IPoint& at, std::int32_t s) : Mobj(0, IRect{at.x, at.y, at.x, at.y}), size(s) { finished = true; }

// Handles count from 1, so 0 is refused like any other number.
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

// The whole cross must fit, not just its centre: at x 10 with size 8 it spans 2 to 18, so an outer
// left edge of 3 rejects it.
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
    // Both image edges are allowed positions. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    at.x = std::clamp(at.x, b.left, std::max(b.left, b.right));
    at.y = std::clamp(at.y, b.top, std::max(b.top, b.bottom));
  }
  // Compared after the clamp, so dragging further outside an edge the point already touches counts
  // as no move.
  if (at == Position()) return false;
  rect = IRect{at.x, at.y, at.x, at.y};
  RequestRedraw();
  // The first argument is false while the point is being created or nudged by keyboard, and true
  // for other moves.
  NotifyChanged((flags & (kEditCreatePoint | kEditKeyboardNudge)) == 0, true);
  return true;
}

// The index is ignored because there is one point. The position is taken as given, without the
// clamp that MoveHandle applies.
bool Point::ApplyPointEdit(std::int32_t, const IPoint& p) {
  if (p == Position()) return false;
  rect = IRect{p.x, p.y, p.x, p.y};
  RequestRedraw();
  NotifyChanged(false, true);
  return true;
}

// The arm ends are scaled first and the centre is taken halfway between the scaled ends, so
// rounding cannot push the crossing off the middle by more than the halving itself. With x 10,
// size 8 and zoom 1/2, the ends are 1 and 9 and the centre is 5.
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
  // The pen's width follows the zoom; 0 stays the thinnest line.
  const StrokePen pen = CreatePen();
  DPoint l[4];
  CrossLines(l);
  target.StrokeLine(l[0], l[1], pen);
  target.StrokeLine(l[2], l[3], pen);
  DrawLabelGdi(target, noFrame);
}

void Point::DrawD2D(DrawTarget& target, bool noFrame) {
  // Styles above kPenDashDotDot are held at that one, and the width comes from the Direct2D rule
  // instead of CreatePen.
  const StrokePen pen{logpen.color, std::min<std::uint32_t>(logpen.style, kPenDashDotDot), GetLineWidthD2D()};
  DPoint l[4];
  CrossLines(l);
  target.StrokeLine(l[0], l[1], pen);
  target.StrokeLine(l[2], l[3], pen);
  DrawLabelD2D(target, noFrame);
}

std::int32_t Point::GetLabelAnchorView(IPoint& out) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  // The size is subtracted before scaling, so the gap between position and label grows with the
  // zoom as the cross does.
  out = {MulDiv(rect.left + labelOffset.x, n, d), MulDiv(rect.top + labelOffset.y - size, n, d)};
  return 4;
}

bool Point::PushLua(LuaTable& table) const {
  if (!Mobj::PushLua(table)) return false;
  const IPoint at = Position();
  table.Set("type", std::string("point")).Set("pt", LuaPointList({&at, 1}));
  return true;
}

bool Point::FormatLabelText(std::u16string& out) {
  std::u16string line;
  // The shifted one is 64 bits wide to match the mask; a plain int could not reach the upper bits.
  if ((labelMix & (std::uint64_t{1} << kLabelCoordinates)) && FormatCentre(line)) {
    const MeasurementSet* set = Set();
    const MeasureSession* session = set ? &set->Session() : nullptr;
    if (session && session->appendLengthUnit) session->appendLengthUnit(line, IsCalibrated());
    // The coordinates start a new line after text already in `out`, and the base class then adds
    // its part behind them.
    if (!out.empty()) out += u'\n';
    out += line;
  }
  return Mobj::FormatLabelText(out);
}

// The count is returned even when `out` is null or has no room, so a caller can ask for it first.
std::int32_t Point::GetDefiningPoints(DPoint* out, std::int32_t room) const {
  if (out && room >= 1) GetCenter(out[0]);
  return 1;
}

bool Point::GetCenter(DPoint& out) const {
  const double ppu = PixelsPerUnit();
  // The division is done in double: pixel 50 at 2.5 pixels per unit gives 20.
  out = {rect.left / ppu, rect.top / ppu};
  return true;
}

// The sheet's mask selects the blocks independently, so one call may add several of them or none.
bool Point::FillProperties(ResultSheet& sheet, bool useCache) {
  const MeasurementSet* set = Set();
  const MeasureSession* session = set ? &set->Session() : nullptr;
  if (sheet.mask & kSheetAppearance) {
    AddNameRow(sheet);
    AddLabelItemsRow(sheet);
    AddLabelColourRow(sheet);
    sheet.AddIntRangeRow(kRowPointSize, size, kMinPointSize, kMaxPointSize);
    // Without a session default the present colour fills both halves of the pair.
    const std::uint32_t pen = session && session->defaultPenColour ? session->defaultPenColour(kKindPoint) : logpen.color;
    sheet.AddIntPairRow(kRowPenColour, static_cast<std::int32_t>(logpen.color), static_cast<std::int32_t>(pen));
  }
  if (sheet.mask & kSheetValues) {
    AddCoordinateRow(sheet, session ? session->Translate("ids_position") : u"ids_position", Position());
    Mobj::FillProperties(sheet, useCache);
  }
  if (sheet.mask & kSheetPoints) sheet.AddPointRow(u"", Position());
  return true;
}

// True means the row was recognised, even if its value was already set; false leaves an unknown
// row type to the caller. Redraw and notification happen only on a real change.
bool Point::ApplyProperty(const ResultRow& row) {
  if (ApplyLabelItems(row)) return true;
  bool changed = false;
  switch (row.type) {
    case kRowLabelColour:
      changed = labelColor != static_cast<std::uint32_t>(row.value);
      labelColor = static_cast<std::uint32_t>(row.value);
      break;
    case kRowPointSize: {
      // Clamped before comparing, so 40 entered on a point already at the maximum of 16 is not a
      // change.
      const std::int32_t s = std::clamp(row.value, kMinPointSize, kMaxPointSize);
      changed = size != s;
      size = s;
      break;
    }
    case kRowPenColour:
      changed = logpen.color != static_cast<std::uint32_t>(row.value);
      logpen.color = static_cast<std::uint32_t>(row.value);
      break;
    default:
      return false;
  }
  if (changed) {
    RequestRedraw();
    NotifyLayerEvent(kEventAppearance);
  }
  return true;
}

// The size follows the base part as four bytes, which RecordSize counts and ReadRecord expects in
// the same place.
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
