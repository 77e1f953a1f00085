/*
 * Works out the numbers that frame delivery and still capture need from plain arguments. A raw
 * frame's colour code comes from its pixel format or, for the mosaic formats, from RawFourCCAt and
 * the sensor position; sizes come from row padding; event bytes become event codes. The functions
 * keep no state and can be called in any order. Unknown formats and event types give 0, while
 * ResolveSnapResolution reports bad requests as failure codes.
 */
#include "camera/delivery.h"

#include <algorithm>

#include "kernels/debayer_raw.h"

namespace vondra {

std::uint32_t RawFourCCAt(std::uint8_t order, std::uint32_t x, std::uint32_t y) {
  return BayerFourcc(BayerOrderAt(order, x, y));
}

std::uint32_t ColourLayoutCode(bool mono, std::uint8_t order, std::uint8_t pixelFormat, std::uint32_t x,
                               std::uint32_t y) {
  if (mono) return FourCC('Y', 'Y', 'Y', 'Y');
  switch (pixelFormat) {
    case 5: return FourCC('Y', '4', '1', '1');
    case 6: return FourCC('V', 'U', 'Y', 'Y');
    case 7: return FourCC('Y', '4', '4', '4');
    case 8: return FourCC('R', 'G', 'B', '8');
    case 9:
    case 10: return FourCC('R', 'G', 'G', 'B');
    case 11: return FourCC('U', 'Y', 'V', 'Y');
    default: break;
  }
  return pixelFormat < 20 ? RawFourCCAt(order, x, y) : 0;
}

std::uint16_t RawHeaderBits(std::uint8_t pixelFormat) {
  static constexpr std::uint16_t kBits[20] = {8,  10, 12, 14, 16, 12, 16, 24, 24, 8,
                                              12, 12, 12, 11, 16, 16, 16, 16, 16, 10};
  return pixelFormat < 20 ? kBits[pixelFormat] : 0;
}

std::uint32_t AlignedImageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  // Adding 31 before the division rounds a row up to whole 32-bit words: 5 pixels of 12 bits are
  // 60 bits, so 2 words or 8 bytes.
  return static_cast<std::uint32_t>((std::uint64_t{width} * bits + 31) / 32 * 4 * height);
}

HardwareEvent DecodeHardwareEvent(const std::uint8_t* message, std::size_t length) {
  HardwareEvent e;
  if (!message || length == 0) return e;
  e.type = message[0];
  if (length >= 5) {
    e.value = static_cast<std::uint32_t>(message[1]) | static_cast<std::uint32_t>(message[2]) << 8 |
              static_cast<std::uint32_t>(message[3]) << 16 | static_cast<std::uint32_t>(message[4]) << 24;
  }
  switch (e.type) {
    case 1: e.code = 0x4000; break;
    case 2: e.code = 0x4001; break;
    case 3: e.code = 0x4002; break;
    case 4: e.code = 0x4004; break;
    case 238: e.code = 0x4003; break;
    default: e.code = 0; break;
  }
  return e;
}

std::uint32_t TriggerSyncWaitMs(std::uint32_t exposureMicroseconds, std::uint16_t k, std::uint16_t c) {
  std::uint64_t first = (std::uint64_t{exposureMicroseconds} * k + 50) / 100;
  if (first > 0xFFFFFFFFull) first = 0;
  const std::uint64_t total = first + c;
  // The sum saturates instead of wrapping, so a long exposure cannot end up with a short wait.
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
}

HRESULT ResolveSnapResolution(std::uint32_t asked, std::uint32_t preview, std::uint32_t stored,
                              std::uint32_t stillCount, std::uint8_t* resolution) {
  std::uint32_t index = asked;
  if (asked == kSnapPreview) {
    index = preview;
  } else if (asked == kSnapStoredStill) {
    index = stillCount == 0 ? preview : stored;
  }
  // The preview index skips the still-count checks, which lets models without stills still snap at
  // preview size.
  if (index != preview) {
    if (stillCount == 0) return E_NOTIMPL;
    if (index >= stillCount) return E_INVALIDARG;
  }
  if (index > 0xFF) return E_INVALIDARG;
  *resolution = static_cast<std::uint8_t>(index);
  return S_OK;
}

std::uint64_t StillBlockBytes(std::uint32_t w, std::uint32_t h, std::uint32_t bits) {
  const std::uint64_t across = (std::uint64_t{w} * bits + 31) / 32 * 4 * h;
  // Padding makes the turned layout differ: 4 x 2 at 24 bits takes 24 bytes across but 32 turned.
  const std::uint64_t turned = (std::uint64_t{h} * bits + 31) / 32 * 4 * w;
  const std::uint64_t deep = std::uint64_t{w} * h * 8;
  return std::max({across, turned, deep});
}

}  // namespace vondra
