#include "camerapane/trigger_video_face.h"

#include <algorithm>

#include <wx/slider.h>
#include <wx/spinbutt.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/group_messages.h"
#include "camerapane/trigger_dialog.h"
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
  if (dlg_.gain_ && cam->get_ExpoAGainRange(&dlg_.gainMin_, &dlg_.gainMax_, &dlg_.gainDef_) >= 0) {
    dlg_.SetSliderRange(CCameraTriggerDlg::kIdGain, dlg_.gainMin_, dlg_.gainMax_);
    if (auto* spin = dynamic_cast<wxSpinButton*>(dlg_.FindWindow(CCameraTriggerDlg::kIdGainSpin))) spin->SetRange(dlg_.gainMin_, dlg_.gainMax_);
  }
  if (cam->get_ExpTimeRange(&dlg_.expMin_, &dlg_.expMax_, &dlg_.expDef_) >= 0) {
    dlg_.sliderMax_ = std::min(dlg_.expMax_, kSliderLimit);
    const ExposureSliderRange r = ExposureSliderRangeOf(dlg_.expMin_, dlg_.sliderMax_);
    dlg_.SetSliderRange(CCameraTriggerDlg::kIdExposure, static_cast<int>(r.lo), static_cast<int>(r.hi));
    if (auto* spin = dynamic_cast<wxSpinButton*>(dlg_.FindWindow(CCameraTriggerDlg::kIdSecondsSpin)))
      spin->SetRange(0, static_cast<int>(dlg_.expMax_ / 1000000));
  }
  std::uint32_t t = 0;
  if (dlg_.S().Triggered() ? dlg_.GetModeTime(0, t) : cam->get_ExpoTime(&t) >= 0) dlg_.videoExposure_ = t;
  RefreshVideoControls();
  if (dlg_.S().Triggered())
    dlg_.Countdown(0, 0);
  else
    ShowExposureCountdown(0);
}

void TriggerVideoFace::RefreshVideoControls() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  if (dlg_.S().run == TriggerRun::Idle || !dlg_.S().Triggered()) {
    std::uint32_t t = dlg_.expDef_;
    dlg_.GetModeTime(1, t);
    dlg_.ShowExposureInFields(t);
  }
  int on = 1;
  if (cam->get_AutoExpoEnable(&on) >= 0) {
    dlg_.SetChecked(CCameraTriggerDlg::kIdAuto, on != 0);
    dlg_.UpdateAutoExposureControls();
    if (dlg_.pane_) dlg_.pane_->PostAutoExposureState();
  }
  std::uint16_t target = CCameraTriggerDlg::kTargetDefault;
  if (cam->get_AutoExpoTarget(&target) < 0) target = CCameraTriggerDlg::kTargetDefault;
  dlg_.SetSlider(CCameraTriggerDlg::kIdTarget, target);
  dlg_.SetText(CCameraTriggerDlg::kIdTargetValue, wxString::Format("%u", target));
  std::uint32_t t = 0;
  if (!dlg_.S().Triggered() && dlg_.GetModeTime(0, t)) dlg_.PutModeTime(0, t);
  if (dlg_.S().Triggered() ? dlg_.GetModeTime(0, t) : cam->get_ExpoTime(&t) >= 0) {
    dlg_.videoExposure_ = t;
    RefreshExposureButton();
    ShowExposureCountdown(t);
  }
  RefreshGain();
}

void TriggerVideoFace::RefreshExposureButton() {
  const std::uint32_t t = dlg_.RealExposure();
  if (t != shownExposure_) {
    shownExposure_ = t;
    dlg_.SetText(CCameraTriggerDlg::kIdExposureButton, FormatExposureTime(t));
  }
  if (!exposureDrag_ && dlg_.sliderMax_ != 0) dlg_.SetSlider(CCameraTriggerDlg::kIdExposure, static_cast<int>(ExposureTimeToSlider(t, dlg_.expMin_, dlg_.sliderMax_)));
}

void TriggerVideoFace::RefreshGain() {
  vondra::ICam* cam = dlg_.Camera();
  std::uint16_t g = 0;
  if (!dlg_.gain_ || !cam || cam->get_ExpoAGain(&g) < 0) return;
  if (dlg_.S().Triggered()) {
    dlg_.gainGuard_ = true;
    dlg_.SetText(CCameraTriggerDlg::kIdGainField, wxString::Format("%u", g));
    dlg_.gainGuard_ = false;
    dlg_.gainEdited_ = false;
  } else {
    dlg_.SetSlider(CCameraTriggerDlg::kIdGain, g);
    ShowGain(g);
  }
}

void TriggerVideoFace::ShowGain(std::uint16_t gain) {
  if (!dlg_.gain_) return;
  dlg_.SetText(CCameraTriggerDlg::kIdGainButton, FormatGain(gain, dlg_.gainMin_, dlg_.access_.GainShowMode()));
}

void TriggerVideoFace::ShowExposureCountdown(std::uint32_t previous) {
  const std::uint32_t t = dlg_.RealExposure();
  if (t == previous) return;
  dlg_.Countdown(t / 100000, 1);
}

void TriggerVideoFace::OnAutoExposure() {
  dlg_.suspended_ = false;
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.S().Triggered()) return;
  cam->put_AutoExpoEnable(dlg_.Checked(CCameraTriggerDlg::kIdAuto) ? 1 : 0);
  dlg_.UpdateAutoExposureControls();
  if (dlg_.pane_) dlg_.pane_->PostAutoExposureState();
  PostExposureChanged(&dlg_, 1);
}

bool TriggerVideoFace::AutoExposureOn() const { return dlg_.Checked(CCameraTriggerDlg::kIdAuto); }

void TriggerVideoFace::SetAutoExposure(bool on) {
  if (dlg_.Checked(CCameraTriggerDlg::kIdAuto) == on) return;
  dlg_.SetChecked(CCameraTriggerDlg::kIdAuto, on);
  OnAutoExposure();
}

void TriggerVideoFace::ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.S().Triggered()) return;
  if (time >= dlg_.expMin_ && time <= dlg_.sliderMax_) {
    const std::uint32_t previous = dlg_.RealExposure();
    dlg_.videoExposure_ = time;
    dlg_.PutModeTime(0, time);
    RefreshExposureButton();
    ShowExposureCountdown(previous);
  }
  if (dlg_.gain_ && gain >= dlg_.gainMin_ && gain <= dlg_.gainMax_) {
    dlg_.SetSlider(CCameraTriggerDlg::kIdGain, gain);
    ShowGain(gain);
    cam->put_ExpoAGain(gain);
  }
}

void TriggerVideoFace::OnTargetScrolled(int position) {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.S().Triggered()) return;
  const auto target = static_cast<std::uint8_t>(position);
  dlg_.SetText(CCameraTriggerDlg::kIdTargetValue, wxString::Format("%u", target));
  cam->put_AutoExpoTarget(target);
}

void TriggerVideoFace::OnExposureScrolled(int position) {
  if (!dlg_.Camera() || dlg_.S().Triggered()) return;
  exposureDrag_ = true;
  const std::uint32_t previous = dlg_.RealExposure();
  dlg_.videoExposure_ = SliderToExposureTime(static_cast<std::uint32_t>(position), dlg_.expMin_, dlg_.sliderMax_);
  dlg_.PutModeTime(0, dlg_.videoExposure_);
  RefreshExposureButton();
  ShowExposureCountdown(previous);
}

void TriggerVideoFace::OnGainScrolled(int position) {
  vondra::ICam* cam = dlg_.Camera();
  if (!dlg_.gain_ || !cam || dlg_.S().Triggered()) return;
  ShowGain(static_cast<std::uint16_t>(position));
  cam->put_ExpoAGain(static_cast<std::uint16_t>(position));
}

void TriggerVideoFace::OnExposureButton() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.S().Triggered()) return;
  std::uint32_t current = dlg_.videoExposure_;
  cam->get_ExpoTime(&current);
  auto* dialog = new CExposureTimeDlg();
  dialog->SetLimits(dlg_.expMin_, dlg_.sliderMax_, current);
  if (!dialog->Build(&dlg_)) {
    delete dialog;
    return;
  }
  const int answer = dlg_.access_.RunModal(*dialog);
  const std::uint32_t result = dialog->Result();
  dialog->Destroy();
  if (answer != wxID_OK) return;
  const std::uint32_t old = dlg_.videoExposure_;
  dlg_.videoExposure_ = result;
  dlg_.PutModeTime(0, result);
  ShowExposureCountdown(old);
  RefreshExposureButton();
}

void TriggerVideoFace::OnGainButton() {
  vondra::ICam* cam = dlg_.Camera();
  if (!dlg_.gain_ || !cam) return;
  const wxSlider* slider = dlg_.Slider(CCameraTriggerDlg::kIdGain);
  const int before = slider ? slider->GetValue() : 0;
  auto* dialog = new CGainDlg();
  dialog->SetLimits(dlg_.gainMin_, dlg_.gainMax_, static_cast<std::uint32_t>(before));
  if (!dialog->Build(&dlg_)) {
    delete dialog;
    return;
  }
  const int answer = dlg_.access_.RunModal(*dialog);
  const auto value = static_cast<std::uint16_t>(dialog->Result());
  dialog->Destroy();
  if (answer != wxID_OK || value == before) return;
  dlg_.SetSlider(CCameraTriggerDlg::kIdGain, value);
  ShowGain(value);
  if (dlg_.S().mode != TriggerMode::Software) cam->put_ExpoAGain(value);
}

void TriggerVideoFace::OnDefaults() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || dlg_.S().Triggered()) return;
  const std::uint32_t kept = dlg_.RealExposure();
  cam->put_AutoExpoTarget(CCameraTriggerDlg::kTargetDefault);
  cam->put_ExpoTime(dlg_.expDef_);
  if (dlg_.gain_) cam->put_ExpoAGain(dlg_.gainDef_);
  dlg_.SetText(CCameraTriggerDlg::kIdTargetValue, "120");
  dlg_.SetSlider(CCameraTriggerDlg::kIdTarget, CCameraTriggerDlg::kTargetDefault);
  RefreshExposureButton();
  ShowExposureCountdown(kept);
  if (dlg_.gain_) {
    ShowGain(dlg_.gainDef_);
    dlg_.SetSlider(CCameraTriggerDlg::kIdGain, dlg_.gainDef_);
  }
}

void TriggerVideoFace::OnAeOptions() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  int before = kAePolicyDefault;
  if (cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &before) < 0) before = kAePolicyDefault;
  auto* dialog = new CAeOptionDlg(cam, dlg_.gain_, dlg_.access_.Services().defaultMaxAeGain, dlg_.Profile());
  if (!dialog->Build(&dlg_)) {
    delete dialog;
    return;
  }
  const int answer = dlg_.access_.RunModal(*dialog);
  dialog->Destroy();
  if (answer != wxID_OK || !dlg_.gain_) return;
  int after = kAePolicyDefault;
  if (cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &after) < 0) after = kAePolicyDefault;
  if (after != before) dlg_.UpdateAutoExposureControls();
}

void TriggerVideoFace::OnExposureChanged() {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam) return;
  std::uint16_t target = CCameraTriggerDlg::kTargetDefault;
  if (cam->get_AutoExpoTarget(&target) < 0) target = CCameraTriggerDlg::kTargetDefault;
  dlg_.SetSlider(CCameraTriggerDlg::kIdTarget, target);
  dlg_.SetText(CCameraTriggerDlg::kIdTargetValue, wxString::Format("%u", target));
  std::uint32_t t = 0;
  if (cam->get_RealExpoTime(&t) >= 0 && t != dlg_.videoExposure_) {
    dlg_.videoExposure_ = t;
    ShowExposureCountdown(0);
  }
  RefreshExposureButton();
  RefreshGain();
}

}  // namespace lumavist::camerapane
