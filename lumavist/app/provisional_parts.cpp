/*
 * Gives the main frame a camera list, picture windows and handlers for posted shell messages and
 * menu commands. Attach routes the frame's events into the handlers, and camera messages end in
 * RebuildCameraList, which redraws the list from the shared camera data. Names chosen in the file
 * dialog pass through OpenPath, which either raises a view found in the shared view list or builds
 * a PicturePage that enters itself there. Before Attach there is no frame, so opening or raising
 * does nothing.
 */
#include "provisional_parts.h"

#include <wx/aui/tabmdi.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "mainframe/command_ids.h"
#include "mainframe/main_frame.h"
#include "services/camera_pane.h"
#include "services/database.h"
#include "services/image_files.h"
#include "services/image_view.h"
#include "ui/panes.h"

namespace lumavist::app {
namespace {

// One opened picture in an MDI window: a scrolled view of the bitmap, registered as an
// open view.
class PicturePage final : public wxScrolledWindow, public services::ScopeView {
 public:
  PicturePage(wxAuiMDIChildFrame* frame, const wxString& path, const wxImage& image)
      : wxScrolledWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
        frame_(frame),
        path_(path),
        bitmap_(image) {
    // wxAutoBufferedPaintDC requires this style: the paint handler draws the whole background
    // itself, with no separate erase that could flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetVirtualSize(bitmap_.GetSize());
    // Ten pixels to a scroll unit: a picture 800 pixels wide spans 80 units.
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      // Shifts the origin by the scroll position, so drawing at 0,0 stays right: three units down
      // puts the picture's top at -30.
      DoPrepareDC(dc);
      dc.SetBackground(*wxGREY_BRUSH);
      dc.Clear();
      dc.DrawBitmap(bitmap_, 0, 0);
    });
    // The list holds a bare pointer, so the destructor has to take the page out again.
    services::ViewList().push_back(this);
  }
  ~PicturePage() override { services::ForgetView(this); }

  wxString Path() const override { return path_; }
  void ActivateFrame() override { frame_->Activate(); }
  bool NeedsSaving() const override { return false; }

 private:
  wxAuiMDIChildFrame* frame_;
  wxString path_;
  wxBitmap bitmap_;
};

}  // namespace

ProvisionalParts::ProvisionalParts(shell::ShellContext& context, shell::StartupEnvironment& environment)
    : context_(context), environment_(environment) {}

// Any id gets a pane, but only the camera pane is given content here. The parent window owns the
// result.
wxWindow* ProvisionalParts::CreatePane(int id, wxWindow* parent) {
  auto* pane = new ui::CDockablePaneEx(parent, id);
  if (id != services::kCameraPaneId) return pane;
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  cameras_ = new wxListBox(pane, wxID_ANY);
  sizer->Add(cameras_, 1, wxEXPAND | wxALL, 4);
  pane->SetSizer(sizer);
  // cameras_ must be set by now, or this would return without filling the list. False shows the
  // cameras already known, without asking the devices.
  RebuildCameraList(false);
  return pane;
}

// The handlers are bound through a bare pointer to this object, so it must live as long as the
// frame can send events.
void ProvisionalParts::Attach(mainframe::CMainFrame* frame) {
  frame_ = frame;
  frame->Bind(shell::EVT_SHELL_MESSAGE, &ProvisionalParts::OnShellMessage, this);
  frame->Bind(wxEVT_MENU, &ProvisionalParts::OnOpenImage, this, mainframe::ToWxId(mainframe::kCmdFileOpen));
  // Close, unlike Destroy, sends a close event, which a handler may veto.
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->Close(); }, mainframe::ToWxId(mainframe::kCmdAppExit));
  frame->Bind(wxEVT_MENU, &ProvisionalParts::OnAbout, this, mainframe::ToWxId(mainframe::kCmdAppAbout));
}

// Refreshes the shared camera data when asked, even while no list box exists, then rewrites the
// whole list instead of merging changes.
void ProvisionalParts::RebuildCameraList(bool enumerate) {
  if (enumerate) context_.cameras.Refresh(environment_.Devices(), {});
  if (!cameras_) return;
  cameras_->Clear();
  for (const auto& item : services::DeviceListItems(context_.cameras, environment_.Text("ids_nodevice")))
    cameras_->Append(item.label);
}

void ProvisionalParts::OnShellMessage(shell::ShellMessageEvent& event) {
  switch (event.Message()) {
    case shell::kMsgRebuildCameraList:
      // An lParam of 0 asks for a fresh enumeration. The start-up posts 1, since it has just
      // refreshed the cameras itself and only the list needs redrawing.
      RebuildCameraList(event.LParam() == 0);
      break;
    case shell::kMsgDeviceChange:
      if (event.WParam() == shell::kDbtDeviceArrival || event.WParam() == shell::kDbtDeviceRemoveComplete)
        RebuildCameraList(true);
      break;
    case shell::kMsgShowPane:
      if (event.WParam() == static_cast<WPARAM>(services::kCameraPaneId) && frame_)
        frame_->Docking().ShowAndActivate(services::kCameraPaneId);
      break;
    case shell::kMsgConnectDatabase:
      services::ConnectDatabase();
      break;
    default:
      event.Skip();  // the frame's own messages
  }
}

void ProvisionalParts::OpenPath(const wxString& path) {
  if (path.empty() || !frame_) return;
  shell::DiagnosticLine(2, "open: " + path);
  // Comes before the disk check, so a picture still on show is raised even after its file was
  // moved or deleted.
  if (services::ScopeView* open = services::FindViewByPath(path)) {
    open->ActivateFrame();
    return;
  }
  if (shell::IsUrl(path)) {
    wxMessageBox(wxString::Format("%s\nWeb addresses open once image windows can download them.", path),
                 context_.names.application, wxOK | wxICON_INFORMATION, frame_);
    return;
  }
  if (!wxFileName::FileExists(path)) {
    wxMessageBox(wxString::Format("%s\n%s", environment_.Text("ids_filenofound"), path), context_.names.application,
                 wxOK | wxICON_INFORMATION, frame_);
    return;
  }
  const wxImage image = services::OpenImageFile(path);
  if (!image.IsOk()) {
    wxMessageBox(wxString::Format("%s\nThe picture cannot be read.", path), context_.names.application,
                 wxOK | wxICON_ERROR, frame_);
    return;
  }
  // Made only once the image has been read, so a failure leaves no empty window behind. The main
  // frame owns the child, and the child owns the page.
  auto* child = new wxAuiMDIChildFrame(frame_, wxID_ANY, wxFileName(path).GetFullName());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new PicturePage(child, path, image), 1, wxEXPAND);
  child->SetSizer(sizer);
  child->Layout();  // the child is already sized when it is made
  // Paths that failed, or whose view was merely raised, have returned before this point.
  if (context_.recentFiles) context_.recentFiles->Add(path);
}

void ProvisionalParts::RaiseToUser() {
  if (!frame_) return;
  // Raising alone does not restore a minimised window.
  if (frame_->IsIconized()) frame_->Iconize(false);
  frame_->Show();
  frame_->Raise();
  // A window manager may refuse to bring the window forward, so the user's attention is requested
  // as well.
  frame_->RequestUserAttention();
}

void ProvisionalParts::OnOpenImage(wxCommandEvent&) {
  wxFileDialog dialog(frame_, "Open Image", wxEmptyString, wxEmptyString,
                      "Pictures (*.tif;*.tiff;*.jpg;*.jpeg;*.png;*.bmp)|*.tif;*.tiff;*.jpg;*.jpeg;*.png;*.bmp|"
                      "All files|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  // One unreadable file shows its own box and the rest still open.
  for (const wxString& path : paths) OpenPath(path);
}

void ProvisionalParts::OnAbout(wxCommandEvent&) {
  wxMessageBox(wxString::Format("%s\n%s %s\n%s", context_.names.application, "Version", context_.names.version,
                                context_.names.linkText),
               "About " + context_.names.application, wxOK | wxICON_INFORMATION, frame_);
}

}  // namespace lumavist::app
