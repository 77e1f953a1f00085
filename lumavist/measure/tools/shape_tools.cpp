/*
 * Turns button presses and mouse moves into new measurement objects. A first press is checked,
 * converted to image coordinates and builds an object there; StartObject hands it to the current
 * layer, while the tool keeps just a raw pointer in object and sets tools_.drawingWindow alongside
 * it. Moves feed TrackCreate, and later presses either add a point or end in FinishObject, which
 * clears both fields. CLine2Tool::Cancel clears them too, for list lines ended with the right
 * button.
 */
#include "measure/tools/shape_tools.h"

#include "measure/angle.h"
#include "measure/line2.h"
#include "measure/rect_kind.h"
#include "measure/text_kind.h"

namespace lumavist::measure {

// ---- CCreatingTool

void CCreatingTool::OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  // Moves off the image are ignored, so the tracked point keeps its last position on the image.
  if (!InClient(window, point) || !tools_.IsViewPointInImage(point, window)) return;
  window.SetCursor(ToolCursor::Measure, 0);
  MeasurementSet* set = tools_.SetOf(window);
  if (!object || !set) return;
  object->TrackCreate(set->Selection().ViewToImage(point), flags);
  object->RequestRedraw();
}

// set and at may be used only after a true result: a window without a set leaves null in set, and
// at is filled last.
bool CCreatingTool::AcceptPress(ToolWindow& window, const IPoint& point, MeasurementSet*& set, IPoint& at) {
  if (!InClient(window, point)) return false;
  if (!tools_.IsViewPointInImage(point, window)) {
    window.Beep();
    return false;
  }
  set = tools_.SetOf(window);
  if (!set) return false;
  at = set->Selection().ViewToImage(point);
  return true;
}

bool CCreatingTool::StartObject(ToolWindow& window, MeasurementSet& set, std::unique_ptr<Mobj> created) {
  // Taken before the move, because ownership passes to the set while the tool still has to refer
  // to the object.
  Mobj* raw = created.get();
  created->AddDefaultLabelMeasures(set.Session());
  if (set.AddObject(std::move(created))) return false;  // no current layer: not taken
  tools_.drawingWindow = &window;
  object = raw;
  if (!set.Selection().Contains(raw)) set.Selection().SelectObject(raw, true, false, false);
  return true;
}

Mobj* CCreatingTool::FinishObject() {
  Mobj* done = object;
  // Both fields are cleared before FinishNewObject runs, so the tool is already idle during that
  // call. The returned pointer does not own the object, and is null when nothing was in progress.
  object = nullptr;
  tools_.drawingWindow = nullptr;
  if (done) tools_.FinishNewObject(*done, true);
  return done;
}

// Needs an object in progress; the callers test object first.
void CCreatingTool::AddPointOrFinish(const IPoint& at, std::uint32_t flags) {
  if (object->AddPoint(at, flags)) object->RequestRedraw();
  else FinishObject();
}

// ---- CRectTool

void CRectTool::OnButtonDown(ToolWindow& window, std::uint32_t, const IPoint& point) {
  const std::int32_t subtype = RectSubtypeForKind(tools_.currentKind);
  if (ToolClassForKind(tools_.currentKind) != ToolClass::Rect || subtype < 0) return;
  MeasurementSet* set = nullptr;
  IPoint at;
  // The second press must pass these checks too: one beside the image beeps and leaves the shape
  // in progress.
  if (!AcceptPress(window, point, set, at)) return;
  if (object) {
    // The second corner stays where the last move put it.
    FinishObject();
    return;
  }
  const RectDefaults style = tools_.rectDefaults ? tools_.rectDefaults(subtype) : RectDefaults{};
  // Both corners start at the press, so a press at image point (10, 20) gives the rectangle 10,
  // 20, 10, 20 until a move tracks the second corner.
  StartObject(window, *set, std::make_unique<Rect>(subtype, IRect{at.x, at.y, at.x, at.y}, style));
}

// ---- CLine3pTool

std::int32_t CLine3pTool::Subtype() const {
  return variant == 1 ? kRectHLine3p : variant == 2 ? kRectVLine3p : kRectLine3p;
}

void CLine3pTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  MeasurementSet* set = nullptr;
  IPoint at;
  if (!AcceptPress(window, point, set, at)) return;
  if (object) {
    // The second press places the third point; the third press is refused and finishes.
    AddPointOrFinish(at, flags);
    return;
  }
  const RectDefaults style = tools_.rectDefaults ? tools_.rectDefaults(Subtype()) : RectDefaults{};
  StartObject(window, *set, std::make_unique<Rect>(Subtype(), IRect{at.x, at.y, at.x, at.y}, style));
}

// ---- CAngleTool

void CAngleTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  const std::int32_t kind = tools_.currentKind;
  if (kind != kKindAngle3 && kind != kKindAngle4) return;
  MeasurementSet* set = nullptr;
  IPoint at;
  if (!AcceptPress(window, point, set, at)) return;
  if (object) {
    AddPointOrFinish(at, flags);
    return;
  }
  const bool fourPoint = kind == kKindAngle4;
  const AngleDefaults style = tools_.angleDefaults ? tools_.angleDefaults(fourPoint) : AngleDefaults{};
  StartObject(window, *set, std::make_unique<Angle>(at, fourPoint, style));
}

// ---- CLine2Tool

void CLine2Tool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  const auto subtype = Line2SubtypeForKind(tools_.currentKind);
  // A kind that is not a line subtype is ignored silently; the beep is kept for a line press
  // beside the image.
  if (!subtype || !tools_.IsViewPointInImage(point, window)) {
    if (subtype) window.Beep();
    return;
  }
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return;
  const IPoint at = set->Selection().ViewToImage(point);
  if (object) {
    AddPointOrFinish(at, flags);
    return;
  }
  const Line2Defaults style = tools_.line2Defaults ? tools_.line2Defaults(*subtype) : Line2Defaults{};
  StartObject(window, *set, std::make_unique<Line2>(*subtype, at, style));
}

void CLine2Tool::Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point)) return;
  if (!object) {
    CTool::Cancel(window, flags, point);
    return;
  }
  auto* line = dynamic_cast<Line2*>(object);
  // A line with a fixed number of points ignores the right button and stays in progress.
  if (!line || !line->IsList()) return;
  MeasurementSet* set = tools_.SetOf(window);
  // The tool lets go of the line first, as the line may be removed from its layer below.
  object = nullptr;
  tools_.drawingWindow = nullptr;
  // The object was in the layer from its first press: it stays there, complete, or goes.
  if (line->DropTrackedPoint()) line->finished = true;
  else if (set && set->CurrentLayer()) set->CurrentLayer()->RemoveObject(line);
}

// ---- CTextTool

void CTextTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  MeasurementSet* set = nullptr;
  IPoint at;
  if (!AcceptPress(window, point, set, at)) return;
  if (!object) {
    const TextDefaults style = tools_.textDefaults ? tools_.textDefaults() : TextDefaults{};
    StartObject(window, *set, std::make_unique<Text>(at, style));
    return;
  }
  // Unlike the rectangle tool, the box takes the press itself as its second corner, not the last
  // move.
  object->TrackCreate(at, flags);
  auto* text = dynamic_cast<Text*>(FinishObject());
  if (!text) return;
  CLayer* layer = text->layer;
  const MeasureSession& session = set->Session();
  // Without an askText callback the result is nullopt, which counts as Cancel and removes the box
  // below.
  const std::optional<std::u16string> edited =
      session.askText ? session.askText(text->text) : std::optional<std::u16string>{};
  // The dialog ran modally: the box may have gone with its layer meanwhile.
  bool present = false;
  // Compares the layer pointer with the living layers before using it; the short circuit keeps
  // IndexOf from being called on a layer that is gone.
  for (const auto& l : set->Layers()) present = present || (l.get() == layer && layer->IndexOf(text) >= 0);
  if (!present) return;
  // Unchanged text needs no redraw; longer text is cut to kMaxTextUnits UTF-16 units.
  if (edited && *edited != text->text) {
    text->text = edited->substr(0, kMaxTextUnits);
    text->RequestRedraw();
  }
  if (!edited || text->text.empty()) layer->RemoveObject(text);
}

}  // namespace lumavist::measure
