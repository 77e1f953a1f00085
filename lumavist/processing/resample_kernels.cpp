/*
 * Rotates a bitmap by any angle and resizes it, with bilinear or cubic interpolation. Both
 * operations build a new block with Resized, walk its pixels, work out for each the matching
 * source position and let Sample blend the neighbours there. Palette images are blended as colours
 * and then matched back to the source's colour table. The caller's image is replaced only at the
 * end, because the Plane views point into the old block until then. Quarter turns go to DibRotate,
 * and quex_resize gets the first try at resizing 24-bit and deeper images.
 */
#include "processing/resample_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "pixoran/pixoran.h"
#include "processing/dib_rows.h"
#include "processing/image_kernels.h"

namespace lumavist::processing {
namespace {

// Rows in stored order (0 = the first row of the block).
struct Plane {
  // Points into a block the Plane does not own, so a Plane is valid only while its PackedDib keeps
  // that block.
  std::uint8_t* pixels;
  std::int32_t width, height;
  std::size_t stride;
  std::uint32_t bits;
  const std::uint8_t* palette;  // the source's colour table (palette images)
};

Plane PlaneOf(image::PackedDib& image) {
  const image::BitmapInfoHeader h = image.Header();
  // A negative height marks a top-down bitmap; the loops need only the number of rows.
  return {image.Pixels(), h.biWidth, std::abs(h.biHeight), image.Stride(), h.biBitCount, image.Palette()};
}

// Blue, green, red of the pixel at column c, stored row r.
std::array<float, 3> Colour(const Plane& p, std::int32_t c, std::int32_t r) {
  const std::uint8_t* row = p.pixels + p.stride * static_cast<std::size_t>(r);
  if (p.bits == 24) {
    const std::uint8_t* q = row + 3 * static_cast<std::size_t>(c);
    return {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
  }
  // Any depth but 24 is read through the colour table, so callers let only 1, 4 and 8 bits get
  // this far.
  const std::uint8_t* e = p.palette + 4 * rows::GetIndex(row, p.bits, c);
  return {static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2])};
}

// The entry nearest to the colour by squared distance; the first of equals wins.
std::uint32_t NearestEntry(const Plane& p, const std::array<std::uint8_t, 3>& bgr) {
  const std::uint32_t entries = 1u << p.bits;
  // The largest distance is 3 x 255 x 255 = 195075, so the first entry always beats the starting
  // value and the sum cannot overflow.
  std::uint32_t best = 0, bestDistance = UINT32_MAX;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = p.palette + 4 * i;
    std::uint32_t d = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = static_cast<int>(e[c]) - bgr[static_cast<std::size_t>(c)];
      d += static_cast<std::uint32_t>(diff * diff);
    }
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Samples the source at (ix + fx, iy + fy) and writes destination pixel (x, stored row y).
void Sample(const Plane& src, std::int32_t ix, std::int32_t iy, float fx, float fy, bool bilinear, const Plane& dst,
            std::int32_t x, std::int32_t y) {
  if (src.bits != 24 && src.bits != 1 && src.bits != 4 && src.bits != 8) return;
  std::array<float, 3> v{};
  if (bilinear) {
    // The 2 x 2 block is held inside the source; the fractions stay.
    const std::int32_t x0 = ix + 1 >= src.width - 1 ? std::max(0, src.width - 2) : ix;
    // With ten rows, iy 9 gives rows 8 and 9; a source one row high gives row 0 twice, so no read
    // leaves the block.
    const std::int32_t y0 = iy + 1 >= src.height - 1 ? std::max(0, src.height - 2) : iy;
    const std::int32_t x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
    const auto a = Colour(src, x0, y0), b = Colour(src, x1, y0), c = Colour(src, x0, y1), d = Colour(src, x1, y1);
    for (std::size_t k = 0; k < 3; ++k)
      v[k] = (1 - fx) * (1 - fy) * a[k] + fx * (1 - fy) * b[k] + (1 - fx) * fy * c[k] + fx * fy * d[k];
  } else {
    // Weights for the columns at ix - 1, ix, ix + 1 and ix + 2, by their distance from the
    // position. A fraction of 0 gives 0, 1, 0, 0 and so the pixel itself; 0.5 gives -0.125, 0.625,
    // 0.625, -0.125.
    const float wx[4] = {CubicWeight(1 + fx), CubicWeight(fx), CubicWeight(1 - fx), CubicWeight(2 - fx)};
    const float wy[4] = {CubicWeight(1 + fy), CubicWeight(fy), CubicWeight(1 - fy), CubicWeight(2 - fy)};
    for (int j = 0; j < 4; ++j) {
      // Rows beyond the edge repeat the edge row, which keeps the 4 x 4 block readable at the
      // border.
      const std::int32_t r = std::clamp(iy - 1 + j, 0, src.height - 1);
      for (int i = 0; i < 4; ++i) {
        const std::int32_t c = std::clamp(ix - 1 + i, 0, src.width - 1);
        const auto p = Colour(src, c, r);
        for (std::size_t k = 0; k < 3; ++k) v[k] += wy[j] * wx[i] * p[k];
      }
    }
  }
  std::array<std::uint8_t, 3> out{};
  // The outer cubic weights are negative, so a blend can leave the byte range: the values 0, 255,
  // 255, 0 at fraction 0.5 give 318.75, held to 255. The cast then drops the fraction.
  for (std::size_t k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(v[k], 0.0f, 255.0f));
  std::uint8_t* row = dst.pixels + dst.stride * static_cast<std::size_t>(y);
  if (dst.bits == 24) {
    std::memcpy(row + 3 * static_cast<std::size_t>(x), out.data(), 3);
  } else {
    // The source's table is searched, but the index fits the destination because Resized copied
    // that table.
    rows::SetIndex(row, dst.bits, x, NearestEntry(src, out));
  }
}

// A block of the source's kind and the given size; the resolution optionally scaled.
image::PackedDib Resized(const image::PackedDib& source, std::int32_t width, std::int32_t height, bool scaleResolution) {
  image::BitmapInfoHeader h = source.Header();
  const std::int32_t oldWidth = h.biWidth, oldHeight = std::abs(h.biHeight);
  h.biWidth = width;
  // The sign is carried over, so a top-down source gives a top-down result and the rows keep their
  // stored order.
  h.biHeight = h.biHeight > 0 ? height : -height;
  if (scaleResolution) {
    // Scaled with the size, so the printed size stays about the same: 3000 pixels per metre at
    // half the width become 1500. The product is taken in 64 bits because it can exceed 32.
    h.biXPelsPerMeter = static_cast<std::int32_t>(static_cast<std::int64_t>(h.biXPelsPerMeter) * width / oldWidth);
    h.biYPelsPerMeter = static_cast<std::int32_t>(static_cast<std::int64_t>(h.biYPelsPerMeter) * height / oldHeight);
  }
  const auto keep = h;
  image::PackedDib out = image::NewPackedDib(h);
  if (!out) return out;
  std::memcpy(out.Palette(), source.Palette(), image::PaletteBytes(h.biBitCount));
  if (!scaleResolution) {
    // Everything but the size stays as the source had it.
    image::BitmapInfoHeader o = out.Header();
    o.biSizeImage = source.Header().biSizeImage;
    o.biXPelsPerMeter = keep.biXPelsPerMeter;
    o.biYPelsPerMeter = keep.biYPelsPerMeter;
    out.SetHeader(o);
  }
  return out;
}

}  // namespace

// Cubic convolution weight for a neighbour at distance x: 1 at 0, 0 at 1 and from 2 on, negative
// in between 1 and 2.
float CubicWeight(float x) {
  const float a = std::fabs(x);
  if (a < 1) return 1 - 2 * x * x + a * a * a;
  if (a < 2) return 4 - 8 * a + 5 * x * x - a * a * a;
  return 0;
}

bool DibRotateAngle(image::PackedDib& image, float angle, std::int32_t quality) {
  if (!image::IsValidPackedDib(image)) return false;
  // Removes whole turns and keeps the sign: 450 becomes 90 and -450 becomes -90. Only positive
  // quarter turns match the list below; -90 is sampled like any other angle.
  angle -= static_cast<float>(static_cast<std::int32_t>(angle) / 360 * 360);
  if (std::fabs(angle) < 0.01f) return false;
  for (int exact : {90, 180, 270})
    if (std::fabs(angle - static_cast<float>(exact)) < 0.01f) return DibRotate(image, exact, quality);
  const std::uint32_t bits = image.Header().biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  const float t = angle / 180.0f * std::numbers::pi_v<float>;
  const float c = std::cos(t), s = std::sin(t);
  const Plane src = PlaneOf(image);
  const auto w = static_cast<float>(src.width), h = static_cast<float>(src.height);
  // Size of the box around the turned image, rounded to whole pixels: 100 x 50 at 30 degrees needs
  // 86.6 + 25 = 111.6 by 50 + 43.3 = 93.3, so 112 x 93.
  const auto nw = static_cast<std::int32_t>(std::max(std::fabs(w * c + h * s), std::fabs(w * c - h * s)) + 0.5f);
  const auto nh = static_cast<std::int32_t>(std::max(std::fabs(h * c + w * s), std::fabs(h * c - w * s)) + 0.5f);
  image::PackedDib out = Resized(image, nw, nh, false);
  if (!out) return false;
  const Plane dst = PlaneOf(out);
  // Pixels that no source position reaches keep this fill: white at 24 bits, the last palette
  // index in palette images.
  std::memset(dst.pixels, 255, dst.stride * static_cast<std::size_t>(dst.height));
  for (std::int32_t y = 0; y < dst.height; ++y) {
    for (std::int32_t x = 0; x < dst.width; ++x) {
      // Works backwards from each destination pixel, so the result has no holes. Offsets are taken
      // from the middle, with dy counted against the row order, and turned back into the source;
      // the middle pixel (0, 0) lands on the source's middle.
      const auto dx = static_cast<float>(x - dst.width / 2), dy = static_cast<float>(dst.height / 2 - y);
      const float sx = c * dx + s * dy + static_cast<float>(src.width / 2);
      const float sy = static_cast<float>(src.height / 2) - (c * dy - s * dx);
      const auto ix = static_cast<std::int32_t>(sx), iy = static_cast<std::int32_t>(sy);
      // Integer parts toward zero: a position just left of or below the source still samples.
      if (ix < 0 || iy < 0 || ix >= src.width || iy >= src.height) continue;
      // For a position such as -0.4 the index is 0 and the fraction -0.4, so fractions can be
      // negative here. Quality 0 selects bilinear, anything else cubic.
      Sample(src, ix, iy, sx - static_cast<float>(ix), sy - static_cast<float>(iy), quality == 0, dst, x, y);
    }
  }
  image = std::move(out);
  return true;
}

bool DibResample(image::PackedDib& image, std::int32_t width, std::int32_t height, std::int32_t method) {
  if (!image::IsValidPackedDib(image) || width <= 0 || height <= 0) return false;
  const Plane src = PlaneOf(image);
  // An unchanged size answers false, just as a failure does, with the image left alone.
  if (width == src.width && height == src.height) return false;
  image::PackedDib out = Resized(image, width, height, true);
  if (!out) return false;
  const std::uint32_t bits = src.bits;
  // A negative answer from quex_resize falls through: 24-bit images are then sampled below, which
  // overwrites every pixel of out, while the deeper ones end at the depth test with false.
  if ((bits == 24 || bits == 30 || bits == 33 || bits == 36 || bits == 42 || bits == 48) &&
      quex_resize(image.data(), out.data(), method) >= 0) {
    image = std::move(out);
    return true;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  const Plane dst = PlaneOf(out);
  // Source pixels per destination pixel: from 100 to 50 columns the scale is 2 and column 10 reads
  // position 20; from 50 to 100 it is 0.5 and column 99 reads 49.5.
  const float scaleX = static_cast<float>(src.width) / static_cast<float>(width);
  const float scaleY = static_cast<float>(src.height) / static_cast<float>(height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const float sx = scaleX * static_cast<float>(x), sy = scaleY * static_cast<float>(y);
      const auto ix = static_cast<std::int32_t>(sx), iy = static_cast<std::int32_t>(sy);
      // Bilinear is method 1 here, whereas DibRotateAngle takes quality 0 for it.
      Sample(src, ix, iy, sx - static_cast<float>(ix), sy - static_cast<float>(iy), method == 1, dst, x, y);
    }
  }
  image = std::move(out);
  return true;
}

}  // namespace lumavist::processing
