/*
 * Builds a browse window and ties it to its browser: the constructor fills the frame with the
 * browser's view and stores itself in the browser's frame pointer, which the destructor clears.
 * The browser is held by reference and must outlive the window.
 */
#include "frames/browse_frame.h"

#include <wx/sizer.h>

#include "browse/browser_windows.h"
#include "frames/child_frame.h"

namespace lumavist::frames {

namespace {

class CBrowseFrame final : public CChildFrame {
 public:
  CBrowseFrame(wxAuiMDIParentFrame* parent, browse::Browser& browser)
      : CChildFrame(parent, FrameKind::Browse, browse::BrowseWindowTitle(browser)), browser_(browser) {
    wxWindow* view = browse::CreateBrowseView(this, browser);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    SetView(view);
    browser_.frame = this;
  }
  ~CBrowseFrame() override {
    // If another window has taken the pointer meanwhile, it stays.
    if (browser_.frame == this) browser_.frame = nullptr;
  }

 private:
  browse::Browser& browser_;
};

}  // namespace

CChildFrame* CreateBrowseFrame(wxAuiMDIParentFrame* parent, browse::Browser& browser) {
  return new CBrowseFrame(parent, browser);
}

}  // namespace lumavist::frames
