// The live window: one capture session of the capture engine (a camera, a network stream
// or a video file) shown in a live view with rulers. It is the active live frame from its
// creation to its destruction. It opens the source it is sent (messages 1149 and 1150),
// starts the session (1130), follows the engine's picture-size changes and camera events,
// freezes and resumes, and keeps the live status texts up to date on timers. The playback
// window adds a seek bar, play and pause, one-frame steps and the speed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <wx/defs.h>
#include <wx/button.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "autocapture/capture_outlet.h"
#include "autocapture/capture_status.h"
#include "autocapture/time_lapse_run.h"
#include "capture/engine_messages.h"
#include "capture/live_frame_slot.h"
#include "capture/vondra_camera_object.h"
#include "frames/child_frame.h"
#include "frames/exposure_countdown.h"
#include "frames/keep_awake.h"
#include "frames/library_session.h"
#include "frames/st4_dialog.h"
#include "frames/live_events.h"
#include "frames/recording_control.h"
#include "frames/live_actions.h"
#include "frames/live_geometry.h"
#include "frames/live_overlays.h"
#include "frames/live_scale.h"
#include "frames/network_still.h"
#include "frames/reticle.h"
#include "frames/still_grab.h"
#include "ravek/ravek.h"
#include "shell/shell_message.h"
#include "view/image_view_window.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist::capture {
struct CaptureMetadata;
}

namespace lumavist::viewfile {
struct ViewFile;
}

namespace lumavist::view {
class ImagePage;
class ImageViewWindow;
struct IntRect;
}  // namespace lumavist::view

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

class CVideoFrame : public CChildFrame, public capture::LiveFrameWork, public LiveFrameActions {
 public:
  CVideoFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host, bool playback = false);
  ~CVideoFrame() override;

  // Message 1149: ignored while a session runs or is frozen; otherwise ends the current
  // one and starts this device's.
  void OpenDevice(const LiveDevice& device);
  // Message 1150: a video file (kind 4) or a network stream by address (kind 6).
  void OpenVideo(const wxString& path, bool stream);
  // Message 1130.
  void StartLiveSession();

  RavekCapture* Capture() const { return capture_; }
  // Where messages to the frame go (1153, 1154 and the engine's frame messages).
  void* FrameHandle() const;
  // Where the engine's messages for the live view go (2124, 2125, 1128, 1131).
  void* ViewHandle() const;
  const LiveDevice& Device() const { return device_; }
  const LiveGeometry& Geometry() const { return geometry_; }
  view::ImagePage* Page() const { return page_; }
  view::ImageViewWindow* LiveView() const;
  // Calibrate on the live view, through its gates, for one objective of an objective list;
  // true when the calibration dialog is open afterwards.
  bool CalibrateObjective(measure::ObjectiveCalibration objective);
  const wxString& DisplayName() const { return displayName_; }
  bool IsPlayback() const { return Kind() == FrameKind::Playback; }
  // The engine's session state (RAVEK_STATE_*), idle without a session.
  std::int32_t SessionState() const;
  bool IsPreviewing() const;

  // The current frame with the view's measurements burnt in; null when no frame could be
  // grabbed or the export options were cancelled. The frame's capture facts go to
  // `metadata` when given.
  image::PackedDib RenderFrameWithMeasurements(capture::CaptureMetadata* metadata);
  bool DeepCopyFrame();
  bool MergeFrameToImage();

  // Freeze and resume (31246; 31597 in a playback window).
  void ToggleFreeze();
  // The status texts: pane 173 (frame rate and frames) and pane 31261 (playback position).
  void UpdateStatusText();
  // Writes every live pane again: the status bar shows the live panes empty when this
  // window comes to the front.
  void PushStatusPanes();
  wxString StatusText() const { return statusText_; }
  wxString PlaybackText() const;
  // New frames the engine announced to the view (2124 with a new frame), and the frames
  // its frame-ready hook saw (engine thread).
  std::uint64_t FramesAnnounced() const { return framesAnnounced_; }
  std::uint64_t FramesReady() const { return framesReady_.load(); }
  // Paints of the live view.
  std::uint64_t Paints() const { return paints_; }
  bool TimerRunning(int id) const;

  // Changes on the camera's side: the stream goes on at the new picture and the window
  // follows it (sizes, region, binning and the fitted zoom). The region (0, 0, 0, 0: off)
  // and the codec go to the source, binning 1..8 to the engine, the rotation (0, 90, 180,
  // 270) to a camera-library camera (E_NOTIMPL for other sources). A region equal to the
  // one on is not sent again (S_FALSE).
  HRESULT SetCameraRoi(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  HRESULT SetCameraBinning(std::int32_t binning);
  HRESULT SetCameraRotation(std::int32_t degrees);
  HRESULT SetCameraCodec(std::int32_t codec);
  // The source's codec list: the distinct pixel formats of its sizes (0 without a session).
  std::int32_t CodecCount() const;
  // The long-exposure countdown (tenths of a second): a camera-library camera counts one
  // exposure (mode Single: every exposure summed into a frame), other cameras none; mode
  // Stopped ends it. Restart: a Triggered countdown starts again.
  void StartExposureProgress(std::uint32_t tenths, CountdownMode mode);
  void RestartExposureProgress();
  void ShowExposureProgress();
  const ExposureCountdown& Countdown() const { return countdown_; }
  // Apply: the region rectangle to the camera (edges made even, shifted by the current
  // region); one 8 pixels or less across (32 for other cameras) is refused with
  // "ids_roitosmall". Maximum (false): the camera back to its full frame.
  HRESULT SetLiveRoi(bool apply);
  // The rectangle the region commands act on, in pixels of the shown picture before
  // binning: the camera-ROI rectangle while it is shown (the one the user drags with the
  // region group open), else the view's selection; none without either.
  std::optional<OverlayRect> RegionRect() const;
  void SetRegionRect(const OverlayRect& rect);
  // What Apply gives the camera for RegionRect, in binned pixels of the shown picture
  // (left, top, right, bottom; ShownCameraRoi); none without a rectangle.
  std::optional<std::array<std::int32_t, 4>> RegionToApply() const;
  // A region preset (pixels of the current resolution and binning; all zero: the full
  // frame) to the camera.
  HRESULT ApplyPresetRoi(const std::array<std::int32_t, 4>& rect);

  // The length scale of the live picture from the current calibration and unit, and the
  // scale bar and tick length it gives the engine (after every change of size, binning,
  // zoom or calibration).
  LiveScale CurrentLiveScale() const;
  void UpdateEngineScale();
  const LiveScaleBar& EngineScaleBar() const { return engineScale_; }
  double EngineTick() const { return engineTick_; }

  // Calibrate (31002) on the live view: the gate before the view's calibration dialog.
  CalibrateDecision CalibrateCheck() const;
  // Grey calibration (31399): the luminance of its rectangle (the middle third of the live
  // picture until the mouse moves it), drawn with its text over the picture on both paths.
  bool ToggleGreyCalibration();
  bool GreyCalibrationOn() const { return greyOn_; }
  view::IntRect GreyCalibrationRect() const;  // shown-picture pixels
  OverlayRect GreyRectInPicture() const;
  // Grey calibration off, as when the tool windows of every view close.
  void EndGreyCalibration();
  wxString GreyCalibrationLabel() const;

  // The camera-library camera of a kind-1 session (null otherwise).
  capture::VondraCameraObject* LibraryCamera() const { return camera_.get(); }
  // Whether the camera takes a region, decided when the capture starts: a camera-library
  // camera that answers its region, a quib camera, a his or nxp camera of a level above 0.
  bool LiveRoiSupported() const { return roiSupported_; }
  // Timer 65: the camera's temperature to pane 31260 (and the pane's log).
  void UpdateTemperature();
  // Panes 147 and 31262: the shown picture's size and the current magnification's resolution.
  void UpdateInfoPanes();
  wxString TemperatureText() const { return temperatureText_; }
  // Timer 62: the screen kept awake while previewing or recording.
  void KeepScreenAwake();
  const KeepAwake& ScreenKeepAwake() const { return keepAwake_; }
  // Frames counted by a triggered run of this window.
  std::uint32_t TriggerFramesCounted() const { return triggerFrames_; }
  // What the start of a camera-library session learnt beyond the picture: the UART
  // settings, the focus motor and the model's stored trigger sequence.
  const LibrarySessionFacts& LibraryFacts() const { return libraryFacts_; }
  // The session's serial-port settings, which the trigger sheet edits (null without a UART).
  UartSettings* UartBytes() { return libraryFacts_.uart ? &*libraryFacts_.uart : nullptr; }
  // "ST&4 Test...": a live camera-library camera with an ST-4 port opens or closes the
  // test window (left alone while its message is open).
  bool CanTestSt4() const;
  void ToggleSt4Dialog();
  CSt4Dlg* St4Dialog() const { return st4_; }
  // Timer 66: one repetition of batch recording. Recording is not built: answers
  // E_NOTIMPL when a repetition was due.
  HRESULT BatchRecordingStep();
  BatchRecording& Batch() { return Recording().batch(); }
  bool BatchOn() const { return recording_ && recording_->batch().on; }
  // The record command (30823; quick: the camera's record button) and batch recording (31452).
  void StartStopRecording(bool quick) { Recording().StartStopRecording(quick); }
  // Capture on trigger: records the triggered pictures (false when the engine records none),
  // and ends that recording.
  bool StartTriggerRecording() { return Recording().StartTriggerRecording(); }
  void StopTriggerRecording();
  void StartStopBatchRecord() { Recording().StartStopBatchRecord(); }
  RecordingControl& Recording();
  // A recording can start: a live camera previewing, no still pending, no time-lapse, no broadcast.
  bool CanStartRecording() const;

  // The rectangles of the camera's automatic functions (camera pixels in the shown
  // orientation) and grey calibration (shown pixels): read from a camera-library camera at
  // every new picture (rectangles outside its picture are reset there to the default and
  // sent back), drawn with their labels on both drawing paths while switched on (1152).
  void LoadCameraRects();
  std::optional<OverlayRect> GetOverlayRect(OverlayKind kind) const;
  bool OverlaySwitchOn(OverlayKind kind) const;
  // The labelled rectangles to draw, in client pixels of the picture at `picture`.
  std::vector<OverlayDraw> OverlayPlan(const view::IntRect& picture, bool graphics) const;
  // The focus label: state, focus value and luminance of the last drawn frame.
  wxString FocusLabel() const;
  // The focus-zone grid of the camera (0 x 0: none) and a picked zone, drawn for 3 s.
  void SetFocusZoneGrid(std::int32_t columns, std::int32_t rows);
  void PickFocusZone(std::int32_t index);
  // A press on the live picture of a network camera with a focus-zone grid: the zone under
  // it is picked and sent (parameter 27) when the camera's focus-area mode allows a pick and
  // the camera pane's focus group is open. False when the press is not taken.
  bool PickNetworkFocusZone(view::IntPoint livePoint);
  // A network camera with a focus parameter (record flags 0x18100): its zone grid and the
  // zone it has picked.
  void LoadNetworkFocusZone();
  std::optional<view::IntRect> FocusZoneClientRect(const view::IntRect& picture) const;

  // The reticle of a live camera view: its commands (31441, 31447, 31450, 31458) and the
  // click that places its centre in a reticle mouse mode.
  void ReticleCommand(ReticleKind kind);
  void CenterReticle();
  const ReticleState& Reticle() const { return reticle_; }
  std::uint32_t ReticleColour() const { return reticleColour_; }

  // LiveFrameWork (engine threads).
  void OnFrameReady() override;
  // The trigger state, the capture format or the view changed: the frame-ready hook's copy
  // of what it needs to save triggered frames is taken again (window thread); the
  // calibration blob too with `withBlob`.
  void RefreshTriggerCapture(bool withBlob = true);
  void TriggerSettingsChanged() override { RefreshTriggerCapture(); }
  // Triggered frames the hook handed to saving, and those the memory gate or a failed grab
  // or hand-over dropped.
  std::uint64_t TriggerFramesSaved() const { return triggerSaved_.load(); }
  std::uint64_t TriggerFramesDropped() const { return triggerDropped_.load(); }
  capture::CameraObject* Camera() override { return cameraView_.load(); }
  bool DrawsThroughDirect2D() const override;

  // LiveFrameActions. Capture Image: a separate still is asked for where one is needed
  // (the window opens when it arrives), else the picture on screen opens at once.
  void CaptureStill() override;
  // Asks the camera for a still for `purpose`; refused while one is pending or a batch
  // recording runs, and when no separate still is needed.
  void SnapStill(LPARAM purpose);
  // Grabs the picture (or the still that arrived), cropped to the region of interest, and
  // opens it in a new image window with the live calibration and measurements.
  view::ImageViewWindow* CaptureImage(bool still);
  // A new image window of a capture: its facts, the measurement blob, the calibration and
  // zoom (none: fit); with "FousNew" 0 the window active before stays active.
  view::ImageViewWindow* OpenCaptureWindow(image::PackedDib picture, const capture::CaptureMetadata& metadata,
                                           const std::vector<std::uint8_t>& blob, double resolution,
                                           std::optional<view::ZoomFraction> zoom);
  // The picture of a capture in `format`: the still or the live picture, cropped when
  // `crop` to the view's region (scaled to a still) or to the default region preset of
  // the still resolution, "CaptureDPI" stamped, the capture facts into `metadata`.
  image::PackedDib GrabImage(bool still, std::int32_t format, capture::CaptureMetadata* metadata, bool crop);
  // What a grab reads of the window (the picture sizes and the view's region); nothing
  // without a session or a picture size.
  std::optional<GrabCropInput> GrabInputs(bool still, std::int32_t format, bool crop) const;
  std::int32_t CaptureDpi() const;
  // The enabling test of Capture Image, Save and Save As.
  bool CanCaptureImage() const override;
  // The enabling test of Start/Stop Broadcast.
  bool CanBroadcast() const;
  // A still request was queued: a single-exposure countdown starts again now.
  void RestartExposureCountdown();
  void SetExposureCountdown(CountdownMode mode);
  // A time-lapse run of this window (captures and stills wait while it runs).
  // A time-lapse run holds captures back; tests and the engine's own runs can hold them too.
  void SetTimeLapseRunning(bool on) { timeLapseHeld_ = on; }
  bool TimeLapseRunning() const;
  // A RAW grab saved at once under the name the user gives: FITS in the astronomy edition,
  // ".dng" through the image-file library, any other name as a RAW file; a failed write
  // shows "ids_savefilefail3". True when written.
  bool SaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata);
  // A RAW grab quick-saved in the quick-save folder under an automatic RAW name (after the
  // rename dialog when it is on): written as SaveRawCapture writes. A folder that cannot be
  // made writes nothing and says nothing; a failed write shows "ids_savefilefail3". The
  // path written, or nothing.
  std::optional<wxString> QuickSaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata);
  bool StillBusy() const { return stillBusy_; }
  bool StillGrabNeeded() const;
  std::int32_t CaptureFormat() const;
  // What a capture of the live view carries: measurements burnt in or handed over as a
  // blob, and the grid burnt in when asked. The blob (empty: none) for the new window.
  std::vector<std::uint8_t> ApplyCaptureOverlays(image::PackedDib& picture, bool still);
  // Quick Save of the live picture: a source with a still path of its own grabs a still
  // (saved when it arrives), any other has its newest frame saved now, both through the
  // views' Quick Save.
  void QuickSave() override;
  const wxString& LastQuickSave() const { return lastQuickSave_; }
  // Save As of the live picture: a source with a still path of its own grabs a still
  // (asked for when it arrives), any other has its newest frame saved now.
  void SaveAsLive();
  // Grabs the frame (or the still) in the capture format and runs Save As on it: a RAW
  // grab keeps the camera's mosaic, an RGB48 grab its 16-bit samples; with
  // "CaptureWithMeasurement" 0 an RGB24 preview grab carries the view's measurements
  // burnt in. True when written.
  bool CaptureAndSaveAs(bool still);
  // Save As (purpose 1) or Quick Save (2) of the live picture.
  void SaveFromLive(LPARAM purpose);
  // "Externa&l Application": the live picture quick-saved, then opened by the external
  // program (a still is asked for first where one is needed).
  void OpenInExternalApplication();
  // A network camera whose record says its stills come through the network library's
  // capture call (bit 0x8 of its flag word).
  bool NetworkStillFlag() const;
  // Message 2137: a still the network camera delivered, for `purpose` (0 a new window,
  // 1 Save As, 2 quick save, 3 quick save and the external program). The still-busy state
  // ends here in every case.
  void HandleNetworkStill(const NetworkStill& still, LPARAM purpose);
  // The network library's capture call for `purpose`; the still comes as message 2137.
  void SnapNetworkStill(LPARAM purpose);
  // A quick save's status text "<quick save>: <path>", its folder and time; a null path
  // clears the folder.
  void SetQuickSaveStatus(const wxString* path);
  const wxString& QuickSaveFolder() const { return quickSaveFolder_; }
  OverlayFacts Overlay() const override;
  void SetOverlaySwitch(std::int32_t selector, bool on) override;
  void RepaintView() override;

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
  // The calibration that goes with a background capture (microscope edition), or none.
  std::vector<std::uint8_t> CalibrationBlobOfCapture(bool still = false) const;
  // Pixels per metre of a grab: the current calibration for the still's or the frame's size
  // (0 in the astronomy edition or uncalibrated).
  double GrabResolution(bool still) const;
  const autocapture::TimeLapseOptions& TimeLapseSettings() const { return timeLapseOptions_; }
  // One step of the run (timer 3, or a frame in capture-all mode).
  autocapture::StepOutcome AutoCaptureStep();
  // A RAW picture of a step, where the session keeps the mosaic with stills only: the
  // still is asked for here and saved when it comes. False when the engine refused.
  bool RequestTimeLapseStill(std::uint32_t sequence);
  // A RAW grab of a live frame cannot be had: the session gives the mosaic with stills only.
  bool MosaicOnlyWithStills() const;
  // Whether a step's RAW still is on its way.
  bool TimeLapseStillPending() const { return timeLapseStill_.has_value(); }
  // Tests answer the wizard: true is Finish, with the options filled.
  void SetWizardForTesting(std::function<bool(autocapture::TimeLapseOptions&)> wizard) { wizard_ = std::move(wizard); }
  // Timer 64: pane 140's text (and tip) from what the window does with files.
  void UpdateCaptureStatus();
  // The recording and batch-recording facts of the capture pane (free space read here).
  void FeedRecordingStatus(autocapture::CaptureStatusFacts& facts);
  const autocapture::CaptureStatus& CaptureStatusShown() const { return captureStatus_; }
  // Command 140: the folder of the current or last capture.
  autocapture::CaptureFolderChoice CaptureFolder() const;
  void OnOpenCaptureFolder();

 protected:
  AppContext& context_;
  LiveFrameHost host_;
  wxSizer* layout_ = nullptr;

  virtual void OnSessionStarted() {}
  virtual void OnPlaybackTimer() {}

 private:
  // The page's commands reach the live picture as they reach an image.
  bool TryBefore(wxEvent& event) override;
  void OnFrameMessage(shell::ShellMessageEvent& event);
  void OnViewMessage(shell::ShellMessageEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnFrameShown(WPARAM wParam, LPARAM lParam);
  void OnNewCameraFrame();
  // Stops the session after a camera fault or its loss, the pane let go of the camera first.
  void StopOnFault(std::int32_t code);
  void OnCameraEvent(WPARAM code, LPARAM value);
  void OnLiveSizeChanged(WPARAM width, LPARAM height);
  void OnStillReady(LPARAM purpose);
  void OnDeviceStatus(WPARAM bits);
  // The marker store's settings changed: the session takes the named marker's record.
  void OnMarkerChanged(WPARAM which);
  // 1153: a camera dialog chose preview or still resolution `index`.
  void OnResolutionChanged(WPARAM index, LPARAM still);
  // 1154: the camera's picture was flipped (1 horizontally, 2 vertically, 0 reloaded).
  void OnFlipChanged(WPARAM which);
  // The rectangles of a UVC family or network camera of his type.
  void LoadFamilyRects();
  OverlayTransform SourceTransform() const;
  // A rectangle of source pixels in binned pixels of the shown picture.
  OverlayRect ShownRegion(const OverlayRect& r) const;
  bool QuickSaveGrab(bool still);
  // A grabbed picture made ready to save: measurements burnt in or carried as the file's
  // blob as the settings say, the live calibration as its resolution. False on Cancel.
  bool PrepareCapture(image::PackedDib& picture, viewfile::ViewFile& file, bool still, std::int32_t format);
  void OnCaptureState(WPARAM wParam, LPARAM lParam);
  void EndSession();
  void BorrowCamera();
  // A network camera is borrowed again after a change of size or codec; the camera pane
  // takes the camera the engine hands out now when it is another one.
  void ReborrowNetworkCamera();
  void OnTriggerStep(const capture::TriggerStep& step);
  void SetSessionState(bool started);
  void LoadLiveGeometry();
  // Reads the geometry again; true when the shown picture changed.
  bool RereadLiveGeometry();
  void ShowLivePicture(bool fit);
  void FitLiveZoom();
  void BindReticle();
  // Copy Full Path, Open Containing Folder and File Properties of a video file's window.
  void BindFileCommands();
  // Deep Copy and Merge to Image of the current frame with the view's measurements.
  void BindRenderCommands();
  // The watermark's Move to / Move to zero / Rotate to zero / Rotate to, the engine's two
  // device pages and its diagnosis.
  void BindEngineCommands();
  void SyncReticleMode();
  // The mouse's side of the camera rectangles: what the view loads, stores and sends.
  view::ImageViewWindow::LiveOverlayHooks OverlayHooks();
  view::OverlayCameraFacts OverlayCamera() const;
  LiveSourceFacts SourceFacts() const;
  // The camera-library model's flags, the network camera's record flags, or the device
  // entry's.
  std::uint64_t SourceFlags() const;
  std::uint64_t ReadNetworkRecordFlags() const;
  // Hands a moved overlay rectangle to the camera by its family's interface.
  void SendOverlayRect(view::OverlaySlot slot, bool final);
  void SendOverlayPlan(const view::SendPlan& plan);
  ReticleStrokes CurrentReticleStrokes(const view::IntRect& picture) const;
  void DrawOverlaysDeviceContext(wxDC& dc, const view::IntRect& picture) const;
  void DrawOverlaysGraphics(wxGraphicsContext& gc, const view::IntRect& picture) const;
  void SyncLiveResolution();
  void StartTimer(int id, int ms);
  void StopTimers();
  void BindTimeLapse();
  void OnTimeLapseMessage(UINT message, WPARAM wParam);

  LiveDevice device_;
  wxString displayName_;
  RavekCapture* capture_ = nullptr;
  LiveGeometry geometry_;
  view::ImagePage* page_ = nullptr;
  std::unique_ptr<shell::WindowMessageTarget> frameTarget_;
  std::unique_ptr<shell::WindowMessageTarget> viewTarget_;
  std::map<int, std::unique_ptr<wxTimer>> timers_;
  wxString statusText_;
  std::uint64_t framesAnnounced_ = 0;
  ExposureCountdown countdown_;
  std::uint64_t paints_ = 0;
  std::atomic<std::uint64_t> framesReady_{0};
  // Raised while the frame-ready hook works on an engine thread.
  std::atomic<std::int32_t> inUse_{0};
  bool deviceGoneReported_ = false;
  std::unique_ptr<capture::VondraCameraObject> camera_;
  bool roiSupported_ = false;
  bool hisTriggerSource_ = false;  // a his camera of a non-zero level
  std::int32_t hisLevel_ = 0;      // that level (0 for every other source)
  std::uint64_t networkFlags_ = 0; // a network camera's record flags, read when its session starts
  void* paneNetworkCamera_ = nullptr;  // the network camera the pane was given
  // What the engine's hooks read (any thread); cleared before the session is freed.
  std::atomic<capture::CameraObject*> cameraView_{nullptr};
  wxString temperatureText_;
  KeepAwake keepAwake_;
  std::uint32_t triggerFrames_ = 0;
  LibrarySessionFacts libraryFacts_;
  CSt4Dlg* st4_ = nullptr;
  bool st4Message_ = false;
  std::unique_ptr<RecordingControl> recording_;
  std::uint32_t recordCounter_ = 0;  // the running number of recordings in this run
  // The recording drive's free space in MiB for the capture pane (all bits set: not read
  // yet) and the status ticks counted so that it is read every other tick.
  std::uint32_t freeSpaceMiB_ = UINT32_MAX;
  std::int32_t freeSpaceTicks_ = 0;
  wxString lastQuickSave_;
  bool stillBusy_ = false;
  bool timeLapseHeld_ = false;
  std::int32_t engineBinning_ = 1;
  LiveScaleBar engineScale_;
  double engineTick_ = 0;
  bool greyOn_ = false;
  // The grey-calibration rectangle the mouse moved, in shown-picture pixels, and the picture
  // size it belongs to: another size takes the middle third again.
  std::optional<OverlayRect> greyRect_;
  std::int32_t greyRectWidth_ = 0, greyRectHeight_ = 0;
  bool destroying_ = false;
  std::array<bool, 7> overlaySwitches_{};
  std::array<std::optional<OverlayRect>, kOverlayKinds> overlayRects_{};
  std::int32_t focusZone_ = -1, zoneColumns_ = 0, zoneRows_ = 0;
  std::uint32_t focusZoneTick_ = 0;
  ReticleState reticle_;
  std::uint64_t dragToken_ = 0;  // names this window to a drop on the main window
  std::uint32_t reticleColour_ = kDefaultReticleColour;
  // Time-lapse: options, the run and its timer, and a frame step waiting for the window.
  autocapture::TimeLapseOptions timeLapseOptions_;
  std::unique_ptr<autocapture::StepTimer> timeLapseTimer_;
  std::unique_ptr<autocapture::TimeLapseController> timeLapse_;
  std::atomic<bool> captureAllSteps_{false};
  // The counter number of the step whose RAW still the engine is making (window thread).
  std::optional<std::uint32_t> timeLapseStill_;
  void SaveTimeLapseStill();
  // Trigger capture: the hook's copy of the window's state, under its lock.
  struct TriggerCapturePlan {
    RavekCapture* capture = nullptr;
    bool armed = false;  // a camera-library camera's trigger counts the frames
    bool saves = false;  // and they are saved (output mode 2, or RAW)
    GrabCropInput grab;
    std::int32_t dpi = 0;
    std::uint32_t limit = 0;     // frames of a counted run (0: no limit)
    std::uint32_t taken = 0;     // frames the hook has seen since the trigger was armed
    bool numbered = false;       // "Sequence"/"SeqEnable"
    std::uint32_t nextNumber = 0;  // the trigger counter, from "Sequence"/"SeqStart"
    std::vector<std::uint8_t> blob;
  };
  void SaveTriggeredFrame();
  std::mutex triggerMutex_;
  TriggerCapturePlan triggerPlan_;
  // Triggered frames would be saved as RAW, which this session cannot give (window thread).
  bool rawTriggerRefused_ = false;
  std::atomic<std::uint64_t> triggerSaved_{0}, triggerDropped_{0};
  std::atomic<bool> frameStepPending_{false};
  std::function<bool(autocapture::TimeLapseOptions&)> wizard_;
  autocapture::CaptureStatus captureStatus_;
  wxString quickSaveStatus_;
  wxString quickSaveFolder_;
  wxLongLong quickSaveTick_ = 0;
};

// A playback window: the live window of a video file with its seek bar (0..100), the play
// and pause button, a one-frame step and the speed (-4..4, each step doubling the rate).
class CPlaybackFrame final : public CVideoFrame {
 public:
  CPlaybackFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host);

  wxSlider* SeekBar() const { return seekBar_; }
  bool IsDraggingSeekBar() const { return dragging_; }
  // Moves the seek bar as a scroll does and the playback position with it.
  void Seek(SeekScroll scroll, std::int32_t thumb = 0);
  // One frame forward; pauses first when playing.
  bool StepFrame();
  bool SetSpeed(std::int32_t speed);
  std::int32_t Speed() const;
  // Timer 63: the seek bar follows the position unless it is being dragged.
  void FollowPosition();

 private:
  void OnSessionStarted() override;
  void OnPlaybackTimer() override { FollowPosition(); }
  void OnSeekScroll(wxScrollEvent& event);
  void UpdateSpeedText();

  wxSlider* seekBar_ = nullptr;
  wxButton* playPause_ = nullptr;
  wxButton* slower_ = nullptr;
  wxButton* faster_ = nullptr;
  wxStaticText* speedText_ = nullptr;
  bool dragging_ = false;
};

}  // namespace lumavist::frames
