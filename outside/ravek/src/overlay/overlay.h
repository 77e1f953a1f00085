// The overlays of a live picture: the geometric marker, the watermark, the scale bar and
// the texts (scale, magnification, date and time, clarity). Geometry here is pure: the
// marker as line segments in picture pixels, the watermark blended into a plane, the
// texts as strings; drawing them on a screen is the drawing library's.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/frame.h"
#include "platform/wintypes.h"
#include "ravek/ravek.h"

namespace ravek {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// COLORREF 0x00BBGGRR.
inline Rgb FromColorref(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
          static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

// Whether every field of a record is within its range.
bool IsValid(const MarkerGeo& geo);
bool IsValid(const MarkerText& text);
// The records a fresh profile starts with: no marker; the text overlay at the left top
// with nothing shown; the colours each page calls automatic.
MarkerGeo DefaultMarkerGeo();
MarkerText DefaultMarkerText();

struct Segment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The marker's centre in picture pixels: the picture's centre, moved by the record's
// offsets (per cent of width and height) and the keyboard offset (pixels).
struct PointD {
  double x = 0, y = 0;
};
PointD MarkerCentre(const MarkerGeo& geo, std::int32_t dx, std::int32_t dy, std::int32_t width, std::int32_t height);

// Segments of the marker for a picture of width × height, turned by the rotation about
// its centre (clockwise on the screen, where y grows downwards); circles become 72-sided
// polygons. With the graduation flag and a tick spacing of at least 2 picture pixels the
// cross arms get ticks across them, every fifth one twice as long.
std::vector<Segment> MarkerSegments(const MarkerGeo& geo, std::int32_t dx, std::int32_t dy, std::int32_t width,
                                    std::int32_t height, double tickSpacing);

// Draws one-pixel lines into an 8-bit picture (grey pictures get the colour's luminance);
// parts outside the picture are cut off.
void BurnSegments(Plane& picture, const std::vector<Segment>& segments, Rgb colour);

// A watermark picture: top-down rows of blue, green, red, alpha (colours premultiplied).
struct WatermarkPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bgra;
};
// Reads the 32-bit picture of a watermark source: a 40-byte header (size 40, one plane,
// 32 bits, no compression, positive height) and bottom-up rows. E_INVALIDARG otherwise.
// The pixel bytes are trusted to follow the header: the caller's block holds them.
HRESULT ReadWatermarkPicture(const void* block, WatermarkPicture* out);

struct WatermarkPlacement {
  std::int32_t dx = 0, dy = 0;  // centre offset from the picture's centre, live-picture pixels
  std::int32_t angle = 0;       // thousandths of a degree, clockwise
  std::int32_t liveWidth = 0;   // the live picture it was made for (0: this picture)
  std::int32_t liveHeight = 0;
};
// Lays the watermark over an 8-bit picture: centred, moved, turned, and scaled by the
// picture's size over the live size; each pixel becomes watermark + picture × (255 − alpha) / 255.
void BlendWatermark(Plane& picture, const WatermarkPicture& water, const WatermarkPlacement& placement);

struct ScaleSettings {
  double lengthPerPixel = 0;
  std::string text;  // UTF-8
  double stillLengthPerPixel = 0;
  std::string stillText;
  std::string magnification;
  double tickLength = 0;  // screen pixels of the live view; 0 none
};

// Everything a session draws over its pictures.
struct OverlayState {
  std::optional<MarkerGeo> geo;   // set with a shape other than 0
  std::optional<MarkerText> text;
  std::int32_t geoDx = 0, geoDy = 0;
  std::shared_ptr<const WatermarkPicture> water;
  WatermarkPlacement waterPlacement;
  double waterResolution = 0;
  ScaleSettings scale;
  bool Any() const { return geo || text || water; }
};

// The texts of the text overlay, in their drawing order from the corner outwards.
enum class TextRole { Scale, Magnification, Date, Clarity };
struct OverlayText {
  TextRole role;
  std::string text;
  Rgb colour;
};
// `clarity` is the picture's mean neighbour difference of the luminance.
std::vector<OverlayText> OverlayTexts(const MarkerText& text, const ScaleSettings& scale, const std::tm& now,
                                      double clarity);
// The date text of a date type (1..5); empty for 0 and unknown types. Numeric:
// "2026-12-13 21:05:09"; the others follow the C library's date formats.
std::string DateText(std::int32_t dateType, const std::tm& now);

// The rows of the text block: each row's size in, its left and top out. The block sits in
// the corner that `position` (1..4 as MarkerText) names of the area [left, right) ×
// [top, bottom), a margin in from its edges, rows two pixels apart, the first row nearest
// the corner. A scale row has its bar in front of the text, a gap apart.
struct TextRowBox {
  double width = 0, height = 0;
  double x = 0, top = 0;
};
inline constexpr double kTextBlockMargin = 8;
inline constexpr double kScaleBarGap = 6;
void PlaceTextRows(std::vector<TextRowBox>& rows, std::int32_t position, double left, double top, double right,
                   double bottom);

// Text heights in screen pixels of the seven font sizes.
std::int32_t FontPixels(std::int32_t size);

// Packs an offset as the marker and watermark moves answer it.
inline std::int64_t PackOffset(std::int32_t x, std::int32_t y) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                                   static_cast<std::uint32_t>(x));
}
// Adds a move to an offset, kept within ±32767.
std::int32_t MoveOffset(std::int32_t offset, std::int32_t delta);
// Adds a turn to an angle in thousandths of a degree, kept in -179999..180000.
std::int32_t TurnAngle(std::int32_t angle, std::int32_t delta);

}  // namespace ravek
