// Small stages of the frame sequence: white-balance due test and notification,
// histograms, the AE-rectangle marker and the grey copy.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Whether the white balance is measured on this frame (one-shot or continuous).
template <class T>
bool AwbDue(Pipeline<T>& pipeline);
template <class T>
void NotifyWhiteBalance(Pipeline<T>& pipeline);
// Counts the histograms of `rows` rows into `counts` (luminance, R, G, B); `publish`
// also publishes them.
template <class T>
void FrameHistograms(Pipeline<T>& pipeline, bool grey, const T* data, std::int32_t w, std::uint32_t rows,
                     bool publish, std::uint32_t (*counts)[256]);
// Adds the band threads' counts to the frame driver's after a pass.
template <class T>
void SumBandHistograms(Pipeline<T>& pipeline);
void ImportHardwareHistogram(const std::uint8_t* block, float (*published)[256]);
template <class T>
void OutputHistogram(Pipeline<T>& pipeline, const T* data, std::int32_t w, std::int32_t h, bool grey,
                     OutputHistogramCallback callback, void* context);
template <class T>
void BlinkAeRect(Pipeline<T>& pipeline, T* data);
template <class T>
void GreyToOutput(Pipeline<T>& pipeline, bool still, std::int32_t w, std::int32_t h, const T* source, void* out);

}  // namespace vondra
