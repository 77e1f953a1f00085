#include "view/image_view_window.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/event.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/stopwatch.h>

#include "context/app_context.h"
#include "settings/mul_div.h"
#include "shell/startup_state.h"
#include "ui/ui_text.h"
#include "view/render_nearest.h"
#include "view/status_texts.h"

namespace lumavist::view {

using image::BitmapInfoHeader;
using image::PackedDib;

namespace {

// Workspace colour around the picture.
wxColour WorkspaceColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE); }

std::uint32_t TickCount() { return static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetLo()); }

}  // namespace

ImageViewWindow::ImageViewWindow(wxWindow* parent, AppContext& context, PackedDib document, const wxString& path,
                                 wxWindowID id)
    : wxScrolled<wxWindow>(parent, id, wxDefaultPosition, wxDefaultSize,
                           wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      context_(context),
      image_(image::IsValidPackedDib(document) ? std::move(document) : PackedDib()),
      path_(path) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(1, 1);
  // Scrolling moves the picture ourselves: the whole client is painted from the state.
  EnableScrolling(false, false);
  interpolation_ = ClampInterpolation(context_.settings.imageInterp);
  if (context_.profile) grid_.Load(*context_.profile);
  ApplyDisplaySize();
  EnableTouchEvents(wxTOUCH_ZOOM_GESTURE | wxTOUCH_PAN_GESTURES);

  Bind(wxEVT_PAINT, &ImageViewWindow::OnPaint, this);
  Bind(wxEVT_KEY_DOWN, &ImageViewWindow::OnKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &ImageViewWindow::OnWheel, this);
  Bind(wxEVT_MIDDLE_DOWN, &ImageViewWindow::OnMiddleDown, this);
  Bind(wxEVT_MOTION, &ImageViewWindow::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &ImageViewWindow::OnLeave, this);
  Bind(wxEVT_SIZE, &ImageViewWindow::OnSize, this);
  Bind(wxEVT_GESTURE_ZOOM, &ImageViewWindow::OnZoomGesture, this);
  Bind(wxEVT_GESTURE_PAN, &ImageViewWindow::OnPanGesture, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    SetFocus();
    e.Skip();
  });
  for (const wxEventTypeTag<wxScrollWinEvent>& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                           wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                           wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, [this](wxScrollWinEvent& e) {
      e.Skip();
      CallAfter([this] { OnScrollChanged(); });
    });

  context_.view.views.Add(this);
  MakeUndoHistory();
}

ImageViewWindow::~ImageViewWindow() {
  context_.undo.DeleteUndoHistory(this);
  context_.view.views.Forget(this);
}

void ImageViewWindow::MakeUndoHistory() {
  if (!image_) return;
  undo::UndoCallbacks callbacks;
  callbacks.apply = [this](undo::UndoOwner, const undo::UndoEntry& entry) {
    if (!entry.snapshot) return undo::ApplyResult::Nothing;
    // The whole block is copied, palette included.
    PackedDib copy = PackedDib::CopyOf(entry.snapshot.data(), entry.snapshot.size());
    if (!copy) return undo::ApplyResult::Failed;
    image_ = std::move(copy);
    DropCachedCopies();
    ApplyDisplaySize();
    Refresh();
    return undo::ApplyResult::Applied;
  };
  callbacks.restore = [this](undo::UndoOwner, const PackedDib& snapshot) {
    PackedDib copy = PackedDib::CopyOf(snapshot.data(), snapshot.size());
    if (!copy) return false;
    image_ = std::move(copy);
    DropCachedCopies();
    ApplyDisplaySize();
    Refresh();
    return true;
  };
  callbacks.snapshot = [this](undo::UndoOwner) { return PackedDib::CopyOf(image_.data(), image_.size()); };
  callbacks.origin = [](undo::UndoOwner) { return undo::ImageOrigin{}; };
  context_.undo.CreateUndoHistory(path_, this, std::move(callbacks));
  // The opening entry: an empty history keeps no snapshot of it until a command needs one.
  context_.undo.AddUndoEntry(this, ui::UiText("ids_open"), &image_, undo::UndoEntryType::Image, 0);
}

void ImageViewWindow::ActivateFrame() {
  for (wxWindow* w = GetParent(); w; w = w->GetParent())
    if (auto* frame = dynamic_cast<wxAuiMDIChildFrame*>(w)) {
      frame->Activate();
      return;
    }
}

PixelSize ImageViewWindow::ImageSize() const {
  if (!image_) return {};
  const BitmapInfoHeader h = image_.Header();
  return {h.biWidth, std::abs(h.biHeight)};
}

IntRect ImageViewWindow::GetImageRect() const {
  if (!image_) return {};
  const wxSize c = GetClientSize();
  return ImageRect({c.x, c.y}, DisplaySize());
}

IntPoint ImageViewWindow::ScrollPosition() const {
  const wxPoint p = GetViewStart();
  return {p.x, p.y};
}

void ImageViewWindow::ApplyDisplaySize() {
  const PixelSize d = image_ ? DisplaySize() : PixelSize{};
  SetVirtualSize(d.width, d.height);
  NotifyOrigin();
}

void ImageViewWindow::NotifyOrigin() {
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  if (events_.originChanged) events_.originChanged({r.left - s.x, r.top - s.y});
}

void ImageViewWindow::DropCachedCopies() {
  copy_ = {};
  uploadStale_ = true;
}

void ImageViewWindow::ReplaceImage(PackedDib image) {
  image_ = image::IsValidPackedDib(image) ? std::move(image) : PackedDib();
  DropCachedCopies();
  ApplyDisplaySize();
  Refresh();
}

void ImageViewWindow::SetZoom(ZoomFraction z) {
  z = ClampZoom(z);
  if (!image_) {
    zoom_ = z;
  } else {
    const wxSize c = GetClientSize();
    const PixelSize oldDisplay = DisplaySize();
    const IntPoint s = ScrollPosition();
    const PixelSize size = ImageSize();
    // The image point at the window centre, with the old zoom.
    const std::int32_t cx = c.x < oldDisplay.width ? settings::MulDiv(s.x + c.x / 2, zoom_.denominator, zoom_.numerator)
                                                   : size.width / 2;
    const std::int32_t cy = c.y < oldDisplay.height
                                ? settings::MulDiv(s.y + c.y / 2, zoom_.denominator, zoom_.numerator)
                                : size.height / 2;
    zoom_ = z;
    const PixelSize display = DisplaySize();
    if (!(display == oldDisplay)) {
      DropCachedCopies();
      SetVirtualSize(display.width, display.height);
      const std::int32_t nx =
          c.x < display.width ? std::max(settings::MulDiv(cx, z.numerator, z.denominator) - c.x / 2, 0) : 0;
      const std::int32_t ny =
          c.y < display.height ? std::max(settings::MulDiv(cy, z.numerator, z.denominator) - c.y / 2, 0) : 0;
      Scroll(nx, ny);
      lastScroll_ = ScrollPosition();
      NotifyOrigin();
      Refresh();
    }
  }
  if (events_.zoomChanged) events_.zoomChanged(zoom_);
  if (events_.statusChanged) events_.statusChanged();
}

void ImageViewWindow::FitZoom(FitMode mode) {
  const PixelSize size = ImageSize();
  if (size.width <= 0 || size.height <= 0) return;
  // The client size without scroll bars.
  wxSize c = GetClientSize();
  const std::int32_t vbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  const std::int32_t hbar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  if (HasScrollbar(wxHORIZONTAL) && GetScrollThumb(wxHORIZONTAL) < GetScrollRange(wxHORIZONTAL)) c.y += hbar;
  if (HasScrollbar(wxVERTICAL) && GetScrollThumb(wxVERTICAL) < GetScrollRange(wxVERTICAL)) c.x += vbar;
  const std::int32_t p = FitZoomPercent(mode, size.width, size.height, c.x, c.y, vbar, hbar);
  if (p <= 0) return;
  SetZoom({p, 100});
}

void ImageViewWindow::SetZoomPercent(std::int32_t percent) {
  if (!image_) return;
  if (percent < 0) {
    if (percent >= -3) FitZoom(static_cast<FitMode>(percent));
    return;
  }
  SetZoom({percent, 100});
}

bool ImageViewWindow::ZoomStep(bool zoomIn) {
  if (!image_) return false;
  const std::optional<ZoomFraction> next = NextZoomStep(zoom_, zoomIn);
  if (!next) return false;
  IntPoint centre;
  const bool remembered = ClientCentreToImage(centre);
  SetZoom(*next);
  if (remembered) CentreOnImagePoint(centre);
  return true;
}

bool ImageViewWindow::ClientCentreToImage(IntPoint& out) const {
  if (!image_) return false;
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const IntRect r = GetImageRect();
  const std::int32_t x = c.x / 2 + s.x, y = c.y / 2 + s.y;
  if (!r.Contains(x, y) || r.Width() == 0 || r.Height() == 0) return false;
  const PixelSize size = ImageSize();
  out = {static_cast<std::int32_t>(std::int64_t{x - r.left} * size.width / r.Width()),
         static_cast<std::int32_t>(std::int64_t{y - r.top} * size.height / r.Height())};
  return true;
}

void ImageViewWindow::CentreOnImagePoint(IntPoint p) {
  if (!image_) return;
  const wxSize c = GetClientSize();
  const PixelSize d = DisplaySize();
  const std::int32_t x =
      d.width > c.x ? std::max(settings::MulDiv(p.x, zoom_.numerator, zoom_.denominator) - c.x / 2, 0) : 0;
  const std::int32_t y =
      d.height > c.y ? std::max(settings::MulDiv(p.y, zoom_.numerator, zoom_.denominator) - c.y / 2, 0) : 0;
  if (x != 0 || y != 0) {
    Scroll(x, y);
    OnScrollChanged();
    Refresh();
  }
}

void ImageViewWindow::ScrollByDelta(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return;
  const IntPoint s = ScrollPosition();
  Scroll(std::max(s.x - dx, 0), std::max(s.y - dy, 0));
  OnScrollChanged();
  Refresh();
}

void ImageViewWindow::OnScrollChanged() {
  const IntPoint s = ScrollPosition();
  if (s == lastScroll_) return;
  lastScroll_ = s;
  NotifyOrigin();
  Refresh();
}

void ImageViewWindow::SetDrawPath(DrawPath path) {
  drawPath_ = path;
  DropCachedCopies();
  Refresh();
}

void ImageViewWindow::SetInterpolation(std::int32_t mode) {
  interpolation_ = ClampInterpolation(mode);
  DropCachedCopies();
  Refresh();
}

void ImageViewWindow::SetGridMode(GridMode mode) {
  grid_.SetMode(mode, context_.profile.get());
  Refresh();
}

std::array<wxString, 6> ImageViewWindow::StatusTexts() const {
  ViewStatus s;
  s.hasImage = HasImage();
  s.path = path_.utf8_string();
  s.zoom = zoom_;
  s.size = ImageSize();
  if (image_) {
    s.bitCount = image_.Header().biBitCount;
    s.resolution = image_.Header().biXPelsPerMeter;
  }
  const measure::LengthUnitTable& units = context_.measure.units;
  s.pixelAbbreviation = units.units[0].abbreviation.utf8_string();
  if (units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(units.current)];
    s.unit = {unit.ratio <= 0, unit.ratio, unit.abbreviation.utf8_string()};
  }
  s.decimals = static_cast<std::uint32_t>(std::max(context_.measure.lengthDecimals, 0));
  if (s.resolution > 0) {
    // The magnification entry of this resolution, searched up to the first unnamed one.
    for (const settings::MagnificationEntry& entry : context_.measure.magnifications.entries) {
      if (entry.name.empty()) break;
      if (std::abs(entry.resolution - s.resolution) < 0x1p-52) {
        s.magnificationName = entry.name.utf8_string();
        break;
      }
    }
  }
  StatusLabels labels{ui::UiText("ids_zoom").utf8_string(),  ui::UiText("ids_mul").utf8_string(),
                      ui::UiText("ids_selection").utf8_string(), ui::UiText("ids_bpp").utf8_string(),
                      ui::UiText("ids_na").utf8_string(),    ui::UiText("ids_notcal").utf8_string()};
  const auto texts = ViewStatusTexts(s, labels);
  std::array<wxString, 6> out;
  for (std::size_t i = 0; i < texts.size(); ++i) out[i] = wxString::FromUTF8(texts[i]);
  return out;
}

void ImageViewWindow::OnSize(wxSizeEvent& event) {
  event.Skip();
  uploadStale_ = drawPath_ == DrawPath::GraphicsContext ? true : uploadStale_;
  NotifyOrigin();
  Refresh();
}

void ImageViewWindow::OnPaint(wxPaintEvent&) {
  const std::uint32_t start = TickCount();
  if (drawPath_ == DrawPath::GraphicsContext) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) PaintGraphicsContext(*gc);
    WriteStatistics("OnDrawDX", start);
    return;
  }
  wxAutoBufferedPaintDC dc(this);
  PaintDeviceContext(dc);
  WriteStatistics("OnDraw", start);
}

void ImageViewWindow::PaintInto(wxMemoryDC& dc) {
  if (drawPath_ == DrawPath::GraphicsContext) {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) PaintGraphicsContext(*gc);
    return;
  }
  PaintDeviceContext(dc);
}

void ImageViewWindow::WriteStatistics(const char* name, std::uint32_t start) {
  if (auto line = statistics_.Record(context_.startup.diagnosticLevel, name, start, TickCount()))
    shell::DiagnosticLine(1, wxString::FromUTF8(*line));
}

void ImageViewWindow::PaintDeviceContext(wxDC& dc) {
  const wxSize c = GetClientSize();
  dc.SetBackground(wxBrush(WorkspaceColour()));
  dc.Clear();
  if (!image_) return;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const DrawRects rects = ComputeDrawRects(ImageSize(), r, {c.x, c.y}, s, zoom_);
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  if (destSize.width <= 0 || destSize.height <= 0) return;
  PrepareDisplayCopy(copy_, image_, rects.source, destSize, interpolation_,
                     context_.startup.displayCopyBudget);
  wxImage picture;
  if (copy_ && copy_.resampled)
    picture = RenderNearest(copy_.image, {0, 0, destSize.width, destSize.height}, destSize);
  else
    picture = RenderNearest(copy_ ? copy_.image : image_, rects.source, destSize);
  if (!picture.IsOk()) return;
  dc.DrawBitmap(wxBitmap(picture), r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y);
}

void ImageViewWindow::PaintGraphicsContext(wxGraphicsContext& gc) {
  const wxSize c = GetClientSize();
  gc.SetBrush(wxBrush(WorkspaceColour()));
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.DrawRectangle(0, 0, c.x, c.y);
  if (!image_) return;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const PixelSize size = ImageSize();
  const DrawRects rects = ComputeDrawRects(size, r, {c.x, c.y}, s, zoom_);
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  if (destSize.width <= 0 || destSize.height <= 0) return;
  // Deep and 16-bit grey images are drawn from their whole converted copy.
  const std::uint16_t bits = image_.Header().biBitCount;
  const bool converts = bits > 8 && bits != 24 && bits != 32;
  if (converts && !copy_) PrepareDisplayCopy(copy_, image_, {0, 0, size.width, size.height}, size, kInterpOff, 0);
  const PackedDib& source = converts ? copy_.image : image_;
  if (!source) return;
  // The bitmap holds the visible part at display size (nearest pixels); it is made again
  // only when what is visible changed. The context's own scaling filters, so it draws 1:1.
  if (uploadStale_ || !uploaded_.IsOk() || !(uploadedRects_ == rects)) {
    const wxImage picture = RenderNearest(source, rects.source, destSize);
    uploaded_ = picture.IsOk() ? wxBitmap(picture) : wxBitmap();
    uploadedRects_ = rects;
    uploadStale_ = false;
  }
  if (!uploaded_.IsOk()) return;
  gc.DrawBitmap(uploaded_, r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y,
                destSize.width, destSize.height);
}

void ImageViewWindow::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const std::int32_t pageY = std::max(c.y / 2, 1), lineY = std::max(c.y / 20, 1), lineX = std::max(c.x / 20, 1);
  auto scrollTo = [this](std::int32_t x, std::int32_t y) {
    Scroll(std::max(x, 0), std::max(y, 0));
    OnScrollChanged();
  };
  switch (key) {
    case WXK_PAGEUP: scrollTo(s.x, s.y - pageY); return;
    case WXK_PAGEDOWN: scrollTo(s.x, s.y + pageY); return;
    case WXK_UP: scrollTo(s.x, s.y - lineY); return;
    case WXK_DOWN: scrollTo(s.x, s.y + lineY); return;
    case WXK_LEFT: scrollTo(s.x - lineX, s.y); return;
    case WXK_RIGHT: scrollTo(s.x + lineX, s.y); return;
    case WXK_HOME: scrollTo(s.x, 0); return;
    case WXK_END: scrollTo(s.x, DisplaySize().height); return;
    case WXK_NUMPAD_MULTIPLY: SetZoomPercent(static_cast<std::int32_t>(FitMode::Window)); return;
    case WXK_NUMPAD_DIVIDE: SetZoomPercent(100); return;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      case '0': case WXK_NUMPAD0: SetZoomPercent(static_cast<std::int32_t>(FitMode::Window)); return;
      case '1': case WXK_NUMPAD1: SetZoomPercent(100); return;
      case '2': case WXK_NUMPAD2: SetZoomPercent(50); return;
      case '3': case WXK_NUMPAD3: SetZoomPercent(33); return;
      case '4': case WXK_NUMPAD4: SetZoomPercent(25); return;
      case '5': case WXK_NUMPAD5: SetZoomPercent(20); return;
      case '+': case '=': case WXK_NUMPAD_ADD: ZoomStep(true); return;
      case '-': case WXK_NUMPAD_SUBTRACT: ZoomStep(false); return;
      default: break;
    }
  }
  // Digits, plus and minus without Ctrl do nothing.
  if ((key >= '0' && key <= '9') || key == '+' || key == '-' || key == '=' ||
      (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) || key == WXK_NUMPAD_ADD || key == WXK_NUMPAD_SUBTRACT)
    return;
  event.Skip();
}

void ImageViewWindow::OnWheel(wxMouseEvent& event) {
  if (!context_.settings.ctrlZoom || event.ControlDown()) {
    if (event.GetWheelRotation() > 0)
      ZoomStep(true);
    else if (event.GetWheelRotation() < 0)
      ZoomStep(false);
    return;
  }
  event.Skip();
  CallAfter([this] { OnScrollChanged(); });
}

void ImageViewWindow::OnMiddleDown(wxMouseEvent& event) {
  if (event.ShiftDown() || event.ControlDown())
    SetZoomPercent(100);
  else
    FitZoom(FitMode::Window);
}

void ImageViewWindow::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!events_.pointerMoved) return;
  const IntRect r = GetImageRect();
  const IntPoint s = ScrollPosition();
  const wxPoint p = event.GetPosition();
  if (r.Contains(p.x + s.x, p.y + s.y))
    events_.pointerMoved(IntPoint{p.x, p.y});
  else
    events_.pointerMoved(std::nullopt);
}

void ImageViewWindow::OnLeave(wxMouseEvent& event) {
  event.Skip();
  if (events_.pointerMoved) events_.pointerMoved(std::nullopt);
}

void ImageViewWindow::OnZoomGesture(wxZoomGestureEvent& event) {
  if (event.IsGestureStart()) {
    lastGestureFactor_ = event.GetZoomFactor();
    return;
  }
  // The toolkit gives a scale factor; the change of the finger distance is taken as that
  // change over half the screen height.
  const std::int32_t screen = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y, this);
  const std::int32_t change =
      static_cast<std::int32_t>((event.GetZoomFactor() - lastGestureFactor_) * screen / 2);
  if (const auto percent = PinchZoomPercent(zoom_, change, screen)) {
    lastGestureFactor_ = event.GetZoomFactor();
    SetZoomPercent(*percent);
  }
}

void ImageViewWindow::OnPanGesture(wxPanGestureEvent& event) {
  const wxPoint delta = event.GetDelta();
  if (delta.x == 0 && delta.y == 0) {
    event.Skip();
    return;
  }
  ScrollByDelta(delta.x, delta.y);
}

}  // namespace lumavist::view
