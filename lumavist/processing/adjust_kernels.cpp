/*
 * Changes the tones and colours of packed DIBs in place, or replaces them with a 1-bit version.
 * Brightness, contrast and gamma hand a per-level formula to ApplyRule, which tabulates it for the
 * image's sample range, while level mapping fills a byte table directly. Colour-model and
 * highlight/midtone/shadow changes go through ForEachColour, which lends a palette entry or pixel
 * to a callback as a Bgr and stores it back. DibAutoRange measures its levels from histograms and
 * passes them to DibRange. No state is kept between calls, so a second call works on the already
 * changed image.
 */
#include "processing/adjust_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "processing/depth_classes.h"
#include "processing/dib_rows.h"

namespace lumavist::processing {
namespace {

using image::PackedDib;
using rows::Geometry;
using rows::GeometryOf;
using rows::Row;

using Table8 = std::array<std::uint8_t, 256>;

constexpr double kDegrees = 57.29577951308238;

// Takes 64 bits so that a rule's result can lie far outside the sample range, or be negative,
// before it is cut to 0..max.
std::int32_t Clamp(std::int64_t v, std::int64_t max) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, max)); }

// Blue, green and red of every palette entry, or every sample of 24-bit rows, or blue, green
// and red of 32-bit pixels (their fourth byte stays), through one table.
bool ApplyTable8(PackedDib& image, const Table8& t) {
  const Geometry g = GeometryOf(image);
  if (IsPaletteBits(g.bits)) {
    std::uint8_t* p = image.Palette();
    // Entries are four bytes wide; only the first three are mapped and the fourth is left alone.
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4)
      for (int c = 0; c < 3; ++c) p[c] = t[p[c]];
    return true;
  }
  if (g.bits != 24 && g.bits != 32) return false;
  // Counts the sample bytes of a row from the width, so row padding is never sent through the
  // table.
  const std::size_t n = static_cast<std::size_t>(g.width) * (g.bits / 8);
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* s = Row(image, g, y);
    if (g.bits == 24) {
      for (std::size_t i = 0; i < n; ++i) s[i] = t[s[i]];
    } else {
      for (std::size_t i = 0; i < n; i += 4) {
        s[i] = t[s[i]];
        s[i + 1] = t[s[i + 1]];
        s[i + 2] = t[s[i + 2]];
      }
    }
  }
  return true;
}

// The sample range of deep images: 2^(bits/3) for deep colour, 2^bits for 16-bit grey; 0 otherwise.
std::uint32_t DeepLevels(std::uint32_t bits) {
  // For example, 48 bits give 1 << 16 = 65536 levels and 36 bits give 4096.
  if (IsDeepColourBits(bits)) return 1u << (bits / 3);
  if (IsDeepGreyBits(bits)) return 1u << bits;
  return 0;
}

// Every 16-bit sample of a deep image through a table of its levels (values above the top
// level count as the top level).
void ApplyTable16(PackedDib& image, const std::vector<std::uint16_t>& t) {
  const Geometry g = GeometryOf(image);
  // Samples per pixel come from the storage width, not the nominal bit count: 48 stored bits make
  // three 16-bit samples.
  const std::size_t n = static_cast<std::size_t>(g.width) * (g.storage / 16);
  const std::uint32_t top = static_cast<std::uint32_t>(t.size() - 1);
  for (std::int32_t y = 0; y < g.height; ++y) {
    auto* s = reinterpret_cast<std::uint16_t*>(Row(image, g, y));
    // A 16-bit sample can hold more than the table covers, such as 5000 with 4096 levels, so the
    // index is capped to stay inside the vector.
    for (std::size_t i = 0; i < n; ++i) s[i] = t[std::min<std::uint32_t>(s[i], top)];
  }
}

// Byte and deep images through one rule for a level i of `levels`.
template <typename Rule>
bool ApplyRule(PackedDib& image, Rule rule) {
  if (!image::IsValidPackedDib(image)) return false;
  const std::uint32_t bits = image.Header().biBitCount;
  // Zero levels means the image is not deep, and control falls through to the byte table.
  if (const std::uint32_t levels = DeepLevels(bits)) {
    std::vector<std::uint16_t> t(levels);
    // Rules may overshoot or go negative; clamping here keeps the narrowing cast from wrapping
    // around.
    for (std::uint32_t i = 0; i < levels; ++i) t[i] = static_cast<std::uint16_t>(Clamp(rule(i, levels), levels - 1));
    ApplyTable16(image, t);
    return true;
  }
  Table8 t{};
  for (std::uint32_t i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(Clamp(rule(i, 256u), 255));
  // Unsupported bit counts are turned away here, after the table is built but before any sample
  // changes.
  return ApplyTable8(image, t);
}

// Every colour of a byte image (palette entries, 24- and 32-bit pixels) through `fn`.
template <typename Fn>
bool ForEachColour(PackedDib& image, Fn fn) {
  if (!image::IsValidPackedDib(image)) return false;
  const Geometry g = GeometryOf(image);
  if (IsPaletteBits(g.bits)) {
    std::uint8_t* p = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4) {
      // The callback works on a copy that starts as the current colour, so one that writes nothing
      // leaves the entry or pixel as it was.
      Bgr c{p[0], p[1], p[2]};
      fn(c);
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
    return true;
  }
  if (g.bits != 24 && g.bits != 32) return false;
  const std::size_t step = g.bits / 8;
  for (std::int32_t y = 0; y < g.height; ++y) {
    std::uint8_t* s = Row(image, g, y);
    for (std::int32_t x = 0; x < g.width; ++x, s += step) {
      Bgr c{s[0], s[1], s[2]};
      fn(c);
      s[0] = c.b, s[1] = c.g, s[2] = c.r;
    }
  }
  return true;
}

std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Each channel saturates on its own, so the differences between channels can shrink: step 20 turns
// 250, 100, 50 into 255, 120, 70.
void AddStep(std::int32_t step, Bgr& c) {
  c.r = Byte(c.r + step);
  c.g = Byte(c.g + step);
  c.b = Byte(c.b + step);
}

std::int32_t HueToChannel(double m1, double m2, double hue) {
  if (hue > 360) hue -= 360;
  else if (hue < 0) hue += 360;
  double v = m1;
  if (hue < 60) v = m1 + (m2 - m1) * hue / 60;
  else if (hue < 180) v = m2;
  else if (hue < 240) v = m1 + (m2 - m1) * (240 - hue) / 60;
  return static_cast<std::int32_t>(v * 255 + 0.5);
}

// Low 50 and high 200 map 100 to 50 * 255 / 150 = 85. The levels must differ, or v equal to both
// would divide by zero. With low above high the division is never reached and the result is a hard
// step at low.
std::int32_t Level(std::int32_t v, std::int32_t low, std::int32_t high) {
  if (v < low) return 0;
  if (v > high) return 255;
  return std::clamp((v - low) * 255 / (high - low), 0, 255);
}

Table8 LevelTable(std::int32_t low, std::int32_t high) {
  Table8 t{};
  for (std::int32_t v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(Level(v, low, high));
  return t;
}

// Arguments are in r, g, b order while pixels are stored b, g, r, which is why callers pass index
// 2 first.
float GreyOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

}  // namespace

bool DibBrightness(PackedDib& image, std::int32_t a) {
  if (a == 0) return false;
  // Positive amounts multiply by 255 / (255 - a), negative ones by (255 + a) / 255. For a = 51, x
  // is 0.25 and level 100 becomes 125; for a = -51 it becomes 80. Both are proportional to v, so
  // the level count is not needed and 0 stays 0.
  const double x = 255.0 / (255.0 - a) - 1.0;
  return ApplyRule(image, [a, x](std::uint32_t i, std::uint32_t) -> std::int64_t {
    const std::int64_t v = i;
    return a > 0 ? v + static_cast<std::int64_t>(static_cast<double>(v) * x) : v + v * a / 255;
  });
}

bool DibContrast(PackedDib& image, std::int32_t a) {
  if (a == 0) return false;
  return ApplyRule(image, [a](std::uint32_t i, std::uint32_t levels) -> std::int64_t {
    const std::int64_t v = i;
    // The pivot 128 stays put and other levels move away from it, or towards it for negative
    // amounts: with a = 51, 178 becomes 188 and 78 becomes 68. The integer division truncates
    // towards zero, so both sides move alike.
    if (levels == 256) return v + a * (v - 128) / 255;
    // Deep samples pivot on half their level count, and only the final sum is truncated.
    return static_cast<std::int64_t>((static_cast<double>(v) - levels * 0.5) * a / 255.0 + static_cast<double>(v));
  });
}

bool DibGamma(PackedDib& image, double g) {
  if (std::fabs(g - 1.0) < 1.1920928955078125e-7) return false;
  return ApplyRule(image, [g](std::uint32_t i, std::uint32_t levels) -> std::int64_t {
    const double m = levels - 1.0;
    // Equals m * (i / m)^g, rounded to nearest. The exponent is used as given, not inverted, so g
    // above 1 darkens the middle: g = 2 takes 128 of 255 to 64.
    return static_cast<std::int64_t>(std::pow(static_cast<double>(i), g) / (std::pow(m, g) / m) + 0.5);
  });
}

void AdjustIfBright(std::int32_t step, Bgr& c) {
  // The limit is strict: three channels of 170 sum to 510 and are left alone.
  if (c.r + c.g + c.b > 510) AddStep(step, c);
}
void AdjustIfDark(std::int32_t step, Bgr& c) {
  // Also strict: three channels of 85 sum to 255 and are left alone.
  if (c.r + c.g + c.b < 255) AddStep(step, c);
}

void RgbToHls(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, double& hue, double& lightness, double& saturation) {
  const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  lightness = (mx + mn) / 2;
  // Greys leave early because the spread d, a divisor below, would be zero.
  if (mx == mn) {
    saturation = 0;
    hue = -1;
    return;
  }
  const double d = mx - mn;
  saturation = lightness < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  // The largest channel picks the part of the circle, centred on 0 for red, 2 for green and 4 for
  // blue, in units of 60 degrees. Comparing doubles with == works because mx is a copy of one of
  // the three.
  if (r == mx) hue = (g - b) / d;
  else if (g == mx) hue = 2 + (b - r) / d;
  else hue = 4 + (r - g) / d;
  hue *= 60;
  // Red as the largest channel with blue above green gives a negative hue: 255, 0, 255 yields -60,
  // stored as 300.
  if (hue < 0) hue += 360;
  else if (hue > 360) hue -= 360;
}

void HlsToRgb(double hue, double lightness, double saturation, Bgr& out) {
  // The hue is ignored here, so the -1 that marks a grey does no harm.
  if (saturation == 0) {
    out.r = out.g = out.b = Byte(static_cast<std::int32_t>(lightness * 255 + 0.5));
    return;
  }
  // m2 is the largest channel and m1 the smallest, with lightness midway between them. Lightness
  // 0.5 and saturation 1 give 1 and 0, so hue 0 comes out as 255, 0, 0.
  const double m2 = lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
  const double m1 = 2 * lightness - m2;
  out.r = Byte(HueToChannel(m1, m2, hue + 120));
  out.g = Byte(HueToChannel(m1, m2, hue));
  out.b = Byte(HueToChannel(m1, m2, hue - 120));
}

void RgbToHsi(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, double& hue, double& saturation, double& intensity) {
  const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  intensity = (r + g + b) / 3;
  const double mn = std::min({r, g, b}), mx = std::max({r, g, b});
  // The threshold catches black, whose channel sum would otherwise be a zero divisor; the darkest
  // other colour has an intensity of 1/765, well above it.
  saturation = intensity < 1e-5 ? 0 : 1 - 3 * mn / (r + g + b);
  if (mn == mx) {
    saturation = 0;
    hue = -1;
    return;
  }
  // The root is zero only when all three channels are equal, and those colours have already
  // returned.
  const double t = ((r - g) + (r - b)) / 2 / std::sqrt((r - g) * (r - g) + (r - b) * (g - b));
  // Rounding can push t slightly past 1 or -1, where acos would return NaN.
  const double angle = t > 1 ? 0 : t < -1 ? 3.1415926535 : std::acos(t);
  hue = angle * kDegrees;
  // acos covers only half the circle, so colours with more blue than green are mirrored: pure blue
  // gives 120, then 240.
  if (g < b) hue = 360 - hue;
}

void HsiToRgb(double hue, double saturation, double intensity, Bgr& out) {
  if (saturation == 0) {
    // For any other hue the caller's colour stands, so out must already hold a valid colour on
    // entry.
    if (hue == -1) out.r = out.g = out.b = Byte(static_cast<std::int32_t>(intensity * 255 + 0.5));
    return;
  }
  if (hue > 360) hue -= 360;
  if (hue < 0) hue += 360;
  // r, g and b are first worked out as shares that add up to 1: k is the share of the weakest
  // channel in the sector, f that of the leading one, and the third is the remainder.
  const double k = (1 - saturation) / 3;
  const auto f = [saturation](double h) { return (1 + saturation * std::cos(h / kDegrees) / std::cos((60 - h) / kDegrees)) / 3; };
  double r, g, b;
  if (hue > 0 && hue <= 120) {
    r = f(hue), b = k, g = 1 - r - b;
  } else if (hue > 120 && hue <= 240) {
    g = f(hue - 120), r = k, b = 1 - r - g;
  } else {
    // Hue 0 lands here as well and gives the same shares as 360: at saturation 1, b and g are 0
    // and r is 1.
    b = f(hue - 240), g = k, r = 1 - g - b;
  }
  const double m = std::max({r, g, b});
  // Multiplying shares by 3 * intensity restores the channel values. If the largest would pass 1,
  // all are scaled to bring it to exactly 1, which keeps their ratios at the cost of intensity:
  // shares 1, 0, 0 at intensity 0.5 give 255, 0, 0 instead of 1.5 times that.
  const double scale = 3 * intensity * m > 1 ? 1 / m : 3 * intensity;
  const auto out8 = [scale](double v) {
    const double s = v * 255 * scale + 0.5;
    return static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
  };
  out.r = out8(r), out.g = out8(g), out.b = out8(b);
}

bool DibAdjustColor(PackedDib& image, ColourModel model, double a, double b, double c) {
  if (!image::IsValidPackedDib(image)) return false;
  const auto kind = static_cast<std::int32_t>(model);
  if (kind < 0 || kind > 3) return false;
  const std::uint32_t bits = image.Header().biBitCount;
  if (!IsPaletteBits(bits) && bits != 24 && bits != 32) return false;
  // Tested after the checks above, so an unsupported image or model reports false even with zero
  // amounts.
  if (a == 0 && b == 0 && c == 0) return true;
  switch (model) {
    case ColourModel::Rgb:
    case ColourModel::Cmyk: {
      const std::int32_t sign = model == ColourModel::Rgb ? 1 : -1;
      // The casts drop fractions, so 0.9 changes nothing. For Cmyk the sign flips, as more ink
      // means less light: a = 10 lowers red by 10.
      const auto da = sign * static_cast<std::int32_t>(a), db = sign * static_cast<std::int32_t>(b),
                 dc = sign * static_cast<std::int32_t>(c);
      // Per channel a table: the same arithmetic, one look-up per sample.
      Table8 tr{}, tg{}, tb{};
      for (std::int32_t v = 0; v < 256; ++v) {
        tr[v] = Byte(v + da);
        tg[v] = Byte(v + db);
        tb[v] = Byte(v + dc);
      }
      return ForEachColour(image, [&](Bgr& x) {
        x.r = tr[x.r];
        x.g = tg[x.g];
        x.b = tb[x.b];
      });
    }
    case ColourModel::Hsi: {
      // A negative turn becomes its positive equivalent, -30 becoming 330, before it is added to
      // the hue.
      const double da = a < 0 ? a + 360 : a;
      return ForEachColour(image, [&](Bgr& x) {
        double h, s, i;
        RgbToHsi(x.r, x.g, x.b, h, s, i);
        h += da;
        // b is a percentage: negative values scale the saturation, positive ones add to it. From
        // 0.5, -50 gives 0.25 and 50 gives 1.0.
        s = b < 0 ? s * (1 + b / 100) : s + b / 100;
        i += c / 100;
        HsiToRgb(h, std::clamp(s, 0.0, 1.0), std::clamp(i, 0.0, 1.0), x);
      });
    }
    case ColourModel::Hls: {
      const double da = a < 0 ? a + 360 : a;
      return ForEachColour(image, [&](Bgr& x) {
        double h, l, s;
        RgbToHls(x.r, x.g, x.b, h, l, s);
        h += da;
        // Here the second amount is lightness and the third saturation, whereas Hsi takes
        // saturation second. Lightness is scaled in both directions, so black stays black.
        l *= 1 + b / 100;
        s = c < 0 ? s * (1 + c / 100) : s + c / 100;
        HlsToRgb(h, std::clamp(l, 0.0, 1.0), std::clamp(s, 0.0, 1.0), x);
      });
    }
  }
  return false;
}

bool DibAdjustHms(PackedDib& image, std::int32_t highlight, std::int32_t midtone, std::int32_t shadow) {
  if (highlight == 0 && midtone == 0 && shadow == 0) return false;
  return ForEachColour(image, [=](Bgr& c) {
    // The sum is taken once, before any step, so a colour lifted out of one band is not adjusted
    // again by the next.
    const std::int32_t sum = c.r + c.g + c.b;
    if (sum > 510) AddStep(highlight, c);
    else if (sum < 255) AddStep(shadow, c);
    else AddStep(midtone, c);
  });
}

bool DibRange(PackedDib& image, std::int32_t& low, std::int32_t& high) {
  if (!image::IsValidPackedDib(image)) return false;
  const std::uint32_t bits = image.Header().biBitCount;
  if (!IsPaletteBits(bits) && bits != 24 && bits != 32) return false;
  // Keeps Level from dividing by zero: 100 and 100 become 100 and 101, which sends 100 to 0 and
  // 101 to 255. The caller's levels are only touched once the image has been accepted.
  if (high == low) high = low + 1;
  return ApplyTable8(image, LevelTable(low, high));
}

bool DibAutoRange(PackedDib& image, std::int32_t& low, std::int32_t& high) {
  if (!image::IsValidPackedDib(image)) return false;
  const Geometry g = GeometryOf(image);
  if (!IsPaletteBits(g.bits) && g.bits != 24 && g.bits != 32) return false;
  std::array<std::array<std::uint64_t, 256>, 3> hist{};
  std::uint64_t n = 0;
  if (IsPaletteBits(g.bits)) {
    const std::uint8_t* p = image.Palette();
    // Each palette entry counts once, however many pixels use it.
    n = image::PaletteBytes(g.bits) / 4;
    for (std::uint64_t i = 0; i < n; ++i, p += 4)
      for (int c = 0; c < 3; ++c) ++hist[c][p[c]];
  } else {
    const std::size_t step = g.bits / 8;
    n = static_cast<std::uint64_t>(g.width) * static_cast<std::uint64_t>(g.height);
    for (std::int32_t y = 0; y < g.height; ++y) {
      const std::uint8_t* s = Row(image, g, y);
      for (std::int32_t x = 0; x < g.width; ++x, s += step)
        for (int c = 0; c < 3; ++c) ++hist[c][s[c]];
    }
  }
  // With 1000 pixels the cuts are 5 and 995; with 16 palette entries they truncate to 0 and 15.
  const auto lowCut = static_cast<std::uint64_t>(static_cast<double>(n) * 0.5 / 100);
  const auto highCut = static_cast<std::uint64_t>(static_cast<double>(n) * 99.5 / 100);
  std::int32_t commonLow = 255, commonHigh = 255;
  for (int c = 0; c < 3; ++c) {
    std::uint64_t cum = 0;
    std::int32_t lo = -1, hi = -1;
    for (std::int32_t v = 0; v < 256; ++v) {
      cum += hist[c][v];
      // lo is the first level whose running count passes the low cut; hi is the last one whose
      // count has not passed the high cut. hi stays -1 if level 0 alone passes it, and 255 is used
      // instead.
      if (lo < 0 && cum > lowCut) lo = v;
      if (cum <= highCut) hi = v;
    }
    commonLow = std::min(commonLow, lo < 0 ? 0 : lo);
    commonHigh = std::min(commonHigh, hi < 0 ? 255 : hi);
  }
  low = commonLow;
  high = commonHigh;
  // Equal levels would divide by zero: raised by one as DibRange does.
  return DibRange(image, low, high);
}

bool DibBinarize(PackedDib& image, std::int32_t level) {
  if (!image::IsValidPackedDib(image)) return false;
  const Geometry g = GeometryOf(image);
  if (!IsPaletteBits(g.bits) && g.bits != 24 && g.bits != 32) return false;
  // Copying the source header carries the dimensions over, so both images can be walked with the
  // same x and y.
  image::BitmapInfoHeader h = image.Header();
  h.biBitCount = 1;
  h.biClrUsed = 2;
  h.biClrImportant = 0;
  h.biCompression = image::kBiRgb;
  PackedDib out = image::NewPackedDib(h);
  if (!out) return false;
  const auto white = [level](float grey, bool oneBit) {
    if (grey > static_cast<float>(level)) return true;
    if (grey < static_cast<float>(level)) return false;
    // Only an exact tie gets here. At level 128 it turns white for 1-bit sources and black for the
    // others.
    return oneBit ? level >= 128 : level > 128;
  };
  std::uint8_t* pal = out.Palette();
  std::memset(pal, 0, 8);
  // Entry 0 stays black and entry 1 becomes white, so a set bit means white.
  pal[4] = pal[5] = pal[6] = 255;
  const Geometry o = GeometryOf(out);
  // Palette sources decide per entry once.
  std::array<bool, 256> entryWhite{};
  if (IsPaletteBits(g.bits)) {
    const std::uint8_t* p = image.Palette();
    for (std::uint32_t i = 0; i < image::PaletteBytes(g.bits) / 4; ++i, p += 4)
      entryWhite[i] = white(GreyOf(p[2], p[1], p[0]), g.bits == 1);
  }
  const std::size_t step = g.bits / 8;
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = Row(image, g, y);
    std::uint8_t* d = Row(out, o, y);
    // Clearing the whole stride makes every pixel black and zeroes the padding, so only white bits
    // need setting below.
    std::memset(d, 0, o.stride);
    for (std::int32_t x = 0; x < g.width; ++x) {
      const bool w = IsPaletteBits(g.bits) ? entryWhite[rows::GetIndex(s, g.bits, x)]
                                           : white(GreyOf(s[step * x + 2], s[step * x + 1], s[step * x]), false);
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (w) d[x / 8] = static_cast<std::uint8_t>(d[x / 8] | (0x80 >> (x % 8)));
    }
  }
  // The source is replaced only once the result is complete; the failing returns above leave it
  // unchanged.
  image = std::move(out);
  return true;
}

std::int32_t DibBestFitThreshold(const PackedDib& image) {
  if (!image::IsValidPackedDib(image)) return 0;
  const Geometry g = GeometryOf(image);
  if (!IsPaletteBits(g.bits) && g.bits != 24 && g.bits != 32) return 0;
  std::array<std::uint64_t, 256> hist{};
  const std::uint8_t* pal = image.Palette();
  const std::size_t step = g.bits / 8;
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* s = Row(image, g, y);
    for (std::int32_t x = 0; x < g.width; ++x) {
      // Palette images are counted per pixel through their entries, unlike in DibAutoRange, so
      // frequently used entries weigh more.
      const std::uint8_t* p = IsPaletteBits(g.bits) ? pal + 4 * rows::GetIndex(s, g.bits, x) : s + step * x;
      // Greys are truncated to whole levels, and the cap guards the index against float rounding
      // at the top.
      ++hist[std::min(255, static_cast<int>(GreyOf(p[2], p[1], p[0])))];
    }
  }
  const std::uint64_t half = static_cast<std::uint64_t>(g.width) * static_cast<std::uint64_t>(g.height) / 2;
  // Level 0 is counted before the scan. If it already holds more than half the pixels, below is
  // negative at j = 1 and 0 is returned.
  std::uint64_t before = hist[0];
  for (std::int32_t j = 1; j < 256; ++j) {
    const std::uint64_t upTo = before + hist[j];
    if (upTo > half) {
      // The nearer of the two levels around the half-way count (below it when it is nearer).
      const auto below = static_cast<std::int64_t>(half) - static_cast<std::int64_t>(before);
      const auto above = static_cast<std::int64_t>(upTo) - static_cast<std::int64_t>(half);
      // With 100 pixels, 45 before j and 60 up to it, the distances are 5 and 10, so j - 1 is
      // returned. Equal distances give j.
      return below < above ? j - 1 : j;
    }
    before = upTo;
  }
  // Reached only when there are no pixels, since otherwise the full count exceeds its half by
  // level 255.
  return 0;
}

}  // namespace lumavist::processing
