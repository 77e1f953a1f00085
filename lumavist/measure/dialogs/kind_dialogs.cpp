/*
 * Lets the user enter a scale bar's length or pixel count, or the lines of a text object. A
 * dialog's OK handler reads its control, stores the result in a member and then ends the dialog,
 * so the caller reads that member after ShowModal. Refused input leaves the member as it was and
 * the dialog open. The install function at the end wraps the dialogs in closures held by the
 * session, which turn a cancelled dialog into an empty optional.
 */
#include "measure/dialogs/kind_dialogs.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "lorvan/lorvan.h"
#include "measure/calibration_entry.h"
#include "measure/scalebar.h"
#include "measure/set_events.h"
#include "platform/utf16.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "ui/ui_text.h"

namespace lumavist::measure {

namespace {

// Goes through UTF-8, so the conversion does not depend on the width of wchar_t, which differs
// between platforms.
wxString Wx(std::u16string_view s) { return wxString::FromUTF8(platform::Utf16ToUtf8(s)); }
std::u16string U16(const wxString& s) { return platform::Utf8ToUtf16(s.utf8_string()); }

// EndModal may be called only while a modal loop runs; a dialog shown modelessly gets its return
// code set and is hidden instead. Callers store their result first.
void Finish(wxDialog& d) {
  if (d.IsModal()) {
    d.EndModal(wxID_OK);
  } else {
    d.SetReturnCode(wxID_OK);
    d.Hide();
  }
}

// The body takes the spare height and the button row keeps its own, so a resizable dialog grows in
// its edit area.
wxSizer* Buttons(wxDialog& d, wxSizer* body) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND | wxALL, 10);
  top->Add(d.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  return top;
}

// The window the questions' dialogs are shown over: the active one, else the main frame.
wxWindow* DialogParent() {
  // The active window can be a control inside a frame, so its top-level window is taken as the
  // parent.
  if (wxWindow* w = wxGetActiveWindow()) return wxGetTopLevelParent(w);
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace

// Existing CRs are dropped before new ones are added, so the function can be applied twice: "a\nb"
// and "a\r\nb" both give "a\r\nb".
std::u16string TextWithCrLf(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

// A CR without an LF vanishes as well: "a\rb" becomes "ab".
std::u16string TextWithoutCr(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text)
    if (c != u'\r') out += c;
  return out;
}

// --- length ------------------------------------------------------------------------------

ScalebarLengthDialog::ScalebarLengthDialog(wxWindow* parent, const MeasureSession& session, double metres)
    : wxDialog(parent, wxID_ANY, "Scale Bar"), session_(session), metres_(metres) {
  wxArrayString names;
  // Slot 0 is not offered. Without a unit table, or with fewer than two units, the list stays
  // empty and OK cannot succeed.
  const std::int32_t count = session_.units ? std::min<std::int32_t>(session_.units->UnitCount(), kUnitSlots) : 0;
  for (std::int32_t slot = 1; slot < count; ++slot) {
    names.Add(wxString::Format("%s (%s)", Wx(session_.units->UnitName(slot)), Wx(session_.units->UnitSymbol(slot))));
    // Grows in step with the names, so a list position maps to its slot: position 0 is slot 1.
    slots_.push_back(slot);
  }
  edit_ = new wxTextCtrl(this, kScalebarLengthEdit);
  edit_->SetMinSize(wxSize(FromDIP(120), -1));
  units_ = new wxChoice(this, kScalebarUnitList, wxDefaultPosition, wxDefaultSize, names);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(units_, 0, wxALIGN_CENTER_VERTICAL);
  SetSizerAndFit(Buttons(*this, row));
  lorvan_dialog(this, "IDD_SCALEBARLEN");

  const std::int32_t chosen = PreselectedScalebarUnit(session_, metres_);
  const auto at = std::find(slots_.begin(), slots_.end(), chosen);
  if (at != slots_.end()) units_->SetSelection(static_cast<int>(at - slots_.begin()));
  bool ok = false;
  // A length of zero, as the askLength question passes, leaves the field blank and OK disabled
  // until something is typed.
  if (metres_ > kScalebarEpsilon && at != slots_.end()) {
    const std::u16string text = FormatLengthValue(metres_, chosen, session_);
    edit_->ChangeValue(Wx(text));
    ok = !text.empty();
  }
  if (wxWindow* b = FindWindow(wxID_OK)) b->Enable(ok);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnInputChanged(); }, kScalebarUnitList);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnInputChanged(); }, kScalebarLengthEdit);
  // The handler does not skip the event, so wxDialog's own OK handling does not run and the dialog
  // closes only when OnOk accepts.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

// Checks just that a unit is chosen and the text is more than blanks; whether it is a number is
// left to OnOk, so "abc" still enables OK.
void ScalebarLengthDialog::OnInputChanged() {
  wxString text = edit_->GetValue();
  text.Trim(true).Trim(false);
  if (wxWindow* b = FindWindow(wxID_OK)) b->Enable(units_->GetSelection() != wxNOT_FOUND && !text.empty());
}

void ScalebarLengthDialog::OnOk() {
  const int choice = units_->GetSelection();
  if (choice == wxNOT_FOUND || static_cast<std::size_t>(choice) >= slots_.size()) return;
  // The -1 stands for a missing unit table and fails the ratio test below.
  const double ratio = session_.units ? session_.units->UnitRatio(slots_[static_cast<std::size_t>(choice)]) : -1;
  const std::optional<double> value = ReadDecimal(edit_->GetValue().utf8_string());
  if (value && ratio > 0) {
    // The ratio counts units per metre: 5 in a unit with ratio 1000 gives 0.005 metres.
    const double metres = *value / ratio;
    // Turns away zero, negative and tiny lengths; NaN fails the comparison and infinity the second
    // test.
    if (metres > kScalebarEpsilon && std::isfinite(metres)) {
      metres_ = metres;
      return Finish(*this);
    }
  }
  edit_->SetFocus();
  ui::ShowMessageBox(this, ui::UiText("ids_inputv"), wxOK | wxICON_EXCLAMATION);
}

// --- pixels ------------------------------------------------------------------------------

ScalebarPixelsDialog::ScalebarPixelsDialog(wxWindow* parent, std::int32_t pixels)
    : wxDialog(parent, wxID_ANY, "Scale Bar"), pixels_(pixels) {
  wxTextValidator digits(wxFILTER_DIGITS);
  // The count is shown as passed in, even outside the range; OnOk then refuses it until it is
  // corrected.
  edit_ = new wxTextCtrl(this, kScalebarLengthEdit, wxString::Format("%d", pixels_), wxDefaultPosition, wxDefaultSize,
                         wxTE_RIGHT, digits);
  edit_->SetMinSize(wxSize(FromDIP(90), -1));
  auto* spin = new wxSpinButton(this, kScalebarPixelSpin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin->SetRange(kMinScalebarPixels, kMaxScalebarPixels);
  spin->SetValue(std::clamp(pixels_, kMinScalebarPixels, kMaxScalebarPixels));
  // The arrows set the edit's number, as a buddy up-down control does.
  spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { edit_->ChangeValue(wxString::Format("%d", e.GetPosition())); });
  // Typing moves the arrows' position without rewriting the text: a typed 5 sets the spin to 10,
  // while the field keeps 5. The arrow handler uses ChangeValue, which sends no text event, so the
  // two handlers do not trigger each other.
  edit_->Bind(wxEVT_TEXT, [this, spin](wxCommandEvent&) {
    if (const auto v = ui::ParseUnsigned(edit_->GetValue().utf8_string()))
      spin->SetValue(static_cast<int>(std::clamp<std::uint32_t>(*v, kMinScalebarPixels, kMaxScalebarPixels)));
  });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  row->Add(spin, 0, wxEXPAND | wxRIGHT, 8);
  row->Add(new wxStaticText(this, wxID_ANY, "Pixels"), 0, wxALIGN_CENTER_VERTICAL);
  SetSizerAndFit(Buttons(*this, row));
  lorvan_dialog(this, "IDD_SCALEBARPX");
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

void ScalebarPixelsDialog::OnOk() {
  // Reads the field and not the spin button, whose value is clamped and would hide a number out of
  // range.
  const ui::FieldCheck check = ui::CheckUnsignedField(edit_->GetValue().utf8_string(), kMinScalebarPixels,
                                                      kMaxScalebarPixels, ui::RangeMessage::MinMax);
  if (check.ok) {
    pixels_ = static_cast<std::int32_t>(check.value);
    return Finish(*this);
  }
  edit_->SetFocus();
  ui::ShowMessageBox(this, ui::RangeMessageText(ui::RangeMessage::MinMax, kMinScalebarPixels, kMaxScalebarPixels),
                     wxOK | wxICON_EXCLAMATION);
}

// --- text --------------------------------------------------------------------------------

TextDialog::TextDialog(wxWindow* parent, std::u16string_view text)
    : wxDialog(parent, wxID_ANY, "Text", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      text_(text) {
  edit_ = new wxTextCtrl(this, kTextEdit, Wx(TextWithoutCr(text)), wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_DONTWRAP | wxHSCROLL | wxVSCROLL);
  edit_->SetMinSize(FromDIP(wxSize(320, 140)));
  SetSizerAndFit(Buttons(*this, [this] {
    auto* s = new wxBoxSizer(wxVERTICAL);
    s->Add(edit_, 1, wxEXPAND);
    return s;
  }()));
  lorvan_dialog(this, "IDD_TEXT");
  // Enter starts a new line; the caret waits after the last character.
  edit_->SetFocus();
  edit_->SetInsertionPointEnd();
  edit_->ShowPosition(edit_->GetLastPosition());
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
  CentreOnParent();
}

void TextDialog::OnOk() {
  // The control may hand back plain line feeds, so the object's CR LF form is restored here.
  text_ = TextWithCrLf(U16(edit_->GetValue()));
  Finish(*this);
}

void InstallKindDialogs(MeasureSession& session) {
  ScaleBarQuestions& q = session.scaleBar;
  // The closures keep this pointer, so the session must stay at the same address for as long as
  // they can be called.
  const MeasureSession* s = &session;
  if (!q.editLength) {
    q.editLength = [s](double metres) -> std::optional<double> {
      ScalebarLengthDialog d(DialogParent(), *s, metres);
      if (d.ShowModal() != wxID_OK) return std::nullopt;
      return d.Metres();
    };
  }
  if (!q.editPixels) {
    q.editPixels = [](std::int32_t pixels) -> std::optional<std::int32_t> {
      ScalebarPixelsDialog d(DialogParent(), pixels);
      if (d.ShowModal() != wxID_OK) return std::nullopt;
      return d.Pixels();
    };
  }
  // Looks up editLength at the time of the call, so a question connected or replaced later is the
  // one used.
  if (!q.askLength) q.askLength = [s] { return s->scaleBar.editLength(0); };
  // A new bar starts from a proposed 100 pixels.
  if (!q.askPixels) q.askPixels = [s] { return s->scaleBar.editPixels(100); };
  if (!session.askText) {
    session.askText = [](std::u16string_view current) -> std::optional<std::u16string> {
      TextDialog d(DialogParent(), current);
      if (d.ShowModal() != wxID_OK) return std::nullopt;
      return d.Text();
    };
  }
}

}  // namespace lumavist::measure
