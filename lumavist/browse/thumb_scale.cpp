/*
 * Scales one decoded image down to 24-bit thumbnails for two square boxes. MakeThumbSet checks the
 * image, records its facts and calls MakeThumbnail for both boxes, converting deep colour once
 * beforehand so that they share the copy. MakeThumbnail fixes the target size, allocates zeroed
 * rows with padding and picks the scaler: ResampleDib24 for 24-bit sources that shrink,
 * SampleNearest for the rest. ResampleDib24 in turn chooses between Bilinear and AreaAverage.
 * Nothing is kept between calls; buffers belong to the call that made them.
 */
#include "browse/thumb_scale.h"

#include <algorithm>
#include <cstring>

namespace lumavist::browse {

namespace {

// Adding a half before the truncating cast rounds to nearest: 99.5 becomes 100. The cap keeps 255
// from running over to 255.5. There is no lower clamp, so v must not be negative; weighted sums of
// bytes meet that.
std::uint8_t Channel(float v) { return static_cast<std::uint8_t>(std::min(v + 0.5f, 255.0f)); }

// Target pixel x reads the source at x * fx, so pixel 0 falls exactly on source pixel 0. With sw 3
// and tw 4, fx is 0.75 and x = 3 reads at 2.25: a quarter of the way past column 2.
void Bilinear(std::uint8_t* dst, std::int32_t tw, std::int32_t th, const std::uint8_t* src, std::int32_t sw,
              std::int32_t sh, std::size_t srcStride, float fx, float fy) {
  const std::size_t dstStride = Thumb::Stride(tw);
  for (std::int32_t y = 0; y < th; ++y) {
    const float sy = static_cast<float>(y) * fy;
    const std::int32_t y0 = std::min(static_cast<std::int32_t>(sy), sh - 1);
    // At the last row the lower neighbour becomes the row itself, so the blend reads nothing past
    // the image. Columns do the same with x1.
    const std::int32_t y1 = std::min(y0 + 1, sh - 1);
    const float ay = sy - static_cast<float>(y0);
    const std::uint8_t* r0 = src + static_cast<std::size_t>(y0) * srcStride;
    const std::uint8_t* r1 = src + static_cast<std::size_t>(y1) * srcStride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstStride;
    for (std::int32_t x = 0; x < tw; ++x) {
      const float sx = static_cast<float>(x) * fx;
      const std::int32_t x0 = std::min(static_cast<std::int32_t>(sx), sw - 1);
      const std::int32_t x1 = std::min(x0 + 1, sw - 1);
      const float ax = sx - static_cast<float>(x0);
      for (int c = 0; c < 3; ++c) {
        const float v = (1 - ax) * (1 - ay) * r0[x0 * 3 + c] + ax * (1 - ay) * r0[x1 * 3 + c] +
                        (1 - ax) * ay * r1[x0 * 3 + c] + ax * ay * r1[x1 * 3 + c];
        out[x * 3 + c] = Channel(v);
      }
    }
  }
}

// Where source index i (of n) falls among `t` target cells of `f` source units each: the
// cell it starts in and the share (index + 1 - boundary) that spills into the next cell.
struct Spill {
  // Index of the target cell, at most t - 1.
  std::int32_t cell;
  // Share for cell + 1; the cell itself gets 1 - next.
  float next;
};
// For n = 5, t = 2, f = 2.5: index 2 starts in cell 0, whose end is at 2.5, so it gives {0, 0.5}.
// Index 3 lies wholly in cell 1 and gives {1, 0}. An index reaches two cells at most because
// AreaAverage is used when both directions shrink, which makes f greater than 1.
std::vector<Spill> Spills(std::int32_t n, std::int32_t t, float f) {
  std::vector<Spill> s(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    // The limit catches a float quotient that rounds up to t.
    const std::int32_t k = std::min(t - 1, static_cast<std::int32_t>(static_cast<float>(i) / f));
    const float b = static_cast<float>(k + 1) * f;
    const float spill = static_cast<float>(i + 1) - b;
    // The last cell has no successor, so an overhang caused by rounding stays in it instead of
    // being added beyond the buffer.
    s[static_cast<std::size_t>(i)] = {k, (spill > 0 && k + 1 < t) ? spill : 0.0f};
  }
  return s;
}

void AreaAverage(std::uint8_t* dst, std::int32_t tw, std::int32_t th, const std::uint8_t* src, std::int32_t sw,
                 std::int32_t sh, std::size_t srcStride, float fx, float fy) {
  const std::vector<Spill> cols = Spills(sw, tw, fx);
  const std::vector<Spill> rows = Spills(sh, th, fy);
  const std::size_t rowFloats = static_cast<std::size_t>(tw) * 3;
  // Sums stay in float for the whole target, since one source row can feed two target rows and
  // rounding must wait until all shares are in.
  std::vector<float> acc(rowFloats * static_cast<std::size_t>(th), 0.0f);
  std::vector<float> line(rowFloats);
  for (std::int32_t y = 0; y < sh; ++y) {
    // One source row spread over the target columns, then over its one or two target rows.
    std::fill(line.begin(), line.end(), 0.0f);
    const std::uint8_t* in = src + static_cast<std::size_t>(y) * srcStride;
    for (std::int32_t x = 0; x < sw; ++x) {
      const Spill c = cols[static_cast<std::size_t>(x)];
      float* cur = &line[static_cast<std::size_t>(c.cell) * 3];
      const float here = 1.0f - c.next;
      for (int k = 0; k < 3; ++k) cur[k] += here * in[x * 3 + k];
      // The test is needed for bounds as well as speed: in the last column next is 0, and cur + 3
      // would point past the line.
      if (c.next > 0)
        for (int k = 0; k < 3; ++k) cur[3 + k] += c.next * in[x * 3 + k];
    }
    const Spill r = rows[static_cast<std::size_t>(y)];
    float* a = &acc[static_cast<std::size_t>(r.cell) * rowFloats];
    const float here = 1.0f - r.next;
    for (std::size_t i = 0; i < rowFloats; ++i) a[i] += here * line[i];
    if (r.next > 0)
      for (std::size_t i = 0; i < rowFloats; ++i) a[rowFloats + i] += r.next * line[i];
  }
  // The weights that a target pixel collects add up to this area, so dividing by it gives the
  // mean. Shrinking 5 columns to 2 gives cell 0 the columns 0 and 1 and half of 2, a weight of
  // 2.5.
  const float area = fx * fy;
  const std::size_t dstStride = Thumb::Stride(tw);
  for (std::int32_t y = 0; y < th; ++y) {
    const float* a = &acc[static_cast<std::size_t>(y) * rowFloats];
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstStride;
    for (std::size_t i = 0; i < rowFloats; ++i) out[i] = Channel(a[i] / area);
  }
}

// Nearest-neighbour sampling of any palette, grey or 32-bit image into 24 bits.
void SampleNearest(std::uint8_t* dst, std::int32_t tw, std::int32_t th, const image::PackedDib& image) {
  const image::BitmapInfoHeader h = image.Header();
  const std::int32_t sw = h.biWidth, sh = h.biHeight;
  const std::uint32_t bits = h.biBitCount;
  const std::uint8_t* pixels = image.Pixels();
  const std::uint8_t* palette = image.Palette();
  const std::size_t stride = image.Stride();
  const std::size_t dstStride = Thumb::Stride(tw);
  for (std::int32_t y = 0; y < th; ++y) {
    // The product is formed in 64 bits because row times height can exceed 32 bits for tall
    // images.
    const std::int64_t sy = static_cast<std::int64_t>(y) * sh / th;
    const std::uint8_t* row = pixels + static_cast<std::size_t>(sy) * stride;
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dstStride;
    for (std::int32_t x = 0; x < tw; ++x) {
      const std::size_t sx = static_cast<std::size_t>(static_cast<std::int64_t>(x) * sw / tw);
      std::uint8_t* o = out + x * 3;
      if (bits <= 8) {
        std::uint32_t index = 0;
        // The leftmost pixel sits in the highest bit of its byte: sx = 10 reads byte 1 shifted
        // right by 5. With 4 bits, the even pixel is the high half.
        if (bits == 1) index = (row[sx / 8] >> (7 - sx % 8)) & 1u;
        else if (bits == 4) index = (sx % 2 == 0) ? (row[sx / 2] >> 4) : (row[sx / 2] & 0x0F);
        else index = row[sx];
        // Palette entries take 4 bytes, of which the first three are the colour.
        std::memcpy(o, palette + index * 4, 3);
      } else if (bits <= 16) {
        // Low byte first, then shifted so that the top 8 bits of the declared depth remain: a
        // 12-bit 4095 becomes 255. The minimum below catches bits set above that depth.
        const std::uint32_t v = static_cast<std::uint32_t>(row[sx * 2] | (row[sx * 2 + 1] << 8)) >> (bits - 8);
        o[0] = o[1] = o[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
      } else {
        std::memcpy(o, row + sx * (bits / 8), 3);
      }
    }
  }
}

}  // namespace

Size2 ThumbTargetSize(std::int32_t w, std::int32_t h, std::int32_t box) {
  if (w <= box && h <= box) return {std::max(w, 1), std::max(h, 1)};
  const std::int64_t S = box;
  // 4000 x 3000 in a box of 256 gives 256 x 192. A 10000 x 10 strip would truncate to height 0,
  // hence the lower limit of 1.
  if (w > h) return {box, static_cast<std::int32_t>(std::max<std::int64_t>(1, S * h / w))};
  return {static_cast<std::int32_t>(std::max<std::int64_t>(1, S * w / h)), box};
}

void ResampleDib24(std::uint8_t* dst, std::int32_t tw, std::int32_t th, const std::uint8_t* src, std::int32_t sw,
                   std::int32_t sh, std::size_t srcStride) {
  const float fx = static_cast<float>(sw) / static_cast<float>(tw);
  const float fy = static_cast<float>(sh) / static_cast<float>(th);
  // One direction that does not shrink is enough for bilinear: a 1000 x 1 strip scaled to 100 x 1
  // goes this way.
  if (tw >= sw || th >= sh) Bilinear(dst, tw, th, src, sw, sh, srcStride, fx, fy);
  else AreaAverage(dst, tw, th, src, sw, sh, srcStride, fx, fy);
}

Thumb MakeThumbnail(const image::PackedDib& image, std::int32_t box) {
  if (box <= 0 || !image::IsValidPackedDib(image)) return {};
  const image::BitmapInfoHeader h = image.Header();
  // The copy passes through the same checks in the nested call, so a failed conversion ends as an
  // empty thumbnail.
  if (image::IsDeepColorDib(image)) return MakeThumbnail(image::Dib48To24(&image), box);
  const Size2 t = ThumbTargetSize(h.biWidth, h.biHeight, box);
  Thumb out;
  out.width = t.width;
  out.height = t.height;
  out.bits.assign(Thumb::Stride(t.width) * static_cast<std::size_t>(t.height), 0);
  // A 24-bit image that already fits goes to SampleNearest, where equal sizes map pixels one to
  // one and the result is a plain copy.
  if (h.biBitCount == 24 && (t.width < h.biWidth || t.height < h.biHeight))
    ResampleDib24(out.bits.data(), t.width, t.height, image.Pixels(), h.biWidth, h.biHeight, image.Stride());
  else
    SampleNearest(out.bits.data(), t.width, t.height, image);
  return out;
}

bool HasGreyPalette(const image::PackedDib& image) {
  if (!image::IsValidPackedDib(image) || image.Header().biBitCount != 8) return false;
  const std::uint8_t* p = image.Palette();
  for (int i = 0; i < 256; ++i)
    if (p[i * 4] != i || p[i * 4 + 1] != i || p[i * 4 + 2] != i) return false;
  return true;
}

ThumbSet MakeThumbSet(const image::PackedDib& image, std::int32_t largeBox, std::int32_t smallBox) {
  ThumbSet set;
  if (!image::IsValidPackedDib(image)) {
    set.damaged = true;
    return set;
  }
  const image::BitmapInfoHeader h = image.Header();
  set.imageWidth = h.biWidth;
  set.imageHeight = h.biHeight;
  set.bitCount = h.biBitCount;
  set.greyFlag = HasGreyPalette(image) ? 2 : 0;
  if (image::IsDeepColorDib(image)) {
    // Converted here once; MakeThumbnail would otherwise convert again for the second box. The
    // facts above come from the original, so bitCount keeps the source's depth.
    const image::PackedDib copy = image::Dib48To24(&image);
    set.large = MakeThumbnail(copy, largeBox);
    set.small = MakeThumbnail(copy, smallBox);
  } else {
    set.large = MakeThumbnail(image, largeBox);
    set.small = MakeThumbnail(image, smallBox);
  }
  // One missing thumbnail, for instance from a box of 0, does not mark the file as damaged.
  set.damaged = set.large.empty() && set.small.empty();
  return set;
}

}  // namespace lumavist::browse
