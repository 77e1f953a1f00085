// The enable rules of the main frame's commands, as pure functions of the state they
// read: the active live frame and the capture engine. The frame gathers the state; the
// rules decide enabled, checked and text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "settings/camera_list.h"

namespace lumavist::mainframe {

// Camera kinds of a live frame.
enum class CameraKind : std::int32_t { None = 0, Library = 1, Network = 2, Uvc = 3, VideoFile = 4 };

// What the rules read of the active live frame and the engine; nothing when no live
// frame is active.
struct LiveFrameState {
  CameraKind kind = CameraKind::Library;
  bool liveCameraWindow = true;  // frame kind 1 (not playback)
  bool previewing = false;
  bool sourceConnected = false;
  bool recording = false;
  bool broadcasting = false;
  bool canBroadcast = false;
  bool stillGrabBusy = false;
  bool timeLapseRunning = false;
  bool batchRecordRunning = false;
  bool timeLapseFileOpen = false;  // the previous time-lapse video is still being written
  bool canGrab = false;            // the engine can grab in the capture format
  bool canCaptureImage = false;
};
using LiveState = std::optional<LiveFrameState>;

struct CommandState {
  bool enabled = false;
  std::optional<bool> checked{};    // set: the item shows this check state
  std::optional<std::string> textKey{};  // set: the item's text becomes this translated key
  bool operator==(const CommandState&) const = default;
};

// Live, previewing, a source connected, nothing else busy.
bool ReadyToRecord(const LiveFrameState& live);

CommandState RecordCommandState(const LiveState& live);                        // 30823
CommandState BatchRecordCommandState(const LiveState& live);                   // 31452
CommandState TimeLapseCommandState(const LiveState& live, bool astronomy);     // 30844 (menu item)
CommandState CaptureImageCommandState(const LiveState& live);                  // 30835
CommandState BroadcastCommandState(const LiveState& live);                     // 30201
CommandState NeedsLiveFrame(const LiveState& live);                            // 31477
CommandState NeedsNoLiveFrame(const LiveState& live);                          // 31393, 30202

// A camera-list entry as the list command reads it.
struct CameraListEntry {
  wxString id;
  wxString name;
  std::int32_t kind = 0;
  std::int32_t subKind = 0;
  std::uint64_t flags = 0;
};
inline constexpr std::int32_t kCmdFirstCamera = settings::kFirstCameraCommand;
inline constexpr std::int32_t kCmdLastCamera = settings::kFirstCameraCommand + 29;

// What choosing camera-list item `command` does.
struct CameraChoice {
  enum class Action { Nothing, ActivateLive, OpenCamera };
  Action action = Action::Nothing;
  std::size_t index = 0;  // OpenCamera: the entry to copy
  bool operator==(const CameraChoice&) const = default;
};
CameraChoice ChooseCamera(std::int32_t command, const LiveState& live, const std::vector<CameraListEntry>& cameras);

// Commands whose buttons and items are never stored with the bars' state: the report
// template list, the grid presets and the user measurement objects.
bool IsNonPermittedCommand(std::int32_t command);

}  // namespace lumavist::mainframe
