// Small stages of the frame sequence: white-balance due test and notification,
// histograms, the AE-rectangle marker and the grey copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Offsets of the histogram block a hardware-histogram camera appends to grey frames; the
// block starts kHardwareBlockGap bytes after the last sample.
inline constexpr std::size_t kHardwareBlockGap = 64;
inline constexpr std::size_t kHardwareHistogramValid = 0x810;
inline constexpr std::size_t kHardwareBlockSize = 0x812;

// Whether the white balance is measured on this frame (one-shot or continuous). Interval
// mode reads the process clock (platform::CurrentClock).
template <class T>
bool AwbDue(Pipeline<T>& pipeline);
// Reports the new white balance through onTempTint or onWbGains.
template <class T>
void NotifyWhiteBalance(Pipeline<T>& pipeline);
// Counts the histograms of `rows` rows of the output layout into `counts` (luminance,
// R, G, B), cleared first unless `accumulate`; `publish` also publishes them. Samples
// beyond the bit depth count in the top bin.
template <class T>
void FrameHistograms(Pipeline<T>& pipeline, bool grey, const T* data, std::int32_t w, std::uint32_t rows,
                     bool publish, std::uint32_t (*counts)[256], bool accumulate = false);
// After a pass: adds the band threads' counts to the frame driver's and publishes them.
template <class T>
void SumBandHistograms(Pipeline<T>& pipeline);
// Publishes the block's histogram when its valid bit is set; the caller holds
// histogramLock.
void ImportHardwareHistogram(const std::uint8_t* block, float (*published)[256]);
// Counts the output image (bins = 2^bitDepth, one grey or three colour histograms) and
// hands the counts to `callback` with code bitDepth (+ 0x8000 for grey).
template <class T>
void OutputHistogram(Pipeline<T>& pipeline, const T* data, std::int32_t w, std::int32_t h, bool grey,
                     OutputHistogramCallback callback, void* context);
// Inverts the AE rectangle on three of four frames. The output image is w x h at the
// output pitch, addressed bottom-up; the rectangle is clipped to it.
template <class T>
void BlinkAeRect(Pipeline<T>& pipeline, T* data, std::int32_t w, std::int32_t h);
// The grey drivers' demosaic: frame hook 'D', then the outside demosaic hook or a copy
// into the output layout (row order by upsideDown, a fourth sample of 0).
template <class T>
void GreyToOutput(Pipeline<T>& pipeline, bool still, std::int32_t w, std::int32_t h, const T* source, void* out);

}  // namespace vondra
