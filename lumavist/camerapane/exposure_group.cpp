/*
 * Drives the exposure, gain and auto exposure controls for two kinds of camera: a library camera
 * called through ICam, and a network camera read and written through numbered parameters.
 * PrepareControls builds and binds the controls, RefreshFromCamera enables them and loads ranges
 * and values, and user actions then write to the camera and redraw. Camera changes come back
 * through OnExposureChanged or OnNetworkParam. These paths share the current time, the ranges and
 * the pending flags that keep a dragged slider still. Notices from library threads pass through a
 * locked table and the event queue before they touch a control.
 */
#include "camerapane/exposure_group.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

wxDEFINE_EVENT(EVT_EXPOSURE_CHANGED, wxThreadEvent);

// Queues the change instead of handling it at once, so it may be called from a camera thread;
// QueueEvent takes ownership of the event. The code `what` is read by OnExposureChanged: 0 also
// refreshes the target, 1 refreshes exposure and gain, and 2 may switch auto exposure back on.
void PostExposureChanged(wxEvtHandler* dialog, int what) {
  if (!dialog) return;
  auto* event = new wxThreadEvent(EVT_EXPOSURE_CHANGED);
  event->SetInt(what);
  dialog->QueueEvent(event);
}

// ---- notices from the camera library's threads -----------------------------------------------

namespace {

// Maps number keys to live dialogs. The camera library is given the key as its context, not the
// dialog's address, so a callback that comes after Unregister finds no entry and does nothing. The
// keys start at 1, which leaves a null context free to mean "not registered".
struct NoticeTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, wxEvtHandler*> dialogs;
  std::uintptr_t next = 1;
};
NoticeTable& Notices() {
  static NoticeTable table;
  return table;
}

}  // namespace

void* ExposureNoticeRegistry::Register(wxEvtHandler* dialog) {
  NoticeTable& t = Notices();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t key = t.next++;
  t.dialogs[key] = dialog;
  return reinterpret_cast<void*>(key);
}

void ExposureNoticeRegistry::Unregister(void* context) {
  NoticeTable& t = Notices();
  std::lock_guard lock(t.mutex);
  t.dialogs.erase(reinterpret_cast<std::uintptr_t>(context));
}

void ExposureNoticeRegistry::Callback(void* context) {
  NoticeTable& t = Notices();
  // The lock is held while the event is queued, so Unregister cannot return in the middle of it; a
  // dialog that has unregistered gets no further notice from here and may be destroyed.
  std::lock_guard lock(t.mutex);
  const auto it = t.dialogs.find(reinterpret_cast<std::uintptr_t>(context));
  if (it != t.dialogs.end()) PostExposureChanged(it->second, 0);
}

// ---- value button ------------------------------------------------------------------------------

CExposureButton::CExposureButton(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  // wxAutoBufferedPaintDC in OnPaint requires this background style, which also keeps the
  // background from being erased separately.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CExposureButton::OnPaint, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
    e.Skip();
    if (hovering_) return;
    hovering_ = true;
    Refresh();
  });
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
    e.Skip();
    hovering_ = false;
    Refresh();
  });
  Bind(wxEVT_LEFT_UP, &CExposureButton::OnClick, this);
}

void CExposureButton::SetLabel(const wxString& label) {
  // Notices set the same text again and again; leaving here spares a repaint for each of them.
  if (label == GetLabel()) return;
  wxControl::SetLabel(label);
  Refresh();
}

// The sample is the largest 32-bit time in microseconds, 4294967295, written as seconds and
// milliseconds, with a little room around it.
wxSize CExposureButton::DoGetBestSize() const { return GetTextExtent("4294s967.295ms") + wxSize(12, 8); }

void CExposureButton::OnClick(wxMouseEvent& event) {
  event.Skip();
  if (!IsEnabled()) return;
  // Sends an ordinary button event with this control's id. As a command event it travels up to the
  // dialog, where PrepareControls has bound the handlers by id.
  wxCommandEvent click(wxEVT_BUTTON, GetId());
  click.SetEventObject(this);
  ProcessWindowEvent(click);
}

CExposureButton* PlaceValueButton(wxWindow* dialog, int id) {
  // The layout's placeholder is a container of its own; a button inside it would be moved
  // by the anchors within the container, out of sight. The button takes its place instead.
  wxWindow* placeholder = dialog ? dialog->FindWindow(wxString::Format("%d_container", id)) : nullptr;
  if (!placeholder) return nullptr;
  // The button is a child of the dialog itself and carries the control id, so FindWindow and the
  // anchors find it. Position and size must be read before the placeholder is destroyed.
  auto* button = new CExposureButton(dialog, id, placeholder->GetPosition(), placeholder->GetSize());
  button->MoveAfterInTabOrder(placeholder);
  placeholder->Destroy();
  return button;
}

void CExposureButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxRect r = GetClientRect();
  wxWindow* parent = GetParent();
  // Background, font and text colour come from the parent, so the value looks like plain text on
  // the dialog until the mouse is over it.
  dc.SetBackground(wxBrush(parent ? parent->GetBackgroundColour() : GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(parent ? parent->GetFont() : GetFont());
  const wxString text = GetLabel().Left(128);
  if (hovering_ && IsEnabled()) {
    // Over the text the value shows as a push button.
    wxRendererNative::Get().DrawPushButton(this, dc, r, wxCONTROL_CURRENT);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    dc.DrawLabel(text, r, wxALIGN_CENTRE);
    return;
  }
  dc.SetTextForeground(IsEnabled() ? (parent ? parent->GetForegroundColour() : GetForegroundColour())
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  dc.DrawLabel(text, r.Deflate(2, 0), wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
}

// ---- shared access ------------------------------------------------------------------------------

bool SuspensionWanted(std::uint32_t stateMask, const SuspendRule& rule) {
  // Stitching decides alone when both bits are set: with stitch off and edf on in the rule, a
  // running stitch gives false even while focus stacking runs too.
  if (stateMask & kStateLiveStitch) return rule.stitch;
  return (stateMask & kStateLiveFocusStack) && rule.edf;
}

const ExposureServices& ExposureGroupAccess::Services() const {
  // A static empty set, because a reference is returned; without a pane the callers find empty
  // functions, which they test before calling.
  static const ExposureServices none;
  return pane_ ? pane_->Environment().exposure : none;
}

const settings::Profile* ExposureGroupAccess::Profile() const { return pane_ ? pane_->Environment().profile : nullptr; }

std::int32_t ExposureGroupAccess::GainShowMode() const {
  const bool astronomy = pane_ && pane_->Environment().astronomy;
  const settings::Profile* p = Profile();
  const std::int32_t fallback = astronomy ? kGainMultiplier : kGainPercent;
  return p ? p->GetInt("Settings", "GainShow", fallback) : fallback;
}

SuspendRule ExposureGroupAccess::Suspension() const {
  const settings::Profile* p = Profile();
  if (!p) return {};
  // A key missing from the profile counts as 1, so auto exposure is suspended in both modes unless
  // the profile says 0.
  return {p->GetInt("Stitch", "DisableAutoExpo", 1) != 0, p->GetInt("Edf", "DisableAutoExpo", 1) != 0};
}

HRESULT ExposureGroupAccess::GetParam(std::uint32_t id, std::int32_t* value) const {
  // Any other kind of camera, a missing camera or a missing reader answers E_NOTIMPL and leaves
  // *value untouched. Callers can therefore test SUCCEEDED without asking for the kind first.
  if (context_.kind != kKindNetwork || !context_.camera || !pane_ || !pane_->Environment().getNetworkParam)
    return E_NOTIMPL;
  return pane_->Environment().getNetworkParam(context_.camera, id, value);
}

HRESULT ExposureGroupAccess::PutParam(std::uint32_t id, std::int32_t value) const {
  if (context_.kind != kKindNetwork || !context_.camera || !Services().putNetworkParam) return E_NOTIMPL;
  return Services().putNetworkParam(context_.camera, id, value);
}

int ExposureGroupAccess::RunModal(wxDialog& dialog) const {
  const ExposureServices& s = Services();
  return s.runModal ? s.runModal(dialog) : dialog.ShowModal();
}

vondra::ICam* ExposureGroupAccess::LibraryCamera() const {
  // The kind must be tested before the cast, since the same pointer holds a network camera's
  // handle in the other case. A null result also serves the group as the test for "not a library
  // camera".
  return context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
}

// ---- the group -----------------------------------------------------------------------------------

CCameraExposureBaseDlg::CCameraExposureBaseDlg(const CameraPaneContext& context, bool withOptions)
    : CCameraBaseDlg(context), access_(context), withOptions_(withOptions) {
  LoadExposureGroupTemplates();
}

CCameraExposureBaseDlg::~CCameraExposureBaseDlg() {
  // Takes the dialog out of the notice table before it is gone, so that a callback still under way
  // on a library thread cannot post to a destroyed dialog.
  if (noticeContext_) ExposureNoticeRegistry::Unregister(noticeContext_);
}

CCameraExposureDlg::CCameraExposureDlg(const CameraPaneContext& context) : CCameraExposureBaseDlg(context, true) {
  AddAnchor(kIdOptions, kAnchorHalfStretch);
  AddAnchor(kIdDefaults, kAnchorHalfRight);
  AddAnchor(kIdTargetValue, kAnchorRight);
  AddAnchor(kIdExposureText, kAnchorRightFixed);
  AddAnchor(kIdGainText, kAnchorRightFixed);
  AddAnchor(kIdTarget, kAnchorStretch);
  AddAnchor(kIdExposure, kAnchorStretch);
  AddAnchor(kIdGain, kAnchorStretch);
}

CCameraExposureTarnelmDlg::CCameraExposureTarnelmDlg(const CameraPaneContext& context)
    : CCameraExposureBaseDlg(context, false) {
  // This variant is built without options, so PrepareControls hides that button and the defaults
  // button is centred.
  AddAnchor(kIdDefaults, kAnchorCentre);
  AddAnchor(kIdTargetValue, kAnchorRight);
  AddAnchor(kIdExposureText, kAnchorRightFixed);
  AddAnchor(kIdGainText, kAnchorRightFixed);
  AddAnchor(kIdTarget, kAnchorStretch);
  AddAnchor(kIdExposure, kAnchorStretch);
  AddAnchor(kIdGain, kAnchorStretch);
}

// Null when the control is absent or is not a slider; the setters below then do nothing, so a
// layout may leave controls out.
wxSlider* CCameraExposureBaseDlg::Slider(int id) const { return dynamic_cast<wxSlider*>(FindWindow(id)); }

void CCameraExposureBaseDlg::SetSliderRange(int id, int low, int high) {
  // A slider needs a range of at least one step.
  if (wxSlider* s = Slider(id)) s->SetRange(low, std::max(high, low + 1));
}

// wxSlider sends no event for a value set by code, so showing the camera's value here does not
// write it back to the camera.
void CCameraExposureBaseDlg::SetSlider(int id, int value) {
  if (wxSlider* s = Slider(id)) s->SetValue(value);
}

void CCameraExposureBaseDlg::EnableId(int id, bool on) {
  if (wxWindow* w = FindWindow(id)) w->Enable(on);
}

bool CCameraExposureBaseDlg::Checked(int id) const {
  const auto* box = dynamic_cast<const wxCheckBox*>(FindWindow(id));
  return box && box->GetValue();
}

void CCameraExposureBaseDlg::SetChecked(int id, bool on) {
  if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id))) box->SetValue(on);
}

void CCameraExposureBaseDlg::PrepareControls() {
  access_.SetPaneWindow(pane_);
  // The placeholders are replaced first, because later code finds the value buttons by these ids.
  // The handlers below are bound on the dialog and reach the buttons through event propagation.
  for (int id : {kIdExposureText, kIdGainText}) PlaceValueButton(this, id);
  if (!withOptions_)
    if (wxWindow* w = FindWindow(kIdOptions)) w->Hide();
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoExposureClicked(); }, kIdAuto);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExposureButton(); }, kIdExposureText);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGainButton(); }, kIdGainText);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOptions(); }, kIdOptions);
  Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
    switch (e.GetId()) {
      case kIdTarget: OnTargetScrolled(e.GetInt()); break;
      case kIdExposure: OnExposureScrolled(e.GetInt()); break;
      case kIdGain: OnGainScrolled(e.GetInt()); break;
      default: e.Skip();
    }
  });
  // A drag marks its slider pending until the release, so notices do not move it meanwhile.
  Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) {
    e.Skip();
    // The exposure flag is set for both kinds of camera, as RefreshExposureDisplay tests it for
    // both. The gain and target flags are consulted just for network cameras.
    if (e.GetId() == kIdExposure) expPending_ = true;
    if (e.GetId() == kIdGain && active_ && IsNetwork()) gainPending_ = true;
    if (e.GetId() == kIdTarget && IsNetwork()) targetPending_ = true;
  });
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
    e.Skip();
    OnSliderReleased(e.GetId());
  });
  Bind(EVT_EXPOSURE_CHANGED, [this](wxThreadEvent& e) { OnExposureChanged(e.GetInt()); });
}

void CCameraExposureBaseDlg::OnDialogCreated() {
  SetSliderRange(kIdTarget, kAeTargetLow, kAeTargetHigh);
  // Keeps the value buttons' places as laid out, before FitValueButtons resizes them for a library
  // camera; a network camera gets these back.
  savedExposureRect_ = AnchorRectOf(kIdExposureText);
  savedGainRect_ = AnchorRectOf(kIdGainText);
}

// True when the camera has no auto exposure target parameter, so the target slider has to work on
// exposure compensation instead. NoParam17 tells whether that one is missing as well; when both
// are true the slider has nothing to set.
bool CCameraExposureBaseDlg::TargetViaParam17() const {
  return context_.netInfo.parameters[TARNELM_PARA_AE_TARGET].unsupported != 0;
}
bool CCameraExposureBaseDlg::NoParam17() const {
  return context_.netInfo.parameters[access::kParaExposureCompensation].unsupported != 0;
}
std::uint32_t CCameraExposureBaseDlg::TargetParam() const {
  // With neither parameter supported this still returns the compensation id, so OnTargetScrolled
  // rules that case out before it writes.
  return TargetViaParam17() ? access::kParaExposureCompensation : TARNELM_PARA_AE_TARGET;
}

std::uint32_t CCameraExposureBaseDlg::RealExposure() const {
  // Stays 0 for a network camera. Callers take this reading before a change and hand it to
  // NotifyExposureProgress as the value to compare with.
  std::uint32_t r = 0;
  if (vondra::ICam* cam = access_.LibraryCamera()) cam->get_RealExpoTime(&r);
  return r;
}

void CCameraExposureBaseDlg::ResetCamera() {
  // Has to run while the old camera is still in the context, since the callback is withdrawn
  // through it. The key is dropped after that, and a notice already on its way then finds no
  // entry.
  if (vondra::ICam* cam = access_.LibraryCamera()) cam->put_ExpoCallback(nullptr, nullptr);
  if (noticeContext_) {
    ExposureNoticeRegistry::Unregister(noticeContext_);
    noticeContext_ = nullptr;
  }
}

void CCameraExposureBaseDlg::RefreshFromCamera() {
  access_.SetPaneWindow(pane_);
  suspended_ = false;
  // active_ tells whether exposure and gain may be written. It is true for a library camera, and
  // for a network camera when its auto exposure can be switched.
  active_ = false;
  static constexpr int kAll[] = {kIdAuto, kIdTarget, kIdExposure, kIdGain, kIdExposureText, kIdGainText, kIdDefaults,
                                 kIdOptions};
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) {
    for (int id : kAll) EnableId(id, false);
    // With no camera the ranges go to zero as well, so the limits of the previous camera do not
    // linger.
    gainMin_ = gainMax_ = gainDef_ = 0;
    expMin_ = expMax_ = expDef_ = 0;
    current_ = 0;
    return;
  }
  if (cam) {
    active_ = true;
    SetSliderRange(kIdTarget, kAeTargetLow, kAeTargetHigh);
    if (wxWindow* label = FindWindow(kIdTargetLabel))
      label->SetLabel(wxString::Format("%s:", lorvan_string("ids_expta")));
    for (int id : kAll) EnableId(id, true);
    // The key is made before the callback is set, because a notice may arrive from another thread
    // at once. A repeated refresh keeps the key it already has.
    if (!noticeContext_) noticeContext_ = ExposureNoticeRegistry::Register(this);
    cam->put_ExpoCallback(&ExposureNoticeRegistry::Callback, noticeContext_);
  } else {
    const TarnelmDeviceInfo& info = context_.netInfo;
    const bool canSwitch = info.parameters[TARNELM_PARA_AUTO_EXPOSURE].unsupported == 0;
    EnableId(kIdAuto, canSwitch);
    active_ = canSwitch;
    wxWindow* label = FindWindow(kIdTargetLabel);
    // Three cases for a network camera: its own target parameter, exposure compensation under
    // another label, or neither, which leaves the slider disabled.
    if (!TargetViaParam17()) {
      if (label) label->SetLabel(wxString::Format("%s:", lorvan_string("ids_expta")));
      const TarnelmParameter& p = info.parameters[TARNELM_PARA_AE_TARGET];
      SetSliderRange(kIdTarget, static_cast<std::int16_t>(p.minimum), static_cast<std::int16_t>(p.maximum));
      EnableId(kIdTarget, true);
    } else if (!NoParam17()) {
      if (label) label->SetLabel(wxString::Format("%s:", lorvan_string("ids_ec")));
      const TarnelmParameter& p = info.parameters[access::kParaExposureCompensation];
      // The cast reads the low 16 bits as a signed number, so a minimum of 65436 becomes -100 and
      // the range can extend below zero.
      SetSliderRange(kIdTarget, static_cast<std::int16_t>(p.minimum), static_cast<std::int16_t>(p.maximum));
      EnableId(kIdTarget, true);
    } else {
      if (label) label->SetLabel(wxString::Format("%s:", lorvan_string("ids_expta")));
      EnableId(kIdTarget, false);
    }
    for (int id : {kIdExposure, kIdGain, kIdExposureText, kIdGainText, kIdDefaults}) EnableId(id, active_);
  }
  // The ranges come first, since FitValueButtons measures with expMax_. ReadRanges also loads the
  // values, and that applies the auto exposure state on top of the enabling done above.
  ReadRanges();
  FitValueButtons();
}

void CCameraExposureBaseDlg::FitValueButtons() {
  if (access_.LibraryCamera()) {
    // Room for the longest time of this camera.
    wxWindow* button = FindWindow(kIdExposureText);
    if (!button) return;
    // Whole seconds come from the maximum and the rest is the widest fraction: 15000000
    // microseconds is measured as "15s999.999ms".
    const int w = button->GetTextExtent(wxString::Format("%us999.999ms", expMax_ / 1000000u)).x;
    if (w <= 0) return;
    // Measured for each camera afresh, so a short maximum after a long one narrows the
    // buttons again.
    const int margin = FromDIP(16);
    bool moved = false;
    for (int id : {kIdExposureText, kIdGainText}) {
      std::optional<AnchorRect> r = AnchorRectOf(id);
      if (!r) continue;
      // The right edge stays and the left one moves: with a right edge of 300, a text width of 80
      // and a margin of 16 the button starts at 204.
      r->left = r->right - w - margin;
      SetAnchorRect(id, *r);
      moved = true;
    }
    if (moved) Relayout();
    return;
  }
  bool restored = false;
  const auto restore = [&](int id, const std::optional<AnchorRect>& saved) {
    const std::optional<AnchorRect> r = AnchorRectOf(id);
    // Rectangles that already match are skipped, so changing from one network camera to another
    // causes no new layout.
    if (r && saved && *r != *saved) {
      SetAnchorRect(id, *saved);
      restored = true;
    }
  };
  restore(kIdExposureText, savedExposureRect_);
  restore(kIdGainText, savedGainRect_);
  if (restored) Relayout();
}

void CCameraExposureBaseDlg::ReadRanges() {
  if (vondra::ICam* cam = access_.LibraryCamera()) {
    cam->get_ExpoAGainRange(&gainMin_, &gainMax_, &gainDef_);
    cam->get_ExpTimeRange(&expMin_, &expMax_, &expDef_);
    cam->get_ExpoTime(&current_);
  } else if (IsNetwork()) {
    const TarnelmDeviceInfo& info = context_.netInfo;
    const TarnelmParameter& e = info.parameters[TARNELM_PARA_EXPOSURE];
    const TarnelmParameter& g = info.parameters[TARNELM_PARA_GAIN];
    expMin_ = static_cast<std::uint32_t>(e.minimum);
    expMax_ = static_cast<std::uint32_t>(e.maximum);
    expDef_ = static_cast<std::uint32_t>(e.defaultValue);
    // Gain is handled as a 16-bit number in the group, so the low 16 bits of the network parameter
    // are kept; exposure times use 32 bits.
    gainMin_ = static_cast<std::uint16_t>(g.minimum);
    gainMax_ = static_cast<std::uint16_t>(g.maximum);
    gainDef_ = static_cast<std::uint16_t>(g.defaultValue);
  }
  const ExposureSliderRange r = ExposureSliderRangeOf(expMin_, expMax_);
  SetSliderRange(kIdExposure, static_cast<int>(r.lo), static_cast<int>(r.hi));
  SetSliderRange(kIdGain, gainMin_, gainMax_);
  // The slider ranges must be set before the values are loaded, because wxSlider keeps a value
  // within its range and the time is converted with expMin_ and expMax_.
  OnSettingsReloaded(0);
  if (access_.LibraryCamera()) NotifyExposureProgress(0);
}

void CCameraExposureBaseDlg::OnSettingsReloaded(std::uint8_t) {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) return;
  // Read before the display is updated, so that the later call reports progress just when the real
  // exposure differs from this reading.
  const std::uint32_t r = cam ? RealExposure() : 0;
  if (cam) {
    int on = 0;
    // Each value is fetched on its own, and a failed read leaves that control as it was without
    // stopping the others.
    if (SUCCEEDED(cam->get_AutoExpoEnable(&on))) {
      SetChecked(kIdAuto, on != 0);
      ApplyAutoExposureState(on != 0);
    }
    std::uint16_t target = 0;
    if (SUCCEEDED(cam->get_AutoExpoTarget(&target))) SetTarget(target);
    std::uint32_t t = 0;
    if (SUCCEEDED(cam->get_ExpoTime(&t))) {
      current_ = t;
      // Zero makes any other time count as changed, so RefreshExposureDisplay writes the label
      // again even if the number is the same as before.
      shown_ = 0;
      RefreshExposureDisplay();
      NotifyExposureProgress(r);
    }
    std::uint16_t gain = 0;
    if (SUCCEEDED(cam->get_ExpoAGain(&gain))) {
      SetSlider(kIdGain, gain);
      ShowGain(gain);
    }
    return;
  }
  std::int32_t v = 0;
  if (SUCCEEDED(access_.GetParam(TARNELM_PARA_AUTO_EXPOSURE, &v))) {
    SetChecked(kIdAuto, v != 0);
    ApplyAutoExposureState(v != 0);
  }
  if (SUCCEEDED(access_.GetParam(TARNELM_PARA_AE_TARGET, &v))) SetTarget(v);
  if (SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &v))) {
    current_ = static_cast<std::uint32_t>(v);
    shown_ = 0;
    RefreshExposureDisplay();
  }
  if (SUCCEEDED(access_.GetParam(TARNELM_PARA_GAIN, &v))) {
    SetSlider(kIdGain, v);
    ShowGain(static_cast<std::uint16_t>(v));
  }
}

void CCameraExposureBaseDlg::SetTarget(int value) {
  SetSlider(kIdTarget, value);
  if (wxWindow* w = FindWindow(kIdTargetValue)) w->SetLabel(wxString::Format("%d", value));
}

void CCameraExposureBaseDlg::ShowGain(std::uint16_t gain) {
  if (wxWindow* w = FindWindow(kIdGainText)) {
    w->SetLabel(FormatGain(gain, gainMin_, access_.GainShowMode()));
    w->Refresh();
  }
}

void CCameraExposureBaseDlg::RefreshExposureDisplay() {
  // Starts from the last known setting and prefers what the camera reports: the real exposure time
  // of a library camera, or the exposure parameter of a network camera. If the read fails,
  // current_ is shown. current_ itself is not changed here.
  std::uint32_t v = current_;
  if (vondra::ICam* cam = access_.LibraryCamera()) {
    std::uint32_t real = 0;
    if (SUCCEEDED(cam->get_RealExpoTime(&real))) v = real;
  } else if (IsNetwork()) {
    std::int32_t p = 0;
    if (SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &p))) v = static_cast<std::uint32_t>(p);
  }
  if (v != shown_) {
    shown_ = v;
    if (wxWindow* w = FindWindow(kIdExposureText)) {
      w->SetLabel(FormatExposureTime(v));
      w->Refresh();
    }
  }
  // During a drag the label follows the camera while the slider stays under the user's hand;
  // OnSliderReleased clears the flag and calls this again.
  if (!expPending_) SetSlider(kIdExposure, static_cast<int>(ExposureTimeToSlider(v, expMin_, expMax_)));
}

void CCameraExposureBaseDlg::NotifyExposureProgress(std::uint32_t previous) {
  if (!access_.LibraryCamera()) return;
  const std::uint32_t real = RealExposure();
  // Progress is counted in tenths of a second: a real exposure of 2500000 microseconds gives 25,
  // and anything below 100000 gives 0. A `previous` of 0 reports any exposure other than zero.
  if (real != previous && access_.Services().startExposureProgress)
    access_.Services().startExposureProgress(real / 100000u);
}

void CCameraExposureBaseDlg::ApplyAutoExposureState(bool on) {
  const bool library = access_.LibraryCamera() != nullptr;
  // The target slider follows auto exposure unless a network camera has neither target parameter;
  // it then stays disabled as RefreshFromCamera left it.
  if (library || !TargetViaParam17() || !NoParam17()) EnableId(kIdTarget, on);
  if (library) {
    UpdatePolicyEnabling();
  } else {
    // A network camera whose auto exposure cannot be switched is not active, so its exposure and
    // gain controls stay disabled whatever the box shows.
    const bool manual = !on && active_;
    for (int id : {kIdExposure, kIdExposureText, kIdGain, kIdGainText}) EnableId(id, manual);
  }
  if (pane_) pane_->PostAutoExposureState();
  // Queued with code 1, so exposure and gain are read again after the present handler has
  // finished; the target is left alone.
  PostExposureChanged(this, 1);
}

void CCameraExposureBaseDlg::UpdatePolicyEnabling() {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam) return;
  int policy = kAePolicyDefault;
  if (FAILED(cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &policy))) policy = kAePolicyDefault;
  // Reads the check box and not the camera, so callers set the box before they come here. A policy
  // that cannot be read counts as the default.
  const PolicyEnabling e = PolicyEnablingOf(Checked(kIdAuto), policy);
  EnableId(kIdExposure, e.exposure);
  EnableId(kIdExposureText, e.exposure);
  EnableId(kIdGain, e.gain);
  EnableId(kIdGainText, e.gain);
}

bool CCameraExposureBaseDlg::AutoExposureOn() const { return Checked(kIdAuto); }

void CCameraExposureBaseDlg::SetAutoExposure(bool on) {
  SetChecked(kIdAuto, on);
  // Setting a wxCheckBox by code sends no event, so the click handler is called directly to write
  // the change to the camera.
  OnAutoExposureClicked();
}

void CCameraExposureBaseDlg::OnAutoExposureClicked() {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) return;
  // A change made through this path ends a suspension, so a later end of stitching or stacking
  // does not override it. OnStateMask depends on this and sets the flag after its own call.
  suspended_ = false;
  const bool on = Checked(kIdAuto);
  if (cam) {
    cam->put_AutoExpoEnable(on ? 1 : 0);
  } else {
    if (context_.netInfo.parameters[TARNELM_PARA_AUTO_EXPOSURE].unsupported != 0) return;
    access_.PutParam(TARNELM_PARA_AUTO_EXPOSURE, on ? 1 : 0);
  }
  ApplyAutoExposureState(on);
}

void CCameraExposureBaseDlg::OnTargetScrolled(int position) {
  const int value = position & 0xFF;
  if (wxWindow* w = FindWindow(kIdTargetValue)) w->SetLabel(wxString::Format("%d", value));
  if (vondra::ICam* cam = access_.LibraryCamera()) {
    cam->put_AutoExpoTarget(static_cast<std::uint16_t>(position));
  } else if (IsNetwork()) {
    if (TargetViaParam17() && NoParam17()) return;
    access_.PutParam(TargetParam(), position);
  }
}

void CCameraExposureBaseDlg::OnExposureScrolled(int position) {
  vondra::ICam* cam = access_.LibraryCamera();
  // The real time before the write, for comparison afterwards; read any later it would already
  // include the new setting.
  const std::uint32_t r = cam ? RealExposure() : 0;
  const std::uint32_t t = SliderToExposureTime(static_cast<std::uint32_t>(position), expMin_, expMax_);
  // Stored before the redraw, which falls back to current_ when the camera cannot be read.
  current_ = t;
  if (cam) {
    cam->put_ExpoTime(t);
    RefreshExposureDisplay();
    NotifyExposureProgress(r);
  } else if (IsNetwork() && active_) {
    access_.PutParam(TARNELM_PARA_EXPOSURE, static_cast<std::int32_t>(t));
    RefreshExposureDisplay();
  }
}

void CCameraExposureBaseDlg::OnGainScrolled(int position) {
  ShowGain(static_cast<std::uint16_t>(position));
  if (vondra::ICam* cam = access_.LibraryCamera())
    cam->put_ExpoAGain(static_cast<std::uint16_t>(position));
  else if (IsNetwork() && active_)
    access_.PutParam(TARNELM_PARA_GAIN, position);
}

void CCameraExposureBaseDlg::OnSliderReleased(int sliderId) {
  std::int32_t v = 0;
  if (sliderId == kIdExposure) {
    // Must be cleared before the redraw, otherwise the slider would not move to the time the
    // camera actually reports.
    expPending_ = false;
    if (IsNetwork() && SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &v))) current_ = static_cast<std::uint32_t>(v);
    RefreshExposureDisplay();
  } else if (sliderId == kIdGain) {
    gainPending_ = false;
    // The flag is tested again after the read, so if a new gain change begins during the call its
    // slider position is kept.
    if (IsNetwork() && SUCCEEDED(access_.GetParam(TARNELM_PARA_GAIN, &v)) && !gainPending_) {
      SetSlider(kIdGain, v);
      ShowGain(static_cast<std::uint16_t>(v));
    }
  } else if (sliderId == kIdTarget) {
    targetPending_ = false;
    if (IsNetwork() && SUCCEEDED(access_.GetParam(TargetParam(), &v)) && !targetPending_) SetTarget(v);
  }
}

void CCameraExposureBaseDlg::OnExposureButton() {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) return;
  const std::uint32_t r = cam ? RealExposure() : 0;
  std::unique_ptr<CValueDlg> dialog;
  // The limit is ten seconds: a maximum of 9999999 microseconds still gets CExposureTimeDlg, and
  // 10000000 gets the dialog with seconds.
  if (expMax_ < 10000000u)
    dialog = std::make_unique<CExposureTimeDlg>();
  else
    dialog = std::make_unique<CExposureTimeSecDlg>();
  dialog->SetLimits(expMin_, expMax_, current_);
  if (!dialog->Build(this)) return;
  const int answer = access_.RunModal(*dialog);
  // The result is taken while the dialog still exists. Destroy then sees to the deletion, so the
  // unique_ptr has to let go; it frees the dialog itself just when Build fails.
  const std::uint32_t result = dialog->Result();
  dialog->Destroy();
  dialog.release();
  if (answer != wxID_OK) return;
  current_ = result;
  if (cam) {
    cam->put_ExpoTime(result);
    NotifyExposureProgress(r);
  } else if (context_.netInfo.parameters[TARNELM_PARA_AUTO_EXPOSURE].unsupported == 0) {
    access_.PutParam(TARNELM_PARA_EXPOSURE, static_cast<std::int32_t>(result));
  }
  RefreshExposureDisplay();
}

void CCameraExposureBaseDlg::OnGainButton() {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) return;
  const wxSlider* slider = Slider(kIdGain);
  const int before = slider ? slider->GetValue() : 0;
  auto* dialog = new CGainDlg();
  dialog->SetLimits(gainMin_, gainMax_, static_cast<std::uint32_t>(before));
  if (!dialog->Build(this)) {
    delete dialog;
    return;
  }
  const int answer = access_.RunModal(*dialog);
  // Read before Destroy for the same reason as the exposure time. The gain slider uses gain values
  // directly, so its position can be compared with the result.
  const auto gain = static_cast<std::uint16_t>(dialog->Result());
  dialog->Destroy();
  if (answer != wxID_OK || gain == before) return;
  SetSlider(kIdGain, gain);
  ShowGain(gain);
  if (cam) {
    cam->put_ExpoAGain(gain);
  } else if (active_) {
    gainPending_ = true;
    access_.PutParam(TARNELM_PARA_GAIN, gain);
  }
}

void CCameraExposureBaseDlg::OnDefaults() {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) return;
  // Stays the shown target when the camera has no target parameter to supply a default of its own.
  std::int32_t t = kAeTargetDefault;
  std::uint32_t r = 0;
  if (cam) {
    r = RealExposure();
    cam->put_AutoExpoTarget(kAeTargetDefault);
    cam->put_ExpoTime(expDef_);
    cam->put_ExpoAGain(gainDef_);
    current_ = expDef_;
  } else if (active_) {
    const TarnelmDeviceInfo& info = context_.netInfo;
    if (TargetViaParam17() && !NoParam17()) {
      t = info.parameters[access::kParaExposureCompensation].defaultValue;
      access_.PutParam(access::kParaExposureCompensation, t);
    } else if (!TargetViaParam17()) {
      t = info.parameters[TARNELM_PARA_AE_TARGET].defaultValue;
      access_.PutParam(TARNELM_PARA_AE_TARGET, t);
    }
    access_.PutParam(TARNELM_PARA_EXPOSURE, static_cast<std::int32_t>(expDef_));
    access_.PutParam(TARNELM_PARA_GAIN, gainDef_);
    current_ = expDef_;
    const TarnelmParameter& ae = info.parameters[TARNELM_PARA_AUTO_EXPOSURE];
    // The box is toggled just when it differs from the camera's default, and through the click
    // handler, so the parameter is written and the controls are enabled to match.
    if (ae.unsupported == 0 && Checked(kIdAuto) != (ae.defaultValue != 0)) {
      SetChecked(kIdAuto, ae.defaultValue != 0);
      OnAutoExposureClicked();
    }
  }
  // An inactive network camera has been sent nothing, so its displayed values are left as they
  // are.
  if (!active_) return;
  SetTarget(t);
  RefreshExposureDisplay();
  if (cam) NotifyExposureProgress(r);
  ShowGain(gainDef_);
  SetSlider(kIdGain, gainDef_);
}

void CCameraExposureBaseDlg::OnOptions() {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam) return;
  // The policy is compared before and after the dialog because it decides which controls are
  // usable while auto exposure is on. A failed read counts as the default on both sides.
  int before = kAePolicyDefault;
  if (FAILED(cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &before))) before = kAePolicyDefault;
  auto* dialog = new CAeOptionDlg(cam, true, access_.Services().defaultMaxAeGain, access_.Profile());
  if (!dialog->Build(this)) {
    delete dialog;
    return;
  }
  const int answer = access_.RunModal(*dialog);
  dialog->Destroy();
  if (answer != wxID_OK) return;
  int after = kAePolicyDefault;
  if (FAILED(cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &after))) after = kAePolicyDefault;
  if (after != before) UpdatePolicyEnabling();
}

void CCameraExposureBaseDlg::OnExposureChanged(int what) {
  vondra::ICam* cam = access_.LibraryCamera();
  if (!cam && !IsNetwork()) return;
  if (what == 2) {
    // Code 2 concerns just network cameras whose flags ask for it: auto exposure is switched on
    // again and written to the camera.
    if (IsNetwork() && (context_.netInfo.flags & TARNELM_FLAG_FLICKER_REENABLES_AE)) SetAutoExposure(true);
    return;
  }
  if (what == 0) {
    if (cam) {
      std::uint16_t target = kAeTargetDefault;
      cam->get_AutoExpoTarget(&target);
      SetTarget(target);
    } else {
      std::int32_t target = kAeTargetDefault;
      access_.GetParam(TARNELM_PARA_AE_TARGET, &target);
      SetTarget(target);
    }
  }
  if (cam) {
    std::uint32_t t = 0;
    // Progress starts anew when the set time has changed; notices that bring the same time just
    // refresh the display.
    if (SUCCEEDED(cam->get_ExpoTime(&t)) && t != current_) {
      current_ = t;
      NotifyExposureProgress(0);
    }
    RefreshExposureDisplay();
    std::uint16_t gain = 0;
    if (SUCCEEDED(cam->get_ExpoAGain(&gain))) {
      SetSlider(kIdGain, gain);
      ShowGain(gain);
    }
    return;
  }
  std::int32_t v = 0;
  if (SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &v)) && static_cast<std::uint32_t>(v) != current_)
    current_ = static_cast<std::uint32_t>(v);
  RefreshExposureDisplay();
  if (SUCCEEDED(access_.GetParam(TARNELM_PARA_GAIN, &v))) {
    SetSlider(kIdGain, v);
    ShowGain(static_cast<std::uint16_t>(v));
  }
}

void CCameraExposureBaseDlg::OnNetworkParam(std::int64_t id, std::int64_t value) {
  if (!IsNetwork()) return;
  const auto v = static_cast<std::int32_t>(value);
  switch (id) {
    case TARNELM_PARA_EXPOSURE:
      // While a drag is under way the reported value is dropped, so it cannot pull the slider
      // away; the release reads the camera again.
      if (!expPending_) {
        current_ = static_cast<std::uint32_t>(v);
        RefreshExposureDisplay();
      }
      break;
    case TARNELM_PARA_GAIN:
      if (!gainPending_) {
        SetSlider(kIdGain, v);
        ShowGain(static_cast<std::uint16_t>(v));
      }
      break;
    case TARNELM_PARA_AE_TARGET:
    case access::kParaExposureCompensation:
      if (!targetPending_) SetTarget(v);
      break;
    case TARNELM_PARA_AUTO_EXPOSURE:
      // Updates the box and the enabling without OnAutoExposureClicked, so a value reported by the
      // camera is not written back to it and suspended_ keeps its state.
      SetChecked(kIdAuto, v != 0);
      ApplyAutoExposureState(v != 0);
      break;
    default: break;
  }
}

void CCameraExposureBaseDlg::ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) {
  vondra::ICam* cam = access_.LibraryCamera();
  // Time and gain are checked separately, and a value outside its range is ignored: with a range
  // of 100 to 1000, a time of 0 leaves the exposure alone while a valid gain is still applied.
  if (time >= expMin_ && time <= expMax_) {
    const std::uint32_t previous = current_;
    current_ = time;
    if (cam) {
      cam->put_ExpoTime(time);
      RefreshExposureDisplay();
      NotifyExposureProgress(previous);
    } else if (IsNetwork() && active_) {
      access_.PutParam(TARNELM_PARA_EXPOSURE, static_cast<std::int32_t>(time));
      RefreshExposureDisplay();
    }
  }
  if (gain >= gainMin_ && gain <= gainMax_) {
    SetSlider(kIdGain, gain);
    ShowGain(gain);
    if (cam) {
      cam->put_ExpoAGain(gain);
    } else if (IsNetwork() && active_) {
      gainPending_ = true;
      access_.PutParam(TARNELM_PARA_GAIN, gain);
    }
  }
}

void CCameraExposureBaseDlg::OnStateMask(bool, std::uint32_t bits) {
  if (!access_.LibraryCamera() && !IsNetwork()) return;
  // A new image size can bring new limits, so ranges and values are loaded again before any
  // suspension is considered.
  if (bits & kStateSizeChanged) ReadRanges();
  if (!(bits & (kStateLiveStitch | kStateLiveFocusStack))) return;
  const SuspendRule rule = access_.Suspension();
  // `bits` names what has changed and the context's mask tells what is running now. A change whose
  // rule is off is ignored; stitching goes first if both have changed.
  if (!((bits & kStateLiveStitch) ? rule.stitch : rule.edf)) return;
  const bool wanted = SuspensionWanted(context_.stateMask, rule);
  if (wanted && Checked(kIdAuto)) {
    SetChecked(kIdAuto, false);
    OnAutoExposureClicked();
    // Set after the click handler, which clears it. Set before, the flag would be lost and auto
    // exposure would not come back.
    suspended_ = true;
  } else if (!wanted && suspended_ && !Checked(kIdAuto)) {
    SetChecked(kIdAuto, true);
    OnAutoExposureClicked();
  }
}

}  // namespace lumavist::camerapane
