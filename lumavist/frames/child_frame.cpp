#include "frames/child_frame.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "shell_message.h"
#include "ui/message_box.h"
#include "view/image_files.h"
#include "context/app_context.h"
#include "image/clipboard_image.h"
#include "view/image_frame.h"

namespace lumavist::frames {

CChildFrame::CChildFrame(wxAuiMDIParentFrame* parent, FrameKind kind, const wxString& title)
    : wxAuiMDIChildFrame(parent, wxID_ANY, title), kind_(kind) {}

view::ScopeView* CChildFrame::Scope() const {
  auto* page = dynamic_cast<view::ImagePage*>(view_);
  return page ? page->View() : nullptr;
}

bool CChildFrame::TryBefore(wxEvent& event) {
  if (view_ && event.IsCommandEvent()) {
    // Not for events that come up from the view itself: the view has seen them.
    for (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w; w = w->GetParent()) {
      if (w == view_) return wxAuiMDIChildFrame::TryBefore(event);
      if (w == this) break;
    }
    if (view_->GetEventHandler()->ProcessEventLocally(event)) return true;
  }
  return wxAuiMDIChildFrame::TryBefore(event);
}

// The frame's registration as a message target (1125 arrives through it).
class CImageFrame::Target {
 public:
  explicit Target(CImageFrame* frame) : target(frame) {}
  shell::WindowMessageTarget target;
};

CImageFrame::CImageFrame(wxAuiMDIParentFrame* parent, AppContext& context)
    : CChildFrame(parent, FrameKind::Image, wxString()), context_(context) {
  target_ = std::make_unique<Target>(this);
  Bind(shell::EVT_SHELL_MESSAGE, [this](shell::ShellMessageEvent& event) {
    if (event.Message() != shell::kMsgOpenFile) {
      event.Skip();
      return;
    }
    // The path is the message's: taken here and freed when done.
    if (auto path = event.TakePayload<shell::ValuePayload<wxString>>()) OpenFile(path->value);
  });
}

CImageFrame::~CImageFrame() { target_.reset(); }

void CImageFrame::OpenFile(const wxString& path) {
  const wxImage image = view::OpenImageFile(path);
  if (!image.IsOk()) {
    ui::ShowMessageBox(GetMDIParentFrame(), wxString::Format("%s\nThe picture cannot be read.", path),
                       wxOK | wxICON_ERROR);
    Close();
    return;
  }
  ShowImage(image, path);
}

void CImageFrame::ShowImage(const wxImage& image, const wxString& path) {
  ShowDib(image::ImageTo24(image), path, false, 0, path);
}

bool CImageFrame::ShowDib(image::PackedDib image, const wxString& name, bool temporary, double resolution,
                          const wxString& path) {
  if (view_ || !image::IsValidPackedDib(image)) return false;  // one picture per window
  if (resolution > 0) {
    image::BitmapInfoHeader h = image.Header();
    h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<std::int32_t>(resolution + 0.5);
    image.SetHeader(h);
  }
  static int untitled = 0;
  SetTitle(name.empty() ? wxString::Format("Image%d", ++untitled) : wxFileName(name).GetFullName());
  temporary_ = temporary && name.empty() && path.empty();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* page = new view::ImagePage(this, context_, std::move(image), path);
  sizer->Add(page, 1, wxEXPAND);
  SetSizer(sizer);
  Layout();
  view::FitNewImagePage(*page, GetMDIParentFrame(), context_);
  SetView(page);
  page->View()->SetFocus();
  return true;
}

CChildFrame* ChildFrameFactory::Create(FrameKind kind, wxAuiMDIParentFrame* parent) const {
  const auto it = makers_.find(kind);
  return it == makers_.end() ? nullptr : it->second(parent);
}

}  // namespace lumavist::frames
