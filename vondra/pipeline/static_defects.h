// Static defect correction of grabbed frames: preparing a defect table for a frame size
// and crop, and the correction kernels for single-plane, packed YUV 4:2:2 and RGB888
// frames.
//
// Prepared entries (the cache of the pipeline) keep the table's layout with these kinds:
// 1-4 listed neighbours, 5 an interior pixel taking its four neighbours at the spacing,
// 6 a row segment (x first column, y last column, the row in dx[0..1]), 7 a column
// segment (x first row, y last row, the column in dx[0..1]). Preparing drops whatever
// does not fit the frame, and the kernels check every address again, so no entry can
// make them touch memory outside the frame.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// The 16-bit value that segment entries keep in dx[0] (low) and dx[1] (high).
constexpr std::int32_t SegmentLine(const DefectEntry& e) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(e.dx[0]) |
                                                              static_cast<std::uint8_t>(e.dx[1]) << 8));
}

// Prepares `table` for a frame of width x height (or the crop's size when `crop` is
// given) with neighbour spacing `spacing` (1 or 2). An entry already prepared for the
// same crop and table size is kept as it is. False when the entries could not be
// allocated (the entry is then empty and the frame stays uncorrected).
bool PrepareDefectEntries(DefectCacheEntry& entry, const DefectTable& table, std::int32_t width,
                          std::int32_t height, const Rect32* crop, std::int32_t spacing, LibraryServices& log);

// Corrects a frame of one sample per pixel (row pitch `width`) in place, entries in
// order, so later entries see earlier corrections.
template <class T>
void FixDefectsPlane(const DefectEntry* entries, std::int32_t count, std::int32_t width, std::int32_t height,
                     std::int32_t spacing, T* data);

// Corrects the luma of kind-5 entries of a packed 4:2:2 frame (two bytes per pixel, row
// pitch 2 x width). `format` is 6 (V U Y1 Y0 groups) or 11 (U Y0 V Y1 groups); other
// layouts are not corrected.
void DefectFixYuv(const DefectEntry* entries, std::int32_t count, std::int32_t width, std::int32_t height,
                  std::uint8_t format, std::uint8_t* data);

// Corrects a frame of three bytes per pixel (row pitch 3 x width), each byte from the
// same byte of the neighbours.
void DefectFixRgb24(const DefectEntry* entries, std::int32_t count, std::int32_t width, std::int32_t height,
                    std::uint8_t* data);

}  // namespace vondra
