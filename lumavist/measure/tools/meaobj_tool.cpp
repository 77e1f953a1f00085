/*
 * Measures a compound object by passing each input event to the tool of the member due next and
 * watching that tool's object pointer. PickTool chooses the tool from objectTypePick, the event
 * runs, and AddPick compares the pointer before and after: set before and null after means the
 * member was finished or dropped. Finished members collect in the layer's last group while its
 * labelled is 0; the last member sets it to 1 and the pick index restarts. Abort unwinds a
 * half-done group or leaves the tool.
 */
#include "measure/tools/meaobj_tool.h"

#include "measure/measurement_set.h"

namespace lumavist::measure {

void AddObjectTypeMember(CLayer& layer, Mobj& object, const ObjectTypePicks& type) {
  const auto& groups = layer.Groups();
  // Just the last group can count as open; once it is labelled, the next member starts a new one.
  ObjectGroup* open = groups.empty() || groups.back()->labelled ? nullptr : groups.back().get();
  if (!open) {
    auto group = std::make_unique<ObjectGroup>();
    group->type = type.name;
    group->switchFlag = type.switchFlag;
    group->labelIds = type.labelIds;
    group->labelled = 0;
    open = layer.AddGroup(std::move(group));
  }
  if (open) open->members.push_back(&object);
}

bool DiscardOpenObjectTypeGroup(CLayer& layer) {
  const auto& groups = layer.Groups();
  if (groups.empty() || groups.back()->labelled) return false;
  // A copy, because deleting the first member destroys the group and a reference to its list would
  // dangle.
  const std::vector<Mobj*> members = groups.back()->members;
  MeasurementSet* set = layer.Owner();
  // Where each member stood when it went, for the listeners (-1: already gone).
  ChangeRecord record;
  record.count = static_cast<std::int32_t>(members.size());
  record.layerIndex = set ? set->IndexOfLayer(&layer) : -1;
  record.hasPositions = true;
  // The first deletion takes the group with it (an open group holds at least one member).
  for (Mobj* m : members) {
    // Looked up right before each deletion, so a position already reflects the members removed
    // ahead of it. A missing member still gets its -1, which keeps positions as long as count.
    const std::int32_t at = layer.IndexOf(m);
    record.positions.push_back(at);
    if (at < 0) continue;
    if (set) set->Selection().Deselect(m);
    layer.DeleteObject(m);
  }
  layer.Invalidate();
  if (set) set->Announce(kEventObjectsRemoved, record);
  return true;
}

CTool* CMeaobjTool::PickTool() {
  const auto& type = tools_.objectTypePicks;
  if (!type || tools_.objectTypePick < 0 || static_cast<std::size_t>(tools_.objectTypePick) >= type->kinds.size())
    return nullptr;
  // SelectToolForKind takes no argument, so the kind has to be current first. It stays the
  // member's kind until AddPick or Abort puts it back.
  tools_.currentKind = type->kinds[static_cast<std::size_t>(tools_.objectTypePick)];
  return &tools_.SelectToolForKind();
}

void CMeaobjTool::OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  CTool* tool = PickTool();
  if (!tool) return;
  // The point tool keeps its newest point while a type is measured: that is the pick.
  const bool pointTool = tool == &tools_.ToolFor(ToolClass::Point);
  // Clearing the old point first tells a press that made a point from one that did not: before
  // ends up null in the second case and AddPick adds nothing.
  if (pointTool) tool->object = nullptr;
  Mobj* before = tool->object;
  tool->OnButtonDown(window, flags, point);
  if (pointTool) {
    before = tool->object;
    tool->object = nullptr;
  }
  AddPick(before, *tool, &window);
}

void CMeaobjTool::OnButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  Delegate(window, [&](CTool& tool) { tool.OnButtonUp(window, flags, point); });
}

void CMeaobjTool::OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  Delegate(window, [&](CTool& tool) { tool.OnMouseMove(window, flags, point); });
}

void CMeaobjTool::Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  CTool* tool = PickTool();
  if (!tool) return;
  Mobj* before = tool->object;
  if (!before) {
    Abort(tools_.SetOf(window));
    return;
  }
  tool->Cancel(window, flags, point);
  AddPick(before, *tool, &window);
}

void CMeaobjTool::OnRightButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) {
  Delegate(window, [&](CTool& tool) { tool.OnRightButtonUp(window, flags, point); });
}

std::int32_t CMeaobjTool::OnKeyDown(ToolWindow& window, std::int32_t key, std::int32_t repeat, std::uint32_t flags) {
  CTool* tool = PickTool();
  if (!tool) return 0;
  Mobj* before = tool->object;
  // With no member in progress, Delete belongs to the whole measurement; otherwise the member's
  // tool handles it.
  if (key == kKeyDelete && !before) {
    Abort(tools_.SetOf(window));
    return 0;
  }
  const std::int32_t used = tool->OnKeyDown(window, key, repeat, flags);
  AddPick(before, *tool, &window);
  return used;
}

void CMeaobjTool::AddPick(Mobj* before, CTool& tool, ToolWindow* window) {
  MeasurementSet* set = window ? tools_.SetOf(*window) : nullptr;
  CLayer* layer = set ? set->CurrentLayer() : nullptr;
  if (before && !tool.object && layer && tools_.objectTypePicks) {
    // The member's tool may have removed the object instead of finishing it, so before may no
    // longer be valid. Its place in the layer is checked before it is dereferenced.
    if (layer->IndexOf(before) < 0) {
      Abort(set);
    } else {
      const ObjectTypePicks& type = *tools_.objectTypePicks;
      AddObjectTypeMember(*layer, *before, type);
      ++tools_.objectTypePick;
      // With two kinds, the first member moves the pick from 0 to 1 and drawing goes on; the
      // second moves it to 2, which closes the group and sets the pick back to 0.
      if (static_cast<std::size_t>(tools_.objectTypePick) < type.kinds.size()) {
        // The member's tool may have cleared this on finishing, as CPolyTool::Finish does, but the
        // measurement is still under way.
        tools_.drawingWindow = window;
      } else {
        if (!layer->Groups().empty()) {
          ObjectGroup& group = *layer->Groups().back();
          group.labelled = 1;
          if (!group.members.empty()) set->Selection().SelectObject(group.members.back(), true, false, true);
        }
        set->Repaint();
        MeasureSession& session = set->Session();
        if (!session.Loading() && !session.astronomyEdition && set->View()) {
          if (session.propertyGrid) session.propertyGrid->Rebuild();
          if (session.hook) session.hook(kEventRelationCompleted, set->View(), {});
        }
        tools_.objectTypePick = 0;
        tools_.objectTypeName = type.name;
        tools_.drawingWindow = nullptr;
      }
    }
  }
  // Undoes the kind change made by PickTool, unless the select kind has become current meanwhile.
  if (tools_.currentKind != kKindSelect) tools_.currentKind = kKindObjectToObject;
}

void CMeaobjTool::Abort(MeasurementSet* set) {
  if (set && set->CurrentLayer()) DiscardOpenObjectTypeGroup(*set->CurrentLayer());
  tools_.ResetTools(set, nullptr);
  tools_.drawingWindow = nullptr;
  if (tools_.currentKind == kKindSelect) return;
  // Works in two stages: at pick 2 the type starts again from its first member, and a further
  // Abort at pick 0 forgets the type and returns to the select kind.
  if (tools_.objectTypePick != 0) {
    tools_.currentKind = kKindObjectToObject;
    tools_.objectTypePick = 0;
    return;
  }
  tools_.objectTypePicks.reset();
  tools_.objectType = -1;
  tools_.objectTypeName.clear();
  tools_.objectToObjectActive = false;
  tools_.currentKind = kKindSelect;
}

}  // namespace lumavist::measure
