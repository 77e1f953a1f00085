// Where a picture's points lie on the screen, for window tests that click on a picture as
// a person does: the view's image rectangle, scroll position and zoom taken into account.
#pragma once

#include <wx/gdicmn.h>

#include "view/image_view_window.h"

namespace lumavist::mainframe {

// The screen point of the picture point (x, y): its pixel's top-left corner.
inline wxPoint PictureOnScreen(const view::ImageViewWindow& v, int x, int y) {
  const view::IntRect r = v.GetImageRect();
  const view::IntPoint s = v.ScrollPosition();
  const view::ZoomFraction z = v.Zoom();
  return v.ClientToScreen(
      wxPoint(r.left - s.x + x * z.numerator / z.denominator, r.top - s.y + y * z.numerator / z.denominator));
}

}  // namespace lumavist::mainframe
