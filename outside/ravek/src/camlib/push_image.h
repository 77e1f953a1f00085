// The picture the camera library pushes, in the output format it was set to, made into
// the engine's frame planes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/frame.h"

namespace ravek::camlib {

// The library's output formats (its output-format option): bits a pixel as delivered.
enum class PushKind : std::uint8_t { Rgb24 = 0, Rgb48 = 1, Rgb32 = 2, Grey8 = 3, Grey16 = 4, Rgb64 = 5 };

struct PushFormat {
  PushKind kind = PushKind::Rgb24;
  bool bgr = true;           // colour byte order: blue first
  std::uint32_t depth = 8;   // significant bits of a 16-bit sample (9 to 16), from the bottom
};

// The output-format option's value as a kind; nothing for a value the engine cannot take.
std::optional<PushKind> PushKindOf(int option);
std::uint32_t PushBits(PushKind kind);
// Bits a pixel of the frame made from it: a fourth sample is dropped.
std::uint32_t PictureBits(PushKind kind);
// Bytes of one delivered row: rows are padded to 4 bytes.
std::size_t PushRowBytes(PushKind kind, std::int32_t width);

// Bottom-up rows of the delivered picture into the frame's picture (8 bits a sample,
// top-down) and, for 16-bit formats, its deep plane at full 16-bit scale. A fourth
// sample a pixel is dropped. The frame's picture buffer, and `deep`'s when given (a
// recycled plane), are used as they are when they have the size: every byte is written.
void ConvertPushImage(const std::uint8_t* image, std::int32_t width, std::int32_t height, const PushFormat& format,
                      Frame& frame, std::shared_ptr<Plane> deep = nullptr);

}  // namespace ravek::camlib
