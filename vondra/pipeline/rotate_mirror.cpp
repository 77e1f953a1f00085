#include "pipeline/rotate_mirror.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vondra {
namespace {

template <class T>
void SwapPixels(T* a, T* b, std::uint32_t channels) {
  for (std::uint32_t c = 0; c < channels; ++c) std::swap(a[c], b[c]);
}

template <class T>
void ReverseRow(T* row, std::uint32_t width, std::uint32_t channels) {
  for (std::uint32_t j = 0; j < width / 2; ++j) {
    SwapPixels(row + std::size_t{j} * channels, row + std::size_t{width - 1 - j} * channels, channels);
  }
}

// The turns copy the image to the scratch and write every output pixel from it.
template <class T, class Map>
void QuarterTurn(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels, Map map) {
  if (image == nullptr || scratch == nullptr || width == 0 || rows == 0) return;
  const std::size_t pitch = ImageRowPitch<T>(width, channels);
  const std::size_t outPitch = ImageRowPitch<T>(rows, channels);
  std::memcpy(scratch, image, pitch * rows * sizeof(T));
  for (std::uint32_t i = 0; i < rows; ++i) {
    const T* src = scratch + pitch * i;
    for (std::uint32_t j = 0; j < width; ++j) {
      const auto [row, column] = map(i, j);
      T* dst = image + outPitch * row + std::size_t{column} * channels;
      std::memcpy(dst, src + std::size_t{j} * channels, channels * sizeof(T));
    }
  }
}

}  // namespace

template <class T>
void SwapRows(std::uint32_t width, std::uint32_t rows, T* image, std::uint32_t channels) {
  if (image == nullptr) return;
  const std::size_t pitch = ImageRowPitch<T>(width, channels);
  for (std::uint32_t i = 0; i < rows / 2; ++i) {
    std::swap_ranges(image + pitch * i, image + pitch * (i + 1), image + pitch * (rows - 1 - i));
  }
}

template <class T>
void MirrorIpp(std::uint8_t direction, std::uint32_t width, std::uint32_t rows, T* image, std::uint32_t channels,
               bool /*useIpp*/) {
  if (image == nullptr || (channels != 1 && channels != 3 && channels != 4)) return;
  if (direction & 0x1) {
    const std::size_t pitch = ImageRowPitch<T>(width, channels);
    for (std::uint32_t i = 0; i < rows; ++i) ReverseRow(image + pitch * i, width, channels);
  }
  if (direction & 0x2) SwapRows(width, rows, image, channels);
}

template <class T>
void Rotate90(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  QuarterTurn(image, scratch, width, rows, channels, [width](std::uint32_t i, std::uint32_t j) {
    return std::pair<std::size_t, std::size_t>{width - 1 - j, i};
  });
}

template <class T>
void Rotate270(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  QuarterTurn(image, scratch, width, rows, channels, [rows](std::uint32_t i, std::uint32_t j) {
    return std::pair<std::size_t, std::size_t>{j, rows - 1 - i};
  });
}

template <class T>
void Rotate180(T* image, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  if (image == nullptr) return;
  const std::size_t pitch = ImageRowPitch<T>(width, channels);
  for (std::uint32_t i = 0; i < rows / 2; ++i) {
    T* top = image + pitch * i;
    T* bottom = image + pitch * (rows - 1 - i);
    for (std::uint32_t j = 0; j < width; ++j) {
      SwapPixels(top + std::size_t{j} * channels, bottom + std::size_t{width - 1 - j} * channels, channels);
    }
  }
  if (rows & 1) ReverseRow(image + pitch * (rows / 2), width, channels);
}

#define VONDRA_ROTATE_INSTANTIATE(T)                                                                 \
  template void MirrorIpp<T>(std::uint8_t, std::uint32_t, std::uint32_t, T*, std::uint32_t, bool);   \
  template void SwapRows<T>(std::uint32_t, std::uint32_t, T*, std::uint32_t);                         \
  template void Rotate90<T>(T*, T*, std::uint32_t, std::uint32_t, std::uint32_t);                     \
  template void Rotate270<T>(T*, T*, std::uint32_t, std::uint32_t, std::uint32_t);                    \
  template void Rotate180<T>(T*, std::uint32_t, std::uint32_t, std::uint32_t);

VONDRA_ROTATE_INSTANTIATE(std::uint8_t)
VONDRA_ROTATE_INSTANTIATE(std::uint16_t)
#undef VONDRA_ROTATE_INSTANTIATE

}  // namespace vondra
