#include "pipeline/still_input.h"

#include <cstring>

namespace vondra {

// Stills, conversions and the grab-time defect correction are not in place yet: the
// buffers are left as they are.

bool PL_ProcessStill(Pipeline<std::uint8_t>&, std::uint8_t*, std::uint8_t*, std::uint8_t, std::int32_t,
                     std::int32_t) {
  return true;
}

bool PL_ProcessStill(Pipeline<std::uint16_t>&, std::uint16_t*, void*, std::uint8_t, std::int32_t, std::int32_t) {
  return true;
}

template <class T>
void PL_CorrectDefects(Pipeline<T>&, const DefectTable*, std::int32_t, std::int32_t, T*, const Rect32*) {}

void VuyyToRgb24(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) {}
void UyvyToRgb24(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) {}
void YuyvToRgb24(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t) {}

// Rows move towards the start of the buffer only (the destination of row r never lies
// after its source), so a forward pass with memmove is safe in place. A rectangle that
// does not lie inside the source image is refused whole: the frame is left as it is.
void CopyRoiRows(std::uint8_t* buffer, std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                 std::uint32_t height, std::uint32_t left, std::uint32_t top, std::uint32_t bytesPerPixel,
                 std::uint32_t trailerBytes) {
  if (!buffer || bytesPerPixel == 0) return;
  if (std::uint64_t{left} + width > sourceWidth || std::uint64_t{top} + height > sourceHeight) return;
  const std::size_t sourcePitch = std::size_t{sourceWidth} * bytesPerPixel;
  const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
  const std::size_t skip = std::size_t{left} * bytesPerPixel;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = buffer + (std::size_t{top} + y) * sourcePitch + skip;
    std::uint8_t* to = buffer + std::size_t{y} * rowBytes;
    if (from != to) std::memmove(to, from, rowBytes);
  }
  if (trailerBytes) {
    const std::uint8_t* trailer = buffer + sourcePitch * sourceHeight;
    std::memmove(buffer + rowBytes * height, trailer, trailerBytes);
  }
}

std::uint32_t ImageBytes8(std::int32_t, std::int32_t, std::uint8_t) { return 0; }
std::uint32_t ImageBytes16(std::int32_t, std::int32_t, std::uint8_t) { return 0; }

template void PL_CorrectDefects<std::uint8_t>(Pipeline<std::uint8_t>&, const DefectTable*, std::int32_t,
                                              std::int32_t, std::uint8_t*, const Rect32*);
template void PL_CorrectDefects<std::uint16_t>(Pipeline<std::uint16_t>&, const DefectTable*, std::int32_t,
                                               std::int32_t, std::uint16_t*, const Rect32*);

}  // namespace vondra
