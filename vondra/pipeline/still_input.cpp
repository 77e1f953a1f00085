#include "pipeline/still_input.h"

#include <algorithm>
#include <mutex>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "kernels/pixel_kernels.h"
#include "pipeline/color.h"
#include "pipeline/defects.h"
#include "pipeline/demosaic_dispatch.h"
#include "pipeline/frame_stages.h"
#include "pipeline/level_range.h"
#include "pipeline/post_stage.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/static_defects.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"
#include "pipeline/yuv_tables.h"

namespace vondra {
namespace {

bool IsRawFormat(std::uint8_t f) { return f <= 4 || (f >= 12 && f <= 19); }
bool IsGmcyFormat(std::uint8_t f) { return f == 9 || f == 10; }
bool IsYuvFamily(std::uint8_t f) { return f == 5 || f == 6 || f == 7 || f == 11 || (f >= 24 && f <= 28); }
constexpr std::uint8_t kRgb888 = 8;

// Stills take the plain form of every stage: the accelerated ones would rebuild the
// video's cached look-up tables for the still's size and back again.
template <class T>
class PlainStagesOnly {
 public:
  explicit PlainStagesOnly(Pipeline<T>& p) : p_(p), ipp_(p.useIpp), ippLut_(p.useIppLut) {
    p.useIpp = 0;
    p.useIppLut = 0;
  }
  ~PlainStagesOnly() {
    p_.useIpp = ipp_;
    p_.useIppLut = ippLut_;
  }
  PlainStagesOnly(const PlainStagesOnly&) = delete;
  PlainStagesOnly& operator=(const PlainStagesOnly&) = delete;

 private:
  Pipeline<T>& p_;
  std::uint8_t ipp_, ippLut_;
};

// The vignetting tables of the still's size, built for this one correction.
template <class T>
void VignetStill(Pipeline<T>& p, T* image, std::int32_t w, std::int32_t h) {
  std::vector<std::int32_t> radius;
  std::vector<double> gain;
  try {
    radius.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    gain.resize(static_cast<std::size_t>(std::max(VignetRadiusCount(w, h), 1)), 1.0);
  } catch (const std::bad_alloc&) {
    return;  // no memory for the tables: the still goes without vignetting correction
  }
  BuildVignetTables(p, w, h, radius.data(), gain.data());
  const std::size_t pitch = OutputRowPitch<T>(w, p.channels);
  if (p.bgr) {
    VignetCorrectBgr(image, w, static_cast<std::uint32_t>(h), pitch, p.channels, radius.data(), gain.data(),
                     gain.size(), p.bitDepth);
  } else {
    VignetCorrectRgb(image, w, static_cast<std::uint32_t>(h), pitch, p.channels, radius.data(), gain.data(),
                     gain.size(), p.bitDepth);
  }
}

template <class T>
bool LevelRangeNeutral(const Pipeline<T>& p, bool grey) {
  const LevelTables<T>* level = p.frame.level.get();
  return level == nullptr || !(grey ? level->greyActive : level->colourActive);
}

// The still sequence on `work` (the output image in the pipeline's sample type). `raw`
// is the input frame; for RGB and converted YUV input it is `work` itself.
template <class T>
void StillStages(Pipeline<T>& p, T* raw, T* work, std::int32_t w, std::int32_t h, bool rawInput) {
  p.frame = TakeFrameTables(p);
  const PipelineSettings& s = p.frame.settings;
  const std::uint64_t flags = p.model.flags;
  const bool monoModel = p.model.Monochrome();
  const bool isp = (flags & model_flags::kIsp) != 0;
  const std::uint8_t phase = rawInput ? p.bayerPhase : 4;
  const bool grey = s.monochrome != 0 || p.channels == 1;
  const std::uint32_t worker = p.bands.count;
  const std::size_t samples = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

  if (const InstalledHooks hooks = TakeInstalledHooks(p); hooks.frame != nullptr) {
    hooks.frame(kFrameHookFirst, true, kFourccYYYY, w, h, raw, p.pixelFormat, hooks.frameContext);
  }

  const std::uint16_t* level = s.blackLevel;
  if ((level[0] != 0 || level[1] != 0 || level[2] != 0) && p.hwBlackBalance == 0) {
    std::uint16_t levels[3];
    for (int c = 0; c < 3; ++c) levels[c] = sizeof(T) == 1 ? static_cast<std::uint8_t>(level[c]) : level[c];
    if (rawInput && monoModel) {
      // A mono sensor has one level, subtracted as the grey video driver does.
      if constexpr (sizeof(T) == 1) {
        kernels::SubtractSat8(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw,
                              static_cast<std::uint8_t>(levels[0]), p.useSimd != 0);
      } else {
        kernels::SubtractSat16(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), raw, levels[0],
                               p.useSimd != 0);
      }
    } else if (rawInput) {
      BlackSubtractBayer(p, phase, levels, w, h, raw);
    } else {
      BlackSubtractRgb(p, levels, w, h, work);
    }
  }

  if (!monoModel && p.values.pipelineWB && p.frame.wb->wbActive && !isp) {
    if (rawInput) {
      WbLutBayer(p, phase, w, h, raw);
    } else {
      WbLutRgb(p, w, h, work);
    }
  }

  if (rawInput) {
    if (p.frame.hostLut != nullptr && (s.enableMask & kEnableHostLut) != 0) {
      const T* lut = p.frame.hostLut;
      for (std::size_t i = 0; i < samples; ++i) raw[i] = lut[raw[i]];
    }
    if (monoModel) {
      DynamicDefectMono(raw, w, h, s.defectT1, s.defectT2);
      GreyToOutput(p, true, w, h, raw, work);
    } else {
      Demosaic(p, true, phase, p.channelMap, s.stillDemosaic, w, h, raw, work);
    }
  }

  if (s.vignetEnable != 0) VignetStill(p, work, w, h);

  if (monoModel) {
    if (p.frame.tone->active) {
      const auto& table = p.frame.tone->toneLut;
      LutGrey(table.data(), table.size(), work, w, static_cast<std::uint32_t>(h), p.channels);
    }
  } else {
    ColorStage(p, work, w, static_cast<std::uint32_t>(h));
  }

  if ((flags & model_flags::kHardwareLevelRange) == 0 && !LevelRangeNeutral(p, grey)) {
    LevelRangeStage(p, work, w, static_cast<std::uint32_t>(h), worker, grey);
  }

  if (p.model.toneCurve != 0 && (!isp || p.forceSoftIsp != 0)) {
    ToneStage(p, work, w, static_cast<std::uint32_t>(h), worker, grey);
  }

  Sharpen(p, work, w, h);

  if (!monoModel) {
    if (p.channels == 4) {
      DynamicDefect(work, w, h, s.defectT1, s.defectT2);
    } else if (p.channels == 3) {
      DynamicDefectRgb(work, w, h, s.defectT1, s.defectT2);
    }
  }
}

// Non-raw input must already lie in the output (the snap path converts RGB888 and YUV
// frames there first); anything else has no conversion and would be processed as
// whatever the output buffer held.
bool UsableInput(bool rawInput, const void* raw, const void* out) { return rawInput || raw == out; }

// The caller sized the output by its bit count; an image of more bits per pixel than
// that would run past the buffer. 0 means no finishing and no size to check.
bool FitsBits(std::uint32_t channels, std::uint32_t sampleBits, std::uint8_t bits) {
  return bits == 0 || channels * sampleBits <= bits;
}

// Writes the pixels of a packed 4:2:2 frame as 3-byte pixels in rows padded to a
// multiple of 4 bytes (the layout the RGB stages read), in the source's row order.
// Each group of four bytes is two pixels; `pixel` computes one pixel's three bytes from
// a group and the pixel's index in it. A frame of an odd pixel count leaves its last
// pixel unwritten.
template <class Pixel>
void Convert422(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h, Pixel pixel) {
  if (!source || !destination || w <= 0 || h <= 0) return;
  const std::size_t groups = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) / 2;
  const std::size_t pitch = kernels::PaddedRowBytes8(static_cast<std::uint32_t>(w), 3);
  std::uint8_t* row = destination;
  std::uint8_t* px = row;
  std::int32_t column = 0;
  for (std::size_t g = 0; g < groups; ++g, source += 4) {
    for (int k = 0; k < 2; ++k) {
      pixel(source, k, px);
      px += 3;
      if (++column == w) {
        column = 0;
        row += pitch;
        px = row;
      }
    }
  }
}

std::uint8_t Clamp255(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The three bytes of one pixel from its luma and the group's two chroma bytes, in the
// order of the conversion tables: cb feeds the first byte, cr the third.
void YuvPixel(std::uint8_t y, std::uint8_t cb, std::uint8_t cr, std::uint8_t* px) {
  const std::int32_t l = yuv::kY[y];
  px[0] = Clamp255(l + yuv::kK1596[cb]);
  px[1] = Clamp255(l - yuv::kK391[cb] - yuv::kK813[cr]);
  px[2] = Clamp255(l + yuv::kK2018[cr]);
}

std::uint32_t SaturatedBytes(std::int32_t w, std::int32_t h, std::uint32_t bytesPerPixel) {
  if (w <= 0 || h <= 0) return 0;
  const std::uint64_t n = std::uint64_t(w) * std::uint64_t(h) * bytesPerPixel;
  // A size that does not fit must make an allocation fail, never wrap to a small one.
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

}  // namespace

bool PL_ProcessStill(Pipeline<std::uint8_t>& p, std::uint8_t* raw, std::uint8_t* out, std::uint8_t bits,
                     std::int32_t w, std::int32_t h) {
  if (!raw || !out || w <= 0 || h <= 0) return false;
  const bool rawInput = IsRawFormat(p.pixelFormat);
  if (!UsableInput(rawInput, raw, out)) return false;
  if (!FitsBits(p.channels, 8, bits)) return false;
  PlainStagesOnly<std::uint8_t> plain(p);
  StillStages(p, raw, out, w, h, rawInput);
  // The 8-bit pipeline writes 8-bit samples whatever the caller's bit count, so the
  // finishing stages treat the image as 8-bit.
  if (bits != 0) PL_PostStage(p, out, nullptr, w, h, p.frame.settings.monochrome != 0);
  return true;
}

bool PL_ProcessStill(Pipeline<std::uint16_t>& p, std::uint16_t* raw, void* out, std::uint8_t bits, std::int32_t w,
                     std::int32_t h) {
  if (!raw || !out || w <= 0 || h <= 0) return false;
  // Deep frames come from the sensor's mosaic only; no conversion feeds this pipeline.
  if (!IsRawFormat(p.pixelFormat)) return false;
  const bool wideKind = p.outputKind == kOutputRgb48 || p.outputKind == kOutputGrey16 || p.outputKind == kOutputRgb64;
  // The stages work in the output itself when the caller asked for 16-bit samples,
  // else in a 16-bit image of this call that ends as 8-bit samples in the output.
  const bool wideOut = bits == 16 || bits == 48 || bits == 64 || (bits == 0 && wideKind);
  if (!FitsBits(p.channels, wideOut ? 16 : 8, bits)) return false;
  PlainStagesOnly<std::uint16_t> plain(p);
  if (wideOut) {
    auto* image = static_cast<std::uint16_t*>(out);
    StillStages(p, raw, image, w, h, true);
    if (bits == 0) return true;
    const bool grey = p.frame.settings.monochrome != 0;
    if (wideKind) {
      // 16-bit output kinds hand their one 16-bit image over as the first image.
      PL_PostStage(p, reinterpret_cast<std::uint8_t*>(image), nullptr, w, h, grey);
    } else {
      PL_PostStage(p, nullptr, image, w, h, grey);
    }
    return true;
  }
  AlignedBuffer<std::uint16_t> work;
  try {
    work.Allocate(OutputRowPitch<std::uint16_t>(w, p.channels) * static_cast<std::size_t>(h));
  } catch (const std::bad_alloc&) {
    if (p.services->Wants(kTraceErrorClass)) p.services->Printf("%s: no memory, %d x %d", "PL_ProcessStill", w, h);
    return false;
  }
  StillStages(p, raw, work.data(), w, h, true);
  auto* out8 = static_cast<std::uint8_t*>(out);
  kernels::Depth16To8(work.data(), out8, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), p.channels,
                      p.bitDepth, p.useSimd != 0);
  work.Release();
  // A 16-bit output kind takes only 16-bit images in its finishing stages; its 8-bit
  // still (a caller that offered only an 8-bit buffer) stays unfinished.
  if (bits != 0 && !wideKind) PL_PostStage(p, out8, nullptr, w, h, p.frame.settings.monochrome != 0);
  return true;
}

template <class T>
void PL_CorrectDefects(Pipeline<T>& p, const DefectTable* table, std::int32_t width, std::int32_t height, T* data,
                       const Rect32* roi) {
  if (!table || !data || !p.values.enableDefect) return;
  {
    // Runs on the grab thread, outside the frame snapshot.
    LockedSettings locked(p);
    if ((locked->flags & settings_flags::kStaticDefect) == 0) return;
  }
  // The table's index and flag select the cache slot; a table from elsewhere cannot
  // reach outside the cache.
  if (table->idx >= std::size(p.defectCache[0]) || table->raw >= std::size(p.defectCache)) return;
  const std::uint8_t format = p.pixelFormat;
  // Packed raw frames arrive here unpacked to 16-bit samples (video frames of those
  // formats are not corrected at grab time at all).
  const bool plane = IsRawFormat(format) || IsGmcyFormat(format);
  const bool yuv = format == 6 || format == 11;
  if (!plane && !yuv && format != kRgb888) return;  // YUV layouts without a settled rule
  const std::int32_t spacing = plane && !p.model.Monochrome() ? 2 : 1;
  // PL_DefectClear may come from the caller's thread while this frame is corrected.
  std::lock_guard<std::mutex> guard(p.defectLock);
  DefectCacheEntry& entry = p.defectCache[table->raw][table->idx];
  if (!PrepareDefectEntries(entry, *table, width, height, roi, spacing, *p.services)) return;
  const std::int32_t w = entry.rect.right - entry.rect.left;
  const std::int32_t h = entry.rect.bottom - entry.rect.top;
  if (entry.count <= 0 || w <= 0 || h <= 0) return;
  if (plane) {
    FixDefectsPlane(entry.entries.get(), entry.count, w, h, spacing, data);
  } else if (yuv) {
    DefectFixYuv(entry.entries.get(), entry.count, w, h, format, reinterpret_cast<std::uint8_t*>(data));
  } else {
    DefectFixRgb24(entry.entries.get(), entry.count, w, h, reinterpret_cast<std::uint8_t*>(data));
  }
}

// Groups V U Y1 Y0: the first pixel takes the last luma byte.
void VuyyToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h) {
  Convert422(source, destination, w, h, [](const std::uint8_t* b, int k, std::uint8_t* px) {
    YuvPixel(k == 0 ? b[3] : b[2], b[1], b[0], px);
  });
}

// Groups U Y0 V Y1.
void UyvyToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h) {
  Convert422(source, destination, w, h, [](const std::uint8_t* b, int k, std::uint8_t* px) {
    YuvPixel(k == 0 ? b[1] : b[3], b[0], b[2], px);
  });
}

// Pixels U Y V, each with its own chroma: the 4:4:4 form of UYVY's byte order.
void Yuv444ToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h) {
  if (!source || !destination || w <= 0 || h <= 0) return;
  const std::size_t pitch = kernels::PaddedRowBytes8(static_cast<std::uint32_t>(w), 3);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* px = destination + pitch * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < w; ++x, source += 3, px += 3) YuvPixel(source[1], source[0], source[2], px);
  }
}

// Groups Y0 U Y1 V: the same pixels as UYVY with luma and chroma bytes exchanged, so a
// scene gives the same image in either layout.
void YuyvToRgb24(const std::uint8_t* source, std::uint8_t* destination, std::int32_t w, std::int32_t h) {
  Convert422(source, destination, w, h, [](const std::uint8_t* b, int k, std::uint8_t* px) {
    YuvPixel(k == 0 ? b[0] : b[2], b[1], b[3], px);
  });
}

// Rows move towards the start of the buffer only (the destination of row r never lies
// after its source), so a forward pass with memmove is safe in place. A rectangle that
// does not lie inside the source image is refused whole: the frame is left as it is.
void CopyRoiRows(std::uint8_t* buffer, std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                 std::uint32_t height, std::uint32_t left, std::uint32_t top, std::uint32_t bytesPerPixel,
                 std::uint32_t trailerBytes) {
  if (!buffer || bytesPerPixel == 0) return;
  if (std::uint64_t{left} + width > sourceWidth || std::uint64_t{top} + height > sourceHeight) return;
  const std::size_t sourcePitch = std::size_t{sourceWidth} * bytesPerPixel;
  const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
  const std::size_t skip = std::size_t{left} * bytesPerPixel;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = buffer + (std::size_t{top} + y) * sourcePitch + skip;
    std::uint8_t* to = buffer + std::size_t{y} * rowBytes;
    if (from != to) std::memmove(to, from, rowBytes);
  }
  if (trailerBytes) {
    const std::uint8_t* trailer = buffer + sourcePitch * sourceHeight;
    std::memmove(buffer + rowBytes * height, trailer, trailerBytes);
  }
}

std::uint32_t ImageBytes8(std::int32_t w, std::int32_t h, std::uint8_t pixelFormat) {
  const std::uint32_t bytesPerPixel = pixelFormat == kRgb888 ? 3 : IsYuvFamily(pixelFormat) ? 2 : 1;
  return SaturatedBytes(w, h, bytesPerPixel);
}

std::uint32_t ImageBytes16(std::int32_t w, std::int32_t h, std::uint8_t pixelFormat) {
  const std::uint32_t bytesPerPixel = pixelFormat == kRgb888 ? 3 : IsYuvFamily(pixelFormat) ? 2 : 1;
  return SaturatedBytes(w, h, 2 * bytesPerPixel);
}

template void PL_CorrectDefects<std::uint8_t>(Pipeline<std::uint8_t>&, const DefectTable*, std::int32_t,
                                              std::int32_t, std::uint8_t*, const Rect32*);
template void PL_CorrectDefects<std::uint16_t>(Pipeline<std::uint16_t>&, const DefectTable*, std::int32_t,
                                               std::int32_t, std::uint16_t*, const Rect32*);

}  // namespace vondra
