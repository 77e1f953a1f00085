// The main frame's document windows: opening images, videos and documents into child
// frames, the tab groups of the client area, the colour composite's linked views.
#include "mainframe/main_frame.h"
#include "mainframe/frame_payloads.h"
#include "mainframe/input_filter.h"
#include "mainframe/mdi_client.h"

#include <algorithm>
#include <fstream>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "shell/command_ids.h"
#include "frames/close_group.h"
#include "frames/video_frame.h"
#include "settings/calibration.h"
#include "triggersheet/trigger_sheet.h"
#include "camerapane/trigger_dialog.h"
#include "opening/open_filter.h"
#include "opening/open_path.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "mainframe/menu_resource.h"
#include "mainframe/wait_dialog.h"
#include "viewfile/file_commands.h"
#include "frames/view_report.h"
#include "measure/measurement.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "shell_message.h"
#include "opening/open_preview.h"
#include "image/ser_file.h"
#include "image/dib_files.h"
#include "image/quessel_files.h"
#include "saving/fits_file.h"
#include "startup_state.h"
#include "ui/dpi.h"
#include "ui/ui_text.h"
#include "view/scope_ruler.h"
#include "platform/utf16.h"
#include "database/db_setup.h"
#include "image/private_temp.h"
#include "settings/user_folders.h"
#include "image/image_files.h"
#include "measure/tools/drawing_tools.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

namespace {

// The path rule's services over the frame: the local file system, the open views and
// the frame's document windows.
class FrameOpenServices final : public opening::OpenPathServices {
 public:
  FrameOpenServices(CMainFrame& frame, AppContext& context) : frame_(frame), context_(context) {}
  bool Exists(const wxString& path) const override { return opening::LocalFiles::Exists(path); }
  std::optional<wxString> ResolveLink(const wxString& path) const override {
    return opening::LocalFiles::ResolveLink(path);
  }
  bool ActivateOpenView(const wxString& path) override {
    // Paths are compared as the file system names them: letter case counts here.
    const wxString key = opening::LocalFiles::ComparisonKey(path);
    for (view::ScopeView* v : context_.view.views.All()) {
      if (opening::LocalFiles::ComparisonKey(v->Path()) != key) continue;
      v->ActivateFrame();
      return true;
    }
    return false;
  }
  bool OpenInNewWindow(frames::FrameKind kind, const wxString& path) override {
    frames::CChildFrame* child = frame_.CreateChildFrame(kind, true);
    if (!child) {
      shell::DiagnosticLine(1, "no window for " + path);
      return false;
    }
    // The window's view opens the path before this returns and frees the copy.
    shell::SendOwnedMessage(child, shell::kMsgOpenFile, 0, std::make_unique<shell::ValuePayload<wxString>>(path));
    if (context_.recentFiles && !shell::IsUrl(path)) context_.recentFiles->Add(path);
    return true;
  }
  void ShowMissingFile(const wxString& text) override {
    ui::ShowMessageBox(&frame_, text, wxOK | wxICON_INFORMATION, context_.names.application);
  }
  wxString Text(const char* key) const override { return ui::UiText(key); }

 private:
  CMainFrame& frame_;
  AppContext& context_;
};

}  // namespace

void CMainFrame::OnBrowse(wxCommandEvent&) {
  if (!docking_->PaneWindow(kPaneFolders) || IsFullScreen()) return;
  if (context_.view.folderBrowser) context_.view.folderBrowser->ShowBrowseWindow();
  const bool autoFolders = context_.settings.autoFoldersPane != 0;
  if (autoFolders && !docking_->IsShown(kPaneFolders)) docking_->ShowAndActivate(kPaneFolders);
}

void CMainFrame::ConnectImageDatabase() {
  if (!context_.profile || context_.imageDatabase) return;
  std::string error;
  // A "Db" value naming an SQLite file by its path: the tables are made when missing.
  if (const std::optional<std::string> connection = database::SqliteConnectionString(
          context_.profile->GetString("Db", "Source", ""), context_.profile->GetString("Db", "Db", ""));
      connection && context_.profile->GetString("Db", "Db", "").Contains("/")) {
    std::unique_ptr<database::ImageDatabase> db = database::ImageDatabase::Connect(*connection, error);
    if (db && !db->CreateTables(error)) db.reset();
    if (db) context_.imageDatabase = std::move(db);
  } else if (std::shared_ptr<database::ImageDatabase> db = DatabaseCommands().ConnectFromSettings(error)) {
    context_.imageDatabase = std::move(db);
  }
  if (!context_.imageDatabase)
    ui::ShowMessageBox(this, wxString::FromUTF8(error), wxOK | wxICON_EXCLAMATION, context_.names.application);
}

database::DbCommands& CMainFrame::DatabaseCommands() {
  if (dbCommands_) return *dbCommands_;
  database::DbCommands::Environment env;
  env.frame = this;
  env.profile = context_.profile.get();
  env.dataFolder = settings::UserDataFolderPath(context_.names.company, context_.names.application);
  env.slot = &context_.imageDatabase;
  // A record's image opens from a copy in this instance's private folder, under its plain name.
  env.openImage = [this](const database::DbBlob& blob) {
    const std::optional<std::filesystem::path> folder = image::PrivateTempFolder();
    if (!folder) return;
    const wxString name = settings::IsPlainName(blob.fileName) ? blob.fileName : wxString("image");
    const std::filesystem::path file =
        *folder / (blob.identifier.utf8_string().substr(0, 8) + "-" + name.utf8_string());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data.data()), static_cast<std::streamsize>(blob.data.size()));
    if (out.good()) OpenDocument(wxString::FromUTF8(file.string()));
  };
  dbCommands_ = std::make_shared<database::DbCommands>(std::move(env));
  return *dbCommands_;
}

void CMainFrame::OnOpenImage(wxCommandEvent&) {
  const opening::OpenFilter filter = opening::BuildOpenImageFilter(
      context_.imageFiles.formats, setup_.astronomy, ui::UiText("ids_allsupported"), "All Files (*.*)");
  wxFileDialog dialog(this, "Open Image", wxEmptyString, wxEmptyString, filter.WxFilter(),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  dialog.SetFilterIndex(filter.selected);
  opening::PreviewReaders readers;
  readers.astronomy = setup_.astronomy;
  const image::DeBayerV2Fn deBayer = image::BoundDeBayer(context_.startup.camera);
  readers.ser = [deBayer](const std::filesystem::path& p) { return image::LoadSerFirstFrame(p, deBayer); };
  readers.fits = [deBayer](const std::filesystem::path& p) { return saving::ReadFitsImage(p, deBayer); };
  readers.tft = [](const std::filesystem::path& p) { return image::LoadDibFile(p, image::QuesselImageFileOpener()); };
  readers.library = [](const std::filesystem::path& p) {
    QuesselOptions options{};
    options.preview = 1;
    return image::OpenImageWithQuessel(p, options);
  };
  opening::AttachOpenPreview(dialog, std::move(readers), context_.profile.get());
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  // One path failing does not stop the others.
  for (const wxString& path : paths) OpenDocument(path);
}

void CMainFrame::PasteAsNewFile() {
  if (!wxTheClipboard->Open()) return;
  wxBitmapDataObject data;
  const bool got = wxTheClipboard->IsSupported(wxDF_BITMAP) && wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  if (!got) return;
  // The clipboard's picture comes upright whatever its row order was.
  const wxImage image = data.GetBitmap().ConvertToImage();
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
  shell::SendOwnedMessage(this, shell::kMsgOpenImageBuffer, 0, std::make_unique<ImagePayload>(ImageBuffer{image}));
}

void CMainFrame::OpenVideo() {
  const wxString patterns = setup_.astronomy
                                ? "*.ser;*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;"
                                  "*.rm;*.rmvb;*.264;*.h264;*.265;*.h265"
                                : "*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;*.rm;"
                                  "*.rmvb;*.264;*.h264;*.265;*.h265";
  wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString,
                      wxString::Format("%s|%s|%s|*.*", ui::UiText("ids_videofiles"), patterns,
                                       ui::UiText("ids_allfiles")),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
  const wxString path = dialog.GetPath();
  if (setup_.astronomy && path.Lower().EndsWith(".ser")) {
    OpenDocument(path);
    return;
  }
  shell::PostOwnedMessage(MessageHandle(), shell::kMsgOpenVideoSource, 0, std::make_unique<PathPayload>(path), 0);
}

void CMainFrame::SplitActiveTab(int direction) {
  wxAuiNotebook* notebook = GetNotebook();
  if (!notebook || notebook->GetPageCount() < 2) return;
  const int page = notebook->GetSelection();
  if (page != wxNOT_FOUND) notebook->Split(static_cast<size_t>(page), direction);
  RefreshTabGroups();
}

wxAuiMDIClientWindow* CMainFrame::OnCreateClient() { return new MdiClientWindow(this); }

void CMainFrame::RefreshTabGroups() {
  if (auto* client = dynamic_cast<MdiClientWindow*>(GetClientWindow())) client->RefreshTabGroups();
}

void CMainFrame::OnTabRightDown(wxAuiNotebookEvent& event) {
  wxAuiNotebook* notebook = GetNotebook();
  if (!notebook || event.GetSelection() == wxNOT_FOUND) return;
  notebook->SetSelection(static_cast<size_t>(event.GetSelection()));
  auto* child = dynamic_cast<frames::CChildFrame*>(GetActiveChild());
  // Tab groups are always on: every group item stays; items nobody claims show disabled.
  const std::vector<MenuNode> items = TabContextMenu(child && frames::IsScopeKind(child->Kind()), true, 0xF);
  std::unique_ptr<wxMenu> menu = BuildWxMenu(items);
  PopupMenu(menu.get());
}

void CMainFrame::OpenDocument(const wxString& path) {
  shell::DiagnosticLine(2, "open: " + path);
  FrameOpenServices services(*this, context_);
  opening::OpenPath(path, services);
}

view::ScopeView* CMainFrame::OpenImageWindow(image::PackedDib image, const wxString& name, bool temporary,
                                             double resolution, bool announce) {
  if (!image::IsValidPackedDib(image)) return nullptr;
  // A palette image whose header counts no colours has the full table of its bit count.
  image::BitmapInfoHeader h = image.Header();
  if (h.biClrUsed == 0 && h.biBitCount <= 8) {
    h.biClrUsed = 1u << h.biBitCount;
    image.SetHeader(h);
  }
  auto* child = dynamic_cast<frames::CImageFrame*>(CreateChildFrame(frames::FrameKind::Image, announce));
  if (!child) return nullptr;
  if (!child->ShowDib(std::move(image), name, temporary, resolution)) {
    child->Close();
    return nullptr;
  }
  return child->Scope();
}

bool CMainFrame::OpenImageBlock(image::PackedDib image, const wxString& name) {
  return OpenImageWindow(std::move(image), name, false, 0, true) != nullptr;
}

bool CMainFrame::OpenCaptureWindow(image::PackedDib image, const wxString& name, std::int32_t first,
                                   std::int32_t second) {
  const bool focusNew = !context_.profile || context_.profile->GetInt("Settings", "FousNew", 1) != 0;
  wxAuiMDIChildFrame* previous = focusNew ? nullptr : GetActiveChild();
  const double resolution =
      settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View(), first, second);
  const bool opened = OpenImageWindow(std::move(image), name, true, resolution, focusNew) != nullptr;
  // The new window opens behind the one that was active.
  if (previous) previous->Activate();
  return opened;
}

bool CMainFrame::OpenImageCopy(const image::PackedDib& image) {
  if (!image) return false;
  image::PackedDib copy = image::PackedDib::CopyOf(image.data(), image.size());
  return copy && OpenImageWindow(std::move(copy), wxString(), false, 0, true) != nullptr;
}

namespace {

view::ScopeView* ViewOfWindow(AppContext& context, const wxWindow* window) {
  if (!window) return nullptr;
  for (view::ScopeView* v : context.view.views.All())
    if (dynamic_cast<const wxWindow*>(v) == window) return v;
  return nullptr;
}

}  // namespace

int CMainFrame::OnCompositeResult(CompositeResult& record, LPARAM mode) {
  record.result = 0;
  // Views that are gone are no longer linked.
  std::erase_if(compositeLinked_, [this](const view::ScopeView* v) {
    const auto& all = context_.view.views.All();
    return std::find(all.begin(), all.end(), v) == all.end();
  });
  const auto repaint = [](view::ScopeView* v) {
    if (auto* w = dynamic_cast<wxWindow*>(v)) w->Refresh();
  };
  switch (mode) {
    case 0: {
      if (!record.image || !*record.image) {
        record.result = -1;
        return record.result;
      }
      if (view::ScopeView* v = ViewOfWindow(context_, record.view)) {
        // The pixels (palette included) are copied under the engine's lock, and only when
        // the size and bit count are those shown.
        auto* shown = dynamic_cast<view::ImageViewWindow*>(v);
        if (shown) {
          {
            std::unique_lock<std::mutex> held;
            if (record.lock) held = std::unique_lock<std::mutex>(*record.lock);
            shown->ReplacePixels(*record.image);
          }
          shown->SetResolution(record.resolution);
        }
        compositeLinked_.insert(v);
        if (shown) shown->SetCompositeLock(true);
        return record.result;
      }
      // The copy is taken under the engine's lock; nothing else waits on it here.
      image::PackedDib copy;
      {
        std::unique_lock<std::mutex> held;
        if (record.lock) held = std::unique_lock<std::mutex>(*record.lock);
        copy = image::PackedDib::CopyOf(record.image->data(), record.image->size());
      }
      if (!copy) return record.result;
      view::ScopeView* opened = OpenImageWindow(std::move(copy), ui::UiText("ids_comp"), false, record.resolution, true);
      if (!opened) return record.result;  // the copy went with the failed window
      record.view = dynamic_cast<wxWindow*>(opened);
      compositeLinked_.insert(opened);
      if (auto* shown = dynamic_cast<view::ImageViewWindow*>(opened)) shown->SetCompositeLock(true);
      return record.result;
    }
    case 1:
      if (view::ScopeView* v = ViewOfWindow(context_, record.view)) {
        compositeLinked_.erase(v);
        if (auto* shown = dynamic_cast<view::ImageViewWindow*>(v)) shown->SetCompositeLock(false);
        repaint(v);
        // The view's window closes without asking.
        for (wxWindow* w = dynamic_cast<wxWindow*>(v); w; w = w->GetParent())
          if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(w)) {
            child->Close(true);
            break;
          }
      }
      return record.result;
    case 2:
      if (record.image && *record.image)
        OpenImageWindow(std::move(*record.image), wxString(), false, record.resolution, true);
      return record.result;
    case 3:
      for (view::ScopeView* v : context_.view.views.All()) {
        compositeLinked_.erase(v);
        if (auto* shown = dynamic_cast<view::ImageViewWindow*>(v)) shown->SetCompositeLock(false);
        repaint(v);
      }
      return record.result;
    default:
      return record.result;
  }
}

frames::CChildFrame* CMainFrame::CreateChildFrame(frames::FrameKind kind, bool refresh) {
  if (!childFactory_.Knows(kind)) return nullptr;
  // Objects still being built in any view end before a window of any kind comes up.
  if (const auto& tools = context_.measure.drawingTools)
    for (measure::MeasurementSet* set : context_.measure.session.Sets()) tools->ResetTools(set, nullptr);
  creatingChild_ = true;
  frames::CChildFrame* child = childFactory_.Create(kind, this);
  creatingChild_ = false;
  if (child) RefreshTabGroups();
  if (child && refresh) {
    if (const auto message = frames::StatusMessageForKind(kind))
      shell::PostShellMessage(MessageHandle(), *message, 1, 0);
  }
  return child;
}

void CMainFrame::RaiseToUser() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  RequestUserAttention();
}

}  // namespace lumavist::mainframe
