/*
 * Turns measured colour sums into black levels and white balance gains, and applies them to raw
 * Bayer, RGB or mono frames. A measurement fixes its window under the settings lock, takes its
 * sums from the camera's statistics block or from the pixels, and passes them to PL_ApplyBBMeans
 * or PL_ApplyWBMeans. PL_UpdateWhiteBalance turns the gains into per-colour tables and stores them
 * as a new shared set; the look-up stages read the set held in p.frame.wb, so a gain change does
 * not edit tables in use. Gains are integers with 256 as unity. Two further parts stand apart from
 * that path: the conversion between gains and temperature/tint, and a one-shot balance on a
 * caller's image.
 */
#include "pipeline/white_balance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "pipeline/library_services.h"
#include "pipeline/pipeline_config.h"

namespace vondra {
namespace {

// This temperature and tint pair stands for equal gains in both directions, so a neutral setting
// converts to exactly 256, 256, 256 and back with no rounding from the daylight model.
constexpr std::int32_t kNeutralTemp = 6503;
constexpr std::int32_t kNeutralTint = 1000;

}  // namespace

// Daylight white: the chromaticity of the daylight locus at temperature T (the CIE
// formulas above 4000 K, a fitted curve below), turned into linear sRGB (D65). Each sum
// is evaluated left to right, so the results are the same on every build.
void TempToWhiteRgb(double kelvin, double& red, double& green, double& blue) {
  // The divisions below need a temperature above zero; the callers here stay within 2000 to 15000.
  const double t = kelvin;
  const double t2 = t * t;
  const double t3 = t2 * t;
  double x;
  if (t <= 4000.0) {
    x = 274750000.0 / t3 - 985980.0 / t2 + 1174.44 / t + 0.145986;
  } else if (t <= 7000.0) {
    x = 2967800.0 / t2 - 4607000000.0 / t3 + 99.11 / t + 0.244063;
  } else {
    x = 1901800.0 / t2 - 2006400000.0 / t3 + 247.48 / t + 0.23704;
  }
  // On the daylight locus y is a quadratic in x, so x alone fixes the chromaticity.
  const double y = 2.87 * x - (3.0 * x) * x - 0.275;
  // X and Z are taken for a luminance Y of 1, which is why the Y terms of the matrix below appear
  // as bare constants.
  const double cx = x / y;
  const double cz = ((1.0 - x) - y) / y;
  const double r = 3.24071 * cx - 1.53726 - 0.498571 * cz;
  const double g = 1.87599 - 0.969258 * cx + 0.0415557 * cz;
  const double b = 0.0556352 * cx - 0.203996 + 1.05707 * cz;
  // Dividing by the largest channel makes it exactly 1 and the others fractions of it, so only the
  // colour of the white is left, not its brightness.
  const double m = std::max({std::max(r, 0.0), g, b});
  red = r / m;
  green = g / m;
  blue = b / m;
}

// Gains are the inverse of the white's colour, so a channel weak in the light is raised. Tint
// scales green alone, in thousandths: 1000 leaves the green gain as the model has it and 2000
// doubles it. Fractions are cut off, and the green gain is also the return value.
std::int32_t TempTintToRgbGain(std::int32_t temp, std::int32_t tint, std::int32_t gains[3]) {
  if (temp == kNeutralTemp && tint == kNeutralTint) {
    gains[0] = gains[1] = gains[2] = 256;
    return gains[1];
  }
  // Out-of-range requests are pulled to the nearest limit, not refused; the same limits decide the
  // result of RgbGainToTempTint.
  temp = std::clamp(temp, 2000, 15000);
  tint = std::clamp(tint, 200, 2500);
  double r, g, b;
  TempToWhiteRgb(static_cast<double>(temp), r, g, b);
  gains[0] = static_cast<std::int32_t>(256.0 / r);
  gains[1] = static_cast<std::int32_t>(256.0 / (g / (tint * 0.001)));
  gains[2] = static_cast<std::int32_t>(256.0 / b);
  return gains[1];
}

// Bisects the temperature until the model's blue-to-red ratio matches that of the measured white.
// This works because the ratio rises with temperature. Green plays no part in the search; what it
// differs by comes back as the ratio, 1.0 meaning a white on the daylight curve.
void FindTempTint(const double white[3], double* temp, double* ratio) {
  // Scaling by the smallest channel leaves the ratios between channels as they were, and those are
  // what the search and the result use.
  const double smallest = std::min({white[0], white[1], white[2]});
  const double w[3] = {white[0] / smallest, white[1] / smallest, white[2] / smallest};
  double lo = 2000.0, hi = 15000.0, t = 8500.0;
  double r, g, b;
  // The bracket of 13000 halves on each pass and the loop ends at a width of 10 or less: 13000 /
  // 2048 is about 6.3, so it takes 11 passes.
  do {
    TempToWhiteRgb(t, r, g, b);
    // A model bluer than the measured white: the white is warmer.
    if (b * w[0] > r * w[2]) {
      hi = t;
    } else {
      lo = t;
    }
    // The new midpoint is set after the probe, so at the end r and g belong to the last
    // temperature probed, about 3 kelvin from the t returned.
    t = (lo + hi) / 2.0;
  } while (hi - lo > 10.0);
  *temp = t;
  *ratio = g * w[0] / (r * w[1]);
}

// Inverse of TempTintToRgbGain within its rounding. Both outputs are written even when the result
// is false, which means the gains lie outside the supported ranges.
bool RgbGainToTempTint(const std::int32_t gains[3], std::int32_t* temp, std::int32_t* tint) {
  // Only the ratio of the gains carries colour, so any equal triple, such as 512, 512, 512, is
  // neutral.
  if (gains[0] == gains[1] && gains[1] == gains[2]) {
    *temp = kNeutralTemp;
    *tint = kNeutralTint;
    return true;
  }
  // The division is in floating point, so a gain of 0 gives infinity here and not an integer
  // division fault.
  const double white[3] = {256.0 / gains[0], 256.0 / gains[1], 256.0 / gains[2]};
  double t = 0.0, ratio = 0.0;
  FindTempTint(white, &t, &ratio);
  *temp = static_cast<std::int32_t>(t);
  // The ratio is the factor by which TempTintToRgbGain multiplies green, so a ratio of 1.25 is a
  // tint of 1250.
  const double scaled = ratio * 1000.0;
  // A ratio beyond any tint (gains of 0 or far apart) stays out of range, never wraps.
  *tint = std::isfinite(scaled) && std::fabs(scaled) < 2.0e9 ? static_cast<std::int32_t>(scaled) : std::numeric_limits<std::int32_t>::max();
  // The search keeps the temperature inside its bracket whatever the input, so in practice the
  // tint decides the result.
  return *temp >= 2000 && *temp <= 15000 && *tint >= 200 && *tint <= 2500;
}

// Brings the tables, and the camera when it has a white balance hook, in line with the current
// gains. Call it after a change to wbGain or wbGainInit; nothing here locks the settings around
// the reads.
template <class T>
void PL_UpdateWhiteBalance(Pipeline<T>& p) {
  // The user gain and the initial gain multiply, each with 256 as unity, so the neutral product is
  // 65536. The 64-bit product holds two large 32-bit gains without overflow.
  const std::int64_t e[3] = {std::int64_t{p.wbGain[0]} * p.wbGainInit[0], std::int64_t{p.wbGain[1]} * p.wbGainInit[1],
                             std::int64_t{p.wbGain[2]} * p.wbGainInit[2]};
  const bool isp = p.model.HasIsp();
  // Equal products leave the colour as it is, whatever their size, so no table is needed.
  if (e[0] == e[1] && e[1] == e[2]) {
    // The tables keep their contents; only the switch goes off.
    auto next = std::make_shared<WhiteBalanceTables<T>>(*p.wbTables.Load());
    next->wbActive = false;
    p.wbTables.Store(std::move(next));
    if (isp && p.hooks.ispWb) {
      const std::int32_t unity[3] = {256, 256, 256};
      p.hooks.ispWb(unity);
    }
    return;
  }
  auto next = std::make_shared<WhiteBalanceTables<T>>();
  T* const tables[3] = {next->wbLut[0].data(), next->wbLut[1].data(), next->wbLut[2].data()};
  BuildWbLut(e, tables, p.bitDepth);
  next->wbActive = true;
  p.wbTables.Store(std::move(next));
  if (!isp || !p.hooks.ispWb) return;
  // The camera takes gains relative to the smallest channel: products of 131072, 65536 and 98304
  // become 512, 256 and 384. A smallest product of zero or less gives 256 for each.
  const std::int64_t m = std::min({e[0], e[1], e[2]});
  std::int64_t camera[3];
  for (int c = 0; c < 3; ++c) camera[c] = m > 0 ? e[c] * 256 / m : 256;
  std::int32_t gains[3] = {256, 256, 256};
  // One gain above 65535, reached at 256 times the smallest, leaves all three at unity, so the
  // camera does not get a mix of real and default gains.
  if (camera[0] <= 65535 && camera[1] <= 65535 && camera[2] <= 65535) {
    for (int c = 0; c < 3; ++c) gains[c] = static_cast<std::int32_t>(camera[c]);
  }
  p.hooks.ispWb(gains);
}

// Each table multiplies by e[c] over the smallest product, so the weakest channel keeps its values
// and no channel gets darker. With products 131072, 65536, 65536 at 8 bits, red 100 becomes 200
// and red 128 stops at 255. Each table must have room for 2^bitDepth entries.
template <class T>
void BuildWbLut(const std::int64_t e[3], T* const tables[3], std::uint8_t bitDepth) {
  const std::uint32_t max = (1u << bitDepth) - 1u;
  const std::int64_t m = std::min({e[0], e[1], e[2]});
  for (int c = 0; c < 3; ++c) {
    // A smallest product of zero or less gives no usable divisor, so the three tables become the
    // identity.
    if (m <= 0) {
      for (std::uint32_t i = 0; i <= max; ++i) tables[c][i] = static_cast<T>(i);
      continue;
    }
    const double factor = static_cast<double>(e[c]) / static_cast<double>(m);
    for (std::uint32_t i = 0; i <= max; ++i) {
      const double v = factor * i;
      // The limit is tested before the cast, since converting a double too large for T is
      // undefined.
      tables[c][i] = v > max ? static_cast<T>(max) : static_cast<T>(v);
    }
  }
}

namespace {

// A red or blue mean at or below this counts as no signal in PL_ApplyWBMeans.
constexpr double kMeanFloor = 1.1920928955078125e-7;  // 2^-23

// Byte samples have the full 0..255 range whatever bitDepth says; wider ones follow it, so 12 bits
// give 4095, with 16 bits as the ceiling.
template <class T>
std::uint32_t MaxOf(const Pipeline<T>& p) {
  return sizeof(T) == 1 ? 255u : (p.bitDepth >= 16 ? 0xFFFFu : (1u << p.bitDepth) - 1u);
}

// Red, green and blue sums and their counts of one measurement.
struct Sums {
  std::int64_t sum[3] = {};
  // Counts are kept per colour because a Bayer window holds about twice as many green samples as
  // red or blue.
  std::int64_t count[3] = {};
};

// The measurement rectangle in frame pixels and the frame size it lies in.
struct Window {
  // x1 and y1 are exclusive. For software sums on raw data w is also the row length in samples, so
  // it has to match the buffer and not just the window.
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, w = 0, h = 0;
  std::int64_t Pixels() const { return static_cast<std::int64_t>(x1 - x0) * (y1 - y0); }
};

// Moves the rectangle into the frame's region of interest, clips it to the frame and,
// for software sums, scales it by the bin factor. False when there is nothing to
// measure; a rectangle outside the region is logged.
template <class T>
bool MeasureWindow(const Pipeline<T>& p, const char* name, Rect32 r, const Rect32* roi, std::uint8_t bin,
                   bool scaleByBin, Window& out) {
  std::int32_t w = p.width, h = p.height;
  if (roi != nullptr) {
    // With a region of interest the rectangle must lie wholly inside it; one that sticks out is
    // refused, not clipped, and the balance in force stays.
    if (r.left < roi->left || r.right > roi->right || r.top < roi->top || r.bottom > roi->bottom) {
      if (p.services->Wants(kTraceDebugClass)) {
        p.services->Printf("%s: bad rc, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", name, r.left, r.top, r.right,
                           r.bottom, roi->left, roi->top, roi->right, roi->bottom);
      }
      return false;
    }
    // The buffer holds only the region, so coordinates become relative to its corner: left 100 in
    // a region starting at 64 becomes 36.
    r = Rect32{r.left - roi->left, r.top - roi->top, r.right - roi->left, r.bottom - roi->top};
    w = roi->right - roi->left;
    h = roi->bottom - roi->top;
  }
  Window g{std::max(r.left, 0), std::min(r.right, w), std::max(r.top, 0), std::min(r.bottom, h), w, h};
  if (g.x0 >= g.x1 || g.y0 >= g.y1) return false;
  if (scaleByBin && bin > 1) {
    // Coordinates are divided by the bin factor and rounded down to even, so the window covers
    // whole 2 x 2 Bayer cells: 103 at bin 2 gives 51, then 50. A very small window can become
    // empty here; the means then see a count of 0.
    auto scale = [bin](std::int32_t v) { return (v / bin) & ~1; };
    g = Window{scale(g.x0), scale(g.x1), scale(g.y0), scale(g.y1), scale(g.w), scale(g.h)};
  }
  out = g;
  return true;
}

// Bytes per pixel of a frame as it lies in the buffer, for the offset of the statistics
// block that a camera with its own processor appends.
template <class T>
std::size_t StatsBytesPerPixel(const Pipeline<T>& p) {
  // Formats not listed count as one sample per pixel, and the sample size is multiplied in at the
  // end: 1 byte for 8-bit raw, 2 for 16-bit raw.
  std::size_t bytes = 1;
  switch (p.pixelFormat) {
    case 8: bytes = 3; break;                           // RGB888
    case 5: case 6: case 7: case 11: bytes = 2; break;  // YUV411, VUYY, YUV444, UYVY
    default: break;
  }
  return bytes * sizeof(T);
}

// The three sums at `offset` (24 white balance, 48 black balance) of the statistics
// block after a frame of w x h pixels.
template <class T>
void ReadStatsBlock(const Pipeline<T>& p, const void* frame, std::int32_t w, std::int32_t h, std::size_t offset,
                    std::int64_t sums[3]) {
  // The block starts straight after the pixels, so an 8-bit raw frame of 1920 x 1080 has it at
  // byte 2,073,600. The buffer must extend past the frame far enough for the sums read.
  const auto* block = static_cast<const std::uint8_t*>(frame) +
                      static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * StatsBytesPerPixel(p);
  // The block can start at any byte offset, so the 64-bit sums are copied out instead of read
  // through a pointer that may be misaligned.
  for (int c = 0; c < 3; ++c) std::memcpy(&sums[c], block + offset + 8 * c, sizeof sums[c]);
}

void LogSums(LibraryServices& services, const char* name, const char* path, const std::int64_t sums[3], bool one) {
  if (!services.Wants(kTraceDebugClass)) return;
  if (one) {
    services.Printf("%s: %s, %.1f", name, path, static_cast<double>(sums[0]));
  } else {
    services.Printf("%s: %s, %.1f, %.1f, %.1f", name, path, static_cast<double>(sums[0]),
                    static_cast<double>(sums[1]), static_cast<double>(sums[2]));
  }
}

// Takes a copy under the settings lock, so the lock is not held during the long pass over the
// pixels.
template <class T>
Rect32 RequestRect(Pipeline<T>& p, bool white) {
  LockedSettings locked(p);
  return white ? p.awbRect : p.abbRect;
}

// Software sums of a raw Bayer frame, rows of w samples as stored.
template <class T>
Sums SumRaw(const T* raw, const Window& g, std::uint8_t phase) {
  Sums s;
  for (std::int32_t y = g.y0; y < g.y1; ++y) {
    const T* row = raw + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.w);
    for (std::int32_t x = g.x0; x < g.x1; ++x) {
      // The colour comes from the position in the frame, not in the window, so a window may start
      // on any row or column.
      const std::uint8_t c = BayerColourAt(phase, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
      s.sum[c] += row[x];
      ++s.count[c];
    }
  }
  return s;
}

// Software sums of an RGB image in the pipeline's output layout (bottom-up unless the
// pipeline writes top-down).
template <class T>
Sums SumRgb(const Pipeline<T>& p, const T* image, const Window& g) {
  Sums s;
  const std::size_t pitch = OutputRowPitch<T>(g.w, p.channels);
  const unsigned red = p.bgr ? 2 : 0, blue = p.bgr ? 0 : 2;
  for (std::int32_t y = g.y0; y < g.y1; ++y) {
    // The window counts rows from the top of the picture: in a bottom-up image 480 rows high, row
    // 0 is stored row 479.
    const std::int32_t stored = p.upsideDown ? y : g.h - 1 - y;
    const T* px = image + pitch * static_cast<std::size_t>(stored) + static_cast<std::size_t>(g.x0) * p.channels;
    for (std::int32_t x = g.x0; x < g.x1; ++x, px += p.channels) {
      s.sum[0] += px[red];
      s.sum[1] += px[1];
      s.sum[2] += px[blue];
    }
  }
  // Every pixel carries all three colours, so the counts are the same.
  s.count[0] = s.count[1] = s.count[2] = g.Pixels();
  return s;
}

// The pixel pass handed to MeasureBalance, which runs it only when the camera does not supply the
// sums.
template <class T>
using SoftwareSums = std::function<Sums(const Window&)>;

// The common path of the colour measurements: window, sums, log, then the black or white means.
// `frame` is read only on the camera path and `software` is called only on the other. Without a
// usable window it returns before anything is changed.
template <class T>
void MeasureBalance(Pipeline<T>& p, bool white, const char* name, const void* frame, const Rect32* roi,
                    std::uint8_t bin, bool camera, const SoftwareSums<T>& software) {
  Window g;
  // The camera path leaves the window unscaled by the bin factor, because the position of the
  // statistics block and the pixel count both come from it.
  if (!MeasureWindow(p, name, RequestRect(p, white), roi, bin, !camera, g)) return;
  Sums s;
  if (camera) {
    ReadStatsBlock(p, frame, g.w, g.h, white ? 24 : 48, s.sum);
    // Each camera sum is divided by the full pixel count of the window, on Bayer frames too.
    s.count[0] = s.count[1] = s.count[2] = g.Pixels();
    LogSums(*p.services, name, "isp", s.sum, false);
  } else {
    s = software(g);
    LogSums(*p.services, name, "software", s.sum, false);
  }
  if (white) {
    PL_ApplyWBMeans(p, s.sum, s.count);
  } else {
    PL_ApplyBBMeans(p, s.sum, s.count);
  }
}

// Calls f(sample, colour) on every sample of a raw Bayer frame and stores its result.
template <class T, class F>
void ForEachBayerSample(std::uint8_t phase, std::int32_t w, std::int32_t h, T* raw, F f) {
  for (std::int32_t y = 0; y < h; ++y) {
    T* row = raw + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    // Two colours alternate along a row.
    const std::uint8_t even = BayerColourAt(phase, 0, static_cast<std::uint64_t>(y));
    const std::uint8_t odd = BayerColourAt(phase, 1, static_cast<std::uint64_t>(y));
    for (std::int32_t x = 0; x < w; ++x) row[x] = f(row[x], (x & 1) ? odd : even);
  }
}

// The same on the red, green and blue samples of every pixel of an output image; a
// fourth sample is left alone.
template <class T, class F>
void ForEachRgbPixel(const Pipeline<T>& p, std::int32_t w, std::int32_t h, T* image, F f) {
  // Rows are visited in storage order, as each pixel is handled on its own and top or bottom makes
  // no difference. The callback gets the colour, not the sample index, so bgr is resolved here.
  const std::size_t pitch = OutputRowPitch<T>(w, p.channels);
  const unsigned red = p.bgr ? 2 : 0, blue = p.bgr ? 0 : 2;
  for (std::int32_t y = 0; y < h; ++y) {
    T* px = image + pitch * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < w; ++x, px += p.channels) {
      px[red] = f(px[red], kBayerRed);
      px[1] = f(px[1], kBayerGreen);
      px[blue] = f(px[blue], kBayerBlue);
    }
  }
}

}  // namespace

// Black balance reads the camera's sums when hwBlackBalance is set, while white balance goes by
// whether the model has its own processor; one frame can therefore use both paths.
template <class T>
void BBInitRaw(Pipeline<T>& p, const T* raw, const Rect32* roi, std::uint8_t bin, std::uint8_t phase) {
  MeasureBalance<T>(p, false, "BBInitRaw", raw, roi, bin, p.hwBlackBalance != 0,
                    [&](const Window& g) { return SumRaw(raw, g, phase); });
}

template <class T>
void WBInitRaw(Pipeline<T>& p, const T* raw, const Rect32* roi, std::uint8_t bin, std::uint8_t phase) {
  MeasureBalance<T>(p, true, "WBInitRaw", raw, roi, bin, p.model.HasIsp(),
                    [&](const Window& g) { return SumRaw(raw, g, phase); });
}

// The statistics block follows the frame as it came from the camera; without that frame
// the camera path has nothing to read.
void BBInitBmp(Pipeline<std::uint8_t>& p, const std::uint8_t* image, const Rect32* roi, std::uint8_t bin,
               const std::uint8_t* raw) {
  // `image` feeds the software sums and `raw` only the camera path, so `raw` may be null when the
  // sums are made in software.
  const bool camera = p.hwBlackBalance != 0;
  if (camera && raw == nullptr) return;
  MeasureBalance<std::uint8_t>(p, false, "BBInitBmp", raw, roi, bin, camera,
                               [&](const Window& g) { return SumRgb(p, image, g); });
}

void WBInitBmp(Pipeline<std::uint8_t>& p, const std::uint8_t* image, const Rect32* roi, std::uint8_t bin,
               const std::uint8_t* raw) {
  const bool camera = p.model.HasIsp();
  if (camera && raw == nullptr) return;
  MeasureBalance<std::uint8_t>(p, true, "WBInitBmp", raw, roi, bin, camera,
                               [&](const Window& g) { return SumRgb(p, image, g); });
}

// Mono frames have a single level: one mean is written to all three black level entries, so later
// stages need no special case.
template <class T>
void BBInitMono(Pipeline<T>& p, const T* raw, const Rect32* roi, std::uint8_t bin) {
  const bool camera = p.hwBlackBalance != 0;
  Window g;
  if (!MeasureWindow(p, "BBInitMono", RequestRect(p, false), roi, bin, !camera, g)) return;
  std::int64_t sums[3] = {};
  if (camera) {
    // The mono sum is the first of the three at offset 24; the other two are ignored.
    ReadStatsBlock(p, raw, g.w, g.h, 24, sums);
    LogSums(*p.services, "BBInitMono", "isp", sums, true);
  } else {
    for (std::int32_t y = g.y0; y < g.y1; ++y) {
      const T* row = raw + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.w);
      for (std::int32_t x = g.x0; x < g.x1; ++x) sums[0] += row[x];
    }
    LogSums(*p.services, "BBInitMono", "software", sums, true);
  }
  const std::int64_t count = g.Pixels();
  // A device's signed sum below zero must not wrap into a huge offset.
  const std::int64_t mean = count > 0 ? std::clamp<std::int64_t>(sums[0] / count, 0, MaxOf(p)) : 0;
  const auto level = static_cast<std::uint16_t>(mean);
  {
    // The inner scope ends the lock before the camera hook is called.
    LockedSettings locked(p);
    locked->blackLevel[0] = locked->blackLevel[1] = locked->blackLevel[2] = level;
  }
  if (p.hwBlackBalance && p.hooks.ispBb) {
    const std::uint16_t levels[3] = {level, level, level};
    p.hooks.ispBb(levels);
  }
}

// The black level of each colour is its mean, cut to a whole number: a sum of 5000 over 300
// samples gives 16. A count of 0 gives level 0, and the clamp keeps a negative or oversized camera
// sum within the sample range.
template <class T>
void PL_ApplyBBMeans(Pipeline<T>& p, const std::int64_t sums[3], const std::int64_t counts[3]) {
  std::uint16_t levels[3];
  for (int c = 0; c < 3; ++c) {
    const std::int64_t mean = counts[c] > 0 ? sums[c] / counts[c] : 0;
    levels[c] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(mean, 0, MaxOf(p)));
  }
  {
    LockedSettings locked(p);
    std::copy(levels, levels + 3, locked->blackLevel);
  }
  if (p.hwBlackBalance && p.hooks.ispBb) p.hooks.ispBb(levels);
}

// Finds the red and blue gains that bring both means to the green one, allowing for the initial
// gains applied on top. With means of 50, 100 and 80 and initial gains of 256, x is 25600, red
// becomes 512 and blue 320; green stays at 256.
template <class T>
void PL_ApplyWBMeans(Pipeline<T>& p, const std::int64_t sums[3], const std::int64_t counts[3]) {
  double mean[3];
  for (int c = 0; c < 3; ++c) {
    mean[c] = counts[c] > 0 ? static_cast<double>(sums[c]) / static_cast<double>(counts[c]) : 0.0;
  }
  // A dark red or blue channel has no meaningful ratio. The tiny mean drives the red gain out of
  // range, with green at 100 to about 2.56e14, so the check below falls back to unity.
  if (mean[0] <= kMeanFloor || mean[2] <= kMeanFloor) mean[0] = 1e-10;
  std::int32_t init[3];
  {
    LockedSettings locked(p);
    std::copy(p.wbGainInit, p.wbGainInit + 3, init);
  }
  const double x = mean[1] * init[1] / 256.0 * 256.0;
  const double red = x / (mean[0] * init[0] / 256.0);
  const double blue = x / (mean[2] * init[2] / 256.0);
  // Below 1 the gain would be cut to 0, and from 2^31 on it would not fit the integer. Both gains
  // must pass, or all three stay at 256.
  auto fits = [](double v) { return std::isfinite(v) && v >= 1.0 && v < 2147483648.0; };
  std::int32_t gains[3] = {256, 256, 256};
  if (fits(red) && fits(blue)) {
    gains[0] = static_cast<std::int32_t>(red);
    gains[2] = static_cast<std::int32_t>(blue);
  }
  PL_WhiteBalanceCfg(p, gains);
}

template <class T>
void BlackSubtractBayer(Pipeline<T>&, std::uint8_t phase, const std::uint16_t offsets[3], std::int32_t w,
                        std::int32_t h, T* raw) {
  if (raw == nullptr || w <= 0 || h <= 0) return;
  ForEachBayerSample(phase, w, h, raw, [offsets](T s, std::uint8_t c) {
    // Comparing first keeps the unsigned result from wrapping: 10 less an offset of 16 gives 0,
    // where a byte would otherwise become 250.
    return s > offsets[c] ? static_cast<T>(s - offsets[c]) : T{0};
  });
}

template <class T>
void BlackSubtractRgb(Pipeline<T>& p, const std::uint16_t offsets[3], std::int32_t w, std::int32_t h, T* image) {
  // The loop writes samples 0 to 2, so one-sample output has to be turned away.
  if (image == nullptr || w <= 0 || h <= 0 || p.channels < 3) return;
  ForEachRgbPixel(p, w, h, image, [offsets](T s, std::uint8_t c) {
    return s > offsets[c] ? static_cast<T>(s - offsets[c]) : T{0};
  });
}

namespace {

// The gain tables on rows [y0, y1) of a raw Bayer frame. Along a row two colours
// alternate, so the row runs in pairs through the two tables it needs.
template <class T>
void WbLutBayerRows(const std::array<SampleLut<T>, 3>& lut, std::uint8_t phase, std::int32_t w, std::int32_t y0,
                    std::int32_t y1, T* raw) {
  // y is the row in the whole frame, so a band that starts on an odd row still gets the right pair
  // of tables.
  for (std::int32_t y = y0; y < y1; ++y) {
    T* row = raw + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    const T* even = lut[BayerColourAt(phase, 0, static_cast<std::uint64_t>(y))].data();
    const T* odd = lut[BayerColourAt(phase, 1, static_cast<std::uint64_t>(y))].data();
    std::int32_t x = 0;
    for (; x + 1 < w; x += 2) {
      const T a = even[row[x]], b = odd[row[x + 1]];
      row[x] = a;
      row[x + 1] = b;
    }
    // An odd width leaves one last sample, and its column is even: with a width of 5 the pairs
    // cover 0 to 3 and column 4 remains.
    if (x < w) row[x] = even[row[x]];
  }
}

template <class T>
void WbLutRgbRows(const Pipeline<T>& p, const std::array<SampleLut<T>, 3>& lut, std::int32_t w, std::int32_t y0,
                  std::int32_t y1, T* image) {
  const std::size_t pitch = OutputRowPitch<T>(w, p.channels);
  // Only the sample positions swap with bgr; the tables stay indexed by colour.
  const unsigned red = p.bgr ? 2 : 0, blue = p.bgr ? 0 : 2, step = p.channels;
  const T* lr = lut[kBayerRed].data();
  const T* lg = lut[kBayerGreen].data();
  const T* lb = lut[kBayerBlue].data();
  for (std::int32_t y = y0; y < y1; ++y) {
    T* px = image + pitch * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < w; ++x, px += step) {
      const T r = lr[px[red]], g = lg[px[1]], b = lb[px[blue]];
      px[red] = r;
      px[1] = g;
      px[blue] = b;
    }
  }
}

// Runs rows(y0, y1) over every row of the frame: on the band threads when asked, else
// on this thread.
template <class T, class Rows>
void OverRows(Pipeline<T>& p, std::int32_t h, bool inBands, Rows rows) {
  if (!inBands) {
    rows(0, h);
    return;
  }
  // The row runner takes a plain function and a context pointer, so this wraps the callable. Both
  // live on this stack frame, so the run must be finished before the function returns. The bands
  // share the one callable, which therefore must not change state of its own.
  struct Job {
    Rows* rows;
    static void Run(void* context, std::uint32_t first, std::uint32_t count, std::uint32_t) {
      (*static_cast<Job*>(context)->rows)(static_cast<std::int32_t>(first), static_cast<std::int32_t>(first + count));
    }
  } job{&rows};
  PL_RunRows(p, static_cast<std::uint32_t>(h), RowJob{&Job::Run, &job});
}

}  // namespace

template <class T>
void WbLutBayer(Pipeline<T>& p, std::uint8_t phase, std::int32_t w, std::int32_t h, T* raw, bool inBands) {
  // The tables come from the set attached to the frame, not from the latest one stored, so all
  // bands of a frame use the same gains. wbActive is not tested here; that choice is the caller's.
  if (raw == nullptr || w <= 0 || h <= 0 || !p.frame.wb) return;
  const auto& lut = p.frame.wb->wbLut;
  OverRows(p, h, inBands,
           [&lut, phase, w, raw](std::int32_t y0, std::int32_t y1) { WbLutBayerRows<T>(lut, phase, w, y0, y1, raw); });
}

template <class T>
void WbLutRgb(Pipeline<T>& p, std::int32_t w, std::int32_t h, T* image, bool inBands) {
  // Besides needing a table set, this needs at least three samples per pixel, since red, green and
  // blue are each looked up.
  if (image == nullptr || w <= 0 || h <= 0 || p.channels < 3 || !p.frame.wb) return;
  const auto& lut = p.frame.wb->wbLut;
  OverRows(p, h, inBands,
           [&p, &lut, w, image](std::int32_t y0, std::int32_t y1) { WbLutRgbRows<T>(p, lut, w, y0, y1, image); });
}

// The template bodies are in this .cpp, so other sources can link only to the instances listed
// here. A new template meant for use elsewhere needs its own line.
#define VONDRA_WB_INSTANTIATE(T)                                                                               \
  template void PL_UpdateWhiteBalance<T>(Pipeline<T>&);                                                        \
  template void BuildWbLut<T>(const std::int64_t[3], T* const[3], std::uint8_t);                               \
  template void BBInitRaw<T>(Pipeline<T>&, const T*, const Rect32*, std::uint8_t, std::uint8_t);               \
  template void WBInitRaw<T>(Pipeline<T>&, const T*, const Rect32*, std::uint8_t, std::uint8_t);               \
  template void BBInitMono<T>(Pipeline<T>&, const T*, const Rect32*, std::uint8_t);                            \
  template void PL_ApplyBBMeans<T>(Pipeline<T>&, const std::int64_t[3], const std::int64_t[3]);                \
  template void PL_ApplyWBMeans<T>(Pipeline<T>&, const std::int64_t[3], const std::int64_t[3]);                \
  template void BlackSubtractBayer<T>(Pipeline<T>&, std::uint8_t, const std::uint16_t[3], std::int32_t,        \
                                      std::int32_t, T*);                                                       \
  template void BlackSubtractRgb<T>(Pipeline<T>&, const std::uint16_t[3], std::int32_t, std::int32_t, T*);     \
  template void WbLutBayer<T>(Pipeline<T>&, std::uint8_t, std::int32_t, std::int32_t, T*, bool);               \
  template void WbLutRgb<T>(Pipeline<T>&, std::int32_t, std::int32_t, T*, bool);

VONDRA_WB_INSTANTIATE(std::uint8_t)
VONDRA_WB_INSTANTIATE(std::uint16_t)
#undef VONDRA_WB_INSTANTIATE

namespace {

// The stand-alone one-shot white balance on B, G, R pixels of S, bottom-up rows padded
// to 4 bytes.
template <class S>
std::int32_t AwbOnce(S* pixels, std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top,
                     std::int32_t right, std::int32_t bottom, std::uint32_t max) {
  // The rectangle counts from the top left with right and bottom exclusive. It is clipped to the
  // image, and an empty result returns 1 with the pixels unchanged.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (left >= right || top >= bottom) return 1;
  // The row length is padded in bytes, then turned back into samples: a width of 5 takes 16
  // samples both for bytes (15 padded to 16) and for 16-bit samples (30 bytes padded to 32).
  const std::size_t pitch = (static_cast<std::size_t>(width) * 3 * sizeof(S) + 3) / 4 * 4 / sizeof(S);
  double sum[3] = {};
  for (std::int32_t y = top; y < bottom; ++y) {
    const S* px = pixels + pitch * static_cast<std::size_t>(height - 1 - y) + static_cast<std::size_t>(left) * 3;
    for (std::int32_t x = left; x < right; ++x, px += 3) {
      sum[0] += px[0];
      sum[1] += px[1];
      sum[2] += px[2];
    }
  }
  const double n = static_cast<double>(right - left) * static_cast<double>(bottom - top);
  const double mB = sum[0] / n, mG = sum[1] / n;
  double mR = sum[2] / n;
  // As in PL_ApplyWBMeans, a dark red or blue channel pushes the red gain out of range, which
  // `gain` reports as 0.
  if (mR <= 1.1920928955078125e-7 || mB <= 1.1920928955078125e-7) mR = 1e-10;
  auto gain = [](double v) -> std::int64_t {
    return std::isfinite(v) && v >= 1.0 && v < 2147483648.0 ? static_cast<std::int64_t>(v) : 0;
  };
  const std::int64_t gR = gain(mG * 256.0 / mR);
  const std::int64_t gB = gain(mG * 256.0 / mB);
  // Unusable gains and gains that are already neutral both return 1 before any pixel is written.
  if (gR <= 0 || gB <= 0 || (gR == 256 && gB == 256)) return 1;
  // Dividing by the smallest gain keeps every factor at 1 or more, so bright areas do not fall
  // below full scale in one channel. Gains of 512 for red and 128 for blue give factors of 1 for
  // blue, 2 for green and 4 for red.
  const double w = static_cast<double>(std::min({gR, std::int64_t{256}, gB}));
  const double factor[3] = {static_cast<double>(gB) / w, 256.0 / w, static_cast<double>(gR) / w};  // B, G, R
  const std::size_t entries = std::size_t{max} + 1;
  // The three tables lie end to end in B, G, R order, matching the sample order of a pixel.
  std::vector<S> tables(3 * entries);
  for (std::size_t c = 0; c < 3; ++c) {
    S* table = tables.data() + c * entries;
    for (std::uint32_t i = 0; i <= max; ++i) {
      const double v = i * factor[c];
      table[i] = v > max ? static_cast<S>(max) : static_cast<S>(v);
    }
  }
  // The rectangle only served the measurement; the correction covers the whole image. Row padding
  // is not touched.
  for (std::int32_t y = 0; y < height; ++y) {
    S* px = pixels + pitch * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < width; ++x, px += 3) {
      // A 16-bit sample can exceed the stated bit depth; at 12 bits a value of 5000 takes entry
      // 4095 instead of reading past its table.
      for (std::size_t c = 0; c < 3; ++c) px[c] = tables[c * entries + std::min<std::uint32_t>(px[c], max)];
    }
  }
  return 0;
}

}  // namespace
}  // namespace vondra

// Bits outside 1..16 and null pixels are refused (1, nothing changed): a host passes its
// bit count straight through, and the tables take 2^bits entries per channel.
extern "C" std::int32_t DllAwbOnce(void* pixels, std::int32_t width, std::int32_t height, std::int32_t left,
                                   std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t bits) {
  if (pixels == nullptr || width <= 0 || height <= 0 || bits < 1 || bits > 16) return 1;
  // Up to 8 bits the samples are bytes and the table spans 0..255 even for a smaller bit count;
  // from 9 bits on they are 16-bit and the limit follows the count, 4095 for 12 bits.
  if (bits < 9) {
    return vondra::AwbOnce(static_cast<std::uint8_t*>(pixels), width, height, left, top, right, bottom, 255u);
  }
  return vondra::AwbOnce(static_cast<std::uint16_t*>(pixels), width, height, left, top, right, bottom,
                         (1u << bits) - 1u);
}
