/*
 * Builds lookup tables for contrast, brightness, gamma and a tone curve, and runs image samples
 * through such tables. CalcLut chains the three adjustments into one table, optionally ending in a
 * curve; the curve in force is the caller's table, else the built-in or computed one the settings
 * flags select. PL_UpdateLut splits by path: on the ISP path the curve is folded into the table
 * given to the ispGamma hook, while the software path publishes toneTables and curveTables
 * separately and ToneStage applies the curve to a band. Setters store their change first and
 * rebuild afterwards, because the rebuild reads it back from the pipeline.
 */
#include "pipeline/tone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "pipeline/library_services.h"

namespace vondra {
namespace {

template <class T>
bool IspPath(const Pipeline<T>& p) {
  return p.model.HasIsp() && p.forceSoftIsp == 0;
}

// Reduces the settings flags to 0 for no curve, 1 for the built-in one or 2 for the computed one.
// If both bits are set, the built-in curve wins.
template <class T>
std::uint32_t ToneMode(const Pipeline<T>& p) {
  const std::uint32_t flags = p.SettingsCopy().flags;
  if (flags & settings_flags::kToneBuiltinCurve) return 1;
  if (flags & settings_flags::kToneComputedCurve) return 2;
  return 0;
}

// One of the three intermediate tables: above max gives max, below 0 gives 0, anything
// else is truncated toward zero.
std::uint32_t ClampEntry(double v, std::uint32_t max) {
  if (v > max) return max;
  if (v < 0) return 0;
  return static_cast<std::uint32_t>(v);
}

// Fills max + 1 entries by composing three tables, so `dst` and a non-null `curve` must both have
// that many. Every intermediate value is held to 0..max, which is what lets each table index the
// next without a range check.
template <class T>
void BuildToneTable(T* dst, std::uint32_t max, std::uint8_t variant, std::int32_t contrast, std::int32_t brightness,
                    std::int32_t gamma, const T* curve) {
  const std::size_t n = std::size_t{max} + 1;
  const double e = (static_cast<double>(max) + 1) * 0.5;
  std::vector<std::uint32_t> c(n), b(n), g(n);
  for (std::uint32_t i = 0; i <= max; ++i) {
    const double x = i;
    // Neutral settings copy the index instead of running the formula, so a neutral step is an
    // exact identity with no rounding or truncation.
    if (contrast == 0) {
      c[i] = i;
    } else if (variant == 0) {
      // Stretches values away from the midpoint e, which is 128 at 8 bits. Contrast 51 takes 200
      // to 200 + 72 * 51 / 255 = 214.4, stored as 214; contrast -255 flattens every entry to 128.
      c[i] = ClampEntry(x + (x - e) * contrast / 255, max);
    } else {
      c[i] = ClampEntry(x + (x - e * contrast) / 255, max);
    }

    if (brightness == 0) {
      // Positive brightness scales by 255 / (255 - brightness): 51 gives a factor of 1.25, so 100
      // becomes 125. The value 255 has its own branch because that divisor would be zero;
      // everything but black goes to max there.
      b[i] = i;
    } else if (brightness == 255) {
      b[i] = i == 0 ? 0 : max;
    } else if (brightness > 0) {
      b[i] = ClampEntry((255.0 / (255 - brightness) - 1) * x + x, max);
    } else {
      // Widening to a signed type matters: multiplying the unsigned index by a negative brightness
      // would wrap. With -51, 100 becomes 100 - 5100 / 255 = 80; the division truncates toward
      // zero.
      const std::int64_t v = std::int64_t{i} + std::int64_t{i} * brightness / 255;
      b[i] = v > std::int64_t{max} ? max : v < 0 ? 0 : static_cast<std::uint32_t>(v);
    }

    // Gamma is a percentage used as the exponent on the 0..1 range, so values under 100 brighten.
    // At 8 bits, gamma 50 takes 64 to sqrt(64 / 255) * 255 = 127.7, stored as 127.
    g[i] = gamma == 100 ? i : ClampEntry(std::pow(x / max, gamma / 100.0) * max, max);
  }
  // Order is contrast, brightness, gamma, then the curve, with clamping in between, so swapping
  // steps changes results. At 8 bits with variant 0, contrast 51, brightness 51 and gamma 100, 200
  // goes to 214, then 267 clamped to 255.
  for (std::uint32_t i = 0; i <= max; ++i) {
    const std::uint32_t v = g[b[c[i]]];
    dst[i] = curve != nullptr ? curve[v] : static_cast<T>(v);
  }
}

template <class T>
void LogTable(LibraryServices& services, const T* table, std::uint32_t max) {
  const std::size_t entries = std::size_t{max} + 1;
  // Rounds the max + 1 entries up to whole lines of 16: max = 255 gives 16 lines, max = 1 gives
  // one. Places past the end of a short table print as 0.
  for (std::uint32_t line = 0; line < (max + 16) / 16; ++line) {
    // Asked again for every line, so a long dump stops once verbose tracing is no longer wanted.
    if (!services.Wants(kTraceVerbose)) break;
    unsigned short v[16] = {};
    for (std::size_t k = 0; k < 16; ++k) {
      const std::size_t i = std::size_t{line} * 16 + k;
      if (i < entries) v[k] = table[i];
    }
    services.Printf("%s: %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu, %hu", "CalcLut",
                    v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                    v[15]);
  }
}

// The filmic response of the computed tone-mapping curve.
double Filmic(double x) { return (x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14); }

// Clamping to 0..1 first keeps the logarithm at or below zero and never takes it of a negative
// number.
double Log10Unit(double v) { return std::log10(std::min(1.0, std::max(0.0, v))); }

// Entry values of the computed curve as fractions of n - 1, truncated.
template <class T>
void ComputedCurve(T* out, std::size_t n) {
  const double a = 0.5, b = 1, c = 1;
  const double top = Log10Unit(Filmic(a));
  const double f = a * c / 255;
  const double bottom = Log10Unit(Filmic(f));
  const double l = std::log10(0.0003035269835488375);
  const double last = static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    // x runs from f at the first entry to a at the last, so the ratio in the exponent below falls
    // from 1 to 0. Hence o climbs from 10^l, about 0.0003, to 1. `n` must be at least 2 or `last`
    // would be a zero divisor.
    const double x = static_cast<double>(i) / last * (a - f) + f;
    const double m = Log10Unit(Filmic(x));
    double o = std::pow(10.0, (top - m) / (top - bottom) * l * b);
    o = std::min(1.0, std::max(0.0, o));
    double v = 1;
    // Values within rounding distance of 1 keep v at exactly 1; otherwise a tiny shortfall would
    // be truncated to last - 1. The rest go through the sRGB transfer function, linear near black
    // and a power law above.
    if (o + 0x1p-52 < 1) {
      v = o <= 0.0031308 ? o * 12.92 : 1.055 * std::pow(o, 1 / 2.4) - 0.055;
      v = std::min(1.0, std::max(0.0, v));
    }
    out[i] = static_cast<T>(v * last);
  }
}

// The computed curve at depth d, made once per depth: the settings paths ask for it on
// every tone change.
const std::vector<std::uint16_t>& ComputedCurve16(std::uint8_t d) {
  // Indexed directly by depth, so `d` must not exceed 16. A vector is filled once under its flag
  // and not resized afterwards, which keeps the returned reference valid and lets several threads
  // ask at once.
  static std::once_flag once[17];
  static std::vector<std::uint16_t> curves[17];
  std::call_once(once[d], [d] {
    curves[d].resize(std::size_t{1} << d);
    ComputedCurve(curves[d].data(), curves[d].size());
  });
  return curves[d];
}

const std::array<std::uint8_t, 256>& ComputedCurve8() {
  static const std::array<std::uint8_t, 256> curve = [] {
    std::array<std::uint8_t, 256> table{};
    ComputedCurve(table.data(), table.size());
    return table;
  }();
  return curve;
}

// A 16-bit table reduced to d bits: entry i = wide[i << (16 - d)] >> (16 - d).
std::vector<std::uint16_t> Reduce(const std::uint16_t* wide, std::uint8_t d) {
  // At 10 bits the shift is 6: entry 1 is wide[64] >> 6 and the last, 1023, is wide[65472] >> 6.
  // `wide` must have 65536 entries.
  const unsigned shift = 16u - d;
  std::vector<std::uint16_t> out(std::size_t{1} << d);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint16_t>(wide[i << shift] >> shift);
  return out;
}

// The curve in force at depth d as a table of 2^d entries (bytes at 8 bits and below),
// empty for none. `user8`/`user16` are the caller's tables or null.
std::vector<std::uint8_t> Curve8InForce(const std::uint8_t* user8, std::uint32_t mode) {
  // A caller's table takes precedence over the mode and must hold 256 entries. The result is a
  // copy of 256 entries even when the depth is below 8.
  if (user8 != nullptr) return {user8, user8 + 256};
  if (mode == 1) return {BuiltinCurve8(), BuiltinCurve8() + 256};
  if (mode == 2) return {ComputedCurve8().begin(), ComputedCurve8().end()};
  return {};
}

// Full-range sources are copied at 16 bits and reduced below that, whereas the computed curve is
// generated at depth `d` itself. A caller's table must have 65536 entries whatever `d` is.
std::vector<std::uint16_t> Curve16InForce(const std::uint16_t* user16, std::uint32_t mode, std::uint8_t d) {
  if (user16 != nullptr) return d == 16 ? std::vector<std::uint16_t>(user16, user16 + 65536) : Reduce(user16, d);
  if (mode == 1) return d == 16 ? std::vector<std::uint16_t>(BuiltinCurve16(), BuiltinCurve16() + 65536)
                                : Reduce(BuiltinCurve16(), d);
  if (mode == 2) return ComputedCurve16(d);
  return {};
}

// The curve of the software curve stage, in the pipeline's sample type at bitDepth.
template <class T>
std::vector<T> CurveInForce(const Pipeline<T>& p) {
  const std::uint32_t mode = ToneMode(p);
  // At 8 bits and below the byte table is used even when T is 16 bits wide; its values are
  // converted without scaling.
  if (p.bitDepth <= 8) {
    const std::vector<std::uint8_t> narrow = Curve8InForce(p.userCurve8, mode);
    return std::vector<T>(narrow.begin(), narrow.end());
  }
  if constexpr (sizeof(T) == 2) {
    return Curve16InForce(p.userCurve16, mode, p.bitDepth);
  } else {
    return {};
  }
}

// Builds a fresh object and stores it whole instead of editing the current one. An empty curve is
// published too, since that is how a previous curve gets switched off. Generations start at 1 and
// rise by one per publish.
template <class T>
void PublishCurve(Pipeline<T>& p, std::vector<T> curve) {
  const auto current = p.curveTables.Load();
  auto next = std::make_shared<CurveTables<T>>();
  next->curve = std::move(curve);
  next->curveGeneration = (current ? current->curveGeneration : 0) + 1;
  p.curveTables.Store(std::move(next));
}

bool ValidDepth(std::uint8_t d) { return d >= 1 && d <= 16; }

// Sample value as a table index: a sample beyond the table takes its last entry.
template <class T>
inline std::size_t Index(T v, std::size_t top) {
  // With a 10-bit table, top is 1023 and a stray sample of 2000 reads entry 1023 instead of memory
  // past the end.
  return v <= top ? std::size_t{v} : top;
}

}  // namespace

// `destination` and `curve` are byte arrays up to 8 bits and 16-bit arrays above, each with
// 2^bitDepth entries. A null destination or a depth outside 1..16 returns with nothing written;
// `curve` and `log` may be null.
void CalcLut(void* destination, std::uint8_t bitDepth, std::uint8_t contrastVariant, std::int32_t contrast,
             std::int32_t brightness, std::int32_t gamma, const void* curve, LibraryServices* log) {
  if (destination == nullptr || !ValidDepth(bitDepth)) return;
  // Largest sample at this depth: 10 bits gives 65535 >> 6 = 1023. The depth check above keeps the
  // shift counts from going negative.
  const std::uint32_t max = bitDepth <= 8 ? 255u >> (8 - bitDepth) : 65535u >> (16 - bitDepth);
  if (log != nullptr && log->Wants(kTraceDebugClass) && log->Wants(kTraceRequest)) {
    log->Printf("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, curve = %d, max = %u", "CalcLut", bitDepth,
                    contrast, brightness, gamma, curve != nullptr ? 1 : 0, max);
  }
  if (bitDepth <= 8) {
    auto* dst = static_cast<std::uint8_t*>(destination);
    BuildToneTable(dst, max, contrastVariant, contrast, brightness, gamma, static_cast<const std::uint8_t*>(curve));
    if (log != nullptr && log->Wants(kTraceLut)) LogTable(*log, dst, max);
  } else {
    auto* dst = static_cast<std::uint16_t*>(destination);
    BuildToneTable(dst, max, contrastVariant, contrast, brightness, gamma, static_cast<const std::uint16_t*>(curve));
    if (log != nullptr && log->Wants(kTraceLut)) LogTable(*log, dst, max);
  }
}

void ToneMapCurve8(std::uint8_t out[256]) {
  if (out != nullptr) ComputedCurve(out, 256);
}

// Writes 2^bitDepth 16-bit entries, even for depths of 8 and below, and computes them afresh
// instead of using the per-depth cache.
void ToneMapCurve16(std::uint8_t bitDepth, std::uint16_t* out) {
  if (out != nullptr && ValidDepth(bitDepth)) ComputedCurve(out, std::size_t{1} << bitDepth);
}

template <class T>
void PL_UpdateLut(Pipeline<T>& p) {
  const PipelineSettings s = p.SettingsCopy();
  const std::uint8_t variant = p.model.contrastVariant;
  if (IspPath(p)) {
    const std::uint8_t d = std::clamp<std::uint8_t>(p.model.maxBitDepth, 8, 16);
    // The hook receives one combined table, so the curve must be folded in here; either field
    // being non-zero is enough.
    const bool withCurve = p.model.toneCurve != 0 || p.ispCurve != 0;
    const std::uint32_t mode = withCurve ? ToneMode(p) : 0;
    if (d == 8) {
      const std::vector<std::uint8_t> curve = withCurve ? Curve8InForce(p.userCurve8, mode) : std::vector<std::uint8_t>{};
      std::array<std::uint8_t, 256> table{};
      CalcLut(table.data(), d, variant, s.contrast, s.brightness, s.gamma, curve.empty() ? nullptr : curve.data(),
              p.services);
      if (p.hooks.ispGamma) p.hooks.ispGamma(table.data());
    } else {
      const std::vector<std::uint16_t> curve =
          withCurve ? Curve16InForce(p.userCurve16, mode, d) : std::vector<std::uint16_t>{};
      std::vector<std::uint16_t> table(std::size_t{1} << d);
      CalcLut(table.data(), d, variant, s.contrast, s.brightness, s.gamma, curve.empty() ? nullptr : curve.data(),
              p.services);
      if (p.hooks.ispGamma) p.hooks.ispGamma(table.data());
    }
    return;
  }

  const auto current = p.toneTables.Load();
  auto next = std::make_shared<ToneTables<T>>();
  // CalcLut chooses its element size from the depth, so 16-bit samples must ask for at least 9
  // bits. Passing 8 would make it write bytes into a 16-bit table.
  const std::uint8_t d = sizeof(T) == 1 ? 8 : std::clamp<std::uint8_t>(p.bitDepth, 9, 16);
  CalcLut(next->toneLut.data(), d, variant, s.contrast, s.brightness, s.gamma, nullptr, p.services);
  // Samples never exceed the bit depth; the rest of the table holds the top entry so
  // that one that did would still stay in range.
  const std::size_t used = std::size_t{1} << d;
  std::fill(next->toneLut.begin() + static_cast<std::ptrdiff_t>(used), next->toneLut.end(), next->toneLut[used - 1]);
  next->toneGeneration = (current ? current->toneGeneration : 0) + 1;
  // False only when all three settings are neutral, in which case the table maps each sample
  // within the depth to itself; gamma's neutral value is 100, not 0.
  next->active = s.contrast != 0 || s.gamma != 100 || s.brightness != 0;
  p.toneTables.Store(std::move(next));

  // A settings apply may change the tone-mapping mode without a curve setter; the curve
  // stage must follow it as it follows the setters.
  if (p.model.toneCurve != 0) {
    std::vector<T> curve = CurveInForce(p);
    const auto published = p.curveTables.Load();
    // Comparing contents avoids raising the curve generation when only contrast, brightness or
    // gamma changed.
    if (!published || published->curve != curve) PublishCurve(p, std::move(curve));
  }
}

template <class T>
std::int32_t PL_SetContrastGamma(Pipeline<T>& p, std::int32_t contrast, std::int32_t gamma) {
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
  }
  // Clamping comes before the comparison, so asking for contrast 300 when 255 is stored counts as
  // no change. That returns 1 without a rebuild; an applied change returns 0.
  contrast = std::clamp(contrast, -255, 255);
  gamma = std::clamp(gamma, 20, 180);
  {
    // The inner scope releases the settings before PL_UpdateLut takes its own copy of them.
    LockedSettings locked(p);
    if (locked->contrast == contrast && locked->gamma == gamma) return 1;
    locked->contrast = contrast;
    locked->gamma = gamma;
  }
  PL_UpdateLut(p);
  return 0;
}

// Keeps the pointers, not copies, so the arrays must outlive their use by the pipeline; null drops
// a table. There is no test for equal pointers, so passing the same array again picks up edited
// contents.
template <class T>
std::int32_t PL_SetCurveTable(Pipeline<T>& p, const std::uint8_t* curve8, const std::uint16_t* curve16) {
  p.userCurve8 = curve8;
  p.userCurve16 = curve16;
  if (IspPath(p)) {
    PL_UpdateLut(p);
  } else if (p.model.toneCurve != 0) {
    PL_UpdateCurve(p);
  }
  return 0;
}

// Publishes unconditionally, so the generation rises even if the curve is unchanged, unlike the
// compare in PL_UpdateLut.
template <class T>
void PL_UpdateCurve(Pipeline<T>& p) {
  PublishCurve(p, CurveInForce(p));
}

// Returns a borrowed pointer, or null when no curve is available at depth `d`. A pointer into the
// published copy lasts only while that copy is held, so a later publish can end it.
template <class T>
const void* PL_CurveLut(Pipeline<T>& p, std::uint8_t d) {
  const std::uint32_t mode = ToneMode(p);
  // The derived curve: the published copy, made at the pipeline's own depth.
  const auto derived = [&p, d]() -> const void* {
    // The published table is sized and scaled for the pipeline's own depth and would be wrong at
    // another one.
    if (d != p.bitDepth) return nullptr;
    const auto published = p.curveTables.Load();
    return published && !published->curve.empty() ? published->curve.data() : nullptr;
  };
  if (d <= 8) {
    if (p.userCurve8 != nullptr) return p.userCurve8;
    if (mode == 1) return BuiltinCurve8();
    return mode == 2 ? derived() : nullptr;
  }
  // A 16-bit request can use the full-range table as it is; lower depths need the reduced copy.
  if (p.userCurve16 != nullptr) return d == 16 ? p.userCurve16 : derived();
  if (mode == 1) return d == 16 ? BuiltinCurve16() : derived();
  return mode == 2 ? derived() : nullptr;
}

template <class T>
std::int32_t PL_SetCurve(Pipeline<T>& p, std::uint32_t mode) {
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %d", "PL_SetCurve", static_cast<int>(mode));
  }
  // Any mode other than 1 or 2 clears both curve bits. The mask below leaves the unrelated flags
  // as they were.
  const std::uint32_t bits = mode == 1 ? settings_flags::kToneBuiltinCurve
                             : mode == 2 ? settings_flags::kToneComputedCurve
                                         : 0u;
  {
    LockedSettings locked(p);
    const std::uint32_t flags = (locked->flags & ~settings_flags::kToneMask) | bits;
    if (flags == locked->flags) return 1;
    locked->flags = flags;
  }
  if (IspPath(p)) {
    PL_UpdateLut(p);
  } else if (p.model.toneCurve != 0) {
    PL_UpdateCurve(p);
  }
  return 0;
}

// Reports the selected mode, even while a caller's table overrides it, and 0 on a model without
// the tone curve even if a flag is stored.
template <class T>
std::uint32_t PL_GetCurve(const Pipeline<T>& p) {
  if (p.model.toneCurve == 0) return 0;
  return ToneMode(p);
}

template <class T>
void ToneStage(Pipeline<T>& p, T* band, std::int32_t w, std::uint32_t rows, std::uint32_t /*worker*/,
               bool /*grey*/) {
  // On the ISP path the curve is already part of the gamma table, so running it here would apply
  // it twice. Images with fewer than three channels are left as they are.
  if (p.model.toneCurve == 0 || IspPath(p) || p.channels < 3) return;
  // Works from the table held by the frame rather than loading the published one, so a setter's
  // publish does not by itself change it.
  const auto& curve = p.frame.curve;
  if (!curve || curve->curve.empty()) return;
  // The accelerated form would give the same bytes; the plain kernel serves both.
  LutAll(curve->curve.data(), curve->curve.size(), band, w, rows, p.channels);
}

// Looks up sample 0 alone and copies the result to samples 1 and 2, assuming they were equal. With
// one or two channels only sample 0 is written; a fourth is untouched.
template <class T>
void LutGrey(const T* table, std::size_t entries, T* image, std::int32_t w, std::uint32_t rows,
             std::uint32_t channels) {
  if (table == nullptr || entries == 0 || image == nullptr || w <= 0 || channels == 0) return;
  const std::size_t top = entries - 1;
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  for (std::uint32_t y = 0; y < rows; ++y) {
    T* px = image + pitch * y;
    for (std::int32_t x = 0; x < w; ++x, px += channels) {
      const T v = table[Index(px[0], top)];
      px[0] = v;
      if (channels >= 3) px[1] = px[2] = v;
    }
  }
}

template <class T>
void LutAll(const T* table, std::size_t entries, T* image, std::int32_t w, std::uint32_t rows,
            std::uint32_t channels) {
  if (table == nullptr || entries == 0 || image == nullptr || w <= 0 || channels < 3) return;
  const std::size_t top = entries - 1;
  // The pitch is added to a T pointer, so it counts samples, not bytes.
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  for (std::uint32_t y = 0; y < rows; ++y) {
    T* px = image + pitch * y;
    for (std::int32_t x = 0; x < w; ++x, px += channels) {
      px[0] = table[Index(px[0], top)];
      px[1] = table[Index(px[1], top)];
      px[2] = table[Index(px[2], top)];
    }
  }
}

// `a`, `b` and `c` share one entry count. `bgr` swaps only the outer two: sample 0 then uses `c`
// and sample 2 uses `a`, while `b` stays in the middle.
template <class T>
void LutPerChannel(const T* a, const T* b, const T* c, std::size_t entries, bool bgr, T* image, std::int32_t w,
                   std::uint32_t rows, std::uint32_t channels) {
  if (a == nullptr || b == nullptr || c == nullptr || entries == 0 || image == nullptr || w <= 0 || channels < 3) {
    return;
  }
  const T* first = bgr ? c : a;  // the table of sample 0
  const T* last = bgr ? a : c;   // the table of sample 2
  const std::size_t top = entries - 1;
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  for (std::uint32_t y = 0; y < rows; ++y) {
    T* px = image + pitch * y;
    for (std::int32_t x = 0; x < w; ++x, px += channels) {
      px[0] = first[Index(px[0], top)];
      px[1] = b[Index(px[1], top)];
      px[2] = last[Index(px[2], top)];
    }
  }
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A new public template needs a line in this list.
#define VONDRA_TONE_INSTANTIATE(T)                                                                     \
  template void PL_UpdateLut<T>(Pipeline<T>&);                                                         \
  template std::int32_t PL_SetContrastGamma<T>(Pipeline<T>&, std::int32_t, std::int32_t);              \
  template std::int32_t PL_SetCurveTable<T>(Pipeline<T>&, const std::uint8_t*, const std::uint16_t*);  \
  template void PL_UpdateCurve<T>(Pipeline<T>&);                                                       \
  template const void* PL_CurveLut<T>(Pipeline<T>&, std::uint8_t);                                     \
  template std::int32_t PL_SetCurve<T>(Pipeline<T>&, std::uint32_t);                                   \
  template std::uint32_t PL_GetCurve<T>(const Pipeline<T>&);                                           \
  template void ToneStage<T>(Pipeline<T>&, T*, std::int32_t, std::uint32_t, std::uint32_t, bool);      \
  template void LutGrey<T>(const T*, std::size_t, T*, std::int32_t, std::uint32_t, std::uint32_t);      \
  template void LutAll<T>(const T*, std::size_t, T*, std::int32_t, std::uint32_t, std::uint32_t);       \
  template void LutPerChannel<T>(const T*, const T*, const T*, std::size_t, bool, T*, std::int32_t,     \
                                 std::uint32_t, std::uint32_t);

VONDRA_TONE_INSTANTIATE(std::uint8_t)
VONDRA_TONE_INSTANTIATE(std::uint16_t)
#undef VONDRA_TONE_INSTANTIATE

}  // namespace vondra
