/*
 * Runs the document windows of the main frame and the life of a picture window from opening to
 * closing. CChildFrame reports activation and closing to the parent and offers command events to
 * its view before handling them itself. CImageFrame starts empty; its ways of opening a picture
 * meet in ShowDib, which creates the one view the window holds, and the view's file record then
 * drives titles, saving and menu states. After a save attempt FileChanged passes the new state on.
 * Until ShowDib has succeeded there is no view, so commands check ImageView for null.
 */
#include "frames/child_frame.h"

#include <exception>
#include <stdexcept>
#include <string>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "count/auto_count_window.h"
#include "count/manual_count_window.h"
#include "shell_message.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "image/image_files.h"
#include "context/app_context.h"
#include "image/clipboard_image.h"
#include "image/ser_file.h"
#include "saving/fits_file.h"
#include "view/export_options_dialog.h"
#include "view/image_frame.h"
#include "view/render_overlays.h"
#include "viewfile/view_database.h"
#include "view/image_view_window.h"
#include "shell/command_ids.h"
#include "measure/measurement_blob.h"
#include "viewfile/file_commands.h"
#include "saving/view_file_windows.h"
#include "frames/view_report.h"

#include <wx/clipbrd.h>
#include <wx/imagpng.h>
#include <wx/dataobj.h>

namespace lumavist::frames {

// statusKind_ starts equal to kind_, but OnActivateFrame reads only statusKind_. The view is set
// later by the derived class, so code here must cope with a null view_.
CChildFrame::CChildFrame(wxAuiMDIParentFrame* parent, FrameKind kind, const wxString& title)
    : view::TabChildFrame(parent, title), kind_(kind), statusKind_(kind) {
  Bind(wxEVT_ACTIVATE, &CChildFrame::OnActivateFrame, this);
}

CChildFrame::~CChildFrame() {
  // The main frame falls back to its idle panes once no document window is left.
  if (wxAuiMDIParentFrame* parent = GetMDIParentFrame(); parent && !parent->IsBeingDeleted())
    shell::QueueOwnedMessage(parent, shell::kMsgChildClosed, 0, nullptr);
}

void CChildFrame::OnActivateFrame(wxActivateEvent& event) {
  // Skipped at once so that the toolkit's own activation handling still runs after this handler.
  event.Skip();
  // The status bar shows the panes of the window kind that is active now; the view then
  // writes its own texts into them.
  wxAuiMDIParentFrame* parent = GetMDIParentFrame();
  // A kind without a status message leaves the bar alone. The number sent is 1 when the window
  // becomes active and 0 when it loses that state.
  if (const auto message = StatusMessageForKind(statusKind_); message && parent && !parent->IsBeingDeleted())
    shell::SendOwnedMessage(parent, *message, event.GetActive() ? 1 : 0, nullptr);
}

// The search starts with the window itself, so a child frame passed in is returned as it is. A
// null window, or one outside a child frame, gives null.
CChildFrame* ChildFrameOf(wxWindow* window) {
  for (wxWindow* w = window; w; w = w->GetParent())
    if (auto* child = dynamic_cast<CChildFrame*>(w)) return child;
  return nullptr;
}

// The cast gives null both for a frame that has no view yet and for a view that is not an image
// page, so callers need only one check.
view::ScopeView* CChildFrame::Scope() const {
  auto* page = dynamic_cast<view::ImagePage*>(view_);
  return page ? page->View() : nullptr;
}

namespace {

class CViewFrame final : public CChildFrame {
 public:
  CViewFrame(wxAuiMDIParentFrame* parent, FrameKind kind, const wxString& title,
             const std::function<wxWindow*(wxWindow*)>& makeView)
      : CChildFrame(parent, kind, title) {
    // The callback runs once, inside this constructor, and is not kept, so it may refer to the
    // caller's locals. It receives the frame as the parent for the window it creates.
    wxWindow* view = makeView(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    SetView(view);
  }
};

}  // namespace

CChildFrame* CreateViewFrame(wxAuiMDIParentFrame* parent, FrameKind kind, const wxString& title,
                             const std::function<wxWindow*(wxWindow* frame)>& makeView) {
  return new CViewFrame(parent, kind, title, makeView);
}

// Menu commands and their update events reach the frame, not the view inside it. This hook runs
// before the frame's own handlers, so the view can answer first; returning true ends the
// processing, and otherwise the frame's bindings get their turn.
bool CChildFrame::TryBefore(wxEvent& event) {
  if (view_ && event.IsCommandEvent()) {
    // Not for events that come up from the view itself: the view has seen them.
    for (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w; w = w->GetParent()) {
      if (w == view_) return wxAuiMDIChildFrame::TryBefore(event);
      // Windows above this frame cannot lie inside the view, so the walk ends here and the event
      // is offered to the view.
      if (w == this) break;
    }
    // Only the view's own handlers are tried. Full processing would pass an unhandled command up
    // to the parent, which is this frame, and lead back into this method.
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

// The window is created without picture or title. The commands are bound now all the same, because
// they look the view up at the time of each event.
CImageFrame::CImageFrame(wxAuiMDIParentFrame* parent, AppContext& context)
    : CChildFrame(parent, FrameKind::Image, wxString()), context_(context) {
  target_ = std::make_unique<Target>(this);
  Bind(shell::EVT_SHELL_MESSAGE, [this](shell::ShellMessageEvent& event) {
    // Other messages are skipped so that further handlers can still receive them.
    if (event.Message() != shell::kMsgOpenFile) {
      event.Skip();
      return;
    }
    // The path is the message's: taken here and freed when done.
    if (auto path = event.TakePayload<shell::ValuePayload<wxString>>()) OpenFile(path->value);
  });
  Bind(wxEVT_CLOSE_WINDOW, &CImageFrame::OnClose, this);
  BindFileCommands();
}

// The registration goes first, while the other members still exist.
CImageFrame::~CImageFrame() { target_.reset(); }

// Reads the file, hands the pixels to ShowDib and then fills the view's file record, measurements
// and info from the same result. A failure shows its reason and closes the window, since it would
// otherwise stay empty.
void CImageFrame::OpenFile(const wxString& path) {
  // A window that already has its picture ignores a further path without a message.
  if (path.empty() || view_) return;
  // The window shows the name while the file is read or downloaded.
  viewfile::ViewFile shown;
  // This record only serves the early title; the lasting one belongs to the view, which does not
  // exist yet.
  shown.path = path;
  shown.isUrl = viewfile::IsUrl(path);
  SetTitle(viewfile::TitleName(shown));
  const image::DeBayerV2Fn deBayer = image::BoundDeBayer(context_.startup.camera);
  viewfile::WindowOpenServices services(GetMDIParentFrame(), [deBayer](const std::filesystem::path& p) {
    // Without the FITS module the open ends with the sentence that names it.
    std::string why;
    // An empty picture with a reason becomes an exception that carries the reason. Without one the
    // empty picture is returned as it is.
    image::PackedDib picture = saving::ReadFitsImage(p, deBayer, &why);
    if (!picture && !why.empty()) throw std::runtime_error(why);
    return picture;
  });
  viewfile::OpenedImage opened;
  try {
    opened = viewfile::ReadViewImage(path, !context_.edition.switches.ascom, services);
  } catch (const std::exception& e) {
    // Whatever a reader throws ends this open only, with its reason.
    opened = {};
    opened.failureText = ui::UiText("ids_erropenfile") + "\r\n" + wxString::FromUTF8(e.what()) + "\r\n" + path;
  }
  // ShowDib runs only after a successful read. If it then refuses the picture, the reader has left
  // no reason, so the general text with the path is set below.
  if (!opened.ok || !ShowDib(std::move(opened.image), path, false, 0, path)) {
    if (opened.ok) opened.failureText = ui::UiText("ids_erropenfile") + "\r\n" + path;
    // A failed read that gives no text closes the window without a box.
    if (!opened.failureText.empty())
      ui::ShowMessageBox(GetMDIParentFrame(), opened.failureText, wxOK | wxICON_EXCLAMATION);
    // Closed once the sender of the path has finished with the window.
    CallAfter([this] { Close(true); });
    return;
  }
  // Not null here: ShowDib has just returned true, so the image page is in place.
  view::ImageViewWindow* view = ImageView();
  viewfile::TakeOpenedFile(view->File(), path, opened);
  // The measurements the file carried; a blob that cannot be read is reported and the
  // picture stays.
  if (!view->File().blob.empty() && measure::ReadMeasurementBlob(view->Measurements(), view->File().blob))
    view->File().layerCount = static_cast<std::uint32_t>(view->Measurements().Layers().size());
  // Without this the next re-layout would give the set the view's empty calibration.
  view->TakeOpenedResolution();
  view->Info() = opened.info;
  // ShowDib has set a title already, but the file record has changed since then.
  UpdateTitle();
}

// Works like OpenFile on bytes already in memory, but leaves the window open on failure and
// reports false, so the caller decides what becomes of it.
bool CImageFrame::ShowDatabaseImage(const std::vector<std::uint8_t>& bytes, const wxString& fileName,
                                    const wxString& key) {
  if (view_) return false;
  viewfile::WindowOpenServices services(GetMDIParentFrame(), {});
  viewfile::OpenedImage opened =
      viewfile::ReadViewImageBytes(bytes, !context_.edition.switches.ascom, fileName, services);
  // No path is passed on, so the picture gets a starred name and does not count as a file on disk.
  if (!opened.ok || !ShowDib(std::move(opened.image), fileName)) {
    // A reason from the reader is kept; the general text only fills an empty one, so a box appears
    // for each failure here.
    if (opened.failureText.empty()) opened.failureText = ui::UiText("ids_erropenfile") + "\r\n" + fileName;
    ui::ShowMessageBox(GetMDIParentFrame(), opened.failureText, wxOK | wxICON_EXCLAMATION);
    return false;
  }
  view::ImageViewWindow* view = ImageView();
  view->File().blob = std::move(opened.blob);
  if (!view->File().blob.empty() && measure::ReadMeasurementBlob(view->Measurements(), view->File().blob))
    view->File().layerCount = static_cast<std::uint32_t>(view->Measurements().Layers().size());
  view->TakeOpenedResolution();
  view->Info() = opened.info;
  // SaveForBatch looks at this key to send the image back into the database instead of to a file.
  // The title follows afterwards because the key belongs to the record it is made from.
  viewfile::SetDatabaseKey(view->File(), key);
  UpdateTitle();
  return true;
}

// The result is dropped: a window that already has a picture, or an image that converts to an
// invalid one, changes nothing and the caller is not told.
void CImageFrame::ShowImage(const wxImage& image, const wxString& path) {
  ShowDib(image::ImageTo24(image), path, false, 0, path);
}

// Creates the view and connects it with the frame. The path decides the name first, then the name,
// then the untitled counter. On false the window is unchanged, but a picture moved into the call
// is gone.
bool CImageFrame::ShowDib(image::PackedDib image, const wxString& name, bool temporary, double resolution,
                          const wxString& path) {
  if (view_ || !image::IsValidPackedDib(image)) return false;  // one picture per window
  // Zero or less keeps the resolution in the picture's header. Otherwise the value is rounded to
  // whole pixels per metre: 2834.6 plus 0.5 is cut to 2835.
  if (resolution > 0) {
    image::BitmapInfoHeader h = image.Header();
    h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<std::int32_t>(resolution + 0.5);
    image.SetHeader(h);
  }
  // A name or a path overrides the caller's wish: only a nameless picture can be temporary.
  // Renaming clears the flag for the same reason.
  temporary_ = temporary && name.empty() && path.empty();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // The picture is moved into the page, so the local one must not be used below this line.
  auto* page = new view::ImagePage(this, context_, std::move(image), path);
  sizer->Add(page, 1, wxEXPAND);
  SetSizer(sizer);
  Layout();
  view::FitNewImagePage(*page, GetMDIParentFrame(), context_);
  // From here ImageView finds the page. UpdateTitle further down depends on that and would do
  // nothing if it ran earlier.
  SetView(page);
  // A file keeps its path; a named picture without a file shows the name; others are
  // numbered.
  viewfile::ViewFile& file = page->View()->File();
  if (!path.empty()) {
    viewfile::AssignAttachedPath(file, path, context_.view.untitled);
    file.isUrl = viewfile::IsUrl(path);
  } else {
    // The star marks a name without a file, and folders are dropped: pics/a.png becomes *a.png. An
    // empty name asks for the next untitled one.
    viewfile::AssignAttachedPath(file, name.empty() ? wxString() : "*" + wxFileName(name).GetFullName(),
                                 context_.view.untitled);
  }
  // Through these callbacks the view has its frame save or retitle it. They are set only after the
  // first name is assigned, so UpdateTitle is called directly below.
  page->View()->Events().titleChanged = [this] { UpdateTitle(); };
  page->View()->Events().save = [this] { return Save(); };
  page->View()->Events().saveBatch = [this] { return SaveForBatch(); };
  page->View()->Events().saveNamed = [this](const wxString& folder, std::uint32_t number) {
    return SaveAutoNamed(folder, number);
  };
  UpdateTitle();
  // A new picture with its title: the thumbnail window lists it.
  context_.view.watchers.Notify(page->View(), false);
  page->View()->SetFocus();
  return true;
}

// Null until ShowDib has succeeded. The pointer belongs to the page and is fetched anew for each
// use rather than stored.
view::ImageViewWindow* CImageFrame::ImageView() const {
  auto* page = dynamic_cast<view::ImagePage*>(view_);
  return page ? page->View() : nullptr;
}

void CImageFrame::UpdateTitle() {
  if (view::ImageViewWindow* view = ImageView())
    SetTitle(viewfile::WindowTitle(view->File(), !context_.edition.switches.ascom));
}

void CImageFrame::FileChanged() {
  // Through the view, so the thumbnail and compare windows follow a new name as the title does.
  if (view::ImageViewWindow* view = ImageView()) view->FileChanged();
}

// A window without a picture has nothing to lose and counts as saved, whereas QuickSave reports
// false for it. The database is optional: the local object lives until the method returns, and the
// call gets null when none is configured.
bool CImageFrame::Save() {
  view::ImageViewWindow* view = ImageView();
  if (!view) return true;
  viewfile::WindowSaveServices services(this, context_);
  std::optional<viewfile::WindowViewDatabase> database;
  if (context_.imageDatabase) database.emplace(this, *context_.imageDatabase);
  const bool saved = viewfile::SaveView(view->File(), view->ImageForSave(), view->Info(),
                                        viewfile::SaveSettingsOf(context_), services, database ? &*database : nullptr);
  // Runs whatever the outcome, so title and lists show the state in which the call left the file
  // record.
  FileChanged();
  return saved;
}

// No database is passed, so unlike Save this can only write to a file.
bool CImageFrame::SaveAs() {
  view::ImageViewWindow* view = ImageView();
  if (!view) return true;
  viewfile::WindowSaveServices services(this, context_);
  const bool saved = viewfile::SaveViewAs(view->File(), view->ImageForSave(), view->Info(),
                                          viewfile::SaveSettingsOf(context_), services);
  FileChanged();
  return saved;
}

bool CImageFrame::QuickSave() {
  view::ImageViewWindow* view = ImageView();
  if (!view) return false;
  viewfile::WindowSaveServices services(this, context_);
  std::optional<viewfile::WindowViewDatabase> database;
  if (context_.imageDatabase) database.emplace(this, *context_.imageDatabase);
  const bool saved = viewfile::QuickSaveView(view->File(), view->ImageForSave(), view->Info(),
                                             viewfile::SaveSettingsOf(context_), services,
                                             database ? &*database : nullptr);
  FileChanged();
  return saved;
}

// The database check comes first because the batch call below is given no database and could not
// write such an image back.
bool CImageFrame::SaveForBatch() {
  view::ImageViewWindow* view = ImageView();
  if (!view) return false;
  // An image from the database goes back into it as with Save.
  if (!view->File().databaseKey.empty() && context_.imageDatabase) return Save();
  viewfile::WindowSaveServices services(this, context_);
  const bool saved = viewfile::SaveViewImageForBatch(view->File(), view->ImageForSave(), view->Info(),
                                                     viewfile::SaveSettingsOf(context_), services);
  FileChanged();
  return saved;
}

bool CImageFrame::SaveAutoNamed(const wxString& folder, std::uint32_t number) {
  view::ImageViewWindow* view = ImageView();
  if (!view) return false;
  viewfile::WindowSaveServices services(this, context_);
  // The path is settled before anything is written. Without one the user sees the failure text and
  // the picture stays as it was.
  const std::optional<wxString> path = services.AutoSavePath(view->File(), view->ImageForSave(), folder, number);
  if (!path) {
    services.ShowFailure(ui::UiText("ids_savefilefail3"));
    return false;
  }
  const bool saved = viewfile::SaveViewToNewPath(view->File(), view->ImageForSave(), view->Info(),
                                                 viewfile::SaveSettingsOf(context_), services, *path);
  FileChanged();
  return saved;
}

bool PutPictureOnClipboard(const image::PackedDib& picture) {
  // RenderMeasurementsCopy returns an empty picture when there is nothing to show, and DeepCopy
  // passes it straight in.
  if (!picture) return false;
  const wxImage image = view::PictureToWxImage(picture);
  // The toolkit hands bitmaps to other programs as PNG.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The image is checked before the clipboard is opened, so a bad one never leaves it open.
  if (!image.IsOk() || !wxTheClipboard->Open()) return false;
  // The clipboard takes ownership of the data object, so it is not deleted here, even when placing
  // it fails.
  const bool placed = wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(image)));
  wxTheClipboard->Close();
  return placed;
}

// Draws the measurements into a separate picture for MergeToImage and DeepCopy; the view's own
// image is only the input. Empty when the window has no image.
image::PackedDib CImageFrame::RenderMeasurementsCopy() {
  view::ImageViewWindow* view = ImageView();
  if (!view || !view->HasImage()) return {};
  return RenderViewMeasurements(this, context_, *view, view->Image());
}

bool CImageFrame::MergeToImage() {
  view::ImageViewWindow* view = ImageView();
  // Merging needs at least one measured object and a function that opens windows. DeepCopy has
  // neither condition and also copies a plain picture.
  if (!view || view->Measurements().CountObjects() <= 0 || !context_.view.openImageWindow) return false;
  image::PackedDib picture = RenderMeasurementsCopy();
  if (!picture) return false;
  // The resolution goes along so that the new window can still be measured in real units. A null
  // result means that no window was opened.
  return context_.view.openImageWindow(std::move(picture), view->Resolution(), false) != nullptr;
}

bool CImageFrame::DeepCopy() { return PutPictureOnClipboard(RenderMeasurementsCopy()); }

bool CImageFrame::InsertIntoDatabase() {
  view::ImageViewWindow* view = ImageView();
  // A live view is refused. The update handler of the insert command repeats these conditions, so
  // both places must change together.
  if (!view || !view->HasImage() || !context_.imageDatabase || view->IsLiveKind()) return false;
  viewfile::WindowSaveServices services(this, context_);
  viewfile::WindowViewDatabase database(this, *context_.imageDatabase, context_.profile.get());
  const bool inserted = viewfile::InsertViewIntoDatabase(view->File(), view->ImageForSave(), view->Info(),
                                                         viewfile::SaveSettingsOf(context_), services, database);
  FileChanged();
  return inserted;
}

namespace {

// The question of a window's own close check: a message box over its frame.
class FrameQuestion final : public view::ViewQuestion {
 public:
  FrameQuestion(wxWindow* frame, wxString caption) : frame_(frame), caption_(std::move(caption)) {}
  // Anything other than Yes or No counts as Cancel, so dismissing the box keeps the window and its
  // changes.
  view::BoxAnswer AskAboutView(view::PromptSaveView& view, const char* key) override {
    switch (ui::ShowMessageBox(frame_, view::NamedSaveQuestion(view, ui::UiText(key)),
                               wxYES_NO | wxCANCEL | wxICON_QUESTION, caption_)) {
      case wxYES: return view::BoxAnswer::Yes;
      case wxNO: return view::BoxAnswer::No;
      default: return view::BoxAnswer::Cancel;
    }
  }

 private:
  wxWindow* frame_;
  wxString caption_;
};

}  // namespace

// True means that the window may close, which includes a window without a picture. The stored
// answer and the question object both go to SaveModifiedView, which decides between them.
bool CImageFrame::PromptSaveOnClose(view::SaveAnswer storedAnswer) {
  view::ImageViewWindow* view = ImageView();
  if (!view) return true;
  FrameQuestion question(this, context_.names.application);
  return view::SaveModifiedView(*view, storedAnswer, !context_.edition.switches.ascom, question);
}

// The checks run in a fixed order: composite lock, live picture, then the question about saving.
// Each of them needs CanVeto, so a forced close, such as the one OpenFile requests after a
// failure, passes them all without asking.
void CImageFrame::OnClose(wxCloseEvent& event) {
  // The main window's close takes the colour composite along first: its sources may then
  // close like any other window (the composite borrows their images, so it must go before them).
  if (event.CanVeto() && ImageView() && ImageView()->IsCompositeLocked() && context_.closing.closingMainWindow) {
    context_.compose.compositeDialogs.DestroyWindows();
    // With the lock cleared, the next check no longer vetoes this close.
    ImageView()->SetCompositeLock(false);
  }
  if (event.CanVeto() && ImageView() && ImageView()->IsCompositeLocked()) {
    ui::ShowMessageBox(this, ui::UiText("ids_filelock"), wxOK | wxICON_STOP, context_.names.application);
    event.Veto();
    return;
  }
  // A picture still being made live holds still while the user is asked about it.
  view::ViewLiveInset* live = ImageView() ? ImageView()->LiveInset() : nullptr;
  // Only a cancelled question takes this back. When the close goes on, the inset stays held, since
  // its window is about to go.
  if (live && event.CanVeto()) live->CloseQuestion(true);
  if (event.CanVeto() && !PromptSaveOnClose(context_.closing.promptSaveAnswer)) {
    if (live) live->CloseQuestion(false);
    event.Veto();
    return;
  }
  // Hands the event to the toolkit's own handler, which destroys the window; without it the window
  // would stay open.
  event.Skip();
}

void CImageFrame::OpenInExternalApplication() {
  const wxString program = context_.settings.externalProgram;
  view::ImageViewWindow* view = ImageView();
  if (program.empty() || !view) return;
  // Saved first so that the other program gets the current picture, and so that a picture without
  // a file can receive one.
  QuickSave();
  const viewfile::ViewFile& file = view->File();
  // A picture that still has no file, or one shown from a web address, starts nothing.
  if (file.hasFile && !file.isUrl) viewfile::StartExternalApplication(program, file.path);
}

// Binds each command together with the rule that enables its menu entry. Handlers still test for a
// missing view, because a command can arrive without its entry having been updated.
void CImageFrame::BindFileCommands() {
  using namespace mainframe;
  // Looked up at each event: this method runs in the constructor, when there is no view whose
  // record could be captured.
  auto file = [this]() -> const viewfile::ViewFile* {
    view::ImageViewWindow* view = ImageView();
    return view ? &view->File() : nullptr;
  };
  // The rule is copied into the handler, which outlives this call. Without a picture the entry is
  // disabled and the rule is not asked, so rules may rely on a valid record.
  auto enable = [this, file](int id, std::function<bool(const viewfile::ViewFile&)> rule) {
    Bind(wxEVT_UPDATE_UI, [file, rule](wxUpdateUIEvent& e) {
      const viewfile::ViewFile* f = file();
      e.Enable(f && rule(*f));
    }, id);
  };
  const bool astronomy = context_.edition.switches.ascom;
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { Save(); }, wxID_SAVE);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveAs(); }, wxID_SAVEAS);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { QuickSave(); }, kCmdQuickSave);
  enable(wxID_SAVE, [this, astronomy](const viewfile::ViewFile& f) {
    const view::ImageViewWindow* view = ImageView();
    if (!view || !view->HasImage()) return false;
    if (astronomy) {
      // The lower-case copy makes M31.FITS match as well. In this edition such files cannot be
      // saved over, and changed measurements alone do not enable Save.
      const wxString lower = f.path.Lower();
      if (lower.EndsWith(".fit") || lower.EndsWith(".fits")) return false;
      return f.imageModified;
    }
    return f.imageModified || viewfile::MeasurementsCountModified(f, true);
  });
  enable(wxID_SAVEAS, [this](const viewfile::ViewFile&) { return ImageView() && ImageView()->HasImage(); });
  enable(kCmdQuickSave, [this, astronomy](const viewfile::ViewFile& f) {
    return viewfile::CanQuickSave(f, ImageView() && ImageView()->HasImage(), astronomy, context_.imageFiles.formats);
  });
  Bind(wxEVT_MENU, [file](wxCommandEvent&) {
    const viewfile::ViewFile* f = file();
    // Opening the clipboard is the last condition, so an early return never leaves it open.
    if (!f || f->path.empty() || !wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(f->path));
    wxTheClipboard->Close();
  }, kCmdCopyFullPath);
  enable(kCmdCopyFullPath, viewfile::FileCommandRules::CopyFullPath);
  Bind(wxEVT_MENU, [file](wxCommandEvent&) {
    if (const viewfile::ViewFile* f = file()) viewfile::OpenFolder(viewfile::ContainingFolder(f->path));
  }, kCmdOpenContainingFolder);
  enable(kCmdOpenContainingFolder, viewfile::FileCommandRules::ContainingFolder);
  Bind(wxEVT_MENU, [this, file](wxCommandEvent&) {
    const viewfile::ViewFile* f = file();
    if (f && context_.view.folderBrowser)
      viewfile::BrowseContainingFolder(f->path, *context_.view.folderBrowser, context_.settings.autoFoldersPane != 0);
  }, kCmdBrowseContainingFolder);
  enable(kCmdBrowseContainingFolder, [this](const viewfile::ViewFile& f) {
    return context_.view.folderBrowser && viewfile::FileCommandRules::ContainingFolder(f);
  });
  Bind(wxEVT_MENU, [this, file](wxCommandEvent&) {
    if (const viewfile::ViewFile* f = file(); f && f->hasFile) viewfile::ShowFileProperties(this, f->path);
  }, kCmdFileProperties);
  enable(kCmdFileProperties, viewfile::FileCommandRules::FileProperties);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    view::ImageViewWindow* view = ImageView();
    if (!view || view->File().hasFile) return;
    const std::optional<wxString> name = viewfile::AskFileName(this, view->File().path);
    // Without an answer, or when the name is not accepted, the record, the title and the temporary
    // flag stay as they are.
    if (name && viewfile::ApplyName(view->File(), *name)) {
      temporary_ = false;
      FileChanged();
    }
  }, kCmdRename);
  enable(kCmdRename, viewfile::FileCommandRules::Rename);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MergeToImage(); }, kCmdMergeToImage);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = ImageView();
    e.Enable(view && view->Measurements().CountObjects() > 0 && context_.view.openImageWindow);
  }, kCmdMergeToImage);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeepCopy(); }, kCmdDeepCopy);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(ImageView() && ImageView()->HasImage()); },
       kCmdDeepCopy);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = ImageView()) MakeViewReport(this, context_, *view, std::nullopt);
  }, kCmdCurrentReport);
  Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    // The distance from the first id is the template's index, so the first entry gives 0. The
    // current report passes no index instead.
    if (view::ImageViewWindow* view = ImageView())
      MakeViewReport(this, context_, *view, static_cast<std::size_t>(e.GetId() - kCmdFirstReportTemplate));
  }, kCmdFirstReportTemplate, kCmdLastReportTemplate);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(ImageView() && ImageView()->HasImage()); },
       kCmdCurrentReport);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(ImageView() && ImageView()->HasImage()); },
       kCmdFirstReportTemplate, kCmdLastReportTemplate);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { InsertIntoDatabase(); }, kCmdInsertIntoDatabase);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = ImageView();
    e.Enable(context_.imageDatabase && view && view->HasImage() && !view->IsLiveKind());
  }, kCmdInsertIntoDatabase);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = ImageView()) count::ManualCountWindow::Open(*view);
  }, count::kCmdManualCount);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = ImageView();
    e.Enable(view && count::CanStartManualCount(*view));
  }, count::kCmdManualCount);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = ImageView()) count::AutoCountWindow::Open(*view);
  }, count::kCmdAutoCount);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = ImageView();
    e.Enable(view && count::CanStartAutoCount(*view));
  }, count::kCmdAutoCount);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenInExternalApplication(); }, kCmdExternalApplication);
  // The rule ignores the record, but enable still demands a picture, which matches the checks in
  // OpenInExternalApplication.
  enable(kCmdExternalApplication, [this](const viewfile::ViewFile&) { return !context_.settings.externalProgram.empty(); });
}

// A kind without a registered maker gives null, so callers must check the result. The lookup uses
// find because it must not add an empty entry for an unknown kind.
CChildFrame* ChildFrameFactory::Create(FrameKind kind, wxAuiMDIParentFrame* parent) const {
  const auto it = makers_.find(kind);
  return it == makers_.end() ? nullptr : it->second(parent);
}

}  // namespace lumavist::frames
