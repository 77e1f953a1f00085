#include "view/export_options_dialog.h"

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "ui/ui_text.h"

namespace lumavist::view {

std::optional<ExportChoices> AskExportChoices(wxWindow* parent, settings::Profile* profile,
                                              const ExportChoiceKeys& keys) {
  ExportChoices choices = ReadExportChoices(profile, keys);
  wxDialog dialog(parent, wxID_ANY, ui::UiText("ids_exportoptions"));
  auto* grid = new wxFlexGridSizer(2, 8, 8);
  grid->Add(new wxStaticText(&dialog, wxID_ANY, ui::UiText("ids_labelsizepercent")), 0, wxALIGN_CENTER_VERTICAL);
  auto* zoom = new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 25,
                              400, choices.zoom);
  grid->Add(zoom, 1, wxEXPAND);
  grid->Add(new wxStaticText(&dialog, wxID_ANY, ui::UiText("ids_labelweight")), 0, wxALIGN_CENTER_VERTICAL);
  auto* weight = new wxChoice(&dialog, wxID_ANY);
  for (const char* key : {"ids_weightnormal", "ids_weightbold", "ids_weightheavy"}) weight->Append(ui::UiText(key));
  weight->SetSelection(choices.weight);
  grid->Add(weight, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxALL | wxEXPAND, 12);
  top->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
  dialog.SetSizerAndFit(top);
  dialog.CentreOnParent();
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  choices.zoom = zoom->GetValue();
  choices.weight = weight->GetSelection() < 0 ? 1 : weight->GetSelection();
  WriteExportChoices(profile, choices, keys);
  return choices;
}

}  // namespace lumavist::view
