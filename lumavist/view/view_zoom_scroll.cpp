// The image view's zoom and scrolling: zoom steps and fits keeping the picture's centre,
// scrolling by deltas and to image points, and the status texts that follow.
#include <algorithm>

#include <wx/settings.h>

#include "settings/mul_div.h"
#include "view/image_view_window.h"

namespace lumavist::view {

// Zooms around the image point at the window centre: that point is worked out with the old zoom,
// then scrolled back to the centre with the new one. An axis on which the picture fits in the
// window uses the image's middle and scroll position 0.
void ImageViewWindow::SetZoom(ZoomFraction z) {
  z = ClampZoom(z);
  if (!HasPicture()) {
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
    // The centre point, scroll position and old display size above belong to the old zoom, so they
    // must be read before this assignment.
    zoom_ = z;
    const PixelSize display = DisplaySize();
    if (!(display == oldDisplay)) {
      DropCachedCopies();
      // The virtual size has to grow before Scroll, because wxWidgets limits a scroll position to
      // the virtual size.
      SetVirtualSize(display.width, display.height);
      // With a client width of 800, a scroll position of 600 and zoom 1/1, cx is 1000; at 2/1 the
      // new position is 1000 * 2 - 400 = 1600.
      const std::int32_t nx =
          c.x < display.width ? std::max(settings::MulDiv(cx, z.numerator, z.denominator) - c.x / 2, 0) : 0;
      const std::int32_t ny =
          c.y < display.height ? std::max(settings::MulDiv(cy, z.numerator, z.denominator) - c.y / 2, 0) : 0;
      Scroll(nx, ny);
      // Recorded here so that a later OnScrollChanged does not report the same move again.
      lastScroll_ = ScrollPosition();
      NotifyOrigin();
      Refresh();
    }
  }
  // Sent even when clamping left the zoom as it was, and also without a picture.
  if (events_.zoomChanged) events_.zoomChanged(zoom_);
  StatusChanged();
}

void ImageViewWindow::StatusChanged() {
  if (events_.statusChanged) events_.statusChanged();
  PushStatus();
}

void ImageViewWindow::FitZoom(FitMode mode) {
  const PixelSize size = ImageSize();
  if (size.width <= 0 || size.height <= 0) return;
  // The client size without scroll bars.
  wxSize c = GetClientSize();
  const std::int32_t vbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  const std::int32_t hbar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  // A horizontal bar takes height and a vertical bar takes width, so each thickness goes back to
  // the other axis. A thumb shorter than its range shows that the bar is in use.
  if (HasScrollbar(wxHORIZONTAL) && GetScrollThumb(wxHORIZONTAL) < GetScrollRange(wxHORIZONTAL)) c.y += hbar;
  if (HasScrollbar(wxVERTICAL) && GetScrollThumb(wxVERTICAL) < GetScrollRange(wxVERTICAL)) c.x += vbar;
  const std::int32_t p = FitZoomPercent(mode, size.width, size.height, c.x, c.y, vbar, hbar);
  if (p <= 0) return;
  // SetZoom still clamps, so a fit of 3 percent ends at 1/20.
  SetZoom({p, 100});
}

void ImageViewWindow::SetZoomPercent(std::int32_t percent) {
  if (!HasPicture()) return;
  // Values -1 to -3 are the FitMode values; anything lower is ignored. A percent of 0 goes on to
  // SetZoom, where ClampZoom turns it into the smallest zoom.
  if (percent < 0) {
    if (percent >= -3) FitZoom(static_cast<FitMode>(percent));
    return;
  }
  SetZoom({percent, 100});
}

bool ImageViewWindow::ActualSizeEnabled() const {
  if (IsLiveKind()) return capture_ && ravek_fsource(capture_);
  // Comparing the two parts also recognises 100/100, which SetZoomPercent stores unreduced.
  return HasImage() && zoom_.numerator != zoom_.denominator;
}

bool ImageViewWindow::ZoomStep(bool zoomIn) {
  // A live view steps only while its engine delivers pictures, not on a known size alone.
  if (IsLiveKind() ? !(capture_ && ravek_fsource(capture_)) : !HasPicture()) return false;
  const std::optional<ZoomFraction> next = NextZoomStep(zoom_, zoomIn);
  if (!next) return false;
  IntPoint centre;
  // Must be read before SetZoom changes the zoom and scroll position. If the window centre lies
  // off the picture, SetZoom's own centring stands.
  const bool remembered = ClientCentreToImage(centre);
  SetZoom(*next);
  if (remembered) CentreOnImagePoint(centre);
  return true;
}

bool ImageViewWindow::ClientCentreToImage(IntPoint& out) const {
  if (!HasPicture()) return false;
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const IntRect r = GetImageRect();
  const std::int32_t x = c.x / 2 + s.x, y = c.y / 2 + s.y;
  if (!r.Contains(x, y) || r.Width() == 0 || r.Height() == 0) return false;
  const PixelSize size = ImageSize();
  // Scales by the displayed rectangle: 250 pixels into a 500 wide rectangle of a 2000 wide image
  // gives 1000. The product is 64-bit because position times image size can exceed 32 bits.
  out = {static_cast<std::int32_t>(std::int64_t{x - r.left} * size.width / r.Width()),
         static_cast<std::int32_t>(std::int64_t{y - r.top} * size.height / r.Height())};
  return true;
}

void ImageViewWindow::CentreOnImagePoint(IntPoint p) {
  if (!HasPicture()) return;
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
  // Positive deltas move the view towards the top left: from 300, a dx of 50 gives 250. The floor
  // at 0 also keeps out -1, which wxWidgets reads as "leave this axis alone".
  Scroll(std::max(s.x - dx, 0), std::max(s.y - dy, 0));
  OnScrollChanged();
  Refresh();
}

void ImageViewWindow::OnScrollChanged() {
  const IntPoint s = ScrollPosition();
  // A scroll stopped at an edge changes no position, so the origin is not announced again.
  if (s == lastScroll_) return;
  lastScroll_ = s;
  NotifyOrigin();
  Refresh();
}

// Unlike ClientCentreToImage, this does not test whether the centre lies on the picture, so the
// result can fall outside the image.
IntPoint ImageViewWindow::ClientCentreImagePoint() const {
  const wxSize c = GetClientSize();
  const IntPoint s = ScrollPosition();
  const IntRect r = GetImageRect();
  if (zoom_.numerator <= 0) return {};
  return {settings::MulDiv(c.x / 2 + s.x - r.left, zoom_.denominator, zoom_.numerator),
          settings::MulDiv(c.y / 2 + s.y - r.top, zoom_.denominator, zoom_.numerator)};
}

}  // namespace lumavist::view
