// The clipboard's text and pictures: text placed on it, and its picture (as the toolkit
// offers it) or a packed DIB turned into a 24-bit packed image. A Windows metafile
// picture has no counterpart on this platform's clipboard and is not read.
#pragma once

#include <wx/image.h>
#include <wx/string.h>

#include "image/clipboard_dib.h"
#include "image/packed_dib.h"

namespace lumavist::image {

// Replaces the clipboard contents by the text; nothing for a null text or a clipboard
// that cannot be opened.
void CopyTextToClipboard(const wxString* text);

// A 24-bit bottom-up image of a toolkit image; null for an invalid one.
PackedDib ImageTo24(const wxImage& image);

// The clipboard's picture as a 24-bit image; null when it holds none.
PackedDib ClipboardPictureTo24();

}  // namespace lumavist::image
