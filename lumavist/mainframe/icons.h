// The frame's pictures: icons by resource id (application, panes, status panes) and the
// main tool bar's button images by command, drawn from small SVG documents.
#pragma once

#include <cstdint>

#include <wx/bmpbndl.h>

namespace lumavist::mainframe {

// The icon resource `id` (one of the program's SVG resources) at `size` pixels; invalid
// when there is none.
wxBitmapBundle IconResource(int id, int size);
// The image of a main tool-bar command at `size` pixels: the command's picture, else a
// plain button face with the first letter of `label`. Theme pictures come first.
wxBitmapBundle ToolImage(std::int32_t command, const wxString& label, int size);

}  // namespace lumavist::mainframe
