/*
 * Draws one frame of the view's client area, through a wxDC or a wxGraphicsContext as drawPath_
 * says, for the window's paint event or for a memory DC. Both paths build up in the same order:
 * workspace, picture, measurements, live overlay, overlays, then the inset, so each step covers
 * the ones before it. Document coordinates become client pixels by subtracting the scroll
 * position. The paths share copy_ and buffer_; the graphics path also remembers in uploadedRects_
 * what the buffer holds, so whoever changes the pixels has to call DropCachedCopies or the old
 * picture stays.
 */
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
#include "measure/measurement.h"
#include "measure/measurement_set.h"
#include "shell/shell_message.h"
#include "shell/startup_state.h"
#include "view/render_nearest.h"

namespace lumavist::view {

using image::PackedDib;

namespace {

// Workspace colour around the picture.
wxColour WorkspaceColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE); }

// The low 32 bits of the millisecond clock wrap about every 49.7 days, so only the unsigned
// difference of two readings has a meaning.
std::uint32_t TickCount() { return static_cast<std::uint32_t>(wxGetLocalTimeMillis().GetLo()); }

}  // namespace

// Either path creates its paint DC first, which the toolkit requires in a paint handler. If no
// graphics context can be made, the frame is left undrawn and no statistics are recorded.
void ViewPainter::OnPaint() {
  const std::uint32_t start = TickCount();
  if (drawPath_ == DrawPath::GraphicsContext) {
    wxPaintDC dc(&view_.Canvas());
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    PaintGraphicsContext(*gc);
    // Handing the finished frame to the window is this path's present.
    const std::uint32_t present = TickCount();
    // Flushing and destroying the context before the end tick is read counts any drawing still
    // pending as present time.
    gc->Flush();
    gc.reset();
    if (auto line = statistics_.RecordPresent(view_.Context().startup.diagnosticLevel, present, TickCount()))
      shell::DiagnosticLine(1, wxString::FromUTF8(*line));
    WriteStatistics("OnDrawDX", start);
    return;
  }
  wxAutoBufferedPaintDC dc(&view_.Canvas());
  PaintDeviceContext(dc);
  // Written while dc still exists, so where the DC is buffered, its copy to the window happens
  // afterwards and is not in this time.
  WriteStatistics("OnDraw", start);
}

// Runs the same drawing as OnPaint but records no statistics. It still uses and updates the cached
// copies and the count of failed live draws.
void ViewPainter::PaintInto(wxMemoryDC& dc) {
  if (drawPath_ == DrawPath::GraphicsContext) {
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (gc) PaintGraphicsContext(*gc);
    return;
  }
  PaintDeviceContext(dc);
}

// The end tick is read here, so the call belongs after the work being timed.
void ViewPainter::WriteStatistics(const char* name, std::uint32_t start) {
  if (auto line = statistics_.Record(view_.Context().startup.diagnosticLevel, name, start, TickCount()))
    shell::DiagnosticLine(1, wxString::FromUTF8(*line));
}

void ViewPainter::PaintDeviceContext(wxDC& dc) {
  const wxSize c = view_.Canvas().GetClientSize();
  const IntRect client{0, 0, c.x, c.y};
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  // Without a picture the empty rectangles give a destination of size 0, and the frame ends after
  // the workspace.
  const DrawRects rects = view_.HasPicture() ? ComputeDrawRects(view_.ImageSize(), r, {c.x, c.y}, s, view_.Zoom()) : DrawRects{};
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  const bool drawsPicture = view_.HasPicture() && destSize.width > 0 && destSize.height > 0;
  // Only the workspace around the picture is filled; the picture covers its own area.
  dc.SetBrush(wxBrush(WorkspaceColour()));
  dc.SetPen(*wxTRANSPARENT_PEN);
  // The whole picture in client pixels, parts outside the window included: an image rectangle
  // starting at 10 with a scroll of 30 starts at -20.
  const IntRect shown = drawsPicture ? IntRect{r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y} : IntRect{};
  for (const IntRect& band : BackgroundBands(client, shown, IntRect{}))
    dc.DrawRectangle(band.left, band.top, band.Width(), band.Height());
  if (!drawsPicture) return;
  if (view_.IsLiveKind()) {
    DrawLiveDeviceContext(dc, r, rects);
    DrawMeasurementsDeviceContext(dc);  // measurements lie over the live picture as over an image
    if (view_.LiveOverlay().deviceContext) view_.LiveOverlay().deviceContext(dc, view_.PictureClientRect());
    if (view_.NeedsOverlayPass()) overlay_.Draw(dc);
    return;
  }
  PrepareDisplayCopy(copy_, view_.Image(), rects.source, destSize, interpolation_,
                     view_.Context().startup.displayCopyBudget);
  // A resampled copy already has the display size, so it is read from 0, 0; otherwise rects.source
  // picks the visible part in image pixels. With 400 by 300 image pixels shown at 200 by 150, the
  // resampled copy is read as 200 by 150, the unresampled one as 400 by 300.
  const wxBitmap& picture =
      copy_ && copy_.resampled
          ? buffer_.Render(copy_.image, {0, 0, destSize.width, destSize.height}, destSize)
          : buffer_.Render(copy_ ? copy_.image : view_.Image(), rects.source, destSize);
  // rects.destination counts from the image rectangle's corner. With that corner at 10, a
  // destination starting at 20 and a scroll of 30, the bitmap lands at client x 0.
  if (picture.IsOk())
    dc.DrawBitmap(picture, r.left + rects.destination.left - s.x, r.top + rects.destination.top - s.y);
  DrawMeasurementsDeviceContext(dc);
  // An image window fed from a live camera (live stitching) draws the live frame over its image.
  if (view_.LiveOverlay().deviceContext) view_.LiveOverlay().deviceContext(dc, view_.PictureClientRect());
  if (view_.NeedsOverlayPass()) overlay_.Draw(dc);
  if (ViewLiveInset* inset = view_.LiveInset()) inset->Draw(dc, {c.x, c.y});
}

void ViewPainter::PaintGraphicsContext(wxGraphicsContext& gc) {
  const wxSize c = view_.Canvas().GetClientSize();
  gc.SetBrush(wxBrush(WorkspaceColour()));
  gc.SetPen(*wxTRANSPARENT_PEN);
  // Unlike the device path, this fills the whole client area and lets the picture cover it.
  gc.DrawRectangle(0, 0, c.x, c.y);
  if (!view_.HasPicture()) return;
  const IntRect r = view_.GetImageRect();
  const IntPoint s = view_.ScrollPosition();
  const PixelSize size = view_.ImageSize();
  const DrawRects rects = ComputeDrawRects(size, r, {c.x, c.y}, s, view_.Zoom());
  const PixelSize destSize{rects.destination.Width(), rects.destination.Height()};
  if (destSize.width <= 0 || destSize.height <= 0) return;
  if (view_.IsLiveKind()) {
    DrawLiveGraphicsContext(gc, r);
    DrawMeasurementsGraphicsContext(gc);
    if (view_.LiveOverlay().graphicsContext) view_.LiveOverlay().graphicsContext(gc, view_.PictureClientRect());
    if (view_.NeedsOverlayPass()) overlay_.Draw(gc);
    return;
  }
  ViewLiveInset* inset = view_.LiveInset();
  // When the inset draws the picture itself, the buffer and the live overlay are skipped and the
  // frame ends here. When it returns false, the image is drawn as usual and the inset is added at
  // the end.
  if (inset && inset->DrawPicture(gc, view_.PictureClientRect())) {
    DrawMeasurementsGraphicsContext(gc);
    if (view_.NeedsOverlayPass()) overlay_.Draw(gc);
    inset->Draw(gc, {c.x, c.y});
    return;
  }
  // Deep and 16-bit grey images are drawn from their whole converted copy.
  const std::uint16_t bits = view_.Image() ? view_.Image().Header().biBitCount : 0;
  // Depths such as 16, 48 or 64 bits are converted; 8, 24 and 32 bits are drawn as they are.
  const bool converts = bits > 8 && bits != 24 && bits != 32;
  // Asking for the image's own size with interpolation off keeps the copy in image pixels, so
  // rects.source fits it as it fits the image. A copy already present is used again.
  if (converts && !copy_) PrepareDisplayCopy(copy_, view_.Image(), {0, 0, size.width, size.height}, size, kInterpOff, 0);
  const PackedDib& source = converts ? copy_.image : view_.Image();
  // Without an image (a picture its feeder draws) only the overlays are drawn.
  if (!source && view_.Image()) return;
  // The kept paint buffer holds the visible part at display size (nearest pixels), drawn
  // again only when what is visible changed. The context's own scaling filters, so it draws 1:1.
  if (source && (uploadStale_ || buffer_.GraphicsBitmap().IsNull() || !(uploadedRects_ == rects))) {
    buffer_.RenderFor(gc, source, rects.source, destSize);
    // Noted once the bitmap is drawn, so a repaint with equal rectangles, as when only an overlay
    // moved, reuses it. A bitmap that stayed null is tried again at the next paint.
    uploadedRects_ = rects;
    uploadStale_ = false;
  }
  if (source && !buffer_.GraphicsBitmap().IsNull())
    gc.DrawBitmap(buffer_.GraphicsBitmap(), r.left + rects.destination.left - s.x,
                  r.top + rects.destination.top - s.y, destSize.width, destSize.height);
  DrawMeasurementsGraphicsContext(gc);
  if (view_.LiveOverlay().graphicsContext) view_.LiveOverlay().graphicsContext(gc, view_.PictureClientRect());
  if (view_.NeedsOverlayPass()) overlay_.Draw(gc);
  if (inset) inset->Draw(gc, {c.x, c.y});
}

void ViewPainter::DrawLiveDeviceContext(wxDC& dc, const IntRect& r, const DrawRects& rects) {
  const IntPoint s = view_.ScrollPosition();
  // The destination on the DC: shifted by the image rectangle's origin less the scroll.
  const RavekRoiRect destination{r.left - s.x + rects.destination.left, r.top - s.y + rects.destination.top,
                                 r.left - s.x + rects.destination.right, r.top - s.y + rects.destination.bottom};
  const RavekRoiRect source{rects.source.left, rects.source.top, rects.source.right, rects.source.bottom};
  // The record points at the local rectangles, so it is valid only within this call.
  const RavekDrawRecord record{&destination, &destination, &source, view_.LiveSize().width, view_.LiveSize().height,
                               view_.Zoom().numerator, view_.Zoom().denominator, 1, 0};
  // With liveMeasures_ off the engine gets null, and liveRecord_ keeps its earlier values.
  if (ravek_draw_gdi(view_.LiveCapture(), &dc, &record, liveMeasures_ ? &liveRecord_ : nullptr) == 1) {
    // No frame yet: the picture's place is black.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(destination.left, destination.top, destination.right - destination.left,
                     destination.bottom - destination.top);
  }
}

// Moves the origin to the picture's corner and passes the whole display size, where the device
// path passes only the visible part.
void ViewPainter::DrawLiveGraphicsContext(wxGraphicsContext& gc, const IntRect& r) {
  const IntPoint s = view_.ScrollPosition();
  const PixelSize d = view_.DisplaySize();
  gc.PushState();
  gc.Translate(r.left - s.x, r.top - s.y);
  const RavekRoiRect destination{0, 0, d.width, d.height};
  const std::int32_t drawn = ravek_draw_dx(view_.LiveCapture(), 0, &gc, &destination, view_.LiveSize().width, view_.LiveSize().height,
                                             liveMeasures_ ? &liveRecord_ : nullptr);
  // Popped before either outcome is handled, so the measurements and overlays that follow start
  // from the client origin.
  gc.PopState();
  // Failures 1 to 3 each ask for a repaint; the fourth does not. CallAfter puts the refresh off
  // until this paint is over, and its lambda needs the painter to be alive by then.
  if (drawn != 0) {
    failedLiveDraws_ = 0;
    return;
  }
  // A failed live draw is tried again a few times, not for ever: the count starts over
  // only after a draw that worked.
  if (++failedLiveDraws_ <= kLiveDrawRetries) view_.Canvas().CallAfter([this] { view_.Canvas().Refresh(); });
}

void ViewPainter::DrawMeasurementsDeviceContext(wxDC& dc) {
  if (!view_.MeasurementsIfAny() || view_.MeasurementsIfAny()->Layers().empty()) return;
  // Comes before the selection's scroll is read below, since it brings that scroll and the zoom up
  // to date.
  view_.PrepareMeasurementView();
  const wxPoint origin = dc.GetDeviceOrigin();
  // The offset is added to the DC's present origin, not put in its place: an origin of 5 with
  // scrollX -30 gives -25.
  dc.SetDeviceOrigin(origin.x + view_.MeasurementsIfAny()->Selection().scrollX, origin.y + view_.MeasurementsIfAny()->Selection().scrollY);
  {
    measure::DcDrawTarget target(dc, measure::LabelFont(view_.Context().measure));
    // Label rectangles are measured with this target's font before drawing. Only the current
    // layer's are updated here, while the graphics path updates the set's.
    if (measure::CLayer* layer = view_.MeasurementsIfAny()->CurrentLayer()) layer->UpdateLabelRectsGdi(target);
    view_.MeasurementsIfAny()->DrawGdi(&target, std::nullopt);
  }
  // The live overlay and the overlays drawn next expect the DC's former origin.
  dc.SetDeviceOrigin(origin.x, origin.y);
}

void ViewPainter::DrawMeasurementsGraphicsContext(wxGraphicsContext& gc) {
  if (!view_.MeasurementsIfAny() || view_.MeasurementsIfAny()->Layers().empty()) return;
  view_.PrepareMeasurementView();
  // The saved state confines the scroll translation to the measurements.
  gc.PushState();
  gc.Translate(view_.MeasurementsIfAny()->Selection().scrollX, view_.MeasurementsIfAny()->Selection().scrollY);
  measure::GcDrawTarget target(gc, measure::LabelFont(view_.Context().measure));
  view_.MeasurementsIfAny()->UpdateLabelRectsD2D(target);
  view_.MeasurementsIfAny()->DrawD2D(&target);
  gc.PopState();
}

}  // namespace lumavist::view
