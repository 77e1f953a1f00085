// The browse window: the folder browser's thumbnail grid in a document window of kind Browse
// (registered with the main frame's child factory).
#pragma once

#include <wx/aui/tabmdi.h>

namespace lumavist::browse {
class Browser;
}

namespace lumavist::frames {

class CChildFrame;

// A new browse window; the browser knows it (Browser::frame) while it exists.
CChildFrame* CreateBrowseFrame(wxAuiMDIParentFrame* parent, browse::Browser& browser);

}  // namespace lumavist::frames
