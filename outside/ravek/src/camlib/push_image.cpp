#include "camlib/push_image.h"

#include <cstring>
#include <memory>

namespace ravek::camlib {
namespace {

std::uint16_t Sample16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

std::optional<PushKind> PushKindOf(int option) {
  if (option < 0 || option > static_cast<int>(PushKind::Rgb64)) return std::nullopt;
  return static_cast<PushKind>(option);
}

std::uint32_t PushBits(PushKind kind) {
  switch (kind) {
    case PushKind::Rgb24: return 24;
    case PushKind::Rgb48: return 48;
    case PushKind::Rgb32: return 32;
    case PushKind::Grey8: return 8;
    case PushKind::Grey16: return 16;
    case PushKind::Rgb64: return 64;
  }
  return 24;
}

std::uint32_t PictureBits(PushKind kind) {
  switch (kind) {
    case PushKind::Rgb32: return 24;
    case PushKind::Rgb64: return 48;
    default: return PushBits(kind);
  }
}

std::size_t PushRowBytes(PushKind kind, std::int32_t width) {
  return (static_cast<std::size_t>(width) * PushBits(kind) + 31) / 32 * 4;
}

namespace {

// One row of 8-bit samples: `Bytes` bytes a delivered pixel, its first three (or one) the
// samples, in the order `order` gives for blue, green, red.
template <int Channels, int Bytes>
void Row8(const std::uint8_t* src, std::uint8_t* out, std::int32_t width, const int* order) {
  if (Channels == 1 || (Bytes == 3 && order[0] == 0)) {
    std::memcpy(out, src, static_cast<std::size_t>(width) * Channels);
    return;
  }
  const int b = order[0], r = order[2];
  for (std::int32_t x = 0; x < width; ++x, src += Bytes, out += 3) {
    out[0] = src[b];
    out[1] = src[1];
    out[2] = src[r];
  }
}

// One row of 16-bit samples: bits above the depth are not the sample's and are masked,
// so a stray bit cannot wrap; the deep plane repeats the top bits below to reach full scale.
template <int Channels, int Samples>
void Row16(const std::uint8_t* src, std::uint8_t* out, std::uint8_t* out16, std::int32_t width, const int* order,
           std::uint32_t depth) {
  const std::uint32_t mask = (1u << depth) - 1u;
  const std::uint32_t down = depth - 8, up = 16 - depth, fill = 2 * depth - 16;
  for (std::int32_t x = 0; x < width; ++x, src += 2 * Samples) {
    for (int c = 0; c < Channels; ++c) {
      const std::uint32_t v = Sample16(src + 2 * (Channels == 1 ? 0 : order[c])) & mask;
      *out++ = static_cast<std::uint8_t>(v >> down);
      const auto full = static_cast<std::uint16_t>((v << up) | (v >> fill));
      std::memcpy(out16, &full, 2);
      out16 += 2;
    }
  }
}

// `plane` in the given layout; its buffer is kept when it already has the size, as a
// pooled frame's has: every byte is written after.
void Shape(Plane& plane, PixelKind kind, std::int32_t width, std::int32_t height) {
  const std::size_t bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(BytesPerPixel(kind));
  plane.kind = kind;
  plane.width = width;
  plane.height = height;
  if (plane.pixels.size() != bytes) plane.pixels.resize(bytes);
}

}  // namespace

void ConvertPushImage(const std::uint8_t* image, std::int32_t width, std::int32_t height, const PushFormat& format,
                      Frame& frame, std::shared_ptr<Plane> deep) {
  const PushKind kind = format.kind;
  const bool grey = kind == PushKind::Grey8 || kind == PushKind::Grey16;
  const bool wide = kind == PushKind::Rgb48 || kind == PushKind::Grey16 || kind == PushKind::Rgb64;
  const std::size_t pitch = PushRowBytes(kind, width);
  Shape(frame.picture, grey ? PixelKind::Grey8 : PixelKind::Bgr24, width, height);
  if (wide) {
    if (!deep) deep = std::make_shared<Plane>();
    Shape(*deep, grey ? PixelKind::Grey16 : PixelKind::Bgr48, width, height);
  } else {
    deep.reset();
  }
  const std::uint32_t depth = format.depth < 9 || format.depth > 16 ? 16 : format.depth;
  // Channel c of the output (blue, green, red) is delivered sample order[c].
  const int order[3] = {format.bgr ? 0 : 2, 1, format.bgr ? 2 : 0};
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = image + pitch * static_cast<std::size_t>(height - 1 - y);
    std::uint8_t* out = frame.picture.Row(y);
    std::uint8_t* out16 = deep ? deep->Row(y) : nullptr;
    switch (kind) {
      case PushKind::Grey8: Row8<1, 1>(src, out, width, order); break;
      case PushKind::Rgb24: Row8<3, 3>(src, out, width, order); break;
      case PushKind::Rgb32: Row8<3, 4>(src, out, width, order); break;
      case PushKind::Grey16: Row16<1, 1>(src, out, out16, width, order, depth); break;
      case PushKind::Rgb48: Row16<3, 3>(src, out, out16, width, order, depth); break;
      case PushKind::Rgb64: Row16<3, 4>(src, out, out16, width, order, depth); break;
    }
  }
  frame.deep = std::move(deep);
}

}  // namespace ravek::camlib
