// libFuzzer program for the kernel library files ("morkernel.dat", "conkernel.dat"): whatever
// a file holds decodes without reading past it, a complete file writes back and reads the same,
// and every record read can be applied to a small picture (a hand-edited record may name cells
// outside its own size).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/packed_dib.h"
#include "processing/filter_kernels.h"
#include "processing/kernel_library.h"

namespace {

using namespace lumavist;

image::PackedDib SmallPicture(std::uint16_t bits) {
  image::BitmapInfoHeader h;
  h.biWidth = 9;
  h.biHeight = 7;
  h.biBitCount = bits;
  image::PackedDib picture = image::NewPackedDib(h);
  if (!picture) std::abort();
  std::uint8_t* p = picture.Pixels();
  for (std::uint32_t i = 0; i < picture.Header().biSizeImage; ++i) p[i] = static_cast<std::uint8_t>(i * 37);
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const processing::DecodedLibrary decoded = processing::DecodeKernelLibrary(std::span<const std::uint8_t>(data, size));
  if (decoded.complete) {
    const processing::DecodedLibrary again = processing::DecodeKernelLibrary(processing::EncodeKernelLibrary(decoded.records));
    if (!again.complete || again.records != decoded.records) std::abort();
  }
  // Bounded: a file may hold many records, and each pass walks the picture.
  std::size_t applied = 0;
  for (const processing::KERNAL& kernel : decoded.records) {
    if (++applied > 8) break;
    for (const std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{24}}) {
      image::PackedDib picture = SmallPicture(bits);
      processing::DibConvolve(picture, kernel, 1, 5);
    }
  }
  return 0;
}
