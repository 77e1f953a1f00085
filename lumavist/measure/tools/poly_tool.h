// The tool of the vertex kinds: click-drawn shapes get a vertex per press and a rubber vertex
// that follows the pointer, freehand shapes collect vertices while the button is held; the
// right button takes back or ends by category; Control+press inserts a vertex into a
// selected polygon and Shift/Control+right press removes one.
#pragma once

#include <cstdint>

#include "measure/tools/drawing_tools.h"

namespace lumavist::measure {

class Poly;

// The category and Poly flags a vertex kind draws; false for other kinds.
bool PolyCategoryForKind(std::int32_t kind, std::int32_t& category, std::int32_t& flags);

class CPolyTool : public CTool {
 public:
  using CTool::CTool;
  void OnButtonDown(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnButtonUp(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void OnMouseMove(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  void Cancel(ToolWindow& window, std::uint32_t flags, const IPoint& point) override;
  // Delete ends every object in progress of the set; other keys as every tool.
  std::int32_t OnKeyDown(ToolWindow& window, std::int32_t key, std::int32_t repeat, std::uint32_t flags) override;

  static constexpr IPoint kNoClick{INT32_MIN, INT32_MIN};
  bool buttonDown = false;
  IPoint lastClickPoint = kNoClick;
  std::int32_t insertIndex = 0;  // the handle an inserted vertex is dragged by, 0 for none

 private:
  Poly* Building() const;
  // The one selected object when it is a polygon-like object that takes vertex edits.
  Poly* SelectedEditable(MeasurementSet& set, bool removal) const;
  void Finish(Poly& poly);
};

}  // namespace lumavist::measure
