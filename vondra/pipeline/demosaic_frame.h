// What every built-in demosaic needs about one frame: colour codes, raw neighbourhood
// reads, output pixel addresses in the pipeline's row order, and the sample maximum.
// Internal to the demosaic files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra::demosaic {

template <class T>
struct BayerFrame {
  BayerFrame(std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t width, std::int32_t height,
             const T* rawFrame, T* output, std::uint8_t bitDepth, std::uint8_t channels, bool upsideDown)
      : codes(channelMap + 4 * (phase & 3)), w(width), h(height), raw(rawFrame), out(output), ch(channels),
        bottomUp(!upsideDown), pitch(OutputRowPitch<T>(width, channels)) {
    constexpr unsigned kBits = sizeof(T) * 8;
    const unsigned depth = bitDepth < 1 ? 1u : (bitDepth > kBits ? kBits : bitDepth);
    maxv = static_cast<std::int32_t>((1u << depth) - 1u);
  }

  // Colour code of image pixel (x, y); only the parity of x and y matters.
  std::uint8_t Code(std::int32_t x, std::int32_t y) const { return codes[2 * (x & 1) + (y & 1)]; }
  // Raw sample at image pixel (x, y).
  std::int32_t A(std::int32_t x, std::int32_t y) const {
    return raw[static_cast<std::ptrdiff_t>(y) * w + x];
  }
  // Output row that holds image row y.
  T* Row(std::int32_t y) const {
    const std::int32_t stored = bottomUp ? h - 1 - y : y;
    return out + static_cast<std::ptrdiff_t>(stored) * static_cast<std::ptrdiff_t>(pitch);
  }
  T* Pixel(std::int32_t x, std::int32_t y) const { return Row(y) + static_cast<std::ptrdiff_t>(x) * ch; }
  T Clamp(std::int64_t v) const {
    return static_cast<T>(v < 0 ? 0 : (v > maxv ? maxv : v));
  }
  // Whether image row y alternates green with one other colour (every Bayer tile's rows
  // do), the rows the vector forms serve: the parity of its green columns and its colour.
  bool Alternating(std::int32_t y, std::uint32_t& greenParity, std::uint8_t& colour) const {
    const std::uint8_t even = Code(0, y), odd = Code(1, y);
    if (even == 1 && (odd == 0 || odd == 2)) {
      greenParity = 0, colour = odd;
      return true;
    }
    if (odd == 1 && (even == 0 || even == 2)) {
      greenParity = 1, colour = even;
      return true;
    }
    return false;
  }
  // Interior: at least two pixels from every edge; every interior read stays in the frame.
  bool HasInterior() const { return w > 4 && h > 4; }

  const std::uint8_t* codes;
  std::int32_t w, h;
  const T* raw;
  T* out;
  std::uint8_t ch;
  bool bottomUp;
  std::size_t pitch;  // samples per output row
  std::int32_t maxv = 255;
};

// Sums and counts, by colour, of the in-frame samples of the 3 x 3 window around (x, y)
// but (x, y) itself; a colour's sum may include samples of the pixel's own colour, which
// callers skip. Where both row neighbours exist (most ring pixels lie in the outer rows),
// the two side samples of a row share a colour and no column needs a check.
template <class T>
void WindowSums(const BayerFrame<T>& f, std::int32_t x, std::int32_t y, std::int32_t sum[3],
                std::int32_t count[3]) {
  const bool inner = x >= 1 && x + 1 < f.w;
  for (std::int32_t ny = y - 1; ny <= y + 1; ++ny) {
    if (ny < 0 || ny >= f.h) continue;
    if (inner) {
      const T* r = f.raw + static_cast<std::ptrdiff_t>(ny) * f.w;
      const std::uint8_t side = f.Code(x + 1, ny);
      sum[side] += r[x - 1] + r[x + 1];
      count[side] += 2;
      if (ny != y) {
        const std::uint8_t mid = f.Code(x, ny);
        sum[mid] += r[x];
        ++count[mid];
      }
      continue;
    }
    for (std::int32_t nx = x - 1; nx <= x + 1; ++nx) {
      if ((nx == x && ny == y) || nx < 0 || nx >= f.w) continue;
      const std::uint8_t c = f.Code(nx, ny);
      sum[c] += f.A(nx, ny);
      ++count[c];
    }
  }
}

// The border fill's value of colour c (not the pixel's own) at ring pixel (x, y): the mean
// of that colour's in-frame samples in the 3 x 3 window, at most maxv. The fill itself
// gathers all colours in one sweep; this serves readers that need one colour of a few
// ring pixels.
template <class T>
std::int32_t BorderMean(const BayerFrame<T>& f, std::int32_t x, std::int32_t y, std::uint8_t c) {
  std::int32_t sum[3] = {}, count[3] = {};
  WindowSums(f, x, y, sum, count);
  if (count[c] == 0) return -1;
  const std::int32_t mean = sum[c] / count[c];
  return mean > f.maxv ? f.maxv : mean;
}

// BorderMean of every colour at the columns [xa, xb) of row y, all with both row
// neighbours (1 <= xa, xb <= w - 1), handed to take(x, mean) with mean[c] -1 where the window
// holds no sample of colour c. Along a row the window's layout repeats every two columns,
// so the counts and their reciprocals are worked out once per column parity; a whole
// outer row costs a few operations a pixel.
template <class T, class Take>
void RowBorderMeans(const BayerFrame<T>& f, std::int32_t y, std::int32_t xa, std::int32_t xb, Take take) {
  const T* rows[3] = {};
  std::int32_t rowY[3] = {}, n = 0, centre = 0;
  for (std::int32_t ny = y - 1; ny <= y + 1; ++ny) {
    if (ny < 0 || ny >= f.h) continue;
    if (ny == y) centre = n;
    rowY[n] = ny;
    rows[n++] = f.raw + static_cast<std::ptrdiff_t>(ny) * f.w;
  }
  // Weights of the side pair and of the middle sample of each window row, by colour.
  std::int32_t side[2][3][3] = {}, mid[2][3][3] = {};
  std::uint64_t recip[2][3] = {};
  for (std::int32_t p = 0; p < 2; ++p) {
    std::int32_t count[3] = {};
    for (std::int32_t k = 0; k < n; ++k) {
      const std::uint8_t s = f.Code(p + 1, rowY[k]), m = f.Code(p, rowY[k]);
      side[p][k][s] = 1, count[s] += 2;
      if (k != centre) mid[p][k][m] = 1, ++count[m];
    }
    // floor(sum / count) as (sum * ceil(2^32 / count)) >> 32: exact, the sums being far
    // below 2^32 / 8.
    for (int c = 0; c < 3; ++c) recip[p][c] = count[c] ? ((std::uint64_t{1} << 32) + count[c] - 1) / count[c] : 0;
  }
  for (std::int32_t x = xa; x < xb; ++x) {
    const std::int32_t p = x & 1;
    std::int32_t mean[3];
    for (int c = 0; c < 3; ++c) {
      std::int64_t sum = 0;
      for (std::int32_t k = 0; k < n; ++k) {
        sum += side[p][k][c] * (rows[k][x - 1] + rows[k][x + 1]) + mid[p][k][c] * rows[k][x];
      }
      if (recip[p][c] == 0) {
        mean[c] = -1;
      } else {
        const auto m = static_cast<std::int32_t>((static_cast<std::uint64_t>(sum) * recip[p][c]) >> 32);
        mean[c] = m > f.maxv ? f.maxv : m;
      }
    }
    take(x, mean);
  }
}

// Writes ring pixel (x, y) of the border fill: the own colour passes through unclamped, as
// every method keeps it; each other colour takes its mean, or stays as it is at -1 (the
// window holds none of it).
template <class T>
void WriteBorderPixel(const BayerFrame<T>& f, std::int32_t x, std::int32_t y, const std::int32_t mean[3]) {
  const std::uint8_t own = f.Code(x, y);
  T* px = f.Pixel(x, y);
  for (std::uint8_t c = 0; c < 3; ++c) {
    if (c == own) {
      px[c] = static_cast<T>(f.A(x, y));
    } else if (mean[c] >= 0) {
      px[c] = static_cast<T>(mean[c]);
    }
  }
}

// The border fill of ring pixel (x, y), each other colour at its BorderMean.
template <class T>
void FillBorderPixel(const BayerFrame<T>& f, std::int32_t x, std::int32_t y) {
  std::int32_t sum[3] = {}, count[3] = {}, mean[3] = {-1, -1, -1};
  WindowSums(f, x, y, sum, count);
  for (int c = 0; c < 3; ++c) {
    if (count[c] > 0) mean[c] = std::min(sum[c] / count[c], f.maxv);
  }
  WriteBorderPixel(f, x, y, mean);
}

// Frames the demosaics accept: both sides at least 4 and 3 or 4 samples per pixel.
inline bool WritableFrame(std::int32_t w, std::int32_t h, std::uint8_t channels) {
  return w >= 4 && h >= 4 && (channels == 3 || channels == 4);
}

}  // namespace vondra::demosaic
