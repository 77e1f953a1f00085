// A packed DIB as the clipboard holds it (any bit count; BI_RGB or BI_BITFIELDS; rows
// bottom-up, or top-down for a negative height) turned into a 24-bit packed image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/packed_dib.h"

namespace lumavist::image {

// Null for a null or short block, a compressed format, or an unknown bit count.
PackedDib ClipboardDibTo24(const std::uint8_t* dib, std::size_t size);

}  // namespace lumavist::image
