/*
 * Holds the small steps that frame drivers run around the main image work, for 8-bit and 16-bit
 * samples alike. Settings, bit depth, channel layout and counters come from the shared Pipeline,
 * and each step takes the image as a pointer with its size. Histograms are first counted into
 * plain integer arrays and then copied as floats under histogramLock, so the lock is not held
 * while pixels are read. Band counts must be complete before SumBandHistograms adds them up.
 */
#include "pipeline/frame_stages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "pipeline/settings_store.h"

namespace vondra {
namespace {

// Largest sample value: 12 bits give 4095. A depth of 0 or of 16 and more gives 65535, which also
// keeps the shift below the width of the type. 8-bit pipelines ignore bitDepth.
template <class T>
std::uint32_t MaxSampleOf(const Pipeline<T>& p) {
  if constexpr (sizeof(T) == 1) {
    return 255;
  } else {
    return p.bitDepth >= 16 || p.bitDepth == 0 ? 0xFFFFu : (1u << p.bitDepth) - 1u;
  }
}

// Shift that brings a sample down to 256 bins: 12 bits give 4, so 4095 lands in bin 255. Depths up
// to 8 need none, and the test keeps the unsigned subtraction from wrapping.
template <class T>
unsigned HistogramShift(const Pipeline<T>& p) {
  return p.bitDepth > 8 ? p.bitDepth - 8u : 0u;
}

// Sample positions of red and blue in a pixel.
struct ColourOrder {
  unsigned red;
  unsigned blue;
};
template <class T>
ColourOrder OrderOf(const Pipeline<T>& p) {
  return p.bgr != 0 ? ColourOrder{2, 0} : ColourOrder{0, 2};
}

// Copies all four histograms in one locked step, so a reader holding the same lock cannot see a
// mix of two frames. Grey input fills only counts[0], which is then repeated for every channel.
// The float conversion is exact up to 2^24 counts per bin.
void Publish(std::mutex& lock, float (*published)[256], const std::uint32_t (*counts)[256], bool grey) {
  std::lock_guard<std::mutex> guard(lock);
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t* source = grey ? counts[0] : counts[k];
    for (int i = 0; i < 256; ++i) published[k][i] = static_cast<float>(source[i]);
  }
}

}  // namespace

template <class T>
bool AwbDue(Pipeline<T>& p) {
  // The exchange takes the request and clears it in one atomic step, so a single request triggers
  // one measurement even if it is set again concurrently; the later one stays for the next frame.
  if (p.awbRequest.exchange(0) != 0) {
    p.awbMark = 0;
    return true;
  }
  const std::int32_t n = p.frame.settings.awbContinuous;
  if (n > 0) {
    const std::uint32_t now = platform::CurrentClock().TickCount();
    // The unsigned difference stays right when the tick counter wraps. The comparison is strict:
    // with n = 500, a gap of exactly 500 ms is not yet due.
    if (now - p.awbMark > static_cast<std::uint32_t>(n)) {
      p.awbMark = now;
      return true;
    }
    return false;
  }
  if (n < 0) {
    // Negated in 64 bits because the most negative 32-bit value has no positive 32-bit
    // counterpart.
    const auto period = static_cast<std::uint32_t>(-static_cast<std::int64_t>(n));
    ++p.awbMark;
    return p.awbMark % period != 0;
  }
  return false;
}

template <class T>
void NotifyWhiteBalance(Pipeline<T>& p) {
  const bool tempTint = p.cfg != nullptr ? p.cfg->TempTintMode() : p.values.tempTint;
  std::int32_t temp, tint, gains[3];
  {
    // The values are copied while the settings are locked and the scope ends before a hook runs,
    // so the hook is not called with this lock held.
    LockedSettings locked(p);
    temp = locked->wbTemp;
    tint = locked->wbTint;
    // Gains are stored with 128 as the neutral point and reported as signed offsets: 128 becomes
    // 0, 100 becomes -28.
    for (int c = 0; c < 3; ++c) gains[c] = p.wbGain[c] - 128;
  }
  if (tempTint) {
    p.hooks.onTempTint(static_cast<std::uint32_t>(temp), static_cast<std::uint32_t>(tint));
  } else {
    p.hooks.onWbGains(gains);
  }
}

template <class T>
void FrameHistograms(Pipeline<T>& p, bool grey, const T* data, std::int32_t w, std::uint32_t rows, bool publish,
                     std::uint32_t (*counts)[256], bool accumulate) {
  if (!accumulate) {
    for (int k = 0; k < 4; ++k) std::fill(counts[k], counts[k] + 256, 0u);
  }
  // Null data or an empty width skips the counting only; publishing still happens, so without
  // `accumulate` the published histograms become zero.
  if (data != nullptr && w > 0) {
    const std::uint32_t channels = p.channels;
    const std::size_t pitch = OutputRowPitch<T>(w, channels);
    const unsigned shift = HistogramShift(p);
    const std::uint32_t mask = sizeof(T) == 1 ? 0xFFu : 0xFFFFu;
    // Samples above the bit depth (an unclamped stage before) count in the top bin.
    auto bin = [shift](std::uint32_t v) { return std::min<std::uint32_t>(v >> shift, 255u); };
    const ColourOrder order = OrderOf(p);
    std::uint32_t* y = counts[0];
    for (std::uint32_t r = 0; r < rows; ++r) {
      const T* px = data + pitch * r;
      if (grey || channels == 1) {
        for (std::int32_t x = 0; x < w; ++x, px += channels) ++y[bin(px[0])];
      } else {
        for (std::int32_t x = 0; x < w; ++x, px += channels) {
          const T red = px[order.red], green = px[1], blue = px[order.blue];
          const auto luma = static_cast<std::uint32_t>(p.lumaR[red] + p.lumaG[green] + p.lumaB[blue]);
          ++y[bin(luma & mask)];
          ++counts[1][bin(red)];
          ++counts[2][bin(green)];
          ++counts[3][bin(blue)];
        }
      }
    }
  }
  if (publish) Publish(p.histogramLock, p.histograms, counts, grey || p.channels == 1);
}

// The slot after the last band belongs to the frame driver and serves as the total. It is added to
// in place, so it must be cleared before the next pass or the old counts would be included again.
template <class T>
void SumBandHistograms(Pipeline<T>& p) {
  const std::uint32_t own = std::min<std::uint32_t>(p.bands.count, BandBlock<T>::kMaxThreads);
  std::uint32_t (*sum)[256] = p.histogramCounts[own];
  for (std::uint32_t b = 0; b < own; ++b) {
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < 256; ++i) sum[k][i] += p.histogramCounts[b][k][i];
    }
  }
  Publish(p.histogramLock, p.histograms, sum, p.bands.mono != 0 || p.channels == 1);
}

void ImportHardwareHistogram(const std::uint8_t* block, float (*published)[256]) {
  // Without a block or its valid bit, the previously published values stay untouched.
  if (block == nullptr || (block[kHardwareHistogramValid] & 1) == 0) return;
  for (int i = 0; i < 256; ++i) {
    std::uint64_t count = 0;
    // The 256 counters are 8 bytes each, 2048 in all, and are copied bytewise because the block
    // need not be aligned for 64-bit reads.
    std::memcpy(&count, block + 8 * i, sizeof count);
    const float value = static_cast<float>(count);
    for (int k = 0; k < 4; ++k) published[k][i] = value;
  }
}

template <class T>
void OutputHistogram(Pipeline<T>& p, const T* data, std::int32_t w, std::int32_t h, bool grey,
                     OutputHistogramCallback callback, void* context) {
  if (callback == nullptr || data == nullptr || w <= 0 || h <= 0) return;
  const std::uint32_t top = MaxSampleOf(p);
  const std::size_t bins = std::size_t{top} + 1;
  const std::uint32_t channels = p.channels;
  const bool oneHistogram = grey || channels == 1;
  // 8-bit counts live on the stack; deep images need up to 3 x 65,536 counters.
  std::uint32_t small[3 * 256];
  std::vector<std::uint32_t> large;
  std::uint32_t* h0 = small;
  const std::size_t total = bins * (oneHistogram ? 1 : 3);
  // 8-bit colour needs exactly 768 counters and fits the stack array; 12-bit colour needs 3 x 4096
  // = 12288 and goes to the heap.
  if (total > std::size(small)) {
    large.assign(total, 0);
    h0 = large.data();
  } else {
    std::fill(small, small + total, 0u);
  }
  auto at = [top](std::uint32_t v) { return std::min(v, top); };
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  const ColourOrder order = OrderOf(p);
  for (std::int32_t r = 0; r < h; ++r) {
    const T* px = data + pitch * static_cast<std::size_t>(r);
    if (oneHistogram) {
      for (std::int32_t x = 0; x < w; ++x, px += channels) ++h0[at(px[0])];
    } else {
      for (std::int32_t x = 0; x < w; ++x, px += channels) {
        // The three histograms lie one after another as red, green, blue, whatever the sample
        // order in the image.
        ++h0[at(px[order.red])];
        ++h0[bins + at(px[1])];
        ++h0[2 * bins + at(px[order.blue])];
      }
    }
  }
  const std::uint32_t depth = sizeof(T) == 1 ? 8u : p.bitDepth;
  // The counters are local, so the pointer is valid only during the call. A 12-bit grey image is
  // reported as 0x800C, a colour one as 12.
  callback(h0, oneHistogram ? depth + 0x8000u : depth, context);
}

template <class T>
void BlinkAeRect(Pipeline<T>& p, T* data, std::int32_t w, std::int32_t h) {
  // Counted before the early return, so the blink rhythm advances even on frames with nothing to
  // draw.
  const std::uint32_t c = p.blinkCount++;
  if (c % 4 == 0 || data == nullptr || w <= 0 || h <= 0) return;
  // The rectangle is in pixels of the full frame; a cropped or binned output is smaller,
  // so only the part inside this image is drawn.
  const std::int32_t left = std::max(p.aeRect.left, 0);
  const std::int32_t right = std::min(p.aeRect.right, w);
  const std::int32_t top = std::max(p.aeRect.top, 0);
  const std::int32_t bottom = std::min(p.aeRect.bottom, h);
  if (left >= right || top >= bottom) return;
  const std::uint32_t channels = p.channels;
  const std::uint32_t colour = channels >= 3 ? 3 : 1;
  const T top_value = static_cast<T>(MaxSampleOf(p));
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  for (std::int32_t y = top; y < bottom; ++y) {
    // Rectangle rows count from the top while the image is stored bottom-up: with h = 480, y = 0
    // is stored row 479.
    T* row = data + pitch * static_cast<std::size_t>(h - 1 - y);
    for (std::int32_t x = left; x < right; ++x) {
      T* px = row + static_cast<std::size_t>(x) * channels;
      // At 12 bits a sample of 100 becomes 3995. The min keeps a sample above the limit from
      // wrapping below zero; it becomes 0. A fourth sample is left alone.
      for (std::uint32_t k = 0; k < colour; ++k) px[k] = static_cast<T>(top_value - std::min(px[k], top_value));
    }
  }
}

template <class T>
void GreyToOutput(Pipeline<T>& p, bool still, std::int32_t w, std::int32_t h, const T* source, void* out) {
  // One snapshot serves both hooks, so a change during the frame cannot pair a function with
  // another's context.
  const InstalledHooks hooks = TakeInstalledHooks(p);
  if (hooks.frame != nullptr) {
    hooks.frame(kFrameHookDemosaic, still, kFourccYYYY, w, h, source, p.pixelFormat, hooks.frameContext);
  }
  if (hooks.demosaic != nullptr) {
    hooks.demosaic(kFourccYYYY, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), source, out,
                   p.bitDepth, hooks.demosaicContext);
    // The outside demosaic replaces the copy entirely. Both hooks run before the checks below and
    // may therefore receive null pointers.
    return;
  }
  if (source == nullptr || out == nullptr || w <= 0 || h <= 0) return;
  T* image = static_cast<T*>(out);
  const std::uint32_t channels = p.channels;
  const std::size_t pitch = OutputRowPitch<T>(w, channels);
  for (std::int32_t i = 0; i < h; ++i) {
    // The source is packed at w samples per row, unlike the output, whose pitch comes from
    // OutputRowPitch.
    const T* src = source + static_cast<std::size_t>(i) * static_cast<std::size_t>(w);
    T* row = image + pitch * static_cast<std::size_t>(p.upsideDown != 0 ? i : h - 1 - i);
    switch (channels) {
      case 1:
        std::copy(src, src + w, row);
        break;
      case 3:
        for (std::int32_t x = 0; x < w; ++x, row += 3) row[0] = row[1] = row[2] = src[x];
        break;
      default:
        for (std::int32_t x = 0; x < w; ++x, row += 4) {
          row[0] = row[1] = row[2] = src[x];
          row[3] = 0;
        }
        break;
    }
  }
}

// The template bodies are visible only in this source file, so every template declared in the
// header needs a line here or other files fail to link.
#define VONDRA_STAGES_INSTANTIATE(T)                                                                            \
  template bool AwbDue<T>(Pipeline<T>&);                                                                        \
  template void NotifyWhiteBalance<T>(Pipeline<T>&);                                                            \
  template void FrameHistograms<T>(Pipeline<T>&, bool, const T*, std::int32_t, std::uint32_t, bool,            \
                                   std::uint32_t (*)[256], bool);                                               \
  template void SumBandHistograms<T>(Pipeline<T>&);                                                             \
  template void OutputHistogram<T>(Pipeline<T>&, const T*, std::int32_t, std::int32_t, bool,                   \
                                   OutputHistogramCallback, void*);                                             \
  template void BlinkAeRect<T>(Pipeline<T>&, T*, std::int32_t, std::int32_t);                                   \
  template void GreyToOutput<T>(Pipeline<T>&, bool, std::int32_t, std::int32_t, const T*, void*);

VONDRA_STAGES_INSTANTIATE(std::uint8_t)
VONDRA_STAGES_INSTANTIATE(std::uint16_t)
#undef VONDRA_STAGES_INSTANTIATE

}  // namespace vondra
