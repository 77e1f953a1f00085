// The stages after the colour pass: mirror, pseudo colour, negative and rotation.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

// Finishes each image given, in place: mirror, pseudo colour, negative, then one
// rotation. In the 16-bit pipeline with a 16-bit output kind (1, 4, 5) `image8` is that
// one image of 16-bit samples. After a quarter turn the image is `rows` wide and `w`
// tall. A quarter turn that finds no scratch memory is skipped.
template <class T>
void PL_PostStage(Pipeline<T>& pipeline, std::uint8_t* image8, std::uint16_t* image16, std::int32_t w,
                  std::int32_t rows, bool grey);
// Creates rotateBuffer for the largest frame of the model and the pipeline, in either
// orientation; leaves it null when memory runs out.
template <class T>
void PL_AllocRotateBuffer(Pipeline<T>& pipeline);
// Rotation 0, 90, 180 or 270 degrees into settings.flags (other values clear it);
// 0 when it changed, 1 when in force.
template <class T>
std::int32_t PL_SetRotate(Pipeline<T>& pipeline, std::int32_t degrees);

}  // namespace vondra
