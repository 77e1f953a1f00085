// The image view as each piece of its window sees it (painter, overlays, input, history,
// tool window): the toolkit window, the program's context, where the picture lies in the
// client area and the measurements drawn over it. Each piece's own face adds what that
// piece alone needs; the window implements them all, so no piece knows the window class.
#pragma once

#include <wx/scrolwin.h>

#include "view/view_geometry.h"
#include "view/zoom.h"

namespace lumavist {
struct AppContext;
}
namespace lumavist::measure {
class MeasurementSet;
}

namespace lumavist::view {

class ViewSurface {
 public:
  virtual ~ViewSurface() = default;

  // The window: painted on, bound to, scrolled, the parent of what the piece opens.
  virtual wxScrolled<wxWindow>& Canvas() = 0;
  virtual AppContext& Context() const = 0;
  // A picture to show: the image, or for live kinds a capture with a picture size.
  virtual bool HasPicture() const = 0;
  // Live and playback views show the capture engine's picture, not an image of their own.
  virtual bool IsLiveKind() const = 0;
  virtual PixelSize ImageSize() const = 0;
  virtual PixelSize DisplaySize() const = 0;
  virtual ZoomFraction Zoom() const = 0;
  // The picture's rectangle in document coordinates, and the scroll position.
  virtual IntRect GetImageRect() const = 0;
  virtual IntPoint ScrollPosition() const = 0;
  // The measurements drawn on the view; null once the window is going.
  virtual measure::MeasurementSet* MeasurementsIfAny() = 0;
  virtual const measure::MeasurementSet* MeasurementsIfAny() const = 0;
  // The set drawn over the picture, its zoom and scroll kept to the view's.
  virtual void PrepareMeasurementView() = 0;
};

}  // namespace lumavist::view
