// Overlays and measurement on the live picture: the rectangles of the camera's automatic
// functions and its region (read from the camera at every new picture, moved with the
// mouse and sent back by the camera family's interface), the grey calibration, the focus
// zone a camera picked and the reticle, drawn on both drawing paths of the live view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "frames/live_frame_host.h"
#include "frames/live_overlays.h"
#include "frames/reticle.h"
#include "view/image_view_window.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist {
struct AppContext;
}

namespace lumavist::frames {

class LiveWindow;
class LiveSession;

class LiveOverlayControl {
 public:
  LiveOverlayControl(LiveWindow& window, LiveSession& session, AppContext& context, const LiveFrameHost& host);

  // The reticle's commands (31441, 31447, 31450, 31458), the click that places its centre
  // in a reticle mouse mode, and the live view's painter and overlay hooks.
  void BindReticle();

  // The rectangles of the camera's automatic functions (camera pixels in the shown
  // orientation) and grey calibration (shown pixels): read from a camera-library camera at
  // every new picture (rectangles outside its picture are reset there to the default and
  // sent back), drawn with their labels on both drawing paths while switched on (1152).
  void LoadCameraRects();
  std::optional<OverlayRect> GetOverlayRect(OverlayKind kind) const;
  void SetRect(OverlayKind kind, const OverlayRect& rect);
  bool OverlaySwitchOn(OverlayKind kind) const;
  void SetOverlaySwitch(std::int32_t selector, bool on);
  // 1154: the camera's picture was flipped: the rectangles are read again.
  void OnFlipChanged();
  // The labelled rectangles to draw, in client pixels of the picture at `picture`.
  std::vector<OverlayDraw> OverlayPlan(const view::IntRect& picture, bool graphics) const;
  // The focus label: state, focus value and luminance of the last drawn frame.
  wxString FocusLabel() const;

  // Grey calibration (31399): the luminance of its rectangle (the middle third of the live
  // picture until the mouse moves it), drawn with its text over the picture on both paths.
  bool ToggleGreyCalibration();
  bool GreyCalibrationOn() const { return greyOn_; }
  view::IntRect GreyCalibrationRect() const;  // shown-picture pixels
  OverlayRect GreyRectInPicture() const;
  // Grey calibration off, as when the tool windows of every view close.
  void EndGreyCalibration();
  wxString GreyCalibrationLabel() const;

  // The focus-zone grid of the camera (0 x 0: none) and a picked zone, drawn for 3 s.
  void SetFocusZoneGrid(std::int32_t columns, std::int32_t rows);
  void PickFocusZone(std::int32_t index);
  // An auto focus started from the camera pane: the focus zone shows again for a while.
  void MarkAutoFocusStarted();
  std::optional<view::IntRect> FocusZoneClientRect(const view::IntRect& picture) const;
  // A his camera of level 40 or more: its zone grid and the zone it has picked.
  void LoadHisFocusZone();
  // A network camera with a focus parameter (record flags 0x18100): its zone grid and the
  // zone it has picked.
  void LoadNetworkFocusZone();
  // A press on the live picture of a network camera with a focus-zone grid: the zone under
  // it is picked and sent (parameter 27) when the camera's focus-area mode allows a pick and
  // the camera pane's focus group is open. False when the press is not taken.
  bool PickNetworkFocusZone(view::IntPoint livePoint);

  void ReticleCommand(ReticleKind kind);
  void CenterReticle();
  const ReticleState& Reticle() const { return reticle_; }
  std::uint32_t ReticleColour() const { return reticleColour_; }
  // The astronomy edition keeps the reticle's centre in the profile.
  void RestoreReticleCentre();
  void SaveReticleCentre() const;

 private:
  // The rectangles of a UVC family or network camera of his type.
  void LoadFamilyRects();
  OverlayTransform SourceTransform() const;
  // The mouse's side of the camera rectangles: what the view loads, stores and sends.
  view::ImageViewWindow::LiveOverlayHooks OverlayHooks();
  view::OverlayCameraFacts OverlayCamera() const;
  // Hands a moved overlay rectangle to the camera by its family's interface.
  void SendOverlayRect(view::OverlaySlot slot, bool final);
  void SendOverlayPlan(const view::SendPlan& plan);
  ReticleStrokes CurrentReticleStrokes(const view::IntRect& picture) const;
  void DrawOverlaysDeviceContext(wxDC& dc, const view::IntRect& picture) const;
  void DrawOverlaysGraphics(wxGraphicsContext& gc, const view::IntRect& picture) const;

  LiveWindow& window_;
  LiveSession& session_;
  AppContext& context_;
  const LiveFrameHost& host_;
  bool greyOn_ = false;
  // The grey-calibration rectangle the mouse moved, in shown-picture pixels, and the picture
  // size it belongs to: another size takes the middle third again.
  std::optional<OverlayRect> greyRect_;
  std::int32_t greyRectWidth_ = 0, greyRectHeight_ = 0;
  std::array<bool, 7> overlaySwitches_{};
  std::array<std::optional<OverlayRect>, kOverlayKinds> overlayRects_{};
  std::int32_t focusZone_ = -1, zoneColumns_ = 0, zoneRows_ = 0;
  std::uint32_t focusZoneTick_ = 0;
  ReticleState reticle_;
  std::uint32_t reticleColour_ = kDefaultReticleColour;
};

}  // namespace lumavist::frames
