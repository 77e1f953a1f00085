// The view's picture with its measurements burnt into the pixels: what Merge to Image
// opens, Deep Copy puts on the clipboard and the reports take.
#pragma once

#include <functional>
#include <vector>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/image.h>

#include "image/packed_dib.h"
#include "measure/measurement_set.h"
#include "view/export_options.h"

namespace lumavist::view {

// A new 24-bit picture of `image` (deep colour drawn from its 24-bit reduction, palette
// images through their palette) with every layer of `set` drawn at zoom 1/1 in the export
// label font (the size and weight of `options` on the face of `labelFont`, the program's
// label font); same size and pixels per metre. `set` may be null or empty: the plain
// picture. Null when the image is not valid or a step fails; the source never changes.
// The set's drawing zoom and scroll are put back afterwards.
image::PackedDib RenderWithOverlays(const image::PackedDib& image, measure::MeasurementSet* set,
                                    const ExportOptions& options, const wxFont& labelFont);

// Draws into the picture at its own pixels (zoom 1/1): the manual count's marks.
using OverlayPainter = std::function<void(wxDC& dc, std::int32_t width, std::int32_t height)>;
// The same picture with `marks` drawn instead of the measurements (a manual count's export).
image::PackedDib RenderWithOverlays(const image::PackedDib& image, const OverlayPainter& marks);

// A 24-bit picture as a wx image (rows top first); invalid for another bit count.
wxImage PictureToWxImage(const image::PackedDib& picture);
// A 24-bit or deep-colour picture (by the top 8 bits of its samples) as PNG bytes; empty
// for another bit count or when it cannot be encoded.
std::vector<std::uint8_t> PictureToPng(const image::PackedDib& picture);

}  // namespace lumavist::view
