// The image view window: one picture (a packed image) scrolled and zoomed in a client
// area, painted through a device context or a graphics context, with the zoom keys, wheel,
// middle button and gestures. The arithmetic lives in zoom.h, view_geometry.h and
// display_copy.h; this class holds the state and answers the toolkit's events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "image/packed_dib.h"
#include "view/display_copy.h"
#include "view/grid.h"
#include "view/image_view.h"
#include "view/paint_statistics.h"
#include "view/view_geometry.h"
#include "view/zoom.h"

class wxGraphicsContext;
class wxMemoryDC;
class wxZoomGestureEvent;
class wxPanGestureEvent;

namespace lumavist {
struct AppContext;
}

namespace lumavist::view {

// View kinds of the image windows: image, live camera, playback, SER, live stitching,
// live focus stacking.
enum class ViewKind : std::int32_t { Image = 0, Live = 1, Playback = 2, Ser = 3, Stitch = 4, FocusStack = 5 };

// The wxDC path or the wxGraphicsContext path.
enum class DrawPath { DeviceContext, GraphicsContext };

// What the view tells its frame.
struct ViewEvents {
  std::function<void(ZoomFraction)> zoomChanged;                // rulers rescale, zoom text
  std::function<void(IntPoint)> originChanged;                  // image corner from the view's corner
  std::function<void(std::optional<IntPoint>)> pointerMoved;    // view client point, none outside
  std::function<void()> statusChanged;                          // status texts changed
};

class ImageViewWindow final : public wxScrolled<wxWindow>, public ScopeView {
 public:
  // Takes the document; an empty one makes a view without a picture.
  ImageViewWindow(wxWindow* parent, AppContext& context, image::PackedDib document, const wxString& path,
                  wxWindowID id = wxID_ANY);
  ~ImageViewWindow() override;

  // ScopeView.
  wxString Path() const override { return path_; }
  void ActivateFrame() override;
  bool NeedsSaving() const override { return false; }

  bool HasImage() const { return static_cast<bool>(image_); }
  const image::PackedDib& Image() const { return image_; }
  PixelSize ImageSize() const;
  PixelSize DisplaySize() const { return ScaledSize(ImageSize(), zoom_); }

  ZoomFraction Zoom() const { return zoom_; }
  // Shows another picture in place of the current one (the next frame of a sequence);
  // the zoom stays. An invalid image leaves the view without a picture.
  void ReplaceImage(image::PackedDib image);
  // Clamped; keeps the picture's centre in place.
  void SetZoom(ZoomFraction z);
  void FitZoom(FitMode mode);
  // A negative percent is a fit mode. Nothing without a picture.
  void SetZoomPercent(std::int32_t percent);
  // Zoom In / Zoom Out through the steps, keeping the point under the window centre.
  bool ZoomStep(bool zoomIn);

  IntRect GetImageRect() const;
  IntPoint ScrollPosition() const;
  bool ClientCentreToImage(IntPoint& out) const;
  void CentreOnImagePoint(IntPoint point);
  void ScrollByDelta(std::int32_t dx, std::int32_t dy);

  DrawPath GetDrawPath() const { return drawPath_; }
  void SetDrawPath(DrawPath path);
  void SetInterpolation(std::int32_t mode);
  const DisplayCopy& CurrentDisplayCopy() const { return copy_; }

  GridState& Grid() { return grid_; }
  void SetGridMode(GridMode mode);

  // Texts of the status panes 149, 152, 154, 156, 158 and 283.
  std::array<wxString, 6> StatusTexts() const;

  // What a paint of the current path draws, into a memory DC of the client size (the
  // pixels a paint puts on the screen).
  void PaintInto(wxMemoryDC& dc);

  ViewEvents& Events() { return events_; }
  std::uint32_t DrawCount() const { return statistics_.Count(); }

 private:
  void OnPaint(wxPaintEvent& event);
  void PaintDeviceContext(wxDC& dc);
  void PaintGraphicsContext(wxGraphicsContext& gc);
  void OnKeyDown(wxKeyEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnMiddleDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnScrollChanged();
  void OnZoomGesture(wxZoomGestureEvent& event);
  void OnPanGesture(wxPanGestureEvent& event);
  void ApplyDisplaySize();
  void NotifyOrigin();
  void DropCachedCopies();
  void WriteStatistics(const char* name, std::uint32_t start);
  void MakeUndoHistory();

  AppContext& context_;
  image::PackedDib image_;
  wxString path_;
  ZoomFraction zoom_{1, 1};
  DrawPath drawPath_ = DrawPath::DeviceContext;
  std::int32_t interpolation_ = kInterpAuto;
  DisplayCopy copy_;
  wxBitmap uploaded_;          // the graphics-context bitmap of the visible part
  DrawRects uploadedRects_;    // what it shows
  bool uploadStale_ = true;
  GridState grid_;
  ViewEvents events_;
  IntPoint lastScroll_{-1, -1};
  double lastGestureFactor_ = 1.0;
  PaintStatistics statistics_;
};

}  // namespace lumavist::view
