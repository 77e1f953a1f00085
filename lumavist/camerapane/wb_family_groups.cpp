/*
 * Runs the white balance groups of four UVC camera families: vreld and nxp share one dialog, his
 * has its own on the same base class, and quib has a separate class. Constructors load the shared
 * templates, PrepareControls binds the events, and OnDialogCreated puts the controls in a neutral
 * state and starts the timers. RefreshFromCamera then reads gains and mode, the radio, slider and
 * button handlers write them, and the timers follow a camera that balances itself. The members
 * red_, green_ and blue_ hold the gains last shown and are also what gets written, so they must be
 * updated before a write.
 */
#include "camerapane/wb_family_groups.h"

#include <algorithm>
#include <memory>

#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/sstream.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/dialog_templates.h"
#include "camerapane/anchor_layout.h"
#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/camera_task_list.h"
#include "ravek/ravek.h"
#include "ui/xrc_handlers.h"

namespace lumavist::camerapane {

namespace {

// Mode radios and the red row every layout has; `@ROWS@` is the rest.
constexpr const char* kModes = R"(<object class="wxRadioButton" name="1162"><pos>8,6</pos><size>204,-1</size><style>wxRB_GROUP</style><label>Global Auto</label></object>
    <object class="wxRadioButton" name="1461"><pos>8,30</pos><size>204,-1</size><label>Manual</label></object>
    <object class="wxRadioButton" name="1463"><pos>8,54</pos><size>204,-1</size><label>ROI</label></object>
    <object class="wxStaticText" name="1459"><pos>8,82</pos><size>120,-1</size><label>Red:</label></object>
    <object class="wxStaticText" name="1454"><pos>170,82</pos><size>42,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxSlider" name="1451"><pos>4,100</pos><size>212,-1</size><min>0</min><max>1</max></object>)";

// Three panels that differ in their gains and buttons: 1373 has no green row, 1607 has green but
// no White Balance button, and 1647 has both. XRC uses a numeric name as the window id itself, so
// these numbers have to match the ids the code looks up.
constexpr const char* kTemplates = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDD_CAMERAWB_1373">
    <style>wxTAB_TRAVERSAL</style><size>220,218</size>
    @MODES@
    <object class="wxStaticText" name="1458"><pos>8,134</pos><size>120,-1</size><label>Blue:</label></object>
    <object class="wxStaticText" name="1456"><pos>170,134</pos><size>42,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxSlider" name="1453"><pos>4,152</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxButton" name="1158"><pos>8,188</pos><size>100,26</size><label>White Balance</label></object>
    <object class="wxButton" name="1164"><pos>112,188</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAWB_1607">
    <style>wxTAB_TRAVERSAL</style><size>220,270</size>
    @MODES@
    @GREEN_BLUE@
    <object class="wxButton" name="1164"><pos>60,240</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAWB_1647">
    <style>wxTAB_TRAVERSAL</style><size>220,270</size>
    @MODES@
    @GREEN_BLUE@
    <object class="wxButton" name="1158"><pos>8,240</pos><size>100,26</size><label>White Balance</label></object>
    <object class="wxButton" name="1164"><pos>112,240</pos><size>100,26</size><label>Defaults</label></object>
  </object>
</resource>
)";

// Rows are 52 pixels apart: green takes the place at 134 that blue has in the two-gain panel, and
// blue moves to 186. That is also why the panels with three gains are 270 high instead of 218.
constexpr const char* kGreenBlue = R"(<object class="wxStaticText" name="1457"><pos>8,134</pos><size>120,-1</size><label>Green:</label></object>
    <object class="wxStaticText" name="1455"><pos>170,134</pos><size>42,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxSlider" name="1452"><pos>4,152</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1458"><pos>8,186</pos><size>120,-1</size><label>Blue:</label></object>
    <object class="wxStaticText" name="1456"><pos>170,186</pos><size>42,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxSlider" name="1453"><pos>4,204</pos><size>212,-1</size><min>0</min><max>1</max></object>)";

// Gives null when the layout has no such slider, which lets the helpers below be called for a
// control that a panel lacks.
wxSlider* SliderIn(wxWindow* d, int id) { return dynamic_cast<wxSlider*>(d->FindWindow(id)); }
void SetRange(wxWindow* d, int id, int low, int high) {
  // The toolkit needs a non-empty range; a camera without one shows 0 ... 1, disabled anyway.
  if (wxSlider* s = SliderIn(d, id)) s->SetRange(low, std::max(high, low + 1));
}
void EnableIn(wxWindow* d, int id, bool on) {
  // A control missing from the layout is passed over, so callers may list ids that only some
  // panels have.
  if (wxWindow* w = d->FindWindow(id)) w->Enable(on);
}
void Check(wxWindow* d, int id, bool on) {
  if (auto* r = dynamic_cast<wxRadioButton*>(d->FindWindow(id))) r->SetValue(on);
}
bool Checked(const wxWindow* d, int id) {
  const auto* r = dynamic_cast<const wxRadioButton*>(d->FindWindow(id));
  // A missing radio counts as not checked.
  return r && r->GetValue();
}
// Shows a gain in both places. Setting a wxSlider from code sends no slider event, so a value read
// from the camera isn't written back to it through OnGainScrolled.
void ShowValue(wxWindow* d, int slider, int text, std::int32_t value) {
  if (wxSlider* s = SliderIn(d, slider)) s->SetValue(value);
  if (wxWindow* t = d->FindWindow(text)) t->SetLabel(wxString::Format("%d", value));
}
// Radios of a mode; only one of the three is ever checked.
void CheckMode(wxWindow* d, std::int32_t mode) {
  Check(d, FamilyWbIds::kGlobalAuto, mode == kFamilyWbGlobalAuto);
  Check(d, FamilyWbIds::kManual, mode == kFamilyWbManual);
  Check(d, FamilyWbIds::kRoi, mode == kFamilyWbRegion);
}

// Binds the radios, buttons and sliders of a group to its handlers.
template <typename D>
void BindControls(D* d) {
  using I = FamilyWbIds;
  // A template, because the two dialog classes share these handler names but not a base that
  // declares them. Binding by id is harmless for a button the layout doesn't have, as its event
  // never comes.
  d->Bind(wxEVT_RADIOBUTTON, [d](wxCommandEvent&) { d->OnGlobalAuto(); }, I::kGlobalAuto);
  d->Bind(wxEVT_RADIOBUTTON, [d](wxCommandEvent&) { d->OnManual(); }, I::kManual);
  d->Bind(wxEVT_RADIOBUTTON, [d](wxCommandEvent&) { d->OnRoi(); }, I::kRoi);
  d->Bind(wxEVT_BUTTON, [d](wxCommandEvent&) { d->OnDefaults(); }, I::kDefaults);
  d->Bind(wxEVT_BUTTON, [d](wxCommandEvent&) { d->OnWhiteBalance(); }, I::kWhiteBalance);
  // Every change, during a drag too, reaches the camera.
  d->Bind(wxEVT_SLIDER, [d](wxCommandEvent& e) {
    // Slider events from other controls are passed on with Skip, so they can still be handled
    // elsewhere.
    if (e.GetId() == I::kRed || e.GetId() == I::kGreen || e.GetId() == I::kBlue)
      d->OnGainScrolled(e.GetId(), e.GetInt());
    else
      e.Skip();
  });
}

}  // namespace

// Fills the placeholders and hands the panels to the XRC resources. Each dialog constructor calls
// it, and the TemplatesLoaded test keeps the same panels from being loaded again.
void LoadFamilyWbTemplates() {
  wxString xrc(kTemplates);
  xrc.Replace("@MODES@", kModes);
  xrc.Replace("@GREEN_BLUE@", kGreenBlue);
  if (TemplatesLoaded(xrc)) return;
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  // Text that doesn't parse adds nothing, and no error is returned to the caller.
  if (!doc->IsOk()) return;
  // The handlers turn the XML nodes into windows, so they have to be registered before a panel is
  // created.
  ui::EnsureXrcHandlers();
  // LoadDocument takes ownership of the document, hence release() instead of get().
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_family_wb.xrc");
}

// ---- vreld, nxp and his --------------------------------------------------------------------------

CCameraWBVreldHisBaseDlg::CCameraWBVreldHisBaseDlg(const CameraPaneContext& context, int templateId)
    : CCameraBaseDlg(context), templateId_(templateId), first_(this, 2), poll_(this, 1) {
  // The panel is created from these templates, so they have to be loaded by then. The timer ids in
  // the initializer list, 2 for first_ and 1 for poll_, must match the ones PrepareControls binds.
  LoadFamilyWbTemplates();
}

// Uses the layout without a green row, so nothing is anchored for green; the White Balance and
// Defaults buttons share the bottom row.
CCameraWBVreldNxpDlg::CCameraWBVreldNxpDlg(const CameraPaneContext& context)
    : CCameraWBVreldHisBaseDlg(context, 1373) {
  AddAnchor(kRedText, kAnchorRight);
  AddAnchor(kBlueText, kAnchorRight);
  AddAnchor(kRed, kAnchorStretch);
  AddAnchor(kBlue, kAnchorStretch);
  AddAnchor(kWhiteBalance, kAnchorHalfStretch);
  AddAnchor(kDefaults, kAnchorHalfRight);
}

// Uses the layout with three gains and without a White Balance button, so Defaults is the only
// button to anchor.
CCameraWBHisDlg::CCameraWBHisDlg(const CameraPaneContext& context) : CCameraWBVreldHisBaseDlg(context, 1607) {
  AddAnchor(kRedText, kAnchorRight);
  AddAnchor(kBlueText, kAnchorRight);
  AddAnchor(kGreenText, kAnchorRight);
  AddAnchor(kRed, kAnchorStretch);
  AddAnchor(kBlue, kAnchorStretch);
  AddAnchor(kGreen, kAnchorStretch);
  AddAnchor(kDefaults, kAnchorHalfRight);
}

// Tells whether this group may talk to the camera: a UVC device, an open capture handle and the
// vreld or nxp flag. PutMode and WriteNxpGains don't test it themselves, so their callers must
// have done so.
bool CCameraWBVreldHisBaseDlg::Served() const {
  return context_.kind == kKindUvc && context_.captureHandle &&
         (context_.familyFlags & (access::kFamilyVreld | access::kFamilyNxp));
}
// The camera calls are chosen by testing this before ThreeGains, so a camera with the vreld flag
// is handled through the vreld properties whatever other flags it has.
bool CCameraWBVreldHisBaseDlg::Vreld() const { return (context_.familyFlags & access::kFamilyVreld) != 0; }

void CCameraWBVreldHisBaseDlg::PrepareControls() {
  BindControls(this);
  // Skip comes first so that the slider's own handling of the release goes on as well.
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
    e.Skip();
    OnGainReleased(e.GetId());
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // The first poll comes 1.25 s after creation, then every second.
    first_.Stop();
    poll_.Start(1000);
  }, 2);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollIfDue(); }, 1);
}

void CCameraWBVreldHisBaseDlg::OnDialogCreated() {
  // Until RefreshFromCamera has run, the sliders have no real range and the gains read 0.
  for (int s : {kRed, kBlue}) SetRange(this, s, 0, 0);
  ShowGain(kRed, kRedText, 0);
  ShowGain(kBlue, kBlueText, 0);
  if (ThreeGains()) {
    SetRange(this, kGreen, 0, 0);
    ShowGain(kGreen, kGreenText, 0);
  }
  // These 250 ms and the first full interval of poll_ add up to the 1.25 s before the first poll.
  first_.StartOnce(250);
}

void CCameraWBVreldHisBaseDlg::ShowGain(int slider, int text, std::int32_t value) { ShowValue(this, slider, text, value); }

void CCameraWBVreldHisBaseDlg::DisableAll() {
  for (int id : {kGlobalAuto, kManual, kRoi, kRed, kBlue, kDefaults}) EnableIn(this, id, false);
  // Each layout has just one of these two controls: green in the three-gain panel, the White
  // Balance button in the other.
  EnableIn(this, ThreeGains() ? kGreen : kWhiteBalance, false);
}

void CCameraWBVreldHisBaseDlg::EnableForMode(std::int32_t mode) {
  // The gain sliders work only in manual mode; in the other modes the camera sets the gains. The
  // White Balance button makes sense only in region mode, where it starts another balance on the
  // rectangle.
  const bool manual = mode == kFamilyWbManual;
  EnableIn(this, kRed, manual);
  EnableIn(this, kBlue, manual);
  if (ThreeGains())
    EnableIn(this, kGreen, manual);
  else
    EnableIn(this, kWhiteBalance, mode == kFamilyWbRegion);
}

// Shows the stored gains along with the mode, so the members have to be read and the slider ranges
// set before this is called.
void CCameraWBVreldHisBaseDlg::ShowMode(std::int32_t mode) {
  CheckMode(this, mode);
  ShowGain(kRed, kRedText, red_);
  ShowGain(kBlue, kBlueText, blue_);
  if (ThreeGains()) ShowGain(kGreen, kGreenText, green_);
}

void CCameraWBVreldHisBaseDlg::RefreshFromCamera() {
  if (!Served()) {
    DisableAll();
    return;
  }
  RavekCapture* c = context_.captureHandle;
  // The results of most reads below aren't checked. Global auto is the starting value for a camera
  // that doesn't supply a mode.
  std::int32_t mode = kFamilyWbGlobalAuto;
  if (Vreld()) {
    ravek_get_vreld(c, access::vreld::kRedGain, &red_);
    ravek_get_vreld(c, access::vreld::kBlueGain, &blue_);
    ravek_get_vreld(c, access::vreld::kWbMode, &mode);
    // Ranges are set before ShowMode writes the values: the sliders still span 0 to 1 from
    // OnDialogCreated, and a gain of 40 would be held at 1.
    SetRange(this, kRed, 0, 63);
    SetRange(this, kBlue, 0, 63);
  } else if (ThreeGains()) {
    std::int32_t lo = 0, hi = 0;
    // Only the default of the mode is kept, for OnDefaults; the limits are read because the call
    // returns them too.
    ravek_range_his(c, access::his::kWbMode, &lo, &hi, &defaultMode_);
    ravek_range_his(c, access::his::kRedGain, &redMin_, &redMax_, &redDef_);
    ravek_range_his(c, access::his::kGreenGain, &greenMin_, &greenMax_, &greenDef_);
    ravek_range_his(c, access::his::kBlueGain, &blueMin_, &blueMax_, &blueDef_);
    ravek_get_his(c, access::his::kRedGain, &red_);
    ravek_get_his(c, access::his::kGreenGain, &green_);
    ravek_get_his(c, access::his::kBlueGain, &blue_);
    ravek_get_his(c, access::his::kWbMode, &mode);
    SetRange(this, kRed, redMin_, redMax_);
    SetRange(this, kBlue, blueMin_, blueMax_);
    SetRange(this, kGreen, greenMin_, greenMax_);
  } else {
    // nxp: both gains packed into one property, red in bits 0-7 and blue in 8-15.
    std::int32_t lo = 0, hi = 0, def = 0;
    // If the range can't be read, the limits and defaults keep their earlier values.
    if (SUCCEEDED(ravek_range_his(c, access::his::kNxpWbGains, &lo, &hi, &def))) {
      redMin_ = lo & 0xFF, redMax_ = hi & 0xFF, redDef_ = def & 0xFF;
      blueMin_ = (lo >> 8) & 0xFF, blueMax_ = (hi >> 8) & 0xFF, blueDef_ = (def >> 8) & 0xFF;
    }
    std::int32_t v = 0;
    // A packed value of 0x2A1E gives red 0x1E = 30 and blue 0x2A = 42. After a failed read both
    // gains stay as they were.
    if (SUCCEEDED(ravek_get_his(c, access::his::kNxpWbGains, &v))) red_ = v & 0xFF, blue_ = (v >> 8) & 0xFF;
    ravek_get_his(c, access::his::kWbMode, &mode);
    SetRange(this, kRed, redMin_, redMax_);
    SetRange(this, kBlue, blueMin_, blueMax_);
  }
  for (int id : {kGlobalAuto, kManual, kRoi, kDefaults}) EnableIn(this, id, true);
  ShowMode(mode);
  // Has to follow ShowMode and the general enabling above, as it settles which gain controls are
  // usable in the mode just read.
  EnableForMode(mode);
  if (pane_) pane_->PostWhiteBalanceState();
}

void CCameraWBVreldHisBaseDlg::OnSettingsReloaded(std::uint8_t) {
  // Reads the his properties directly, so it requires the his flag instead of asking Served. The
  // ranges aren't read again; the sliders keep the ones from RefreshFromCamera.
  if (!(context_.kind == kKindUvc && context_.captureHandle && (context_.familyFlags & access::kFamilyHis))) return;
  RavekCapture* c = context_.captureHandle;
  std::int32_t mode = kFamilyWbGlobalAuto;
  ravek_get_his(c, access::his::kRedGain, &red_);
  ravek_get_his(c, access::his::kGreenGain, &green_);
  ravek_get_his(c, access::his::kBlueGain, &blue_);
  ravek_get_his(c, access::his::kWbMode, &mode);
  CheckMode(this, mode);
  ShowGain(kRed, kRedText, red_);
  ShowGain(kBlue, kBlueText, blue_);
  ShowGain(kGreen, kGreenText, green_);
  const bool manual = mode == kFamilyWbManual;
  for (int id : {kRed, kBlue, kGreen}) EnableIn(this, id, manual);
  if (manual) EnableIn(this, kWhiteBalance, false);
  if (pane_) pane_->PostWhiteBalanceState();
}

void CCameraWBVreldHisBaseDlg::OnPeriodicUpdate() { PollIfDue(); }

void CCameraWBVreldHisBaseDlg::PollIfDue() {
  if (!Served()) return;
  // Only the two modes in which the camera sets its own gains are polled. In manual mode neither
  // branch runs, so polling can't move a slider the user is working with.
  if (Checked(this, kGlobalAuto)) {
    // An nxp or his camera in global auto is read only while its group is open.
    if (context_.familyFlags & access::kFamilyNxp) {
      const int index = pane_ ? pane_->SlotIndex(GroupSlot::WhiteBalance) : -1;
      // Without a pane, or when the pane has no white balance slot, the group can't be open and
      // the read is skipped too. Region mode and vreld cameras are polled even when the group is
      // collapsed.
      if (!pane_ || index < 0 || pane_->Tasks()->IsGroupCollapsed(index)) return;
    }
    PollGains();
  } else if (Checked(this, kRoi)) {
    PollGains();
  }
}

void CCameraWBVreldHisBaseDlg::PollGains() {
  if (!Served()) return;
  RavekCapture* c = context_.captureHandle;
  // The locals start with the values on display, so a read that leaves them untouched looks like
  // no change and nothing is redrawn.
  std::int32_t red = red_, blue = blue_, green = green_;
  if (Vreld()) {
    ravek_get_vreld(c, access::vreld::kRedGain, &red);
    ravek_get_vreld(c, access::vreld::kBlueGain, &blue);
  } else if (ThreeGains()) {
    ravek_get_his(c, access::his::kRedGain, &red);
    wxMilliSleep(1);
    ravek_get_his(c, access::his::kBlueGain, &blue);
    wxMilliSleep(1);
    ravek_get_his(c, access::his::kGreenGain, &green);
  } else {
    std::int32_t v = 0;
    // A failed read keeps what is shown rather than showing zeros.
    if (SUCCEEDED(ravek_get_his(c, access::his::kNxpWbGains, &v))) red = v & 0xFF, blue = (v >> 8) & 0xFF;
  }
  // Updates member and display together, and only on a difference, which avoids redrawing the
  // controls at each tick.
  if (red != red_) ShowGain(kRed, kRedText, red_ = red);
  if (blue != blue_) ShowGain(kBlue, kBlueText, blue_ = blue);
  if (ThreeGains() && green != green_) ShowGain(kGreen, kGreenText, green_ = green);
}

// Writes the mode through the property set of the camera's family. The caller must have checked
// Served.
void CCameraWBVreldHisBaseDlg::PutMode(std::int32_t mode) {
  if (Vreld())
    ravek_put_vreld(context_.captureHandle, access::vreld::kWbMode, mode);
  else
    ravek_put_his(context_.captureHandle, access::his::kWbMode, mode);
}

void CCameraWBVreldHisBaseDlg::ChooseMode(std::int32_t mode) {
  // Without a served camera only the write is left out; the controls still follow the chosen radio
  // and the pane is still told.
  if (Served()) PutMode(mode);
  EnableForMode(mode);
  if (pane_) pane_->PostWhiteBalanceState();
}

void CCameraWBVreldHisBaseDlg::OnGlobalAuto() { ChooseMode(kFamilyWbGlobalAuto); }
void CCameraWBVreldHisBaseDlg::OnManual() { ChooseMode(kFamilyWbManual); }
void CCameraWBVreldHisBaseDlg::OnRoi() { ChooseMode(kFamilyWbRegion); }

void CCameraWBVreldHisBaseDlg::OnWhiteBalance() {
  // Re-sends the region mode: the camera balances on the rectangle again.
  if (!Served() || ThreeGains() || !Checked(this, kRoi)) return;
  PutMode(kFamilyWbRegion);
}

void CCameraWBVreldHisBaseDlg::WriteNxpGains() {
  // One property holds both gains, so moving either slider sends both. The new position must
  // already be stored in red_ or blue_, or the old one would be sent again.
  ravek_put_his(context_.captureHandle, access::his::kNxpWbGains, access::PackNxpWhiteBalance(red_, blue_));
}

void CCameraWBVreldHisBaseDlg::OnDefaults() {
  if (!Served()) return;
  RavekCapture* c = context_.captureHandle;
  if (Vreld()) {
    // Fixed values, since no range or defaults are read for vreld cameras. Both lie within the 0
    // to 63 set in RefreshFromCamera.
    red_ = 18, blue_ = 20;
  } else {
    red_ = redDef_, blue_ = blueDef_;
    if (ThreeGains()) green_ = greenDef_;
  }
  ShowGain(kRed, kRedText, red_);
  ShowGain(kBlue, kBlueText, blue_);
  if (Vreld()) {
    ravek_put_vreld(c, access::vreld::kRedGain, red_);
    ravek_put_vreld(c, access::vreld::kBlueGain, blue_);
    // For vreld and nxp cameras Defaults ends with the gains and leaves the mode alone; only the
    // three-gain camera also returns to its default mode.
    return;
  }
  if (!ThreeGains()) {
    WriteNxpGains();
    return;
  }
  // Checking a radio from code doesn't run its handler, so the matching one is called below to
  // send the mode and enable the controls. A default mode outside the three changes no setting but
  // the gains.
  CheckMode(this, defaultMode_);
  if (defaultMode_ == kFamilyWbGlobalAuto)
    OnGlobalAuto();
  else if (defaultMode_ == kFamilyWbManual)
    OnManual();
  else if (defaultMode_ == kFamilyWbRegion)
    OnRoi();
  // The gains are sent after the mode, whichever mode was chosen.
  ravek_put_his(c, access::his::kRedGain, red_);
  ravek_put_his(c, access::his::kGreenGain, green_);
  ravek_put_his(c, access::his::kBlueGain, blue_);
  ShowGain(kGreen, kGreenText, green_);
}

void CCameraWBVreldHisBaseDlg::OnGainScrolled(int control, int position) {
  if (!Served()) return;
  RavekCapture* c = context_.captureHandle;
  if (control == kRed) {
    // Stored before the write, because WriteNxpGains packs the members and not the position passed
    // in.
    red_ = position;
    ShowGain(kRed, kRedText, red_);
    if (Vreld()) ravek_put_vreld(c, access::vreld::kRedGain, red_);
    else if (ThreeGains()) ravek_put_his(c, access::his::kRedGain, red_);
    else WriteNxpGains();
  } else if (control == kBlue) {
    blue_ = position;
    ShowGain(kBlue, kBlueText, blue_);
    if (Vreld()) ravek_put_vreld(c, access::vreld::kBlueGain, blue_);
    else if (ThreeGains()) ravek_put_his(c, access::his::kBlueGain, blue_);
    else WriteNxpGains();
  } else if (control == kGreen && ThreeGains() && !Vreld()) {
    green_ = position;
    ShowGain(kGreen, kGreenText, green_);
    ravek_put_his(c, access::his::kGreenGain, green_);
  }
}

void CCameraWBVreldHisBaseDlg::OnGainReleased(int control) {
  // The last value of a drag written once more; vreld cameras take every move already.
  if (!Served() || Vreld()) return;
  RavekCapture* c = context_.captureHandle;
  if (control == kRed || control == kBlue) {
    // For an nxp camera releasing either slider sends the packed pair, so the two controls need no
    // separate case.
    if (!ThreeGains()) WriteNxpGains();
    else if (control == kRed) ravek_put_his(c, access::his::kRedGain, red_);
    else ravek_put_his(c, access::his::kBlueGain, blue_);
  } else if (control == kGreen && ThreeGains()) {
    ravek_put_his(c, access::his::kGreenGain, green_);
  }
}

// ---- quib ------------------------------------------------------------------------------------------

CCameraWBQuibDlg::CCameraWBQuibDlg(const CameraPaneContext& context) : CCameraBaseDlg(context), timer_(this, 1) {
  // The quib layout has all three gains and both buttons, so everything below gets an anchor. The
  // timer id 1 in the initializer list must match the one bound in PrepareControls.
  LoadFamilyWbTemplates();
  AddAnchor(kRedText, kAnchorRight);
  AddAnchor(kBlueText, kAnchorRight);
  AddAnchor(kGreenText, kAnchorRight);
  AddAnchor(kRed, kAnchorStretch);
  AddAnchor(kBlue, kAnchorStretch);
  AddAnchor(kGreen, kAnchorStretch);
  AddAnchor(kWhiteBalance, kAnchorHalfStretch);
  AddAnchor(kDefaults, kAnchorHalfRight);
}

// Plays the part that Served has in the other class: the handlers test it before they touch the
// camera.
bool CCameraWBQuibDlg::Quib() const {
  return context_.kind == kKindUvc && context_.captureHandle && (context_.familyFlags & access::kFamilyQuib);
}

void CCameraWBQuibDlg::PrepareControls() {
  BindControls(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); }, 1);
}

void CCameraWBQuibDlg::OnDialogCreated() {
  for (int s : {kRed, kBlue, kGreen}) SetRange(this, s, 0, 0);
  ShowGain(kRed, kRedText, 0);
  ShowGain(kBlue, kBlueText, 0);
  ShowGain(kGreen, kGreenText, 0);
  // Runs whether or not a quib camera is there; OnTimer decides at each tick if anything is read.
  timer_.Start(1000);
}

void CCameraWBQuibDlg::ShowGain(int slider, int text, std::int32_t value) { ShowValue(this, slider, text, value); }

void CCameraWBQuibDlg::RefreshFromCamera() {
  if (!Quib()) {
    for (int id : {kGlobalAuto, kManual, kRoi, kRed, kBlue, kGreen, kWhiteBalance, kDefaults}) EnableIn(this, id, false);
    return;
  }
  RavekCapture* c = context_.captureHandle;
  std::int32_t mode = kFamilyWbGlobalAuto;
  ravek_get_quib(c, access::quib::kRedGain, &red_);
  ravek_get_quib(c, access::quib::kGreenGain, &green_);
  ravek_get_quib(c, access::quib::kBlueGain, &blue_);
  ravek_get_quib(c, access::quib::kWbMode, &mode);
  // The range is fixed at 1 to 255 rather than read from the camera, and set before the values so
  // that the sliders can take them.
  for (int s : {kRed, kBlue, kGreen}) SetRange(this, s, 1, 255);
  for (int id : {kGlobalAuto, kManual, kRoi}) EnableIn(this, id, true);
  CheckMode(this, mode);
  ShowGain(kRed, kRedText, red_);
  ShowGain(kGreen, kGreenText, green_);
  ShowGain(kBlue, kBlueText, blue_);
  const bool manual = mode == kFamilyWbManual, automatic = mode == kFamilyWbGlobalAuto;
  for (int s : {kRed, kBlue, kGreen}) EnableIn(this, s, manual);
  // A mode that is neither manual nor global auto is treated as region mode: White Balance becomes
  // usable and Defaults doesn't.
  EnableIn(this, kWhiteBalance, !manual && !automatic);
  EnableIn(this, kDefaults, manual || automatic);
  if (pane_) pane_->PostWhiteBalanceState();
}

// The mode and the Defaults button change only with a quib camera, while the gain sliders are
// locked in either case because the camera sets the gains in this mode.
void CCameraWBQuibDlg::OnGlobalAuto() {
  if (Quib()) {
    ravek_put_quib(context_.captureHandle, access::quib::kWbMode, kFamilyWbGlobalAuto);
    EnableIn(this, kDefaults, true);
  }
  for (int id : {kRed, kBlue, kGreen, kWhiteBalance}) EnableIn(this, id, false);
  if (pane_) pane_->PostWhiteBalanceState();
}

void CCameraWBQuibDlg::OnManual() {
  if (Quib()) {
    ravek_put_quib(context_.captureHandle, access::quib::kWbMode, kFamilyWbManual);
    EnableIn(this, kDefaults, true);
  }
  // Manual mode is the one in which the user sets the gains, so the sliders open and the button
  // for a balance on the rectangle closes.
  for (int id : {kRed, kBlue, kGreen}) EnableIn(this, id, true);
  EnableIn(this, kWhiteBalance, false);
  if (pane_) pane_->PostWhiteBalanceState();
}

void CCameraWBQuibDlg::OnRoi() {
  if (Quib()) {
    ravek_put_quib(context_.captureHandle, access::quib::kWbMode, kFamilyWbRegion);
    // Defaults writes only gains, which the camera determines itself from the rectangle in this
    // mode.
    EnableIn(this, kDefaults, false);
  }
  for (int id : {kRed, kBlue, kGreen}) EnableIn(this, id, false);
  EnableIn(this, kWhiteBalance, true);
  if (pane_) pane_->PostWhiteBalanceState();
}

void CCameraWBQuibDlg::OnWhiteBalance() {
  // One balance on the rectangle now.
  if (Quib() && Checked(this, kRoi)) ravek_put_quib(context_.captureHandle, access::quib::kWbMode, kQuibWbRegionOnce);
}

void CCameraWBQuibDlg::OnDefaults() {
  if (!Quib()) return;
  // Sets the three gains and leaves the mode as it is. The members are filled first, since both
  // the display and the writes below use them.
  red_ = kDefaultRed, green_ = kDefaultGreen, blue_ = kDefaultBlue;
  ShowGain(kRed, kRedText, red_);
  ShowGain(kGreen, kGreenText, green_);
  ShowGain(kBlue, kBlueText, blue_);
  RavekCapture* c = context_.captureHandle;
  ravek_put_quib(c, access::quib::kRedGain, red_);
  ravek_put_quib(c, access::quib::kGreenGain, green_);
  ravek_put_quib(c, access::quib::kBlueGain, blue_);
}

// Each gain is a property of its own here, so only the one that moved is sent. Moves during a drag
// arrive here as well, and this class has no extra write on release.
void CCameraWBQuibDlg::OnGainScrolled(int control, int position) {
  if (!Quib()) return;
  RavekCapture* c = context_.captureHandle;
  if (control == kRed) {
    ShowGain(kRed, kRedText, red_ = position);
    ravek_put_quib(c, access::quib::kRedGain, red_);
  } else if (control == kBlue) {
    ShowGain(kBlue, kBlueText, blue_ = position);
    ravek_put_quib(c, access::quib::kBlueGain, blue_);
  } else if (control == kGreen) {
    ShowGain(kGreen, kGreenText, green_ = position);
    ravek_put_quib(c, access::quib::kGreenGain, green_);
  }
}

void CCameraWBQuibDlg::OnTimer() {
  // The timer covers global auto only. In the other modes a change made by the camera appears
  // through OnDeviceNotice.
  if (Quib() && Checked(this, kGlobalAuto)) PollGains();
}

// Only the lowest bit matters to this group; notices with other bits alone are ignored.
void CCameraWBQuibDlg::OnDeviceNotice(std::uint32_t bit) {
  // The engine reports that the camera changed its white balance: shown in any mode.
  if (bit & 0x1) PollGains();
}

void CCameraWBQuibDlg::PollGains() {
  // Tested again here because OnDeviceNotice calls this without a check of its own.
  if (!Quib()) return;
  RavekCapture* c = context_.captureHandle;
  std::int32_t red = red_, blue = blue_, green = green_;
  ravek_get_quib(c, access::quib::kRedGain, &red);
  ravek_get_quib(c, access::quib::kBlueGain, &blue);
  ravek_get_quib(c, access::quib::kGreenGain, &green);
  if (red != red_) ShowGain(kRed, kRedText, red_ = red);
  if (green != green_) ShowGain(kGreen, kGreenText, green_ = green);
  if (blue != blue_) ShowGain(kBlue, kBlueText, blue_ = blue);
}

// Ties each dialog class to a function that creates it from a context; the caller receives a raw
// pointer to a new object. The choice goes by DialogClass and not by camera flags, so a group may
// be created for a camera it doesn't serve and then shows its controls disabled.
void RegisterFamilyWbDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::WbVreldNxp, [](const CameraPaneContext& c) { return new CCameraWBVreldNxpDlg(c); });
  makers.Register(DialogClass::WbHis, [](const CameraPaneContext& c) { return new CCameraWBHisDlg(c); });
  makers.Register(DialogClass::WbQuib, [](const CameraPaneContext& c) { return new CCameraWBQuibDlg(c); });
}

}  // namespace lumavist::camerapane
