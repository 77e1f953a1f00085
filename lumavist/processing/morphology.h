// The morphological page's filters: flat erosion and dilation with a structuring element
// (8-bit and 24-bit, each channel on its own), opening and closing, and on 8-bit images the
// grey gradient, the distance map and thinning after a threshold. In place; 1 on success.
#pragma once

#include <cstdint>
#include <span>

#include "image/packed_dib.h"
#include "processing/filter_kernels.h"

namespace lumavist::processing {

// Per pass: each pixel becomes the minimum (erosion) or maximum (dilation) over the cells
// whose neighbour lies inside the image; a result equal to the start value (255 for erosion,
// 0 for dilation) leaves the pixel alone. 0 for an image of another bit count.
int DibErode8(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes);
int DibDilate8(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes);
int DibErode24(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes);
int DibDilate24(image::PackedDib& image, std::span<const KernelOffset> offsets, int count, int passes);
// Opening: erosion `passes` times, then dilation `passes` times; closing the other way round.
int DibOpen8(image::PackedDib& image, const KERNAL& element, int passes);
int DibClose8(image::PackedDib& image, const KERNAL& element, int passes);
int DibOpen24(image::PackedDib& image, const KERNAL& element, int passes);
int DibClose24(image::PackedDib& image, const KERNAL& element, int passes);

// 8-bit helpers of the gradient, distance map and thinning.
int DibThreshold(image::PackedDib& image, int percent);  // > percent * 255 / 100 becomes 255, else 0
int DibInvertBytes(image::PackedDib& image);
int DibSubtractClamped(image::PackedDib& first, const image::PackedDib& second);
int DibGreyDilate(image::PackedDib& image, std::span<const KernelOffset> offsets, std::span<const std::int32_t> weights,
                  int count);
int DibGreyErode(image::PackedDib& image, std::span<const KernelOffset> offsets, std::span<const std::int32_t> weights,
                 int count);
// The local range (dilation less erosion) over the element.
int DibMorphGradient(image::PackedDib& image, const KERNAL& element);
// Ten grey levels per pixel of distance to the nearest background pixel, after thresholding.
int DibDistanceMap(image::PackedDib& image, int percent);
// Skeletons of the thresholded objects, white on black.
int DibThinning(image::PackedDib& image, int percent);

// The morphological page: 0 Erode, 1 Dilate, 2 Open, 3 Close (element structOne 0-6),
// 4 Top hat, 5 Well, 6 Gradient (size structTwo 0-2), 7 Distance, 8 Thinning (threshold),
// 9 Watershed (nothing, 1 on 8 bits).
int DibMorphology(image::PackedDib& image, int bitCount, int passes, int strength, int structOne, int structTwo,
                  int filterType, int threshold);

}  // namespace lumavist::processing
