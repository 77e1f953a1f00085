/*
 * Lets the user type an exposure time, a gain or the auto exposure limits, and checks the text
 * before it counts. The layouts sit in one embedded XML resource that both Build methods load on
 * demand; Build then creates the controls, lets OnOpen fill them and spreads out rows that
 * overlap. OK runs Accept, which parses the text again: a refusal focuses the field, shows a
 * message and leaves the dialog open, while success closes it. The value dialogs only leave their
 * answer in `result_`, but CAeOptionDlg reads and writes the camera and the profile itself. Units
 * differ by dialog: most times are microseconds, those of CExposureTimeVreldHisDlg whole
 * milliseconds.
 */
#include "camerapane/exposure_value_dialogs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/exposure_logic.h"
#include "platform/wintypes.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {

namespace {

// Control names are the control ids, so the translation tables and the code share them.
constexpr const char* kTemplates = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="IDD_EXPOSURETIME_135">
    <title>Exposure Time</title><style>wxDEFAULT_DIALOG_STYLE</style><size>260,120</size>
    <object class="wxStaticText" name="1410"><pos>10,10</pos><size>240,-1</size><label></label></object>
    <object class="wxTextCtrl" name="1039"><pos>10,34</pos><size>150,-1</size><style>wxTE_CENTRE</style></object>
    <object class="wxSpinButton" name="1149"><pos>162,34</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1001"><pos>196,40</pos><label>ms</label></object>
    <object class="wxButton" name="wxID_OK"><pos>70,78</pos><size>85,28</size><label>OK</label><default>1</default></object>
    <object class="wxButton" name="wxID_CANCEL"><pos>160,78</pos><size>85,28</size><label>Cancel</label></object>
  </object>
  <object class="wxDialog" name="IDD_EXPOSURETIME_1378">
    <title>Exposure Time</title><style>wxDEFAULT_DIALOG_STYLE</style><size>380,120</size>
    <object class="wxStaticText" name="1410"><pos>10,10</pos><size>360,-1</size><label></label></object>
    <object class="wxTextCtrl" name="1434"><pos>10,34</pos><size>70,-1</size></object>
    <object class="wxSpinButton" name="1431"><pos>82,34</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1002"><pos>104,40</pos><label>s</label></object>
    <object class="wxTextCtrl" name="1039"><pos>124,34</pos><size>70,-1</size></object>
    <object class="wxSpinButton" name="1149"><pos>196,34</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1003"><pos>218,40</pos><label>ms</label></object>
    <object class="wxTextCtrl" name="1435"><pos>248,34</pos><size>70,-1</size></object>
    <object class="wxSpinButton" name="1154"><pos>320,34</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1004"><pos>342,40</pos><label>us</label></object>
    <object class="wxButton" name="wxID_OK"><pos>190,78</pos><size>85,28</size><label>OK</label><default>1</default></object>
    <object class="wxButton" name="wxID_CANCEL"><pos>280,78</pos><size>85,28</size><label>Cancel</label></object>
  </object>
  <object class="wxDialog" name="IDD_EXPOSURETIME_1374">
    <title>Exposure Time</title><style>wxDEFAULT_DIALOG_STYLE</style><size>260,120</size>
    <object class="wxStaticText" name="1410"><pos>10,10</pos><size>240,-1</size><label></label></object>
    <object class="wxTextCtrl" name="1039"><pos>10,34</pos><size>150,-1</size></object>
    <object class="wxSpinButton" name="1149"><pos>162,34</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1001"><pos>196,40</pos><label>ms</label></object>
    <object class="wxButton" name="wxID_OK"><pos>70,78</pos><size>85,28</size><label>OK</label><default>1</default></object>
    <object class="wxButton" name="wxID_CANCEL"><pos>160,78</pos><size>85,28</size><label>Cancel</label></object>
  </object>
  <object class="wxDialog" name="IDD_EXPOSURETIME_1648">
    <title>Exposure Time</title><style>wxDEFAULT_DIALOG_STYLE</style><size>260,120</size>
    <object class="wxStaticText" name="1410"><pos>10,10</pos><size>240,-1</size><label></label></object>
    <object class="wxTextCtrl" name="1039"><pos>10,34</pos><size>170,-1</size></object>
    <object class="wxStaticText" name="1001"><pos>190,40</pos><label>ms</label></object>
    <object class="wxButton" name="wxID_OK"><pos>70,78</pos><size>85,28</size><label>OK</label><default>1</default></object>
    <object class="wxButton" name="wxID_CANCEL"><pos>160,78</pos><size>85,28</size><label>Cancel</label></object>
  </object>
  <object class="wxDialog" name="IDD_GAIN_1694">
    <title>Gain</title><style>wxDEFAULT_DIALOG_STYLE</style><size>260,120</size>
    <object class="wxStaticText" name="1410"><pos>10,10</pos><size>240,-1</size><label></label></object>
    <object class="wxTextCtrl" name="1039"><pos>10,34</pos><size>150,-1</size></object>
    <object class="wxSpinButton" name="1149"><pos>162,34</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxButton" name="wxID_OK"><pos>70,78</pos><size>85,28</size><label>OK</label><default>1</default></object>
    <object class="wxButton" name="wxID_CANCEL"><pos>160,78</pos><size>85,28</size><label>Cancel</label></object>
  </object>
  <object class="wxDialog" name="IDD_AEOPTION">
    <title>Auto Exposure Options</title><style>wxDEFAULT_DIALOG_STYLE</style><size>470,470</size>
    <object class="wxStaticBox" name="1145"><pos>10,6</pos><size>450,130</size><label>Policy</label></object>
    <object class="wxRadioButton" name="1197"><pos>22,28</pos><size>420,-1</size><style>wxRB_GROUP</style><label>Exposure only</label></object>
    <object class="wxRadioButton" name="1207"><pos>22,54</pos><size>420,-1</size><label>Exposure and gain</label></object>
    <object class="wxRadioButton" name="1206"><pos>22,80</pos><size>420,-1</size><label>Gain only</label></object>
    <object class="wxRadioButton" name="1029"><pos>22,106</pos><size>420,-1</size><label>Gain and exposure</label></object>
    <object class="wxStaticBox" name="1005"><pos>10,142</pos><size>450,96</size><label>Peak mode of brightness calculation method</label></object>
    <object class="wxRadioButton" name="1221"><pos>22,164</pos><size>90,-1</size><style>wxRB_GROUP</style><label>Enable</label></object>
    <object class="wxRadioButton" name="1209"><pos>22,190</pos><size>90,-1</size><label>Disable</label></object>
    <object class="wxTextCtrl" name="1057"><pos>120,164</pos><size>50,-1</size></object>
    <object class="wxSpinButton" name="1353"><pos>172,164</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1006"><pos>196,170</pos><label>%</label></object>
    <object class="wxStaticText" name="1186"><pos>120,196</pos><size>330,36</size><label></label></object>
    <object class="wxStaticBox" name="1336"><pos>10,244</pos><size>450,176</size><label>Range</label></object>
    <object class="wxStaticText" name="1055"><pos>22,268</pos><size>150,-1</size><label>Max exposure time:</label></object>
    <object class="wxTextCtrl" name="1039"><pos>180,264</pos><size>70,-1</size></object>
    <object class="wxSpinButton" name="1149"><pos>252,264</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1141"><pos>22,294</pos><size>430,-1</size><label></label></object>
    <object class="wxStaticText" name="1327"><pos>22,322</pos><size>150,-1</size><label>Max gain:</label></object>
    <object class="wxTextCtrl" name="1041"><pos>180,318</pos><size>70,-1</size></object>
    <object class="wxSpinButton" name="1167"><pos>252,318</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1177"><pos>22,348</pos><size>430,-1</size><label></label></object>
    <object class="wxStaticText" name="1007"><pos>22,376</pos><size>150,-1</size><label>Threshold:</label></object>
    <object class="wxTextCtrl" name="1050"><pos>180,372</pos><size>70,-1</size></object>
    <object class="wxSpinButton" name="1448"><pos>252,372</pos><size>-1,28</size><style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>
    <object class="wxStaticText" name="1182"><pos>22,400</pos><size>430,-1</size><label></label></object>
    <object class="wxButton" name="1092"><pos>10,428</pos><size>100,28</size><label>Defaults</label></object>
    <object class="wxButton" name="wxID_OK"><pos>280,428</pos><size>85,28</size><label>OK</label><default>1</default></object>
    <object class="wxButton" name="wxID_CANCEL"><pos>370,428</pos><size>85,28</size><label>Cancel</label></object>
  </object>
</resource>
)";

// The lookup works by number because the toolkit uses a purely numeric resource name as the
// control's id. The result is null when the layout has no such control or it is of another class,
// so callers test it before use.
wxTextCtrl* EditOf(const wxWindow* dialog, int id) { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id)); }
wxSpinButton* SpinOf(const wxWindow* dialog, int id) { return dynamic_cast<wxSpinButton*>(dialog->FindWindow(id)); }

// Spin buttons hold a signed int. A value such as 3000000000 becomes 2147483647 here instead of
// turning negative in the cast.
int ToSpin(std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX)); }

void ShowInfo(wxWindow* parent, const wxString& text) {
  ui::ShowMessageBox(parent, text, wxOK | wxICON_INFORMATION);
}

void Focus(wxWindow* dialog, int id) {
  if (wxWindow* w = dialog->FindWindow(id)) {
    w->SetFocus();
    // With the whole text selected, the next key typed replaces the refused entry.
    if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) edit->SelectAll();
  }
}

// A spin that writes its integer into its edit.
void SpinWritesInto(wxWindow* dialog, int spinId, int editId) {
  if (wxSpinButton* spin = SpinOf(dialog, spinId))
    spin->Bind(wxEVT_SPIN, [dialog, editId](wxSpinEvent& e) {
      // ChangeValue sends no text event, so a spin step cannot set off a text handler that would
      // move the spin again. The lambda may keep the dialog pointer because the spin is the
      // dialog's child and goes away with it.
      if (wxTextCtrl* edit = EditOf(dialog, editId)) edit->ChangeValue(wxString::Format("%d", e.GetPosition()));
    });
}

// Puts the focus on the field before the message opens. The result is false in every case, so a
// caller can refuse and leave in one return statement.
bool Refuse(wxWindow* dialog, int field, const wxString& text) {
  Focus(dialog, field);
  ShowInfo(dialog, text);
  return false;
}

// OK of a dialog whose entries were accepted: it closes (modal) or keeps the answer.
void CloseAccepted(wxDialog& dialog) {
  // EndModal is valid only while ShowModal is running. A dialog shown or driven another way just
  // keeps wxID_OK as its return code and stays as it is.
  if (dialog.IsModal())
    dialog.EndModal(wxID_OK);
  else
    dialog.SetReturnCode(wxID_OK);
}

// The filter acts on typed characters, so a minus sign or a decimal point cannot be typed. The
// Accept methods still parse the text themselves and do not rely on it.
void DigitsOnly(wxWindow* dialog, int id) {
  if (wxTextCtrl* edit = EditOf(dialog, id)) edit->SetValidator(wxTextValidator(wxFILTER_DIGITS));
}

// A whole-number entry: digits only, its spin over lo..hi at `value` writing into the edit.
void WholeNumberEntry(wxWindow* dialog, int editId, int spinId, std::uint32_t lo, std::uint32_t hi,
                      std::uint32_t value) {
  // The edit's first text is not set here. The caller writes it afterwards with SetText, in the
  // format its dialog uses.
  DigitsOnly(dialog, editId);
  if (wxSpinButton* spin = SpinOf(dialog, spinId)) {
    // The range has to come before the value: a new spin button covers 0 to 100, and a larger
    // value set first would not be held.
    spin->SetRange(ToSpin(lo), ToSpin(hi));
    spin->SetValue(ToSpin(value));
  }
  SpinWritesInto(dialog, spinId, editId);
}

// The templates put each unit label and the next field at fixed places after a spin button,
// and the toolkit's spin buttons can be wider than those places allow. Within a row (centres
// level), a control that starts inside one to its left moves right past it, and the dialog
// widens to keep every control.
void KeepRowsApart(wxWindow* dialog) {
  std::vector<wxWindow*> controls;
  // Group boxes surround other controls, so counting them as neighbours would push their own
  // contents out. Hidden controls take no space and are left out too.
  for (wxWindow* c : dialog->GetChildren())
    if (!c->IsTopLevel() && c->IsShown() && !dynamic_cast<wxStaticBox*>(c)) controls.push_back(c);
  // The stable sort keeps controls with the same x in the order the layout created them, so the
  // result does not vary between runs.
  std::stable_sort(controls.begin(), controls.end(),
                   [](const wxWindow* a, const wxWindow* b) { return a->GetPosition().x < b->GetPosition().x; });
  const auto sameRow = [](const wxRect& a, const wxRect& b) {
    // Two controls share a row when their centres are closer than half the height of the lower
    // one. An edit at y 34, 28 high, and a label at y 40, 16 high, both have their centre at 48,
    // so they match.
    return std::abs((a.y + a.height / 2) - (b.y + b.height / 2)) < std::min(a.height, b.height) / 2;
  };
  const int gap = dialog->FromDIP(4);
  int right = 0;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    wxRect r = controls[i]->GetRect();
    for (std::size_t j = 0; j < i; ++j) {
      // GetRight is the last pixel inside the control, hence the extra 1 below. With a gap of 4, a
      // spin at 162 that is 34 wide ends at 195, so a label at 196 moves to 200. Controls further
      // left have already been moved when they are measured here, so one wide spin pushes the
      // whole rest of its row along.
      const wxRect left = controls[j]->GetRect();
      // Controls are visited from left to right as the template placed them.
      if (sameRow(left, r) && left.GetRight() + gap >= r.x) r.x = left.GetRight() + 1 + gap;
    }
    if (r.x != controls[i]->GetPosition().x) controls[i]->Move(r.x, r.y);
    right = std::max(right, r.GetRight() + 1);
  }
  const wxSize client = dialog->GetClientSize();
  // The dialog only ever grows, and only in width; twice the gap stays free to the right of the
  // outermost control.
  if (right + gap * 2 > client.x) dialog->SetClientSize(right + gap * 2, client.y);
}

void SetRangeText(wxWindow* dialog, int id, const wxString& text) {
  if (auto* range = dynamic_cast<wxStaticText*>(dialog->FindWindow(id))) range->SetLabel(text);
}

}  // namespace

void LoadExposureValueDialogTemplates() {
  // Both Build methods call this every time, so it has to return early once the templates are
  // registered.
  if (FirstTemplateLoaded(kTemplates)) return;
  wxStringInputStream in(kTemplates);
  auto doc = std::make_unique<wxXmlDocument>(in);
  // A document that does not parse is freed by the unique_ptr and nothing is registered.
  // LoadDialog then finds no layout and Build returns false.
  if (!doc->IsOk()) return;
  ui::EnsureXrcHandlers();
  // The resource system takes ownership of the document, which is why it is released from the
  // unique_ptr.
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_exposure_values.xrc");
}

// Both limits are in microseconds; a dialog that works in milliseconds has to convert first.
// `iconFlags` picks only the icon, since the OK button is added here, and the message box's answer
// is returned.
int ReportExposureOutOfRange(wxWindow* parent, std::uint32_t minimum, std::uint32_t maximum, long iconFlags) {
  const wxString text =
      FillTextSlots(lorvan_string("ids_exptimeoutofrange"), {FormatExposureTime(minimum), FormatExposureTime(maximum)});
  return ui::ShowMessageBox(parent, text, wxOK | iconFlags);
}

// Reads an unsigned number of at most 65535 in the given base. A missing control counts as empty
// text. `out` is written only on success; on failure the user has already been told, so the caller
// just returns.
bool GetDlgItemInteger(wxWindow* dialog, int id, std::uint16_t& out, int base) {
  const wxTextCtrl* edit = EditOf(dialog, id);
  const auto v = ParseUnsigned(edit ? edit->GetValue() : wxString(), base, 0xFFFF);
  if (!v) return Refuse(dialog, id, lorvan_string("ids_inputv"));
  out = static_cast<std::uint16_t>(*v);
  return true;
}

bool GetDlgItemUIntInRange(wxWindow* dialog, int id, std::uint32_t& out, std::uint32_t low, std::uint32_t high) {
  const wxTextCtrl* edit = EditOf(dialog, id);
  const wxString text = edit ? edit->GetValue() : wxString();
  const auto v = ParseUnsigned(text, 10, 0xFFFFFFFFu);
  if (!v) return Refuse(dialog, id, lorvan_string("ids_inputv"));
  // The limits are inclusive and are tested only when there is text. For an empty field, whatever
  // value the parser returned is passed on as it is.
  if (!text.empty() && (*v < low || *v > high)) return Refuse(dialog, id, lorvan_string("ids_outofrange"));
  out = *v;
  return true;
}

// ---- value dialogs -------------------------------------------------------------------------------

bool CValueDlg::Build(wxWindow* parent) {
  LoadExposureValueDialogTemplates();
  // The layout name joins template name and number, for example "IDD_EXPOSURETIME" and 1378 to
  // "IDD_EXPOSURETIME_1378". This lets several layouts share one template name, which is also the
  // name given to lorvan_dialog below.
  const wxString layout = wxString::Format("%s_%d", templateName_, templateId_);
  // The controls are created inside this already constructed object. After a false return the
  // dialog has none and must not be shown.
  if (!wxXmlResource::Get()->LoadDialog(this, parent, layout)) return false;
  lorvan_dialog(this, templateName_);
  // The handler does not skip the event, so wxDialog's own OK handling does not run and cannot
  // close the dialog after a refused entry.
  Bind(wxEVT_BUTTON, &CValueDlg::OnOk, this, wxID_OK);
  OnOpen();
  // This has to follow OnOpen, because the label texts set there can change the widths being
  // measured.
  KeepRowsApart(this);
  return true;
}

// Accept has already stored the answer when it returns true, and has already shown its message
// when it returns false, so there is nothing to report here.
void CValueDlg::OnOk(wxCommandEvent&) {
  if (Accept()) CloseAccepted(*this);
}

// The namespace has to be spelled out: a plain Refuse would find this member first and not the
// helper above.
bool CValueDlg::Refuse(int field, const wxString& text) { return camerapane::Refuse(this, field, text); }

// Takes the limits as arguments rather than from the members, because the message needs
// microseconds and not every dialog keeps its limits in that unit.
bool CValueDlg::RefuseRange(int field, std::uint32_t minimumUs, std::uint32_t maximumUs) {
  Focus(this, field);
  ReportExposureOutOfRange(this, minimumUs, maximumUs, wxICON_INFORMATION);
  return false;
}

// Turns the parser's verdict into a message and a yes or no. The out-of-range message passes
// `minimum_` and `maximum_` on unchanged, so only dialogs that keep their limits in microseconds
// may use it.
bool CValueDlg::AcceptMilliseconds(const ExposureEntry& entry, int field) {
  switch (entry.status) {
    case EntryStatus::Empty: return Refuse(field, lorvan_string("ids_exptimeempty"));
    case EntryStatus::Invalid: return Refuse(field, lorvan_string("ids_exptimeinvalid"));
    case EntryStatus::OutOfRange: return RefuseRange(field, minimum_, maximum_);
    case EntryStatus::Ok: return true;
  }
  // Reached only by a status outside the four cases, which then counts as refused.
  return false;
}

wxString CValueDlg::Text(int id) const {
  const wxTextCtrl* edit = EditOf(this, id);
  return edit ? edit->GetValue() : wxString();
}

void CValueDlg::SetText(int id, const wxString& text) {
  // ChangeValue raises no text event, so filling a field from code does not run the handler that
  // CExposureTimeDlg binds for typing.
  if (wxTextCtrl* edit = EditOf(this, id)) edit->ChangeValue(text);
}

// Spin and edit follow each other here. The spin counts microseconds while the edit shows
// milliseconds with three decimals, so 12345 appears as "12.345" and no microsecond is lost.
void CExposureTimeDlg::OnOpen() {
  if (wxSpinButton* spin = SpinOf(this, kIdValueSpin)) {
    spin->SetRange(ToSpin(minimum_), ToSpin(maximum_));
    spin->SetValue(ToSpin(current_));
    spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
      // Position 0 is not written, so the edit then keeps its previous text.
      if (e.GetPosition() != 0) SetText(kIdValueEdit, wxString::Format("%.3f", e.GetPosition() / 1000.0));
    });
  }
  // One stage: the translated word is a value, never part of the format.
  SetRangeText(this, kIdRangeText,
               wxString::Format("%s: [%.3f, %.3f] ms", lorvan_string("ids_range"), minimum_ / 1000.0, maximum_ / 1000.0));
  SetText(kIdValueEdit, wxString::Format("%.3f", current_ / 1000.0));
  if (wxTextCtrl* edit = EditOf(this, kIdValueEdit))
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
      // While the user types, the text is often incomplete or outside the limits. The spin moves
      // only when the entry parses as valid and otherwise stays at the last good value.
      const ExposureEntry e = ParseExposureMilliseconds(Text(kIdValueEdit), minimum_, maximum_);
      if (e.status == EntryStatus::Ok)
        if (wxSpinButton* spin = SpinOf(this, kIdValueSpin)) spin->SetValue(ToSpin(e.value));
    });
}

// The text is the answer, not the spin, which may lag behind an invalid entry. `result_` is in
// microseconds and keeps its old value when the entry is refused.
bool CExposureTimeDlg::Accept() {
  const ExposureEntry e = ParseExposureMilliseconds(Text(kIdValueEdit), minimum_, maximum_);
  if (!AcceptMilliseconds(e, kIdValueEdit)) return false;
  result_ = e.value;
  return true;
}

void CExposureTimeSecDlg::OnOpen() {
  if (auto* us = dynamic_cast<wxStaticText*>(FindWindow(1004))) us->SetLabel(lorvan_dlgtext("ids_us"));
  // Six characters are enough for 999999, the highest value the microsecond and millisecond spins
  // reach.
  for (int id : {kIdSecondsEdit, kIdValueEdit, kIdMicrosecondsEdit})
    if (wxTextCtrl* edit = EditOf(this, id)) edit->SetMaxLength(6);
  // Only the microsecond field is limited to digits while typing; what the other two may contain
  // is decided by ParseExposureSplit on OK.
  DigitsOnly(this, kIdMicrosecondsEdit);
  const SplitTime t = SplitExposureTime(current_);
  // The lower two spins go up to 999999 rather than 999, so a longer time can be entered in a
  // single field. The seconds spin stops at the whole seconds of the maximum: 15500000
  // microseconds give 15, and a maximum below one second gives 0.
  const struct {
    int spin, edit, high;
    std::uint32_t value;
  } fields[] = {{kIdMicrosecondsSpin, kIdMicrosecondsEdit, 999999, t.u},
                {kIdValueSpin, kIdValueEdit, 999999, t.m},
                {kIdSecondsSpin, kIdSecondsEdit, ToSpin(maximum_ / 1000000u), t.s}};
  for (const auto& f : fields) {
    if (wxSpinButton* spin = SpinOf(this, f.spin)) {
      spin->SetRange(0, f.high);
      spin->SetValue(ToSpin(f.value));
    }
    SpinWritesInto(this, f.spin, f.edit);
    // The spin was set from code, which does not fill the edit, so the first text is written
    // separately.
    SetText(f.edit, wxString::Format("%u", f.value));
  }
  SetRangeText(this, kIdRangeText,
               wxString::Format("%s: [%s, %s]", lorvan_string("ids_range"), FormatExposureTime(minimum_),
                                FormatExposureTime(maximum_)));
}

bool CExposureTimeSecDlg::Accept() {
  const SplitExposureEntry e =
      ParseExposureSplit(Text(kIdSecondsEdit), Text(kIdValueEdit), Text(kIdMicrosecondsEdit), minimum_, maximum_);
  // The parser numbers the fields 0 for seconds, 1 for milliseconds and anything else for
  // microseconds, so the focus lands on the part that could not be read.
  if (e.status == EntryStatus::Invalid)
    return Refuse(e.invalidField == 0 ? kIdSecondsEdit : e.invalidField == 1 ? kIdValueEdit : kIdMicrosecondsEdit,
                  lorvan_string("ids_exptimeinvalid"));
  // Every other failure, an empty entry included, is reported as out of range. The limits apply to
  // the sum of the three fields, so no single one is at fault and the focus goes to the first.
  if (e.status != EntryStatus::Ok) return RefuseRange(kIdSecondsEdit, minimum_, maximum_);
  result_ = e.value;
  return true;
}

// Limits and current value are whole milliseconds in this dialog and go to the spin and the texts
// without conversion.
void CExposureTimeVreldHisDlg::OnOpen() {
  WholeNumberEntry(this, kIdValueEdit, kIdValueSpin, minimum_, maximum_, current_);
  SetRangeText(this, kIdRangeText,
               wxString::Format("%s: [%u, %u] ms", lorvan_string("ids_range"), minimum_, maximum_));
  SetText(kIdValueEdit, wxString::Format("%u", current_));
}

bool CExposureTimeVreldHisDlg::Accept() {
  // The typed number is the value (the spin only follows its own arrows here); a text that
  // is not a number is said so rather than taken as the spin's old position.
  const auto v = ParseUnsigned(wxString(Text(kIdValueEdit)).Trim(true).Trim(false), 10, 0xFFFFFFFFu);
  // The emptiness test stands beside the parse result, so blank text is refused even if the parser
  // accepts it. Text returns a copy, so trimming never changes what the user sees.
  if (!v || Text(kIdValueEdit).Trim().empty())
    return Refuse(kIdValueEdit,
                  lorvan_string(Text(kIdValueEdit).Trim().empty() ? "ids_exptimeempty" : "ids_exptimeinvalid"));
  // The comparison is in milliseconds, but the message takes microseconds, hence the factor:
  // limits of 1 and 2000 are passed as 1000 and 2000000.
  if (*v < minimum_ || *v > maximum_) return RefuseRange(kIdValueEdit, minimum_ * 1000u, maximum_ * 1000u);
  // The answer stays in milliseconds, unlike that of the other time dialogs.
  result_ = *v;
  return true;
}

// No spin is set up here; the value comes from the text alone. Range and current value go through
// the same formatter, so the user sees both with the same precision.
void CExposureTimeQuibDlg::OnOpen() {
  SetRangeText(this, kIdRangeText,
               wxString::Format("%s: [%s, %s] ms", lorvan_string("ids_range"), FormatQuibDialogTime(minimum_),
                                FormatQuibDialogTime(maximum_)));
  SetText(kIdValueEdit, FormatQuibDialogTime(current_));
}

bool CExposureTimeQuibDlg::Accept() {
  // Although the text is formatted differently, it is parsed as in CExposureTimeDlg, so limits and
  // result are in microseconds.
  const ExposureEntry e = ParseExposureMilliseconds(Text(kIdValueEdit), minimum_, maximum_);
  if (!AcceptMilliseconds(e, kIdValueEdit)) return false;
  result_ = e.value;
  return true;
}

// A gain is a 16-bit number here: the texts show the low 16 bits of limits and value, and Accept
// reads at most 65535. For values within that range the masks change nothing.
void CGainDlg::OnOpen() {
  WholeNumberEntry(this, kIdValueEdit, kIdValueSpin, minimum_, maximum_, current_);
  SetRangeText(this, kIdRangeText,
               wxString::Format("%s: [%u, %u]", lorvan_string("ids_range"), minimum_ & 0xFFFFu, maximum_ & 0xFFFFu));
  SetText(kIdValueEdit, wxString::Format("%u", current_ & 0xFFFFu));
}

bool CGainDlg::Accept() {
  std::uint16_t v = 0;
  // On failure the helper has already focused the field and told the user, so no second message is
  // shown.
  if (!GetDlgItemInteger(this, kIdValueEdit, v, 10)) return false;
  if (v < minimum_ || v > maximum_) return Refuse(kIdValueEdit, lorvan_string("ids_outofrange"));
  result_ = v;
  return true;
}

// ---- auto-exposure options -----------------------------------------------------------------------

bool CAeOptionDlg::Build(wxWindow* parent) {
  LoadExposureValueDialogTemplates();
  if (!wxXmlResource::Get()->LoadDialog(this, parent, "IDD_AEOPTION")) return false;
  // OnOpen passes the dialog to lorvan_dialog itself, so that call is not repeated here.
  // KeepRowsApart must come after it, when the labels have their final texts.
  OnOpen();
  KeepRowsApart(this);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) CloseAccepted(*this);
  }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RestoreDefaults(); }, kIdDefaults);
  return true;
}

wxString CAeOptionDlg::Text(int id) const {
  const wxTextCtrl* edit = EditOf(this, id);
  return edit ? edit->GetValue() : wxString();
}
void CAeOptionDlg::SetText(int id, const wxString& text) {
  if (wxTextCtrl* edit = EditOf(this, id)) edit->ChangeValue(text);
}
// A missing radio button counts as not checked.
bool CAeOptionDlg::Checked(int id) const {
  const auto* r = dynamic_cast<const wxRadioButton*>(FindWindow(id));
  return r && r->GetValue();
}
// The layout starts two radio groups, one for the policy and one for the peak mode, so checking a
// button clears only the others in its own group.
void CAeOptionDlg::Check(int id) {
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) r->SetValue(true);
}

void CAeOptionDlg::OnOpen() {
  const auto label = [this](int id, const wxString& text) {
    if (wxWindow* w = FindWindow(id)) w->SetLabel(text);
  };
  label(kIdPolicyGroup, lorvan_string("ids_policy"));
  label(kIdPolicy0, lorvan_string("ids_ae0"));
  // The word for the default is added only where the policy can be chosen.
  label(kIdPolicy1, policyAllowed_ ? wxString::Format("%s (%s)", lorvan_string("ids_ae1"), lorvan_string("ids_default"))
                                   : lorvan_string("ids_ae1"));
  label(kIdPolicy2, lorvan_string("ids_ae2"));
  label(kIdPolicy3, lorvan_string("ids_ae3"));
  label(kIdTip, lorvan_string("ids_aeotip"));
  label(kIdRangeGroup, lorvan_string("ids_range"));
  label(kIdMaxTimeLabel, wxString::Format("%s:", lorvan_string("ids_aeexpmax")));
  label(kIdMaxGainLabel, wxString::Format("%s:", lorvan_string("ids_aegainmax")));
  lorvan_dialog(this, "IDD_AEOPTION");

  // Without a choice of policy the first button is checked. Otherwise the default stands unless
  // the camera answers; reading into a separate variable keeps a failed call from disturbing it.
  int p = 0;
  if (policyAllowed_) {
    p = kAePolicyDefault;
    int v = 0;
    if (camera_ && SUCCEEDED(camera_->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &v))) p = v;
  }
  if (p == 0) Check(kIdPolicy0);
  if (p == 1) Check(kIdPolicy1);
  if (p == 2) Check(kIdPolicy2);
  if (p == 3) Check(kIdPolicy3);

  int q = 0;
  if (camera_ && FAILED(camera_->get_Option(VONDRA_OPTION_AUTOEXPOSURE_PERCENT, &q))) q = 0;
  // One option carries both the switch and the percentage: 1 to 99 means peak mode is on with that
  // value, anything else means it is off.
  const bool peak = q >= 1 && q <= 99;
  Check(peak ? kIdPeakEnable : kIdPeakDisable);
  if (wxTextCtrl* e = EditOf(this, kIdPercentEdit)) e->SetMaxLength(2);
  // With peak mode off the camera has no percentage to show, so the last one saved in the profile
  // is used. A camera value of 0 and a stored 120 give "Disable" with 99 in the field; with
  // nothing stored the field shows 1.
  if (!peak) {
    const int stored = profile_ ? profile_->GetInt("Settings", "AePercent", 1) : 1;
    q = std::clamp(stored, 1, 99);
  }
  SetText(kIdPercentEdit, wxString::Format("%d", q));

  const std::uint32_t gainHigh = kAeGainFactor * g_;
  const struct {
    int edit, spin, length, low, high;
  } fields[] = {{kIdPercentEdit, kIdPercentSpin, 2, 1, 99},
                {kIdMaxTimeEdit, kIdMaxTimeSpin, 5, static_cast<int>(kAeMaxTimeLowMs), static_cast<int>(kAeMaxTimeHighMs)},
                {kIdMaxGainEdit, kIdMaxGainSpin, 5, static_cast<int>(kAeGainLow), static_cast<int>(gainHigh)},
                {kIdThresholdEdit, kIdThresholdSpin, 2, static_cast<int>(kAeThresholdLow),
                 static_cast<int>(kAeThresholdHigh)}};
  // The text lengths go with the ranges, for example two characters for a percentage up to 99. The
  // ranges must be set before the spins get their values further down.
  for (const auto& f : fields) {
    if (wxTextCtrl* e = EditOf(this, f.edit)) e->SetMaxLength(f.length);
    DigitsOnly(this, f.edit);
    if (wxSpinButton* s = SpinOf(this, f.spin)) s->SetRange(f.low, f.high);
    SpinWritesInto(this, f.spin, f.edit);
  }
  label(kIdMaxTimeHint, wxString::Format("(%s:[%u, %u], %s:%ums)", lorvan_string("ids_range"), kAeMaxTimeLowMs,
                                         kAeMaxTimeHighMs, lorvan_string("ids_default"), kAeMaxTimeDefaultMs));
  label(kIdMaxGainHint, wxString::Format("(%s:[%u, %u], %s:%u)", lorvan_string("ids_range"), kAeGainLow, gainHigh,
                                         lorvan_string("ids_default"), static_cast<unsigned>(g_)));
  label(kIdThresholdHint, wxString::Format("(%s:[%u, %u], %s:%u)", lorvan_string("ids_range"), kAeThresholdLow,
                                           kAeThresholdHigh, lorvan_string("ids_default"), kAeThresholdDefault));

  // A camera that cannot say shows the default maximum (the read is in microseconds, the
  // field in milliseconds), not 0 ms, which the field's own range would refuse on OK.
  std::uint32_t maxTime = kAeMaxTimeDefaultMs * 1000u;
  std::uint16_t maxGain = g_;
  // The result is not checked: the two defaults set above are what shows if the call writes
  // nothing.
  if (camera_) camera_->get_MaxAutoExpoTimeAGain(&maxTime, &maxGain);
  // Whole milliseconds only: 350500 microseconds are shown as 350.
  SetText(kIdMaxTimeEdit, wxString::Format("%u", maxTime / 1000u));
  SetText(kIdMaxGainEdit, wxString::Format("%u", static_cast<unsigned>(maxGain)));
  int threshold = static_cast<int>(kAeThresholdDefault);
  if (camera_) camera_->get_Option(VONDRA_OPTION_AUTOEXP_THRESHOLD, &threshold);
  SetText(kIdThresholdEdit, wxString::Format("%d", threshold));
  // Filling the edits did not move the spins. Each spin takes over its field's number here, so
  // that the first arrow click continues from the value shown.
  for (const std::pair<int, int>& f : {std::pair{kIdMaxTimeEdit, kIdMaxTimeSpin}, std::pair{kIdMaxGainEdit, kIdMaxGainSpin},
                                        std::pair{kIdThresholdEdit, kIdThresholdSpin},
                                        std::pair{kIdPercentEdit, kIdPercentSpin}})
    if (wxSpinButton* s = SpinOf(this, f.second)) s->SetValue(wxAtoi(Text(f.first)));

  // These are the controls whose values Accept does not read when the policy is fixed, so they are
  // greyed out rather than left to be changed without effect.
  if (!policyAllowed_)
    for (int id : {kIdPolicy1, kIdPolicy2, kIdPolicy3, kIdMaxGainEdit, kIdMaxGainSpin})
      if (wxWindow* w = FindWindow(id)) w->Disable();
}

// Changes only the controls; camera and profile get the values when OK is accepted, so Cancel
// still drops them. Policy and maximum gain are left alone where the user cannot edit them.
void CAeOptionDlg::RestoreDefaults() {
  if (policyAllowed_) Check(kIdPolicy1);
  Check(kIdPeakDisable);
  SetText(kIdPercentEdit, "1");
  SetText(kIdMaxTimeEdit, wxString::Format("%u", kAeMaxTimeDefaultMs));
  if (policyAllowed_) SetText(kIdMaxGainEdit, wxString::Format("%u", static_cast<unsigned>(g_)));
  SetText(kIdThresholdEdit, wxString::Format("%u", kAeThresholdDefault));
}

bool CAeOptionDlg::Accept() {
  // Policy 1 is the fallback when none of the other three buttons is checked. It is sent only if
  // the policy may be chosen.
  int policy = 1;
  if (policyAllowed_) {
    if (Checked(kIdPolicy0)) policy = 0;
    else if (Checked(kIdPolicy2)) policy = 2;
    else if (Checked(kIdPolicy3)) policy = 3;
  }
  std::uint32_t maxTimeMs = 0;
  // All fields are read before the first write, so a refusal at any of them leaves camera and
  // profile untouched. The order of the reads decides which problem is reported first.
  if (!GetDlgItemUIntInRange(this, kIdMaxTimeEdit, maxTimeMs, kAeMaxTimeLowMs, kAeMaxTimeHighMs)) return false;
  std::uint32_t maxGain = g_;
  // The upper limit is held to 65535 because the gain is narrowed to 16 bits for the camera. When
  // the policy is fixed the field is not read and `g_` is sent.
  if (policyAllowed_ && !GetDlgItemUIntInRange(this, kIdMaxGainEdit, maxGain, kAeGainLow,
                                               std::min<std::uint32_t>(kAeGainFactor * g_, 0xFFFFu)))
    return false;
  std::uint32_t threshold = 0, percent = 0;
  if (!GetDlgItemUIntInRange(this, kIdThresholdEdit, threshold, kAeThresholdLow, kAeThresholdHigh)) return false;
  // The percentage is checked even with peak mode off, because it is still saved in the profile
  // below.
  if (!GetDlgItemUIntInRange(this, kIdPercentEdit, percent, kAePercentLow, kAePercentHigh)) return false;
  if (camera_) {
    // Time and gain go in one call, the time converted back to microseconds: 350 becomes 350000.
    camera_->put_MaxAutoExpoTimeAGain(maxTimeMs * 1000u, static_cast<std::uint16_t>(maxGain));
    if (policyAllowed_) camera_->putAccessoryOption(VONDRA_OPTION_AUTOEXP_POLICY, policy);
    camera_->putAccessoryOption(VONDRA_OPTION_AUTOEXP_THRESHOLD, static_cast<int>(threshold));
    // Writing 0 switches peak mode off, and OnOpen reads it back that way.
    camera_->putAccessoryOption(VONDRA_OPTION_AUTOEXPOSURE_PERCENT, Checked(kIdPeakDisable) ? 0 : static_cast<int>(percent));
  }
  // The typed percentage is kept apart from the camera's option, so it reappears next time even
  // though "Disable" sent 0. It is saved without a camera as well.
  if (profile_) profile_->WriteInt("Settings", "AePercent", percent);
  return true;
}

}  // namespace lumavist::camerapane
