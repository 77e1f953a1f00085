/*
 * Runs the sampling, readout and binning groups of the camera pane, whose layouts are embedded
 * here as XRC text. A refresh reads the camera's value, and where that succeeds it fills and
 * enables the controls; a choice by the user is sent back. CCameraBinDlg works in two ways, chosen
 * by digital_. Digital binning has fixed lists and sends factor and method as one value through
 * ApplyDigital. Hardware binning lists what the camera offers, writes the method directly and
 * posts the chosen number to the live window.
 */
#include "camerapane/binning_dialogs.h"

#include <cstdio>
#include <cstring>

#include <wx/radiobut.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/group_messages.h"
#include "camerapane/live_messages.h"
#include "camerapane/parameter_rules.h"
#include "lorvan/lorvan.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

namespace {

// The first two panels use the same control names, which is harmless because look-ups start from
// the dialog itself. wxRB_GROUP on the first radio makes the one after it part of the same group.
constexpr const char* kBinningTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERASAMPLE_SAMPLE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,30</size>
    <object class="wxRadioButton" name="1394"><pos>8,6</pos><size>96,-1</size><style>wxRB_GROUP</style><label>Bin</label></object>
    <object class="wxRadioButton" name="1395"><pos>112,6</pos><size>96,-1</size><label>Skip</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAREADOUT_READOUT">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,56</size>
    <object class="wxRadioButton" name="1394"><pos>8,6</pos><size>204,-1</size><style>wxRB_GROUP</style><label>Integrate While Read</label></object>
    <object class="wxRadioButton" name="1395"><pos>8,30</pos><size>204,-1</size><label>Integrate Then Read</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERABIN_BIN">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,72</size>
    <object class="wxStaticText" name="1142"><pos>8,11</pos><label>Method:</label></object>
    <object class="wxChoice" name="1143"><pos>76,4</pos><size>136,-1</size></object>
    <object class="wxStaticText" name="1146"><pos>8,45</pos><label>Number:</label></object>
    <object class="wxChoice" name="1147"><pos>76,38</pos><size>136,-1</size></object>
  </object>)";

void LoadBinningTemplates() { LoadGroupTemplates("camerapane_binning.xrc", kBinningTemplates); }

// An id that the dialog does not have is ignored.
void SetBinningRadio(wxWindow* dialog, int id, bool on) {
  if (auto* r = dynamic_cast<wxRadioButton*>(dialog->FindWindow(id))) r->SetValue(on);
}

}  // namespace

// With "*" as `mul`, "2x2" is shown as "2*2". A null value gives an empty text, which
// OnSettingsReloaded tests for before it compares.
wxString BinningValueText(const char* value, const wxString& mul) {
  wxString text = wxString::FromAscii(value ? value : "");
  text.Replace("x", mul);
  return text;
}

// Both numbers must be present: "2" returns false although x has been set by then, so x and y
// count only after true. Text after the second number is accepted.
bool ParseBinningValue(const char* value, int& x, int& y) {
  return value && std::sscanf(value, "%dx%d", &x, &y) == 2;
}

// ---- sampling --------------------------------------------------------------------------------

CCameraSampleDlg::CCameraSampleDlg(const CameraPaneContext& c) : COptionDlgBase(c) { LoadBinningTemplates(); }

// Tests everything a network call needs except the pane, which the callers check themselves.
bool CCameraSampleDlg::Network() const {
  return context_.kind == kKindNetwork && context_.camera &&
         !access::IsParameterUnsupported(context_.netInfo, TARNELM_PARA_SAMPLING);
}

void CCameraSampleDlg::OnDialogCreated() {
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Choose(0); }, kIdFirst);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Choose(1); }, kIdSecond);
}

// Results of 0 or more count as success. The library camera is asked first and the network
// parameter is the alternative; with neither, `read` stays false and both radios are greyed.
void CCameraSampleDlg::RefreshFromCamera() {
  int mode = 0;
  std::int32_t para = 0;
  bool read = false;
  if (vondra::ICam* cam = Cam()) read = cam->get_Mode(&mode) >= 0;
  else if (Network() && pane_) read = pane_->Environment().network.GetPara(context_.camera, TARNELM_PARA_SAMPLING, &para) >= 0, mode = para;
  EnableControl(kIdFirst, read);
  EnableControl(kIdSecond, read);
  // After a failed read the radios keep their last choice, greyed, rather than showing the initial
  // 0 as if it came from the camera.
  if (!read) return;
  SetBinningRadio(this, kIdFirst, mode == 0);
  SetBinningRadio(this, kIdSecond, mode != 0);
}

// 0 is the first radio and 1 the second, matching what RefreshFromCamera shows.
void CCameraSampleDlg::Choose(std::int32_t mode) {
  if (vondra::ICam* cam = Cam()) {
    cam->put_Mode(mode);
    // Binning or skipping moves the frame-rate limits.
    if ((context_.ModelFlags() & VONDRA_FLAG_PRECISE_FRAMERATE) && pane_)
      PostCameraMessage(pane_->Dialog(context_.capabilities.Has(kSupportBandwidth) ? DialogClass::Precise
                                                                                  : DialogClass::Framerate),
                        kMsgFrameRateFormat);
  } else if (Network() && pane_) {
    pane_->Environment().network.PutPara(context_.camera, TARNELM_PARA_SAMPLING, mode);
  }
}

// The camera reported the value itself, so the radios follow and nothing is written.
void CCameraSampleDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  if (id != TARNELM_PARA_SAMPLING || !Network()) return;
  SetBinningRadio(this, kIdFirst, value == 0);
  SetBinningRadio(this, kIdSecond, value != 0);
}

// ---- readout ---------------------------------------------------------------------------------

CCameraReadoutDlg::CCameraReadoutDlg(const CameraPaneContext& c) : COptionDlgBase(c) { LoadBinningTemplates(); }

// lorvan_string hands back the key when it has no text for it; comparing with the key is what
// keeps the layout's English label in that case.
void CCameraReadoutDlg::OnDialogCreated() {
  // The translation's texts where it has them; the layout's otherwise.
  for (const auto& [id, key] : {std::pair{kIdFirst, "ids_iwr"}, std::pair{kIdSecond, "ids_itr"}})
    if (const wxString& text = lorvan_string(key); text != key) SetText(id, text);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Choose(0); }, kIdFirst);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Choose(1); }, kIdSecond);
}

void CCameraReadoutDlg::RefreshFromCamera() {
  int v = 0;
  // One result drives both radios, so they are enabled or greyed together.
  const bool read = Read(VONDRA_OPTION_READOUT, v);
  EnableControl(kIdFirst, read);
  EnableControl(kIdSecond, read);
  if (!read) return;
  SetBinningRadio(this, kIdFirst, v == 0);
  SetBinningRadio(this, kIdSecond, v == 1);
}

void CCameraReadoutDlg::Choose(std::int32_t mode) {
  if (Cam()) Write(VONDRA_OPTION_READOUT, mode);
}

// ---- binning ---------------------------------------------------------------------------------

CCameraBinDlg::CCameraBinDlg(const CameraPaneContext& c, bool digital) : COptionDlgBase(c), digital_(digital) {
  LoadBinningTemplates();
  AddAnchor(kIdMethod, kAnchorStretch);
  AddAnchor(kIdNumber, kAnchorStretch);
}

// Digital binning offers the same factors for any camera, so the lists are filled once here, and
// row i - 1 stands for factor i. The hardware lists depend on the camera and are built in
// RefreshFromCamera.
void CCameraBinDlg::PrepareControls() {
  if (!digital_) return;
  const wxString mul = lorvan_string("ids_mul");
  if (wxChoice* n = Choice(kIdNumber)) {
    for (unsigned i = 1; i <= 8; ++i) n->Append(wxString::Format("%u%s%u", i, mul, i));
    n->SetSelection(0);
  }
  if (wxChoice* m = Choice(kIdMethod)) {
    // The order is fixed by the other methods, which take row 1 as averaging and row 0 as the
    // other method.
    m->Append(lorvan_string("ids_sk"));
    m->Append(lorvan_string("ids_avg"));
    m->SetSelection(0);
  }
}

void CCameraBinDlg::OnDialogCreated() {
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMethodChosen(); }, kIdMethod);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnNumberChosen(); }, kIdNumber);
}

// Fewer than two values leave nothing to choose. A negative error result fails the same
// comparison.
bool CCameraBinDlg::HardwareUsable() const {
  vondra::ICam* cam = Cam();
  return cam && cam->get_BinningNumber() >= 2;
}

void CCameraBinDlg::RefreshFromCamera() {
  wxChoice *method = Choice(kIdMethod), *number = Choice(kIdNumber);
  if (!method || !number) return;
  vondra::ICam* cam = Cam();
  if (digital_) {
    if (!cam) {
      method->Enable(false), number->Enable(false);
      return;
    }
    int v = 1;
    // A failed read leaves lists and enabled state as they were.
    if (!Read(VONDRA_OPTION_BINNING, v)) return;
    method->SetSelection((v & kBinningAverage) ? 1 : 0);
    // The low four bits hold the factor and a separate flag marks averaging. An averaged 3 x 3
    // therefore selects number row 2 and method row 1; a factor outside 1 to 8 falls back to row
    // 0.
    const int f = v & 0xF;
    number->SetSelection(f >= 1 && f <= 8 ? f - 1 : 0);
    method->Enable(true), number->Enable(true);
    return;
  }
  if (!HardwareUsable()) {
    method->Enable(false), number->Enable(false);
    return;
  }
  const char *current = nullptr, *currentMethod = nullptr;
  // Fetched before the lists are rebuilt, so that the current entries can be recognised while they
  // are appended.
  cam->get_Binning(&current, &currentMethod);
  const wxString mul = lorvan_string("ids_mul");
  number->Clear();
  const HRESULT count = cam->get_BinningNumber();
  for (unsigned i = 0; static_cast<HRESULT>(i) < count; ++i) {
    const char* value = nullptr;
    if (cam->get_BinningValue(i, &value) < 0 || !value) continue;
    // The camera's index travels with the row because skipped values shift the rows: if value 1
    // cannot be read, value 2 lands in row 1 but still carries index 2. OnNumberChosen relies on
    // this.
    const int at = number->Append(BinningValueText(value, mul), reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)));
    if (current && std::strcmp(current, value) == 0) number->SetSelection(at);
  }
  method->Clear();
  // No count is asked for; the loop runs until the camera refuses an index. Stopping at the first
  // failure instead of skipping keeps row k equal to method k, which OnMethodChosen needs.
  for (unsigned k = 0;; ++k) {
    const char* name = nullptr;
    if (cam->get_BinningMethod(k, &name) < 0 || !name) break;
    // Comparison uses the camera's untranslated names. A name other than the two tested is shown
    // with the skip text.
    const wxString text = std::strcmp(name, "Average") == 0 ? lorvan_string("ids_avg")
                          : std::strcmp(name, "Add") == 0   ? lorvan_string("ids_sk")
                                                            : lorvan_string("ids_skip");
    const int at = method->Append(text);
    if (currentMethod && std::strcmp(currentMethod, name) == 0) method->SetSelection(at);
  }
  method->Enable(true), number->Enable(true);
}

// Does nothing when there is no pane or it has no binning function set.
void CCameraBinDlg::ApplyDigital(bool forced, std::int32_t value) {
  if (pane_ && pane_->Environment().setLiveBinning) pane_->Environment().setLiveBinning(value, forced);
}

void CCameraBinDlg::OnMethodChosen() {
  wxChoice *method = Choice(kIdMethod), *number = Choice(kIdNumber);
  if (!method || !number) return;
  // Digital factor and method form one value, so a new method is sent together with the current
  // number.
  if (digital_) return OnNumberChosen();
  vondra::ICam* cam = Cam();
  const char* name = nullptr;
  if (!HardwareUsable() || method->GetSelection() < 0 ||
      cam->get_BinningMethod(static_cast<unsigned>(method->GetSelection()), &name) < 0 || !name)
    return;
  // The null first argument hands over a method without a number.
  cam->put_Binning(nullptr, name);
}

void CCameraBinDlg::OnNumberChosen() {
  wxChoice *method = Choice(kIdMethod), *number = Choice(kIdNumber);
  if (!method || !number || number->GetSelection() < 0) return;
  vondra::ICam* cam = Cam();
  if (digital_) {
    if (!cam) return;
    // Rows count from 0 and factors from 1: number row 2 with method row 1 asks for factor 3,
    // averaged.
    ApplyDigital(false, DigitalBinningValue(number->GetSelection() + 1, method->GetSelection() == 1));
    return;
  }
  if (!HardwareUsable()) return;
  // The row's stored camera index, not the row number, selects the value.
  const auto index = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(number->GetClientData(number->GetSelection())));
  const char *value = nullptr, *current = nullptr, *currentMethod = nullptr;
  int x = 0, y = 0;
  if (cam->get_BinningValue(index, &value) < 0 || !ParseBinningValue(value, x, y)) return;
  cam->get_Binning(&current, &currentMethod);
  // Choosing the value already in use ends here, so the live window is not disturbed.
  if (current && std::strcmp(current, value) == 0) return;
  // The number is not written to the camera here; the live window receives both factors and acts
  // on them.
  if (pane_) pane_->PostToLiveWindow(frames::kMsgLiveBinChosen, x, y);
}

void CCameraBinDlg::OnSettingsReloaded(std::uint8_t) {
  wxChoice *method = Choice(kIdMethod), *number = Choice(kIdNumber);
  vondra::ICam* cam = Cam();
  if (!method || !number || !cam) return;
  if (digital_) {
    int v = 1;
    // An unreadable option is treated as factor 1 without averaging.
    if (!Read(VONDRA_OPTION_BINNING, v)) v = 1;
    method->SetSelection((v & kBinningAverage) ? 1 : 0);
    const std::int32_t f = BinningFactor(v);
    number->SetSelection(f - 1);
    // SetSelection raises no choice event, so the value has to be applied explicitly. It is
    // rebuilt from the factor and the averaging flag, which drops any other bits of v, and is
    // marked as forced.
    ApplyDigital(true, f | (v & kBinningAverage));
    return;
  }
  if (!HardwareUsable()) return;
  const char *current = nullptr, *currentMethod = nullptr;
  cam->get_Binning(&current, &currentMethod);
  const wxString text = BinningValueText(current, lorvan_string("ids_mul"));
  // The lists are kept and just the selection moves. Texts are compared by their beginning and the
  // first match wins; an empty current text selects nothing.
  for (unsigned i = 0; i < number->GetCount(); ++i)
    if (!text.empty() && number->GetString(i).StartsWith(text)) {
      number->SetSelection(static_cast<int>(i));
      break;
    }
  method->SetSelection(currentMethod && std::strcmp(currentMethod, "Average") == 0 ? 1 : 0);
}

// `bits` tells what changed and serves as a filter; the decision itself uses the full state in the
// context.
void CCameraBinDlg::OnStateMask(bool, std::uint32_t bits) {
  if (context_.kind != kKindLibrary || !(bits & kBinningWatched)) return;
  const capture::TriggerState* trigger = pane_ ? pane_->Environment().trigger.state : nullptr;
  // Without a trigger state the trigger counts as idle, so it does not block the number list.
  const bool triggerIdle = !trigger || trigger->run == capture::TriggerRun::Idle;
  EnableControl(kIdNumber, triggerIdle && (context_.stateMask & kBinningBlockers) == 0);
}

// The makers capture nothing and build a dialog when called, so registering needs no camera.
void RegisterBinningDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Sample, [](const CameraPaneContext& c) { return new CCameraSampleDlg(c); });
  makers.Register(DialogClass::Readout, [](const CameraPaneContext& c) { return new CCameraReadoutDlg(c); });
  makers.Register(DialogClass::DigitalBin, [](const CameraPaneContext& c) { return new CCameraDigitalBinDlg(c); });
  makers.Register(DialogClass::HardwareBin, [](const CameraPaneContext& c) { return new CCameraHardwareBinDlg(c); });
}

}  // namespace lumavist::camerapane
