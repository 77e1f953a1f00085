/*
 * Six small option groups for a camera. A constructor loads the XRC panels and sets the anchors,
 * OnDialogCreated prepares the controls and binds their events, RefreshFromCamera enables and
 * fills them, and OnSettingsReloaded fills the values again. User input goes the other way: a
 * handler writes the option and, in the slider groups, updates the text beside the slider. No
 * option value is cached here; where one option packs two numbers, a handler reads it, replaces
 * one half and writes the whole back. RegisterSensorDialogs ties each dialog to its DialogClass.
 */
#include "camerapane/camera_sensor_dialogs.h"

#include <wx/button.h>

#include "camerapane/dialog_templates.h"
#include "lorvan/lorvan.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// A panel is named LAYOUT_, the dialog's GetTemplateName, an underscore and its LayoutSuffix:
// IDD_CAMERACDS and CDS give LAYOUT_IDD_CAMERACDS_CDS. The object names inside are the numbers of
// that dialog's kId constants, so the two must change together. A number can have another role in
// another panel: 1141 is the left end text for CDS but the K value for HDR. Slider limits given
// here hold until the code calls SetRange.
constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERACDS_CDS">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,94</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>170,-1</size><min>0</min><max>100</max></object>
    <object class="wxStaticText" name="1552"><pos>178,11</pos><size>38,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1141"><pos>8,38</pos><size>100,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1698"><pos>140,38</pos><size>34,-1</size><label>100</label></object>
    <object class="wxButton" name="1092"><pos>8,60</pos><size>100,26</size><label>Disable</label></object>
    <object class="wxButton" name="1101"><pos>112,60</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAMISC_SHUTTER">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,144</size>
    <object class="wxCheckBox" name="1059"><pos>8,6</pos><size>204,-1</size><label>Anti Shutter Effect</label></object>
    <object class="wxStaticText" name="1153"><pos>8,41</pos><label>Shutter Mode:</label></object>
    <object class="wxChoice" name="1152"><pos>140,32</pos><size>72,-1</size></object>
    <object class="wxStaticText" name="1157"><pos>8,77</pos><label>Mechanical Shutter:</label></object>
    <object class="wxChoice" name="1156"><pos>140,68</pos><size>72,-1</size></object>
    <object class="wxButton" name="1352"><pos>60,110</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERADYNAMIC_DEFECT_DD">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,110</size>
    <object class="wxStaticText" name="1410"><pos>8,11</pos><label>Dead:</label></object>
    <object class="wxSlider" name="1409"><pos>52,2</pos><size>122,-1</size><min>0</min><max>100</max></object>
    <object class="wxStaticText" name="1141"><pos>178,11</pos><size>38,-1</size><label>0.00</label></object>
    <object class="wxStaticText" name="1647"><pos>8,47</pos><label>Hot:</label></object>
    <object class="wxSlider" name="1646"><pos>52,38</pos><size>122,-1</size><min>0</min><max>100</max></object>
    <object class="wxStaticText" name="1177"><pos>178,47</pos><size>38,-1</size><label>0.00</label></object>
    <object class="wxButton" name="1092"><pos>8,78</pos><size>100,26</size><label>Disable</label></object>
    <object class="wxButton" name="1101"><pos>112,78</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAVOLTAGE_BIAS_VB">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,94</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1177"><pos>8,38</pos><size>60,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1182"><pos>80,38</pos><size>60,-1</size><style>wxALIGN_CENTRE_HORIZONTAL</style><label>0</label></object>
    <object class="wxStaticText" name="1141"><pos>152,38</pos><size>60,-1</size><style>wxALIGN_RIGHT</style><label>0</label></object>
    <object class="wxButton" name="1092"><pos>60,60</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAHDR_HDR">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,144</size>
    <object class="wxStaticText" name="1410"><pos>8,11</pos><label>K:</label></object>
    <object class="wxSlider" name="1409"><pos>84,2</pos><size>84,-1</size><min>1</min><max>25500</max></object>
    <object class="wxStaticText" name="1141"><pos>170,11</pos><size>46,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1647"><pos>8,47</pos><label>B:</label></object>
    <object class="wxSlider" name="1646"><pos>84,38</pos><size>84,-1</size><min>0</min><max>65535</max></object>
    <object class="wxStaticText" name="1177"><pos>170,47</pos><size>46,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1730"><pos>8,83</pos><label>Threshold:</label></object>
    <object class="wxSlider" name="1729"><pos>84,74</pos><size>84,-1</size><min>0</min><max>4094</max></object>
    <object class="wxStaticText" name="1182"><pos>170,83</pos><size>46,-1</size><label>0</label></object>
    <object class="wxButton" name="1092"><pos>60,112</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERALANE_LANE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,34</size>
    <object class="wxChoice" name="1143"><pos>8,6</pos><size>204,-1</size></object>
  </object>)";

// Runs in every constructor below, so once per dialog made, each time with the same resource name
// and the text of all six panels.
void LoadTemplates() { LoadGroupTemplates("camerapane_sensor.xrc", kTemplates); }

}  // namespace

// 90 gives "0.90" and 25500 gives "255.00"; the option itself stays an integer.
wxString Hundredths(std::int32_t v) { return wxString::Format("%.2f", v * 0.01); }

// ---- CDS -------------------------------------------------------------------------------------

CCameraCdsDlg::CCameraCdsDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdSlider, kAnchorStretch);
  AddAnchor(kIdValue, kAnchorRight);
  AddAnchor(kIdRight, kAnchorRight);
}

void CCameraCdsDlg::OnDialogCreated() {
  if (wxSlider* s = Slider(kIdSlider)) s->SetRange(0, 100);
  // Replaces the template's plain 0, because position 0 also means off: OnDisable writes the same
  // 0 that the slider's left end does.
  SetText(kIdLeft, wxString::Format("%u (%s)", 0u, lorvan_string("ids_dis")));
  SetText(kIdRight, "100");
  OnScroll(kIdSlider, [this] { OnMoved(); });
  // Button events are command events and travel up from the child to its parents, so binding on
  // the dialog with the control's id is enough. The handlers belong to the dialog, so the captured
  // this lives as long as they do.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDisable(); }, kIdDisable);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// The success of the read decides whether the controls are enabled; there is no separate support
// check.
void CCameraCdsDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdSlider);
  int v = 0;
  const bool read = Read(kOptionCds, v);
  if (s) {
    s->Enable(read);
    // After a failed read the slider drops to 0 only if there is a capture handle. With neither,
    // position and text stay as they were, merely disabled.
    if (read || context_.captureHandle) s->SetValue(read ? v : 0);
  }
  if (read || context_.captureHandle) SetText(kIdValue, wxString::Format("%u", static_cast<unsigned>(read ? v : 0)));
  EnableControl(kIdDisable, read);
  EnableControl(kIdDefaults, read);
}

void CCameraCdsDlg::OnMoved() {
  wxSlider* s = Slider(kIdSlider);
  // The camera may be gone while the slider is still on screen, so the handlers ask for it on each
  // event instead of keeping a pointer.
  if (!s || !LiveCam()) return;
  Write(kOptionCds, s->GetValue());
  SetText(kIdValue, wxString::Format("%d", s->GetValue()));
}

// Off is simply value 0, so slider, option and text are all set to it; there is no separate on/off
// option.
void CCameraCdsDlg::OnDisable() {
  if (!LiveCam()) return;
  if (wxSlider* s = Slider(kIdSlider)) s->SetValue(0);
  Write(kOptionCds, 0);
  SetText(kIdValue, "0");
}

void CCameraCdsDlg::OnDefaults() {
  if (!LiveCam()) return;
  // The default is asked for by name at each click, not held as a constant, and the one result
  // goes to slider, option and text alike.
  const int v = QueryValue("defCDS");
  if (wxSlider* s = Slider(kIdSlider)) s->SetValue(v);
  Write(kOptionCds, v);
  SetText(kIdValue, wxString::Format("%d", v));
}

// ---- shutter ---------------------------------------------------------------------------------

CCameraShutterDlg::CCameraShutterDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdMode, kAnchorStretch);
  AddAnchor(kIdMechanical, kAnchorStretch);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

void CCameraShutterDlg::OnDialogCreated() {
  // The entry order is the option's encoding: index 0 is open and 1 is closed. OnMechanical writes
  // the index as it stands and OnMechanicalShutterChanged selects by value, so reordering these
  // lines would swap the meaning.
  if (wxChoice* m = Choice(kIdMechanical)) {
    m->Clear();
    m->Append(lorvan_string("ids_open"));
    m->Append(lorvan_string("ids_close"));
  }
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAntiShutter(); }, kIdAntiShutter);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMode(); }, kIdMode);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMechanical(); }, kIdMechanical);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

void CCameraShutterDlg::RefreshFromCamera() {
  // The defaults button depends only on the kind of camera, not on any option; OnDefaults then
  // checks each option for itself.
  EnableControl(kIdDefaults, (context_.kind == kKindLibrary || context_.kind == kKindNetwork) && context_.camera);
  EnableControl(kIdAntiShutter, Supported(kOptionAntiShutter));
  EnableControl(kIdMechanical, Supported(kOptionMechanicalShutter));
  // Must be set before the list is filled and before OnSettingsReloaded runs below, since both
  // depend on it.
  modeSupported_ = Supported(kOptionShutterMode);
  if (wxChoice* mode = Choice(kIdMode)) {
    mode->Clear();
    // Two entries whose index equals the option value, 0 or 1. A failed read or any other value
    // selects the first.
    if (modeSupported_) {
      mode->Append(lorvan_string("ids_rosh"));
      mode->Append(lorvan_string("ids_globalrs"));
      int v = 0;
      mode->SetSelection(Read(kOptionShutterMode, v) && v == 1 ? 1 : 0);
    } else {
      // Without the option the list only tells what the sensor does: a single entry picked from
      // the model flags. OnMode writes nothing in this state.
      const bool global = (context_.ModelFlags() & VONDRA_FLAG_GLOBAL_SHUTTER) != 0;
      mode->Append(lorvan_string(global ? "ids_glsh" : "ids_rosh"));
      mode->SetSelection(0);
    }
    mode->Enable(Cam() != nullptr);
  }
  // Comes last because it needs modeSupported_ and the filled list, and because it may disable the
  // anti-shutter box that was enabled above.
  OnSettingsReloaded(0);
}

void CCameraShutterDlg::OnSettingsReloaded(std::uint8_t) {
  if (wxCheckBox* anti = Check(kIdAntiShutter)) {
    int v = 0;
    if (Read(kOptionAntiShutter, v)) {
      anti->SetValue(v != 0);
    } else {
      // A box whose value can't be read is cleared and disabled, so it doesn't show an old state.
      // Only the next RefreshFromCamera can enable it again.
      anti->SetValue(false);
      anti->Enable(false);
    }
  }
  int v = 0;
  // The flag keeps index 1 from being selected in the one-entry list of a camera without this
  // option.
  if (modeSupported_ && Read(kOptionShutterMode, v))
    if (wxChoice* mode = Choice(kIdMode)) mode->SetSelection(v == 1 ? 1 : 0);
  OnMechanicalShutterChanged();
}

void CCameraShutterDlg::OnCameraMessage(unsigned msg, std::intptr_t) {
  // The message serves only as a signal: its parameter is ignored and the state is read from the
  // camera again.
  if (msg == kMsgShutterState) OnMechanicalShutterChanged();
}

void CCameraShutterDlg::OnMechanicalShutterChanged() {
  int v = 0;
  // Only 0 and 1 have an entry. After a failed read or another value the list keeps its present
  // selection.
  if (Read(kOptionMechanicalShutter, v) && (v == 0 || v == 1))
    if (wxChoice* m = Choice(kIdMechanical)) m->SetSelection(v);
}

void CCameraShutterDlg::OnAntiShutter() {
  if (wxCheckBox* anti = Check(kIdAntiShutter)) Write(kOptionAntiShutter, anti->GetValue() ? 1 : 0);
}

void CCameraShutterDlg::OnMode() {
  // The single entry shown without the option is no choice, so picking it must not write anything.
  if (!modeSupported_) return;
  if (wxChoice* mode = Choice(kIdMode)) Write(kOptionShutterMode, mode->GetSelection());
}

void CCameraShutterDlg::OnMechanical() {
  if (!Supported(kOptionMechanicalShutter)) return;
  if (wxChoice* m = Choice(kIdMechanical)) Write(kOptionMechanicalShutter, m->GetSelection());
}

// Resets the anti-shutter and mechanical shutter options, each only if supported. The shutter mode
// is left as it is.
void CCameraShutterDlg::OnDefaults() {
  if (!Cam()) return;
  if (Supported(kOptionAntiShutter)) {
    const int v = QueryValue("defAntiShutter");
    Write(kOptionAntiShutter, v);
    // Setting a check box or a choice from code raises no event in wxWidgets, so the option has to
    // be written explicitly, and doing both doesn't write it twice.
    if (wxCheckBox* anti = Check(kIdAntiShutter)) anti->SetValue(v != 0);
  }
  if (Supported(kOptionMechanicalShutter)) {
    // 0 is the open entry, the first one appended in OnDialogCreated.
    Write(kOptionMechanicalShutter, 0);
    if (wxChoice* m = Choice(kIdMechanical)) m->SetSelection(0);
  }
}

// ---- dynamic defect --------------------------------------------------------------------------

CCameraDynamicDefectDlg::CCameraDynamicDefectDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdDead, kAnchorStretch);
  AddAnchor(kIdHot, kAnchorStretch);
  AddAnchor(kIdDeadText, kAnchorRight);
  AddAnchor(kIdHotText, kAnchorRight);
  AddAnchor(kIdDisable, kAnchorHalfStretch);
  AddAnchor(kIdDefaults, kAnchorHalfRight);
}

void CCameraDynamicDefectDlg::OnDialogCreated() {
  // Positions are hundredths, so 0 to 100 reads as 0.00 to 1.00 in the texts.
  for (int id : {kIdDead, kIdHot})
    if (wxSlider* s = Slider(id)) s->SetRange(0, 100);
  SetText(kIdDeadText, Hundredths(0));
  SetText(kIdHotText, Hundredths(0));
  OnScroll(kIdDead, [this] { OnMoved(false); });
  OnScroll(kIdHot, [this] { OnMoved(true); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDisable(); }, kIdDisable);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// Splits the packed value over both sliders and both texts without writing to the camera. For
// 0x005A005A both halves are 90 and both texts read "0.90".
void CCameraDynamicDefectDlg::Show(std::int32_t value) {
  if (wxSlider* s = Slider(kIdDead)) s->SetValue(HighHalf(value));
  if (wxSlider* s = Slider(kIdHot)) s->SetValue(LowHalf(value));
  SetText(kIdDeadText, Hundredths(HighHalf(value)));
  SetText(kIdHotText, Hundredths(LowHalf(value)));
}

void CCameraDynamicDefectDlg::RefreshFromCamera() {
  const bool on = LiveCam() != nullptr;
  for (int id : {kIdDead, kIdHot, kIdDisable, kIdDefaults}) EnableControl(id, on);
  // Without a live camera the controls are disabled but keep what they last showed.
  if (on) OnSettingsReloaded(0);
}

void CCameraDynamicDefectDlg::OnSettingsReloaded(std::uint8_t) {
  int v = 0;
  if (LiveCam() && Read(kOptionDynamicDefect, v)) Show(v);
}

void CCameraDynamicDefectDlg::OnMoved(bool hot) {
  if (!LiveCam()) return;
  int v = 0;
  // Both thresholds share one option, so the current value is read first; otherwise moving one
  // slider would overwrite the other threshold.
  Read(kOptionDynamicDefect, v);
  wxSlider* s = Slider(hot ? kIdHot : kIdDead);
  if (!s) return;
  // With 0x005A005A in the camera and the hot slider moved to 50, WithLow gives 0x005A0032: dead
  // stays at 0.90 and hot becomes 0.50.
  v = hot ? WithLow(v, s->GetValue()) : WithHigh(v, s->GetValue());
  Show(v);
  Write(kOptionDynamicDefect, v);
}

void CCameraDynamicDefectDlg::OnDisable() {
  if (!LiveCam()) return;
  // One zero clears both halves, so the dead and hot thresholds go to 0 together.
  Write(kOptionDynamicDefect, 0);
  Show(0);
}

void CCameraDynamicDefectDlg::OnDefaults() {
  if (!LiveCam()) return;
  // Here the default is a constant of the header, not a value asked of the camera as in the CDS
  // and voltage bias groups.
  Write(kOptionDynamicDefect, kDynamicDefectDefault);
  Show(kDynamicDefectDefault);
}

// ---- voltage bias ----------------------------------------------------------------------------

CCameraVoltageBiasDlg::CCameraVoltageBiasDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdSlider, kAnchorStretch);
  AddAnchor(kIdMax, kAnchorRight);
  AddAnchor(kIdValue, kAnchorCentre);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

void CCameraVoltageBiasDlg::OnDialogCreated() {
  OnScroll(kIdSlider, [this] { OnMoved(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

void CCameraVoltageBiasDlg::RefreshFromCamera() {
  int range = 0, v = 0;
  // Turns true only when both the range and the value were read; with just one of them the slider
  // and the button stay disabled.
  bool on = false;
  if (LiveCam() && Read(kOptionVoltageBiasRange, range)) {
    // The range packs two limits into one value, the lowest in the low half and the highest in the
    // high half: 0x00C80032 would mean 50 to 200.
    const int lo = LowHalf(range), hi = HighHalf(range);
    SetText(kIdMax, wxString::Format("%d", hi));
    SetText(kIdMin, wxString::Format("%d", lo));
    // The limits must be set before the value, which would otherwise be fitted into the previous
    // range, 0 to 1 in the template. The max keeps the upper limit from falling below the lower
    // one.
    if (wxSlider* s = Slider(kIdSlider)) s->SetRange(lo, std::max(lo, hi));
    if (Read(kOptionVoltageBias, v)) {
      if (wxSlider* s = Slider(kIdSlider)) s->SetValue(v);
      SetText(kIdValue, wxString::Format("%d", v));
      on = true;
    }
  }
  EnableControl(kIdSlider, on);
  EnableControl(kIdDefaults, on);
}

void CCameraVoltageBiasDlg::OnSettingsReloaded(std::uint8_t) {
  int v = 0;
  // Only the value is taken again; the limits and the enabled state stay as RefreshFromCamera left
  // them.
  if (!LiveCam() || !Read(kOptionVoltageBias, v)) return;
  if (wxSlider* s = Slider(kIdSlider)) s->SetValue(v);
  SetText(kIdValue, wxString::Format("%d", v));
}

void CCameraVoltageBiasDlg::OnMoved() {
  wxSlider* s = Slider(kIdSlider);
  if (!s || !LiveCam()) return;
  SetText(kIdValue, wxString::Format("%d", s->GetValue()));
  Write(kOptionVoltageBias, s->GetValue());
}

void CCameraVoltageBiasDlg::OnDefaults() {
  if (!LiveCam()) return;
  // One queried number feeds option, text and slider, so the three agree without reading the
  // option back.
  const int v = QueryValue("voltagebiasdef");
  Write(kOptionVoltageBias, v);
  SetText(kIdValue, wxString::Format("%d", v));
  if (wxSlider* s = Slider(kIdSlider)) s->SetValue(v);
}

// ---- HDR -------------------------------------------------------------------------------------

CCameraHdrDlg::CCameraHdrDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  for (int id : {kIdK, kIdB, kIdThreshold}) AddAnchor(id, kAnchorStretch);
  for (int id : {kIdKText, kIdBText, kIdThresholdText}) AddAnchor(id, kAnchorRight);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

void CCameraHdrDlg::OnDialogCreated() {
  // K is kept in hundredths, so its slider covers 0.01 to 255.00. B covers the full 16 bits of its
  // half, and K's highest position, 25500, fits its own half too.
  if (wxSlider* s = Slider(kIdK)) s->SetRange(1, 25500);
  if (wxSlider* s = Slider(kIdB)) s->SetRange(0, 65535);
  if (wxSlider* s = Slider(kIdThreshold)) s->SetRange(0, 4094);
  // The id is captured by value because the loop variable is gone by the time a slider moves; all
  // three sliders share one handler.
  for (int id : {kIdK, kIdB, kIdThreshold}) OnScroll(id, [this, id] { OnMoved(id); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

void CCameraHdrDlg::RefreshFromCamera() {
  const bool on = LiveCam() != nullptr;
  if (on) OnSettingsReloaded(0);
  for (int id : {kIdK, kIdB, kIdThreshold, kIdDefaults}) EnableControl(id, on);
}

void CCameraHdrDlg::OnSettingsReloaded(std::uint8_t) {
  int kb = 0, threshold = 0;
  // K and B come from one read of the packed option and the threshold from its own. If one read
  // fails, the other's controls are still updated.
  if (Read(kOptionHdrKb, kb)) {
    if (wxSlider* s = Slider(kIdK)) s->SetValue(HighHalf(kb));
    SetText(kIdKText, Hundredths(HighHalf(kb)));
    if (wxSlider* s = Slider(kIdB)) s->SetValue(LowHalf(kb));
    SetText(kIdBText, wxString::Format("%d", LowHalf(kb)));
  }
  if (Read(kOptionHdrThreshold, threshold)) {
    if (wxSlider* s = Slider(kIdThreshold)) s->SetValue(threshold);
    SetText(kIdThresholdText, wxString::Format("%d", threshold));
  }
}

void CCameraHdrDlg::OnMoved(int id) {
  wxSlider* s = Slider(id);
  if (!s || !LiveCam()) return;
  const int p = s->GetValue();
  // The threshold has an option to itself, so it is written directly, without the read and merge
  // that K and B need.
  if (id == kIdThreshold) {
    SetText(kIdThresholdText, wxString::Format("%d", p));
    Write(kOptionHdrThreshold, p);
    return;
  }
  int kb = 0;
  // Fetches both halves so that a new K keeps B and a new B keeps K. With K at 100 and B at 10,
  // moving K to 250 turns 0x0064000A into 0x00FA000A.
  Read(kOptionHdrKb, kb);
  if (id == kIdK) {
    kb = WithHigh(kb, p);
    SetText(kIdKText, Hundredths(p));
  } else {
    kb = WithLow(kb, p);
    SetText(kIdBText, wxString::Format("%d", p));
  }
  Write(kOptionHdrKb, kb);
}

void CCameraHdrDlg::OnDefaults() {
  if (!LiveCam()) return;
  // -1 is no setting to display: its halves would read as 655.35 and 65535. The sliders are
  // therefore not set from it but filled from the camera by the reload below.
  Write(kOptionHdrKb, -1);
  Write(kOptionHdrThreshold, -1);
  OnSettingsReloaded(0);
}

// ---- lanes -----------------------------------------------------------------------------------

CCameraLaneDlg::CCameraLaneDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdList, kAnchorStretch);
}

void CCameraLaneDlg::OnDialogCreated() {
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChosen(); }, kIdList);
}

void CCameraLaneDlg::RefreshFromCamera() {
  wxChoice* list = Choice(kIdList);
  if (!list) return;
  // Emptied before the camera is asked, so that a list from an earlier camera can't remain when
  // there is none now or a query fails.
  list->Clear();
  bool any = false;
  if (Cam()) {
    // The variable works in both directions: it carries the query code into Read and holds the
    // answer afterwards. It therefore has to be loaded with the code before each call.
    int n = static_cast<int>(kLaneCountQuery);
    if (Read(kOptionLane, n))
      for (int i = 0; i < n && i < 64; ++i) {
        // Choice i is asked for with base + i, so the third one uses 0xFE000002. The loop ends at
        // 64 even if the camera reports more.
        int v = static_cast<int>(kLaneValueQuery + static_cast<std::uint32_t>(i));
        // Stops instead of skipping, because a gap would shift the later entries and their index
        // would no longer be the choice number.
        if (!Read(kOptionLane, v)) break;
        list->Append(wxString::Format("%d", v));
        any = true;
      }
  }
  // A list without choices offers nothing to pick.
  list->Enable(Supported(kOptionLane) && any);
  // Selecting needs the entries in place, so this follows the loop.
  OnSettingsReloaded(0);
}

void CCameraLaneDlg::OnSettingsReloaded(std::uint8_t) {
  wxChoice* list = Choice(kIdList);
  // Goes in as 0, not as one of the query codes, so the answer is taken as the current choice.
  int v = 0;
  // The option holds the index of a choice, not the number shown in the list. An index outside the
  // list leaves the selection alone.
  if (list && Read(kOptionLane, v) && v >= 0 && v < static_cast<int>(list->GetCount())) list->SetSelection(v);
}

void CCameraLaneDlg::OnChosen() {
  // Writes the index, matching how OnSettingsReloaded reads it. An empty selection is -1 and is
  // not written.
  if (wxChoice* list = Choice(kIdList); list && list->GetSelection() >= 0) Write(kOptionLane, list->GetSelection());
}

// The makers capture nothing: each builds a new dialog from the context passed when it is called,
// so one registration serves any number of dialogs.
void RegisterSensorDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Cds, [](const CameraPaneContext& c) { return new CCameraCdsDlg(c); });
  makers.Register(DialogClass::Shutter, [](const CameraPaneContext& c) { return new CCameraShutterDlg(c); });
  makers.Register(DialogClass::DynamicDefect,
                  [](const CameraPaneContext& c) { return new CCameraDynamicDefectDlg(c); });
  makers.Register(DialogClass::VoltageBias, [](const CameraPaneContext& c) { return new CCameraVoltageBiasDlg(c); });
  makers.Register(DialogClass::Hdr, [](const CameraPaneContext& c) { return new CCameraHdrDlg(c); });
  makers.Register(DialogClass::Lane, [](const CameraPaneContext& c) { return new CCameraLaneDlg(c); });
}

}  // namespace lumavist::camerapane
