/*
 * Lets the user pick a pseudo-colour ramp and shows the result live. Each change of a control ends
 * in Follow, which reads the controls through Settings, enables or disables the pickers, updates
 * the gradient strip and has the session map the image again. RunPseudoColorDialog surrounds this
 * with loading and storing the choice in the profile. It does not undo the previews on Cancel;
 * that is left to the caller, which still holds the session.
 */
#include "processing/pseudo_color_dialog.h"

#include <cctype>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "settings/profile.h"
#include "ui/colorref.h"
#include "ui/pseudo_palette_names.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

constexpr const char* kSection = "PseudoColorDlg";

// Packs red into the low byte: (255, 128, 64) becomes 0x4080FF.
std::uint32_t ColorrefOf(const wxColour& c) {
  return static_cast<std::uint32_t>(c.Red()) | static_cast<std::uint32_t>(c.Green()) << 8 |
         static_cast<std::uint32_t>(c.Blue()) << 16;
}

}  // namespace

GradientStrip::GradientStrip(wxWindow* parent, const wxSize& size) : wxPanel(parent, wxID_ANY, wxDefaultPosition, size) {
  // With this style wxWidgets does not erase the background first, so OnPaint has to cover the
  // whole client area itself, also when there is no ramp.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &GradientStrip::OnPaint, this);
}

void GradientStrip::SetChoice(const PseudoChoice& choice) {
  choice_ = choice;
  Refresh();
}

void GradientStrip::OnPaint(wxPaintEvent&) {
  // A paint handler must create its wxPaintDC even if it draws no ramp, or the window is not
  // marked as painted on some platforms.
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  const std::vector<std::uint8_t> ramp =
      size.x >= 4 ? RampOf(choice_, static_cast<std::uint32_t>(size.x)) : std::vector<std::uint8_t>{};
  if (ramp.empty()) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    return;
  }
  // The ramp has one level for each column, so the plane offsets are the strip's width: at 280
  // pixels, column 10 reads entries 10, 290 and 570.
  const auto n = static_cast<std::size_t>(size.x);
  for (int i = 0; i < size.x; ++i) {
    const auto at = static_cast<std::size_t>(i);
    dc.SetPen(wxPen(wxColour(ramp[at], ramp[n + at], ramp[2 * n + at]), 1));
    dc.DrawLine(i, 0, i, size.y);
  }
}

PseudoColorDialog::PseudoColorDialog(wxWindow* parent, PseudoColorSession& session, const PseudoColorSettings& start)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_pdpseudocolor")), session_(session) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  wxArrayString items;
  // The custom entry must come first: the list index is used directly as the settings item, with 0
  // for the two colours and 1 upwards for the palettes.
  items.Add(ui::UiText("ids_custom"));
  for (std::string_view key : ui::kPseudoPaletteKeys) items.Add(ui::UiText(std::string(key).c_str()));
  list_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
  list_->SetSelection(start.item);
  // SetSelection and SetColour send no event, so this handler runs for user input only; code that
  // sets a control calls Follow itself.
  list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Follow(true); });
  startPicker_ = new wxColourPickerCtrl(this, wxID_ANY, ui::ToWxColour(start.start));
  endPicker_ = new wxColourPickerCtrl(this, wxID_ANY, ui::ToWxColour(start.end));
  for (wxColourPickerCtrl* picker : {startPicker_, endPicker_})
    picker->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { Follow(true); });
  grid->Add(new wxStaticText(this, wxID_ANY, "Color Table:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(list_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "Start Color:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(startPicker_, 0);
  grid->Add(new wxStaticText(this, wxID_ANY, "End Color:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(endPicker_, 0);
  top->Add(grid, 0, wxEXPAND | wxALL, 8);
  strip_ = new GradientStrip(this, wxSize(280, 24));
  top->Add(strip_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // The first preview maps the image as it opened.
  Follow(true);
}

// Needs both pickers, the list and the strip, so the constructor may call it only after the last
// of them exists.
void PseudoColorDialog::Follow(bool preview) {
  const PseudoColorSettings s = Settings();
  // The pickers feed only the two-colour ramp and are greyed out while a named palette is chosen.
  const bool custom = s.item == 0;
  startPicker_->Enable(custom);
  endPicker_->Enable(custom);
  strip_->SetChoice(ChoiceOf(s));
  if (preview) session_.Preview(ChoiceOf(s));
}

void PseudoColorDialog::ChooseItem(int item) {
  list_->SetSelection(item);
  Follow(true);
}

void PseudoColorDialog::PickStartColour(std::uint32_t colorref) {
  startPicker_->SetColour(ui::ToWxColour(colorref));
  Follow(true);
}

void PseudoColorDialog::PickEndColour(std::uint32_t colorref) {
  endPicker_->SetColour(ui::ToWxColour(colorref));
  Follow(true);
}

// The colours are returned even while a palette is selected, so a custom pair is stored along with
// it. With no selection the list answers -1, which becomes item 0.
PseudoColorSettings PseudoColorDialog::Settings() const {
  return {ColorrefOf(startPicker_->GetColour()), ColorrefOf(endPicker_->GetColour()),
          std::max(0, list_->GetSelection())};
}

bool PseudoColorDialog::ColourPickersEnabled() const { return startPicker_->IsEnabled(); }

bool RunPseudoColorDialog(wxWindow* parent, PseudoColorSession& session, const settings::Profile* profile) {
  PseudoColorSettings start;
  if (profile) {
    // Stored values may be out of range; a list item of 40, for example, is clamped to 26 before
    // it is used as a selection.
    start = SanitisePseudoSettings(profile->GetUInt(kSection, "StartColor", kPseudoStartDefault),
                                   profile->GetUInt(kSection, "EndColor", kPseudoEndDefault),
                                   profile->GetInt(kSection, "Enable", 0));
  }
  // The constructor already previews, so the image changes before the dialog is shown.
  PseudoColorDialog dialog(parent, session, start);
  if (dialog.ShowModal() != wxID_OK) return false;
  if (profile) {
    const PseudoColorSettings s = dialog.Settings();
    profile->WriteInt(kSection, "StartColor", s.start);
    profile->WriteInt(kSection, "EndColor", s.end);
    // "Enable" holds the list item, 0 to 26, not an on/off flag.
    profile->WriteInt(kSection, "Enable", static_cast<std::uint32_t>(s.item));
  }
  return true;
}

}  // namespace lumavist::processing
