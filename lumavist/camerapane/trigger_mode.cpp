// The trigger group's mode: Video Mode and Trigger Mode, the trigger source, the camera's
// trigger and sequencer options, the run's sequence, and what the engine, the status bar and
// the frame-rate group are told when the mode changes.
#include <string>

#include <wx/choice.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/group_messages.h"
#include "camerapane/trigger_dialog.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

using capture::TriggerMode;
using capture::TriggerRun;

// The state is reset first because TellEngine and ApplyTriggerModeToCamera send whatever it holds
// at that moment. ApplyEditedGain precedes RefreshGain so that a typed gain still waiting reaches
// the camera before the gain is refreshed.
void CCameraTriggerDlg::OnVideoMode() {
  if (!S().Triggered()) return;
  capture::ResetTrigger(S());
  ApplyEditedGain();
  video_.RefreshGain();
  if (pane_) {
    pane_->BroadcastStateMask(false, kStateTriggerLeft);
    pane_->PostAutoExposureState();
  }
  TellEngine();
  PutModeTime(0, values_.videoExposure);
  ApplyTriggerModeToCamera();
  ApplyModeFace();
  StatusText();
  // Turns microseconds into tenths of a second: 2500000 gives 25, and anything under 100000 gives
  // 0.
  Countdown(values_.videoExposure / 100000, 1);
  PostFrameRateReread();
}

// A model with the external flag takes its mode from the source list; any other goes to software
// trigger. The mode is settled before the engine and the camera are told, since both calls read it
// from the shared state.
void CCameraTriggerDlg::OnTriggerMode() {
  if (S().Triggered() || !Camera()) return;
  S().run = TriggerRun::Idle;
  PutModeTime(0, values_.videoExposure);
  const std::uint64_t flags = context_.ModelFlags();
  bool settled = false;
  if (flags & kModelTriggerExternal) {
    const int source = source_ ? source_->GetSelection() : 0;
    S().mode = ModeOfSource(source, IoLines(), flags);
    video_.RefreshGain();
    if (S().mode == TriggerMode::External) {
      // Runs the same path as a choice in the list, which works out the mode again and starts the
      // run. `settled` then skips reading the exposure fields below.
      OnTriggerSourceChange();
      settled = true;
    } else {
      S().mix = false;
    }
  } else {
    S().mode = TriggerMode::Software;
    S().mix = false;
    video_.RefreshGain();
  }
  if (!settled) {
    const std::uint32_t value = ReadExposureFields();
    // The typed exposure is adopted only within the range. Otherwise the mode still changes, and
    // triggerExposure keeps its last value.
    if (value != 0 && value >= values_.expMin && value <= values_.expMax) {
      PutModeTime(1, value);
      values_.triggerExposure = value;
    }
  }
  if (pane_) {
    pane_->PostAutoExposureState();
    pane_->BroadcastStateMask(false, kStateTriggerLeft);
  }
  TellEngine();
  ApplyTriggerModeToCamera();
  ShowRealExposureInFields();
  ApplyModeFace();
  StatusText();
  Countdown(0, 0);
  PostFrameRateReread();
}

// Reached from the list and from OnTriggerMode. The choice is saved and the mode derived from it
// before the captions, the engine and the camera follow, as each of those depends on the mode.
void CCameraTriggerDlg::OnTriggerSourceChange() {
  if (filling_ || !source_ || !Camera()) return;
  const int selection = source_->GetSelection();
  const std::uint64_t flags = context_.ModelFlags();
  if (IoLines() != 0 || (flags & kModelTriggerExternal)) {
    if (const settings::Profile* p = Profile())
      p->WriteInt("CameraTrigger", std::string(TriggerSourceSetting(IoLines())), selection);
    S().mode = ModeOfSource(selection, IoLines(), flags);
  }
  S().run = TriggerRun::Idle;
  if (S().mode == TriggerMode::External) {
    const settings::Profile* p = Profile();
    // The camera's capability has the last word: without it mix is false whatever the profile
    // says. With it the stored TriggerMix counts, and the present value serves if none is stored.
    S().mix = S().capabilities.mix && (p ? p->GetInt("Settings", "TriggerMix", S().mix ? 1 : 0) != 0 : S().mix);
    SetText(kIdLoop, values_.loopCaption);
    SetText(kIdSingle, values_.singleCaption);
    if (flags & kModelTriggerSingle) SetText(kIdCount, "1");
  } else {
    S().mix = false;
  }
  UpdateMultipleCaption();
  TellEngine();
  ApplyTriggerModeToCamera();
  // Only a camera with I/O lines is sent the list index as its source; for others the trigger
  // option put above is all it gets.
  if (IoLines() != 0) {
    int out = 0;
    Camera()->IoControl(0, kIoTriggerSource, selection, &out);
  }
  // An external trigger begins a Multiple run at once, without a press of the button. The other
  // modes only refresh the inputs and the status text.
  if (S().mode == TriggerMode::External) {
    runs_.StartMultiple(false);
  } else {
    UpdateTriggerInputs();
    StatusText();
  }
  if (Services().serviceMode)
    if (const settings::Profile* p = Profile())
      p->WriteInt("CameraTrigger", "Trigger", static_cast<std::int32_t>(S().mode));
}

// Sends the whole trigger setup from the current state, so callers must set mode, mix and sequence
// first. The trigger option goes before the sequencer switch, and that before the steps.
void CCameraTriggerDlg::ApplyTriggerModeToCamera() {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  cam->putAccessoryOption(VONDRA_OPTION_TRIGGER, CameraTriggerOption(S().mode, S().capabilities.mix, S().mix));
  const capture::LiveTriggerSequence& seq = Sequence();
  // A sequence that is not a hardware one sends 0, which switches off a sequencer left on by an
  // earlier one.
  if (S().capabilities.sequencer && S().Triggered())
    cam->putAccessoryOption(VONDRA_OPTION_SEQUENCER_ONOFF, seq.mode == capture::kSequenceHardware ? 1 : 0);
  if (seq.mode == capture::kSequenceHardware) {
    // The steps carry gain only for a library camera in a capture session that reports gain
    // support.
    const bool gain = context_.captureHandle && context_.kind == kKindLibrary && cam->query_Value("issupportgain") > 0;
    for (const capture::SequencerOption& o : capture::SequencerProgram(seq.current.steps, gain))
      cam->putAccessoryOption(o.option, o.value);
  }
}

// Prefers the sequence lent by the program and falls back to the group's own. It returns a
// reference, so changes land in whichever is in use; ownSequence_ is mutable because this method
// is const.
capture::LiveTriggerSequence& CCameraTriggerDlg::Sequence() const {
  return Services().sequence ? *Services().sequence : ownSequence_;
}

void CCameraTriggerDlg::LoadSessionSequence() {
  capture::LiveTriggerSequence& seq = Sequence();
  // The capture handle marks the session. While it is unchanged the sequence is left alone, so
  // edits made during the session survive another call.
  if (seq.session == context_.captureHandle) return;
  // Cleared before the profile is read, so a model without a name or a stored sequence starts with
  // no steps instead of the previous session's.
  seq = {};
  seq.session = context_.captureHandle;
  const settings::Profile* p = Profile();
  if (!p || !context_.model.name) return;
  if (const auto blob =
          p->GetBinary("Sequencer", wxString::FromUTF8(platform::Utf16ToUtf8(
                                        reinterpret_cast<const char16_t*>(context_.model.name))))) {
    const std::vector<capture::TriggerSequence> list = capture::ReadSequenceBlob(*blob);
    // Only the first stored sequence is used.
    if (!list.empty()) seq.current.steps = list.front().steps;
  }
  // Step 0 is the camera's own exposure and gain when a run starts.
  if (!seq.current.steps.empty()) seq.current.steps[0].exposure = seq.current.steps[0].gain = 0;
}

// The engine is told only when a session exists, but settingsChanged is called either way if it is
// set.
void CCameraTriggerDlg::TellEngine() {
  if (context_.captureHandle)
    ravek_put_trigger(context_.captureHandle, static_cast<std::int32_t>(S().mode), static_cast<std::int32_t>(S().run));
  if (Services().settingsChanged) Services().settingsChanged();
}

void CCameraTriggerDlg::StatusText() {
  if (Services().statusText) Services().statusText();
}

void CCameraTriggerDlg::Countdown(std::uint32_t tenths, std::int32_t mode) {
  if (Services().exposureProgress) Services().exposureProgress(tenths, mode);
}

void CCameraTriggerDlg::OnTriggerOptions() {
  // Not in video mode, nor while a software run goes (the sheet changes what it runs on).
  if (!S().Triggered() || !Services().openTriggerSheet) return;
  // Mix counts like software mode here. A purely external run does not keep the sheet closed.
  if ((S().mode == TriggerMode::Software || S().mix) && S().run != TriggerRun::Idle) return;
  if (!pane_ || !pane_->Environment().liveWindowExists || !pane_->Environment().liveWindowExists()) return;
  Services().openTriggerSheet();
}

// The capabilities decide which dialog gets the message: Precise with bandwidth support, Framerate
// without it. Without kPrecise nothing is posted.
void CCameraTriggerDlg::PostFrameRateReread() {
  if (!pane_ || !context_.capabilities.Has(kPrecise)) return;
  PostCameraMessage(pane_->Dialog(context_.capabilities.Has(kSupportBandwidth) ? DialogClass::Precise
                                                                                 : DialogClass::Framerate),
                    kMsgFrameRateFormat);
}

void CCameraTriggerDlg::ShowSequenceCount(std::uint32_t steps) {
  // With no sequence in use the count field keeps the number typed there.
  if (Sequence().mode != capture::kSequenceNone) SetText(kIdCount, wxString::Format("%u", steps));
  UpdateMultipleCaption();
}

void CCameraTriggerDlg::RefreshTriggerMode() {
  UpdateTriggerButtons();
  UpdateMultipleCaption();
  // Outside external mode only the buttons and the caption are refreshed, and the camera is sent
  // nothing.
  if (S().mode == TriggerMode::External) ApplyTriggerModeToCamera();
}

}  // namespace lumavist::camerapane
