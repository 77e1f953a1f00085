/*
 * Builds and runs the pane's white-balance, black-balance and colour-adjustment groups for
 * library, network and capture-engine cameras. The base constructor loads the templates;
 * PrepareControls then binds events, OnDialogCreated sets ranges and first positions, and
 * RefreshFromCamera fits the controls to the attached camera. A slider move goes through
 * OnScrolled, which updates the row and writes to the camera; reads and parameter notices travel
 * the other way and only update rows. One-push balances finish later: the library's callback posts
 * a notice through ExposureNoticeRegistry, and OnOnePushDone then reads the result. Handlers test
 * the camera kind and the colour mode again, since the context decides which interface applies.
 */
#include "camerapane/colour_balance_groups.h"

#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/anchor_layout.h"
#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_group.h"
#include "camerapane/network_calls.h"
#include "camerapane/slider_rows.h"
#include "camerapane/uvc_controls.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {

namespace {

// Net() hands out a reference, so its fallback for a dialog without a pane has to be an object
// that outlives the call.
const NetworkCameraCalls kNoNetwork{};
using I = BalanceIds;

// The number is written as the XRC name. wxWidgets uses a purely numeric name as the window id
// itself, which is why FindWindow and Bind can work with these numbers directly.
wxString Button(int id, const char* label, int x, int y, int w = 66) {
  return wxString::Format(R"(<object class="wxButton" name="%d"><pos>%d,%d</pos><size>%d,26</size><label>%s</label></object>
    )",
                          id, x, y, w, label);
}
wxString Panel(const char* name, int height, const wxString& body) {
  // The body is appended after formatting, so a percent sign in it is never taken for a format
  // code. The width is fixed at 220; rows and buttons are placed to fit it.
  return wxString::Format(R"(<object class="wxPanel" name="%s"><style>wxTAB_TRAVERSAL</style><size>220,%d</size>
    )",
                          name, height) +
         body + "</object>\n";
}
// Rows lie 52 apart: a top of 32 puts red at 32, green at 84 and blue at 136, which leaves room
// for a check box above and buttons at 190.
wxString ThreeRows(int top) {
  return SliderRowXrc(1459, I::kRedText, I::kRed, "Red:", top) +
         SliderRowXrc(1457, I::kGreenText, I::kGreen, "Green:", top + 52) +
         SliderRowXrc(1458, I::kBlueText, I::kBlue, "Blue:", top + 104);
}
wxString TempTintRows(int top) {
  return SliderRowXrc(1161, I::kTempText, I::kTemp, "Color Temperature:", top) +
         SliderRowXrc(1173, I::kTintText, I::kTint, "Tint:", top + 52);
}
constexpr const char* kContinuousBox =
    R"(<object class="wxCheckBox" name="1059"><pos>8,6</pos><size>204,-1</size><label>Continuous mode</label></object>
    )";
constexpr const char* kAutoBox =
    R"(<object class="wxCheckBox" name="1347"><pos>8,6</pos><size>204,-1</size><label>Auto White Balance</label></object>
    )";

// Runs for every dialog constructed, so it builds the text first and stops when TemplatesLoaded
// already knows it. The panel names must equal what LayoutName returns, or the dialog finds no
// template.
void LoadTemplates() {
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
)";
  xrc += Panel("IDD_CAMERAWB_124", 254,
               wxString(kContinuousBox) + TempTintRows(32) +
                   R"(<object class="wxStaticText" name="1138"><pos>8,140</pos><size>204,72</size><label>Move the ROI (Marked by a red rectangle) to a pure white or gray object and click "White Balance" to establish the white balance for future video.</label></object>
    )" + Button(I::kOnce, "Once", 8, 220) +
                   Button(I::kDefaults, "Defaults", 77, 220) + Button(I::kOptions, "Options...", 146, 220));
  xrc += Panel("IDD_CAMERAWB_1295", 140,
               TempTintRows(4) + Button(I::kOnce, "White Balance", 8, 110, 100) +
                   Button(I::kDefaults, "Defaults", 112, 110, 100));
  xrc += Panel("IDD_CAMERAWB_1299", 168,
               wxString(kAutoBox) + TempTintRows(32) + Button(I::kDefaults, "Defaults", 60, 138, 100));
  xrc += Panel("IDD_CAMERAWB_1357", 222,
               wxString(kContinuousBox) + ThreeRows(32) + Button(I::kOnce, "Once", 8, 190) +
                   Button(I::kDefaults, "Defaults", 77, 190) + Button(I::kOptions, "Options...", 146, 190));
  xrc += Panel("IDD_CAMERAWB_1277", 120,
               wxString(kAutoBox) + SliderRowXrc(1161, I::kTempText, I::kTemp, "Color Temperature:", 36) +
                   Button(I::kDefaults, "Defaults", 60, 88, 100));
  xrc += Panel("IDD_CAMERAABB_549", 194,
               ThreeRows(4) + Button(I::kBlackBalance, "Black Balance", 8, 162, 100) +
                   Button(I::kAbbDefaults, "Defaults", 112, 162, 100));
  xrc += Panel("IDD_CAMERAABB_550", 90,
               SliderRowXrc(1457, I::kGreenText, I::kGreen, "Value:", 4) +
                   Button(I::kBlackBalance, "Black Balance", 8, 58, 100) +
                   Button(I::kAbbDefaults, "Defaults", 112, 58, 100));
  // Templates 441 and 1286 share these rows, so CCameraHSBUvcDlg can use the control ids in
  // CCameraHSBDlg::kRows. Changing an id here means changing that table and the slider lists in
  // both PrepareControls methods.
  const wxString fiveRows = SliderRowXrc(1390, 1391, 1388, "Hue:", 4) +
                            SliderRowXrc(1109, 1211, 1227, "Saturation:", 60) +
                            SliderRowXrc(1392, 1393, 1389, "Brightness:", 116) +
                            SliderRowXrc(1198, 1208, 1223, "Contrast:", 172) +
                            SliderRowXrc(1193, 1203, 1217, "Gamma:", 228) +
                            Button(CCameraHSBDlg::kHsbDefaults, "Defaults", 60, 284, 100);
  xrc += Panel("IDD_CAMERAHSB_441", 318, fiveRows);
  xrc += Panel("IDD_CAMERAHSB_1286", 318, fiveRows);
  xrc += Panel("IDD_CAMERAHSB_502", 206,
               SliderRowXrc(1109, 1211, 1227, "Saturation:", 4) + SliderRowXrc(1198, 1208, 1223, "Contrast:", 60) +
                   SliderRowXrc(1193, 1203, 1217, "Gamma:", 116) +
                   Button(CCameraHSBDlg::kHsbDefaults, "Defaults", 60, 172, 100));
  xrc += "</resource>\n";
  if (TemplatesLoaded(xrc)) return;
  wxStringInputStream in(xrc);
  // The unique_ptr frees the document if parsing fails. On success release() passes it on, because
  // LoadDocument takes ownership.
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return;
  // The handlers have to be registered before a panel is created from these templates, since
  // wxXmlResource needs one for each control class.
  ui::EnsureXrcHandlers();
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_colour_balance.xrc");
}

// A dialog whose template lacks the box reads as unchecked, which lets the shared base methods ask
// for boxes that only some templates contain.
bool BoxChecked(const wxWindow* d, int id) {
  const auto* box = dynamic_cast<const wxCheckBox*>(d->FindWindow(id));
  return box && box->GetValue();
}
void SetBox(wxWindow* d, int id, bool on) {
  // wxCheckBox::SetValue sends no check-box event, so showing a camera's state does not run the
  // handlers that would write it back.
  if (auto* box = dynamic_cast<wxCheckBox*>(d->FindWindow(id))) box->SetValue(on);
}

// Sliders report every move, during a drag too; the release ends a network camera's drag.
template <class Dlg>
void BindSliderList(Dlg* d, std::initializer_list<int> sliders) {
  // The lambdas outlive this call, and the array behind an initializer_list does not, so the ids
  // are copied into a vector that each lambda holds.
  const std::vector<int> ids(sliders);
  d->Bind(wxEVT_SLIDER, [d, ids](wxCommandEvent& e) {
    if (std::find(ids.begin(), ids.end(), e.GetId()) != ids.end())
      d->OnScrolled(e.GetId());
    else
      e.Skip();
  });
  // Only dialogs that have an OnReleased method get the release binding; the others compile
  // without one. The release event is passed on in either case so that the slider's own handling
  // continues.
  if constexpr (requires { d->OnReleased(0); })
  d->Bind(wxEVT_SCROLL_THUMBRELEASE, [d, ids](wxScrollEvent& e) {
    e.Skip();
    if (std::find(ids.begin(), ids.end(), e.GetId()) != ids.end()) d->OnReleased(e.GetId());
  });
}

std::int32_t StoredInterval(const settings::Profile* profile) {
  // A stored interval is clamped, so an edited or outdated profile value cannot reach the camera
  // outside the permitted limits. Without a profile the default is used.
  return ClampAwbInterval(profile ? profile->GetInt("CameraWB", "AwbContinous", kAwbIntervalDefault)
                                  : kAwbIntervalDefault);
}

// The interval of continuous auto white balance (template 544): a number field with arrows.
class CWbOptionDlg final : public wxDialog {
 public:
  CWbOptionDlg(wxWindow* parent, std::int32_t interval) : wxDialog(parent, wxID_ANY, "White Balance") {
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Continuous mode");
    box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "Time interval:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    field_ = new wxSpinCtrl(box->GetStaticBox(), 1039, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS | wxALIGN_RIGHT, kAwbIntervalMin, kAwbIntervalMax, interval);
    field_->SetValue(wxString::Format("%d", interval));
    box->Add(field_, 1, wxALL, 4);
    box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "ms"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 0, wxEXPAND | wxALL, 6);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);
    lorvan_dialog(this, "IDD_WBOPTION");
    // This handler takes the place of the standard OK handling and does not skip the event, so the
    // dialog stays open until OnOk accepts the entry.
    Bind(wxEVT_BUTTON, &CWbOptionDlg::OnOk, this, wxID_OK);
  }
  std::int32_t Interval() const { return interval_; }

 private:
  void OnOk(wxCommandEvent&) {
    // The typed text is read instead of the control's number, because a spin control limits its
    // number to the range and a wrong entry could then not be refused.
    const IntervalEntry entry = ParseAwbInterval(field_->GetTextValue());
    if (!entry.interval) {
      field_->SetFocus();
      ui::ShowMessageBox(this, lorvan_string(entry.refusal), wxOK | wxICON_INFORMATION);
      return;
    }
    // Set only on acceptance, so Interval() reflects the user's entry only after ShowModal has
    // returned wxID_OK.
    interval_ = *entry.interval;
    EndModal(wxID_OK);
  }
  wxSpinCtrl* field_ = nullptr;
  std::int32_t interval_ = kAwbIntervalDefault;
};

}  // namespace

// The largest level is 2 to the power of the depth, minus 1: 12 bits give 4095. With high bit
// depth off, or a depth that is not listed, the 8-bit maximum of 255 applies.
std::int32_t BlackBalanceMaximum(bool highBitDepth, std::int32_t maxBitDepth) {
  if (!highBitDepth) return 255;
  switch (maxBitDepth) {
    case 10: return 1023;
    case 12: return 4095;
    case 14: return 16383;
    case 16: return 65535;
    default: return 255;
  }
}

// Returns either an interval or the string id of a refusal, never both. Surrounding blanks are
// accepted.
IntervalEntry ParseAwbInterval(const wxString& text) {
  unsigned long v = 0;
  const wxString t = text.Strip(wxString::both);
  // IsNumber accepts a leading sign, so signs are refused separately: "+500" is an input error. A
  // number too large for ToULong also ends here, while one that fits but lies outside the limits
  // gets the range message.
  if (t.empty() || !t.IsNumber() || t.StartsWith("-") || t.StartsWith("+") || !t.ToULong(&v)) return {std::nullopt, "ids_inputv"};
  if (v < static_cast<unsigned long>(kAwbIntervalMin) || v > static_cast<unsigned long>(kAwbIntervalMax))
    return {std::nullopt, "ids_outofrange"};
  return {static_cast<std::int32_t>(v), nullptr};
}

void ShowWbOptions(wxWindow* parent, vondra::ICam* cam, const settings::Profile* profile, bool continuousOn) {
  if (!cam) return;
  int interval = 0;
  cam->get_Option(VONDRA_OPTION_AWB_CONTINUOUS, &interval);
  // Zero means that continuous balance is off and the camera holds no interval, so the dialog
  // opens with the stored one.
  if (interval <= 0) interval = StoredInterval(profile);
  CWbOptionDlg dialog(parent, interval);
  if (dialog.ShowModal() != wxID_OK) return;
  if (profile) profile->WriteInt("CameraWB", "AwbContinous", static_cast<std::uint32_t>(dialog.Interval()));
  // The option is both switch and interval, so writing it while continuous mode is off would turn
  // the mode on. The new interval is then only stored, and OnContinuousCheck picks it up later.
  if (continuousOn && dialog.Interval() != interval)
    cam->putAccessoryOption(VONDRA_OPTION_AWB_CONTINUOUS, dialog.Interval());
}

// ---- base ------------------------------------------------------------------------------------

CBalanceGroupDlg::CBalanceGroupDlg(const CameraPaneContext& context, int templateId)
    : CCameraBaseDlg(context), templateId_(templateId) {
  // The templates must be in the resource before this dialog's panel is created from them.
  LoadTemplates();
  // A one-push balance ends with the exposure dialogs' notice: the same queue, the same
  // guarantee that a group already gone hears nothing.
  Bind(EVT_EXPOSURE_CHANGED, [this](wxThreadEvent&) { OnOnePushDone(); });
}

CBalanceGroupDlg::~CBalanceGroupDlg() {
  // Unregistering keeps a balance that finishes after the group has closed from reaching a
  // destroyed window. A dialog that never started one has no notice to remove.
  if (notice_) ExposureNoticeRegistry::Unregister(notice_);
}

wxString CBalanceGroupDlg::LayoutName() const {
  // Several groups share a template name, so the number tells them apart, as in IDD_CAMERAWB_1295
  // and IDD_CAMERAWB_1299.
  return wxString::Format("%s_%d", GetTemplateName(), templateId_);
}

vondra::ICam* CBalanceGroupDlg::Cam() const {
  // The context's camera pointer is untyped and also holds network handles, so the cast is valid
  // for the library kind alone. Callers use a null result as the test for "not a library camera".
  return context_.kind == kKindLibrary && context_.camera ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
}

void* CBalanceGroupDlg::NoticeContext() {
  // Registered on first use and then reused, so repeated one-push balances pass the same token.
  // The library gets this token and not the window pointer.
  if (!notice_) notice_ = ExposureNoticeRegistry::Register(this);
  return notice_;
}

const NetworkCameraCalls& CBalanceGroupDlg::Net() const {
  return pane_ ? pane_->Environment().network : kNoNetwork;
}

void CBalanceGroupDlg::PlaceThreeButtons() {
  // These buttons have anchor 0, so their widening is left to this step, which must follow the
  // normal layout of the dialog.
  const int row[] = {kOnce, kDefaults, kOptions};
  ShareRowGrowth(row);
  Refresh(true);
}

// ---- temperature and tint --------------------------------------------------------------------

CCameraWBBaseDlg::CCameraWBBaseDlg(const CameraPaneContext& context, int templateId)
    : CBalanceGroupDlg(context, templateId) {
  AddAnchor(kTempText, kAnchorRight);
  AddAnchor(kTintText, kAnchorRight);
  AddAnchor(kTemp, kAnchorStretch);
  AddAnchor(kTint, kAnchorStretch);
}

CCameraWBTemptintDlg::CCameraWBTemptintDlg(const CameraPaneContext& context, int templateId)
    : CCameraWBBaseDlg(context, templateId) {
  AddAnchor(kContinuous, kAnchorStretch);
  AddAnchor(1138, kAnchorStretch);
  for (int b : {kOnce, kDefaults, kOptions}) AddAnchor(b, 0);
}
CCameraNetOnceWBDlg::CCameraNetOnceWBDlg(const CameraPaneContext& context) : CCameraWBBaseDlg(context, 1295) {
  AddAnchor(kOnce, kAnchorHalfStretch);
  AddAnchor(kDefaults, kAnchorHalfRight);
}
CCameraNetCheckWBDlg::CCameraNetCheckWBDlg(const CameraPaneContext& context) : CCameraWBBaseDlg(context, 1299) {
  AddAnchor(kDefaults, kAnchorCentre);
}

void CCameraWBBaseDlg::PrepareControls() {
  // The three derived dialogs share these bindings. A binding for a control that a template lacks,
  // such as the continuous box in 1295, simply never fires.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOnce(); }, kOnce);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kDefaults);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, kOptions);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoCheck(); }, kAutoCheck);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnContinuousCheck(); }, kContinuous);
  BindSliderList(this, {kTemp, kTint});
}

void CCameraWBBaseDlg::OnDialogCreated() {
  // Ranges come before OnDefaults so that the positions it shows fit them. If a library camera is
  // already attached, OnDefaults also writes the defaults to it and ends continuous balance.
  SetRowRange(this, kTemp, kTempMin, kTempMax);
  SetRowRange(this, kTint, kTintMin, kTintMax);
  OnDefaults();
}

// A network camera with the gain flag balances by gains, so its temperature and tint are neither
// read nor written here.
bool CCameraWBBaseDlg::NetTempTint() const {
  return context_.kind == kKindNetwork && !(context_.NetFlags() & TARNELM_FLAG_GAIN_WHITE_BALANCE);
}
bool CCameraWBBaseDlg::ParamAvailable(std::uint32_t id) const {
  return !access::IsParameterUnsupported(context_.netInfo, id);
}

void CCameraWBBaseDlg::ShowTempTint(std::int32_t temp, std::int32_t tint) {
  ShowSliderRow(this, kTemp, kTempText, temp);
  ShowSliderRow(this, kTint, kTintText, tint);
}

// Decides usable_, which OnDefaults and OnScrolled test before they write to a network camera, and
// which derived dialogs read through Usable(). It therefore has to run first in their
// RefreshFromCamera methods.
void CCameraWBBaseDlg::UpdateControlStates() {
  bool on = false;
  if (context_.kind == kKindLibrary) {
    usable_ = true;
    on = context_.camera && Colour();
  } else if (NetTempTint()) {
    const auto& p = context_.netInfo.parameters;
    // Both parameters must exist. The camera is also unusable when its white-balance parameter is
    // unavailable and has a nonzero default, since that mode could then not be switched off from
    // here.
    usable_ = ParamAvailable(TARNELM_PARA_TEMPERATURE) && ParamAvailable(TARNELM_PARA_TINT) &&
              !(!ParamAvailable(TARNELM_PARA_WHITE_BALANCE) && p[TARNELM_PARA_WHITE_BALANCE].defaultValue != 0);
    on = context_.camera && Colour() && usable_;
  }
  for (int id : {kTemp, kTint, kDefaults}) EnableControl(this, id, on);
  // The qualified name limits this to the base's own read, whatever a derived dialog adds in its
  // override.
  CCameraWBBaseDlg::OnSettingsReloaded(0);
}

void CCameraWBBaseDlg::OnSettingsReloaded(std::uint8_t) {
  if (!context_.camera || !Colour()) return;
  std::int32_t temp = kTempDefault, tint = kTintDefault;
  int continuous = 0;
  // Starts as a failure, so the rows change only after a read that really succeeded.
  HRESULT hr = E_FAIL;
  if (vondra::ICam* cam = Cam()) {
    cam->get_Option(VONDRA_OPTION_AWB_CONTINUOUS, &continuous);
    hr = cam->get_TempTint(&temp, &tint);
  } else if (NetTempTint()) {
    // Nor is a network camera asked for a temperature or tint it lacks.
    if (!ParamAvailable(TARNELM_PARA_TEMPERATURE)) return;
    hr = Net().GetPara(context_.camera, TARNELM_PARA_TEMPERATURE, &temp);
    // The tint result is not checked: a camera without a tint, or one whose tint read fails, still
    // shows its temperature, normally beside the default tint.
    if (ParamAvailable(TARNELM_PARA_TINT)) Net().GetPara(context_.camera, TARNELM_PARA_TINT, &tint);
  } else {
    return;
  }
  if (FAILED(hr)) return;
  ShowTempTint(temp, tint);
  // Only a library camera has a continuous mode, so the box is left alone for a network camera.
  if (Cam()) SetBox(this, kContinuous, continuous != 0);
}

void CCameraWBTemptintDlg::RefreshFromCamera() {
  UpdateControlStates();
  // Once, Options and the continuous box work through library calls, so they stay disabled for a
  // network camera even when its sliders are enabled.
  const bool on = Cam() && Colour();
  for (int id : {kOnce, kOptions, kContinuous}) EnableControl(this, id, on);
}

void CCameraWBTemptintDlg::Relayout() {
  // The base layout runs first; the three buttons then divide the width it has settled.
  CCameraWBBaseDlg::Relayout();
  PlaceThreeButtons();
}

void CCameraNetOnceWBDlg::RefreshFromCamera() {
  UpdateControlStates();
  const std::uint32_t f = context_.NetFlags();
  EnableControl(this, kOnce,
                context_.kind == kKindNetwork && !(f & (TARNELM_FLAG_GAIN_WHITE_BALANCE | TARNELM_FLAG_CHECK_WHITE_BALANCE)) &&
                    ParamAvailable(TARNELM_PARA_WHITE_BALANCE) && context_.camera && Colour() && Usable());
}

void CCameraNetCheckWBDlg::RefreshFromCamera() {
  UpdateControlStates();
  const std::uint32_t f = context_.NetFlags();
  EnableControl(this, kAutoCheck,
                context_.kind == kKindNetwork && (f & TARNELM_FLAG_CHECK_WHITE_BALANCE) &&
                    !(f & TARNELM_FLAG_GAIN_WHITE_BALANCE) && ParamAvailable(TARNELM_PARA_WHITE_BALANCE) &&
                    context_.camera && Colour() && Usable());
}

void CCameraNetCheckWBDlg::OnSettingsReloaded(std::uint8_t flag) {
  CCameraWBBaseDlg::OnSettingsReloaded(flag);
  const std::uint32_t f = context_.NetFlags();
  // Only a camera with the check flag holds a lasting on or off state in this parameter, so only
  // then does reading it back say something about the box.
  if (!context_.camera || !Colour() || context_.kind != kKindNetwork || !(f & TARNELM_FLAG_CHECK_WHITE_BALANCE) ||
      (f & TARNELM_FLAG_GAIN_WHITE_BALANCE))
    return;
  std::int32_t v = 0;
  if (SUCCEEDED(Net().GetPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, &v))) SetBox(this, kAutoCheck, v != 0);
}

void CCameraWBBaseDlg::OnOnce() {
  if (!context_.camera || !Colour()) return;
  if (vondra::ICam* cam = Cam()) {
    // The call only starts the measurement; the result is picked up in OnOnePushDone. The lambda
    // captures nothing because the library takes a plain function pointer, and so the token
    // carries the identity of the dialog.
    cam->AwbOnce([](int, int, void* ctx) { ExposureNoticeRegistry::Callback(ctx); }, NoticeContext());
  } else if (context_.kind == kKindNetwork && ParamAvailable(TARNELM_PARA_WHITE_BALANCE) &&
             !(context_.NetFlags() & (TARNELM_FLAG_CHECK_WHITE_BALANCE | TARNELM_FLAG_GAIN_WHITE_BALANCE))) {
    // Writing 1 triggers a single balance. No callback belongs to this call; changed values can
    // arrive through OnNetParamChanged.
    Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, 1);
  }
}

void CCameraWBBaseDlg::OnOnePushDone() {
  // The library has taken the balance it measured: show what it holds now.
  std::int32_t temp = 0, tint = 0;
  if (vondra::ICam* cam = Cam(); cam && SUCCEEDED(cam->get_TempTint(&temp, &tint))) ShowTempTint(temp, tint);
}

void CCameraWBBaseDlg::OnAutoCheck() {
  if (context_.kind != kKindNetwork || !context_.camera || !Colour() || !ParamAvailable(TARNELM_PARA_WHITE_BALANCE) ||
      (context_.NetFlags() & TARNELM_FLAG_GAIN_WHITE_BALANCE))
    return;
  const bool on = BoxChecked(this, kAutoCheck);
  if (context_.NetFlags() & TARNELM_FLAG_CHECK_WHITE_BALANCE)
    Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, on ? 1 : 0);
  // While the camera balances by itself a hand-set value would not last, so both sliders are
  // locked until the box is cleared.
  EnableControl(this, kTemp, !on);
  EnableControl(this, kTint, !on);
}

void CCameraWBBaseDlg::OnDefaults() {
  std::int32_t temp = kTempDefault, tint = kTintDefault;
  if (context_.camera && Colour()) {
    if (vondra::ICam* cam = Cam()) {
      // Continuous balance is stopped before the defaults are written; in the opposite order it
      // could replace them at once.
      cam->putAccessoryOption(VONDRA_OPTION_AWB_CONTINUOUS, 0);
      cam->put_TempTint(temp, tint);
    } else if (NetTempTint()) {
      // An unusable network camera is neither written to nor shown new values.
      if (!usable_) return;
      // A network camera brings its own defaults in its record, and these replace the built-in
      // ones both in the write and in the rows.
      temp = context_.netInfo.parameters[TARNELM_PARA_TEMPERATURE].defaultValue;
      tint = context_.netInfo.parameters[TARNELM_PARA_TINT].defaultValue;
      Net().PutPara(context_.camera, TARNELM_PARA_TEMPERATURE, temp);
      Net().PutPara(context_.camera, TARNELM_PARA_TINT, tint);
    }
  }
  if (!usable_) return;
  ShowTempTint(temp, tint);
  if (context_.kind == kKindLibrary) SetBox(this, kContinuous, false);
}

void CCameraWBBaseDlg::OnContinuousCheck() {
  vondra::ICam* cam = Cam();
  if (!cam) return;
  // The option takes the interval itself: a checked box sends the stored number of milliseconds,
  // an unchecked one sends 0, which means off.
  const std::int32_t v = BoxChecked(this, kContinuous) ? StoredInterval(pane_ ? pane_->Environment().profile : nullptr) : 0;
  cam->putAccessoryOption(VONDRA_OPTION_AWB_CONTINUOUS, v);
}

void CCameraWBBaseDlg::OnOptions() {
  ShowWbOptions(this, Cam(), pane_ ? pane_->Environment().profile : nullptr, BoxChecked(this, kContinuous));
}

void CCameraWBBaseDlg::OnScrolled(int control) {
  if (!context_.camera || !Colour()) return;
  // Both sliders are read because the library takes temperature and tint as a pair. A network
  // camera gets only the one that moved.
  const std::int32_t temp = SliderPosition(this, kTemp), tint = SliderPosition(this, kTint);
  const bool isTemp = control == kTemp;
  ShowSliderRow(this, control, isTemp ? kTempText : kTintText, isTemp ? temp : tint);
  if (vondra::ICam* cam = Cam()) {
    cam->put_TempTint(temp, tint);
  } else if (NetTempTint() && usable_) {
    (isTemp ? dragTemp_ : dragTint_) = true;
    // The drag flag is set before this write, so a notice about an earlier value cannot pull the
    // slider away from the pointer.
    Net().PutPara(context_.camera, isTemp ? TARNELM_PARA_TEMPERATURE : TARNELM_PARA_TINT, isTemp ? temp : tint);
  }
}

void CCameraWBBaseDlg::OnReleased(int control) {
  const bool isTemp = control == kTemp;
  bool& drag = isTemp ? dragTemp_ : dragTint_;
  // Notices were ignored during the drag, so the value the camera really holds is read back once
  // it ends. If that read fails, the slider stays where the user left it.
  drag = false;
  if (!NetTempTint() || !context_.camera) return;
  const std::uint32_t id = isTemp ? TARNELM_PARA_TEMPERATURE : TARNELM_PARA_TINT;
  std::int32_t v = context_.netInfo.parameters[id].defaultValue;
  // `drag` refers to the member, so testing it after the read also notices a drag that has begun
  // in the meantime.
  if (SUCCEEDED(Net().GetPara(context_.camera, id, &v)) && !drag)
    ShowSliderRow(this, control, isTemp ? kTempText : kTintText, v);
}

void CCameraWBBaseDlg::OnNetParamChanged(std::int64_t id, std::int64_t value) {
  // Each slider has its own flag: while the temperature is dragged, a tint notice still updates
  // the tint row.
  if (id == TARNELM_PARA_TEMPERATURE && !dragTemp_) ShowSliderRow(this, kTemp, kTempText, static_cast<std::int32_t>(value));
  if (id == TARNELM_PARA_TINT && !dragTint_) ShowSliderRow(this, kTint, kTintText, static_cast<std::int32_t>(value));
}

// ---- RGB gains -------------------------------------------------------------------------------

namespace {
// Index 0 is red, 1 green and 2 blue, the order in which these dialogs fill the gain and level
// arrays they pass to the library. Both tables must keep it, for the gains as well as for the
// black balance.
constexpr int kGainSliders[3] = {I::kRed, I::kGreen, I::kBlue};
constexpr int kGainTexts[3] = {I::kRedText, I::kGreenText, I::kBlueText};
}  // namespace

CCameraWBRgbgainDlg::CCameraWBRgbgainDlg(const CameraPaneContext& context) : CBalanceGroupDlg(context, 1357) {
  for (int t : kGainTexts) AddAnchor(t, kAnchorRight);
  for (int s : kGainSliders) AddAnchor(s, kAnchorStretch);
  AddAnchor(kContinuous, kAnchorStretch);
  for (int b : {kOnce, kDefaults, kOptions}) AddAnchor(b, 0);
}

void CCameraWBRgbgainDlg::PrepareControls() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOnce(); }, kOnce);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kDefaults);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnContinuousCheck(); }, kContinuous);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    ShowWbOptions(this, Cam(), pane_ ? pane_->Environment().profile : nullptr, BoxChecked(this, kContinuous));
  }, kOptions);
  BindSliderList(this, {kRed, kGreen, kBlue});
}

void CCameraWBRgbgainDlg::OnDialogCreated() {
  for (int r = 0; r < 3; ++r) {
    // The rows start at the neutral 0, and unlike the temperature dialog this one writes nothing
    // to the camera at creation.
    SetRowRange(this, kGainSliders[r], -127, 127);
    ShowSliderRow(this, kGainSliders[r], kGainTexts[r], 0);
  }
}

bool CCameraWBRgbgainDlg::Served() const { return Cam() && Colour(); }

// Cam() must not be null here; the callers check it. The gains start at 0, so a read that delivers
// nothing shows the neutral position.
void CCameraWBRgbgainDlg::ShowGains() {
  int gains[3] = {0, 0, 0};
  Cam()->get_WhiteBalanceGain(gains);
  for (int r = 0; r < 3; ++r) ShowSliderRow(this, kGainSliders[r], kGainTexts[r], gains[r]);
}

void CCameraWBRgbgainDlg::RefreshFromCamera() {
  for (int id : {kRed, kGreen, kBlue, kOnce, kDefaults, kOptions, kContinuous}) EnableControl(this, id, Served());
  // Disabling the controls does not clear them: for a camera that is not served, the reload
  // returns at once and the rows keep their last values.
  OnSettingsReloaded(0);
}

void CCameraWBRgbgainDlg::OnSettingsReloaded(std::uint8_t) {
  if (!Served()) return;
  ShowGains();
  int continuous = 0;
  Cam()->get_Option(VONDRA_OPTION_AWB_CONTINUOUS, &continuous);
  SetBox(this, kContinuous, continuous != 0);
}

void CCameraWBRgbgainDlg::Relayout() {
  CBalanceGroupDlg::Relayout();
  PlaceThreeButtons();
}

void CCameraWBRgbgainDlg::OnOnce() {
  // Starts the gain counterpart of AwbOnce and ends the same way, with a queued notice that leads
  // to OnOnePushDone.
  if (Served()) Cam()->AwbInit([](const int*, void* ctx) { ExposureNoticeRegistry::Callback(ctx); }, NoticeContext());
}

void CCameraWBRgbgainDlg::OnOnePushDone() {
  // The notice is queued, so the camera may have been detached by the time it arrives.
  if (Cam()) ShowGains();
}

void CCameraWBRgbgainDlg::OnDefaults() {
  if (!Cam()) return;
  // Continuous mode goes off first, so that it does not move the gains away from the zeros written
  // next.
  Cam()->putAccessoryOption(VONDRA_OPTION_AWB_CONTINUOUS, 0);
  const int gains[3] = {0, 0, 0};
  Cam()->put_WhiteBalanceGain(gains);
  for (int r = 0; r < 3; ++r) ShowSliderRow(this, kGainSliders[r], kGainTexts[r], 0);
  SetBox(this, kContinuous, false);
}

void CCameraWBRgbgainDlg::OnContinuousCheck() {
  if (!Cam()) return;
  const std::int32_t v = BoxChecked(this, kContinuous) ? StoredInterval(pane_ ? pane_->Environment().profile : nullptr) : 0;
  Cam()->putAccessoryOption(VONDRA_OPTION_AWB_CONTINUOUS, v);
}

void CCameraWBRgbgainDlg::OnScrolled(int control) {
  if (!Served()) return;
  // The library takes all three gains in one call, so the two untouched sliders are read as well.
  // Only the row that moved needs a new number.
  int gains[3];
  for (int r = 0; r < 3; ++r) {
    gains[r] = SliderPosition(this, kGainSliders[r]);
    if (kGainSliders[r] == control) ShowSliderRow(this, control, kGainTexts[r], gains[r]);
  }
  Cam()->put_WhiteBalanceGain(gains);
}

// ---- black balance ---------------------------------------------------------------------------

CCameraAbbBaseDlg::CCameraAbbBaseDlg(const CameraPaneContext& context, bool colourVariant)
    : CBalanceGroupDlg(context, colourVariant ? 549 : 550), colourVariant_(colourVariant) {
  AddAnchor(kBlackBalance, kAnchorHalfStretch);
  AddAnchor(kAbbDefaults, kAnchorHalfRight);
  if (colourVariant) {
    for (int s : kGainSliders) AddAnchor(s, kAnchorStretch);
    for (int t : kGainTexts) AddAnchor(t, kAnchorRight);
  } else {
    // The monochrome template has a single row, labelled "Value:", which uses the green ids. That
    // is why green stands for the common level throughout this class.
    AddAnchor(kGreen, kAnchorStretch);
    AddAnchor(kGreenText, kAnchorRight);
  }
}

void CCameraAbbBaseDlg::PrepareControls() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBlackBalance(); }, kBlackBalance);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kAbbDefaults);
  BindSliderList(this, {kRed, kGreen, kBlue});
}

void CCameraAbbBaseDlg::OnDialogCreated() {
  // A first range only; RefreshFromCamera replaces it once the camera's bit depth is known.
  for (int s : kGainSliders) SetRowRange(this, s, 0, 255);
}

void CCameraAbbBaseDlg::ShowLevels(const std::uint16_t levels[3]) {
  if (colourVariant_) {
    for (int r = 0; r < 3; ++r) ShowSliderRow(this, kGainSliders[r], kGainTexts[r], levels[r]);
  } else {
    // The monochrome dialog writes the same level to all three channels, so the middle one stands
    // for them all.
    ShowSliderRow(this, kGreen, kGreenText, levels[1]);
  }
}

void CCameraAbbBaseDlg::RefreshFromCamera() {
  maximum_ = 255;
  if (vondra::ICam* cam = Cam()) {
    int high = 0;
    cam->get_HighBitDepth(&high);
    // The range follows the bit depth in use: a 12-bit camera gets 0 to 4095 with high bit depth
    // on, and 0 to 255 with it off.
    maximum_ = BlackBalanceMaximum(high != 0, cam->get_MaxBitDepth());
  }
  // Colour mode can change while a camera is attached, so each variant enables itself only when
  // the current mode is its own.
  const bool on = Served() && Colour() == colourVariant_;
  for (int id : {kBlackBalance, kAbbDefaults}) EnableControl(this, id, on);
  for (int s : kGainSliders) {
    if (!colourVariant_ && s != kGreen) continue;
    EnableControl(this, s, on);
    // The range is set before ShowLevels; a level of 3000 would not fit a slider that still ended
    // at 255.
    SetRowRange(this, s, 0, maximum_);
  }
  std::uint16_t levels[3] = {0, 0, 0};
  if (vondra::ICam* cam = Cam()) cam->get_BlackBalance(levels);
  ShowLevels(levels);
}

void CCameraAbbBaseDlg::OnCameraMessage(unsigned msg, std::intptr_t) {
  // A format change can switch the bit depth and with it the largest level, so the ranges are
  // worked out again and not just the values.
  if (msg == kMsgFormatChanged && Colour() == colourVariant_) RefreshFromCamera();
}

void CCameraAbbBaseDlg::OnBlackBalance() {
  if (Served())
    Cam()->AbbOnce([](const unsigned short*, void* ctx) { ExposureNoticeRegistry::Callback(ctx); }, NoticeContext());
}

void CCameraAbbBaseDlg::OnOnePushDone() {
  if (!Served()) return;
  // The levels are read fresh, because the callback passes on only the token and drops the values
  // it was given.
  std::uint16_t levels[3] = {0, 0, 0};
  Cam()->get_BlackBalance(levels);
  ShowLevels(levels);
}

void CCameraAbbBaseDlg::OnDefaults() {
  if (!Served()) return;
  const std::uint16_t zero[3] = {0, 0, 0};
  Cam()->put_BlackBalance(zero);
  ShowLevels(zero);
}

void CCameraAbbBaseDlg::OnScrolled(int control) {
  if (!Served()) return;
  std::uint16_t levels[3] = {0, 0, 0};
  if (Colour()) {
    for (int r = 0; r < 3; ++r) {
      levels[r] = static_cast<std::uint16_t>(SliderPosition(this, kGainSliders[r]));
      if (kGainSliders[r] == control) ShowSliderRow(this, control, kGainTexts[r], levels[r]);
    }
  } else if (control == kGreen) {
    const auto a = static_cast<std::uint16_t>(SliderPosition(this, kGreen));
    // One slider sets all three channels, which keeps a monochrome image at a single black level.
    levels[0] = levels[1] = levels[2] = a;
    ShowSliderRow(this, kGreen, kGreenText, a);
  } else {
    return;
  }
  Cam()->put_BlackBalance(levels);
}

// ---- colour adjustment -----------------------------------------------------------------------

const CCameraHSBDlg::Row CCameraHSBDlg::kRows[kPropertyCount] = {
    {1388, 1391, TARNELM_PARA_HUE, -180, 180, 0},
    {1227, 1211, TARNELM_PARA_SATURATION, 0, 255, 128},
    {1389, 1393, TARNELM_PARA_BRIGHTNESS, -255, 255, 0},
    {1223, 1208, TARNELM_PARA_CONTRAST, -255, 255, 0},
    {1217, 1203, TARNELM_PARA_GAMMA, 20, 180, 100},
};

CCameraHSBDlg::CCameraHSBDlg(const CameraPaneContext& context) : CBalanceGroupDlg(context, 441) {
  for (const Row& r : kRows) {
    AddAnchor(r.text, kAnchorRight);
    AddAnchor(r.slider, kAnchorStretch);
  }
  AddAnchor(kHsbDefaults, kAnchorCentre);
}

void CCameraHSBDlg::PrepareControls() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kHsbDefaults);
  BindSliderList(this, {1388, 1227, 1389, 1223, 1217});
}

void CCameraHSBDlg::OnDialogCreated() {
  // The built-in ranges serve until a camera is known. OnDefaults then positions the rows and
  // writes to a camera that is already attached.
  for (const Row& r : kRows) SetRowRange(this, r.slider, r.minimum, r.maximum);
  OnDefaults();
}

bool CCameraHSBDlg::Network() const { return context_.kind == kKindNetwork && context_.camera; }

// Looks only at the network record, so the answer has meaning only when Network() is true; callers
// test that first.
bool CCameraHSBDlg::Available(Property p) const {
  return !access::IsParameterUnsupported(context_.netInfo, kRows[p].netParam);
}

void CCameraHSBDlg::Show(Property p, std::int32_t value) {
  // Gamma reads as a factor: 100 is 1.00.
  ShowSliderRow(this, kRows[p].slider, kRows[p].text, value,
                p == kGamma ? wxString::Format("%.2f", value / 100.0) : wxString::Format("%d", value));
}

HRESULT CCameraHSBDlg::Read(Property p, std::int32_t* v) const {
  // The network path uses the parameter id from kRows; the library path needs one call per
  // property. Without a camera the result is E_NOTIMPL and the caller's value stays untouched.
  if (Network()) return Net().GetPara(context_.camera, kRows[p].netParam, v);
  vondra::ICam* cam = Cam();
  if (!cam) return E_NOTIMPL;
  switch (p) {
    case kHue: return cam->get_Hue(v);
    case kSaturation: return cam->get_Saturation(v);
    case kBrightness: return cam->get_Brightness(v);
    case kContrast: return cam->get_Contrast(v);
    default: return cam->get_Gamma(v);
  }
}

HRESULT CCameraHSBDlg::Write(Property p, std::int32_t v) const {
  // Follows the same routes as Read. Colour mode and availability are not checked here, so callers
  // must do that before writing.
  if (Network()) return Net().PutPara(context_.camera, kRows[p].netParam, v);
  vondra::ICam* cam = Cam();
  if (!cam) return E_NOTIMPL;
  switch (p) {
    case kHue: return cam->put_Hue(v);
    case kSaturation: return cam->put_Saturation(v);
    case kBrightness: return cam->put_Brightness(v);
    case kContrast: return cam->put_Contrast(v);
    default: return cam->put_Gamma(v);
  }
}

void CCameraHSBDlg::RefreshFromCamera() {
  const bool any = context_.camera != nullptr;
  bool anyAvailable = false;
  for (int p = 0; p < kPropertyCount; ++p) {
    const Property prop = static_cast<Property>(p);
    // Relies on the order of Property: hue, saturation and brightness come before kContrast and
    // need a colour camera, while contrast and gamma do not.
    bool on = any && (p >= kContrast || Colour());
    if (Network()) {
      const TarnelmParameter& e = context_.netInfo.parameters[kRows[p].netParam];
      // A network camera's own limits replace the built-in ones. Other cameras get the built-in
      // range again, so nothing is left from an earlier network camera.
      SetRowRange(this, kRows[p].slider, e.minimum, e.maximum);
      on = on && Available(prop);
      anyAvailable = anyAvailable || Available(prop);
    } else {
      SetRowRange(this, kRows[p].slider, kRows[p].minimum, kRows[p].maximum);
    }
    EnableControl(this, kRows[p].slider, on);
  }
  // A library camera always has something to reset; a network camera only if it supports at least
  // one of the five parameters.
  EnableControl(this, kHsbDefaults, Cam() != nullptr || (Network() && anyAvailable));
  if (any) OnSettingsReloaded(0);
}

void CCameraHSBDlg::OnSettingsReloaded(std::uint8_t) {
  if (!context_.camera) return;
  for (int p = 0; p < kPropertyCount; ++p) {
    const Property prop = static_cast<Property>(p);
    // Starting from the built-in position gives the row something to show when a value is not read
    // or the read delivers nothing.
    std::int32_t v = kRows[p].position;
    // The three colour properties are not read from a monochrome camera. The row shows the default
    // from a network camera's record, or else the built-in position.
    if (p < kContrast && !Colour()) {
      if (Network()) v = context_.netInfo.parameters[kRows[p].netParam].defaultValue;
    } else if (!Network() || Available(prop)) {
      // A network camera is not asked for what its record says it lacks.
      Read(prop, &v);
    }
    Show(prop, v);
  }
}

void CCameraHSBDlg::OnDefaults() {
  for (int p = 0; p < kPropertyCount; ++p) {
    const Property prop = static_cast<Property>(p);
    if (Network()) {
      const std::int32_t d = context_.netInfo.parameters[kRows[p].netParam].defaultValue;
      if (Available(prop)) Write(prop, d);
      // The default is shown even when the parameter is unavailable, so the row matches the record
      // while nothing is sent.
      Show(prop, d);
      continue;
    }
    // A monochrome camera gets only contrast and gamma, yet all five rows return to their built-in
    // positions.
    if (Cam() && (p >= kContrast || Colour())) Write(prop, kRows[p].position);
    Show(prop, kRows[p].position);
  }
}

void CCameraHSBDlg::OnScrolled(int control) {
  for (int p = 0; p < kPropertyCount; ++p) {
    if (kRows[p].slider != control) continue;
    const Property prop = static_cast<Property>(p);
    if (p < kContrast && !Colour()) return;
    const std::int32_t v = SliderPosition(this, control);
    Show(prop, v);
    if (Network()) {
      if (!Available(prop)) return;
      // Set before the write so that notices cannot move the slider under the pointer. Only
      // network cameras need it, and OnReleased clears it for them.
      drag_[p] = true;
    }
    Write(prop, v);
  }
}

void CCameraHSBDlg::OnReleased(int control) {
  if (!Network()) return;
  for (int p = 0; p < kPropertyCount; ++p) {
    if (kRows[p].slider != control) continue;
    const Property prop = static_cast<Property>(p);
    drag_[p] = false;
    if (!Available(prop)) return;
    std::int32_t v = context_.netInfo.parameters[kRows[p].netParam].defaultValue;
    // Shows what the camera made of the last position, since it may have adjusted the value while
    // notices were being ignored.
    if (SUCCEEDED(Read(prop, &v)) && !drag_[p]) Show(prop, v);
  }
}

void CCameraHSBDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  // A notice updates the row only and is not written back, so a change made elsewhere does not
  // bounce between dialog and camera.
  for (int p = 0; p < kPropertyCount; ++p)
    if (kRows[p].netParam == id && !drag_[p]) Show(static_cast<Property>(p), static_cast<std::int32_t>(value));
}

// ---- colour adjustment of capture-engine and network UVC cameras ---------------------------------

namespace {

using H = CCameraHSBDlg;
// The three tables run in the order of H::kRows and are indexed by Property. A property moved in
// one of them would send its slider's value to a different control.
constexpr H::Property kProperties[H::kPropertyCount] = {H::kHue, H::kSaturation, H::kBrightness, H::kContrast,
                                                        H::kGamma};
constexpr uvc::Property kUvcProperties[H::kPropertyCount] = {uvc::Property::Hue, uvc::Property::Saturation,
                                                             uvc::Property::Brightness, uvc::Property::Contrast,
                                                             uvc::Property::Gamma};
constexpr std::int32_t kHisProperties[H::kPropertyCount] = {access::his::kHue, access::his::kSaturation,
                                                            access::his::kBrightness, access::his::kContrast,
                                                            access::his::kGamma};
// Hue, saturation and brightness belong to colour cameras; contrast and gamma to all.
constexpr bool ColourOnly(H::Property p) { return p < H::kContrast; }

}  // namespace

CCameraHSBUvcDlg::CCameraHSBUvcDlg(const CameraPaneContext& context) : CBalanceGroupDlg(context, 1286) {
  // Control ids, network parameters and built-in positions come from the other dialog's table,
  // which works because both templates hold the same five rows.
  for (const H::Row& r : H::kRows) {
    AddAnchor(r.text, kAnchorRight);
    AddAnchor(r.slider, kAnchorStretch);
  }
  AddAnchor(H::kHsbDefaults, kAnchorCentre);
}

void CCameraHSBUvcDlg::PrepareControls() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, H::kHsbDefaults);
  BindSliderList(this, {1388, 1227, 1389, 1223, 1217});
}

void CCameraHSBUvcDlg::OnDialogCreated() {
  for (const H::Row& r : H::kRows) SetRowRange(this, r.slider, r.minimum, r.maximum);
  OnDefaults();
}

bool CCameraHSBUvcDlg::Network() const {
  // Requires the UVC flag; other network cameras are not served by this dialog.
  return context_.kind == kKindNetwork && context_.camera && (context_.NetFlags() & TARNELM_FLAG_NETWORK_UVC);
}
bool CCameraHSBUvcDlg::Engine() const {
  // Leaves out the vreld family, whose controls are reached through calls of their own in
  // CCameraHSBVreldDlg.
  return context_.kind == kKindUvc && context_.captureHandle && !(context_.familyFlags & access::kFamilyVreld);
}
// A narrower case of Engine(), so branches must test His() first or they would take the general
// UVC path.
bool CCameraHSBUvcDlg::His() const { return Engine() && (context_.familyFlags & access::kFamilyHis); }

void CCameraHSBUvcDlg::Show(Property p, std::int32_t value) {
  ShowSliderRow(this, H::kRows[p].slider, H::kRows[p].text, value);
}

// Works in three passes: forget the previous camera, find out what this one supports, then enable
// the rows. ReadEngine comes last because it skips properties that are not marked usable.
void CCameraHSBUvcDlg::RefreshFromCamera() {
  for (Property p : kProperties) {
    usable_[p] = false;
    defaults_[p] = H::kRows[p].position;
  }
  RavekCapture* const capture = context_.captureHandle;
  if (Network()) {
    for (Property p : kProperties) {
      const TarnelmParameter& e = context_.netInfo.parameters[H::kRows[p].netParam];
      usable_[p] = !access::IsParameterUnsupported(context_.netInfo, H::kRows[p].netParam);
      if (usable_[p]) {
        defaults_[p] = e.defaultValue;
        SetRowRange(this, H::kRows[p].slider, e.minimum, e.maximum);
      }
    }
  } else if (His()) {
    for (Property p : kProperties) {
      std::int32_t minimum = 0, maximum = 0, d = H::kRows[p].position;
      // The preset goes in as the starting default. Where no range is delivered, the built-in
      // default stays, and saturation, brightness, contrast and gamma remain usable.
      const bool ranged = SUCCEEDED(ravek_range_his(capture, kHisProperties[p], &minimum, &maximum, &d));
      // Hue only where the camera gives it a range; the other four always.
      usable_[p] = p == H::kHue ? ranged && minimum < maximum : true;
      if (usable_[p] && ranged) {
        defaults_[p] = d;
        SetRowRange(this, H::kRows[p].slider, minimum, maximum);
      }
    }
  } else if (Engine()) {
    const bool nxp = (context_.familyFlags & access::kFamilyNxp) != 0;
    for (Property p : kProperties) {
      // Skipped properties keep usable_ false from the first pass, so this family's hue and
      // brightness rows end up disabled at their built-in positions.
      if (nxp && (p == H::kHue || p == H::kBrightness)) continue;
      const std::optional<uvc::Range> r = uvc::GetRange(capture, kUvcProperties[p]);
      // Only a property the user may set by hand: one the camera keeps automatic stays off.
      usable_[p] = r && r->caps == access::kRangeManual;
      if (usable_[p]) {
        defaults_[p] = r->defaultValue;
        SetRowRange(this, H::kRows[p].slider, r->minimum, r->maximum);
      }
    }
  }
  bool any = false;
  for (Property p : kProperties) {
    any = any || usable_[p];
    EnableControl(this, H::kRows[p].slider, usable_[p] && (!ColourOnly(p) || Colour()));
    if (!usable_[p]) {
      // An unusable row gets its built-in range and position back, so it does not go on showing
      // those of an earlier camera.
      SetRowRange(this, H::kRows[p].slider, H::kRows[p].minimum, H::kRows[p].maximum);
      Show(p, H::kRows[p].position);
    }
  }
  // Enabled as soon as one property is usable, even if colour mode has its slider disabled.
  EnableControl(this, H::kHsbDefaults, any);
  ReadEngine();
}

// The values of the usable properties (a monochrome camera shows the built-in positions for
// the colour three). A his read shows its preset when it fails; an interface read that
// fails leaves the row as it was.
void CCameraHSBUvcDlg::ReadEngine() {
  RavekCapture* const capture = context_.captureHandle;
  for (Property p : kProperties) {
    if (!usable_[p]) continue;
    // Colour mode is tested apart from usable_, because it can change without the ranges being
    // asked for again.
    if (ColourOnly(p) && !Colour()) {
      Show(p, H::kRows[p].position);
      continue;
    }
    std::int32_t v = H::kRows[p].position;
    if (Network()) {
      if (SUCCEEDED(Net().GetPara(context_.camera, H::kRows[p].netParam, &v))) Show(p, v);
    } else if (His()) {
      ravek_get_his(capture, kHisProperties[p], &v);
      Show(p, v);
    } else if (Engine()) {
      if (const std::optional<uvc::Value> got = uvc::Get(capture, kUvcProperties[p])) Show(p, got->value);
    }
  }
}

void CCameraHSBUvcDlg::OnStateMask(bool, std::uint32_t bits) {
  // Either event may have changed the ranges as well as the values, so everything is asked again.
  // Network cameras report through OnCameraParam instead.
  if (Engine() && (bits & (kStateSizeChanged | kStatePropertyPage1Closed))) RefreshFromCamera();
}

void CCameraHSBUvcDlg::OnSettingsReloaded(std::uint8_t) {
  if (His()) ReadEngine();
}

void CCameraHSBUvcDlg::OnDefaults() {
  for (Property p : kProperties) {
    if (!usable_[p]) {
      Show(p, H::kRows[p].position);
      continue;
    }
    // This is the default the camera reported with its range, or the built-in position where it
    // gave none.
    const std::int32_t d = defaults_[p];
    if (Network())
      Net().PutPara(context_.camera, H::kRows[p].netParam, d);
    else if (His())
      ravek_put_his(context_.captureHandle, kHisProperties[p], d);
    else if (Engine())
      uvc::Put(context_.captureHandle, kUvcProperties[p], d, access::kRangeManual);
    Show(p, d);
  }
}

void CCameraHSBUvcDlg::OnScrolled(int control) {
  for (Property p : kProperties) {
    if (H::kRows[p].slider != control) continue;
    // Returning here also skips the display, so nothing is shown that a monochrome camera did not
    // receive.
    if (ColourOnly(p) && !Colour()) return;
    const std::int32_t v = SliderPosition(this, control);
    Show(p, v);
    if (Network()) {
      if (!usable_[p]) return;
      // From here until OnReleased, notices for this property are ignored; those for the other
      // four still update their rows.
      drag_[p] = true;
      Net().PutPara(context_.camera, H::kRows[p].netParam, v);
    } else if (usable_[p] && His()) {
      ravek_put_his(context_.captureHandle, kHisProperties[p], v);
    } else if (usable_[p] && Engine()) {
      uvc::Put(context_.captureHandle, kUvcProperties[p], v, access::kRangeManual);
    }
    return;
  }
}

void CCameraHSBUvcDlg::OnReleased(int control) {
  if (!Network()) return;
  for (Property p : kProperties) {
    if (H::kRows[p].slider != control) continue;
    drag_[p] = false;
    if (!usable_[p]) return;
    // Only a successful read is shown. If it fails, the row stays at the last position the user
    // chose.
    std::int32_t v = defaults_[p];
    if (SUCCEEDED(Net().GetPara(context_.camera, H::kRows[p].netParam, &v)) && !drag_[p]) Show(p, v);
    return;
  }
}

void CCameraHSBUvcDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  for (Property p : kProperties)
    if (H::kRows[p].netParam == id && !drag_[p]) Show(p, static_cast<std::int32_t>(value));
}

// ---- colour adjustment of the vreld family ---------------------------------------------------

const CCameraHSBVreldDlg::Row CCameraHSBVreldDlg::kRows[3] = {
    {1227, 1211, access::vreld::kSaturation, 15, 8},
    {1223, 1208, access::vreld::kContrast, 15, 8},
    {1217, 1203, access::vreld::kGamma, 63, 32},
};

CCameraHSBVreldDlg::CCameraHSBVreldDlg(const CameraPaneContext& context) : CBalanceGroupDlg(context, 502) {
  for (const Row& r : kRows) {
    AddAnchor(r.text, kAnchorRight);
    AddAnchor(r.slider, kAnchorStretch);
  }
  AddAnchor(H::kHsbDefaults, kAnchorCentre);
}

bool CCameraHSBVreldDlg::Vreld() const {
  return context_.kind == kKindUvc && context_.captureHandle && (context_.familyFlags & access::kFamilyVreld);
}

void CCameraHSBVreldDlg::PrepareControls() {
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, H::kHsbDefaults);
  BindSliderList(this, {1227, 1223, 1217});
}

void CCameraHSBVreldDlg::OnDialogCreated() {
  // In this family every range starts at 0, so the table holds only the maximum and the neutral
  // position, such as 15 and 8 for contrast.
  for (const Row& r : kRows) SetRowRange(this, r.slider, 0, r.maximum);
  OnDefaults();
}

// Needs a valid capture handle, so callers check Vreld() first. Each property is read by itself,
// and one that fails leaves its row unchanged without stopping the others.
void CCameraHSBVreldDlg::Read() {
  for (const Row& r : kRows) {
    std::int32_t v = r.neutral;
    if (SUCCEEDED(ravek_get_vreld(context_.captureHandle, r.property, &v))) ShowSliderRow(this, r.slider, r.text, v);
  }
}

void CCameraHSBVreldDlg::RefreshFromCamera() {
  const bool on = Vreld();
  for (const Row& r : kRows) EnableControl(this, r.slider, on);
  EnableControl(this, H::kHsbDefaults, on);
  if (on) Read();
}

void CCameraHSBVreldDlg::OnStateMask(bool, std::uint32_t bits) {
  // The ranges are fixed in the table, so these events need only new values and not a full
  // refresh.
  if (Vreld() && (bits & (kStateSizeChanged | kStatePropertyPage1Closed))) Read();
}

void CCameraHSBVreldDlg::OnDefaults() {
  for (const Row& r : kRows) {
    if (Vreld()) ravek_put_vreld(context_.captureHandle, r.property, r.neutral);
    // Shown with or without a camera, which is how OnDialogCreated gives the rows their first
    // positions.
    ShowSliderRow(this, r.slider, r.text, r.neutral);
  }
}

void CCameraHSBVreldDlg::OnScrolled(int control) {
  for (const Row& r : kRows) {
    if (r.slider != control) continue;
    // Saturation belongs to colour cameras.
    if (r.property == access::vreld::kSaturation && !Colour()) return;
    const std::int32_t v = SliderPosition(this, control);
    ShowSliderRow(this, control, r.text, v);
    if (Vreld()) ravek_put_vreld(context_.captureHandle, r.property, v);
    return;
  }
}

// ---- UVC white balance -----------------------------------------------------------------------

CCameraWBUvcDlg::CCameraWBUvcDlg(const CameraPaneContext& context) : CBalanceGroupDlg(context, 1277) {
  AddAnchor(kTempText, kAnchorRight);
  AddAnchor(kTemp, kAnchorStretch);
  AddAnchor(kDefaults, kAnchorCentre);
}

bool CCameraWBUvcDlg::Uvc() const {
  // The three excluded families do not use the standard white-balance property here. His cameras
  // are not excluded and take the same path as plain UVC.
  return context_.kind == kKindUvc && context_.captureHandle &&
         !(context_.familyFlags & (access::kFamilyVreld | access::kFamilyNxp | access::kFamilyQuib));
}
bool CCameraWBUvcDlg::NetUvc() const {
  return context_.kind == kKindNetwork && context_.camera && (context_.NetFlags() & TARNELM_FLAG_NETWORK_UVC);
}
bool CCameraWBUvcDlg::NetAvailable(std::uint32_t id) const {
  return !access::IsParameterUnsupported(context_.netInfo, id);
}

void CCameraWBUvcDlg::PrepareControls() {
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoCheck(); }, kAutoCheck);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kDefaults);
  BindSliderList(this, {kTemp});
  // The timer's owner has to be this dialog, or its events would not reach the handler bound on
  // the next line.
  timer_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
}

void CCameraWBUvcDlg::OnDialogCreated() {
  SetRowRange(this, kTemp, kTempMin, kTempMax);
  ShowSliderRow(this, kTemp, kTempText, kTempDefault);
  // A camera in automatic balance moves its temperature by itself, so the row is brought up to
  // date once a second. For other cameras Poll returns straight away.
  timer_.Start(1000);
}

void CCameraWBUvcDlg::RefreshFromCamera() {
  // Cleared first, so a range that cannot be read counts as supporting neither mode. OnAutoCheck,
  // OnDefaults and OnScrolled rely on it for capture-engine cameras.
  caps_ = 0;
  if (NetUvc()) {
    const auto& p = context_.netInfo.parameters;
    std::int32_t v = 0;
    Net().GetPara(context_.camera, TARNELM_PARA_TEMPERATURE, &v);
    SetRowRange(this, kTemp, p[TARNELM_PARA_TEMPERATURE].minimum, p[TARNELM_PARA_TEMPERATURE].maximum);
    ShowSliderRow(this, kTemp, kTempText, v);
    const bool autoAvailable = NetAvailable(TARNELM_PARA_WHITE_BALANCE);
    // If the switch is unavailable it cannot be read, so the default from the record tells whether
    // the camera balances automatically.
    bool autoOn = p[TARNELM_PARA_WHITE_BALANCE].defaultValue != 0;
    if (autoAvailable) {
      // Starting from 1 means that a read which delivers nothing counts as automatic, and the
      // temperature slider then stays locked.
      v = 1;
      Net().GetPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, &v);
      autoOn = v != 0;
    }
    EnableControl(this, kAutoCheck, autoAvailable);
    SetBox(this, kAutoCheck, autoOn);
    EnableControl(this, kTemp, NetAvailable(TARNELM_PARA_TEMPERATURE) && !autoOn);
    EnableControl(this, kDefaults, autoAvailable || NetAvailable(TARNELM_PARA_TEMPERATURE));
    return;
  }
  if (!Uvc()) {
    for (int id : {kAutoCheck, kTemp, kDefaults}) EnableControl(this, id, false);
    return;
  }
  if (const std::optional<uvc::Range> r = uvc::GetRange(context_.captureHandle, uvc::Property::WhiteBalance)) {
    // Stored before the value is read, so the modes are known even when the current value is not.
    caps_ = r->caps;
    if (const std::optional<uvc::Value> v = uvc::Get(context_.captureHandle, uvc::Property::WhiteBalance)) {
      SetRowRange(this, kTemp, r->minimum, r->maximum);
      ShowSliderRow(this, kTemp, kTempText, v->value);
      SetBox(this, kAutoCheck, (v->flags & access::kRangeAuto) != 0);
    }
  }
  const bool manual = (caps_ & access::kRangeManual) != 0;
  // The box needs both modes; a camera with only one of them has nothing to switch between.
  EnableControl(this, kAutoCheck, (caps_ & access::kRangeAuto) && manual);
  if (caps_) {
    // Uses the box state set just above, so the slider opens only for a camera that is in manual
    // mode and supports it.
    EnableControl(this, kTemp, !BoxChecked(this, kAutoCheck) && manual);
  } else {
    SetBox(this, kAutoCheck, false);
    EnableControl(this, kTemp, false);
  }
  EnableControl(this, kDefaults, manual);
}

void CCameraWBUvcDlg::OnStateMask(bool, std::uint32_t bits) {
  // Also covers a property page closed by the user, where the balance may have been changed
  // outside this dialog.
  if (bits & (kStateSizeChanged | kStatePropertyPage1Closed)) Poll();
}

void CCameraWBUvcDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  if (id == TARNELM_PARA_TEMPERATURE && !drag_) ShowSliderRow(this, kTemp, kTempText, static_cast<std::int32_t>(value));
}

// Follows the capture-engine camera without writing to it. Box and slider are touched only when
// the camera's mode differs from the box, so an unchanged mode costs one read and one row update.
void CCameraWBUvcDlg::Poll() {
  if (!Uvc() || !Colour()) return;
  const std::optional<uvc::Value> v = uvc::Get(context_.captureHandle, uvc::Property::WhiteBalance);
  if (!v) return;
  ShowSliderRow(this, kTemp, kTempText, v->value);
  const bool checked = BoxChecked(this, kAutoCheck);
  // If the camera reports automatic while the box is clear, the box is checked and the slider
  // locked; the branch below does the reverse.
  if ((v->flags & access::kRangeAuto) && !checked) {
    SetBox(this, kAutoCheck, true);
    EnableControl(this, kTemp, false);
  } else if ((v->flags & access::kRangeManual) && checked) {
    SetBox(this, kAutoCheck, false);
    EnableControl(this, kTemp, true);
  }
}

void CCameraWBUvcDlg::OnAutoCheck() {
  const bool on = BoxChecked(this, kAutoCheck);
  if (Uvc() && Colour() && (caps_ & access::kRangeAuto)) {
    // Value and mode go out in one call, so a value has to accompany the switch, and the camera's
    // default is used. If the range cannot be read nothing is sent, though the slider still
    // follows the box.
    if (const std::optional<uvc::Range> r = uvc::GetRange(context_.captureHandle, uvc::Property::WhiteBalance))
      uvc::Put(context_.captureHandle, uvc::Property::WhiteBalance, r->defaultValue,
               on ? access::kRangeAuto : access::kRangeManual);
    EnableControl(this, kTemp, !on);
  } else if (NetUvc() && Colour() && NetAvailable(TARNELM_PARA_WHITE_BALANCE)) {
    // A network camera takes the switch on its own, without a temperature.
    Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, on ? 1 : 0);
    EnableControl(this, kTemp, !on);
  }
}

void CCameraWBUvcDlg::OnDefaults() {
  if (NetUvc() && Colour()) {
    const auto& p = context_.netInfo.parameters;
    const std::int32_t autoDefault = p[TARNELM_PARA_WHITE_BALANCE].defaultValue;
    if (NetAvailable(TARNELM_PARA_WHITE_BALANCE)) {
      // The automatic switch goes back to the camera's default before the temperature does.
      Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, autoDefault);
      SetBox(this, kAutoCheck, autoDefault != 0);
    }
    if (NetAvailable(TARNELM_PARA_TEMPERATURE)) {
      Net().PutPara(context_.camera, TARNELM_PARA_TEMPERATURE, p[TARNELM_PARA_TEMPERATURE].defaultValue);
      ShowSliderRow(this, kTemp, kTempText, p[TARNELM_PARA_TEMPERATURE].defaultValue);
    }
    if (autoDefault != 0) EnableControl(this, kTemp, false);
    return;
  }
  // Without a manual mode the Defaults button is disabled as well, and nothing is sent.
  if (!Uvc() || !Colour() || !(caps_ & access::kRangeManual)) return;
  const std::optional<uvc::Range> r = uvc::GetRange(context_.captureHandle, uvc::Property::WhiteBalance);
  if (!r) return;
  // Defaults returns the camera to its automatic white balance.
  const std::int32_t d = r->defaultValue < r->minimum || r->defaultValue > r->maximum ? kTempDefault : r->defaultValue;
  uvc::Put(context_.captureHandle, uvc::Property::WhiteBalance, d, access::kRangeAuto);
  ShowSliderRow(this, kTemp, kTempText, d);
  // The put above has switched the camera to automatic, so box and slider are matched to it now
  // instead of at the next Poll.
  if (!BoxChecked(this, kAutoCheck)) {
    SetBox(this, kAutoCheck, true);
    EnableControl(this, kTemp, false);
  }
}

void CCameraWBUvcDlg::OnScrolled(int control) {
  if (control != kTemp) return;
  const std::int32_t v = SliderPosition(this, kTemp);
  if (Uvc() && Colour() && (caps_ & access::kRangeManual)) {
    ShowSliderRow(this, kTemp, kTempText, v);
    // The manual flag goes with the value, so moving the slider also puts the camera in manual
    // mode.
    uvc::Put(context_.captureHandle, uvc::Property::WhiteBalance, v, access::kRangeManual);
  } else if (NetUvc() && Colour() && NetAvailable(TARNELM_PARA_WHITE_BALANCE)) {
    ShowSliderRow(this, kTemp, kTempText, v);
    drag_ = true;
    Net().PutPara(context_.camera, TARNELM_PARA_TEMPERATURE, v);
  }
}

// Links each dialog class to a function that makes it. The lambdas capture nothing and receive the
// context when called, so a single registration serves cameras attached later.
void RegisterColourBalanceDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::WbUvc, [](const CameraPaneContext& c) { return new CCameraWBUvcDlg(c); });
  makers.Register(DialogClass::WbTempTint, [](const CameraPaneContext& c) { return new CCameraWBTemptintDlg(c); });
  makers.Register(DialogClass::NetOnceWb, [](const CameraPaneContext& c) { return new CCameraNetOnceWBDlg(c); });
  makers.Register(DialogClass::NetCheckWb, [](const CameraPaneContext& c) { return new CCameraNetCheckWBDlg(c); });
  makers.Register(DialogClass::WbRgbGain, [](const CameraPaneContext& c) { return new CCameraWBRgbgainDlg(c); });
  makers.Register(DialogClass::AbbRgb, [](const CameraPaneContext& c) { return new CCameraAbbRgbDlg(c); });
  makers.Register(DialogClass::AbbMono, [](const CameraPaneContext& c) { return new CCameraAbbMonoDlg(c); });
  makers.Register(DialogClass::Hsb, [](const CameraPaneContext& c) { return new CCameraHSBDlg(c); });
  makers.Register(DialogClass::HsbUvc, [](const CameraPaneContext& c) { return new CCameraHSBUvcDlg(c); });
  makers.Register(DialogClass::HsbVreld, [](const CameraPaneContext& c) { return new CCameraHSBVreldDlg(c); });
}

}  // namespace lumavist::camerapane
