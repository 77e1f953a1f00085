/*
 * Builds the pseudo colour palettes and applies them to images. PL_UpdatePseudo copies the
 * settings, has FillPalette produce an 8-bit palette and, in a 16-bit pipeline, a second one at
 * the pipeline's depth, then publishes both in a fresh PseudoTables. PseudoColorMono and
 * PseudoColorRgb touch no pipeline state: they take a palette as spans and overwrite three samples
 * of each pixel.
 */
#include "pipeline/pseudo_color.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pipeline/colour_maps.h"
#include "pipeline/rotate_mirror.h"

namespace vondra {
namespace {

// The settings colour 0x00BBGGRR as red, green, blue in 0..1.
void ColourOf(std::uint32_t packed, double out[3]) {
  // Red is the low byte: 0x000080FF gives red 1.0, green 128 / 255 = 0.502 and blue 0. The top
  // byte is ignored here, as it holds the kColourSet bit.
  out[0] = static_cast<double>(packed & 0xFF) / 255.0;
  out[1] = static_cast<double>((packed >> 8) & 0xFF) / 255.0;
  out[2] = static_cast<double>((packed >> 16) & 0xFF) / 255.0;
}

// Tells a chosen black (0x80000000) from a colour that was not set (0).
constexpr std::uint32_t kColourSet = 0x80000000u;

// Fills the three tables of one palette; false when the setting selects none.
template <class S>
bool FillPalette(std::int8_t selector, std::uint32_t start, std::uint32_t end, std::size_t n, std::uint32_t max,
                 std::array<S*, 3> out) {
  if (n == 0) return false;
  // Selector -1 is the gradient and needs both end colours; 1 to kColourMapCount picks a built-in
  // map, and other values, 0 included, mean no palette.
  if (selector == -1) {
    if ((start & kColourSet) == 0 || (end & kColourSet) == 0) return false;
    double a[3], b[3];
    ColourOf(start, a);
    ColourOf(end, b);
    BuildPseudoColorLut(a, b, n, max, out[0], out[1], out[2]);
    return true;
  }
  if (selector < 1 || selector > kColourMapCount) return false;
  const ColourMapPoints map = ColourMap(selector);
  // PseudoColorMap would return without writing for fewer than two points, so the palette must not
  // be reported as filled.
  if (map.red.size() < 2) return false;
  PseudoColorMap(map.red.data(), map.green.data(), map.blue.data(), map.red.size(), n, max, out[0], out[1], out[2]);
  return true;
}

}  // namespace

template <class S>
void PseudoColorMap(const float* pointsRed, const float* pointsGreen, const float* pointsBlue, std::size_t k,
                    std::size_t n, std::uint32_t max, S* red, S* green, S* blue) {
  if (k < 2 || n == 0) return;
  // Entries between neighbouring points: 256 entries over 4 points give 255 / 3 = 85.
  const float spacing = static_cast<float>(n - 1) / static_cast<float>(k - 1);
  // Multiplies in integers and divides once, so the rounding error of spacing is not multiplied by
  // j.
  auto position = [n, k](std::size_t j) {
    return static_cast<float>(j * (n - 1)) / static_cast<float>(k - 1);
  };
  const float fmax = static_cast<float>(max);
  // Interpolates from point j to j + 1, scales to max and truncates: from 0 to 1 at offset 17 of
  // 85, with max 255, the result is 51. The clamps come before the casts because converting an
  // out-of-range float to an integer is undefined; the negated test also sends NaN to 0.
  auto channel = [&](const float* v, std::size_t j, float offset) {
    const float value = ((v[j + 1] - v[j]) * offset / spacing + v[j]) * fmax;
    const float t = std::trunc(value);
    if (!(t > 0)) return S{0};
    if (t > fmax) return static_cast<S>(max);
    return static_cast<S>(t);
  };
  // Both i and the point positions rise, so j only moves forward. It stops at k - 2, which keeps
  // v[j + 1] inside the points for the last entry.
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float fi = static_cast<float>(i);
    while (j + 2 < k && position(j + 1) <= fi) ++j;
    // With 3 points over 256 entries the middle one sits at 127.5: entry 127 still uses the first
    // segment, and entry 128 starts the second at offset 0.5.
    const float offset = fi - position(j);
    red[i] = channel(pointsRed, j, offset);
    green[i] = channel(pointsGreen, j, offset);
    blue[i] = channel(pointsBlue, j, offset);
  }
}

template <class S>
void PseudoColorMono(std::uint32_t w, std::uint32_t rows, S* image, std::uint32_t channels, bool bgr,
                     const PseudoPalette<S>& palette) {
  const std::size_t entries = std::min({palette.red.size(), palette.green.size(), palette.blue.size()});
  if (image == nullptr || channels < 3 || entries == 0) return;
  // The pitch counts samples, not bytes, since it is added to an S pointer.
  const std::size_t pitch = ImageRowPitch<S>(w, channels);
  const std::size_t redAt = bgr ? 2 : 0;
  const std::size_t blueAt = 2 - redAt;
  for (std::uint32_t y = 0; y < rows; ++y) {
    S* px = image + pitch * y;
    for (std::uint32_t x = 0; x < w; ++x, px += channels) {
      // A sample beyond the palette (deeper than the pipeline's depth) takes its end.
      const std::size_t index = std::min<std::size_t>(px[0], entries - 1);
      // The index had to be read first: sample 0 is itself overwritten, with red or, in BGR order,
      // with blue.
      px[redAt] = palette.red[index];
      px[1] = palette.green[index];
      px[blueAt] = palette.blue[index];
    }
  }
}

template <class S>
void PseudoColorRgb(std::uint32_t w, std::uint32_t rows, S* image, std::uint32_t channels, bool bgr,
                    const PseudoPalette<S>& palette, std::span<const double> lumaR, std::span<const double> lumaG,
                    std::span<const double> lumaB, std::uint32_t maxIndex) {
  const std::size_t entries = std::min({palette.red.size(), palette.green.size(), palette.blue.size()});
  const std::size_t lumaEntries = std::min({lumaR.size(), lumaG.size(), lumaB.size()});
  if (image == nullptr || channels < 3 || entries == 0 || lumaEntries == 0) return;
  const std::size_t pitch = ImageRowPitch<S>(w, channels);
  const std::size_t redAt = bgr ? 2 : 0;
  const std::size_t blueAt = 2 - redAt;
  // Bounds the index by the palette's real size too, in case maxIndex exceeds it.
  const std::size_t last = std::min<std::size_t>(maxIndex, entries - 1);
  auto at = [lumaEntries](S sample) { return std::min<std::size_t>(sample, lumaEntries - 1); };
  for (std::uint32_t y = 0; y < rows; ++y) {
    S* px = image + pitch * y;
    for (std::uint32_t x = 0; x < w; ++x, px += channels) {
      // Each table holds its channel's share of the luma. Shares of 59.8, 58.7 and 5.7 add up to
      // 124.2, and the cast below cuts that to entry 124.
      const double sum = lumaR[at(px[redAt])] + lumaG[at(px[1])] + lumaB[at(px[blueAt])];
      const std::size_t index = std::min(static_cast<std::size_t>(sum), last);
      px[redAt] = palette.red[index];
      px[1] = palette.green[index];
      px[blueAt] = palette.blue[index];
    }
  }
}

template <class T>
void PL_UpdatePseudo(Pipeline<T>& p) {
  const PipelineSettings s = p.SettingsCopy();
  const std::int8_t selector = s.pseudoEnable;
  const std::uint32_t start = s.pseudoStart;
  const std::uint32_t end = s.pseudoEnd;
  // A new object is filled instead of the published one, so a frame that holds the earlier tables
  // keeps them unchanged.
  auto next = std::make_shared<PseudoTables>();
  // Off keeps the last palettes, as the stage never reads them then.
  if (const auto previous = p.pseudoTables.Load()) *next = *previous;
  next->pseudoOn = false;
  if (p.channels > 1) {
    auto& t8 = next->pseudoLut8;
    // Filled in a 16-bit pipeline as well, because PseudoColour picks the palette by the image's
    // sample size. On false nothing has been written, so the copied palette survives.
    bool filled = FillPalette<std::uint8_t>(selector, start, end, 256, 255, {t8[0].data(), t8[1].data(), t8[2].data()});
    if (filled && sizeof(T) == 2) {
      // A depth of 12 gives 4096 entries with values up to 4095; the clamp keeps the table between
      // 256 and 65536 entries.
      const std::uint32_t depth = std::clamp<std::uint32_t>(p.bitDepth, 8, 16);
      const std::size_t n = std::size_t{1} << depth;
      auto& t16 = next->pseudoLut16;
      // Sizing must come before the data() calls below, as assign may move the storage.
      for (auto& table : t16) table.assign(n, 0);
      filled = FillPalette<std::uint16_t>(selector, start, end, n, static_cast<std::uint32_t>(n - 1),
                                          {t16[0].data(), t16[1].data(), t16[2].data()});
    }
    next->pseudoOn = filled;
  }
  // Publishing comes last, once the tables and pseudoOn agree.
  p.pseudoTables.Store(std::move(next));
}

// Instantiated by sample type apart from PL_UpdatePseudo, which goes by pipeline type: a 16-bit
// pipeline may also colour 8-bit images.
#define VONDRA_PSEUDO_SAMPLE_INSTANTIATE(S)                                                                       \
  template void PseudoColorMap<S>(const float*, const float*, const float*, std::size_t, std::size_t,            \
                                  std::uint32_t, S*, S*, S*);                                                     \
  template void PseudoColorMono<S>(std::uint32_t, std::uint32_t, S*, std::uint32_t, bool,                        \
                                   const PseudoPalette<S>&);                                                      \
  template void PseudoColorRgb<S>(std::uint32_t, std::uint32_t, S*, std::uint32_t, bool, const PseudoPalette<S>&, \
                                  std::span<const double>, std::span<const double>, std::span<const double>,     \
                                  std::uint32_t);

VONDRA_PSEUDO_SAMPLE_INSTANTIATE(std::uint8_t)
VONDRA_PSEUDO_SAMPLE_INSTANTIATE(std::uint16_t)
#undef VONDRA_PSEUDO_SAMPLE_INSTANTIATE

template void PL_UpdatePseudo<std::uint8_t>(Pipeline<std::uint8_t>&);
template void PL_UpdatePseudo<std::uint16_t>(Pipeline<std::uint16_t>&);

}  // namespace vondra
