// The per-frame drivers: the entry points that run the stages of a frame in order, for
// raw Bayer, RGB (or converted YUV) and monochrome input.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

void PL_ProcessBayer(Pipeline<std::uint8_t>& pipeline, std::uint8_t* raw, std::uint8_t* out, const Rect32* roi,
                     std::uint8_t bin, bool still, const PipelineFrameInfo* info);
// `out` holds samples of the output kind's width; `out16` is an extra 16-bit output for
// the 8-bit output kinds. Either may be null.
void PL_ProcessBayer(Pipeline<std::uint16_t>& pipeline, std::uint16_t* raw, void* out, std::uint16_t* out16,
                     const Rect32* roi, std::uint8_t bin, bool still, const PipelineFrameInfo* info);
// `image` already holds the RGB frame at the output pitch; `raw` is the frame as it came.
void PL_ProcessRgb(Pipeline<std::uint8_t>& pipeline, std::uint8_t* image, const Rect32* roi, std::uint8_t bin,
                   const std::uint8_t* raw, const PipelineFrameInfo* info);
void PL_ProcessMono(Pipeline<std::uint8_t>& pipeline, std::uint8_t* raw, std::uint8_t* out, const Rect32* roi,
                    std::uint8_t bin, bool still, const PipelineFrameInfo* info);
void PL_ProcessMono(Pipeline<std::uint16_t>& pipeline, std::uint16_t* raw, void* out, std::uint16_t* out16,
                    const Rect32* roi, std::uint8_t bin, bool still, const PipelineFrameInfo* info);

// The Bayer phase at a crop's top-left corner: an odd left edge exchanges phases 0/1 and
// 2/3, an odd top edge 0/2 and 1/3.
constexpr std::uint8_t BayerPhaseAtOffset(std::uint8_t phase, std::int32_t left, std::int32_t top) {
  return static_cast<std::uint8_t>(phase ^ (left & 1) ^ ((top & 1) << 1));
}

}  // namespace vondra
