/*
 * Turns decoded pictures into what the session and its callers need: binned copies, brightness and
 * sharpness totals, bottom-up DIBs in a caller's buffer, and BGR rows from packed YUV or RGB. The
 * functions keep no state, so they can run on several threads at once as long as their buffers are
 * separate. In WriteDib, HasFormat guards the optional planes before they are dereferenced, and
 * DibRowBytes gives the stride for both the size check and the row positions.
 */
#include "core/picture_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ravek {
namespace {

// YUV triples outside the RGB range give values below 0 or above 255, which a bare cast would wrap
// around.
std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// BT.601 limited range, in 8.8 fixed point.
void YuvToBgr(int y, int u, int v, std::uint8_t* out) {
  // Stretches 16..235 to 0..255: y = 235 gives 219 * 298 = 65262, and (65262 + 128) >> 8 = 255.
  const int c = (y - 16) * 298;
  const int d = u - 128;
  const int e = v - 128;
  // The 128 rounds the shift to nearest. With y = 16 and u = 255 blue is (516 * 127 + 128) >> 8 =
  // 256, so it needs the clamp.
  out[0] = Clamp8((c + 516 * d + 128) >> 8);
  out[1] = Clamp8((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = Clamp8((c + 409 * e + 128) >> 8);
}

std::uint32_t Luma(const std::uint8_t* bgr) {
  // The weights add up to 256, so white stays white: (255 * 256 + 128) >> 8 = 255.
  return (29u * bgr[0] + 150u * bgr[1] + 77u * bgr[2] + 128u) >> 8;
}

// memcpy lets p be unaligned; the bytes go out in the host's order.
void PutU16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void PutU32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

Plane BinPlane(const Plane& in, std::int32_t binX, std::int32_t binY) {
  // Without binning the result is still a full copy of the plane, not a view of it.
  if (binX <= 1 && binY <= 1) return in;
  const std::int32_t bx = std::max(binX, 1), by = std::max(binY, 1);
  Plane out(in.kind, in.width / bx, in.height / by);
  const int bpp = BytesPerPixel(in.kind);
  const bool wide = in.kind == PixelKind::Bgr48 || in.kind == PixelKind::Grey16;
  // Sums run per sample, not per byte, so 16-bit planes are averaged as whole values.
  const int samples = wide ? bpp / 2 : bpp;
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(samples));
  // 32-bit sums have ample room: the largest 8 × 8 block of 16-bit samples adds up to 64 * 65535 =
  // 4194240.
  const std::uint32_t count = static_cast<std::uint32_t>(bx * by);
  for (std::int32_t oy = 0; oy < out.height; ++oy) {
    std::uint8_t* dst = out.Row(oy);
    for (std::int32_t ox = 0; ox < out.width; ++ox) {
      std::fill(sums.begin(), sums.end(), 0u);
      for (std::int32_t dy = 0; dy < by; ++dy) {
        const std::uint8_t* src = in.Row(oy * by + dy) + static_cast<std::size_t>(ox * bx) * bpp;
        for (std::int32_t dx = 0; dx < bx; ++dx, src += bpp) {
          for (int s = 0; s < samples; ++s) {
            if (wide) {
              std::uint16_t v;
              std::memcpy(&v, src + 2 * s, 2);
              sums[s] += v;
            } else {
              sums[s] += src[s];
            }
          }
        }
      }
      for (int s = 0; s < samples; ++s) {
        // Adding half the count rounds to nearest: a 2 × 2 block with sum 10 gives (10 + 2) / 4 =
        // 3.
        const std::uint32_t avg = (sums[s] + count / 2) / count;
        if (wide) {
          PutU16(dst + 2 * s, static_cast<std::uint16_t>(avg));
        } else {
          dst[s] = static_cast<std::uint8_t>(avg);
        }
      }
      dst += bpp;
    }
  }
  return out;
}

PictureMeasures Measure(const Plane& picture) {
  PictureMeasures m;
  // This also keeps the mean below from dividing by zero.
  if (picture.Empty()) return m;
  const bool grey = picture.kind == PixelKind::Grey8;
  // Kinds other than Grey8 and Bgr24 report zero for both measures.
  if (!grey && picture.kind != PixelKind::Bgr24) return m;
  const int bpp = grey ? 1 : 3;
  // At column x this holds the luminance of the row above until the current pixel replaces it, so
  // one row of memory is enough.
  std::vector<std::uint32_t> above(static_cast<std::size_t>(picture.width));
  std::uint64_t sum = 0;
  for (std::int32_t y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = picture.Row(y);
    std::uint32_t left = 0;
    for (std::int32_t x = 0; x < picture.width; ++x) {
      const std::uint32_t l = grey ? row[x] : Luma(row + static_cast<std::size_t>(x) * bpp);
      sum += l;
      // The values are unsigned, so the smaller is taken from the larger. A first row of 10, 14, 9
      // adds 4 + 5.
      if (x > 0) m.focusTotal += l > left ? l - left : left - l;
      if (y > 0) m.focusTotal += l > above[x] ? l - above[x] : above[x] - l;
      above[x] = l;
      left = l;
    }
  }
  m.luminance = static_cast<std::uint32_t>(sum / (static_cast<std::uint64_t>(picture.width) * picture.height));
  return m;
}

std::size_t DibRowBytes(std::int32_t width, std::int32_t bitCount) {
  // Width 5 at 24 bits is 120 bits: (120 + 31) / 32 = 4 words, so 16 bytes.
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
}

bool HasFormat(const Frame& frame, std::int32_t format) {
  switch (format) {
    case RAVEK_CAPTURE_RGB24: return !frame.picture.Empty();
    case RAVEK_CAPTURE_RAW: return frame.raw && !frame.raw->Empty();
    case RAVEK_CAPTURE_RGB48: return frame.deep && !frame.deep->Empty();
    default: return false;
  }
}

bool WriteDib(const Frame& frame, std::int32_t format, void* buffer, std::size_t pixelBytes, RavekGrabInfo* info) {
  if (!buffer || !HasFormat(frame, format)) return false;
  const Plane& plane = format == RAVEK_CAPTURE_RAW   ? *frame.raw
                       : format == RAVEK_CAPTURE_RGB48 ? *frame.deep
                                                       : frame.picture;
  // Grey pictures become three equal samples in the colour formats; the mosaic stays one.
  const bool grey = plane.kind == PixelKind::Grey8 || plane.kind == PixelKind::Grey16;
  // The mosaic keeps the depth of its own plane; the other formats have a fixed depth.
  const std::int32_t bitCount = format == RAVEK_CAPTURE_RAW ? BitCount(plane.kind)
                                : format == RAVEK_CAPTURE_RGB48 ? 48
                                                                : 24;
  const std::size_t row = DibRowBytes(plane.width, bitCount);
  const std::size_t need = row * static_cast<std::size_t>(plane.height);
  // pixelBytes leaves out the header, so the buffer must hold 40 bytes more. The check comes
  // before the first write.
  if (need > pixelBytes) return false;

  auto* out = static_cast<std::uint8_t*>(buffer);
  std::memset(out, 0, 40);
  PutU32(out + 0, 40);
  PutU32(out + 4, static_cast<std::uint32_t>(plane.width));
  // A positive height marks the rows as bottom-up, which the row order below must match.
  PutU32(out + 8, static_cast<std::uint32_t>(plane.height));
  PutU16(out + 12, 1);
  PutU16(out + 14, static_cast<std::uint16_t>(bitCount));
  PutU32(out + 20, static_cast<std::uint32_t>(need));
  std::uint8_t* pixels = out + 40;
  const int inBpp = BytesPerPixel(plane.kind);
  for (std::int32_t y = 0; y < plane.height; ++y) {
    const std::uint8_t* src = plane.Row(y);
    std::uint8_t* dst = pixels + row * static_cast<std::size_t>(plane.height - 1 - y);
    const std::size_t used = static_cast<std::size_t>(plane.width) * static_cast<std::size_t>(bitCount) / 8;
    if (format == RAVEK_CAPTURE_RAW || !grey) {
      std::memcpy(dst, src, used);
    } else {
      // Grey8 becomes 3 bytes a pixel and Grey16 becomes 6, matching the 24 and 48 bits of the
      // header.
      const int sampleBytes = inBpp;  // 1 or 2
      for (std::int32_t x = 0; x < plane.width; ++x)
        for (int c = 0; c < 3; ++c)
          std::memcpy(dst + (static_cast<std::size_t>(x) * 3 + c) * sampleBytes, src + static_cast<std::size_t>(x) * sampleBytes,
                      sampleBytes);
    }
    // Clears the padding so that no old buffer contents stay in the DIB.
    std::memset(dst + used, 0, row - used);
  }
  if (info) {
    info->width = static_cast<std::uint32_t>(plane.width);
    info->height = static_cast<std::uint32_t>(plane.height);
    info->flag = RAVEK_GRAB_TIMESTAMP;
    info->seq = frame.seq;
    info->timestamp = frame.timestampUs;
    // A zero exposure or gain counts as unknown: its flag stays off and its field is not written.
    if (frame.exposureUs) {
      info->flag |= RAVEK_GRAB_EXPOSURE;
      info->exposureUs = frame.exposureUs;
    }
    if (frame.gain) {
      info->flag |= RAVEK_GRAB_GAIN;
      info->gain = frame.gain;
    }
  }
  return true;
}

void YuyvToBgr(const std::uint8_t* in, std::uint8_t* out, std::int32_t width) {
  for (std::int32_t x = 0; x + 1 < width; x += 2, in += 4, out += 6) {
    YuvToBgr(in[0], in[1], in[3], out);
    YuvToBgr(in[2], in[1], in[3], out + 3);
  }
  // An odd last pixel uses the first luma of its group but still reads in[3], so the input row
  // must end with a whole 4-byte group.
  if (width & 1) YuvToBgr(in[0], in[1], in[3], out);
}

void UyvyToBgr(const std::uint8_t* in, std::uint8_t* out, std::int32_t width) {
  for (std::int32_t x = 0; x + 1 < width; x += 2, in += 4, out += 6) {
    YuvToBgr(in[1], in[0], in[2], out);
    YuvToBgr(in[3], in[0], in[2], out + 3);
  }
  if (width & 1) YuvToBgr(in[1], in[0], in[2], out);
}

void RgbToBgr(const std::uint8_t* in, std::uint8_t* out, std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x, in += 3, out += 3) {
    // Not usable in place: writing out[0] would destroy the red sample before it is read.
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

}  // namespace ravek
