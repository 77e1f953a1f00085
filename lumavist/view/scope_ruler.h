// A ruler along the top or left edge of an image window: ticks and labels in image pixels
// or in the current length unit, the pointer marker, and in manual-grid mode the guide
// markers. What it draws comes from ruler_ticks.h.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/window.h>

#include "view/grid.h"
#include "view/zoom.h"

namespace lumavist::view {

enum class RulerOrientation { Horizontal = 0, Vertical = 1 };

class ScopeRuler final : public wxWindow {
 public:
  static constexpr std::int32_t kNoOrigin = static_cast<std::int32_t>(0x80000000u);

  ScopeRuler(wxWindow* parent, RulerOrientation orientation, std::int32_t thickness, wxWindowID id = wxID_ANY);

  RulerOrientation Orientation() const { return orientation_; }
  void SetZoom(ZoomFraction z);
  // Pixels per metre (0: uncalibrated) and the current unit (units per metre; 0: the pixel).
  void SetCalibration(double resolution, double unitsPerMetre);
  // The image's top-left from the view's top-left; repaints when this ruler's coordinate changed.
  void SetOrigin(std::int32_t x, std::int32_t y);
  // The pointer in ruler coordinates along the ruler, or none.
  void SetPointer(std::optional<std::int32_t> position);
  void SetGridMode(GridMode mode);
  std::int32_t Lead() const { return orientation_ == RulerOrientation::Horizontal ? thickness_ : 0; }

 private:
  void OnPaint(wxPaintEvent& event);

  RulerOrientation orientation_;
  std::int32_t thickness_;
  ZoomFraction zoom_;
  double resolution_ = 0;
  double unitsPerMetre_ = 0;
  std::int32_t originX_ = kNoOrigin, originY_ = kNoOrigin;
  std::optional<std::int32_t> pointer_;
  GridMode gridMode_ = GridMode::None;
};

}  // namespace lumavist::view
