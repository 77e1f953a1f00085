/*
 * Turns three-byte pixels into packed luma/chroma frames and 16-bit samples into packed 10- or
 * 12-bit frames. The colour encoders search for the bytes that the host's truncating decode brings
 * closest to the source pixel, so Decode serves as the yardstick for both solvers. Each encoder
 * writes into a buffer from MakeFrameBytes and stops when either the pixels or the room for a
 * whole group runs out, leaving any remaining bytes as they were allocated.
 */
#include "sim/wire_encode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/frame_bytes.h"

namespace vondra::sim {
namespace {

// The host's conversion tables: trunc((i - offset) x factor).
int Table(int i, int offset, double factor) { return static_cast<int>(std::trunc((i - offset) * factor)); }
int Clamp(int v) { return std::clamp(v, 0, 255); }

// The host's pixel from luma y and the chroma bytes a (1.596 and 0.391) and c (0.813 and
// 2.018), as bytes 0, 1, 2.
std::array<int, 3> Decode(int y, int a, int c) {
  // Each term is truncated toward zero before the sum, so the result can differ from rounding the
  // whole formula once; the solvers rely on reproducing that.
  const int l = Table(y, 16, 1.164);
  return {Clamp(l + Table(a, 128, 1.596)), Clamp(l - Table(a, 128, 0.391) - Table(c, 128, 0.813)),
          Clamp(l + Table(c, 128, 2.018))};
}

// The worst single channel counts, not the sum, so an error is spread across channels rather than
// left in one.
int Error(const std::array<int, 3>& got, const std::uint8_t* want) {
  int e = 0;
  for (int k = 0; k < 3; ++k) e = std::max(e, std::abs(got[k] - want[k]));
  return e;
}

struct Yac {
  int y, a, c;
};

// The bytes whose decoding is nearest to the pixel: the exact inverse, then the best of
// its neighbourhood under the host's truncating tables.
Yac Solve(const std::uint8_t* px) {
  const double o0 = px[0], o1 = px[1], o2 = px[2];
  // Substituting the chroma terms taken from bytes 0 and 2 into the equation for byte 1 leaves l
  // alone. A grey of 100 gives l = 100, y0 = 102 and both chromas 128, which decodes to exactly
  // 100.
  const double l = (o1 + o0 * 0.391 / 1.596 + o2 * 0.813 / 2.018) / (1 + 0.391 / 1.596 + 0.813 / 2.018);
  const int y0 = static_cast<int>(std::lround(l / 1.164 + 16));
  const int a0 = static_cast<int>(std::lround((o0 - l) / 1.596 + 128));
  const int c0 = static_cast<int>(std::lround((o2 - l) / 2.018 + 128));
  // Saturated colours can fall outside a byte: (255, 0, 0) gives a0 = 264. Clamping here and at
  // the loop bounds keeps candidates valid, in that case leaving 255 as the only a to try.
  Yac best{Clamp(y0), Clamp(a0), Clamp(c0)};
  int bestError = Error(Decode(best.y, best.a, best.c), px);
  for (int y = Clamp(y0 - 3); y <= Clamp(y0 + 3); ++y)
    for (int a = Clamp(a0 - 3); a <= Clamp(a0 + 3); ++a)
      for (int c = Clamp(c0 - 3); c <= Clamp(c0 + 3); ++c)
        if (const int e = Error(Decode(y, a, c), px); e < bestError) best = {y, a, c}, bestError = e;
  return best;
}

// The luma that, with the group's chroma, comes nearest to the pixel.
int SolveLuma(const std::uint8_t* px, int a, int c) {
  // Chroma is fixed by the pair's first pixel, so the inverse no longer applies and every luma is
  // tried. Ties keep the lowest.
  int best = 0, bestError = 1 << 30;
  for (int y = 0; y < 256; ++y)
    if (const int e = Error(Decode(y, a, c), px); e < bestError) best = y, bestError = e;
  return best;
}

}  // namespace

std::vector<std::uint8_t> EncodeYuv422(const std::uint8_t* bgr, std::size_t pixels, bool uyvy, std::size_t bytes) {
  std::vector<std::uint8_t> out = MakeFrameBytes(bytes);
  // Scenes have few colours: each is solved once.
  std::map<std::uint32_t, Yac> solved;
  const auto key = [](const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16; };
  // An odd last pixel has no partner and is not encoded.
  for (std::size_t g = 0; 2 * g + 1 < pixels && 4 * g + 3 < bytes; ++g) {
    const std::uint8_t* p0 = bgr + 6 * g;
    const std::uint8_t* p1 = p0 + 3;
    auto it = solved.find(key(p0));
    if (it == solved.end()) it = solved.emplace(key(p0), Solve(p0)).first;
    const Yac first = it->second;
    // An equal pixel reuses the first luma, because SolveLuma could settle on a lower tied value
    // and make a flat area alternate.
    const int y1 = key(p1) == key(p0) ? first.y : SolveLuma(p1, first.a, first.c);
    std::uint8_t* q = out.data() + 4 * g;
    if (uyvy) {
      q[0] = static_cast<std::uint8_t>(first.a);
      q[1] = static_cast<std::uint8_t>(first.y);
      q[2] = static_cast<std::uint8_t>(first.c);
      q[3] = static_cast<std::uint8_t>(y1);
    } else {
      q[0] = static_cast<std::uint8_t>(first.c);
      q[1] = static_cast<std::uint8_t>(first.a);
      q[2] = static_cast<std::uint8_t>(y1);
      q[3] = static_cast<std::uint8_t>(first.y);
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeYuv444(const std::uint8_t* bgr, std::size_t pixels, std::size_t bytes) {
  std::vector<std::uint8_t> out = MakeFrameBytes(bytes);
  std::map<std::uint32_t, Yac> solved;
  for (std::size_t i = 0; i < pixels && 3 * i + 2 < bytes; ++i) {
    const std::uint8_t* p = bgr + 3 * i;
    const std::uint32_t key = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
    auto it = solved.find(key);
    if (it == solved.end()) it = solved.emplace(key, Solve(p)).first;
    out[3 * i] = static_cast<std::uint8_t>(it->second.a);
    out[3 * i + 1] = static_cast<std::uint8_t>(it->second.y);
    out[3 * i + 2] = static_cast<std::uint8_t>(it->second.c);
  }
  return out;
}

namespace {
// Assembled bytewise, low byte first, so neither alignment nor host byte order matters.
std::uint32_t Sample(const std::uint8_t* samples, std::size_t i) {
  return std::uint32_t{samples[2 * i]} | std::uint32_t{samples[2 * i + 1]} << 8;
}
}  // namespace

std::vector<std::uint8_t> PackRaw10(const std::uint8_t* samples, std::size_t pixels, std::size_t bytes) {
  std::vector<std::uint8_t> out = MakeFrameBytes(bytes);
  for (std::size_t g = 0; 4 * g < pixels && 5 * g + 4 < bytes; ++g) {
    std::uint64_t v = 0;
    // The mask keeps stray high bits out of the next sample's field; samples past the end of a
    // partial group stay zero.
    for (std::size_t k = 0; k < 4; ++k)
      if (4 * g + k < pixels) v |= std::uint64_t{Sample(samples, 4 * g + k) & 0x3FF} << (10 * k);
    // The 40-bit group goes out highest byte first, so the first sample's low eight bits land in
    // the fifth byte: samples 1, 0, 0, 0 become 0, 0, 0, 0, 1.
    for (std::size_t b = 0; b < 5; ++b) out[5 * g + b] = static_cast<std::uint8_t>(v >> (8 * (4 - b)));
  }
  return out;
}

std::vector<std::uint8_t> PackRaw12(const std::uint8_t* samples, std::size_t pixels, std::size_t bytes) {
  std::vector<std::uint8_t> out = MakeFrameBytes(bytes);
  for (std::size_t k = 0; 2 * k < pixels && 3 * k + 2 < bytes; ++k) {
    const std::uint32_t p0 = Sample(samples, 2 * k) & 0xFFF;
    // An odd final sample is paired with zero and still fills three bytes.
    const std::uint32_t p1 = 2 * k + 1 < pixels ? Sample(samples, 2 * k + 1) & 0xFFF : 0;
    out[3 * k] = static_cast<std::uint8_t>(p0);
    // The middle byte holds p0's top four bits low and p1's bottom four high: 0xABC and 0x123
    // become BC 3A 12.
    out[3 * k + 1] = static_cast<std::uint8_t>((p0 >> 8) | (p1 & 0xF) << 4);
    out[3 * k + 2] = static_cast<std::uint8_t>(p1 >> 4);
  }
  return out;
}

}  // namespace vondra::sim
