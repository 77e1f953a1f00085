/*
 * Turns a left-button drag into one of several edits of the selection. OnButtonDown picks the
 * dragMode from what lies under the pointer, OnMouseMove applies the movement since the previous
 * event, and OnButtonUp reports the edit or selects by band, then clears the drag state. Objects
 * and handles are handled in image coordinates through lastImagePoint, while labels and the band
 * use view pixels through bandStart and bandEnd. The rubber band is drawn either directly on the
 * window or by the two paint methods, depending on rubberBandInPaint.
 */
#include "measure/tools/select_tool.h"

#include <algorithm>

namespace lumavist::measure {

namespace {

// The topmost object of the layer under the image point.
Mobj* TopmostAt(const CLayer& layer, const IPoint& p) {
  // Walked from the back, as later entries lie on top of earlier ones.
  const auto& objects = layer.Objects();
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    if ((*it)->HitTest(p)) return it->get();
  }
  return nullptr;
}

}  // namespace

IRect CSelectTool::Band() const { return IRect{bandStart.x, bandStart.y, bandEnd.x, bandEnd.y}.Normalized(); }

// True just for drags that change the objects themselves; band and label drags do not count, nor
// does an object outside its set's selection.
bool CSelectTool::IsBeingEdited(const Mobj* o) const {
  if (!dragging || !o) return false;
  if (dragMode != DragMode::MoveSelection && dragMode != DragMode::MoveHandle && dragMode != DragMode::MovePart) {
    return false;
  }
  const MeasurementSet* set = o->Set();
  return set && set->Selection().Contains(o);
}

void CSelectTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  if (!InClient(window, point)) return;
  MeasurementSet* set = tools_.SetOf(window);
  CLayer* layer = set ? set->CurrentLayer() : nullptr;
  const IPoint p = set ? set->Selection().ViewToImage(point) : point;
  // What these hold depends on the mode chosen below: partIndex is a handle number, a label part
  // or an index into the selection, and -1 stands for none.
  partIndex = -1;
  dragMode = DragMode::None;
  object = nullptr;

  // Handles of selected objects first, then objects (topmost first), labels, group labels.
  if (layer && !set->Selection().Selected().empty()) {
    for (Mobj* o : set->Selection().Selected()) {
      // Handle numbers start at 1, so 0 means no hit. The first selected object with a handle here
      // wins, even if another object lies above it.
      const std::int32_t h = o->HandleAt(p);
      if (h > 0) {
        partIndex = h;
        object = o;
        dragMode = DragMode::MoveHandle;
        o->ConstrainHandle(h, flags);
        break;
      }
    }
  }
  if (dragMode == DragMode::None && layer) {
    SelectionSet& sel = set->Selection();
    if (Mobj* hit = TopmostAt(*layer, p)) {
      object = hit;
      // Control asks for a part of the object; if SelectAt finds none, the press falls back to
      // moving the whole selection.
      if ((flags & kButtonControl) && sel.SelectAt(hit, p) >= 0) {
        dragMode = DragMode::MovePart;
      } else {
        dragMode = DragMode::MoveSelection;
        // An object that is already selected leaves the selection alone, so several objects can be
        // dragged by pressing on one of them.
        if (!sel.Contains(hit)) sel.SelectObject(hit, true, (flags & kButtonShift) != 0, true);
      }
    } else {
      std::int32_t part = -1;
      // Label hit tests take the view point, not the image point p.
      if (Mobj* labelled = layer->HitTestLabel(point, part)) {
        object = labelled;
        partIndex = part;
        dragMode = DragMode::MoveLabel;
        if (!sel.Contains(labelled)) sel.SelectObject(labelled, true, false, false);
        labelDragBegun = false;
      } else if (ObjectGroup* g = layer->HitTestGroupLabel(point)) {
        const bool allSelected = !g->members.empty() && std::all_of(g->members.begin(), g->members.end(),
                                                                   [&](const Mobj* m) { return sel.Contains(m); });
        if (!allSelected) sel.SelectGroupMembers(*g);
        // The group label is addressed through the selection index of the group's first member.
        // With A, B, C selected and a group of B and C, partIndex becomes 1. It stays -1 when that
        // member is not in the selection.
        partIndex = -1;
        if (!g->members.empty()) {
          const auto& s = sel.Selected();
          const auto it = std::find(s.begin(), s.end(), g->members.front());
          if (it != s.end()) partIndex = static_cast<std::int32_t>(it - s.begin());
        }
        dragMode = DragMode::MoveGroupLabel;
      }
    }
  }
  if (dragMode == DragMode::None) {
    if (set && !(flags & kButtonShift) && !set->Selection().Selected().empty()) {
      set->Selection().SelectObject(nullptr, true, false, false);
    }
    dragMode = DragMode::Band;
  }
  lastImagePoint = p;
  downFlags = flags;
  // Outside band mode, bandEnd serves as the previous pointer position in view pixels, from which
  // label moves are measured.
  bandStart = bandEnd = point;
  dragging = true;
  window.CaptureMouse();
}

void CSelectTool::OnMouseMove(ToolWindow& window, std::uint32_t, const IPoint& point) {
  // Events outside the client area change nothing, so the next one inside covers the whole
  // distance since the last accepted position.
  if (!InClient(window, point)) return;
  MeasurementSet* set = tools_.SetOf(window);
  CLayer* layer = set ? set->CurrentLayer() : nullptr;
  const IPoint p = set ? set->Selection().ViewToImage(point) : point;

  // Hovering tests handles, objects and labels in the same order as a press, so the cursor shows
  // what a press would grab.
  if (!dragging) {
    if (set) {
      for (Mobj* o : set->Selection().Selected()) {
        const std::int32_t h = o->HandleAt(p);
        if (h > 0) {
          window.SetCursor(ToolCursor::Handle, o->GetHandleCursor(h));
          return;
        }
      }
    }
    std::int32_t part = -1;
    if (layer && TopmostAt(*layer, p)) {
      window.SetCursor(ToolCursor::Move, 0);
    } else if (layer && (layer->HitTestLabel(point, part) || layer->HitTestGroupLabel(point))) {
      window.SetCursor(ToolCursor::Label, 0);
    } else {
      window.SetCursor(ToolCursor::Arrow, 0);
    }
    return;
  }

  if (dragMode == DragMode::Band) {
    if (tools_.rubberBandInPaint) {
      bandShown = true;
      window.InvalidateWindow();
    } else {
      // Drawing the same focus rectangle twice takes it off again, so the old band goes before the
      // new one is drawn. Empty bands are skipped in both places to keep the pairs matched.
      if (!Band().IsEmpty()) window.DrawFocusRect(Band());
      const IRect next = IRect{bandStart.x, bandStart.y, point.x, point.y}.Normalized();
      if (!next.IsEmpty()) window.DrawFocusRect(next);
    }
  } else if (set) {
    const IPoint d{p.x - lastImagePoint.x, p.y - lastImagePoint.y};
    SelectionSet& sel = set->Selection();
    switch (dragMode) {
      case DragMode::MoveSelection:
        if ((d.x || d.y) && sel.OffsetSelected(d, downFlags)) set->Repaint();
        window.SetCursor(ToolCursor::Move, 0);
        break;
      case DragMode::MoveHandle:
        // A handle is given the absolute image point, unlike the other drags, which pass an
        // offset. The selection may have changed during the drag, hence the Contains test.
        if (object && sel.Contains(object)) object->MoveHandle(partIndex, p, downFlags);
        if (object) window.SetCursor(ToolCursor::Handle, object->GetHandleCursor(partIndex));
        break;
      case DragMode::MovePart:
        // activePart belongs to the selection, and the part moved is that of its first object.
        if (sel.activePart >= 0 && !sel.Selected().empty()) {
          sel.Selected().front()->MovePart(d, sel.activePart, downFlags);
        }
        window.SetCursor(ToolCursor::Move, 0);
        break;
      case DragMode::MoveLabel:
        if (object) {
          if ((d.x || d.y) && sel.Contains(object)) {
            // An extra label or dimension first settles its offset (a dimension keeps one direction).
            if (!labelDragBegun && partIndex > 0) object->MoveLabel({0, 0}, -1);
            labelDragBegun = true;
            // Labels move in view pixels.
            object->MoveLabel({point.x - bandEnd.x, point.y - bandEnd.y}, partIndex);
          }
          window.SetCursor(ToolCursor::Label, 0);
        }
        break;
      case DragMode::MoveGroupLabel:
        if ((d.x || d.y) && layer) sel.MoveGroupLabel({point.x - bandEnd.x, point.y - bandEnd.y}, partIndex);
        window.SetCursor(ToolCursor::Label, 0);
        break;
      default: break;
    }
  }
  // Both positions advance together, after the cases above have used the old ones.
  lastImagePoint = p;
  bandEnd = point;
}

void CSelectTool::OnButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint&) {
  MeasurementSet* set = tools_.SetOf(window);
  CLayer* layer = set ? set->CurrentLayer() : nullptr;
  if (dragMode == DragMode::Band) {
    bandShown = false;
    // The band ends at the last accepted move; the position of the release itself is not used.
    const IRect band = Band();
    if (!band.IsEmpty()) {
      if (tools_.rubberBandInPaint) {
        window.InvalidateWindow();
      } else {
        // Takes off the band left by the last move.
        window.DrawFocusRect(band);
      }
      if (layer) layer->SelectInRect(band, (flags & kButtonControl) == 0);
    }
  } else if (dragMode != DragMode::None) {
    window.InvalidateWindow();
  }
  if (set) {
    SelectionSet& sel = set->Selection();
    // Null reports the selection as a whole; a dragged handle or a label part above 0 reports its
    // own object. Part 0 of a label and group labels send no such notice.
    if (dragMode == DragMode::MoveSelection || dragMode == DragMode::MovePart) {
      sel.NotifyEdited(nullptr);
    } else if (object && partIndex > 0) {
      sel.NotifyEdited(object);
    }
    // Label drags close with a zero offset, sent even if the pointer did not move. A group label
    // without a selection index is left out.
    if (dragMode == DragMode::MoveLabel && object && sel.Contains(object)) object->MoveLabel({0, 0}, partIndex);
    if (dragMode == DragMode::MoveGroupLabel && partIndex >= 0) sel.MoveGroupLabel({0, 0}, partIndex);
  }
  dragMode = DragMode::None;
  object = nullptr;
  partIndex = -1;
  dragging = false;
  // Capture is released last, when the drag state is already cleared, and only if this window
  // still holds it.
  if (window.HasCapture()) window.ReleaseMouse();
}

// Paints the band only in paint mode. Otherwise OnMouseMove has put it on the window itself, and a
// second drawing would disturb its draw-twice erasing.
void CSelectTool::DrawRubberBandD2D(BandPainter& painter) {
  if (tools_.rubberBandInPaint && bandShown && !Band().IsEmpty()) painter.StrokeBand(Band());
}

void CSelectTool::DrawRubberBandGdi(BandPainter& painter) {
  if (tools_.rubberBandInPaint && bandShown && !Band().IsEmpty()) painter.FocusBand(Band());
}

}  // namespace lumavist::measure
