// The readers' fuzz entry: arbitrary bytes through every reader (as memory, with the
// blob asked for, full size and preview), touching every pixel that comes back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quessel::fuzz {

void FuzzReaders(const std::uint8_t* data, std::size_t size);
// An EXIF segment payload: parsed, and what it gives is written again and parsed back
// unchanged (a JPEG file around it is read by FuzzReaders).
void FuzzExif(const std::uint8_t* data, std::size_t size);

}  // namespace quessel::fuzz
