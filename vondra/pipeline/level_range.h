// Level range: per-channel input limits stretched to the full output range.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Entry `i` of the table of one channel with limits `low` and `high` (0..255 scale) at
// `bitDepth` bits.
std::uint32_t LevelRangeEntry(std::uint32_t i, std::uint8_t low, std::uint8_t high, std::uint32_t bitDepth);

// Builds and publishes the level-range tables from settings.levelLow and levelHigh:
// channels 0..2 for output samples 0..2 and channel 3 for grey output. Models with the
// level range in the camera build nothing. The BGR form builds the same tables: the
// channels follow the output's sample order, whatever it is.
template <class T>
void PL_LevelRangeLut(Pipeline<T>& pipeline);
template <class T>
void PL_LevelRangeLutBgr(Pipeline<T>& pipeline);

// The level-range stage of a band of `rows` output rows `w` pixels wide, with the
// frame's table snapshot (pipeline.frame.level). Grey output maps the first sample
// through the grey table and copies it to the colour samples.
template <class T>
void LevelRangeStage(Pipeline<T>& pipeline, T* band, std::int32_t w, std::uint32_t rows, std::uint32_t worker,
                     bool grey);

}  // namespace vondra
