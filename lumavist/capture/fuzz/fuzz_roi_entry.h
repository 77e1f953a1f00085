// Entry point of the region-preset fuzz target: arbitrary bytes read as a .roi file (a
// preset blob) for a fixed model; what is read is written back and must read the same.
// Shared by the libFuzzer program and the bounded mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/camera_library.h"

namespace lumavist::capture::fuzz {

// The first byte picks the resolution index (0..3) and the binning (1x1, 2x2, 3x3, 1x2);
// the rest is the blob.
void FuzzRoiPresetBlob(const std::uint8_t* data, std::size_t size);

// The model the entry reads for (its name is what a matching blob carries).
const VondraModel& FuzzRoiModel();

}  // namespace lumavist::capture::fuzz
