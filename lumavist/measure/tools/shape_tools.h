// The tools that build two-point shapes, angles and texts: the rectangle tool (rectangles,
// ellipses, lines and the arrow: press, move, press), the three-point dimension-line tools
// (press, move, press, move, press) and the text tool (press, move, press, then the text
// dialog).
#pragma once

#include <cstdint>

#include "measure/tools/drawing_tools.h"

namespace lumavist::measure {

// What the creating tools share: the opening of a press and the tracking move.
class CCreatingTool : public CTool {
 public:
  using CTool::CTool;
  // The measuring cursor; with an object in progress the point becomes its tracked point.
  void OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;

 protected:
  // The checks of a press: inside the client area and on the image (else a beep). Gives the
  // window's set and the image point; false when the press is refused.
  bool AcceptPress(ToolWindow& window, const IPoint& point, MeasurementSet*& set, IPoint& at);
  // Adds a new object to the current layer, makes it the object in progress and the only
  // selected object; false when the set has no current layer.
  bool StartObject(ToolWindow& window, MeasurementSet& set, std::unique_ptr<Mobj> created);
  // Completes the object in progress and goes idle.
  Mobj* FinishObject();
  // A later press of a point-by-point tool: the object takes the point, or finishes when it
  // refuses it.
  void AddPointOrFinish(const IPoint& at, std::uint32_t flags);
};

class CRectTool : public CCreatingTool {
 public:
  using CCreatingTool::CCreatingTool;
  // The first press builds the shape at the point, the second finishes it where the last
  // move left the second point.
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
};

// Variant 0 makes LINE3P, 1 HLINE3P, 2 VLINE3P.
class CLine3pTool : public CCreatingTool {
 public:
  CLine3pTool(DrawingTools& tools, std::int32_t variant) : CCreatingTool(tools), variant(variant) {}
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  std::int32_t Subtype() const;

  const std::int32_t variant;
};

// Kind 3 makes ANGLE3 (three presses: first arm end, vertex, second arm end), kind 4 ANGLE4
// (four presses: both ends of the first line, then of the second); the press the angle
// refuses finishes it.
class CAngleTool : public CCreatingTool {
 public:
  using CCreatingTool::CCreatingTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
};

// Kinds 10, 11, 18, 23, 35, 38, 39, 40 and 41 make the nine line subtypes: the press the
// object refuses finishes it; the list subtypes (39, 41) take presses until the right button,
// which drops the tracked point and keeps the object when three points remain.
class CLine2Tool : public CCreatingTool {
 public:
  using CCreatingTool::CCreatingTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
};

class CTextTool : public CCreatingTool {
 public:
  using CCreatingTool::CCreatingTool;
  // The first press builds an empty box, the second fixes its second corner and asks for
  // the text: Cancel or an empty text removes the box.
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
};

}  // namespace lumavist::measure
