// Paints the image view's client area: the workspace round the picture, the picture (an
// image through its display copy, a live picture through the capture engine), the
// measurements and the overlays, through a device context or a graphics context. Holds what
// painting caches and counts: the display copy, the uploaded bitmap, the draw statistics and
// the live draw's failures and measures.
#pragma once

#include <cstdint>

#include <wx/bitmap.h>

#include "ravek/ravek.h"
#include "view/display_copy.h"
#include "view/view_overlays.h"
#include "view/paint_statistics.h"
#include "view/view_geometry.h"

class wxDC;
class wxGraphicsContext;
class wxMemoryDC;

namespace lumavist::view {

class ImageViewWindow;

// The wxDC path or the wxGraphicsContext path.
enum class DrawPath { DeviceContext, GraphicsContext };

class ViewPainter {
 public:
  explicit ViewPainter(ImageViewWindow& view) : view_(view), overlay_(view) {}
  ViewPainter(const ViewPainter&) = delete;
  ViewPainter& operator=(const ViewPainter&) = delete;

  // The window's paint event.
  void OnPaint();
  // What a paint of the current path draws, into a memory DC of the client size.
  void PaintInto(wxMemoryDC& dc);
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
  void SetPath(DrawPath path) { drawPath_ = path; }
  void SetInterpolation(std::int32_t mode) { interpolation_ = mode; }
  const DisplayCopy& Copy() const { return copy_; }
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

  ImageViewWindow& view_;
  ViewOverlays overlay_;
  DrawPath drawPath_ = DrawPath::DeviceContext;
  std::int32_t interpolation_ = kInterpAuto;
  DisplayCopy copy_;
  wxBitmap uploaded_;        // the graphics-context bitmap of the visible part
  DrawRects uploadedRects_;  // what it shows
  bool uploadStale_ = true;
  PaintStatistics statistics_;
  std::uint32_t failedLiveDraws_ = 0;
  bool liveMeasures_ = false;
  RavekOverlayRecord liveRecord_{};
};

}  // namespace lumavist::view
