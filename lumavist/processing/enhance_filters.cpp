/*
 * Changes the levels of a packed image through its histogram, replaces pixels by a ranked
 * neighbour, or hands the image to a convolution with a built-in kernel. DibImageEnhance picks
 * among the three by filter type. The histogram code copies the pixels into a ByteGrid, works
 * there and writes back at the end; common rank filters run on the stored rows instead, and the
 * others use two grids that swap after each pass. Functions answer nonzero for done, which
 * includes cases where nothing had to change, and 0 for refused or out of memory.
 */
#include "processing/enhance_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "processing/filter_bands.h"
#include "processing/filter_kernels.h"
#include "processing/pool_loop.h"
#include "processing/filter_pixels.h"

namespace lumavist::processing {
namespace {

using filterdetail::ByteGrid;

// The first three map a cumulative fraction straight to a level. Stretch needs two bounds taken
// from the whole distribution, so callers work it out themselves and do not pass it to
// MapFraction.
enum class Mapping { Equalize, Exp, Log, Stretch };

// Takes a cumulative fraction from 0 to 1 and gives a level that may lie slightly outside 0 to
// 255, so the result has to go through Limited.
double MapFraction(Mapping m, double c) {
  switch (m) {
    case Mapping::Equalize: return c * 255.0;
    // Fraction 0 gives 0, and fraction 1 gives about 255.09, which Limited cuts to 255.
    case Mapping::Exp: return 50.0 * std::log(163.3133 * c + 1.0);
    case Mapping::Log: {
      // The e added inside and taken off again makes fraction 1 come out at 255; fraction 0 gives
      // 1 - e, about -1.72, which Limited raises to 0.
      const double e = std::exp(1.0);
      return std::exp(std::log(255.0 + e) * c) - e;
    }
    case Mapping::Stretch: break;
  }
  return 0;
}
// Clamps before the cast, since converting an out-of-range double to a byte is undefined. The cast
// truncates: 127.9 becomes 127.
std::uint8_t Limited(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Bytes lie in blue, green, red order. The weights add up to 1, so the result stays within the
// byte range and, truncated, can index a 256-entry histogram.
double Luminance(const std::uint8_t* bgr) { return 0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]; }

using Cdf = std::array<double, 256>;
// Entry k is the share of pixels at level k or below. Height and width must not be zero; they come
// in as doubles, so their product is never formed as an integer.
Cdf CdfOf(const std::array<std::uint64_t, 256>& hist, double height, double width) {
  Cdf cdf{};
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    sum += hist[k];
    cdf[k] = static_cast<double>(sum) / height / width;
  }
  return cdf;
}

// Builds one 256-entry table from the histogram and sends every byte through it. In a 24-bit image
// the histogram counts luminance, but the table is applied to blue, green and red separately, so
// colour ratios can shift, unlike in Tiles.
int WholeImage(image::PackedDib& image, Mapping m) {
  const int channels = filterdetail::FilterChannels(image);
  if (channels == 0) return 0;
  ByteGrid g = filterdetail::ReadGrid(image, channels);
  if (g.width == 0 || g.height == 0) return 1;
  std::array<std::uint64_t, 256> hist{};
  for (std::int32_t y = 0; y < g.height; ++y) {
    const std::uint8_t* row = g.Row(y);
    for (std::int32_t x = 0; x < g.width; ++x)
      ++hist[channels == 1 ? row[x] : static_cast<std::size_t>(Luminance(row + 3 * x))];
  }
  const Cdf cdf = CdfOf(hist, g.height, g.width);
  std::array<std::uint8_t, 256> table{};
  if (m == Mapping::Stretch) {
    // 8 bits take the strict bounds, 24 bits the inclusive ones.
    const bool grey = channels == 1;
    // The starting values remain when a search finds nothing. low is the first level whose share
    // reaches the 3% bound, high the last one still within the 97% bound.
    std::int32_t low = 0, high = 255;
    for (std::int32_t k = 0; k < 256; ++k)
      if (grey ? cdf[static_cast<std::size_t>(k)] > 0.03 : cdf[static_cast<std::size_t>(k)] >= 0.03) {
        low = k;
        break;
      }
    for (std::int32_t k = 255; k >= 0; --k)
      if (grey ? cdf[static_cast<std::size_t>(k)] < 0.97 : cdf[static_cast<std::size_t>(k)] <= 0.97) {
        high = k;
        break;
      }
    // Equal levels would divide by zero: such an image is left as it is.
    if (low == high) return 1;
    // With low 50 and high 200, level 125 gives 75 * 255 / 150 = 127 in integer arithmetic. high
    // can also fall below low; each level then meets one of the first two tests and the division
    // is not reached.
    for (std::int32_t v = 0; v < 256; ++v)
      table[static_cast<std::size_t>(v)] =
          v < low ? 0 : v > high ? 255 : static_cast<std::uint8_t>(std::clamp((v - low) * 255 / (high - low), 0, 255));
  } else {
    for (std::size_t v = 0; v < 256; ++v) table[v] = Limited(MapFraction(m, cdf[v]));
  }
  for (std::uint8_t& b : g.bytes) b = table[b];
  filterdetail::WriteGrid(image, g);
  return 1;
}

// Maps each tile by its own histogram, without blending between neighbours. An unsupported format
// or a tile size below 1 returns 1 with the image unchanged, whereas WholeImage returns 0 for an
// unsupported format.
int Tiles(image::PackedDib& image, int tileSize, Mapping m) {
  if (!image) return 0;
  const int channels = filterdetail::FilterChannels(image);
  if (channels == 0 || tileSize <= 0) return 1;
  ByteGrid g = filterdetail::ReadGrid(image, channels);
  // Whole tiles only; the last column and row absorb the remainder. A width of 100 with tile size
  // 30 gives three tiles, the last 40 wide. An image smaller than one tile in either direction is
  // left as it is.
  const std::int32_t tilesX = g.width / tileSize, tilesY = g.height / tileSize;
  if (tilesX == 0 || tilesY == 0) return 1;
  std::vector<double> lum;
  for (std::int32_t ty = 0; ty < tilesY; ++ty) {
    const std::int32_t y0 = ty * tileSize, y1 = ty == tilesY - 1 ? g.height : y0 + tileSize;
    for (std::int32_t tx = 0; tx < tilesX; ++tx) {
      const std::int32_t x0 = tx * tileSize, x1 = tx == tilesX - 1 ? g.width : x0 + tileSize;
      const std::int32_t w = x1 - x0;
      std::array<std::uint64_t, 256> hist{};
      // Luminance is kept per pixel because the mapping step below needs it again. The buffer is
      // reused from tile to tile and indexed from the tile's own corner.
      if (channels == 3) lum.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(y1 - y0));
      for (std::int32_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = g.Row(y);
        for (std::int32_t x = x0; x < x1; ++x) {
          if (channels == 1) {
            ++hist[row[x]];
          } else {
            const double l = Luminance(row + 3 * x);
            lum[static_cast<std::size_t>((y - y0) * w + (x - x0))] = l;
            ++hist[static_cast<std::size_t>(l)];
          }
        }
      }
      const Cdf cdf = CdfOf(hist, y1 - y0, w);
      std::int32_t low = 0, high = 0;
      if (m == Mapping::Stretch) {
        // Both searches run downwards without a break, so the last hit, the lowest matching level,
        // wins. high is then one below the first level that reaches 97%.
        std::int32_t firstHigh = 255;
        for (std::int32_t k = 255; k >= 0; --k)
          if (cdf[static_cast<std::size_t>(k)] > 0.03) low = k;
        for (std::int32_t k = 255; k >= 0; --k)
          if (cdf[static_cast<std::size_t>(k)] >= 0.97) firstHigh = k;
        high = std::max(firstHigh - 1, 0);
        // A tile with hardly any spread keeps its pixels. This also covers high at or below low,
        // so the divisions further down have a divisor of at least 5.
        if (high - low <= 4) continue;
      }
      for (std::int32_t y = y0; y < y1; ++y) {
        std::uint8_t* row = g.Row(y);
        for (std::int32_t x = x0; x < x1; ++x) {
          if (channels == 1) {
            std::uint8_t& v = row[x];
            if (m == Mapping::Stretch)
              v = v < low ? 0 : v > high ? 255 : static_cast<std::uint8_t>(std::clamp((v - low) * 255 / (high - low), 0, 255));
            else
              v = Limited(MapFraction(m, cdf[v]));
            continue;
          }
          const double l = lum[static_cast<std::size_t>((y - y0) * w + (x - x0))];
          if (l == 0) continue;  // black stays black
          // Colour pixels are scaled by new over old luminance, which keeps the ratio of the
          // components until one is clamped. With low 20, high 190 and l 80, the new luminance is
          // 60 * 255 / 170 = 90, so r is 1.125 and a component of 40 becomes 45.
          double r;
          if (m == Mapping::Stretch)
            r = l < low ? 0.0 : l > high ? 255.0 / l : ((l - low) * 255.0 / (high - low)) / l;
          else
            r = MapFraction(m, cdf[static_cast<std::size_t>(l)]) / l;
          for (int c = 0; c < 3; ++c) row[3 * x + c] = Limited(row[3 * x + c] * r);
        }
      }
    }
  }
  // The image is first written here, so running out of memory during the tile work leaves it as it
  // was.
  filterdetail::WriteGrid(image, g);
  return 1;
}

// Turns a failed allocation into the result 0. Other exceptions pass through to the caller.
template <typename F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

int DibHistogramEqualize(image::PackedDib& image) { return Guarded([&] { return WholeImage(image, Mapping::Equalize); }); }
int DibHistogramExp(image::PackedDib& image) { return Guarded([&] { return WholeImage(image, Mapping::Exp); }); }
int DibHistogramLog(image::PackedDib& image) { return Guarded([&] { return WholeImage(image, Mapping::Log); }); }
int DibHistogramStretch(image::PackedDib& image) { return Guarded([&] { return WholeImage(image, Mapping::Stretch); }); }
int DibLocalHistogramEqualize(image::PackedDib& image, int tileSize) {
  return Guarded([&] { return Tiles(image, tileSize, Mapping::Equalize); });
}
int DibLocalHistogramExp(image::PackedDib& image, int tileSize) {
  return Guarded([&] { return Tiles(image, tileSize, Mapping::Exp); });
}
int DibLocalHistogramLog(image::PackedDib& image, int tileSize) {
  return Guarded([&] { return Tiles(image, tileSize, Mapping::Log); });
}
int DibLocalHistogramStretch(image::PackedDib& image, int tileSize) {
  return Guarded([&] { return Tiles(image, tileSize, Mapping::Stretch); });
}

// Ascending order in the form qsort expects: negative, zero or positive.
int CompareBytes(const void* a, const void* b) {
  const std::uint8_t x = *static_cast<const std::uint8_t*>(a), y = *static_cast<const std::uint8_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

namespace {

// The median of the 3 x 3 window of byte `at` of rows[1], into `to`: each column of three
// sorted, then the middle of the greatest of the columns' least, the middle of their middles
// and the least of their greatest (exactly the fifth of the nine). Across, neighbours lie
// `step` bytes apart. T is a byte or a vector of bytes; no vector crosses a call.
template <typename T>
__attribute__((always_inline)) inline void MedianOfNine(std::uint8_t* to, const std::uint8_t* const* rows,
                                                        std::ptrdiff_t at, std::ptrdiff_t step) {
  // Example: columns (1,9,5), (2,3,4) and (8,6,7) sort to lows 1, 2, 6, middles 5, 3, 7 and highs
  // 9, 4, 8. The greatest low is 6, the middle of the middles 5 and the least high 4; the middle
  // of those three is 5, the median of 1 to 9.
  T low[3], mid[3], high[3];
  for (int c = 0; c < 3; ++c) {
    const std::ptrdiff_t i = at + (c - 1) * step;
    T a, b, d;
    // memcpy allows loads from unaligned addresses. For a vector T it reads 64 bytes from each
    // place, so the caller must keep that span, shifted by step either way, inside the row.
    std::memcpy(&a, rows[0] + i, sizeof a);
    std::memcpy(&b, rows[1] + i, sizeof b);
    std::memcpy(&d, rows[2] + i, sizeof d);
    // Choices are written as ?: rather than branches because a vector T compares and selects
    // element by element.
    const T lo = a < b ? a : b, hi = a < b ? b : a;
    low[c] = lo < d ? lo : d;
    const T rest = lo < d ? d : lo;
    mid[c] = hi < rest ? hi : rest;
    high[c] = hi < rest ? rest : hi;
  }
  T greatestLow = low[0] < low[1] ? low[1] : low[0];
  greatestLow = greatestLow < low[2] ? low[2] : greatestLow;
  T leastHigh = high[0] < high[1] ? high[0] : high[1];
  leastHigh = leastHigh < high[2] ? leastHigh : high[2];
  // The middle of three: the greater of the least pair's lesser and (the greater's lesser
  // against the third).
  const T midLo = mid[0] < mid[1] ? mid[0] : mid[1], midHi = mid[0] < mid[1] ? mid[1] : mid[0];
  T middle = midHi < mid[2] ? midHi : mid[2];
  middle = midLo < middle ? middle : midLo;
  // The middle of the three candidates, found by ordering the first two and fitting in the third.
  const T lo = greatestLow < middle ? greatestLow : middle, hi = greatestLow < middle ? middle : greatestLow;
  T median = hi < leastHigh ? hi : leastHigh;
  median = lo < median ? median : lo;
  std::memcpy(to, &median, sizeof median);
}
using Bytes64 = std::uint8_t __attribute__((vector_size(64)));
// out[i] for i in [from, to): the median of the window around byte i of rows[1].
FILTER_ROW_KERNEL void MedianRow3(std::uint8_t* out, const std::uint8_t* const* rows, int step, int from, int to) {
  int i = from;
  // Whole blocks of 64 go first and the loop below takes the rest singly: a span of 200 bytes
  // makes three blocks and 8 single bytes. No block passes `to`, so reads end at most step bytes
  // beyond the span.
  for (; i + 64 <= to; i += 64) MedianOfNine<Bytes64>(out + i, rows, i, step);
  for (; i < to; ++i) MedianOfNine<std::uint8_t>(out + i, rows, i, step);
}

// The median, the least and the greatest of odd windows up to 7 by OpenCV's threaded kernels
// (the 3 x 3 median by a row kernel of its own on the picture's memory); false for the other
// ranks and windows.
bool RankByBands(image::PackedDib& image, int channels, int window, int passes, int percentile) {
  if (window % 2 == 0 || window > 7) return false;
  // Must stay the same formula as in DibRankFilter, or the two paths would pick different samples.
  // For a 3 x 3 window, percentile 50 gives 50 * 8 / 100 = 4, the median; 12 truncates to 0, the
  // least; 13 gives 1 and is left to the general loop.
  const int n = window * window, rank = std::clamp(percentile, 0, 100) * (n - 1) / 100;
  const bool median = rank == (n - 1) / 2, least = rank == 0, greatest = rank == n - 1;
  if (!(median || least || greatest)) return false;
  const int radius = (window - 1) / 2;
  cv::Mat picture = filterdetail::StoredRows(image, channels);
  // True although nothing was done: no pixel has a neighbourhood to rank, or none has its whole
  // window inside the picture, so the general loop has nothing to add.
  if (radius == 0 || picture.cols < window || picture.rows < window) return true;
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window));
  // Only pixels whose whole window lies inside the picture change; the window is the same
  // upside down, so the stored row order does not matter.
  const cv::Range cols(radius * channels, (picture.cols - radius) * channels);
  // cols counts bytes, not pixels, while the step between neighbours is the channel count, so each
  // colour component is ranked among its own kind.
  if (median && window == 3) {
    for (int pass = 0; pass < passes; ++pass)
      filterdetail::FilterRowsInPlace(picture, 1, cv::Range(1, picture.rows - 1), static_cast<std::size_t>(cols.start),
                                      static_cast<std::size_t>(cols.end),
                                      [&](const std::uint8_t* const* around, std::uint8_t* out) {
                                        MedianRow3(out, around, channels, cols.start, cols.end);
                                      });
    return true;
  }
  // Passes run one after another because each filters the result of the one before; the threading
  // is within a pass.
  for (int pass = 0; pass < passes; ++pass)
    filterdetail::FilterInBands(picture, radius, cv::Range(radius, picture.rows - radius),
                                [&](const cv::Mat& src, int first, cv::Mat& dst) {
                                  // One buffer per thread, kept between bands so that it need not
                                  // be allocated each time and is not shared by workers.
                                  thread_local cv::Mat result;
                                  if (median)
                                    cv::medianBlur(src, result, window);
                                  else if (least)
                                    cv::erode(src, result, square);
                                  else
                                    cv::dilate(src, result, square);
                                  // Row r of dst matches row first + r of src. Copying just the
                                  // inner columns leaves out the edge pixels that OpenCV computed
                                  // from made-up border values.
                                  for (int r = 0; r < dst.rows; ++r)
                                    std::memcpy(dst.ptr(r) + cols.start, result.ptr(first + r) + cols.start,
                                                static_cast<std::size_t>(cols.size()));
                                });
  return true;
}

}  // namespace

// Replaces each byte by the sample at the given percentile of its square window, per channel.
// Pixels nearer to the edge than the radius keep their values. Zero or fewer passes count as done.
int DibRankFilter(image::PackedDib& image, int window, int passes, int percentile) {
  const int channels = filterdetail::FilterChannels(image);
  if (channels == 0 || window < 1) return 0;
  return Guarded([&] {
    if (passes <= 0) return 1;
    if (RankByBands(image, channels, window, passes, percentile)) return 1;
    // out starts as a full copy because the loop skips the border; both grids therefore hold the
    // right border after each swap.
    ByteGrid work = filterdetail::ReadGrid(image, channels);
    ByteGrid out = work;
    // Rounds down for even windows: a window of 4 has radius 1, so 9 of its 16 samples are filled
    // per pixel.
    const std::int32_t radius = (window - 1) / 2;
    const std::int32_t n = window * window;
    const std::int32_t rank = std::clamp(percentile, 0, 100) * (n - 1) / 100;
    // An even window fills only (window - 1)^2 of its n samples: the rest carry over from the
    // pixel before, so such a window runs in order on one thread.
    std::vector<std::uint8_t> carried(static_cast<std::size_t>(n));
    const bool even = window % 2 == 0;
    for (int pass = 0; pass < passes; ++pass) {
      // The max turns a picture lower than the window into an empty range instead of one that ends
      // before it starts.
      const cv::Range all(radius, std::max(work.height - radius, radius));
      const auto rowsOf = [&](const cv::Range& rows) {
        // Odd windows refill the whole buffer for each sample, so each range can own one. Even
        // windows use the shared buffer, whose contents must survive from pixel to pixel and from
        // pass to pass.
        std::vector<std::uint8_t> own(even ? 0 : static_cast<std::size_t>(n));
        std::vector<std::uint8_t>& samples = even ? carried : own;
        for (std::int32_t y = rows.start; y < rows.end; ++y)
          for (std::int32_t x = radius; x < work.width - radius; ++x)
            for (std::int32_t c = 0; c < channels; ++c) {
              std::size_t i = 0;
              for (std::int32_t wy = -radius; wy <= radius; ++wy)
                for (std::int32_t wx = -radius; wx <= radius; ++wx) samples[i++] = work.At(x + wx, y + wy, c);
              // A partial sort puts the same sample at the rank as a full ascending sort.
              std::nth_element(samples.begin(), samples.begin() + rank, samples.end());
              out.At(x, y, c) = samples[static_cast<std::size_t>(rank)];
            }
      };
      if (even)
        rowsOf(all);
      else
        ParallelLoop(all, rowsOf);
      // Makes this pass's result the next pass's input; after the last pass the result is
      // therefore in work.
      std::swap(work.bytes, out.bytes);
    }
    filterdetail::WriteGrid(image, work);
    return 1;
  });
}

namespace {

// The enhance page's convolution records by filter type and size; none for the other types.
const KERNAL* EnhanceKernel(int filterType, int structType) {
  // Indexed by filter type, then size. Row 3 starts one size larger than the others, and row 4 is
  // empty because that type is the histogram one.
  static const char16_t* const kernels[6][3] = {
      {u"lopass 3x3", u"lopass 5x5", u"lopass 7x7"},    {u"hipass 3x3", u"hipass 5x5", u"hipass 7x7"},
      {u"gauss 3x3", u"gauss 5x5", u"gauss 7x7"},       {u"higauss 5x5", u"higauss 7x7", u"higauss 9x9"},
      {nullptr, nullptr, nullptr},                      {u"unsharp 3x3", u"unsharp 5x5", u"unsharp 7x7"}};
  if (filterType < 0 || filterType > 5 || structType < 0 || structType > 2) return nullptr;
  const char16_t* name = kernels[filterType][structType];
  return name ? BuiltInKernel(name) : nullptr;
}

}  // namespace

bool IsEnhanceConvolution(int filterType, int structType) { return EnhanceKernel(filterType, structType) != nullptr; }

// Returns 0 without calling the convolution when the type and size have no kernel;
// IsEnhanceConvolution tells this beforehand.
int DibImageEnhanceInto(const image::PackedDib& source, image::PackedDib& target, int structType, int passes,
                        int strength, int filterType) {
  const KERNAL* kernel = EnhanceKernel(filterType, structType);
  return kernel ? DibConvolveInto(source, target, *kernel, passes, strength) : 0;
}

// Which arguments count depends on the type: strength for convolutions, windowSize for local
// histograms, medianRank for type 8. structType 0 to 2 selects the size, except for histograms,
// which ignore it along with passes.
int DibImageEnhance(image::PackedDib& image, int structType, int passes, int strength, int windowSize, int medianRank,
                    int filterType, int localOrNot, int localSelection) {
  using Whole = int (*)(image::PackedDib&);
  using Local = int (*)(image::PackedDib&, int);
  // Both tables must keep the same order, since localSelection indexes either one.
  static const Whole whole[] = {DibHistogramEqualize, DibHistogramExp, DibHistogramLog, DibHistogramStretch};
  static const Local local[] = {DibLocalHistogramEqualize, DibLocalHistogramExp, DibLocalHistogramLog,
                                DibLocalHistogramStretch};
  const bool sized = structType >= 0 && structType <= 2;
  switch (filterType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
      // The dereference relies on `sized` and on the kernel table naming three kernels for each of
      // these types; a type added here needs its row there.
      return sized ? DibConvolve(image, *EnhanceKernel(filterType, structType), passes, strength) : 0;
    case 4:
      if (localSelection < 0 || localSelection > 3) return 0;
      if (localOrNot == 0) return whole[localSelection](image);
      if (localOrNot == 1) return local[localSelection](image, windowSize);
      return 0;
    // Sizes 0, 1 and 2 become windows 3, 5 and 7, and percentile 50 is their exact median, so this
    // case takes the banded path.
    case 7: return sized ? DibRankFilter(image, 3 + 2 * structType, passes, 50) : 0;
    case 8: return sized ? DibRankFilter(image, 3 + 2 * structType, passes, medianRank) : 0;
    default: return 0;  // 6 Flatten has no operation
  }
}

}  // namespace lumavist::processing
