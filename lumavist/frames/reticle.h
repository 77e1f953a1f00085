// The reticle of a live camera view: an aiming mark (crosshairs, a circle, or a circle
// with a hole) around a centre in live-picture pixels, drawn in the reticle colour over
// the live picture. Plain geometry; the view draws the strokes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lumavist::frames {

enum class ReticleKind : std::int32_t { None = 0, Crosshairs = 1, Circle = 2, CircleHole = 3 };

// Commands of the reticle, and its default colour (COLORREF red) under Ruler/clrReticule.
inline constexpr int kCmdReticleCrosshairs = 31441, kCmdReticleCircle = 31447, kCmdReticleCircleHole = 31450,
                     kCmdReticleCenter = 31458;
inline constexpr std::uint32_t kDefaultReticleColour = 255;

struct ReticleCentre {
  std::int32_t x = -1, y = -1;  // a negative coordinate: no centre, nothing drawn
  bool operator==(const ReticleCentre&) const = default;
};

// What to stroke, in client pixels: lines (x1, y1, x2, y2) and circle outlines (x, y, r).
struct ReticleStrokes {
  std::vector<std::array<std::int32_t, 4>> lines;
  std::vector<std::array<std::int32_t, 3>> circles;
};

// The strokes for a centre at zoom n/d over the picture rectangle (client pixels; right
// and bottom exclusive) at the screen's resolution. Nothing without a kind or a centre.
ReticleStrokes ReticleStrokesFor(ReticleKind kind, ReticleCentre centre, std::int32_t zoomNumerator,
                                 std::int32_t zoomDenominator, std::int32_t left, std::int32_t top,
                                 std::int32_t right, std::int32_t bottom, std::int32_t dpiX, std::int32_t dpiY);

// Center: the client rectangle's middle plus the scroll position less the picture's
// top-left corner, scaled back by the zoom.
ReticleCentre CentreOfWindow(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t scrollX,
                             std::int32_t scrollY, std::int32_t pictureLeft, std::int32_t pictureTop,
                             std::int32_t zoomNumerator, std::int32_t zoomDenominator);

// The reticle of one live view and the rule of its three commands.
struct ReticleState {
  ReticleKind kind = ReticleKind::None;
  ReticleCentre centre;
  // Whether the view's mouse is in this kind's reticle mode.
  ReticleKind mode = ReticleKind::None;
};

// A reticle command: the same command again switches the reticle off and returns the
// mouse to Track (true); otherwise the mode and kind follow the command, and a centre
// outside the picture (width x height) takes `middle`.
bool ApplyReticleCommand(ReticleState& state, ReticleKind command, std::int32_t pictureWidth,
                         std::int32_t pictureHeight, ReticleCentre middle);

// The astronomy edition keeps the centre between sessions. After a size change a centre
// that is unset or beyond the picture (width x height) takes the kept one, which is unset
// again when it lies beyond the picture itself.
ReticleCentre KeptReticleCentre(ReticleCentre current, std::int32_t pictureWidth, std::int32_t pictureHeight,
                                ReticleCentre kept);

}  // namespace lumavist::frames
