#include "pipeline/rotate_mirror.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kernels/mirror_row.h"

namespace vondra {
namespace {

// ---- Plain forms: one pixel at a time, channel count known only at run time. ----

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

// The turns write every output pixel from the source, a block of its own.
template <class T, class Map>
void QuarterTurnInto(const T* source, T* image, std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                     Map map, std::uint32_t firstColumn = 0, std::uint32_t endColumn = UINT32_MAX) {
  const std::size_t pitch = ImageRowPitch<T>(width, channels);
  const std::size_t outPitch = ImageRowPitch<T>(rows, channels);
  endColumn = std::min(endColumn, width);
  for (std::uint32_t i = 0; i < rows; ++i) {
    const T* src = source + pitch * i;
    for (std::uint32_t j = firstColumn; j < endColumn; ++j) {
      const auto [row, column] = map(i, j);
      T* dst = image + outPitch * row + std::size_t{column} * channels;
      std::memcpy(dst, src + std::size_t{j} * channels, channels * sizeof(T));
    }
  }
}

// In place: the image is copied to the scratch first.
template <class T, class Map>
void QuarterTurn(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels, Map map) {
  if (image == nullptr || scratch == nullptr || width == 0 || rows == 0) return;
  std::memcpy(scratch, image, ImageRowPitch<T>(width, channels) * rows * sizeof(T));
  QuarterTurnInto(scratch, image, width, rows, channels, map);
}

auto NinetyMap(std::uint32_t width) {
  return [width](std::uint32_t i, std::uint32_t j) { return std::pair<std::size_t, std::size_t>{width - 1 - j, i}; };
}
auto TwoSeventyMap(std::uint32_t rows) {
  return [rows](std::uint32_t i, std::uint32_t j) { return std::pair<std::size_t, std::size_t>{j, rows - 1 - i}; };
}

// ---- Fast forms: the channel count is a constant of the loop, so a pixel is one or two
// register moves, and the quarter turns walk square tiles that stay in the first-level
// cache on both sides. ----

template <class T, std::uint32_t C>
struct Pixel {
  T s[C];
};

template <class T, std::uint32_t C>
inline void ReverseRowFixed(T* row, std::uint32_t width) {
  using P = Pixel<T, C>;
  auto* lo = reinterpret_cast<unsigned char*>(row);
  auto* hi = reinterpret_cast<unsigned char*>(row + std::size_t{width - 1} * C);
  for (std::uint32_t j = 0; j < width / 2; ++j) {
    P a;
    P b;
    std::memcpy(&a, lo, sizeof(P));
    std::memcpy(&b, hi, sizeof(P));
    std::memcpy(lo, &b, sizeof(P));
    std::memcpy(hi, &a, sizeof(P));
    lo += sizeof(P);
    hi -= sizeof(P);
  }
}

// Reverses row `a` into row `b` and row `b` into row `a` (distinct rows).
template <class T, std::uint32_t C>
inline void CrossReverseRows(T* a, T* b, std::uint32_t width) {
  using P = Pixel<T, C>;
  auto* pa = reinterpret_cast<unsigned char*>(a);
  auto* pb = reinterpret_cast<unsigned char*>(b + std::size_t{width - 1} * C);
  for (std::uint32_t j = 0; j < width; ++j) {
    P x;
    P y;
    std::memcpy(&x, pa, sizeof(P));
    std::memcpy(&y, pb, sizeof(P));
    std::memcpy(pa, &y, sizeof(P));
    std::memcpy(pb, &x, sizeof(P));
    pa += sizeof(P);
    pb -= sizeof(P);
  }
}

constexpr std::uint32_t kTile = 32;

// Writes the turned image from `src` (the untouched copy) into `dst`. Ninety: source
// (i, j) goes to (width - 1 - j, i); otherwise to (j, rows - 1 - i).
template <class T, std::uint32_t C, bool kNinety>
void TurnTiles(const T* src, T* dst, std::uint32_t width, std::uint32_t rows, std::uint32_t firstColumn,
               std::uint32_t endColumn) {
  using P = Pixel<T, C>;
  const std::size_t pitch = ImageRowPitch<T>(width, C);
  const std::size_t outPitch = ImageRowPitch<T>(rows, C);
  for (std::uint32_t i0 = 0; i0 < rows; i0 += kTile) {
    const std::uint32_t i1 = std::min(rows, i0 + kTile);
    for (std::uint32_t j0 = firstColumn; j0 < endColumn; j0 += kTile) {
      const std::uint32_t j1 = std::min(endColumn, j0 + kTile);
      for (std::uint32_t j = j0; j < j1; ++j) {
        const std::size_t outRow = kNinety ? width - 1 - j : j;
        T* out = dst + outPitch * outRow;
        const T* in = src + std::size_t{j} * C;
        for (std::uint32_t i = i0; i < i1; ++i) {
          const std::size_t outColumn = kNinety ? i : rows - 1 - i;
          P px;
          std::memcpy(&px, in + pitch * i, sizeof(P));
          std::memcpy(out + outColumn * C, &px, sizeof(P));
        }
      }
    }
  }
}

// The quarter turns of 3-byte pixels: a pixel moves as one 4-byte load and store, whose
// fourth byte the next pixel of the output run overwrites; the last pixel of a run, and
// the very last pixel of the source, move as three bytes. Output runs go left to right.
template <bool kNinety>
void TurnTiles3x8(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, std::uint32_t rows,
                  std::uint32_t firstColumn, std::uint32_t endColumn) {
  const std::size_t pitch = ImageRowPitch<std::uint8_t>(width, 3);
  const std::size_t outPitch = ImageRowPitch<std::uint8_t>(rows, 3);
  for (std::uint32_t i0 = 0; i0 < rows; i0 += kTile) {
    const std::uint32_t i1 = std::min(rows, i0 + kTile);
    const std::uint32_t n = i1 - i0;
    for (std::uint32_t j0 = firstColumn; j0 < endColumn; j0 += kTile) {
      const std::uint32_t j1 = std::min(endColumn, j0 + kTile);
      for (std::uint32_t j = j0; j < j1; ++j) {
        const std::size_t outRow = kNinety ? width - 1 - j : j;
        // Ninety: source rows i0.. fill output columns i0..; else rows i1 - 1 down to i0
        // fill columns rows - i1 upward.
        std::uint8_t* out = dst + outPitch * outRow + 3 * std::size_t{kNinety ? i0 : rows - i1};
        const std::uint8_t* in = src + std::size_t{j} * 3 + pitch * (kNinety ? i0 : i1 - 1);
        const std::ptrdiff_t step = kNinety ? static_cast<std::ptrdiff_t>(pitch) : -static_cast<std::ptrdiff_t>(pitch);
        // The source's very last pixel may end the block: read as three bytes. Ninety
        // meets it last in its run, which moves three bytes anyway.
        const bool lastPixelFirst = !kNinety && j + 1 == width && i1 == rows;
        for (std::uint32_t k = 0; k + 1 < n; ++k, in += step, out += 3) {
          if (lastPixelFirst && k == 0) {
            std::memcpy(out, in, 3);
            continue;
          }
          std::uint32_t px;
          std::memcpy(&px, in, 4);
          std::memcpy(out, &px, 4);
        }
        std::memcpy(out, in, 3);
      }
    }
  }
}

// A half turn: pixels only, the row padding stays where it is (`movePadding` false), or
// with each row's padding carried along as the two mirrors in turn do.
template <class T, std::uint32_t C>
void HalfTurnFixed(T* image, std::uint32_t width, std::uint32_t rows, bool movePadding) {
  const std::size_t pitch = ImageRowPitch<T>(width, C);
  const std::size_t used = std::size_t{width} * C;
  for (std::uint32_t i = 0; i < rows / 2; ++i) {
    T* top = image + pitch * i;
    T* bottom = image + pitch * (rows - 1 - i);
    CrossReverseRows<T, C>(top, bottom, width);
    if (movePadding) std::swap_ranges(top + used, top + pitch, bottom + used);
  }
  if (rows & 1) ReverseRowFixed<T, C>(image + pitch * (rows / 2), width);
}

template <class T, std::uint32_t C>
void MirrorFixed(std::uint8_t direction, std::uint32_t width, std::uint32_t rows, T* image) {
  const std::size_t pitch = ImageRowPitch<T>(width, C);
  if ((direction & 0x3) == 0x3) {
    // Both mirrors at once are a half turn: one pass instead of two.
    HalfTurnFixed<T, C>(image, width, rows, true);
    return;
  }
  if (direction & 0x1) {
    for (std::uint32_t i = 0; i < rows; ++i) {
      if constexpr (sizeof(T) == 1) {
        kernels::ReverseRowPixels8(image + pitch * i, width, C);
      } else {
        ReverseRowFixed<T, C>(image + pitch * i, width);
      }
    }
  }
  if (direction & 0x2) SwapRows(width, rows, image, C);
}

template <class T, std::uint32_t C>
void Rotate180Fixed(T* image, std::uint32_t width, std::uint32_t rows) {
  HalfTurnFixed<T, C>(image, width, rows, false);
}

// A quarter turn of the whole image with the fastest form for its pixel: a function template
// of its own, so the 3-byte form is never even named for wider samples.
template <class T, std::uint32_t C, bool kNinety>
void Turn(const T* src, T* dst, std::uint32_t width, std::uint32_t rows, std::uint32_t firstColumn = 0,
          std::uint32_t endColumn = UINT32_MAX) {
  endColumn = std::min(endColumn, width);
  if constexpr (std::is_same_v<T, std::uint8_t> && C == 3)
    TurnTiles3x8<kNinety>(src, dst, width, rows, firstColumn, endColumn);
  else
    TurnTiles<T, C, kNinety>(src, dst, width, rows, firstColumn, endColumn);
}

// Calls f.template operator()<C>() for the image's channel count; false when unsupported.
template <class F>
bool WithChannels(std::uint32_t channels, F&& f) {
  switch (channels) {
    case 1: f.template operator()<1>(); return true;
    case 3: f.template operator()<3>(); return true;
    case 4: f.template operator()<4>(); return true;
    default: return false;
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
  if (image == nullptr || (channels != 1 && channels != 3 && channels != 4) || width == 0) return;
  WithChannels(channels, [&]<std::uint32_t C>() { MirrorFixed<T, C>(direction, width, rows, image); });
}

template <class T>
void Rotate90(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  if (image == nullptr || scratch == nullptr || width == 0 || rows == 0) return;
  const bool done = WithChannels(channels, [&]<std::uint32_t C>() {
    std::memcpy(scratch, image, ImageRowPitch<T>(width, C) * rows * sizeof(T));
    Turn<T, C, true>(scratch, image, width, rows);
  });
  if (!done) reference::Rotate90(image, scratch, width, rows, channels);
}

template <class T>
void Rotate270(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  if (image == nullptr || scratch == nullptr || width == 0 || rows == 0) return;
  const bool done = WithChannels(channels, [&]<std::uint32_t C>() {
    std::memcpy(scratch, image, ImageRowPitch<T>(width, C) * rows * sizeof(T));
    Turn<T, C, false>(scratch, image, width, rows);
  });
  if (!done) reference::Rotate270(image, scratch, width, rows, channels);
}

template <class T>
void Rotate90Into(const T* src, T* dst, std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                  std::uint32_t firstColumn, std::uint32_t endColumn) {
  if (src == nullptr || dst == nullptr || width == 0 || rows == 0) return;
  if (!WithChannels(channels, [&]<std::uint32_t C>() { Turn<T, C, true>(src, dst, width, rows, firstColumn, endColumn); }))
    QuarterTurnInto(src, dst, width, rows, channels, NinetyMap(width), firstColumn, endColumn);
}

template <class T>
void Rotate270Into(const T* src, T* dst, std::uint32_t width, std::uint32_t rows, std::uint32_t channels,
                   std::uint32_t firstColumn, std::uint32_t endColumn) {
  if (src == nullptr || dst == nullptr || width == 0 || rows == 0) return;
  if (!WithChannels(channels, [&]<std::uint32_t C>() { Turn<T, C, false>(src, dst, width, rows, firstColumn, endColumn); }))
    QuarterTurnInto(src, dst, width, rows, channels, TwoSeventyMap(rows), firstColumn, endColumn);
}

template <class T>
void Rotate180(T* image, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  if (image == nullptr || width == 0) return;
  const bool done = WithChannels(channels, [&]<std::uint32_t C>() { Rotate180Fixed<T, C>(image, width, rows); });
  if (!done) reference::Rotate180(image, width, rows, channels);
}

namespace reference {

template <class T>
void Mirror(std::uint8_t direction, std::uint32_t width, std::uint32_t rows, T* image, std::uint32_t channels) {
  if (image == nullptr || (channels != 1 && channels != 3 && channels != 4)) return;
  if (direction & 0x1) {
    const std::size_t pitch = ImageRowPitch<T>(width, channels);
    for (std::uint32_t i = 0; i < rows; ++i) ReverseRow(image + pitch * i, width, channels);
  }
  if (direction & 0x2) SwapRows(width, rows, image, channels);
}

template <class T>
void Rotate90(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  QuarterTurn(image, scratch, width, rows, channels, NinetyMap(width));
}

template <class T>
void Rotate270(T* image, T* scratch, std::uint32_t width, std::uint32_t rows, std::uint32_t channels) {
  QuarterTurn(image, scratch, width, rows, channels, TwoSeventyMap(rows));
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

}  // namespace reference

#define VONDRA_ROTATE_INSTANTIATE(T)                                                                 \
  template void MirrorIpp<T>(std::uint8_t, std::uint32_t, std::uint32_t, T*, std::uint32_t, bool);   \
  template void SwapRows<T>(std::uint32_t, std::uint32_t, T*, std::uint32_t);                         \
  template void Rotate90<T>(T*, T*, std::uint32_t, std::uint32_t, std::uint32_t);                     \
  template void Rotate270<T>(T*, T*, std::uint32_t, std::uint32_t, std::uint32_t);                    \
  template void Rotate90Into<T>(const T*, T*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, \
                                std::uint32_t);                                                       \
  template void Rotate270Into<T>(const T*, T*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, \
                                 std::uint32_t);                                                      \
  template void Rotate180<T>(T*, std::uint32_t, std::uint32_t, std::uint32_t);                        \
  template void reference::Mirror<T>(std::uint8_t, std::uint32_t, std::uint32_t, T*, std::uint32_t);  \
  template void reference::Rotate90<T>(T*, T*, std::uint32_t, std::uint32_t, std::uint32_t);          \
  template void reference::Rotate270<T>(T*, T*, std::uint32_t, std::uint32_t, std::uint32_t);         \
  template void reference::Rotate180<T>(T*, std::uint32_t, std::uint32_t, std::uint32_t);

VONDRA_ROTATE_INSTANTIATE(std::uint8_t)
VONDRA_ROTATE_INSTANTIATE(std::uint16_t)
#undef VONDRA_ROTATE_INSTANTIATE

}  // namespace vondra
