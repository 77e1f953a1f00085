#include "saving/fits_rows.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumavist::saving {
namespace {

void PlanesToBgrPlain(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                      std::size_t sampleBytes, std::size_t from, std::size_t pixels, std::uint8_t* out) {
  const std::size_t s = sampleBytes;
  for (std::size_t x = from; x < pixels; ++x) {
    std::memcpy(out + 3 * s * x, blue + s * x, s);
    std::memcpy(out + 3 * s * x + s, green + s * x, s);
    std::memcpy(out + 3 * s * x + 2 * s, red + s * x, s);
  }
}

#if defined(__x86_64__)
// Byte j of output vector k comes from plane c's byte mask[k][c][j] (0x80: none): sixteen
// bytes of each plane make 48 bytes of pixels, blue first.
using Masks = std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3>;
constexpr Masks MakeMasks(std::size_t sampleBytes) {
  Masks m{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t c = 0; c < 3; ++c) {
      for (std::size_t j = 0; j < 16; ++j) {
        const std::size_t at = 16 * k + j, unit = at / sampleBytes, pixel = unit / 3, channel = unit % 3;
        m[k][c][j] = channel == c ? static_cast<std::uint8_t>(pixel * sampleBytes + at % sampleBytes) : 0x80;
      }
    }
  }
  return m;
}
constexpr Masks kMasks8 = MakeMasks(1), kMasks16 = MakeMasks(2);

__attribute__((target("ssse3"))) void PlanesToBgrSsse3(const std::uint8_t* red, const std::uint8_t* green,
                                                        const std::uint8_t* blue, std::size_t sampleBytes,
                                                        std::size_t pixels, std::uint8_t* out) {
  const Masks& masks = sampleBytes == 1 ? kMasks8 : kMasks16;
  __m128i m[3][3];
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) m[k][c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[k][c].data()));
  }
  const std::size_t step = 16 / sampleBytes;  // pixels a step
  std::size_t x = 0;
  for (; x + step <= pixels; x += step) {
    const std::size_t at = x * sampleBytes;
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + at));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + at));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + at));
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, m[k][0]), _mm_shuffle_epi8(g, m[k][1])),
                                     _mm_shuffle_epi8(r, m[k][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * at + 16 * k), v);
    }
  }
  PlanesToBgrPlain(red, green, blue, sampleBytes, x, pixels, out);
}
#endif

}  // namespace

void PlanesToBgr(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                 std::size_t sampleBytes, std::size_t pixels, std::uint8_t* out) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return PlanesToBgrSsse3(red, green, blue, sampleBytes, pixels, out);
#endif
  PlanesToBgrPlain(red, green, blue, sampleBytes, 0, pixels, out);
}

namespace {

// All `bytes` bytes at `offset`, or false.
bool ReadAt(int fd, std::uint8_t* into, std::size_t bytes, std::uint64_t offset) {
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, into, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Big-endian samples with the unsigned offset to native unsigned values, in place.
void UnsignedFromBigEndian(std::uint8_t* bytes, std::size_t samples) {
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint16_t v;
    std::memcpy(&v, bytes + 2 * i, 2);
    v = static_cast<std::uint16_t>(__builtin_bswap16(v) ^ 0x8000u);
    std::memcpy(bytes + 2 * i, &v, 2);
  }
}

}  // namespace

bool ReadFitsPlanesToBgr(int fd, const FitsSampleLayout& l, std::uint8_t* pixels, std::size_t stride,
                         unsigned threads) {
  if (l.width == 0 || l.height == 0 || (l.planes != 1 && l.planes != 3) || (l.sampleBytes != 1 && l.sampleBytes != 2))
    return false;
  const std::size_t rowBytes = l.width * l.sampleBytes;
  const std::uint64_t planeBytes = std::uint64_t{rowBytes} * l.height;
  // A band of every plane stays in the second-level cache between its read and its widening.
  constexpr std::size_t kBandBytes = std::size_t{256} << 10;
  const std::size_t bandRows = std::clamp<std::size_t>(kBandBytes / (rowBytes * l.planes), 1, l.height);
  const std::size_t bands = (l.height + bandRows - 1) / bandRows;
  const std::size_t bandBytes = bandRows * rowBytes;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    std::unique_ptr<std::uint8_t[]> band(new (std::nothrow) std::uint8_t[bandBytes * l.planes]);
    if (!band) {
      failed = true;
      return;
    }
    for (std::size_t b = next++; b < bands && !failed; b = next++) {
      const std::size_t top = b * bandRows, rows = std::min(bandRows, l.height - top);
      for (std::size_t p = 0; p < l.planes; ++p) {
        std::uint8_t* plane = band.get() + p * bandBytes;
        if (!ReadAt(fd, plane, rows * rowBytes, l.dataStart + p * planeBytes + std::uint64_t{top} * rowBytes)) {
          failed = true;
          return;
        }
        if (l.sampleBytes == 2) UnsignedFromBigEndian(plane, rows * l.width);
      }
      // Blue, green, red from the planes red, green, blue; grey into all three.
      for (std::size_t i = 0; i < rows; ++i) {
        const std::uint8_t* red = band.get() + i * rowBytes;
        const std::size_t other = l.planes == 3 ? bandBytes : 0;
        PlanesToBgr(red, red + other, red + 2 * other, l.sampleBytes, l.width,
                    pixels + (l.height - 1 - (top + i)) * stride);
      }
    }
  };
  const std::size_t count = std::clamp<std::size_t>(threads, 1, bands);
  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 1; t < count; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked: those started and this one share the bands.
  }
  work();
  for (std::thread& t : pool) t.join();
  return !failed;
}

}  // namespace lumavist::saving
