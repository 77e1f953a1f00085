/*
 * Starts and stops single, triggered and batch recordings through the host's callbacks. After a
 * start or stop the engine is asked whether it is recording, and that answer, not the call's
 * result, drives what follows. A batch alternates between a recording and a timed pause: the end
 * of a recording arms the timer, and the timer starts the next one. The running_ flag marks a
 * batch recording whose end has not been counted yet.
 */
#include "frames/recording_control.h"

#include "ravek/ravek.h"

namespace lumavist::frames {

void RecordingControl::StartStopRecording(bool quick) {
  if (host_.engineRecording()) {
    host_.stopEngine();
  } else if (host_.canStart()) {
    if (host_.resetFreeSpace) host_.resetFreeSpace();
    if (host_.astronomy) {
      if (const std::optional<capture::NextRecord> next = host_.nextPath(true)) host_.captureAstro(*next);
    } else {
      // The rename switch goes in and may come back changed; it is written only after a successful
      // start that altered it.
      const bool before = host_.renameSwitch();
      std::int32_t showRename = before ? 1 : 0;
      const HRESULT hr = host_.captureMicro(quick || host_.quickRecord(), &showRename);
      if (SUCCEEDED(hr) && (showRename != 0) != before) host_.writeRenameSwitch(showRename != 0);
    }
  }
  const bool recording = host_.engineRecording();
  host_.recordingBit(recording);
  // A recording of a batch that was just stopped (or did not start) counts as done.
  if (batch_.on && !recording) AfterRecordingEnded();
}

bool RecordingControl::StartTriggerRecording() {
  // Unlike the toggle above, this never stops a recording already in progress.
  if (host_.engineRecording()) return false;
  if (host_.resetFreeSpace) host_.resetFreeSpace();
  if (host_.astronomy) {
    if (const std::optional<capture::NextRecord> next = host_.nextPath(true)) host_.captureAstro(*next);
  } else {
    const bool before = host_.renameSwitch();
    std::int32_t showRename = before ? 1 : 0;
    const HRESULT hr = host_.captureMicro(host_.quickRecord(), &showRename);
    if (SUCCEEDED(hr) && (showRename != 0) != before) host_.writeRenameSwitch(showRename != 0);
  }
  return host_.engineRecording();
}

void RecordingControl::AfterRecordingEnded() {
  // Cleared first, so a later capture-state message for the same recording is not counted again.
  running_ = false;
  const std::uint32_t delay = OnRecordingStopped(batch_, true, false);
  // Whether the batch is still on after OnRecordingStopped decides between another pause and a
  // full reset.
  if (batch_.on) {
    pauseStart_ = host_.tickMs ? host_.tickMs() : 0;
    host_.startBatchTimer(delay);
  } else {
    batch_ = {};
    pauseStart_ = 0;
  }
}

void RecordingControl::StartStopBatchRecord() {
  if (batch_.on) {
    // Switched off before the engine stops, so the resulting state message finds no batch to
    // continue.
    batch_.on = false;
    host_.killBatchTimer();
    if (host_.engineRecording()) {
      host_.stopEngine();
      host_.recordingBit(host_.engineRecording());
    }
    return;
  }
  if (!host_.canStart() || host_.cameraKind() != RAVEK_KIND_CAMERA_LIBRARY) return;
  const settings::BatchRecordSettings settings = host_.batchSettings();
  batch_.on = true;
  batch_.done = 0;
  batch_.total = static_cast<std::uint32_t>(settings.number);
  batch_.intervalSeconds = settings.interval;
  pauseStart_ = 0;
  StartBatchRecording();
}

void RecordingControl::StartBatchRecording() {
  if (host_.resetFreeSpace) host_.resetFreeSpace();
  // Batch recordings take this path whatever host_.astronomy says. Without a next path nothing
  // starts, which is handled below like a refused start.
  if (const std::optional<capture::NextRecord> next = host_.nextPath(false)) host_.captureAstro(*next);
  const bool recording = host_.engineRecording();
  host_.recordingBit(recording);
  running_ = recording;
  // A start the engine refused moves the batch on to its next pause.
  if (!recording) AfterRecordingEnded();
}

void RecordingControl::OnCaptureState(WPARAM wParam) {
  const bool recording = host_.engineRecording();
  host_.recordingBit(recording);
  // Only a recording of the batch that is still counted as running ends here: a message
  // during the pause (a stop already counted) must not count a recording twice.
  if (batch_.on && running_ && wParam == 1 && !recording) AfterRecordingEnded();
}

void RecordingControl::OnBatchTimer() {
  // The timer serves one pause only; AfterRecordingEnded arms it anew for the next.
  host_.killBatchTimer();
  if (!batch_.on || batch_.done >= batch_.total) return;
  if (!host_.canStart() || host_.cameraKind() != RAVEK_KIND_CAMERA_LIBRARY || host_.engineRecording()) return;
  StartBatchRecording();
}

}  // namespace lumavist::frames
