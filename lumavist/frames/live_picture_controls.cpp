/*
 * Carries picture commands from the live window to the capture engine or the camera, then brings
 * the view, the rulers, the session's geometry and the engine's length scale back into step. Most
 * setters take one path: require a capture, send the change, and on success let the session reread
 * its geometry; if that returns true, the picture is attached again and fitted, which ends in a
 * new engine scale. RegionRect and SetRegionRect speak in pixels before binning, while the view's
 * selection and the camera work in binned ones. The exposure countdown is separate state, reported
 * through optional host callbacks.
 */
#include "frames/live_picture_controls.h"

#include <algorithm>

#include "context/app_context.h"
#include "frames/camera_roi.h"
#include "frames/live_session.h"
#include "frames/live_window.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "settings/calibration.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/zoom.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"

namespace lumavist::frames {
namespace {

// Goes through UTF-8 because the width of wxString's native characters differs between platforms,
// while the engine takes char16_t text.
std::u16string Wide(const wxString& text) { return platform::Utf8ToUtf16(text.utf8_string()); }

}  // namespace

// All four arguments are kept as references, so they must outlive this object. The host's
// callbacks are looked up at the moment of each call, and an empty one is skipped.
LivePictureControls::LivePictureControls(LiveWindow& window, LiveSession& session, AppContext& context,
                                         const LiveFrameHost& host)
    : window_(window), session_(session), context_(context), host_(host) {}

// The size given to the view comes from the session's geometry, so that must be up to date before
// this call. With fit false the engine's scale is left as it was; callers that change it call
// UpdateEngineScale themselves.
void LivePictureControls::ShowLivePicture(bool fit) {
  view::ImageViewWindow* v = window_.LiveView();
  if (!v) return;
  v->AttachCapture(session_.Capture(), {LiveImageWidth(session_.Geometry()), LiveImageHeight(session_.Geometry())});
  window_.LoadCameraRects();
  if (fit) FitLiveZoom();
  window_.Page()->HorizontalRuler()->Refresh();
  window_.Page()->VerticalRuler()->Refresh();
}

void LivePictureControls::FitLiveZoom() {
  view::ImageViewWindow* v = window_.LiveView();
  const std::int32_t w = LiveImageWidth(session_.Geometry()), h = LiveImageHeight(session_.Geometry());
  if (!v || w <= 0 || h <= 0) return;
  wxSize area = v->GetClientSize();
  // A view that has no area yet borrows the MDI client area, and without one the picture's own
  // size, so that the fit has something to work with.
  if (area.x <= 0 || area.y <= 0) {
    auto* parent = dynamic_cast<wxAuiMDIParentFrame*>(window_.Window().GetMDIParentFrame());
    area = parent && parent->GetClientWindow() ? parent->GetClientWindow()->GetClientSize() : wxSize(w, h);
  }
  const view::ZoomFraction z = view::FitZoomForImage(area.x, area.y, w, h, true);
  v->SetZoom(z);
  // The zoom is read back from the view instead of taken from z, so the geometry holds what the
  // view really uses. It must be stored before UpdateEngineScale, which computes the bar and tick
  // from the geometry.
  session_.Geometry().zoomNumerator = v->Zoom().numerator;
  session_.Geometry().zoomDenominator = v->Zoom().denominator;
  UpdateEngineScale();
}

LiveScale LivePictureControls::CurrentLiveScale() const {
  LiveScale s;
  s.resolution = settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View());
  const measure::LengthUnitTable& units = context_.measure.units;
  // Unit 0 and any index outside the table leave the ratio and symbol at the defaults of
  // LiveScale.
  if (units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(units.current)];
    s.unitRatio = unit.ratio;
    s.abbreviation = measure::UnitSymbol(unit);
  }
  s.astronomy = context_.edition.switches.ascom;
  s.dpiY = context_.startup.dpiY > 0 ? context_.startup.dpiY : 96;
  return s;
}

// The bar, the tick and the view's resolution are renewed before the capture is checked, so
// EngineScaleBar and EngineTick are current even when there is no engine to tell.
void LivePictureControls::UpdateEngineScale() {
  const LiveScale s = CurrentLiveScale();
  engineScale_ = FormatLiveScaleBar(session_.Geometry(), s);
  engineTick_ = LiveTickLength(session_.Geometry(), s);
  SyncLiveResolution();
  if (!session_.Capture()) return;
  const std::u16string text = Wide(engineScale_.text), stillText = Wide(engineScale_.stillText);
  const wxString* name = settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View());
  const std::u16string magnification = name ? Wide(*name) : std::u16string();
  // The engine takes the length one picture pixel stands for.
  const double perPixel = engineScale_.length > 0 ? 1.0 / (s.resolution / std::max(session_.Geometry().binning, 1)) * s.unitRatio : 0;
  // Binning counts for the live picture but not for the still. With resolution 4, binning 2 and
  // unit ratio 1, a live pixel stands for 1 / (4 / 2) = 0.5 and a still pixel for 1 / 4 = 0.25. A
  // bar without a length sends 0.
  const double stillPerPixel = engineScale_.stillLength > 0 && s.resolution > 0 ? s.unitRatio / s.resolution : 0;
  // Empty texts and a missing magnification name go as null pointers. The others point into locals
  // of this function and are valid only until it returns.
  ravek_set_scale(session_.Capture(), perPixel, text.empty() ? nullptr : text.c_str(), stillPerPixel,
                  stillText.empty() ? nullptr : stillText.c_str(), name ? magnification.c_str() : nullptr);
  ravek_set_tick(session_.Capture(), engineTick_);
}


void LivePictureControls::SyncLiveResolution() {
  view::ImageViewWindow* v = window_.LiveView();
  if (!v) return;
  // Works on a copy: the view's present zoom is used for the shown resolution without changing the
  // zoom kept in the session.
  LiveGeometry g = session_.Geometry();
  g.zoomNumerator = v->Zoom().numerator;
  g.zoomDenominator = v->Zoom().denominator;
  v->SetLiveResolution(LiveShownResolution(g, CurrentLiveScale()));
  window_.Page()->UpdateRulerCalibration();
  window_.Page()->HorizontalRuler()->Refresh();
  window_.Page()->VerticalRuler()->Refresh();
}

bool LivePictureControls::CalibrateObjective(measure::ObjectiveCalibration objective) {
  view::ImageViewWindow* view = window_.LiveView();
  if (!view || !window_.Page()) return false;
  view->SetObjectiveCalibration(std::move(objective));
  wxCommandEvent e(wxEVT_MENU, view::kCmdCalibrate);
  e.SetEventObject(window_.Page());
  // ProcessEvent is synchronous: the gate and the page's handler have both run when it returns, so
  // the objective is in place for them and can be cleared straight afterwards.
  window_.Page()->GetEventHandler()->ProcessEvent(e);
  view->SetObjectiveCalibration(std::nullopt);  // a gate that refused leaves none behind
  return view->CalibrationDialog() != nullptr;
}

// The handler captures this object, which must therefore live as long as the page can still send
// the command. Returning early ends the command there.
void LivePictureControls::BindCalibrateGate() {
  // Bound after the page's own handler, so this gate runs first and lets it go on.
  window_.Page()->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    const CalibrateDecision d = CalibrateCheck();
    wxWindow* parent = window_.Window().GetMDIParentFrame() ? static_cast<wxWindow*>(window_.Window().GetMDIParentFrame()) : &window_.Window();
    const LiveGeometry& g = session_.Geometry();
    switch (d.gate) {
      case CalibrateGate::RefuseRatio:
        ui::ShowMessageBox(parent, wxString::Format(ui::UiText("ids_videocalibratemax1"), g.video.width,
                                                    g.video.height, g.full.width, g.full.height),
                           wxOK | wxICON_INFORMATION);
        return;
      case CalibrateGate::RefuseBinning:
        ui::ShowMessageBox(parent, wxString::Format(ui::UiText("ids_calibratebin"), d.value), wxOK | wxICON_INFORMATION);
        return;
      case CalibrateGate::AskZoom:
        // Only an explicit Yes goes on; No, the default button, ends the command.
        if (ui::ShowMessageBox(parent, wxString::Format(ui::UiText("ids_videozoomint"), d.value),
                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
          return;
        break;
      case CalibrateGate::Open:
        break;
    }
    // Skip lets the event travel on to the page's own handler, which would otherwise never see it.
    e.Skip();
  }, view::kCmdCalibrate);
}

// Judges by the zoom the view has now, put into a copy of the geometry, since the stored zoom is
// written only when the picture is fitted.
CalibrateDecision LivePictureControls::CalibrateCheck() const {
  LiveGeometry g = session_.Geometry();
  if (const view::ImageViewWindow* v = window_.LiveView()) {
    g.zoomNumerator = v->Zoom().numerator;
    g.zoomDenominator = v->Zoom().denominator;
  }
  return LiveCalibrateGate(g, session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY);
}


// S_FALSE also passes SUCCEEDED, so a caller that needs to know whether the region was really sent
// must compare with S_OK.
HRESULT LivePictureControls::SetCameraRoi(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (!session_.Capture()) return E_UNEXPECTED;
  // The camera restarts its stream for every region it is sent: the one already on is kept.
  std::int32_t cx = 0, cy = 0, cw = 0, ch = 0;
  // If the current region cannot be read, the comparison is skipped and the request is sent
  // anyway.
  if (SUCCEEDED(ravek_get_roi(session_.Capture(), &cx, &cy, &cw, &ch))) {
    const bool wholeAsked = x == 0 && y == 0 && width == 0 && height == 0;
    // A camera without a region answers zeros, or (the camera library) its whole picture.
    const bool wholeNow = (cx == 0 && cy == 0 && cw == 0 && ch == 0) || (!session_.Geometry().roiOn && cx == 0 && cy == 0);
    // Example: with no region on, a camera answers 0, 0, 1920, 1080. Asking for 0, 0, 0, 0 differs
    // in its numbers but means the same whole picture, so nothing is sent.
    if ((cx == x && cy == y && cw == width && ch == height) || (wholeAsked && wholeNow)) return S_FALSE;
  }
  const HRESULT hr = ravek_put_roi(session_.Capture(), x, y, width, height);
  if (SUCCEEDED(hr) && session_.RereadGeometry()) ShowLivePicture(true);
  return hr;
}

// Works only for camera-library and UVC sources; others get S_FALSE, as does applying without a
// rectangle. Turning the region off clears the view's selection even if the camera has no region
// on.
HRESULT LivePictureControls::SetLiveRoi(bool apply) {
  if (!session_.Capture() || (session_.Device().kind != RAVEK_KIND_CAMERA_LIBRARY && session_.Device().kind != RAVEK_KIND_UVC)) return S_FALSE;
  view::ImageViewWindow* v = window_.LiveView();
  if (!apply) {
    if (v) v->SetRoi(std::nullopt);
    return SetCameraRoi(0, 0, 0, 0);
  }
  const std::optional<OverlayRect> region = RegionRect();
  if (!region) return S_FALSE;
  const OverlayRect r = ShownRegion(*region);
  // The shown rectangle back through the binning, rotation and flips into the sensor.
  CameraRoiFacts facts;
  facts.cameraLibrary = session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY;
  // The geometry's binning and the engine's multiply: 2 in one and 2 in the other make one shown
  // pixel cover 4 sensor pixels each way. Values below 1 count as 1.
  facts.binning = std::max(session_.Geometry().binning, 1) * std::max(session_.EngineBinning(), 1);
  if (facts.cameraLibrary && session_.LibraryCamera()) {
    const capture::CameraAutoRects read = session_.LibraryCamera()->AutoRects();
    facts.hflip = read.hflip;
    facts.vflip = read.vflip;
  } else if (!facts.cameraLibrary) {
    // Bit 0 is horizontal and bit 1 vertical, so 3 means both. The test for a positive value
    // matters because a negative answer such as -1 has both bits set and would read as flipped
    // both ways.
    const std::int32_t flip = ravek_get_flip(session_.Capture());
    facts.hflip = flip > 0 && (flip & 1);
    facts.vflip = flip > 0 && (flip & 2);
  }
  facts.rotation = session_.Geometry().rotation;
  facts.roiOn = session_.Geometry().roiOn;
  facts.roiX = session_.Geometry().roiX;
  facts.roiY = session_.Geometry().roiY;
  facts.roiWidth = session_.Geometry().roiWidth;
  facts.roiHeight = session_.Geometry().roiHeight;
  facts.videoWidth = session_.Geometry().video.width;
  facts.videoHeight = session_.Geometry().video.height;
  const auto camera = ComputeCameraRoi(r.left, r.top, r.right, r.bottom, facts);
  // A refused rectangle returns before the view's selection is cleared, so the user can still
  // enlarge it.
  if (!camera) {
    ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_roitosmall"), wxOK | wxICON_ERROR);
    return E_INVALIDARG;
  }
  const auto [x0, y0, x1, y1] = *camera;
  if (v) v->SetRoi(std::nullopt);  // the picture becomes the region
  // The result holds edges while the camera takes a size: 100 to 740 becomes a width of 640.
  return SetCameraRoi(x0, y0, x1 - x0, y1 - y0);
}

// The inverse of the scaling in RegionRect: at binning 2 an edge at 200 becomes 100. The binning
// is held at 1 or more, so it never divides by zero.
OverlayRect LivePictureControls::ShownRegion(const OverlayRect& r) const {
  const float bin = static_cast<float>(std::max(session_.Geometry().binning, 1));
  return {r.left / bin, r.top / bin, r.right / bin, r.bottom / bin};
}

std::optional<OverlayRect> LivePictureControls::RegionRect() const {
  if (session_.RoiSupported())
    if (const std::optional<OverlayRect> shown = window_.GetOverlayRect(OverlayKind::Roi)) return shown;
  const view::ImageViewWindow* v = window_.LiveView();
  const std::optional<view::FloatRect> selection = v ? v->Roi() : std::nullopt;
  if (!selection) return std::nullopt;
  // The view's selection is in binned pixels and is scaled up to match the overlay rectangle,
  // which is returned as it is. At binning 2 a selection from 50 to 150 becomes 100 to 300.
  const float bin = static_cast<float>(std::max(session_.Geometry().binning, 1));
  return OverlayRect{selection->left * bin, selection->top * bin, selection->right * bin, selection->bottom * bin};
}

void LivePictureControls::SetRegionRect(const OverlayRect& rect) {
  view::ImageViewWindow* v = window_.LiveView();
  // Chooses its target by the same test as RegionRect, so that a rectangle written here is the one
  // read back there. The overlay takes it unscaled; the view's selection needs binned pixels.
  if (session_.RoiSupported() && window_.GetOverlayRect(OverlayKind::Roi)) {
    window_.SetOverlayRect(OverlayKind::Roi, rect);
    if (v) v->Refresh(false);
    return;
  }
  const OverlayRect shown = ShownRegion(rect);
  if (v) v->SetRoi(view::FloatRect{shown.left, shown.top, shown.right, shown.bottom});
}

// Sends nothing and changes nothing. It works from the rectangle and the binning alone; rotation,
// flips and the region already on are not passed along.
std::optional<std::array<std::int32_t, 4>> LivePictureControls::RegionToApply() const {
  const std::optional<OverlayRect> region = RegionRect();
  if (!region) return std::nullopt;
  const OverlayRect r = ShownRegion(*region);
  return ShownCameraRoi(r.left, r.top, r.right, r.bottom);
}

HRESULT LivePictureControls::ApplyPresetRoi(const std::array<std::int32_t, 4>& rect) {
  // The full frame goes through SetLiveRoi, with its check of the source kind. Other presets go
  // straight to SetCameraRoi as given, with no mapping for rotation or flips.
  if (rect[0] == 0 && rect[1] == 0 && rect[2] == 0 && rect[3] == 0) return SetLiveRoi(false);
  // Right and bottom are exclusive edges, so an empty or reversed rectangle is refused: 100, 100,
  // 740, 580 passes and is sent as 640 x 480.
  if (rect[2] <= rect[0] || rect[3] <= rect[1]) return E_INVALIDARG;
  if (view::ImageViewWindow* v = window_.LiveView()) v->SetRoi(std::nullopt);
  return SetCameraRoi(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
}

HRESULT LivePictureControls::SetCameraBinning(std::int32_t binning) {
  if (!session_.Capture()) return E_UNEXPECTED;
  const HRESULT hr = ravek_put_bin(session_.Capture(), binning, binning);
  if (FAILED(hr)) return hr;
  // Recorded only once the engine has accepted it, because SetLiveRoi multiplies by this factor
  // when it maps a region to the sensor.
  session_.SetEngineBinning(binning);
  if (session_.RereadGeometry()) ShowLivePicture(true);
  return hr;
}

HRESULT LivePictureControls::SetLiveBinning(std::int32_t value, bool forced) {
  if (!session_.Capture()) return E_UNEXPECTED;
  // The engine returns an untyped pointer and the cast is unchecked, so the source kind must be
  // tested first: the interface is taken as an ICam for camera-library sources alone.
  auto* cam = session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY
                  ? static_cast<vondra::ICam*>(ravek_get_interface(session_.Capture(), nullptr))
                  : nullptr;
  if (!cam) return E_NOTIMPL;
  if (!forced) {
    int held = 0;
    // An unforced call also stops with S_FALSE when the held value cannot be read; forced skips
    // the query altogether.
    if (FAILED(cam->get_Option(VONDRA_OPTION_BINNING, &held)) || held == value) return S_FALSE;
  }
  const HRESULT hr = cam->putAccessoryOption(VONDRA_OPTION_BINNING, value);
  if (FAILED(hr)) return hr;
  if (session_.RereadGeometry()) ShowLivePicture(true);
  // Runs even when RereadGeometry returns false and the picture is not attached again, so the
  // scale still follows the new binning.
  UpdateEngineScale();
  return hr;
}

HRESULT LivePictureControls::OnBinChanged(std::int32_t x, std::int32_t y) {
  if (!session_.Capture()) return E_UNEXPECTED;
  const HRESULT hr = ravek_put_bin(session_.Capture(), x, y);
  if (FAILED(hr)) return hr;
  // The session keeps one factor for both directions, taken from x.
  session_.SetEngineBinning(x);
  if (session_.RereadGeometry()) ShowLivePicture(true);
  UpdateEngineScale();
  return hr;
}

void LivePictureControls::ResetLiveView() {
  if (!session_.Capture() || session_.Device().kind != RAVEK_KIND_CAMERA_LIBRARY) return;
  // The camera's defaults know nothing of the engine's binning: it would keep the picture
  // binned and the calibration scaled.
  if (session_.EngineBinning() != 1 && SUCCEEDED(ravek_put_bin(session_.Capture(), 1, 1))) session_.SetEngineBinning(1);
  if (view::ImageViewWindow* v = window_.LiveView()) v->ResetLiveOverlays();
  // The result is ignored on purpose of a full reset: the picture is attached and fitted again
  // whatever the reread returns.
  session_.RereadGeometry();
  ShowLivePicture(true);
  UpdateEngineScale();
}

HRESULT LivePictureControls::SetCameraRotation(std::int32_t degrees) {
  if (!session_.Capture()) return E_UNEXPECTED;
  // The angle is checked before the source, so a wrong angle gives E_INVALIDARG even where
  // rotation would give E_NOTIMPL.
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return E_INVALIDARG;
  auto* cam = session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY
                  ? static_cast<vondra::ICam*>(ravek_get_interface(session_.Capture(), nullptr))
                  : nullptr;
  if (!cam) return E_NOTIMPL;
  const HRESULT hr = cam->putAccessoryOption(VONDRA_OPTION_ROTATE, degrees);
  if (SUCCEEDED(hr) && session_.RereadGeometry()) ShowLivePicture(true);
  return hr;
}

HRESULT LivePictureControls::SetCameraCodec(std::int32_t codec) {
  if (!session_.Capture()) return E_UNEXPECTED;
  const HRESULT hr = ravek_put_codec(session_.Capture(), codec);
  // The session renews its network camera before the geometry is reread, so later steps do not
  // work with the one held before the codec change.
  if (SUCCEEDED(hr)) session_.ReborrowNetworkCamera();
  if (SUCCEEDED(hr) && session_.RereadGeometry()) ShowLivePicture(true);
  return hr;
}

std::int32_t LivePictureControls::CodecCount() const {
  if (!session_.Capture()) return 0;
  RavekCapability* list = nullptr;
  const std::int32_t count = ravek_get_capability(session_.Capture(), &list);
  std::vector<std::uint32_t> codes;
  // The same format appears once for each size that offers it, so only the first is counted: MJPG,
  // MJPG, YUY2 gives 2. A null list or a count of 0 or less gives 0.
  for (std::int32_t i = 0; i < count && list; ++i)
    if (std::find(codes.begin(), codes.end(), list[i].fourcc) == codes.end()) codes.push_back(list[i].fourcc);
  // The list belongs to the caller after the query and is released here; codes holds copies of the
  // values.
  ravek_free_capability(list);
  return static_cast<std::int32_t>(codes.size());
}

// Starts from a blank countdown, so nothing of the previous one remains. Only camera-library
// sources get a length and a start time.
void LivePictureControls::StartExposureProgress(std::uint32_t tenths, CountdownMode mode) {
  countdown_ = ExposureCountdown{};
  countdown_.mode = mode;
  if (session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY) {
    countdown_.repeat = 1;
    if (mode == CountdownMode::Single)
      if (auto* cam = static_cast<vondra::ICam*>(session_.Capture() ? ravek_get_interface(session_.Capture(), nullptr) : nullptr)) {
        // The answer is a count carried in an HRESULT: a positive value is the number of
        // exposures, while 0 or a failure code counts as one.
        const HRESULT field = cam->get_Field();
        countdown_.repeat = field > 0 ? static_cast<std::uint32_t>(field) : 1u;
      }
    countdown_.tenths = tenths;
    countdown_.startMs = platform::CurrentClock().TickCount64();
  }
  // A countdown that is not long sends empty text and zeros, which clears progress left from an
  // earlier one.
  if (countdown_.Long())
    ShowExposureProgress();
  else if (host_.exposureProgress)
    host_.exposureProgress(wxString(), 0, 0);
}

void LivePictureControls::RestartExposureProgress() {
  // The length is passed by value, so it survives the reset at the start of StartExposureProgress.
  if (countdown_.mode == CountdownMode::Triggered && countdown_.tenths != 0)
    StartExposureProgress(countdown_.tenths, CountdownMode::Triggered);
}

// Progress is worked out from the start time and the clock at each call. When DescribeCountdown
// gives nothing, the host is not called and its display stays as it is.
void LivePictureControls::ShowExposureProgress() {
  const auto shown = DescribeCountdown(
      countdown_, platform::CurrentClock().TickCount64(),
      ui::UiText(countdown_.mode == CountdownMode::Delay ? "ids_delay" : "ids_exposure"), ui::UiText("ids_mul"));
  if (shown && host_.exposureProgress) host_.exposureProgress(shown->text, 1, shown->percent);
}


void LivePictureControls::OnExposureFrame() {
  if (countdown_.mode != CountdownMode::Single) return;
  countdown_.startMs = platform::CurrentClock().TickCount64();
  ShowExposureProgress();
}

// Keeps the length and repeat count. Changing to Single restarts the count at once; any other mode
// is only stored, without a report to the host.
void LivePictureControls::SetExposureCountdown(CountdownMode mode) {
  countdown_.mode = mode;
  RestartExposureCountdown();
}

// Does the same as OnExposureFrame and then also tells the host that the countdown began again.
void LivePictureControls::RestartExposureCountdown() {
  if (countdown_.mode != CountdownMode::Single) return;
  countdown_.startMs = platform::CurrentClock().TickCount64();
  ShowExposureProgress();
  if (host_.exposureCountdownRestarted) host_.exposureCountdownRestarted();
}

void LivePictureControls::OnResolutionChanged(WPARAM index, LPARAM still) {
  const std::int32_t kind = session_.Device().kind;
  const bool camera = kind == RAVEK_KIND_CAMERA_LIBRARY || kind == RAVEK_KIND_NETWORK_CAMERA || kind == RAVEK_KIND_UVC;
  const auto i = static_cast<std::int32_t>(index);
  bool same = false;
  // Only a camera-library preview can be recognised as already chosen; still sizes and other
  // sources are always sent.
  if (kind == RAVEK_KIND_CAMERA_LIBRARY && still == 0 && session_.LibraryCamera())
    if (const auto video = session_.LibraryCamera()->Video()) same = static_cast<std::int32_t>(video->index) == i;
  if (session_.Capture() && camera && !same && SUCCEEDED(ravek_put_esize(session_.Capture(), i, still != 0 ? 1 : 0))) {
    std::int32_t w = 0, h = 0;
    if (still != 0) {
      // The engine's scale includes a length for the still, so it is renewed only when the still
      // size really differs.
      if (ravek_still_size(session_.Capture(), &w, &h) && !(LiveSize{w, h} == session_.Geometry().still)) {
        session_.Geometry().still = {w, h};
        UpdateEngineScale();
      }
    } else if (session_.LibraryCamera()) {
      // The region the camera keeps at its new size.
      if (const auto video = session_.LibraryCamera()->Video(); video && video->roiWidth > 0 && video->roiHeight > 0)
        SetLiveRoiState(session_.Geometry(), static_cast<std::int32_t>(video->roiWidth),
                        static_cast<std::int32_t>(video->roiHeight), static_cast<std::int32_t>(video->roiX),
                        static_cast<std::int32_t>(video->roiY));
      else if (ravek_video_size(session_.Capture(), &w, &h))
        SetLiveRoiState(session_.Geometry(), w, h, 0, 0);
    } else if (kind == RAVEK_KIND_NETWORK_CAMERA) {
      // Only the session's camera is renewed here; no size is read for a network source.
      session_.ReborrowNetworkCamera();
    } else if (ravek_video_size(session_.Capture(), &w, &h)) {
      SetLiveRoiState(session_.Geometry(), w, h, 0, 0);
    }
    // The new picture size itself comes with the engine's size message.
  }
  // The view takes the focus back even when the resolution was unchanged or refused.
  if (window_.LiveView()) window_.LiveView()->SetFocus();
}


}  // namespace lumavist::frames
