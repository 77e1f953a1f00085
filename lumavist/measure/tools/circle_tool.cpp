/*
 * Builds a circle over several presses and drags its pending point with the pointer in between.
 * The first press creates the object, hands it to the set and keeps a plain pointer; later presses
 * add points until AddPoint returns false, which finishes the circle and frees the tool for the
 * next one.
 */
#include "measure/tools/circle_tool.h"

#include <memory>

#include "measure/circle.h"

namespace lumavist::measure {

void CCircleTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point)) return;
  if (!tools_.IsViewPointInImage(point, window)) {
    window.Beep();
    return;
  }
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return;
  const IPoint at = set->Selection().ViewToImage(point);
  if (object) {
    if (object->AddPoint(at, flags)) {
      object->RequestRedraw();
      return;
    }
    // The tool lets go before FinishNewObject sends its completion event, so whoever receives it
    // no longer finds the circle in progress.
    Mobj* done = object;
    object = nullptr;
    tools_.drawingWindow = nullptr;
    tools_.FinishNewObject(*done, true);
    return;
  }
  const auto subtype = CircleSubtypeForKind(tools_.currentKind);
  if (!subtype) return;
  const CircleStyle style = tools_.circleStyle ? tools_.circleStyle(*subtype) : InitialCircleStyle(*subtype);
  auto circle = std::make_unique<Circle>(at, *subtype, style);
  circle->labelColor = set->Session().labelColor;
  circle->AddDefaultLabelMeasures(set->Session());
  // Taken before the move, since the unique pointer is empty afterwards; it is used only once
  // AddObject has accepted the circle.
  Mobj* created = circle.get();
  if (set->AddObject(std::move(circle))) return;  // no current layer: the object was not taken
  tools_.drawingWindow = &window;
  object = created;
  if (!set->Selection().Contains(created)) set->Selection().SelectObject(created, true, false, false);
}

void CCircleTool::OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point)) return;
  if (!tools_.IsViewPointInImage(point, window)) return;
  window.SetCursor(ToolCursor::Measure, 0);
  if (!object) return;
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return;
  object->TrackCreate(set->Selection().ViewToImage(point), flags);
  object->RequestRedraw();
}

}  // namespace lumavist::measure
