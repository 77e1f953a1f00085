// Focus clarity measure. Two passes in double precision in raster order, so the
// variance is the same on every machine; the integer brightness is exact.
#include "kernels/clarity.h"

#include <cstddef>
#include <cstring>

#include "kernels/luma_tables.h"

namespace vondra::kernels {
namespace {

// How the samples of a pixel are stored. Stride and Brightness both switch on it, so a new layout
// needs a case in each. Bgr16 serves six bit counts because those differ only in nominal depth,
// not in storage.
enum class Layout { Grey8, Bgr8, Bgrx8, Grey16, Bgr16, Invalid };

Layout LayoutOf(std::int32_t bitCount) {
  switch (bitCount) {
    case 8: return Layout::Grey8;
    case 24: return Layout::Bgr8;
    case 32: return Layout::Bgrx8;
    case 16: return Layout::Grey16;
    case 30: case 33: case 36: case 42: case 48: case 64: return Layout::Bgr16;
    default: return Layout::Invalid;
  }
}

// Row stride in bytes.
std::size_t Stride(Layout layout, std::size_t width) {
  // Width 5 gives 8 bytes for Grey8, 16 for Bgr8, 20 for Bgrx8, 12 for Grey16 and 32 for Bgr16.
  switch (layout) {
    case Layout::Grey8: return (width * 8 + 31) / 32 * 4;
    case Layout::Bgr8: return (width * 24 + 31) / 32 * 4;
    case Layout::Bgrx8: return width * 4;
    case Layout::Grey16: return (width + 1) / 2 * 2 * 2;
    case Layout::Bgr16: return (3 * width + 1) / 2 * 2 * 2;
    default: return 0;
  }
}

// Copies the bytes because a byte pointer carries no promise of 16-bit alignment; the sample is
// read in the host's byte order.
std::uint16_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::uint32_t Brightness(Layout layout, const std::uint8_t* row, std::size_t column) {
  switch (layout) {
    case Layout::Grey8: return row[column];
    case Layout::Bgr8:
    case Layout::Bgrx8: {
      const std::uint8_t* px = row + column * (layout == Layout::Bgr8 ? 3 : 4);
      return kLumaRed[px[2]] + kLumaGreen[px[1]] + kLumaBlue[px[0]];
    }
    case Layout::Grey16: return Load16(row + column * 2);
    case Layout::Bgr16: {
      const std::uint8_t* px = row + column * 6;
      const double blue = Load16(px), green = Load16(px + 2), red = Load16(px + 4);
      const double luma = 0.587 * green + 0.299 * red + 0.114 * blue;
      return static_cast<std::uint16_t>(static_cast<std::uint32_t>(luma));
    }
    default: return 0;
  }
}

}  // namespace

double CalcClarityFactor(const void* image, std::int32_t bitCount, std::int32_t width, std::int32_t height,
                         std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  const Layout layout = LayoutOf(bitCount);
  if (image == nullptr || layout == Layout::Invalid) return -1.0;
  if (w < 2 || h < 2 || x < 0 || y < 0) return -1.0;
  // The sums are widened first so that a large x or y cannot wrap past the test. Passing it also
  // proves width and height positive, which the cast to size_t below relies on.
  if (std::int64_t{x} + w > width || std::int64_t{y} + h > height) return -1.0;

  const auto* base = static_cast<const std::uint8_t*>(image);
  const std::size_t stride = Stride(layout, static_cast<std::size_t>(width));
  auto row = [&](std::int32_t r) { return base + static_cast<std::size_t>(r) * stride; };

  double sum = 0.0;
  for (std::int32_t r = y; r < y + h; ++r) {
    const std::uint8_t* p = row(r);
    for (std::int32_t c = x; c < x + w; ++c) sum += Brightness(layout, p, static_cast<std::size_t>(c));
  }
  // Divides twice because the int product w * h could overflow: 50000 x 50000 exceeds 2^31.
  const double mean = sum / w / h;
  double squares = 0.0;
  for (std::int32_t r = y; r < y + h; ++r) {
    const std::uint8_t* p = row(r);
    for (std::int32_t c = x; c < x + w; ++c) {
      // The unsigned brightness becomes double before the subtraction, so samples darker than the
      // mean give a negative difference instead of wrapping.
      const double d = Brightness(layout, p, static_cast<std::size_t>(c)) - mean;
      squares += d * d;
    }
  }
  // Brightness values 10, 10, 20, 20 have mean 15 and squares summing to 100, giving 25.
  return squares / w / h;
}

double CalcClarityFactorCentre(const void* image, std::int32_t bitCount, std::int32_t width, std::int32_t height) {
  // An image under 10 pixels in either direction yields a region side below 2, which
  // CalcClarityFactor answers with -1.0.
  if (width < 0 || height < 0) return -1.0;
  const std::int32_t w = width / 5;
  const std::int32_t h = height / 5;
  return CalcClarityFactor(image, bitCount, width, height, (width - w) / 2, (height - h) / 2, w, h);
}

}  // namespace vondra::kernels
