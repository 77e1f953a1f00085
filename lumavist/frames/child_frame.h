// The document windows: one child-frame base that hands commands to its view first, the
// image window that opens a path sent to it (message 1125), and the factory that makes a
// window of each kind. Kinds without a window class yet make nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <wx/image.h>

#include <wx/aui/tabmdi.h>

#include "frames/child_kinds.h"
#include "view/tab_child_frame.h"
#include "viewstate/prompt_save_view.h"

namespace lumavist {
struct AppContext;
}

namespace lumavist::image {
class PackedDib;
}
namespace lumavist::view {
class OpenViews;
class ScopeView;
class ImageViewWindow;
}

namespace lumavist::frames {

// Deep Copy's end: the picture on the clipboard; false when it could not be placed.
bool PutPictureOnClipboard(const image::PackedDib& picture);

class CChildFrame : public view::TabChildFrame {
 public:
  CChildFrame(wxAuiMDIParentFrame* parent, FrameKind kind, const wxString& title);
  ~CChildFrame() override;
  FrameKind Kind() const { return kind_; }
  // The view inside the frame, or null while there is none.
  wxWindow* View() const { return view_; }
  // The image view of an image-like window (image, SER), or null.
  view::ScopeView* Scope() const;
  // The kind whose status panes the window asks for when activated: its own by default; the
  // live stitching window asks for the stitching panes while it runs.
  void SetStatusKind(FrameKind kind) { statusKind_ = kind; }
  FrameKind StatusKind() const { return statusKind_; }

 protected:
  void SetView(wxWindow* view) { view_ = view; }
  // Commands reach the view before the frame.
  bool TryBefore(wxEvent& event) override;

 private:
  // Tells the main frame which status panes this window's kind needs.
  void OnActivateFrame(wxActivateEvent& event);
  FrameKind kind_;
  FrameKind statusKind_;

 protected:
  wxWindow* view_ = nullptr;
};

// The child window that holds `window` (itself included), or null.
CChildFrame* ChildFrameOf(wxWindow* window);

// An image window: on message 1125 it reads the path it was given and shows the picture;
// a picture that cannot be read is reported and the window closes.
class CImageFrame : public CChildFrame {
 public:
  CImageFrame(wxAuiMDIParentFrame* parent, AppContext& context);
  ~CImageFrame() override;
  // Shows a picture that has no file (an empty path) or was read from `path`.
  void ShowImage(const wxImage& image, const wxString& path);
  // Shows a packed image, titled `name` (untitled when empty), read from `path` (empty for
  // an image that exists only in memory). A temporary image has no file of its own;
  // `resolution` (pixels per metre, 0 for none) calibrates it. False when the image is not
  // valid or the window already shows one.
  bool ShowDib(image::PackedDib image, const wxString& name, bool temporary = false, double resolution = 0,
               const wxString& path = wxString());
  // Shows an image kept in the database (a record's blob bytes), named by its stored file
  // name; Save writes it back into the blob `key`. False, with the reader's message shown,
  // when the bytes are no picture.
  bool ShowDatabaseImage(const std::vector<std::uint8_t>& bytes, const wxString& fileName, const wxString& key);
  // Opened as a temporary image and still without a file.
  bool IsTemporary() const { return temporary_; }
  // The image view, or null before a picture is shown.
  view::ImageViewWindow* ImageView() const;

  // The view's Save (true: saved, or nothing to save), Save As (true: a file was
  // written) and Quick Save (true: a file was written).
  bool Save();
  bool SaveAs();
  bool QuickSave();
  // Batch Save's write of an image with a file: no dialog (see SaveViewImageForBatch).
  bool SaveForBatch();
  // Batch Save's write of an image without a file: an automatic name in `folder`.
  bool SaveAutoNamed(const wxString& folder, std::uint32_t number);
  // The close check: true lets the window close. `storedAnswer` is the answer a group
  // close gave for every window (None: ask; Yes and Yes to All save, others close unsaved).
  bool PromptSaveOnClose(view::SaveAnswer storedAnswer);
  // Title from the view's file: its name, "*" when modified.
  void UpdateTitle();
  // The view's file changed (saved, renamed): the title and the windows that follow the view.
  void FileChanged();
  // The picture with its measurements burnt in; the export options are asked first when
  // the settings say so and the view has objects. Null when cancelled or on failure.
  image::PackedDib RenderMeasurementsCopy();
  // Merge to Image: the rendered picture in a new untitled window.
  bool MergeToImage();
  // Deep Copy: the rendered picture on the clipboard.
  bool DeepCopy();
  // Insert into Database: the image as a new record; the view takes its key.
  bool InsertIntoDatabase();

 private:
  class Target;
  void OpenFile(const wxString& path);
  void BindFileCommands();
  void OnClose(wxCloseEvent& event);
  void OpenInExternalApplication();
  AppContext& context_;
  bool temporary_ = false;
  std::unique_ptr<Target> target_;
};

// A document window of `kind` filled by one view that `makeView` makes with the window as
// its parent (the thumbnail and compare windows).
CChildFrame* CreateViewFrame(wxAuiMDIParentFrame* parent, FrameKind kind, const wxString& title,
                             const std::function<wxWindow*(wxWindow* frame)>& makeView);

// Makes the document windows by kind.
class ChildFrameFactory {
 public:
  using Maker = std::function<CChildFrame*(wxAuiMDIParentFrame* parent)>;
  void Register(FrameKind kind, Maker maker) { makers_[kind] = std::move(maker); }
  bool Knows(FrameKind kind) const { return makers_.count(kind) != 0; }
  // The new window, or null when the kind has no window class or the window failed.
  CChildFrame* Create(FrameKind kind, wxAuiMDIParentFrame* parent) const;

 private:
  std::map<FrameKind, Maker> makers_;
};

}  // namespace lumavist::frames
