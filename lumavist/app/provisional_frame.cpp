/*
 * Shows a simple main window with a camera list beside a notebook of pictures. Paths from the Open
 * dialog or from outside go through one open routine, which either activates the page already
 * showing the path, reports why it cannot open, or adds a page. Pages enter themselves in the
 * program's list of open views and leave it when destroyed, and that list is how a path already
 * open is found. Private messages arrive through a message target owned by the frame and refresh
 * the camera list, lay out the window or connect the database.
 */
#include "provisional_frame.h"

#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "services/camera_pane.h"
#include "services/database.h"
#include "services/image_files.h"
#include "services/image_view.h"

namespace lumavist::app {
namespace {

// One opened picture: a scrolled view of the bitmap, registered as an open view.
class PicturePage final : public wxScrolledWindow, public services::ScopeView {
 public:
  PicturePage(wxWindow* parent, const wxString& path, const wxImage& image)
      : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
        path_(path),
        bitmap_(image) {
    // The buffered paint DC below requires this style: the paint handler draws the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetVirtualSize(bitmap_.GetSize());
    // One scroll step is 10 pixels, so a picture 640 pixels wide scrolls over 64 steps.
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      // Shifts the origin by the scroll position, so drawing at 0, 0 puts the visible part of the
      // picture in the window.
      DoPrepareDC(dc);
      dc.SetBackground(*wxGREY_BRUSH);
      // Nothing else erases the window, so the area beyond a small picture gets its grey here.
      dc.Clear();
      dc.DrawBitmap(bitmap_, 0, 0);
    });
    // The list holds a raw pointer; the destructor must take it out again, or a later search by
    // path would reach a destroyed page.
    services::ViewList().push_back(this);
  }
  ~PicturePage() override { services::ForgetView(this); }

  wxString Path() const override { return path_; }
  void ActivateFrame() override {
    if (auto* book = dynamic_cast<wxAuiNotebook*>(GetParent())) {
      // The index is looked up each time, because it shifts as other tabs are closed or moved.
      const int index = book->GetPageIndex(this);
      if (index != wxNOT_FOUND) book->SetSelection(static_cast<size_t>(index));
    }
  }
  bool NeedsSaving() const override { return false; }

 private:
  wxString path_;
  wxBitmap bitmap_;
};

}  // namespace

// Builds menus, camera pane and notebook, then the message handling. The context and the
// environment are kept as references and must outlive the frame.
ProvisionalMainFrame::ProvisionalMainFrame(shell::ShellContext& context, bool astronomy,
                                           shell::StartupEnvironment& environment)
    : wxFrame(nullptr, wxID_ANY, context.names.application, wxDefaultPosition, wxSize(1024, 700)),
      context_(context),
      environment_(environment) {
  auto* file = new wxMenu;
  file->Append(kCmdOpenImage, "&Open Image...\tCtrl+O");
  file->AppendSeparator();
  file->Append(kCmdExit, "E&xit");
  auto* help = new wxMenu;
  help->Append(kCmdAbout, "&About");
  auto* bar = new wxMenuBar;
  bar->Append(file, "&File");
  bar->Append(help, "&Help");
  SetMenuBar(bar);
  CreateStatusBar();
  SetStatusText(astronomy ? "Astronomy edition" : "Microscope edition");

  auto* pane = new wxPanel(this, services::kCameraPaneId);
  auto* paneSizer = new wxBoxSizer(wxVERTICAL);
  paneSizer->Add(new wxStaticText(pane, wxID_ANY, "Cameras"), 0, wxALL, 6);
  cameras_ = new wxListBox(pane, wxID_ANY);
  paneSizer->Add(cameras_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  pane->SetSizer(paneSizer);
  pictures_ = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxAUI_NB_DEFAULT_STYLE | wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  // Proportion 0 keeps the pane at its own width, while the notebook with 1 takes all the
  // remaining width.
  sizer->Add(pane, 0, wxEXPAND);
  sizer->Add(pictures_, 1, wxEXPAND);
  SetSizer(sizer);
  pane->SetMinSize(wxSize(FromDIP(240), -1));

  Bind(wxEVT_MENU, &ProvisionalMainFrame::OnOpenImage, this, kCmdOpenImage);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, kCmdExit);
  Bind(wxEVT_MENU, &ProvisionalMainFrame::OnAbout, this, kCmdAbout);
  Bind(shell::EVT_SHELL_MESSAGE, &ProvisionalMainFrame::OnShellMessage, this);
  // Made after the handler is bound, so a message sent to the handle finds it. Until this line the
  // frame's message handle is null.
  target_ = std::make_unique<shell::WindowMessageTarget>(this);
  // Lists the cameras the context already holds, without a new search for devices.
  RebuildCameraList(false);
}

// The target goes first, while the window it refers to is still whole.
ProvisionalMainFrame::~ProvisionalMainFrame() { target_.reset(); }

// With enumeration the context's camera list is refreshed from the devices first; without it only
// the list box is filled again. The text for "no device" is handed along for the case of no
// cameras.
void ProvisionalMainFrame::RebuildCameraList(bool enumerate) {
  if (enumerate) context_.cameras.Refresh(environment_.Devices(), {});
  cameras_->Clear();
  for (const auto& item : services::DeviceListItems(context_.cameras, environment_.Text("ids_nodevice"))) {
    cameras_->Append(item.label);
  }
}

void ProvisionalMainFrame::OnShellMessage(shell::ShellMessageEvent& event) {
  switch (event.Message()) {
    case shell::kMsgRebuildCameraList:
      // An LParam of 0 asks for a new search; any other value only refills the box from the known
      // cameras.
      RebuildCameraList(event.LParam() == 0);
      break;
    case shell::kMsgDeviceChange:
      // Only an arrival or a completed removal changes which cameras exist; other device events do
      // not trigger a search.
      if (event.WParam() == shell::kDbtDeviceArrival || event.WParam() == shell::kDbtDeviceRemoveComplete) {
        RebuildCameraList(true);
      }
      break;
    case shell::kMsgShowPane:
      Layout();
      break;
    case shell::kMsgConnectDatabase:
      services::ConnectDatabase();
      break;
    default:
      // Unknown messages are passed on to other handlers.
      event.Skip();
  }
}

void ProvisionalMainFrame::OpenPath(const wxString& path) {
  if (path.empty()) return;
  shell::DiagnosticLine(2, "open: " + path);
  // Checked before the file's existence, so a picture that is open still comes to the front after
  // its file was deleted or moved.
  if (services::ScopeView* open = services::FindViewByPath(path)) {
    open->ActivateFrame();
    return;
  }
  // Must come before the file check, which would report a web address as a missing file.
  if (shell::IsUrl(path)) {
    wxMessageBox(wxString::Format("%s\nWeb addresses open once image windows can download them.", path),
                 context_.names.application, wxOK | wxICON_INFORMATION, this);
    return;
  }
  if (!wxFileName::FileExists(path)) {
    wxMessageBox(wxString::Format("%s\n%s", environment_.Text("ids_filenofound"), path), context_.names.application,
                 wxOK | wxICON_INFORMATION, this);
    return;
  }
  const wxImage image = services::OpenImageFile(path);
  if (!image.IsOk()) {
    wxMessageBox(wxString::Format("%s\nThe picture cannot be read.", path), context_.names.application,
                 wxOK | wxICON_ERROR, this);
    return;
  }
  // The notebook becomes the page's owner and selects it at once. The tab shows only the file
  // name, so files of the same name from different folders look alike.
  pictures_->AddPage(new PicturePage(pictures_, path, image), wxFileName(path).GetFullName(), true);
  // Reached only after a successful open, so failed paths do not enter the recent files; the list
  // itself may be absent.
  if (context_.recentFiles) context_.recentFiles->Add(path);
}

void ProvisionalMainFrame::RaiseToUser() {
  // A minimised window is restored first, since raising alone would leave it an icon.
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  // A window manager may refuse to raise a window over the active one; the attention request then
  // still marks it for the user.
  RequestUserAttention();
}

void ProvisionalMainFrame::OnOpenImage(wxCommandEvent&) {
  wxFileDialog dialog(this, "Open Image", wxEmptyString, wxEmptyString,
                      "Pictures (*.tif;*.tiff;*.jpg;*.jpeg;*.png;*.bmp)|*.tif;*.tiff;*.jpg;*.jpeg;*.png;*.bmp|"
                      "All files|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  // Each file is opened on its own, so one that fails shows its message and the rest still open.
  for (const wxString& path : paths) OpenPath(path);
}

void ProvisionalMainFrame::OnAbout(wxCommandEvent&) {
  wxMessageBox(wxString::Format("%s\n%s %s\n%s", context_.names.application, "Version", context_.names.version,
                                context_.names.linkText),
               "About " + context_.names.application, wxOK | wxICON_INFORMATION, this);
}

}  // namespace lumavist::app
