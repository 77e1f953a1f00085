/*
 * Draws the live picture's overlay rectangles, focus zone and reticle, and passes rectangle
 * changes on to the camera. LoadCameraRects fills the stored rectangles from the camera, mapped
 * into the orientation of the picture; OverlayPlan turns the switched-on ones into screen
 * rectangles for the two painters. BindReticle installs those painters and the hooks through which
 * the view loads, stores and sends a dragged rectangle, so it has to run once the page has its
 * view. On the way back the stored rectangle is mapped to camera coordinates and becomes a plan of
 * property values. Sizes come from the session's geometry, which must be current before any of
 * this.
 */
#include "frames/live_overlay_control.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/graphics.h>

#include "context/app_context.h"
#include "frames/live_session.h"
#include "frames/live_window.h"
#include "settings/mul_div.h"
#include "settings/profile.h"
#include "tarnelm/tarnelm.h"
#include "ui/colorref.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"
#include "view/mouse_machine.h"

namespace lumavist::frames {
namespace {

using GetDeviceFn = void* (*)(void*, void*);

OverlayRect FromCamera(const std::array<std::int32_t, 4>& r) {
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])};
}
// Fractions are cut towards zero, so an edge at 12.9 goes to the camera as 12.
std::array<std::int32_t, 4> ToCamera(const OverlayRect& r) {
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
          static_cast<std::int32_t>(r.bottom)};
}
// The low 32 bits of the millisecond clock, which wrap. Compare two ticks by unsigned subtraction,
// as FocusZoneClientRect does: a start of 0xFFFFFFF0 and a present tick of 0x10 still give 0x20,
// that is 32 ms.
std::uint32_t OverlayTick() { return static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetLo()); }
// Mouse modes without a reticle give None. ReticleCommand depends on this to see that another tool
// has taken the mouse since the last reticle command.
ReticleKind KindOfMode(view::MouseMode mode) {
  switch (mode) {
    case view::MouseMode::ReticleCrosshairs: return ReticleKind::Crosshairs;
    case view::MouseMode::ReticleCircle: return ReticleKind::Circle;
    case view::MouseMode::ReticleCircleHole: return ReticleKind::CircleHole;
    default: return ReticleKind::None;
  }
}
// The inverse of KindOfMode for the three reticles. None becomes Track, so going from a
// non-reticle mode to a kind and back does not restore that mode.
view::MouseMode ModeOfKind(ReticleKind kind) {
  switch (kind) {
    case ReticleKind::Crosshairs: return view::MouseMode::ReticleCrosshairs;
    case ReticleKind::Circle: return view::MouseMode::ReticleCircle;
    case ReticleKind::CircleHole: return view::MouseMode::ReticleCircleHole;
    default: return view::MouseMode::Track;
  }
}
// The view's overlay slots and the live window's rectangle kinds.
constexpr std::pair<view::OverlaySlot, OverlayKind> kSlotKinds[] = {
    {view::OverlaySlot::WhiteBalance, OverlayKind::WhiteBalance},
    {view::OverlaySlot::BlackBalance, OverlayKind::BlackBalance},
    {view::OverlaySlot::Exposure, OverlayKind::Exposure},
    {view::OverlaySlot::Focus, OverlayKind::Focus},
    {view::OverlaySlot::CameraRoi, OverlayKind::Roi},
};
ScreenRect ToScreen(const view::IntRect& r) { return {r.left, r.top, r.right, r.bottom}; }
}  // namespace

LiveOverlayControl::LiveOverlayControl(LiveWindow& window, LiveSession& session, AppContext& context,
                                       const LiveFrameHost& host)
    : window_(window), session_(session), context_(context), host_(host) {}

// A dragged rectangle counts only for the picture size it was stored with. After a change of ROI,
// binning or rotation that alters the size, the middle third stands in, and the kept rectangle
// returns if the old size does. For a 1000 x 700 picture the default is 333, 233, 667, 467: taking
// w / 3 off the far side keeps the margins equal when the size does not divide by three.
OverlayRect LiveOverlayControl::GreyRectInPicture() const {
  const std::int32_t w = LiveImageWidth(session_.Geometry()), h = LiveImageHeight(session_.Geometry());
  if (greyRect_ && greyRectWidth_ == w && greyRectHeight_ == h) return *greyRect_;
  // The middle third of the shown picture.
  return {static_cast<float>(w / 3), static_cast<float>(h / 3), static_cast<float>(w - w / 3),
          static_cast<float>(h - h / 3)};
}

// The same rectangle in whole picture pixels, cut towards zero, as the engine's measuring call
// takes integers.
view::IntRect LiveOverlayControl::GreyCalibrationRect() const {
  const OverlayRect r = GreyRectInPicture();
  return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top), static_cast<std::int32_t>(r.right),
          static_cast<std::int32_t>(r.bottom)};
}

// Returns the new state. False therefore means either that it was switched off or that it could
// not be switched on for lack of a capture; in the second case nothing is repainted.
bool LiveOverlayControl::ToggleGreyCalibration() {
  if (greyOn_) {
    greyOn_ = false;
  } else {
    if (!session_.Capture()) return false;
    // Like a calibration or a count, it closes the tool windows of every view first.
    view::CloseViewToolWindows(context_);
    greyOn_ = true;
  }
  window_.RepaintView();
  return greyOn_;
}

// Does nothing when the calibration is already off, so callers need not test first and no needless
// repaint is asked for.
void LiveOverlayControl::EndGreyCalibration() {
  if (!greyOn_) return;
  greyOn_ = false;
  window_.RepaintView();
}

// Asks the engine to measure the rectangle at the moment of the call, which OverlayPlan makes
// during painting, so the figures follow the live picture. An empty result (off, no capture, or a
// failed measurement) also makes OverlayPlan leave out the rectangle itself.
wxString LiveOverlayControl::GreyCalibrationLabel() const {
  if (!greyOn_ || !session_.Capture()) return {};
  const view::IntRect r = GreyCalibrationRect();
  const RavekRoiRect rect{r.left, r.top, r.right, r.bottom};
  RavekGreyCalibration result{};
  if (FAILED(ravek_get_greycalibration(session_.Capture(), &result, &rect))) return {};
  return GreyCalibrationText({ui::UiText("ids_toolbargray"), ui::UiText("ids_mean"), ui::UiText("ids_sum"),
                              ui::UiText("ids_sstd")},
                             result.sum, result.mean, result.deviation, context_.settings.greyCalibration);
}
// A selector outside the switches changes nothing, yet the view is still told the present focus
// switch. Without a live view only the switch is kept.
void LiveOverlayControl::SetOverlaySwitch(std::int32_t selector, bool on) {
  if (selector >= 0 && selector < static_cast<std::int32_t>(overlaySwitches_.size()))
    overlaySwitches_[static_cast<std::size_t>(selector)] = on;
  // The focus label needs the engine's luminance and focus total of every drawn frame.
  if (window_.LiveView()) window_.LiveView()->SetLiveMeasures(overlaySwitches_[static_cast<std::size_t>(OverlayKind::Focus)]);
}

// --- overlay rectangles -----------------------------------------------------------------

OverlayTransform LiveOverlayControl::SourceTransform() const {
  OverlayTransform t;
  t.width = static_cast<float>(session_.Geometry().roiOn ? session_.Geometry().roiWidth : session_.Geometry().video.width);
  t.height = static_cast<float>(session_.Geometry().roiOn ? session_.Geometry().roiHeight : session_.Geometry().video.height);
  if (!session_.Capture()) return t;
  std::int32_t h = 0, v = 0;
  // Both flips are taken only when both reads succeed. If one fails, neither is applied, so a
  // rectangle is never mapped with one known and one guessed flip.
  bool read = false;
  if (session_.Device().kind == RAVEK_KIND_UVC && session_.Device().family == kSourceFamilyVreld) {
    read = SUCCEEDED(ravek_get_vreld(session_.Capture(), 3, &h)) && SUCCEEDED(ravek_get_vreld(session_.Capture(), 4, &v));
  } else if (session_.Device().kind == RAVEK_KIND_UVC && session_.Device().family == kSourceFamilyHis) {
    read = SUCCEEDED(ravek_get_his(session_.Capture(), 2, &h)) && SUCCEEDED(ravek_get_his(session_.Capture(), 3, &v));
  } else if (session_.Device().kind == RAVEK_KIND_NETWORK_CAMERA && (session_.SourceFlags() & kNetworkFlagHisType) &&
             host_.networkParam) {
    void* camera = ravek_get_interface(session_.Capture(), nullptr);
    read = camera && SUCCEEDED(host_.networkParam(camera, 37, &h)) && SUCCEEDED(host_.networkParam(camera, 36, &v));
  }
  if (read) {
    t.hflip = h != 0;
    t.vflip = v != 0;
  }
  return t;
}

// Collects the raw readings of a UVC family or network camera, lets LoadFamilyOverlayRects map
// them into the picture, tells the camera about replaced ones and stores the results.
// LoadCameraRects has cleared the slots beforehand, so an early return here leaves the camera's
// rectangles empty and undrawn.
void LiveOverlayControl::LoadFamilyRects() {
  const bool networkHis = session_.Device().kind == RAVEK_KIND_NETWORK_CAMERA && (session_.SourceFlags() & kNetworkFlagHisType);
  const bool family = session_.Device().kind == RAVEK_KIND_UVC &&
                      (session_.Device().family == kSourceFamilyVreld || session_.Device().family == kSourceFamilyHis ||
                       session_.Device().family == kSourceFamilyQuib);
  if (!session_.Capture() || (!networkHis && !family) || session_.Geometry().video.width <= 0 || session_.Geometry().video.height <= 0) return;
  FamilyRectReadings in;
  // A network camera passes family 0 and is told apart by networkHis, so at most one of the two
  // marks the source.
  in.family = family ? session_.Device().family : 0;
  in.networkHis = networkHis;
  in.videoWidth = session_.Geometry().video.width;
  in.videoHeight = session_.Geometry().video.height;
  in.roiOn = session_.Geometry().roiOn;
  in.roiX = session_.Geometry().roiX;
  in.roiY = session_.Geometry().roiY;
  in.roiWidth = session_.Geometry().roiWidth;
  in.roiHeight = session_.Geometry().roiHeight;
  using Getter = HRESULT (*)(RavekCapture*, std::int32_t, std::int32_t*);
  // Four properties as left, top, right, bottom; none when one cannot be read.
  const auto edges = [this](Getter get, std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) -> std::optional<OverlayRect> {
    std::int32_t l = 0, t = 0, r = 0, b = 0;
    if (FAILED(get(session_.Capture(), left, &l)) || FAILED(get(session_.Capture(), top, &t)) || FAILED(get(session_.Capture(), right, &r)) ||
        FAILED(get(session_.Capture(), bottom, &b)))
      return std::nullopt;
    return OverlayRect{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
  };
  // Left, top, width and height.
  const auto sized = [](std::optional<OverlayRect> r) {
    // The third and fourth values arrive as width and height and are turned into edges: 100, 80,
    // 200, 150 becomes 100, 80, 300, 230. An empty reading passes through empty.
    if (r) *r = {r->left, r->top, r->left + r->right, r->top + r->bottom};
    return r;
  };
  void* netCamera = networkHis ? ravek_get_interface(session_.Capture(), nullptr) : nullptr;
  if (networkHis) {
    std::int32_t v[4] = {};
    bool read = netCamera && host_.networkParam;
    // Parameters 32 to 35 are left, top, width and height. The loop ends at the first one that
    // fails, and the white-balance reading then stays empty.
    for (std::uint32_t i = 0; read && i < 4; ++i) read = SUCCEEDED(host_.networkParam(netCamera, 32 + i, &v[i]));
    if (read)
      in.whiteBalance = OverlayRect{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[0] + v[2]),
                                    static_cast<float>(v[1] + v[3])};
    // The camera's rectangle is in its capture size, which can differ from the video size, so the
    // capture size goes along for the scaling. If it cannot be read, the fields keep their
    // defaults.
    std::int32_t cw = 0, ch = 0;
    if (netCamera && host_.networkCaptureSize && SUCCEEDED(host_.networkCaptureSize(netCamera, &cw, &ch))) {
      in.captureWidth = cw;
      in.captureHeight = ch;
    }
  } else if (session_.Device().family == kSourceFamilyVreld) {
    // The property numbers run left, right, top, bottom while edges takes left, top, right,
    // bottom, hence 115 before 114. Sorting them would exchange the top and right edges.
    in.whiteBalance = edges(&ravek_get_vreld, 113, 115, 114, 116);
  } else if (session_.Device().family == kSourceFamilyQuib) {
    in.exposure = edges(&ravek_get_quib, 9, 10, 11, 12);
    in.whiteBalance = edges(&ravek_get_quib, 14, 15, 16, 17);
  } else {
    in.whiteBalance = sized(edges(&ravek_get_his, 6, 8, 7, 10));
  }
  // The mapping needs the flips as they are now, so SourceTransform reads them from the camera at
  // this point instead of using remembered ones.
  const FamilyOverlayRects r = LoadFamilyOverlayRects(in, SourceTransform());
  // Rectangles the camera could not use take the middle, which the camera is told as a
  // moved one is: only when it meets the family's size and bounds.
  const view::OverlayCameraFacts facts = OverlayCamera();
  // An empty plan means that the rectangle does not meet the camera's limits: nothing is sent, but
  // the rectangle is still stored below and shown.
  const auto send = [&](view::OverlaySlot slot, const std::optional<OverlayRect>& camera) {
    if (!camera) return;
    if (const auto plan = view::PlanOverlaySend(slot, {camera->left, camera->top, camera->right, camera->bottom}, facts, true))
      SendOverlayPlan(*plan);
  };
  send(view::OverlaySlot::WhiteBalance, r.sendWhiteBalance);
  send(view::OverlaySlot::Exposure, r.sendExposure);
  overlayRects_[static_cast<std::size_t>(OverlayKind::WhiteBalance)] = r.whiteBalance;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Exposure)] = r.exposure;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Roi)] = r.roi;
}

// Reads all camera rectangles afresh. Slots are cleared first so that a rectangle of a former
// source or one that can no longer be read does not stay on the picture. The grey calibration
// entry is passed over because it belongs to the user and not to the camera.
void LiveOverlayControl::LoadCameraRects() {
  for (std::size_t k = 0; k < overlayRects_.size(); ++k)
    if (k != static_cast<std::size_t>(OverlayKind::GreyCalibration)) overlayRects_[k].reset();
  if (session_.Device().kind == RAVEK_KIND_UVC || session_.Device().kind == RAVEK_KIND_NETWORK_CAMERA) {
    LoadFamilyRects();
    return;
  }
  if (!session_.LibraryCamera() || session_.Device().kind != RAVEK_KIND_CAMERA_LIBRARY) return;
  // Without the camera's video facts there is no picture to map into, so the slots stay empty.
  const std::optional<capture::CameraVideo> video = session_.LibraryCamera()->Video();
  if (!video) return;
  const capture::CameraAutoRects read = session_.LibraryCamera()->AutoRects();
  CameraRectReadings in;
  in.colour = read.colour;
  in.hasFocus = read.hasFocus;
  const auto take = [](const std::optional<std::array<std::int32_t, 4>>& r) -> std::optional<OverlayRect> {
    if (!r) return std::nullopt;
    return FromCamera(*r);
  };
  in.whiteBalance = take(read.whiteBalance);
  in.blackBalance = take(read.blackBalance);
  in.exposure = take(read.exposure);
  in.focus = take(read.focus);
  in.videoWidth = video->width;
  in.videoHeight = video->height;
  // A region equal to the whole picture counts as off: with a 1920 x 1080 video, 0, 0, 1920, 1080
  // is off, while 0, 0, 1920, 1000 is on. A zero width or height is off as well, whatever the
  // position says.
  in.roiOn = video->roiWidth > 0 && video->roiHeight > 0 &&
             (video->roiX != 0 || video->roiY != 0 || static_cast<std::int32_t>(video->roiWidth) != video->width ||
              static_cast<std::int32_t>(video->roiHeight) != video->height);
  in.roiX = video->roiX;
  in.roiY = video->roiY;
  in.roiWidth = video->roiWidth;
  in.roiHeight = video->roiHeight;
  // Flips and rotation come from the same reading as the rectangles, so that both describe one
  // state of the camera. The size is the region's when it is on, as in SourceTransform.
  OverlayTransform t{read.hflip, read.vflip, read.rotation,
                     static_cast<float>(in.roiOn ? static_cast<std::int32_t>(in.roiWidth) : in.videoWidth),
                     static_cast<float>(in.roiOn ? static_cast<std::int32_t>(in.roiHeight) : in.videoHeight)};
  const CameraOverlayRects r = LoadCameraOverlayRects(in, t);
  // A rectangle the camera had outside its picture takes the default, which the camera is told.
  const OverlayRect region = in.roiOn ? OverlayRect{static_cast<float>(in.roiX), static_cast<float>(in.roiY),
                                                    static_cast<float>(in.roiX + in.roiWidth),
                                                    static_cast<float>(in.roiY + in.roiHeight)}
                                      : OverlayRect{0, 0, static_cast<float>(in.videoWidth),
                                                    static_cast<float>(in.videoHeight)};
  // The default is worked out in the camera's own coordinates, so it starts from the region's
  // place on the sensor: a 640 x 480 region at 100, 50 gives the bounds 100, 50, 740, 530. It can
  // go to the camera without being mapped back.
  const std::array<std::int32_t, 4> fallback = ToCamera(DefaultAutoRect(region));
  // White balance is tied to a colour camera and focus to one with a focus control, both here and
  // when storing below. For other cameras those slots remain empty and the camera is not written
  // to.
  if (in.colour && r.whiteBalanceReset) session_.LibraryCamera()->PutAutoRect(capture::AutoRectKind::WhiteBalance, fallback);
  if (r.blackBalanceReset) session_.LibraryCamera()->PutAutoRect(capture::AutoRectKind::BlackBalance, fallback);
  if (r.exposureReset) session_.LibraryCamera()->PutAutoRect(capture::AutoRectKind::Exposure, fallback);
  if (in.hasFocus && r.focusReset) session_.LibraryCamera()->PutAutoRect(capture::AutoRectKind::Focus, fallback);
  if (in.colour) overlayRects_[static_cast<std::size_t>(OverlayKind::WhiteBalance)] = r.whiteBalance;
  overlayRects_[static_cast<std::size_t>(OverlayKind::BlackBalance)] = r.blackBalance;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Exposure)] = r.exposure;
  if (in.hasFocus) overlayRects_[static_cast<std::size_t>(OverlayKind::Focus)] = r.focus;
  overlayRects_[static_cast<std::size_t>(OverlayKind::Roi)] = r.roi;
}

// A kind beyond the switch array reads as off instead of being looked up.
bool LiveOverlayControl::OverlaySwitchOn(OverlayKind kind) const {
  const auto i = static_cast<std::size_t>(kind);
  return i < overlaySwitches_.size() && overlaySwitches_[i];
}

// The one gate for what is shown. The grey rectangle is answered before the switch and playback
// tests, even while the calibration is off, so callers test greyOn_ themselves. For other kinds an
// empty result can mean playback, a switch that is off, or a rectangle the camera did not give.
std::optional<OverlayRect> LiveOverlayControl::GetOverlayRect(OverlayKind kind) const {
  if (kind == OverlayKind::GreyCalibration) return GreyRectInPicture();
  if (window_.IsPlayback() || kind == OverlayKind::ViewRoi || !OverlaySwitchOn(kind)) return std::nullopt;
  return overlayRects_[static_cast<std::size_t>(kind)];
}

// The state text is added for states 2 and 3 alone, and only if the code has a text. The test is
// for S_OK itself, so other success codes leave it out too. Without a view the two measures read
// 0.
wxString LiveOverlayControl::FocusLabel() const {
  std::string state;
  std::int32_t s = 0, code = 0;
  if (session_.LibraryCamera() && session_.LibraryCamera()->FocusState(&s, &code) == S_OK && (s == 2 || s == 3))
    if (const char* id = FocusStateTextId(code)) state = ui::UiText(id).utf8_string();
  const view::ImageViewWindow* v = window_.LiveView();
  return wxString::FromUTF8(FormatFocusText(ui::UiText("ids_focus").utf8_string(), state,
                                            v ? v->LiveFocusTotal() : 0, v ? v->LiveLuminance() : 0));
}

// Builds the list both painters draw, so they agree on what is shown and where and differ just in
// the colour set. The order is the painting order: a later entry lies on top. Rectangles are not
// clipped here; the painters do that.
std::vector<OverlayDraw> LiveOverlayControl::OverlayPlan(const view::IntRect& picture, bool graphics) const {
  std::vector<OverlayDraw> plan;
  const view::ImageViewWindow* v = window_.LiveView();
  if (!v) return plan;
  const view::ZoomFraction z = v->Zoom();
  // Takes a rectangle from picture pixels to the window: OverlayScreenRect applies zoom and
  // binning relative to the picture, and the picture's corner is added afterwards. Adding it first
  // would scale the scroll offset as well. Kinds without a rectangle are dropped here, so callers
  // may offer all of them.
  const auto add = [&](OverlayKind kind, const wxString& label) {
    const std::optional<OverlayRect> r = GetOverlayRect(kind);
    if (!r) return;
    ScreenRect s = OverlayScreenRect(kind, *r, z.numerator, z.denominator, session_.Geometry().binning);
    s = {s.left + picture.left, s.top + picture.top, s.right + picture.left, s.bottom + picture.top};
    const OverlayColour c = OverlayColourOf(kind);
    plan.push_back({kind, s, graphics ? c.graphics : c.deviceContext, label.utf8_string()});
  };
  // Only the rectangles the source has are kept: black balance and focus are a camera-library
  // camera's, exposure and white balance also a UVC family's or a network camera's.
  if (session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY || session_.Device().kind == RAVEK_KIND_UVC ||
      session_.Device().kind == RAVEK_KIND_NETWORK_CAMERA) {
    add(OverlayKind::WhiteBalance, ui::UiText(OverlayLabelId(OverlayKind::WhiteBalance)));
    add(OverlayKind::BlackBalance, ui::UiText(OverlayLabelId(OverlayKind::BlackBalance)));
    add(OverlayKind::Exposure, ui::UiText(OverlayLabelId(OverlayKind::Exposure)));
    // The switch is tested before add does so again, because the label is built as an argument and
    // would otherwise ask the camera for its focus state on paints that do not show it.
    if (OverlaySwitchOn(OverlayKind::Focus)) add(OverlayKind::Focus, FocusLabel());
    // The region is drawn only where the session found it supported.
    if (const std::optional<OverlayRect> roi = session_.RoiSupported() ? GetOverlayRect(OverlayKind::Roi) : std::nullopt)
      add(OverlayKind::Roi, wxString::FromUTF8(RoiLabel(ui::UiText("ids_roi").utf8_string(),
                                                        ui::UiText("ids_mul").utf8_string(), *roi, session_.Geometry().rotation,
                                                        session_.Geometry().binning)));
  }
  if (greyOn_) {
    // The label is fetched first because it decides whether the rectangle is drawn at all.
    const wxString text = GreyCalibrationLabel();
    if (!text.empty()) add(OverlayKind::GreyCalibration, text);
  }
  return plan;
}

// Negative counts become 0, which stands for no grid: LoadHisFocusZone reads no zone unless both
// counts are above 0.
void LiveOverlayControl::SetFocusZoneGrid(std::int32_t columns, std::int32_t rows) {
  zoneColumns_ = std::max(columns, 0);
  zoneRows_ = std::max(rows, 0);
}

// Shows the zone from now on for kFocusZoneShowMs. The tick is set before the repaint, since
// FocusZoneClientRect judges by it whether to draw. A negative index hides the zone at once and
// needs no timer. The camera is not told; callers do that themselves.
void LiveOverlayControl::PickFocusZone(std::int32_t index) {
  focusZone_ = index;
  focusZoneTick_ = OverlayTick();
  window_.RepaintView();
  // Drawn for a while only: one repaint after the time is up takes it away.
  if (index >= 0) {
    // The extra 10 ms put the timer's repaint past the limit that FocusZoneClientRect tests. A
    // repaint a moment too early would draw the zone once more, with no further repaint due to
    // remove it.
    window_.StartTimerOnce(kTimerFocusZone, static_cast<int>(kFocusZoneShowMs) + 10);
  }
}

// Shows the zone picked earlier for another full period. This also brings up a zone that
// LoadHisFocusZone or LoadNetworkFocusZone took over from the camera, as those set the index
// without starting the time.
void LiveOverlayControl::MarkAutoFocusStarted() {
  focusZoneTick_ = OverlayTick();
  window_.RepaintView();
  if (focusZone_ >= 0) window_.StartTimerOnce(kTimerFocusZone, static_cast<int>(kFocusZoneShowMs) + 10);
}

// Gives nothing when no zone is picked, its time is over or it does not fit the grid. The unsigned
// tick difference keeps the test right when the clock's low 32 bits wrap.
std::optional<view::IntRect> LiveOverlayControl::FocusZoneClientRect(const view::IntRect& picture) const {
  const view::ImageViewWindow* v = window_.LiveView();
  if (!v || focusZone_ < 0 || OverlayTick() - focusZoneTick_ >= kFocusZoneShowMs) return std::nullopt;
  const std::optional<ScreenRect> r = FocusZoneRect(focusZone_, zoneColumns_, zoneRows_, LiveImageWidth(session_.Geometry()),
                                                    LiveImageHeight(session_.Geometry()), v->Zoom().numerator,
                                                    v->Zoom().denominator);
  if (!r) return std::nullopt;
  return view::IntRect{r->left + picture.left, r->top + picture.top, r->right + picture.left,
                       r->bottom + picture.top};
}

// Connects the reticle commands, the mouse handling, the painters and the drag hooks. The handlers
// capture this object, so it has to live as long as the window and view can call them.
void LiveOverlayControl::BindReticle() {
  if (context_.profile)
    reticleColour_ = static_cast<std::uint32_t>(context_.profile->GetInt("Ruler", "clrReticule", kDefaultReticleColour));
  const std::pair<int, ReticleKind> commands[] = {{kCmdReticleCrosshairs, ReticleKind::Crosshairs},
                                                  {kCmdReticleCircle, ReticleKind::Circle},
                                                  {kCmdReticleCircleHole, ReticleKind::CircleHole}};
  for (const auto& [id, reticle] : commands) {
    // The handlers hold their own copy of the kind, because the commands array is gone when
    // BindReticle returns while the handlers stay bound.
    window_.Window().Bind(wxEVT_MENU, [this, kind = reticle](wxCommandEvent&) { ReticleCommand(kind); }, id);
    window_.Window().Bind(wxEVT_UPDATE_UI, [this, kind = reticle](wxUpdateUIEvent& e) {
      e.Enable(window_.LiveView() && !window_.IsPlayback());  // a live camera view only
      e.Check(window_.LiveView() && KindOfMode(window_.LiveView()->GetMouseMode()) == kind);
    }, id);
  }
  window_.Window().Bind(wxEVT_MENU, [this](wxCommandEvent&) { CenterReticle(); }, kCmdReticleCenter);
  window_.Window().Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(window_.LiveView() && !window_.IsPlayback()); }, kCmdReticleCenter);

  view::ImageViewWindow* v = window_.Page()->View();
  // In a reticle mode a click or drag places the centre (bound after the view's own
  // handlers, so it runs first).
  const auto place = [this](wxMouseEvent& e) {
    view::ImageViewWindow* view = window_.LiveView();
    const bool dragging = e.GetEventType() == wxEVT_LEFT_DOWN || e.LeftIsDown();
    // Events not meant for the reticle are skipped on to the view's own handlers. Those that are
    // stay here, even when the point misses the picture, so the view does not start a drag or
    // scroll of its own.
    if (!view || !IsReticleMode(view->GetMouseMode()) || !dragging || !view->HasPicture()) return e.Skip();
    const view::IntRect picture = view->PictureClientRect();
    const view::ZoomFraction z = view->Zoom();
    // Window to picture pixels, the zoom turned round: at zoom 2/1 with the picture starting at x
    // = 20, a click at 300 gives (300 - 20) * 1 / 2 = 140. The result is in shown pixels, after
    // rotation and binning, which is why it is checked against LiveImageWidth and LiveImageHeight.
    const std::int32_t x = settings::MulDiv(e.GetX() - picture.left, z.denominator, z.numerator);
    const std::int32_t y = settings::MulDiv(e.GetY() - picture.top, z.denominator, z.numerator);
    if (x >= 0 && y >= 0 && x < LiveImageWidth(session_.Geometry()) && y < LiveImageHeight(session_.Geometry())) {
      reticle_.centre = {x, y};
      view->Refresh(false);
    }
    // A left press that is not skipped does not reach the default handling that gives a window the
    // keyboard focus, so it is set by hand.
    if (e.GetEventType() == wxEVT_LEFT_DOWN) view->SetFocus();
  };
  v->Bind(wxEVT_LEFT_DOWN, place);
  v->Bind(wxEVT_MOTION, place);

  // Two painters for the view's two ways of drawing. They have to be changed together. Both put
  // the rectangles down first and the reticle over them.
  view::ImageViewWindow::LiveOverlayPainter painter;
  painter.deviceContext = [this](wxDC& dc, const view::IntRect& picture) {
    DrawOverlaysDeviceContext(dc, picture);
    const ReticleStrokes strokes = CurrentReticleStrokes(picture);
    if (strokes.lines.empty()) return;
    dc.SetPen(wxPen(ui::ToWxColour(reticleColour_), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const auto& l : strokes.lines) dc.DrawLine(l[0], l[1], l[2], l[3]);
    for (const auto& c : strokes.circles) dc.DrawCircle(c[0], c[1], c[2]);
  };
  painter.graphicsContext = [this](wxGraphicsContext& gc, const view::IntRect& picture) {
    DrawOverlaysGraphics(gc, picture);
    const ReticleStrokes strokes = CurrentReticleStrokes(picture);
    if (strokes.lines.empty()) return;
    gc.SetPen(wxPen(ui::ToWxColour(reticleColour_), 1));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const auto& l : strokes.lines) gc.StrokeLine(l[0], l[1], l[2], l[3]);
    // A stroke circle is centre x, centre y and radius, but an ellipse is drawn from its corner
    // and size: centre 100, 60 with radius 20 becomes the corner 80, 40 and a size of 40 x 40.
    for (const auto& c : strokes.circles) gc.DrawEllipse(c[0] - c[2], c[1] - c[2], 2.0 * c[2], 2.0 * c[2]);
  };
  v->SetLiveOverlayPainter(std::move(painter));
  v->SetLiveOverlayHooks(OverlayHooks());
}

// The limits a sent rectangle has to meet. The source bounds are the region's, or the video's,
// with the axes exchanged for a quarter turn: 640 x 480 at 90 degrees gives 480 x 640. Unlike
// LiveImageWidth they are not divided by the binning, which is passed separately and raised to at
// least 1. The video size stays whole and unturned.
view::OverlayCameraFacts LiveOverlayControl::OverlayCamera() const {
  view::OverlayCameraFacts facts = OverlayCameraOf(session_.SourceFacts());
  facts.binning = std::max(session_.Geometry().binning, 1);
  const std::int32_t w = session_.Geometry().roiOn ? session_.Geometry().roiWidth : session_.Geometry().video.width;
  const std::int32_t h = session_.Geometry().roiOn ? session_.Geometry().roiHeight : session_.Geometry().video.height;
  const bool turned = session_.Geometry().rotation == 90 || session_.Geometry().rotation == 270;
  facts.sourceBounds = turned ? view::PixelSize{h, w} : view::PixelSize{w, h};
  facts.videoSize = {session_.Geometry().video.width, session_.Geometry().video.height};
  return facts;
}

// The view's mouse code works on its own copies: load fills them, store writes a changed rectangle
// back, and send passes it to the camera. Store has to come before send, since SendOverlayRect
// reads the stored rectangle and is given only the slot.
view::ImageViewWindow::LiveOverlayHooks LiveOverlayControl::OverlayHooks() {
  view::ImageViewWindow::LiveOverlayHooks hooks;
  hooks.load = [this](std::array<view::OverlayState, view::kOverlaySlots>& slots, view::OverlayCameraFacts& facts) {
    for (const auto& [slot, kind] : kSlotKinds) {
      const std::optional<OverlayRect> r = GetOverlayRect(kind);
      view::OverlayState& s = slots[static_cast<std::size_t>(slot)];
      // When nothing is shown the slot's old rectangle is left in place, so readers must look at
      // shown first.
      s.shown = r.has_value();
      if (r) s.rect = {r->left, r->top, r->right, r->bottom};
    }
    // The grey rectangle is picked up only while it is drawn.
    view::OverlayState& grey = slots[static_cast<std::size_t>(view::OverlaySlot::Grey)];
    grey.shown = greyOn_ && session_.Capture() && !window_.IsPlayback();
    if (grey.shown) {
      const OverlayRect g = GreyRectInPicture();
      grey.rect = {g.left, g.top, g.right, g.bottom};
    }
    facts = OverlayCamera();
  };
  hooks.store = [this](view::OverlaySlot slot, const view::FloatRect& r) {
    if (slot == view::OverlaySlot::Grey) {
      // The picture size is kept with the rectangle, as GreyRectInPicture uses it for that size
      // alone.
      greyRect_ = OverlayRect{r.left, r.top, r.right, r.bottom};
      greyRectWidth_ = LiveImageWidth(session_.Geometry());
      greyRectHeight_ = LiveImageHeight(session_.Geometry());
      return;
    }
    for (const auto& [s, kind] : kSlotKinds)
      if (s == slot) overlayRects_[static_cast<std::size_t>(kind)] = OverlayRect{r.left, r.top, r.right, r.bottom};
  };
  hooks.send = [this](view::OverlaySlot slot, bool final) { SendOverlayRect(slot, final); };
  // A his camera of level 40 or more picks its focus zone where the picture is pressed, when
  // its focus-area mode allows it (2 or 3 with a focus control, from level 80; else 1).
  hooks.pickFocusZone = [this](view::IntPoint p) {
    if (session_.Capture() && session_.Device().kind == RAVEK_KIND_NETWORK_CAMERA) return PickNetworkFocusZone(p);
    if (!session_.Capture() || session_.Device().kind != RAVEK_KIND_UVC || session_.Device().family != kSourceFamilyHis) return false;
    std::int32_t level = 0, mode = -1;
    if (FAILED(ravek_get_his(session_.Capture(), 20, &level)) || level < 40) return false;
    const bool control = level >= 80;
    // Which property holds the mode depends on the level: a camera of level 85 is asked for 54,
    // one of level 50 for 34. A negative mode counts as unread.
    if (FAILED(ravek_get_his(session_.Capture(), control ? 54 : 34, &mode)) || mode < 0) return false;
    if (!view::FocusPickAllowed(control, mode)) return false;
    const view::PixelSize picture{LiveImageWidth(session_.Geometry()), LiveImageHeight(session_.Geometry())};
    if (p.x < 0 || p.y < 0 || p.x >= picture.width || p.y >= picture.height) return false;
    const std::int32_t zone = view::FocusZoneAt(p, picture, zoneColumns_, zoneRows_);
    if (zone < 0) return false;
    // The zone is shown before the camera is told, and the result of the write is not looked at,
    // so the mark appears even if the camera refuses it.
    PickFocusZone(zone);
    ravek_put_his(session_.Capture(), 35, zone);
    return true;
  };
  return hooks;
}

// Takes the stored rectangle through the reverse of the loading path: unmapped into camera
// orientation, moved onto the sensor, then planned within the camera's limits. The grey slot has
// no entry in kSlotKinds and so never reaches the camera. The switch is not consulted here.
void LiveOverlayControl::SendOverlayRect(view::OverlaySlot slot, bool final) {
  if (!session_.Capture()) return;
  const view::OverlayCameraFacts facts = OverlayCamera();
  if (facts.camera == view::OverlayCamera::None) return;
  std::optional<OverlayRect> shown;
  for (const auto& [s, kind] : kSlotKinds)
    if (s == slot) shown = overlayRects_[static_cast<std::size_t>(kind)];
  if (!shown) return;
  // Back to the camera's orientation, and into the sensor while its region is on.
  OverlayTransform t = SourceTransform();
  // A camera-library camera reports its own flips and rotation, which replace those of
  // SourceTransform. They are read at sending time, so a change made since loading is taken into
  // account.
  if (session_.LibraryCamera()) {
    const capture::CameraAutoRects read = session_.LibraryCamera()->AutoRects();
    t.hflip = read.hflip;
    t.vflip = read.vflip;
    t.rotation = read.rotation;
  }
  OverlayRect r = MapOverlayRect(*shown, true, t);
  // The offset follows the mapping because the transform's size is the region's. With a region at
  // 100, 50, a left edge of 10 becomes 110 on the sensor; adding the 100 first would mirror the
  // edge about the wrong line.
  if (session_.Geometry().roiOn) {
    r.left += session_.Geometry().roiX;
    r.right += session_.Geometry().roiX;
    r.top += session_.Geometry().roiY;
    r.bottom += session_.Geometry().roiY;
  }
  // A network camera takes the rectangle in its capture size.
  void* network = facts.camera == view::OverlayCamera::Network ? ravek_get_interface(session_.Capture(), nullptr) : nullptr;
  std::optional<view::PixelSize> capSize;
  std::int32_t cw = 0, ch = 0;
  if (network && host_.networkCaptureSize && SUCCEEDED(host_.networkCaptureSize(network, &cw, &ch)))
    capSize = view::PixelSize{cw, ch};
  // The plan may be empty, in which case the camera keeps its former rectangle while the view
  // shows the new one.
  if (const std::optional<view::SendPlan> plan =
          view::PlanOverlaySend(slot, {r.left, r.top, r.right, r.bottom}, facts, final, capSize))
    SendOverlayPlan(*plan);
}

// Carries out a plan with the call it names. Values go out one by one in the plan's order, and the
// results of the writes are not looked at.
void LiveOverlayControl::SendOverlayPlan(const view::SendPlan& plan) {
  if (!session_.Capture()) return;
  using PutFn = HRESULT (*)(RavekCapture*, std::int32_t, std::int32_t);
  const auto putEach = [&](PutFn put) {
    for (const auto& [id, value] : plan.values) put(session_.Capture(), id, value);
  };
  switch (plan.call) {
    case view::SendCall::LibraryWhiteBalance:
    case view::SendCall::LibraryBlackBalance:
    case view::SendCall::LibraryExposure:
    case view::SendCall::LibraryFocus: {
      // The library call takes the whole rectangle at once and goes by position, not by property
      // id, so a plan without exactly four values is dropped.
      if (!session_.LibraryCamera() || plan.values.size() != 4) return;
      const auto v = [&](std::size_t i) { return plan.values[i].second; };
      // The focus plan holds left, top, width and height; the others left, top, right, bottom.
      const bool sized = plan.call == view::SendCall::LibraryFocus;
      const std::array<std::int32_t, 4> rect{v(0), v(1), sized ? v(0) + v(2) : v(2), sized ? v(1) + v(3) : v(3)};
      const capture::AutoRectKind kind = plan.call == view::SendCall::LibraryBlackBalance ? capture::AutoRectKind::BlackBalance
                                         : plan.call == view::SendCall::LibraryExposure  ? capture::AutoRectKind::Exposure
                                         : sized                                         ? capture::AutoRectKind::Focus
                                                                                         : capture::AutoRectKind::WhiteBalance;
      session_.LibraryCamera()->PutAutoRect(kind, rect);
      break;
    }
    case view::SendCall::NetworkPara: {
      using PutParaFn = HRESULT (*)(void*, std::uint32_t, std::int32_t);
      // The function is looked up by name at run time and cast. PutParaFn therefore has to match
      // the exported function exactly, since the compiler cannot check it.
      auto putPara = host_.networkEntry ? reinterpret_cast<PutParaFn>(host_.networkEntry("put_Para")) : nullptr;
      void* network = ravek_get_interface(session_.Capture(), nullptr);
      if (!network || !putPara) return;
      for (const auto& [id, value] : plan.values) putPara(network, static_cast<std::uint32_t>(id), value);
      break;
    }
    case view::SendCall::VreldProp: putEach(&ravek_put_vreld); break;
    case view::SendCall::QuibProp: putEach(&ravek_put_quib); break;
    case view::SendCall::HisProp: putEach(&ravek_put_his); break;
  }
}


void LiveOverlayControl::DrawOverlaysDeviceContext(wxDC& dc, const view::IntRect& picture) const {
  // Half the side of a handle, 3 pixels at 96 dpi and 6 at 192. An unknown dpi of 0 counts as 96,
  // so the handles do not shrink to nothing.
  const std::int32_t half = settings::MulDiv(3, context_.startup.dpiX > 0 ? context_.startup.dpiX : 96, 96);
  dc.SetBackgroundMode(wxTRANSPARENT);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (const OverlayDraw& d : OverlayPlan(picture, false)) {
    const ScreenRect r = ClipToPicture(d.rect, ToScreen(picture));
    // A rectangle wholly outside the picture comes out of the clipping with its edges crossed and
    // is left out, label included. Equal edges pass, so a one-pixel strip is still drawn.
    if (r.right < r.left || r.bottom < r.top) continue;
    const wxColour colour = ui::ToWxColour(d.colour);
    dc.SetPen(wxPen(colour, 1));
    // The right and bottom edges are part of the rectangle, while a device context takes a count
    // of pixels: edges 10 and 19 need a width of 10, hence the + 1.
    dc.DrawRectangle(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
    for (const ScreenRect& h : HandleSquares(r, half)) dc.DrawRectangle(h.left, h.top, h.right - h.left, h.bottom - h.top);
    dc.SetTextForeground(colour);
    const wxString label = wxString::FromUTF8(d.label);
    dc.DrawText(label, r.left, r.top - dc.GetTextExtent(label).y);
  }
  // The zone comes after the plan so that it lies on top of the other rectangles.
  if (const std::optional<view::IntRect> zone = FocusZoneClientRect(picture)) {
    dc.SetPen(wxPen(*wxRED, 1));
    dc.DrawRectangle(zone->left, zone->top, zone->Width(), zone->Height());
    dc.SetTextForeground(*wxRED);
    const wxString label = ui::UiText("ids_farea");
    // Above the zone, or inside it at its top on the first row.
    const bool firstRow = zone->top <= picture.top;
    dc.DrawText(label, zone->left, firstRow ? zone->top : zone->top - dc.GetTextExtent(label).y);
  }
}

// The same picture as DrawOverlaysDeviceContext with the graphics colours. Keep the two in step,
// apart from the rectangle widths and the way text is measured.
void LiveOverlayControl::DrawOverlaysGraphics(wxGraphicsContext& gc, const view::IntRect& picture) const {
  const std::int32_t half = settings::MulDiv(3, context_.startup.dpiX > 0 ? context_.startup.dpiX : 96, 96);
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  for (const OverlayDraw& d : OverlayPlan(picture, true)) {
    const ScreenRect r = ClipToPicture(d.rect, ToScreen(picture));
    if (r.right < r.left || r.bottom < r.top) continue;
    const wxColour colour = ui::ToWxColour(d.colour);
    gc.SetPen(wxPen(colour, 1));
    // No + 1 here: a graphics context strokes a path through the edges, so the right side already
    // falls on r.right.
    gc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
    for (const ScreenRect& h : HandleSquares(r, half)) gc.DrawRectangle(h.left, h.top, h.right - h.left, h.bottom - h.top);
    // The font has to be set before GetTextExtent, which measures with the context's current font;
    // the height then lifts the label above the rectangle.
    gc.SetFont(*wxNORMAL_FONT, colour);
    const wxString label = wxString::FromUTF8(d.label);
    double w = 0, h = 0;
    gc.GetTextExtent(label, &w, &h);
    gc.DrawText(label, r.left, r.top - h);
  }
  if (const std::optional<view::IntRect> zone = FocusZoneClientRect(picture)) {
    gc.SetPen(wxPen(*wxRED, 1));
    gc.DrawRectangle(zone->left, zone->top, zone->Width(), zone->Height());
    gc.SetFont(*wxNORMAL_FONT, *wxRED);
    const wxString label = ui::UiText("ids_farea");
    double w = 0, h = 0;
    gc.GetTextExtent(label, &w, &h);
    const bool firstRow = zone->top <= picture.top;
    gc.DrawText(label, zone->left, firstRow ? zone->top : zone->top - h);
  }
}

// Works the strokes out anew for each paint from the centre in picture pixels, so the reticle
// follows zoom and scrolling without being stored in window coordinates.
ReticleStrokes LiveOverlayControl::CurrentReticleStrokes(const view::IntRect& picture) const {
  const view::ImageViewWindow* v = window_.LiveView();
  if (!v) return {};
  const view::ZoomFraction z = v->Zoom();
  return ReticleStrokesFor(reticle_.kind, reticle_.centre, z.numerator, z.denominator, picture.left, picture.top,
                           picture.right, picture.bottom, context_.startup.dpiX, context_.startup.dpiY);
}

// Chooses a reticle or, when ApplyReticleCommand finds that the command switches it off, goes back
// to tracking. The view's mouse mode and reticle_ have to change together, since the menu's check
// marks come from the mode and the drawing from reticle_.
void LiveOverlayControl::ReticleCommand(ReticleKind kind) {
  view::ImageViewWindow* v = window_.LiveView();
  if (!v || window_.IsPlayback()) return;
  // The mode is taken from the view first, because another tool may have changed it since the last
  // reticle command.
  reticle_.mode = KindOfMode(v->GetMouseMode());
  const view::IntRect picture = v->PictureClientRect();
  const wxSize client = v->GetClientSize();
  const view::IntPoint scroll = v->ScrollPosition();
  // The picture's corner is in window coordinates, which already include scrolling. Adding the
  // scroll position undoes that: a corner at -120 with a scroll of 120 gives 0.
  const ReticleCentre middle = CentreOfWindow(client.x, client.y, scroll.x, scroll.y, picture.left + scroll.x,
                                              picture.top + scroll.y, v->Zoom().numerator, v->Zoom().denominator);
  const bool off = ApplyReticleCommand(reticle_, kind, LiveImageWidth(session_.Geometry()), LiveImageHeight(session_.Geometry()), middle);
  v->SetMouseMode(off ? view::MouseMode::Track : ModeOfKind(kind));
  v->Refresh(false);
}

// Moves the centre to the middle of what the window shows. Kind and mouse mode stay as they are,
// so with no reticle on, just the stored centre changes.
void LiveOverlayControl::CenterReticle() {
  view::ImageViewWindow* v = window_.LiveView();
  if (!v || window_.IsPlayback()) return;
  const view::IntRect picture = v->PictureClientRect();
  const wxSize client = v->GetClientSize();
  const view::IntPoint scroll = v->ScrollPosition();
  reticle_.centre = CentreOfWindow(client.x, client.y, scroll.x, scroll.y, picture.left + scroll.x,
                                   picture.top + scroll.y, v->Zoom().numerator, v->Zoom().denominator);
  v->Refresh(false);
}

// --- playback ---------------------------------------------------------------------------

bool LiveOverlayControl::PickNetworkFocusZone(view::IntPoint p) {
  void* camera = ravek_get_interface(session_.Capture(), nullptr);
  auto getDevice = host_.networkEntry ? reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device")) : nullptr;
  using PutParaFn = HRESULT (*)(void*, std::uint32_t, std::int32_t);
  auto putPara = host_.networkEntry ? reinterpret_cast<PutParaFn>(host_.networkEntry("put_Para")) : nullptr;
  if (!camera || !getDevice || !putPara || !host_.networkParam) return false;
  TarnelmDeviceInfo info{};
  // The function returns the record it was given when it succeeds; any other pointer means the
  // record was not filled.
  if (getDevice(&info, camera) != &info) return false;
  const std::optional<ZoneGrid> grid = NetworkFocusZoneGrid(info.parameters[27].unsupported != 0, info.parameters[27].maximum);
  // No zone is picked when the camera has no usable grid or while the host reports its autofocus
  // group as collapsed.
  if (!grid || (host_.afGroupCollapsed && host_.afGroupCollapsed())) return false;
  const bool control = (info.flags & kNetworkFlagFocusControl) != 0;
  std::int32_t mode = -1;
  // The mode is parameter 42 for a camera with a focus control and 26 for one without;
  // FocusPickAllowed judges the value by the same distinction.
  if (FAILED(host_.networkParam(camera, control ? 42 : 26, &mode)) || mode < 0) return false;
  if (!view::FocusPickAllowed(control, mode)) return false;
  const view::PixelSize picture{LiveImageWidth(session_.Geometry()), LiveImageHeight(session_.Geometry())};
  if (p.x < 0 || p.y < 0 || p.x >= picture.width || p.y >= picture.height) return false;
  const std::int32_t zone = view::FocusZoneAt(p, picture, grid->columns, grid->rows);
  if (zone < 0) return false;
  // The grid goes in before the zone, because PickFocusZone asks for a repaint that places the
  // zone by this grid.
  SetFocusZoneGrid(grid->columns, grid->rows);
  PickFocusZone(zone);
  putPara(camera, 27, zone);  // the camera's answer is not looked at
  return true;
}

// Takes over the grid and the zone the camera already has, without a repaint and without starting
// the show time, so loading does not flash a mark. Unlike PickNetworkFocusZone it accepts being
// called without a capture.
void LiveOverlayControl::LoadNetworkFocusZone() {
  void* camera = session_.Capture() ? ravek_get_interface(session_.Capture(), nullptr) : nullptr;
  auto getDevice = host_.networkEntry ? reinterpret_cast<GetDeviceFn>(host_.networkEntry("get_Device")) : nullptr;
  if (!camera || !getDevice || !host_.networkParam) return;
  TarnelmDeviceInfo info{};
  // One set bit of the mask is enough to go on; with none of them the former grid and zone stay.
  if (getDevice(&info, camera) != &info || (info.flags & 0x18100u) == 0) return;
  if (const std::optional<ZoneGrid> grid =
          NetworkFocusZoneGrid(info.parameters[27].unsupported != 0, info.parameters[27].maximum))
    SetFocusZoneGrid(grid->columns, grid->rows);
  // The zone is read even when no grid was given, and a failed read keeps the former zone.
  std::int32_t zone = -1;
  if (SUCCEEDED(host_.networkParam(camera, 27, &zone))) focusZone_ = zone;
}
// Stores a rectangle in picture coordinates, without repainting or telling the camera. The next
// LoadCameraRects replaces or clears it, except for the grey calibration entry.
void LiveOverlayControl::SetRect(OverlayKind kind, const OverlayRect& rect) {
  overlayRects_[static_cast<std::size_t>(kind)] = rect;
}

// Call it after the camera has its new flips, as they are read back from the camera. The grey
// rectangle is not reloaded and keeps its place in the picture.
void LiveOverlayControl::OnFlipChanged() {
  // The rectangles are read again in the new orientation: a mirrored his white-balance
  // rectangle is the same camera rectangle mapped through the new flips.
  LoadCameraRects();
  window_.RepaintView();
}

void LiveOverlayControl::LoadHisFocusZone() {
  // A his camera of level 40 or more has a focus-zone grid (columns in the low byte of the
  // zone's maximum, rows in the next) and a zone picked already.
  RavekCapture* capture = session_.Capture();
  const LiveDevice& device = session_.Device();
  std::int32_t level = 0, low = 0, high = 0, def = 0;
  if (device.kind == RAVEK_KIND_UVC && device.family == kSourceFamilyHis &&
      SUCCEEDED(ravek_get_his(capture, 20, &level)) && level >= 40 &&
      SUCCEEDED(ravek_range_his(capture, 35, &low, &high, &def))) {
    // Two counts packed in one number: a maximum of 0x0B11 gives 0x11 = 17 columns and 0x0B = 11
    // rows.
    SetFocusZoneGrid(high & 0xFF, (high >> 8) & 0xFF);
    std::int32_t zone = -1;
    // Without a full grid the zone number could not be placed, so it is not read. As in
    // LoadNetworkFocusZone, the show time is not started.
    if (zoneColumns_ > 0 && zoneRows_ > 0 && SUCCEEDED(ravek_get_his(capture, 35, &zone))) focusZone_ = zone;
  }
}

// Needs the picture's size, so the session's geometry has to be filled first. Coordinates missing
// from the profile arrive as -1, and KeptReticleCentre settles on the centre from the present one,
// the size and the saved one.
void LiveOverlayControl::RestoreReticleCentre() {
  // The astronomy edition's reticle centre comes back from the profile.
  if (!context_.edition.switches.ascom || window_.IsPlayback() || !context_.profile) return;
  const LiveGeometry& g = session_.Geometry();
  reticle_.centre = KeptReticleCentre(reticle_.centre, LiveImageWidth(g), LiveImageHeight(g),
                                      {context_.profile->GetInt("Settings", "ptxDrawCrossCircle", -1),
                                       context_.profile->GetInt("Settings", "ptyDrawCrossCircle", -1)});
}

// A centre with a negative coordinate is not set and is not written, so the saved one survives.
// The test also matters because the values are stored unsigned, where -1 would turn into
// 4294967295.
void LiveOverlayControl::SaveReticleCentre() const {
  if (context_.edition.switches.ascom && !window_.IsPlayback() && context_.profile && reticle_.centre.x >= 0 &&
      reticle_.centre.y >= 0) {
    context_.profile->WriteInt("Settings", "ptxDrawCrossCircle", static_cast<std::uint32_t>(reticle_.centre.x));
    context_.profile->WriteInt("Settings", "ptyDrawCrossCircle", static_cast<std::uint32_t>(reticle_.centre.y));
  }
}

}  // namespace lumavist::frames
