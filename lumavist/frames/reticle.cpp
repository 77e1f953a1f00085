/*
 * Turns a reticle centre in picture pixels into client-pixel strokes, and keeps the centre and
 * mode consistent when a command comes or the picture changes size. The functions hold no state of
 * their own; ApplyReticleCommand alone changes the caller's ReticleState. Zoom n/d scales picture
 * to client pixels in ReticleStrokesFor, and CentreOfWindow applies the inverse.
 */
#include "frames/reticle.h"

#include <algorithm>

#include "settings/mul_div.h"

namespace lumavist::frames {

using settings::MulDiv;

ReticleStrokes ReticleStrokesFor(ReticleKind kind, ReticleCentre centre, std::int32_t n, std::int32_t d,
                                 std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                 std::int32_t dpiX, std::int32_t dpiY) {
  ReticleStrokes s;
  if (kind == ReticleKind::None || centre.x < 0 || centre.y < 0 || n <= 0 || d <= 0) return s;
  const std::int32_t X = MulDiv(centre.x, n, d) + left;
  const std::int32_t Y = MulDiv(centre.y, n, d) + top;
  const std::int32_t W = right - left, H = bottom - top, M = std::min(W, H);
  // The gap grows with the screen resolution: 3 pixels at 96 dpi, 6 at 192.
  const std::int32_t gx = MulDiv(3, dpiX, 96), gy = MulDiv(3, dpiY, 96);
  if (kind == ReticleKind::Crosshairs) {
    // Two diagonals x - y = X - Y -/+ g and two anti-diagonals x + y = X + Y -/+ g, from
    // the top edge to the bottom edge.
    for (const std::int32_t c : {X - Y - gx, X - Y + gx}) s.lines.push_back({c + top, top, c + bottom, bottom});
    // With X = 100, Y = 80, gx = 3 and a picture from y = 0 to 200, the first c is 177 and the
    // line runs from (177, 0) to (-23, 200). Ends may lie left or right of the picture; nothing is
    // clipped here.
    for (const std::int32_t c : {X + Y - gx, X + Y + gx}) s.lines.push_back({c - top, top, c - bottom, bottom});
    return s;
  }
  if (kind == ReticleKind::Circle) {
    s.lines.push_back({X - W / 4, Y, X + W / 4, Y});
    s.lines.push_back({X, Y - H / 4, X, Y + H / 4});
  } else {
    // The four arms stop short of the centre, so the aimed point stays uncovered.
    s.lines.push_back({X - W / 4, Y, X - gx, Y});
    s.lines.push_back({X + gx, Y, X + W / 4, Y});
    s.lines.push_back({X, Y - H / 4, X, Y - gy});
    s.lines.push_back({X, Y + gy, X, Y + H / 4});
  }
  s.circles.push_back({X, Y, M / 16});
  s.circles.push_back({X, Y, M / 12});
  return s;
}

ReticleCentre CentreOfWindow(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t scrollX,
                             std::int32_t scrollY, std::int32_t pictureLeft, std::int32_t pictureTop,
                             std::int32_t n, std::int32_t d) {
  if (n <= 0 || d <= 0) return {};
  const std::int32_t zx = clientWidth / 2 + scrollX - pictureLeft;
  const std::int32_t zy = clientHeight / 2 + scrollY - pictureTop;
  // Swapping n and d undoes the zoom: at 1/2, 300 client pixels become 600 picture pixels.
  return {MulDiv(zx, d, n), MulDiv(zy, d, n)};
}

bool ApplyReticleCommand(ReticleState& state, ReticleKind command, std::int32_t pictureWidth,
                         std::int32_t pictureHeight, ReticleCentre middle) {
  // The mode decides, not the kind: a reticle still drawn after the mouse left its mode is not
  // switched off but gets its mode back, with its centre untouched.
  if (state.mode == command) {
    state.kind = ReticleKind::None;
    state.mode = ReticleKind::None;
    return true;
  }
  state.mode = command;
  if (state.kind != command) {
    state.kind = command;
    const bool inside = state.centre.x >= 0 && state.centre.x < pictureWidth && state.centre.y >= 0 &&
                        state.centre.y < pictureHeight;
    if (!inside) state.centre = middle;
  }
  return false;
}

ReticleCentre KeptReticleCentre(ReticleCentre current, std::int32_t pictureWidth, std::int32_t pictureHeight,
                                ReticleCentre kept) {
  const auto beyond = [&](ReticleCentre c) { return c.x > pictureWidth || c.y > pictureHeight; };
  if (current.x >= 0 && current.y >= 0 && !beyond(current)) return current;
  // An unset kept centre is not beyond the picture, so it passes through and stays unset.
  return beyond(kept) ? ReticleCentre{} : kept;
}

}  // namespace lumavist::frames
