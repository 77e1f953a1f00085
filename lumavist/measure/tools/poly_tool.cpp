/*
 * Builds vertex objects from mouse input and edits the vertices of a selected one. The first press
 * adds a new Poly to the current layer and keeps a pointer in object; later presses and moves
 * extend it through AddPoint and TrackCreate until its point count or Cancel ends it. Click-drawn
 * shapes carry a trailing rubber vertex, which a press fixes in place before adding the next. With
 * nothing in progress, Control+press inserts a vertex and insertIndex drags it until release.
 * lastClickPoint filters repeated events at one view position.
 */
#include "measure/tools/poly_tool.h"

#include "measure/poly.h"

namespace lumavist::measure {

namespace {

// Tells whether a shape with a fixed number of points is done. It is asked after TrackCreate has
// placed the rubber vertex and before another is added, so that vertex counts as the final one.
// With one handle per vertex, a category 3 shape has two after the first press, three after the
// second, and finishes on the third. Other categories give false and are ended by Cancel.
bool CompleteByCount(const Poly& p) {
  const std::int32_t handles = p.GetHandleCount();
  if (p.category == 5) return handles == ((p.polyFlags & kPolyThreePointEllipse) ? 3 : 5);
  return p.category == 3 && handles == 3;
}

}  // namespace

// On false, flags has been zeroed but category is left as it was, so callers must test the result.
// Both ellipse kinds share category 5 and differ only in the flag.
bool PolyCategoryForKind(std::int32_t kind, std::int32_t& category, std::int32_t& flags) {
  flags = 0;
  switch (kind) {
    case kKindPoly: category = 6; return true;
    case kKindCurve1: category = 16; return true;
    case kKindCurve2: category = 17; return true;
    case kKindLineMulti: category = 19; return true;
    case kKindEllipse5p: category = 5; return true;
    case kKindEllipse3p: category = 5; flags = kPolyThreePointEllipse; return true;
    case kKindRect3: category = 3; return true;
    case kKindPoly2: category = 26; return true;
    case kKindPolyHollowness: category = 22; return true;
    case kKindNcr1: category = 29; return true;
    case kKindNcr2: category = 30; return true;
    default: return false;
  }
}

// The cast relies on OnButtonDown storing nothing but a Poly in object.
Poly* CPolyTool::Building() const { return static_cast<Poly*>(object); }

Poly* CPolyTool::SelectedEditable(MeasurementSet& set, bool removal) const {
  const auto& selected = set.Selection().Selected();
  if (selected.size() != 1) return nullptr;
  auto* poly = dynamic_cast<Poly*>(selected[0]);
  if (!poly) return nullptr;
  const std::int32_t c = poly->category;
  // Category 17 takes inserted vertices but not removals.
  const bool fits = c == 6 || c == 22 || c == 29 || (!removal && c == 17);
  return fits ? poly : nullptr;
}

// Ends drawing but leaves the object in its layer. Clearing object is also what tells
// CMeaobjTool::AddPick that a member is complete.
void CPolyTool::Finish(Poly& poly) {
  object = nullptr;
  tools_.drawingWindow = nullptr;
  tools_.FinishNewObject(poly, true);
}

void CPolyTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point)) return;
  if (!tools_.IsViewPointInImage(point, window)) {
    window.Beep();
    return;
  }
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return;
  buttonDown = true;
  const IPoint at = set->Selection().ViewToImage(point);
  if (Poly* poly = Building()) {
    // A second press on the same view pixel, as in a double-click, would add a duplicate vertex.
    if (point == lastClickPoint) return;
    if (IsFreehandCategory(poly->category)) {
      if (!poly->AddPoint(at, flags | kButtonSynthetic)) return;
      lastClickPoint = point;
      poly->RequestRedraw();
      return;
    }
    // The rubber vertex moves to the press and becomes a real one; the AddPoint below then
    // supplies the next rubber vertex, unless the shape is already complete.
    poly->TrackCreate(at, flags);
    if (CompleteByCount(*poly)) {
      poly->RequestRedraw();
      Finish(*poly);
      return;
    }
    poly->AddPoint(at, flags);
    lastClickPoint = point;
    poly->RequestRedraw();
    // A just started inner ring gets its rubber vertex too.
    if ((poly->category == 22 || poly->category == 29) && poly->drawingInner && poly->inner.size() == 1) {
      poly->AddPoint(at, flags);
      poly->RequestRedraw();
    }
    return;
  }
  if (flags & kButtonControl) {
    Poly* target = SelectedEditable(*set, false);
    if (!target) return;
    const std::int32_t n = target->HandleAt(at);
    if (n == 0) return;
    const auto outerCount = static_cast<std::int32_t>(target->outer.size());
    // Handles are numbered from 1, outer ring first and inner ring after it. With 4 outer
    // vertices, handle 4 is the last outer one and handle 6 gives 2 in the inner ring.
    const bool inserted = n <= outerCount ? target->InsertVertex(static_cast<std::size_t>(n), false, at)
                                          : target->InsertVertex(static_cast<std::size_t>(n - outerCount), true, at);
    // The new vertex follows the handle that was hit, so inserting at handle 4 makes the drag move
    // handle 5.
    if (inserted) insertIndex = n + 1;
    return;
  }
  std::int32_t category = 0, polyFlags = 0;
  if (!PolyCategoryForKind(tools_.currentKind, category, polyFlags)) return;
  lastClickPoint = point;
  const PolyDefaults defaults = tools_.polyStyle ? tools_.polyStyle(category) : PolyDefaults{};
  auto created = std::make_unique<Poly>(IRect{at.x, at.y, at.x, at.y}, category, polyFlags, defaults);
  created->AddDefaultLabelMeasures(tools_.Session());
  // Taken before the move below, since created is empty afterwards. The layer owns the object from
  // then on.
  Poly* poly = created.get();
  if (set->AddObject(std::move(created))) return;  // no current layer: nothing was taken
  tools_.drawingWindow = &window;
  object = poly;
  if (!set->Selection().Contains(poly)) set->Selection().SelectObject(poly, true, false, false);
  poly->AddPoint(at, flags);
  poly->RequestRedraw();
  // Freehand shapes collect their points from the pointer's path and need no rubber vertex.
  if (!IsFreehandCategory(category)) {
    poly->AddPoint(at, flags);  // the rubber vertex
    poly->RequestRedraw();
  }
}

void CPolyTool::OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point) || !tools_.IsViewPointInImage(point, window)) return;
  window.SetCursor(ToolCursor::Measure, 0);
  MeasurementSet* set = tools_.SetOf(window);
  if (!set) return;
  const IPoint at = set->Selection().ViewToImage(point);
  if (Poly* poly = Building(); poly && point != lastClickPoint) {
    if (!IsFreehandCategory(poly->category)) {
      poly->TrackCreate(at, flags);
      poly->RequestRedraw();
      return;
    }
    // With the button up the pointer only previews; with it held, each accepted point becomes a
    // vertex. A refused point leaves lastClickPoint unchanged.
    if (!buttonDown) {
      poly->TrackCreate(at, flags);
    } else if (!poly->AddPoint(at, flags)) {
      return;
    }
    lastClickPoint = point;
    poly->RequestRedraw();
    return;
  }
  Poly* target = SelectedEditable(*set, false);
  if (!target) return;
  if (insertIndex != 0) {
    target->MoveHandle(insertIndex, at, flags);
    return;
  }
  if (flags & (kButtonShift | kButtonControl)) {
    if (const std::int32_t n = target->HandleAt(at)) window.SetCursor(ToolCursor::Handle, target->GetHandleCursor(n));
  }
}

void CPolyTool::OnButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (flags & kButtonReset) return;
  buttonDown = false;
  // A release outside the image ends the drag of an inserted vertex too.
  insertIndex = 0;
  if (!tools_.IsViewPointInImage(point, window)) {
    window.Beep();
    return;
  }
  MeasurementSet* set = tools_.SetOf(window);
  Poly* poly = Building();
  // Category 16 is the only one that also takes a vertex where the button is released.
  if (!set || !poly || poly->category != 16) return;
  if (poly->AddPoint(set->Selection().ViewToImage(point), flags | kButtonSynthetic)) {
    lastClickPoint = point;
    poly->RequestRedraw();
  }
}

void CPolyTool::Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point)) return;
  MeasurementSet* set = tools_.SetOf(window);
  // Drops the tool's pointer before the layer removes the object, so object does not outlive it.
  auto discard = [&](Poly* poly) {
    object = nullptr;
    tools_.drawingWindow = nullptr;
    if (set && set->CurrentLayer()) set->CurrentLayer()->RemoveObject(poly);
  };
  Poly* poly = Building();
  // The result of RemoveLastPoint means different things per ring. On the outer ring, failure
  // discards the object and success keeps it in progress; on the inner ring, success finishes it
  // and failure leaves it in progress.
  if (poly && IsTwoRingCategory(poly->category)) {
    if (poly->drawingInner) {
      if (poly->RemoveLastPoint()) Finish(*poly);
    } else if (!poly->RemoveLastPoint()) {
      discard(poly);
    }
    return;
  }
  if (poly && (poly->category == 3 || poly->category == 5)) {
    if (poly->RemoveLastPoint()) {
      // The last remaining vertex takes over as the rubber vertex and jumps to the pointer without
      // waiting for a move.
      if (set) poly->TrackCreate(set->Selection().ViewToImage(point), flags);
      poly->RequestRedraw();
    } else {
      discard(poly);
    }
    return;
  }
  if (poly) {
    // Finishing first clears object whether or not the shape survives. CMeaobjTool::AddPick then
    // tells the two cases apart by looking for it in the layer.
    Finish(*poly);
    // The rubber vertex goes; too few vertices left take the object with it.
    if (!poly->RemoveLastPoint() && set && set->CurrentLayer()) set->CurrentLayer()->RemoveObject(poly);
    return;
  }
  if (!(flags & (kButtonShift | kButtonControl))) {
    CTool::Cancel(window, flags, point);
    return;
  }
  if (!set) return;
  Poly* target = SelectedEditable(*set, true);
  if (!target) return;
  const IPoint at = set->Selection().ViewToImage(point);
  const std::int32_t count = target->GetHandleCount();
  // Handles run from 1 while vertex indexes run from 0: with 4 outer vertices, handle 6 gives i =
  // 5 and removes inner vertex 1. The loop must end after a removal, because count is then out of
  // date.
  for (std::int32_t h = 1; h <= count; ++h) {
    DPoint tl, br;
    if (!target->GetHandleRect(h, tl, br) || at.x < tl.x || at.x > br.x || at.y < tl.y || at.y > br.y) continue;
    const auto i = static_cast<std::size_t>(h - 1);
    if (i < target->outer.size()) target->RemoveVertexAt(i, false);
    else target->RemoveVertexAt(i - target->outer.size(), true);
    return;
  }
}

std::int32_t CPolyTool::OnKeyDown(ToolWindow& window, std::int32_t key, std::int32_t repeat, std::uint32_t flags) {
  if (key != kKeyDelete) return CTool::OnKeyDown(window, key, repeat, flags);
  tools_.ResetTools(tools_.SetOf(window), &window);
  return 1;
}

}  // namespace lumavist::measure
