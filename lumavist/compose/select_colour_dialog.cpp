#include "compose/select_colour_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

wxColour ToWx(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

constexpr int kDyeListId = 1280;
constexpr int kMoreId = 1263;  // stands where the hue slider is: any colour

}  // namespace

wxString ColourComponentsText(std::uint32_t colour) {
  return wxString::Format("%s: %03d, %s: %03d, %s: %03d", ui::UiText("ids_red"), static_cast<int>(colour & 0xFF),
                          ui::UiText("ids_green"), static_cast<int>((colour >> 8) & 0xFF), ui::UiText("ids_blue"),
                          static_cast<int>((colour >> 16) & 0xFF));
}

ColourSelection::ColourSelection(std::vector<DyeListItem> dyes, std::uint32_t colour, const wxString& dyeName)
    : dyes_(std::move(dyes)), selected_(colour & 0xFFFFFF), current_(colour & 0xFFFFFF) {
  // A stored name counts only while its dye still has the stored colour.
  const int named = FindDye(dyes_, dyeName, selected_);
  if (named >= 0) {
    dyeIndex_ = named;
    source_ = Source::DyeList;
  }
  Sync();
}

void ColourSelection::Sync() {
  if (source_ != Source::DyeList) dyeIndex_ = FindDyeByColour(dyes_, selected_);
}

void ColourSelection::SelectDye(int index) {
  if (index < 0 || index >= static_cast<int>(dyes_.size())) return;
  dyeIndex_ = index;
  selected_ = dyes_[static_cast<std::size_t>(index)].colour;
  source_ = Source::DyeList;
  Sync();
}

void ColourSelection::SelectButton(int buttonId) {
  for (const auto& b : kColourButtons)
    if (b.id == buttonId) {
      selected_ = b.selects;
      source_ = Source::Button;
      Sync();
      return;
    }
}

void ColourSelection::SelectFree(std::uint32_t colour) {
  selected_ = colour & 0xFFFFFF;
  source_ = Source::Free;
  Sync();
}

wxString ColourSelection::DyeName() const {
  return dyeIndex_ >= 0 ? dyes_[static_cast<std::size_t>(dyeIndex_)].name : wxString();
}

SelectColourDialog::SelectColourDialog(wxWindow* parent, std::vector<DyeListItem> dyes, std::uint32_t colour,
                                       const wxString& dyeName)
    : wxDialog(parent, wxID_ANY, "Select Color"),
      selection_(std::move(dyes), colour, dyeName) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& b : kColourButtons) {
    auto* button = new wxButton(this, b.id, wxString(), wxDefaultPosition, FromDIP(wxSize(24, 24)));
    button->SetBackgroundColour(ToWx(b.shows));
    button->Bind(wxEVT_BUTTON, [this, id = b.id](wxCommandEvent&) { ChooseButton(id); });
    buttons->Add(button, 0, wxALL, FromDIP(2));
  }
  auto* more = new wxButton(this, kMoreId, "...");
  more->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMore(); });
  buttons->Add(more, 0, wxALL, FromDIP(2));
  top->Add(buttons, 0, wxALL, FromDIP(6));

  auto* grid = new wxFlexGridSizer(3, FromDIP(4), FromDIP(8));
  auto addRow = [&](const wxString& label, wxPanel*& swatch, wxStaticText*& text) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    swatch = new wxPanel(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(40, 20)), wxBORDER_SIMPLE);
    grid->Add(swatch, 0, wxALIGN_CENTER_VERTICAL);
    text = new wxStaticText(this, wxID_ANY, ColourComponentsText(0));
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
  };
  addRow("Selected:", selectedSwatch_, selectedText_);
  addRow("Current:", currentSwatch_, currentText_);
  top->Add(grid, 0, wxLEFT | wxRIGHT, FromDIP(6));

  wxArrayString names;
  for (const auto& dye : selection_.Dyes()) names.Add(dye.name);
  auto* dyeRow = new wxBoxSizer(wxHORIZONTAL);
  dyeRow->Add(new wxStaticText(this, wxID_ANY, ui::UiText("ids_dye")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
  dyeList_ = new wxChoice(this, kDyeListId, wxDefaultPosition, wxDefaultSize, names);
  dyeList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ChooseDye(e.GetSelection()); });
  dyeRow->Add(dyeList_, 1);
  top->Add(dyeRow, 0, wxEXPAND | wxALL, FromDIP(6));
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, FromDIP(6));
  SetSizerAndFit(top);
  ShowState();
  CentreOnParent();
}

void SelectColourDialog::ChooseDye(int index) {
  selection_.SelectDye(index);
  ShowState();
}

void SelectColourDialog::ChooseButton(int buttonId) {
  selection_.SelectButton(buttonId);
  ShowState();
}

void SelectColourDialog::OnMore() {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(ToWx(selection_.Selected()));
  wxColourDialog dialog(this, &data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxColour c = dialog.GetColourData().GetColour();
  selection_.SelectFree(static_cast<std::uint32_t>(c.Red() | c.Green() << 8 | c.Blue() << 16));
  ShowState();
}

void SelectColourDialog::ShowState() {
  selectedSwatch_->SetBackgroundColour(ToWx(selection_.Selected()));
  currentSwatch_->SetBackgroundColour(ToWx(selection_.Current()));
  selectedSwatch_->Refresh();
  currentSwatch_->Refresh();
  selectedText_->SetLabel(ColourComponentsText(selection_.Selected()));
  currentText_->SetLabel(ColourComponentsText(selection_.Current()));
  dyeList_->SetSelection(selection_.DyeIndex() >= 0 ? selection_.DyeIndex() : wxNOT_FOUND);
}

std::optional<ChosenDye> ChooseDyeColour(wxWindow* parent, std::uint32_t colour, const wxString& dyeName,
                                         const std::filesystem::path& perUserTable,
                                         const std::filesystem::path& defaultTable) {
  SelectColourDialog dialog(parent, ReadDyeList(perUserTable, defaultTable), colour, dyeName);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxString name = dialog.Selection().DyeName();
  if (name.length() > kMaxDyeNameLength) name.Truncate(kMaxDyeNameLength);
  return ChosenDye{dialog.Selection().Selected(), name};
}

}  // namespace lumavist::compose
