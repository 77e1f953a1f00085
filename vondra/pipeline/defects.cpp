/*
 * Deals with bad sensor pixels in three ways. Entries from static defect tables are prepared per
 * crop into a cache that is cleared under defectLock. Hot pixels are collected from a dark frame
 * into p.hotPixels and later replaced by the average of four neighbours, with dfcLock guarding
 * that list. The dynamic test keeps no list: it compares each pixel with its neighbours on the
 * spot, using two percentage thresholds.
 */
#include "pipeline/defects.h"

#include <algorithm>
#include <mutex>

#include "kernels/bayer.h"
#include "kernels/pixel_kernels.h"
#include "pipeline/correction_file.h"
#include "pipeline/library_services.h"
#include "pipeline/static_defects.h"

namespace vondra {

// Takes no lock itself, and returns the same entry it was given, so the result lives as long as
// the caller's entry.
template <class T>
DefectCacheEntry& CalDefect(Pipeline<T>& p, DefectCacheEntry& entry, const DefectTable& table, std::int32_t width,
                            std::int32_t height, const Rect32* crop) {
  PrepareDefectEntries(entry, table, width, height, crop, p.model.Monochrome() ? 1 : 2, *p.services);
  return entry;
}

template <class T>
void PL_DefectClear(Pipeline<T>& p) {
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s", "PL_DefectClear");
  // The grab thread may be correcting a frame with these entries.
  std::lock_guard<std::mutex> guard(p.defectLock);
  // Assigning a default entry drops the old contents while the array slots themselves stay in
  // place.
  for (auto& array : p.defectCache) {
    for (DefectCacheEntry& entry : array) entry = DefectCacheEntry{};
  }
}

template <class T>
void PL_SetDefectEnable(Pipeline<T>& p, std::uint32_t value) {
  // Only the low byte counts: 0x100 switches the correction off, 0x101 switches it on.
  const std::uint8_t on = static_cast<std::uint8_t>(value & 0xFF);
  if (p.services->Wants(kTraceDebugClass)) p.services->Printf("%s: %d", "PL_SetDefectEnable", on);
  LockedSettings locked(p);
  if (on != 0) {
    locked->flags |= settings_flags::kStaticDefect;
  } else {
    locked->flags &= ~settings_flags::kStaticDefect;
  }
}

template <class T>
HRESULT PL_SetDynamicDefect(Pipeline<T>& p, std::uint16_t t1, std::uint16_t t2) {
  if (p.services->Wants(kTraceDebugClass)) {
    p.services->Printf("%s: %hu, %hu", "PL_SetDynamicDefect", t1, t2);
  }
  // Checked before the settings are locked, so a rejected call changes neither threshold. The
  // limit also lets both values fit the 8-bit fields below.
  if (t1 > 100 || t2 > 100) return E_INVALIDARG;
  LockedSettings locked(p);
  if (t1 == locked->defectT1 && t2 == locked->defectT2) return S_FALSE;
  locked->defectT1 = static_cast<std::uint8_t>(t1);
  locked->defectT2 = static_cast<std::uint8_t>(t2);
  return S_OK;
}

namespace {

// Phases from this value up are searched as grey, without colour weights.
constexpr std::uint8_t kNoMosaic = 4;

// True only in the 8-bit pipeline; 16-bit frames are handled as a single plane whatever the pixel
// format.
template <class T>
bool ThreeChannelFrame(const Pipeline<T>& p) {
  return sizeof(T) == 1 && CorrectionPlanes(p.pixelFormat) == 3;
}

// Luma weights of BT.601; a colour that is neither red nor green gets the blue weight.
double Weight(std::uint8_t colour) {
  return colour == kBayerRed ? 0.299 : colour == kBayerGreen ? 0.587 : 0.114;
}

// The dynamic test of every pixel of an image of `channels` samples per pixel, of which
// the first `tested` are examined, rows `pitch` samples apart.
template <class T>
void DynamicPass(T* image, std::int32_t w, std::int32_t h, std::size_t pitch, std::uint32_t channels,
                 std::uint32_t tested, std::uint32_t t1, std::uint32_t t2) {
  // A zero threshold disables its half of the test, since no sample is below zero, so two zeros
  // leave nothing to do.
  if (image == nullptr || (t1 == 0 && t2 == 0) || h <= 2 || w <= 2) return;
  const double f1 = t1 / 100.0, f2 = t2 / 100.0;
  auto at = [&](std::int32_t x, std::int32_t y, std::uint32_t c) -> T& {
    return image[static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * channels + c];
  };
  T around[8];
  for (std::int32_t y = 1; y <= h - 2; ++y) {
    for (std::int32_t x = 1; x <= w - 2; ++x) {
      for (std::uint32_t c = 0; c < tested; ++c) {
        const double a = at(x, y, c);
        int n = 0, cold = 0, hot = 0;
        // Steps of 2 reach the nearest samples of the same colour in a Bayer mosaic. Near the
        // edges fewer than eight exist: pixel (1, 1) of a large frame has three.
        for (int dy = -2; dy <= 2; dy += 2) {
          for (int dx = -2; dx <= 2; dx += 2) {
            const std::int32_t nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const T f = at(nx, ny, c);
            around[n++] = f;
            // With t1 = 50 and a neighbour of 100, the pixel counts as cold below 50. With t2 = 50
            // and a pixel of 200, it counts as hot against neighbours below 100.
            if (a < f * f1) {
              ++cold;
            } else if (f < a * f2) {
              ++hot;
            }
          }
        }
        // The verdict must be unanimous, so one similar neighbour is enough to keep fine detail
        // such as a thin line.
        if (n == 0 || (cold != n && hot != n)) continue;
        // Insertion sort of at most eight values.
        for (int i = 1; i < n; ++i) {
          const T v = around[i];
          int j = i;
          for (; j > 0 && around[j - 1] > v; --j) around[j] = around[j - 1];
          around[j] = v;
        }
        // Takes the median; for an even count, the two middle values are averaged, rounding down:
        // 15 and 18 give 16. The write is in place, so pixels further right and below are compared
        // with the corrected value, and the result depends on the scan order.
        at(x, y, c) = (n & 1) ? around[n / 2]
                              : static_cast<T>((std::uint32_t{around[n / 2 - 1]} + around[n / 2]) >> 1);
      }
    }
  }
}

}  // namespace

// Appends without clearing, so earlier finds stay in the list. The margin of 2 matches the largest
// neighbour distance in FixHotPixels, and the 5 x 5 minimum leaves at least one pixel to search.
template <class T>
void FindHotPixels(Pipeline<T>& p, const T* dark, std::int32_t w, std::int32_t h, std::uint8_t phase) {
  if (dark == nullptr || w < 5 || h < 5) return;
  const bool mono = phase >= kNoMosaic || p.model.Monochrome();
  auto weighted = [&](std::int32_t x, std::int32_t y) {
    const double v = dark[static_cast<std::size_t>(y) * w + x];
    return mono ? v : v * Weight(BayerColourAt(phase, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)));
  };
  double sum = 0;
  for (std::int32_t y = 2; y < h - 2; ++y) {
    for (std::int32_t x = 2; x < w - 2; ++x) sum += weighted(x, y);
  }
  // The whole frame's pixel count divides the interior's sum.
  double scale = 1;
  // Brings deeper samples to 8-bit levels, in which the limits 64 and 16 below are expressed: at
  // 12 bits the divisor is 16, so a sample of 320 counts as 20.
  if (sizeof(T) == 2 && p.bitDepth > 8) scale = static_cast<double>(1u << (std::min<std::uint32_t>(p.bitDepth, 16) - 8));
  const double mean = sum / (static_cast<double>(w) * h) / scale;
  if (mean > 64) return;  // too bright a dark frame to tell
  // List coordinates are 16-bit, so the search stops at 65535 rather than let the casts wrap.
  for (std::int32_t y = 2; y < h - 2 && y <= 0xFFFF; ++y) {
    for (std::int32_t x = 2; x < w - 2 && x <= 0xFFFF; ++x) {
      // The weights apply here too, so the raw level needed differs by colour. With a mean of 4,
      // an 8-bit pixel is listed from 35 in green, 67 in red and 176 in blue.
      if (weighted(x, y) / scale > mean + 16) {
        p.hotPixels.emplace_back(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
      }
    }
  }
}

// Pixels are replaced in list order and in place, so a listed pixel next to another may average an
// already corrected value.
template <class T>
void FixHotPixels(Pipeline<T>& p, T* frame, std::int32_t width, std::int32_t height) {
  if (frame == nullptr || width <= 0 || height <= 0 || !p.values.enableDefect ||
      (p.frame.settings.flags & settings_flags::kStaticDefect) == 0) {
    return;
  }
  std::lock_guard<std::mutex> guard(p.dfcLock);
  if (ThreeChannelFrame(p)) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(frame);
    const std::size_t pitch = OutputRowPitch<std::uint8_t>(width, p.channels);
    const std::size_t step = p.channels;
    for (const auto& [x, y] : p.hotPixels) {
      // The list may hold positions from a frame of another size; those without all four
      // neighbours inside this frame are skipped.
      if (x < 1 || y < 1 || x + 1 >= width || y + 1 >= height) continue;
      std::uint8_t* px = bytes + std::size_t{y} * pitch + std::size_t{x} * step;
      const std::uint8_t* up = px - pitch;
      const std::uint8_t* down = px + pitch;
      const std::uint8_t* left = px - step;
      const std::uint8_t* right = px + step;
      // Each pixel already holds all three colours, so direct neighbours serve; a fourth sample,
      // if present, is left as it was.
      for (std::size_t c = 0; c < 3; ++c) {
        px[c] = static_cast<std::uint8_t>((std::uint32_t{up[c]} + down[c] + left[c] + right[c]) >> 2);
      }
    }
    return;
  }
  // On a mosaic the nearest pixel of the same colour along a row or column is two away.
  const std::int32_t d = p.model.Monochrome() ? 1 : 2;
  const std::size_t pitch = static_cast<std::size_t>(width);
  for (const auto& [x, y] : p.hotPixels) {
    if (x < d || y < d || x + d >= width || y + d >= height) continue;
    T* px = frame + std::size_t{y} * pitch + x;
    const std::size_t up = d * pitch;
    *px = static_cast<T>((std::uint32_t{*(px - up)} + *(px + up) + *(px - d) + *(px + d)) >> 2);
  }
}

// The fourth sample of each pixel is stepped over but neither tested nor changed.
template <class T>
void DynamicDefect(T* image, std::int32_t width, std::int32_t height, std::uint32_t t1, std::uint32_t t2) {
  DynamicPass(image, width, height, OutputRowPitch<T>(width, 4), 4, 3, t1, t2);
}
template <class T>
void DynamicDefectRgb(T* image, std::int32_t width, std::int32_t height, std::uint32_t t1, std::uint32_t t2) {
  DynamicPass(image, width, height, OutputRowPitch<T>(width, 3), 3, 3, t1, t2);
}
template <class T>
void DynamicDefectMono(T* image, std::int32_t width, std::int32_t height, std::uint32_t t1, std::uint32_t t2) {
  // Raw rows are packed without padding. The clamp keeps a negative width from becoming a huge
  // pitch before DynamicPass rejects it.
  DynamicPass(image, width, height, static_cast<std::size_t>(std::max(width, 0)), 1, 1, t1, t2);
}

// The template bodies are visible only in this source file, so a function called from elsewhere
// must be listed here or linking fails.
#define VONDRA_DEFECT_INSTANTIATE(T)                                                                           \
  template DefectCacheEntry& CalDefect<T>(Pipeline<T>&, DefectCacheEntry&, const DefectTable&, std::int32_t,   \
                                          std::int32_t, const Rect32*);                                        \
  template void PL_DefectClear<T>(Pipeline<T>&);                                                               \
  template void PL_SetDefectEnable<T>(Pipeline<T>&, std::uint32_t);                                            \
  template HRESULT PL_SetDynamicDefect<T>(Pipeline<T>&, std::uint16_t, std::uint16_t);                         \
  template void FindHotPixels<T>(Pipeline<T>&, const T*, std::int32_t, std::int32_t, std::uint8_t);            \
  template void FixHotPixels<T>(Pipeline<T>&, T*, std::int32_t, std::int32_t);                                               \
  template void DynamicDefect<T>(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);                \
  template void DynamicDefectRgb<T>(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);             \
  template void DynamicDefectMono<T>(T*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t);

VONDRA_DEFECT_INSTANTIATE(std::uint8_t)
VONDRA_DEFECT_INSTANTIATE(std::uint16_t)
#undef VONDRA_DEFECT_INSTANTIATE

}  // namespace vondra
