#include "processing/quantize_dialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

#include "processing/color_quantize.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {
constexpr std::uint32_t kChoices[3] = {24, 8, 1};
}

QuantizeDialog::QuantizeDialog(wxWindow* parent, std::uint32_t bits) : wxDialog(parent, wxID_ANY, "Color Bits") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const wxString names[3] = {"24 bits", "8 bits", "1 bit"};
  choice_ = new wxRadioBox(this, wxID_ANY, "Color Bits", wxDefaultPosition, wxDefaultSize, 3, names, 1,
                           wxRA_SPECIFY_COLS);
  top->Add(choice_, 0, wxEXPAND | wxALL, 8);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  Choose(QuantizeStartBits(bits));
}

void QuantizeDialog::Choose(std::uint32_t bits) {
  for (int i = 0; i < 3; ++i)
    if (kChoices[i] == bits) choice_->SetSelection(i);
}

std::uint32_t QuantizeDialog::Bits() const { return kChoices[choice_->GetSelection()]; }

bool RunQuantizeDialog(wxWindow* parent, std::uint32_t& bits) {
  QuantizeDialog dialog(parent, bits);
  if (dialog.ShowModal() != wxID_OK) return false;
  bits = dialog.Bits();
  return true;
}

ChannelSelectDialog::ChannelSelectDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Select Color") {
  auto* top = new wxBoxSizer(wxVERTICAL);
  const wxString names[3] = {ui::UiText("ids_red"), ui::UiText("ids_green"), ui::UiText("ids_blue")};
  choice_ = new wxRadioBox(this, wxID_ANY, "Color", wxDefaultPosition, wxDefaultSize, 3, names, 1, wxRA_SPECIFY_COLS);
  top->Add(choice_, 0, wxEXPAND | wxALL, 8);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  Choose(Channel::Red);
}

void ChannelSelectDialog::Choose(Channel channel) { choice_->SetSelection(static_cast<int>(channel) - 1); }
Channel ChannelSelectDialog::Chosen() const { return static_cast<Channel>(choice_->GetSelection() + 1); }

bool RunChannelSelectDialog(wxWindow* parent, Channel& channel) {
  ChannelSelectDialog dialog(parent);
  if (dialog.ShowModal() != wxID_OK) return false;
  channel = dialog.Chosen();
  return true;
}

}  // namespace lumavist::processing
