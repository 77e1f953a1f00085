/*
 * Drives the runs as a state machine whose state lives in the group's RunState. A button handler
 * validates the fields, sets the run and sends the first trigger; arriving frames then end the run
 * or ask for the next trigger. In a programmed sequence TriggerNext may first wait on a timer
 * before ApplySequenceStep triggers. A lost trigger is sent again either when OnTriggerFrame is
 * told of it or when OnTimeoutTick finds the wait too long.
 */
#include "camerapane/trigger_runs.h"

#include <algorithm>

#include "camerapane/camera_pane_window.h"
#include "camerapane/preview_rules.h"
#include "camerapane/trigger_group.h"
#include "camerapane/trigger_rules.h"
#include "lorvan/lorvan.h"
#include "platform/clock.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

using capture::TriggerMode;
using capture::TriggerRun;

// The timer's events go to the group's window, not to this object, so that window has to pass them
// on to OnSequenceDelay.
TriggerRuns::TriggerRuns(TriggerGroup& dlg) : dlg_(dlg), sequenceDelay_(&dlg.GroupWindow()) {}

bool TriggerRuns::LoopTriggerSupported() const {
  vondra::ICam* cam = dlg_.Camera();
  // No camera, zero and a negative result all count as unsupported.
  return cam && cam->query_Value("islooptriggersupport") > 0;
}

void TriggerRuns::Trigger(std::uint16_t count) {
  // OnTimeoutTick measures its wait from this moment. A stop starts no wait and leaves the time
  // alone.
  if (count != kTriggerStop) lastTriggerMs_ = platform::CurrentClock().TickCount64();
  if (vondra::ICam* cam = dlg_.Camera()) cam->trigger(count);
}

bool TriggerRuns::ValidateRun(std::uint32_t& exposure, std::optional<std::uint16_t>& gain) {
  exposure = dlg_.ReadExposureFields();
  // An expMax of 0 switches the range check off, but an exposure of 0 is refused either way.
  if (exposure == 0 || (dlg_.Values().expMax != 0 && (exposure < dlg_.Values().expMin || exposure > dlg_.Values().expMax))) return false;
  if (dlg_.ShowsGain()) {
    // Where the group shows no gain, the optional stays empty, and the callers then leave the
    // camera's gain untouched.
    gain = dlg_.ReadGainField(true);
    if (!gain) return false;
  }
  return true;
}

// Callers set the run before this and send the trigger after it, so exposure and gain reach the
// camera ahead of the first triggered frame.
void TriggerRuns::CommonRunSteps(std::uint32_t exposure, std::optional<std::uint16_t> gain) {
  dlg_.UpdateTriggerInputs();
  dlg_.StatusText();
  dlg_.TellEngine();
  if (gain && dlg_.Camera()) {
    dlg_.Camera()->put_ExpoAGain(*gain);
    dlg_.Values().gainEdited = false;
  }
  dlg_.PutModeTime(1, exposure);
  // The time-out of a lost trigger is computed from this value, so it has to match the exposure
  // just sent.
  dlg_.Values().triggerExposure = exposure;
  dlg_.ShowRealExposureInFields();
  // The camera's sequencer times its own steps: no countdown.
  if (dlg_.Sequence().mode == capture::kSequenceHardware)
    dlg_.Countdown(0, 0);
  else
    dlg_.Countdown(exposure / 100000, 2);
}

// Only the state and the display are reset here. A caller that ends a run early has to send
// kTriggerStop first, and count and received keep their values.
void TriggerRuns::EndRun(TriggerRun run) {
  (void)run;
  dlg_.RunState().run = TriggerRun::Idle;
  dlg_.SetText(TriggerGroup::kIdSingle, dlg_.Values().singleCaption);
  dlg_.SetText(TriggerGroup::kIdLoop, dlg_.Values().loopCaption);
  dlg_.UpdateMultipleCaption();
  dlg_.UpdateTriggerInputs();
  dlg_.TellEngine();
  dlg_.StatusText();
  dlg_.Countdown(0, 0);
}

void TriggerRuns::OnSingle() {
  if (!dlg_.Camera() || !(dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix)) return;
  if (dlg_.RunState().run == TriggerRun::Single) {
    Trigger(kTriggerStop);
    EndRun(TriggerRun::Single);
    return;
  }
  // Another run is going, and its own button is the one that ends it.
  if (dlg_.RunState().run != TriggerRun::Idle) return;
  std::uint32_t exposure = 0;
  std::optional<std::uint16_t> gain;
  if (!ValidateRun(exposure, gain)) return;
  // The run is set before the trigger goes out because OnTriggerFrame picks its action by it; a
  // frame met while Idle would not end the run.
  dlg_.RunState().run = TriggerRun::Single;
  dlg_.SetText(TriggerGroup::kIdSingle, lorvan_string("ids_stop"));
  CommonRunSteps(exposure, gain);
  Trigger(1);
}

void TriggerRuns::OnLoop() {
  if (!dlg_.Camera() || !(dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix)) return;
  // Arriving frames do not end a loop, they only ask for the next one, so the second press stops
  // it here.
  if (dlg_.RunState().run == TriggerRun::Loop) {
    Trigger(kTriggerStop);
    EndRun(TriggerRun::Loop);
    return;
  }
  if (dlg_.RunState().run != TriggerRun::Idle) return;
  std::uint32_t exposure = 0;
  std::optional<std::uint16_t> gain;
  if (!ValidateRun(exposure, gain)) return;
  dlg_.RunState().run = TriggerRun::Loop;
  dlg_.SetText(TriggerGroup::kIdLoop, lorvan_string("ids_stop"));
  CommonRunSteps(exposure, gain);
  // The program triggers each next frame itself unless the camera loops on its own.
  Trigger(dlg_.Sequence().mode != capture::kSequenceProgram && LoopTriggerSupported() ? kTriggerEndless : 1);
}

void TriggerRuns::OnMultiple() { StartMultiple(true); }

void TriggerRuns::OnRecord() {
  if (!dlg_.Pane()) return;
  const CameraPaneEnvironment& env = dlg_.Pane()->Environment();
  if (!env.liveWindowExists || !env.liveWindowExists()) return;
  // The quick-save choice is tested before the trigger mode, so it wins even while the camera is
  // in trigger mode.
  if (dlg_.QuickSaveMode() == kQuickSaveRecord) {
    if (env.liveCommand) env.liveCommand(TriggerGroup::kCmdQuickSave);
    return;
  }
  if (dlg_.RunState().Triggered()) {
    OnCaptureOnTrigger();
    return;
  }
  // Further presses are dropped while a record command is pending. This method only sets the flag
  // and does not clear it.
  if (dlg_.Values().recordPending) return;
  dlg_.Values().recordPending = true;
  dlg_.ReapplyModeTimes();
  if (env.command) env.command(TriggerGroup::kCmdRecord);
}

void TriggerRuns::OnCaptureOnTrigger() {
  const TriggerGroupServices& services = dlg_.Services();
  if (dlg_.RunState().run == TriggerRun::CaptureOnTrigger) {
    Trigger(kTriggerStop);
    if (services.stopTriggerRecording) services.stopTriggerRecording();
    EndRun(TriggerRun::CaptureOnTrigger);
  } else {
    if (!dlg_.Camera() || !(dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix) || dlg_.RunState().run != TriggerRun::Idle) return;
    std::uint32_t exposure = 0;
    std::optional<std::uint16_t> gain;
    // The fields are checked before the recording is opened, so a refused value leaves no
    // recording to close again.
    if (!ValidateRun(exposure, gain)) return;
    // A recording the engine did not start leaves the run idle and sends no trigger.
    if (!services.startTriggerRecording || !services.startTriggerRecording()) {
      if (dlg_.Pane()) dlg_.Pane()->BroadcastStateMask(false, kStateRecording);
      return;
    }
    dlg_.RunState().run = TriggerRun::CaptureOnTrigger;
    CommonRunSteps(exposure, gain);
    // One trigger at a time unless the camera loops on its own.
    Trigger(dlg_.Sequence().mode == capture::kSequenceNone && LoopTriggerSupported() ? kTriggerEndless : 1);
  }
  // Both branches meet here. EndRun has put the run back to Idle after a stop, so the broadcast
  // says false then and true after a start.
  const bool recording = dlg_.RunState().run == TriggerRun::CaptureOnTrigger;
  if (dlg_.Pane()) dlg_.Pane()->BroadcastStateMask(recording, kStateRecording);
}

void TriggerRuns::StartMultiple(bool start) {
  vondra::ICam* cam = dlg_.Camera();
  if (!cam || !dlg_.RunState().Triggered()) return;
  // Mixed mode counts as software here although its mode is External, so both this flag and the
  // mode are consulted below.
  const bool software = dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix;
  if (dlg_.RunState().run == TriggerRun::Counted && software) {
    // A delay still pending from this run could otherwise fire into a counted run started soon
    // afterwards, since OnSequenceDelay checks only the current state.
    sequenceDelay_.Stop();
    Trigger(kTriggerStop);
    EndRun(TriggerRun::Counted);
    return;
  }
  if (!((software && dlg_.RunState().run == TriggerRun::Idle) || dlg_.RunState().mode == TriggerMode::External)) return;
  std::uint32_t exposure = 0;
  std::optional<std::uint16_t> gain;
  if (!ValidateRun(exposure, gain)) return;
  capture::LiveTriggerSequence& seq = dlg_.Sequence();
  if (!seq.current.steps.empty()) {
    // Step 0 runs with what the fields say.
    seq.current.steps[0].exposure = exposure;
    // A missing gain is stored as 0, which ApplySequenceStep takes to mean that the gain is left
    // alone.
    seq.current.steps[0].gain = gain.value_or(0);
  }
  // ParseTriggerCount refuses blanks, so both ends are trimmed first: " 12 " is accepted as 12.
  const TriggerCountEntry e = ParseTriggerCount(wxString(dlg_.Text(TriggerGroup::kIdCount)).Trim(true).Trim(false));
  if (e.status != CountEntry::Ok) {
    if (wxWindow* w = dlg_.GroupWindow().FindWindow(TriggerGroup::kIdCount)) w->SetFocus();
    if (e.status == CountEntry::OutOfRange)
      ui::ShowMessageBox(&dlg_.GroupWindow(), ui::RangeMessageText(ui::RangeMessage::MinMax, kTriggerCountMin, kTriggerCountMax), wxOK | wxICON_INFORMATION);
    else
      ui::ShowMessageBox(&dlg_.GroupWindow(), lorvan_string("ids_integerinvalid"), wxOK | wxICON_INFORMATION);
    return;
  }
  const std::uint64_t flags = dlg_.ModelFlags();
  const bool singleModel = (flags & kModelTriggerSingle) != 0;
  if (dlg_.RunState().mode == TriggerMode::External) {
    // This leaves before the profile or the run state is touched, so the previous count stays in
    // force.
    if (e.count > 1 && singleModel) return;
    if (dlg_.IoLines() != 0) {
      int out = 0;
      cam->IoControl(0, kIoTriggerCount, static_cast<int>(e.count), &out);
    }
  }
  if (const settings::Profile* p = dlg_.Profile()) p->WriteInt("CameraTrigger", "SeqNum", static_cast<std::int32_t>(e.count));
  // A purely external run is never marked as Counted. It stays Idle, and OnTriggerFrame counts its
  // frames in the branch for that case.
  if (start && software) {
    dlg_.RunState().run = TriggerRun::Counted;
    dlg_.SetText(TriggerGroup::kIdMultiple, lorvan_string("ids_stop"));
  }
  dlg_.RunState().count = e.count;
  // TriggerNext derives the sequence step from received, so it has to be zero before the first
  // call.
  dlg_.RunState().received = 0;
  dlg_.UpdateTriggerInputs();
  dlg_.TellEngine();
  // Each programmed step sets its own exposure, gain and countdown in ApplySequenceStep, so the
  // common settings below are skipped.
  if (software && seq.mode == capture::kSequenceProgram) {
    if (start) TriggerNext();
    return;
  }
  dlg_.PutModeTime(1, exposure);
  dlg_.Values().triggerExposure = exposure;
  dlg_.ShowRealExposureInFields();
  if (gain) {
    dlg_.Values().gainEdited = false;
    cam->put_ExpoAGain(*gain);
  }
  if (start && software && seq.mode != capture::kSequenceHardware) {
    // Microseconds become tenths of a second: 2500000 gives 25, and anything under 100000 gives 0.
    dlg_.Countdown(exposure / 100000, 2);
  } else {
    dlg_.Countdown(0, 0);
    if (!start) {
      dlg_.StatusText();
      return;
    }
  }
  // In purely external mode the pulses come from outside, so no trigger is sent.
  if (!software) return;
  dlg_.StatusText();
  // A single-trigger model is triggered frame by frame; any other takes the whole count,
  // counted down as one exposure.
  if (!singleModel && seq.mode == capture::kSequenceNone) dlg_.Countdown(exposure / 100000, 1);
  // The cast loses nothing: ParseTriggerCount admits 1 to 65534, which also keeps the count clear
  // of kTriggerStop (0) and kTriggerEndless (65535).
  Trigger(singleModel ? 1 : static_cast<std::uint16_t>(e.count));
}

void TriggerRuns::TriggerNext() {
  const capture::LiveTriggerSequence& seq = dlg_.Sequence();
  const bool software = dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix;
  if (software && seq.mode == capture::kSequenceProgram && !seq.current.steps.empty()) {
    // The number of frames received is also the index of the next one, and the steps repeat: with
    // 3 steps and 4 frames received, step 1 follows.
    const std::size_t index = dlg_.RunState().received % seq.current.steps.size();
    if (const std::uint32_t delay = seq.current.steps[index].delay) {
      // The timer takes a signed int of milliseconds, hence the cap. The countdown wants tenths,
      // so a delay of 1500 shows as 15.
      sequenceDelay_.StartOnce(static_cast<int>(std::min<std::uint32_t>(delay, 0x7FFFFFFF)));
      dlg_.Countdown(delay / 100, 3);
    } else {
      ApplySequenceStep(index);
    }
    return;
  }
  if (dlg_.Services().restartExposureProgress) dlg_.Services().restartExposureProgress();
  Trigger(1);
}

void TriggerRuns::ApplySequenceStep(std::size_t index) {
  const std::vector<capture::SequenceStep>& steps = dlg_.Sequence().current.steps;
  if (index >= steps.size()) return;
  dlg_.Countdown(capture::SequenceExposureAt(steps, index) / 100000, 2);
  // A step with exposure or gain 0 sends nothing for it, so the camera keeps the value set before.
  if (steps[index].exposure != 0) dlg_.PutModeTime(1, steps[index].exposure);
  if (dlg_.ShowsGain() && steps[index].gain != 0)
    if (vondra::ICam* cam = dlg_.Camera()) cam->put_ExpoAGain(static_cast<std::uint16_t>(steps[index].gain));
  Trigger(1);
}

void TriggerRuns::OnSequenceDelay() {
  dlg_.Countdown(0, 0);
  sequenceDelay_.Stop();
  const capture::LiveTriggerSequence& seq = dlg_.Sequence();
  const bool software = dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix;
  // The run may have been stopped or the sequence changed while the delay ran, so everything is
  // checked again before a trigger is sent.
  if (dlg_.RunState().run == TriggerRun::Counted && software && dlg_.RunState().received < dlg_.RunState().count &&
      seq.mode == capture::kSequenceProgram && !seq.current.steps.empty())
    ApplySequenceStep(dlg_.RunState().received % seq.current.steps.size());
}

void TriggerRuns::OnTriggerFrame(bool arrived) {
  vondra::ICam* cam = dlg_.Camera();
  const std::uint64_t flags = dlg_.ModelFlags();
  capture::TriggerState& s = dlg_.RunState();
  if (!arrived) {
    if (!dlg_.Services().retryEnabled || !(s.mode == TriggerMode::Software || s.mix) || !cam || !(flags & kModelTriggerAny))
      return;
    // A lost frame does not advance received, so a counted run still gets its full number. The
    // trigger is sent directly, without TriggerNext, so no step delay is repeated.
    const bool again = s.run == TriggerRun::Single ||
                       ((s.run == TriggerRun::Loop || s.run == TriggerRun::CaptureOnTrigger) &&
                        ShouldRetrigger(s.run, flags, dlg_.Sequence().mode, LoopTriggerSupported())) ||
                       (s.run == TriggerRun::Counted && s.received < s.count);
    if (!again) return;
    if (dlg_.Services().restartExposureProgress) dlg_.Services().restartExposureProgress();
    if (cam) cam->trigger(1);  // the time of the last trigger stays
    return;
  }
  if (s.mode == TriggerMode::External && s.run == TriggerRun::Idle) {
    if (s.count != 0) {
      ++s.received;
      // Equality refreshes the status text once, when the target is reached; later frames are
      // still counted.
      if (s.received == s.count) dlg_.StatusText();
    }
    return;
  }
  switch (s.run) {
    case TriggerRun::Single:
      EndRun(TriggerRun::Single);
      break;
    case TriggerRun::Loop:
    case TriggerRun::CaptureOnTrigger:
      if (dlg_.Services().restartExposureProgress) dlg_.Services().restartExposureProgress();
      // A camera that loops on its own was given an endless trigger at the start and normally
      // needs nothing more per frame.
      if (ShouldRetrigger(s.run, flags, dlg_.Sequence().mode, LoopTriggerSupported())) Trigger(1);
      break;
    case TriggerRun::Counted:
      ++s.received;
      // With a count of 3, the first two frames can ask for another trigger and the third ends the
      // run. No stop is sent, as the count is used up.
      if (s.received >= s.count) {
        EndRun(TriggerRun::Counted);
        dlg_.SetTriggerCount(false);
      } else if (ShouldRetrigger(s.run, flags, dlg_.Sequence().mode, LoopTriggerSupported())) {
        // Going through TriggerNext instead of Trigger(1) keeps the steps and delays of a
        // programmed sequence.
        TriggerNext();
      }
      break;
    default:
      break;
  }
}

void TriggerRuns::OnTimeoutTick() {
  vondra::ICam* cam = dlg_.Camera();
  const std::uint64_t flags = dlg_.ModelFlags();
  if (!cam || !(flags & kModelTriggerAny) || !(flags & kModelTriggerSingle)) return;
  if (!(dlg_.RunState().mode == TriggerMode::Software || dlg_.RunState().mix)) return;
  // Every variant re-sends a lost trigger: the device type 15 group takes the triggers the same way.
  if (dlg_.Pane() && dlg_.Pane()->DeviceType() != kDeviceTrigger1 && dlg_.Pane()->DeviceType() != kDeviceTrigger2 &&
      dlg_.Pane()->DeviceType() != kDeviceTriggerNoGain)
    return;
  // Loop and capture on trigger are not watched here, nor is a counted run with a sequence, whose
  // step delays would look like lost triggers.
  const bool waiting = dlg_.RunState().run == TriggerRun::Single || (dlg_.RunState().run == TriggerRun::Counted && dlg_.RunState().received < dlg_.RunState().count &&
                                                         dlg_.Sequence().mode == capture::kSequenceNone);
  if (!waiting) return;
  TriggerTimeout t;
  // The record starts with the defaults, and a negative query result leaves them in use. Its three
  // 32-bit fields are handed over as raw memory, so their order and size matter.
  struct {
    std::uint32_t percent, base, extra;
  } record{t.percent, t.base, t.extra};
  if (cam->query_Name("triggertimeout", &record, 0) >= 0) t = {record.percent, record.base, record.extra};
  const std::uint64_t now = platform::CurrentClock().TickCount64();
  // The wait has to exceed the time-out: with 8100 ms, nothing happens at 8100 and the trigger is
  // sent again from 8101.
  if (now - lastTriggerMs_ <= TriggerTimeoutMs(dlg_.Values().triggerExposure, t)) return;
  if (dlg_.Services().restartExposureProgress) dlg_.Services().restartExposureProgress();
  // Trigger also renews the time of the last trigger, so the next attempt waits a full time-out
  // instead of following on the next tick.
  Trigger(1);
}

}  // namespace lumavist::camerapane
