// What the trigger group needs of the program around the pane: the application-wide
// trigger state, the live window's status text and exposure countdown, and the start-up
// switches that decide whether a lost trigger is sent again and whether the mode is kept.
#pragma once

#include <cstdint>
#include <functional>

#include "capture/trigger_sequence.h"
#include "capture/trigger_state.h"

namespace lumavist::camerapane {

struct TriggerGroupServices {
  // The one trigger state of the program; null: the group keeps a state of its own.
  capture::TriggerState* state = nullptr;
  // The live session's trigger sequence; null: the group keeps one of its own.
  capture::LiveTriggerSequence* sequence = nullptr;
  // The live window rebuilds its status text (frames over target while a run goes).
  std::function<void()> statusText;
  // The live window's countdown: tenths of a second and its mode (0 stopped, 1 single,
  // 2 restarted for each triggered frame, 3 the delay before a sequence step); and a
  // restart of the one running.
  std::function<void(std::uint32_t tenths, std::int32_t mode)> exposureProgress;
  std::function<void()> restartExposureProgress;
  // The trigger state changed: the live window's frame-ready hook takes it before the next
  // frame (in trigger mode that frame is the very one triggered).
  std::function<void()> settingsChanged;
  // Capture on trigger: the live window records the triggered pictures into its next
  // record file (the engine names it in the microscope edition) and says whether a recording
  // now runs; and ends that recording.
  std::function<bool()> startTriggerRecording;
  std::function<void()> stopTriggerRecording;
  // The trigger options sheet on the live window (null: there is no sheet to open).
  std::function<void()> openTriggerSheet;
  // "TriggerRetry" of the system settings (0 turns it off) and the service switch.
  bool retryEnabled = true;
  bool serviceMode = false;
};

// The trigger group as the pane hands it what moves a run on.
class TriggerFrameTaker {
 public:
  virtual ~TriggerFrameTaker() = default;
  // A triggered frame arrived (true) or camera event 7 (false).
  virtual void OnTriggerFrame(bool arrived) = 0;
};

}  // namespace lumavist::camerapane
