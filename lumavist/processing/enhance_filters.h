// The enhance page's filters: grey-level remapping through the cumulative histogram (over
// the whole image or tile by tile), the rank filter, and the page's dispatch. In place on
// 8-bit (the byte) and 24-bit images; 1 on success, 0 when nothing was done.
#pragma once

#include "image/packed_dib.h"

namespace lumavist::processing {

// Whole image: 0 for a null image or a bit count other than 8 or 24.
int DibHistogramEqualize(image::PackedDib& image);
int DibHistogramExp(image::PackedDib& image);
int DibHistogramLog(image::PackedDib& image);
int DibHistogramStretch(image::PackedDib& image);
// Tile by tile (tiles of `tileSize` pixels from the top-left; the last ones take the
// remainders): other bit counts come back unchanged with 1.
int DibLocalHistogramEqualize(image::PackedDib& image, int tileSize);
int DibLocalHistogramExp(image::PackedDib& image, int tileSize);
int DibLocalHistogramLog(image::PackedDib& image, int tileSize);
int DibLocalHistogramStretch(image::PackedDib& image, int tileSize);

// The ascending byte order of the rank filter's samples.
int CompareBytes(const void* a, const void* b);
// Every pixel at least (window - 1) / 2 from the edges becomes the sample of rank
// percentile * (n - 1) / 100 of its window's n samples (per channel); `passes` times.
int DibRankFilter(image::PackedDib& image, int window, int passes, int percentile);

// The enhance page: 0 Low Pass, 1 High Pass, 2 Gauss, 3 High Gauss, 4 Equalization,
// 5 Sharpness, 6 Flatten (nothing: 0), 7 Median, 8 Rank; sizes 0-2.
int DibImageEnhance(image::PackedDib& image, int structType, int passes, int strength, int windowSize, int medianRank,
                    int filterType, int localOrNot, int localSelection);
// True for the types the page runs as a convolution (0, 1, 2, 3 and 5 at sizes 0-2); those
// also write from a picture into a new block: DibImageEnhanceInto, as DibConvolveInto.
bool IsEnhanceConvolution(int filterType, int structType);
int DibImageEnhanceInto(const image::PackedDib& source, image::PackedDib& target, int structType, int passes,
                        int strength, int filterType);

}  // namespace lumavist::processing
