// Tone and colour kernels of the previewing adjustment dialogs: brightness, contrast,
// gamma, colour balance in four colour models, highlight/midtone/shadow, level range with
// its best fit, and black-and-white conversion with its automatic level. Palette images
// change their palette entries, never their indices; byte images go through one table per
// call, so each sample is touched once.
#pragma once

#include <cstdint>

#include "image/packed_dib.h"

namespace lumavist::processing {

// Brightness and contrast of every sample. Palette, 24- and 32-bit images through a
// 256-entry table; deep colour and 16-bit grey through a table of their sample range.
// False (nothing done) for amount 0 or another bit count.
bool DibBrightness(image::PackedDib& image, std::int32_t amount);
bool DibContrast(image::PackedDib& image, std::int32_t amount);
// v^g scaled so the top level stays. False when g is within 2^-23 of 1 (nothing to do) or
// the bit count is unknown.
bool DibGamma(image::PackedDib& image, double g);

// Colour models of the colour dialog.
enum class ColourModel : std::int32_t { Rgb = 0, Cmyk = 1, Hsi = 2, Hls = 3 };
// True (unchanged) when all three amounts are 0; false for a model outside 0-3 or an
// image that has no byte colours (deep images).
bool DibAdjustColor(image::PackedDib& image, ColourModel model, double a, double b, double c);

// One colour through the rules of the colour models (hue in degrees, -1 for greys).
struct Bgr {
  std::uint8_t b = 0, g = 0, r = 0;
  bool operator==(const Bgr&) const = default;
};
void AdjustIfBright(std::int32_t step, Bgr& colour);  // only when r + g + b > 510
void AdjustIfDark(std::int32_t step, Bgr& colour);    // only when r + g + b < 255
void RgbToHls(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& hue, double& lightness, double& saturation);
void HlsToRgb(double hue, double lightness, double saturation, Bgr& out);
void RgbToHsi(std::uint8_t r, std::uint8_t g, std::uint8_t b, double& hue, double& saturation, double& intensity);
// With saturation exactly 0 and a hue other than -1 nothing is written.
void HsiToRgb(double hue, double saturation, double intensity, Bgr& out);

// Highlight (colours whose channel sum is above 510), midtone (sum 255 to 510) and shadow
// (below 255): each adds its amount to the three channels of the colours it selects,
// chosen by the colour as it was. False when all three amounts are 0.
bool DibAdjustHms(image::PackedDib& image, std::int32_t highlight, std::int32_t midtone, std::int32_t shadow);

// Level mapping: below low 0, above high 255, else (v - low) * 255 / (high - low).
// Equal levels raise `high` by one first (written back). Palette, 24- and 32-bit images.
bool DibRange(image::PackedDib& image, std::int32_t& low, std::int32_t& high);
// Best Fit of the range: levels where 0.5 % of the samples are cut off at each end, the
// smallest low and smallest high of the three channels, then DibRange. Palette images count
// their palette entries. The levels are written out.
bool DibAutoRange(image::PackedDib& image, std::int32_t& low, std::int32_t& high);

// A 1-bit black (0) and white (1) image: grey 0.3 R + 0.59 G + 0.11 B above `level` is white,
// below is black, equal is white for levels above 128. Palette, 24- and 32-bit sources.
bool DibBinarize(image::PackedDib& image, std::int32_t level);
// The grey level that splits the pixels in two halves; 0 for unsupported bit counts.
std::int32_t DibBestFitThreshold(const image::PackedDib& image);

}  // namespace lumavist::processing
