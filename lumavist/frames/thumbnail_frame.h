// The thumbnail window: the open images and the live picture as a grid of captioned pictures, selected with
// clicks, Ctrl-clicks and bands; a double click brings an image's window to the front; its
// commands close, discard, save, compare, combine and copy the paths of the selected images; the
// selection drags out as files and a picture; files and pictures dropped on it open.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/aui/tabmdi.h>
#include <wx/bitmap.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>

#include "browse/open_thumbs.h"

namespace lumavist {
struct AppContext;
}
namespace lumavist::view {
class ImageViewWindow;
class ScopeView;
}

namespace lumavist::frames {

class CChildFrame;
class CImageFrame;

// Commands of the thumbnail view.
inline constexpr std::int32_t kCmdThumbClose = 31512, kCmdThumbCloseOthers = 31513, kCmdThumbDelete = 30231,
                              kCmdSelectAll = 30778, kCmdSelectNone = 30777;
// Its compositions of open images (focus stacking is the main window's ED&F id).
inline constexpr std::int32_t kCmdThumbStitch = 30244, kCmdThumbHdr = 30261, kCmdThumbColourComposite = 31409;

// What the thumbnail window asks of the main window.
struct ThumbnailHost {
  // Files dropped on the view open as on the main window; false when nothing opened.
  std::function<bool(const wxArrayString&)> dropFiles;
  // A picture dropped on the view (another program's bitmap) opens in a new image window,
  // whose view is answered; null when none was made.
  std::function<view::ImageViewWindow*(const wxImage&)> dropPicture;
  // A compare window of these views; false when none was made.
  std::function<bool(const std::vector<view::ImageViewWindow*>&)> compare;
  // Batch Save of these views.
  std::function<void(const std::vector<view::ImageViewWindow*>&)> batchSave;
  // How many of these views' images Stitch and HDR would combine, and running them.
  std::function<std::size_t(const std::vector<view::ImageViewWindow*>&)> combinable;
  std::function<void(const std::vector<view::ImageViewWindow*>&, bool hdr)> combine;
  // Focus stacking of these views' 24-bit images (all of one size), through the wizard.
  std::function<void(const std::vector<view::ImageViewWindow*>&)> focusStack;
  // The status pane's text ("selected/all").
  std::function<void(const wxString&)> status;
};

// What a drag of pictures out of the program carries: the files as a file list (other
// programs receive file URIs), the first picture as a bitmap for targets that take
// pictures only, and the dragged views in this program's own format.
inline constexpr char kOpenImagesFormat[] = "application/x-lumavist-open-images";
std::unique_ptr<wxDataObjectComposite> MakePictureDragData(const std::vector<view::ImageViewWindow*>& views);
// The views named by data in the program's own format, in order; views closed since
// (or never open) are left out.
std::vector<view::ImageViewWindow*> DroppedViews(const AppContext& context, const void* data, std::size_t size);

// With the graphics-context drawing switch on, a device context drawing through
// wxGraphicsContext over `target` (a window's or a memory one); null otherwise, and the
// caller draws on `target` itself.
std::unique_ptr<wxDC> GraphicsPathDC(wxDC& target, bool graphicsPath);

// The drop target of the thumbnail and compare views: pictures dragged from the thumbnail
// view (the program's own format) go to `placeViews`, files from elsewhere (file URIs) to
// `dropFiles`, bitmaps from other programs to `dropPicture`, each with the client point of
// the drop.
class OpenImagesDropTarget final : public wxDropTarget {
 public:
  using PlaceViews = std::function<bool(const std::vector<view::ImageViewWindow*>&, wxPoint client)>;
  using DropFiles = std::function<bool(const wxArrayString&, wxPoint client)>;
  using DropPicture = std::function<bool(const wxImage&, wxPoint client)>;
  OpenImagesDropTarget(const AppContext& context, PlaceViews placeViews, DropFiles dropFiles,
                       DropPicture dropPicture);
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
  // What the drop does with the data already received.
  wxDragResult Take(wxPoint client, wxDragResult def);

 private:
  const AppContext& context_;
  PlaceViews placeViews_;
  DropFiles dropFiles_;
  DropPicture dropPicture_;
  wxDataObjectComposite* composite_ = nullptr;  // owned by the target
  wxCustomDataObject* own_ = nullptr;           // owned by the composite
  wxFileDataObject* files_ = nullptr;           // owned by the composite
  wxBitmapDataObject* bitmap_ = nullptr;        // owned by the composite
};

class ThumbnailView final : public wxScrolled<wxWindow> {
 public:
  ThumbnailView(wxWindow* parent, AppContext& context, ThumbnailHost host);
  ~ThumbnailView() override;

  const browse::OpenThumbList& List() const { return list_; }
  view::ImageViewWindow* ViewAt(std::size_t index) const;
  std::vector<view::ImageViewWindow*> SelectedViews(bool bySelectOrder = false) const;
  std::vector<view::ImageViewWindow*> CombineViews() const;
  // What focus stacking fuses: the 24-bit images among CombineViews, of the first one's size.
  std::vector<view::ImageViewWindow*> FocusStackViews() const;
  // The text under a picture: the file name, or "Video [source]" for the live picture.
  wxString Caption(std::size_t index) const;
  // Mouse actions in client coordinates (what the mouse handlers do).
  void ClickAt(wxPoint client, bool ctrl);
  void DoubleClickAt(wxPoint client);
  // Moves the picture at `from` to the place of the one at `to`.
  bool MoveItem(std::size_t from, std::size_t to);
  // Whether a command is enabled, and running it (as the menus and the context menu do).
  bool CommandEnabled(int id) const;
  void RunCommand(int id);
  // The context menu as a right click shows it (entries enabled as their commands are).
  std::unique_ptr<wxMenu> ContextMenu() const;
  // The view drawn as on screen.
  wxBitmap Snapshot();
  // A drop whose data its drop target has received, at a client point (what a drop does).
  wxDragResult ReceiveDrop(wxPoint client, wxDragResult def);

 private:
  void Rebuild();
  void OnWatch(view::ScopeView* view, bool gone);
  void Relayout();
  void RefreshItems(const std::vector<std::size_t>& items);
  wxRect CellOnScreen(std::size_t index) const;
  void Paint(wxDC& dc);
  // The live cell: the active live window's newest frame.
  void DrawLive(wxDC& dc, const wxRect& cell);
  const wxBitmap& Picture(std::size_t index);
  wxPoint Doc(wxPoint client) const { return CalcUnscrolledPosition(client); }
  void OnLeftDown(wxMouseEvent& e);
  void OnMotion(wxMouseEvent& e);
  void OnLeftUp(wxMouseEvent& e);
  void OnRightUp(wxMouseEvent& e);
  void OnKey(wxKeyEvent& e);
  void DragOut();
  bool AcceptViews(const std::vector<view::ImageViewWindow*>& views, wxPoint client);
  void UpdateStatus();
  bool CompareList(std::vector<view::ImageViewWindow*>& out) const;
  // The window of the one selected image (file commands act through it), or null.
  CImageFrame* SingleImageFrame() const;
  // The selected images a report shows, in the order they were selected.
  std::vector<view::ImageViewWindow*> ReportViews() const;
  bool InsertSelectedIntoDatabase();
  bool ColourCompositeEnabled() const;
  void RunColourComposite();

  AppContext& context_;
  ThumbnailHost host_;
  browse::OpenThumbList list_;
  std::map<const void*, wxBitmap> pictures_;
  std::uint64_t watcher_ = 0;
  wxPoint anchor_, current_;
  bool banding_ = false;
  bool dragPending_ = false;
  wxPoint dragStart_;
};

// A new thumbnail window.
CChildFrame* CreateThumbnailFrame(wxAuiMDIParentFrame* parent, AppContext& context, ThumbnailHost host);

}  // namespace lumavist::frames
