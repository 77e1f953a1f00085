// What a window drawing something live over its image adds to the view: the picture itself
// from its own frames (instead of the image), a small live picture over it, and the mouse
// and keys over that small picture. The live focus-stacking window's inset is the one.
#pragma once

#include "view/mouse_machine.h"
#include "view/view_geometry.h"

class wxDC;
class wxGraphicsContext;

namespace lumavist::view {

class ViewLiveInset {
 public:
  virtual ~ViewLiveInset() = default;
  // Graphics path: draws the picture into `picture` (client pixels) from the newest frame
  // handed over; false when it has none (the view then draws its image).
  virtual bool DrawPicture(wxGraphicsContext& gc, const IntRect& picture) = 0;
  // Drawn last, over everything, in client pixels of a client area of `client`.
  virtual void Draw(wxDC& dc, PixelSize client) = 0;
  virtual void Draw(wxGraphicsContext& gc, PixelSize client) = 0;
  // Mouse and keys in client pixels. `taken`: the view's own handling is skipped; `capture`
  // and `release` the mouse; `cursor` to show; `repaint` the view.
  struct Reaction {
    bool taken = false, capture = false, release = false, repaint = false;
    ViewCursor cursor = ViewCursor::Unchanged;
  };
  virtual Reaction LeftDown(IntPoint client, PixelSize clientSize) = 0;
  virtual Reaction Motion(IntPoint client, PixelSize clientSize) = 0;
  virtual Reaction LeftUp() = 0;
  virtual Reaction Key() = 0;
  // The window's close question opens (true) or was answered with staying open (false):
  // while it is open nothing live changes the picture the question is about.
  virtual void CloseQuestion(bool open) = 0;
};

}  // namespace lumavist::view
