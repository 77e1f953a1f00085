// A flat-field correction file from images the caller supplies, without a camera.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "kernels/bayer.h"
#include "pipeline/correction_file.h"
#include "pipeline/corrections.h"
#include "pipeline/library_services.h"

namespace vondra {
namespace {

// Colour class of (x, y) by the image's four-character code: green 1, the two other cells
// of the 2 x 2 tile 0 and 2; one class (0) for any other code.
std::uint32_t ClassOf(std::uint32_t fourcc, std::uint32_t x, std::uint32_t y) {
  const bool greenWhereDiffer = fourcc == FourCC('R', 'G', 'G', 'B') || fourcc == FourCC('B', 'G', 'G', 'R');
  const bool greenWhereEqual = fourcc == FourCC('G', 'R', 'B', 'G') || fourcc == FourCC('G', 'B', 'R', 'G');
  if (!greenWhereDiffer && !greenWhereEqual) return 0;
  const bool differ = ((x ^ y) & 1) != 0;
  if (differ == greenWhereDiffer) return 1;
  return (y & 1) != 0 ? 2 : 0;
}

void LogLine(LibraryServices& log, const char* format) {
  if (log.Wants(kTraceErrorClass)) log.Printf(format, "FfcFile");
}

// The largest image this builds a file for (a 32-bit file field, and memory).
constexpr std::uint64_t kMaxValues = 0x10000000;

}  // namespace

HRESULT FfcFile(const void* const* images, std::uint32_t count, std::uint32_t width, std::uint32_t height,
                std::uint32_t fourcc, std::uint8_t bits, const char* path) {
  LibraryServices& log = DefaultLibraryServices();
  if (images == nullptr || path == nullptr || count == 0) return E_INVALIDARG;
  // Samples are 8 or 16 bits; a depth above 16 would shift the gain ceiling past 32 bits.
  if (bits < 1 || bits > 16) return E_INVALIDARG;
  const std::uint64_t values = std::uint64_t{width} * height;
  bool badData = values == 0 || values > kMaxValues;
  for (std::uint32_t i = 0; i < count && !badData; ++i) badData = images[i] == nullptr;
  if (badData) {
    LogLine(log, "%s: bad data");
    return E_INVALIDARG;
  }
  const auto n = static_cast<std::size_t>(values);
  std::vector<std::uint8_t> bytes;
  try {
    // 64-bit sums: many 16-bit images would overflow 32 bits.
    std::vector<std::uint64_t> accum(n, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (bits > 8) {
        const auto* s = static_cast<const std::uint16_t*>(images[i]);
        for (std::size_t j = 0; j < n; ++j) accum[j] += s[j];
      } else {
        const auto* s = static_cast<const std::uint8_t*>(images[i]);
        for (std::size_t j = 0; j < n; ++j) accum[j] += s[j];
      }
    }
    double sum[3] = {}, number[3] = {};
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t c = ClassOf(fourcc, x, y);
        sum[c] += static_cast<double>(accum[std::size_t{y} * width + x]);
        number[c] += 1;
      }
    }
    for (int c = 0; c < 3; ++c) {
      if (number[c] > 0 && !(sum[c] > 0)) {
        LogLine(log, "%s: bad data");
        return E_INVALIDARG;
      }
    }
    const std::uint32_t ceiling = 0xFFFFFFFFu >> bits;
    bytes.resize(n * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t j = std::size_t{y} * width + x;
        const std::uint32_t c = ClassOf(fourcc, x, y);
        const double a = static_cast<double>(std::max<std::uint64_t>(accum[j], 1));
        const double gain = std::trunc(sum[c] * 4096.0 / (number[c] * a));
        StoreU32(bytes.data() + j * 4, gain >= ceiling ? ceiling : static_cast<std::uint32_t>(gain));
      }
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  CorrectionHeader header;
  header.tag = kFlatFieldTag;
  header.width = width;
  header.height = height;
  header.bitDepth = bits;
  const HRESULT hr = WriteCorrectionFile(path, header, bytes);
  if (hr == E_INVALIDARG) LogLine(log, "%s: bad file");
  return hr;
}

}  // namespace vondra
