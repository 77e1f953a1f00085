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

void ConvertPushImage(const std::uint8_t* image, std::int32_t width, std::int32_t height, const PushFormat& format,
                      Frame& frame) {
  const PushKind kind = format.kind;
  const bool grey = kind == PushKind::Grey8 || kind == PushKind::Grey16;
  const bool wide = kind == PushKind::Rgb48 || kind == PushKind::Grey16 || kind == PushKind::Rgb64;
  const int channels = grey ? 1 : 3;
  const int sampleBytes = wide ? 2 : 1;
  const std::size_t pixelBytes = PushBits(kind) / 8;
  const std::size_t pitch = PushRowBytes(kind, width);
  frame.picture = Plane(grey ? PixelKind::Grey8 : PixelKind::Bgr24, width, height);
  std::shared_ptr<Plane> deep;
  if (wide) deep = std::make_shared<Plane>(grey ? PixelKind::Grey16 : PixelKind::Bgr48, width, height);
  const std::uint32_t depth = format.depth < 9 || format.depth > 16 ? 16 : format.depth;
  // Channel c of the output (blue, green, red) is delivered sample order[c].
  const int order[3] = {format.bgr ? 0 : 2, 1, format.bgr ? 2 : 0};
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = image + pitch * static_cast<std::size_t>(height - 1 - y);
    std::uint8_t* out = frame.picture.Row(y);
    std::uint8_t* out16 = deep ? deep->Row(y) : nullptr;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* px = src + pixelBytes * static_cast<std::size_t>(x);
      for (int c = 0; c < channels; ++c) {
        const std::uint8_t* s = px + static_cast<std::size_t>(grey ? 0 : order[c]) * sampleBytes;
        const std::size_t i = static_cast<std::size_t>(x) * channels + c;
        if (!wide) {
          out[i] = *s;
          continue;
        }
        // Bits above the depth are not the sample's: masked, so a stray bit cannot wrap;
        // the deep plane repeats the top bits below to reach full scale.
        const std::uint32_t v = Sample16(s) & ((1u << depth) - 1u);
        out[i] = static_cast<std::uint8_t>(v >> (depth - 8));
        const auto full = static_cast<std::uint16_t>((v << (16 - depth)) | (v >> (2 * depth - 16)));
        std::memcpy(out16 + 2 * i, &full, 2);
      }
    }
  }
  frame.deep = std::move(deep);
}

}  // namespace ravek::camlib
