/*
 * Reduces a rectangle of a frame to one brightness figure from 0 to 255, or -1 when there is
 * nothing to measure. The pixel functions cut the rectangle to the frame, walk its rows in a
 * bottom-up buffer, divide by the pixel count and bring deeper samples down to 8 bits. The peak
 * variants do this for just the brightest share of the pixels, by way of a histogram the caller
 * lends. The ISP variant reads no pixels: it takes three colour sums from a trailer behind the
 * image, at the place IspTrailerOffset works out. Nothing is kept between calls, and the log may
 * be null.
 */
#include "pipeline/ae_statistics.h"

#include <algorithm>
#include <cstring>

#include "pipeline/library_services.h"

namespace vondra {
namespace {

// Half-open ranges, so x1 and y1 are not part of the rectangle. Count is meaningful only after Cut
// has returned true; it is then at least 1, which makes it a valid divisor everywhere below.
struct Span {
  std::int32_t x0, x1, y0, y1;
  std::uint64_t Count() const {
    return static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
  }
};

// Asked before each Printf so that a null log or an unwanted trace class costs no formatting.
bool Logging(LibraryServices* log) { return log != nullptr && log->Wants(kTraceDebugClass); }

// The rectangle cut to the frame, or false (after the bad-rectangle line when `name`
// is given) when nothing is left.
bool Cut(LibraryServices* log, const char* name, std::int32_t width, std::int32_t height, const Rect32& r,
         Span& span) {
  // In a 640 x 480 frame, left -10, right 700, top 470, bottom 500 becomes x 0 to 640 and y 470 to
  // 480, which is 6400 pixels. Inverted and empty rectangles fail the test below in the same way
  // as those outside the frame.
  span = Span{std::max(r.left, 0), std::min(r.right, width), std::max(r.top, 0), std::min(r.bottom, height)};
  if (span.x0 < span.x1 && span.y0 < span.y1) return true;
  if (name != nullptr && Logging(log)) {
    log->Printf("%s: bad, w = %d, h = %d, rc = [%d, %d, %d, %d]", name, width, height, r.left, r.top, r.right,
                r.bottom);
  }
  return false;
}

// Row y (counted from the top) of a bottom-up frame whose rows are `stride` elements long.
template <class S>
const S* Row(const S* base, std::int32_t height, std::int32_t y, std::size_t stride) {
  // With height 480, row 0 starts 479 strides into the buffer and row 479 at its base. y must lie
  // inside the frame, as Cut ensures.
  return base + static_cast<std::size_t>(height - 1 - y) * stride;
}

// The minimum is taken before narrowing, so a large value cannot wrap into a negative number and
// pass for the -1 of a failed call.
std::int32_t Limit(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 255)); }

// Whole bins from the top while they fit into K, then the rest of K from the bin that
// completes it.
std::uint64_t PeakSum(const std::uint32_t* histogram, std::uint32_t bins, std::uint64_t k) {
  std::uint64_t taken = 0, sum = 0;
  // The index drops inside the condition, so the body sees bins - 1 down to 0 without the unsigned
  // counter wrapping. With 3 pixels at 255, 10 at 254 and k = 5 it takes 3 and 2, a sum of 1273,
  // and the caller's division by k gives 254.
  for (std::uint32_t v = bins; v-- > 0 && taken < k;) {
    const std::uint64_t n = std::min<std::uint64_t>(histogram[v], k - taken);
    taken += n;
    sum += n * v;
  }
  return sum;
}

std::uint64_t PeakCount(const Span& s, std::uint32_t percent) {
  // At least one pixel, because callers divide by this count: 50 pixels at 1 percent would
  // otherwise give 0. A percent of at most 100 keeps it within the pixels in the histogram.
  return std::max<std::uint64_t>(s.Count() * percent / 100, 1);
}

}  // namespace

std::int32_t AvgIntensityByte(LibraryServices* log, const std::uint8_t* samples, std::int32_t width,
                              std::int32_t height, const Rect32& rect) {
  Span s;
  if (samples == nullptr || !Cut(log, "AvgIntensityByte", width, height, rect, s)) return -1;
  // 64 bits wide, as 5000 x 4000 pixels at 255 already add up to 5.1e9, past a 32-bit sum.
  std::uint64_t sum = 0;
  for (std::int32_t y = s.y0; y < s.y1; ++y) {
    const std::uint8_t* row = Row(samples, height, y, static_cast<std::size_t>(width));
    for (std::int32_t x = s.x0; x < s.x1; ++x) sum += row[x];
  }
  const std::uint64_t mean = sum / s.Count();
  if (Logging(log)) log->Printf("%s: %u", "AvgIntensityByte", static_cast<unsigned>(mean));
  return Limit(mean);
}

std::int32_t AvgIntensityUshort(LibraryServices* log, const std::uint16_t* samples, std::int32_t width,
                                std::int32_t height, const Rect32& rect, std::uint32_t bitDepth) {
  Span s;
  if (samples == nullptr || !Cut(log, "AvgIntensityUshort", width, height, rect, s)) return -1;
  std::uint64_t sum = 0;
  for (std::int32_t y = s.y0; y < s.y1; ++y) {
    const std::uint16_t* row = Row(samples, height, y, static_cast<std::size_t>(width));
    for (std::int32_t x = s.x0; x < s.x1; ++x) sum += row[x];
  }
  std::uint64_t mean = sum / s.Count();
  // Scaled after averaging, so the low bits still count in the mean: a 12-bit mean of 2048 becomes
  // 128. Limit catches samples that exceed the stated depth.
  if (bitDepth > 8) mean >>= std::min<std::uint32_t>(bitDepth - 8, 8);
  if (Logging(log)) log->Printf("%s: %lld", "AvgIntensityUshort", static_cast<long long>(mean));
  return Limit(mean);
}

std::int32_t PeakAverageIntensityByte(LibraryServices* log, const std::uint8_t* samples, std::int32_t width,
                                      std::int32_t height, const Rect32& rect, std::uint32_t percent,
                                      std::uint32_t* histogram) {
  Span s;
  if (samples == nullptr || histogram == nullptr || !Cut(log, "PeakAverageIntensityByte", width, height, rect, s))
    return -1;
  // The caller's array needs 256 entries. It is cleared here, not by the caller, and stays
  // untouched when -1 is returned.
  std::fill(histogram, histogram + 256, 0u);
  for (std::int32_t y = s.y0; y < s.y1; ++y) {
    const std::uint8_t* row = Row(samples, height, y, static_cast<std::size_t>(width));
    for (std::int32_t x = s.x0; x < s.x1; ++x) ++histogram[row[x]];
  }
  const std::uint64_t k = PeakCount(s, percent);
  const std::uint64_t mean = PeakSum(histogram, 256, k) / k;
  if (Logging(log)) log->Printf("%s: %u", "PeakAverageIntensityByte", static_cast<unsigned>(mean));
  return Limit(mean);
}

std::int32_t PeakAverageIntensityUshort(LibraryServices* log, const std::uint16_t* samples, std::int32_t width,
                                        std::int32_t height, const Rect32& rect, std::uint32_t percent,
                                        std::uint32_t bitDepth, std::uint32_t* histogram) {
  Span s;
  if (samples == nullptr || histogram == nullptr ||
      !Cut(log, "PeakAverageIntensityUshort", width, height, rect, s))
    return -1;
  const std::uint32_t depth = std::clamp<std::uint32_t>(bitDepth, 1, 16);
  // The caller's histogram must hold this many entries, up to 65536 at 16 bits.
  const std::uint32_t bins = std::uint32_t{1} << depth;
  std::fill(histogram, histogram + bins, 0u);
  for (std::int32_t y = s.y0; y < s.y1; ++y) {
    const std::uint16_t* row = Row(samples, height, y, static_cast<std::size_t>(width));
    // A sample above the stated depth is counted in the top bin, which keeps the index inside the
    // array.
    for (std::int32_t x = s.x0; x < s.x1; ++x) ++histogram[std::min<std::uint32_t>(row[x], bins - 1)];
  }
  const std::uint64_t k = PeakCount(s, percent);
  std::uint64_t mean = PeakSum(histogram, bins, k) / k;
  if (depth > 8) mean >>= depth - 8;
  if (Logging(log)) log->Printf("%s: %u", "PeakAverageIntensityUshort", static_cast<unsigned>(mean));
  return Limit(mean);
}

std::int32_t AvgIntensityYuv(LibraryServices* log, const std::uint8_t* frame, std::int32_t width,
                             std::int32_t height, const Rect32& rect, std::uint8_t format,
                             const std::int32_t* yExpand) {
  Span s;
  if (frame == nullptr || yExpand == nullptr || !Cut(log, nullptr, width, height, rect, s)) return -1;
  const std::size_t stride = static_cast<std::size_t>(width) * 2;
  // Signed because the table's entries are signed; the clamp below turns a negative mean into 0. A
  // format other than 6 or 11 adds nothing and yields 0, not -1.
  std::int64_t sum = 0;
  for (std::int32_t y = s.y0; y < s.y1; ++y) {
    const std::uint8_t* row = Row(frame, height, y, stride);
    if (format == 6) {
      // Groups V, U, Y, Y of two pixels; the pairs counted from x0.
      for (std::int32_t x = s.x0; x < s.x1; x += 2) {
        // An odd x falls back to the start of its pair: x = 5 gives byte 8, with the two Y samples
        // at bytes 10 and 11.
        const std::size_t group = static_cast<std::size_t>(x & ~1) * 2;
        // In a frame of odd width the last pixel has no full group: at width 5, x = 4 would need
        // byte 11 of a 10-byte row.
        if (group + 3 >= stride) break;
        sum += yExpand[row[group + 2]] + yExpand[row[group + 3]];
      }
    } else if (format == 11) {
      for (std::int32_t x = s.x0; x < s.x1; ++x) sum += yExpand[row[static_cast<std::size_t>(x) * 2 + 1]];
    }
  }
  const std::int64_t mean = std::clamp<std::int64_t>(sum / static_cast<std::int64_t>(s.Count()), 0, 255);
  if (Logging(log)) log->Printf("%s = %llu", "AvgIntensityYuv", static_cast<unsigned long long>(mean));
  return static_cast<std::int32_t>(mean);
}

std::int32_t AvgIntensityGmcy(LibraryServices* log, const std::uint8_t* samples, std::int32_t width,
                              std::int32_t height, const Rect32& rect) {
  Span s;
  if (samples == nullptr || !Cut(log, nullptr, width, height, rect, s)) return -1;
  std::uint64_t sum = 0;
  for (std::int32_t y = s.y0; y < s.y1; ++y) {
    const std::uint8_t* row = Row(samples, height, y, static_cast<std::size_t>(width));
    for (std::int32_t x = s.x0; x < s.x1; ++x) sum += row[x];
  }
  // Multiplied before dividing to keep the fraction: ten pixels summing to 1019 give 152, while a
  // mean of 101 taken first would give 151.
  const std::uint64_t mean = 3 * sum / 2 / s.Count();
  if (Logging(log)) log->Printf("%s = %u", "AvgIntensityGmcy", static_cast<unsigned>(mean));
  return Limit(mean);
}

std::uint64_t IspTrailerOffset(std::uint8_t format, std::int32_t width, std::int32_t height, bool wide) {
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
  // Rounds up to a multiple of 16, for the packed formats only: 300 pixels of RAW12PACK are 450
  // bytes and the trailer starts at 464. Those two formats ignore `wide`.
  auto to16 = [](std::uint64_t v) { return (v + 15) / 16 * 16; };
  const std::uint64_t unit = wide ? 2 : 1;
  switch (format) {
    case 12: return to16(pixels * 3 / 2);    // RAW12PACK
    case 19: return to16(pixels * 10 / 8);   // RAW10PACK
    case 8: return pixels * 3 * unit;        // RGB888
    case 5: case 6: case 7: case 11: return pixels * 2 * unit;
    default: return pixels * unit;
  }
}

std::int32_t GetAverageIntensityIsp(LibraryServices* log, const std::uint8_t* frame, std::uint64_t frameBytes,
                                    std::int32_t width, std::int32_t height, const Rect32& rect,
                                    std::uint8_t format, std::uint32_t modelBitDepth, bool wide) {
  const char* name = wide ? "GetAverageIntensityIsp<uint16_t>" : "GetAverageIntensityIsp";
  Span s;
  if (frame == nullptr || !Cut(log, name, width, height, rect, s)) return -1;
  const std::uint64_t at = IspTrailerOffset(format, width, height, wide);
  // The size is tested first because the unsigned subtraction would wrap for a buffer under 24
  // bytes. A trailer that ends exactly at the buffer's end is accepted.
  if (frameBytes < 24 || at > frameBytes - 24) return -1;  // the trailer is not in the buffer
  std::int64_t rgb[3];
  // Copied because the offset need not be a multiple of 8: a 3 x 3 RGB888 frame puts the trailer
  // at byte 27.
  std::memcpy(rgb, frame + at, sizeof rgb);
  // The weights add up to 1, so equal sums pass through unchanged. Dividing by the cut rectangle's
  // count gives a mean only if the device summed over that same rectangle.
  const double luma = 0.299 * static_cast<double>(rgb[0]) + 0.587 * static_cast<double>(rgb[1]) +
                      0.114 * static_cast<double>(rgb[2]);
  // Sums from the device: kept inside what a 64-bit integer holds.
  std::int64_t value = static_cast<std::int64_t>(std::clamp(luma, -9.0e18, 9.0e18)) / static_cast<std::int64_t>(s.Count());
  if (modelBitDepth > 8) value /= std::int64_t{1} << std::min<std::uint32_t>(modelBitDepth - 8, 8);
  if (Logging(log)) {
    log->Printf("%s: %lld, rgb = %lld, %lld, %lld", name, static_cast<long long>(value),
                static_cast<long long>(rgb[0]), static_cast<long long>(rgb[1]), static_cast<long long>(rgb[2]));
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 255));
}

}  // namespace vondra
