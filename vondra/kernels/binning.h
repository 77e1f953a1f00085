// Software binning: shrinks a frame by a whole factor N (2..8) along both axes, in
// place. Each group of N x N samples of one colour becomes one sample: the sum clamped
// to the format's largest value, the plain sum kept modulo the sample width, or the
// average rounded down.
//
// Raw frames: with the same-colour flag (colour sensors) a group is the N x N samples
// of one Bayer colour inside a 2N x 2N cell, so the result is again a mosaic of the same
// phase; without it (monochrome) a group is an N x N block of adjacent pixels. RGB888
// frames are binned per byte over adjacent blocks.
//
// The output is W' x H' samples packed from the start of the buffer, W' = floor(W / N)
// and H' = floor(H / N) each made even (BinnedDimension); the buffer past them keeps its
// contents. Rows have no padding: the pitch is the width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra::kernels {

enum class BinMethod : std::uint8_t {
  SumClamp = 0,  // method byte 0x00
  Sum = 1,       // method byte 0x40
  Average = 2,   // every other method byte
};

// Method byte of the binning setting (its high four bits) to the combining method.
constexpr BinMethod BinMethodFromByte(std::uint8_t methodByte) {
  return methodByte == 0x00 ? BinMethod::SumClamp : (methodByte == 0x40 ? BinMethod::Sum : BinMethod::Average);
}

// floor(size / factor) reduced to even; 0 for a factor of 0.
constexpr std::uint32_t BinnedDimension(std::uint32_t size, std::uint32_t factor) {
  return factor == 0 ? 0 : (size / factor) & ~1u;
}

// Pixel formats as the binning step sees them (codes 0..19).
constexpr std::uint8_t kPixelFormatRgb888 = 8;
constexpr std::uint8_t kPixelFormatCount = 20;
// Bit depth of a pixel-format code, 0 outside 0..19.
std::uint8_t PixelFormatBitDepth(std::uint8_t code);
// Raw class: RAW8..RAW16 (0..4) and RAW12PACK..RAW10PACK (12..19).
constexpr bool IsRawPixelFormat(std::uint8_t code) { return code <= 4 || (code >= 12 && code <= 19); }

// Run-time entry points behind the kernel templates. `bitDepth` is used by SumClamp
// only. Factors outside 2..8 leave the frame untouched.
void BinRaw8(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor, BinMethod method,
             std::uint8_t bitDepth, bool sameColour, bool useSimd = true);
void BinRaw16(std::uint16_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor,
              BinMethod method, std::uint8_t bitDepth, bool sameColour, bool useSimd = true);
void BinRgb(std::uint8_t* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor, BinMethod method,
            bool useSimd = true);

namespace detail {
template <typename T>
inline void BinRaw(T* frame, std::uint32_t width, std::uint32_t height, std::uint32_t factor, BinMethod method,
                   std::uint8_t bitDepth, bool sameColour) {
  if constexpr (sizeof(T) == 1) {
    BinRaw8(frame, width, height, factor, method, bitDepth, sameColour);
  } else {
    BinRaw16(frame, width, height, factor, method, bitDepth, sameColour);
  }
}
}  // namespace detail

// The 42 raw kernels (T = uint8_t or uint16_t, N = 2..8) ...
template <typename T, int N>
void BinSumClamp(T* frame, std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t sameColour) {
  static_assert(N >= 2 && N <= 8 && (sizeof(T) == 1 || sizeof(T) == 2));
  detail::BinRaw(frame, width, height, N, BinMethod::SumClamp, bitDepth, sameColour != 0);
}
template <typename T, int N>
void BinSum(T* frame, std::uint32_t width, std::uint32_t height, std::uint8_t sameColour) {
  static_assert(N >= 2 && N <= 8 && (sizeof(T) == 1 || sizeof(T) == 2));
  detail::BinRaw(frame, width, height, N, BinMethod::Sum, 0, sameColour != 0);
}
template <typename T, int N>
void BinAverage(T* frame, std::uint32_t width, std::uint32_t height, std::uint8_t sameColour) {
  static_assert(N >= 2 && N <= 8 && (sizeof(T) == 1 || sizeof(T) == 2));
  detail::BinRaw(frame, width, height, N, BinMethod::Average, 0, sameColour != 0);
}
// ... and the 21 RGB888 kernels.
template <int N>
void BinRgbSumClamp(std::uint8_t* frame, std::uint32_t width, std::uint32_t height) {
  static_assert(N >= 2 && N <= 8);
  BinRgb(frame, width, height, N, BinMethod::SumClamp);
}
template <int N>
void BinRgbSum(std::uint8_t* frame, std::uint32_t width, std::uint32_t height) {
  static_assert(N >= 2 && N <= 8);
  BinRgb(frame, width, height, N, BinMethod::Sum);
}
template <int N>
void BinRgbAverage(std::uint8_t* frame, std::uint32_t width, std::uint32_t height) {
  static_assert(N >= 2 && N <= 8);
  BinRgb(frame, width, height, N, BinMethod::Average);
}

// The camera object's binning step: picks the kernel for a frame from its factor,
// method byte and pixel format. Returns true when a kernel ran (the caller then stores
// BinnedDimension of width and height); factors outside 2..8 and formats outside the
// raw class and RGB888 leave the frame untouched and return false.
bool SoftBinDispatch(void* data, std::uint32_t width, std::uint32_t height, std::uint8_t factor,
                     std::uint8_t methodByte, std::uint8_t pixelFormat, bool sameColour, bool useSimd = true);

}  // namespace vondra::kernels
