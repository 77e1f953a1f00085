/*
 * Builds one RGB picture by adding tinted source images into a cleared output buffer, then
 * adjusting the result through look-up tables. The first source, or a live size, fixes the format;
 * the output must be allocated for that format before Recompute does any work. Recompute clears,
 * mixes the shown channels one after another and applies the global levels last. Best fit reuses
 * the same path: a flag switches the levels off, a histogram of the plain mix gives new global
 * levels, and a second pass applies them. Source pixels are borrowed and only read; levels go onto
 * copies or the output.
 */
#include "compose/colour_composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumavist::compose {
namespace {

using image::PackedDib;

// These are three samples of 10, 11, 12, 14 or 16 bits, so bits / 3 gives the depth. Whatever the
// depth, the loops below read each sample from two bytes, six bytes a pixel.
constexpr bool IsDeep(std::uint32_t bitCount) {
  return bitCount == 30 || bitCount == 33 || bitCount == 36 || bitCount == 42 || bitCount == 48;
}

// With this palette an index equals its grey value, so levels can be applied to the index bytes
// directly. The fourth byte of an entry is ignored.
bool HasIdentityGreyPalette(const PackedDib& image) {
  const std::uint8_t* p = image.Palette();
  for (int i = 0; i < 256; ++i, p += 4)
    if (p[0] != i || p[1] != i || p[2] != i) return false;
  return true;
}

std::uint8_t Red(std::uint32_t c) { return static_cast<std::uint8_t>(c); }
std::uint8_t Green(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t Blue(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }

// Samples are stored low byte first; going byte by byte needs no 16-bit alignment.
std::uint16_t Sample16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutSample16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

bool IsCompositeSourceImage(const PackedDib* image) {
  // The validity check comes before the header and palette are read.
  if (!image || !*image || !image::IsValidPackedDib(*image)) return false;
  const std::uint16_t bits = image->Header().biBitCount;
  if (bits == 8) return HasIdentityGreyPalette(*image);
  return bits == 24 || IsDeep(bits);
}

std::vector<std::uint16_t> LevelsTable(const Levels& levels, std::int32_t bitsPerSample) {
  // Brightness 0 to 100 becomes a shift h of -128 to 128, contrast a margin m of -96 to 96, both
  // on the 8-bit scale. Within that range 255 - 2m stays at 63 or more, so the division below is
  // never by zero.
  const double h = (levels.brightness - 50) * 128.0 / 50.0;
  const double m = (levels.contrast - 50) * 96.0 / 50.0;
  const double g = levels.gamma;
  // The exponent is 1 at gamma 50 (1.55 - 5.55 + 5), which leaves the curve straight; gamma 0
  // gives 5 and darkens the middle tones.
  const double t = 0.00062 * g * g - 0.111 * g + 5.0;
  const std::int32_t entries = 1 << bitsPerSample;
  const double v = entries - 1;
  const auto clamp = [v](double x) { return static_cast<std::uint16_t>(std::clamp(x, 0.0, v)); };
  std::vector<std::uint16_t> linear(static_cast<std::size_t>(entries));
  std::vector<std::uint16_t> curve(static_cast<std::size_t>(entries));
  for (std::int32_t i = 0; i < entries; ++i) {
    // Contrast 75 gives m = 48, so with neutral brightness 48 maps to 0 and 207 to 255. The deep
    // form scales h and m by v / 255, so the same settings look alike at other depths.
    if (bitsPerSample == 8)
      linear[static_cast<std::size_t>(i)] = clamp((i + h - m) * 255.0 / (255.0 - 2.0 * m));
    else
      linear[static_cast<std::size_t>(i)] = clamp((i + (h - m) * v / 255.0) / (1.0 - 2.0 * m / 255.0));
    curve[static_cast<std::size_t>(i)] = clamp(v * std::pow(i / v, t));
  }
  // Gamma works on the result of the linear step. The clamp to 0..v keeps each value a valid index
  // into the curve.
  for (auto& x : linear) x = curve[x];
  return linear;
}

bool ApplyLevels(PackedDib* image, std::int32_t width, std::int32_t height, std::int32_t bitsPerSample,
                 const Levels& levels) {
  if (!image || !*image || !image::IsValidPackedDib(*image)) return false;
  const image::BitmapInfoHeader header = image->Header();
  if (header.biWidth != width || header.biHeight != height) return false;
  const std::uint16_t bits = header.biBitCount;
  const bool deep = bitsPerSample != 8;
  // The image must belong to the same class as the table: a deep table on 8-bit data, or the
  // reverse, would misread the sample size.
  if (deep ? !IsDeep(bits) : (bits != 8 && bits != 24)) return false;
  const std::vector<std::uint16_t> table = LevelsTable(levels, bitsPerSample);
  const std::size_t stride = image->Stride();
  std::uint8_t* rows = image->Pixels();
  // Counts only real samples, so the padding at the end of a row is left alone.
  const std::size_t samples = static_cast<std::size_t>(width) * (bits == 8 ? 1 : 3);
  const std::uint16_t top = static_cast<std::uint16_t>(table.size() - 1);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows + stride * static_cast<std::size_t>(y);
    if (!deep) {
      for (std::size_t i = 0; i < samples; ++i) row[i] = static_cast<std::uint8_t>(table[row[i]]);
    } else {
      // Samples above the depth's range (bad data) read as its largest value.
      for (std::size_t i = 0; i < samples; ++i)
        PutSample16(row + 2 * i, table[std::min(Sample16(row + 2 * i), top)]);
    }
  }
  return true;
}

bool LumaHistogram(const PackedDib* image, std::array<std::uint32_t, 256>& bins) {
  // Cleared before the checks, so a failed call leaves empty bins rather than old counts.
  bins.fill(0);
  if (!image || !*image || !image::IsValidPackedDib(*image)) return false;
  const image::BitmapInfoHeader header = image->Header();
  const std::uint16_t bits = header.biBitCount;
  if (bits != 8 && bits != 24 && !IsDeep(bits)) return false;
  const auto luma = [](double r, double g, double b) { return 0.587 * g + 0.299 * r + 0.114 * b; };
  const std::size_t stride = image->Stride();
  const std::uint8_t* rows = image->Pixels();
  const std::uint8_t* palette = image->Palette();
  // Depth and v matter only in the deep branch. There a 12-bit luminance of 4095 is shifted by 4
  // into bin 255.
  const std::int32_t depth = bits / 3;
  const double v = (1 << depth) - 1;
  for (std::int32_t y = 0; y < header.biHeight; ++y) {
    const std::uint8_t* row = rows + stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < header.biWidth; ++x) {
      std::uint32_t bin = 0;
      if (bits == 8) {
        // Palette entries are stored blue, green, red, so index 2 is red; 24-bit pixels and deep
        // samples use the same order.
        const std::uint8_t* e = palette + 4 * row[x];
        bin = static_cast<std::uint32_t>(std::clamp(luma(e[2], e[1], e[0]), 0.0, 255.0));
      } else if (bits == 24) {
        const std::uint8_t* p = row + 3 * x;
        bin = static_cast<std::uint32_t>(std::clamp(luma(p[2], p[1], p[0]), 0.0, 255.0));
      } else {
        const std::uint8_t* p = row + 6 * x;
        const double l = std::trunc(luma(Sample16(p + 4), Sample16(p + 2), Sample16(p)));
        bin = static_cast<std::uint32_t>(std::clamp(l, 0.0, v)) >> (depth - 8);
      }
      ++bins[std::min<std::uint32_t>(bin, 255)];
    }
  }
  return true;
}

Levels BestFitLevels(const PackedDib* image) {
  Levels levels;
  std::array<std::uint32_t, 256> bins{};
  if (!LumaHistogram(image, bins)) return levels;
  const image::BitmapInfoHeader header = image->Header();
  // One percent of the pixels, rounded down: 640 x 480 gives 3072. The running count must exceed
  // it, so a few stray dark or bright pixels do not set the range.
  const auto threshold = static_cast<std::uint64_t>(header.biWidth * 0.01 * header.biHeight);
  // These start values make hi - lo negative when no bin passes the threshold, which leads to the
  // full range below.
  std::int32_t lo = 256;
  std::int32_t hi = -1;
  std::uint64_t sum = 0;
  for (std::int32_t i = 0; i < 256; ++i)
    if ((sum += bins[static_cast<std::size_t>(i)]) > threshold) {
      lo = i;
      break;
    }
  sum = 0;
  for (std::int32_t i = 255; i >= 0; --i)
    if ((sum += bins[static_cast<std::size_t>(i)]) > threshold) {
      hi = i;
      break;
    }
  // A nearly flat image would only have its noise stretched. The range 0 to 255 makes both terms
  // below zero, hence neutral levels.
  if (hi - lo < 10) {
    lo = 0;
    hi = 255;
  }
  const auto level = [](double x) { return std::clamp(static_cast<std::int32_t>(std::trunc(x)), 0, 100); };
  // Solves the linear step of LevelsTable for lo to 0 and hi to 255. For lo = 48 and hi = 207 this
  // gives brightness 50 and contrast 75. Levels are whole numbers capped at 100, so a range
  // narrower than 63 is not stretched fully.
  levels.brightness = level(((255 - lo - hi) / 2) * 50.0 / 128.0 + 50.0);
  levels.contrast = level(((lo - hi + 255) / 2) * 50.0 / 96.0 + 50.0);
  levels.gamma = kNeutralLevel;
  return levels;
}

void ColourComposite::Clear() {
  channels.clear();
  output = PackedDib();
  global = Levels{};
  globalOffsetX = globalOffsetY = 0;
  bestFitPending = false;
  resolution = 0;
  width_ = height_ = 0;
  bitsPerSample_ = 8;
  // Zero marks the format as open again, so the next source fixes a new one.
  firstBitCount_ = 0;
}

bool ColourComposite::Accepts(const PackedDib& image) const {
  if (!IsCompositeSourceImage(&image)) return false;
  if (firstBitCount_ == 0) return true;
  const image::BitmapInfoHeader h = image.Header();
  if (h.biWidth != width_ || h.biHeight != height_) return false;
  // 8-bit and 24-bit sources mix because both end up as 8-bit samples. Deep sources must match
  // exactly, since a 10-bit and a 12-bit sample have different full scales.
  return h.biBitCount == firstBitCount_ || (!IsDeep(h.biBitCount) && !IsDeep(firstBitCount_));
}

bool ColourComposite::AddSource(const wxString& name, const PackedDib* image, double sourceResolution) {
  if (!image || !Accepts(*image)) return false;
  if (firstBitCount_ == 0) {
    const image::BitmapInfoHeader h = image->Header();
    width_ = h.biWidth;
    height_ = h.biHeight;
    firstBitCount_ = h.biBitCount;
    bitsPerSample_ = IsDeep(h.biBitCount) ? h.biBitCount / 3 : 8;
  }
  CompositeChannel channel;
  channel.name = name;
  // Only the pointer is kept, so the image must outlive the channel or the channel must go first.
  channel.image = image;
  channel.resolution = sourceResolution;
  channels.push_back(std::move(channel));
  return true;
}

// The output is not resized here: call AllocateOutput before the next Recompute, which clears and
// mixes using the new size. The 24 lets later 8-bit and 24-bit sources of this size be accepted.
void ColourComposite::SetLiveSize(std::int32_t width, std::int32_t height) {
  width_ = width;
  height_ = height;
  bitsPerSample_ = 8;
  firstBitCount_ = 24;
}

bool ColourComposite::AllocateOutput() {
  if (firstBitCount_ == 0) return false;
  image::BitmapInfoHeader header;
  header.biWidth = width_;
  header.biHeight = height_;
  header.biBitCount = static_cast<std::uint16_t>(bitsPerSample_ * 3);
  output = image::NewPackedDib(header);
  return static_cast<bool>(output);
}

// Hidden and unlisted channels count too.
bool ColourComposite::HasBackground() const {
  return std::any_of(channels.begin(), channels.end(), [](const CompositeChannel& c) { return c.background; });
}

bool ColourComposite::MixChannel(const CompositeChannel& channel) {
  if (!channel.image || !output) return false;
  const PackedDib* source = channel.image;
  // A borrowed image that changed under the composite (size or depth) is left out.
  if (!image::IsValidPackedDib(*source)) return false;
  const image::BitmapInfoHeader sh = source->Header();
  const std::uint16_t bits = sh.biBitCount;
  const bool deep = bitsPerSample_ != 8;
  if (sh.biWidth != width_ || sh.biHeight != height_) return false;
  if (deep ? bits != bitsPerSample_ * 3 : (bits != 8 && bits != 24)) return false;

  PackedDib adjusted;
  // The source is borrowed, so its levels go onto a private copy. This must precede the stride,
  // pixel and palette reads below, which have to come from the copy.
  if (!bestFitPending && !channel.levels.Neutral()) {
    adjusted = PackedDib::CopyOf(source->data(), source->size());
    if (!adjusted) return false;
    ApplyLevels(&adjusted, width_, height_, bitsPerSample_, channel.levels);
    source = &adjusted;
  }

  const std::int32_t dx = channel.offsetX + globalOffsetX;
  const std::int32_t dy = channel.offsetY + globalOffsetY;
  // Clips to the part of the output the shifted source covers. With width 100, dx = 10 fills
  // columns 10 to 99 from source columns 0 to 89. A shift beyond the image adds nothing and still
  // returns true.
  const std::int32_t x0 = std::max(dx, 0), x1 = std::min(width_, width_ + dx);
  const std::int32_t y0 = std::max(dy, 0), y1 = std::min(height_, height_ + dy);
  const std::size_t outStride = output.Stride();
  const std::size_t srcStride = source->Stride();
  std::uint8_t* out = output.Pixels();
  const std::uint8_t* src = source->Pixels();
  const std::uint32_t cr = Red(channel.colour), cg = Green(channel.colour), cb = Blue(channel.colour);
  if (deep) {
    const std::uint32_t v = (1u << bitsPerSample_) - 1;
    for (std::int32_t y = y0; y < y1; ++y) {
      std::uint8_t* o = out + outStride * static_cast<std::size_t>(y) + 6 * static_cast<std::size_t>(x0);
      const std::uint8_t* s = src + srcStride * static_cast<std::size_t>(y - dy) + 6 * static_cast<std::size_t>(x0 - dx);
      for (std::int32_t x = x0; x < x1; ++x, o += 6, s += 6) {
        // Each sample is scaled by the tint before adding: 200 with a tint of 128 adds 100, and
        // 255 passes it unchanged. The sum stops at v instead of wrapping.
        PutSample16(o, std::min(v, Sample16(o) + Sample16(s) * cb / 255));
        PutSample16(o + 2, std::min(v, Sample16(o + 2) + Sample16(s + 2) * cg / 255));
        PutSample16(o + 4, std::min(v, Sample16(o + 4) + Sample16(s + 4) * cr / 255));
      }
    }
    return true;
  }
  const std::size_t step = bits / 8;
  const std::uint8_t* palette = source->Palette();
  for (std::int32_t y = y0; y < y1; ++y) {
    std::uint8_t* o = out + outStride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x0);
    const std::uint8_t* s = src + srcStride * static_cast<std::size_t>(y - dy) + step * static_cast<std::size_t>(x0 - dx);
    for (std::int32_t x = x0; x < x1; ++x, o += 3, s += step) {
      // An 8-bit pixel is expanded through its palette, so both source kinds continue as blue,
      // green, red bytes.
      const std::uint8_t* bgr = step == 1 ? palette + 4 * s[0] : s;
      o[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, o[0] + bgr[0] * cb / 255));
      o[1] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, o[1] + bgr[1] * cg / 255));
      o[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, o[2] + bgr[2] * cr / 255));
    }
  }
  return true;
}

void ColourComposite::Recompute(const PackedDib* liveFrame) {
  if (!output) return;
  // MixChannel adds to what is there, so without this the previous picture would show through.
  std::memset(output.Pixels(), 0, output.Stride() * static_cast<std::size_t>(height_));
  bool first = true;
  bool liveToken = true;
  for (const CompositeChannel& channel : channels) {
    if (!channel.listed || !channel.visible) continue;
    // The composite takes its scale from the first shown channel, even a pending one; with none
    // shown the old value stays.
    if (first) resolution = channel.resolution;
    first = false;
    if (!channel.pending) {
      // The result is ignored on purpose of the loop: a channel that no longer fits is skipped and
      // the rest still mix.
      MixChannel(channel);
    } else if (liveToken) {
      liveToken = false;
      if (!liveFrame) continue;
      // The caller holds the frame still for the whole recompute: no private copy needed.
      CompositeChannel live = channel;
      // The copy keeps the channel's tint, offsets and levels; only the image pointer changes.
      live.image = liveFrame;
      MixChannel(live);
    }
  }
  if (!bestFitPending && !global.Neutral()) ApplyLevels(&output, width_, height_, bitsPerSample_, global);
}

void ColourComposite::BestFitAll() {
  if (!output) return;
  // While set, channel and global levels are both skipped, so old settings do not affect the
  // measurement. It must be cleared before the second pass, or the new levels would not be
  // applied.
  bestFitPending = true;
  Recompute();
  global = BestFitLevels(&output);
  bestFitPending = false;
  Recompute();
}

PackedDib ColourComposite::ExportChannel(std::size_t index) const {
  if (index >= channels.size() || !channels[index].image || !*channels[index].image) return {};
  const CompositeChannel& channel = channels[index];
  PackedDib copy = PackedDib::CopyOf(channel.image->data(), channel.image->size());
  // If the source no longer has the composite's size, ApplyLevels refuses and the copy is returned
  // without levels.
  if (copy && !bestFitPending && !channel.levels.Neutral())
    ApplyLevels(&copy, width_, height_, bitsPerSample_, channel.levels);
  return copy;
}

}  // namespace lumavist::compose
