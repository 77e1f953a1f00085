// The compare window: two or four open images of one pixel size side by side, sharing one
// zoom and one scroll position, so the same region of each is on screen at once. One cell
// may show the live picture, drawn again with each frame. It follows its sources: a
// changed picture redraws, a closed one leaves an empty cell, and the window closes when
// fewer than two remain. Also the dialog that picks the images to compare with one image
// (or with the live picture), and the candidates it lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <wx/aui/tabmdi.h>
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/dnd.h>

#include "image/packed_dib.h"
#include "view/compare_geometry.h"

class wxCheckListBox;

namespace lumavist {
struct AppContext;
}
namespace lumavist::view {
class ImageViewWindow;
class ScopeView;
}

namespace lumavist::frames {

class CChildFrame;

// Where the compare window's status texts go: the zoom ("Zoom: 59%") and the image size.
using CompareStatus = std::function<void(const wxString& zoom, const wxString& size)>;

class CompareView final : public wxWindow {
 public:
  CompareView(wxWindow* parent, AppContext& context, CompareStatus status);
  ~CompareView() override;

  // Takes two or four views of one size (the first fixes it; a live window's picture counts
  // at its shown size) and fits them, never above 100 %. False for another count, a view
  // of another size, or a live picture another compare window shows already.
  bool SetImages(const std::vector<view::ImageViewWindow*>& views);
  const view::CompareLayout& Geometry() const { return geometry_; }
  // The scroll bars shown (their positions are the shared scroll position).
  const view::CompareScrollBars& ScrollBars() const { return bars_; }
  // The view of a cell; null once it closed.
  view::ImageViewWindow* Source(int cell) const;
  // Zoom commands (fixed zooms, fits, steps), the keys, and panning by the mouse.
  bool ZoomCommand(int id);
  // A zoom or a fit from elsewhere (the main tool bar's zoom box), applied to every cell.
  void ApplyZoom(const view::CompareZoomCommand& zoom) { Apply(zoom); }
  bool Key(int keyCode);
  bool PanBy(int dx, int dy);
  // The window drawn as on screen.
  wxBitmap Snapshot();
  // Whether a cell shows a live or playback picture.
  bool ShowsLive() const;
  // Frames the capture engine has drawn into live cells so far, and the redraws of the live
  // cell that new frames asked for.
  std::uint64_t LiveFramesDrawn() const { return liveFramesDrawn_; }
  std::uint64_t LiveRedraws() const { return liveRedraws_; }
  // Pictures dragged from the thumbnail view (the program's own format) onto a cell take
  // its place when they have the compared size. Files (from the folder browser or the
  // desktop) are opened by `dropFiles`, the first of the compared size then taking the
  // cell; a bitmap from another program opens through `dropPicture` and takes the cell
  // when it has the compared size.
  std::function<bool(const wxArrayString&)> dropFiles;
  std::function<view::ImageViewWindow*(const wxImage&)> dropPicture;
  wxDragResult ReceiveDrop(wxPoint client, wxDragResult def);
  // Puts `view` into the cell under the client point; false for another size or no cell.
  bool PlaceAt(wxPoint client, view::ImageViewWindow* view);
  bool PlaceInCell(int cell, view::ImageViewWindow* view);

 private:
  void OnWatch(view::ScopeView* view, bool gone);
  // Files dropped on a cell: opened, and the first of the compared size takes the cell.
  bool DropFilesAt(const wxArrayString& files, wxPoint client);
  // Whether `view` may show in this window: a live picture only while no other compare
  // window shows one.
  bool MayShow(const view::ImageViewWindow* view) const;
  // This window holds the live-picture claim while a cell shows a live picture.
  void UpdateLiveClaim();
  void DrawLiveCell(wxDC& dc, view::ImageViewWindow& view, const view::IntRect& source, const wxRect& destination);
  void Apply(const view::CompareZoomCommand& c);
  void Changed();
  // The zoom and size texts of the status bar.
  void ShowStatus();
  void UpdateScrollBars();
  void SyncScrollPositions();
  void OnScroll(wxScrollWinEvent& e);
  // Draws the cells that meet `update` (all of them when null).
  void Paint(wxDC& dc, const wxRegion* update);
  void OnMouse(wxMouseEvent& e);

  AppContext& context_;
  CompareStatus status_;
  view::CompareLayout geometry_{2, {}, 0};
  view::CompareScrollBars bars_;
  int pendingCell_ = -1;
  std::vector<wxString> pendingPaths_;
  std::vector<view::ImageViewWindow*> sources_;
  // Per cell, the 24-bit copy a deep-colour image is drawn from (made on first paint).
  std::vector<image::PackedDib> deepCopies_;
  const image::PackedDib& Drawable(std::size_t cell);
  std::uint64_t watcher_ = 0;
  std::uint64_t liveFramesDrawn_ = 0;
  std::uint64_t liveRedraws_ = 0;
  wxPoint panFrom_;
  bool panning_ = false;
};

// A new, empty compare window; the caller gives it its images.
CChildFrame* CreateCompareFrame(wxAuiMDIParentFrame* parent, AppContext& context, CompareStatus status);
CompareView* CompareViewOf(CChildFrame* frame);

// The pictures that may be compared with `current` (an image or the live picture): the
// live picture when it has the size and no compare window shows it yet, then every other
// open image of the size, in opening order. None for a live `current` that a compare
// window shows already.
std::vector<view::ImageViewWindow*> CompareCandidates(const AppContext& context, const view::ImageViewWindow* current);

// Picks one or three of the candidates (with the current image they make two or four).
// With a single candidate it is checked already; OK is offered for 1 or 3 checks only.
class CompareDialog final : public wxDialog {
 public:
  CompareDialog(wxWindow* parent, const view::ImageViewWindow& current,
                const std::vector<view::ImageViewWindow*>& candidates);
  wxCheckListBox& List() { return *list_; }
  bool OkEnabled() const;
  // The checked candidates in list order (valid after OK).
  std::vector<view::ImageViewWindow*> Chosen() const;

 private:
  void UpdateOk();
  std::vector<view::ImageViewWindow*> candidates_;
  wxCheckListBox* list_ = nullptr;
};

}  // namespace lumavist::frames
