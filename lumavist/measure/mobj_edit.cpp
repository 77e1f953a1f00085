// The object base's default editing bodies: hits with a zoom-dependent tolerance, the eight
// handles of `rect`, moves kept on the image, point edits from the property grid and pens.
#include <algorithm>

#include "measure/hit_geometry.h"
#include "measure/label_layout.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"

namespace lumavist::measure {

namespace {
// Edits `rect` in place and then reports the edit. A handle drag or a move is first limited to the
// image bounds, when the object has a set; then the rectangle changes, a redraw is requested and
// `NotifyChanged` runs. The flag test here decides whether that call keeps the caches: a plain
// drag step keeps them, a creation point or a keyboard nudge does not. `Translate` stands outside
// this path and only shifts the numbers.
bool CompletesChange(std::uint32_t flags) { return (flags & (kEditCreatePoint | kEditKeyboardNudge)) != 0; }
}  // namespace

bool Mobj::HitTest(const IPoint& p) const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  const MeasurementSet* set = Set();
  const double t = ImageTolerance(set ? set->Session().hitTolerance : 3.2, n, d);
  return PointNearBox({rect.left, rect.top}, {rect.right, rect.bottom}, p, logpen.width, t);
}

bool Mobj::MoveHandle(std::int32_t handle, const IPoint& point, std::uint32_t flags) {
  IPoint p = point;
  if (const MeasurementSet* set = Set()) {
    const IRect b = set->ImageBounds().Normalized();
    // Both limits are inclusive. The bounds are normalized first because `std::clamp` is undefined
    // when low exceeds high.
    p.x = std::clamp(p.x, b.left, b.right);
    p.y = std::clamp(p.y, b.top, b.bottom);
  }
  const IRect before = rect;
  switch (handle) {
    case 1: rect.left = p.x; rect.top = p.y; break;
    case 2: rect.top = p.y; break;
    case 3: rect.right = p.x; rect.top = p.y; break;
    case 4: rect.right = p.x; break;
    case 5: rect.right = p.x; rect.bottom = p.y; break;
    case 6: rect.bottom = p.y; break;
    // Edges may cross: with left 10 and right 50, handle 4 dragged to x 5 leaves right at 5, so
    // readers of `rect` cannot assume left <= right.
    case 7: rect.left = p.x; rect.bottom = p.y; break;
    case 8: rect.left = p.x; break;
    default: break;
  }
  const bool changed = rect != before;
  if (changed) RequestRedraw();
  NotifyChanged(!CompletesChange(flags), true);
  return changed;
}

bool Mobj::ClampOffset(IPoint& delta) const {
  const MeasurementSet* set = Set();
  if (!set) return delta.x != 0 || delta.y != 0;
  return ClampLabelOffset(delta, rect, set->ImageBounds());
}

void Mobj::Offset(const IPoint& delta, std::uint32_t flags) {
  if (delta.x == 0 && delta.y == 0) return;
  IPoint d = delta;
  if (!ClampOffset(d)) return;
  // Sums are formed in 64 bits because int32 addition near the limits would overflow before
  // `Saturate` sees it.
  rect = {Saturate(std::int64_t{rect.left} + d.x), Saturate(std::int64_t{rect.top} + d.y),
          Saturate(std::int64_t{rect.right} + d.x), Saturate(std::int64_t{rect.bottom} + d.y)};
  RequestRedraw();
  NotifyChanged(!CompletesChange(flags), true);
}

void Mobj::Translate(std::int32_t dx, std::int32_t dy) {
  // The delta is subtracted: dx 10 takes left from 100 to 90.
  rect = {Saturate(std::int64_t{rect.left} - dx), Saturate(std::int64_t{rect.top} - dy),
          Saturate(std::int64_t{rect.right} - dx), Saturate(std::int64_t{rect.bottom} - dy)};
}

bool Mobj::ApplyPointEdit(std::int32_t index, const IPoint& p) {
  if (index == 0) {
    if (p == IPoint{rect.left, rect.top}) return false;
    rect.left = p.x;
    rect.top = p.y;
  } else if (index == 1) {
    if (p == IPoint{rect.right, rect.bottom}) return false;
    rect.right = p.x;
    rect.bottom = p.y;
  } else {
    return false;
  }
  RequestRedraw();
  // A typed point is a finished edit, so the caches are not kept.
  NotifyChanged(false, true);
  return true;
}

StrokePen Mobj::CreatePen() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  return ZoomedPen(logpen, n, d);
}

double Mobj::GetLineWidthD2D() const {
  std::int32_t n = 1, d = 1;
  Zoom(n, d);
  return LineWidthD2D(logpen.width, n, d);
}

}  // namespace lumavist::measure
