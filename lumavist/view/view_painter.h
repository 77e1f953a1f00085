// Paints the image view's client area: the workspace round the picture, the picture (an
// image through its display copy, a live picture through the capture engine), the
// measurements and the overlays, through a device context or a graphics context. Holds what
// painting caches and counts: the display copy, the uploaded bitmap, the draw statistics and
// the live draw's failures and measures.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/bitmap.h>

#include "ravek/ravek.h"
#include "view/display_copy.h"
#include "view/paint_buffer.h"
#include "view/view_overlays.h"
#include "view/paint_statistics.h"
#include "view/view_geometry.h"
#include "view/view_live_inset.h"

class wxDC;
class wxGraphicsContext;
class wxMemoryDC;

namespace lumavist::view {

// Live kinds: what is drawn over the live picture on each path, given the picture's
// rectangle in client pixels.
struct ViewLiveOverlayPainter {
  std::function<void(wxDC&, const IntRect&)> deviceContext;
  std::function<void(wxGraphicsContext&, const IntRect&)> graphicsContext;
};

// What the painter reads of the view beside what its overlays read.
class PaintedView : public OverlaidView {
 public:
  virtual const image::PackedDib& Image() const = 0;
  // Live kinds: the capture engine's session, the live picture size and what the live
  // window draws over it.
  virtual RavekCapture* LiveCapture() const = 0;
  virtual PixelSize LiveSize() const = 0;
  virtual const ViewLiveOverlayPainter& LiveOverlay() const = 0;
  // The shown picture's rectangle in client pixels (scrolling applied).
  virtual IntRect PictureClientRect() const = 0;
  // Whether the buffered pass with overlays is needed (ROI, grid, guides).
  virtual bool NeedsOverlayPass() const = 0;
  // Image kinds: a live picture drawn over the image, and the image drawn from its frames.
  virtual ViewLiveInset* LiveInset() const = 0;
};

// The wxDC path or the wxGraphicsContext path.
enum class DrawPath { DeviceContext, GraphicsContext };

class ViewPainter {
 public:
  explicit ViewPainter(PaintedView& view) : view_(view), overlay_(view) {}
  ViewPainter(const ViewPainter&) = delete;
  ViewPainter& operator=(const ViewPainter&) = delete;

  // The window's paint event.
  void OnPaint();
  // What a paint of the current path draws, into a memory DC of the client size.
  void PaintInto(wxMemoryDC& dc);
  // Repaints asked for after failed live draws before waiting for the next frame.
  static constexpr std::uint32_t kLiveDrawRetries = 3;
  // The picture's pixels or its placement changed: the cached copies are made again.
  void DropCachedCopies() {
    copy_ = {};
    uploadStale_ = true;
  }
  // The client area changed size: the graphics path uploads its bitmap again.
  void ClientResized() {
    if (drawPath_ == DrawPath::GraphicsContext) uploadStale_ = true;
  }

  DrawPath Path() const { return drawPath_; }
  void SetPath(DrawPath path) {
    drawPath_ = path;
    uploadStale_ = true;  // the other path draws into the same buffer
  }
  void SetInterpolation(std::int32_t mode) { interpolation_ = mode; }
  const DisplayCopy& Copy() const { return copy_; }
  const PaintBuffer& Buffer() const { return buffer_; }
  std::uint32_t DrawCount() const { return statistics_.Count(); }
  // Live pictures: draws that failed in a row, and the engine's measures of the last draw
  // (taken only while asked for).
  std::uint32_t FailedLiveDraws() const { return failedLiveDraws_; }
  void ResetFailedLiveDraws() { failedLiveDraws_ = 0; }
  void SetLiveMeasures(bool on) { liveMeasures_ = on; }
  const RavekOverlayRecord& LiveRecord() const { return liveRecord_; }

 private:
  void PaintDeviceContext(wxDC& dc);
  void PaintGraphicsContext(wxGraphicsContext& gc);
  void DrawLiveDeviceContext(wxDC& dc, const IntRect& r, const DrawRects& rects);
  void DrawLiveGraphicsContext(wxGraphicsContext& gc, const IntRect& r);
  void DrawMeasurementsDeviceContext(wxDC& dc);
  void DrawMeasurementsGraphicsContext(wxGraphicsContext& gc);
  void WriteStatistics(const char* name, std::uint32_t start);

  PaintedView& view_;
  ViewOverlays overlay_;
  DrawPath drawPath_ = DrawPath::DeviceContext;
  std::int32_t interpolation_ = kInterpAuto;
  DisplayCopy copy_;
  PaintBuffer buffer_;       // the picture either path draws, kept between paints
  DrawRects uploadedRects_;  // what the graphics-context path last drew into it
  bool uploadStale_ = true;
  PaintStatistics statistics_;
  std::uint32_t failedLiveDraws_ = 0;
  bool liveMeasures_ = false;
  RavekOverlayRecord liveRecord_{};
};

}  // namespace lumavist::view
