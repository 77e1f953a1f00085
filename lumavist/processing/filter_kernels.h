// Kernel records and the linear filters of the filter sheet: convolution with a kernel
// record, the built-in kernels and structuring elements, and the two gradient operators.
// They work in place on 8-bit images (the byte, whatever the palette) and 24-bit images
// (each byte on its own) and answer 1 on success, 0 when nothing was done.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/packed_dib.h"

namespace lumavist::processing {

// One cell of a kernel: dx columns to the right, dy rows up on screen.
struct KernelOffset {
  std::int32_t dx = 0, dy = 0;
  bool operator==(const KernelOffset&) const = default;
};

// A convolution kernel or structuring element. `offsets` and `weights` correspond by index
// and hold `count` entries each (structuring elements carry weights of 0).
struct KERNAL {
  std::int32_t width = 0, height = 0;
  std::int32_t anchorX = 0, anchorY = 0;  // column and row of the anchor, 0 = left and top
  std::int32_t count = 0;
  std::int32_t boost = 0;  // added to each convolution result
  std::vector<KernelOffset> offsets;
  std::u16string name;
  std::vector<std::int32_t> weights;
  bool operator==(const KERNAL&) const = default;
};

// A built-in kernel or structuring element by its name ("gauss 3x3", "sculpt ", "Cross 3x3",
// "Square 5x5", ...); null for an unknown name. The records live for the whole run.
const KERNAL* BuiltInKernel(std::u16string_view name);
// The names of the library's built-in entries, in their sorted order: structuring elements
// and convolution kernels.
std::span<const char16_t* const> BuiltInElementNames();
std::span<const char16_t* const> BuiltInConvolutionNames();

// Every pixel whose whole kernel lies inside the image becomes the weighted sum of its
// neighbourhood divided by the weight sum (the raw sum when that is 0), blended with its own
// value by strength tenths, plus the boost, limited to 0..255; `passes` times, each pass on
// the result of the one before. The band where the kernel does not fit keeps its values.
int DibConvolve(image::PackedDib& image, const KERNAL& kernel, int passes, int strength);
// The same from `source` into `target`, a block of source's size whose bytes are not set yet:
// target ends as DibConvolve would leave a copy of source, written without copying source
// first (a picture the undo history shares keeps its block). 0, target's bytes unknown, on failure.
int DibConvolveInto(const image::PackedDib& source, image::PackedDib& target, const KERNAL& kernel, int passes,
                    int strength);
// Gradient magnitudes of the 3 x 3 Sobel and the 2 x 2 Roberts operators, borders copied from
// their inner neighbours. Other bit counts come back unchanged with 1.
int DibSobel(image::PackedDib& image);
int DibRoberts(image::PackedDib& image);
// The edge page: 0 Sobel, 1 Roberts, 2 Sculpt, 3 Laplace, 4 Variance (nothing: 0),
// 5 Horizontal, 6 Vertical; sizes 0 3 x 3, 1 5 x 5, 2 7 x 7.
int DibEdgeEnhance(image::PackedDib& image, int structType, int passes, int strength, int filterType);

namespace filterdetail {
// The channels of an image the filters take: 1 for 8 bits, 3 for 24 bits, 0 otherwise.
int FilterChannels(const image::PackedDib& image);
}  // namespace filterdetail

}  // namespace lumavist::processing
