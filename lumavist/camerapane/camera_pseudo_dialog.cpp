/*
 * Lets the user choose a pseudo-colour palette or a custom two-colour ramp for the live camera and
 * previews the choice as a strip. Free functions translate between list entries, camera mode
 * values and palette names, and turn a mode value into the RGB bytes that the strip paints, one
 * entry per pixel column. The dialog copies the camera's options into its controls on a reload and
 * writes options back when the user changes the list or a colour. PrepareControls has to run
 * before the other dialog methods, since they use the colour buttons and the strip without a null
 * check.
 */
#include "camerapane/camera_pseudo_dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>

#include "camerapane/dialog_templates.h"
#include "lorvan/lorvan.h"
#include "pipeline/colour_maps.h"
#include "pipeline/hsl_ramp.h"
#include "ui/color_picker.h"

namespace lumavist::camerapane {
namespace {

// The colour buttons and the strip are absent here because PrepareControls creates them at fixed
// positions; moving a label means moving its control there too.
constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_PSEUDOCOLOR_PSEUDO">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,118</size>
    <object class="wxStaticText" name="1144"><pos>8,10</pos><label>Color Table:</label></object>
    <object class="wxChoice" name="1143"><pos>88,6</pos><size>124,-1</size></object>
    <object class="wxStaticText" name="1398"><pos>8,40</pos><label>Start Color:</label></object>
    <object class="wxStaticText" name="1350"><pos>8,68</pos><label>End Color:</label></object>
  </object>)";

// Red sits in the low byte: 0x804020 gives red 0x20, green 0x40 and blue 0x80. Bits above the
// lowest 24 are ignored.
wxColour FromValue(std::int32_t v) {
  return wxColour(static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
                  static_cast<unsigned char>((v >> 16) & 0xFF));
}
std::int32_t ToValue(const wxColour& c) { return ColourValue(c.Red(), c.Green(), c.Blue()); }

}  // namespace

// The name and key arrays are matched by index, so they must keep the same order. An unknown name
// gives an empty string.
std::string PseudoPaletteKey(std::string_view name) {
  for (std::size_t i = 0; i < kPseudoPaletteNames.size(); ++i)
    if (kPseudoPaletteNames[i] == name) return std::string(ui::kPseudoPaletteKeys[i]);
  return {};
}

// Palette values start at 1 but their list entries start at 2, after off and custom, so value 3 is
// entry 4. An unknown value gives -1, which clears the list selection.
int PseudoEntryOfValue(std::int32_t value) {
  if (value == kPseudoCustom) return 1;
  if (value == kPseudoOff) return 0;
  if (value >= 1 && value <= kPseudoPaletteCount) return value + 1;
  return -1;
}

std::int32_t PseudoValueOfEntry(int entry) {
  if (entry == 1) return kPseudoCustom;
  return entry >= 2 ? entry - 1 : kPseudoOff;
}

// Interpolates linearly between the map's evenly spread control points and returns n RGB triples,
// or nothing for a value outside the palettes. The point count comes from red alone, so green and
// blue need at least as many points.
std::vector<std::uint8_t> PseudoPaletteRamp(std::int32_t value, std::size_t n) {
  const vondra::ColourMapPoints map = vondra::ColourMap(value);
  const std::size_t k = map.red.size();
  if (value < 1 || value > kPseudoPaletteCount || k < 2 || n == 0) return {};
  std::vector<std::uint8_t> out(n * 3);
  // With n == 1 the quotient would be 0 and the division in the loop 0/0, hence the fixed 1.
  const float spacing = n > 1 ? static_cast<float>(n - 1) / static_cast<float>(k - 1) : 1.0f;
  // Truncates instead of rounding, so 0.5 becomes 127; the clamp comes before the cast because
  // converting an out-of-range float is undefined.
  const auto byte = [](float v) {
    const float t = std::trunc(v * 255.0f);
    return static_cast<std::uint8_t>(std::clamp(t, 0.0f, 255.0f));
  };
  for (std::size_t i = 0; i < n; ++i) {
    // The segment the entry falls in, and how far into it.
    const float at = static_cast<float>(i) / spacing;
    // With n = 101 and 5 points the spacing is 25: entry 30 lies at 1.2, in segment 1 with f =
    // 0.2. Entry 100 lies at 4.0, and the cap of 3 makes f = 1, which yields the last point
    // without reading past it.
    const std::size_t j = std::min(static_cast<std::size_t>(at), k - 2);
    const float f = at - static_cast<float>(j);
    out[i * 3] = byte(map.red[j] + (map.red[j + 1] - map.red[j]) * f);
    out[i * 3 + 1] = byte(map.green[j] + (map.green[j + 1] - map.green[j]) * f);
    out[i * 3 + 2] = byte(map.blue[j] + (map.blue[j + 1] - map.blue[j]) * f);
  }
  return out;
}

std::vector<std::uint8_t> PseudoStripRamp(std::int32_t value, const wxColour& left, const wxColour& right,
                                          std::size_t n) {
  if (n < 4) return {};
  if (value != kPseudoCustom) return PseudoPaletteRamp(value, n);
  const double a[3] = {left.Red() / 255.0, left.Green() / 255.0, left.Blue() / 255.0};
  const double b[3] = {right.Red() / 255.0, right.Green() / 255.0, right.Blue() / 255.0};
  return vondra::BuildHslRamp(a, b, n);
}

// ---- strip -----------------------------------------------------------------------------------

PseudoColourStrip::PseudoColourStrip(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_SIMPLE) {
  // wxAutoBufferedPaintDC requires this style; the paint handler then has to fill the whole
  // background itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &PseudoColourStrip::OnPaint, this);
}

void PseudoColourStrip::SetPalette(std::int32_t value) {
  palette_ = value;
  Refresh();
}

void PseudoColourStrip::SetColours(const wxColour& left, const wxColour& right) {
  left_ = left;
  right_ = right;
  Refresh();
}

void PseudoColourStrip::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize s = GetClientSize();
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  const std::vector<std::uint8_t> ramp =
      PseudoStripRamp(palette_, left_, right_, static_cast<std::size_t>(std::max(s.x, 0)));
  // An empty ramp, as for a mode without a palette or a strip under 4 pixels wide, leaves just the
  // background.
  if (!ramp.empty()) {
    for (int x = 0; x < s.x; ++x) {
      const std::uint8_t* c = &ramp[static_cast<std::size_t>(x) * 3];
      dc.SetPen(wxPen(wxColour(c[0], c[1], c[2])));
      dc.DrawLine(x, 0, x, s.y);
    }
  }
}

// ---- dialog ----------------------------------------------------------------------------------

CCameraPseudoDlg::CCameraPseudoDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_pseudo.xrc", kTemplates);
  AddAnchor(kIdList, kAnchorStretch);
  AddAnchor(kIdStart, kAnchorStretch);
  AddAnchor(kIdEnd, kAnchorStretch);
  AddAnchor(kIdStrip, kAnchorStretch);
}

void CCameraPseudoDlg::PrepareControls() {
  // A repeated call must not create a second set of controls.
  if (start_) return;
  start_ = new ui::CColorButton(this, kIdStart, kAutoStart, wxPoint(88, 34), wxSize(124, 24));
  end_ = new ui::CColorButton(this, kIdEnd, kAutoEnd, wxPoint(88, 62), wxSize(124, 24));
  strip_ = new PseudoColourStrip(this, kIdStrip, wxPoint(8, 92), wxSize(204, 18));
}

void CCameraPseudoDlg::OnDialogCreated() {
  // The strip runs from the end colour on the left to the start colour on the right; the other
  // SetColours calls use the same order.
  strip_->SetColours(end_->GetColor(), start_->GetColor());
  if (wxChoice* list = Choice(kIdList)) {
    list->Clear();
    // This order, off, custom, then the palettes, is what PseudoEntryOfValue and
    // PseudoValueOfEntry count on.
    list->Append(lorvan_string("ids_dis"));
    list->Append(lorvan_string("ids_custom"));
    for (std::string_view name : kPseudoPaletteNames) list->Append(lorvan_string(PseudoPaletteKey(name)));
    list->SetSelection(0);
  }
  EnableButtons(false);
  Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { OnColourChosen(kIdStart); }, kIdStart);
  Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { OnColourChosen(kIdEnd); }, kIdEnd);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnListChanged(); }, kIdList);
}

void CCameraPseudoDlg::EnableButtons(bool on) {
  start_->Enable(on);
  end_->Enable(on);
}

void CCameraPseudoDlg::RefreshFromCamera() {
  const bool on = LiveCam() != nullptr;
  EnableButtons(on);
  EnableControl(kIdList, on);
  if (on) OnSettingsReloaded(0);
}

void CCameraPseudoDlg::ShowColour(ui::CColorButton* button, std::uint32_t option, const wxColour& automatic) {
  int v = 0;
  button->SetColor(Read(option, v) ? FromValue(v) : automatic);
}

// The buttons are updated first because the strip takes its colours from them. A colour that can't
// be read shows its automatic default, and an unreadable mode counts as 0.
void CCameraPseudoDlg::OnSettingsReloaded(std::uint8_t) {
  if (!LiveCam()) return;
  ShowColour(end_, kOptionPseudoEnd, kAutoEnd);
  ShowColour(start_, kOptionPseudoStart, kAutoStart);
  strip_->SetColours(end_->GetColor(), start_->GetColor());
  int mode = 0;
  if (!Read(kOptionPseudoMode, mode)) mode = 0;
  wxChoice* list = Choice(kIdList);
  const int entry = PseudoEntryOfValue(mode);
  if (list) list->SetSelection(entry);  // -1: no selection
  EnableButtons(mode == kPseudoCustom);
  strip_->SetPalette(mode);
}

void CCameraPseudoDlg::OnColourChosen(int id) {
  wxChoice* list = Choice(kIdList);
  // Colours matter just for the custom entry, so with another selection nothing is redrawn or
  // written.
  if (!LiveCam() || !list || list->GetSelection() != 1) return;
  strip_->SetColours(end_->GetColor(), start_->GetColor());
  if (id == kIdEnd) Write(kOptionPseudoEnd, ToValue(end_->GetColor()));
  else Write(kOptionPseudoStart, ToValue(start_->GetColor()));
}

void CCameraPseudoDlg::OnListChanged() {
  wxChoice* list = Choice(kIdList);
  if (!LiveCam() || !list) return;
  const int entry = list->GetSelection();
  if (entry == 1) {
    strip_->SetPalette(kPseudoCustom);
    EnableButtons(true);
    // Both colours go out before the mode, so the camera has been sent the shown pair by the time
    // custom mode is switched on.
    Write(kOptionPseudoEnd, ToValue(end_->GetColor()));
    Write(kOptionPseudoStart, ToValue(start_->GetColor()));
    Write(kOptionPseudoMode, kPseudoCustom);
    return;
  }
  EnableButtons(false);
  // Entry 5 sends palette 4; entry 0, or no selection, sends off.
  const std::int32_t v = PseudoValueOfEntry(entry);
  strip_->SetPalette(v);
  Write(kOptionPseudoMode, v);
}

void RegisterPseudoDialog(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Pseudo, [](const CameraPaneContext& c) { return new CCameraPseudoDlg(c); });
}

}  // namespace lumavist::camerapane
