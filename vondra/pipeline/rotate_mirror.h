// Geometric kernels of the output finishing: mirror, row swap and the three turns.
// Images are `rows` rows of `width` pixels of `channels` samples, each row padded to a
// multiple of 4 bytes (OutputRowPitch); row 0 is the first row in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondra {

// Row pitch in samples of T: rows padded to a multiple of 4 bytes.
template <class T>
constexpr std::size_t ImageRowPitch(std::uint32_t width, std::uint32_t channels) {
  const std::size_t samples = std::size_t{width} * channels;
  return sizeof(T) == 1 ? (samples + 3) & ~std::size_t{3} : (samples + 1) & ~std::size_t{1};
}

// Bytes of scratch a quarter turn of such an image needs (its whole block).
template <class T>
constexpr std::size_t RotateScratchBytes(std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  return ImageRowPitch<T>(width, channels) * rows * sizeof(T);
}

// Direction bit 0x1 mirrors about the vertical axis, 0x2 about the horizontal one. The
// accelerated and the plain form give the same image, so `useIpp` only picks the path.
template <class T>
void MirrorIpp(std::uint8_t direction, std::uint32_t width, std::uint32_t rows, T* image, std::uint32_t channels,
               bool useIpp);
// Vertical mirror: row i exchanges with row rows - 1 - i.
template <class T>
void SwapRows(std::uint32_t width, std::uint32_t rows, T* image, std::uint32_t channels);
// Quarter turns through `scratch` (at least RotateScratchBytes): the result is `rows`
// pixels wide and `width` rows tall, at its own pitch. Source (i, j) goes to
// (width - 1 - j, i) for Rotate90 and to (j, rows - 1 - i) for Rotate270.
template <class T>
void Rotate90(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels);
template <class T>
void Rotate270(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels);
// The same quarter turns from `src` into a separate block `dst` (the turned image at its
// own pitch; its row padding is left as it was). Only the source columns firstColumn to
// endColumn (exclusive) move: the output rows they fill, so that threads given columns of
// their own may share one turn.
template <class T>
void Rotate90Into(const T* src, T* dst, std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                  std::uint32_t firstColumn = 0, std::uint32_t endColumn = UINT32_MAX);
template <class T>
void Rotate270Into(const T* src, T* dst, std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                   std::uint32_t firstColumn = 0, std::uint32_t endColumn = UINT32_MAX);
// Half turn in place.
template <class T>
void Rotate180(T* image, std::uint32_t width, std::uint32_t rows, std::uint32_t channels);

// The plain pixel-by-pixel forms of the same operations: the reference the fast forms
// above must match byte for byte.
namespace reference {
template <class T>
void Mirror(std::uint8_t direction, std::uint32_t width, std::uint32_t rows, T* image, std::uint32_t channels);
template <class T>
void Rotate90(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels);
template <class T>
void Rotate270(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels);
template <class T>
void Rotate180(T* image, std::uint32_t width, std::uint32_t rows, std::uint32_t channels);
}  // namespace reference

}  // namespace vondra
