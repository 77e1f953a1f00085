/*
 * Corrects brightness by distance from the image centre and sharpens by unsharp masking, both in
 * place on the output image. Vignetting uses two tables, a truncated radius per pixel and a gain
 * per radius; a new amount or midpoint needs only new gains, which are computed outside the
 * settings lock and swapped in under it. Sharpening copies the frame, blurs the copy and moves
 * samples away from the blur. Functions given a pipeline take the settings lock themselves, so
 * they must be called without it.
 */
#include "pipeline/sharpen_vignet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/pixel_kernels.h"

namespace vondra {

// ---------------------------------------------------------------- vignetting

std::int32_t VignetRadiusCount(std::int32_t width, std::int32_t height) {
  // Half the diagonal, rounded to nearest: 640 by 480 gives sqrt(320 * 320 + 240 * 240) = 400, so
  // the gains cover radii 0 to 399.
  const double halfW = width * 0.5;
  const double halfH = height * 0.5;
  return static_cast<std::int32_t>(std::sqrt(halfW * halfW + halfH * halfH) + 0.5);
}

// Either table may be null and is then skipped. Otherwise radius needs width * height entries
// without row padding, and gain needs VignetRadiusCount entries.
void FillVignetTables(double amount, double midpoint, std::int32_t width, std::int32_t height, std::int32_t* radius,
                      double* gain) {
  if (width <= 0 || height <= 0) return;
  const std::int32_t count = VignetRadiusCount(width, height);
  if (radius != nullptr) {
    const std::int32_t cx = width / 2, cy = height / 2;
    for (std::int32_t y = 0; y < height; ++y) {
      const double dy = cy - y;
      std::int32_t* row = radius + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (std::int32_t x = 0; x < width; ++x) {
        const double dx = cx - x;
        row[x] = static_cast<std::int32_t>(std::sqrt(dy * dy + dx * dx));
      }
    }
  }
  if (gain == nullptr) return;
  const double total = count;
  for (std::int32_t r = 0; r < count; ++r) {
    // Up to total * midpoint the angle is 0 and the gain 1. With 400 radii, midpoint 0.125 and
    // amount 1, radius 50 still has gain 1, while radius 200 gives t = 150 / 400 = 0.375, c4 about
    // 0.75 and gain about 1.33.
    const double t = std::max(0.0, r - total * midpoint) / total * amount;
    const double c = std::cos(t);
    const double c4 = c * c * c * c;
    // The cosine ignores the sign of the angle, so the sign of the amount only picks between 1 /
    // c4 and c4.
    gain[r] = amount >= 0 ? 1.0 / c4 : c4;
  }
}

template <class T>
HRESULT PL_SetVignet(Pipeline<T>& p, double amount, double midpoint) {
  {
    // The lock ends with this block because the rebuild takes it again.
    LockedSettings locked(p);
    // std::clamp would let a NaN through to the gains. It becomes amount 0 instead, which gives
    // gain 1 everywhere.
    locked->vignetAmount = std::isnan(amount) ? 0.0 : std::clamp(amount, -100.0, 100.0);
    locked->vignetMidpoint = std::isnan(midpoint) ? 0.125 : std::clamp(midpoint, 0.0, 0.25);
  }
  PL_RebuildVignetGain(p);
  return S_OK;
}

// Both values are read under one lock, so they belong together even if a setter runs meanwhile.
// The result goes to the caller's arrays; the pipeline's own tables stay as they are.
template <class T>
void BuildVignetTables(Pipeline<T>& p, std::int32_t width, std::int32_t height, std::int32_t* radius, double* gain) {
  double amount, midpoint;
  {
    LockedSettings locked(p);
    amount = locked->vignetAmount;
    midpoint = locked->vignetMidpoint;
  }
  FillVignetTables(amount, midpoint, width, height, radius, gain);
}

// The radii depend on the frame size alone, so only the gains are redone. While vignetting is off,
// or when the table in place has another length than this size needs, it is left alone.
template <class T>
void PL_RebuildVignetGain(Pipeline<T>& p) {
  const auto count = static_cast<std::size_t>(std::max(VignetRadiusCount(p.width, p.height), 0));
  double amount, midpoint;
  {
    LockedSettings locked(p);
    if (!locked->vignetEnable || p.vignetGain.size() != count || count == 0) return;
    amount = locked->vignetAmount;
    midpoint = locked->vignetMidpoint;
  }
  std::vector<double> gain(count, 1.0);
  FillVignetTables(amount, midpoint, p.width, p.height, nullptr, gain.data());
  // The table may have been replaced during the fill, so its length is checked again before the
  // swap.
  LockedSettings locked(p);
  if (p.vignetGain.size() == count) p.vignetGain.swap(gain);
}

namespace {

// The red and blue arguments are sample positions within a pixel; green is at 1. Image rows
// advance by pitch samples but radius rows by w entries, since that table has no padding.
template <class T>
void VignetRows(T* out, std::int32_t w, std::uint32_t rows, std::size_t pitch, std::uint32_t channels,
                const std::int32_t* radius, const double* gain, std::size_t gainCount, std::uint32_t bitDepth,
                int red, int blue) {
  if (out == nullptr || radius == nullptr || gain == nullptr || gainCount == 0 || w <= 0 || channels == 0) return;
  const double maxv = static_cast<double>((std::uint32_t{1} << std::min(bitDepth, 16u)) - 1);
  // Limits come before the conversion, because converting a double outside the range of T is
  // undefined. Fractions are cut off, not rounded.
  auto store = [maxv](double v) -> T {
    if (v > maxv) return static_cast<T>(maxv);
    if (v < 0) return 0;
    return static_cast<T>(v);
  };
  for (std::uint32_t y = 0; y < rows; ++y) {
    T* px = out + pitch * y;
    const std::int32_t* rad = radius + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (std::int32_t x = 0; x < w; ++x, px += channels) {
      // A corner's truncated distance can equal the table length: it takes the last gain.
      const auto r = static_cast<std::size_t>(std::max(rad[x], 0));
      const double s = gain[std::min(r, gainCount - 1)];
      // In effect the pixel's luma is scaled by the gain and the change added equally to the three
      // colours, so their differences hardly move. Grey 100 with gain 1.5 gives about 150 + 27.95
      // - 18.63 = 159.3, stored as 159.
      const double cr = 0.29901792 * s, cg = 0.58697404 * s, cb = 0.11399476 * s, k = 18.6304 * s;
      // One sample stands for all three colours and takes the green formula; a second sample stays
      // as it is.
      if (channels < 3) {
        const double v = px[0];
        px[0] = store((cr - 0.299) * v + (cg + 0.41304) * v + (cb - 0.11403) * v + k - 18.639);
        continue;
      }
      // All three are read before the first is written, since each result needs them all. A fourth
      // sample is not touched.
      const double R = px[red], G = px[1], B = px[blue];
      px[red] = store((cr + 0.70096) * R + (cg - 0.58701) * G + (cb - 0.11395) * B + k - 18.634);
      px[1] = store((cr - 0.299) * R + (cg + 0.41304) * G + (cb - 0.11403) * B + k - 18.639);
      px[blue] = store((cr - 0.29895) * R + (cg - 0.58701) * G + (cb + 0.88595) * B + k - 18.635);
    }
  }
}

}  // namespace

template <class T>
void VignetCorrectRgb(T* out, std::int32_t w, std::uint32_t rows, std::size_t pitch, std::uint32_t channels,
                      const std::int32_t* radius, const double* gain, std::size_t gainCount, std::uint32_t bitDepth) {
  VignetRows(out, w, rows, pitch, channels, radius, gain, gainCount, bitDepth, 0, 2);
}

template <class T>
void VignetCorrectBgr(T* out, std::int32_t w, std::uint32_t rows, std::size_t pitch, std::uint32_t channels,
                      const std::int32_t* radius, const double* gain, std::size_t gainCount, std::uint32_t bitDepth) {
  VignetRows(out, w, rows, pitch, channels, radius, gain, gainCount, bitDepth, 2, 0);
}

// The radius pointer must lie in the pipeline's table, at the entry for the first row of out, so a
// band of rows can be corrected alone. If fewer than w * rows entries follow it there, or no gains
// exist, the image stays unchanged.
template <class T>
void VignetCorrect(Pipeline<T>& p, T* out, std::int32_t w, std::uint32_t rows, const std::int32_t* radius) {
  if (w <= 0 || rows == 0 || radius == nullptr) return;
  std::vector<double> gain;
  {
    // A setter may swap in a new gain table meanwhile; the rows use one consistent copy.
    LockedSettings locked(p);
    const std::int32_t* begin = p.vignetRadius.data();
    const std::int32_t* end = begin + p.vignetRadius.size();
    const std::size_t need = static_cast<std::size_t>(w) * rows;
    if (radius < begin || radius > end || static_cast<std::size_t>(end - radius) < need) return;
    gain = p.vignetGain;
  }
  if (gain.empty()) return;
  const std::size_t pitch = OutputRowPitch<T>(w, p.channels);
  if (p.bgr) {
    VignetCorrectBgr(out, w, rows, pitch, p.channels, radius, gain.data(), gain.size(), p.bitDepth);
  } else {
    VignetCorrectRgb(out, w, rows, pitch, p.channels, radius, gain.data(), gain.size(), p.bitDepth);
  }
}

// ---------------------------------------------------------------- sharpening

template <class T>
HRESULT PL_SetUSM(Pipeline<T>& p, std::int32_t value) {
  // Strength is in bits 0 to 15, radius in 16 to 23, threshold in 24 to 31: 0x05030064 means 100,
  // 3 and 5. The unsigned copy keeps a threshold of 128 or more from turning negative in the
  // shift.
  const auto bits = static_cast<std::uint32_t>(value);
  const std::int32_t strength = static_cast<std::int32_t>(bits & 0xFFFF);
  std::int32_t radius = static_cast<std::int32_t>((bits >> 16) & 0xFF);
  const std::int32_t threshold = static_cast<std::int32_t>(bits >> 24);
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: strength = %d, radius = %d, threshold = %d", "PL_SetUSM", strength, radius, threshold);
  }
  // The limits are checked before anything is stored, so a refused value leaves the previous
  // setting in force.
  if (strength > 500) return E_INVALIDARG;
  if (radius == 0) radius = 2;
  if (radius > 10) return E_INVALIDARG;
  // The frame driver reads the three together.
  LockedSettings locked(p);
  p.usmStrength = strength;
  p.usmRadius = radius;
  p.usmThreshold = threshold;
  return S_OK;
}

// Weights are scaled to sum 1 so that flat areas keep their level. Lengths 1, 3, 5 and 7 take rows
// 0 to 3 through n / 2; Sharpen passes odd lengths, 2 * radius + 1.
std::vector<double> GetGaussianKernel(std::int32_t n) {
  static constexpr double kRows[4][7] = {
      {1},
      {0.25, 0.5, 0.25},
      {0.0625, 0.25, 0.375, 0.25, 0.0625},
      {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125},
  };
  if (n < 1) n = 1;
  std::vector<double> w(static_cast<std::size_t>(n));
  double sum = 0;
  if (n <= 7) {
    for (std::int32_t i = 0; i < n; ++i) sum += w[i] = kRows[n / 2][i];
  } else {
    // The spread follows from the length: 9 taps give (4 - 1) * 0.3 + 0.8 = 1.7.
    const double sigma = ((n - 1) * 0.5 - 1) * 0.3 + 0.8;
    const double scale2 = 2 * sigma * sigma;
    for (std::int32_t i = 0; i < n; ++i) {
      const double d = i - (n - 1) * 0.5;
      sum += w[i] = std::exp(-(d * d) / scale2);
    }
  }
  for (double& v : w) v /= sum;
  return w;
}

// Uses the formula for short lengths too: 3 taps give about 0.239, 0.522, 0.239 instead of 0.25,
// 0.5, 0.25. Sigma is rounded to single precision, which affects the last digits of the weights.
std::vector<double> GetGaussianKernelIpp(std::int32_t n) {
  if (n < 1) n = 1;
  const double sigma = static_cast<double>(static_cast<float>(((n - 1) * 0.5f - 1) * 0.3f + 0.8f));
  std::vector<double> w(static_cast<std::size_t>(n));
  double sum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double d = i - (n - 1) * 0.5;
    sum += w[i] = std::exp(-(d * d) / (2 * sigma * sigma));
  }
  for (double& v : w) v /= sum;
  return w;
}

// Blurs along rows into temp, then along columns into blurred. temp must not be source, because a
// row still needs neighbours that would already be overwritten.
template <class T>
void GaussianBlur(const T* source, T* temp, T* blurred, std::int32_t w, std::int32_t h, std::size_t pitch,
                  std::uint32_t channels, const std::vector<double>& weights) {
  const auto k = static_cast<std::int32_t>(weights.size());
  const std::int32_t e = k / 2;
  const std::uint32_t colours = std::min(channels, 3u);
  // One pass along rows (dx = channels, span w) or columns (dx = pitch, span h).
  auto pass = [&](const T* in, T* out, bool horizontal) {
    const std::int32_t lines = horizontal ? h : w;
    const std::int32_t span = horizontal ? w : h;
    for (std::int32_t line = 0; line < lines; ++line) {
      for (std::int32_t at = 0; at < span; ++at) {
        // Taps outside the image are left out and the sum is divided by the weights used, so edges
        // do not darken. With 5 taps on 10 pixels, position 0 uses taps 2 to 4 and position 9 taps
        // 0 to 2.
        const std::int32_t lo = std::max(0, e - at), hi = std::min(k, span + e - at);
        const std::size_t base = horizontal ? pitch * line + static_cast<std::size_t>(at) * channels
                                            : pitch * at + static_cast<std::size_t>(line) * channels;
        for (std::uint32_t c = 0; c < colours; ++c) {
          double s = 0, wsum = 0;
          for (std::int32_t i = lo; i < hi; ++i) {
            const std::int32_t pos = at + i - e;
            const std::size_t idx = horizontal ? pitch * line + static_cast<std::size_t>(pos) * channels + c
                                               : pitch * pos + static_cast<std::size_t>(line) * channels + c;
            s += weights[i] * in[idx];
            wsum += weights[i];
          }
          out[base + c] = static_cast<T>(s / wsum + 0.5);
        }
      }
    }
  };
  pass(source, temp, true);
  pass(temp, blurred, false);
}

namespace {

// A buffer that is already large enough is kept, so smaller frames cause no new allocation.
template <class T>
bool EnsureBuffer(AlignedBuffer<T>& buffer, std::size_t samples) {
  if (buffer.size() >= samples) return true;
  try {
    buffer.Allocate(samples);
  } catch (const std::bad_alloc&) {
    buffer.Release();
    return false;
  }
  return true;
}

}  // namespace

template <class T>
void Sharpen(Pipeline<T>& p, T* out, std::int32_t w, std::int32_t h) {
  std::int32_t strength, radius, threshold;
  {
    LockedSettings locked(p);
    strength = p.usmStrength;
    radius = p.usmRadius;
    threshold = p.usmThreshold;
  }
  // Percent becomes 1/128 units: strength 100 gives 128, 50 gives 64, and 0 leaves the frame as it
  // is.
  const std::int32_t amount = strength * 128 / 100;
  if (amount <= 0 || out == nullptr || w <= 0 || h <= 0 || p.channels == 0) return;
  radius = std::clamp(radius, 1, 10);
  const std::uint32_t channels = p.channels;
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  const std::size_t samples = pitch * static_cast<std::size_t>(h);
  // Buffers follow the frames actually sharpened, not the model's largest frame.
  if (!EnsureBuffer(p.usmCopy, samples) || !EnsureBuffer(p.usmBlur, samples) || !EnsureBuffer(p.usmTemp, samples)) {
    return;  // no memory: the frame goes unsharpened
  }
  // The mask needs the unsharpened samples while it writes to out.
  std::memcpy(p.usmCopy.data(), out, samples * sizeof(T));
  // Samples the blur does not compute (a fourth sample, row padding) equal the copy, so
  // the mask leaves them as they are.
  std::memcpy(p.usmBlur.data(), out, samples * sizeof(T));
  std::memcpy(p.usmTemp.data(), out, samples * sizeof(T));
  const std::int32_t taps = 2 * radius + 1;
  const std::vector<double> weights = p.useIpp ? GetGaussianKernelIpp(taps) : GetGaussianKernel(taps);
  GaussianBlur<T>(p.usmCopy.data(), p.usmTemp.data(), p.usmBlur.data(), w, h, pitch, channels, weights);

  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  if (p.useSimd) {
    bool ran;
    if constexpr (sizeof(T) == 1) {
      ran = kernels::UnsharpMask8(p.usmCopy.data(), p.usmBlur.data(), out, uw, uh, channels, amount, threshold);
    } else {
      ran = kernels::UnsharpMask16(p.usmCopy.data(), p.usmBlur.data(), out, uw, uh, channels, p.bitDepth, amount,
                                   threshold);
    }
    // On false the loop below does the work; it takes its input from the copy and the blur, not
    // from out.
    if (ran) return;
  }
  const std::int32_t maxv = static_cast<std::int32_t>((std::uint32_t{1} << std::min<std::uint32_t>(p.bitDepth, 16)) - 1);
  const std::uint32_t colours = std::min(channels, 3u);
  for (std::int32_t y = 0; y < h; ++y) {
    const T* o = p.usmCopy.data() + pitch * y;
    const T* b = p.usmBlur.data() + pitch * y;
    T* d = out + pitch * y;
    for (std::int32_t x = 0; x < w; ++x) {
      for (std::uint32_t c = 0; c < colours; ++c) {
        const std::size_t i = static_cast<std::size_t>(x) * channels + c;
        const std::int32_t ov = o[i];
        const std::int32_t diff = ov - b[i];
        // Amount 64, sample 120 and blur 100 give 120 + (64 * 20 >> 7) = 130 if the threshold is
        // below 20. The shift rounds down, so a difference of 3 adds 1 but one of -3 takes away 2.
        // The largest product, 640 * 65535, fits in 32 bits.
        const std::int32_t v = std::abs(diff) > threshold ? ov + ((amount * diff) >> 7) : ov;
        d[i] = static_cast<T>(std::clamp(v, 0, maxv));
      }
    }
  }
}

#define VONDRA_SV_INSTANTIATE(T)                                                                              \
  template HRESULT PL_SetVignet<T>(Pipeline<T>&, double, double);                                             \
  template void BuildVignetTables<T>(Pipeline<T>&, std::int32_t, std::int32_t, std::int32_t*, double*);       \
  template void PL_RebuildVignetGain<T>(Pipeline<T>&);                                                        \
  template void VignetCorrectRgb<T>(T*, std::int32_t, std::uint32_t, std::size_t, std::uint32_t,              \
                                    const std::int32_t*, const double*, std::size_t, std::uint32_t);          \
  template void VignetCorrectBgr<T>(T*, std::int32_t, std::uint32_t, std::size_t, std::uint32_t,              \
                                    const std::int32_t*, const double*, std::size_t, std::uint32_t);          \
  template void VignetCorrect<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t, const std::int32_t*);         \
  template HRESULT PL_SetUSM<T>(Pipeline<T>&, std::int32_t);                                                  \
  template void GaussianBlur<T>(const T*, T*, T*, std::int32_t, std::int32_t, std::size_t, std::uint32_t,     \
                                const std::vector<double>&);                                                  \
  template void Sharpen<T>(Pipeline<T>&, T*, std::int32_t, std::int32_t);

// The template bodies live in this source file, so other sources can link only to sample types
// instantiated here. A new public template needs its own line in the macro.
VONDRA_SV_INSTANTIATE(std::uint8_t)
VONDRA_SV_INSTANTIATE(std::uint16_t)
#undef VONDRA_SV_INSTANTIATE

}  // namespace vondra
