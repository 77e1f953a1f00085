// libFuzzer program for the Pipette's readout over an image block of any content: the
// first 8 bytes pick the pixel, the rest is the block (header, palette, rows). It must
// never read outside the block; a text, when given, is at most 127 characters.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "view/pixel_readout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumavist;
  if (size < 8) return 0;
  std::int32_t x, y;
  std::memcpy(&x, data, 4);
  std::memcpy(&y, data + 4, 4);
  // An exact-size copy, so a read past its end is seen.
  image::PackedDib block = image::PackedDib::CopyOf(data + 8, size - 8);
  const std::string text = view::PixelReadoutText(block, x, y, "Gray");
  if (text.size() > view::kPixelReadoutMax) std::abort();
  return 0;
}
