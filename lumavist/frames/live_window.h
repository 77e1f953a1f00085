// What the pieces of the live window (its session, picture controls, capture commands,
// trigger capture and overlays) ask of the window that holds them: the window itself and
// its live view, its timers and status panes, its time-lapse and batch runs, and the calls
// it passes on from one piece to another. The pieces know this face only, never the window
// class or each other.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/aui/tabmdi.h>
#include <wx/string.h>

#include "frames/exposure_countdown.h"
#include "frames/live_overlays.h"

namespace lumavist::view {
class ImagePage;
class ImageViewWindow;
}  // namespace lumavist::view

namespace lumavist::frames {

class LiveWindow {
 public:
  virtual ~LiveWindow() = default;

  // The window: the parent of dialogs and message boxes, where commands are bound.
  virtual wxAuiMDIChildFrame& Window() = 0;
  virtual view::ImageViewWindow* LiveView() const = 0;
  virtual view::ImagePage* Page() const = 0;
  // Where messages to the frame and to the live view go.
  virtual void* FrameHandle() const = 0;
  virtual void* ViewHandle() const = 0;
  virtual bool IsPlayback() const = 0;
  virtual void RepaintView() = 0;
  virtual void StartTimer(int id, int ms) = 0;
  virtual void StartTimerOnce(int id, int ms) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void StopTimers() = 0;

  // The session's course: it started; it ends (the runs, timers and pending still stop);
  // it ended (the live panes are cleared).
  virtual void OnSessionStarted() = 0;
  virtual void OnSessionEnding() = 0;
  virtual void ClearLivePanes() = 0;
  // The status panes: pane 173 shows `text`; the frame-rate text, the size and resolution
  // panes and the temperature are read again.
  virtual void ShowLiveStatus(const wxString& text) = 0;
  virtual void UpdateStatusText() = 0;
  virtual void UpdateInfoPanes() = 0;
  virtual void UpdateTemperature() = 0;

  // Picture controls.
  virtual void ShowLivePicture(bool fit) = 0;
  virtual void UpdateEngineScale() = 0;
  virtual void StartExposureProgress(std::uint32_t tenths, CountdownMode mode) = 0;
  virtual void RestartExposureCountdown() = 0;
  // A new frame of a camera-library camera (a single-exposure countdown starts again).
  virtual void OnExposureFrame() = 0;

  // Overlays.
  virtual void LoadCameraRects() = 0;
  virtual std::optional<OverlayRect> GetOverlayRect(OverlayKind kind) const = 0;
  virtual void SetOverlayRect(OverlayKind kind, const OverlayRect& rect) = 0;
  virtual void LoadHisFocusZone() = 0;
  virtual void LoadNetworkFocusZone() = 0;
  virtual void RestoreReticleCentre() = 0;

  // Capture commands and trigger capture.
  virtual void CaptureStill() = 0;
  virtual std::int32_t CaptureFormat() const = 0;
  virtual void RefreshTriggerCapture(bool withBlob = true) = 0;
  virtual void ClearTriggerCapture() = 0;

  // Runs that hold captures back: a time-lapse run (stopped on a camera fault, a RAW still
  // of one of its steps on its way) and batch recording.
  virtual bool TimeLapseRunning() const = 0;
  virtual void StopTimeLapseRun() = 0;
  virtual bool TimeLapseStillPending() const = 0;
  virtual void SaveTimeLapseStill() = 0;
  virtual bool BatchOn() const = 0;
};

}  // namespace lumavist::frames
