// Entry points of the reader fuzz targets: each takes arbitrary bytes, runs them through
// one reader as a file, and uses whatever comes out so a bad length shows up under the
// sanitizers. Shared by the libFuzzer programs and the bounded mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::image::fuzz {

void FuzzBmpReaders(const std::uint8_t* data, std::size_t size);
void FuzzTftReader(const std::uint8_t* data, std::size_t size);
void FuzzSerReader(const std::uint8_t* data, std::size_t size);

}  // namespace lumavist::image::fuzz
