#include "pipeline/frame_drivers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "kernels/pixel_kernels.h"
#include "pipeline/color.h"
#include "pipeline/corrections.h"
#include "pipeline/defects.h"
#include "pipeline/demosaic_dispatch.h"
#include "pipeline/demosaic_kernels.h"
#include "pipeline/frame_stages.h"
#include "pipeline/level_range.h"
#include "pipeline/post_stage.h"
#include "pipeline/sharpen_vignet.h"
#include "pipeline/tone.h"
#include "pipeline/white_balance.h"

namespace vondra {
namespace {

// Phase code of the calibration steps of a frame without a mosaic.
constexpr std::uint8_t kNoMosaic = 4;

struct FrameGeometry {
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::uint8_t phase = 0;
  bool Valid() const { return w > 0 && h > 0; }
};

template <class T>
FrameGeometry GeometryOf(const Pipeline<T>& p, const Rect32* roi, std::uint8_t bin) {
  FrameGeometry g;
  g.w = p.width;
  g.h = p.height;
  g.phase = p.bayerPhase;
  if (roi != nullptr) {
    g.w = roi->right - roi->left;
    g.h = roi->bottom - roi->top;
    g.phase = BayerOrderAt(p.bayerPhase, roi->left, roi->top);
  }
  if (bin > 1) {
    g.w /= bin;
    g.h /= bin;
    g.w -= g.w & 1;
    g.h -= g.h & 1;
  }
  return g;
}

template <class T>
std::uint32_t MaxSampleOf(const Pipeline<T>& p) {
  return sizeof(T) == 1 ? 255u : kernels::MaxSample(p.bitDepth);
}

template <class T>
void CallFrameHook(Pipeline<T>& p, std::uint8_t code, bool still, const FrameGeometry& g, const T* raw) {
  const InstalledHooks hooks = TakeInstalledHooks(p);
  if (hooks.frame != nullptr) hooks.frame(code, still, kFourccYYYY, g.w, g.h, raw, p.pixelFormat, hooks.frameContext);
}

// Deep frames may carry samples above their bit depth (a zero-padded or corrupt frame);
// every table and histogram of the stages is indexed by sample value, so they are
// clamped before the first stage.
// Per-sample raw steps run as row bands on the band threads: `fn` gets one band's
// samples.
template <class T, class Fn>
void ForRawBands(Pipeline<T>& p, T* raw, const FrameGeometry& g, Fn fn) {
  struct Job {
    T* raw;
    std::size_t rowSamples;
    Fn* fn;
    static void Run(void* context, std::uint32_t first, std::uint32_t rows, std::uint32_t) {
      const auto& job = *static_cast<const Job*>(context);
      (*job.fn)(job.raw + first * job.rowSamples, rows * job.rowSamples);
    }
  } job{raw, static_cast<std::size_t>(g.w), &fn};
  PL_RunRows(p, static_cast<std::uint32_t>(g.h), RowJob{&Job::Run, &job});
}

template <class T>
void ClampRawDepth(Pipeline<T>& p, T* raw, const FrameGeometry& g) {
  if constexpr (sizeof(T) == 2) {
    if (p.bitDepth >= 16) return;
    const auto top = static_cast<std::uint16_t>(MaxSampleOf(p));
    // Samples are read in blocks and a block is written only when it holds one above the
    // depth: a sound frame's lines stay clean, which saves writing the frame back.
    ForRawBands(p, raw, g, [top](std::uint16_t* band, std::size_t n) {
      constexpr std::size_t kBlock = 64;
      std::size_t i = 0;
      for (; i + kBlock <= n; i += kBlock) {
        std::uint16_t high = 0;
        for (std::size_t k = 0; k < kBlock; ++k) high = std::max(high, band[i + k]);
        if (high <= top) continue;
        for (std::size_t k = 0; k < kBlock; ++k) band[i + k] = std::min(band[i + k], top);
      }
      for (; i < n; ++i) band[i] = std::min(band[i], top);
    });
  }
}

// Flat-field, dark-field and fixed-pattern steps of a raw or grey video frame, or of the
// RGB image of RGB and YUV formats. Still frames get none of them.
template <class T>
void RawCorrections(Pipeline<T>& p, T* raw, const FrameGeometry& g, std::uint8_t phase,
                    const PipelineFrameInfo* info) {
  const CorrectionFlags f = PL_CorrectionFlags(p);
  if (f.ffcCalibrating) PL_FfcAccumulate(p, raw, g.w, g.h, phase);
  if (f.ffcApply) PL_FfcApply(p, raw, g.w, g.h);
  const bool darkUsable = p.dfcFlaggedFramesOnly == 0 || (info != nullptr && (info->flags & kFrameFlagDarkFieldUsable));
  if (f.dfcCalibrating && darkUsable) PL_DfcAccumulate(p, raw, g.w, g.h, phase);
  if (f.dfcApply) {
    PL_DfcApply(p, raw, g.w, g.h);
    FixHotPixels(p, raw, g.w, g.h);
  }
  if (f.fpncCalibrating) PL_FpncAccumulate(p, raw, g.w, g.h, phase);
  if (f.fpncApply) PL_FpncApply(p, raw, g.w, g.h);
}

template <class T>
void BlackLevels(const Pipeline<T>& p, std::uint16_t levels[3]) {
  for (int c = 0; c < 3; ++c) {
    const std::uint16_t level = p.frame.settings.blackLevel[c];
    levels[c] = sizeof(T) == 1 ? static_cast<std::uint8_t>(level) : level;
  }
}

template <class T>
bool AnyBlackLevel(const Pipeline<T>& p) {
  const std::uint16_t* l = p.frame.settings.blackLevel;
  return l[0] != 0 || l[1] != 0 || l[2] != 0;
}

// The host's raw table. Its entries cover the samples of the bit depth; a sample beyond
// it (possible only for deep frames) takes the last entry.
template <class T>
void HostLutStage(Pipeline<T>& p, T* raw, const FrameGeometry& g) {
  if (p.frame.hostLut == nullptr || (p.frame.settings.enableMask & kEnableHostLut) == 0) return;
  const T* lut = p.frame.hostLut;
  const auto top = static_cast<T>(MaxSampleOf(p));
  ForRawBands(p, raw, g, [lut, top](T* band, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) band[i] = lut[std::min(band[i], top)];
  });
}

// The host's table on the three colour samples of every pixel of an output image.
void HostLutImage(const std::uint8_t* lut, std::uint8_t* image, std::int32_t w, std::int32_t h,
                  std::uint32_t channels) {
  const std::size_t pitch = OutputRowPitch<std::uint8_t>(w, channels);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* px = image + pitch * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < w; ++x, px += channels) {
      for (std::uint32_t k = 0; k < std::min(channels, 3u); ++k) px[k] = lut[px[k]];
    }
  }
}

template <class T>
bool VignetReady(const Pipeline<T>& p, const FrameGeometry& g) {
  return p.frameRoi == nullptr && p.frame.settings.vignetEnable != 0 && !p.vignetGain.empty() &&
         p.vignetRadius.size() >= static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h);
}

template <class T>
bool LevelRangeActive(const Pipeline<T>& p, bool grey) {
  if (p.model.flags & model_flags::kHardwareLevelRange) return false;
  const LevelTables<T>* level = p.frame.level.get();
  return level != nullptr && (grey ? level->greyActive : level->colourActive);
}

template <class T>
bool SoftwareTone(const Pipeline<T>& p) {
  return !p.model.HasIsp() || p.forceSoftIsp != 0;
}

template <class T>
void CallHistogramCallback(Pipeline<T>& p) {
  if (p.histogramCallback != nullptr) {
    p.histogramCallback(p.histograms[0], p.histograms[1], p.histograms[2], p.histograms[3], p.histogramContext);
  }
}

template <class T>
bool OutputHistogramWanted(Pipeline<T>& p) {
  std::lock_guard<std::mutex> lock(p.histogramLock);
  return p.outputHistogramCallback != nullptr;
}

template <class T>
void OutputHistogramStage(Pipeline<T>& p, const T* image, const FrameGeometry& g, bool grey) {
  // Under the lock the host sets the callback with: callback and context always belong
  // together, and a host that removes its callback gets control back only after a call
  // under way has returned, so it may free the context at once.
  std::lock_guard<std::mutex> lock(p.histogramLock);
  if (p.outputHistogramCallback == nullptr) return;
  if (p.outputHistogramLimiter && !p.outputHistogramLimiter->Accept()) return;
  OutputHistogram(p, image, g.w, g.h, grey, p.outputHistogramCallback, p.outputHistogramContext);
}

template <class T>
void DynamicDefectColour(Pipeline<T>& p, T* image, const FrameGeometry& g) {
  const PipelineSettings& s = p.frame.settings;
  // The colour forms read 3 or 4 samples per pixel; one-sample output has no colour form.
  if (p.channels == 4) {
    DynamicDefect(image, g.w, g.h, s.defectT1, s.defectT2);
  } else if (p.channels == 3) {
    DynamicDefectRgb(image, g.w, g.h, s.defectT1, s.defectT2);
  }
}

// Whether the stages after the band pass leave the colour image as the bands made it,
// so each band may hand its rows on (16 to 8 bits) at once. Every whole-image stage that
// changes samples after the bands belongs here.
template <class T>
bool BandsMakeFinalImage(const Pipeline<T>& p) {
  const PipelineSettings& s = p.frame.settings;
  return p.aeRectBlink == 0 && p.usmStrength == 0 && s.defectT1 == 0 && s.defectT2 == 0;
}

// What the bands of a Bayer pass do around the colour stages: demosaic their own rows
// first (the default method), and hand them to the 8-bit output last.
template <class T>
struct BayerBands {
  Pipeline<T>* p;
  std::uint8_t phase;
  std::int32_t w, h;
  const T* raw;
  T* work;
  std::uint8_t* out8;  // 16-bit frames: the 8-bit output the bands fill; else null
  bool scratch;        // slices go to the workers' scratch blocks, not to `work`

  static void Demosaic(void* context, T* out, std::uint32_t firstRow, std::uint32_t rows) {
    const auto& b = *static_cast<const BayerBands*>(context);
    const auto first = static_cast<std::int32_t>(firstRow), n = static_cast<std::int32_t>(rows);
    if (b.scratch) {
      const std::uint8_t depth = sizeof(T) == 1 ? 8 : b.p->bitDepth;
      DemosaicBilinearStored<T>(b.phase, b.p->channelMap, b.w, b.h, b.raw, out, depth, b.p->channels,
                                b.p->upsideDown != 0, first, n, b.p->useSimd != 0);
      return;
    }
    // Output rows are stored bottom-up unless upsideDown is set.
    const std::int32_t y0 = b.p->upsideDown != 0 ? first : b.h - first - n;
    DemosaicRows(*b.p, b.phase, b.p->channelMap, b.w, b.h, b.raw, b.work, y0, y0 + n);
  }
  static void To8(void* context, const T* band, std::uint32_t firstRow, std::uint32_t rows) {
    if constexpr (sizeof(T) == 2) {
      const auto& b = *static_cast<const BayerBands*>(context);
      const auto w = static_cast<std::uint32_t>(b.w);
      kernels::Depth16To8(band, b.out8 + kernels::PaddedRowBytes8(w, b.p->channels) * firstRow, w, rows,
                          b.p->channels, b.p->bitDepth, b.p->useSimd != 0);
    } else {
      (void)context, (void)band, (void)firstRow, (void)rows;
    }
  }
};

// Whether `work` is the pipeline's own work image, which nobody reads after the frame.
template <class T>
bool WorkImageIsPrivate(Pipeline<T>& p, const T* work) {
  if constexpr (sizeof(T) == 2) {
    return work != nullptr && work == p.workBuffer.data();
  } else {
    (void)p, (void)work;
    return false;
  }
}

// Scratch blocks of `samples` samples for every worker of a pass; kept between frames.
template <class T>
void PrepareBandScratch(Pipeline<T>& p, std::size_t samples) {
  for (std::uint32_t k = 0; k <= std::min<std::uint32_t>(p.bands.count, BandBlock<T>::kMaxThreads); ++k) {
    if (p.bandScratch[k].size() < samples) p.bandScratch[k].Allocate(samples);
    p.bandScratchRows[k] = p.bandScratch[k].data();
  }
}

// The raw stages of a Bayer frame, the demosaic into `work` and the stages up to the AE
// marker. False when there is nothing to finish. For 16-bit frames `out8`, when given,
// is the 8-bit output; `out8Done` tells whether the bands already wrote it.
template <class T>
bool BayerSequence(Pipeline<T>& p, T* raw, T* work, const Rect32* roi, std::uint8_t bin, bool still,
                   const PipelineFrameInfo* info, FrameGeometry& g, std::uint8_t* out8 = nullptr,
                   bool* out8Done = nullptr) {
  g = GeometryOf(p, roi, bin);
  if (raw == nullptr || !g.Valid()) return false;
  p.histogramNow = p.histogramRequest.fetch_and(static_cast<std::uint8_t>(~1u)) != 0 ? 1 : 0;
  if (roi != nullptr) {
    p.frameRoiStorage = *roi;
    p.frameRoi = &p.frameRoiStorage;
  } else {
    p.frameRoi = nullptr;
  }
  p.frameBin = bin;
  p.frame = TakeFrameTables(p);
  const PipelineSettings& s = p.frame.settings;

  CallFrameHook(p, kFrameHookFirst, still, g, raw);
  ClampRawDepth(p, raw, g);
  if (!still) RawCorrections(p, raw, g, g.phase, info);
  CallFrameHook(p, kFrameHookBalanced, still, g, raw);

  if (p.abbRequest.exchange(0) != 0) {
    BBInitRaw(p, raw, roi, bin, g.phase);
    TakeFrameBlackLevels(p);
    p.hooks.onBlackBalance(s.blackLevel);
  }
  if (p.hwBlackBalance == 0 && AnyBlackLevel(p)) {
    std::uint16_t levels[3];
    BlackLevels(p, levels);
    BlackSubtractBayer(p, g.phase, levels, g.w, g.h, raw);
  }
  if (AwbDue(p)) {
    WBInitRaw(p, raw, roi, bin, g.phase);
    NotifyWhiteBalance(p);
  }
  if (p.values.pipelineWB && !p.model.HasIsp() && p.frame.wb->wbActive) WbLutBayer(p, g.phase, g.w, g.h, raw, true);
  HostLutStage(p, raw, g);

  if (work == nullptr) {
    // The histogram request is consumed without a callback.
    p.histogramNow = 0;
    return false;
  }
  const std::uint8_t method = still ? s.stillDemosaic : s.videoDemosaic;
  const bool outside = DemosaicHooks(p, still, g.phase, g.w, g.h, raw, work);
  const bool banded = !outside && DemosaicRunsInRows(method, g.phase);
  if (!outside && !banded) DemosaicBuiltIn<T>(p, g.phase, p.channelMap, method, g.w, g.h, raw, work, true);

  const bool grey = s.monochrome != 0;
  const std::size_t pitch = OutputRowPitch<T>(g.w, p.channels);
  const bool threaded = p.bands.thread[0].joinable();
  const bool fuse8 = sizeof(T) == 2 && out8 != nullptr && BandsMakeFinalImage(p);
  // When the 8-bit output is all that is kept, the 16-bit slices need not reach the work
  // image: each worker demosaics into its own cached block and hands it on from there.
  const bool scratch = fuse8 && banded && WorkImageIsPrivate(p, work) && !OutputHistogramWanted(p) &&
                       DemosaicBilinearTiled(g.phase, p.channelMap);
  const std::uint32_t slice = p.bandSliceRows != 0 ? p.bandSliceRows : BandSliceRows(pitch * sizeof(T));
  if (scratch) PrepareBandScratch(p, pitch * slice);
  BayerBands<T> bayerBands{&p, g.phase, g.w, g.h, raw, work, out8, scratch};
  const BandSteps<T> steps{banded ? &BayerBands<T>::Demosaic : nullptr, fuse8 ? &BayerBands<T>::To8 : nullptr,
                           &bayerBands, slice, scratch ? p.bandScratchRows : nullptr};
  PL_RunBands(p, work, static_cast<std::uint32_t>(g.h), pitch, &steps);
  if (out8Done != nullptr) *out8Done = fuse8;
  // Without band threads the pass counted into the driver's arrays only.
  if (!threaded && p.histogramNow) SumBandHistograms(p);
  if (p.histogramNow) {
    p.histogramNow = 0;
    CallHistogramCallback(p);
  }
  // A callback installed while the slices ran in scratch sees the next frame.
  if (!scratch) OutputHistogramStage(p, work, g, grey);
  Sharpen(p, work, g.w, g.h);
  if (!p.model.Monochrome()) DynamicDefectColour(p, work, g);
  if (p.aeRectBlink) BlinkAeRect(p, work, g.w, g.h);
  return true;
}

// The grey sequence up to the AE marker.
template <class T>
bool MonoSequence(Pipeline<T>& p, T* raw, T* work, const Rect32* roi, std::uint8_t bin, bool still,
                  const PipelineFrameInfo* info, FrameGeometry& g) {
  g = GeometryOf(p, roi, bin);
  if (raw == nullptr || !g.Valid()) return false;
  const std::size_t samples = static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h);
  p.frameRoi = nullptr;
  if (roi != nullptr) {
    p.frameRoiStorage = *roi;
    p.frameRoi = &p.frameRoiStorage;
  }
  p.frameBin = bin;
  p.frame = TakeFrameTables(p);
  const PipelineSettings& s = p.frame.settings;

  CallFrameHook(p, kFrameHookFirst, still, g, raw);
  ClampRawDepth(p, raw, g);
  if (!still) RawCorrections(p, raw, g, kNoMosaic, info);
  CallFrameHook(p, kFrameHookBalanced, still, g, raw);

  if (p.abbRequest.exchange(0) != 0) {
    BBInitMono(p, raw, roi, bin);
    TakeFrameBlackLevels(p);
    p.hooks.onBlackBalance(s.blackLevel);
  }
  if (p.hwBlackBalance == 0 && s.blackLevel[0] != 0) {
    const auto uw = static_cast<std::uint32_t>(g.w), uh = static_cast<std::uint32_t>(g.h);
    if constexpr (sizeof(T) == 1) {
      kernels::SubtractSat8(uw, uh, raw, static_cast<std::uint8_t>(s.blackLevel[0]), p.useSimd != 0);
    } else {
      kernels::SubtractSat16(uw, uh, raw, s.blackLevel[0], p.useSimd != 0);
    }
  }
  HostLutStage(p, raw, g);
  DynamicDefectMono(raw, g.w, g.h, s.defectT1, s.defectT2);
  if (work == nullptr) return false;

  GreyToOutput(p, still, g.w, g.h, raw, work);
  if (VignetReady(p, g)) VignetCorrect(p, work, g.w, static_cast<std::uint32_t>(g.h), p.vignetRadius.data());
  if (SoftwareTone(p) && p.frame.tone->active) {
    const SampleLut<T>& table = p.frame.tone->toneLut;
    LutGrey(table.data(), table.size(), work, g.w, static_cast<std::uint32_t>(g.h), p.channels);
  }

  if (p.histogramRequest.fetch_and(static_cast<std::uint8_t>(~1u)) != 0) {
    if (bin == 1 && (p.model.flags & model_flags::kHardwareLevelRange)) {
      const auto* block = reinterpret_cast<const std::uint8_t*>(raw + samples) + kHardwareBlockGap;
      std::lock_guard<std::mutex> lock(p.histogramLock);
      ImportHardwareHistogram(block, p.histograms);
    } else {
      FrameHistograms(p, true, work, g.w, static_cast<std::uint32_t>(g.h), true,
                      p.histogramCounts[std::min<std::uint32_t>(p.bands.count, BandBlock<T>::kMaxThreads)]);
    }
    CallHistogramCallback(p);
  }
  OutputHistogramStage(p, work, g, true);
  if (LevelRangeActive(p, true)) {
    LevelRangeStage(p, work, g.w, static_cast<std::uint32_t>(g.h), std::min<std::uint32_t>(p.bands.count, 3), true);
  }
  Sharpen(p, work, g.w, g.h);
  if (p.aeRectBlink) BlinkAeRect(p, work, g.w, g.h);
  return true;
}

bool WideOutputKind(std::uint32_t kind) {
  return kind == kOutputRgb48 || kind == kOutputGrey16 || kind == kOutputRgb64;
}

// The image the 16-bit drivers work on: the caller's 16-bit output kinds in place, else
// out16, else the pipeline's work buffer when the frame fits it. Null: raw stages only.
std::uint16_t* DeepWorkImage(Pipeline<std::uint16_t>& p, void* out, std::uint16_t* out16, const FrameGeometry& g) {
  if (WideOutputKind(p.outputKind)) return out != nullptr ? static_cast<std::uint16_t*>(out) : out16;
  if (out16 != nullptr) return out16;
  if (!p.workBuffer.empty() && g.Valid() &&
      OutputRowPitch<std::uint16_t>(g.w, p.channels) * static_cast<std::size_t>(g.h) <= p.workBuffer.size()) {
    return p.workBuffer.data();
  }
  return nullptr;
}

// The end of a 16-bit frame: the 8-bit output from the work image, then the finishing
// stages on each image the caller supplied.
void FinishDeep(Pipeline<std::uint16_t>& p, std::uint16_t* work, void* out, std::uint16_t* out16,
                const FrameGeometry& g, bool grey, bool out8Done = false) {
  if (WideOutputKind(p.outputKind)) {
    PL_PostStage(p, reinterpret_cast<std::uint8_t*>(work), nullptr, g.w, g.h, grey);
    return;
  }
  auto* out8 = static_cast<std::uint8_t*>(out);
  if (out8 != nullptr && !out8Done) {
    kernels::Depth16To8(work, out8, static_cast<std::uint32_t>(g.w), static_cast<std::uint32_t>(g.h), p.channels,
                        p.bitDepth, p.useSimd != 0);
  }
  PL_PostStage(p, out8, out16, g.w, g.h, grey);
}

}  // namespace

void PL_ProcessBayer(Pipeline<std::uint8_t>& p, std::uint8_t* raw, std::uint8_t* out, const Rect32* roi,
                     std::uint8_t bin, bool still, const PipelineFrameInfo* info) {
  FrameGeometry g;
  if (!BayerSequence(p, raw, out, roi, bin, still, info, g)) return;
  PL_PostStage(p, out, nullptr, g.w, g.h, p.frame.settings.monochrome != 0);
}

void PL_ProcessBayer(Pipeline<std::uint16_t>& p, std::uint16_t* raw, void* out, std::uint16_t* out16,
                     const Rect32* roi, std::uint8_t bin, bool still, const PipelineFrameInfo* info) {
  FrameGeometry g = GeometryOf(p, roi, bin);
  std::uint16_t* work = DeepWorkImage(p, out, out16, g);
  auto* out8 = WideOutputKind(p.outputKind) ? nullptr : static_cast<std::uint8_t*>(out);
  bool out8Done = false;
  if (!BayerSequence(p, raw, work, roi, bin, still, info, g, out8, &out8Done)) return;
  FinishDeep(p, work, out, out16, g, p.frame.settings.monochrome != 0, out8Done);
}

void PL_ProcessRgb(Pipeline<std::uint8_t>& p, std::uint8_t* image, const Rect32* roi, std::uint8_t bin,
                   const std::uint8_t* raw, const PipelineFrameInfo* info) {
  FrameGeometry g = GeometryOf(p, roi, bin);
  if (image == nullptr || !g.Valid()) return;
  p.frameRoi = nullptr;
  if (roi != nullptr) {
    p.frameRoiStorage = *roi;
    p.frameRoi = &p.frameRoiStorage;
  }
  p.frameBin = bin;
  p.frame = TakeFrameTables(p);
  const PipelineSettings& s = p.frame.settings;
  const std::uint32_t worker = std::min<std::uint32_t>(p.bands.count, 3);
  const auto rows = static_cast<std::uint32_t>(g.h);

  RawCorrections(p, image, g, kNoMosaic, info);
  if (p.abbRequest.exchange(0) != 0) {
    BBInitBmp(p, image, roi, bin, raw);
    TakeFrameBlackLevels(p);
    p.hooks.onBlackBalance(s.blackLevel);
  }
  if (p.hwBlackBalance == 0 && AnyBlackLevel(p)) {
    std::uint16_t levels[3];
    BlackLevels(p, levels);
    BlackSubtractRgb(p, levels, g.w, g.h, image);
  }
  if (AwbDue(p)) {
    WBInitBmp(p, image, roi, bin, raw);
    NotifyWhiteBalance(p);
  }
  if (p.values.pipelineWB && !p.model.HasIsp() && p.frame.wb->wbActive) WbLutRgb(p, g.w, g.h, image, true);
  if (p.frame.hostLut != nullptr && (s.enableMask & kEnableHostLut) != 0) {
    HostLutImage(p.frame.hostLut, image, g.w, g.h, p.channels);
  }

  if (VignetReady(p, g)) VignetCorrect(p, image, g.w, rows, p.vignetRadius.data());
  ColorStage(p, image, g.w, rows);
  if (p.histogramRequest.fetch_and(static_cast<std::uint8_t>(~1u)) != 0) {
    FrameHistograms(p, false, image, g.w, rows, true, p.histogramCounts[worker]);
    CallHistogramCallback(p);
  }
  OutputHistogramStage(p, image, g, false);
  if (LevelRangeActive(p, false)) LevelRangeStage(p, image, g.w, rows, worker, false);
  if (p.model.toneCurve != 0 && SoftwareTone(p)) ToneStage(p, image, g.w, rows, worker, false);
  Sharpen(p, image, g.w, g.h);
  DynamicDefectColour(p, image, g);
  if (p.aeRectBlink) BlinkAeRect(p, image, g.w, g.h);
  PL_PostStage(p, image, nullptr, g.w, g.h, s.monochrome != 0);
}

void PL_ProcessMono(Pipeline<std::uint8_t>& p, std::uint8_t* raw, std::uint8_t* out, const Rect32* roi,
                    std::uint8_t bin, bool still, const PipelineFrameInfo* info) {
  FrameGeometry g;
  if (!MonoSequence(p, raw, out, roi, bin, still, info, g)) return;
  PL_PostStage(p, out, nullptr, g.w, g.h, true);
}

void PL_ProcessMono(Pipeline<std::uint16_t>& p, std::uint16_t* raw, void* out, std::uint16_t* out16,
                    const Rect32* roi, std::uint8_t bin, bool still, const PipelineFrameInfo* info) {
  FrameGeometry g = GeometryOf(p, roi, bin);
  std::uint16_t* work = DeepWorkImage(p, out, out16, g);
  if (!MonoSequence(p, raw, work, roi, bin, still, info, g)) return;
  FinishDeep(p, work, out, out16, g, true);
}

}  // namespace vondra
