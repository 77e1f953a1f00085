// The tool of the circle kinds: the first press builds the circle of the current kind's
// subtype, each further press gives it a point until it answers that it is complete, and
// the pointer drags the point being placed.
#pragma once

#include "measure/tools/drawing_tools.h"

namespace lumavist::measure {

class CCircleTool : public CTool {
 public:
  using CTool::CTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
};

}  // namespace lumavist::measure
