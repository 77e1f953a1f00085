// Entry point of the FITS reader's fuzz target: arbitrary bytes read as a FITS file.
// Shared by the libFuzzer program and the bounded mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::saving::fuzz {

void FuzzFitsReader(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::saving::fuzz
