// Recording of the live window: the record command toggles one recording, quick record
// starts one without the engine's dialogs, batch recording records a series with a pause
// between recordings (timer 66). The window gives the engine and its own state through
// RecordingHost; the logic here keeps the batch and the rename switch.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "capture/record_path.h"
#include "frames/live_events.h"
#include "platform/wintypes.h"
#include "settings/naming_rules.h"

namespace lumavist::frames {

struct RecordingHost {
  bool astronomy = true;
  std::function<bool()> engineRecording;  // ravek_fcapturing
  std::function<void()> stopEngine;       // ravek_stop_capture
  std::function<HRESULT(const capture::NextRecord&)> captureAstro;
  std::function<HRESULT(bool quick, std::int32_t* showRename)> captureMicro;
  // Capture handle, live camera, engine previewing, no still pending, no time-lapse, not broadcasting.
  std::function<bool()> canStart;
  std::function<std::int32_t()> cameraKind;
  // GetNextRecordPath with the ask flag; nullopt when the rename dialog was cancelled.
  std::function<std::optional<capture::NextRecord>(bool ask)> nextPath;
  std::function<void(bool)> recordingBit;  // BroadcastStateMask bit 1
  std::function<void(std::uint32_t ms)> startBatchTimer;
  std::function<void()> killBatchTimer;
  std::function<std::uint32_t()> tickMs;
  std::function<settings::BatchRecordSettings()> batchSettings;
  // "Record"/"ShowRenameDlg" and "Record"/"QuickRecord" (microscope edition).
  std::function<bool()> renameSwitch;
  std::function<void(bool)> writeRenameSwitch;
  std::function<bool()> quickRecord;
  // Marks the free-space cache as not read and the refresh toggle 0 (status pane).
  std::function<void()> resetFreeSpace;
};

class RecordingControl {
 public:
  explicit RecordingControl(RecordingHost host) : host_(std::move(host)) {}

  // Command 30823 (quick = false) and the camera's record button (quick = true).
  void StartStopRecording(bool quick);
  // Capture on trigger: a recording of the triggered pictures, named as the record command
  // names one (the astronomy edition's next record path, else the engine's). Whether one
  // runs afterwards; the caller tells the pane.
  bool StartTriggerRecording();
  // Command 31452 (astronomy edition).
  void StartStopBatchRecord();
  // Message 1126: wParam 1 when a recording ended.
  void OnCaptureState(WPARAM wParam);
  // Timer 66: the next recording of the batch.
  void OnBatchTimer();

  const BatchRecording& batch() const { return batch_; }
  BatchRecording& batch() { return batch_; }
  std::uint32_t pauseStartMs() const { return pauseStart_; }

 private:
  void AfterRecordingEnded();
  void StartBatchRecording();

  RecordingHost host_;
  BatchRecording batch_;
  std::uint32_t pauseStart_ = 0;
  bool running_ = false;  // a recording of the batch runs and is not counted yet
};

}  // namespace lumavist::frames
