// Colour quantization: palette images expanded to 24 bits, 24-bit images reduced to a 1-,
// 4- or 8-bit palette learned from the image by a self-organising network, and the Color
// Quantize command with its bit-count choice.
#pragma once

#include <cstdint>
#include <functional>

#include "image/packed_dib.h"
#include "processing/image_commands.h"

namespace lumavist::processing {

// To `bits` (1, 4, 8 or 24). Palette images are first expanded to 24 bits through their
// palette (that expansion stays even when the reduction then fails). False for the image's
// own bit count, other depths or a failed allocation.
bool DibColorQuantize(image::PackedDib& image, std::uint32_t bits);

// A new depth of 1, 8 or 24 bits for an image of any depth: deep colour first becomes
// 24-bit and 9- to 16-bit grey 8-bit (their top bits), then the quantization above gives
// the chosen count. The image stays as it was when it already has that count or a step fails.
bool DibChangeColorBits(image::PackedDib& image, std::uint32_t bits);

// The bit count the dialog opens on: 1 and 8 as they are, anything else 24.
std::uint32_t QuantizeStartBits(std::uint32_t imageBits);

// Color Quantize: the dialog (`ask` sets the bit count, true for OK), deep colour first
// made 24-bit, the quantization, one entry with "ids_pdcolorquantize" as the format of the
// bit count. True when the image changed.
bool RunColorQuantizeCommand(CommandTarget& target, const std::function<bool(std::uint32_t& bits)>& ask);

}  // namespace lumavist::processing
