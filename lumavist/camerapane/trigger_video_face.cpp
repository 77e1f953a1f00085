/*
 * Moves exposure time, gain and auto exposure settings between the controls of a TriggerGroup and
 * its camera while that camera runs in video mode. ReadRanges has to come first, because the
 * limits it stores in dlg_.Values() scale the exposure slider and bound later requests; it ends by
 * filling the controls through RefreshVideoControls. After that the On... handlers carry user
 * input to the camera, and OnExposureChanged brings the camera's own values back. Times are in
 * microseconds, the last known one kept in Values().videoExposure. The handlers that change the
 * exposure time do nothing while the run state is triggered.
 */
#include "camerapane/trigger_video_face.h"

#include <algorithm>

#include <wx/slider.h>
#include <wx/spinbutt.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/group_messages.h"
#include "camerapane/trigger_group.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

using capture::TriggerMode;
using capture::TriggerRun;

namespace {

// The exposure slider ends at 5 s; the dialog and the trigger fields take the whole range.
constexpr std::uint32_t kSliderLimit = 5000000;

}  // namespace

void TriggerVideoFace::ReadRanges() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  if (dlg_.ShowsGain() && cam->get_ExpoAGainRange(&dlg_.Values().gainMin, &dlg_.Values().gainMax, &dlg_.Values().gainDef) >= 0) {
    dlg_.SetSliderRange(TriggerGroup::kIdGain, dlg_.Values().gainMin, dlg_.Values().gainMax);
    if (auto* spin = dynamic_cast<wxSpinButton*>(dlg_.GroupWindow().FindWindow(TriggerGroup::kIdGainSpin))) spin->SetRange(dlg_.Values().gainMin, dlg_.Values().gainMax);
  }
  if (cam->get_ExpTimeRange(&dlg_.Values().expMin, &dlg_.Values().expMax, &dlg_.Values().expDef) >= 0) {
    // The camera may expose longer than the slider reaches: with expMax at 15,000,000 the slider
    // ends at 5,000,000, while the seconds spin button below still runs from 0 to 15.
    dlg_.Values().sliderMax = std::min(dlg_.Values().expMax, kSliderLimit);
    const ExposureSliderRange r = ExposureSliderRangeOf(dlg_.Values().expMin, dlg_.Values().sliderMax);
    dlg_.SetSliderRange(TriggerGroup::kIdExposure, static_cast<int>(r.lo), static_cast<int>(r.hi));
    if (auto* spin = dynamic_cast<wxSpinButton*>(dlg_.GroupWindow().FindWindow(TriggerGroup::kIdSecondsSpin)))
      spin->SetRange(0, static_cast<int>(dlg_.Values().expMax / 1000000));
  }
  std::uint32_t t = 0;
  // In trigger mode the video time comes from GetModeTime(0), otherwise from the camera. If the
  // chosen read fails, the old videoExposure stays.
  if (dlg_.RunState().Triggered() ? dlg_.GetModeTime(0, t) : cam->get_ExpoTime(&t) >= 0) dlg_.Values().videoExposure = t;
  RefreshVideoControls();
  // A previous time of 0 differs from any real exposure, so in video mode the countdown starts
  // over; a triggered group has it set to zero instead.
  if (dlg_.RunState().Triggered())
    dlg_.Countdown(0, 0);
  else
    ShowExposureCountdown(0);
}

void TriggerVideoFace::RefreshVideoControls() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  // The trigger fields are refilled only while no triggered run is going on, so a refresh doesn't
  // overwrite them in the middle of one. The camera's default time stands in when GetModeTime(1)
  // supplies none.
  if (dlg_.RunState().run == TriggerRun::Idle || !dlg_.RunState().Triggered()) {
    std::uint32_t t = dlg_.Values().expDef;
    dlg_.GetModeTime(1, t);
    dlg_.ShowExposureInFields(t);
  }
  int on = 1;
  if (cam->get_AutoExpoEnable(&on) >= 0) {
    dlg_.SetChecked(TriggerGroup::kIdAuto, on != 0);
    dlg_.UpdateAutoExposureControls();
    if (dlg_.Pane()) dlg_.Pane()->PostAutoExposureState();
  }
  std::uint16_t target = TriggerGroup::kTargetDefault;
  // The default is assigned again because a failed call might have left something else in target.
  if (cam->get_AutoExpoTarget(&target) < 0) target = TriggerGroup::kTargetDefault;
  dlg_.SetSlider(TriggerGroup::kIdTarget, target);
  dlg_.SetText(TriggerGroup::kIdTargetValue, wxString::Format("%u", target));
  std::uint32_t t = 0;
  // In video mode the stored time is sent first and the camera is read afterwards, so the controls
  // show what the camera made of it and not just what was asked for.
  if (!dlg_.RunState().Triggered() && dlg_.GetModeTime(0, t)) dlg_.PutModeTime(0, t);
  if (dlg_.RunState().Triggered() ? dlg_.GetModeTime(0, t) : cam->get_ExpoTime(&t) >= 0) {
    dlg_.Values().videoExposure = t;
    RefreshExposureButton();
    ShowExposureCountdown(t);
  }
  RefreshGain();
}

void TriggerVideoFace::RefreshExposureButton() {
  const std::uint32_t t = dlg_.RealExposure();
  // The text is formatted and written only when the time differs from the last one shown.
  // ForgetShownExposure sets that to 0 to force the next write.
  if (t != shownExposure_) {
    shownExposure_ = t;
    dlg_.SetText(TriggerGroup::kIdExposureButton, FormatExposureTime(t));
  }
  // During a drag the slider belongs to the user; moving it from here would pull the thumb away. A
  // sliderMax of 0 means that no range has been read yet, so there is no scale to convert with.
  if (!exposureDrag_ && dlg_.Values().sliderMax != 0) dlg_.SetSlider(TriggerGroup::kIdExposure, static_cast<int>(ExposureTimeToSlider(t, dlg_.Values().expMin, dlg_.Values().sliderMax)));
}

void TriggerVideoFace::RefreshGain() {
  vondra::ICam* cam = dlg_.Camera();
  std::uint16_t g = 0;
  if (!dlg_.ShowsGain() || !cam || cam->get_ExpoAGain(&g) < 0) return;
  if (dlg_.RunState().Triggered()) {
    // The guard is up only while the field is written, which lets code reacting to the field tell
    // this write from typing. Clearing gainEdited then marks the field as holding the camera's
    // value.
    dlg_.Values().gainGuard = true;
    dlg_.SetText(TriggerGroup::kIdGainField, wxString::Format("%u", g));
    dlg_.Values().gainGuard = false;
    dlg_.Values().gainEdited = false;
  } else {
    dlg_.SetSlider(TriggerGroup::kIdGain, g);
    ShowGain(g);
  }
}

void TriggerVideoFace::ShowGain(std::uint16_t gain) {
  if (!dlg_.ShowsGain()) return;
  dlg_.SetText(TriggerGroup::kIdGainButton, FormatGain(gain, dlg_.Values().gainMin, dlg_.Access().GainShowMode()));
}

void TriggerVideoFace::ShowExposureCountdown(std::uint32_t previous) {
  const std::uint32_t t = dlg_.RealExposure();
  // Callers pass the exposure from before their change, so a change without effect leaves a
  // running countdown alone. The countdown takes tenths of a second: 2,500,000 gives 25, and
  // anything below 100,000 gives 0.
  if (t == previous) return;
  dlg_.Countdown(t / 100000, 1);
}

void TriggerVideoFace::OnAutoExposure() {
  // Cleared ahead of the early return, so a click ends the suspension even without a camera or in
  // trigger mode.
  dlg_.Values().suspended = false;
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.RunState().Triggered()) return;
  cam->put_AutoExpoEnable(dlg_.Checked(TriggerGroup::kIdAuto) ? 1 : 0);
  dlg_.UpdateAutoExposureControls();
  if (dlg_.Pane()) dlg_.Pane()->PostAutoExposureState();
  PostExposureChanged(&dlg_.GroupWindow(), 1);
}

bool TriggerVideoFace::AutoExposureOn() const { return dlg_.Checked(TriggerGroup::kIdAuto); }

void TriggerVideoFace::SetAutoExposure(bool on) {
  // The equality test keeps a repeated request from writing to the camera and notifying the pane
  // again. After a real change the click handler is called directly to do both.
  if (dlg_.Checked(TriggerGroup::kIdAuto) == on) return;
  dlg_.SetChecked(TriggerGroup::kIdAuto, on);
  OnAutoExposure();
}

void TriggerVideoFace::ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.RunState().Triggered()) return;
  // Time and gain are checked separately, so one out of range is dropped while the other still
  // applies. The upper limit is the slider's: a request for 8 s is ignored when sliderMax is
  // 5,000,000.
  if (time >= dlg_.Values().expMin && time <= dlg_.Values().sliderMax) {
    const std::uint32_t previous = dlg_.RealExposure();
    dlg_.Values().videoExposure = time;
    dlg_.PutModeTime(0, time);
    RefreshExposureButton();
    ShowExposureCountdown(previous);
  }
  if (dlg_.ShowsGain() && gain >= dlg_.Values().gainMin && gain <= dlg_.Values().gainMax) {
    dlg_.SetSlider(TriggerGroup::kIdGain, gain);
    ShowGain(gain);
    cam->put_ExpoAGain(gain);
  }
}

void TriggerVideoFace::OnTargetScrolled(int position) {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.RunState().Triggered()) return;
  // The position is narrowed to eight bits, so the target slider's range has to stay within 0 to
  // 255.
  const auto target = static_cast<std::uint8_t>(position);
  dlg_.SetText(TriggerGroup::kIdTargetValue, wxString::Format("%u", target));
  cam->put_AutoExpoTarget(target);
}

void TriggerVideoFace::OnExposureScrolled(int position) {
  if (!dlg_.Camera() || dlg_.RunState().Triggered()) return;
  // Set before the refresh, so RefreshExposureButton updates the text but leaves the slider alone
  // until EndDrag. The old exposure is read before the new one is sent, or the countdown would see
  // no change.
  exposureDrag_ = true;
  const std::uint32_t previous = dlg_.RealExposure();
  dlg_.Values().videoExposure = SliderToExposureTime(static_cast<std::uint32_t>(position), dlg_.Values().expMin, dlg_.Values().sliderMax);
  dlg_.PutModeTime(0, dlg_.Values().videoExposure);
  RefreshExposureButton();
  ShowExposureCountdown(previous);
}

void TriggerVideoFace::OnGainScrolled(int position) {
  vondra::ICam* cam = dlg_.Camera();
  if (!dlg_.ShowsGain() || !cam || dlg_.RunState().Triggered()) return;
  ShowGain(static_cast<std::uint16_t>(position));
  cam->put_ExpoAGain(static_cast<std::uint16_t>(position));
}

void TriggerVideoFace::OnExposureButton() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.RunState().Triggered()) return;
  // The stored time is only the fallback; the dialog opens with the camera's current time when
  // that can be read.
  std::uint32_t current = dlg_.Values().videoExposure;
  cam->get_ExpoTime(&current);
  auto* dialog = new CExposureTimeDlg();
  dialog->SetLimits(dlg_.Values().expMin, dlg_.Values().sliderMax, current);
  // A dialog that was never built is deleted directly, while a built one is a window and goes
  // through Destroy. Its result is therefore read before Destroy.
  if (!dialog->Build(&dlg_.GroupWindow())) {
    delete dialog;
    return;
  }
  const int answer = dlg_.Access().RunModal(*dialog);
  const std::uint32_t result = dialog->Result();
  dialog->Destroy();
  if (answer != wxID_OK) return;
  const std::uint32_t old = dlg_.Values().videoExposure;
  dlg_.Values().videoExposure = result;
  dlg_.PutModeTime(0, result);
  ShowExposureCountdown(old);
  RefreshExposureButton();
}

void TriggerVideoFace::OnGainButton() {
  vondra::ICam* cam = dlg_.Camera();
  if (!dlg_.ShowsGain() || !cam) return;
  const wxSlider* slider = dlg_.Slider(TriggerGroup::kIdGain);
  // Without a slider the dialog starts from 0, and a result equal to the starting value counts as
  // no change.
  const int before = slider ? slider->GetValue() : 0;
  auto* dialog = new CGainDlg();
  dialog->SetLimits(dlg_.Values().gainMin, dlg_.Values().gainMax, static_cast<std::uint32_t>(before));
  if (!dialog->Build(&dlg_.GroupWindow())) {
    delete dialog;
    return;
  }
  const int answer = dlg_.Access().RunModal(*dialog);
  const auto value = static_cast<std::uint16_t>(dialog->Result());
  dialog->Destroy();
  if (answer != wxID_OK || value == before) return;
  dlg_.SetSlider(TriggerGroup::kIdGain, value);
  ShowGain(value);
  // In Software mode only the slider and the button change here; in the other modes the gain goes
  // to the camera at once.
  if (dlg_.RunState().mode != TriggerMode::Software) cam->put_ExpoAGain(value);
}

void TriggerVideoFace::OnDefaults() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.RunState().Triggered()) return;
  const std::uint32_t kept = dlg_.RealExposure();
  cam->put_AutoExpoTarget(TriggerGroup::kTargetDefault);
  cam->put_ExpoTime(dlg_.Values().expDef);
  if (dlg_.ShowsGain()) cam->put_ExpoAGain(dlg_.Values().gainDef);
  // The label is a literal, so it needs the same edit if kTargetDefault changes.
  dlg_.SetText(TriggerGroup::kIdTargetValue, "120");
  dlg_.SetSlider(TriggerGroup::kIdTarget, TriggerGroup::kTargetDefault);
  RefreshExposureButton();
  ShowExposureCountdown(kept);
  if (dlg_.ShowsGain()) {
    ShowGain(dlg_.Values().gainDef);
    dlg_.SetSlider(TriggerGroup::kIdGain, dlg_.Values().gainDef);
  }
}

void TriggerVideoFace::OnAeOptions() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  int before = kAePolicyDefault;
  // Both reads fall back to the same default, so a camera that can't report its policy compares
  // equal and causes no update.
  if (cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &before) < 0) before = kAePolicyDefault;
  auto* dialog = new CAeOptionDlg(cam, dlg_.ShowsGain(), dlg_.Access().Services().defaultMaxAeGain, dlg_.Profile());
  if (!dialog->Build(&dlg_.GroupWindow())) {
    delete dialog;
    return;
  }
  const int answer = dlg_.Access().RunModal(*dialog);
  dialog->Destroy();
  if (answer != wxID_OK || !dlg_.ShowsGain()) return;
  int after = kAePolicyDefault;
  if (cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &after) < 0) after = kAePolicyDefault;
  if (after != before) dlg_.UpdateAutoExposureControls();
}

void TriggerVideoFace::OnExposureChanged() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  std::uint16_t target = TriggerGroup::kTargetDefault;
  if (cam->get_AutoExpoTarget(&target) < 0) target = TriggerGroup::kTargetDefault;
  dlg_.SetSlider(TriggerGroup::kIdTarget, target);
  dlg_.SetText(TriggerGroup::kIdTargetValue, wxString::Format("%u", target));
  std::uint32_t t = 0;
  // The time is compared with the last known one, so repeated notices for an unchanged exposure
  // don't restart the countdown. Button and gain are refreshed in either case.
  if (cam->get_RealExpoTime(&t) >= 0 && t != dlg_.Values().videoExposure) {
    dlg_.Values().videoExposure = t;
    ShowExposureCountdown(0);
  }
  RefreshExposureButton();
  RefreshGain();
}

}  // namespace lumavist::camerapane
