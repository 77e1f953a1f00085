#include "saving/fits_planes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "saving/band_helpers.h"
#include "saving/fits_split_masks.h"

namespace lumavist::saving {
namespace {

// The sample as the file holds it: two-byte samples big-endian, less the unsigned offset.
template <std::size_t s>
void PutSample(const std::uint8_t* in, std::uint8_t* out) {
  if constexpr (s == 1) {
    *out = *in;
  } else {
    out[0] = static_cast<std::uint8_t>(in[1] ^ 0x80);
    out[1] = in[0];
  }
}

template <std::size_t s>
void BgrToFitsPlanesPlainOf(const std::uint8_t* bgr, std::size_t pixels, std::uint8_t* red, std::uint8_t* green,
                            std::uint8_t* blue) {
  for (std::size_t x = 0; x < pixels; ++x) {
    PutSample<s>(bgr + 3 * s * x, blue + s * x);
    PutSample<s>(bgr + 3 * s * x + s, green + s * x);
    PutSample<s>(bgr + 3 * s * x + 2 * s, red + s * x);
  }
}

void BgrToFitsPlanesPlain(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t pixels, std::uint8_t* red,
                          std::uint8_t* green, std::uint8_t* blue) {
  if (sampleBytes == 1) BgrToFitsPlanesPlainOf<1>(bgr, pixels, red, green, blue);
  else BgrToFitsPlanesPlainOf<2>(bgr, pixels, red, green, blue);
}

#if defined(__x86_64__)
constexpr SplitMasks kFileMasks8 = MakeSplitMasks(1, true), kFileMasks16 = MakeSplitMasks(2, true);

// `steps` steps of 48 bytes of pixels, sixteen bytes of each plane a step.
__attribute__((target("ssse3"))) void SplitStepsSsse3(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t steps,
                                                  std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  const SplitMasks& masks = sampleBytes == 1 ? kFileMasks8 : kFileMasks16;
  __m128i m[3][3];
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) m[c][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[c][k].data()));
  }
  // The offset off: the high byte, first in the file, flips its top bit.
  const __m128i flip = sampleBytes == 1 ? _mm_setzero_si128() : _mm_set1_epi16(0x0080);
  std::uint8_t* const out[3] = {blue, green, red};
  for (std::size_t i = 0; i < steps; ++i) {
    // The picture streams in from memory: asking for it ahead took a third off the split.
    _mm_prefetch(reinterpret_cast<const char*>(bgr + 48 * i + 2048), _MM_HINT_T0);
    const auto* in = reinterpret_cast<const __m128i*>(bgr + 48 * i);
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), d = _mm_loadu_si128(in + 2);
    for (int c = 0; c < 3; ++c) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[c][0]), _mm_shuffle_epi8(b, m[c][1])),
                                     _mm_shuffle_epi8(d, m[c][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + 16 * i), _mm_xor_si128(v, flip));
    }
  }
}
#endif

// All `bytes` bytes at `offset`, or false with errno set.
bool WriteAt(int fd, const std::uint8_t* from, std::size_t bytes, std::uint64_t offset) {
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, from, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    from += n;
    bytes -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// A thread's buffer for the planes of its bands in waiting, kept for its next file (fresh
// memory would be faulted in and zeroed for every save); null for more than it holds (rows of
// an extreme width), which get one of their own.
constexpr std::size_t kKeptBandsBytes = std::size_t{3} << 19;
std::uint8_t* KeptBands(std::size_t bytes) {
  if (bytes > kKeptBandsBytes) return nullptr;
  thread_local std::unique_ptr<std::uint8_t[]> kept;
  if (!kept) kept.reset(new (std::nothrow) std::uint8_t[kKeptBandsBytes]);
  return kept.get();
}

constexpr std::size_t kFitsBlockBytes = 2880;

}  // namespace

void BgrToFitsPlanes(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t pixels, std::uint8_t* red,
                     std::uint8_t* green, std::uint8_t* blue) {
  std::size_t done = 0;
#if defined(__x86_64__)
  if (ProcessorHasSsse3()) {
    const std::size_t steps = pixels / (16 / sampleBytes);
    SplitStepsSsse3(bgr, sampleBytes, steps, red, green, blue);
    done = steps * (16 / sampleBytes);
  }
#endif
  const std::size_t s = sampleBytes;
  BgrToFitsPlanesPlain(bgr + 3 * s * done, s, pixels - done, red + s * done, green + s * done, blue + s * done);
}

bool WriteBgrAsFitsPlanes(int fd, const FitsSampleLayout& l, const std::uint8_t* pixels, std::size_t stride,
                          unsigned threads) {
  if (l.width == 0 || l.height == 0 || l.planes != 3 || (l.sampleBytes != 1 && l.sampleBytes != 2) ||
      stride / 3 < l.width * l.sampleBytes) {
    errno = EINVAL;
    return false;
  }
  const std::size_t rowBytes = l.width * l.sampleBytes;
  const std::uint64_t planeBytes = std::uint64_t{rowBytes} * l.height;
  // A band's planes stay in the caches between the split and the write, and each write is
  // long enough that the calls cost little beside the copy.
  constexpr std::size_t kBandBytes = std::size_t{768} << 10;
  const std::size_t bandRows = std::clamp<std::size_t>(kBandBytes / (3 * rowBytes), 1, l.height);
  const std::size_t bands = (l.height + bandRows - 1) / bandRows;
  const std::size_t bandPlaneBytes = bandRows * rowBytes;
  // Writes to one file take turns in the file system, and a thread that waits there for its
  // turn waits again for a processor once it is woken, on a busy machine a long while. One
  // thread writes at a time here: the others split further bands meanwhile, up to
  // kWaitingBands each, and wait only when they hold that many.
  constexpr std::size_t kWaitingBands = 2;
  std::atomic<std::size_t> nextBand{0};
  std::mutex writing;
  std::atomic<int> firstError{0};
  const auto fail = [&](int error) {
    int none = 0;
    firstError.compare_exchange_strong(none, error);
    return false;
  };
  const auto worker = [&](std::size_t) {
    std::unique_ptr<std::uint8_t[]> own;
    std::uint8_t* buffer = KeptBands(kWaitingBands * 3 * bandPlaneBytes);
    if (!buffer) {
      own.reset(new (std::nothrow) std::uint8_t[kWaitingBands * 3 * bandPlaneBytes]);
      buffer = own.get();
    }
    if (!buffer) return fail(ENOMEM);
    std::size_t waiting[kWaitingBands];  // bands split into slots 0 .. count - 1
    std::size_t count = 0;
    const auto writeWaiting = [&] {
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t top = waiting[k] * bandRows, bytes = std::min(bandRows, l.height - top) * rowBytes;
        const std::uint8_t* red = buffer + k * 3 * bandPlaneBytes;
        const std::uint64_t at = l.dataStart + std::uint64_t{top} * rowBytes;
        if (!WriteAt(fd, red, bytes, at) || !WriteAt(fd, red + bandPlaneBytes, bytes, at + planeBytes) ||
            !WriteAt(fd, red + 2 * bandPlaneBytes, bytes, at + 2 * planeBytes)) {
          return fail(errno);
        }
      }
      count = 0;
      return true;
    };
    for (std::size_t b = nextBand.fetch_add(1); b < bands && firstError.load() == 0; b = nextBand.fetch_add(1)) {
      const std::size_t top = b * bandRows, rows = std::min(bandRows, l.height - top);
      std::uint8_t* const red = buffer + count * 3 * bandPlaneBytes;
      for (std::size_t i = 0; i < rows; ++i) {
        BgrToFitsPlanes(pixels + (l.height - 1 - top - i) * stride, l.sampleBytes, l.width, red + i * rowBytes,
                        red + bandPlaneBytes + i * rowBytes, red + 2 * bandPlaneBytes + i * rowBytes);
      }
      waiting[count++] = b;
      std::unique_lock turn(writing, std::defer_lock);
      if (count == kWaitingBands) turn.lock();
      else if (!turn.try_lock()) continue;
      if (!writeWaiting()) return false;
    }
    std::lock_guard turn(writing);
    return writeWaiting() && firstError.load() == 0;
  };
  // The caller and its helpers each take bands until none is left.
  const unsigned workers = std::clamp<unsigned>(threads, 1, kMaxBandHelpers + 1);
  if (!RunBands(workers, workers - 1, worker)) {
    errno = firstError.load();
    return false;
  }
  // The data unit ends with its last block: zeros after the samples.
  const std::uint64_t end = l.dataStart + 3 * planeBytes;
  static constexpr std::uint8_t kZeros[kFitsBlockBytes] = {};
  return WriteAt(fd, kZeros, (kFitsBlockBytes - end % kFitsBlockBytes) % kFitsBlockBytes, end);
}

}  // namespace lumavist::saving
