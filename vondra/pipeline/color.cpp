/*
 * Turns hue, saturation and a 3x3 colour matrix into fixed-point lookup tables and applies them,
 * with the tone table, to bands of output pixels. PL_SetHSB stores clamped settings under the
 * lock, then has PL_UpdateColorMatrix build a new table set and store it in p.colourTables.
 * ColorStage reads its tables through p.frame and takes one path: ISP model, grey, tone only,
 * vector mix or scalar mix. Where both apply, the matrix runs before the tone table.
 */
#include "pipeline/color.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernels/colour_mix_row.h"
#include "pipeline/library_services.h"
#include "pipeline/tone.h"

namespace vondra {
namespace {

// Largest sample value: 255 for 8-bit samples whatever bitDepth holds, otherwise set by the depth,
// so 12 bits give 4095. Table sizes and index clamps below depend on it.
template <class T>
std::uint32_t MaxOf(const Pipeline<T>& p) {
  return sizeof(T) == 1 ? 255u : (p.bitDepth >= 16 ? 0xFFFFu : (1u << p.bitDepth) - 1u);
}

// Rows of output samples (red, green, blue) from input red, green, blue.
void HueSaturationMatrix(std::int32_t hue, std::int32_t saturation, double h[9]) {
  // Saturation 128 gives s = 1, which with hue 0 makes the matrix the identity; saturation 0 turns
  // each row into the luma weights 0.299, 0.587, 0.114. The s terms of a row cancel to within
  // rounding, so neutral greys are practically unchanged.
  const double theta = hue * 3.141592653589793 / 180.0;
  const double s = saturation / 128.0;
  const double c = std::cos(theta);
  const double n = std::sin(theta);
  const double m[9] = {
      0.299 + 0.701 * s * c + 0.16774 * s * n,  0.587 - 0.587 * s * c + 0.329309 * s * n,
      0.114 - 0.114 * s * c - 0.497049 * s * n, 0.299 - 0.299 * s * c - 0.328113 * s * n,
      0.587 + 0.413 * s * c + 0.035467 * s * n, 0.114 - 0.114 * s * c + 0.292646 * s * n,
      0.299 - 0.299 * s * c + 1.249547 * s * n, 0.587 - 0.587 * s * c - 1.046339 * s * n,
      0.114 + 0.886 * s * c - 0.203207 * s * n};
  std::copy(m, m + 9, h);
}

// Offsets of the red and blue samples within a pixel; green is at offset 1 in both orders.
struct Positions {
  unsigned red, blue;
};
template <class T>
Positions PositionsOf(const Pipeline<T>& p) {
  return p.bgr ? Positions{2, 0} : Positions{0, 2};
}

// Calls f(pixel) for every pixel of a band.
template <class T, class F>
void ForEachPixel(const Pipeline<T>& p, T* band, std::int32_t w, std::uint32_t rows, F f) {
  const std::uint32_t channels = p.channels;
  // Rows advance by the pitch rather than by w * channels, so samples between the last pixel and
  // the next row are not touched.
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  for (std::uint32_t y = 0; y < rows; ++y) {
    T* px = band + pitch * y;
    for (std::int32_t x = 0; x < w; ++x, px += channels) f(px);
  }
}

// Adds one table entry per colour. The sum is not limited here, so callers clamp it before using
// it as an index.
template <class T>
std::uint32_t Luma(const Pipeline<T>& p, T red, T green, T blue) {
  return static_cast<std::uint32_t>(p.lumaR[red] + p.lumaG[green] + p.lumaB[blue]);
}

// The three matrix outputs of one pixel, clamped to 0..max; all read before any write.
template <class T>
void MatrixPixel(const ColourTables<T>& c, std::uint32_t max, const Positions& at, T* px, T out[3]) {
  const std::size_t r = px[at.red], g = px[1], b = px[at.blue];
  for (int q = 0; q < 3; ++q) {
    // Table entries carry 14 fractional bits: a coefficient of 1.0 is 16384, so a sample of 200
    // gives 3276800 and the shift returns 200. The fraction is dropped, not rounded.
    const std::int64_t sum = c.mixTables[3 * q][r] + c.mixTables[3 * q + 1][g] + c.mixTables[3 * q + 2][b];
    const std::int64_t v = sum >> 14;
    out[q] = sum < 0 ? T{0} : v > static_cast<std::int64_t>(max) ? static_cast<T>(max) : static_cast<T>(v);
  }
}

template <class T>
void GreyKernel(const Pipeline<T>& p, const ColourTables<T>& c, const SampleLut<T>& tone, const Positions& at,
                T* band, std::int32_t w, std::uint32_t rows) {
  const std::uint32_t max = MaxOf(p);
  // A grey pixel has three equal samples, so a matrix row acts on it as a single factor, the sum
  // of its coefficients. The first row serves for all three outputs.
  const double rowSum = c.hsbMatrix[0] + c.hsbMatrix[1] + c.hsbMatrix[2];
  const bool scaled = c.hueSaturation;
  ForEachPixel(p, band, w, rows, [&](T* px) {
    const std::uint32_t y = Luma(p, px[at.red], px[1], px[at.blue]);
    std::uint32_t index;
    if (scaled) {
      const double v = y * rowSum;
      index = v > max ? max : v < 0 ? 0u : static_cast<std::uint32_t>(v);
    } else {
      index = std::min(y, max);
    }
    px[0] = px[1] = px[2] = tone[index];
  });
}

// The matrix is not applied here for ISP models. Grey replaces the colours by clamped luma, force
// adds the tone table, and with neither the band stays as it is.
template <class T>
void IspColorKernel(const Pipeline<T>& p, bool grey, bool force, const SampleLut<T>& tone, const Positions& at,
                    T* band, std::int32_t w, std::uint32_t rows) {
  const std::uint32_t max = MaxOf(p);
  if (grey) {
    ForEachPixel(p, band, w, rows, [&](T* px) {
      const std::uint32_t y = std::min(Luma(p, px[at.red], px[1], px[at.blue]), max);
      px[0] = px[1] = px[2] = force ? tone[y] : static_cast<T>(y);
    });
  } else if (force) {
    ForEachPixel(p, band, w, rows, [&](T* px) {
      for (int k = 0; k < 3; ++k) px[k] = tone[px[k]];
    });
  }
}

}  // namespace

template <class T>
std::int32_t PL_SetHSB(Pipeline<T>& p, std::int32_t hue, std::int32_t saturation, std::int32_t brightness) {
  if (p.model.Monochrome()) return 0;
  bool brightnessChanged = false;
  {
    LockedSettings locked(p);
    PipelineSettings& s = *locked;
    if (s.hue == hue && s.saturation == saturation && s.brightness == brightness) return 0;
    const std::int32_t oldBrightness = s.brightness;
    s.hue = std::clamp(hue, -180, 180);
    s.saturation = std::clamp(saturation, 0, 255);
    s.brightness = std::clamp(brightness, -255, 255);
    // Compared after clamping: a request for 300 while 255 is stored leaves this false, and
    // PL_UpdateLut is not called.
    brightnessChanged = s.brightness != oldBrightness;
  }
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %d, %d, %d", "PL_SetHSB", hue, saturation, brightness);
  }
  // Runs after the lock scope has ended, because it takes the settings lock itself. Brightness
  // plays no part in this matrix.
  PL_UpdateColorMatrix(p);
  if (brightnessChanged) PL_UpdateLut(p);
  return 0;
}

template <class T>
void PL_UpdateColorMatrix(Pipeline<T>& p) {
  auto next = std::make_shared<ColourTables<T>>();
  std::int32_t hue, saturation;
  double c[9];
  bool matrixActive;
  {
    // Copies all inputs under one lock so they belong together; the slow table building then runs
    // without holding it.
    LockedSettings locked(p);
    hue = locked->hue;
    saturation = locked->saturation;
    std::copy(p.colorMatrix, p.colorMatrix + 9, c);
    matrixActive = p.matrixActive != 0;
  }
  HueSaturationMatrix(hue, saturation, next->hsbMatrix);
  const double* h = next->hsbMatrix;
  // The colour matrix acts first, hue and saturation second; the sum order is fixed so
  // that every build truncates the same value.
  for (int q = 0; q < 3; ++q) {
    for (int i = 0; i < 3; ++i) {
      const double v = (h[3 * q + 1] * c[3 + i] + h[3 * q] * c[i]) + h[3 * q + 2] * c[6 + i];
      // Clamped before the cast, since converting an out-of-range double to a 32-bit integer is
      // undefined. A product of 1.5 is stored as 24576.
      next->mixMatrix[3 * q + i] = static_cast<std::int32_t>(std::clamp(16384.0 * v, -2147483648.0, 2147483647.0));
    }
  }
  // One entry for each sample value from 0 to max, so 12-bit data needs 4096. Products are 64-bit
  // because 65535 times a large coefficient overflows 32 bits.
  const std::size_t entries = std::size_t{MaxOf(p)} + 1;
  for (int k = 0; k < 9; ++k) {
    std::vector<std::int64_t>& table = next->mixTables[k];
    table.resize(entries);
    for (std::size_t j = 0; j < entries; ++j) table[j] = static_cast<std::int64_t>(j) * next->mixMatrix[k];
  }
  next->matrixActive = matrixActive;
  // Hue 0 with saturation 128 is the neutral setting, which lets ColorStage skip the mix when the
  // colour matrix is off too.
  next->hueSaturation = hue != 0 || saturation != 128;
  double forCamera[9];
  for (int k = 0; k < 9; ++k) forCamera[k] = next->mixMatrix[k] / 16384.0;
  // The move leaves next empty, so forCamera has to be filled before this line. It is taken from
  // the rounded-down integers, so the camera gets the same coefficients as the tables.
  p.colourTables.Store(std::move(next));
  if (p.model.HasIsp() && p.hooks.ispMatrix) p.hooks.ispMatrix(forCamera);
}

template <class T>
void ColorStage(Pipeline<T>& p, T* band, std::int32_t w, std::uint32_t rows) {
  // Fewer than three channels cannot hold red, green and blue, so such bands pass through
  // unchanged.
  if (!p.values.pipelineMatrix || band == nullptr || w <= 0 || rows == 0 || p.channels < 3) return;
  if (!p.frame.colour || !p.frame.tone) return;
  const ColourTables<T>& colour = *p.frame.colour;
  const ToneTables<T>& tone = *p.frame.tone;
  const Positions at = PositionsOf(p);
  const bool grey = p.frame.settings.monochrome != 0;
  if (p.model.HasIsp()) {
    IspColorKernel(p, grey, p.forceSoftIsp != 0, tone.toneLut, at, band, w, rows);
    return;
  }
  if (grey) {
    GreyKernel(p, colour, tone.toneLut, at, band, w, rows);
    return;
  }
  const bool matrix = colour.matrixActive || colour.hueSaturation;
  if (!matrix && !tone.active) return;
  if (!matrix) {
    ForEachPixel(p, band, w, rows, [&](T* px) {
      for (int k = 0; k < 3; ++k) px[k] = tone.toneLut[px[k]];
    });
    return;
  }
  const std::uint32_t max = MaxOf(p);
  const bool withTone = tone.active;
  const std::uint32_t channels = p.channels;
  // The vector form is used only when ColourMixFits accepts these coefficients for this sample
  // range; otherwise the scalar loop at the end does the work.
  if (p.useSimd != 0 && (channels == 3 || channels == 4) && kernels::ColourMixFits(colour.mixMatrix, max)) {
    // The vector form row by row, the tone table over the row while it is in cache.
    const std::size_t pitch = OutputRowPitch<T>(w, channels);
    const std::size_t samples = static_cast<std::size_t>(w) * channels;
    for (std::uint32_t y = 0; y < rows; ++y) {
      T* row = band + pitch * y;
      kernels::ColourMixRun<T>(row, static_cast<std::uint32_t>(w), channels, at.red, colour.mixMatrix, max);
      if (!withTone) continue;
      if (channels == 3) {
        for (std::size_t i = 0; i < samples; ++i) row[i] = tone.toneLut[row[i]];
      } else {
        // Steps over whole pixels so that the fourth sample never goes through the tone table.
        for (std::size_t i = 0; i < samples; i += 4) {
          for (std::size_t k = 0; k < 3; ++k) row[i + k] = tone.toneLut[row[i + k]];
        }
      }
    }
    return;
  }
  ForEachPixel(p, band, w, rows, [&](T* px) {
    T out[3];
    // The results are already clamped to max, so they can index the tone table directly.
    MatrixPixel(colour, max, at, px, out);
    if (withTone) {
      for (T& v : out) v = tone.toneLut[v];
    }
    px[at.red] = out[0];
    px[1] = out[1];
    px[at.blue] = out[2];
  });
}

// The templates are defined in this source file, so each sample type used elsewhere must be
// instantiated here.
#define VONDRA_COLOR_INSTANTIATE(T)                                                             \
  template std::int32_t PL_SetHSB<T>(Pipeline<T>&, std::int32_t, std::int32_t, std::int32_t);   \
  template void PL_UpdateColorMatrix<T>(Pipeline<T>&);                                          \
  template void ColorStage<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t);

VONDRA_COLOR_INSTANTIATE(std::uint8_t)
VONDRA_COLOR_INSTANTIATE(std::uint16_t)
#undef VONDRA_COLOR_INSTANTIATE

}  // namespace vondra
