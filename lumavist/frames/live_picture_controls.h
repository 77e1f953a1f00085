// Picture controls of the live window: the camera's region, binning, rotation, codec and
// resolution, the fitted zoom, the length scale the engine draws, the calibration gate and
// the long-exposure countdown. Each change on the camera's side is followed by the window
// (sizes, region, binning and the fitted zoom).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "frames/exposure_countdown.h"
#include "frames/live_frame_host.h"
#include "frames/live_geometry.h"
#include "frames/live_overlays.h"
#include "frames/live_scale.h"
#include "measure/dialogs/calibrate_dialog.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::frames {

class LiveWindow;
class LiveSession;

class LivePictureControls {
 public:
  LivePictureControls(LiveWindow& window, LiveSession& session, AppContext& context, const LiveFrameHost& host);

  // The live view takes the session's picture (fitted: at the zoom that fits the window).
  void ShowLivePicture(bool fit);
  void FitLiveZoom();

  // The region (0, 0, 0, 0: off) and the codec go to the source, binning 1..8 to the
  // engine, the rotation (0, 90, 180, 270) to a camera-library camera (E_NOTIMPL for other
  // sources). A region equal to the one on is not sent again (S_FALSE).
  HRESULT SetCameraRoi(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  HRESULT SetCameraBinning(std::int32_t binning);
  HRESULT SetCameraRotation(std::int32_t degrees);
  // A camera-library camera's digital binning (option 23: factor 1..8, 0x80 average): the
  // shown size, rulers and calibration follow. Unless forced, the value the camera holds
  // already changes nothing (S_FALSE); E_NOTIMPL for other sources.
  HRESULT SetLiveBinning(std::int32_t value, bool forced);
  // 1184: the engine bins the picture x by y.
  HRESULT OnBinChanged(std::int32_t x, std::int32_t y);
  // A camera-library camera's factory settings were loaded: the engine's binning goes back to
  // 1 x 1, the view's region selection is cleared, and sizes, region, binning and rotation are
  // taken from the camera again (nothing for other sources).
  void ResetLiveView();
  HRESULT SetCameraCodec(std::int32_t codec);
  // The source's codec list: the distinct pixel formats of its sizes (0 without a session).
  std::int32_t CodecCount() const;
  // 1153: a camera dialog chose preview or still resolution `index`.
  void OnResolutionChanged(WPARAM index, LPARAM still);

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

  // Calibrate (31002) on the live view: the gate before the view's calibration dialog, and
  // a calibration for one objective of an objective list through it (true when the
  // calibration dialog is open afterwards).
  void BindCalibrateGate();
  CalibrateDecision CalibrateCheck() const;
  bool CalibrateObjective(measure::ObjectiveCalibration objective);

  // The long-exposure countdown (tenths of a second): a camera-library camera counts one
  // exposure (mode Single: every exposure summed into a frame), other cameras none; mode
  // Stopped ends it. Restart: a Triggered countdown starts again.
  void StartExposureProgress(std::uint32_t tenths, CountdownMode mode);
  void RestartExposureProgress();
  void ShowExposureProgress();
  // A still request was queued: a single-exposure countdown starts again now.
  void RestartExposureCountdown();
  void SetExposureCountdown(CountdownMode mode);
  // A new frame of a camera-library camera: a single-exposure countdown starts again.
  void OnExposureFrame();
  const ExposureCountdown& Countdown() const { return countdown_; }

 private:
  void SyncLiveResolution();
  // A rectangle of source pixels in binned pixels of the shown picture.
  OverlayRect ShownRegion(const OverlayRect& r) const;

  LiveWindow& window_;
  LiveSession& session_;
  AppContext& context_;
  const LiveFrameHost& host_;
  ExposureCountdown countdown_;
  LiveScaleBar engineScale_;
  double engineTick_ = 0;
};

}  // namespace lumavist::frames
