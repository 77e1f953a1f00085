// Text drawn into pictures without a window library: the sans-serif face the system's font
// configuration names, rendered by FreeType into a coverage mask, then blended into a
// picture. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.h"
#include "overlay/overlay.h"

namespace ravek {

struct TextMask {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> coverage;  // 0..255, rows top-down
  bool Empty() const { return width <= 0 || height <= 0; }
};

// `pixels` is the line height (ascent and descent); weight 0 normal, 1 bold, 2 heavy.
// Empty when the text is empty or the system has no usable font.
TextMask RenderText(const std::string& utf8, std::int32_t pixels, std::int32_t weight);

// Blends `colour` into the picture at (x, y) by the mask's coverage; clipped to the picture.
void BurnMask(Plane& picture, const TextMask& mask, std::int32_t x, std::int32_t y, Rgb colour);
// Fills a rectangle, clipped to the picture.
void FillRect(Plane& picture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Rgb colour);

// The text block of the overlay burnt into a picture, laid out as the live view lays it
// out over the whole picture; `bar` is the scale bar's length in picture pixels.
void BurnTextBlock(Plane& picture, const MarkerText& text, const std::vector<OverlayText>& rows, double bar);

}  // namespace ravek
