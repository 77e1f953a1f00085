// The image view as the rest of the program sees it so far: the drawing metrics start-up
// scales, the Direct2D switch (no Direct2D here), the open views with their counting list
// and the undo hooks of the image-processing dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "image/packed_dib.h"
#include "viewstate/drag_out.h"
#include "viewstate/grid.h"
#include "viewfile/view_file.h"

namespace lumavist::viewfile {
class SaveAsDialog;
class ImageWriter;
class FolderBrowser;
}

namespace lumavist::view {

// Lengths of the views given at 96 DPI; start-up scales them to the screen once.
struct ViewMetrics {
  // kHandleSize is the hit half-size of the rectangle handles, kHandleDrawSize their drawn half-size.
  static constexpr std::int32_t kRulerThickness = 20, kLabelOffset = 5, kSeekBarHeight = 20, kLineEndSize = 6,
                                kHandleSize = 5, kHandleDrawSize = 3;
  std::int32_t rulerThickness = kRulerThickness;
  std::int32_t labelOffset = kLabelOffset;
  std::int32_t seekBarHeight = kSeekBarHeight;
  std::int32_t lineEndSize = kLineEndSize;
  std::int32_t handleSize = kHandleSize;
  std::int32_t handleDrawSize = kHandleDrawSize;
  double dpiScale = 1.0;  // screen DPI / 96

  void ScaleForDpi(std::int32_t dpi);
};

// The Direct2D switch stands for drawing through wxGraphicsContext: it starts when a
// graphics renderer (Cairo) exists, and the views then take the graphics-context path.
bool D2DStartup();
void D2DShutdown();

// An open image view as the rest of the program sees it (the view's CScopeView).
class ScopeView {
 public:
  virtual ~ScopeView() = default;
  // The opened or saved path (compared without regard to case).
  virtual wxString Path() const = 0;
  // Brings the view's frame to the front.
  virtual void ActivateFrame() = 0;
  // Whether closing would lose changes (image, or measurements in the microscope edition).
  virtual bool NeedsSaving() const = 0;
};

// Every open view, in opening order. A view adds itself when created and leaves with
// Forget. User-interface thread only.
class OpenViews {
 public:
  void Add(ScopeView* view) { views_.push_back(view); }
  void Forget(ScopeView* view);
  // The view showing `path` (without regard to case), or null.
  ScopeView* FindByPath(const wxString& path) const;
  const std::vector<ScopeView*>& All() const { return views_; }

 private:
  std::vector<ScopeView*> views_;
};

// Windows that follow the open views (the thumbnail and compare windows): told when a
// view's picture or title changed and, with `gone`, when a view closes. A watcher may
// remove itself, or others, while being told. User-interface thread only.
class ViewWatchers {
 public:
  using Watcher = std::function<void(ScopeView* view, bool gone)>;
  std::uint64_t Add(Watcher watcher);
  void Remove(std::uint64_t id);
  void Notify(ScopeView* view, bool gone) const;

 private:
  std::uint64_t next_ = 0;
  std::vector<std::pair<std::uint64_t, Watcher>> watchers_;
};

// One entry of the views' counting list.
struct ViewCountingEntry {
  ScopeView* view = nullptr;
  std::int32_t count = 0;
};

// Mouse modes of the views (Track pans, Image Select draws the ROI, ...).
// Modes 3-5 place the reticle of a live camera view (crosshairs, circle, circle with hole).
enum class MouseMode : std::int32_t {
  Track = 0,
  ImageSelect = 1,
  Measure = 2,
  ReticleCrosshairs = 3,
  ReticleCircle = 4,
  ReticleCircleHole = 5,
  Pipette = 6
};
inline bool IsReticleMode(MouseMode m) { return m >= MouseMode::ReticleCrosshairs && m <= MouseMode::ReticleCircleHole; }

// What the views share: the drawing metrics, the open views and their counting list
// (made empty at start-up), the grid presets, the last mouse mode chosen, and where the
// active view's status texts go (the main frame's status bar sets it; pane id and text).
struct ViewState {
  ViewMetrics metrics;
  OpenViews views;
  // The live views, apart: the list above is the one the window commands walk.
  OpenViews liveViews;
  ViewWatchers watchers;
  std::optional<std::vector<ViewCountingEntry>> countingList;
  GridPresets gridPresets;
  MouseMode lastMouseMode = MouseMode::Track;
  // Numbers the split lines of automatic counts; never reset.
  std::int32_t splitCounter = 0;
  // Live windows a drag-out block may name.
  DragOutRegistry dragOut;
  // The one compare window that shows a live picture, null when none: the camera's frames
  // are drawn into one compare window only. Compared, never followed.
  const void* liveCompareView = nullptr;
  std::function<void(std::int32_t pane, const wxString& text)> setStatusText;
  // Names of untitled images ("0001", ...), never reset.
  viewfile::UntitledCounter untitled;
  // The Save As dialog; null takes the plain file dialog.
  std::shared_ptr<viewfile::SaveAsDialog> saveAsDialog;
  // The writer of the views' saves; null takes the image-file library alone.
  std::shared_ptr<viewfile::ImageWriter> imageWriter;
  // Opens a picture in a new untitled image window with a resolution in pixels per metre
  // (the main frame sets it); with `temporary` (a picture taken from a camera) the window
  // counts as a temporary image until it is saved. Its view, or null when no window was made.
  std::function<ScopeView*(image::PackedDib, double resolution, bool temporary)> openImageWindow;
  // The folders pane and browse window; null while the program has none.
  std::shared_ptr<viewfile::FolderBrowser> folderBrowser;
  // Whether the active view is a live one (1) or not (0), for the measuring tools; start-up
  // may hold kActiveLiveUnset, which activation then leaves alone.
  std::uint32_t activeViewIsLive = 0;
};
inline constexpr std::uint32_t kActiveLiveUnset = 0xFF000000;

// Undo hooks of the image-processing dialogs; without undo history they do nothing.
void AddUndoEntryHook(ScopeView* view, const wxString& name);
void RestoreUndoImage(ScopeView* view);
void DropNewestUndoEntry(ScopeView* view);

}  // namespace lumavist::view
