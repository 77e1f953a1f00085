#include "pipeline/frame_drivers.h"

namespace vondra {

// The stage sequences of the drivers are not in place yet: the drivers leave the
// input and the outputs as they are.

void PL_ProcessBayer(Pipeline<std::uint8_t>&, std::uint8_t*, std::uint8_t*, const Rect32*, std::uint8_t, bool,
                     const PipelineFrameInfo*) {}

void PL_ProcessBayer(Pipeline<std::uint16_t>&, std::uint16_t*, void*, std::uint16_t*, const Rect32*, std::uint8_t,
                     bool, const PipelineFrameInfo*) {}

void PL_ProcessRgb(Pipeline<std::uint8_t>&, std::uint8_t*, const Rect32*, std::uint8_t, const std::uint8_t*,
                   const PipelineFrameInfo*) {}

void PL_ProcessMono(Pipeline<std::uint8_t>&, std::uint8_t*, std::uint8_t*, const Rect32*, std::uint8_t, bool,
                    const PipelineFrameInfo*) {}

void PL_ProcessMono(Pipeline<std::uint16_t>&, std::uint16_t*, void*, std::uint16_t*, const Rect32*, std::uint8_t,
                    bool, const PipelineFrameInfo*) {}

}  // namespace vondra
