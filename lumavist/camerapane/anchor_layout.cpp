/*
 * Computes a control's horizontal place after its dialog changed width, with one formula per
 * anchor kind.
 */
#include "camerapane/anchor_layout.h"

namespace lumavist::camerapane {

std::optional<AnchorRect> PlaceAnchor(int kind, const AnchorRect& c, const AnchorRect& cur, const AnchorRect& init) {
  const int delta = cur.right - init.right;
  const int w = cur.Width(), ow = init.Width();
  const auto at = [&c](int x, int width) { return AnchorRect{x, c.top, x + width, c.bottom}; };
  switch (kind) {
    case kAnchorStretch: return at(c.left, c.Width() + delta);
    case kAnchorRight: return at(c.left + delta, c.Width());
    case kAnchorCentre: return at((cur.right + c.left - cur.left - c.right) / 2, c.Width());
    case kAnchorHalfStretch: return at(c.left, w / 2 + c.Width() - ow / 2);
    case kAnchorHalfRight: {
      const int x = w / 2 + c.left - ow / 2;
      return at(x, c.right + delta - x);
    }
    case kAnchorMiddleRight: {
      // The control moves with the right edge but stops at the dialog's middle and narrows
      // instead. With the dialog going from 0..300 to 0..200, a control at 160..280 has e = 60 and
      // m = 100, and becomes 100..180.
      const int e = c.left + delta, m = cur.left + w / 2;
      if (e < m) return at(m, c.right + cur.right - w / 2 - cur.left - init.right);
      return at(e, c.Width());
    }
    case kAnchorRightFixed: return at(c.left + delta, c.Width());
    default: return std::nullopt;
  }
}

}  // namespace lumavist::camerapane
