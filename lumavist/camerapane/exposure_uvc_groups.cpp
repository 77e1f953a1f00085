/*
 * Keeps two exposure panels in step with their camera: one for plain UVC and network cameras, one
 * for the vreld, nxp, his and quib families. A refresh reads limits and values into members, sets
 * the controls from them and enables what the auto-exposure state permits. User events go the
 * other way, from control to member to camera write, and a one-second timer picks up values the
 * camera changed itself. Setting a control from code raises no event, so showing a value does not
 * write it back. The suspended_ mark remembers that live stitching or focus stacking, not the
 * user, switched auto exposure off.
 */
#include "camerapane/exposure_uvc_groups.h"

#include <memory>

#include <wx/checkbox.h>
#include <wx/slider.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/uvc_controls.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"

namespace lumavist::camerapane {

// Decides whether a change of the live stitch or focus stack state should switch auto exposure.
// `bits` tells what changed and `stateMask` what holds now. For example, a stitch starting with
// auto exposure on gives SwitchOff; when it ends with `suspended` set and auto exposure still off,
// the result is SwitchOn. Without the mark it is None, so a state the user chose stays.
SuspendStep SuspensionStepFor(std::uint32_t bits, std::uint32_t stateMask, const SuspendRule& rule, bool autoOn,
                              bool suspended) {
  if (!(bits & (kStateLiveStitch | kStateLiveFocusStack))) return SuspendStep::None;
  // When both bits are set, only the stitch rule is consulted; the focus stack rule counts when
  // the stitch bit is absent.
  if (!((bits & kStateLiveStitch) ? rule.stitch : rule.edf)) return SuspendStep::None;
  const bool wanted = SuspensionWanted(stateMask, rule);
  if (wanted && autoOn) return SuspendStep::SwitchOff;
  // Asking for auto exposure to be off leaves out the case where the user has switched it on again
  // during the suspension, since there is nothing to restore then.
  if (!wanted && suspended && !autoOn) return SuspendStep::SwitchOn;
  return SuspendStep::None;
}

namespace {

// Gives null both when the panel has no such control and when the id belongs to another class, so
// the helpers below do nothing for a control that a layout lacks.
wxSlider* SliderIn(wxWindow* dialog, int id) { return dynamic_cast<wxSlider*>(dialog->FindWindow(id)); }
void SetSliderRange(wxWindow* dialog, int id, int low, int high) {
  // The range is kept at least one position wide: (0, 0) becomes 0 to 1, and a camera whose
  // minimum equals its maximum still gets a slider with two distinct ends.
  if (wxSlider* s = SliderIn(dialog, id)) s->SetRange(low, std::max(high, low + 1));
}
void SetSliderPos(wxWindow* dialog, int id, int value) {
  if (wxSlider* s = SliderIn(dialog, id)) s->SetValue(value);
}
void EnableIn(wxWindow* dialog, int id, bool on) {
  if (wxWindow* w = dialog->FindWindow(id)) w->Enable(on);
}
bool CheckedIn(const wxWindow* dialog, int id) {
  const auto* b = dynamic_cast<const wxCheckBox*>(dialog->FindWindow(id));
  // A missing check box counts as unchecked.
  return b && b->GetValue();
}
void CheckIn(wxWindow* dialog, int id, bool on) {
  // wxCheckBox::SetValue raises no wxEVT_CHECKBOX. Callers that want the effect of a click
  // therefore call OnAutoExposureClicked themselves, and callers that merely mirror the camera
  // cause no write.
  if (auto* b = dynamic_cast<wxCheckBox*>(dialog->FindWindow(id))) b->SetValue(on);
}
void SetTextOf(wxWindow* dialog, int id, const wxString& text) {
  if (wxWindow* w = dialog->FindWindow(id)) {
    w->SetLabel(text);
    w->Refresh();
  }
}

// The slider events of a group: changes, drags and releases.
template <typename D>
void BindSliders(D* d, bool& expPending, bool& gainPending) {
  // Routes slider changes to the handlers of D. A slider with another id is skipped, which lets a
  // further wxEVT_SLIDER handler of the dialog see it; the family dialog depends on this for its
  // target slider.
  d->Bind(wxEVT_SLIDER, [d](wxCommandEvent& e) {
    if (e.GetId() == CCameraExposureBaseDlg::kIdExposure) d->OnExposureScrolled(e.GetInt());
    else if (e.GetId() == CCameraExposureBaseDlg::kIdGain) d->OnGainScrolled(e.GetInt());
    else e.Skip();
  });
  // The marks are captured by reference and written for as long as the dialog handles events, so
  // they must be members of the dialog or have static lifetime. Dragging sets a mark; clearing it
  // is left to the dialog's OnSliderReleased.
  d->Bind(wxEVT_SCROLL_THUMBTRACK, [&expPending, &gainPending](wxScrollEvent& e) {
    e.Skip();
    if (e.GetId() == CCameraExposureBaseDlg::kIdExposure) expPending = true;
    if (e.GetId() == CCameraExposureBaseDlg::kIdGain) gainPending = true;
  });
  d->Bind(wxEVT_SCROLL_THUMBRELEASE, [d](wxScrollEvent& e) {
    e.Skip();
    d->OnSliderReleased(e.GetId());
  });
}

}  // namespace

// ---- plain UVC ------------------------------------------------------------------------------------

CCameraExposureUvcDlg::CCameraExposureUvcDlg(const CameraPaneContext& context)
    : CCameraBaseDlg(context), access_(context), timer_(this, 1) {
  // The layouts have to be registered before the panel is created from them. The timer gets id 1
  // in the initializer list, the same id PrepareControls binds its handler to.
  LoadExposureGroupTemplates();
  AddAnchor(kIdDefaults, kAnchorCentre);
  AddAnchor(kIdExposureText, kAnchorRight);
  AddAnchor(kIdGainText, kAnchorRight);
  AddAnchor(kIdExposure, kAnchorStretch);
  AddAnchor(kIdGain, kAnchorStretch);
}

// True for an open UVC device without the vreld, nxp or quib flag. The methods test this again at
// each call because their uvc:: calls need the capture handle, and because the same dialog also
// serves network cameras, which take the other branch.
bool CCameraExposureUvcDlg::IsPlainUvc() const {
  return context_.kind == kKindUvc && context_.captureHandle &&
         !(context_.familyFlags & (access::kFamilyVreld | access::kFamilyNxp | access::kFamilyQuib));
}

void CCameraExposureUvcDlg::PrepareControls() {
  access_.SetPaneWindow(pane_);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoExposureClicked(); }, kIdAuto);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLowLightClicked(); }, kIdLowLight);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
  BindSliders(this, expPending_, gainPending_);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollUvc(); }, 1);
}

// Polls once a second. The timer also runs for network cameras, where PollUvc returns at once and
// changes arrive through OnUvcNetworkParam instead.
void CCameraExposureUvcDlg::OnDialogCreated() { timer_.Start(1000); }

// Resets the limits, support flags and drag marks ahead of a new read, so a property the camera
// lacks does not keep the previous camera's values. The suspended_ mark is left alone: OnStateMask
// may reread the camera and then still needs it.
void CCameraExposureUvcDlg::Clear() {
  gainMin_ = gainMax_ = gainDef_ = expMin_ = expMax_ = expDef_ = current_ = 0;
  expSupported_ = gainSupported_ = lowLightSupported_ = false;
  gainPending_ = expPending_ = false;
}

void CCameraExposureUvcDlg::RefreshFromCamera() {
  access_.SetPaneWindow(pane_);
  expSupported_ = false;
  if (IsPlainUvc()) {
    ReadUvcState();
  } else if (IsNetwork()) {
    ReadNetworkUvcState();
  } else {
    // With neither kind of camera the controls are disabled, and the values last shown stay in
    // place.
    for (int id : {kIdAuto, kIdDefaults, kIdExposure, kIdGain, kIdLowLight}) EnableIn(this, id, false);
  }
}

// Reads a plain UVC camera. Exposure values are base-2 logarithms of seconds and serve directly as
// slider positions: -5 is position -5 and is shown as 31.250ms. The cube-root scale of the network
// branch is not involved.
void CCameraExposureUvcDlg::ReadUvcState() {
  Clear();
  RavekCapture* capture = context_.captureHandle;
  bool autoOn = false, lowLight = false;
  std::int32_t gain = 0;
  // Exposure counts as supported when the camera offers both automatic and manual control. With
  // just one of them the auto check box and the slider stay disabled, since the box could not
  // switch between two modes.
  if (const auto r = uvc::GetRange(capture, uvc::Property::Exposure);
      r && (r->caps & (access::kRangeAuto | access::kRangeManual)) == (access::kRangeAuto | access::kRangeManual)) {
    expMin_ = r->minimum, expMax_ = r->maximum, expDef_ = r->defaultValue;
    expSupported_ = true;
  }
  // The flags returned with the value tell who controls it at present, which is where the state of
  // the auto check box comes from.
  if (const auto v = uvc::Get(capture, uvc::Property::Exposure)) {
    current_ = v->value;
    autoOn = (v->flags & access::kRangeAuto) != 0;
  }
  if (const auto r = uvc::GetRange(capture, uvc::Property::Gain)) {
    gainMin_ = r->minimum, gainMax_ = r->maximum, gainDef_ = r->defaultValue;
    gainSupported_ = true;
    if (const auto v = uvc::Get(capture, uvc::Property::Gain)) gain = v->value;
  }
  if (uvc::GetRange(capture, uvc::Property::LowLight)) {
    lowLightSupported_ = true;
    if (const auto v = uvc::Get(capture, uvc::Property::LowLight)) lowLight = v->value != 0;
  }
  // Ranges are set before positions, because a slider holds a position only within its current
  // range.
  SetSliderRange(this, kIdExposure, expMin_, expMax_);
  SetSliderRange(this, kIdGain, gainMin_, gainMax_);
  SetSliderPos(this, kIdExposure, current_);
  ShowAndEnable(autoOn, lowLight, gain);
}

// Does the work of ReadUvcState for a network camera. Limits come from the device info already
// held in the context, and current values are asked of the camera. A failed read leaves the zero
// or false that Clear and the initializers gave.
void CCameraExposureUvcDlg::ReadNetworkUvcState() {
  Clear();
  const TarnelmDeviceInfo& info = context_.netInfo;
  bool autoOn = false, lowLight = false;
  std::int32_t gain = 0, v = 0;
  if (info.parameters[TARNELM_PARA_EXPOSURE].unsupported == 0) {
    const TarnelmParameter& e = info.parameters[TARNELM_PARA_EXPOSURE];
    expMin_ = e.minimum, expMax_ = e.maximum, expDef_ = e.defaultValue;
    expSupported_ = true;
    if (SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &v))) current_ = v;
    if (SUCCEEDED(access_.GetParam(TARNELM_PARA_AUTO_EXPOSURE, &v))) autoOn = v != 0;
  }
  if (info.parameters[TARNELM_PARA_GAIN].unsupported == 0) {
    const TarnelmParameter& g = info.parameters[TARNELM_PARA_GAIN];
    gainMin_ = g.minimum, gainMax_ = g.maximum, gainDef_ = g.defaultValue;
    gainSupported_ = true;
    if (SUCCEEDED(access_.GetParam(TARNELM_PARA_GAIN, &v))) gain = v;
  }
  if (info.parameters[access::kParaExposureCompensation].unsupported == 0) {
    lowLightSupported_ = true;
    if (SUCCEEDED(access_.GetParam(access::kParaExposureCompensation, &v))) lowLight = v != 0;
  }
  // Network exposure is in microseconds, so the slider runs over the cube-root scale. The same
  // unsigned limits go into the range and the position; with different limits the two would not
  // match.
  const auto lo = static_cast<std::uint32_t>(expMin_), hi = static_cast<std::uint32_t>(expMax_);
  const ExposureSliderRange r = ExposureSliderRangeOf(lo, hi);
  SetSliderRange(this, kIdExposure, static_cast<int>(r.lo), static_cast<int>(r.hi));
  SetSliderRange(this, kIdGain, gainMin_, gainMax_);
  SetSliderPos(this, kIdExposure, static_cast<int>(ExposureTimeToSlider(static_cast<std::uint32_t>(current_), lo, hi)));
  ShowAndEnable(autoOn, lowLight, gain);
}

// Common last step of both reads, run after ranges and exposure position are set. The low light
// box is usable only while auto exposure is on and the exposure slider only while it is off. Gain
// stays usable in both states, unlike in the family dialog.
void CCameraExposureUvcDlg::ShowAndEnable(bool autoOn, bool lowLight, std::int32_t gain) {
  ShowUvcExposure();
  SetSliderPos(this, kIdGain, gain);
  ShowUvcGain(gain);
  CheckIn(this, kIdAuto, autoOn);
  CheckIn(this, kIdLowLight, lowLight);
  EnableIn(this, kIdAuto, expSupported_);
  EnableIn(this, kIdLowLight, lowLightSupported_ && autoOn);
  EnableIn(this, kIdExposure, expSupported_ && !autoOn);
  EnableIn(this, kIdGain, gainSupported_);
  EnableIn(this, kIdDefaults, expSupported_ || gainSupported_);
}

// For a network camera this also updates current_: the exposure is read back, so the text shows
// what the camera accepted. Callers that set a new time must write it before calling this, or the
// old time is read back and shown. Plain UVC shows current_ without asking the camera.
void CCameraExposureUvcDlg::ShowUvcExposure() {
  if (IsNetwork()) {
    std::int32_t v = 0;
    if (SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &v))) current_ = v;
    SetTextOf(this, kIdExposureText, FormatNetworkUvcExposure(current_));
    return;
  }
  // A camera without a usable exposure shows no time.
  SetTextOf(this, kIdExposureText, expSupported_ ? FormatUvcExposure(current_) : wxString());
}

void CCameraExposureUvcDlg::ShowUvcGain(std::int32_t gain) { SetTextOf(this, kIdGainText, wxString::Format("%d", gain)); }

void CCameraExposureUvcDlg::OnAutoExposureClicked() {
  // A click ends a pending suspension, so a later end of the stitch or focus stack does not undo
  // the user's choice. OnStateMask goes through this method too and therefore sets the mark after
  // the call.
  suspended_ = false;
  const bool on = CheckedIn(this, kIdAuto);
  if (!expSupported_) return;
  EnableIn(this, kIdExposure, !on);
  EnableIn(this, kIdLowLight, on && lowLightSupported_);
  if (IsPlainUvc()) {
    // UVC takes value and mode in one call, so switching in either direction also sends the
    // default exposure. The slider is not moved here; PollUvc notices that the camera's value
    // differs from current_ and follows it within about a second.
    uvc::Put(context_.captureHandle, uvc::Property::Exposure, expDef_, on ? access::kRangeAuto : access::kRangeManual);
  } else if (IsNetwork()) {
    access_.PutParam(TARNELM_PARA_EXPOSURE, expDef_);
    access_.PutParam(TARNELM_PARA_AUTO_EXPOSURE, on ? 1 : 0);
  }
}

void CCameraExposureUvcDlg::OnLowLightClicked() {
  if (!lowLightSupported_) return;
  const bool on = CheckedIn(this, kIdLowLight);
  if (IsPlainUvc())
    uvc::Put(context_.captureHandle, uvc::Property::LowLight, on ? 1 : 0, access::kRangeManual);
  else if (IsNetwork())
    access_.PutParam(access::kParaExposureCompensation, on ? 1 : 0);
}

// Restores exposure and gain separately, each only if supported. On a plain UVC camera the
// exposure is written with the manual flag, which also takes the camera out of automatic mode;
// PollUvc clears the check box once the camera reports that.
void CCameraExposureUvcDlg::OnDefaults() {
  if (IsPlainUvc()) {
    if (expSupported_) {
      uvc::Put(context_.captureHandle, uvc::Property::Exposure, expDef_, access::kRangeManual);
      SetSliderPos(this, kIdExposure, expDef_);
      current_ = expDef_;
      ShowUvcExposure();
    }
    if (gainSupported_) {
      uvc::Put(context_.captureHandle, uvc::Property::Gain, gainDef_, access::kRangeManual);
      ShowUvcGain(gainDef_);
      SetSliderPos(this, kIdGain, gainDef_);
    }
  } else if (IsNetwork()) {
    if (expSupported_) {
      // The write goes first because ShowUvcExposure reads the exposure back from a network
      // camera.
      access_.PutParam(TARNELM_PARA_EXPOSURE, expDef_);
      SetSliderPos(this, kIdExposure,
                  static_cast<int>(ExposureTimeToSlider(static_cast<std::uint32_t>(expDef_),
                                                        static_cast<std::uint32_t>(expMin_),
                                                        static_cast<std::uint32_t>(expMax_))));
      current_ = expDef_;
      ShowUvcExposure();
    }
    if (gainSupported_) {
      access_.PutParam(TARNELM_PARA_GAIN, gainDef_);
      ShowUvcGain(gainDef_);
      SetSliderPos(this, kIdGain, gainDef_);
    }
  } else {
    for (int id : {kIdAuto, kIdDefaults, kIdExposure, kIdGain}) EnableIn(this, id, false);
  }
}

// Runs for each slider change, including those during a drag, so the camera follows the thumb. A
// plain UVC position is the exposure itself; a network position is first turned into microseconds.
void CCameraExposureUvcDlg::OnExposureScrolled(int position) {
  if (IsPlainUvc()) {
    if (!expSupported_) return;
    current_ = position;
    ShowUvcExposure();
    uvc::Put(context_.captureHandle, uvc::Property::Exposure, position, access::kRangeManual);
  } else if (IsNetwork()) {
    current_ = static_cast<std::int32_t>(SliderToExposureTime(static_cast<std::uint32_t>(position),
                                                              static_cast<std::uint32_t>(expMin_),
                                                              static_cast<std::uint32_t>(expMax_)));
    if (!expSupported_) return;
    // Written before the text is refreshed, since ShowUvcExposure reads the camera and would
    // otherwise show the time before this change.
    access_.PutParam(TARNELM_PARA_EXPOSURE, current_);
    ShowUvcExposure();
  }
}

void CCameraExposureUvcDlg::OnGainScrolled(int position) {
  if (IsPlainUvc()) {
    if (!gainSupported_) return;
    ShowUvcGain(position);
    uvc::Put(context_.captureHandle, uvc::Property::Gain, position, access::kRangeManual);
  } else if (IsNetwork()) {
    ShowUvcGain(position);
    if (gainSupported_) access_.PutParam(TARNELM_PARA_GAIN, position);
  }
}

// Ends a drag. While the mark was set, OnUvcNetworkParam dropped the camera's notifications for
// that slider, so the present value is fetched here and slider and text settle on what the camera
// really uses. A plain UVC camera needs just the mark cleared.
void CCameraExposureUvcDlg::OnSliderReleased(int sliderId) {
  std::int32_t v = 0;
  if (sliderId == kIdExposure) {
    expPending_ = false;
    if (IsNetwork() && SUCCEEDED(access_.GetParam(TARNELM_PARA_EXPOSURE, &v)) && !expPending_) {
      current_ = v;
      SetSliderPos(this, kIdExposure,
                  static_cast<int>(ExposureTimeToSlider(static_cast<std::uint32_t>(v),
                                                        static_cast<std::uint32_t>(expMin_),
                                                        static_cast<std::uint32_t>(expMax_))));
      ShowUvcExposure();
    }
  } else if (sliderId == kIdGain) {
    gainPending_ = false;
    if (IsNetwork() && SUCCEEDED(access_.GetParam(TARNELM_PARA_GAIN, &v)) && !gainPending_) {
      SetSliderPos(this, kIdGain, v);
      ShowUvcGain(v);
    }
  }
}

// Follows changes the camera makes itself, above all the exposure under automatic control. It sets
// the check boxes and enabling directly and does not call OnAutoExposureClicked, which would write
// the default exposure back to the camera.
void CCameraExposureUvcDlg::PollUvc() {
  if (!IsPlainUvc()) return;
  RavekCapture* capture = context_.captureHandle;
  if (lowLightSupported_)
    if (const auto v = uvc::Get(capture, uvc::Property::LowLight)) CheckIn(this, kIdLowLight, v->value != 0);
  if (!expSupported_) return;
  const auto v = uvc::Get(capture, uvc::Property::Exposure);
  if (!v) return;
  // Comparing with current_ leaves text and slider untouched while the value is steady.
  if (v->value != current_) {
    current_ = v->value;
    ShowUvcExposure();
    SetSliderPos(this, kIdExposure, current_);
  }
  const bool automatic = (v->flags & access::kRangeAuto) != 0;
  if (automatic && !CheckedIn(this, kIdAuto)) {
    CheckIn(this, kIdAuto, true);
    EnableIn(this, kIdExposure, false);
    EnableIn(this, kIdLowLight, lowLightSupported_);
  } else if (!automatic && CheckedIn(this, kIdAuto)) {
    CheckIn(this, kIdAuto, false);
    EnableIn(this, kIdExposure, true);
    EnableIn(this, kIdLowLight, false);
  }
}

// Takes parameter changes reported by a network camera. Exposure and gain are ignored while their
// slider is being dragged, so a late report of an earlier position does not pull the thumb away
// from the mouse; OnSliderReleased catches up afterwards.
void CCameraExposureUvcDlg::OnUvcNetworkParam(std::int64_t id, std::int64_t value) {
  if (!IsNetwork()) return;
  const auto v = static_cast<std::int32_t>(value);
  if (id == TARNELM_PARA_EXPOSURE && !expPending_) {
    current_ = v;
    SetSliderPos(this, kIdExposure,
                static_cast<int>(ExposureTimeToSlider(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(expMin_),
                                                      static_cast<std::uint32_t>(expMax_))));
    ShowUvcExposure();
  } else if (id == TARNELM_PARA_GAIN && !gainPending_) {
    SetSliderPos(this, kIdGain, v);
    ShowUvcGain(v);
  } else if (id == TARNELM_PARA_AUTO_EXPOSURE) {
    CheckIn(this, kIdAuto, v != 0);
  } else if (id == access::kParaExposureCompensation) {
    CheckIn(this, kIdLowLight, v != 0);
  }
}

// Handles state changes of the live window for plain UVC cameras. After a size change or a closed
// property page the camera is read again first, so the suspension step below judges the current
// auto-exposure state and not an outdated check box.
void CCameraExposureUvcDlg::OnStateMask(bool, std::uint32_t bits) {
  if (!IsPlainUvc()) return;
  if (bits & (kStateSizeChanged | kStatePropertyPage1Closed)) ReadUvcState();
  switch (SuspensionStepFor(bits, context_.stateMask, access_.Suspension(), CheckedIn(this, kIdAuto), suspended_)) {
    case SuspendStep::SwitchOff:
      // The box is changed first because OnAutoExposureClicked takes the wanted state from it.
      CheckIn(this, kIdAuto, false);
      OnAutoExposureClicked();
      // Set after the call, which clears the mark. In the other order the end of the stitch would
      // find no mark and auto exposure would stay off.
      suspended_ = true;
      break;
    case SuspendStep::SwitchOn:
      CheckIn(this, kIdAuto, true);
      OnAutoExposureClicked();
      break;
    case SuspendStep::None: break;
  }
}

// ---- families --------------------------------------------------------------------------------------

CCameraExposureVreldHisQuibDlg::CCameraExposureVreldHisQuibDlg(const CameraPaneContext& context)
    : CCameraBaseDlg(context), access_(context), timer_(this, 1) {
  LoadExposureGroupTemplates();
  AddAnchor(Ids::kIdDefaults, kAnchorCentre);
  AddAnchor(Ids::kIdTargetValue, kAnchorRight);
  AddAnchor(Ids::kIdExposureText, kAnchorRight);
  AddAnchor(Ids::kIdGainText, kAnchorRight);
  AddAnchor(Ids::kIdTarget, kAnchorStretch);
  AddAnchor(Ids::kIdExposure, kAnchorStretch);
  AddAnchor(Ids::kIdGain, kAnchorStretch);
}

CCameraExposureVreldHisQuibDlg::~CCameraExposureVreldHisQuibDlg() { timer_.Stop(); }

void CCameraExposureVreldHisQuibDlg::PrepareControls() {
  access_.SetPaneWindow(pane_);
  // The shared layout holds empty places under these two ids. The buttons put there keep the ids,
  // so SetTextOf and EnableIn reach them, and the button events below open the value dialogs.
  for (int id : {Ids::kIdExposureText, Ids::kIdGainText}) PlaceValueButton(this, id);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoExposureClicked(); }, Ids::kIdAuto);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, Ids::kIdDefaults);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExposureButton(); }, Ids::kIdExposureText);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGainButton(); }, Ids::kIdGainText);
  // Takes just the target slider. BindSliders adds a second handler for the same event, and both
  // skip ids that are not theirs, so the order in which they run does not matter.
  Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
    if (e.GetId() == Ids::kIdTarget) OnTargetScrolled(e.GetInt());
    else e.Skip();
  });
  // This dialog does not look at the drag marks, but the handlers in BindSliders keep references
  // to them after this function returns. Static variables outlive the dialog; plain locals would
  // leave dangling references.
  static bool unusedExp = false, unusedGain = false;
  BindSliders(this, unusedExp, unusedGain);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollFamilyValues(); }, 1);
  Bind(EVT_EXPOSURE_CHANGED, [this](wxThreadEvent&) {
    // The value carried by the event is not needed: for cameras with this flag ShowFamilyExposure
    // reads the exposure from the camera.
    if (context_.familyFlags & access::kFamilyHisAbove10) ShowFamilyExposure();
  });
}

// Gives the controls neutral contents before a refresh has supplied real limits. The empty range
// (0, 0) is widened to 0 to 1 by SetSliderRange.
void CCameraExposureVreldHisQuibDlg::OnDialogCreated() {
  for (int id : {Ids::kIdTarget, Ids::kIdExposure, Ids::kIdGain}) {
    SetSliderRange(this, id, 0, 0);
    SetSliderPos(this, id, 0);
  }
  SetTextOf(this, Ids::kIdTargetValue, "0");
  ShowFamilyExposure();
  ShowFamilyGain();
  timer_.Start(1000);
}

void CCameraExposureVreldHisQuibDlg::RefreshFromCamera() {
  access_.SetPaneWindow(pane_);
  current_ = gain_ = 0;
  // A suspension recorded earlier does not carry over to the camera being read now.
  suspended_ = false;
  if (Vreld())
    ReadVreld();
  else if (Nxp() || Quib())
    ReadNxpQuib();
  else
    for (int id : {Ids::kIdAuto, Ids::kIdDefaults, Ids::kIdExposure, Ids::kIdGain, Ids::kIdTarget,
                   Ids::kIdExposureText, Ids::kIdGainText})
      EnableIn(this, id, false);
}

// Moves the slider and its number together without writing to the camera; callers that want a new
// target send it themselves.
void CCameraExposureVreldHisQuibDlg::SetTarget(int value) {
  SetSliderPos(this, Ids::kIdTarget, value);
  SetTextOf(this, Ids::kIdTargetValue, wxString::Format("%d", value));
}

// Divides the controls by mode: with auto exposure on the user sets the target, with it off the
// exposure and gain, by slider or value button. It also enables the auto box and Defaults, which a
// refresh without a camera disables.
void CCameraExposureVreldHisQuibDlg::EnableForAuto(bool on) {
  EnableIn(this, Ids::kIdAuto, true);
  EnableIn(this, Ids::kIdDefaults, true);
  for (int id : {Ids::kIdExposure, Ids::kIdGain, Ids::kIdExposureText, Ids::kIdGainText}) EnableIn(this, id, !on);
  EnableIn(this, Ids::kIdTarget, on);
}

void CCameraExposureVreldHisQuibDlg::ReadVreld() {
  RavekCapture* c = context_.captureHandle;
  // These limits are fixed here and not asked of the camera. OnDefaults repeats 16, 0 and the
  // target 9, OnExposureButton repeats 1 to 999 and OnGainButton 0 to 63, so a change has to be
  // made in those places too.
  expMin_ = 1, expMax_ = 999, expDef_ = 16;
  gainMin_ = 0, gainMax_ = 63, gainDef_ = 0;
  SetSliderRange(this, Ids::kIdTarget, 0, 19);
  std::int32_t autoOn = 0, target = 9;
  ravek_get_vreld(c, access::vreld::kAutoExposure, &autoOn);
  ravek_get_vreld(c, access::vreld::kExposureMs, &current_);
  ravek_get_vreld(c, access::vreld::kGain, &gain_);
  ravek_get_vreld(c, access::vreld::kAeTarget, &target);
  SetSliderRange(this, Ids::kIdExposure, expMin_, expMax_);
  SetSliderRange(this, Ids::kIdGain, gainMin_, gainMax_);
  SetSliderPos(this, Ids::kIdExposure, current_);
  ShowFamilyExposure();
  SetSliderPos(this, Ids::kIdGain, gain_);
  ShowFamilyGain();
  CheckIn(this, Ids::kIdAuto, autoOn != 0);
  SetTarget(target);
  EnableForAuto(autoOn != 0);
}

// Puts the slider where current_ belongs, in the scale of the family. Vreld positions are
// milliseconds. Quib times are microseconds and go through the cube-root scale as they are. The
// rest are in milliseconds and are multiplied for that scale, so 25 becomes 25000 together with
// its limits.
void CCameraExposureVreldHisQuibDlg::SetExposureSlider() {
  if (Vreld()) {
    SetSliderPos(this, Ids::kIdExposure, current_);
  } else if (Quib()) {
    SetSliderPos(this, Ids::kIdExposure,
                static_cast<int>(ExposureTimeToSlider(static_cast<std::uint32_t>(current_),
                                                      static_cast<std::uint32_t>(expMin_),
                                                      static_cast<std::uint32_t>(expMax_))));
  } else {
    SetSliderPos(this, Ids::kIdExposure,
                static_cast<int>(ExposureTimeToSlider(static_cast<std::uint32_t>(current_) * 1000u,
                                                      static_cast<std::uint32_t>(expMin_) * 1000u,
                                                      static_cast<std::uint32_t>(expMax_) * 1000u)));
  }
}

// Reads a quib camera through the quib calls, others through the his calls with gain as an
// ordinary UVC property. After this the members hold microseconds for quib and milliseconds
// otherwise, and later arithmetic on them has to respect that.
void CCameraExposureVreldHisQuibDlg::ReadNxpQuib() {
  RavekCapture* c = context_.captureHandle;
  const bool quib = Quib();
  if (wxWindow* label = FindWindow(Ids::kIdTargetLabel))
    label->SetLabel(wxString::Format("%s:", lorvan_string(quib ? "ids_expta" : "ids_ec")));
  std::int32_t tMin = 0, tMax = 0, tDef = 0;
  if (quib) {
    ravek_range_quib(c, access::quib::kExposureUs, &expMin_, &expMax_, &expDef_);
    ravek_range_quib(c, access::quib::kGain, &gainMin_, &gainMax_, &gainDef_);
    tMin = 16, tMax = 208, tDef = 48;
  } else {
    ravek_range_his(c, access::his::kExposureMs, &expMin_, &expMax_, &expDef_);
    std::int32_t lo = 0, hi = 0;
    // Of this range just the default is kept; OnDefaults uses it to restore the auto-exposure
    // state.
    ravek_range_his(c, access::his::kAutoExposure, &lo, &hi, &aeDefault_);
    ravek_range_his(c, access::his::kAeTarget, &tMin, &tMax, &tDef);
    if (const auto r = uvc::GetRange(c, uvc::Property::Gain)) {
      gainMin_ = r->minimum, gainMax_ = r->maximum, gainDef_ = r->defaultValue;
    }
  }
  SetSliderRange(this, Ids::kIdTarget, tMin, tMax);
  // Brings both units to microseconds, which the cube-root range expects. SetExposureSlider
  // applies the same factors, so range and position agree.
  const std::uint32_t scale = quib ? 1u : 1000u;
  const ExposureSliderRange r =
      ExposureSliderRangeOf(static_cast<std::uint32_t>(expMin_) * scale, static_cast<std::uint32_t>(expMax_) * scale);
  SetSliderRange(this, Ids::kIdExposure, static_cast<int>(r.lo), static_cast<int>(r.hi));
  SetSliderRange(this, Ids::kIdGain, gainMin_, gainMax_);
  std::int32_t autoOn = 0, target = tDef;
  // The his and nxp-high flags decide first where the auto state is read. Without them it comes
  // from the flags of the UVC exposure property, and a quib camera is then asked through its own
  // call further down. OnAutoExposureClicked chooses the call for writing by the same flags.
  if (context_.familyFlags & (access::kFamilyHis | access::kFamilyNxpHigh)) {
    ravek_get_his(c, access::his::kAutoExposure, &autoOn);
  } else if (const auto v = uvc::Get(c, uvc::Property::Exposure)) {
    autoOn = (v->flags & access::kRangeAuto) != 0;
  }
  if (quib) {
    ravek_get_quib(c, access::quib::kExposureUs, &current_);
    ravek_get_quib(c, access::quib::kGain, &gain_);
    ravek_get_quib(c, access::quib::kAeTarget, &target);
    if (!(context_.familyFlags & (access::kFamilyHis | access::kFamilyNxpHigh)))
      ravek_get_quib(c, access::quib::kAutoExposure, &autoOn);
  } else {
    ravek_get_his(c, access::his::kExposureMs, &current_);
    if (const auto v = uvc::Get(c, uvc::Property::Gain)) gain_ = v->value;
    ravek_get_his(c, access::his::kAeTarget, &target);
  }
  SetExposureSlider();
  ShowFamilyExposure();
  SetSliderPos(this, Ids::kIdGain, gain_);
  ShowFamilyGain();
  CheckIn(this, Ids::kIdAuto, autoOn != 0);
  SetTarget(target);
  EnableForAuto(autoOn != 0);
}

// Writes the time text in the unit of the family. For cameras with the his-above-10 flag it also
// replaces current_ by the camera's value, so a new exposure must be sent with WriteExposure
// before this call. Otherwise the old value would overwrite the new one and then be written back.
void CCameraExposureVreldHisQuibDlg::ShowFamilyExposure() {
  wxString text;
  if (Quib()) {
    text = FormatQuibExposure(static_cast<std::uint32_t>(current_), access_.Services().decimalSeparator);
  } else {
    if ((context_.familyFlags & access::kFamilyHisAbove10) && context_.captureHandle)
      ravek_get_his(context_.captureHandle, access::his::kExposureMs, &current_);
    text = FormatFamilyExposure(current_);
  }
  SetTextOf(this, Ids::kIdExposureText, text);
}

void CCameraExposureVreldHisQuibDlg::ShowFamilyGain() { SetTextOf(this, Ids::kIdGainText, wxString::Format("%d", gain_)); }

// Sends current_ in the unit the family's call takes: milliseconds for vreld and his, microseconds
// for quib. No conversion is made, so current_ must already be in that unit.
void CCameraExposureVreldHisQuibDlg::WriteExposure() {
  RavekCapture* c = context_.captureHandle;
  if (Vreld()) ravek_put_vreld(c, access::vreld::kExposureMs, current_);
  else if (Quib()) ravek_put_quib(c, access::quib::kExposureUs, current_);
  else ravek_put_his(c, access::his::kExposureMs, current_);
}

void CCameraExposureVreldHisQuibDlg::WriteGain() {
  RavekCapture* c = context_.captureHandle;
  // Families without a gain call of their own use the standard UVC gain, written with the manual
  // flag.
  if (Vreld()) ravek_put_vreld(c, access::vreld::kGain, gain_);
  else if (Quib()) ravek_put_quib(c, access::quib::kGain, gain_);
  else uvc::Put(c, uvc::Property::Gain, gain_, access::kRangeManual);
}

bool CCameraExposureVreldHisQuibDlg::AutoExposureOn() const { return CheckedIn(this, Ids::kIdAuto); }

void CCameraExposureVreldHisQuibDlg::SetAutoExposure(bool on) {
  CheckIn(this, Ids::kIdAuto, on);
  // Setting the box raises no event, so the click handler is called directly; it reads the box,
  // writes to the camera and clears suspended_.
  OnAutoExposureClicked();
}

void CCameraExposureVreldHisQuibDlg::OnAutoExposureClicked() {
  if (!Served()) return;
  // Cleared for a click and for a call from OnStateMask alike; the latter sets the mark again
  // afterwards when it has switched auto exposure off.
  suspended_ = false;
  const bool on = CheckedIn(this, Ids::kIdAuto);
  for (int id : {Ids::kIdExposure, Ids::kIdGain, Ids::kIdExposureText, Ids::kIdGainText}) EnableIn(this, id, !on);
  EnableIn(this, Ids::kIdTarget, on);
  RavekCapture* c = context_.captureHandle;
  if (Vreld()) {
    ravek_put_vreld(c, access::vreld::kAutoExposure, on ? 1 : 0);
  } else if (context_.familyFlags & (access::kFamilyHis | access::kFamilyNxpHigh)) {
    ravek_put_his(c, access::his::kAutoExposure, on ? 1 : 0);
  } else if (Quib()) {
    ravek_put_quib(c, access::quib::kAutoExposure, on ? 1 : 0);
    if (pane_) pane_->PostDirectShowAutoExposureState();
  } else {
    // The mode flag is what matters here; the value sent along with it is 0.
    uvc::Put(c, uvc::Property::Exposure, 0, on ? access::kRangeAuto : access::kRangeManual);
  }
}

void CCameraExposureVreldHisQuibDlg::OnDefaults() {
  if (!Served()) return;
  RavekCapture* c = context_.captureHandle;
  if (Vreld()) {
    SetTarget(9);
    ravek_put_vreld(c, access::vreld::kAeTarget, 9);
    current_ = 16;
    SetSliderPos(this, Ids::kIdExposure, 16);
    WriteExposure();
    ShowFamilyExposure();
    gain_ = 0;
    SetSliderPos(this, Ids::kIdGain, 0);
    ShowFamilyGain();
    WriteGain();
    // Vreld defaults are the fixed numbers above and leave the auto-exposure state unchanged.
    return;
  }
  std::int32_t lo = 0, hi = 0, target = 0;
  if (Nxp()) {
    ravek_range_his(c, access::his::kAeTarget, &lo, &hi, &target);
    SetTarget(target);
    ravek_put_his(c, access::his::kAeTarget, target);
  } else {
    ravek_range_quib(c, access::quib::kAeTarget, &lo, &hi, &target);
    SetTarget(target);
    ravek_put_quib(c, access::quib::kAeTarget, target);
  }
  // Noted before the his branch may change the check box, because the gain write at the end
  // depends on the mode before the reset.
  const bool wasAuto = CheckedIn(this, Ids::kIdAuto);
  current_ = expDef_;
  WriteExposure();
  ShowFamilyExposure();
  if (Quib()) {
    SetExposureSlider();
    gain_ = gainDef_;
    ShowFamilyGain();
    SetSliderPos(this, Ids::kIdGain, gain_);
    ravek_put_quib(c, access::quib::kGain, gain_);
    // Quib ends here with its auto-exposure state unchanged; the code below serves the other
    // families.
    return;
  }
  if (context_.familyFlags & access::kFamilyHis) {
    ravek_put_his(c, access::his::kAutoExposure, aeDefault_);
    CheckIn(this, Ids::kIdAuto, aeDefault_ != 0);
    // Called for its effect on the controls: it enables the sliders and buttons that fit the
    // restored state. It also sends that state as plain on or off.
    OnAutoExposureClicked();
  }
  // Placed after ShowFamilyExposure, which may have replaced current_ by the camera's own value,
  // so the slider agrees with the text.
  SetExposureSlider();
  gain_ = gainDef_;
  // Gain is given back in the mode that held before: automatic if auto exposure was on when
  // Defaults was pressed, otherwise manual.
  uvc::Put(c, uvc::Property::Gain, gain_, wasAuto ? access::kRangeAuto : access::kRangeManual);
  ShowFamilyGain();
  SetSliderPos(this, Ids::kIdGain, gain_);
}

// Turns the slider position into the family's unit. For cameras in milliseconds the limits are
// scaled up to microseconds and the result divided again, which truncates: 27999 us becomes 27 ms.
// Neighbouring positions at the short end can therefore give the same time.
void CCameraExposureVreldHisQuibDlg::OnExposureScrolled(int position) {
  if (!Served()) return;
  if (Vreld())
    current_ = position;
  else if (Quib())
    current_ = static_cast<std::int32_t>(SliderToExposureTime(static_cast<std::uint32_t>(position),
                                                              static_cast<std::uint32_t>(expMin_),
                                                              static_cast<std::uint32_t>(expMax_)));
  else
    current_ = static_cast<std::int32_t>(SliderToExposureTime(static_cast<std::uint32_t>(position),
                                                              static_cast<std::uint32_t>(expMin_) * 1000u,
                                                              static_cast<std::uint32_t>(expMax_) * 1000u) /
                                         1000u);
  // Sent before the text is updated, because ShowFamilyExposure may read current_ back from the
  // camera.
  WriteExposure();
  ShowFamilyExposure();
}

void CCameraExposureVreldHisQuibDlg::OnGainScrolled(int position) {
  if (!Served()) return;
  gain_ = position;
  ShowFamilyGain();
  WriteGain();
}

// Updates just the number and the camera, as the slider is already at the new position.
void CCameraExposureVreldHisQuibDlg::OnTargetScrolled(int position) {
  if (!Served()) return;
  SetTextOf(this, Ids::kIdTargetValue, wxString::Format("%d", position));
  RavekCapture* c = context_.captureHandle;
  if (Vreld()) ravek_put_vreld(c, access::vreld::kAeTarget, position);
  else if (Quib()) ravek_put_quib(c, access::quib::kAeTarget, position);
  else ravek_put_his(c, access::his::kAeTarget, position);
}

// Sends the final exposure or target once more when a drag ends. Vreld cameras are left out, and a
// released gain slider has no branch here, so for them the writes made while scrolling stand.
void CCameraExposureVreldHisQuibDlg::OnSliderReleased(int sliderId) {
  if (!Served() || Vreld()) return;
  RavekCapture* c = context_.captureHandle;
  if (sliderId == Ids::kIdExposure) {
    WriteExposure();
  } else if (sliderId == Ids::kIdTarget) {
    const wxSlider* s = SliderIn(this, Ids::kIdTarget);
    const int v = s ? s->GetValue() : 0;
    if (Nxp()) ravek_put_his(c, access::his::kAeTarget, v);
    else ravek_put_quib(c, access::quib::kAeTarget, v);
  }
}

// Asks for an exact exposure. Limits, start value and result are in the unit of current_,
// microseconds for quib and milliseconds otherwise, so the result is stored without conversion.
// Cancelling changes nothing.
void CCameraExposureVreldHisQuibDlg::OnExposureButton() {
  if (!Served()) return;
  std::unique_ptr<CValueDlg> dialog;
  if (Quib()) dialog = std::make_unique<CExposureTimeQuibDlg>();
  else dialog = std::make_unique<CExposureTimeVreldHisDlg>();
  if (Vreld())
    dialog->SetLimits(1, 999, static_cast<std::uint32_t>(current_));
  else
    dialog->SetLimits(static_cast<std::uint32_t>(expMin_), static_cast<std::uint32_t>(expMax_),
                      static_cast<std::uint32_t>(current_));
  // If the dialog cannot be built, the unique_ptr deletes it on return.
  if (!dialog->Build(this)) return;
  const int answer = access_.RunModal(*dialog);
  const std::uint32_t result = dialog->Result();
  // The result has been fetched already, as the dialog must not be used from here on. release()
  // gives up ownership first, since Destroy() sees to the deletion and the unique_ptr would delete
  // the dialog a second time.
  dialog.release()->Destroy();
  if (answer != wxID_OK) return;
  current_ = static_cast<std::int32_t>(result);
  SetExposureSlider();
  WriteExposure();
  ShowFamilyExposure();
}

void CCameraExposureVreldHisQuibDlg::OnGainButton() {
  if (!Served()) return;
  // The starting limits are those of vreld; quib and nxp cameras replace them with the range the
  // camera reports now, not the one stored at the last refresh.
  std::int32_t lo = 0, hi = 63, def = 0;
  if (Quib()) {
    ravek_range_quib(context_.captureHandle, access::quib::kGain, &lo, &hi, &def);
  } else if (Nxp()) {
    const auto r = uvc::GetRange(context_.captureHandle, uvc::Property::Gain);
    if (r) lo = r->minimum, hi = r->maximum;
  }
  auto* dialog = new CGainDlg();
  dialog->SetLimits(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi), static_cast<std::uint32_t>(gain_));
  if (!dialog->Build(this)) {
    // A dialog that was not built is deleted directly; one that was shown is closed through
    // Destroy().
    delete dialog;
    return;
  }
  const int answer = access_.RunModal(*dialog);
  const auto result = static_cast<std::int32_t>(dialog->Result());
  dialog->Destroy();
  // An unchanged gain is not written again, unlike an unchanged exposure in OnExposureButton.
  if (answer != wxID_OK || result == gain_) return;
  gain_ = result;
  SetSliderPos(this, Ids::kIdGain, gain_);
  ShowFamilyGain();
  WriteGain();
}

// Follows exposure and gain while auto exposure is on, when the camera moves them itself; with it
// off the tick does nothing. Differences from the stored values update the controls, and nothing
// is written to the camera.
void CCameraExposureVreldHisQuibDlg::PollFamilyValues() {
  if (!Served() || !CheckedIn(this, Ids::kIdAuto)) return;
  RavekCapture* c = context_.captureHandle;
  std::int32_t e = current_, g = gain_;
  bool readE = false, readG = false;
  if (Vreld()) {
    readE = SUCCEEDED(ravek_get_vreld(c, access::vreld::kExposureMs, &e));
    readG = SUCCEEDED(ravek_get_vreld(c, access::vreld::kGain, &g));
  } else if (Quib()) {
    readE = SUCCEEDED(ravek_get_quib(c, access::quib::kExposureUs, &e));
    readG = SUCCEEDED(ravek_get_quib(c, access::quib::kGain, &g));
  } else {
    // Only while the group is open.
    const int index = pane_ ? pane_->SlotIndex(GroupSlot::Exposure) : -1;
    // Spares the camera these reads while the group is collapsed or has no slot in the pane. Vreld
    // and quib cameras are polled without this test.
    if (!pane_ || index < 0 || pane_->Tasks()->IsGroupCollapsed(index)) return;
    readE = SUCCEEDED(ravek_get_his(c, access::his::kExposureMs, &e));
    wxMilliSleep(1);
    if (const auto v = uvc::Get(c, uvc::Property::Gain)) {
      g = v->value;
      readG = true;
    }
  }
  // A failed read is told apart by its flag, so the last known value stays shown.
  if (readE && e != current_) {
    current_ = e;
    SetExposureSlider();
    ShowFamilyExposure();
  }
  if (readG && g != gain_) {
    gain_ = g;
    SetSliderPos(this, Ids::kIdGain, gain_);
    ShowFamilyGain();
  }
}

// Shows what a his camera holds after its settings were reloaded, keeping the limits from the last
// full read. The check box and enabling are set directly and not through SetAutoExposure, which
// would write the state back to the camera.
void CCameraExposureVreldHisQuibDlg::OnSettingsReloaded(std::uint8_t) {
  if (!(context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyHis))) return;
  RavekCapture* c = context_.captureHandle;
  std::int32_t autoOn = 0, target = 0;
  ravek_get_his(c, access::his::kAutoExposure, &autoOn);
  ravek_get_his(c, access::his::kExposureMs, &current_);
  if (const auto v = uvc::Get(c, uvc::Property::Gain)) gain_ = v->value;
  ravek_get_his(c, access::his::kAeTarget, &target);
  ShowFamilyExposure();
  SetSliderPos(this, Ids::kIdGain, gain_);
  ShowFamilyGain();
  CheckIn(this, Ids::kIdAuto, autoOn != 0);
  SetTarget(target);
  EnableForAuto(autoOn != 0);
}

void CCameraExposureVreldHisQuibDlg::OnStateMask(bool, std::uint32_t bits) {
  if (!Served()) return;
  // Reread before the suspension step, which looks at the check box that this read brings up to
  // date.
  if (bits & (kStateSizeChanged | kStatePropertyPage1Closed)) {
    if (Vreld()) ReadVreld();
    else ReadNxpQuib();
  }
  switch (SuspensionStepFor(bits, context_.stateMask, access_.Suspension(), AutoExposureOn(), suspended_)) {
    case SuspendStep::SwitchOff:
      SetAutoExposure(false);
      // Follows SetAutoExposure because that call clears the mark. In the SwitchOn case clearing
      // it is just what is wanted, so nothing is set there.
      suspended_ = true;
      break;
    case SuspendStep::SwitchOn: SetAutoExposure(true); break;
    case SuspendStep::None: break;
  }
}

// Applies a stored time in microseconds and a gain. The two are checked separately, and a value
// outside the camera's limits is skipped, not clamped. With a time of 999 us on a vreld camera the
// division gives 0 ms, which is below the minimum of 1, so the exposure stays while the gain may
// still change.
void CCameraExposureVreldHisQuibDlg::ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) {
  if (!Served()) return;
  // The wider signed type keeps a very long time positive in the comparison: 3000000000 us would
  // turn negative in 32 signed bits and fail the lower limit instead of the upper one.
  const std::int64_t converted = Quib() ? time : time / 1000u;
  if (converted >= expMin_ && converted <= expMax_) {
    current_ = static_cast<std::int32_t>(converted);
    SetExposureSlider();
    // Written before ShowFamilyExposure, which may replace current_ by the value the camera
    // reports.
    WriteExposure();
    ShowFamilyExposure();
  }
  if (gain >= gainMin_ && gain <= gainMax_) {
    gain_ = gain;
    SetSliderPos(this, Ids::kIdGain, gain_);
    ShowFamilyGain();
    WriteGain();
  }
}

}  // namespace lumavist::camerapane
