/*
 * Implements the slider groups for speed, precise frame rate, overclocking, bit rate, light
 * source, black level, sharpening and noise reduction. Each constructor loads the shared templates
 * and records anchors, OnDialogCreated binds the controls, and RefreshFromCamera takes enabled
 * state, range and value from the camera. A slider move is written at once by one of three routes:
 * the vondra camera from Cam(), the ravek capture handle, or the pane's network environment. The
 * groups work apart from each other, except that overclocking makes the frame-rate group reload
 * its limits. RegisterRateQualityDialogs ties each group to its DialogClass.
 */
#include "camerapane/rate_quality_dialogs.h"

#include <algorithm>

#include <wx/button.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/parameter_rules.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

namespace {

constexpr const char* kRateHelp =
    "Move the slider to the right to ensure that the camera plays live video at the fastest frame rate that the "
    "computer supports. If live video fails to display, move the slider to the left to decrease the frame rate.";

// Control names are numeric ids that must agree with the ids used in the code below, some of which
// (1314, 1341, 1145) appear there as plain numbers. Slider 1409 is present in each panel. Ranges
// such as 0..1 only hold until the group reads the real limits. The PRECISE panel is the FRAMERATE
// panel plus the bandwidth controls, which is why one class can drive both. The word HELP is a
// marker that LoadRateTemplates replaces, so it must not occur in any other label.
constexpr const char* kRateTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERASPEED_SPEED">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,116</size>
    <object class="wxStaticText" name="1313"><pos>8,11</pos><size>30,-1</size><label>Low</label></object>
    <object class="wxSlider" name="1409"><pos>40,2</pos><size>136,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1314"><pos>180,11</pos><size>34,-1</size><label>High</label></object>
    <object class="wxStaticText" name="1104"><pos>8,40</pos><size>204,72</size><label>HELP</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERASPEED_FRAMERATE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,128</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1141"><pos>60,36</pos><size>100,-1</size><style>wxALIGN_CENTRE_HORIZONTAL|wxST_NO_AUTORESIZE</style><label>0.0</label></object>
    <object class="wxStaticText" name="1182"><pos>120,36</pos><size>96,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>[0.0, 0.0]</label></object>
    <object class="wxStaticText" name="1104"><pos>8,56</pos><size>204,68</size><label>HELP</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERASPEED_PRECISE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,196</size>
    <object class="wxStaticText" name="1140"><pos>8,8</pos><label>Frame Rate:</label></object>
    <object class="wxStaticText" name="1141"><pos>90,8</pos><size>60,-1</size><style>wxALIGN_CENTRE_HORIZONTAL|wxST_NO_AUTORESIZE</style><label>0.0</label></object>
    <object class="wxStaticText" name="1182"><pos>150,8</pos><size>66,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>[0.0, 0.0]</label></object>
    <object class="wxSlider" name="1409"><pos>4,26</pos><size>212,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1176"><pos>8,62</pos><label>Bandwidth:</label></object>
    <object class="wxStaticText" name="1177"><pos>90,62</pos><size>60,-1</size><style>wxALIGN_CENTRE_HORIZONTAL|wxST_NO_AUTORESIZE</style><label>100%</label></object>
    <object class="wxStaticText" name="1145"><pos>170,62</pos><size>46,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>100%</label></object>
    <object class="wxSlider" name="1646"><pos>4,80</pos><size>212,-1</size><min>1</min><max>100</max></object>
    <object class="wxStaticText" name="1104"><pos>8,116</pos><size>204,76</size><label>HELP</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAOVERCLOCK_OC">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,36</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>170,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1314"><pos>178,11</pos><size>38,-1</size><label>High</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERASPEED_BPS">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,92</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>170,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1576"><pos>178,11</pos><size>38,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1337"><pos>8,36</pos><size>80,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1341"><pos>120,36</pos><size>54,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>0</label></object>
    <object class="wxButton" name="1344"><pos>60,60</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERALIGHTSOURCE_LS">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,60</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>170,-1</size><min>0</min><max>1</max></object>
    <object class="wxStaticText" name="1576"><pos>178,11</pos><size>38,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1337"><pos>8,36</pos><size>80,-1</size><label>Off</label></object>
    <object class="wxStaticText" name="1341"><pos>120,36</pos><size>54,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>High</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERABLACKLEVEL_BL">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,60</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>170,-1</size><min>0</min><max>31</max></object>
    <object class="wxStaticText" name="1552"><pos>178,11</pos><size>38,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1551"><pos>8,36</pos><size>40,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1698"><pos>120,36</pos><size>54,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>31</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAUSM_USM">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,148</size>
    <object class="wxStaticText" name="1140"><pos>8,11</pos><label>Strength:</label></object>
    <object class="wxSlider" name="1409"><pos>84,2</pos><size>92,-1</size><min>0</min><max>500</max></object>
    <object class="wxStaticText" name="1141"><pos>180,11</pos><size>36,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1176"><pos>8,47</pos><label>Radius:</label></object>
    <object class="wxSlider" name="1646"><pos>84,38</pos><size>92,-1</size><min>1</min><max>10</max></object>
    <object class="wxStaticText" name="1177"><pos>180,47</pos><size>36,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1181"><pos>8,83</pos><label>Threshold:</label></object>
    <object class="wxSlider" name="1729"><pos>84,74</pos><size>92,-1</size><min>0</min><max>255</max></object>
    <object class="wxStaticText" name="1182"><pos>180,83</pos><size>36,-1</size><label>0</label></object>
    <object class="wxButton" name="1352"><pos>60,114</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERANR_NR">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,60</size>
    <object class="wxSlider" name="1409"><pos>4,2</pos><size>170,-1</size><min>0</min><max>100</max></object>
    <object class="wxStaticText" name="1552"><pos>178,11</pos><size>38,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1141"><pos>8,36</pos><size>100,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1698"><pos>120,36</pos><size>54,-1</size><style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style><label>100</label></object>
  </object>)";

constexpr int kIdRateHelp = 1104;

// Each constructor calls this, but the text is assembled only on the first call. Both strings are
// static, so the pointer handed to LoadGroupTemplates stays valid until the program ends. The help
// text enters the XML unescaped and therefore must not contain "&" or "<".
void LoadRateTemplates() {
  static const wxString xrc = [] {
    wxString s(kRateTemplates);
    s.Replace("HELP", kRateHelp);
    return s;
  }();
  static const std::string utf8 = xrc.utf8_string();
  LoadGroupTemplates("camerapane_rate_quality.xrc", utf8.c_str());
}

// Frame rates travel as integers in tenths of a frame per second: 305 is shown as "30.5".
wxString RateTenths(std::int32_t v) { return wxString::Format("%.1f", v / 10.0); }

// This flag splits the cameras between two groups: CCameraSpeedDlg works only without it,
// CCameraFramerateDlg only with it. Both Usable() methods must keep testing it in opposite senses,
// or two sliders would control the same rate.
bool HasPreciseRate(const CameraPaneContext& c) { return (c.ModelFlags() & VONDRA_FLAG_PRECISE_FRAMERATE) != 0; }

}  // namespace

CCameraSpeedDlg::CCameraSpeedDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(1314, kAnchorRight);
  AddAnchor(kIdRateHelp, kAnchorStretch);
}
CCameraOverclockDlg::CCameraOverclockDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(1314, kAnchorRight);
}
CCameraBpsDlg::CCameraBpsDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(kIdMax, kAnchorRight);
  AddAnchor(kIdValue, kAnchorRight);
  AddAnchor(kIdDefaults, kAnchorCentre);
}
CCameraLightSourceDlg::CCameraLightSourceDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(1341, kAnchorRight);
  AddAnchor(kIdValue, kAnchorRight);
}
CCameraBlackLevelDlg::CCameraBlackLevelDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(kIdValue, kAnchorRight);
  AddAnchor(kIdMax, kAnchorRight);
}
CCameraUsmDlg::CCameraUsmDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdStrength, kAnchorRight);
  AddAnchor(kIdRadius, kAnchorRight);
  AddAnchor(kIdThreshold, kAnchorRight);
  for (int id : {kIdRateSlider, kIdRateSlider2, kIdRateSlider3}) AddAnchor(id, kAnchorStretch);
  AddAnchor(kIdDefaults, kAnchorCentre);
}
CCameraNrDlg::CCameraNrDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadRateTemplates();
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(kIdValue, kAnchorRight);
  AddAnchor(kIdMax, kAnchorRight);
}

// ---- speed -----------------------------------------------------------------------------------

bool CCameraSpeedDlg::Usable() const { return Cam() && !HasPreciseRate(context_); }

void CCameraSpeedDlg::OnDialogCreated() {
  // Usable() is tested again on each move because the camera can change or go away after the
  // handler is bound.
  OnScroll(kIdRateSlider, [this] {
    if (Usable())
      if (wxSlider* s = Slider(kIdRateSlider)) Cam()->put_Speed(static_cast<std::uint8_t>(s->GetValue()));
  });
}

// Disables the slider and leaves its old range and value in place when there is no camera or the
// camera has a precise rate. Otherwise it sets the range and lets OnSettingsReloaded fetch the
// position.
void CCameraSpeedDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  s->Enable(Usable());
  if (!Usable()) return;
  // get_MaxSpeed returns the highest speed in the HRESULT itself. Zero or a negative (failure)
  // result keeps the range the slider already has; a result of 3 gives the positions 0 to 3.
  const HRESULT most = Cam()->get_MaxSpeed();
  if (most > 0) s->SetRange(0, static_cast<int>(most));
  OnSettingsReloaded(0);
}

void CCameraSpeedDlg::OnSettingsReloaded(std::uint8_t) {
  std::uint16_t speed = 0;
  if (wxSlider* s = Slider(kIdRateSlider); s && Usable() && Cam()->get_Speed(&speed) >= 0) s->SetValue(speed);
}

// ---- precise frame rate ----------------------------------------------------------------------

CCameraFramerateDlg::CCameraFramerateDlg(const CameraPaneContext& c, bool bandwidth)
    : COptionDlgBase(c), bandwidth_(bandwidth) {
  LoadRateTemplates();
  AddAnchor(kIdRate, kAnchorCentre);
  AddAnchor(kIdRateSlider, kAnchorStretch);
  AddAnchor(kIdRange, kAnchorRight);
  // Only the PRECISE panel holds these controls, so `bandwidth_` guards each use of them in this
  // class.
  if (bandwidth_) {
    AddAnchor(kIdBandwidth, kAnchorCentre);
    AddAnchor(kIdRateSlider2, kAnchorStretch);
    AddAnchor(1145, kAnchorRight);
  }
}

bool CCameraFramerateDlg::Usable() const { return Cam() && HasPreciseRate(context_); }

void CCameraFramerateDlg::OnDialogCreated() {
  if (bandwidth_)
    if (wxSlider* b = Slider(kIdRateSlider2)) b->SetRange(1, 100);
  OnScroll(kIdRateSlider, [this] {
    wxSlider* s = Slider(kIdRateSlider);
    if (!s || !Usable()) return;
    // The slider position is already in tenths, the unit of the option, so it is written unscaled
    // and only the label divides by ten.
    SetText(kIdRate, RateTenths(s->GetValue()));
    Write(VONDRA_OPTION_PRECISE_FRAMERATE, s->GetValue());
  });
  if (bandwidth_)
    OnScroll(kIdRateSlider2, [this] {
      wxSlider* b = Slider(kIdRateSlider2);
      if (!b || !Usable()) return;
      // The percentage label is not set here: the reload below reads the limit back and shows what
      // the camera reports.
      Write(VONDRA_OPTION_BANDWIDTH, b->GetValue());
      // The limit moves the frame-rate range.
      OnSettingsReloaded(0);
    });
}

void CCameraFramerateDlg::RefreshFromCamera() {
  EnableControl(kIdRateSlider, Usable());
  if (bandwidth_) EnableControl(kIdRateSlider2, Usable());
  OnSettingsReloaded(0);
}

// Re-reads the limits, the rate and, with `bandwidth_`, the bandwidth limit. The slider handler,
// state changes, camera messages and the overclock group all come through here, so it must stay
// callable at any time; without a slider or a usable camera it does nothing.
void CCameraFramerateDlg::OnSettingsReloaded(std::uint8_t) {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s || !Usable()) return;
  int lo = 0, hi = 0, rate = 0;
  if (!Read(VONDRA_OPTION_PRECISE_FRAMERATE_MIN, lo)) lo = 0;
  if (!Read(VONDRA_OPTION_PRECISE_FRAMERATE_MAX, hi)) hi = 0;
  // The range is set before the value because a slider holds its position within its current
  // range. std::max keeps the range from being inverted when the maximum cannot be read: a minimum
  // of 10 with a maximum of 0 gives 10..10.
  s->SetRange(lo, std::max(lo, hi));
  SetText(kIdRange, wxString::Format("[%.1f, %.1f]", lo / 10.0, hi / 10.0));
  if (Read(VONDRA_OPTION_PRECISE_FRAMERATE, rate)) s->SetValue(rate);
  // The label is taken from the slider and not from `rate`, so if the rate cannot be read it still
  // matches the position on screen.
  SetText(kIdRate, RateTenths(s->GetValue()));
  if (!bandwidth_) return;
  int limit = 0;
  if (wxSlider* b = Slider(kIdRateSlider2); b && Read(VONDRA_OPTION_BANDWIDTH, limit)) {
    b->SetValue(limit);
    SetText(kIdBandwidth, wxString::Format("%d%%", limit));
  }
}

void CCameraFramerateDlg::OnStateMask(bool, std::uint32_t bits) {
  // For a camera-library camera a new frame size can bring other rate limits, so the range is read
  // again.
  if (context_.kind == kKindLibrary && (bits & kStateSizeChanged)) OnSettingsReloaded(0);
}

void CCameraFramerateDlg::OnCameraMessage(unsigned msg, std::intptr_t) {
  if (msg == kMsgFrameRateFormat) OnSettingsReloaded(0);
}

// ---- overclock -------------------------------------------------------------------------------

void CCameraOverclockDlg::OnDialogCreated() {
  OnScroll(kIdRateSlider, [this] {
    wxSlider* s = Slider(kIdRateSlider);
    vondra::ICam* cam = Cam();
    if (!s || !cam) return;
    // Only S_OK goes on to the reload; a refused value, or a group without a pane to look the
    // other dialog up in, ends here.
    if (cam->putAccessoryOption(VONDRA_OPTION_OVERCLOCK, static_cast<std::uint8_t>(s->GetValue())) != S_OK || !pane_)
      return;
    // Overclocking moves the frame-rate limits.
    const DialogClass rate = context_.capabilities.Has(kSupportBandwidth) ? DialogClass::Precise : DialogClass::Framerate;
    // The other dialog may not be registered with the pane yet or may not have its controls, so
    // both are checked before the reload.
    if (CCameraBaseDlg* d = pane_->Dialog(rate); d && d->IsCreated()) d->OnSettingsReloaded(0);
  });
}

void CCameraOverclockDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  int most = 0, v = 0;
  // Without a readable maximum there is no range to offer, so the group is disabled. A failed read
  // of the current value, further down, only leaves the slider where it is.
  if (!Cam() || !Read(VONDRA_OPTION_OVERCLOCK_MAX, most)) {
    s->Enable(false);
    return;
  }
  s->SetRange(0, static_cast<std::uint16_t>(most));
  if (Read(VONDRA_OPTION_OVERCLOCK, v)) s->SetValue(v);
  s->Enable(true);
}

void CCameraOverclockDlg::OnSettingsReloaded(std::uint8_t) {
  int v = 0;
  if (wxSlider* s = Slider(kIdRateSlider); s && Read(VONDRA_OPTION_OVERCLOCK, v)) s->SetValue(v);
}

// ---- bandwidth -------------------------------------------------------------------------------

bool CCameraBpsDlg::Network() const {
  return context_.kind == kKindNetwork && context_.camera &&
         !access::IsParameterUnsupported(context_.netInfo, access::kParaBitRate);
}

// True when the value is reached through the capture handle. The handle is part of the test, so
// callers can pass it on without checking it again.
bool CCameraBpsDlg::His() const {
  return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyHis) &&
         context_.capabilities.Has(kSupportBps) && context_.captureHandle;
}

// Network values are divided by 1024 for display, so 1536 reads "1.5" and 2048 reads "2.0". Values
// of other kinds are printed as they are, and zero is a plain "0" for both.
wxString CCameraBpsDlg::ValueText(std::int32_t v) const {
  if (v == 0) return "0";
  if (context_.kind == kKindNetwork) return wxString::Format("%.1f", v / 1024.0);
  return wxString::Format("%d", v);
}

void CCameraBpsDlg::OnDialogCreated() {
  OnScroll(kIdRateSlider, [this] {
    wxSlider* s = Slider(kIdRateSlider);
    if (!s) return;
    if (Network()) {
      // Set only for network cameras, because they report parameter changes through OnCameraParam.
      // While it is set those reports are ignored; otherwise a late answer to an earlier position
      // would pull the slider away from the user.
      dragging_ = true;
      SetText(kIdValue, ValueText(s->GetValue()));
      if (pane_) pane_->Environment().network.PutPara(context_.camera, access::kParaBitRate, s->GetValue());
    } else if (His()) {
      SetText(kIdValue, ValueText(s->GetValue()));
      (void)ravek_put_his(context_.captureHandle, 50, s->GetValue());
    }
  });
  // The release handler skips the event so that other handlers of the same slider event still run.
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) { e.Skip(), OnReleased(); }, kIdRateSlider);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// Loads limits and value by whichever route applies. With neither route the slider and the
// Defaults button are disabled, the three labels read "0", and the slider's old range and position
// remain.
void CCameraBpsDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  // The network route also needs `pane_`, since the network environment belongs to the pane.
  const bool net = Network() && pane_, his = His();
  s->Enable(net || his);
  EnableControl(kIdDefaults, net || his);
  std::int32_t lo = 0, hi = 0, def = 0, v = 0;
  if (net) {
    const TarnelmParameter& p = context_.netInfo.parameters[access::kParaBitRate];
    // `v` starts at the parameter's default, so the slider has a sensible position even if GetPara
    // leaves it unchanged.
    lo = p.minimum, hi = p.maximum, v = p.defaultValue;
    pane_->Environment().network.GetPara(context_.camera, access::kParaBitRate, &v);
  } else if (his) {
    (void)ravek_range_his(context_.captureHandle, 50, &lo, &hi, &def);
    (void)ravek_get_his(context_.captureHandle, 50, &v);
  }
  SetText(kIdMax, ValueText(hi));
  SetText(kIdMin, ValueText(lo));
  SetText(kIdValue, ValueText(v));
  if (!net && !his) return;
  // Range before value, as a position outside the old range would not hold; std::max guards
  // against a maximum below the minimum.
  s->SetRange(lo, std::max(lo, hi));
  s->SetValue(v);
}

void CCameraBpsDlg::OnSettingsReloaded(std::uint8_t) {
  // Only the capture-handle route reads again here. Network changes arrive one by one in
  // OnCameraParam.
  if (His()) RefreshFromCamera();
}

void CCameraBpsDlg::OnReleased() {
  // Cleared before the early return, so reports from the camera are accepted again whichever route
  // is in use.
  dragging_ = false;
  if (!Network() || !pane_) return;
  std::int32_t v = context_.netInfo.parameters[access::kParaBitRate].defaultValue;
  // Asks the camera for the value it now holds and shows that, since it need not be the last
  // position sent during the drag.
  pane_->Environment().network.GetPara(context_.camera, access::kParaBitRate, &v);
  if (wxSlider* s = Slider(kIdRateSlider); s && !dragging_) {
    s->SetValue(v);
    SetText(kIdValue, ValueText(v));
  }
}

void CCameraBpsDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  // Drops reports for other parameters, reports during a drag, and reports for a group that is not
  // on the network route.
  if (id != access::kParaBitRate || dragging_ || !Network()) return;
  if (wxSlider* s = Slider(kIdRateSlider)) s->SetValue(static_cast<int>(value));
  SetText(kIdValue, ValueText(static_cast<std::int32_t>(value)));
}

// Sends the default first and then moves the slider and label to it. The default comes from the
// network parameter table or from the range call, depending on the route.
void CCameraBpsDlg::OnDefaults() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  std::int32_t def = 0;
  if (Network() && pane_) {
    def = context_.netInfo.parameters[access::kParaBitRate].defaultValue;
    pane_->Environment().network.PutPara(context_.camera, access::kParaBitRate, def);
  } else if (His()) {
    std::int32_t lo = 0, hi = 0;
    // When the range cannot be read, `def` means nothing, so nothing is written and the controls
    // keep their values.
    if (ravek_range_his(context_.captureHandle, 50, &lo, &hi, &def) < 0) return;
    (void)ravek_put_his(context_.captureHandle, 50, def);
  } else {
    // With neither route there is no default, and returning here keeps the slider from jumping to
    // 0.
    return;
  }
  s->SetValue(def);
  SetText(kIdValue, ValueText(def));
}

// ---- light source ----------------------------------------------------------------------------

namespace {
constexpr std::int32_t kQuibLightId = 39, kHisLightId = 51;
}

bool CCameraLightSourceDlg::Supported() const { return context_.capabilities.Has(kSupportLightSource); }

// Reads the light level through the capture handle. Each of the two families has its own call and
// its own id, and the Quib flag is tested first, in the same order as in the slider handler and in
// RefreshFromCamera; reads and writes must keep matching. Returns false for other cameras and on
// failure, and `v` is then not to be used.
bool CCameraLightSourceDlg::ReadEngine(std::int32_t& v) const {
  if (context_.kind != kKindUvc || !context_.captureHandle) return false;
  if (context_.familyFlags & access::kFamilyQuib) return ravek_get_quib(context_.captureHandle, kQuibLightId, &v) >= 0;
  if (context_.familyFlags & access::kFamilyNxp) return ravek_get_his(context_.captureHandle, kHisLightId, &v) >= 0;
  return false;
}

// The one place that shows a level read from a camera or reported by it. It records the level in
// `last_`, which is what Poll compares against, so slider, label and `last_` stay in step.
void CCameraLightSourceDlg::Show(std::int32_t v) {
  last_ = v;
  if (wxSlider* s = Slider(kIdRateSlider)) s->SetValue(v);
  SetText(kIdValue, wxString::Format("%d", v));
}

void CCameraLightSourceDlg::OnDialogCreated() {
  OnScroll(kIdRateSlider, [this] {
    wxSlider* s = Slider(kIdRateSlider);
    if (!s || !Supported()) return;
    // `last_` is updated before the write so that the next Poll, reading the same level back,
    // finds no change and leaves the slider alone.
    last_ = s->GetValue();
    SetText(kIdValue, wxString::Format("%d", last_));
    if (context_.kind == kKindUvc && context_.captureHandle) {
      if (context_.familyFlags & access::kFamilyQuib) (void)ravek_put_quib(context_.captureHandle, kQuibLightId, last_);
      else if (context_.familyFlags & access::kFamilyNxp) (void)ravek_put_his(context_.captureHandle, kHisLightId, last_);
    } else if (context_.kind == kKindNetwork && context_.camera && pane_) {
      // As in the bit-rate group, camera reports are held off during a drag; OnReleased clears the
      // flag.
      dragging_ = true;
      pane_->Environment().network.PutPara(context_.camera, access::kParaLightSource, last_);
    } else if (Cam()) {
      Write(VONDRA_OPTION_LIGHTSOURCE, last_);
    }
  });
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) { e.Skip(), OnReleased(); }, kIdRateSlider);
  // Making the dialog the timer's owner is what sends the timer events to the handler bound below.
  // The timer repeats every 1000 ms, so a level changed on the camera shows up about a second
  // later at most.
  timer_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
  timer_.Start(1000);
}

// Tries the routes in turn: the vondra camera, the two capture-handle families, then the network.
// `on` stays false unless a route supplies a range, and then the slider is disabled and its range,
// position and label are left as they were.
void CCameraLightSourceDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  bool on = false;
  std::int32_t lo = 0, hi = 0, def = 0, v = 0;
  if (Supported() && Cam()) {
    int most = 0, value = 0;
    // The maximum decides whether the slider can be used. If only the current level cannot be
    // read, the slider is enabled at 0.
    if (Read(VONDRA_OPTION_LIGHTSOURCE_MAX, most)) {
      on = true, hi = most, last_ = -1;
      if (Read(VONDRA_OPTION_LIGHTSOURCE, value)) v = value;
    }
  } else if (Supported() && context_.kind == kKindUvc && context_.captureHandle &&
             (context_.familyFlags & access::kFamilyQuib)) {
    on = ravek_range_quib(context_.captureHandle, kQuibLightId, &lo, &hi, &def) >= 0;
    if (on) (void)ravek_get_quib(context_.captureHandle, kQuibLightId, &v);
  } else if (Supported() && context_.kind == kKindUvc && context_.captureHandle &&
             (context_.familyFlags & access::kFamilyNxp)) {
    // This family must also report a non-empty range: limits of 0 and 0 leave the slider disabled,
    // while the Quib branch accepts any successful range call.
    on = ravek_range_his(context_.captureHandle, kHisLightId, &lo, &hi, &def) >= 0 && lo < hi;
    if (on) (void)ravek_get_his(context_.captureHandle, kHisLightId, &v);
  } else if (Supported() && context_.kind == kKindNetwork && context_.camera && pane_) {
    const TarnelmParameter& p = context_.netInfo.parameters[access::kParaLightSource];
    // The parameter's default stands in for the level in case GetPara does not fill `v`.
    on = true, lo = p.minimum, hi = p.maximum, v = p.defaultValue, last_ = -1;
    pane_->Environment().network.GetPara(context_.camera, access::kParaLightSource, &v);
  }
  s->Enable(on);
  if (!on) return;
  // The range must be in place before Show sets the position.
  s->SetRange(lo, std::max(lo, hi));
  Show(v);
}

void CCameraLightSourceDlg::OnSettingsReloaded(std::uint8_t) {
  int v = 0;
  // Only the vondra route is read again here; Poll covers the capture-handle cameras and
  // OnCameraParam the network ones.
  if (Supported() && Cam() && Read(VONDRA_OPTION_LIGHTSOURCE, v)) Show(v);
}

void CCameraLightSourceDlg::Poll() {
  // Only the engine cameras change it by themselves, and only an open group shows it.
  std::int32_t v = 0;
  // The order of the tests matters: the camera is queried only after the cheap checks pass, so a
  // hidden group causes no traffic every second. An unchanged level returns before Show, which
  // avoids needless redraws.
  if (!Supported() || !IsShownOnScreen() || !ReadEngine(v) || v == last_) return;
  Show(v);
}

void CCameraLightSourceDlg::OnReleased() {
  dragging_ = false;
  if (context_.kind != kKindNetwork || !context_.camera || !pane_) return;
  // Starts from the default, then takes the level the camera holds after the drag and shows that
  // in place of the last position sent.
  std::int32_t v = context_.netInfo.parameters[access::kParaLightSource].defaultValue;
  pane_->Environment().network.GetPara(context_.camera, access::kParaLightSource, &v);
  Show(v);
}

void CCameraLightSourceDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  // During a drag the report is dropped, so the slider does not jump back to an earlier level
  // under the user's hand.
  if (id == access::kParaLightSource && !dragging_ && context_.kind == kKindNetwork)
    Show(static_cast<std::int32_t>(value));
}

// ---- black level -----------------------------------------------------------------------------

void CCameraBlackLevelDlg::OnDialogCreated() {
  OnScroll(kIdRateSlider, [this] {
    wxSlider* s = Slider(kIdRateSlider);
    const std::uint64_t flags = context_.ModelFlags();
    if (!s || !Cam() || !(flags & 0x15)) return;
    int deep = 0;
    // A bit depth that cannot be read counts as off, and the cap is then the one for the normal
    // depth.
    const bool deepOn = Read(VONDRA_OPTION_BITDEPTH, deep) && deep != 0;
    // The slider's range comes from BlackLevelMaximum, but the value written is limited by
    // BlackLevelCap. With a cap of 31, a position of 40 writes 31, and the label shows that 31
    // because it is set from `v`.
    const int v = std::min(s->GetValue(), BlackLevelCap(flags, deepOn));
    Write(VONDRA_OPTION_BLACKLEVEL, v);
    SetText(kIdValue, wxString::Format("%d", v));
  });
}

// Being able to read the black level decides whether the slider is enabled. On failure, range and
// labels are left alone.
void CCameraBlackLevelDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  int v = 0, format = 0;
  if (!Read(VONDRA_OPTION_BLACKLEVEL, v)) {
    s->Enable(false);
    return;
  }
  s->Enable(true);
  // The maximum depends on the pixel format, so an unreadable format is taken as 8-bit raw.
  if (!Read(VONDRA_OPTION_PIXEL_FORMAT, format)) format = access::kPixelRaw8;
  const std::int32_t most = BlackLevelMaximum(context_.ModelFlags(), format);
  // The range comes first: a level above the old maximum would otherwise be cut when the position
  // is set.
  s->SetRange(0, most);
  SetText(kIdMax, wxString::Format("%d", most));
  s->SetValue(v);
  SetText(kIdValue, wxString::Format("%d", v));
}

// ---- sharpening ------------------------------------------------------------------------------

void CCameraUsmDlg::OnDialogCreated() {
  if (wxSlider* s = Slider(kIdRateSlider)) s->SetRange(0, 500);
  if (wxSlider* s = Slider(kIdRateSlider2)) s->SetRange(1, 10);
  if (wxSlider* s = Slider(kIdRateSlider3)) s->SetRange(0, 255);
  for (int id : {kIdStrength, kIdRadius, kIdThreshold}) SetText(id, "0");
  // One handler serves all three sliders, because the camera takes strength, radius and threshold
  // as a single packed value.
  for (int id : {kIdRateSlider, kIdRateSlider2, kIdRateSlider3}) OnScroll(id, [this] { Moved(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// Unpacks one option value into the three sliders and their labels. Reading, moving and resetting
// all end here, so the display always comes from a packed value.
void CCameraUsmDlg::ShowValues(std::int32_t packed) {
  const Sharpening v = UnpackSharpening(packed);
  const std::pair<int, int> parts[] = {{kIdRateSlider, v.strength}, {kIdRateSlider2, v.radius}, {kIdRateSlider3, v.threshold}};
  for (const auto& [id, value] : parts)
    if (wxSlider* s = Slider(id)) s->SetValue(value);
  SetText(kIdStrength, wxString::Format("%d", v.strength));
  SetText(kIdRadius, wxString::Format("%d", v.radius));
  SetText(kIdThreshold, wxString::Format("%d", v.threshold));
}

void CCameraUsmDlg::RefreshFromCamera() {
  int v = 0;
  // A single read decides for the whole group, since the three settings share one option; sliders
  // and Defaults button are enabled or disabled together.
  const bool on = Cam() && Read(VONDRA_OPTION_SHARPENING, v);
  for (int id : {kIdRateSlider, kIdRateSlider2, kIdRateSlider3, kIdDefaults}) EnableControl(id, on);
  if (on) ShowValues(v);
}

// Moving one slider sends all three positions, so the two others must already hold the camera's
// values; RefreshFromCamera puts them there. If any slider is missing nothing is sent, as a
// partial value would overwrite the remaining settings.
void CCameraUsmDlg::Moved() {
  wxSlider *a = Slider(kIdRateSlider), *b = Slider(kIdRateSlider2), *c = Slider(kIdRateSlider3);
  if (!a || !b || !c || !Cam()) return;
  const std::int32_t packed = PackSharpening({a->GetValue(), b->GetValue(), c->GetValue()});
  Write(VONDRA_OPTION_SHARPENING, packed);
  // Showing the packed value, not the raw positions, makes the display match what was sent.
  ShowValues(packed);
}

void CCameraUsmDlg::OnDefaults() {
  if (!Cam()) return;
  // The default is already in packed form and is written and shown without going through
  // PackSharpening.
  Write(VONDRA_OPTION_SHARPENING, kSharpeningDefault);
  ShowValues(kSharpeningDefault);
}

// ---- noise reduction -------------------------------------------------------------------------

void CCameraNrDlg::OnDialogCreated() {
  if (wxSlider* s = Slider(kIdRateSlider)) s->SetRange(0, 100);
  SetText(kIdMax, "100");
  // The lower label pairs the number 0 with a text from the string table, in the form "0 (text)".
  SetText(kIdMin, wxString::Format("%u (%s)", 0u, lorvan_string("ids_dis")));
  OnScroll(kIdRateSlider, [this] {
    wxSlider* s = Slider(kIdRateSlider);
    if (!s || !Cam()) return;
    Write(VONDRA_OPTION_DENOISE, s->GetValue());
    SetText(kIdValue, wxString::Format("%d", s->GetValue()));
  });
}

// Enables the slider only if the option can be read; the fixed range 0..100 set in OnDialogCreated
// is not touched.
void CCameraNrDlg::RefreshFromCamera() {
  wxSlider* s = Slider(kIdRateSlider);
  if (!s) return;
  int v = 0;
  if (Read(VONDRA_OPTION_DENOISE, v)) {
    s->Enable(true);
    s->SetValue(v);
    SetText(kIdValue, wxString::Format("%d", v));
  } else {
    // With an open capture handle the unreadable setting is shown as 0; without one, the last
    // value stays visible in the disabled slider.
    if (context_.captureHandle) {
      s->SetValue(0);
      SetText(kIdValue, "0");
    }
    s->Enable(false);
  }
}

// Maps each DialogClass to a function that creates its group for a given context. The groups are
// made only when such a function is called, so registering costs no window and needs no camera.
void RegisterRateQualityDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Speed, [](const CameraPaneContext& c) { return new CCameraSpeedDlg(c); });
  makers.Register(DialogClass::Precise, [](const CameraPaneContext& c) { return new CCameraPreciseDlg(c); });
  // The same class also has a bandwidth mode; `false` selects the panel without those controls.
  makers.Register(DialogClass::Framerate,
                  [](const CameraPaneContext& c) { return new CCameraFramerateDlg(c, false); });
  makers.Register(DialogClass::Overclock, [](const CameraPaneContext& c) { return new CCameraOverclockDlg(c); });
  makers.Register(DialogClass::Bps, [](const CameraPaneContext& c) { return new CCameraBpsDlg(c); });
  makers.Register(DialogClass::LightSource, [](const CameraPaneContext& c) { return new CCameraLightSourceDlg(c); });
  makers.Register(DialogClass::BlackLevel, [](const CameraPaneContext& c) { return new CCameraBlackLevelDlg(c); });
  makers.Register(DialogClass::Usm, [](const CameraPaneContext& c) { return new CCameraUsmDlg(c); });
  makers.Register(DialogClass::Nr, [](const CameraPaneContext& c) { return new CCameraNrDlg(c); });
}

}  // namespace lumavist::camerapane
