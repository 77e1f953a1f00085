// SVG pictures of the program: SVG resources by id, rendered to bitmaps of any size.
#pragma once

#include <string_view>

#include <wx/bitmap.h>

namespace lumavist::ui {

// Makes an SVG document available as the resource `id` (the program registers its
// pictures at start-up; the text must outlive the program, e.g. a string literal).
void RegisterSvgResource(int id, std::string_view svgText);

// Renders the SVG resource `id` at width x height on a transparent background into a
// 32-bit bitmap. An invalid bitmap (null) when there is no such resource, the document
// does not parse as SVG, or nothing was rendered.
wxBitmap LoadSvgBitmap(int id, int width, int height);

}  // namespace lumavist::ui
