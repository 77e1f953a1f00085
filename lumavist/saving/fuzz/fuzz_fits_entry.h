// Entry points of the FITS reader's fuzz targets: arbitrary bytes read as a FITS file, and
// read as plain samples into rows of every shape, alignment and way of storing them (the
// streamed stores only large pictures take, which no small file reaches through the
// reader). Shared by the libFuzzer programs and the bounded mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::saving::fuzz {

void FuzzFitsReader(const std::uint8_t* data, std::size_t size);
// The first eight bytes choose the shape; the samples follow them in the same file.
void FuzzFitsRows(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::saving::fuzz
