// The object-to-object tool (kind 44): measures a user object type by drawing its member
// objects one after another with their own tools. Every finished member joins the layer's
// open group of the type; the last one closes the group, selects it and starts the type anew.
#pragma once

#include <cstdint>

#include "measure/tools/drawing_tools.h"

namespace lumavist::measure {

class CMeaobjTool : public CTool {
 public:
  using CTool::CTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  // With a member in progress its tool takes the button back; otherwise the measurement ends.
  void Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnRightButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  std::int32_t OnKeyDown(ToolWindow& window, std::int32_t key, std::int32_t repeat, std::uint32_t flags) override;

  // After an operation of the member's tool: a finished member joins the open group.
  void AddPick(Mobj* before, CTool& tool, ToolWindow* window);
  // Drops a begun measurement (the same type starts again), else leaves the tool.
  void Abort(MeasurementSet* set);

 private:
  // Makes the next member's kind current and gives its tool; null without a type.
  CTool* PickTool();
  // Runs one operation of the next member's tool, then takes what it finished.
  template <class Call>
  void Delegate(ToolWindow& window, Call call) {
    CTool* tool = PickTool();
    if (!tool) return;
    Mobj* before = tool->object;
    call(*tool);
    AddPick(before, *tool, &window);
  }
};

// Puts a finished member into the layer's open group of the type, opening one when none is open.
void AddObjectTypeMember(CLayer& layer, Mobj& object, const ObjectTypePicks& type);
// Takes the open group and its members out of the layer; false when none is open.
bool DiscardOpenObjectTypeGroup(CLayer& layer);

}  // namespace lumavist::measure
