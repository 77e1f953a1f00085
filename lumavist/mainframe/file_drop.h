// Files dropped on the main frame or its status bar: which drops are accepted (the drag
// effect) and what a drop does with each file. Plain logic; FrameDropTarget applies it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/string.h>

namespace lumavist::mainframe {

// What the drop rules need to know about the program at the moment of the drop.
struct DropContext {
  bool astronomy = false;
  bool liveFrame = false;        // a live or playback window is open
  bool dropBlocked = false;      // the thumbnail window refuses drops, or a modal dialog runs
  std::function<bool(const wxString& path)> knownImage;   // the image-file library knows the extension
  std::function<bool(const wxString& path)> isDirectory;  // a folder, not a file
};

// The edition's own patterns ("*.ser", "*.fit", "*.fits" or "*.tft") and the video ones.
bool MatchesEditionPattern(const wxString& path, bool astronomy);
bool MatchesVideoPattern(const wxString& path);

enum class DropAction { Ignore, OpenImage, OpenVideo };
// What a drop does with one path. A folder is ignored whatever its name.
DropAction ActionForPath(const wxString& path, const DropContext& context);
// Whether a drop of these paths would open something (videos count only while no live
// frame is open).
bool AcceptsDrag(const std::vector<wxString>& paths, const DropContext& context);

// The drop: each path in order with its action; failure (false) when nothing was posted.
struct DropPost {
  wxString path;
  DropAction action;
};
std::vector<DropPost> PlanDrop(const std::vector<wxString>& paths, const DropContext& context);

// The drop target of the frame and the status bar: file lists, pictures (`bitmapDrop`
// opens one as a new image window) and live pictures dragged out of a live window (their
// block goes to `liveDrop`). `context` is asked at each drag step; `post` receives each
// file to open.
class FrameDropTarget : public wxDropTarget {
 public:
  FrameDropTarget(std::function<DropContext()> context, std::function<void(const DropPost&)> post,
                  std::function<bool(std::span<const std::uint8_t>)> liveDrop = {},
                  std::function<bool(const wxImage&)> bitmapDrop = {});
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
  bool OnDropFiles(const wxArrayString& files);
  // What the drop does with the data already received: `def` when something was taken,
  // else none.
  wxDragResult TakeReceived(wxDragResult def);

 private:
  std::function<DropContext()> context_;
  std::function<void(const DropPost&)> post_;
  std::function<bool(std::span<const std::uint8_t>)> liveDrop_;
  std::function<bool(const wxImage&)> bitmapDrop_;
  wxBitmapDataObject* bitmap_ = nullptr;   // owned by the composite
  wxFileDataObject* files_ = nullptr;      // owned by the composite
  wxCustomDataObject* live_ = nullptr;     // owned by the composite
  wxDataObjectComposite* composite_ = nullptr;
};

}  // namespace lumavist::mainframe
