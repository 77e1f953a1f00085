// One picture as the engine hands it around: immutable once made, shared between the
// source thread that made it, the session that shows it and a grab that copies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ravek {

// Pixel layouts a frame carries.
enum class PixelKind : std::uint8_t {
  Bgr24,  // blue, green, red bytes
  Bgr48,  // blue, green, red 16-bit samples
  Grey8,
  Grey16,
};

int BytesPerPixel(PixelKind kind);
int BitCount(PixelKind kind);  // as a BITMAPINFOHEADER names it (48 for Bgr48, 16 for Grey16)

// Rows top-down, packed (stride = width × bytes a pixel).
struct Plane {
  PixelKind kind = PixelKind::Bgr24;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Plane() = default;
  Plane(PixelKind k, std::int32_t w, std::int32_t h);
  std::size_t Stride() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(kind)); }
  std::uint8_t* Row(std::int32_t y) { return pixels.data() + Stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(std::int32_t y) const { return pixels.data() + Stride() * static_cast<std::size_t>(y); }
  bool Empty() const { return width <= 0 || height <= 0; }
};

struct Frame {
  Plane picture;  // what is shown: Bgr24 or Grey8
  std::shared_ptr<const Plane> deep;  // Bgr48 or Grey16 of the same picture, when the source has more than 8 bits
  std::shared_ptr<const Plane> raw;   // the sensor mosaic (Grey8 or Grey16), when the source gives it
  std::uint32_t rawFourcc = 0;        // of the mosaic: the tile that starts its top row
  // A grey picture a frame hook saw as colour: the grey one, which recordings keep taking.
  std::shared_ptr<const Plane> grey;
  std::uint32_t seq = 0;
  std::uint64_t timestampUs = 0;      // since the session started
  std::int64_t position = -1;         // video files: presentation time in 100-ns units
  std::uint32_t exposureUs = 0;       // 0: unknown
  std::uint16_t gain = 0;             // 0: unknown
  bool still = false;

  // The picture a recording takes: grey pictures stay grey under a frame hook.
  const Plane& Recorded() const { return grey ? *grey : picture; }
};

using FramePtr = std::shared_ptr<const Frame>;

}  // namespace ravek
