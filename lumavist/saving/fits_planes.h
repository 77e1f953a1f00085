// The writer's side of FITS colour samples: packed blue, green, red rows split into the red,
// green and blue planes as the file stores them, all three planes in one pass over the
// picture, and the file's data unit written from those planes in bands of rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "saving/fits_rows.h"

namespace lumavist::saving {

// Rows are split 64 bytes of each plane a step where the processor can (AVX-512 VBMI), else
// sixteen. Tests turn the wide steps off to check the narrow ones on such a processor too.
bool WideSplitStepsOffered();
void AllowWideSplitSteps(bool allowed);

// One row of `pixels` blue, green, red pixels of `sampleBytes` (1, or 2 in native order) per
// sample, as a row of each plane in the file's form: one-byte samples as they are, two-byte
// samples big-endian with the unsigned offset taken off (BZERO 32768).
void BgrToFitsPlanes(const std::uint8_t* bgr, std::size_t sampleBytes, std::size_t pixels, std::uint8_t* red,
                     std::uint8_t* green, std::uint8_t* blue);

// Writes the bottom-up rows of a 24- or 48-bit picture, `stride` bytes apart, as the layout's
// three planes to the descriptor (pwrite: its offset is left alone), then zeros to the end of
// the data unit's last 2,880-byte block; the file's room up to there is taken first. A band of rows at a time is split in a buffer the
// caches hold and written straight to its place in each plane: one of up to `threads` threads
// writes every band, the others split bands ahead for it. False, with errno saying why, when a write fails or the layout is not
// three planes of one- or two-byte samples.
bool WriteBgrAsFitsPlanes(int fd, const FitsSampleLayout& layout, const std::uint8_t* pixels, std::size_t stride,
                          unsigned threads);

}  // namespace lumavist::saving
