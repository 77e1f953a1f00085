// Dyeing: every colour scaled by a dye colour (component x dye / 255), for still images and
// for live frames through the capture engine's frame hook.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <wx/string.h>

#include "image/packed_dib.h"

namespace lumavist::processing {

// A dye colour as red | green << 8 | blue << 16; -1 (all bits set) means no dye.
inline constexpr std::int32_t kNoDye = -1;
inline constexpr std::uint8_t DyeRed(std::int32_t c) { return static_cast<std::uint8_t>(c); }
inline constexpr std::uint8_t DyeGreen(std::int32_t c) { return static_cast<std::uint8_t>(c >> 8); }
inline constexpr std::uint8_t DyeBlue(std::int32_t c) { return static_cast<std::uint8_t>(c >> 16); }

// Rows of blue, green, red samples: 8 bits a sample (24-bit rows) or 10 to 16 bits (three
// 16-bit samples a pixel); each result clipped to the largest value of that many bits.
void TintPixels(std::uint8_t* rows, std::size_t stride, std::int32_t width, std::int32_t height,
                std::int32_t bitsPerSample, std::int32_t colour);

// A still image: palette entries (up to 8 bits), 24- and 32-bit pixels (the fourth byte
// stays) and deep colour. False for 16-bit grey and invalid images: nothing changes.
bool DibDye(image::PackedDib& image, std::int32_t colour);

// "<dye text>: R, G, B".
wxString DyeUndoName(std::int32_t colour);

// The capture engine's frame hook: `context` is the view's std::atomic<std::int32_t> dye
// colour, read once per frame; kNoDye leaves the frame. The engine hands 24-bit BGR rows.
void DyeFrameHook(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                  std::int32_t bitsPerSample);

}  // namespace lumavist::processing
