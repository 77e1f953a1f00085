/*
 * Small modal dialogs that each ask for one value, a bit depth or a colour channel. Each Run or
 * Ask function builds its dialog on the stack, shows it and writes the caller's variable only
 * after OK, so a cancelled dialog leaves that variable alone. The two depth dialogs share
 * kChoices, which ties a button's position to its bit count. ColorBitsDialog also keeps the depth
 * apart from the checked button, so that it can carry a depth no button stands for.
 */
#include "processing/quantize_dialog.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/sizer.h>

#include "processing/color_quantize.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {
// The order must match the button labels in both depth dialogs, since positions are turned into
// bit counts through this table.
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
  // QuantizeStartBits comes first because Choose ignores a count that is not in the table.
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

ColorBitsDialog::ColorBitsDialog(wxWindow* parent, std::uint32_t bits)
    : wxDialog(parent, wxID_ANY, "Change Color Bits"), bits_(bits) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "New Color Bits");
  const char* names[3] = {"24 Bits", "8 Bits", "1 Bit"};
  for (int i = 0; i < 3; ++i) {
    // wxRB_GROUP on the first button opens the group; the later buttons, the hidden one included,
    // join it by not having the flag.
    buttons_[i] = new wxRadioButton(group->GetStaticBox(), wxID_ANY, names[i], wxDefaultPosition, wxDefaultSize,
                                    i == 0 ? wxRB_GROUP : 0);
    // A copy for the handler to capture, as it runs long after the loop has ended.
    const std::uint32_t value = kChoices[i];
    buttons_[i]->Bind(wxEVT_RADIOBUTTON, [this, value](wxCommandEvent&) { Choose(value); });
    group->Add(buttons_[i], 0, wxALL, 4);
  }
  // A group always has one button checked: a hidden one stands for "none".
  none_ = new wxRadioButton(group->GetStaticBox(), wxID_ANY, "");
  none_->Hide();
  // Besides greying the button this makes Choose(1) do nothing, since CanChoose asks for the
  // enabled state.
  buttons_[2]->Disable();
  top->Add(group, 0, wxEXPAND | wxALL, 8);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(top);
  // Check only moves the mark and bits_ keeps the opening value: with 32 the hidden button is
  // checked, Checked answers 0 and Bits still answers 32.
  Check(bits);
}

// Checking one button clears the others in the group. SetValue sends no event, so the call from
// Choose does not come back through the click handler.
void ColorBitsDialog::Check(std::uint32_t bits) {
  for (int i = 0; i < 3; ++i)
    if (kChoices[i] == bits) {
      buttons_[i]->SetValue(true);
      return;
    }
  none_->SetValue(true);
}

bool ColorBitsDialog::CanChoose(std::uint32_t bits) const {
  for (int i = 0; i < 3; ++i)
    if (kChoices[i] == bits) return buttons_[i]->IsEnabled();
  return false;
}

void ColorBitsDialog::Choose(std::uint32_t bits) {
  // Both bits_ and the mark stay as they are when the depth is refused.
  if (!CanChoose(bits)) return;
  bits_ = bits;
  Check(bits);
}

std::uint32_t ColorBitsDialog::Checked() const {
  for (int i = 0; i < 3; ++i)
    if (buttons_[i]->GetValue()) return kChoices[i];
  return 0;
}

bool AskColorBits(wxWindow* parent, std::uint32_t& bits) {
  // Any answer but Yes ends here, before the dialog is built and with bits untouched.
  if (ui::ShowMessageBox(parent, ui::UiText("ids_pdconvertbit"), wxYES_NO | wxICON_QUESTION) != wxYES) return false;
  ColorBitsDialog dialog(parent, bits);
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

// List positions start at 0 and the channel values at 1, so the labels must stay in the order of
// the Channel values; Chosen adds the 1 back.
void ChannelSelectDialog::Choose(Channel channel) { choice_->SetSelection(static_cast<int>(channel) - 1); }
Channel ChannelSelectDialog::Chosen() const { return static_cast<Channel>(choice_->GetSelection() + 1); }

bool RunChannelSelectDialog(wxWindow* parent, Channel& channel) {
  ChannelSelectDialog dialog(parent);
  if (dialog.ShowModal() != wxID_OK) return false;
  channel = dialog.Chosen();
  return true;
}

}  // namespace lumavist::processing
