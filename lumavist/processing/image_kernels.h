// Pixel kernels of the Image and Process menus, on packed images. Each returns true when it
// changed the image; on false the image is untouched (kernels check before they write).
// Kernels that change the size or depth replace the block in `image`; the others work in
// place. Coordinates count rows from the top whatever the block's row order.
#pragma once

#include <cstdint>

#include "image/packed_dib.h"

namespace lumavist::processing {

// Colour channels as the colour dialog numbers them.
enum class Channel : std::int32_t { Red = 1, Green = 2, Blue = 3 };

// Rectangle with inclusive corners, rows from the top.
struct InclusiveRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const InclusiveRect&) const = default;
};

// Every sample becomes its maximum less itself; palette images get their palette inverted.
bool DibInvert(image::PackedDib& image);
// Grey (30 R + 59 G + 11 B) / 100 of a colour image: palette images get a grey palette,
// 24- and 32-bit images become 8-bit with the grey palette, deep colour is greyed in
// place. Refused for images that are not colour.
bool DibGrayScale(image::PackedDib& image);
bool DibFlipHorizontal(image::PackedDib& image);
bool DibFlipVertical(image::PackedDib& image);
// Clockwise by 90, 180 or 270 degrees (other angles are refused); 90 and 270 swap the size
// and the two resolutions. `quality` is kept for the callers; exact turns need none.
bool DibRotate(image::PackedDib& image, std::int32_t angle, std::int32_t quality);
// The part of the image inside `rect` (clipped to the image); refused when nothing is left
// or the rectangle starts left of or above the image.
bool DibCrop(image::PackedDib& image, const InclusiveRect& rect);
// One channel as an 8-bit image whose palette runs from black to that channel's colour
// (24- and 32-bit images, palette images through their palette).
bool DibExtractColor(image::PackedDib& image, Channel channel);
// Zeroes one channel (palette images in their palette; 24, 32 and deep colour in the
// pixels). Refused for deep grey images, which have no channels.
bool DibFilterColor(image::PackedDib& image, Channel channel);
// Stretches the values between the `low` and `high` fractions of the histogram to the full
// range: Auto Level per channel, Auto Contrast one stretch for all channels (hue kept).
// Palette, 16-bit grey, 24- and 32-bit images; refused (nothing done) when every stretch
// would be flat or already spans the full range.
bool DibAutoLevel(image::PackedDib& image, double low, double high);
bool DibAutoContrast(image::PackedDib& image, double low, double high);

}  // namespace lumavist::processing
