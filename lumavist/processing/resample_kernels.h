// Rotation by any angle and resizing: the destination pixels are sampled from the source
// by bilinear or bicubic interpolation (palette images blend palette colours and take the
// nearest entry); 24-bit and deep-colour resizing goes through the image-processing library.
#pragma once

#include <cstdint>

#include "image/packed_dib.h"

namespace lumavist::processing {

// The cubic convolution weight with a = -1.
float CubicWeight(float x);

// Clockwise by `angle` degrees (negative: counter-clockwise), about the centre, into a
// block large enough for the turned picture whose uncovered pixels are white (palette
// index 255). The angle is reduced modulo 360; under 0.01 degrees nothing happens (false);
// 90, 180 and 270 turn exactly. `quality` 0 bilinear, otherwise bicubic. 1-, 4-, 8- and
// 24-bit images.
bool DibRotateAngle(image::PackedDib& image, float angle, std::int32_t quality);

// To `width` x `height` with the method of the Image Size dialog (-1 automatic, 1 bilinear,
// 2 bicubic, 3 area, 4 Lanczos); the resolution scales with the size. False for the
// current size or a size that is not positive.
bool DibResample(image::PackedDib& image, std::int32_t width, std::int32_t height, std::int32_t method);

}  // namespace lumavist::processing
