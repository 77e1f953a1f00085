#include "mainframe/file_drop.h"

#include <wx/imagpng.h>

#include "startup_state.h"
#include "viewstate/drag_out.h"

#include <wx/filename.h>

namespace lumavist::mainframe {
namespace {

bool HasExtension(const wxString& path, std::initializer_list<const char*> extensions) {
  const wxString ext = wxFileName(path).GetExt();
  for (const char* e : extensions)
    if (ext.IsSameAs(e, false)) return true;
  return false;
}

}  // namespace

bool MatchesEditionPattern(const wxString& path, bool astronomy) {
  return astronomy ? HasExtension(path, {"ser", "fit", "fits"}) : HasExtension(path, {"tft"});
}

bool MatchesVideoPattern(const wxString& path) { return shell::IsVideoFile(path); }

DropAction ActionForPath(const wxString& path, const DropContext& context) {
  if (context.isDirectory && context.isDirectory(path)) return DropAction::Ignore;
  if (MatchesEditionPattern(path, context.astronomy) || (context.knownImage && context.knownImage(path)))
    return DropAction::OpenImage;
  if (MatchesVideoPattern(path)) return DropAction::OpenVideo;
  return DropAction::Ignore;
}

bool AcceptsDrag(const std::vector<wxString>& paths, const DropContext& context) {
  if (context.dropBlocked) return false;
  for (const wxString& path : paths) {
    const DropAction action = ActionForPath(path, context);
    if (action == DropAction::OpenImage || (action == DropAction::OpenVideo && !context.liveFrame)) return true;
  }
  return false;
}

std::vector<DropPost> PlanDrop(const std::vector<wxString>& paths, const DropContext& context) {
  std::vector<DropPost> posts;
  if (context.dropBlocked) return posts;
  for (const wxString& path : paths) {
    const DropAction action = ActionForPath(path, context);
    // A video goes on even while a live window is open: the frame's open-video message
    // drops it then, as it does for every second source.
    if (action != DropAction::Ignore) posts.push_back({path, action});
  }
  return posts;
}

FrameDropTarget::FrameDropTarget(std::function<DropContext()> context, std::function<void(const DropPost&)> post,
                                 std::function<bool(std::span<const std::uint8_t>)> liveDrop,
                                 std::function<bool(const wxImage&)> bitmapDrop)
    : context_(std::move(context)),
      post_(std::move(post)),
      liveDrop_(std::move(liveDrop)),
      bitmapDrop_(std::move(bitmapDrop)) {
  composite_ = new wxDataObjectComposite;
  files_ = new wxFileDataObject;
  composite_->Add(files_, true);
  if (liveDrop_) {
    live_ = new wxCustomDataObject(wxDataFormat(view::kDragOutFormat));
    composite_->Add(live_);
  }
  if (bitmapDrop_) {
    // The toolkit hands dragged pictures over as PNG.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    bitmap_ = new wxBitmapDataObject;
    composite_->Add(bitmap_);
  }
  SetDataObject(composite_);
}

wxDragResult FrameDropTarget::OnData(wxCoord, wxCoord, wxDragResult def) {
  if (!GetData()) return wxDragNone;
  return TakeReceived(def);
}

wxDragResult FrameDropTarget::TakeReceived(wxDragResult def) {
  if (bitmap_ && composite_->GetReceivedFormat() == bitmap_->GetFormat()) {
    // A picture without pixels opens nothing.
    const wxBitmap& bitmap = bitmap_->GetBitmap();
    if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return wxDragNone;
    return bitmapDrop_(bitmap.ConvertToImage()) ? def : wxDragNone;
  }
  if (live_ && composite_->GetReceivedFormat() == live_->GetFormat()) {
    // Only the block's bytes are read; the registry decides whether they name a live window.
    const auto* data = static_cast<const std::uint8_t*>(live_->GetData());
    const bool taken = data && liveDrop_(std::span<const std::uint8_t>(data, live_->GetSize()));
    return taken ? def : wxDragNone;
  }
  return OnDropFiles(files_->GetFilenames()) ? def : wxDragNone;
}

wxDragResult FrameDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) { return OnDragOver(x, y, def); }

wxDragResult FrameDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult) {
  // The names are not known before the drop on every desktop, so the drag is refused only
  // while the frame takes no drop. Copy, never move: a file manager deletes the source
  // of a move once the target took it.
  return context_().dropBlocked ? wxDragNone : wxDragCopy;
}

bool FrameDropTarget::OnDropFiles(const wxArrayString& files) {
  const std::vector<DropPost> posts = PlanDrop(std::vector<wxString>(files.begin(), files.end()), context_());
  for (const DropPost& post : posts) post_(post);
  return !posts.empty();
}

}  // namespace lumavist::mainframe
