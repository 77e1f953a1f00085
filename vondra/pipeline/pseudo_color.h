// Pseudo colour: a gradient between two colours or one of the built-in colour maps.
#pragma once

#include "pipeline/pipeline.h"

namespace vondra {

// Rebuilds the palettes from settings.pseudoStart, pseudoEnd and pseudoEnable and sets
// pseudoOn.
template <class T>
void PL_UpdatePseudo(Pipeline<T>& pipeline);

}  // namespace vondra
