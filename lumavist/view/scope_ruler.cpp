/*
 * Draws a ruler strip along an image view and lets the user drag grid guides from it. Setters
 * store the zoom, calibration, origin, pointer and grid mode and request a repaint, and PaintInto
 * turns that state into ticks, markers and a pointer line. A press goes through PickAt, motion is
 * tracked by the view, and EndDrag hands it the final place. Positions along the ruler are client
 * coordinates here and screen coordinates when exchanged with the view. The menu builders at the
 * top supply the grid commands and presets.
 */
#include "view/scope_ruler.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "measure/measurement.h"
#include "measure/unit_commands.h"
#include "measure/unit_menu.h"
#include "settings/calibration.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/ruler_ticks.h"

namespace lumavist::view {

// Rebuilds the entries after the menu's first separator and keeps those up to it, so it can be
// called repeatedly on the same menu. A menu without a separator is left unchanged.
void FillGridPresetMenu(wxMenu& menu, const GridPresets& presets, int placeholder, const wxString& none) {
  std::size_t first = 0;
  while (first < menu.GetMenuItemCount() && !menu.FindItemByPosition(first)->IsSeparator()) ++first;
  if (first == menu.GetMenuItemCount()) return;
  while (menu.GetMenuItemCount() > first + 1) menu.Destroy(menu.FindItemByPosition(first + 1));
  if (presets.Size() == 0) {
    menu.Append(placeholder, none)->Enable(false);
    return;
  }
  // Preset commands have a fixed id range with both ends usable, hence the + 1. Presets beyond it
  // get no entry, as their ids would run into other commands.
  const std::size_t shown = std::min<std::size_t>(presets.Size(), kCmdLastGridPreset - kCmdFirstGridPreset + 1);
  for (std::size_t i = 0; i < shown; ++i) {
    wxString name(presets.At(i)->name);
    // wxWidgets reads a single & as a mnemonic mark, so "A&B" must be passed as "A&&B" to appear
    // as typed.
    name.Replace("&", "&&");
    menu.Append(kCmdFirstGridPreset + static_cast<std::int32_t>(i), name);
  }
}

// Without `units` the length and angle entries are left out. The check items are created
// unchecked, and ScopeRuler::ContextMenu has their state filled in through UpdateUI. Submenus are
// made with plain new because AppendSubMenu hands them to the parent menu.
std::unique_ptr<wxMenu> RulerContextMenu(const GridPresets& presets, const measure::LengthUnitTable* units) {
  auto grids = std::make_unique<wxMenu>();
  if (units) {
    auto* unitMenu = new wxMenu;
    measure::BuildUnitMenu(*unitMenu, *units, ui::UiText("ids_toolbarcustomize"), ui::UiText("ids_angleunitmenu"));
    grids->AppendSubMenu(unitMenu, "Length &Unit");
    grids->Append(measure::kCmdAngleUnit, "&Angle Unit...");
    grids->AppendSeparator();
  }
  grids->AppendCheckItem(kCmdAutoGrids, "&Auto Grids");
  grids->AppendCheckItem(kCmdNoGrids, "&No Grids");
  grids->AppendCheckItem(kCmdManualGrids, "&Manual Grids");
  grids->AppendCheckItem(kCmdDivideGrid, "&Divide...");
  grids->Append(kCmdRemoveAllGrids, "&Remove All Grids");
  grids->Append(kCmdMergeGrid, "Merge to &Image");
  grids->AppendSeparator();
  auto* preset = new wxMenu;
  preset->Append(kCmdSaveGridPreset, "&Save...");
  preset->Append(kCmdGridPresetManager, "&Management...");
  preset->AppendSeparator();
  if (presets.Size() == 0) preset->Append(kCmdFirstGridPreset, "No Preset");
  for (std::size_t i = 0; i < presets.Size(); ++i) {
    wxString name(presets.At(i)->name);
    name.Replace("&", "&&");  // shown literally, no mnemonic
    preset->Append(kCmdFirstGridPreset + static_cast<std::int32_t>(i), name);
  }
  grids->AppendSubMenu(preset, "Prese&t");
  grids->Append(kCmdGridSettings, "&Settings...");
  return grids;
}

ScopeRuler::ScopeRuler(wxWindow* parent, RulerOrientation orientation, std::int32_t thickness, std::int32_t dpi,
                       wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE),
      orientation_(orientation),
      thickness_(thickness),
      dpi_(dpi > 0 ? dpi : 96) {
  // wxAutoBufferedPaintDC requires this style. It also stops the background from being erased
  // separately before each paint, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ScopeRuler::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &ScopeRuler::OnLeftDown, this);
  Bind(wxEVT_MOTION, &ScopeRuler::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &ScopeRuler::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &ScopeRuler::OnCaptureLost, this);
  Bind(wxEVT_RIGHT_UP, &ScopeRuler::OnRightUp, this);
}

void ScopeRuler::SetZoom(ZoomFraction z) {
  zoom_ = z;
  Refresh();
}

void ScopeRuler::SetCalibration(double resolution, double unitsPerMetre) {
  resolution_ = resolution;
  unitsPerMetre_ = unitsPerMetre;
  Refresh();
}

void ScopeRuler::SetOrigin(std::int32_t x, std::int32_t y) {
  const bool changed = Horizontal() ? x != originX_ : y != originY_;
  originX_ = x;
  originY_ = y;
  if (changed) Refresh();
}

void ScopeRuler::SetPointer(std::optional<std::int32_t> position) {
  // An unchanged position costs no repaint, which matters as this may follow the mouse.
  if (position == pointer_) return;
  pointer_ = position;
  Refresh();
}

void ScopeRuler::SetGridMode(GridMode mode) {
  gridMode_ = mode;
  Refresh();
}

// Keeps the view's order, so an index into the result can be handed to GuideAt, as OnLeftDown
// does. Guides scrolled out of sight are included, and the callers filter them.
std::vector<std::int32_t> ScopeRuler::MarkerPositions() const {
  std::vector<std::int32_t> out;
  if (!view_) return out;
  for (std::int32_t screen : view_->GuideScreenPositions(Horizontal())) {
    const wxPoint p = ScreenToClient(Horizontal() ? wxPoint(screen, 0) : wxPoint(0, screen));
    out.push_back(Horizontal() ? p.x : p.y);
  }
  return out;
}

std::int32_t ScopeRuler::ToScreen(std::int32_t along) const {
  const wxPoint p = ClientToScreen(Horizontal() ? wxPoint(along, 0) : wxPoint(0, along));
  return Horizontal() ? p.x : p.y;
}

// Returns nothing when there is no target, -1 for the start marker, or else an index into
// MarkerPositions. The tolerance grows with the display: 4 pixels at 96 dpi, 6 at 144.
std::optional<std::int32_t> ScopeRuler::PickAt(const wxPoint& p) const {
  if (gridMode_ != GridMode::Manual || !view_ || !view_->HasImage()) return std::nullopt;
  const std::int32_t along = Horizontal() ? p.x : p.y;
  const std::int32_t across = Horizontal() ? p.y : p.x;
  const std::int32_t T = thickness_, tolerance = 4 * dpi_ / 96;
  // The outermost pixels, 0 to 4 across, do not react, nor does anything beyond the ruler's
  // thickness.
  if (across <= 4 || across > T) return std::nullopt;
  // Tested before the guides, so the start marker wins where a guide lies on top of it.
  if (std::abs(along - Lead()) <= tolerance) return -1;
  const auto markers = MarkerPositions();
  for (std::size_t i = 0; i < markers.size(); ++i) {
    if (Horizontal() && markers[i] < T) continue;
    // The first guide within the tolerance is taken, not the nearest one.
    if (std::abs(along - markers[i]) <= tolerance) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

void ScopeRuler::OnLeftDown(wxMouseEvent& event) {
  if (view_) view_->SetFocus();  // a click on a ruler activates its view
  const auto pick = PickAt(event.GetPosition());
  if (!pick) return;
  // An empty `dragIndex_` means the drag began at the start marker, so PlaceGuide is given no
  // existing guide. For a marker, GuideAt translates the list position into the view's own index,
  // and no drag starts if it finds none.
  dragIndex_.reset();
  if (*pick >= 0) {
    dragIndex_ = view_->GuideAt(static_cast<std::size_t>(*pick), Horizontal());
    if (!dragIndex_) return;
  }
  dragPosition_ = Horizontal() ? event.GetPosition().x : event.GetPosition().y;
  dragging_ = true;
  // With the mouse captured, motion and the button's release still arrive when the pointer leaves
  // this narrow window.
  CaptureMouse();
  view_->BeginGuideDrag(ToScreen(dragPosition_), Horizontal());
  Refresh();
}

void ScopeRuler::OnMotion(wxMouseEvent& event) {
  const std::int32_t along = Horizontal() ? event.GetPosition().x : event.GetPosition().y;
  if (!dragging_) {
    // Uses the same hit test as the press, so the sizing cursor appears just where a drag can
    // begin.
    SetCursor(PickAt(event.GetPosition()) ? wxCursor(Horizontal() ? wxCURSOR_SIZEWE : wxCURSOR_SIZENS) : wxNullCursor);
    return;
  }
  // Positions before the ruler's start are ignored, so the drag stays at its last accepted place.
  if (along < Lead()) return;
  dragPosition_ = along;
  if (view_) view_->TrackGuideDrag(ToScreen(dragPosition_), Horizontal());
  Refresh();
}

void ScopeRuler::OnLeftUp(wxMouseEvent&) {
  if (!dragging_) return;
  // ReleaseMouse asserts when the window has no capture, hence the check.
  if (HasCapture()) ReleaseMouse();
  EndDrag();
}

// wxWidgets expects a window that captures the mouse to handle this event. The capture is already
// gone, so nothing is released, and the guide is placed where it last was rather than cancelled.
void ScopeRuler::OnCaptureLost(wxMouseCaptureLostEvent&) { EndDrag(); }

void ScopeRuler::EndDrag() {
  if (!dragging_) return;
  // Cleared before the view is called, so that another end of the drag arriving during PlaceGuide
  // returns at the check above and does not place the guide twice.
  dragging_ = false;
  if (view_) view_->PlaceGuide(ToScreen(dragPosition_), dragIndex_, Horizontal());
  dragIndex_.reset();
  Refresh();
}

std::unique_ptr<wxMenu> ScopeRuler::ContextMenu() {
  if (!view_) return nullptr;
  std::unique_ptr<wxMenu> menu = RulerContextMenu(view_->GridPresetsOfProgram(), view_->RulerMenuUnits());
  // Sends update events for the items through this window's handlers, which set the check marks
  // and enabled states before the menu is shown.
  menu->UpdateUI(GetEventHandler());
  return menu;
}

void ScopeRuler::OnRightUp(wxMouseEvent& event) {
  // PopupMenu returns only after the menu is dismissed, so the local owner keeps it alive long
  // enough. Without a view there is no menu.
  if (const std::unique_ptr<wxMenu> menu = ContextMenu()) PopupMenu(menu.get(), event.GetPosition());
}

void ScopeRuler::DrawMarker(wxDC& dc, std::int32_t along, std::int32_t depth) {
  // A small triangle pointing into the view.
  const std::int32_t m = std::max(thickness_ * 8 / 20, 4);
  if (Horizontal()) {
    // With thickness and depth both 20, m is 8: the base lies at 12 and the tip at 19, on the
    // inner edge line.
    const wxPoint marker[3] = {{along - m / 2, depth - m}, {along + m / 2, depth - m}, {along, depth - 1}};
    dc.DrawPolygon(3, marker);
  } else {
    const wxPoint marker[3] = {{depth - m, along - m / 2}, {depth - m, along + m / 2}, {depth - 1, along}};
    dc.DrawPolygon(3, marker);
  }
}

// Draws the label in three runs because only the exponent uses the small font. Each run starts one
// pixel past the previous one, as GetRight is the last pixel inside a rectangle. The returned
// rectangles record where the runs went.
RulerFactorPlacement DrawRulerFactorLabel(wxDC& dc, const wxPoint& at, const wxString& zero, const wxString& mul,
                                          std::int32_t exponent, const wxFont& small) {
  RulerFactorPlacement out;
  const wxString lead = zero + "(" + mul + "10";
  out.lead = wxRect(at, dc.GetTextExtent(lead));
  dc.DrawText(lead, at);
  const wxFont base = dc.GetFont();
  const wxString power = wxString::Format("%d", exponent);
  dc.SetFont(small);
  out.exponent = wxRect(wxPoint(out.lead.GetRight() + 1, at.y), dc.GetTextExtent(power));
  dc.DrawText(power, out.exponent.GetTopLeft());
  // The closing bracket and the labels of later ticks need the normal font again.
  dc.SetFont(base);
  out.close = wxRect(wxPoint(out.exponent.GetRight() + 1, at.y), dc.GetTextExtent(")"));
  dc.DrawText(")", out.close.GetTopLeft());
  return out;
}

void ScopeRuler::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  PaintInto(dc);
}

void ScopeRuler::PaintInto(wxDC& dc) {
  // Dropped first, so no old placement survives a paint that draws no factor.
  factor_.reset();
  const bool horizontal = Horizontal();
  const wxSize size = GetClientSize();
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  dc.SetPen(wxPen(text, 1));
  dc.SetTextForeground(text);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const std::int32_t length = horizontal ? size.x : size.y;
  const std::int32_t depth = horizontal ? size.y : size.x;
  const std::int32_t T = thickness_;
  // At thickness 20 an unlabelled tick runs from the inner edge to 15, a labelled one nearly
  // across to 1, and labels start 5 pixels after their tick.
  const std::int32_t shortEnd = T * 15 / 20, labelOffset = T * 5 / 20;
  // Without an origin there are no ticks, but the markers, pointer line and inner edge below are
  // still drawn.
  if (originX_ != kNoOrigin) {
    const std::int32_t origin = horizontal ? originX_ : originY_;
    const bool calibrated = resolution_ > 0 && unitsPerMetre_ > 0;
    const auto ticks = calibrated ? CalibratedTicks(zoom_, unitsPerMetre_, resolution_, origin, Lead(), length, dpi_)
                                  : UncalibratedTicks(zoom_, origin, Lead(), length, dpi_);
    wxFont font = GetFont();
    font.SetPixelSize(wxSize(0, std::max(T * 12 / 20, 8)));
    dc.SetFont(font);
    for (const RulerTick& tick : ticks) {
      const std::int32_t from = tick.labelled ? 1 : shortEnd;
      if (horizontal)
        dc.DrawLine(tick.position, depth - 1, tick.position, from);
      else
        dc.DrawLine(depth - 1, tick.position, from, tick.position);
      if (!tick.labelled) continue;
      const wxString label = wxString::FromUTF8(tick.label);
      // The ticks carry text but no exponent, so it is computed again from the arguments
      // CalibratedTicks used. The factor hangs on the 0 label and is therefore absent when that
      // tick is out of range.
      if (calibrated && tick.label == "0") {
        std::int32_t exponent = 0;
        settings::NiceScaleBarLength(exponent, unitsPerMetre_, resolution_, zoom_.numerator, zoom_.denominator, 1.0,
                                     dpi_);
        if (RulerShowsFactor(horizontal, exponent)) {
          wxFont small = font;
          small.SetPixelSize(wxSize(0, std::max(T * 7 / 20, 5)));
          factor_ =
              DrawRulerFactorLabel(dc, {tick.position + labelOffset, 1}, label, ui::UiText("ids_mul"), exponent, small);
          // The factor label already contains the zero, so the plain text must not be drawn over
          // it.
          continue;
        }
      }
      // Text rotated by 90 degrees runs upwards from its anchor, so the anchor is moved down by
      // the text's width. For a tick at 100, offset 5 and width 30 it is at 135, and the label
      // covers 135 up to 105.
      if (horizontal)
        dc.DrawText(label, tick.position + labelOffset, 1);
      else
        dc.DrawRotatedText(label, 1, tick.position + labelOffset + dc.GetTextExtent(label).x, 90);
    }
  }
  // Manual grids: the start marker, one marker per guide, and the guide being dragged.
  if (gridMode_ == GridMode::Manual) {
    dc.SetBrush(wxBrush(text));
    DrawMarker(dc, Lead(), depth);
    for (std::int32_t at : MarkerPositions())
      if (at >= Lead()) DrawMarker(dc, at, depth);
    // Drawn after the other markers, so the red one stays visible where they overlap.
    if (dragging_) {
      dc.SetBrush(wxBrush(*wxRED));
      DrawMarker(dc, dragPosition_, depth);
    }
  }
  if (pointer_) {
    dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_DOT));
    // The line leaves the outer part of the ruler free, the first 8 pixels at thickness 20.
    const std::int32_t from = T * 8 / 20;
    if (horizontal)
      dc.DrawLine(*pointer_, from, *pointer_, depth);
    else
      dc.DrawLine(from, *pointer_, depth, *pointer_);
  }
  // The inner edge.
  dc.SetPen(wxPen(text, 1));
  if (horizontal)
    dc.DrawLine(0, depth - 1, size.x, depth - 1);
  else
    dc.DrawLine(depth - 1, 0, depth - 1, size.y);
}

}  // namespace lumavist::view
