/*
 * Keeps one chosen colour in step across a hue slider, a row of colour buttons and a dye list, and
 * runs the dialog around them. User input reaches one of the Choose handlers, which hands it to
 * ColourSelection and then calls ShowState to refresh the swatches, texts, slider and list from
 * that object. ColourSelection records which kind of control spoke last, and Sync uses this to
 * look up just the values that control did not set. The starting colour stays beside the new one
 * for comparison. ChooseDyeColour wraps it all in a single modal call.
 */
#include "compose/select_colour_dialog.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "compose/colour_controls.h"
#include "compose/hue_ramp.h"
#include "lorvan/lorvan.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

}  // namespace

// Red is the lowest byte, then green, then blue: 0x0300FF prints as 255, 000 and 003. Bits above
// the 24th are ignored.
wxString ColourComponentsText(std::uint32_t colour) {
  return wxString::Format("%s: %03d, %s: %03d, %s: %03d", ui::UiText("ids_red"), static_cast<int>(colour & 0xFF),
                          ui::UiText("ids_green"), static_cast<int>((colour >> 8) & 0xFF), ui::UiText("ids_blue"),
                          static_cast<int>((colour >> 16) & 0xFF));
}

// Selected and current start out equal, cut to 24 bits, and current_ keeps that value from then
// on. The body searches dyes_, because the parameter has been moved from by then.
ColourSelection::ColourSelection(std::vector<DyeListItem> dyes, std::uint32_t colour, const wxString& dyeName)
    : dyes_(std::move(dyes)), selected_(colour & 0xFFFFFF), current_(colour & 0xFFFFFF) {
  // A stored name counts only while its dye still has the stored colour.
  const int named = FindDye(dyes_, dyeName, selected_);
  if (named >= 0) {
    dyeIndex_ = named;
    // With this source Sync keeps the index; a lookup by colour alone could land on another dye of
    // the same colour.
    source_ = Source::DyeList;
  }
  Sync();
}

// Fills in what the last choice left open. A dye from the list keeps its index and a free colour
// keeps its slider position; after a button both are looked up. Set selected_ and source_ before
// calling, since the tests and the lookups read them.
void ColourSelection::Sync() {
  if (source_ != Source::DyeList) dyeIndex_ = FindDyeByColour(dyes_, selected_);
  if (source_ != Source::Free) huePosition_ = NearestHue(RedHueRamp(), selected_);
}

void ColourSelection::SelectHue(int position) {
  // Clamping keeps the ramp index valid: 400 becomes 359 and -5 becomes 0.
  huePosition_ = std::clamp(position, 0, 359);
  selected_ = RedHueRamp()[static_cast<std::size_t>(huePosition_)];
  // Free stops Sync from searching for the nearest hue, which could pull the thumb away from where
  // the user put it if ramp entries lie equally near.
  source_ = Source::Free;
  Sync();
}

void ColourSelection::SelectDye(int index) {
  // An index outside the list, such as wxNOT_FOUND (-1), changes nothing.
  if (index < 0 || index >= static_cast<int>(dyes_.size())) return;
  dyeIndex_ = index;
  selected_ = dyes_[static_cast<std::size_t>(index)].colour;
  source_ = Source::DyeList;
  Sync();
}

void ColourSelection::SelectButton(int buttonId) {
  for (const auto& b : kColourButtons)
    if (b.id == buttonId) {
      // Takes the colour the button selects, not the one it shows: id 1199 shows 0xFF00FF but
      // gives 0xEF00FF, so blue is 239. An unknown id leaves the state as it was.
      selected_ = b.selects;
      source_ = Source::Button;
      Sync();
      return;
    }
}

void ColourSelection::SelectFree(std::uint32_t colour) {
  selected_ = colour & 0xFFFFFF;
  source_ = Source::Free;
  // Sync leaves the slider position alone for a free colour, so it has to be found here.
  huePosition_ = NearestHue(RedHueRamp(), selected_);
  Sync();
}

wxString ColourSelection::DyeName() const {
  // The index may come from a match by colour, so a name can appear though the list was never
  // used.
  return dyeIndex_ >= 0 ? dyes_[static_cast<std::size_t>(dyeIndex_)].name : wxString();
}

SelectColourDialog::SelectColourDialog(wxWindow* parent, std::vector<DyeListItem> dyes, std::uint32_t colour,
                                       const wxString& dyeName, std::optional<BackgroundChoice> background)
    : wxDialog(parent, wxID_ANY, "Select Color"),
      selection_(std::move(dyes), colour, dyeName) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // The hue strip above its slider, both 360 columns wide so that the thumb sits on its hue.
  const wxSize rampSize = FromDIP(wxSize(360, 16));
  top->Add(new CGradient(this, kRampId, rampSize), 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(8));
  hueSlider_ = new wxSlider(this, kHueSliderId, 0, 0, 359, wxDefaultPosition, wxSize(rampSize.x, -1));
  hueSlider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { ChooseHue(e.GetInt()); });
  top->Add(hueSlider_, 0, wxLEFT | wxRIGHT, FromDIP(8));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& b : kColourButtons) {
    auto* button = new CExtraColorButton(this, b.id, FromDIP(wxSize(28, 24)), b.shows);
    button->Bind(wxEVT_BUTTON, [this, id = b.id](wxCommandEvent&) { ChooseButton(id); });
    // Kept for ApplyBackground; the dialog, as parent window, owns and deletes the buttons.
    colourButtons_.push_back(button);
    buttons->Add(button, 0, wxALL, FromDIP(2));
  }
  top->Add(buttons, 0, wxALL, FromDIP(6));

  auto* grid = new wxFlexGridSizer(3, FromDIP(4), FromDIP(8));
  // Builds one row and hands its swatch and text back through the reference parameters into the
  // members. The components are padded to three digits, so the placeholder text already has about
  // its final width when the dialog is fitted.
  auto addRow = [&](const wxString& label, int swatchId, int textId, CExtraColorButton*& swatch, wxStaticText*& text) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    swatch = new CExtraColorButton(this, swatchId, FromDIP(wxSize(40, 22)));
    grid->Add(swatch, 0, wxALIGN_CENTER_VERTICAL);
    text = new wxStaticText(this, textId, ColourComponentsText(0));
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
  };
  addRow("Selected:", kSelectedSwatchId, kSelectedTextId, selectedSwatch_, selectedText_);
  addRow("Current:", kCurrentSwatchId, kCurrentTextId, currentSwatch_, currentText_);
  top->Add(grid, 0, wxLEFT | wxRIGHT, FromDIP(8));

  wxArrayString names;
  // Names are added in dye order to an unsorted list, so a list position is also an index into
  // Dyes().
  for (const auto& dye : selection_.Dyes()) names.Add(dye.name);
  auto* dyeRow = new wxBoxSizer(wxHORIZONTAL);
  dyeRow->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_dye") + ":"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
              FromDIP(6));
  dyeSwatch_ = new CExtraColorButton(this, kDyeSwatchId, FromDIP(wxSize(40, 22)));
  dyeRow->Add(dyeSwatch_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  dyeList_ = new wxChoice(this, kDyeListId, wxDefaultPosition, wxDefaultSize, names);
  dyeList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ChooseDye(e.GetSelection()); });
  dyeRow->Add(dyeList_, 1);
  top->Add(dyeRow, 0, wxEXPAND | wxALL, FromDIP(8));
  if (background) {
    background_ = new wxCheckBox(this, kBackgroundId, ui::UiText("ids_background"));
    background_->SetValue(background->checked);
    background_->Enable(background->allowed);
    background_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ApplyBackground(); });
    top->Add(background_, 0, wxLEFT | wxRIGHT, FromDIP(8));
  }
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(6));
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_DIALOG_SELECT_COLOR");
  // Must come after all controls are built, as ShowState writes to them without null checks.
  ShowState();
  ApplyBackground();
  CentreOnParent();
}

bool SelectColourDialog::Background() const { return background_ && background_->GetValue(); }

void SelectColourDialog::SetBackground(bool checked) {
  if (!background_) return;
  // wxCheckBox::SetValue sends no event, so the other controls have to be updated here.
  background_->SetValue(checked);
  ApplyBackground();
}

void SelectColourDialog::ApplyBackground() {
  // A background image has no colour: the colour controls rest while the box is checked.
  const bool free = !Background();
  for (CExtraColorButton* b : colourButtons_) b->Enable(free);
  hueSlider_->Enable(free);
  dyeList_->Enable(free);
}

void SelectColourDialog::ChooseDye(int index) {
  selection_.SelectDye(index);
  ShowState();
}

void SelectColourDialog::ChooseButton(int buttonId) {
  selection_.SelectButton(buttonId);
  ShowState();
}

void SelectColourDialog::ChooseHue(int position) {
  selection_.SelectHue(position);
  ShowState();
}

// Setting the slider and the list from code raises no events, so this does not run the Choose
// handlers again.
void SelectColourDialog::ShowState() {
  selectedSwatch_->SetColour(selection_.Selected());
  currentSwatch_->SetColour(selection_.Current());
  // Without a dye the swatch shows the dialog's face: no colour to name.
  const int dye = selection_.DyeIndex();
  // wxColour::GetRGB also has red in the lowest byte, so the face colour fits SetColour unchanged.
  if (dye >= 0)
    dyeSwatch_->SetColour(selection_.Dyes()[static_cast<std::size_t>(dye)].colour);
  else
    dyeSwatch_->SetColour(static_cast<std::uint32_t>(GetBackgroundColour().GetRGB()));
  selectedText_->SetLabel(ColourComponentsText(selection_.Selected()));
  currentText_->SetLabel(ColourComponentsText(selection_.Current()));
  hueSlider_->SetValue(selection_.HuePosition());
  dyeList_->SetSelection(dye >= 0 ? dye : wxNOT_FOUND);
}

std::optional<ChosenDye> ChooseDyeColour(wxWindow* parent, std::uint32_t colour, const wxString& dyeName,
                                         const std::filesystem::path& perUserTable,
                                         const std::filesystem::path& defaultTable) {
  SelectColourDialog dialog(parent, ReadDyeList(perUserTable, defaultTable), colour, dyeName);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxString name = dialog.Selection().DyeName();
  // Only the name is shortened; the colour is returned as selected.
  if (name.length() > kMaxDyeNameLength) name.Truncate(kMaxDyeNameLength);
  return ChosenDye{dialog.Selection().Selected(), name};
}

}  // namespace lumavist::compose
