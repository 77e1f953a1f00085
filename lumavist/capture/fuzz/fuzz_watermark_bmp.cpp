// libFuzzer program for the watermark's BMP reader: any bytes, at two transparencies; a
// picture made must be a whole 32-bit block the engine's reader accepts.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/watermark_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist::capture;
  for (const std::uint32_t t : {0u, 50u}) {
    const PreparedWatermark p = PrepareWatermark({data, size}, t);
    if (p.fault != WatermarkFault::None) {
      if (!p.block.empty()) std::abort();
      continue;
    }
    std::int32_t w = 0, h = 0;
    std::memcpy(&w, p.block.data() + 4, 4);
    std::memcpy(&h, p.block.data() + 8, 4);
    if (w <= 0 || h <= 0 || p.block[14] != 32 ||
        p.block.size() != 40 + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
      std::abort();
  }
  return 0;
}
