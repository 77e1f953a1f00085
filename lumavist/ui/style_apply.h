// Puts the current style's palette on the windows: the art of docking panes, tool bars
// and tabs, and every styled dialog, pane and list of a frame.
#pragma once

#include <optional>

#include <cstdint>
#include <functional>

#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>

#include "ui/ui_style.h"

class wxListCtrl;
class wxTopLevelWindow;

namespace lumavist::ui {

// A window that follows the style itself: the style pass calls it for each such window in
// the frame. `reenable` is set after a style change (the pass that runs when a window was
// just created leaves it clear).
class StyledWindow {
 public:
  virtual void ApplyUiStyle(bool reenable) = 0;

 protected:
  ~StyledWindow() = default;
};

// The desktop's colours the palettes start from.
SystemColours DesktopSystemColours();

// What SetUiStyle touches besides the style itself; everything is optional.
struct UiStyleHost {
  UiStyleStore* store = nullptr;               // receives Settings/UIStyle
  wxTopLevelWindow* mainFrame = nullptr;       // null during start-up
  wxAuiManager* dockManager = nullptr;         // default: the frame's manager
  bool microscopeEdition = true;
  std::function<void(const wxColour& text, const wxColour& background, std::uint32_t darkFlag)>
      setMeasurementPaneColors;
  std::function<wxListCtrl*()> databaseList;   // null when the list window does not exist
  // Re-styles the frame's windows; default ApplyStyleToWindowTree(frame, true).
  std::function<void(wxTopLevelWindow*)> applyVisualStyleToFrame;
};

// Applies a style: clamps it, stores it (UiStyle and Settings/UIStyle), installs its
// palette and, when there is a main frame, re-styles the frame. Returns the style applied.
int SetUiStyle(int style, const UiStyleHost& host);

// Enables or disables a window; in obsidian black also repaints it at once. True when the
// window was disabled before.
bool EnableWindowRepaint(wxWindow* window, bool enable);

// Docking: style art, smart docking hints and the window-position button on pane captions.
void ApplyStyleToDockManager(wxAuiManager& manager);
// Every StyledWindow and tab control in the tree of `root` (floating frames and owned
// dialogs included).
void ApplyStyleToWindowTree(wxWindow* root, bool reenable);

// Art of the docking panes: flat bars where the style wants them, the style's caption
// colours, and a drop-down arrow on the pin slot (the window-position menu button).
class StyleDockArt : public wxAuiDefaultDockArt {
 public:
  explicit StyleDockArt(const StylePalette& palette);
  void DrawPaneButton(wxDC& dc, wxWindow* window, int button, int buttonState, const wxRect& rect,
                      wxAuiPaneInfo& pane) override;

 private:
  StylePalette palette_;
};

// Art of tool bars: flat background and, in obsidian black, light button texts.
class StyleToolBarArt : public wxAuiGenericToolBarArt {
 public:
  explicit StyleToolBarArt(const StylePalette& palette);
  wxAuiToolBarArt* Clone() override;
  void DrawBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
  void DrawPlainBackground(wxDC& dc, wxWindow* wnd, const wxRect& rect) override;
  void DrawButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) override;
  // A checked drop-down button (a tool that is on) has the face of a checked button.
  void DrawDropDownButton(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) override;
  void DrawLabel(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) override;
  void DrawControlLabel(wxDC& dc, wxWindow* wnd, const wxAuiToolBarItem& item, const wxRect& rect) override;
  const StylePalette& Palette() const { return palette_; }

 private:
  StylePalette palette_;
};

// Art of tab controls (document tabs, tabbed panes): the style's tab colours; in obsidian
// black the tabs are drawn dark with light captions.
class StyleTabArt : public wxAuiGenericTabArt {
 public:
  explicit StyleTabArt(const StylePalette& palette);
  wxAuiTabArt* Clone() override;
  void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& rect, int closeButtonState,
               wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override;
  const StylePalette& Palette() const { return palette_; }

 protected:
  // The colour a tab's face is painted in over what the base drew; none keeps the base's
  // look. In obsidian black the style's tab colours.
  virtual std::optional<wxColour> TabFace(const wxAuiNotebookPage& page, wxWindow* wnd) const;

 private:
  StylePalette palette_;
};

}  // namespace lumavist::ui
