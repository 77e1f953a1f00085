/*
 * Turns overlay settings into geometry, pixels and strings, without any shared mutable state.
 * MarkerSegments computes the marker as lines, which BurnSegments can draw into a picture.
 * ReadWatermarkPicture unpacks a bitmap block into the top-down form that BlendWatermark lays over
 * a picture. OverlayTexts chooses the strings to show, and PlaceTextRows positions rows once their
 * sizes have been measured. The small helpers at the end keep font sizes, offsets and angles
 * within their ranges.
 */
#include "overlay/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/image_controls.h"

namespace ravek {
namespace {

bool In(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// Copies the bytes instead of casting the pointer, so the field may lie at any alignment.
std::int32_t GetI32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Rotation about the marker's centre, clockwise on a screen whose y grows downwards.
struct Turn {
  // Here c and s are the cosine and sine of the angle. A quarter turn (c = 0, s = 1) takes the
  // point (10, 0) to (cx, cy + 10): from right of the centre to below it.
  double cx, cy, c, s;
  Segment operator()(double x0, double y0, double x1, double y1) const {
    return {cx + x0 * c - y0 * s, cy + x0 * s + y0 * c, cx + x1 * c - y1 * s, cy + x1 * s + y1 * c};
  }
};

void AddCross(std::vector<Segment>& out, const Turn& t, double halfW, double halfH, double tick) {
  if (halfW > 0) out.push_back(t(-halfW, 0, halfW, 0));
  if (halfH > 0) out.push_back(t(0, -halfH, 0, halfH));
  // Zero means no graduation, and ticks closer than two pixels would run together into a solid
  // bar.
  if (tick < 2) return;
  // Bounded so that a tiny spacing on a huge picture cannot flood the drawing.
  constexpr int kMaxTicks = 2000;
  // Counting starts at 1 because the crossing arm already marks the centre. With halfW = 100 and
  // tick = 15, k runs to 6 (90 pixels) on both sides, and the tick at 75 is the long one.
  for (int k = 1; k <= kMaxTicks && k * tick <= halfW; ++k) {
    const double len = k % 5 == 0 ? 6 : 3;
    out.push_back(t(k * tick, -len, k * tick, len));
    out.push_back(t(-k * tick, -len, -k * tick, len));
  }
  for (int k = 1; k <= kMaxTicks && k * tick <= halfH; ++k) {
    const double len = k % 5 == 0 ? 6 : 3;
    out.push_back(t(-len, k * tick, len, k * tick));
    out.push_back(t(-len, -k * tick, len, -k * tick));
  }
}

void AddRectangle(std::vector<Segment>& out, const Turn& t, double halfW, double halfH) {
  if (halfW <= 0 || halfH <= 0) return;
  out.push_back(t(-halfW, -halfH, halfW, -halfH));
  out.push_back(t(halfW, -halfH, halfW, halfH));
  out.push_back(t(halfW, halfH, -halfW, halfH));
  out.push_back(t(-halfW, halfH, -halfW, -halfH));
}

// Takes no Turn, since rotating a circle about its own centre changes nothing. Each side covers 5
// degrees and ends at the angle where the next one starts, so the outline closes.
void AddCircle(std::vector<Segment>& out, double cx, double cy, double r) {
  if (r <= 0) return;
  constexpr int kSides = 72;
  for (int i = 0; i < kSides; ++i) {
    const double a0 = 2 * std::numbers::pi * i / kSides, a1 = 2 * std::numbers::pi * (i + 1) / kSides;
    out.push_back({cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1)});
  }
}

void Plot(Plane& p, std::int32_t x, std::int32_t y, Rgb c) {
  // Row and column must be checked before the address is formed, as the write below has no other
  // guard.
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  std::uint8_t* px = p.Row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(BytesPerPixel(p.kind));
  if (p.kind == PixelKind::Grey8) {
    px[0] = static_cast<std::uint8_t>(Luma(c.blue, c.green, c.red));
  } else {
    px[0] = c.blue;
    px[1] = c.green;
    px[2] = c.red;
  }
}

}  // namespace

// Limits are inclusive, so a rotation of 360000 (a full turn) passes. A flag bit other than the
// graduation bit rejects the record.
bool IsValid(const MarkerGeo& g) {
  // A size field left empty in the settings page reads as 0: that part is not drawn.
  return In(g.shape, 0, 5) && (g.flags & ~RAVEK_MARKER_GRADUATED) == 0 && In(g.size1, 0, 100) &&
         In(g.size2, 0, 100) && In(g.size3, 0, 100) && In(g.size4, 0, 100) && In(g.offsetX, -50, 50) &&
         In(g.offsetY, -50, 50) && In(g.rotation, 0, 360000);
}

// Colours are not checked. The font size limits match the seven entries of FontPixels, and the
// dateType limit matches the format table in DateText; extend them together.
bool IsValid(const MarkerText& t) {
  return In(t.position, 0, 4) && In(t.fontSize, 0, 6) && In(t.fontWeight, 0, 2) && In(t.background, 0, 2) &&
         In(t.scaleSize, 0, 6) && In(t.scaleShown, 0, 1) && In(t.magnificationShown, 0, 1) && In(t.dateType, 0, 5) &&
         In(t.clarityShown, 0, 1);
}

// Nothing is drawn while the shape is none, but the sizes are filled in so that choosing a shape
// later gives something visible.
MarkerGeo DefaultMarkerGeo() {
  MarkerGeo g{};
  g.shape = RAVEK_MARKER_NONE;
  g.colour = 0x0000FF;  // red
  g.size1 = g.size2 = 10;
  g.size3 = g.size4 = 20;
  return g;
}

MarkerText DefaultMarkerText() {
  MarkerText t{};
  t.position = 1;
  t.fontSize = 3;
  t.scaleSize = 3;
  t.scaleColour = 0x00FFFF;  // yellow
  t.dateColour = 0x00FF00;   // green
  t.clarityColour = 0xFF0000;  // blue
  return t;
}

PointD MarkerCentre(const MarkerGeo& geo, std::int32_t dx, std::int32_t dy, std::int32_t width, std::int32_t height) {
  // For a width of 640, an offsetX of 25 and a dx of 3, x is 320 + 160 + 3 = 483.
  return {width / 2.0 + geo.offsetX * width / 100.0 + dx, height / 2.0 + geo.offsetY * height / 100.0 + dy};
}

std::vector<Segment> MarkerSegments(const MarkerGeo& geo, std::int32_t dx, std::int32_t dy, std::int32_t width,
                                    std::int32_t height, double tickSpacing) {
  std::vector<Segment> out;
  if (width <= 0 || height <= 0 || !IsValid(geo) || geo.shape == RAVEK_MARKER_NONE) return out;
  const PointD c = MarkerCentre(geo, dx, dy, width, height);
  const double angle = geo.rotation / 1000.0 * std::numbers::pi / 180.0;
  const Turn t{c.x, c.y, std::cos(angle), std::sin(angle)};
  // A NaN or infinite spacing becomes 0, which AddCross takes as no ticks.
  const double tick = (geo.flags & RAVEK_MARKER_GRADUATED) && std::isfinite(tickSpacing) ? tickSpacing : 0;
  // Sizes are per cent of the full width or height, and 200 halves them on the way: size 10 at
  // width 640 gives 32, so the arm spans 64 pixels.
  auto halfW = [&](std::int32_t size) { return size * width / 200.0; };
  auto halfH = [&](std::int32_t size) { return size * height / 200.0; };
  // The shorter side sets the radius, so the circle stays round and a centred one fits at size
  // 100: 240 pixels in a 640 × 480 picture.
  auto radius = [&](std::int32_t size) { return size * std::min(width, height) / 200.0; };
  // In the combined shapes size1 and size2 belong to the cross, while size3 and size4 belong to
  // the figure around it. A circle takes one size.
  switch (geo.shape) {
    case RAVEK_MARKER_CROSS: AddCross(out, t, halfW(geo.size1), halfH(geo.size2), tick); break;
    case RAVEK_MARKER_RECTANGLE: AddRectangle(out, t, halfW(geo.size1), halfH(geo.size2)); break;
    case RAVEK_MARKER_CIRCLE: AddCircle(out, c.x, c.y, radius(geo.size1)); break;
    case RAVEK_MARKER_CROSS_RECTANGLE:
      AddCross(out, t, halfW(geo.size1), halfH(geo.size2), tick);
      AddRectangle(out, t, halfW(geo.size3), halfH(geo.size4));
      break;
    case RAVEK_MARKER_CROSS_CIRCLE:
      AddCross(out, t, halfW(geo.size1), halfH(geo.size2), tick);
      AddCircle(out, c.x, c.y, radius(geo.size3));
      break;
    default: break;
  }
  return out;
}

void BurnSegments(Plane& picture, const std::vector<Segment>& segments, Rgb colour) {
  if (picture.kind != PixelKind::Bgr24 && picture.kind != PixelKind::Grey8) return;
  // Caps the work for segments that reach far outside the picture and keeps the step count within
  // an int. A 640 × 480 picture allows 4 × 1120 + 16 = 4496 steps.
  const double limit = 4.0 * (static_cast<double>(picture.width) + picture.height) + 16;
  for (const Segment& s : segments) {
    if (!std::isfinite(s.x0) || !std::isfinite(s.y0) || !std::isfinite(s.x1) || !std::isfinite(s.y1)) continue;
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    // One step per pixel along the longer axis leaves no gaps: from (0, 0) to (10, 4) there are 10
    // steps and 11 points, both ends included. A segment of zero length still draws one point.
    const double steps = std::min(std::ceil(std::max(std::fabs(dx), std::fabs(dy))), limit);
    const int n = static_cast<int>(steps);
    for (int i = 0; i <= n; ++i) {
      const double f = n ? static_cast<double>(i) / n : 0;
      const double x = std::floor(s.x0 + dx * f), y = std::floor(s.y0 + dy * f);
      // Tested while still floating point, because converting a value too large for the integer
      // type is undefined.
      if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
      Plot(picture, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour);
    }
  }
}

HRESULT ReadWatermarkPicture(const void* block, WatermarkPicture* out) {
  if (!block || !out) return E_POINTER;
  const auto* h = static_cast<const std::uint8_t*>(block);
  std::uint16_t planes, bits;
  std::memcpy(&planes, h + 12, 2);
  std::memcpy(&bits, h + 14, 2);
  const std::int32_t size = GetI32(h), width = GetI32(h + 4), height = GetI32(h + 8), compression = GetI32(h + 16);
  // Top-down pictures (negative height) are not what the settings dialog hands over.
  constexpr std::int32_t kMaxSide = 16384;
  // The side limit also bounds the allocation below: 16384 × 16384 × 4 bytes is 1 GiB. At 32 bits
  // a pixel the rows need no padding, so width × 4 is the exact row length.
  if (size != 40 || planes != 1 || bits != 32 || compression != 0 || width <= 0 || height <= 0 || width > kMaxSide ||
      height > kMaxSide)
    return E_INVALIDARG;
  // Filled separately and moved out at the end, so the caller's picture is unchanged when the
  // header is refused.
  WatermarkPicture w;
  w.width = width;
  w.height = height;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  w.bgra.resize(row * static_cast<std::size_t>(height));
  // Flips the rows to top-down: for a height of 3, output row 0 comes from source row 2.
  for (std::int32_t y = 0; y < height; ++y)
    std::memcpy(w.bgra.data() + row * static_cast<std::size_t>(y), h + 40 + row * static_cast<std::size_t>(height - 1 - y),
                row);
  *out = std::move(w);
  return S_OK;
}

// Walks over the picture's pixels and looks up the watermark pixel under each one. Going the other
// way would leave holes when the watermark is enlarged.
void BlendWatermark(Plane& picture, const WatermarkPicture& water, const WatermarkPlacement& placement) {
  if (picture.Empty() || water.width <= 0 || water.height <= 0) return;
  if (picture.kind != PixelKind::Bgr24 && picture.kind != PixelKind::Grey8) return;
  // Placement is in live-picture pixels: with a live width of 640 and a picture width of 1280, sx
  // is 2 and a dx of 10 moves the watermark by 20. An unknown live size means no scaling.
  const double sx = placement.liveWidth > 0 ? static_cast<double>(picture.width) / placement.liveWidth : 1;
  const double sy = placement.liveHeight > 0 ? static_cast<double>(picture.height) / placement.liveHeight : 1;
  const double cx = picture.width / 2.0 + placement.dx * sx, cy = picture.height / 2.0 + placement.dy * sy;
  const double angle = placement.angle / 1000.0 * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  // Half the diagonal of the scaled watermark, plus a pixel, encloses it at any angle. The loops
  // then visit just this square, clipped to the picture.
  const double r = 0.5 * std::hypot(water.width * sx, water.height * sy) + 1;
  const auto x0 = static_cast<std::int32_t>(std::max(0.0, std::floor(cx - r)));
  const auto x1 = static_cast<std::int32_t>(std::min<double>(picture.width, std::ceil(cx + r)));
  const auto y0 = static_cast<std::int32_t>(std::max(0.0, std::floor(cy - r)));
  const auto y1 = static_cast<std::int32_t>(std::min<double>(picture.height, std::ceil(cy + r)));
  const bool grey = picture.kind == PixelKind::Grey8;
  // The top colour is already multiplied by alpha, so it is added as it is. With top 100, under
  // 200 and alpha 128 the result is 100 + 100 = 200. The cap at 255 prevents wrapping when a
  // colour exceeds its alpha.
  auto blend = [](std::uint32_t top, std::uint32_t under, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, top + (under * (255 - alpha) + 127) / 255));
  };
  for (std::int32_t y = y0; y < y1; ++y) {
    std::uint8_t* row = picture.Row(y);
    for (std::int32_t x = x0; x < x1; ++x) {
      // Back from the screen to the watermark: undo the turn, then the scale.
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      const double u = (px * c + py * s) / sx + water.width / 2.0;
      const double v = (-px * s + py * c) / sy + water.height / 2.0;
      // Must come before the conversions to size_t below, which would turn a negative position
      // into a bad index. The fraction is then dropped, so the nearest pixel is taken without
      // smoothing.
      if (u < 0 || v < 0 || u >= water.width || v >= water.height) continue;
      const std::uint8_t* w = water.bgra.data() +
                              (static_cast<std::size_t>(v) * static_cast<std::size_t>(water.width) +
                               static_cast<std::size_t>(u)) * 4;
      const std::uint32_t a = w[3];
      if (grey) {
        row[x] = blend(Luma(w[0], w[1], w[2]), row[x], a);
      } else {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
        for (int k = 0; k < 3; ++k) p[k] = blend(w[k], p[k], a);
      }
    }
  }
}

std::string DateText(std::int32_t dateType, const std::tm& now) {
  static constexpr std::array<const char*, 6> kFormats = {
      nullptr, "%x %X", "%A, %B %d, %Y %X", "%Y-%m-%d %H:%M:%S", "%x", "%A, %B %d, %Y"};
  // Keeps the null entry at index 0 away from strftime.
  if (dateType <= 0 || dateType >= static_cast<std::int32_t>(kFormats.size())) return {};
  char buffer[128];
  // strftime returns 0 when the text does not fit, which gives an empty string, and OverlayTexts
  // then leaves the date row out.
  const std::size_t n = std::strftime(buffer, sizeof buffer, kFormats[static_cast<std::size_t>(dateType)], &now);
  return std::string(buffer, n);
}

std::vector<OverlayText> OverlayTexts(const MarkerText& text, const ScaleSettings& scale, const std::tm& now,
                                      double clarity) {
  std::vector<OverlayText> out;
  if (text.scaleShown && !scale.text.empty()) out.push_back({TextRole::Scale, scale.text, FromColorref(text.scaleColour)});
  if (text.magnificationShown && !scale.magnification.empty())
    out.push_back({TextRole::Magnification, scale.magnification, FromColorref(text.scaleColour)});
  if (const std::string date = DateText(text.dateType, now); !date.empty())
    out.push_back({TextRole::Date, date, FromColorref(text.dateColour)});
  if (text.clarityShown) {
    // Tenths by integer arithmetic: the text does not follow the process's locale.
    const auto tenths = static_cast<long long>(std::llround(std::max(0.0, clarity) * 10));
    // A clarity of 12.34 becomes 123 tenths and reads "Clarity 12.3"; negative values read 0.0.
    out.push_back({TextRole::Clarity, "Clarity " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10),
                   FromColorref(text.clarityColour)});
  }
  return out;
}

void PlaceTextRows(std::vector<TextRowBox>& rows, std::int32_t position, double left, double top, double right,
                   double bottom) {
  // Position 0 and unknown values match neither test and fall to the left top corner.
  const bool atRight = position == 2 || position == 4;
  const bool atBottom = position == 3 || position == 4;
  double y = atBottom ? bottom - kTextBlockMargin : top + kTextBlockMargin;
  for (TextRowBox& r : rows) {
    r.x = atRight ? right - kTextBlockMargin - r.width : left + kTextBlockMargin;
    // At the bottom the rows grow upwards: with bottom 480 and rows 16 high, the first top is 480
    // - 8 - 16 = 456 and the second 456 - 2 - 16 = 438.
    r.top = atBottom ? y - r.height : y;
    y = atBottom ? r.top - 2 : r.top + r.height + 2;
  }
}

std::int32_t FontPixels(std::int32_t size) {
  static constexpr std::array<std::int32_t, 7> kPixels = {9, 11, 13, 16, 20, 26, 34};
  return kPixels[static_cast<std::size_t>(std::clamp(size, 0, 6))];
}

std::int32_t MoveOffset(std::int32_t offset, std::int32_t delta) {
  // Added in 64 bits, so two extreme inputs cannot overflow before the clamp.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{offset} + delta, -32767, 32767));
}

std::int32_t TurnAngle(std::int32_t angle, std::int32_t delta) {
  // The remainder keeps the sign of the sum and stays within one turn, so a single correction is
  // enough: 170000 + 20000 = 190000 becomes -170000, and -180000 becomes 180000.
  std::int64_t a = (std::int64_t{angle} + delta) % 360000;
  if (a <= -180000) a += 360000;
  if (a > 180000) a -= 360000;
  return static_cast<std::int32_t>(a);
}

}  // namespace ravek
