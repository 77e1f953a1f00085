// Colours as the profile and the stored records keep them (0x00BBGGRR) and as wx draws them.
#pragma once

#include <cstdint>

#include <wx/colour.h>

namespace lumavist::ui {

using Colorref = std::uint32_t;
constexpr Colorref Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
inline wxColour ToWxColour(Colorref c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline Colorref ToColorref(const wxColour& c) { return Rgb(c.Red(), c.Green(), c.Blue()); }

}  // namespace lumavist::ui
