/*
 * Puts a network camera's white balance on screen as red, green and blue gain sliders, with a
 * one-shot button, an auto checkbox or three mode radios depending on the layout. A shared base
 * class lays out, fills and writes the gains; three small subclasses add the control that sets the
 * mode. Refreshing reads availability, ranges and values from the camera's parameter table and
 * network calls, and user actions go back through the same calls. Notices of changed parameters
 * move a slider only while the user is not dragging it, which a per-gain drag flag records.
 */
#include "camerapane/wb_net_gain_groups.h"

#include <algorithm>
#include <memory>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/anchor_layout.h"
#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/network_calls.h"
#include "camerapane/slider_rows.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {

namespace {

const NetworkCameraCalls kNoNetwork{};

// Rows sit 52 pixels apart, so top 4 gives 4, 56 and 108 and leaves the buttons at 164 clear,
// while top 34 gives 34, 86 and 138 above the button at 194. The ids must match FamilyWbIds,
// because the handlers find the controls by them.
wxString Rows(int top) {
  return SliderRowXrc(1459, 1454, 1451, "Red:", top) + SliderRowXrc(1457, 1455, 1452, "Green:", top + 52) +
         SliderRowXrc(1458, 1456, 1453, "Blue:", top + 104);
}

// Runs from the base constructor, so it is reached once per dialog built; the TemplatesLoaded test
// ends the repeat runs early. XML that does not parse is dropped and neither layout is added.
void LoadTemplates() {
  // Template 1607 is the family layout with the three mode radios.
  LoadFamilyWbTemplates();
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_CAMERAWB_1375">
    <style>wxTAB_TRAVERSAL</style><size>220,196</size>
    )";
  xrc += Rows(4);
  xrc += R"(<object class="wxButton" name="1158"><pos>8,164</pos><size>100,26</size><label>White Balance</label></object>
    <object class="wxButton" name="1164"><pos>112,164</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAWB_1376">
    <style>wxTAB_TRAVERSAL</style><size>220,224</size>
    <object class="wxCheckBox" name="1347"><pos>8,6</pos><size>204,-1</size><label>Auto White Balance</label></object>
    )";
  xrc += Rows(34);
  xrc += R"(<object class="wxButton" name="1164"><pos>60,194</pos><size>100,26</size><label>Defaults</label></object>
  </object>
</resource>
)";
  if (TemplatesLoaded(xrc)) return;
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return;
  ui::EnsureXrcHandlers();
  // LoadDocument takes ownership of the document, hence the release.
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_net_gain_wb.xrc");
}

// These three arrays, avail_ and drag_ share one row index: 0 red, 1 green, 2 blue. Reordering one
// means reordering all.
constexpr std::uint32_t kGainParam[3] = {access::kParaRedGain, access::kParaGreenGain, access::kParaBlueGain};
constexpr int kSlider[3] = {FamilyWbIds::kRed, FamilyWbIds::kGreen, FamilyWbIds::kBlue};
constexpr int kText[3] = {FamilyWbIds::kRedText, FamilyWbIds::kGreenText, FamilyWbIds::kBlueText};

void EnableIn(wxWindow* d, int id, bool on) {
  if (wxWindow* w = d->FindWindow(id)) w->Enable(on);
}
bool RadioChecked(const wxWindow* d, int id) {
  const auto* r = dynamic_cast<const wxRadioButton*>(d->FindWindow(id));
  return r && r->GetValue();
}
// SetValue raises no radio event, so showing a mode here does not run OnMode and write it back to
// the camera.
void CheckModeRadios(wxWindow* d, std::int32_t mode) {
  const std::pair<int, std::int32_t> radios[] = {
      {FamilyWbIds::kGlobalAuto, kFamilyWbGlobalAuto}, {FamilyWbIds::kManual, kFamilyWbManual},
      {FamilyWbIds::kRoi, kFamilyWbRegion}};
  for (auto [id, m] : radios)
    if (auto* r = dynamic_cast<wxRadioButton*>(d->FindWindow(id))) r->SetValue(mode == m);
}

}  // namespace

// Anchors only the controls common to all the layouts; each subclass adds those for its own
// buttons.
CCameraNetGainWBDlg::CCameraNetGainWBDlg(const CameraPaneContext& context, int templateId)
    : CCameraBaseDlg(context), templateId_(templateId) {
  LoadTemplates();
  for (int t : {kRedText, kGreenText, kBlueText}) AddAnchor(t, kAnchorRight);
  for (int s : {kRed, kGreen, kBlue}) AddAnchor(s, kAnchorStretch);
}

CCameraNetOnceGainWBDlg::CCameraNetOnceGainWBDlg(const CameraPaneContext& context)
    : CCameraNetGainWBDlg(context, 1375) {
  AddAnchor(kWhiteBalance, kAnchorHalfStretch);
  AddAnchor(kDefaults, kAnchorHalfRight);
}
CCameraNetCheckGainWBDlg::CCameraNetCheckGainWBDlg(const CameraPaneContext& context)
    : CCameraNetGainWBDlg(context, 1376) {
  AddAnchor(kDefaults, kAnchorCentre);
}
CCameraNetHisWBDlg::CCameraNetHisWBDlg(const CameraPaneContext& context) : CCameraNetGainWBDlg(context, 1607) {
  AddAnchor(kDefaults, kAnchorCentre);
}

// Without a pane the empty table stands in, so callers always get a valid reference and need not
// test pane_ themselves.
const NetworkCameraCalls& CCameraNetGainWBDlg::Net() const {
  return pane_ ? pane_->Environment().network : kNoNetwork;
}
std::uint32_t CCameraNetGainWBDlg::Flags() const { return context_.NetFlags(); }
// The gate for reading and writing gains. Mode changes in the three-radio dialog use a test of
// their own that does not ask for the gain flag.
bool CCameraNetGainWBDlg::GainCamera() const {
  return context_.kind == kKindNetwork && context_.camera && (Flags() & TARNELM_FLAG_GAIN_WHITE_BALANCE);
}
bool CCameraNetGainWBDlg::ParamAvailable(std::uint32_t id) const {
  return !access::IsParameterUnsupported(context_.netInfo, id);
}

void CCameraNetGainWBDlg::PrepareControls() {
  // Command events travel up from the child controls, so one set of bindings on the dialog serves
  // every layout; an id the layout lacks simply never fires.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kDefaults);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnWhiteBalance(); }, kWhiteBalance);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoCheck(); }, kAutoCheck);
  for (int radio : {kGlobalAuto, kManual, kRoi})
    Bind(wxEVT_RADIOBUTTON, [this, radio](wxCommandEvent&) { OnMode(radio); }, radio);
  // Every change, during a drag too, reaches the camera.
  Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
    if (e.GetId() == kRed || e.GetId() == kGreen || e.GetId() == kBlue)
      OnGainScrolled(e.GetId(), e.GetInt());
    else
      e.Skip();
  });
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
    e.Skip();
    if (e.GetId() == kRed || e.GetId() == kGreen || e.GetId() == kBlue) OnGainReleased(e.GetId());
  });
}

// A starting state until UpdateControlStates brings the camera's own ranges. The range goes first
// because a slider holds its value within it.
void CCameraNetGainWBDlg::OnDialogCreated() {
  // As the gain group of library cameras: -127 ... 127, numbers 0.
  for (int r = 0; r < 3; ++r) {
    if (auto* s = dynamic_cast<wxSlider*>(FindWindow(kSlider[r]))) s->SetRange(-127, 127);
    ShowGain(r, 0);
  }
}

void CCameraNetGainWBDlg::ShowGain(int row, std::int32_t value) {
  if (auto* s = dynamic_cast<wxSlider*>(FindWindow(kSlider[row]))) s->SetValue(value);
  if (wxWindow* t = FindWindow(kText[row])) t->SetLabel(wxString::Format("%d", value));
}

// Relies on avail_ being filled already. With availability 1, 0, 1 manual mode enables red and
// blue and leaves green grey; any other mode disables all three.
void CCameraNetGainWBDlg::EnableSlidersFor(std::int32_t mode) {
  for (int r = 0; r < 3; ++r) EnableIn(this, kSlider[r], mode == kFamilyWbManual && avail_[r]);
}

void CCameraNetGainWBDlg::PostWbState() {
  if (pane_) pane_->PostWhiteBalanceState();
}

// Order matters: availability and ranges come first, since showing a value needs the range and
// EnableSlidersFor needs avail_. A gain whose read fails keeps the number it showed before.
void CCameraNetGainWBDlg::UpdateControlStates() {
  const bool his = (Flags() & TARNELM_FLAG_HIS_TYPE) != 0;
  if (GainCamera()) {
    const auto& p = context_.netInfo.parameters;
    for (int r = 0; r < 3; ++r) {
      avail_[r] = ParamAvailable(kGainParam[r]) ? 1 : 0;
      // A slider needs a maximum above its minimum, so a reported range of 0 to 0 becomes 0 to 1.
      if (auto* s = dynamic_cast<wxSlider*>(FindWindow(kSlider[r])))
        s->SetRange(p[kGainParam[r]].minimum, std::max(p[kGainParam[r]].maximum, p[kGainParam[r]].minimum + 1));
    }
    std::int32_t v = 0;
    for (int r = 0; r < 3; ++r)
      if (SUCCEEDED(Net().GetPara(context_.camera, kGainParam[r], &v))) ShowGain(r, v);
    // Here the sliders follow the camera's mode, not availability alone, which is why the last
    // loop of this method passes this family by.
    if (his && SUCCEEDED(Net().GetPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, &v))) {
      EnableSlidersFor(v);
      CheckModeRadios(this, v);
    }
    EnableIn(this, kDefaults, ParamAvailable(TARNELM_PARA_WHITE_BALANCE) || AnyGain());
  } else {
    avail_[0] = avail_[1] = avail_[2] = 0;
    EnableIn(this, kDefaults, false);
  }
  if (!his)
    for (int r = 0; r < 3; ++r) EnableIn(this, kSlider[r], avail_[r] != 0);
}

// The drag flag is set before the write, so a change notice arriving for this gain meanwhile
// cannot pull the slider from under the user's hand.
void CCameraNetGainWBDlg::OnGainScrolled(int control, int position) {
  const int r = Row(control);
  if (!GainCamera() || !avail_[r]) return;
  drag_[r] = true;
  ShowGain(r, position);
  Net().PutPara(context_.camera, kGainParam[r], position);
}

// The flag is cleared before the camera test, so a gain does not stay deaf to notices if the
// camera went away during the drag. The value is then read back, showing what the camera really
// holds.
void CCameraNetGainWBDlg::OnGainReleased(int control) {
  const int r = Row(control);
  drag_[r] = false;
  if (!GainCamera()) return;
  std::int32_t v = context_.netInfo.parameters[kGainParam[r]].defaultValue;
  if (SUCCEEDED(Net().GetPara(context_.camera, kGainParam[r], &v)) && !drag_[r]) ShowGain(r, v);
}

// Compares the full 64-bit id, and narrows the value only once it is known to be a gain.
void CCameraNetGainWBDlg::OnNetParamChanged(std::int64_t id, std::int64_t value) {
  for (int r = 0; r < 3; ++r)
    if (id == kGainParam[r] && !drag_[r]) ShowGain(r, static_cast<std::int32_t>(value));
}

void CCameraNetGainWBDlg::OnDefaults() {
  if (!GainCamera()) return;
  const auto& p = context_.netInfo.parameters;
  for (int r = 0; r < 3; ++r) {
    if (!avail_[r]) continue;
    ShowGain(r, p[kGainParam[r]].defaultValue);
    Net().PutPara(context_.camera, kGainParam[r], p[kGainParam[r]].defaultValue);
  }
  if (!ParamAvailable(TARNELM_PARA_WHITE_BALANCE)) return;
  const std::int32_t d = p[TARNELM_PARA_WHITE_BALANCE].defaultValue;
  // Starts at the default so that layouts without radios stop after the gains and write no mode.
  // With default 1 and Manual checked, current becomes 0 and the mode is changed as well.
  std::int32_t current = d;
  if (RadioChecked(this, kGlobalAuto))
    current = kFamilyWbGlobalAuto;
  else if (RadioChecked(this, kManual))
    current = kFamilyWbManual;
  else if (RadioChecked(this, kRoi))
    current = kFamilyWbRegion;
  if (current == d) return;
  // Checking the radios from code does not trigger OnMode, so the sliders, the pane and the camera
  // are each updated here.
  CheckModeRadios(this, d);
  EnableSlidersFor(d);
  PostWbState();
  Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, d);
}

void CCameraNetOnceGainWBDlg::RefreshFromCamera() {
  UpdateControlStates();
  EnableIn(this, kWhiteBalance, GainCamera() && ParamAvailable(TARNELM_PARA_WHITE_BALANCE) &&
                                    !(Flags() & TARNELM_FLAG_CHECK_WHITE_BALANCE) && AnyGain());
}

// Repeats the camera and flag tests of the button's enabled state, as these may have changed since
// the last refresh. Each press writes mode 1.
void CCameraNetOnceGainWBDlg::OnWhiteBalance() {
  if (GainCamera() && !(Flags() & TARNELM_FLAG_CHECK_WHITE_BALANCE) && ParamAvailable(TARNELM_PARA_WHITE_BALANCE))
    Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, kFamilyWbGlobalAuto);
}

void CCameraNetCheckGainWBDlg::RefreshFromCamera() {
  UpdateControlStates();
  // The box is not read back: it shows what the user last chose.
  EnableIn(this, kAutoCheck, GainCamera() && (Flags() & TARNELM_FLAG_CHECK_WHITE_BALANCE) &&
                                 ParamAvailable(TARNELM_PARA_WHITE_BALANCE) && AnyGain());
}

// Writes 1 for a ticked box and 0 otherwise, a missing box included.
void CCameraNetCheckGainWBDlg::OnAutoCheck() {
  if (!GainCamera() || !(Flags() & TARNELM_FLAG_CHECK_WHITE_BALANCE) || !ParamAvailable(TARNELM_PARA_WHITE_BALANCE))
    return;
  const auto* box = dynamic_cast<const wxCheckBox*>(FindWindow(kAutoCheck));
  Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, box && box->GetValue() ? 1 : 0);
}

// The radios depend on the family flag alone, so a mode can be chosen even where the gains are not
// offered.
void CCameraNetHisWBDlg::RefreshFromCamera() {
  UpdateControlStates();
  const bool on = context_.kind == kKindNetwork && context_.camera && (Flags() & TARNELM_FLAG_HIS_TYPE);
  for (int id : {kGlobalAuto, kManual, kRoi}) EnableIn(this, id, on);
}

void CCameraNetHisWBDlg::OnMode(int radio) {
  if (!(context_.kind == kKindNetwork && context_.camera && (Flags() & TARNELM_FLAG_HIS_TYPE))) return;
  const std::int32_t m = radio == kGlobalAuto ? kFamilyWbGlobalAuto : radio == kManual ? kFamilyWbManual : kFamilyWbRegion;
  Net().PutPara(context_.camera, TARNELM_PARA_WHITE_BALANCE, m);
  // A gain the camera lacks stays disabled in manual mode too.
  EnableSlidersFor(m);
  PostWbState();
}

// The makers run only when a dialog is wanted, so registering loads no layout and touches no
// camera.
void RegisterNetGainWbDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::NetOnceGainWb, [](const CameraPaneContext& c) { return new CCameraNetOnceGainWBDlg(c); });
  makers.Register(DialogClass::NetCheckGainWb,
                  [](const CameraPaneContext& c) { return new CCameraNetCheckGainWBDlg(c); });
  makers.Register(DialogClass::NetHisWb, [](const CameraPaneContext& c) { return new CCameraNetHisWBDlg(c); });
}

}  // namespace lumavist::camerapane
