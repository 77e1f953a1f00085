// Whole-frame pixel loops used by the camera object and the pipeline stages.
//
// Every kernel has a scalar rule (namespace scalar) that defines its result and a
// vector form built with Highway for every target the compiler can generate; the
// best target the processor supports is chosen at run time. The vector forms give
// exactly the bytes of the scalar rules on every target.
//
// Two row layouts occur:
//  - padded rows: a row of `width` pixels holds width x channels samples and is
//    padded to a multiple of 4 bytes (PaddedRowBytes8 / PaddedRowSamples16); the
//    kernels never touch the padding;
//  - flat buffers: width x height samples one after the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

// Row pitch of padded 8-bit rows, in bytes.
constexpr std::size_t PaddedRowBytes8(std::uint32_t width, std::uint32_t channels) {
  return ((std::size_t{width} * channels * 8 + 31) / 32) * 4;
}
// Row pitch of padded 16-bit rows, in samples.
constexpr std::size_t PaddedRowSamples16(std::uint32_t width, std::uint32_t channels) {
  return ((std::size_t{width} * channels * 16 + 31) / 32) * 2;
}
// Largest sample of a bit depth (depths above 16 count as 16).
constexpr std::uint32_t MaxSample(std::uint32_t bitDepth) {
  return bitDepth >= 16 ? 0xFFFFu : (1u << bitDepth) - 1u;
}

// Scalar rules. They define the results of the kernels below and are what a
// caller runs when SIMD kernels are not allowed or a boolean kernel declines.
namespace scalar {
void Negative8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels);
void Negative16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                std::uint32_t bitDepth);
void SubtractBlack8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint8_t value);
void SubtractBlack16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint16_t value);
void ShiftLeft16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t shift);
void SubtractSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, std::uint8_t value);
void SubtractSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint16_t value);
void SubtractFrameSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint8_t* dark);
void SubtractFrameSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image,
                        const std::uint16_t* dark);
void ApplyGain8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint32_t* gain);
void ApplyGain16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint32_t bitDepth,
                 const std::uint32_t* gain);
void Depth16To8(const std::uint16_t* source, std::uint8_t* destination, std::uint32_t width,
                std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth);
void UnsharpMask8(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* destination,
                  std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::int32_t amount,
                  std::int32_t threshold);
void UnsharpMask16(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth,
                   std::int32_t amount, std::int32_t threshold);
void ClampDepth16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::uint32_t bitDepth);
}  // namespace scalar

// --- Dispatchers: scalar rule when useSimd is false, else the vector form. ---

// s = 255 - s over padded rows of width x channels bytes.
void Negative8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
               bool useSimd);
// s = M - s (modulo 65536) over padded 16-bit rows.
void Negative16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                std::uint32_t bitDepth, bool useSimd);
// s = (s - value) modulo 256 / 65536 (wraps; the zero-offset option of raw frames), padded
// rows of one sample per pixel.
void SubtractBlack8(std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint8_t value,
                    bool useSimd);
void SubtractBlack16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint16_t value,
                     bool useSimd);
// s = (s << shift) modulo 65536, padded rows of one sample per pixel; shift 1..15
// (other shifts leave the image as it is).
void ShiftLeft16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t shift,
                 bool useSimd);
// s = s > value ? s - value : 0 over a flat buffer.
void SubtractSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, std::uint8_t value,
                  bool useSimd);
void SubtractSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint16_t value,
                   bool useSimd);
// s = 16-bit lane shifted right by (bitDepth - 8), low byte kept; padded rows on both sides.
void Depth16To8(const std::uint16_t* source, std::uint8_t* destination, std::uint32_t width,
                std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth, bool useSimd);
// s = min(s, M) over padded 16-bit rows (the 16-bit demosaic below 16 bits).
void ClampDepth16(std::uint16_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                  std::uint32_t bitDepth, bool useSimd);

// --- Vector kernels that may decline (false: nothing touched, run the scalar rule). ---

// s = s > d ? s - d : 0 over equal flat buffers. Declines unless image and dark frame lie
// at the same offset from the vector alignment.
bool SubtractFrameSat8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint8_t* dark);
bool SubtractFrameSat16(std::uint32_t width, std::uint32_t height, std::uint16_t* image,
                        const std::uint16_t* dark);
// s = min((s x gain) >> 12, limit) with the product in 32 bits; gains in 4.12 fixed point.
bool ApplyGain8(std::uint32_t width, std::uint32_t height, std::uint8_t* image, const std::uint32_t* gain);
bool ApplyGain16(std::uint32_t width, std::uint32_t height, std::uint16_t* image, std::uint32_t bitDepth,
                 const std::uint32_t* gain);
// t = o + ((amount x (o - b)) >> 7) where |o - b| > threshold, else o; limited to 0..M.
// The h padded rows are one flat run, padding included.
bool UnsharpMask8(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* destination,
                  std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::int32_t amount,
                  std::int32_t threshold);
bool UnsharpMask16(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t bitDepth,
                   std::int32_t amount, std::int32_t threshold);

// Name of the Highway target the dispatchers currently use (for logs and benchmarks).
const char* ActiveSimdTarget();

}  // namespace vondra::kernels
