// The live window: one capture session of the capture engine (a camera, a network stream
// or a video file) shown in a live view with rulers. It is the active live frame from its
// creation to its destruction. The window holds the pieces that do the work and wires the
// messages, commands and timers to them:
//   LiveSession          the session and the frames and camera events coming in;
//   LivePictureControls  region, binning, rotation, codec, resolution, zoom, scale, countdown;
//   LiveCaptureCommands  Capture Image, Save As, Quick Save, stills;
//   TriggerCapture       the triggered frames saved from the engine's thread;
//   LiveOverlayControl   the rectangles, grey calibration, focus zones and reticle;
//   LiveCaptureRuns      time-lapse runs, recordings, the capture pane and its folder.
// The other status panes are the window's own. The playback
// window (playback_frame.h) adds a seek bar, play and pause, one-frame steps and the speed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <wx/defs.h>
#include <wx/timer.h>

#include "capture/live_frame_slot.h"
#include "frames/child_frame.h"
#include "frames/keep_awake.h"
#include "frames/live_actions.h"
#include "frames/live_capture_commands.h"
#include "frames/live_capture_runs.h"
#include "frames/live_frame_host.h"
#include "frames/live_overlay_control.h"
#include "frames/live_picture_controls.h"
#include "frames/live_session.h"
#include "frames/live_trigger_capture.h"
#include "frames/live_window.h"
#include "frames/st4_dialog.h"
#include "view/image_view_window.h"

namespace lumavist::view {
class ImagePage;
}

namespace lumavist::frames {

class CVideoFrame : public CChildFrame,
                    public capture::LiveFrameWork,
                    public LiveFrameActions,
                    public LiveWindow {
 public:
  CVideoFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host, bool playback = false);
  ~CVideoFrame() override;

  // The pieces of the window.
  LiveSession& Session() { return session_; }
  LivePictureControls& Picture() { return picture_; }
  LiveCaptureCommands& Captures() { return captures_; }
  LiveOverlayControl& Overlays() { return overlays_; }
  TriggerCapture& Trigger() { return trigger_; }
  LiveCaptureRuns& Runs() { return runs_; }

  // Message 1149: ignored while a session runs or is frozen; otherwise ends the current
  // one and starts this device's. Message 1150: a video file (kind 4) or a network stream
  // by address (kind 6). Message 1130: the session starts.
  void OpenDevice(const LiveDevice& device) { session_.OpenDevice(device); }
  void OpenVideo(const wxString& path, bool stream) { session_.OpenVideo(path, stream); }
  void StartLiveSession() { session_.Start(); }

  RavekCapture* Capture() const { return session_.Capture(); }
  // Where messages to the frame go (1153, 1154 and the engine's frame messages).
  void* FrameHandle() const override;
  // Where the engine's messages for the live view go (2124, 2125, 1128, 1131).
  void* ViewHandle() const override;
  const LiveDevice& Device() const { return session_.Device(); }
  const LiveGeometry& Geometry() const { return session_.Geometry(); }
  view::ImagePage* Page() const override { return page_; }
  view::ImageViewWindow* LiveView() const override;
  wxAuiMDIChildFrame& Window() override { return *this; }
  bool CalibrateObjective(measure::ObjectiveCalibration objective) {
    return picture_.CalibrateObjective(std::move(objective));
  }
  const wxString& DisplayName() const { return session_.DisplayName(); }
  bool IsPlayback() const override { return Kind() == FrameKind::Playback; }
  std::int32_t SessionState() const { return session_.State(); }
  bool IsPreviewing() const { return session_.IsPreviewing(); }

  image::PackedDib RenderFrameWithMeasurements(capture::CaptureMetadata* metadata) {
    return captures_.RenderFrameWithMeasurements(metadata);
  }
  bool DeepCopyFrame() { return captures_.DeepCopyFrame(); }
  bool MergeFrameToImage() { return captures_.MergeFrameToImage(); }

  // Freeze and resume (31246; 31597 in a playback window).
  void ToggleFreeze() { session_.ToggleFreeze(); }
  // The status texts: pane 173 (frame rate and frames) and pane 31261 (playback position).
  void UpdateStatusText() override;
  // Writes every live pane again: the status bar shows the live panes empty when this
  // window comes to the front.
  void PushStatusPanes();
  wxString StatusText() const { return statusText_; }
  wxString PlaybackText() const;
  std::uint64_t FramesAnnounced() const { return session_.FramesAnnounced(); }
  std::uint64_t FramesReady() const { return session_.FramesReady(); }
  // Paints of the live view.
  std::uint64_t Paints() const { return paints_; }
  bool TimerRunning(int id) const;
  // The window's timers (ids and periods above): started again, once, or stopped.
  void StartTimer(int id, int ms) override;
  void StartTimerOnce(int id, int ms) override;
  void StopTimer(int id) override;
  void StopTimers() override;

  // Picture controls (LivePictureControls).
  HRESULT SetCameraRoi(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return picture_.SetCameraRoi(x, y, width, height);
  }
  HRESULT SetCameraBinning(std::int32_t binning) { return picture_.SetCameraBinning(binning); }
  HRESULT SetCameraRotation(std::int32_t degrees) { return picture_.SetCameraRotation(degrees); }
  HRESULT SetLiveBinning(std::int32_t value, bool forced) { return picture_.SetLiveBinning(value, forced); }
  void ResetLiveView() { picture_.ResetLiveView(); }
  HRESULT SetCameraCodec(std::int32_t codec) { return picture_.SetCameraCodec(codec); }
  std::int32_t CodecCount() const { return picture_.CodecCount(); }
  void StartExposureProgress(std::uint32_t tenths, CountdownMode mode) override { picture_.StartExposureProgress(tenths, mode); }
  void RestartExposureProgress() { picture_.RestartExposureProgress(); }
  void ShowExposureProgress() { picture_.ShowExposureProgress(); }
  const ExposureCountdown& Countdown() const { return picture_.Countdown(); }
  void RestartExposureCountdown() override { picture_.RestartExposureCountdown(); }
  void SetExposureCountdown(CountdownMode mode) { picture_.SetExposureCountdown(mode); }
  HRESULT SetLiveRoi(bool apply) { return picture_.SetLiveRoi(apply); }
  std::optional<OverlayRect> RegionRect() const { return picture_.RegionRect(); }
  void SetRegionRect(const OverlayRect& rect) { picture_.SetRegionRect(rect); }
  std::optional<std::array<std::int32_t, 4>> RegionToApply() const { return picture_.RegionToApply(); }
  HRESULT ApplyPresetRoi(const std::array<std::int32_t, 4>& rect) { return picture_.ApplyPresetRoi(rect); }
  LiveScale CurrentLiveScale() const { return picture_.CurrentLiveScale(); }
  void UpdateEngineScale() override { picture_.UpdateEngineScale(); }
  const LiveScaleBar& EngineScaleBar() const { return picture_.EngineScaleBar(); }
  double EngineTick() const { return picture_.EngineTick(); }
  CalibrateDecision CalibrateCheck() const { return picture_.CalibrateCheck(); }

  // Overlays and measurement on the live picture (LiveOverlayControl).
  bool ToggleGreyCalibration() { return overlays_.ToggleGreyCalibration(); }
  bool GreyCalibrationOn() const { return overlays_.GreyCalibrationOn(); }
  view::IntRect GreyCalibrationRect() const { return overlays_.GreyCalibrationRect(); }
  OverlayRect GreyRectInPicture() const { return overlays_.GreyRectInPicture(); }
  void EndGreyCalibration() { overlays_.EndGreyCalibration(); }
  wxString GreyCalibrationLabel() const { return overlays_.GreyCalibrationLabel(); }
  void LoadCameraRects() override { overlays_.LoadCameraRects(); }
  std::optional<OverlayRect> GetOverlayRect(OverlayKind kind) const override { return overlays_.GetOverlayRect(kind); }
  bool OverlaySwitchOn(OverlayKind kind) const { return overlays_.OverlaySwitchOn(kind); }
  std::vector<OverlayDraw> OverlayPlan(const view::IntRect& picture, bool graphics) const {
    return overlays_.OverlayPlan(picture, graphics);
  }
  wxString FocusLabel() const { return overlays_.FocusLabel(); }
  void SetFocusZoneGrid(std::int32_t columns, std::int32_t rows) { overlays_.SetFocusZoneGrid(columns, rows); }
  void PickFocusZone(std::int32_t index) { overlays_.PickFocusZone(index); }
  void MarkAutoFocusStarted() { overlays_.MarkAutoFocusStarted(); }
  bool PickNetworkFocusZone(view::IntPoint livePoint) { return overlays_.PickNetworkFocusZone(livePoint); }
  void LoadNetworkFocusZone() override { overlays_.LoadNetworkFocusZone(); }
  std::optional<view::IntRect> FocusZoneClientRect(const view::IntRect& picture) const {
    return overlays_.FocusZoneClientRect(picture);
  }
  void ReticleCommand(ReticleKind kind) { overlays_.ReticleCommand(kind); }
  void CenterReticle() { overlays_.CenterReticle(); }
  const ReticleState& Reticle() const { return overlays_.Reticle(); }
  std::uint32_t ReticleColour() const { return overlays_.ReticleColour(); }
  OverlayFacts Overlay() const override { return session_.Overlay(); }
  void SetOverlaySwitch(std::int32_t selector, bool on) override { overlays_.SetOverlaySwitch(selector, on); }
  void RepaintView() override;

  // The session's camera (LiveSession).
  capture::VondraCameraObject* LibraryCamera() const { return session_.LibraryCamera(); }
  // Whether the camera takes a region, decided when the capture starts: a camera-library
  // camera that answers its region, a quib camera, a his or nxp camera of a level above 0.
  bool LiveRoiSupported() const { return session_.RoiSupported(); }
  std::uint32_t TriggerFramesCounted() const { return session_.TriggerFramesCounted(); }
  // What the start of a camera-library session learnt beyond the picture: the UART
  // settings, the focus motor and the model's stored trigger sequence.
  const LibrarySessionFacts& LibraryFacts() const { return session_.LibraryFacts(); }
  // The session's serial-port settings, which the trigger sheet edits (null without a UART).
  UartSettings* UartBytes() {
    LibrarySessionFacts& facts = session_.LibraryFacts();
    return facts.uart ? &*facts.uart : nullptr;
  }

  // Timer 65: the camera's temperature to pane 31260 (and the pane's log).
  void UpdateTemperature() override;
  // Panes 147 and 31262: the shown picture's size and the current magnification's resolution.
  void UpdateInfoPanes() override;
  wxString TemperatureText() const { return temperatureText_; }
  // Timer 62: the screen kept awake while previewing or recording.
  void KeepScreenAwake();
  const KeepAwake& ScreenKeepAwake() const { return keepAwake_; }
  // "ST&4 Test...": a live camera-library camera with an ST-4 port opens or closes the
  // test window (left alone while its message is open).
  bool CanTestSt4() const;
  void ToggleSt4Dialog();
  CSt4Dlg* St4Dialog() const { return st4_; }

  // Recording (LiveCaptureRuns). Timer 66: one repetition of batch recording.
  HRESULT BatchRecordingStep();
  BatchRecording& Batch() { return Recording().batch(); }
  bool BatchOn() const override { return runs_.BatchOn(); }
  // The record command (30823; quick: the camera's record button) and batch recording (31452).
  void StartStopRecording(bool quick) { Recording().StartStopRecording(quick); }
  // Capture on trigger: records the triggered pictures (false when the engine records none),
  // and ends that recording.
  bool StartTriggerRecording() { return Recording().StartTriggerRecording(); }
  void StopTriggerRecording() { runs_.StopTriggerRecording(); }
  void StartStopBatchRecord() { Recording().StartStopBatchRecord(); }
  RecordingControl& Recording() { return runs_.Recording(); }
  // A recording can start: a live camera previewing, no still pending, no time-lapse, no broadcast.
  bool CanStartRecording() const { return runs_.CanStartRecording(); }

  // LiveFrameWork (engine threads).
  void OnFrameReady() override;
  void RefreshTriggerCapture(bool withBlob = true) override { trigger_.Refresh(withBlob); }
  void TriggerSettingsChanged() override { trigger_.Refresh(); }
  std::uint64_t TriggerFramesSaved() const { return trigger_.Saved(); }
  std::uint64_t TriggerFramesDropped() const { return trigger_.Dropped(); }
  capture::CameraObject* Camera() override { return session_.CameraView(); }
  bool DrawsThroughDirect2D() const override;

  // LiveFrameActions and the capture commands (LiveCaptureCommands).
  void CaptureStill() override { captures_.CaptureStill(); }
  void SnapStill(LPARAM purpose) { captures_.SnapStill(purpose); }
  view::ImageViewWindow* CaptureImage(bool still) { return captures_.CaptureImage(still); }
  view::ImageViewWindow* OpenCaptureWindow(image::PackedDib picture, const capture::CaptureMetadata& metadata,
                                           const std::vector<std::uint8_t>& blob, double resolution,
                                           std::optional<view::ZoomFraction> zoom) {
    return captures_.OpenCaptureWindow(std::move(picture), metadata, blob, resolution, zoom);
  }
  image::PackedDib GrabImage(bool still, std::int32_t format, capture::CaptureMetadata* metadata, bool crop) {
    return captures_.GrabImage(still, format, metadata, crop);
  }
  std::optional<GrabCropInput> GrabInputs(bool still, std::int32_t format, bool crop) const {
    return captures_.GrabInputs(still, format, crop);
  }
  std::int32_t CaptureDpi() const { return captures_.CaptureDpi(); }
  bool CanCaptureImage() const override { return captures_.CanCaptureImage(); }
  bool CanBroadcast() const { return captures_.CanBroadcast(); }
  bool SaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata) {
    return captures_.SaveRawCapture(grab, metadata);
  }
  std::optional<wxString> QuickSaveRawCapture(const image::PackedDib& grab, const capture::CaptureMetadata& metadata) {
    return captures_.QuickSaveRawCapture(grab, metadata);
  }
  bool StillBusy() const { return captures_.StillBusy(); }
  bool StillGrabNeeded() const { return captures_.StillGrabNeeded(); }
  std::int32_t CaptureFormat() const override { return captures_.CaptureFormat(); }
  std::vector<std::uint8_t> ApplyCaptureOverlays(image::PackedDib& picture, bool still) {
    return captures_.ApplyCaptureOverlays(picture, still);
  }
  void QuickSave() override { captures_.QuickSave(); }
  const wxString& LastQuickSave() const { return captures_.LastQuickSave(); }
  void SaveAsLive() { captures_.SaveAsLive(); }
  bool CaptureAndSaveAs(bool still) { return captures_.CaptureAndSaveAs(still); }
  void SaveFromLive(LPARAM purpose) { captures_.SaveFromLive(purpose); }
  void OpenInExternalApplication() { captures_.OpenInExternalApplication(); }
  bool NetworkStillFlag() const { return captures_.NetworkStillFlag(); }
  void HandleNetworkStill(const NetworkStill& still, LPARAM purpose) { captures_.HandleNetworkStill(still, purpose); }
  void SnapNetworkStill(LPARAM purpose) { captures_.SnapNetworkStill(purpose); }
  void SetQuickSaveStatus(const wxString* path) { captures_.SetQuickSaveStatus(path); }
  const wxString& QuickSaveFolder() const { return captures_.QuickSaveFolder(); }
  std::vector<std::uint8_t> CalibrationBlobOfCapture(bool still = false) const {
    return captures_.CalibrationBlobOfCapture(still);
  }
  double GrabResolution(bool still) const { return captures_.GrabResolution(still); }
  bool MosaicOnlyWithStills() const { return captures_.MosaicOnlyWithStills(); }

  // Time-lapse and the capture pane (LiveCaptureRuns).
  void SetTimeLapseRunning(bool on) { runs_.SetTimeLapseRunning(on); }
  bool TimeLapseRunning() const override { return runs_.TimeLapseRunning(); }
  void StartStopAutoCapture() { runs_.StartStopAutoCapture(); }
  bool CanStartAutoCapture() const { return runs_.CanStartAutoCapture(); }
  const autocapture::TimeLapseController& TimeLapse() const { return runs_.TimeLapse(); }
  void EndAutoCapture() { runs_.EndAutoCapture(); }
  void AviWriteFailed() { runs_.AviWriteFailed(); }
  const autocapture::TimeLapseOptions& TimeLapseSettings() const { return runs_.TimeLapseSettings(); }
  autocapture::StepOutcome AutoCaptureStep() { return runs_.AutoCaptureStep(); }
  bool RequestTimeLapseStill(std::uint32_t sequence) { return runs_.RequestTimeLapseStill(sequence); }
  bool TimeLapseStillPending() const override { return runs_.TimeLapseStillPending(); }
  void SaveTimeLapseStill() override { runs_.SaveTimeLapseStill(); }
  void SetWizardForTesting(std::function<bool(autocapture::TimeLapseOptions&)> wizard) {
    runs_.SetWizardForTesting(std::move(wizard));
  }
  void UpdateCaptureStatus() { runs_.UpdateCaptureStatus(); }
  void FeedRecordingStatus(autocapture::CaptureStatusFacts& facts) { runs_.FeedRecordingStatus(facts); }
  const autocapture::CaptureStatus& CaptureStatusShown() const { return runs_.CaptureStatusShown(); }
  autocapture::CaptureFolderChoice CaptureFolder() const { return runs_.CaptureFolder(); }
  void OnOpenCaptureFolder() { runs_.OnOpenCaptureFolder(); }

  // LiveWindow: what the pieces ask of the window, and what it passes on between them.
  void OnSessionEnding() override;
  void ClearLivePanes() override;
  void ShowLiveStatus(const wxString& text) override;
  // The session started (the playback window shows its bar).
  void OnSessionStarted() override {}
  void ShowLivePicture(bool fit) override { picture_.ShowLivePicture(fit); }
  void OnExposureFrame() override { picture_.OnExposureFrame(); }
  void SetOverlayRect(OverlayKind kind, const OverlayRect& rect) override { overlays_.SetRect(kind, rect); }
  void LoadHisFocusZone() override { overlays_.LoadHisFocusZone(); }
  void RestoreReticleCentre() override { overlays_.RestoreReticleCentre(); }
  void ClearTriggerCapture() override { trigger_.Clear(); }
  // A camera fault ends a time-lapse run before the session stops.
  void StopTimeLapseRun() override { runs_.StopTimeLapseRun(); }

 protected:
  AppContext& context_;
  LiveFrameHost host_;
  wxSizer* layout_ = nullptr;

  virtual void OnPlaybackTimer() {}

 private:
  // The page's commands reach the live picture as they reach an image.
  bool TryBefore(wxEvent& event) override;
  void OnFrameMessage(shell::ShellMessageEvent& event);
  void OnViewMessage(shell::ShellMessageEvent& event);
  void OnTimer(wxTimerEvent& event);
  // The marker store's settings changed: the session takes the named marker's record.
  void OnMarkerChanged(WPARAM which);
  void OnCaptureState(WPARAM wParam, LPARAM lParam);
  // Freeze, Capture, Save and the commands of the live view.
  void BindLiveCommands(bool playback);
  // Copy Full Path, Open Containing Folder and File Properties of a video file's window.
  void BindFileCommands();
  // Counting, dyeing, the colour composite, Deep Copy and Merge to Image on the live picture.
  void BindRenderCommands();
  // The watermark's Move to / Move to zero / Rotate to zero / Rotate to, the engine's two
  // device pages and its diagnosis.
  void BindEngineCommands();
  // The live view's own events: its region, a grabbed frame, the drag out of the picture.
  void BindViewEvents();

  view::ImagePage* page_ = nullptr;
  // The pieces (the session first: the others hold it).
  LiveSession session_;
  LivePictureControls picture_;
  LiveCaptureCommands captures_;
  TriggerCapture trigger_;
  LiveOverlayControl overlays_;
  LiveCaptureRuns runs_;

  std::unique_ptr<shell::WindowMessageTarget> frameTarget_;
  std::unique_ptr<shell::WindowMessageTarget> viewTarget_;
  std::map<int, std::unique_ptr<wxTimer>> timers_;
  wxString statusText_;
  wxString temperatureText_;
  std::uint64_t paints_ = 0;
  bool destroying_ = false;
  KeepAwake keepAwake_;
  CSt4Dlg* st4_ = nullptr;
  bool st4Message_ = false;
  std::uint64_t dragToken_ = 0;  // names this window to a drop on the main window
};

// The live or playback window that owns the camera, or null.
CVideoFrame* ActiveLiveFrame(const AppContext& context);
// The live picture as it is named beside images: "Video [source]".
wxString LivePictureName(const CVideoFrame& live);

}  // namespace lumavist::frames
