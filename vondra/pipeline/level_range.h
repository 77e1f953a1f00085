// Level range: per-channel input limits stretched to the full output range.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Rebuilds levelLut and levelLutGrey from settings.levelLow and levelHigh; the BGR form
// exchanges red and blue.
template <class T>
void PL_LevelRangeLut(Pipeline<T>& pipeline);
template <class T>
void PL_LevelRangeLutBgr(Pipeline<T>& pipeline);
// The level-range stage of a band.
template <class T>
void LevelRangeStage(Pipeline<T>& pipeline, T* band, std::int32_t w, std::uint32_t rows, std::uint32_t worker,
                     bool grey);

}  // namespace vondra
