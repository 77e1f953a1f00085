// The trigger runs of the trigger group: Single, Loop, Multiple (a counted run, stepping a
// programmed sequence with its delays) and capture on trigger, the frames and events that move
// a run on, and the time-out that sends a lost software trigger again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <wx/timer.h>

#include "capture/trigger_state.h"

namespace lumavist::camerapane {

class TriggerGroup;

class TriggerRuns {
 public:
  explicit TriggerRuns(TriggerGroup& dlg);
  TriggerRuns(const TriggerRuns&) = delete;
  TriggerRuns& operator=(const TriggerRuns&) = delete;

  void OnSingle();
  void OnLoop();
  void OnMultiple();
  // Record: quick save, capture on trigger in trigger mode, the main frame's record in video mode.
  void OnRecord();
  void OnCaptureOnTrigger();
  // A counted run: started (true), or in external-trigger mode only the count handed over.
  void StartMultiple(bool start);
  void EndRun(capture::TriggerRun run);
  // A triggered frame arrived (true) or camera event 7 (false).
  void OnTriggerFrame(bool arrived);
  // The delay before a sequence step ran out.
  void OnSequenceDelay();
  void OnTimeoutTick();
  bool LoopTriggerSupported() const;
  // Sends `count` triggers (kTriggerStop ends the camera's run).
  void Trigger(std::uint16_t count);

  int SequenceDelayTimerId() const { return sequenceDelay_.GetId(); }
  void StopSequenceDelay() { sequenceDelay_.Stop(); }

 private:
  // Starting a run: validation (exposure and gain) and the steps every run shares.
  bool ValidateRun(std::uint32_t& exposure, std::optional<std::uint16_t>& gain);
  void CommonRunSteps(std::uint32_t exposure, std::optional<std::uint16_t> gain);
  // The next trigger of a counted run: the next sequence step (after its delay) or plain.
  void TriggerNext();
  void ApplySequenceStep(std::size_t index);

  TriggerGroup& dlg_;
  wxTimer sequenceDelay_;
  std::uint64_t lastTriggerMs_ = 0;
};

}  // namespace lumavist::camerapane
