#include "view/view_painter.h"

#include <memory>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/stopwatch.h>

#include "context/app_context.h"
#include "measure/draw/wx_draw_targets.h"
#include "shell/shell_message.h"
#include "shell/startup_state.h"
#include "view/image_view_window.h"
#include "view/render_nearest.h"

namespace lumavist::view {

using image::PackedDib;

namespace {

// Workspace colour around the picture.
wxColour WorkspaceColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE); }

std::uint32_t TickCount() { return static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetLo()); }

}  // namespace

void ViewPainter::OnPaint() {
  const std::uint32_t start = TickCount();
  if (drawPath_ == DrawPath::GraphicsContext) {
    wxPaintDC dc(&view_);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    PaintGraphicsContext(*gc);
    // Handing the finished frame to the window is this path's present.
    const std::uint32_t present = TickCount();
    gc->Flush();
    gc.reset();
    if (auto line = statistics_.RecordPresent(view_.context_.startup.diagnosticLevel, present, TickCount()))
      shell::DiagnosticLine(1, wxString::FromUTF8(*line));
    WriteStatistics("OnDrawDX", start);
    return;
  }
  wxAutoBufferedPaintDC dc(&view_);
  PaintDeviceContext(dc);
  WriteStatistics("OnDraw", start);
}

void ViewPainter::PaintInto(wxMemoryDC& dc) {
  if (drawPath_ == DrawPath::GraphicsContext) {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) PaintGraphicsContext(*gc);
    return;
  }
  PaintDeviceContext(dc);
}

void ViewPainter::WriteStatistics(const char* name, std::uint32_t start) {
  if (auto line = statistics_.Record(view_.context_.startup.diagnosticLevel, name, start, TickCount()))
    shell::DiagnosticLine(1, wxString::FromUTF8(*line));
}

void ViewPainter::PaintDeviceContext(wxDC& dc) {
  const wxSize c = view_.GetClientSize();
  const IntRect client{0, 0, c.x, c.y};
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  const DrawRects rects = view_.HasPicture() ? ComputeDrawRects(view_.ImageSize(), r, {c.x, c.y}, s, view_.zoom_) : DrawRects{};
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  const bool drawsPicture = view_.HasPicture() && destSize.width > 0 && destSize.height > 0;
  // Only the workspace around the picture is filled; the picture covers its own area.
  dc.SetBrush(wxBrush(WorkspaceColour()));
  dc.SetPen(*wxTRANSPARENT_PEN);
  const IntRect shown = drawsPicture ? IntRect{r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y} : IntRect{};
  for (const IntRect& band : BackgroundBands(client, shown, IntRect{}))
    dc.DrawRectangle(band.left, band.top, band.Width(), band.Height());
  if (!drawsPicture) return;
  if (view_.IsLiveKind()) {
    DrawLiveDeviceContext(dc, r, rects);
    DrawMeasurementsDeviceContext(dc);  // measurements lie over the live picture as over an image
    if (view_.liveOverlay_.deviceContext) view_.liveOverlay_.deviceContext(dc, view_.PictureClientRect());
    if (view_.NeedsOverlayPass()) overlay_.Draw(dc);
    return;
  }
  PrepareDisplayCopy(copy_, view_.image_, rects.source, destSize, interpolation_,
                     view_.context_.startup.displayCopyBudget);
  wxImage picture;
  if (copy_ && copy_.resampled)
    picture = RenderNearest(copy_.image, {0, 0, destSize.width, destSize.height}, destSize);
  else
    picture = RenderNearest(copy_ ? copy_.image : view_.image_, rects.source, destSize);
  if (picture.IsOk())
    dc.DrawBitmap(wxBitmap(picture), r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y);
  DrawMeasurementsDeviceContext(dc);
  if (view_.NeedsOverlayPass()) overlay_.Draw(dc);
}

void ViewPainter::PaintGraphicsContext(wxGraphicsContext& gc) {
  const wxSize c = view_.GetClientSize();
  gc.SetBrush(wxBrush(WorkspaceColour()));
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.DrawRectangle(0, 0, c.x, c.y);
  if (!view_.HasPicture()) return;
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  const PixelSize size = view_.ImageSize();
  const DrawRects rects = ComputeDrawRects(size, r, {c.x, c.y}, s, view_.zoom_);
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  if (destSize.width <= 0 || destSize.height <= 0) return;
  if (view_.IsLiveKind()) {
    DrawLiveGraphicsContext(gc, r);
    DrawMeasurementsGraphicsContext(gc);
    if (view_.liveOverlay_.graphicsContext) view_.liveOverlay_.graphicsContext(gc, view_.PictureClientRect());
    if (view_.NeedsOverlayPass()) overlay_.Draw(gc);
    return;
  }
  // Deep and 16-bit grey images are drawn from their whole converted copy.
  const std::uint16_t bits = view_.image_.Header().biBitCount;
  const bool converts = bits > 8 && bits != 24 && bits != 32;
  if (converts && !copy_) PrepareDisplayCopy(copy_, view_.image_, {0, 0, size.width, size.height}, size, kInterpOff, 0);
  const PackedDib& source = converts ? copy_.image : view_.image_;
  if (!source) return;
  // The bitmap holds the visible part at display size (nearest pixels); it is made again
  // only when what is visible changed. The context's own scaling filters, so it draws 1:1.
  if (uploadStale_ || !uploaded_.IsOk() || !(uploadedRects_ == rects)) {
    const wxImage picture = RenderNearest(source, rects.source, destSize);
    uploaded_ = picture.IsOk() ? wxBitmap(picture) : wxBitmap();
    uploadedRects_ = rects;
    uploadStale_ = false;
  }
  if (uploaded_.IsOk())
    gc.DrawBitmap(uploaded_, r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y,
                  destSize.width, destSize.height);
  DrawMeasurementsGraphicsContext(gc);
  if (view_.NeedsOverlayPass()) overlay_.Draw(gc);
}

void ViewPainter::DrawLiveDeviceContext(wxDC& dc, const IntRect& r, const DrawRects& rects) {
  const IntPoint s = view_.ScrollPosition();
  // The destination on the DC: shifted by the image rectangle's origin less the scroll.
  const RavekRoiRect destination{r.left - s.x + rects.destination.left, r.top - s.y + rects.destination.top,
                                 r.left - s.x + rects.destination.right, r.top - s.y + rects.destination.bottom};
  const RavekRoiRect source{rects.source.left, rects.source.top, rects.source.right, rects.source.bottom};
  const RavekDrawRecord record{&destination, &destination, &source, view_.liveSize_.width, view_.liveSize_.height,
                               view_.zoom_.numerator, view_.zoom_.denominator, 1, 0};
  if (ravek_draw_gdi(view_.capture_, &dc, &record, liveMeasures_ ? &liveRecord_ : nullptr) == 1) {
    // No frame yet: the picture's place is black.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(destination.left, destination.top, destination.right - destination.left,
                     destination.bottom - destination.top);
  }
}

void ViewPainter::DrawLiveGraphicsContext(wxGraphicsContext& gc, const IntRect& r) {
  const IntPoint s = view_.ScrollPosition();
  const PixelSize d = view_.DisplaySize();
  gc.PushState();
  gc.Translate(r.left - s.x, r.top - s.y);
  const RavekRoiRect destination{0, 0, d.width, d.height};
  const std::int32_t drawn = ravek_draw_dx(view_.capture_, 0, &gc, &destination, view_.liveSize_.width, view_.liveSize_.height,
                                             liveMeasures_ ? &liveRecord_ : nullptr);
  gc.PopState();
  if (drawn != 0) {
    failedLiveDraws_ = 0;
    return;
  }
  // A failed live draw is tried again a few times, not for ever: the count starts over
  // only after a draw that worked.
  if (++failedLiveDraws_ <= ImageViewWindow::kLiveDrawRetries) view_.CallAfter([this] { view_.Refresh(); });
}

void ViewPainter::DrawMeasurementsDeviceContext(wxDC& dc) {
  if (!view_.measurements_ || view_.measurements_->Layers().empty()) return;
  view_.PrepareMeasurementView();
  const wxPoint origin = dc.GetDeviceOrigin();
  dc.SetDeviceOrigin(origin.x + view_.measurements_->Selection().scrollX, origin.y + view_.measurements_->Selection().scrollY);
  {
    measure::DcDrawTarget target(dc, view_.GetFont());
    if (measure::CLayer* layer = view_.measurements_->CurrentLayer()) layer->UpdateLabelRectsGdi(target);
    view_.measurements_->DrawGdi(&target, std::nullopt);
  }
  dc.SetDeviceOrigin(origin.x, origin.y);
}

void ViewPainter::DrawMeasurementsGraphicsContext(wxGraphicsContext& gc) {
  if (!view_.measurements_ || view_.measurements_->Layers().empty()) return;
  view_.PrepareMeasurementView();
  gc.PushState();
  gc.Translate(view_.measurements_->Selection().scrollX, view_.measurements_->Selection().scrollY);
  measure::GcDrawTarget target(gc, view_.GetFont());
  view_.measurements_->UpdateLabelRectsD2D(target);
  view_.measurements_->DrawD2D(&target);
  gc.PopState();
}

}  // namespace lumavist::view
