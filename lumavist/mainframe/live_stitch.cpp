/*
 * Runs a live stitching session that feeds camera frames to a stitcher and shows the growing
 * canvas in a result window. FrameHook hands frames over, and the stitcher's progress callback
 * merges its news into a mailbox under a mutex and posts a message. ShowUpdate moves the mailbox
 * into shown_, marks the display copy stale where needed and scrolls after the live frame.
 * Painting then reads just the canvas area around what is visible and draws the live frame over
 * it. The stitcher counts y from the canvas's bottom and the window from its top, so positions are
 * flipped wherever the two meet.
 */
#include "mainframe/live_stitch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <wx/dc.h>
#include <wx/graphics.h>

#include "pixoran/livestitch.h"
#include "pixoran/pixoran.h"
#include "ravek/ravek.h"
#include "settings/mul_div.h"
#include "ui/dpi.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/render_nearest.h"

namespace lumavist::mainframe {

using settings::MulDiv;

namespace {

constexpr std::int32_t kAggressiveDeadBand = 16;

// Canvas pixels to window pixels: 300 at a zoom of 1/2 gives 150. The way back, in
// UpdateDisplayCopy, swaps numerator and denominator.
std::int32_t Zoomed(std::int32_t v, view::ZoomFraction z) { return MulDiv(v, z.numerator, z.denominator); }

// An empty rectangle counts as nothing, so the zeroed dirty area of a fresh mailbox does not
// stretch the result to the canvas's corner.
view::IntRect Union(const view::IntRect& a, const view::IntRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Red is in the lowest byte: 0x0000FF is red and 0x00FFFF is yellow.
wxColour ColourOf(std::int32_t colorref) {
  return wxColour(static_cast<unsigned char>(colorref & 0xFF), static_cast<unsigned char>((colorref >> 8) & 0xFF),
                  static_cast<unsigned char>((colorref >> 16) & 0xFF));
}

}  // namespace

// Turns the bottom-up position into a top-down rectangle. With a canvas 4000 high, a frame 1000
// high and live.y at 2000, the top is 4000 - 2000 - 1000 = 1000; at a zoom of 1/2 the frame spans
// 500 to 1000.
view::IntRect LiveFrameRect(StitchPlace live, std::int32_t canvasHeight, view::PixelSize frame, view::ZoomFraction zoom) {
  const std::int32_t left = Zoomed(live.x, zoom), top = Zoomed(canvasHeight - live.y - frame.height, zoom);
  return {left, top, left + Zoomed(frame.width, zoom), top + Zoomed(frame.height, zoom)};
}

// Gives the new scroll position along one axis, with all values in zoomed pixels. The frame is
// centred: client 800, frame at 2000 with extent 400 gives 2000 - 200 = 1800, and the frame then
// shows at 200 to 600. A canvas that fits needs no scrolling, and a client smaller than the frame
// leaves the scroll alone. Unless aggressive, a frame already in full view does too.
std::int32_t FollowAxis(std::int32_t client, std::int32_t canvas, std::int32_t frameStart, std::int32_t frameExtent,
                        std::int32_t scroll, bool aggressive) {
  if (client >= canvas) return 0;
  if (client < frameExtent) return scroll;
  std::int32_t next = frameStart - (client - frameExtent) / 2;
  if (!aggressive && frameStart >= scroll && frameStart + frameExtent <= scroll + client) next = scroll;
  return std::clamp(next, 0, canvas - client);
}

// In aggressive mode a move of 16 canvas pixels is ignored and one of 17 counts, which keeps the
// view from recentring at each small shift. Otherwise any move counts, and FollowAxis holds the
// scroll while the frame is in full view.
bool BeyondDeadBand(StitchPlace live, StitchPlace followed, bool aggressive) {
  const std::int32_t band = aggressive ? kAggressiveDeadBand : 0;
  return std::abs(live.x - followed.x) > band || std::abs(live.y - followed.y) > band;
}

// Colours are in the byte order ColourOf takes. With -1 the plan's colour stays unset, and the
// overlay then has neither outline nor texts.
std::int32_t StitchStateColour(std::int32_t state) {
  switch (state) {
    case kStitchMatched: return 0x00FF00;
    case kStitchUncertain:
    case kStitchFlat: return 0x00FFFF;
    case kStitchLost: return 0x0000FF;
    default: return -1;
  }
}

// All session state is in place before the frame hook is installed, because FrameHook uses stitch_
// as soon as a frame comes. A failure on the way releases the stitcher and returns false.
bool LiveStitchSession::Start(view::ImageViewWindow& live, view::ImageViewWindow& result,
                              const LiveStitchOptions& options) {
  if (Running()) return false;
  RavekCapture* capture = live.LiveCapture();
  const view::PixelSize frame = live.LivePictureSize();
  if (!capture || frame.width < 2 || frame.height < 2) return false;
  PixoranStitch* stitch = pixoran_stitch_newV3(0, options.globalShutter ? 1 : 0, frame.width, frame.height,
                                               options.background, options.precision, options.threshold, OnProgress,
                                               OnStatus, this);
  if (!stitch) return false;
  if (pixoran_stitch_start(stitch) != kQuexOk) {
    pixoran_stitch_delete(stitch);
    return false;
  }
  // The window shows the empty canvas: 4W x 4H with the live frame at (2W, 2H).
  const std::int32_t canvasWidth = 4 * frame.width, canvasHeight = 4 * frame.height;
  stitch_ = stitch;
  frame_ = frame;
  options_ = options;
  frozen_.store(false);
  status_.store(0);
  shown_ = StitchUpdate{};
  shown_.canvasWidth = canvasWidth;
  shown_.canvasHeight = canvasHeight;
  // For a 1000 x 800 frame the canvas is 4000 x 3200 and the frame sits at (2000, 1600). followed_
  // starts at the same place, so the dead band is measured from there.
  shown_.live = followed_ = {2 * frame.width, 2 * frame.height};
  display_ = image::PackedDib();
  displayBitmap_ = wxBitmap();
  readRect_ = {};
  displayStale_ = true;
  {
    std::lock_guard lock(mailboxMutex_);
    mailbox_ = StitchUpdate{};
    posted_ = false;
  }
  // The window's picture is the canvas's size; its pixels stay in the stitcher.
  result.ReplaceImage(image::PackedDib());
  result.SetStandInPicture({canvasWidth, canvasHeight});
  // The painters hold this session's pointer, so they are taken off the window again in Stop and
  // when the hook can't be installed.
  result.SetLiveOverlayPainter({[this](wxDC& dc, const view::IntRect& picture) { DrawOverlay(dc, picture); },
                                [this](wxGraphicsContext& gc, const view::IntRect& picture) { DrawOverlay(gc, picture); }});
  result_ = &result;
  if (ravek_frame_pre(capture, 1, FrameHook, this) < 0) {
    result.SetLiveOverlayPainter({});
    result.SetStandInPicture({});
    result_ = nullptr;
    pixoran_stitch_delete(stitch_);
    stitch_ = nullptr;
    return false;
  }
  capture_ = capture;
  liveView_ = &live;
  return true;
}

// Returns true when the picture was handed to the window or none was asked for; false when nothing
// was running, or when a result was wanted but there was no picture or no window to take it.
bool LiveStitchSession::Stop(bool keepResult, bool autoCrop, std::int32_t captureDpi) {
  if (!Running()) return false;
  // The hook first: once the removal returns no frame reaches the stitcher.
  ravek_frame_pre(capture_, 0, FrameHook, nullptr);
  capture_ = nullptr;
  liveView_ = nullptr;
  void* block = pixoran_stitch_stop(stitch_, keepResult ? 1 : 0, autoCrop ? 1 : 0);
  while (inUse_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Only after the wait on inUse_: a FrameHook still inside pixoran_stitch_addframe uses the
  // stitcher until it has lowered the count.
  pixoran_stitch_delete(stitch_);
  stitch_ = nullptr;
  status_.store(0);
  image::PackedDib picture = block ? image::PackedDib::Adopt(block, static_cast<std::size_t>(quex_dib_size(block)))
                                   : image::PackedDib();
  // Fetched before result_ is cleared, since ResultView reads that member.
  view::ImageViewWindow* view = ResultView();
  result_ = nullptr;
  display_ = image::PackedDib();
  displayBitmap_ = wxBitmap();
  shown_.state = 0;
  shown_.percentage = -1.f;
  if (!view) return !keepResult;
  view->SetLiveOverlayPainter({});
  // The canvas went with the stitcher: without a picture handed over the window has none.
  if (!picture) view->SetStandInPicture({});
  if (picture) {
    image::BitmapInfoHeader h = picture.Header();
    // As captured stills carry it: the setting's value, unchanged, in both fields.
    h.biXPelsPerMeter = h.biYPelsPerMeter = captureDpi;
    picture.SetHeader(h);
    view->ReplaceImage(std::move(picture));
    view->SetImageModified(true);
    return true;
  }
  view->Refresh();
  return !keepResult;
}

// Null once Stop or Detach has cleared result_, so callers test it before using the window.
view::ImageViewWindow* LiveStitchSession::ResultView() const {
  return dynamic_cast<view::ImageViewWindow*>(result_.get());
}

// While frozen_ is set, frames are dropped here and the canvas stands still. inUse_ is raised
// around the hand-over so that Stop can wait for it.
void LiveStitchSession::FrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                                  std::int32_t bitsPerSample) {
  auto* self = static_cast<LiveStitchSession*>(context);
  if (!self || self->frozen_.load()) return;
  self->inUse_.fetch_add(1);
  // A frame of another size (the region or binning changed) is refused by the stitcher.
  pixoran_stitch_addframe(self->stitch_, rows, width, height, bitsPerSample, 0);
  self->inUse_.fetch_sub(1);
}

// Works on the mailbox alone, under its mutex, and leaves shown_ to ShowUpdate. Position, state
// and percentage are overwritten by the latest call, while changed, resized and dirty add up until
// ShowUpdate takes them; otherwise a merged update would lose an earlier change.
void LiveStitchSession::OnProgress(void* context, std::int32_t, std::int32_t, std::int32_t canvasWidth,
                                   std::int32_t canvasHeight, std::int32_t frameWidth, std::int32_t frameHeight,
                                   std::int32_t, std::int32_t liveX, std::int32_t liveY, std::int32_t state,
                                   float fraction, std::int32_t changed, std::int32_t resized) {
  auto* self = static_cast<LiveStitchSession*>(context);
  bool post = false;
  {
    std::lock_guard lock(self->mailboxMutex_);
    StitchUpdate& m = self->mailbox_;
    m.canvasWidth = canvasWidth;
    m.canvasHeight = canvasHeight;
    m.live = {liveX, liveY};
    m.state = state;
    m.percentage = fraction * 100.f;
    m.resized = m.resized || resized != 0;
    if (changed != 0) {
      m.changed = true;
      // The dirty area is kept top-down, as readRect_ is. Areas added before and after a growth
      // may not share an origin, but resized then makes ShowUpdate discard the whole copy without
      // looking at dirty.
      const std::int32_t top = canvasHeight - liveY - frameHeight;
      m.dirty = Union(m.dirty, {liveX, top, liveX + frameWidth, top + frameHeight});
    }
    post = !self->posted_;
    self->posted_ = true;
  }
  // Updates between two messages merge: the queue never holds more than one.
  if (post) self->post_(kMsgLiveStitchUpdate, 0);
}

// Three failure codes are posted as an error message. Any other code is stored in status_, where
// PlanOverlay looks for the expanding one.
void LiveStitchSession::OnStatus(void* context, std::int32_t code) {
  auto* self = static_cast<LiveStitchSession*>(context);
  if (code == kStitchStatusFailed || code == kStitchStatusOutOfMemory || code == kStitchStatusTooLarge) {
    self->post_(kMsgLiveStitchError, static_cast<WPARAM>(code));
    return;
  }
  self->status_.store(code);
}

PixoranStitchCounts LiveStitchSession::Counts() const {
  PixoranStitchCounts counts{};
  if (stitch_) pixoran_stitch_counts(stitch_, &counts);
  return counts;
}

// Keeps displayBitmap_ as a zoomed copy of the canvas around the visible part, and returns whether
// there is one to draw. The copy is read again when it is stale, when the zoom changed or when the
// view has scrolled beyond readRect_.
bool LiveStitchSession::UpdateDisplayCopy(const view::IntRect& picture) {
  view::ImageViewWindow* view = ResultView();
  if (!view || !Running() || shown_.canvasWidth <= 0 || shown_.canvasHeight <= 0) return false;
  const view::ZoomFraction z = view->Zoom();
  const wxSize client = view->GetClientSize();
  // The canvas under the client area, in canvas pixels.
  const auto toCanvas = [z](std::int32_t v) { return MulDiv(v, z.denominator, z.numerator); };
  const std::int32_t w = shown_.canvasWidth, h = shown_.canvasHeight;
  // With picture.left at -300, a client width of 800 and a zoom of 1/2, the visible columns are
  // 600 to 2201. The added 1 takes in a canvas pixel that is only partly in view.
  const view::IntRect visible{std::clamp(toCanvas(-picture.left), 0, w), std::clamp(toCanvas(-picture.top), 0, h),
                              std::clamp(toCanvas(client.x - picture.left) + 1, 0, w),
                              std::clamp(toCanvas(client.y - picture.top) + 1, 0, h)};
  if (visible.IsEmpty()) return false;
  const bool inside = visible.left >= readRect_.left && visible.top >= readRect_.top &&
                      visible.right <= readRect_.right && visible.bottom <= readRect_.bottom;
  if (!displayStale_ && display_ && inside && z.numerator == readZoom_.numerator &&
      z.denominator == readZoom_.denominator)
    return displayBitmap_.IsOk();
  // Half a frame around what is visible, so small scrolls need no read.
  const view::IntRect read{std::max(visible.left - frame_.width / 2, 0), std::max(visible.top - frame_.height / 2, 0),
                           std::min(visible.right + frame_.width / 2, w), std::min(visible.bottom + frame_.height / 2, h)};
  image::BitmapInfoHeader header;
  // The size is the difference of the zoomed edges, not the zoomed width, so that rounding agrees
  // with DrawOverlay, which places the bitmap at the zoomed left and top edges.
  header.biWidth = Zoomed(read.right, z) - Zoomed(read.left, z);
  header.biHeight = Zoomed(read.bottom, z) - Zoomed(read.top, z);
  header.biBitCount = 24;
  if (header.biWidth <= 0 || header.biHeight <= 0) return false;
  const image::BitmapInfoHeader had = display_ ? display_.Header() : image::BitmapInfoHeader{};
  if (!display_ || had.biWidth != header.biWidth || had.biHeight != header.biHeight) {
    display_ = image::NewPackedDib(header);
    if (!display_) {
      post_(kMsgLiveStitchError, static_cast<WPARAM>(kStitchStatusOutOfMemory));
      return false;
    }
  }
  // Marked before the read, so a failing read is not repeated at each paint but waits for a
  // change, another zoom or a scroll out of the area.
  displayStale_ = false;
  readRect_ = read;
  readZoom_ = z;
  // The stitcher wants the lower edge counted from the bottom: on a canvas 4000 high, rows 500 to
  // 1700 start at 4000 - 1700 = 2300.
  if (pixoran_stitch_readdata(stitch_, display_.Pixels(), header.biWidth, header.biHeight, read.left, h - read.bottom,
                              read.Width(), read.Height()) != kQuexOk) {
    displayBitmap_ = wxBitmap();
    return false;
  }
  // The pixels were already read at window size, so this step only converts them, one to one.
  const wxImage shown = view::RenderNearest(display_, {0, 0, header.biWidth, header.biHeight},
                                            {header.biWidth, header.biHeight});
  displayBitmap_ = shown.IsOk() ? wxBitmap(shown) : wxBitmap();
  return displayBitmap_.IsOk();
}

// Takes the merged update and resets its flags and posted_ under one lock, so a progress call
// right after it posts a new message and no change falls in between.
bool LiveStitchSession::ShowUpdate() {
  view::ImageViewWindow* view = ResultView();
  if (!view || !Running()) return false;
  StitchUpdate u;
  {
    std::lock_guard lock(mailboxMutex_);
    u = mailbox_;
    mailbox_.changed = mailbox_.resized = false;
    mailbox_.dirty = {};
    posted_ = false;
  }
  // The mailbox is still as Start left it, with no progress reported yet.
  if (u.canvasWidth <= 0) return true;
  const bool grown = u.resized || u.canvasWidth != shown_.canvasWidth || u.canvasHeight != shown_.canvasHeight;
  shown_ = u;
  if (grown) {
    // A grown canvas: the window takes the new size (scroll sizes follow); what it shows moved.
    view->SetStandInPicture({u.canvasWidth, u.canvasHeight});
    displayStale_ = true;
  } else if (u.changed) {
    const view::IntRect& d = u.dirty;
    // A plain overlap test: areas that merely touch do not count, so a change from 100 to 1100
    // leaves a copy ending at 100 valid.
    if (d.left < readRect_.right && readRect_.left < d.right && d.top < readRect_.bottom && readRect_.top < d.bottom)
      displayStale_ = true;
  }
  // Repainted even when the canvas did not change, because the live frame's place, its colour or
  // the percentage may have.
  view->Refresh(false);
  if (u.resized || BeyondDeadBand(u.live, followed_, options_.aggressive)) Follow(*view);
  return true;
}

// followed_ moves only when the view is scrolled, so small steps add up: in aggressive mode a
// drift of 10 pixels is ignored, but after another 10 the distance is 20 and the view follows.
void LiveStitchSession::Follow(view::ImageViewWindow& view) {
  if (frozen_.load()) return;
  const wxSize client = view.GetClientSize();
  const view::ZoomFraction z = view.Zoom();
  const view::IntRect f = LiveFrameRect(shown_.live, shown_.canvasHeight, frame_, z);
  const view::IntPoint s = view.ScrollPosition();
  const std::int32_t x = FollowAxis(client.x, Zoomed(shown_.canvasWidth, z), f.left, f.Width(), s.x, options_.aggressive);
  const std::int32_t y =
      FollowAxis(client.y, Zoomed(shown_.canvasHeight, z), f.top, f.Height(), s.y, options_.aggressive);
  if (x == s.x && y == s.y) return;
  followed_ = shown_.live;
  // The delta is old minus new: going from 1000 to 1800 passes -800.
  view.ScrollByDelta(s.x - x, s.y - y);
}

struct LiveStitchSession::OverlayPlan {
  RavekRoiRect destination{};
  wxColour colour;  // of the match state; not Ok for a state without one
  int pen = 1;
  wxString quality;  // empty when there is no percentage
  bool expanding = false;
};

// Gathers what both DrawOverlay versions need, so the two paths show the same things. The frame's
// rectangle is shifted by the picture's corner into window coordinates; false means there is
// nothing to draw.
bool LiveStitchSession::PlanOverlay(const view::IntRect& picture, OverlayPlan& plan) const {
  view::ImageViewWindow* view = ResultView();
  if (!view || !Running()) return false;
  const view::IntRect f = LiveFrameRect(shown_.live, shown_.canvasHeight, frame_, view->Zoom());
  plan.destination = {picture.left + f.left, picture.top + f.top, picture.left + f.right, picture.top + f.bottom};
  const std::int32_t colour = StitchStateColour(shown_.state);
  if (colour >= 0) plan.colour = ColourOf(colour);
  plan.pen = std::max(1, ui::ScaleX(2));
  if (shown_.percentage > 0) plan.quality = wxString::Format("%s: %.1f%%", ui::UiText("ids_srp"), shown_.percentage);
  plan.expanding = status_.load() == kStitchStatusExpanding;
  return true;
}

// The order matters: the canvas copy lies at the bottom, then the live frame, its outline and the
// texts. The live frame is drawn even when there is no canvas copy.
void LiveStitchSession::DrawOverlay(wxDC& dc, const view::IntRect& picture) {
  OverlayPlan plan;
  if (!PlanOverlay(picture, plan)) return;
  if (UpdateDisplayCopy(picture)) {
    const view::ZoomFraction z = ResultView()->Zoom();
    dc.DrawBitmap(displayBitmap_, picture.left + Zoomed(readRect_.left, z), picture.top + Zoomed(readRect_.top, z));
  }
  const view::ZoomFraction z = ResultView()->Zoom();
  const RavekRoiRect source{0, 0, frame_.width, frame_.height};
  const RavekDrawRecord record{&plan.destination, &plan.destination, &source, frame_.width, frame_.height,
                               z.numerator,       z.denominator,     1,       0};
  ravek_draw_gdi(capture_, &dc, &record, nullptr);
  if (!plan.colour.IsOk()) return;
  const RavekRoiRect& d = plan.destination;
  // Moves the outline outwards so that it covers less of the picture: a pen of 2 gives 1, and a
  // frame starting at 100 gets its line at 99.
  const int grow = plan.pen / 2;
  dc.SetPen(wxPen(plan.colour, plan.pen));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(d.left - grow, d.top - grow, d.right - d.left + 2 * grow, d.bottom - d.top + 2 * grow);
  // The texts stand above the frame: the match quality, and above it the canvas growing.
  const int line = dc.GetCharHeight();
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  if (!plan.quality.empty()) {
    dc.SetTextForeground(plan.colour);
    dc.DrawText(plan.quality, d.left, d.top - grow - line);
  }
  if (plan.expanding) {
    dc.SetTextForeground(ColourOf(0x0000FF));
    dc.DrawText(ui::UiText("ids_stitchexpand"), d.left, d.top - grow - 2 * line);
  }
}

void LiveStitchSession::DrawOverlay(wxGraphicsContext& gc, const view::IntRect& picture) {
  OverlayPlan plan;
  if (!PlanOverlay(picture, plan)) return;
  if (UpdateDisplayCopy(picture)) {
    const view::ZoomFraction z = ResultView()->Zoom();
    gc.DrawBitmap(displayBitmap_, picture.left + Zoomed(readRect_.left, z), picture.top + Zoomed(readRect_.top, z),
                  displayBitmap_.GetWidth(), displayBitmap_.GetHeight());
  }
  ravek_draw_dx(capture_, 0, &gc, &plan.destination, frame_.width, frame_.height, nullptr);
  if (!plan.colour.IsOk()) return;
  const RavekRoiRect& d = plan.destination;
  // The division is done in integers, as on the device-context path: a pen of 3 gives 1, not 1.5.
  const double grow = plan.pen / 2;
  gc.SetPen(wxPen(plan.colour, plan.pen));
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  gc.DrawRectangle(d.left - grow, d.top - grow, d.right - d.left + 2 * grow, d.bottom - d.top + 2 * grow);
  wxDouble width = 0, line = 0;
  gc.SetFont(ResultView()->GetFont(), plan.colour);
  // A capital and a letter with a descender together give the full line height.
  gc.GetTextExtent("Xg", &width, &line);
  if (!plan.quality.empty()) gc.DrawText(plan.quality, d.left, d.top - grow - line);
  if (plan.expanding) {
    gc.SetFont(ResultView()->GetFont(), ColourOf(0x0000FF));
    gc.DrawText(ui::UiText("ids_stitchexpand"), d.left, d.top - grow - 2 * line);
  }
}

// Tells the caller what the closing of a window or capture means for the session; stopping is left
// to the caller. Addresses are compared as they are, so a view must be passed as its
// ImageViewWindow address. When the result window goes, result_ is cleared at once and a later
// Stop no longer touches it.
LiveStitchSession::Detached LiveStitchSession::Detach(const void* viewOrCapture) {
  if (!Running() || !viewOrCapture) return Detached::Unrelated;
  if (viewOrCapture == static_cast<const void*>(ResultView())) {
    result_ = nullptr;
    return Detached::DropResult;
  }
  if (viewOrCapture == capture_ || viewOrCapture == liveView_) return Detached::KeepResult;
  return Detached::Unrelated;
}

// Passes over the dead band, but a frozen session still does not scroll.
void LiveStitchSession::FollowNow() {
  if (view::ImageViewWindow* view = ResultView(); view && Running()) Follow(*view);
}

}  // namespace lumavist::mainframe
