// The live window's runs over time: time-lapse runs (their steps on timer 3, or on each frame
// in capture-all mode, carried to the window's thread because a grab reads the view), the
// recordings (one, quick or a batch), the capture pane of the status bar (timer 64) and the
// folder its double click opens. It reaches the window through LiveWindow only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "autocapture/capture_status.h"
#include "autocapture/time_lapse_run.h"
#include "frames/live_frame_host.h"
#include "frames/recording_control.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::frames {

class LiveCaptureCommands;
class LiveSession;
class LiveWindow;

class LiveCaptureRuns {
 public:
  LiveCaptureRuns(LiveWindow& window, LiveSession& session, LiveCaptureCommands& captures, AppContext& context,
                  const LiveFrameHost& host);
  ~LiveCaptureRuns();

  // The time-lapse, record and batch-record commands and the capture pane's double click.
  void BindCommands();

  // Time-lapse. A run holds captures back; tests and the engine's own runs can hold them too.
  void SetTimeLapseRunning(bool on) { timeLapseHeld_ = on; }
  bool TimeLapseRunning() const;
  // Starts a time-lapse (astronomy: from the auto-capture settings; microscope: after the
  // wizard) or stops the one running. Nothing happens when a run cannot start.
  void StartStopAutoCapture();
  bool CanStartAutoCapture() const;
  const autocapture::TimeLapseController& TimeLapse() const { return *timeLapse_; }
  // Ends a run without the end marker (its AVI writer closed the file); harmless when none runs.
  void EndAutoCapture();
  // The AVI writer could not write a picture of this run's file (a full disk): the run
  // stops, the file is closed with what it holds, and the user is told.
  void AviWriteFailed();
  const autocapture::TimeLapseOptions& TimeLapseSettings() const { return timeLapseOptions_; }
  // One step of the run (timer 3, or a frame in capture-all mode).
  autocapture::StepOutcome AutoCaptureStep();
  // A RAW picture of a step, where the session keeps the mosaic with stills only: the
  // still is asked for here and saved when it comes. False when the engine refused.
  bool RequestTimeLapseStill(std::uint32_t sequence);
  // Whether a step's RAW still is on its way, and the still that came saved.
  bool TimeLapseStillPending() const { return timeLapseStill_.has_value(); }
  void SaveTimeLapseStill();
  // Tests answer the wizard: true is Finish, with the options filled.
  void SetWizardForTesting(std::function<bool(autocapture::TimeLapseOptions&)> wizard) { wizard_ = std::move(wizard); }
  // A camera fault ends a time-lapse run before the session stops.
  void StopTimeLapseRun();
  // The session ends: a run stops and a step's pending still is forgotten.
  void OnSessionEnding();
  // The frame-ready hook (engine thread): a capture-all run's step goes to the window's
  // thread, one at a time.
  void OnFrameReady();
  // Messages 1326 (a run ended off this thread) and 1328 (a capture-all step).
  void OnTimeLapseMessage(UINT message, WPARAM wParam);

  // Timer 64: pane 140's text (and tip) from what the window does with files.
  void UpdateCaptureStatus();
  // The recording and batch-recording facts of the capture pane (free space read here).
  void FeedRecordingStatus(autocapture::CaptureStatusFacts& facts);
  const autocapture::CaptureStatus& CaptureStatusShown() const { return captureStatus_; }
  // Command 140: the folder of the current or last capture.
  autocapture::CaptureFolderChoice CaptureFolder() const;
  void OnOpenCaptureFolder();

  // Recording. Timer 66: one repetition of batch recording.
  RecordingControl& Recording();
  bool BatchOn() const { return recording_ && recording_->batch().on; }
  // A recording can start: a live camera previewing, no still pending, no time-lapse, no broadcast.
  bool CanStartRecording() const;
  // Capture on trigger's recording ends.
  void StopTriggerRecording();

 private:
  LiveWindow& window_;
  LiveSession& session_;
  LiveCaptureCommands& captures_;
  AppContext& context_;
  const LiveFrameHost& host_;

  std::unique_ptr<RecordingControl> recording_;
  std::uint32_t recordCounter_ = 0;  // the running number of recordings in this run
  // The recording drive's free space in MiB for the capture pane (all bits set: not read
  // yet) and the status ticks counted so that it is read every other tick.
  std::uint32_t freeSpaceMiB_ = UINT32_MAX;
  std::int32_t freeSpaceTicks_ = 0;
  bool timeLapseHeld_ = false;
  // Time-lapse: options, the run and its timer, and a frame step waiting for the window.
  autocapture::TimeLapseOptions timeLapseOptions_;
  std::unique_ptr<autocapture::StepTimer> timeLapseTimer_;
  std::unique_ptr<autocapture::TimeLapseController> timeLapse_;
  std::atomic<bool> captureAllSteps_{false};
  std::atomic<bool> frameStepPending_{false};
  // The counter number of the step whose RAW still the engine is making (window thread).
  std::optional<std::uint32_t> timeLapseStill_;
  std::function<bool(autocapture::TimeLapseOptions&)> wizard_;
  autocapture::CaptureStatus captureStatus_;
};

}  // namespace lumavist::frames
