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

// The two halves of Demosaic. DemosaicHooks: the frame hook, then the outside demosaic;
// true when the outside demosaic took the frame. DemosaicBuiltIn: the built-in method.
template <class T>
bool DemosaicHooks(Pipeline<T>& pipeline, bool still, std::uint8_t phase, std::int32_t w, std::int32_t h,
                   const T* raw, T* out);
// With `inBands` the whole-frame methods (1, 2, 3) run as row bands on the pipeline's
// band threads (same samples); only the thread that runs the pipeline's band passes may
// ask for it.
template <class T>
void DemosaicBuiltIn(Pipeline<T>& pipeline, std::uint8_t phase, const std::uint8_t channelMap[16],
                     std::uint8_t method, std::int32_t w, std::int32_t h, const T* raw, T* out,
                     bool inBands = false);

// Whether the built-in `method` may run as independent bands of image rows
// (DemosaicRows): the default method on a known phase.
bool DemosaicRunsInRows(std::uint8_t method, std::uint8_t phase);
// The default method on image rows [y0, y1): reads raw rows y0 - 1 .. y1, writes only
// the output rows of those image rows.
template <class T>
void DemosaicRows(Pipeline<T>& pipeline, std::uint8_t phase, const std::uint8_t channelMap[16], std::int32_t w,
                  std::int32_t h, const T* raw, T* out, std::int32_t y0, std::int32_t y1);

}  // namespace vondra
