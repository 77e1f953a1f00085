// The files of a focus-stacking run, read through the program's image-file library: every
// picture it opens is fused, whatever its depth, as 24-bit colour (deep pictures are
// reduced to 8 bits a channel, grey and palette pictures expanded).
#pragma once

#include "compose/edf_engine.h"

namespace lumavist::compose {

EdfFileOpener LibraryEdfOpener();

}  // namespace lumavist::compose
