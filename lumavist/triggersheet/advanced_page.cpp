/*
 * Shows the advanced trigger settings and carries them between the controls, the camera and the
 * stored profile. There are two paths: UART changes are stored and sent to the camera at once by
 * their handlers, while the exposure mode and lines, the trigger mix and the low-power time wait
 * for Apply. The constructor builds the controls, fills them from the camera and the setup, and
 * binds the page's handlers last, so filling does not mark the page as modified. The camera
 * pointer may be null; reads then fall back to defaults and writes do nothing.
 */
#include "triggersheet/advanced_page.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "platform/wintypes.h"
#include "settings/profile.h"
#include "triggersheet/advanced_rules.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::triggersheet {

namespace {

// A spin button beside a number field: it steps the field within its range, and follows
// what is typed.
void PairSpin(wxTextCtrl* field, wxSpinButton* spin) {
  // SetValue raises a text event, unlike ChangeValue, so a step with the arrows also reaches the
  // handler that marks the page as modified.
  spin->Bind(wxEVT_SPIN, [field](wxSpinEvent& e) { field->SetValue(wxString::Format("%d", e.GetPosition())); });
  field->Bind(wxEVT_TEXT, [field, spin](wxCommandEvent& e) {
    e.Skip();
    // Text that is no number leaves the spin button where it was. A number above the range is
    // capped for the button only: with a maximum of 1080, typing 5000 moves it to 1080 and the
    // field keeps 5000. The minimum is taken unsigned, so a value beyond the int range cannot turn
    // negative in the cast.
    if (const auto v = ParseUnsignedField(field->GetValue()))
      spin->SetValue(static_cast<int>(std::min<std::uint32_t>(*v, static_cast<std::uint32_t>(spin->GetMax()))));
  });
}

}  // namespace

// The later initialisers read setup_ and not the parameter, which has been moved from, so setup_
// must be declared before uart_ and mix_ in the class. Both use the caller's objects when the
// setup has them, else the page's own.
CIoAdvancedPage::CIoAdvancedPage(wxWindow* parent, vondra::ICam* camera, AdvancedPageSetup setup)
    : wxPanel(parent, wxID_ANY),
      camera_(camera),
      setup_(std::move(setup)),
      uart_(setup_.uart ? *setup_.uart : ownUart_),
      mix_(setup_.triggerMix ? *setup_.triggerMix : ownMix_) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  mixBox_ = new wxCheckBox(this, kIdTriggerMix, "Always enable software trigger");
  outer->Add(mixBox_, 0, wxALL, 10);

  auto* uartSizer = new wxStaticBoxSizer(wxVERTICAL, this, "UART");
  wxStaticBox* box = uartSizer->GetStaticBox();
  uartBox_ = new wxCheckBox(box, kIdUartEnable, "Enable");
  uartSizer->Add(uartBox_, 0, wxALL, 5);
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  baud_ = new wxChoice(box, kIdBaudRate);
  // A string_view need not end in a null character, so the length is passed along with the
  // pointer.
  for (std::string_view rate : kUartBaudRates) baud_->Append(wxString::FromUTF8(rate.data(), rate.size()));
  lineMode_ = new wxChoice(box, kIdLineMode);
  for (std::string_view mode : kUartLineModes) lineMode_->Append(wxString::FromUTF8(mode.data(), mode.size()));
  baud_->SetSelection(0);
  lineMode_->SetSelection(0);
  lists->Add(baud_, 0, wxRIGHT, 8);
  lists->Add(lineMode_, 1);
  uartSizer->Add(lists, 0, wxEXPAND | wxALL, 5);
  auto* transfer = new wxFlexGridSizer(3, wxSize(8, 6));
  transfer->AddGrowableCol(1, 1);
  tx_ = new wxTextCtrl(box, kIdTx, wxString(), wxDefaultPosition, wxSize(90, -1));
  rx_ = new wxTextCtrl(box, kIdRx, wxString(), wxDefaultPosition, wxSize(90, -1), wxTE_READONLY);
  transfer->Add(new wxStaticText(box, wxID_ANY, "Tx:"), 0, wxALIGN_CENTER_VERTICAL);
  transfer->Add(tx_, 1, wxEXPAND);
  transfer->Add(new wxButton(box, kIdSend, "Send"), 0, wxALIGN_CENTER_VERTICAL);
  transfer->Add(new wxStaticText(box, wxID_ANY, "Rx:"), 0, wxALIGN_CENTER_VERTICAL);
  transfer->Add(rx_, 1, wxEXPAND);
  transfer->Add(new wxButton(box, kIdReceive, "Recv"), 0, wxALIGN_CENTER_VERTICAL);
  uartSizer->Add(transfer, 0, wxEXPAND | wxALL, 5);
  outer->Add(uartSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

  auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
  grid->AddGrowableCol(1, 1);
  exposureMode_ = new wxChoice(this, kIdExposureMode);
  exposureMode_->Append(lorvan_string("ids_expactive0"));
  exposureMode_->Append(lorvan_string("ids_expactive1"));
  exposureMode_->SetSelection(0);
  grid->Add(new wxStaticText(this, wxID_ANY, "Exposure Active Mode:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(exposureMode_, 1, wxEXPAND);
  // Fills the third column, because this row has no spin button; without it the next label would
  // slip into this row.
  grid->AddSpacer(0);
  startLine_ = new wxTextCtrl(this, kIdStartLine, "0", wxDefaultPosition, wxSize(90, -1));
  startSpin_ = new wxSpinButton(this, kIdStartSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  grid->Add(new wxStaticText(this, wxID_ANY, "Exposure Start Line:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(startLine_, 1, wxEXPAND);
  grid->Add(startSpin_, 0, wxALIGN_CENTER_VERTICAL);
  endLine_ = new wxTextCtrl(this, kIdEndLine, "0", wxDefaultPosition, wxSize(90, -1));
  endSpin_ = new wxSpinButton(this, kIdEndSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  grid->Add(new wxStaticText(this, wxID_ANY, "Exposure End Line:"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(endLine_, 1, wxEXPAND);
  grid->Add(endSpin_, 0, wxALIGN_CENTER_VERTICAL);
  lowPowerField_ = new wxTextCtrl(this, kIdLowPower, wxString(), wxDefaultPosition, wxSize(90, -1));
  grid->Add(new wxStaticText(this, kIdLowPowerLabel,
                             wxString::Format("%s(%s):", lorvan_string("ids_lowpc"), lorvan_string("ids_us"))),
            0, wxALIGN_CENTER_VERTICAL);
  grid->Add(lowPowerField_, 1, wxEXPAND);
  grid->AddSpacer(0);
  outer->Add(grid, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(outer);
  lorvan_dialog(this, "IDD_IOADVANCED");

  // The exposure-active output and its lines as the camera has them.
  const std::uint32_t height = setup_.fullHeight;
  if (setup_.exposureActiveSupported) {
    int mode = 0, start = 0, end = 0;
    if (camera_) {
      // A failed read leaves 0.
      if (camera_->IoControl(0, kIoExposureActiveMode, 0, &mode) < 0) mode = 0;
      if (camera_->IoControl(0, kIoExposureStartLine, 0, &start) < 0) start = 0;
      if (camera_->IoControl(0, kIoExposureEndLine, 0, &end) < 0) end = 0;
    }
    // A mode outside the list selects the first entry: with two entries, both -1 and 2 give 0.
    exposureMode_->SetSelection(mode >= 0 && mode < static_cast<int>(exposureMode_->GetCount()) ? mode : 0);
    // Limited by the live picture's full height once it is known.
    if (height != 0) {
      // The height is unsigned but the spin range takes int, so it is capped at the largest int.
      const int top = static_cast<int>(std::min<std::uint32_t>(height, 0x7FFFFFFF));
      for (wxSpinButton* spin : {startSpin_, endSpin_}) spin->SetRange(0, top);
      for (wxTextCtrl* field : {startLine_, endLine_}) field->SetMaxLength(DecimalDigits(height));
    }
    // Pairing comes after the range and before the values: the text events of the two SetValue
    // calls then move the spin buttons to the camera's lines, capped by the right maximum.
    PairSpin(startLine_, startSpin_);
    PairSpin(endLine_, endSpin_);
    startLine_->SetValue(wxString::Format("%d", start));
    endLine_->SetValue(wxString::Format("%d", end));
  } else {
    exposureMode_->Disable();
    startLine_->ChangeValue("0");
    endLine_->ChangeValue("0");
  }
  EnableExposureLines();

  mixBox_->SetValue(mix_);
  // A switch the camera cannot follow is not offered.
  mixBox_->Enable(setup_.mixSupported);

  if (setup_.uartSupported) {
    // Stored values are brought into range before they serve as list positions and go to the
    // camera; a line mode of 3, for example, becomes 1.
    uart_.enable = uart_.enable != 0 ? 1 : 0;
    uart_.baudIndex = UartBaudIndex(uart_.baudIndex);
    uart_.lineMode = uart_.lineMode != 0 ? 1 : 0;
    uartBox_->SetValue(uart_.enable != 0);
    EnableUartTransfer();
    baud_->SetSelection(uart_.baudIndex);
    lineMode_->SetSelection(uart_.lineMode);
    tx_->SetMaxLength(kUartTxMaxLength);
    // The camera always starts from the stored settings.
    WriteIo(kIoUartEnable, uart_.enable);
    WriteIo(kIoUartBaudRate, uart_.baudIndex);
    WriteIo(kIoUartLineMode, uart_.lineMode);
  } else {
    // The two buttons are looked up by id because no pointer to them is kept. The Rx field is
    // read-only and needs no disabling.
    for (wxWindow* w : std::initializer_list<wxWindow*>{uartBox_, tx_, FindWindow(kIdSend), FindWindow(kIdReceive),
                                                        baud_, lineMode_})
      w->Disable();
    baud_->SetSelection(0);
    lineMode_->SetSelection(0);
  }

  // The low-power time: the camera's, else the model's default.
  lowPower_ = camera_ && camera_->query_Value("lowpowertime") > 0;
  if (lowPower_) {
    int time = 0;
    if (camera_->get_Option(VONDRA_OPTION_LOW_POWER_EXPOTIME, &time) < 0) time = camera_->query_Value("lowpowertime");
    lowPowerField_->ChangeValue(wxString::Format("%u", static_cast<unsigned>(time)));
  } else {
    lowPowerField_->Disable();
  }

  uartBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnUartEnable(); });
  baud_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnUartBaudrate(); });
  lineMode_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnUartLinemode(); });
  // Button events travel up from the static box to the page, so they can be caught here by id.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUartSend(); }, kIdSend);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUartReceive(); }, kIdReceive);
  exposureMode_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnExposureActiveMode(); });
  mixBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { modified_ = true; });
  for (wxTextCtrl* field : {startLine_, endLine_, lowPowerField_})
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
      // This handler runs before the one PairSpin bound earlier to the same field. Without Skip
      // the spin button would stop following what is typed.
      e.Skip();
      modified_ = true;
    });
  modified_ = false;
}

// The lines can be edited with the first mode only, which is also the one mode for which Apply
// checks and writes them.
void CIoAdvancedPage::EnableExposureLines() {
  const bool on = setup_.exposureActiveSupported && exposureMode_->GetSelection() == 0;
  for (wxWindow* w : std::initializer_list<wxWindow*>{startLine_, startSpin_, endLine_, endSpin_}) w->Enable(on);
}

// Looks at the enable state alone, so callers make sure first that the camera supports UART. The
// three ids must exist on the page, as the result of FindWindow is used unchecked.
void CIoAdvancedPage::EnableUartTransfer() {
  const bool on = uart_.enable != 0;
  for (int id : {kIdTx, kIdSend, kIdReceive}) FindWindow(id)->Enable(on);
}

bool CIoAdvancedPage::UartReady() const { return setup_.uartSupported && uart_.enable != 0; }

void CIoAdvancedPage::WriteIo(unsigned type, int value) {
  // Write results are the camera's business; a refused value stays where the camera has it.
  if (camera_) camera_->IoControl(0, type, value, nullptr);
}

// Without a profile the change still takes effect on the page but is not stored.
void CIoAdvancedPage::WriteSetting(const char* name, std::uint32_t value) {
  if (setup_.profile) setup_.profile->WriteInt("Settings", name, value);
}

// Always returns false, so that Apply can refuse and leave in one statement. The focus is set
// before the message opens, so the user comes back to the field at fault.
bool CIoAdvancedPage::Refuse(wxWindow* field) {
  field->SetFocus();
  ui::ShowMessageBox(this, lorvan_string("ids_inputv"), wxOK | wxICON_EXCLAMATION);
  return false;
}

void CIoAdvancedPage::OnExposureActiveMode() {
  EnableExposureLines();
  modified_ = true;
}

void CIoAdvancedPage::OnUartEnable() {
  if (!setup_.uartSupported) return;
  const std::uint8_t on = uartBox_->GetValue() ? 1 : 0;
  // The enable state has to be updated before the two calls below, since both return at once
  // unless UartReady sees it on. When switched off they therefore write nothing.
  if (on != uart_.enable) {
    uart_.enable = on;
    WriteSetting("UartEnable", on);
    WriteIo(kIoUartEnable, on);
  }
  // Switched on: the lists' settings follow.
  OnUartBaudrate();
  OnUartLinemode();
  EnableUartTransfer();
}

void CIoAdvancedPage::OnUartBaudrate() {
  if (!UartReady()) return;
  uart_.baudIndex = UartBaudIndex(baud_->GetSelection());
  WriteSetting("UartBaudrate", uart_.baudIndex);
  WriteIo(kIoUartBaudRate, uart_.baudIndex);
}

void CIoAdvancedPage::OnUartLinemode() {
  if (!UartReady()) return;
  // Anything but the second entry counts as 0, including -1 for no selection.
  uart_.lineMode = lineMode_->GetSelection() == 1 ? 1 : 0;
  WriteSetting("UartLinemode", uart_.lineMode);
  WriteIo(kIoUartLineMode, uart_.lineMode);
}

// A call given in the setup takes precedence over the camera. With neither, the result is
// E_NOTIMPL, a negative code like other failures.
std::int32_t CIoAdvancedPage::UartWrite(const std::uint8_t* data, std::uint32_t length) {
  if (setup_.uartCalls.write) return setup_.uartCalls.write(data, length);
  return camera_ ? camera_->write_UART(data, length) : E_NOTIMPL;
}

std::int32_t CIoAdvancedPage::UartRead(std::uint8_t* buffer, std::uint32_t length) {
  if (setup_.uartCalls.read) return setup_.uartCalls.read(buffer, length);
  return camera_ ? camera_->read_UART(buffer, length) : E_NOTIMPL;
}

void CIoAdvancedPage::OnUartSend() {
  if (!UartReady()) return;
  // Exactly one byte is sent per press. Text that does not parse puts the focus back on the field
  // and sends nothing.
  const std::optional<std::uint8_t> byte = ParseUartTx(tx_->GetValue());
  if (!byte) {
    Refuse(tx_);
    return;
  }
  // What the port made of it shows on the other end, not here.
  UartWrite(&*byte, 1);
}

void CIoAdvancedPage::OnUartReceive() {
  if (!UartReady()) return;
  // Zeroed so that a read of one byte or none leaves no undefined content. The count or error code
  // goes to UartReceiveText with the bytes, so a failed read is shown through the same path.
  std::uint8_t bytes[2] = {0, 0};
  const std::int32_t got = UartRead(bytes, 2);
  rx_->ChangeValue(UartReceiveText(got, bytes));
}

// All fields are checked before the first write, so a refused entry leaves the camera and the
// profile as they were and modified_ still set. That is why the low-power time is parsed here but
// written at the end.
bool CIoAdvancedPage::Apply() {
  std::uint32_t lowPowerTime = 0;
  if (lowPower_) {
    const auto v = ParseUnsignedField(lowPowerField_->GetValue());
    if (!v) return Refuse(lowPowerField_);
    lowPowerTime = *v;
  }
  if (setup_.exposureActiveSupported) {
    const int mode = exposureMode_->GetSelection();
    if (mode == 0) {
      const auto start = ParseUnsignedField(startLine_->GetValue());
      if (!start) return Refuse(startLine_);
      const auto end = ParseUnsignedField(endLine_->GetValue());
      if (!end) return Refuse(endLine_);
      // For the exposure settings the code that writes is the code that reads plus one; the
      // constructor reads with the plain constants. The UART codes are used for writing as they
      // stand.
      WriteIo(kIoExposureStartLine + 1, static_cast<int>(*start));
      WriteIo(kIoExposureEndLine + 1, static_cast<int>(*end));
    }
    // With no selection the mode is -1, which is sent as 0.
    WriteIo(kIoExposureActiveMode + 1, std::max(mode, 0));
  }
  const bool mix = mixBox_->GetValue();
  // Compared with the value last applied, so pressing Apply again without a change stores nothing
  // and refreshes nothing.
  if (mix != mix_) {
    mix_ = mix;
    WriteSetting("TriggerMix", mix ? 1 : 0);
    if (setup_.refreshTriggerMode) setup_.refreshTriggerMode();
    if (setup_.refreshLiveView) {
      setup_.refreshLiveView(1);
      setup_.refreshLiveView(2);
    }
  }
  if (lowPower_ && camera_) camera_->putAccessoryOption(VONDRA_OPTION_LOW_POWER_EXPOTIME, static_cast<int>(lowPowerTime));
  modified_ = false;
  return true;
}

}  // namespace lumavist::triggersheet
