// What the live window and the main window say to each other: the device a live window
// opens, the live window's message, command, pane and timer numbers, and the calls it
// makes on the main window (the camera pane, the status bar, the capture outlet).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/string.h>

#include "autocapture/capture_outlet.h"
#include "capture/engine_messages.h"
#include "frames/live_events.h"
#include "ravek/ravek.h"
#include "shell/shell_message.h"

namespace lumavist::view {
class ImageViewWindow;
}

namespace lumavist::frames {

// The device a live window opens (message 1149): the camera list's entry.
struct LiveDevice {
  wxString id;
  wxString name;
  std::int32_t kind = 0;    // RAVEK_KIND_*
  std::int32_t family = 0;  // UVC family
  std::uint64_t flags = 0;  // model or network-camera flags
};
// The file behind a live or playback window: the path of a video file; empty otherwise
// (cameras and network streams have none).
wxString LiveFilePath(const LiveDevice& device);
using LiveDevicePayload = shell::ValuePayload<LiveDevice>;
using LivePathPayload = shell::ValuePayload<wxString>;

// Message numbers of the live window.
inline constexpr UINT kMsgStartLiveSession = 1130;
using capture::kMsgEngineCameraEvent;
using capture::kMsgEngineFrameShown;
using capture::kMsgEngineDeviceStatus;
using capture::kMsgEngineSizeChanged;
using capture::kMsgEngineStillReady;

// Commands and status panes of the live window.
inline constexpr int kCmdFreeze = 31246;
inline constexpr int kCmdPlayPause = 31597;
inline constexpr int kCmdPlaybackStep = 31446;  // Next Frame: one frame forward while paused
inline constexpr int kCmdWaterMoveTo = 31051, kCmdWaterMoveZero = 31052, kCmdWaterRotateZero = 31050,
                     kCmdWaterRotateTo = 31049;
inline constexpr int kCmdDevicePage = 30801, kCmdDeviceFormatPage = 30802, kCmdEngineDiagnose = 31055;
// The camera pane's state-mask bits cleared after a device page closed.
inline constexpr std::uint32_t kPaneDevicePage = 0x20, kPaneDeviceFormatPage = 0x100;
// The playback tool bar: one speed step slower, faster, normal speed, one frame forward.
inline constexpr int kCmdPlaybackSlower = 31591, kCmdPlaybackFaster = 31592, kCmdPlaybackNormal = 31593,
                     kCmdPlaybackStepOne = 31594;
inline constexpr int kCmdGreyCalibration = 31399;
inline constexpr std::int32_t kPaneLiveName = 140;
inline constexpr std::int32_t kPaneLiveStatus = 173;
inline constexpr std::int32_t kPaneTemperature = 31260;
inline constexpr std::int32_t kPanePlayback = 31261;
inline constexpr std::int32_t kPaneLiveSize = 147, kPaneLiveResolution = 31262;

// Timers (ids and periods in milliseconds).
inline constexpr int kTimerKeepAwake = 62, kTimerSeekBar = 63, kTimerStatus = 64, kTimerTemperature = 65,
                     kTimerBatch = 66, kTimerFocusZone = 67;
inline constexpr int kKeepAwakeMs = 10000, kSeekBarMs = 500, kStatusMs = 1234, kTemperatureMs = 2000;

// Camera events of the camera library that end the stream.
inline constexpr WPARAM kEventError = 0x80, kEventDisconnected = 0x81, kEventNoFrameTimeout = 0x82,
                        kEventNoPacketTimeout = 0x85, kEventDefaultsRestored = 0x8001;

// What the live window asks of the main window.
struct LiveFrameHost {
  // The session could not start (message 1429): the main window reports it and closes
  // the live window.
  std::function<void(const wxString& name, bool isFile, std::uint32_t result)> startFailed;
  // The session ended by itself (the device is gone): the main window tells the user.
  std::function<void(const wxString& name)> deviceGone;
  // Freeze or resume changed what the commands allow (message 1145).
  std::function<void()> commandStatesChanged;
  // A camera event for a group of the camera pane (refreshed when it is open).
  std::function<void(PaneGroup group, std::intptr_t code, std::intptr_t value)> paneEvent;
  // The trigger group is told of a triggered frame (true) or a failed trigger (false); it
  // answers true when it took it (it moves the run on), false when there is none.
  std::function<bool(bool arrived)> triggerFrame;
  // The device's own status bits of a UVC camera (engine message 2138) for the camera pane.
  std::function<void(std::uint32_t bits)> deviceStatus;
  // A temperature reading for the camera pane's log (seconds since 1970, tenths of °C).
  std::function<void(std::int64_t seconds, std::int16_t tenths)> temperatureRead;
  // The session's camera for the camera pane: capture handle, the borrowed camera object
  // (camera library) or the network library's camera handle (network camera), kind, UVC family and the library's model record; all null when
  // the session ends.
  std::function<void(RavekCapture* capture, void* camera, std::int32_t kind, std::int32_t family, const void* model)>
      cameraAttached;
  // The network library's parameter read and capture size of a network camera; null when
  // the library is not bound.
  std::function<HRESULT(void* camera, std::uint32_t id, std::int32_t* value)> networkParam;
  std::function<HRESULT(void* camera, std::int32_t* width, std::int32_t* height)> networkCaptureSize;
  // Any bound export of the network library by its plain name ("Capture", "Dfc",
  // "get_Device"); null when missing.
  std::function<void*(const char* name)> networkEntry;
  // The camera pane's capture format (0 RGB24, 1 RAW, 2 RGB48) and whether a capture must
  // grab a separate still (the still resolution differs from the preview's).
  std::function<std::int32_t()> captureFormat;
  std::function<bool()> stillGrabNeeded;
  // Whether the camera pane's focus group is collapsed (a network camera's focus-zone pick
  // waits for it to be open); null: open.
  std::function<bool()> afGroupCollapsed;
  // A capture opened its image window.
  std::function<void(view::ImageViewWindow* window)> captureOpened;
  // The live view's ROI rectangle was drawn, moved or resized with the mouse.
  std::function<void()> roiChanged;
  // The engine's own dark-field (true) or flat-field capture for the camera pane: (done,
  // total) while it runs, (0, total) when the field is ready.
  std::function<void(bool dark, std::uint32_t done, std::uint32_t total)> correctionProgress;
  // The long-exposure countdown's status pane: text, show (1 the bar at `percent`, 0 off).
  std::function<void(const wxString& text, std::int32_t show, std::int32_t percent)> exposureProgress;
  // Sets (true) or clears the camera pane's activity bits (4: a still is outstanding).
  std::function<void(bool set, std::uint32_t bits)> paneState;
  // Shows the camera pane (a device page asked of a camera that the pane controls).
  std::function<void()> showCameraPane;
  // The long-exposure countdown started again (its text is drawn anew).
  std::function<void()> exposureCountdownRestarted;
  // Whether the engine records now (the camera pane's state bit 1).
  std::function<void(bool recording)> recordingState;
  // Where time-lapse pictures go; null: a run cannot start.
  std::shared_ptr<autocapture::CaptureOutlet> captureOutlet;
  // The camera dialogs are told that a time-lapse runs (state bit 8) or not.
  std::function<void(bool set, std::uint32_t bits)> stateMask;
};

// Time-lapse: command "Start Time-lapse (Auto Capture)" / "Auto Capture", the step timer,
// the stop message (wParam 1: tell the user no picture could be taken) and the frame
// step of capture-all runs carried to the window's thread.
inline constexpr int kCmdTimeLapse = 30844;
inline constexpr int kTimerTimeLapse = 3;
inline constexpr UINT kMsgTimeLapseStop = 1326;
inline constexpr UINT kMsgTimeLapseFrame = 1328;
inline constexpr std::uint32_t kStateTimeLapse = 8;
// Recording: "Start/Stop &Record..." and "&Batch Record".
inline constexpr int kCmdRecord = 30823, kCmdBatchRecord = 31452;

// Command "&Capture Image", and the view command that captures in a live or playback view.
inline constexpr int kCmdCaptureImage = 30835, kCmdCaptureFromView = 30902;
// Still purposes the engine hands back with its still: a new image window, Save As,
// quick save, quick save and the external program.
// The camera pane's activity bits the live window sets: recording, a still outstanding,
// broadcasting.
inline constexpr std::uint32_t kPaneRecording = 0x1, kPaneStillBusy = 0x4, kPaneBroadcasting = 0x10;
// Message 2137: a network camera's still (payload: the copied still; lParam: the purpose).
inline constexpr UINT kMsgNetworkStill = 2137;
inline constexpr LPARAM kStillToWindow = 0, kStillSaveAs = 1, kStillQuickSave = 2, kStillQuickSaveExternal = 3;

}  // namespace lumavist::frames
