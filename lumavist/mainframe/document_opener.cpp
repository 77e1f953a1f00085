/*
 * Brings pictures and videos from paths, memory, the clipboard, a database or the capture side
 * into document windows of the main frame. Paths go through OpenDocument, which hands the
 * open-path rule a short-lived set of services over the frame; most in-memory images meet in
 * OpenImageWindow, which checks the image, creates a child frame and lets it take the pixels.
 * Video playback and pasted pictures go to the frame as messages instead. The composite handler
 * shares one state with the rest, the set of linked views, and prunes it at the start of each call
 * before it acts on the mode.
 */
#include "mainframe/document_opener.h"

#include <algorithm>
#include <mutex>

#include <wx/aui/tabmdi.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>

#include "context/app_context.h"
#include "frames/child_frame.h"
#include "image/dib_files.h"
#include "image/quessel_files.h"
#include "image/ser_file.h"
#include "mainframe/frame_payloads.h"
#include "opening/open_filter.h"
#include "opening/open_path.h"
#include "opening/open_preview.h"
#include "saving/fits_file.h"
#include "settings/calibration.h"
#include "settings/dialog_folders.h"
#include "settings/profile.h"
#include "settings/recent_files_menu.h"
#include "shell_message.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {

namespace {

// The path rule's services over the frame: the local file system, the open views and
// the frame's document windows.
class FrameOpenServices final : public opening::OpenPathServices {
 public:
  FrameOpenServices(DocumentHost& frame, AppContext& context) : frame_(frame), context_(context) {}
  bool Exists(const wxString& path) const override { return opening::LocalFiles::Exists(path); }
  wxString NotAFileReason(const wxString& path) const override { return opening::LocalFiles::NotAFileReason(path); }
  std::optional<wxString> ResolveLink(const wxString& path) const override {
    return opening::LocalFiles::ResolveLink(path);
  }
  bool ActivateOpenView(const wxString& path) override {
    // Paths are compared as the file system names them: letter case counts here.
    const wxString key = opening::LocalFiles::ComparisonKey(path);
    // Both sides go through the same key function, so two spellings compare equal exactly when
    // their keys do. The first match is brought forward and the search ends.
    for (view::ScopeView* v : context_.view.views.All()) {
      if (opening::LocalFiles::ComparisonKey(v->Path()) != key) continue;
      v->ActivateFrame();
      return true;
    }
    return false;
  }
  // True means that the open was handed on, not that the picture or video could be read. False
  // comes back only when no child window could be made.
  bool OpenInNewWindow(frames::FrameKind kind, const wxString& path) override {
    if (kind == frames::FrameKind::Playback) {
      // A video plays in the playback window, which the frame makes only while no other
      // window holds the one live source (it says so otherwise).
      shell::PostOwnedMessage(frame_.MessageHandle(), shell::kMsgOpenVideoSource, 0,
                              std::make_unique<PathPayload>(path), 0);
      // The path joins the recent list as soon as the message is posted, before playback has been
      // tried.
      if (context_.recentFiles) context_.recentFiles->Add(path);
      return true;
    }
    // The window has to exist first, because it is the target of the message that carries the
    // path.
    frames::CChildFrame* child = frame_.CreateChildFrame(kind, true);
    if (!child) {
      shell::DiagnosticLine(1, "no window for " + path);
      return false;
    }
    // The window's view opens the path before this returns and frees the copy.
    shell::SendOwnedMessage(child, shell::kMsgOpenFile, 0, std::make_unique<shell::ValuePayload<wxString>>(path));
    // Web addresses stay out of the recent files list, which may itself be absent.
    if (context_.recentFiles && !shell::IsUrl(path)) context_.recentFiles->Add(path);
    return true;
  }
  void ShowMissingFile(const wxString& text) override {
    ui::ShowMessageBox(&frame_.Window(), text, wxOK | wxICON_INFORMATION, context_.names.application);
  }
  wxString Text(const char* key) const override { return ui::UiText(key); }

 private:
  DocumentHost& frame_;
  AppContext& context_;
};

}  // namespace

DocumentOpener::DocumentOpener(DocumentHost& host, AppContext& context, bool astronomy)
    : host_(host), context_(context), astronomy_(astronomy) {}

void DocumentOpener::ShowOpenImageDialog() {
  const opening::OpenFilter filter = opening::BuildOpenImageFilter(
      context_.imageFiles.formats, astronomy_, ui::UiText("ids_allsupported"), "All Files (*.*)");
  const settings::Profile* profile = context_.profile.get();
  const wxString start =
      wxString::FromUTF8(settings::FileDialogStartFolder(profile, settings::DialogPurpose::kOpen).string());
  wxFileDialog dialog(&host_.Window(), "Open Image", start, wxEmptyString, filter.WxFilter(),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
  dialog.SetFilterIndex(filter.selected);
  // Each reader is a function from path to picture. The demosaic function is captured by value, so
  // the readers do not depend on this method's local variable once they are moved into the
  // preview.
  opening::PreviewReaders readers;
  readers.astronomy = astronomy_;
  const image::DeBayerV2Fn deBayer = image::BoundDeBayer(context_.startup.camera);
  readers.ser = [deBayer](const std::filesystem::path& p) { return image::LoadSerFirstFrame(p, deBayer); };
  readers.fits = [deBayer](const std::filesystem::path& p) { return saving::ReadFitsImage(p, deBayer); };
  readers.tft = [](const std::filesystem::path& p) { return image::LoadDibFile(p, image::QuesselImageFileOpener()); };
  readers.library = [](const std::filesystem::path& p) {
    // Value initialisation zeroes the other options, so only the preview flag differs from the
    // defaults of a cleared record.
    QuesselOptions options{};
    options.preview = 1;
    return image::OpenImageWithQuessel(p, options);
  };
  opening::AttachOpenPreview(dialog, std::move(readers), context_.profile.get());
  // Cancelling leaves here, before the remembered folder is changed.
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  // With several files chosen, the first one alone decides the remembered folder.
  if (!paths.empty())
    settings::RememberDialogFolder(profile, settings::DialogPurpose::kOpen, paths[0].utf8_string());
  // One path failing does not stop the others.
  for (const wxString& path : paths) OpenDocument(path);
}

void DocumentOpener::PasteAsNewFile() {
  if (!wxTheClipboard->Open()) return;
  wxBitmapDataObject data;
  // The format is asked for before the data is fetched. The outcome is kept in a flag so that the
  // clipboard is closed on success and failure alike, before any return.
  const bool got = wxTheClipboard->IsSupported(wxDF_BITMAP) && wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  if (!got) return;
  // The clipboard's picture comes upright whatever its row order was.
  const wxImage image = data.GetBitmap().ConvertToImage();
  // An image without a usable width and height is dropped silently, and no message is sent.
  if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
  shell::SendOwnedMessage(&host_.Window(), shell::kMsgOpenImageBuffer, 0, std::make_unique<ImagePayload>(ImageBuffer{image}));
}

void DocumentOpener::ShowOpenVideoDialog() {
  const wxString videos = wxString::FromUTF8(shell::kVideoFilePatterns);
  // In astronomy the SER pattern is put in front of the video patterns within the same filter
  // entry, so both kinds are listed together.
  const wxString patterns = astronomy_ ? "*.ser;" + videos : videos;
  const settings::Profile* profile = context_.profile.get();
  const wxString start =
      wxString::FromUTF8(settings::FileDialogStartFolder(profile, settings::DialogPurpose::kOpen).string());
  wxFileDialog dialog(&host_.Window(), wxEmptyString, start, wxEmptyString,
                      wxString::Format("%s|%s|%s|*.*", ui::UiText("ids_videofiles"), patterns,
                                       ui::UiText("ids_allfiles")),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
  const wxString path = dialog.GetPath();
  settings::RememberDialogFolder(profile, settings::DialogPurpose::kOpen, path.utf8_string());
  // The path is lowered first, so "MOON.SER" matches too. Outside astronomy a SER file picked
  // through the all-files filter takes the playback route below like any other file.
  if (astronomy_ && path.Lower().EndsWith(".ser")) {
    OpenDocument(path);
    return;
  }
  shell::PostOwnedMessage(host_.MessageHandle(), shell::kMsgOpenVideoSource, 0, std::make_unique<PathPayload>(path), 0);
}

void DocumentOpener::OpenDocument(const wxString& path) {
  shell::DiagnosticLine(2, "open: " + path);
  // The services object lives on the stack for this one call, so the open-path rule must be
  // finished with it when it returns.
  FrameOpenServices services(host_, context_);
  opening::OpenPath(path, services);
}

// The image is taken by value and moved on to the child frame. The header is checked and completed
// before a window is created, so an invalid image never makes an empty window flash up.
view::ScopeView* DocumentOpener::OpenImageWindow(image::PackedDib image, const wxString& name, bool temporary,
                                             double resolution, bool announce) {
  if (!image::IsValidPackedDib(image)) return nullptr;
  // A palette image whose header counts no colours has the full table of its bit count.
  image::BitmapInfoHeader h = image.Header();
  // For example, 8 bits with a count of 0 becomes 1 << 8 = 256 colours, and 4 bits becomes 16. A
  // 24-bit image keeps its 0, since it has no such table. The changed header must be written back,
  // because h is a copy.
  if (h.biClrUsed == 0 && h.biBitCount <= 8) {
    h.biClrUsed = 1u << h.biBitCount;
    image.SetHeader(h);
  }
  // The cast also turns a null from the host into null, so one test covers both no window and a
  // window of another class.
  auto* child = dynamic_cast<frames::CImageFrame*>(host_.CreateChildFrame(frames::FrameKind::Image, announce));
  if (!child) return nullptr;
  // The window already exists when showing fails, so it is closed again rather than left empty on
  // the screen.
  if (!child->ShowDib(std::move(image), name, temporary, resolution)) {
    child->Close();
    return nullptr;
  }
  return child->Scope();
}

bool DocumentOpener::OpenDatabaseImage(const std::vector<std::uint8_t>& bytes, const wxString& fileName,
                                       const wxString& key) {
  // The window is made before the bytes are examined, because the child frame itself reads them; a
  // failed read therefore has to close it.
  auto* child = dynamic_cast<frames::CImageFrame*>(host_.CreateChildFrame(frames::FrameKind::Image, true));
  if (!child) return false;
  if (!child->ShowDatabaseImage(bytes, fileName, key)) {
    child->Close();
    return false;
  }
  return true;
}

bool DocumentOpener::OpenImageBlock(image::PackedDib image, const wxString& name) {
  return OpenImageWindow(std::move(image), name, false, 0, true) != nullptr;
}

bool DocumentOpener::OpenCaptureWindow(image::PackedDib image, const wxString& name, std::int32_t first,
                                   std::int32_t second) {
  // Without a profile, or without the stored setting, the new window takes the focus.
  const bool focusNew = !context_.profile || context_.profile->GetInt("Settings", "FousNew", 1) != 0;
  // This must be read before the new window is created, since creation may change which document
  // is active. It stays null when the new window should keep the focus or when no document was
  // open.
  wxAuiMDIChildFrame* previous = focusNew ? nullptr : host_.ActiveDocument();
  const double resolution =
      settings::CurrentCalibrationScale(context_.noseList.View(), context_.measure.magnifications.View(), first, second);
  // The image is marked temporary, and the status-bar layout message is asked for only when the
  // window keeps the focus.
  const bool opened = OpenImageWindow(std::move(image), name, true, resolution, focusNew) != nullptr;
  // The new window opens behind the one that was active.
  if (previous) previous->Activate();
  return opened;
}

// The caller's image is left untouched. An empty source and a failed copy both give false before
// any window is made.
bool DocumentOpener::OpenImageCopy(const image::PackedDib& image) {
  if (!image) return false;
  image::PackedDib copy = image::PackedDib::CopyOf(image.data(), image.size());
  return copy && OpenImageWindow(std::move(copy), wxString(), false, 0, true) != nullptr;
}

namespace {

// The given pointer is only compared, never followed, so a window that is no longer among the open
// views simply yields null. The cast is needed because a view and its window part may have
// different addresses in one object.
view::ScopeView* ViewOfWindow(AppContext& context, const wxWindow* window) {
  if (!window) return nullptr;
  for (view::ScopeView* v : context.view.views.All())
    if (dynamic_cast<const wxWindow*>(v) == window) return v;
  return nullptr;
}

}  // namespace

int DocumentOpener::OnCompositeResult(CompositeResult& record, LPARAM mode) {
  record.result = 0;
  // Views that are gone are no longer linked.
  std::erase_if(compositeLinked_, [this](const view::ScopeView* v) {
    // The stored pointers may belong to destroyed views, so they are only compared with the open
    // ones and not dereferenced.
    const auto& all = context_.view.views.All();
    return std::find(all.begin(), all.end(), v) == all.end();
  });
  const auto repaint = [](view::ScopeView* v) {
    if (auto* w = dynamic_cast<wxWindow*>(v)) w->Refresh();
  };
  switch (mode) {
    case 0: {
      if (!record.image || !*record.image) {
        // The only case that reports -1: the mode that shows the composite was sent without an
        // image. Other failures leave the result at 0.
        record.result = -1;
        return record.result;
      }
      if (view::ScopeView* v = ViewOfWindow(context_, record.view)) {
        // The pixels (palette included) are copied under the engine's lock, and only when
        // the size and bit count are those shown.
        auto* shown = dynamic_cast<view::ImageViewWindow*>(v);
        if (shown) {
          {
            // A unique_lock without a mutex holds nothing, so a record that brings no lock takes
            // the same path unlocked. The inner block ends the hold before the resolution and the
            // link are updated.
            std::unique_lock<std::mutex> held;
            if (record.lock) held = std::unique_lock<std::mutex>(*record.lock);
            shown->ReplacePixels(*record.image);
          }
          shown->SetResolution(record.resolution);
        }
        // Results may arrive repeatedly for the same view; inserting into a set keeps it there
        // once.
        compositeLinked_.insert(v);
        if (shown) shown->SetCompositeLock(true);
        return record.result;
      }
      // The copy is taken under the engine's lock; nothing else waits on it here.
      image::PackedDib copy;
      {
        std::unique_lock<std::mutex> held;
        if (record.lock) held = std::unique_lock<std::mutex>(*record.lock);
        // The copy is needed because the record keeps its image, while the new window takes
        // ownership of what it is given.
        copy = image::PackedDib::CopyOf(record.image->data(), record.image->size());
      }
      if (!copy) return record.result;
      view::ScopeView* opened = OpenImageWindow(std::move(copy), ui::UiText("ids_comp"), false, record.resolution, true);
      if (!opened) return record.result;  // the copy went with the failed window
      // The new window is written back into the record, so passing the same record again updates
      // this view instead of opening another.
      record.view = dynamic_cast<wxWindow*>(opened);
      compositeLinked_.insert(opened);
      if (auto* shown = dynamic_cast<view::ImageViewWindow*>(opened)) shown->SetCompositeLock(true);
      return record.result;
    }
    case 1:
      if (view::ScopeView* v = ViewOfWindow(context_, record.view)) {
        // The link and the lock are removed while the view is still known to exist, before its
        // window is asked to close.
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
      // This mode moves the pixels out, so the sender must not count on the record's image
      // afterwards. The new window is not linked to the composite.
      if (record.image && *record.image)
        OpenImageWindow(std::move(*record.image), wxString(), false, record.resolution, true);
      return record.result;
    case 3:
      // Unlike mode 1, this leaves the windows open and only releases them. Erasing a view that
      // was never linked does nothing.
      for (view::ScopeView* v : context_.view.views.All()) {
        compositeLinked_.erase(v);
        if (auto* shown = dynamic_cast<view::ImageViewWindow*>(v)) shown->SetCompositeLock(false);
        repaint(v);
      }
      return record.result;
    // An unknown mode still gets the pruning and the reset result above, so it returns 0.
    default:
      return record.result;
  }
}

}  // namespace lumavist::mainframe
