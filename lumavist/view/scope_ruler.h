// A ruler along the top or left edge of an image window: ticks and labels in image pixels
// or in the current length unit, the pointer marker, and in manual-grid mode the guide
// markers from which guide lines are dragged into the view. What it draws comes from
// ruler_ticks.h; the guides themselves are the view's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "viewstate/grid.h"
#include "view/zoom.h"

namespace lumavist::measure {
struct LengthUnit;
struct LengthUnitTable;
}

namespace lumavist::view {

class ImageViewWindow;
class GridPresets;

enum class RulerOrientation { Horizontal = 0, Vertical = 1 };

// Commands of the rulers' grid menu besides the grid modes: divide, save a preset, presets.
inline constexpr std::int32_t kCmdDivideGrid = 31525, kCmdSaveGridPreset = 31522, kCmdFirstGridPreset = 30210,
                              kCmdLastGridPreset = 30229, kCmdGridPresetManager = 31523, kCmdGridSettings = 30978,
                              kCmdMergeGrid = 31686;

// The rulers' context menu: with a unit table (microscope edition), first the "Length Unit"
// submenu (measure::BuildUnitMenu) and "Angle Unit..."; then the grid commands and the preset list ("No Preset" when empty).
std::unique_ptr<wxMenu> RulerContextMenu(const GridPresets& presets, const measure::LengthUnitTable* units = nullptr);
// Rebuilds the preset list of a "Preset" menu: every item after its first separator goes;
// then one item per preset (kCmdFirstGridPreset + index, "&" doubled), or, with no presets,
// one disabled item `none` with the command `placeholder`. A menu without a separator is
// left as it is.
void FillGridPresetMenu(wxMenu& menu, const GridPresets& presets, int placeholder, const wxString& none);

// Where the pieces of a labelled 0 with its factor went: `lead` is "0(" times "10" in the
// dc's font, `exponent` the power in `small` from the lead's top edge, `close` the ")".
struct RulerFactorPlacement {
  wxRect lead, exponent, close;
};
// Draws `zero` followed by "(" `mul` "10", the exponent raised in `small`, and ")" from `at`
// (the top-left of the text). The dc keeps its font.
RulerFactorPlacement DrawRulerFactorLabel(wxDC& dc, const wxPoint& at, const wxString& zero, const wxString& mul,
                                          std::int32_t exponent, const wxFont& small);

class ScopeRuler final : public wxWindow {
 public:
  static constexpr std::int32_t kNoOrigin = static_cast<std::int32_t>(0x80000000u);

  // `dpi`: the screen's vertical DPI (ruler lengths and the scale bar).
  ScopeRuler(wxWindow* parent, RulerOrientation orientation, std::int32_t thickness, std::int32_t dpi = 96,
             wxWindowID id = wxID_ANY);

  RulerOrientation Orientation() const { return orientation_; }
  // The view whose guides this ruler marks and drags (null: none).
  void SetView(ImageViewWindow* view) { view_ = view; }
  void SetZoom(ZoomFraction z);
  // Pixels per metre (0: uncalibrated) and the current unit (units per metre; 0: the pixel).
  void SetCalibration(double resolution, double unitsPerMetre);
  double UnitsPerMetre() const { return unitsPerMetre_; }
  // The image's top-left from the view's top-left; repaints when this ruler's coordinate changed.
  void SetOrigin(std::int32_t x, std::int32_t y);
  // The pointer in ruler coordinates along the ruler, or none.
  void SetPointer(std::optional<std::int32_t> position);
  void SetGridMode(GridMode mode);
  std::int32_t Lead() const { return orientation_ == RulerOrientation::Horizontal ? thickness_ : 0; }
  bool IsDragging() const { return dragging_; }
  // The context menu a right click shows, its items' states updated through this ruler as
  // the popup does it (null without a view).
  std::unique_ptr<wxMenu> ContextMenu();
  // Paints the ruler into `dc` as it appears on screen.
  void PaintInto(wxDC& dc);
  // Where the last paint put the 0 label's factor (none when it drew none).
  const std::optional<RulerFactorPlacement>& FactorPlacement() const { return factor_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnRightUp(wxMouseEvent& event);
  void EndDrag();
  bool Horizontal() const { return orientation_ == RulerOrientation::Horizontal; }
  // Guide markers in ruler coordinates along the ruler.
  std::vector<std::int32_t> MarkerPositions() const;
  // What a press at `p` picks: none, a new guide (-1) or a marker's ordinal.
  std::optional<std::int32_t> PickAt(const wxPoint& p) const;
  std::int32_t ToScreen(std::int32_t along) const;
  void DrawMarker(wxDC& dc, std::int32_t along, std::int32_t depth);

  RulerOrientation orientation_;
  std::int32_t thickness_;
  std::int32_t dpi_;
  ImageViewWindow* view_ = nullptr;
  ZoomFraction zoom_;
  double resolution_ = 0;
  double unitsPerMetre_ = 0;
  std::int32_t originX_ = kNoOrigin, originY_ = kNoOrigin;
  std::optional<std::int32_t> pointer_;
  GridMode gridMode_ = GridMode::None;
  // Guide drag: position along the ruler and the guide (none for a new one).
  bool dragging_ = false;
  std::int32_t dragPosition_ = 0;
  std::optional<std::size_t> dragIndex_;
  std::optional<RulerFactorPlacement> factor_;
};

}  // namespace lumavist::view
