#include "saving/fits_planes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// `steps` steps of 48 bytes of pixels, sixteen bytes of each plane a step, asking for the bytes
// at `ahead` as far on as the step reads.
__attribute__((target("ssse3"))) void SplitStepsSsse3(const std::uint8_t* bgr, const std::uint8_t* ahead,
                                                      std::size_t sampleBytes, std::size_t steps, std::uint8_t* red,
                                                      std::uint8_t* green, std::uint8_t* blue) {
  const SplitMasks& masks = sampleBytes == 1 ? kFileMasks8 : kFileMasks16;
  __m128i m[3][3];
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) m[c][k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[c][k].data()));
  }
  // The offset off: the high byte, first in the file, flips its top bit.
  const __m128i flip = sampleBytes == 1 ? _mm_setzero_si128() : _mm_set1_epi16(0x0080);
  std::uint8_t* const out[3] = {blue, green, red};
  for (std::size_t i = 0; i < steps; ++i) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + 48 * i), _MM_HINT_T0);
    const auto* in = reinterpret_cast<const __m128i*>(bgr + 48 * i);
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), d = _mm_loadu_si128(in + 2);
    for (int c = 0; c < 3; ++c) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[c][0]), _mm_shuffle_epi8(b, m[c][1])),
                                     _mm_shuffle_epi8(d, m[c][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + 16 * i), _mm_xor_si128(v, flip));
    }
  }
}

// Byte j of a plane's 64 comes from byte at(j) of 192 bytes of interleaved pixels: `low` picks
// it from the first 128 where it lies there, `high` keeps that byte (j) or takes it from the
// last 64 (64 + its place there).
struct WideSplitMasks {
  std::array<std::array<std::uint8_t, 64>, 3> low{}, high{};
};
constexpr WideSplitMasks MakeWideSplitMasks(std::size_t sampleBytes) {
  WideSplitMasks m;
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t j = 0; j < 64; ++j) {
      const std::size_t at = (3 * (j / sampleBytes) + c) * sampleBytes + sampleBytes - 1 - j % sampleBytes;
      m.low[c][j] = static_cast<std::uint8_t>(at < 128 ? at : 0);
      m.high[c][j] = static_cast<std::uint8_t>(at < 128 ? j : 64 + at - 128);
    }
  }
  return m;
}
constexpr WideSplitMasks kWideMasks8 = MakeWideSplitMasks(1), kWideMasks16 = MakeWideSplitMasks(2);

// `steps` steps of 192 bytes of pixels, 64 bytes of each plane a step (two byte permutes a
// plane where the sixteen-byte steps take three shuffles and two ors for each 16 bytes), asking
// for the bytes at `ahead` as SplitStepsSsse3 does.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void SplitStepsAvx512(
    const std::uint8_t* bgr, const std::uint8_t* ahead, std::size_t sampleBytes, std::size_t steps,
    std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  const WideSplitMasks& masks = sampleBytes == 1 ? kWideMasks8 : kWideMasks16;
  __m512i low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = _mm512_loadu_si512(masks.low[c].data());
    high[c] = _mm512_loadu_si512(masks.high[c].data());
  }
  const __m512i flip = sampleBytes == 1 ? _mm512_setzero_si512() : _mm512_set1_epi16(0x0080);
  std::uint8_t* const out[3] = {blue, green, red};
  for (std::size_t i = 0; i < steps; ++i) {
    const std::uint8_t* in = bgr + 192 * i;
    for (int k = 0; k < 3; ++k) _mm_prefetch(reinterpret_cast<const char*>(ahead + 192 * i + 64 * k), _MM_HINT_T0);
    const __m512i a = _mm512_loadu_si512(in), b = _mm512_loadu_si512(in + 64), d = _mm512_loadu_si512(in + 128);
    for (int c = 0; c < 3; ++c) {
      const __m512i v = _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(a, low[c], b), high[c], d);
      _mm512_storeu_si512(out[c] + 64 * i, _mm512_xor_si512(v, flip));
    }
  }
}
#endif

std::atomic<bool> g_wideSplitAllowed{true};

// BgrToFitsPlanes, asking meanwhile for the bytes at `ahead` as far on as the row is read. The
// picture streams in from memory, and its rows are read bottom-up: the processor's own
// fetching ahead starts anew with every row, so the next row is asked for while this one is
// split (a quarter off the split's time against asking 2 KB ahead within the row).
void SplitRow(const std::uint8_t* bgr, const std::uint8_t* ahead, std::size_t s, std::size_t pixels,
              std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  std::size_t done = 0;
#if defined(__x86_64__)
  if (g_wideSplitAllowed.load(std::memory_order_relaxed) && ProcessorHasAvx512Vbmi()) {
    const std::size_t steps = pixels / (64 / s);
    SplitStepsAvx512(bgr, ahead, s, steps, red, green, blue);
    done = steps * (64 / s);
  }
  if (ProcessorHasSsse3()) {
    const std::size_t steps = (pixels - done) / (16 / s);
    SplitStepsSsse3(bgr + 3 * s * done, ahead + 3 * s * done, s, steps, red + s * done, green + s * done,
                    blue + s * done);
    done += steps * (16 / s);
  }
#else
  (void)ahead;
#endif
  BgrToFitsPlanesPlain(bgr + 3 * s * done, s, pixels - done, red + s * done, green + s * done, blue + s * done);
}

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

// A thread's buffer for the planes of its bands in waiting.
struct PlaneBandsTag;
std::uint8_t* KeptBands(std::size_t bytes) { return ThreadKeptBuffer<PlaneBandsTag, std::size_t{3} << 19>(bytes); }

// A thread's kept buffer, or one of its own for `bytes` more than it holds; null when neither.
class BandBuffer {
 public:
  explicit BandBuffer(std::size_t bytes) : at_(KeptBands(bytes)) {
    if (!at_) {
      own_.reset(new (std::nothrow) std::uint8_t[bytes]);
      at_ = own_.get();
    }
  }
  std::uint8_t* get() const { return at_; }

 private:
  std::unique_ptr<std::uint8_t[]> own_;
  std::uint8_t* at_;
};

constexpr std::size_t kFitsBlockBytes = 2880;

// One file's bands: one thread writes them, splitting any that no helper has made ready, and
// helpers split further bands ahead into slots of their own. The writer never waits for a
// helper while a band is left unclaimed: on a busy machine a helper may not run for a while.
class PlanesJob {
 public:
  PlanesJob(int fd, const FitsSampleLayout& l, const std::uint8_t* pixels, std::size_t stride)
      : fd_(fd), l_(l), pixels_(pixels), stride_(stride), rowBytes_(l.width * l.sampleBytes),
        planeBytes_(std::uint64_t{rowBytes_} * l.height),
        bandRows_(std::clamp<std::size_t>(kBandBytes / (3 * rowBytes_), 1, l.height)),
        bands_((l.height + bandRows_ - 1) / bandRows_), bandPlaneBytes_(bandRows_ * rowBytes_) {}

  // The first thread to come writes; the others split. False when a write failed (errno set).
  bool Work() {
    const unsigned role = roles_.fetch_add(1);
    if (role == 0) return Write();
    if (role <= kMaxBandHelpers) Split(role - 1);
    return true;
  }

 private:
  // A waiter looks this long before it sleeps: a band is written in about this time, and a
  // thread put to sleep on a busy machine may wait far longer for its turn to run again.
  static constexpr std::chrono::microseconds kLookBeforeSleeping{100};

  // Waits until `value` is no longer `seen`.
  static void WaitForChange(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = 1; value.load(std::memory_order_acquire) == seen; ++i) {
      if (i % 64 == 0 && std::chrono::steady_clock::now() - start > kLookBeforeSleeping) {
        value.wait(seen, std::memory_order_acquire);
        return;
      }
#if defined(__x86_64__)
      __builtin_ia32_pause();
#endif
    }
  }

  // A band's three planes stay in the caches between the split and the write, and each write is
  // long enough that the calls cost little beside the copy.
  static constexpr std::size_t kBandBytes = std::size_t{768} << 10;
  static constexpr std::size_t kSlots = 2;  // a helper's bands in waiting
  static constexpr std::size_t kFree = SIZE_MAX;

  struct alignas(64) Helper {
    std::uint8_t* buffer = nullptr;  // kSlots bands; set before the first band is ready
    std::atomic<std::size_t> slots[kSlots] = {kFree, kFree};  // the band each holds, or kFree
    std::atomic<std::uint32_t> freed{0};  // counts slots the writer gave back
  };

  void SplitBand(std::size_t band, std::uint8_t* red) const {
    const std::size_t top = band * bandRows_, rows = std::min(bandRows_, l_.height - top);
    for (std::size_t i = 0; i < rows; ++i) {
      // Rows bottom-up: the file's next row lies a stride lower in memory.
      const std::size_t row = l_.height - 1 - top - i;
      const std::uint8_t* bgr = pixels_ + row * stride_;
      SplitRow(bgr, row > 0 ? bgr - stride_ : bgr, l_.sampleBytes, l_.width, red + i * rowBytes_,
               red + bandPlaneBytes_ + i * rowBytes_, red + 2 * bandPlaneBytes_ + i * rowBytes_);
    }
  }

  bool WriteBand(std::size_t band, const std::uint8_t* red) const {
    const std::size_t top = band * bandRows_, bytes = std::min(bandRows_, l_.height - top) * rowBytes_;
    const std::uint64_t at = l_.dataStart + std::uint64_t{top} * rowBytes_;
    return WriteAt(fd_, red, bytes, at) && WriteAt(fd_, red + bandPlaneBytes_, bytes, at + planeBytes_) &&
           WriteAt(fd_, red + 2 * bandPlaneBytes_, bytes, at + 2 * planeBytes_);
  }

  // Writes the bands helpers have ready; false when a write failed.
  bool WriteReady(std::size_t& written, bool& any) {
    any = false;
    for (Helper& h : helpers_) {
      for (std::size_t s = 0; s < kSlots; ++s) {
        const std::size_t band = h.slots[s].load(std::memory_order_acquire);
        if (band == kFree) continue;
        any = true;
        if (!WriteBand(band, h.buffer + s * 3 * bandPlaneBytes_)) return false;
        ++written;
        h.slots[s].store(kFree, std::memory_order_release);
        h.freed.fetch_add(1, std::memory_order_release);
        h.freed.notify_one();
      }
    }
    return true;
  }

  bool Write() {
    const BandBuffer own(3 * bandPlaneBytes_);
    bool ok = own.get() != nullptr;
    if (!ok) errno = ENOMEM;
    // The file's room taken at once, before any sample: a full disk shows at the start, and the
    // file system allocates in one go what the writes would allocate one by one (where it
    // cannot, EOPNOTSUPP, the writes allocate). Here, not before the job: a helper woken for
    // the job starts splitting meanwhile, where on a busy machine it used to come late.
    const std::uint64_t end = (l_.dataStart + 3 * planeBytes_ + kFitsBlockBytes - 1) / kFitsBlockBytes *
                              kFitsBlockBytes;
    if (ok && ::fallocate(fd_, 0, 0, static_cast<off_t>(end)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      ok = false;
    }
    for (std::size_t written = 0; ok && written < bands_;) {
      bool any = false;
      const std::uint32_t seen = ready_.load(std::memory_order_acquire);
      if (!WriteReady(written, any)) {
        ok = false;
      } else if (any) {
        continue;
      } else if (const std::size_t band = next_.fetch_add(1); band < bands_) {
        SplitBand(band, own.get());
        ok = WriteBand(band, own.get());
        written += ok;
      } else {
        WaitForChange(ready_, seen);  // the helpers' last bands
      }
    }
    if (!ok) {
      const int error = errno;
      stopped_.store(true, std::memory_order_release);
      for (Helper& h : helpers_) {
        h.freed.fetch_add(1, std::memory_order_release);
        h.freed.notify_one();
      }
      errno = error;
    }
    return ok;
  }

  void Split(unsigned index) {
    Helper& h = helpers_[index];
    const BandBuffer buffer(kSlots * 3 * bandPlaneBytes_);
    if (!buffer.get()) return;  // the writer splits this helper's share
    h.buffer = buffer.get();
    // Waits until fewer than `held` of the helper's slots hold a band (the writer took one),
    // or the writer gave up; the free slot, or kSlots when there is none.
    const auto waitForSlots = [&](std::size_t held) {
      for (;;) {
        const std::uint32_t seen = h.freed.load(std::memory_order_acquire);
        if (stopped_.load(std::memory_order_acquire)) return kSlots;
        std::size_t holding = 0, free = kSlots;
        for (std::size_t s = 0; s < kSlots; ++s) {
          if (h.slots[s].load(std::memory_order_acquire) != kFree) ++holding;
          else if (free == kSlots) free = s;
        }
        if (holding < held) return free;
        WaitForChange(h.freed, seen);
      }
    };
    for (;;) {
      const std::size_t slot = waitForSlots(kSlots);
      if (slot == kSlots) return;  // the writer gave up
      const std::size_t band = next_.fetch_add(1);
      if (band >= bands_) break;
      SplitBand(band, h.buffer + slot * 3 * bandPlaneBytes_);
      h.slots[slot].store(band, std::memory_order_release);
      ready_.fetch_add(1, std::memory_order_release);
      ready_.notify_one();
    }
    // The buffer is this thread's, and the thread may take another file's bands: it stays the
    // writer's until every band in it is written.
    waitForSlots(1);
  }

  const int fd_;
  const FitsSampleLayout l_;
  const std::uint8_t* const pixels_;
  const std::size_t stride_, rowBytes_;
  const std::uint64_t planeBytes_;
  const std::size_t bandRows_, bands_, bandPlaneBytes_;
  std::atomic<unsigned> roles_{0};
  std::atomic<std::size_t> next_{0};  // the next band no thread has claimed
  std::atomic<std::uint32_t> ready_{0};  // counts bands helpers made ready
  std::atomic<bool> stopped_{false};  // the writer gave up
  Helper helpers_[kMaxBandHelpers];
};

}  // namespace

void BgrToFitsPlanes(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t pixels, std::uint8_t* red,
                     std::uint8_t* green, std::uint8_t* blue) {
  SplitRow(bgr, bgr + 2048, sampleBytes, pixels, red, green, blue);
}

bool WideSplitStepsOffered() {
#if defined(__x86_64__)
  return ProcessorHasAvx512Vbmi();
#else
  return false;
#endif
}

void AllowWideSplitSteps(bool allowed) { g_wideSplitAllowed.store(allowed, std::memory_order_relaxed); }

bool WriteBgrAsFitsPlanes(int fd, const FitsSampleLayout& l, const std::uint8_t* pixels, std::size_t stride,
                          unsigned threads) {
  if (l.width == 0 || l.height == 0 || l.planes != 3 || (l.sampleBytes != 1 && l.sampleBytes != 2) ||
      stride / 3 < l.width * l.sampleBytes) {
    errno = EINVAL;
    return false;
  }
  const auto job = std::make_unique<PlanesJob>(fd, l, pixels, stride);
  const unsigned workers = std::clamp<unsigned>(threads, 1, kMaxBandHelpers + 1);
  // Only the writer fails, and RunBands returns after it.
  int error = 0;
  if (!RunBands(workers, workers - 1, [&](std::size_t) { return job->Work() || (error = errno, false); })) {
    errno = error;
    return false;
  }
  // The data unit ends with its last block: zeros after the samples.
  const std::uint64_t end = l.dataStart + 3 * std::uint64_t{l.width * l.sampleBytes} * l.height;
  static constexpr std::uint8_t kZeros[kFitsBlockBytes] = {};
  return WriteAt(fd, kZeros, (kFitsBlockBytes - end % kFitsBlockBytes) % kFitsBlockBytes, end);
}

}  // namespace lumavist::saving
