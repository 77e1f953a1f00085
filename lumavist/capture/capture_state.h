// What capture keeps for the program: the capture engine's marker store and device list,
// the active live frame, the user metadata fields and the save and AVI queues.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/capture.h"
#include "capture/capture_engine.h"
#include "capture/live_frame_slot.h"
#include "capture/metadata_model.h"
#include "capture/save_workers.h"
#include "capture/trigger_sequence.h"
#include "capture/trigger_state.h"

namespace lumavist::capture {

struct CaptureState {
  MarkerStore markers;
  // The engine's device list and the camera library's enumeration; null before the library is bound.
  std::unique_ptr<EngineDevices> devices;
  LiveFrameSlot liveFrame;
  // Built and loaded at start-up for the edition; read by captures and the FITS writer,
  // changed only by the metadata page.
  MetadataModel metadata{true};
  SaveQueue saveQueue;
  AviQueue aviQueue;
  // Writes the time-lapse AVI file from aviQueue (declared after it: it stops the queue first).
  AviWriter aviWriter{aviQueue, EngineAviCalls()};
  // The trigger mode and run, set by the camera pane and advanced by the live window.
  TriggerState trigger;
  // The live session's trigger sequence: the trigger sheet edits it, the trigger group runs it.
  LiveTriggerSequence triggerSequence;
  // The service switch: a camera session that takes triggers starts in its stored mode.
  bool serviceMode = false;
  // The camera library's one-shot white balance of a still (White Balance); null until bound.
  std::int32_t (*awbOnce)(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) = nullptr;
};

// User-interface thread: whoever changes the trigger state, the trigger output settings
// ("Auto"/"seqmode", the sequence numbering) or the capture format tells the active live
// frame here.
inline void TriggerSettingsChanged(CaptureState& s) {
  if (LiveFrameWork* frame = s.liveFrame.Get()) frame->TriggerSettingsChanged();
}

}  // namespace lumavist::capture
