// The select tool: picks handles, objects, labels and group labels of the current layer,
// drags them, and selects by rubber band.
#pragma once

#include <cstdint>

#include "measure/tools/drawing_tools.h"

namespace lumavist::measure {

enum class DragMode : std::int32_t {
  None = 0,
  Band = 1,
  MoveSelection = 2,
  MoveHandle = 3,
  MovePart = 4,
  MoveLabel = 5,
  MoveGroupLabel = 6,
};

class CSelectTool : public CTool {
 public:
  using CTool::CTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void DrawRubberBandD2D(BandPainter& painter) override;
  void DrawRubberBandGdi(BandPainter& painter) override;

  // True for an object under a drag that moves it (the label is hidden meanwhile).
  bool IsBeingEdited(const Mobj* o) const;

  bool dragging = false;
  bool labelDragBegun = false;  // a label drag has moved its label
  bool bandShown = false;
  std::int32_t partIndex = -1;
  std::uint32_t downFlags = 0;
  DragMode dragMode = DragMode::None;
  IPoint bandStart;
  IPoint bandEnd;
  IPoint lastImagePoint;

 private:
  IRect Band() const;
};

}  // namespace lumavist::measure
