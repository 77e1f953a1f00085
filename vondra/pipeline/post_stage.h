// The stages after the colour pass: mirror, pseudo colour, negative and rotation.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace vondra {

template <class T>
void PL_PostStage(Pipeline<T>& pipeline, std::uint8_t* image8, std::uint16_t* image16, std::int32_t w,
                  std::int32_t rows, bool grey);
template <class T>
void PL_AllocRotateBuffer(Pipeline<T>& pipeline);
// Rotation 0, 90, 180 or 270 degrees into settings.flags (other values clear it);
// 0 when it changed, 1 when in force.
template <class T>
std::int32_t PL_SetRotate(Pipeline<T>& pipeline, std::int32_t degrees);

}  // namespace vondra
