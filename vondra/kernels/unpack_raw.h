// In-place unpacking of the packed 10- and 12-bit raw formats into 16-bit samples.
//
// Both work from the end of the buffer backwards, so the wider result overwrites the
// packed bytes it came from. The buffer must hold width x height x 2 bytes plus the
// trailer. A trailer (bytes the camera appends after the packed data, at the packed
// size rounded up to 16) is moved first to just after the unpacked samples.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// Packed sizes in bytes: n x 5 / 4 and n x 3 / 2 for n = width x height pixels.
constexpr std::size_t PackedSizeRaw10(std::uint32_t width, std::uint32_t height) {
  return std::size_t{width} * height * 5 / 4;
}
constexpr std::size_t PackedSizeRaw12(std::uint32_t width, std::uint32_t height) {
  return std::size_t{width} * height * 3 / 2;
}

namespace scalar {
void UnpackRaw10Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height);
void UnpackRaw12Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height);
}  // namespace scalar

// Four pixels in five bytes read as one 40-bit big-endian value v: pixel 0 = v & 0x3FF,
// pixel 1 = (v >> 10) & 0x3FF, pixel 2 = (v >> 20) & 0x3FF, pixel 3 = v >> 30.
// When n is not a multiple of 4 the last, incomplete group is decoded with the bytes
// past the packed data read as 0.
void UnpackRaw10Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height,
                     bool useSimd);
// Two pixels in three bytes: pixel 0 = b0 | (b1 & 0x0F) << 8, pixel 1 = b2 << 4 | b1 >> 4.
// An odd last pixel takes b1 as 0.
void UnpackRaw12Pack(std::uint8_t* buffer, std::uint32_t trailerLength, std::uint32_t width, std::uint32_t height,
                     bool useSimd);

}  // namespace vondra::kernels
