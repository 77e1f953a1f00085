// Entry point of the camera RAW block fuzz target: arbitrary bytes taken as the engine's
// RAW grab (and as a raw image block), made into the block the writers take and written.
// Shared by the libFuzzer program and the bounded mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::saving::fuzz {

// The first three bytes choose the mosaic code, the significant bits and the writer's
// settings; the rest is the grab.
void FuzzRawBlock(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::saving::fuzz
