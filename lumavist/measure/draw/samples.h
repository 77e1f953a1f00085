// The owner-drawn samples of the property grid's arrow-head and line-style choices.
#pragma once

#include <cstdint>

#include "measure/geometry.h"

class wxDC;

namespace lumavist::measure {

// Arrow styles: 0 line alone, 1 open head, 2 closed head, 3 bar, 4 open head and bar,
// 5 closed head and bar; anything else draws the line alone. Colours are 0x00BBGGRR.
void DrawArrowSample(wxDC& dc, const IRect& item, std::uint32_t colour, std::uint32_t background, std::int32_t style);
// Pen styles 0..4 (solid, dash, dot, dash-dot, dash-dot-dot); any other style draws nothing,
// not even the background.
void DrawLineStyleSample(wxDC& dc, const IRect& item, std::uint32_t colour, std::uint32_t background,
                         std::int32_t style);

}  // namespace lumavist::measure
