// A document window in the main frame's tabs. The toolkit's tabbed child is a frame class
// built on a plain container widget, yet on GTK it runs the top-level window's step when its
// widget is realized (on creation over tabs already on screen, else on its first show): that
// step reads the resize grip of a GTK window it does not have, an invalid cast and a GTK
// critical for every document window shown. A tab page takes the steps below that one only
// (the grip, window-manager decorations and icons are a top-level window's), as the GTK
// port's own MDI child does.
#pragma once

#include <wx/aui/tabmdi.h>

namespace lumavist::view {

class TabChildFrame : public wxAuiMDIChildFrame {
 public:
  TabChildFrame(wxAuiMDIParentFrame* parent, const wxString& title) {
    // Created here rather than by the base's constructor: the widget may be realized inside
    // Create, and only from this constructor on does that call reach the override below.
    Create(parent, wxID_ANY, title);
  }

#ifdef __WXGTK__
  void GTKHandleRealized() override { wxNonOwnedWindow::GTKHandleRealized(); }
#endif
};

}  // namespace lumavist::view
