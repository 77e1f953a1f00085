/*
 * Shows a bitmap in a scrolled page that fills an MDI child frame. The page adds itself to the
 * open views when built and leaves them when destroyed, so the list must outlive it. The toolkit's
 * parent windows own and delete the page and its frame.
 */
#include "view/picture_window.h"

#include <wx/dcbuffer.h>
#include <wx/filename.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

namespace lumavist::view {
namespace {

class PicturePage final : public wxScrolledWindow, public ScopeView {
 public:
  PicturePage(wxAuiMDIChildFrame* frame, OpenViews& views, const wxString& path, const wxImage& image)
      : wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
        frame_(frame),
        views_(views),
        path_(path),
        bitmap_(image) {
    // wxAutoBufferedPaintDC requires this style; the paint handler then has to fill the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetVirtualSize(bitmap_.GetSize());
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      // Shifts the origin by the scroll position, so drawing at 0, 0 lands correctly.
      DoPrepareDC(dc);
      dc.SetBackground(*wxGREY_BRUSH);
      dc.Clear();
      dc.DrawBitmap(bitmap_, 0, 0);
    });
    // Comes last, so the views receive a page that is fully set up.
    views_.Add(this);
  }
  ~PicturePage() override { views_.Forget(this); }

  wxString Path() const override { return path_; }
  void ActivateFrame() override { frame_->Activate(); }
  bool NeedsSaving() const override { return false; }

 private:
  wxAuiMDIChildFrame* frame_;
  OpenViews& views_;
  wxString path_;
  wxBitmap bitmap_;
};

}  // namespace

wxWindow* CreatePicturePage(wxAuiMDIChildFrame* frame, OpenViews& views, const wxString& path, const wxImage& image) {
  return new PicturePage(frame, views, path, image);
}

void OpenPictureWindow(wxAuiMDIParentFrame* frame, OpenViews& views, const wxString& path, const wxImage& image) {
  auto* child = new wxAuiMDIChildFrame(frame, wxID_ANY, wxFileName(path).GetFullName());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(CreatePicturePage(child, views, path, image), 1, wxEXPAND);
  child->SetSizer(sizer);
  child->Layout();  // the child is already sized when it is made
}

}  // namespace lumavist::view
