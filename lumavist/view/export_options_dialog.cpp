/*
 * Builds the export options dialog and runs it modally. The choices are read from the profile at
 * construction, changed by the slider and the Defaults button, and written back only by Accept,
 * which the OK button calls before it closes the dialog. One class serves both label sizes in
 * pixels and mark scales in percent; the keys choose the layout, the base and the place of
 * storage.
 */
#include "view/export_options_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "lorvan/lorvan.h"
#include "ui/ui_text.h"

namespace lumavist::view {

// A negative height counts as zero rows. With 3072 rows the base is 48 pixels for measurements and
// 300 per cent for count marks.
CExportOptionsDlg::CExportOptionsDlg(wxWindow* parent, settings::Profile* profile, std::int32_t imageHeight,
                                     const ExportChoiceKeys& keys)
    : wxDialog(parent, wxID_ANY, ui::UiText("ids_exportoptions"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "IDD_EXPORTOPTIONS"),
      profile_(profile),
      keys_(keys),
      base_(ExportBaseOf(keys, std::max(imageHeight, 0))),
      choices_(ReadExportChoices(profile, keys)) {
  zoom_ = new wxSlider(this, kExportZoomSlider, choices_.zoom, 25, 400, wxDefaultPosition, wxSize(FromDIP(240), -1),
                       wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  zoom_->SetTickFreq(25);
  auto* sliderRow = new wxBoxSizer(wxHORIZONTAL);
  sliderRow->Add(new wxStaticText(this, wxID_ANY, "25%"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  sliderRow->Add(zoom_, 1, wxEXPAND);
  sliderRow->Add(new wxStaticText(this, wxID_ANY, "400%"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);

  weight_ = new wxChoice(this, kExportWeightList);
  // The order is the meaning: the list index is stored as the weight choice, 0 to 2.
  for (const char* key : {"ids_fontweightnormal", "ids_fontweightbold", "ids_fontweightheavy"})
    weight_->Append(ui::UiText(key));
  weight_->SetSelection(choices_.weight);

  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  wxStaticText* base = nullptr;
  // In percent there is no separate base row: the size stands left of the slider, under the id
  // that otherwise shows the base.
  if (keys_.sizeInPercent) {
    size_ = new wxStaticText(this, kExportBaseText, wxString());
    sliderRow->Insert(0, size_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  } else {
    grid->Add(new wxStaticText(this, wxID_ANY, "Default font size:"), 0, wxALIGN_CENTER_VERTICAL);
    base = new wxStaticText(this, kExportBaseText, wxString());
    grid->Add(base, 0, wxALIGN_CENTER_VERTICAL);
    size_ = new wxStaticText(this, kExportSizeText, wxString());
    grid->Add(new wxStaticText(this, wxID_ANY, "Font Size:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(size_, 0, wxALIGN_CENTER_VERTICAL);
  }
  grid->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_fontweight")), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(weight_, 1, wxEXPAND);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(sliderRow, 0, wxEXPAND | wxALL, 12);
  top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kExportDefaults, "Defaults"), 0, wxALIGN_CENTER_VERTICAL);
  buttons->AddStretchSpacer();
  buttons->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizer(top);
  // Translated before the numbers go in: a catalog labels controls by their ids.
  lorvan_dialog(this, "IDD_EXPORTOPTIONS");
  if (base) base->SetLabel(wxString::Format("%d", base_));
  ShowSize();
  Fit();
  CentreOnParent();

  zoom_->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetZoom(zoom_->GetValue()); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); }, kExportDefaults);
  // The event is not skipped, so the dialog's stock OK handling does not run and EndModal has to
  // be called here. Cancel keeps the stock handling and stores nothing.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Accept();
    EndModal(wxID_OK);
  }, wxID_OK);
}

void CExportOptionsDlg::ShowSize() {
  size_->SetLabel(keys_.sizeInPercent ? wxString::Format("%d%%", Size()) : wxString::Format("%d", Size()));
  // A new number can change the label's width, so the row is laid out again.
  Layout();
}

void CExportOptionsDlg::SetZoom(std::int32_t zoom) {
  choices_.zoom = std::clamp(zoom, 25, 400);
  // After a slider event the value already agrees; a direct call moves the slider along.
  if (zoom_->GetValue() != choices_.zoom) zoom_->SetValue(choices_.zoom);
  ShowSize();
}

// The profile is left alone, so Cancel afterwards still keeps the stored choices.
void CExportOptionsDlg::Defaults() {
  choices_ = ExportChoices{};
  zoom_->SetValue(choices_.zoom);
  weight_->SetSelection(choices_.weight);
  ShowSize();
}

void CExportOptionsDlg::Accept() {
  choices_.zoom = std::clamp(zoom_->GetValue(), 25, 400);
  // The list has no handler of its own, so its selection is first read here; no selection (-1)
  // becomes 1, bold.
  choices_.weight = weight_->GetSelection() < 0 ? 1 : weight_->GetSelection();
  WriteExportChoices(profile_, choices_, keys_);
  ShowSize();
}

namespace {

// The choices are returned by value, because the dialog ends with the caller's scope.
std::optional<ExportChoices> Ask(CExportOptionsDlg& dialog) {
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.Choices();
}

}  // namespace

std::optional<ExportChoices> AskExportChoices(wxWindow* parent, settings::Profile* profile, std::int32_t imageHeight,
                                              const ExportChoiceKeys& keys) {
  // The percent kind takes its section and base from kManualCountExportKeys, not from the keys
  // passed in.
  if (keys.sizeInPercent) {
    CManualCountExportDlg dialog(parent, profile, imageHeight);
    return Ask(dialog);
  }
  CExportOptionsDlg dialog(parent, profile, imageHeight, keys);
  return Ask(dialog);
}

}  // namespace lumavist::view
