// Packed pictures for the tests: every kind the library writes, with channels that
// differ so a swapped channel shows, and files of every format.
#pragma once

#include <cstdint>
#include <vector>

namespace quessel::test {

using Bytes = std::vector<std::uint8_t>;

// A packed image of the bit count (8: grey palette, 24, 16, 48) with a fixed pattern.
Bytes MakeDib(std::uint16_t bitCount, std::int32_t width, std::int32_t height);
// A file of format `id` holding MakeDib(bitCount, ...), written through the library.
Bytes EncodedFile(std::uint32_t id, std::uint16_t bitCount, std::int32_t width, std::int32_t height);

}  // namespace quessel::test
