/*
 * Routes a view's input to the tool of the current measurement kind and holds the rules those
 * tools share. ToolInput checks for a current layer, asks DrawingTools for the tool and forwards
 * the event. A tool's object in progress belongs to the layer, so the tool's pointer is cleared
 * before the object is removed, or through the session's callback when it is destroyed. The
 * current kind, the previous drawing kind and the drawing window are common state that a right
 * press, a reset or a new kind changes.
 */
#include "measure/tools/drawing_tools.h"

#include "measure/point.h"
#include "measure/tools/circle_tool.h"
#include "measure/tools/meaobj_tool.h"
#include "measure/tools/poly_tool.h"
#include "measure/tools/select_tool.h"
#include "measure/tools/shape_tools.h"

namespace lumavist::measure {

// Right and bottom are exclusive: a client area from 0 to 100 accepts 0 to 99.
bool InClient(const ToolWindow& window, const IPoint& p) {
  const IRect r = window.ClientRect();
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Every kind from 1 to 44 has an entry; 0, 45 and the rest fall to the inert class, whose tool
// ignores mouse input.
ToolClass ToolClassForKind(std::int32_t kind) {
  switch (kind) {
    case 1: return ToolClass::Select;
    case 2: return ToolClass::Point;
    case 3: case 4: return ToolClass::Angle;
    case 5: case 6: case 7: case 19: case 20: case 26: return ToolClass::Rect;
    case 8: case 24: case 25: case 30: case 31: case 32: case 33: case 34: case 37: case 42: case 43:
      return ToolClass::Poly;
    case 9: return ToolClass::Text;
    case 10: case 11: case 18: case 23: case 35: case 38: case 39: case 40: case 41: return ToolClass::Line2;
    case 12: case 13: case 14: case 15: case 16: case 17: case 21: case 22: case 36: return ToolClass::Circle;
    case 27: return ToolClass::Line3p;
    case 28: return ToolClass::Vline3p;
    case 29: return ToolClass::Hline3p;
    case 44: return ToolClass::ObjectToObject;
    default: return ToolClass::Inert;
  }
}

// ---- CTool

void CTool::Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  MeasurementSet* set = tools_.SetOf(window);
  if (object) {
    // The pointer is cleared before the removal, so the tool does not refer to the object while
    // the layer takes it out.
    Mobj* taken = object;
    object = nullptr;
    tools_.drawingWindow = nullptr;
    if (set && set->CurrentLayer()) set->CurrentLayer()->RemoveObject(taken);
    return;
  }
  if (!set) return;
  // The unsigned cast lets only 0 and 1 through, since a negative kind becomes a large number. For
  // those two the last drawing kind comes back, if there is one.
  if (static_cast<std::uint32_t>(tools_.currentKind) < 2) {
    if (tools_.previousDrawingKind >= 2) {
      tools_.currentKind = tools_.previousDrawingKind;
      tools_.previousDrawingKind = kKindSelect;
      // The restored tool gets a move at once, so the cursor fits it before the pointer moves
      // again.
      tools_.SelectToolForKind().OnMouseMove(window, flags, point);
    }
    return;
  }
  // From kind 12 a right press gives current 1 and previous 12; the next one brings 12 back and
  // sets previous to 1, which counts as nothing remembered.
  tools_.previousDrawingKind = tools_.currentKind;
  tools_.currentKind = kKindSelect;
}

std::int32_t CTool::OnKeyDown(ToolWindow& window, std::int32_t key, std::int32_t repeat, std::uint32_t flags) {
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return 0;
  CLayer* layer = set->CurrentLayer();
  switch (key) {
    case kKeyDelete:
      // While an object is built the selection is that object: it goes without a question.
      if (layer) layer->DeleteSelection(false, object == nullptr);
      return 1;
    case kKeyA:
      if (!(flags & kButtonControl)) return 0;
      if (layer) layer->SelectAll();
      return 1;
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown: {
      // The repeat count is the distance, so a held left key reported with repeat 3 moves the
      // selection by (-3, 0) in one step.
      const IPoint d = key == kKeyLeft ? IPoint{-repeat, 0}
                       : key == kKeyUp ? IPoint{0, -repeat}
                       : key == kKeyRight ? IPoint{repeat, 0}
                                          : IPoint{0, repeat};
      return set->Selection().OffsetSelected(d, kButtonNudge);
    }
    default: return 0;
  }
}

// ---- CPointTool

void CPointTool::OnButtonDown(ToolWindow& window, std::uint32_t, const IPoint& point) {
  if (!InClient(window, point)) return;
  if (!tools_.IsViewPointInImage(point, window)) {
    window.Beep();
    return;
  }
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return;
  const IPoint at = set->Selection().ViewToImage(point);
  const PointStyle& style = tools_.pointStyle;
  auto p = std::make_unique<Point>(at, style.size);
  // Stays unfinished until FinishNewObject below, after the point has been added and selected.
  p->finished = false;
  p->logpen = {0, 0, style.penColor};
  p->labelMix = style.labelMix;
  if (style.addDefaultLabelMeasures) style.addDefaultLabelMeasures(*p);
  // Fetched before ownership moves to the set; if the set declines the point, this pointer must
  // not be used.
  Mobj* created = p.get();
  if (set->AddObject(std::move(p))) return;  // no current layer: the object was not taken
  object = created;
  if (!set->Selection().Contains(created)) set->Selection().SelectObject(created, true, false, false);
  tools_.FinishNewObject(*created, true);
  // An object-to-object measurement collects the new point from the tool.
  if (!tools_.objectToObjectActive) object = nullptr;
}

// Only the measure cursor is set here, because IsViewPointInImage already shows the arrow when it
// answers false.
void CPointTool::OnMouseMove(ToolWindow& window, std::uint32_t, const IPoint& point) {
  if (!InClient(window, point)) return;
  if (!tools_.IsViewPointInImage(point, window)) return;
  window.SetCursor(ToolCursor::Measure, 0);
}

// ---- DrawingTools

DrawingTools::DrawingTools(MeasureSession& session)
    : session_(session),
      inert_(*this),
      select_(std::make_unique<CSelectTool>(*this)),
      point_(*this),
      circle_(std::make_unique<CCircleTool>(*this)),
      poly_(std::make_unique<CPolyTool>(*this)),
      rect_(std::make_unique<CRectTool>(*this)),
      text_(std::make_unique<CTextTool>(*this)),
      line3p_(std::make_unique<CLine3pTool>(*this, 0)),
      hline3p_(std::make_unique<CLine3pTool>(*this, 1)),
      vline3p_(std::make_unique<CLine3pTool>(*this, 2)),
      angle_(std::make_unique<CAngleTool>(*this)),
      line2_(std::make_unique<CLine2Tool>(*this)),
      meaobj_(std::make_unique<CMeaobjTool>(*this)) {
  // Both callbacks capture this object, so the destructor has to take them back.
  session_.objectDestroyed = [this](const Mobj* o) { DropToolObject(o); };
  // Dragged by the select tool, or still being built by a creating tool.
  session_.isBeingEdited = [this](const Mobj* o) {
    if (select_->IsBeingEdited(o)) return true;
    for (const CTool* t : CreatingTools())
      if (o && t->object == o) return true;
    return false;
  };
}

// The session outlives this body, and an object destroyed later would otherwise call into tools
// that are gone.
DrawingTools::~DrawingTools() {
  session_.objectDestroyed = nullptr;
  session_.isBeingEdited = nullptr;
}

CSelectTool& DrawingTools::SelectTool() { return *select_; }

bool DrawingTools::IsToolBuilt(std::int32_t kind) {
  const ToolClass c = ToolClassForKind(kind);
  return c == ToolClass::Select || c == ToolClass::Point || c == ToolClass::Circle || c == ToolClass::Poly ||
         c == ToolClass::Rect || c == ToolClass::Text || c == ToolClass::Line3p || c == ToolClass::Vline3p ||
         c == ToolClass::Hline3p || c == ToolClass::Angle || c == ToolClass::Line2 || c == ToolClass::ObjectToObject;
}

// The point tool is left out because it finishes its object within one press; ResetTools clears
// its pointer separately.
std::vector<CTool*> DrawingTools::CreatingTools() {
  return {circle_.get(), poly_.get(), rect_.get(), text_.get(), line3p_.get(), hline3p_.get(), vline3p_.get(),
          angle_.get(), line2_.get()};
}

CTool& DrawingTools::ToolFor(ToolClass c) {
  switch (c) {
    case ToolClass::Select: return *select_;
    case ToolClass::Point: return point_;
    case ToolClass::Circle: return *circle_;
    case ToolClass::Poly: return *poly_;
    case ToolClass::Rect: return *rect_;
    case ToolClass::Text: return *text_;
    case ToolClass::Line3p: return *line3p_;
    case ToolClass::Hline3p: return *hline3p_;
    case ToolClass::Vline3p: return *vline3p_;
    case ToolClass::Angle: return *angle_;
    case ToolClass::Line2: return *line2_;
    case ToolClass::ObjectToObject: return *meaobj_;
    default: return inert_;
  }
}

CTool& DrawingTools::SelectToolForKind() { return ToolFor(ToolClassForKind(currentKind)); }

// A switch to the select tool keeps the last drawing kind for the right button. Going from 12 to 1
// remembers 12, while going from 1 to 5 leaves the remembered kind alone.
void DrawingTools::SetActiveKind(std::int32_t kind) {
  if (currentKind >= 2) previousDrawingKind = currentKind;
  currentKind = kind;
  poly_->lastClickPoint = CPolyTool::kNoClick;
  // Any other kind ends the object-to-object measurement and forgets its type. Kind 44 keeps these
  // fields, and StartObjectType fills them after this call.
  if (kind != kKindObjectToObject) {
    objectToObjectActive = false;
    objectTypePicks.reset();
    objectType = -1;
    objectTypePick = 0;
    objectTypeName.clear();
  }
}

void DrawingTools::StartObjectType(std::int32_t index, const std::string& name) {
  SetActiveKind(kKindObjectToObject);
  objectType = index;
  objectTypePick = 0;
  objectTypeName = name;
}

// The name is copied by the other overload before the type is moved from. A type without member
// kinds selects the kind but does not start picking.
void DrawingTools::StartObjectType(std::int32_t index, ObjectTypePicks type) {
  StartObjectType(index, type.name);
  objectToObjectActive = !type.kinds.empty();
  if (objectToObjectActive) objectTypePicks = std::move(type);
}

// Does nothing without a current layer. Without a window it tries the view's own one; if there is
// none either, the steps that need a window are skipped and the objects in progress are still
// removed.
void DrawingTools::ResetTools(MeasurementSet* set, ToolWindow* window) {
  if (!set || !set->CurrentLayer()) return;
  if (!window && set->View()) window = set->View()->ToolTarget();
  if (window) select_->OnButtonUp(*window, kButtonReset, {0, 0});
  point_.object = nullptr;
  CLayer* layer = set->CurrentLayer();
  for (CTool* t : CreatingTools()) {
    // An object being built on another layer stays with its tool.
    if (!t->object || t->object->layer != layer) continue;
    Mobj* taken = t->object;
    t->object = nullptr;
    drawingWindow = nullptr;
    layer->RemoveObject(taken);
  }
  poly_->insertIndex = 0;
  // An object-to-object measurement hands the reset to the tool of its next pick and keeps going.
  if (objectToObjectActive && objectTypePicks && objectTypePick >= 0 &&
      static_cast<std::size_t>(objectTypePick) < objectTypePicks->kinds.size()) {
    // The kind of the next pick becomes current, so the lookup below returns that pick's tool.
    // With kinds {2, 12} and pick 1 this is the circle tool.
    currentKind = objectTypePicks->kinds[static_cast<std::size_t>(objectTypePick)];
    CTool& next = SelectToolForKind();
    if (window) next.OnButtonUp(*window, kButtonReset, {-1, -1});
    meaobj_->AddPick(next.object, next, window);
  }
}

// The pointer is only compared, never followed, as the object is being destroyed. Null has to be
// turned away because idle tools hold null: each would match and the drawing window would be
// cleared.
void DrawingTools::DropToolObject(const Mobj* o) {
  if (!o) return;
  std::vector<CTool*> all = CreatingTools();
  all.insert(all.end(), {select_.get(), &point_, &inert_});
  for (CTool* t : all) {
    if (t->object == o) {
      t->object = nullptr;
      drawingWindow = nullptr;
    }
  }
}

// The finished flag is set first, so the redraw and the completion event already meet a finished
// object. The intensity count of -1 and the cleared user values drop what was kept from the time
// of building.
void DrawingTools::FinishNewObject(Mobj& object, bool redraw) {
  object.finished = true;
  if (redraw) object.RequestRedraw();
  object.intensityCache.count = -1;
  object.ClearUserValues();
  object.NotifyLayerEvent(kEventObjectCompleted);
}

MeasurementSet* DrawingTools::SetOf(ToolWindow& window) const { return session_.FindMeasurementSet(window.View()); }

// The point is converted to image coordinates and all four image edges count as inside, unlike in
// InClient. A false answer also switches to the arrow cursor, including when the window has no
// set.
bool DrawingTools::IsViewPointInImage(const IPoint& point, ToolWindow& window) const {
  const MeasurementSet* set = SetOf(window);
  if (set) {
    const IPoint p = set->Selection().ViewToImage(point);
    const IRect b = set->ImageBounds().Normalized();
    if (p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom) return true;
  }
  window.SetCursor(ToolCursor::Arrow, 0);
  return false;
}

// ---- ToolInput

bool ToolInput::HasCurrentLayer() const {
  const MeasurementSet* set = tools_.SetOf(window_);
  return set && set->CurrentLayer();
}

void ToolInput::LeftDown(std::uint32_t flags, const IPoint& point) {
  MeasurementSet* set = tools_.SetOf(window_);
  if (!set) return;
  // Only the drawing kinds 2 to 44 may bring a layer into use: a set without layers gets a new
  // one, otherwise the first becomes current. The select tool does not cause this, hence the
  // second check below.
  if (!set->CurrentLayer() && tools_.currentKind >= 2 && tools_.currentKind <= 44) {
    if (set->Layers().empty()) {
      set->AddLayer(nullptr);
    } else {
      set->SetCurrentLayer(0);
    }
  }
  if (!set->CurrentLayer()) return;
  tools_.SelectToolForKind().OnButtonDown(window_, flags, point);
}

void ToolInput::LeftUp(std::uint32_t flags, const IPoint& point) {
  if (HasCurrentLayer()) tools_.SelectToolForKind().OnButtonUp(window_, flags, point);
}

void ToolInput::Move(std::uint32_t flags, const IPoint& point) {
  if (HasCurrentLayer()) tools_.SelectToolForKind().OnMouseMove(window_, flags, point);
}

void ToolInput::RightDown(std::uint32_t flags, const IPoint& point) {
  if (!HasCurrentLayer()) return;
  tools_.SelectToolForKind().Cancel(window_, flags, point);
  // Cancel may have changed the kind, so the tool is looked up again. The move lets the select
  // tool set its cursor right away; for a restored drawing kind Cancel has already sent one.
  if (tools_.currentKind == kKindSelect) tools_.SelectToolForKind().OnMouseMove(window_, flags, point);
}

void ToolInput::RightUp(std::uint32_t flags, const IPoint& point) {
  if (HasCurrentLayer() && !tools_.Session().astronomyEdition) {
    tools_.SelectToolForKind().OnRightButtonUp(window_, flags, point);
  }
}

// Returns 0, meaning the key was not used, when there is no current layer or in the astronomy
// edition.
std::int32_t ToolInput::KeyDown(std::int32_t key, std::int32_t repeat, std::uint32_t flags, const IPoint&) {
  if (!HasCurrentLayer() || tools_.Session().astronomyEdition) return 0;
  return tools_.SelectToolForKind().OnKeyDown(window_, key, repeat, flags);
}

void ToolInput::ModifierChanged(std::uint32_t flags, const IPoint& pointer) {
  if (!HasCurrentLayer()) return;
  // Mouse button bits are masked out and the synthetic bit is added: flags 0x5, left button and
  // Shift, arrive as 0x1004.
  tools_.SelectToolForKind().OnMouseMove(window_, kButtonSynthetic | (flags & (kButtonShift | kButtonControl)),
                                         pointer);
}

// Painting goes through the current kind's tool as well, so only that tool can show a rubber band.
void ToolInput::PaintD2D(BandPainter& painter) {
  if (HasCurrentLayer()) tools_.SelectToolForKind().DrawRubberBandD2D(painter);
}

void ToolInput::PaintGdi(BandPainter& painter) {
  if (HasCurrentLayer()) tools_.SelectToolForKind().DrawRubberBandGdi(painter);
}

}  // namespace lumavist::measure
