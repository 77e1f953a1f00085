// How an anchored control of a camera dialog follows the dialog's width.
#pragma once

#include <optional>

namespace lumavist::camerapane {

struct AnchorRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const AnchorRect&, const AnchorRect&) = default;
};

// Anchor kinds.
inline constexpr int kAnchorStretch = 1, kAnchorRight = 2, kAnchorCentre = 4, kAnchorHalfStretch = 32,
                     kAnchorHalfRight = 64, kAnchorMiddleRight = 128, kAnchorRightFixed = 256;

// The control's new rectangle (heights never change), from its rectangle `c` at creation,
// the dialog's current and initial rectangles. Nullopt for an unknown kind (left alone).
std::optional<AnchorRect> PlaceAnchor(int kind, const AnchorRect& c, const AnchorRect& current,
                                      const AnchorRect& initial);

}  // namespace lumavist::camerapane
