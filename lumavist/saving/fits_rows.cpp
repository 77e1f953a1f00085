#include "saving/fits_rows.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "saving/band_helpers.h"
#include "saving/fits_split_masks.h"
#include "saving/kept_buffer.h"

namespace lumavist::saving {
namespace {

// The sample size a constant, so each sample is one move rather than a call.
template <std::size_t s>
void PlanesToBgrPlainOf(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                        std::size_t pixels, std::uint8_t* out) {
  for (std::size_t x = 0; x < pixels; ++x) {
    std::memcpy(out + 3 * s * x, blue + s * x, s);
    std::memcpy(out + 3 * s * x + s, green + s * x, s);
    std::memcpy(out + 3 * s * x + 2 * s, red + s * x, s);
  }
}

void PlanesToBgrPlain(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                      std::size_t sampleBytes, std::size_t pixels, std::uint8_t* out) {
  if (sampleBytes == 1) PlanesToBgrPlainOf<1>(red, green, blue, pixels, out);
  else PlanesToBgrPlainOf<2>(red, green, blue, pixels, out);
}

#if defined(__x86_64__)
// Sixteen bytes of each plane make 48 bytes of pixels, blue first.
using Masks = MergeMasks;
constexpr Masks kMasks8 = MakeMergeMasks(1), kMasks16 = MakeMergeMasks(2);

// One grey plane stands for all three: each output byte takes the byte its channel's mask
// names, and one shuffle makes a vector.
using GreyMasks = std::array<std::array<std::uint8_t, 16>, 3>;
constexpr GreyMasks MakeGreyMasks(const Masks& m) {
  GreyMasks g{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t j = 0; j < 16; ++j) {
      g[k][j] = 0x80;
      for (std::size_t c = 0; c < 3; ++c) {
        if (m[k][c][j] != 0x80) g[k][j] = m[k][c][j];
      }
    }
  }
  return g;
}
constexpr GreyMasks kGreyMasks8 = MakeGreyMasks(kMasks8), kGreyMasks16 = MakeGreyMasks(kMasks16);

template <bool kStreamed>
__attribute__((target("ssse3"))) inline void Store(std::uint8_t* at, __m128i v) {
  if constexpr (kStreamed) _mm_stream_si128(reinterpret_cast<__m128i*>(at), v);
  else _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

// `steps` steps of 16 / sampleBytes pixels; streamed, `out` is 16-aligned.
template <bool kGrey, bool kStreamed>
__attribute__((target("ssse3"))) void StepsSsse3(const std::uint8_t* red, const std::uint8_t* green,
                                                  const std::uint8_t* blue, std::size_t sampleBytes, std::size_t steps,
                                                  std::uint8_t* out) {
  if constexpr (kGrey) {
    const GreyMasks& masks = sampleBytes == 1 ? kGreyMasks8 : kGreyMasks16;
    __m128i m[3];
    for (int k = 0; k < 3; ++k) m[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[k].data()));
    for (std::size_t i = 0; i < steps; ++i) {
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + 16 * i));
      for (int k = 0; k < 3; ++k) Store<kStreamed>(out + 48 * i + 16 * k, _mm_shuffle_epi8(g, m[k]));
    }
  } else {
    const Masks& masks = sampleBytes == 1 ? kMasks8 : kMasks16;
    __m128i m[3][3];
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 3; ++c) m[k][c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[k][c].data()));
    }
    for (std::size_t i = 0; i < steps; ++i) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + 16 * i));
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + 16 * i));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + 16 * i));
      for (int k = 0; k < 3; ++k) {
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, m[k][0]), _mm_shuffle_epi8(g, m[k][1])),
                                       _mm_shuffle_epi8(r, m[k][2]));
        Store<kStreamed>(out + 48 * i + 16 * k, v);
      }
    }
  }
}

// Grey on processors with a byte permute across 64 bytes: 64 bytes of the plane make 192 bytes
// of pixels, three permutes and three full-line stores, a quarter of the steps above. Byte j of
// output vector k is the plane's byte mask[k][j].
using WideGreyMasks = std::array<std::array<std::uint8_t, 64>, 3>;
constexpr WideGreyMasks MakeWideGreyMasks(std::size_t sampleBytes) {
  WideGreyMasks m{};
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t j = 0; j < 64; ++j) {
      const std::size_t at = 64 * k + j, pixel = at / sampleBytes / 3;
      m[k][j] = static_cast<std::uint8_t>(pixel * sampleBytes + at % sampleBytes);
    }
  }
  return m;
}
constexpr WideGreyMasks kWideGreyMasks8 = MakeWideGreyMasks(1), kWideGreyMasks16 = MakeWideGreyMasks(2);

// `steps` steps of sixteen bytes of the plane, as StepsSsse3 takes them, four at a time.
// Streamed stores of 64 bytes want 64-byte aligned addresses: from a 16-byte aligned `out`
// (StepsSsse3's condition) at most three single steps reach one, each moving it 48 bytes.
template <bool kStreamed>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void GreyStepsAvx512(
    const std::uint8_t* grey, const std::uint8_t* green, const std::uint8_t* blue, std::size_t sampleBytes,
    std::size_t steps, std::uint8_t* out) {
  std::size_t lead = 0;
  if constexpr (kStreamed) {
    while (lead < steps && (reinterpret_cast<std::uintptr_t>(out) + 48 * lead) % 64 != 0) ++lead;
  }
  StepsSsse3<true, kStreamed>(grey, green, blue, sampleBytes, lead, out);
  const WideGreyMasks& masks = sampleBytes == 1 ? kWideGreyMasks8 : kWideGreyMasks16;
  __m512i m[3];
  for (int k = 0; k < 3; ++k) m[k] = _mm512_loadu_si512(masks[k].data());
  const std::size_t wide = (steps - lead) / 4;
  const std::uint8_t* in = grey + 16 * lead;
  std::uint8_t* to = out + 48 * lead;
  for (std::size_t i = 0; i < wide; ++i) {
    const __m512i g = _mm512_loadu_si512(in + 64 * i);
    for (int k = 0; k < 3; ++k) {
      // The zero-masked form with every lane kept: the plain one's undefined source upsets GCC 12.
      const __m512i v = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, m[k], g);
      if constexpr (kStreamed) _mm512_stream_si512(reinterpret_cast<__m512i*>(to + 192 * i + 64 * k), v);
      else _mm512_storeu_si512(to + 192 * i + 64 * k, v);
    }
  }
  const std::size_t done = lead + 4 * wide;
  StepsSsse3<true, kStreamed>(grey + 16 * done, green, blue, sampleBytes, steps - done, out + 48 * done);
}

std::atomic<bool> g_wideStepsAllowed{true};

bool HasAvx512Vbmi() { return ProcessorHasAvx512Vbmi() && g_wideStepsAllowed.load(std::memory_order_relaxed); }

using StepsFn = void (*)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t,
                         std::uint8_t*);
StepsFn Steps(bool grey, bool streamed) {
  if (grey && HasAvx512Vbmi()) return streamed ? GreyStepsAvx512<true> : GreyStepsAvx512<false>;
  if (grey) return streamed ? StepsSsse3<true, true> : StepsSsse3<true, false>;
  return streamed ? StepsSsse3<false, true> : StepsSsse3<false, false>;
}

__attribute__((target("sse2"))) void StoreFence() { _mm_sfence(); }

constexpr SplitMasks kPlaneMasks8 = MakeSplitMasks(1, false), kPlaneMasks16 = MakeSplitMasks(2, false);

__attribute__((target("ssse3"))) void PlaneStepsSsse3(const std::uint8_t* bgr, std::size_t sampleBytes,
                                                       std::size_t channel, std::size_t steps, std::uint8_t* out) {
  const auto& masks = (sampleBytes == 1 ? kPlaneMasks8 : kPlaneMasks16)[channel];
  __m128i m[3];
  for (int k = 0; k < 3; ++k) m[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[k].data()));
  for (std::size_t i = 0; i < steps; ++i) {
    const auto* in = reinterpret_cast<const __m128i*>(bgr + 48 * i);
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(in), m[0]),
                                                _mm_shuffle_epi8(_mm_loadu_si128(in + 1), m[1])),
                                   _mm_shuffle_epi8(_mm_loadu_si128(in + 2), m[2]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), v);
  }
}
#endif

}  // namespace

bool WideRowStepsOffered() {
#if defined(__x86_64__)
  return ProcessorHasAvx512Vbmi();
#else
  return false;
#endif
}

void AllowWideRowSteps(bool allowed) {
#if defined(__x86_64__)
  g_wideStepsAllowed = allowed;
#else
  (void)allowed;
#endif
}

void PlanesToBgr(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                 std::size_t sampleBytes, std::size_t pixels, std::uint8_t* out) {
  std::size_t done = 0;
#if defined(__x86_64__)
  if (ProcessorHasSsse3()) {
    const std::size_t steps = pixels / (16 / sampleBytes);
    Steps(red == green && green == blue, false)(red, green, blue, sampleBytes, steps, out);
    done = steps * (16 / sampleBytes);
  }
#endif
  const std::size_t s = sampleBytes;
  PlanesToBgrPlain(red + s * done, green + s * done, blue + s * done, s, pixels - done, out + 3 * s * done);
}

void BgrToPlane(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t channel, std::size_t pixels,
                std::uint8_t* out) {
  std::size_t done = 0;
#if defined(__x86_64__)
  if (ProcessorHasSsse3()) {
    const std::size_t steps = pixels / (16 / sampleBytes);
    PlaneStepsSsse3(bgr, sampleBytes, channel, steps, out);
    done = steps * (16 / sampleBytes);
  }
#endif
  const std::size_t s = sampleBytes;
  for (std::size_t x = done; x < pixels; ++x) std::memcpy(out + s * x, bgr + s * (3 * x + channel), s);
}

namespace {

// One band's samples, planes `planeBytes` apart (0: one grey plane), and where its rows go:
// its first row at `firstOut`, each later row `stride` bytes below the one before.
struct Band {
  const std::uint8_t* samples;
  std::size_t planeBytes, rowBytes, rows, width, sampleBytes;
  std::uint8_t* firstOut;
  std::size_t stride;
  const std::uint8_t* Red(std::size_t row) const { return samples + row * rowBytes; }
  const std::uint8_t* Green(std::size_t row) const { return Red(row) + planeBytes; }
  const std::uint8_t* Blue(std::size_t row) const { return Red(row) + 2 * planeBytes; }
  std::uint8_t* Out(std::size_t row) const { return firstOut - row * stride; }
};

void BandToBgrCached(const Band& b) {
  for (std::size_t i = 0; i < b.rows; ++i) PlanesToBgr(b.Red(i), b.Green(i), b.Blue(i), b.sampleBytes, b.width, b.Out(i));
}

#if defined(__x86_64__)
// The bytes between one row's streamed middle and the next row's above it in memory: the
// first row's tail (under 48), the padding (under 16) and the next row's head (under 48).
constexpr std::size_t kSeamBytes = 112;

// The first pixel of a row whose bytes start on a 16-byte boundary: 3 * sampleBytes is 3 or
// 6, so one of the first sixteen does when `out` is even (CanStream).
std::size_t FirstAlignedPixel(const std::uint8_t* out, std::size_t sampleBytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(out);
  std::size_t x = 0;
  while (x < 15 && (at + 3 * sampleBytes * x) % 16 != 0) ++x;
  return x;
}

// Each row's middle, whole steps from its first aligned pixel, is streamed; the seam between
// two rows is put together in a small buffer and streamed too. Only the band's lowest head and
// highest tail are stored cached: another band's rows may share their lines.
void BandToBgrStreamed(const Band& b) {
  const std::size_t s = b.sampleBytes, pixelBytes = 3 * s, step = 16 / s;
  const StepsFn steps = Steps(b.planeBytes == 0, true);
  const auto plain = [&](std::size_t row, std::size_t from, std::size_t to, std::uint8_t* out) {
    PlanesToBgrPlain(b.Red(row) + s * from, b.Green(row) + s * from, b.Blue(row) + s * from, s, to - from, out);
  };
  const std::size_t padding = b.stride - pixelBytes * b.width;
  alignas(16) std::uint8_t seam[kSeamBytes];
  // Rows from the lowest in memory (the band's last) up.
  std::size_t from = FirstAlignedPixel(b.Out(b.rows - 1), s);
  plain(b.rows - 1, 0, from, b.Out(b.rows - 1));
  for (std::size_t i = b.rows; i-- > 0;) {
    std::uint8_t* out = b.Out(i);
    const std::size_t whole = (b.width - from) / step, end = from + whole * step;
    steps(b.Red(i) + s * from, b.Green(i) + s * from, b.Blue(i) + s * from, s, whole, out + pixelBytes * from);
    if (i == 0) {
      plain(0, end, b.width, out + pixelBytes * end);
      break;
    }
    const std::size_t nextFrom = FirstAlignedPixel(b.Out(i - 1), s);
    const std::size_t tail = pixelBytes * (b.width - end), head = pixelBytes * nextFrom;
    plain(i, end, b.width, seam);
    std::memset(seam + tail, 0, padding);
    plain(i - 1, 0, nextFrom, seam + tail + padding);
    std::uint8_t* at = out + pixelBytes * end;
    for (std::size_t k = 0; k < tail + padding + head; k += 16) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(at + k), _mm_load_si128(reinterpret_cast<const __m128i*>(seam + k)));
    }
    from = nextFrom;
  }
  StoreFence();
}

// Streaming needs even rows (two-byte samples can then align), at least one whole step after
// the first aligned pixel, and padding under 16 bytes for the seam.
bool CanStream(const Band& b) {
  if (!ProcessorHasSsse3()) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(b.firstOut);
  return (at % 2 == 0 && b.stride % 2 == 0) && b.width >= 15 + 16 / b.sampleBytes &&
         b.stride - 3 * b.sampleBytes * b.width < 16;
}
#endif

void BandToBgr(const Band& b, RowStores stores) {
#if defined(__x86_64__)
  if (stores == RowStores::Streamed && CanStream(b)) return BandToBgrStreamed(b);
#endif
  (void)stores;
  BandToBgrCached(b);
}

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

// A thread's buffer for one band's samples.
struct BandSamplesTag;
std::uint8_t* KeptScratch(std::size_t bytes) { return ThreadKeptBuffer<BandSamplesTag, std::size_t{1} << 20>(bytes); }

}  // namespace

FitsBandReader::FitsBandReader(int fd, const FitsSampleLayout& layout, std::uint8_t* pixels, std::size_t stride,
                               RowStores stores)
    : fd_(fd), layout_(layout), pixels_(pixels), stride_(stride), stores_(stores) {
  const FitsSampleLayout& l = layout_;
  if (l.width == 0 || l.height == 0 || (l.planes != 1 && l.planes != 3) || (l.sampleBytes != 1 && l.sampleBytes != 2))
    return;
  rowBytes_ = l.width * l.sampleBytes;
  if (stride / 3 < rowBytes_) return;
  // A band of every plane stays in the second-level cache between its read and its widening.
  constexpr std::size_t kBandBytes = std::size_t{256} << 10;
  bandRows_ = std::clamp<std::size_t>(kBandBytes / (rowBytes_ * l.planes), 1, l.height);
  bands_ = (l.height + bandRows_ - 1) / bandRows_;
}

bool FitsBandReader::Read(std::size_t b) const {
  const FitsSampleLayout& l = layout_;
  if (b >= bands_) return false;
  const std::uint64_t planeBytes = std::uint64_t{rowBytes_} * l.height;
  const std::size_t bandBytes = bandRows_ * rowBytes_;
  std::unique_ptr<std::uint8_t[]> own;
  std::uint8_t* samples = KeptScratch(bandBytes * l.planes);
  if (!samples) {
    own.reset(new (std::nothrow) std::uint8_t[bandBytes * l.planes]);
    samples = own.get();
  }
  if (!samples) return false;
  const std::size_t top = b * bandRows_, rows = std::min(bandRows_, l.height - top);
  for (std::size_t p = 0; p < l.planes; ++p) {
    std::uint8_t* plane = samples + p * bandBytes;
    if (!ReadAt(fd_, plane, rows * rowBytes_, l.dataStart + p * planeBytes + std::uint64_t{top} * rowBytes_)) return false;
    if (l.sampleBytes == 2) UnsignedFromBigEndian(plane, rows * l.width);
  }
  // Blue, green, red from the planes red, green, blue; grey into all three.
  const Band rowsOut{samples, l.planes == 3 ? bandBytes : 0, rowBytes_, rows, l.width, l.sampleBytes,
                     pixels_ + (l.height - 1 - top) * stride_, stride_};
  BandToBgr(rowsOut, stores_);
  return true;
}

bool ReadFitsPlanesToBgr(int fd, const FitsSampleLayout& layout, std::uint8_t* pixels, std::size_t stride,
                         unsigned threads, RowStores stores) {
  const FitsBandReader reader(fd, layout, pixels, stride, stores);
  if (reader.Bands() == 0) return false;
  return RunBands(reader.Bands(), threads > 0 ? threads - 1 : 0, [&](std::size_t b) { return reader.Read(b); });
}

}  // namespace lumavist::saving
