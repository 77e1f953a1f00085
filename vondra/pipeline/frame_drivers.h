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

}  // namespace vondra
