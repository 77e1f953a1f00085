// The demosaic dispatch of a pipeline: outside hook, built-in methods, or the default.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

static_assert(BayerFourcc(kBayerNone) == kFourccYYYY);

// Shows the frame to the frame hook (code 0x44), then hands it to the outside demosaic
// when one is installed, else runs the built-in method: 1 gradient vote, 2 edge-directed,
// 3 homogeneity-directed, anything else the default bilinear. A phase above 3 without an
// outside demosaic writes nothing. `out` is w x h pixels in the pipeline's output layout.
template <class T>
void Demosaic(Pipeline<T>& pipeline, bool still, std::uint8_t phase, const std::uint8_t channelMap[16],
              std::uint8_t method, std::int32_t w, std::int32_t h, const T* raw, T* out);

}  // namespace vondra
