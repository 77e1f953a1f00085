// Opening documents in the main frame: paths by the open-path rule, images held in memory,
// captured frames and copies, the Open Image and Open Video dialogs, Paste as New File, and
// the colour composite's result with the views it keeps linked. It reaches the frame
// through DocumentHost only.
#pragma once

#include <cstdint>
#include <set>

#include <wx/string.h>

#include "compose/composition.h"
#include "frames/child_kinds.h"
#include "image/packed_dib.h"
#include "platform/wintypes.h"

class wxAuiMDIChildFrame;
class wxWindow;

namespace lumavist {
struct AppContext;
}
namespace lumavist::frames {
class CChildFrame;
}
namespace lumavist::view {
class ScopeView;
}

namespace lumavist::mainframe {

// The colour-composite engine's result, sent with message 1146.
using CompositeResult = compose::CompositeNotice;

// What opening documents asks of the main frame.
class DocumentHost {
 public:
  virtual ~DocumentHost() = default;
  // The frame's window: the parent of dialogs and message boxes, where owned messages go.
  virtual wxWindow& Window() = 0;
  // A new document window of `kind` (null when none can be made); with `refresh` its
  // status-bar layout message is posted.
  virtual frames::CChildFrame* CreateChildFrame(frames::FrameKind kind, bool refresh) = 0;
  virtual wxAuiMDIChildFrame* ActiveDocument() const = 0;
  // Where the frame's own messages go.
  virtual platform::HWND MessageHandle() const = 0;
};

class DocumentOpener {
 public:
  DocumentOpener(DocumentHost& host, AppContext& context, bool astronomy);

  // Opens one path by the open-path rule: a web address as it is, a symbolic link as its
  // target, a path already shown brings its window to the front, a missing file is
  // reported, a SER file opens a SER window and anything else an image window.
  void OpenDocument(const wxString& path);
  // Opens an image that exists in memory in a new image window titled `name` (untitled
  // when empty); `announce` posts the window's status-bar layout message. Returns the
  // new window's view, or null (the image is then freed).
  view::ScopeView* OpenImageWindow(image::PackedDib image, const wxString& name, bool temporary, double resolution,
                                   bool announce);
  // A database record's image (its blob bytes) in a new window that saves back into the
  // blob `key`; false (the reader's message shown) when the bytes are no picture.
  bool OpenDatabaseImage(const std::vector<std::uint8_t>& bytes, const wxString& fileName, const wxString& key);
  // A heap image in a new window; false when no window could be made.
  bool OpenImageBlock(image::PackedDib image, const wxString& name);
  // A captured frame: the new window takes the focus only when Settings/FousNew is set;
  // its resolution is the current calibration for the size pair.
  bool OpenCaptureWindow(image::PackedDib image, const wxString& name, std::int32_t first, std::int32_t second);
  // A copy of an image the caller keeps (the image-processing dialogs' hook).
  bool OpenImageCopy(const image::PackedDib& image);

  // Open Image: the file dialog with its preview; each chosen path opens on its own.
  void ShowOpenImageDialog();
  // Open Video: a video file opens a playback window (a SER file, in astronomy, a SER window).
  void ShowOpenVideoDialog();
  // Paste as New File: the clipboard's picture in a new image window.
  void PasteAsNewFile();

  // The colour-composite result (message 1146): mode 0 shows the image in the linked view
  // or a new window, 1 detaches the record's view and closes its window, 2 hands the
  // image itself to a new window, 3 detaches every view. Returns the record's result.
  int OnCompositeResult(CompositeResult& record, LPARAM mode);
  bool IsCompositeLinked(const view::ScopeView* view) const { return compositeLinked_.count(view) != 0; }

 private:
  DocumentHost& host_;
  AppContext& context_;
  bool astronomy_;
  std::set<const view::ScopeView*> compositeLinked_;  // views that show the live composite
};

}  // namespace lumavist::mainframe
