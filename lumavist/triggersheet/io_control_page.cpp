#include "triggersheet/io_control_page.h"

#include <initializer_list>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "vondra/icam.h"

namespace lumavist::triggersheet {

namespace {

wxChoice* MakeList(wxWindow* parent, int id, std::initializer_list<const char*> keys) {
  auto* c = new wxChoice(parent, id);
  for (const char* key : keys) c->Append(lorvan_string(key));
  c->SetSelection(0);
  return c;
}

wxTextCtrl* MakeField(wxWindow* parent, int id, unsigned long maxLength) {
  auto* f = new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(110, -1));
  f->SetMaxLength(maxLength);
  return f;
}

wxString RangeText(std::uint32_t maximum) {
  return wxString::Format("[0,%u]%s", static_cast<unsigned>(maximum), lorvan_string("ids_us"));
}

}  // namespace

CIoControlPage::CIoControlPage(wxWindow* parent, vondra::ICam* camera, std::uint32_t ioLineCount)
    : wxPanel(parent, wxID_ANY), camera_(camera) {
  auto* grid = new wxFlexGridSizer(3, wxSize(8, 6));
  grid->AddGrowableCol(1, 1);
  const auto row = [&](const char* label, wxWindow* control, wxWindow* extra = nullptr) {
    grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 1, wxEXPAND);
    if (extra)
      grid->Add(extra, 0, wxALIGN_CENTER_VERTICAL);
    else
      grid->AddSpacer(0);
  };
  auto* line = new wxChoice(this, kIdLine);
  for (std::string_view key : IoLineKeys(ioLineCount)) line->Append(lorvan_string(key));
  line->SetSelection(0);
  row("Line:", line);
  row("GPIO Mode:", MakeList(this, kIdGpioMode, {"ids_ioctrlip", "ids_ioctrlop"}));
  row("Format:", new wxTextCtrl(this, kIdFormat, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY));
  row("Input Activation:", MakeList(this, kIdActivation, {"ids_ioctrlpo", "ids_ioctrlne", "ids_ioctrlhl", "ids_ioctrlll"}));
  row("Debouncer Time:", MakeField(this, kIdDebounce, 5),
      new wxStaticText(this, kIdDebounceRange, RangeText(kDebounceMax)));
  row("Trigger Delay:", MakeField(this, kIdTriggerDelay, 8),
      new wxStaticText(this, kIdTriggerDelayRange, RangeText(kTimeMax)));
  row("Output Inverter:", MakeList(this, kIdInverter, {"ids_no", "ids_yes"}));
  row("Output Mode:", MakeList(this, kIdOutputMode,
                               {"ids_ioctrlft", "ids_ioctrlea", "ids_ioctrlsb", "ids_ioctrluo", "ids_ioctrlct",
                                "ids_ioctrlto"}));
  auto* delayMode = MakeList(this, kIdStrobeDelayMode, {"ids_ioctrlpd", "ids_ioctrldl"});
  delayMode->SetSelection(1);
  row("Strobe Delay Mode:", delayMode);
  row("Strobe Delay Time:", MakeField(this, kIdStrobeDelayTime, 8),
      new wxStaticText(this, kIdStrobeDelayRange, RangeText(kTimeMax)));
  row("Strobe Duration:", MakeField(this, kIdStrobeDuration, 8),
      new wxStaticText(this, kIdStrobeDurationRange, RangeText(kTimeMax)));
  row("User Value:", MakeField(this, kIdUserValue, 1), new wxStaticText(this, wxID_ANY, "[0,7]"));
  row("Counter Source:", MakeList(this, kIdCounterSource, {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"}));
  row("Counter Value:", MakeField(this, kIdCounterValue, 4), new wxStaticText(this, kIdCounterRange, "[1,1023]"));
  row("Counter Reset:", new wxButton(this, kIdCounterReset, "Reset"));
  row("PWM Source:", MakeList(this, kIdPwmSource, {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"}));
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 1, wxEXPAND | wxALL, 10);
  SetSizerAndFit(outer);
  lorvan_dialog(this, "IDD_IOCONTROL");

  line->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnLineChanged(); });
  Choice(kIdGpioMode)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnGpioModeChanged(); });
  Choice(kIdOutputMode)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnOutputModeChanged(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCounterReset(); }, kIdCounterReset);
  for (int id : {kIdCounterSource, kIdPwmSource, kIdActivation, kIdInverter, kIdStrobeDelayMode})
    Choice(id)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { modified_ = true; });
  for (int id : {kIdDebounce, kIdTriggerDelay, kIdCounterValue, kIdStrobeDelayTime, kIdStrobeDuration, kIdUserValue})
    Field(id)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { modified_ = true; });

  OnLineChanged();
  ReadInto(Field(kIdCounterValue), 0, kIoCounterValue);
  ReadInto(Choice(kIdPwmSource), 0, kIoPwmSource);
  ReadInto(Choice(kIdCounterSource), 0, kIoCounterSource);
}

wxChoice* CIoControlPage::Choice(int id) const { return dynamic_cast<wxChoice*>(FindWindow(id)); }
wxTextCtrl* CIoControlPage::Field(int id) const { return dynamic_cast<wxTextCtrl*>(FindWindow(id)); }

void CIoControlPage::Enable(int id, bool on) {
  if (wxWindow* w = FindWindow(id)) w->Enable(on);
}

bool CIoControlPage::Read(unsigned line, unsigned type, int& out) const {
  int value = 0;
  if (!camera_ || camera_->IoControl(line, type, 0, &value) < 0) return false;
  out = value;
  return true;
}

void CIoControlPage::ReadInto(wxChoice* choice, unsigned line, unsigned type) {
  int v = 0;
  if (choice && Read(line, type, v) && v >= 0 && v < static_cast<int>(choice->GetCount())) choice->SetSelection(v);
}

void CIoControlPage::ReadInto(wxTextCtrl* field, unsigned line, unsigned type) {
  int v = 0;
  if (field && Read(line, type, v)) field->ChangeValue(wxString::Format("%d", v));
}

unsigned CIoControlPage::Line() const {
  const int s = Choice(kIdLine)->GetSelection();
  return s < 0 ? 0u : static_cast<unsigned>(s);
}

bool CIoControlPage::IsInputLine() const {
  const unsigned line = Line();
  if (line == 0) return true;
  if (line == 1) return false;
  return Choice(kIdGpioMode)->GetSelection() == 0;
}

void CIoControlPage::OnLineChanged() {
  const unsigned line = Line();
  int bits = 0;
  Read(line, kIoDirections, bits);
  wxChoice* gpio = Choice(kIdGpioMode);
  int gpioRead = gpio->GetSelection();
  const bool both = (bits & kIoLineInput) && (bits & kIoLineOutput);
  if (both) Read(line, kIoGpioMode, gpioRead);
  const LineDirection d = DirectionOfLine(bits, gpioRead);
  gpio->SetSelection(d.gpioSelection);
  gpio->Enable(d.gpioEnabled);
  Field(kIdFormat)->ChangeValue(lorvan_string(line <= 1 ? "ids_ioctrloc" : "ids_ioctrltt"));
  ReadInto(Choice(kIdActivation), line, kIoActivation);
  ReadInto(Field(kIdDebounce), line, kIoDebounce);
  ReadInto(Field(kIdTriggerDelay), line, kIoTriggerDelay);
  for (int id : {kIdActivation, kIdDebounce, kIdTriggerDelay}) Enable(id, d.input);
  ReadInto(Choice(kIdInverter), line, kIoInverter);
  int outputMode = 0;
  if (!Read(line, kIoOutputMode, outputMode)) outputMode = 0;
  ReadInto(Choice(kIdOutputMode), line, kIoOutputMode);
  for (int id : {kIdInverter, kIdOutputMode}) Enable(id, !d.input);
  ReadInto(Choice(kIdStrobeDelayMode), line, kIoStrobeDelayMode);
  ReadInto(Field(kIdStrobeDelayTime), line, kIoStrobeDelayTime);
  ReadInto(Field(kIdStrobeDuration), line, kIoStrobeDuration);
  ReadInto(Field(kIdUserValue), line, kIoUserValue);
  EnableLineControls(d.input, outputMode);
  modified_ = true;
}

void CIoControlPage::EnableLineControls(bool input, int outputMode) {
  const LineEnabling e = EnablingOfLine(input, outputMode);
  for (int id : {kIdActivation, kIdDebounce, kIdTriggerDelay}) Enable(id, e.inputFields);
  Enable(kIdInverter, e.inverter);
  for (int id : {kIdStrobeDelayMode, kIdStrobeDelayTime, kIdStrobeDuration}) Enable(id, e.strobe);
  Enable(kIdUserValue, e.userValue);
}

void CIoControlPage::OnOutputModeChanged() {
  EnableLineControls(IsInputLine(), Choice(kIdOutputMode)->GetSelection());
  modified_ = true;
}

void CIoControlPage::OnGpioModeChanged() {
  const bool input = IsInputLine();
  EnableLineControls(input, Choice(kIdOutputMode)->GetSelection());
  Enable(kIdOutputMode, !input);
  modified_ = true;
}

void CIoControlPage::OnCounterReset() {
  if (camera_) camera_->IoControl(0, kIoCounterReset, 0, nullptr);
}

bool CIoControlPage::Apply() {
  IoPageValues v;
  v.line = Line();
  Read(v.line, kIoDirections, v.directionBits);
  v.gpioMode = Choice(kIdGpioMode)->GetSelection();
  v.activation = Choice(kIdActivation)->GetSelection();
  v.inverter = Choice(kIdInverter)->GetSelection();
  v.outputMode = Choice(kIdOutputMode)->GetSelection();
  v.strobeDelayMode = Choice(kIdStrobeDelayMode)->GetSelection();
  v.pwmSource = Choice(kIdPwmSource)->GetSelection();
  v.counterSource = Choice(kIdCounterSource)->GetSelection();
  v.debounce = Field(kIdDebounce)->GetValue();
  v.triggerDelay = Field(kIdTriggerDelay)->GetValue();
  v.strobeDuration = Field(kIdStrobeDuration)->GetValue();
  v.strobeDelayTime = Field(kIdStrobeDelayTime)->GetValue();
  v.userValue = Field(kIdUserValue)->GetValue();
  v.counterValue = Field(kIdCounterValue)->GetValue();
  const IoApplyPlan plan = PlanIoApply(v);
  // Each write goes straight to the camera; its result is the camera's business.
  for (const IoWrite& w : plan.writes)
    if (camera_) camera_->IoControl(w.line, w.type, w.value, nullptr);
  if (plan.fault == IoField::None) {
    modified_ = false;
    return true;
  }
  int id = kIdCounterValue;
  switch (plan.fault) {
    case IoField::Debounce: id = kIdDebounce; break;
    case IoField::TriggerDelay: id = kIdTriggerDelay; break;
    case IoField::StrobeDuration: id = kIdStrobeDuration; break;
    case IoField::StrobeDelayTime: id = kIdStrobeDelayTime; break;
    case IoField::UserValue: id = kIdUserValue; break;
    default: break;
  }
  Field(id)->SetFocus();
  ui::ShowMessageBox(this, lorvan_string(plan.faultStatus == FieldStatus::NotNumber ? "ids_inputv" : "ids_outofrange"),
                     wxOK | wxICON_EXCLAMATION);
  return false;
}

}  // namespace lumavist::triggersheet
