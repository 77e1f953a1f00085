// The main frame's document windows: making them, the tab groups of the client area, the
// browse window and the image database (opening documents is DocumentOpener's).
#include "mainframe/main_frame.h"
#include "mainframe/input_filter.h"
#include "mainframe/mdi_client.h"

#include <algorithm>

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "context/app_context.h"
#include "lorvan/lorvan.h"
#include "shell/command_ids.h"
#include "frames/close_group.h"
#include "frames/compare_frame.h"
#include "frames/thumbnail_frame.h"
#include "frames/video_frame.h"
#include "triggersheet/trigger_sheet.h"
#include "camerapane/trigger_dialog.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "mainframe/menu_resource.h"
#include "mainframe/wait_dialog.h"
#include "viewfile/file_commands.h"
#include "frames/view_report.h"
#include "measure/measurement.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "startup_state.h"
#include "ui/dpi.h"
#include "ui/ui_text.h"
#include "view/scope_ruler.h"
#include "platform/utf16.h"
#include "database/db_setup.h"
#include "settings/user_folders.h"
#include "image/image_files.h"
#include "image/private_temp.h"
#include "measure/tools/drawing_tools.h"
#include "view/image_view_window.h"
#include "browse/thumb_scale.h"
#include "quessel/quessel.h"

namespace lumavist::mainframe {

// Nothing happens without a folders pane window or while the frame is full screen. The browse
// window comes up first; the folders pane follows only when autoFoldersPane is nonzero and the
// pane is hidden, so a pane already showing is not activated again.
void CMainFrame::OnBrowse(wxCommandEvent&) {
  if (!docking_->PaneWindow(kPaneFolders) || IsFullScreen()) return;
  if (context_.view.folderBrowser) context_.view.folderBrowser->ShowBrowseWindow();
  const bool autoFolders = context_.settings.autoFoldersPane != 0;
  if (autoFolders && !docking_->IsShown(kPaneFolders)) docking_->ShowAndActivate(kPaneFolders);
}

// Looks through the notebook's pages and brings the first thumbnail window to the front, so
// repeated calls reuse one window. Only when none is open is a new one made, and that result can
// be null.
frames::CChildFrame* CMainFrame::ShowThumbnailWindow() {
  if (wxAuiNotebook* notebook = GetNotebook())
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i)
      if (auto* child = dynamic_cast<frames::CChildFrame*>(notebook->GetPage(i));
          child && child->Kind() == frames::FrameKind::Thumbnail) {
        child->Activate();
        return child;
      }
  return CreateChildFrame(frames::FrameKind::Thumbnail, true);
}

frames::CChildFrame* CMainFrame::OpenCompareWindow(const std::vector<view::ImageViewWindow*>& views) {
  frames::CChildFrame* child = CreateChildFrame(frames::FrameKind::Compare, true);
  frames::CompareView* compare = frames::CompareViewOf(child);
  if (!compare) return nullptr;
  // The view exists only inside its frame, so the frame is made before the pictures can be
  // offered. When they are refused, the forced close removes the new window, and the caller gets
  // null instead of an empty compare window.
  if (!compare->SetImages(views)) {
    child->Close(true);
    return nullptr;
  }
  return child;
}

namespace {

// The picture a Compare of the active window starts from: an image window's image or a
// live window's live picture.
view::ImageViewWindow* CompareSubject(wxAuiMDIChildFrame* child) {
  if (auto* image = dynamic_cast<frames::CImageFrame*>(child)) return image->ImageView();
  if (auto* live = dynamic_cast<frames::CVideoFrame*>(child)) return live->LiveView();
  return nullptr;
}

// A stored picture's thumbnail through the readers of File > Open (the library's reduced
// decode where the format has one); runs on the database window's worker.
database::DbThumbPixels DecodeDatabaseThumbnail(const std::vector<std::uint8_t>& bytes, int box) {
  // Each early return hands back this still empty result, so a caller sees missing bytes, a failed
  // decode and a failed reduction alike.
  database::DbThumbPixels out;
  if (bytes.empty()) return out;
  QuesselOptions open{};
  open.preview = 1;
  void* block = Quessel_OpenMemory(bytes.data(), bytes.size(), &open);
  if (!block) return out;
  // The order matters: the picture is taken from the library's block before the block is freed,
  // and it is still read afterwards by MakeThumbnail.
  const image::PackedDib picture = image::PackedDib::CopyOf(block, Quessel_BlockSize(block));
  Quessel_Free(block);
  const browse::Thumb thumb = browse::MakeThumbnail(picture, box);
  if (thumb.empty()) return out;
  // Bottom-up BGR rows with padding into top-down RGB.
  const std::size_t stride = browse::Thumb::Stride(thumb.width);
  out.width = thumb.width;
  out.height = thumb.height;
  // The cast comes first so that the whole product is computed in size_t. A 100 by 80 thumbnail
  // takes 24000 bytes, with no padding between rows.
  out.rgb.resize(static_cast<std::size_t>(thumb.width) * thumb.height * 3);
  for (std::int32_t y = 0; y < thumb.height; ++y) {
    // Flips the rows: with a height of 3, output row 0 reads source row 2 and output row 2 reads
    // source row 0. The source advances by its padded stride, the target by exactly width * 3.
    const std::uint8_t* from = thumb.bits.data() + static_cast<std::size_t>(thumb.height - 1 - y) * stride;
    std::uint8_t* to = out.rgb.data() + static_cast<std::size_t>(y) * thumb.width * 3;
    for (std::int32_t x = 0; x < thumb.width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return out;
}

}  // namespace

// Applies the same subject and candidate lookup as CompareActiveImage, so the answer is true only
// when there is a picture to start from and at least one other to offer.
bool CMainFrame::CanCompareActiveImage() const {
  view::ImageViewWindow* current = CompareSubject(GetActiveChild());
  return current && !frames::CompareCandidates(context_, current).empty();
}

void CMainFrame::CompareActiveImage(const std::function<bool(frames::CompareDialog&)>& choose) {
  view::ImageViewWindow* current = CompareSubject(GetActiveChild());
  const std::vector<view::ImageViewWindow*> candidates = frames::CompareCandidates(context_, current);
  if (candidates.empty()) return;
  frames::CompareDialog dialog(this, *current, candidates);
  // A given choose function replaces the modal dialog, and its true counts as OK. Either way the
  // dialog's own OkEnabled must also hold before a window opens.
  const bool ok = choose ? choose(dialog) : dialog.ShowModal() == wxID_OK;
  if (!ok || !dialog.OkEnabled()) return;
  // The active picture always goes first and the chosen ones follow in the dialog's order: two
  // chosen pictures give three views.
  std::vector<view::ImageViewWindow*> views{current};
  for (view::ImageViewWindow* v : dialog.Chosen()) views.push_back(v);
  OpenCompareWindow(views);
}

// Returns at once without a profile or when a database is already connected, so a repeated connect
// request neither replaces the connection nor shows a box.
void CMainFrame::ConnectImageDatabase() {
  if (!context_.profile || context_.imageDatabase) return;
  std::string error;
  // A "Db" value naming an SQLite file by its path: the tables are made when missing.
  if (const std::optional<std::string> connection = database::SqliteConnectionString(
          context_.profile->GetString("Db", "Source", ""), context_.profile->GetString("Db", "Db", ""));
      connection && context_.profile->GetString("Db", "Db", "").Contains("/")) {
    // The connection reaches the context only once its tables exist; a failure there drops it and
    // leaves the error text for the box below. A failed file path does not fall back to
    // ConnectFromSettings.
    std::unique_ptr<database::ImageDatabase> db = database::ImageDatabase::Connect(*connection, error);
    if (db && !db->CreateTables(error)) db.reset();
    if (db) context_.imageDatabase = std::move(db);
  } else if (std::shared_ptr<database::ImageDatabase> db = DatabaseCommands().ConnectFromSettings(error)) {
    context_.imageDatabase = std::move(db);
  }
  if (!context_.imageDatabase)
    ui::ShowMessageBox(this, wxString::FromUTF8(error), wxOK | wxICON_EXCLAMATION, context_.names.application);
}

// Built on first use and kept, so the folder and profile pointer gathered here stay as they were
// at the first call. The callbacks capture this frame and must not be called after it is gone.
database::DbCommands& CMainFrame::DatabaseCommands() {
  if (dbCommands_) return *dbCommands_;
  database::DbCommands::Environment env;
  env.frame = this;
  env.profile = context_.profile.get();
  env.dataFolder = settings::UserDataFolderPath(context_.names.company, context_.names.application);
  // The address of the context's holder, not its present content, so a database connected later
  // through ConnectImageDatabase is seen here too.
  env.slot = &context_.imageDatabase;
  // A record's image opens in a window whose Save writes it back into the record.
  env.openImage = [this](const database::DbBlob& blob) {
    documents_.OpenDatabaseImage(blob.data, blob.fileName, blob.identifier);
  };
  // File cells handed to other programs go where the other exports go.
  if (const std::optional<std::filesystem::path> folder = image::ExportsFolder()) env.desktop.handOutFolder = *folder;
  env.reportHost.places = frames::ReportPlacesOf(context_);
  env.reportHost.currentTemplate = [this] { return frames::CurrentReportTemplate(context_); };
  env.reportHost.fillTexts = [this](database::ReportTexts& texts) { frames::FillReportUnitTexts(context_, texts); };
  env.thumbnailDecode = DecodeDatabaseThumbnail;
  // The window is a document of this frame, its texts in the database panes of the status bar.
  env.openDocument = [this] { return CreateChildFrame(frames::FrameKind::Database, true) != nullptr; };
  env.activateDocument = [](wxWindow* document) {
    if (auto* child = dynamic_cast<wxAuiMDIChildFrame*>(document)) child->Activate();
  };
  // Pane 0 goes to the first database pane and any other number to the second. The setter is
  // tested at each call, as it may be unset.
  env.showStatus = [this](int pane, const wxString& text) {
    if (context_.view.setStatusText) context_.view.setStatusText(pane == 0 ? kPaneDatabaseA : kPaneDatabaseB, text);
  };
  dbCommands_ = std::make_shared<database::DbCommands>(std::move(env));
  return *dbCommands_;
}

// Splitting needs at least two pages, since one moves to the new group and another has to stay
// behind.
void CMainFrame::SplitActiveTab(int direction) {
  wxAuiNotebook* notebook = GetNotebook();
  if (!notebook || notebook->GetPageCount() < 2) return;
  const int page = notebook->GetSelection();
  if (page != wxNOT_FOUND) notebook->Split(static_cast<size_t>(page), direction);
  RefreshTabGroups();
}

// wxAUI calls this while it creates the parent frame. RefreshTabGroups relies on the client being
// this type; with another, its cast gives null and it does nothing.
wxAuiMDIClientWindow* CMainFrame::OnCreateClient() { return new MdiClientWindow(this); }

void CMainFrame::RefreshTabGroups() {
  if (auto* client = dynamic_cast<MdiClientWindow*>(GetClientWindow())) client->RefreshTabGroups();
}

void CMainFrame::OnTabRightDown(wxAuiNotebookEvent& event) {
  wxAuiNotebook* notebook = GetNotebook();
  if (!notebook || event.GetSelection() == wxNOT_FOUND) return;
  // The clicked tab is selected first so that GetActiveChild returns its window; otherwise the
  // menu would be built for, and act on, the tab that was active before.
  notebook->SetSelection(static_cast<size_t>(event.GetSelection()));
  auto* child = dynamic_cast<frames::CChildFrame*>(GetActiveChild());
  // Tab groups are always on: every group item stays; items nobody claims show disabled.
  const std::vector<MenuNode> items = TabContextMenu(child && frames::IsScopeKind(child->Kind()), true, 0xF);
  std::unique_ptr<wxMenu> menu = BuildWxMenu(items);
  // PopupMenu returns only after the menu is dismissed, so the local pointer keeps it alive long
  // enough and then frees it.
  PopupMenu(menu.get());
}

frames::CChildFrame* CMainFrame::CreateChildFrame(frames::FrameKind kind, bool refresh) {
  if (!childFactory_.Knows(kind)) return nullptr;
  // Objects still being built in any view end before a window of any kind comes up.
  if (const auto& tools = context_.measure.drawingTools)
    for (measure::MeasurementSet* set : context_.measure.session.Sets()) tools->ResetTools(set, nullptr);
  // While this is set, HandleMessage swallows layout messages, so activations during construction
  // do not rebuild the status bar. It must be cleared again before the message below is handled.
  creatingChild_ = true;
  frames::CChildFrame* child = childFactory_.Create(kind, this);
  creatingChild_ = false;
  if (child) RefreshTabGroups();
  if (child && refresh) {
    // Posted rather than called directly, so it is handled from the event loop after the creation
    // is over and the flag is down.
    if (const auto message = frames::StatusMessageForKind(kind))
      shell::PostShellMessage(MessageHandle(), *message, 1, 0);
  }
  return child;
}

// A minimized frame is restored before it is shown and raised. The attention request covers
// systems that do not let a background program take the foreground.
void CMainFrame::RaiseToUser() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  RequestUserAttention();
}

}  // namespace lumavist::mainframe
