// A picture opened into an MDI window of its own: a scrolled view of the bitmap that is
// one of the open views while it exists. It stands for the image view window until that
// exists: no tools, no editing, nothing to save.
#pragma once

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/image.h>
#include <wx/string.h>

#include "view/image_view.h"

namespace lumavist::view {

// The picture page for `image` (read from `path`) inside `frame`; it registers with `views`
// and leaves it when its window goes.
wxWindow* CreatePicturePage(wxAuiMDIChildFrame* frame, OpenViews& views, const wxString& path, const wxImage& image);

// Opens `image` (read from `path`) in a new child of `frame`; the page registers with
// `views` and leaves it when its window goes.
void OpenPictureWindow(wxAuiMDIParentFrame* frame, OpenViews& views, const wxString& path, const wxImage& image);

}  // namespace lumavist::view
