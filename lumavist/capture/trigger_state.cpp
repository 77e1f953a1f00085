/*
 * Holds the rules for triggered frames as plain functions over a TriggerState that the caller
 * owns. OnTriggerFrame advances the run and reports what to do next instead of calling the camera
 * itself; ResetTrigger is the other function that changes the state, and the rest only read their
 * arguments.
 */
#include "capture/trigger_state.h"

namespace lumavist::capture {

bool CountsLiveFrame(const TriggerState& s) {
  return s.SoftwareRunActive() || (s.mode == TriggerMode::External && s.run == TriggerRun::Idle);
}

bool SavesTriggeredFrames(const TriggerState& s, bool cameraLibrary, std::uint8_t outputMode, bool raw) {
  return cameraLibrary && CountsLiveFrame(s) && (outputMode == kTriggerOutputSave || raw);
}

CountedFrameUse UseOfCountedFrame(std::uint8_t outputMode, bool raw) {
  // Tested before the window mode, so RAW frames in mode 1 give StatusText and no still.
  if (outputMode == kTriggerOutputSave || raw) return CountedFrameUse::StatusText;
  if (outputMode == kTriggerOutputWindow) return CountedFrameUse::CaptureStill;
  return CountedFrameUse::Shown;
}

TriggerStep OnTriggerFrame(TriggerState& s, bool arrived) {
  TriggerStep step;
  if (!s.Triggered()) return step;
  if (!arrived) {
    // A failed trigger is sent again only for software triggers, while the run wants frames.
    if (s.mode != TriggerMode::Software && !s.mix) return step;
    switch (s.run) {
      case TriggerRun::Single:
      case TriggerRun::Loop:
      case TriggerRun::CaptureOnTrigger:
        step.retrigger = true;
        break;
      case TriggerRun::Counted:
        // A failure leaves `received` alone, so it does not use up the count: at 3 of 5 the
        // trigger is repeated and the run still waits for two frames.
        step.retrigger = s.received < s.count;
        break;
      default:
        break;
    }
    return step;
  }
  if (s.mode == TriggerMode::External && s.run == TriggerRun::Idle) {
    if (s.count != 0) {
      ++s.received;
      // Equality makes the text follow once: with a count of 3, frame 3 asks for it, while frame 4
      // is still counted but asks for nothing.
      step.statusText = s.received == s.count;
    }
    return step;
  }
  switch (s.run) {
    case TriggerRun::Single:
      s.run = TriggerRun::Idle;
      step.statusText = step.runEnded = true;
      break;
    case TriggerRun::Loop:
    case TriggerRun::CaptureOnTrigger:
      step.retrigger = true;
      break;
    case TriggerRun::Counted:
      ++s.received;
      // With a count of 0 the first frame already ends the run.
      if (s.received >= s.count) {
        s.run = TriggerRun::Idle;
        step.statusText = step.runEnded = true;
      } else {
        step.retrigger = true;
      }
      break;
    default:
      break;
  }
  return step;
}

// Capabilities, source and the expected count are kept.
void ResetTrigger(TriggerState& s) {
  s.mode = TriggerMode::Video;
  s.run = TriggerRun::Idle;
  s.mix = false;
  s.received = 0;
}

TriggerMode StartTriggerMode(bool serviceMode, std::uint64_t modelFlags, std::int32_t stored) {
  // The trigger mask has two bits and either one passes. A model with only 0x80000 gets through
  // here, but a stored 2 then becomes Software below.
  if (!serviceMode || (modelFlags & kModelFlagTrigger) == 0 || stored < 0 || stored > 2) return TriggerMode::Video;
  if (stored == 2 && (modelFlags & kModelFlagTriggerExternal) == 0) return TriggerMode::Software;
  return static_cast<TriggerMode>(stored);
}

}  // namespace lumavist::capture
