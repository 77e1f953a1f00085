/*
 * Maps a snapshot of the live frame to the state of each command, without side effects, so the
 * same snapshot gives the same answer. An empty snapshot means no live frame and disables the
 * commands that need one. Single and batch recording share ReadyToRecord and add their own
 * conditions. A command that also stops its run tests for the running state first.
 */
#include "mainframe/command_rules.h"

namespace lumavist::mainframe {

bool ReadyToRecord(const LiveFrameState& l) {
  return l.liveCameraWindow && l.previewing && l.sourceConnected && !l.stillGrabBusy && !l.timeLapseRunning &&
         !l.broadcasting;
}

CommandState RecordCommandState(const LiveState& live) {
  // The empty state must be handled first, as the lines below dereference it.
  if (!live) return {false, std::nullopt, "ids_videostartrecord"};
  // While recording, the command stays enabled whatever else is busy, so that the recording can be
  // stopped.
  if (live->recording) return {true, std::nullopt, "ids_videostoprecord"};
  return {ReadyToRecord(*live), std::nullopt, "ids_videostartrecord"};
}

CommandState BatchRecordCommandState(const LiveState& live) {
  if (!live) return {false, false, std::nullopt};
  if (live->batchRecordRunning) return {true, true, std::nullopt};
  // Batch recording is offered for the Library camera kind alone, and not during a single
  // recording.
  return {ReadyToRecord(*live) && !live->recording && live->kind == CameraKind::Library, false, std::nullopt};
}

CommandState TimeLapseCommandState(const LiveState& live, bool astronomy) {
  const char* start = astronomy ? "ids_startacapture" : "ids_videostarttimelapse";
  const char* stop = astronomy ? "ids_stopacapture" : "ids_videostoptimelapse";
  if (!live) return {false, false, start};
  if (live->timeLapseRunning) return {true, true, stop};
  // A single recording does not block a time lapse, though a running time lapse blocks recording
  // through ReadyToRecord.
  const bool blocked = live->batchRecordRunning || live->stillGrabBusy || live->timeLapseFileOpen;
  return {!blocked && live->canGrab, false, start};
}

CommandState CaptureImageCommandState(const LiveState& live) { return {live && live->canCaptureImage}; }

CommandState BroadcastCommandState(const LiveState& live) {
  const bool on = live && live->broadcasting;
  return {live && live->canBroadcast, std::nullopt, on ? "ids_stopbroadcast" : "ids_startbroadcast"};
}

CommandState NeedsLiveFrame(const LiveState& live) { return {live.has_value()}; }
CommandState NeedsNoLiveFrame(const LiveState& live) { return {!live.has_value()}; }

CameraChoice ChooseCamera(std::int32_t command, const LiveState& live, const std::vector<CameraListEntry>& cameras) {
  // Keeps the subtraction below from going negative before the cast to an unsigned index.
  if (command < kCmdFirstCamera || command > kCmdLastCamera) return {};
  if (live) {
    // No second camera window: a camera's window comes to the front; playback stays.
    return live->kind == CameraKind::VideoFile ? CameraChoice{} : CameraChoice{CameraChoice::Action::ActivateLive};
  }
  const auto index = static_cast<std::size_t>(command - kCmdFirstCamera);
  // The command range has 30 ids, but the list may be shorter: with 4 cameras, offset 4 does
  // nothing.
  if (index >= cameras.size()) return {};
  const CameraListEntry& entry = cameras[index];
  // A network entry marked "(!)" in its name is not opened; the mark has no effect on other kinds.
  if (entry.kind == static_cast<std::int32_t>(CameraKind::Network) && entry.name.Contains("(!)")) return {};
  return {CameraChoice::Action::OpenCamera, index};
}

bool IsNonPermittedCommand(std::int32_t command) {
  // Both ends of each range are included, so 30229 matches and 30230 does not.
  return (command >= 30650 && command <= 30681) || (command >= 30210 && command <= 30229) ||
         (command >= 32000 && command <= 32029);
}

}  // namespace lumavist::mainframe
