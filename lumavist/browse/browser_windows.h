// The folder browser's windows: the folders pane (the file-system tree, kept up to date by
// an inotify watch of its open folders), the browse window with its thumbnail grid, and the
// browser object that ties them to the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <wx/window.h>
#include <wx/aui/tabmdi.h>
#include <wx/string.h>

#include "browse/browse_list.h"
#include "browse/browsing.h"
#include "browse/file_ops.h"
#include "browse/thumb_cache.h"
#include "browse/thumb_memory.h"
#include "browse/thumb_pool.h"
#include "viewfile/file_commands.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::browse {

class BrowseView;
class FoldersPane;

// What the browser needs of the program.
struct BrowserServices {
  std::function<void(const wxString& path)> open;  // a picture in an image window
  std::function<void(std::int32_t pane, const wxString& text)> setStatusText;
  std::function<void()> showFoldersPane;
  std::function<wxAuiMDIChildFrame*()> createFrame;  // a new browse window (kind Browse)
  // Focus stacking of two or more listed pictures; unset leaves ED&F disabled.
  std::function<void(std::vector<std::filesystem::path> files)> fuseFiles;
  AcceptExtension accept;
  TypeRank rank;
  ThumbnailPool::Make decode;  // thread-safe
  const settings::Profile* profile = nullptr;
  bool dblclickFolders = true;
  std::function<wxString(const char* key)> text;  // translated texts
  // Thumbnails whose pixels are held at most (more when more are visible at once).
  std::size_t heldThumbnails = kHeldThumbnails;
  // The automatic-capture folder (made when missing with `create`) and the recording
  // folder; empty when there is none. The folders pane's buttons go to them.
  std::function<wxString(bool create)> autoFolder;
  std::function<wxString()> recordFolder;
  // Shows a folder in the desktop's file manager.
  std::function<void(const wxString& folder)> explore;
  // Asks whether a link of this name is replaced (Yes), skipped (No) or the rest stopped
  // (Cancel); a message box unless replaced (tests).
  AskLinkConflict askLinkConflict;
  // Stitches (hdr false) or merges the exposures of (hdr true) the files; the browser's
  // Stitch and HDR entries stay disabled without it.
  std::function<void(std::vector<std::filesystem::path> files, bool hdr)> composeFiles;
  // The colour composite of the selected pictures (display order, with their selection
  // numbers); the browser's Color Composite entry stays disabled without it.
  std::function<void(std::vector<CompositeFile> files)> colourComposite;
};

class Browser final : public viewfile::FolderBrowser {
 public:
  Browser(BrowserServices services, BrowserSettings& settings);
  ~Browser() override;
  void SelectFolder(const wxString& folder) override;
  void ShowBrowseWindow() override;
  void PostShowFoldersPane() override;

  // The folder selected in the folders pane, empty without one.
  std::filesystem::path SelectedFolder() const;
  // The pane's selection moved: the browse window shows the new folder.
  void FolderChanged();

  BrowserServices& Services() { return services_; }
  BrowserSettings& Settings() { return settings_; }
  const ThumbCache& Cache() const { return cache_; }

  // Set by the windows while they exist.
  FoldersPane* pane = nullptr;
  // Makes the folders pane's content when its docking pane has not shown it yet (null: none
  // waits); a folder asked for or selected needs the tree.
  std::function<void()> makePane;
  BrowseView* view = nullptr;
  wxAuiMDIChildFrame* frame = nullptr;

 private:
  BrowserServices services_;
  BrowserSettings& settings_;
  ThumbCache cache_;
};

// The content of the folders pane.
wxWindow* CreateFoldersPane(wxWindow* parent, Browser& browser);
// The browse window's content, the thumbnail grid, and its title. The window itself, a
// document window of kind Browse, is the frames folder's (frames/browse_frame.h).
wxWindow* CreateBrowseView(wxWindow* parent, Browser& browser);
wxString BrowseWindowTitle(Browser& browser);

// What the browse view holds now (tests).
struct BrowseViewFacts {
  std::size_t entries = 0;
  std::size_t done = 0;
  std::size_t heldPixels = 0;  // entries holding thumbnail pixels
  std::size_t bitmaps = 0;     // screen bitmaps made of them
  std::size_t visible = 0;     // entries in the rows shown
  std::size_t visibleHeld = 0;
};
BrowseViewFacts InspectBrowseView(const Browser& browser);
// What a drop of `files` on the browse view does (the drop target's action; tests call it
// without a drag).
void DropOnBrowseView(Browser& browser, const std::vector<std::filesystem::path>& files, DropKind kind);

// Cell sizes at the screen's dpi: large 112 x 136 and small 164 x 44 at 96 dpi.
struct CellMetrics {
  int thumb, margin, caption, width, height;
};
CellMetrics BrowseCellMetrics(bool large, int dpi);

}  // namespace lumavist::browse
